/*
 * kbrcv: the Gaussian filter.
 *
 * A separable Gaussian kernel of odd size k >= 3 and standard deviation
 * sigma, applied along the rows and then down the columns. Its taps live in
 * a spec that the caller allocates and an Init function fills:
 * - the 64-bit-size API sizes a GaussianSpecL with
 *   kbriFilterGaussianGetSpecSize_L and kbriFilterGaussianGetBufferSize_L and
 *   fills it with kbriFilterGaussianInit_L;
 * - the 32-bit-size API sizes a GaussianSpec and the one work buffer of its
 *   Init and filters with kbriFilterGaussianGetBufferSize and fills it with
 *   kbriFilterGaussianInit; the spec also records the border word.
 * Specs may start at any byte address; they are read-only once built. The
 * taps sit at the first 64-byte boundary inside the spec and are found again
 * from its address at every call, so a spec serves where its Init built it,
 * or copied to a place the same number of bytes past a 64-byte boundary (it
 * holds no address); a spec copied or moved to any other place is refused
 * with StatusBadSpec, and nothing is written, until an Init builds it there.
 * Work buffers may start at any byte; no result depends on their address.
 *
 * Statuses, in the order of the checks (a kernel size is odd and at least 3,
 * else StatusBadArgument; then StatusBadPixelType for a type other than 8u,
 * 16u, 16s, 32f and StatusBadNumChannels for other than 1 or 3 channels: "the
 * kernel checks" below):
 * - spec sizes: StatusNullPointer (either output), the kernel checks,
 *   StatusSizeTooLarge (32-bit form);
 * - kbriFilterGaussianGetBufferSize_L: StatusNullPointer, StatusBadSize (a ROI
 *   side below 1), the kernel checks, StatusBadBorder, StatusSizeTooLarge;
 * - kbriFilterGaussianGetBufferSize: StatusNullPointer (either output),
 *   StatusBadSize, the kernel checks, StatusSizeTooLarge;
 * - Init and Init_L: StatusNullPointer (spec, buffer), StatusBadSize, the
 *   kernel checks, StatusBadArgument (sigma not above 0, NaN included),
 *   StatusBadBorder;
 * - bordered filters: StatusNullPointer (pSrc, pDst, pBuffer, pSpec),
 *   StatusBadStep (a step below the row), StatusBadSize, StatusMisalignedStep,
 *   StatusBadBorder (the spec's word), StatusBadArgument (a spec with no valid
 *   kernel size), StatusNullPointer (C3 with BorderFixedValue and no values),
 *   StatusBadSpec (a spec built for another pixel type, never built, or
 *   moved to another offset from a 64-byte boundary);
 * - FilterGaussian _L: StatusNullPointer (pSrc, pDst, pBuffer, pSpec),
 *   StatusBadStep (a step below the row), StatusBadSize,
 *   StatusMisalignedStep, StatusBadBorder (a word above 0xFF), then unless all
 *   four side flags are set StatusNullPointer (BorderFixedValue without
 *   pBorderValue) and StatusBadBorder (another kind), StatusBadArgument (a
 *   spec with no valid kernel size), StatusBadSpec (a spec moved to another
 *   offset from a 64-byte boundary);
 * - FilterGaussian, 32-bit: StatusNullPointer (pSrc, pDst, pSpec, pBuffer),
 *   StatusBadStep (a step of 0 or below), StatusBadSize, the kernel checks of
 *   the spec's kernel size, StatusBadSpec (a spec of the other tap class, or
 *   whose two parts disagree), then the checks of the _L form; StatusOk.
 * What a caller may not expect: the steps are checked before the sizes; a
 * NaN sigma is refused; the bordered filters take the border word the spec
 * was built with, not one of the call's; with all four side flags set the
 * kind of the word is not looked at; the float taps of kernels of 8 taps or
 * more divide by the sum through the processor's reciprocal estimate refined
 * once, so they may differ between processor vendors in the last bits; the
 * 16-bit taps are rounded half up, and a 16s centre tap that would be 32768 is
 * 32767; integer results of FilterGaussian round in the caller's current
 * rounding mode.
 *
 * Included by kbrcv.h; include that header instead.
 */
