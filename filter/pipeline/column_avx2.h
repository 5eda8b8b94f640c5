// The AVX2 twins of the column kernels (column_kernels.h and the 16u
// kernels of column_16u.cpp): the same values, bit for bit, from twice the
// lanes. Each twin keeps its SSE3 kernel's per-column formula, its choice of
// body and tail columns (by width, row and alignment), its reads and its kind
// of store; only the grouping of columns into vectors changes. The column
// steps of column.h pick a twin where useAvx2() says so.
#pragma once

#include <cstdint>

#include "kbrcv/types.h"

namespace kbr::avx2 {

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

// 16u: at most 256 taps (the SSE3 step keeps longer kernels scalar).
StatusCode columnKernel3_16u(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                             const uint16_t* pKernel, int divisor);
StatusCode columnKernel5_16u(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                             const uint16_t* pKernel, int divisor);
StatusCode columnKernelN_16u(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                             const uint16_t* pKernel, int kernelSize, int divisor);

StatusCode columnKernel3_32f(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size,
                             const float* pKernel);
StatusCode columnKernel5_32f(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size,
                             const float* pKernel);
StatusCode columnKernelN_32f(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size,
                             const float* pKernel, int kernelSize);

// Low-precision 16s, every kernel of column_kernels.h.
void columnKernel3_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                           const int16_t* pKernel, int divisor);
void columnKernel5_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                           const int16_t* pKernel, int divisor);
void columnKernelN_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                           const int16_t* pKernel, int kernelSize, int divisor);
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

}  // namespace kbr::avx2
