// The column stage's own kernels, behind the column steps of column.h; used
// by this family's files and tests. Conventions as in column.h.
#pragma once

#include <cstdint>

#include "filter/pipeline/column.h"
#include "kbrcv/types.h"

namespace kbr {

// 16s rows into 8s, 8u or 16s results. The 3-tap kernels keep two converted
// rows in pBuffer; the others ignore it.
StatusCode columnKernel3_16s8s(const int16_t* const* ppSrc, int8_t* pDst, int dstStep, ImageSize size,
                               const int16_t* pKernel, int divisor, uint8_t* pBuffer);
StatusCode columnKernel5_16s8s(const int16_t* const* ppSrc, int8_t* pDst, int dstStep, ImageSize size,
                               const int16_t* pKernel, int divisor, uint8_t* pBuffer);
StatusCode columnKernelN_16s8s(const int16_t* const* ppSrc, int8_t* pDst, int dstStep, ImageSize size,
                               const int16_t* pKernel, int kernelSize, int divisor, uint8_t* pBuffer);
StatusCode columnKernel3_16s8u(const int16_t* const* ppSrc, uint8_t* pDst, int dstStep, ImageSize size,
                               const int16_t* pKernel, int divisor, uint8_t* pBuffer);
StatusCode columnKernel5_16s8u(const int16_t* const* ppSrc, uint8_t* pDst, int dstStep, ImageSize size,
                               const int16_t* pKernel, int divisor, uint8_t* pBuffer);
StatusCode columnKernelN_16s8u(const int16_t* const* ppSrc, uint8_t* pDst, int dstStep, ImageSize size,
                               const int16_t* pKernel, int kernelSize, int divisor, uint8_t* pBuffer);
StatusCode columnKernel3_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                             const int16_t* pKernel, int divisor, uint8_t* pBuffer);
StatusCode columnKernel5_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                             const int16_t* pKernel, int divisor, uint8_t* pBuffer);
StatusCode columnKernelN_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                             const int16_t* pKernel, int kernelSize, int divisor, uint8_t* pBuffer);

// 32f rows, unscaled taps; no work buffer.
StatusCode columnKernel3_32f(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size,
                             const float* pKernel);
StatusCode columnKernel5_32f(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size,
                             const float* pKernel);
StatusCode columnKernelN_32f(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size,
                             const float* pKernel, int kernelSize);

// Low-precision 16s: wrapping 16-bit sums and a 14-bit fixed-point
// reciprocal of the divisor.
void columnKernel3_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                           const int16_t* pKernel, int divisor);
void columnKernel5_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                           const int16_t* pKernel, int divisor);
void columnKernelN_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                           const int16_t* pKernel, int kernelSize, int divisor);

// Symmetric 5-tap kernels (k3 = k1, k4 = k0) with divisor 16; only k0, k1
// and k2 are read. The direct forms need every destination row 16-byte
// aligned; the buffered forms take the gap in bytes between the end of one
// destination row and the start of the next, and six stripes of partial sums
// at the 32-byte aligned `stripes`.
void columnKernel5Sym16AlignedStream_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, int width,
                                             int height, const int16_t* pKernel);
void columnKernel5Sym16Aligned_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, int width,
                                       int height, const int16_t* pKernel);
void columnKernel5Sym16Stream_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, int width,
                                      int height, const int16_t* pKernel);
void columnKernel5Sym16_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, int width, int height,
                                const int16_t* pKernel);
void columnKernel5Sym16Buffered_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int64_t dstGapBytes,
                                        int width, int height, const int16_t* pKernel, int16_t* stripes);
void columnKernel5Sym16BufferedAligned_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int64_t dstGapBytes,
                                               int width, int height, const int16_t* pKernel, int16_t* stripes);

}  // namespace kbr
