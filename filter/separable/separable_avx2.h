// The AVX2 twins of the separable passes' kernels: eight outputs a register,
// the same bits as the SSE3 kernels on every input (each output's order of
// operations, conversions under the caller's MXCSR, the split between block
// and single-output orders, the elements read). The AVX2 kernel set
// (separable_tier.h) holds them; the row loop, the edge line and the plan
// stay with the SSE3 code.
#pragma once

#include <cstdint>

#include "filter/separable/separable_kernels.h"
#include "filter/separable/separable_orders.h"

namespace kbr::avx2 {

// Both tiers add and multiply with the operands in the written order
// (core/ordered_float.h), so where two NaNs meet they keep the same one.

// `count` outputs of one run of a float-tap row pass: out[e] is the window
// from base[e] (taps CH elements apart) in the plan's order; fold as
// zeroStartsFold() returned for the call.
template <int CH, class T>
void sepFloatTapRun(const T* base, float* out, int64_t count, const float* pTaps, int kw, sep::RowPlan plan,
                    bool fold);

// The same for int16 taps: each product exact, the window in the plan's
// order, times inv (the divisor's single-precision reciprocal).
template <int CH, class T>
void sepIntTapRun(const T* base, float* out, int64_t count, const int16_t* pTaps, int kw, float inv,
                  sep::RowPlan plan, bool fold);

// Int16-tap windows summed exactly in integers, the sum rounded once, times
// inv: where the pass defines it so, or where every order gives that value.
template <int CH, class T>
void sepExactRun(const T* base, float* out, int64_t count, const int16_t* pTaps, int kw, float inv);

}  // namespace kbr::avx2
