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

#endif /* KBRCV_PIPELINE_H */
