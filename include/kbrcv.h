/*
 * kbrcv: image-processing and computer-vision primitives.
 *
 * Every function works synchronously on memory the caller owns, allocates
 * nothing and returns a StatusCode (the version query returns the address of
 * the constant build record instead). Images are passed as a pointer to the
 * first pixel of the region of interest, a row step in bytes and the size of
 * the region in pixels.
 *
 * This header compiles as C99 and as C++.
 */
#ifndef KBRCV_H
#define KBRCV_H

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

#if defined(__cplusplus)
static_assert(sizeof(ImageSize) == 8, "ImageSize layout");
static_assert(sizeof(ImageSizeL) == 16, "ImageSizeL layout");
static_assert(sizeof(Point) == 8 && sizeof(PointF) == 8, "Point layout");
static_assert(sizeof(Rect) == 16, "Rect layout");
static_assert(offsetof(BuildInfo, versionMinor) == 4 && offsetof(BuildInfo, updateNumber) == 8 &&
                  offsetof(BuildInfo, revisionCode) == 12 && offsetof(BuildInfo, cpuVariant) == 16 &&
                  offsetof(BuildInfo, libraryName) == 24 && offsetof(BuildInfo, releaseText) == 32 &&
                  offsetof(BuildInfo, compileDate) == 40 && sizeof(BuildInfo) == 48,
              "BuildInfo layout");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(ImageSize) == 8, "ImageSize layout");
_Static_assert(sizeof(ImageSizeL) == 16, "ImageSizeL layout");
_Static_assert(sizeof(Point) == 8 && sizeof(PointF) == 8, "Point layout");
_Static_assert(sizeof(Rect) == 16, "Rect layout");
_Static_assert(offsetof(BuildInfo, compileDate) == 40 && sizeof(BuildInfo) == 48, "BuildInfo layout");
#else
/* C99: a negative array size stops the build when a layout is off. */
typedef char kbrcv_layout_check_[(sizeof(ImageSize) == 8 && sizeof(ImageSizeL) == 16 && sizeof(Point) == 8 &&
                                  sizeof(PointF) == 8 && sizeof(Rect) == 16 &&
                                  offsetof(BuildInfo, versionMinor) == 4 &&
                                  offsetof(BuildInfo, updateNumber) == 8 &&
                                  offsetof(BuildInfo, revisionCode) == 12 &&
                                  offsetof(BuildInfo, cpuVariant) == 16 &&
                                  offsetof(BuildInfo, libraryName) == 24 &&
                                  offsetof(BuildInfo, releaseText) == 32 &&
                                  offsetof(BuildInfo, compileDate) == 40 && sizeof(BuildInfo) == 48)
                                     ? 1
                                     : -1];
#endif

/* ------------------------------------------------------------------------ */
/* Library frame                                                            */
/* ------------------------------------------------------------------------ */

/* The address of the constant build record; never null, never changes. */
KBR_EXTERN_C const BuildInfo* KBR_CALL kbrcvGetLibVersion(void);

/* ------------------------------------------------------------------------ */
/* Row filter pipeline                                                      */
/* ------------------------------------------------------------------------ */

/* Row filter pipeline: the first stage of a separable filter. Every source
 * row is extended by the border, convolved with the kernel (tap 0 meets the
 * leftmost sample), divided by the divisor, converted and written through
 * ppDst[i]. The work buffer size depends on the kernel length only. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterRowBorderPipelineGetBufferSize_16s_C1R(ImageSize roiSize, int kernelSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterRowBorderPipelineGetBufferSize_16s_C3R(ImageSize roiSize, int kernelSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterRowBorderPipelineGetBufferSize_16u_C1R(ImageSize roiSize, int kernelSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterRowBorderPipelineGetBufferSize_16u_C3R(ImageSize roiSize, int kernelSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterRowBorderPipelineGetBufferSize_32f_C1R(ImageSize roiSize, int kernelSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterRowBorderPipelineGetBufferSize_32f_C3R(ImageSize roiSize, int kernelSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterRowBorderPipelineGetBufferSize_8u16s_C1R(ImageSize roiSize, int kernelSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterRowBorderPipelineGetBufferSize_8u16s_C3R(ImageSize roiSize, int kernelSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterRowBorderPipelineGetBufferSize_Low_16s_C1R(ImageSize roiSize, int kernelSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterRowBorderPipelineGetBufferSize_Low_16s_C3R(ImageSize roiSize, int kernelSize, int* pBufferSize);

KBR_EXTERN_C StatusCode KBR_CALL kbriFilterRowBorderPipeline_16s_C1R(const int16_t* pSrc, int srcStep, int16_t* const* ppDst,
    ImageSize roiSize, const int16_t* pKernel, int kernelSize, int xAnchor, BorderWord borderType, int16_t borderValue,
    int divisor, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterRowBorderPipeline_16s_C3R(const int16_t* pSrc, int srcStep, int16_t* const* ppDst,
    ImageSize roiSize, const int16_t* pKernel, int kernelSize, int xAnchor, BorderWord borderType,
    const int16_t pBorderValue[3], int divisor, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterRowBorderPipeline_16u_C1R(const uint16_t* pSrc, int srcStep, uint16_t* const* ppDst,
    ImageSize roiSize, const uint16_t* pKernel, int kernelSize, int xAnchor, BorderWord borderType, uint16_t borderValue,
    int divisor, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterRowBorderPipeline_16u_C3R(const uint16_t* pSrc, int srcStep, uint16_t* const* ppDst,
    ImageSize roiSize, const uint16_t* pKernel, int kernelSize, int xAnchor, BorderWord borderType,
    const uint16_t pBorderValue[3], int divisor, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterRowBorderPipeline_32f_C1R(const float* pSrc, int srcStep, float* const* ppDst,
    ImageSize roiSize, const float* pKernel, int kernelSize, int xAnchor, BorderWord borderType, float borderValue,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterRowBorderPipeline_32f_C3R(const float* pSrc, int srcStep, float* const* ppDst,
    ImageSize roiSize, const float* pKernel, int kernelSize, int xAnchor, BorderWord borderType,
    const float pBorderValue[3], uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterRowBorderPipeline_8u16s_C1R(const uint8_t* pSrc, int srcStep, int16_t* const* ppDst,
    ImageSize roiSize, const int16_t* pKernel, int kernelSize, int xAnchor, BorderWord borderType, uint8_t borderValue,
    int divisor, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterRowBorderPipeline_8u16s_C3R(const uint8_t* pSrc, int srcStep, int16_t* const* ppDst,
    ImageSize roiSize, const int16_t* pKernel, int kernelSize, int xAnchor, BorderWord borderType,
    const uint8_t pBorderValue[3], int divisor, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterRowBorderPipeline_Low_16s_C1R(const int16_t* pSrc, int srcStep, int16_t* const* ppDst,
    ImageSize roiSize, const int16_t* pKernel, int kernelSize, int xAnchor, BorderWord borderType, int16_t borderValue,
    int divisor, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterRowBorderPipeline_Low_16s_C3R(const int16_t* pSrc, int srcStep, int16_t* const* ppDst,
    ImageSize roiSize, const int16_t* pKernel, int kernelSize, int xAnchor, BorderWord borderType,
    const int16_t pBorderValue[3], int divisor, uint8_t* pBuffer);

/* ------------------------------------------------------------------------ */
/* Column filter pipeline                                                   */
/* ------------------------------------------------------------------------ */

