// The AVX2 twins of the separable passes' kernels: eight outputs a register,
// the same bits as the SSE3 kernels on every input (each output's order of
// operations, conversions under the caller's MXCSR, the split between block
// and single-output orders, the elements read). The row pass kinds and the
// column passes pick them where useAvx2() says so; the row loop, the edge
// line and the plan stay with the SSE3 code.
#pragma once

#include <cstdint>

#include "filter/separable/separable_kernels.h"
#include "filter/separable/separable_orders.h"

namespace kbr::avx2 {

// Where two NaNs of different bits meet in an addition or a product, the
// one the result keeps depends on the operand order that the compiler chose
// for that instruction in the SSE3 kernel, which no wider kernel can be held
// to. So the kernels that can store a NaN (single-precision sources and
// destinations) report whether they did, and the caller then has the SSE3
// kernel compute the same outputs again; every output without a NaN is
// fixed by its order of operations alone.

// `count` outputs of one run of a float-tap row pass: out[e] is the window
// from base[e] (taps CH elements apart) in the plan's order; fold as
// zeroStartsFold() returned for the call. Returns whether a NaN came out of
// a single-precision source (false for 16u).
template <int CH, class T>
bool sepFloatTapRun(const T* base, float* out, int64_t count, const float* pTaps, int kw, sep::RowPlan plan,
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

// One destination row of `width` values of a column pass (kh ring rows, the
// window from ring row ringStart), as the SSE3 column pass computes it.
// Int16 taps scale by 1/divisor. Returns whether a NaN was stored (only a
// single-precision destination holds one).
template <class Out, class Tap>
bool sepColumnPass(float* const* ppRing, Out* pDst, int64_t width, const Tap* pTaps, int kh, int divisor,
                         int ringStart, const SourcePrefetch* next);

}  // namespace kbr::avx2
