// Column stage of the two-stage separable filters, what other areas call:
// the column steps, which combine a window of consecutive rows of a
// row-pointer array with a column kernel into each destination row. The
// column kernels behind them are this family's own, one set per instruction
// tier (pipeline_kernels.h).
//
// Conventions of every function here and of the column kernels:
// - ppSrc holds height + kernelSize - 1 row pointers; destination row y is
//   formed from rows y .. y + kernelSize - 1, tap j weighting row y + j.
// - The width is counted in elements (pixels times channels): a column
//   filter never mixes channels, so three-channel images come in as one
//   channel three times as wide.
// - dstStep is counted in destination elements (bytes for 8-bit results).
// - Nothing is checked: the exported entries and the bordered Gaussian filter
//   check their arguments before calling.
#pragma once

#include <cstdint>

#include "kbrcv/types.h"

namespace kbr {

// 16s rows into 8s, 8u or 16s results. The 3-tap steps keep two converted
// rows in pBuffer; the others ignore it.
StatusCode columnPipeline3_16s8s(const int16_t* const* ppSrc, int8_t* pDst, int dstStep, ImageSize size,
                                 const int16_t* pKernel, int divisor, uint8_t* pBuffer);
StatusCode columnPipeline5_16s8s(const int16_t* const* ppSrc, int8_t* pDst, int dstStep, ImageSize size,
                                 const int16_t* pKernel, int divisor, uint8_t* pBuffer);
StatusCode columnPipelineN_16s8s(const int16_t* const* ppSrc, int8_t* pDst, int dstStep, ImageSize size,
                                 const int16_t* pKernel, int kernelSize, int divisor, uint8_t* pBuffer);
StatusCode columnPipeline3_16s8u(const int16_t* const* ppSrc, uint8_t* pDst, int dstStep, ImageSize size,
                                 const int16_t* pKernel, int divisor, uint8_t* pBuffer);
StatusCode columnPipeline5_16s8u(const int16_t* const* ppSrc, uint8_t* pDst, int dstStep, ImageSize size,
                                 const int16_t* pKernel, int divisor, uint8_t* pBuffer);
StatusCode columnPipelineN_16s8u(const int16_t* const* ppSrc, uint8_t* pDst, int dstStep, ImageSize size,
                                 const int16_t* pKernel, int kernelSize, int divisor, uint8_t* pBuffer);
StatusCode columnPipeline3_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                               const int16_t* pKernel, int divisor, uint8_t* pBuffer);
StatusCode columnPipeline5_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                               const int16_t* pKernel, int divisor, uint8_t* pBuffer);
StatusCode columnPipelineN_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                               const int16_t* pKernel, int kernelSize, int divisor, uint8_t* pBuffer);

// 16u rows, unsigned taps, clamped and truncated 16u results; no work buffer.
StatusCode columnPipeline3_16u(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                               const uint16_t* pKernel, int divisor);
StatusCode columnPipeline5_16u(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                               const uint16_t* pKernel, int divisor);
StatusCode columnPipelineN_16u(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                               const uint16_t* pKernel, int kernelSize, int divisor);

// 32f rows, unscaled taps; no work buffer.
StatusCode columnPipeline3_32f(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size,
                               const float* pKernel);
StatusCode columnPipeline5_32f(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size,
                               const float* pKernel);
StatusCode columnPipelineN_32f(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size,
                               const float* pKernel, int kernelSize);

// Low-precision 16s: wrapping 16-bit sums and a 14-bit fixed-point
// reciprocal of the divisor.
StatusCode columnPipeline3_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                                   const int16_t* pKernel, int divisor);
StatusCode columnPipeline5_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                                   const int16_t* pKernel, int divisor, uint8_t* pBuffer);
StatusCode columnPipelineN_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                                   const int16_t* pKernel, int kernelSize, int divisor);

// ---------------------------------------------------------------------------
// Work-buffer sizes of the column pipeline, in bytes, by form; they depend on
// the width only. Computed in 64 bits: the callers decide what to do with
// sizes that do not fit their output. The three forms over 16s rows share
// theirs; the 16u and 32f forms use no buffer but report 32 bytes.
// ---------------------------------------------------------------------------
enum class ColumnPipelineForm { Input16sC1, Input16sC3, Unbuffered, Low16sC1, Low16sC3 };
int64_t columnPipelineBufferSize(ColumnPipelineForm form, int64_t width);

}  // namespace kbr
