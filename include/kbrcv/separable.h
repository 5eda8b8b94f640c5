/*
 * General separable filter: a caller's row kernel and column kernel of any
 * sizes, one spec for every channel.
 *
 * Size the spec with kbriFilterSeparableGetSpecSize, fill it with the Init of
 * the filter's tap kind (int16 taps and a divisor for 8u, 8u16s and 16s;
 * float taps for 16u and 32f), size the work buffer with
 * kbriFilterSeparableGetBufferSize, then filter any number of times. The spec
 * and the work buffer may start at any byte. The spec holds absolute pointers
 * to its own taps: it serves only where its Init built it, and a copied or
 * moved spec is refused (StatusBadSpec, nothing written) until it is
 * initialised again at its new place. The work buffer holds nothing between
 * calls and no result depends on its address.
 *
 * Statuses, in the order of the checks:
 * - kbriFilterSeparableGetSpecSize: StatusNullPointer (pSpecSize),
 *   StatusBadSize (a kernel side below 1), StatusBadPixelType (kernelType),
 *   StatusBadNumChannels, StatusSizeTooLarge; the _L form tests the kernel
 *   size before the null pointer.
 * - kbriFilterSeparableGetBufferSize: StatusNullPointer (pBufferSize),
 *   StatusBadSize (a ROI or kernel side below 1), StatusBadPixelType (srcType
 *   or kernelType), StatusBadNumChannels, StatusSizeTooLarge; the _L form
 *   tests the sizes before the null pointer.
 * - Init: StatusNullPointer (a kernel or the spec), StatusBadSize (a kernel
 *   side below 1), StatusBadPixelType (srcType not of the tap kind),
 *   StatusBadNumChannels, and for int16 taps StatusZeroDivisor.
 * - Filters: StatusNullPointer (pSrc, pDst, pBuffer or pSpec), StatusBadSize
 *   (a ROI side below 1), StatusNullPointer (the border values of the C3 and
 *   C4 forms), StatusBadStep (srcStep, then dstStep, below the row),
 *   StatusMisalignedStep (a 16- or 32-bit step not a multiple of the
 *   element), StatusBadBorder, StatusBadSpec (a spec of the other tap kind,
 *   moved or never built); StatusOk.
 * What a caller may not expect: the divisor divides the row pass and the
 * column pass alike, so an int16-tap result is the double sum divided by the
 * divisor squared, and a negative divisor is accepted; the channel count given
 * to Init is not checked by the filters; with a row kernel of 8 taps or more
 * the one-channel 32f and 16u filters and the three-channel 8u and 8u16s
 * filters add the row products in an order set by the address of the spec's
 * taps modulo 16: Init puts the taps on a 16-byte boundary (the first at or
 * after byte 64 of the spec), so that order is the one of taps at address 0
 * modulo 16, whatever the spec's address; the call runs with the denormal-operand exception
 * masked (a caller who had it unmasked gets the control word back exactly,
 * one who had it masked keeps the flags the call raised).
 *
 * Included by kbrcv.h; include that header instead. Compiles as C99 and as
 * C++.
 */
#ifndef KBRCV_SEPARABLE_H
#define KBRCV_SEPARABLE_H

#include "kbrcv/types.h"

/* Opaque: laid out by the Init inside the caller's block, at any byte. */
typedef struct SeparableFilterSpec SeparableFilterSpec;

