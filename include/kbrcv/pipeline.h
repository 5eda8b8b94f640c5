/*
 * kbrcv: the row and column filter pipelines. Included by kbrcv.h.
 */
#ifndef KBRCV_PIPELINE_H
#define KBRCV_PIPELINE_H

#include "kbrcv/types.h"

/* ------------------------------------------------------------------------ */
/* Row filter pipeline                                                      */
/* ------------------------------------------------------------------------ */

/* Row filter pipeline: the first stage of a separable filter. Every source
 * row is extended by the border, convolved with the kernel (tap 0 meets the
 * leftmost sample), divided by the divisor, converted and written through
 * ppDst[i]. The work buffer size depends on the kernel length only; the
 * buffer may start at any byte, holds nothing between calls and no result
 * depends on its address.
 * Border words: kind BorderRepeatEdge, BorderReflect or BorderFixedValue
 * with any side flags, or BorderReadAll; at most 0xFF.
 *
 * Statuses of the size queries, in the order of the checks: StatusNullPointer
 * (pBufferSize), StatusBadSize (a ROI side or the kernel size below 1),
 * StatusSizeTooLarge (a size beyond an int); StatusOk.
 * Statuses of the filters, in the order of the checks: StatusNullPointer
 * (pSrc, ppDst, pKernel or pBuffer), StatusBadSize (a ROI side below 1),
 * StatusNullPointer (a null ppDst[i]; then, C3, a null pBorderValue),
 * StatusBadSize (kernelSize below 1), StatusBadAnchor (xAnchor outside
 * 0 .. kernelSize - 1), StatusBadStep (srcStep below the row),
 * StatusMisalignedStep (srcStep not a multiple of the element), then the
 * divisor (StatusBadArgument: 0; for 16u also below 0) and the border word
 * (StatusBadBorder) in the form's order: the divisor first for 16s_C1R,
 * 16u, 8u16s_C3R and Low_16s, the border word first for 16s_C3R and
 * 8u16s_C1R; the 32f forms have no divisor; StatusOk.
 * What a caller may not expect: the divisor of the 16s, 8u16s and Low forms
 * may be negative; the Low forms divide through the 14-bit fixed-point
 * reciprocal trunc(16384 / divisor) and wrap their sums (16 bits in vector
 * blocks, 32 bits elsewhere), so a sum beyond the int16 range gives results
 * that depend on the split into blocks. */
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
 * width only; every form needs a non-null buffer, which may start at any
 * byte, holds nothing between calls and sets no result by its address.
 *
 * Statuses of the size queries, in the order of the checks: StatusNullPointer
 * (pBufferSize), StatusBadSize (a ROI side or the kernel size below 1),
 * StatusSizeTooLarge (a size beyond an int); StatusOk.
 * Statuses of the filters, in the order of the checks: StatusNullPointer
 * (ppSrc, pDst or pKernel), StatusBadSize (a ROI side below 1),
 * StatusNullPointer (a null ppSrc[i] among the first height + kernelSize - 1),
 * StatusBadSize (kernelSize below 1), StatusBadStep (dstStep below the row),
 * StatusMisalignedStep (dstStep not a multiple of the element),
 * StatusNullPointer (pBuffer), StatusBadArgument (a divisor of 0; the 32f
 * forms have none); StatusOk.
 * What a caller may not expect: the row pointers are scanned before the
 * kernel size is looked at, so with a kernel size of 0 or below fewer than
 * height rows are scanned before StatusBadSize; the 16u and 32f forms use no
 * work buffer but still refuse a null one (their size query reports 32
 * bytes); the divisor may be negative; the 16u form clamps and truncates;
 * the Low form wraps its sums and products modulo 2^16 and divides through a
 * 14-bit fixed-point reciprocal, so a sum beyond 16 bits gives results that
 * depend on the split into vector blocks (which follows the address). */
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

#endif /* KBRCV_PIPELINE_H */
