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

#endif /* KBRCV_FEATURE_H */
