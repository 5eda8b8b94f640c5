/*
 * kbrcv: fixed-kernel border filters.
 *
 * A Laplacian, a lowpass (box mean) and a second cross derivative with a
 * fixed 3x3 or 5x5 kernel (mask MaskCode3x3 or MaskCode5x5) over a
 * one-channel image, the pixels beyond the ROI made by the border word (kinds
 * BorderRepeatEdge, BorderReflect, BorderFixedValue with any side flags, or
 * BorderReadAll alone; a side flag reads the pixels beyond that side from
 * memory). The kernels, rows top to bottom:
 *   Laplacian 3x3:  2 0 2 / 0 -8 0 / 2 0 2
 *   Laplacian 5x5:  2 4 4 4 2 / 4 0 -8 0 4 / 4 -8 -24 -8 4 / 4 0 -8 0 4 / 2 4 4 4 2
 *   SobelCross 3x3: -1 0 1 / 0 0 0 / 1 0 -1
 *   SobelCross 5x5: column -1 -2 0 2 1 times row 1 2 0 -2 -1
 *   Lowpass: the window sum times the float nearest 1/9 or 1/25 (32f); the
 *   8-bit mean is ((S + 5) x 7280) >> 16 for 3x3 (S / 9 rounded) and
 *   (S x 2621) >> 16 for 5x5 (a flat area of v > 0 gives v - 1).
 *
 * The work buffer holds at least the size its GetBufferSize function reports
 * (any alignment; the size depends on the ROI width and the mask only); it
 * holds nothing between calls and no result depends on its address.
 * Source and destination must not overlap.
 *
 * Statuses, in the order of the checks. Size queries: StatusNullPointer,
 * StatusBadSize (a ROI side below 1), StatusBadMaskCode, StatusSizeTooLarge.
 * Filters: StatusNullPointer (pSrc, pDst, pBuffer), StatusBadSize,
 * StatusBadStep (srcStep, then dstStep, below the row), StatusMisalignedStep
 * (a step not a multiple of the element), StatusBadBorder (see above; at most
 * 0xFF), StatusBadMaskCode; StatusOk.
 * What a caller may not expect: the border word is checked before the mask;
 * the means are the rounded fixed-point or reciprocal products given above,
 * not exact quotients (the 8-bit 5x5 mean of a flat area v > 0 is v - 1).
 *
 * Included by kbrcv.h; include that header instead.
 */
#ifndef KBRCV_FIXED_H
#define KBRCV_FIXED_H

#include "kbrcv/types.h"

KBR_EXTERN_C StatusCode KBR_CALL kbriFilterLaplacianGetBufferSize_32f_C1R(ImageSize roiSize, MaskCode mask, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterLowpassGetBufferSize_32f_C1R(ImageSize roiSize, MaskCode mask, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSobelCrossGetBufferSize_32f_C1R(ImageSize roiSize, MaskCode mask, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterLaplacianGetBufferSize_8u16s_C1R(ImageSize roiSize, MaskCode mask, int* pBufferSize);
/* One function answers both names. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterLowpassGetBufferSize_8u_C1R(ImageSize roiSize, MaskCode mask, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSobelCrossGetBufferSize_8u16s_C1R(ImageSize roiSize, MaskCode mask, int* pBufferSize);

KBR_EXTERN_C StatusCode KBR_CALL kbriFilterLaplacianBorder_32f_C1R(const float* pSrc, int srcStep, float* pDst,
    int dstStep, ImageSize roiSize, MaskCode mask, BorderWord borderType, float borderValue, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterLowpassBorder_32f_C1R(const float* pSrc, int srcStep, float* pDst,
    int dstStep, ImageSize roiSize, MaskCode mask, BorderWord borderType, float borderValue, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSobelCrossBorder_32f_C1R(const float* pSrc, int srcStep, float* pDst,
    int dstStep, ImageSize roiSize, MaskCode mask, BorderWord borderType, float borderValue, uint8_t* pBuffer);

/* 8-bit sources: 16-bit signed results (within +-14280, never saturated), or
 * the 8-bit mean. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterLaplacianBorder_8u16s_C1R(const uint8_t* pSrc, int srcStep, int16_t* pDst,
    int dstStep, ImageSize roiSize, MaskCode mask, BorderWord borderType, uint8_t borderValue, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSobelCrossBorder_8u16s_C1R(const uint8_t* pSrc, int srcStep, int16_t* pDst,
    int dstStep, ImageSize roiSize, MaskCode mask, BorderWord borderType, uint8_t borderValue, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterLowpassBorder_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDst,
    int dstStep, ImageSize roiSize, MaskCode mask, BorderWord borderType, uint8_t borderValue, uint8_t* pBuffer);

#endif /* KBRCV_FIXED_H */
