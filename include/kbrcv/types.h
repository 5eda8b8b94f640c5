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

/* 0 is success; a positive value is a warning: the outputs are written, with
 * something the caller should know; a negative value is an error: the outputs
 * are not written (where a function writes one all the same, its family's
 * block in the area header says so).
 * Each family's block there lists the statuses it returns, in the order of
 * its checks. */
typedef int32_t StatusCode;

enum {
    StatusOk = 0,                      /* success: every output is written */
    StatusEmptyMaskWarning = 1,        /* a masked search found no selected pixel; its outputs are zero */
    StatusZeroDenominatorWarning = 2,  /* a relative measure met a zero denominator; the result is NaN or infinite */
    StatusNegativeSqrtWarning = 3,     /* a square root of a negative number was taken; that result is NaN */
    StatusBufferSizeWarning = 12,      /* reserved: no function returns it (a size that does not fit its output
                                          is refused with StatusSizeTooLarge, nothing written) */
    StatusOutputFullWarning = 33,      /* more results qualified than the output holds; it holds the first ones */
    StatusAsymmetricKernelWarning = 38, /* the kernel is not symmetric; its first half, mirrored, was used */
    StatusRoiClippedWarning = 48,      /* the region reached beyond the image; only its part inside was processed */

    StatusCountOverflow = -2,          /* reserved: no function returns it */
    StatusBadArgument = -5,            /* an argument outside its accepted values (a mode, flag, norm, divisor, ...) */
    StatusBadSize = -6,                /* a width, height, length or count below its minimum (or above a stated limit) */
    StatusBadRange = -7,               /* the bounds of a range are not in order */
    StatusNullPointer = -8,            /* a pointer the call needs is null */
    StatusDivideByZero = -10,          /* a divisor of 0 */
    StatusOutOfRange = -11,            /* a parameter outside its numeric range */
    StatusBadSpec = -13,               /* the spec or state is not one its Init built for this use at this address */
    StatusUnsupportedMode = -14,       /* a mode the function does not know */
    StatusBadStep = -16,               /* a row step too small for the row, or of a sign the call cannot use */
    StatusBadThreshold = -19,          /* a threshold outside its accepted range (negative, NaN) */
    StatusBadAxis = -22,               /* a mirror axis the function or the layout does not allow */
    StatusBadMaskCode = -33,           /* a MaskCode the function does not take */
    StatusBadAnchor = -34,             /* an anchor outside the kernel or mask */
    StatusBadNumChannels = -47,        /* a channel count the function does not take */
    StatusZeroDivisor = -51,           /* a divisor of 0 given to an Init */
    StatusBadChannelOfInterest = -52,  /* a channel of interest other than 1, 2 or 3 */
    StatusUnsupportedChannels = -53,   /* a channel count other than the one the function serves */
    StatusBadDistanceMetric = -56,     /* a distance metric the function does not know */
    StatusBadPixelType = -59,          /* a PixelTypeCode the function does not take */
    StatusMisalignedStep = -108,       /* a row step that is not a multiple of the element size */
    StatusBadBorder = -225,            /* a border word the function does not accept */
    StatusBadNorm = -229,              /* a norm the function does not take */
    StatusBadFilterType = -230,        /* a derivative filter type the function does not know */
    StatusSizeTooLarge = -232,         /* a size beyond its output type or the function's limits */
    StatusInPlaceNotSupported = -9998  /* source and destination are one image, which the function cannot do */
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
