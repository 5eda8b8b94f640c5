/*
 * kbrcv: edge, corner and feature detection.
 *
 * Included by kbrcv.h; include that header instead.
 */
#ifndef KBRCV_FEATURE_H
#define KBRCV_FEATURE_H

#include "kbrcv.h"

/* ------------------------------------------------------------------------ */
/* Canny edge detector from precomputed derivatives                         */
/* ------------------------------------------------------------------------ */

/* Size of the work buffer of the four detectors for a ROI: 5 (w + 2)(h + 2)
 * + 16 w + 160 bytes while both sides are at most 65532, 9 (w + 2)(h + 2)
 * + 16 w + 160 beyond. StatusSizeTooLarge where it does not fit the output. */
KBR_EXTERN_C StatusCode KBR_CALL kbriCannyGetSize(ImageSize roiSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriCannyGetSize_L(ImageSizeL roiSize, int64_t* pBufferSize);

/* Canny edges from x and y derivatives of one ROI size: 255 on edge pixels,
 * 0 elsewhere. A pixel is a candidate when its magnitude survives the low
 * threshold and is a local maximum across its gradient (four sectors);
 * candidates above the high threshold are edges, and so is every candidate
 * 8-connected to an edge through candidates. The 32-bit forms use
 * |dx| + |dy| (the 32f form keeps a magnitude equal to the low threshold);
 * the _L forms take GradientNormL1 or GradientNormL2 (squared magnitudes
 * against squared thresholds). Thresholds: 0 <= low <= high, not NaN. The
 * work buffer (any alignment) is sized by kbriCannyGetSize(_L). */
KBR_EXTERN_C StatusCode KBR_CALL kbriCanny_16s8u_C1R(const int16_t* pSrcDx, int srcDxStep, const int16_t* pSrcDy,
    int srcDyStep, uint8_t* pDstEdges, int dstEdgeStep, ImageSize roiSize, float lowThreshold, float highThreshold,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriCanny_32f8u_C1R(const float* pSrcDx, int srcDxStep, const float* pSrcDy,
    int srcDyStep, uint8_t* pDstEdges, int dstEdgeStep, ImageSize roiSize, float lowThreshold, float highThreshold,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriCanny_16s8u_C1R_L(const int16_t* pSrcDx, int64_t srcDxStep,
    const int16_t* pSrcDy, int64_t srcDyStep, uint8_t* pDstEdges, int64_t dstEdgeStep, ImageSizeL roiSize,
    float lowThreshold, float highThreshold, GradientNorm norm, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriCanny_32f8u_C1R_L(const float* pSrcDx, int64_t srcDxStep, const float* pSrcDy,
    int64_t srcDyStep, uint8_t* pDstEdges, int64_t dstEdgeStep, ImageSizeL roiSize, float lowThreshold,
    float highThreshold, GradientNorm norm, uint8_t* pBuffer);

/* ------------------------------------------------------------------------ */
/* FAST corner detector                                                     */
/* ------------------------------------------------------------------------ */

/* Flags of the FAST spec: FastNCornerMap must be set; FastNSuppression
 * needs FastNScore; FastNOrientation needs 1 to 64 orientation bins. */
typedef int FastNFlags;
enum {
    FastNOrientation = 0x1, /* OR an orientation bin into each corner byte */
    FastNSuppression = 0x2, /* keep corners whose score no neighbour exceeds */
    FastNCornerMap = 0x4,
    FastNScore = 0x20 /* write the score map */
};

/* Corner map bytes: the kind of arc, ORed with the orientation bin. */
enum { FastNBrighterArc = 0x40, FastNDarkerArc = 0x80 };

/* One corner of a corner map, as kbriFastN2DToVec_8u lists it. */
typedef struct FastNCorner {
    int32_t x;              /* column in the corner map */
    int32_t y;              /* row in the corner map */
    int32_t cornerType;     /* 1 for a darker arc, 0 for a brighter one */
    int32_t orientationBin; /* -1 without FastNOrientation */
    float angle;            /* bin * (360 / bins) degrees, or -1 */
    float score;            /* the score byte, or -1 without FastNScore */
} FastNCorner;

#if defined(__cplusplus)
static_assert(sizeof(FastNCorner) == 24 && offsetof(FastNCorner, angle) == 16, "FastNCorner layout");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(FastNCorner) == 24 && offsetof(FastNCorner, angle) == 16, "FastNCorner layout");
#else
typedef char kbrcv_fast_layout_check_[(sizeof(FastNCorner) == 24 && offsetof(FastNCorner, angle) == 16) ? 1 : -1];
#endif

/* Size of a FAST spec (8 len + 68 bytes for a circle of len points) for an
 * image, circle radius (1, 2, 3, 5, 7 or 9), N contiguous points (len / 2 < N
 * <= len), orientation bins, flags, PixelType8u and one channel. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFastNGetSize(ImageSize srcSize, int circleRadius, int N, int orientationBins,
    int option, PixelTypeCode dataType, int nChannel, int* pSpecSize);
/* Lays out the spec in a block of that size at any address. The threshold
 * (not negative, not NaN) is truncated; one of 255 or more finds nothing. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFastNInit(ImageSize srcSize, int circleRadius, int N, int orientationBins,
    int option, float threshold, PixelTypeCode dataType, int nChannel, uint8_t* pSpec);
/* Work buffer of kbriFastN_8u_C1R for a region width: 6 width + 636 bytes. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFastNGetBufferSize(const uint8_t* pSpec, ImageSize dstRoiSize, int* pBufSize);
/* Corners of the region at srcRoiOffset of the image at pSrc (the spec's
 * image size): a pixel is a corner when N contiguous circle points are all
 * brighter than the centre by more than the threshold, or all darker. The
 * region is clipped to the image (StatusRoiClippedWarning; nothing at all is
 * written when it is empty); only pixels whose circle lies in the image are
 * tested. The corner map, and with FastNScore the score map, cover the
 * clipped region. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFastN_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDstCorner,
    int dstCornerStep, uint8_t* pDstScore, int dstScoreStep, int* pNumCorner, Point srcRoiOffset,
    ImageSize dstRoiSize, const uint8_t* pSpec, uint8_t* pBuffer);
/* Lists the corners of a corner map in raster order, at most maxLen of them;
 * *pNumCorner receives the number of corners in the whole map. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFastN2DToVec_8u(const uint8_t* pSrcCorner, int srcCornerStep,
    const uint8_t* pSrcScore, int srcScoreStep, FastNCorner* pDst, ImageSize srcRoiSize, int maxLen,
    int* pNumCorner, const uint8_t* pSpec);

#endif /* KBRCV_FEATURE_H */
