/*
 * kbrcv: the shared types of every area's header: the calling convention,
 * the status values, the image and point records, the enumerations and the
 * build record. Included by kbrcv.h, which is the header users include.
 *
 * This header compiles as C99 and as C++.
 */
#ifndef KBRCV_TYPES_H
#define KBRCV_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define KBR_EXTERN_C extern "C"
#else
#define KBR_EXTERN_C extern
#endif

#if defined(_WIN32)
#define KBR_CALL __cdecl
#else
#define KBR_CALL
#endif

/* ------------------------------------------------------------------------ */
/* Status values                                                            */
/* ------------------------------------------------------------------------ */

typedef int32_t StatusCode;

enum {
    StatusOk = 0,
    StatusEmptyMaskWarning = 1,
    StatusZeroDenominatorWarning = 2,
    StatusNegativeSqrtWarning = 3,
    StatusBufferSizeWarning = 12,
    StatusOutputFullWarning = 33,
    StatusAsymmetricKernelWarning = 38,
    StatusRoiClippedWarning = 48,

    StatusCountOverflow = -2,
    StatusBadArgument = -5,
    StatusBadSize = -6,
    StatusBadRange = -7,
    StatusNullPointer = -8,
    StatusDivideByZero = -10,
    StatusOutOfRange = -11,
    StatusBadSpec = -13,
    StatusUnsupportedMode = -14,
    StatusBadStep = -16,
    StatusBadThreshold = -19,
    StatusBadAxis = -22,
    StatusBadMaskCode = -33,
    StatusBadAnchor = -34,
    StatusBadNumChannels = -47,
    StatusZeroDivisor = -51,
    StatusBadChannelOfInterest = -52,
    StatusUnsupportedChannels = -53,
    StatusBadDistanceMetric = -56,
    StatusBadPixelType = -59,
    StatusMisalignedStep = -108,
    StatusBadBorder = -225,
    StatusBadNorm = -229,
    StatusBadFilterType = -230,
    StatusSizeTooLarge = -232,
    StatusInPlaceNotSupported = -9998
};

/* ------------------------------------------------------------------------ */
/* Shared types                                                             */
/* ------------------------------------------------------------------------ */

typedef struct ImageSize {
    int32_t width;
    int32_t height;
} ImageSize;

typedef struct ImageSizeL {
    int64_t width;
    int64_t height;
} ImageSizeL;

typedef struct Point {
    int32_t x;
    int32_t y;
} Point;

typedef struct PointF {
    float x;
    float y;
} PointF;

typedef struct Rect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
} Rect;

/* Pixel-type codes of size, Init and spec arguments. */
typedef int PixelTypeCode;
enum {
    PixelType1u = 0,
    PixelType8u = 1,
    PixelType16u = 5,
    PixelType16s = 7,
    PixelType32s = 11,
    PixelType32f = 13,
    PixelType64f = 19
};

/* Border word: the low 4 bits are the kind, the higher bits say which sides
 * of the image continue in memory and are read instead of built. */
typedef int BorderWord;
enum {
    BorderRepeatEdge = 1,
    BorderWrapAround = 2,
    BorderReflect = 3,
    BorderReflectEdge = 4,
    BorderNeutral = 5,
    BorderFixedValue = 6,

    BorderReadTop = 0x10,
    BorderReadBottom = 0x20,
    BorderReadLeft = 0x40,
    BorderReadRight = 0x80,
    BorderReadAll = 0xF0
};

typedef int NormCode;
enum {
    NormInf = 0,
    NormL1 = 1,
    NormL2 = 2,
    NormEikonal = 3
};

typedef int GradientNorm;
enum {
    GradientNormL1 = 2,
    GradientNormL2 = 4
};

typedef int MaskCode;
enum {
    MaskCode3x3 = 33,
    MaskCode5x5 = 55
};

typedef int RoundingRule;
enum {
    RoundTowardZero = 0,
    RoundToNearestEven = 1,
    RoundHalfAwayFromZero = 2
};

typedef int CompareOp;
enum {
    CompareOpLess = 0,
    CompareOpGreater = 4
};

typedef int MirrorAxis;
enum {
    MirrorAxisHorizontal = 0,   /* rows in reverse order */
    MirrorAxisVertical = 1,     /* each row reversed */
    MirrorAxisBoth = 2,
    MirrorAxisMainDiagonal = 3, /* transposition; one-channel images only */
    MirrorAxisAntiDiagonal = 4  /* one-channel images only */
};

/* A channel of interest of a three-channel image: 1, 2 or 3. */
typedef int ChannelOfInterest;

/* The constant build record returned by kbrcvGetLibVersion. */
typedef struct BuildInfo {
    int32_t versionMajor;
    int32_t versionMinor;
    int32_t updateNumber;
    int32_t revisionCode;
    char cpuVariant[4];
    const char* libraryName;
    const char* releaseText;
    const char* compileDate;
} BuildInfo;

#endif /* KBRCV_TYPES_H */
