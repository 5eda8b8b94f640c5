// The AVX2 twins of the row stage's vector bodies (row_*_avx2.cpp). Each
// computes exactly the outputs its SSE3 twin computes in vectors, lane for
// lane in the same order of operations and with the same conversions, so the
// results are the same bits; the passes pick them where useAvx2() says so
// and keep their own scalar edges and tails.
//
// `taps` is a FloatTapBlock (each tap four times, 16-byte aligned) unless
// said otherwise. Pixel counts of the block functions are multiples of four;
// a block function reads only the samples its outputs' windows cover.
#pragma once

#include <cstdint>

#include "filter/pipeline/row_kernels.h"

namespace kbr::avx2 {

// The summation orders of the float-sum blocks (row_pass.h names them).
enum class RowSumOrder : int { TapOrder, LaneSplit, Triple };

// The float-sum blocks: output element e of `pixels` pixels of `channels`
// channels is the sum of taps[j] * float(row[e + channels * j]) over j < k,
// added in `order`. 32f outputs go out with ordinary stores, or with
// non-temporal ones when `stream` (then `out` is 16-byte aligned and the
// caller fences).
void rowSums_32f(const float* row, float* out, int64_t pixels, int channels, const float* taps, int k,
                 RowSumOrder order, int stream);
// 16s rows: outputs clamped to the int16 range when `clamp`, rounded in the
// current mode, saturated.
void rowSums_16s(const int16_t* row, int16_t* out, int64_t pixels, int channels, const float* taps, int k,
                 RowSumOrder order, int clamp);
// 16u rows: outputs times r, clamped to 0..65535, truncated.
void rowSums_16u(const uint16_t* row, uint16_t* out, int64_t pixels, int channels, const float* taps, int k,
                 RowSumOrder order, float r);
// The one-channel 3- and 5-tap 16s interior blocks (the orders of
// rowKernel3/5[Sym]_16s_C1), `count` outputs from output 0.
void rowBlocksFixed_16s_C1(const int16_t* row, int16_t* out, int64_t count, const float* taps, int k, int sym,
                           int clamp);

// The rounded 8u-to-16s blocks: `elements` outputs (a multiple of four) of
// a row of `channels`-channel pixels; output e is the exact sum of
// row[e + channels * j] * k_j, times r (skipped when unit), clamped when
// `clamp`, rounded in the current mode and saturated. pairs[q] holds
// (k_2q, k_2q+1) four times.
void rowRounded_8u16s(const uint8_t* row, int16_t* out, int64_t elements, int channels, const void* pairs, int k,
                      float r, int unit, int clamp);

// The low-precision 16s blocks: `elements` outputs (a multiple of eight)
// of a row of `channels`-channel pixels, output e the wrapping 16-bit sum of
// row[e + channels * j] * k_j, then scaled by the 14-bit reciprocal q (unit:
// not scaled). taps[j] holds k_j eight times (16-byte aligned).
void rowLowBlocks_16s(const int16_t* row, int16_t* out, int64_t elements, int channels, const void* taps, int k,
                      int q, int unit);
// The whole-image low-precision 5-tap kernel (row_kernels.h).
int rowKernel5Sym16_Low_16s(const int16_t* pSrc, int16_t* const* ppDst, int64_t count, int64_t height, int64_t srcGap,
                            const RowKernel5Sym16Taps* taps, int stream);

// The 32f one-channel interior kernels (row_kernels.h), same contracts.
void rowKernel3_32f_C1(const float* pSrc, float* pDst, int64_t n, const float* taps, int64_t cacheFits);
void rowKernel5_32f_C1(const float* pSrc, float* pDst, int64_t n, const float* taps, int64_t cacheFits);
void rowKernel5Sym_32f_C1(const float* pSrc, float* pDst, int64_t n, const float* taps, int64_t cacheFits);

// The whole-image 32f one-channel kernels (row_kernels.h), same tables.
extern const RowImageKernel_32f rowImage3Table_32f_C1[5];
extern const RowImageKernel_32f rowImage5Table_32f_C1[5];
extern const RowImageKernel_32f rowImage5SymTable_32f_C1[5];

}  // namespace kbr::avx2