/* Column filter pipeline: the second stage of a separable filter. Destination
 * row y is the sum over j of pKernel[j] times row y + j of ppSrc (height +
 * kernelSize - 1 rows of width x channels elements), divided by the divisor
 * and converted to the destination type. The work buffer size depends on the
 * width only; every form needs a non-null buffer. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterColumnPipelineGetBufferSize_16s8s_C1R(ImageSize roiSize, int kernelSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterColumnPipelineGetBufferSize_16s8s_C3R(ImageSize roiSize, int kernelSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterColumnPipelineGetBufferSize_16s8u_C1R(ImageSize roiSize, int kernelSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterColumnPipelineGetBufferSize_16s8u_C3R(ImageSize roiSize, int kernelSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterColumnPipelineGetBufferSize_16s_C1R(ImageSize roiSize, int kernelSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterColumnPipelineGetBufferSize_16s_C3R(ImageSize roiSize, int kernelSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterColumnPipelineGetBufferSize_16u_C1R(ImageSize roiSize, int kernelSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterColumnPipelineGetBufferSize_16u_C3R(ImageSize roiSize, int kernelSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterColumnPipelineGetBufferSize_32f_C1R(ImageSize roiSize, int kernelSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterColumnPipelineGetBufferSize_32f_C3R(ImageSize roiSize, int kernelSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterColumnPipelineGetBufferSize_Low_16s_C1R(ImageSize roiSize, int kernelSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterColumnPipelineGetBufferSize_Low_16s_C3R(ImageSize roiSize, int kernelSize, int* pBufferSize);

KBR_EXTERN_C StatusCode KBR_CALL kbriFilterColumnPipeline_16s8s_C1R(const int16_t* const* ppSrc, int8_t* pDst, int dstStep,
    ImageSize roiSize, const int16_t* pKernel, int kernelSize, int divisor, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterColumnPipeline_16s8s_C3R(const int16_t* const* ppSrc, int8_t* pDst, int dstStep,
    ImageSize roiSize, const int16_t* pKernel, int kernelSize, int divisor, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterColumnPipeline_16s8u_C1R(const int16_t* const* ppSrc, uint8_t* pDst, int dstStep,
    ImageSize roiSize, const int16_t* pKernel, int kernelSize, int divisor, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterColumnPipeline_16s8u_C3R(const int16_t* const* ppSrc, uint8_t* pDst, int dstStep,
    ImageSize roiSize, const int16_t* pKernel, int kernelSize, int divisor, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterColumnPipeline_16s_C1R(const int16_t* const* ppSrc, int16_t* pDst, int dstStep,
    ImageSize roiSize, const int16_t* pKernel, int kernelSize, int divisor, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterColumnPipeline_16s_C3R(const int16_t* const* ppSrc, int16_t* pDst, int dstStep,
    ImageSize roiSize, const int16_t* pKernel, int kernelSize, int divisor, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterColumnPipeline_16u_C1R(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep,
    ImageSize roiSize, const uint16_t* pKernel, int kernelSize, int divisor, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterColumnPipeline_16u_C3R(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep,
    ImageSize roiSize, const uint16_t* pKernel, int kernelSize, int divisor, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterColumnPipeline_32f_C1R(const float* const* ppSrc, float* pDst, int dstStep,
    ImageSize roiSize, const float* pKernel, int kernelSize, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterColumnPipeline_32f_C3R(const float* const* ppSrc, float* pDst, int dstStep,
    ImageSize roiSize, const float* pKernel, int kernelSize, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterColumnPipeline_Low_16s_C1R(const int16_t* const* ppSrc, int16_t* pDst, int dstStep,
    ImageSize roiSize, const int16_t* pKernel, int kernelSize, int divisor, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterColumnPipeline_Low_16s_C3R(const int16_t* const* ppSrc, int16_t* pDst, int dstStep,
    ImageSize roiSize, const int16_t* pKernel, int kernelSize, int divisor, uint8_t* pBuffer);

#include "kbrcv/gaussian.h"
#include "kbrcv/feature.h"

#endif /* KBRCV_H */