#ifndef KBRCV_GAUSSIAN_H
#define KBRCV_GAUSSIAN_H

#include "kbrcv/types.h"

/* Opaque specs, laid out by the Init functions inside the caller's block. */
typedef struct GaussianSpec GaussianSpec;
typedef struct GaussianSpecL GaussianSpecL;

/* Sizes of a GaussianSpecL and of the buffer of kbriFilterGaussianInit_L. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussianGetSpecSize_L(int kernelSize, PixelTypeCode dataType,
    int numChannels, int64_t* pSpecSize, int64_t* pInitBufferSize);
/* The same in 32-bit integers (StatusSizeTooLarge where they do not fit).
 * These are not the sizes for kbriFilterGaussianInit: see
 * kbriFilterGaussianGetBufferSize. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussianGetSpecSize(int kernelSize, PixelTypeCode dataType,
    int numChannels, int* pSpecSize, int* pInitBufferSize);

/* Work buffer of the 64-bit-size filters. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussianGetBufferSize_L(ImageSizeL roiSize, int kernelSize,
    PixelTypeCode dataType, BorderWord borderType, int numChannels, int64_t* pBufferSize);
/* Size of a GaussianSpec, and of the one buffer that serves
 * kbriFilterGaussianInit and every 32-bit-size Gaussian filter. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussianGetBufferSize(ImageSize roiSize, int kernelSize,
    PixelTypeCode dataType, int numChannels, int* pSpecSize, int* pBufferSize);

/* Fills a GaussianSpecL; the buffer must not be null and is not written. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussianInit_L(ImageSizeL roiSize, int kernelSize, float sigma,
    BorderWord borderType, PixelTypeCode dataType, int numChannels, GaussianSpecL* pSpec, uint8_t* pBuffer);
/* Fills a GaussianSpec; the buffer is scratch during the call. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussianInit(ImageSize roiSize, int kernelSize, float sigma,
    BorderWord borderType, PixelTypeCode dataType, int numChannels, GaussianSpec* pSpec, uint8_t* pBuffer);

/* Bordered Gaussian filter on the row and column pipelines, with the taps
 * and the border word of a GaussianSpec built for the same pixel type; the
 * buffer has the size kbriFilterGaussianGetBufferSize reports for this ROI.
 * The border value is used where the border word's kind is
 * BorderFixedValue: one value for one channel, three for three. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussianBorder_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDst,
    int dstStep, ImageSize roiSize, uint8_t borderValue, const GaussianSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussianBorder_8u_C3R(const uint8_t* pSrc, int srcStep, uint8_t* pDst,
    int dstStep, ImageSize roiSize, const uint8_t borderValue[3], const GaussianSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussianBorder_16u_C1R(const uint16_t* pSrc, int srcStep, uint16_t* pDst,
    int dstStep, ImageSize roiSize, uint16_t borderValue, const GaussianSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussianBorder_16u_C3R(const uint16_t* pSrc, int srcStep, uint16_t* pDst,
    int dstStep, ImageSize roiSize, const uint16_t borderValue[3], const GaussianSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussianBorder_16s_C1R(const int16_t* pSrc, int srcStep, int16_t* pDst,
    int dstStep, ImageSize roiSize, int16_t borderValue, const GaussianSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussianBorder_16s_C3R(const int16_t* pSrc, int srcStep, int16_t* pDst,
    int dstStep, ImageSize roiSize, const int16_t borderValue[3], const GaussianSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussianBorder_32f_C1R(const float* pSrc, int srcStep, float* pDst,
    int dstStep, ImageSize roiSize, float borderValue, const GaussianSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussianBorder_32f_C3R(const float* pSrc, int srcStep, float* pDst,
    int dstStep, ImageSize roiSize, const float borderValue[3], const GaussianSpec* pSpec, uint8_t* pBuffer);

/* FilterGaussian: smooths the ROI with the spec's kernel in one pass, each
 * source row filtered once into a ring of float rows in the work buffer and
 * combined down the columns; integer results are rounded in the caller's
 * current rounding mode and saturated. Rows and pixels beyond the ROI are
 * read from memory on the sides whose flags the border word sets (all four
 * flags: everything around the ROI, whatever the kind), otherwise built by
 * the kind (BorderRepeatEdge, BorderReflect, BorderFixedValue with one value
 * per channel in pBorderValue). The _L forms take a GaussianSpecL and the
 * buffer of kbriFilterGaussianGetBufferSize_L; the 32-bit forms a
 * GaussianSpec and the buffer of kbriFilterGaussianGetBufferSize. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussian_8u_C1R_L(const uint8_t* pSrc, int64_t srcStep, uint8_t* pDst,
    int64_t dstStep, ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue, const GaussianSpecL* pSpec,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussian_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const uint8_t* pBorderValue, const GaussianSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussian_8u_C3R_L(const uint8_t* pSrc, int64_t srcStep, uint8_t* pDst,
    int64_t dstStep, ImageSizeL roiSize, BorderWord borderType, const uint8_t* pBorderValue, const GaussianSpecL* pSpec,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussian_8u_C3R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const uint8_t* pBorderValue, const GaussianSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussian_16u_C1R_L(const uint16_t* pSrc, int64_t srcStep, uint16_t* pDst,
    int64_t dstStep, ImageSizeL roiSize, BorderWord borderType, const uint16_t* pBorderValue, const GaussianSpecL* pSpec,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussian_16u_C1R(const uint16_t* pSrc, int srcStep, uint16_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const uint16_t* pBorderValue, const GaussianSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussian_16u_C3R_L(const uint16_t* pSrc, int64_t srcStep, uint16_t* pDst,
    int64_t dstStep, ImageSizeL roiSize, BorderWord borderType, const uint16_t* pBorderValue, const GaussianSpecL* pSpec,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussian_16u_C3R(const uint16_t* pSrc, int srcStep, uint16_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const uint16_t* pBorderValue, const GaussianSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussian_16s_C1R_L(const int16_t* pSrc, int64_t srcStep, int16_t* pDst,
    int64_t dstStep, ImageSizeL roiSize, BorderWord borderType, const int16_t* pBorderValue, const GaussianSpecL* pSpec,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussian_16s_C1R(const int16_t* pSrc, int srcStep, int16_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const int16_t* pBorderValue, const GaussianSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussian_16s_C3R_L(const int16_t* pSrc, int64_t srcStep, int16_t* pDst,
    int64_t dstStep, ImageSizeL roiSize, BorderWord borderType, const int16_t* pBorderValue, const GaussianSpecL* pSpec,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussian_16s_C3R(const int16_t* pSrc, int srcStep, int16_t* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const int16_t* pBorderValue, const GaussianSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussian_32f_C1R_L(const float* pSrc, int64_t srcStep, float* pDst,
    int64_t dstStep, ImageSizeL roiSize, BorderWord borderType, const float* pBorderValue, const GaussianSpecL* pSpec,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussian_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const float* pBorderValue, const GaussianSpec* pSpec, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussian_32f_C3R_L(const float* pSrc, int64_t srcStep, float* pDst,
    int64_t dstStep, ImageSizeL roiSize, BorderWord borderType, const float* pBorderValue, const GaussianSpecL* pSpec,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFilterGaussian_32f_C3R(const float* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const float* pBorderValue, const GaussianSpec* pSpec, uint8_t* pBuffer);

#endif /* KBRCV_GAUSSIAN_H */
