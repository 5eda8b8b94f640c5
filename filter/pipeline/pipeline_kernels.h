// The vector kernels of the row and column stages, one set per instruction
// tier. Every set is built from the same template (pipeline_engine.h) over
// the tier's lanes: the SSE3 set in pipeline_kernels.cpp, the AVX2 set in
// pipeline_kernels_avx2.cpp, their kernels instantiated by group units
// (pipeline_instances.h). The passes and column steps ask
// pipelineKernels() for the set of the tier in use; it is the one place of
// the family that reads the tier. Every set gives the same bits.
//
// A third tier adds its lanes, its set unit (`PipelineTier<its
// lanes>::kSet` with the groups declared extern), one unit per group, and
// one more choice in pipelineKernels().
#pragma once

#include <cstdint>

#include "filter/pipeline/row_kernels.h"
#include "kbrcv/types.h"

namespace kbr {

template <class D>
using Column16sKernel = StatusCode (*)(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size,
                                       const int16_t* pKernel, int divisor, uint8_t* pBuffer);
template <class D>
using Column16sKernelN = StatusCode (*)(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size,
                                        const int16_t* pKernel, int kernelSize, int divisor, uint8_t* pBuffer);
using ColumnLowDirect = void (*)(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, int width, int height,
                                 const int16_t* pKernel);
using ColumnLowBuffered = void (*)(const int16_t* const* ppSrc, int16_t* pDst, int64_t dstGapBytes, int width,
                                   int height, const int16_t* pKernel, int16_t* stripes);

struct PipelineKernels {
    // -- row stage (contracts in row_kernels.h) ------------------------------
    // The float-sum blocks: output element e of `pixels` pixels of
    // `channels` channels is the sum of taps[j] * float(row[e + channels *
    // j]) over j < k, added in `order`; `taps` is a FloatTapBlock. 32f
    // outputs go out with ordinary stores, or non-temporal ones when
    // `stream` (then `out` is 16-byte aligned and the caller fences); 16s
    // outputs are clamped to the int16 range when `clamp`, rounded in the
    // current mode and saturated; 16u outputs are times r, clamped to
    // 0..65535 and truncated.
    void (*rowSums32f)(const float* row, float* out, int64_t pixels, int channels, const float* taps, int k,
                       RowSumOrder order, int stream);
    void (*rowSums16s)(const int16_t* row, int16_t* out, int64_t pixels, int channels, const float* taps, int k,
                       RowSumOrder order, int clamp);
    void (*rowSums16u)(const uint16_t* row, uint16_t* out, int64_t pixels, int channels, const float* taps, int k,
                       RowSumOrder order, float r);
    // The one-channel 3- and 5-tap 16s blocks (the orders of
    // rowKernel3/5[Sym]_16s_C1), `count` outputs from output 0.
    void (*rowFixed16s)(const int16_t* row, int16_t* out, int64_t count, const float* taps, int k, int sym,
                        int clamp);
    // The rounded 8u-to-16s blocks: `elements` outputs (a multiple of four);
    // output e is the exact sum of row[e + channels * j] * k_j, times r
    // (skipped when unit), clamped when `clamp`, rounded in the current mode
    // and saturated. pairs[q] holds (k_2q, k_2q+1) four times.
    void (*rowRounded8u16s)(const uint8_t* row, int16_t* out, int64_t elements, int channels, const void* pairs,
                            int k, float r, int unit, int clamp);
    // The low-precision 16s blocks: `elements` outputs (a multiple of
    // eight), output e the wrapping 16-bit sum of row[e + channels * j] *
    // k_j, then scaled by the 14-bit reciprocal q (unit: not scaled).
    // taps[j] holds k_j eight times (16-byte aligned).
    void (*rowLowBlocks16s)(const int16_t* row, int16_t* out, int64_t elements, int channels, const void* taps,
                            int k, int q, int unit);
    int (*rowKernel5Sym16Low)(const int16_t* pSrc, int16_t* const* ppDst, int64_t count, int64_t height,
                              int64_t srcGap, const RowKernel5Sym16Taps* taps, int stream);
    void (*rowKernel3_32f)(const float* pSrc, float* pDst, int64_t n, const float* taps, int64_t cacheFits);
    void (*rowKernel5_32f)(const float* pSrc, float* pDst, int64_t n, const float* taps, int64_t cacheFits);
    void (*rowKernel5Sym_32f)(const float* pSrc, float* pDst, int64_t n, const float* taps, int64_t cacheFits);
    RowImageKernel_32f rowImage3[5];
    RowImageKernel_32f rowImage5[5];
    RowImageKernel_32f rowImage5Sym[5];

    // -- column stage (contracts in column.h) --------------------------------
    Column16sKernel<int8_t> column3_16s8s, column5_16s8s;
    Column16sKernelN<int8_t> columnN_16s8s;
    Column16sKernel<uint8_t> column3_16s8u, column5_16s8u;
    Column16sKernelN<uint8_t> columnN_16s8u;
    Column16sKernel<int16_t> column3_16s, column5_16s;
    Column16sKernelN<int16_t> columnN_16s;
    StatusCode (*column3_16u)(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                              const uint16_t* pKernel, int divisor);
    StatusCode (*column5_16u)(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                              const uint16_t* pKernel, int divisor);
    StatusCode (*columnN_16u)(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                              const uint16_t* pKernel, int kernelSize, int divisor);
    StatusCode (*column3_32f)(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size,
                              const float* pKernel);
    StatusCode (*column5_32f)(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size,
                              const float* pKernel);
    StatusCode (*columnN_32f)(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size,
                              const float* pKernel, int kernelSize);
    void (*column3_Low)(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                        const int16_t* pKernel, int divisor);
    void (*column5_Low)(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                        const int16_t* pKernel, int divisor);
    void (*columnN_Low)(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                        const int16_t* pKernel, int kernelSize, int divisor);
    // Symmetric 5-tap kernels (k3 = k1, k4 = k0) with divisor 16; only k0,
    // k1 and k2 are read. The direct forms need every destination row
    // 16-byte aligned (the Aligned forms every source row too; the Stream
    // forms stream); the buffered forms take the gap in bytes between the
    // end of one destination row and the start of the next, and six stripes
    // of partial sums at the 32-byte aligned `stripes`.
    ColumnLowDirect sym16AlignedStream, sym16Aligned, sym16Stream, sym16Plain;
    ColumnLowBuffered sym16Buffered, sym16BufferedAligned;
};

// The set of the tier in use.
const PipelineKernels& pipelineKernels();

namespace avx2 {
extern const PipelineKernels pipelineKernelSet;
}  // namespace avx2

}  // namespace kbr