/* Sizes. kernelType is PixelType16s (int16 taps) or PixelType32f (float
 * taps); numChannels is 1, 3 or 4. A size that does not fit the output is
 * refused with StatusSizeTooLarge and nothing is written. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparableGetSpecSize(ImageSize kernelSize, PixelTypeCode kernelType,
    int numChannels, int* pSpecSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparableGetSpecSize_L(ImageSize kernelSize, PixelTypeCode kernelType,
    int numChannels, int* pSpecSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparableGetBufferSize(ImageSize roiSize, ImageSize kernelSize,
    PixelTypeCode srcType, PixelTypeCode kernelType, int numChannels, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparableGetBufferSize_L(ImageSizeL roiSize, ImageSize kernelSize,
    PixelTypeCode srcType, PixelTypeCode kernelType, int numChannels, int64_t* pBufferSize);

/* Init. srcType: PixelType8u or PixelType16s for int16 taps, PixelType16u or
 * PixelType32f for float taps. The taps are copied bit for bit; a failed Init
 * writes nothing. The divisor scales the row pass and the column pass alike,
 * so a result is the double sum divided by the divisor squared. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparableInit_16s(const int16_t* pRowKernel, const int16_t* pColumnKernel,
    ImageSize kernelSize, int divisor, int reservedWord, PixelTypeCode srcType, int numChannels,
    SeparableFilterSpec* pSpec);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparableInit_16s_L(const int16_t* pRowKernel,
    const int16_t* pColumnKernel, ImageSize kernelSize, int divisor, int reservedWord, PixelTypeCode srcType,
    int numChannels, SeparableFilterSpec* pSpec);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparableInit_32f(const float* pRowKernel, const float* pColumnKernel,
    ImageSize kernelSize, PixelTypeCode srcType, int numChannels, SeparableFilterSpec* pSpec);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparableInit_32f_L(const float* pRowKernel, const float* pColumnKernel,
    ImageSize kernelSize, PixelTypeCode srcType, int numChannels, SeparableFilterSpec* pSpec);

/* Filters. Border words: kind BorderRepeatEdge, BorderReflect or
 * BorderFixedValue with any side flags, or BorderReadAll; a side flag says the
 * pixels beyond that side exist in memory (kernel-anchor rows and columns)
 * and are read. The border value is used by BorderFixedValue only. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_16s_C1R(const int16_t* pSrc, int srcStep, int16_t* pDst,
    int dstStep, ImageSize roiSize, BorderWord border, int16_t borderValue, const SeparableFilterSpec* pSpec,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_16s_C1R_L(const int16_t* pSrc, int64_t srcStep, int16_t* pDst,
    int64_t dstStep, ImageSizeL roiSize, BorderWord border, int16_t borderValue, const SeparableFilterSpec* pSpec,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_16s_C3R(const int16_t* pSrc, int srcStep, int16_t* pDst,
    int dstStep, ImageSize roiSize, BorderWord border, const int16_t pBorderValue[3],
    const SeparableFilterSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_16s_C3R_L(const int16_t* pSrc, int64_t srcStep, int16_t* pDst,
    int64_t dstStep, ImageSizeL roiSize, BorderWord border, const int16_t pBorderValue[3],
    const SeparableFilterSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_16s_C4R(const int16_t* pSrc, int srcStep, int16_t* pDst,
    int dstStep, ImageSize roiSize, BorderWord border, const int16_t pBorderValue[4],
    const SeparableFilterSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_16s_C4R_L(const int16_t* pSrc, int64_t srcStep, int16_t* pDst,
    int64_t dstStep, ImageSizeL roiSize, BorderWord border, const int16_t pBorderValue[4],
    const SeparableFilterSpec* pSpec, uint8_t* pBuffer);

KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_16u_C1R(const uint16_t* pSrc, int srcStep, uint16_t* pDst,
    int dstStep, ImageSize roiSize, BorderWord border, uint16_t borderValue, const SeparableFilterSpec* pSpec,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_16u_C1R_L(const uint16_t* pSrc, int64_t srcStep, uint16_t* pDst,
    int64_t dstStep, ImageSizeL roiSize, BorderWord border, uint16_t borderValue, const SeparableFilterSpec* pSpec,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_16u_C3R(const uint16_t* pSrc, int srcStep, uint16_t* pDst,
    int dstStep, ImageSize roiSize, BorderWord border, const uint16_t pBorderValue[3],
    const SeparableFilterSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_16u_C3R_L(const uint16_t* pSrc, int64_t srcStep, uint16_t* pDst,
    int64_t dstStep, ImageSizeL roiSize, BorderWord border, const uint16_t pBorderValue[3],
    const SeparableFilterSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_16u_C4R(const uint16_t* pSrc, int srcStep, uint16_t* pDst,
    int dstStep, ImageSize roiSize, BorderWord border, const uint16_t pBorderValue[4],
    const SeparableFilterSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_16u_C4R_L(const uint16_t* pSrc, int64_t srcStep, uint16_t* pDst,
    int64_t dstStep, ImageSizeL roiSize, BorderWord border, const uint16_t pBorderValue[4],
    const SeparableFilterSpec* pSpec, uint8_t* pBuffer);

KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_32f_C1R(const float* pSrc, int srcStep, float* pDst,
    int dstStep, ImageSize roiSize, BorderWord border, float borderValue, const SeparableFilterSpec* pSpec,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_32f_C1R_L(const float* pSrc, int64_t srcStep, float* pDst,
    int64_t dstStep, ImageSizeL roiSize, BorderWord border, float borderValue, const SeparableFilterSpec* pSpec,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_32f_C3R(const float* pSrc, int srcStep, float* pDst,
    int dstStep, ImageSize roiSize, BorderWord border, const float pBorderValue[3], const SeparableFilterSpec* pSpec,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_32f_C3R_L(const float* pSrc, int64_t srcStep, float* pDst,
    int64_t dstStep, ImageSizeL roiSize, BorderWord border, const float pBorderValue[3],
    const SeparableFilterSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_32f_C4R(const float* pSrc, int srcStep, float* pDst,
    int dstStep, ImageSize roiSize, BorderWord border, const float pBorderValue[4], const SeparableFilterSpec* pSpec,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_32f_C4R_L(const float* pSrc, int64_t srcStep, float* pDst,
    int64_t dstStep, ImageSizeL roiSize, BorderWord border, const float pBorderValue[4],
    const SeparableFilterSpec* pSpec, uint8_t* pBuffer);

KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_8u16s_C1R(const uint8_t* pSrc, int srcStep, int16_t* pDst,
    int dstStep, ImageSize roiSize, BorderWord border, uint8_t borderValue, const SeparableFilterSpec* pSpec,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_8u16s_C1R_L(const uint8_t* pSrc, int64_t srcStep, int16_t* pDst,
    int64_t dstStep, ImageSizeL roiSize, BorderWord border, uint8_t borderValue, const SeparableFilterSpec* pSpec,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_8u16s_C3R(const uint8_t* pSrc, int srcStep, int16_t* pDst,
    int dstStep, ImageSize roiSize, BorderWord border, const uint8_t pBorderValue[3],
    const SeparableFilterSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_8u16s_C3R_L(const uint8_t* pSrc, int64_t srcStep, int16_t* pDst,
    int64_t dstStep, ImageSizeL roiSize, BorderWord border, const uint8_t pBorderValue[3],
    const SeparableFilterSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_8u16s_C4R(const uint8_t* pSrc, int srcStep, int16_t* pDst,
    int dstStep, ImageSize roiSize, BorderWord border, const uint8_t pBorderValue[4],
    const SeparableFilterSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_8u16s_C4R_L(const uint8_t* pSrc, int64_t srcStep, int16_t* pDst,
    int64_t dstStep, ImageSizeL roiSize, BorderWord border, const uint8_t pBorderValue[4],
    const SeparableFilterSpec* pSpec, uint8_t* pBuffer);

KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDst,
    int dstStep, ImageSize roiSize, BorderWord border, uint8_t borderValue, const SeparableFilterSpec* pSpec,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_8u_C1R_L(const uint8_t* pSrc, int64_t srcStep, uint8_t* pDst,
    int64_t dstStep, ImageSizeL roiSize, BorderWord border, uint8_t borderValue, const SeparableFilterSpec* pSpec,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_8u_C3R(const uint8_t* pSrc, int srcStep, uint8_t* pDst,
    int dstStep, ImageSize roiSize, BorderWord border, const uint8_t pBorderValue[3],
    const SeparableFilterSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_8u_C3R_L(const uint8_t* pSrc, int64_t srcStep, uint8_t* pDst,
    int64_t dstStep, ImageSizeL roiSize, BorderWord border, const uint8_t pBorderValue[3],
    const SeparableFilterSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_8u_C4R(const uint8_t* pSrc, int srcStep, uint8_t* pDst,
    int dstStep, ImageSize roiSize, BorderWord border, const uint8_t pBorderValue[4],
    const SeparableFilterSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterSeparable_8u_C4R_L(const uint8_t* pSrc, int64_t srcStep, uint8_t* pDst,
    int64_t dstStep, ImageSizeL roiSize, BorderWord border, const uint8_t pBorderValue[4],
    const SeparableFilterSpec* pSpec, uint8_t* pBuffer);

#endif /* KBRCV_SEPARABLE_H */
