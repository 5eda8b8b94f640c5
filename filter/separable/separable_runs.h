// The separable row passes: the loop every pass runs over its rows and their
// runs of outputs, the runs in the plan's order, the narrow and exact integer
// runs, and the two kinds of row pass (float taps, int16 taps).
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

#include "core/element.h"
#include "core/simd_tier.h"
#include "filter/pipeline/tap_count.h"
#include "filter/separable/separable_edge_line.h"
#include "filter/separable/separable_loads.h"
#include "filter/separable/separable_orders.h"
#include "filter/separable/separable_tier.h"
#include "kbrcv/types.h"

namespace kbr::sep {

// ---------------------------------------------------------------------------
// Row pass skeleton
// ---------------------------------------------------------------------------

// Calls run(base, out, count) for the consecutive runs of one row's outputs:
// `count` elements out[e] whose window starts at base[e] (taps CH elements
// apart). Outputs whose window reaches beyond the row read the edge line,
// the others the source row in place.
template <int CH, class T, class Run>
inline void forEachRun(const T* row, const T* line, int64_t lineRight, float* out, int64_t w, int kw, Run&& run) {
    const int64_t a = (kw - 1) / 2;
    if (w < kw) {
        run(line, out, w * CH);
        return;
    }
    run(line, out, a * CH);
    run(row, out + a * CH, (w - kw + 1) * CH);
    run(line + lineRight, out + (w - kw + 1 + a) * CH, (kw - 1 - a) * CH);
}

// The loop every row pass runs: per row, the null check, the edge line
// (build(row, line) returns the right segment's offset), the outputs
// (kernel(base, out, count) computes `count` of them).
template <int CH, class T, class Build, class Kernel>
inline StatusCode rowPassLoop(const T* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size, int kw,
                              T* pLine, Build&& build, Kernel&& kernel) {
    const int64_t rows = size->height, w = size->width;
    for (int64_t i = 0; i < rows; ++i) {
        float* out = ppRing[i];
        if (out == nullptr) return StatusNullPointer;
        const T* row = reinterpret_cast<const T*>(reinterpret_cast<const char*>(pSrc) + i * srcStep);
        const int64_t right = kw > 1 ? build(row, pLine) : 0;
        forEachRun<CH>(row, pLine, right, out, w, kw, kernel);
    }
    return StatusOk;
}

// Outputs of one run through the order of the plan: blocks of G vectors in
// the folded form where blockOrder allows (fold: zeroStartsFold), then four
// at a time, then one at a time. prod(L, p, j) is the rounded product of tap j with the element(s)
// at p; finish(L, s) turns a window sum into the stored value. Unroll: the
// blocks take the common odd widths 7 to 15 as constants (taps from a
// 16-byte boundary where the split depends on it).
template <int CH, bool Unroll = false, class T, class K, class Prod, class Finish>
inline void orderedRun(const T* base, float* out, int64_t count, const RowPlan& plan, K kw, bool fold, Prod&& prod,
                       Finish&& finish) {
    withOrder(plan.order, [&](auto order) {
        const int q = plan.q;
        int64_t e = 0;
        constexpr RowOrder kOrder = decltype(order)::value;
        if constexpr (kOrder != RowOrder::FourLanes) {
            constexpr bool lanes = kOrder == RowOrder::EightLanes;
            // Eight-lane sums keep three partial vectors alive per output
            // vector, the others one.
            constexpr int G = lanes ? 2 : 4;
            // The eight-lane split as a constant, so that the group's taps
            // and samples lie at fixed offsets.
            auto blocks = [&](auto qc) {
                if constexpr (Unroll && std::is_same_v<K, int> && decltype(qc)::value == 0) {
                    withTapCount(kw, [&](auto kc) {
                        if constexpr (kc() == 0)
                            e = blockRun<L4, G, CH, kOrder>(base, out, e, count, qc, kw, prod, finish);
                        else
                            e = blockRun<L4, G, CH, kOrder>(base, out, e, count, qc, kc, prod, finish);
                    });
                } else {
                    e = blockRun<L4, G, CH, kOrder>(base, out, e, count, qc, kw, prod, finish);
                }
            };
            if (blockOrder(plan, kw, fold)) {
                if constexpr (lanes) {
                    // q < 16 / tap bytes.
                    switch (q) {
                        case 0: blocks(std::integral_constant<int, 0>{}); break;
                        case 1: blocks(std::integral_constant<int, 1>{}); break;
                        case 2: blocks(std::integral_constant<int, 2>{}); break;
                        case 3: blocks(std::integral_constant<int, 3>{}); break;
                        case 4: blocks(std::integral_constant<int, 4>{}); break;
                        case 5: blocks(std::integral_constant<int, 5>{}); break;
                        case 6: blocks(std::integral_constant<int, 6>{}); break;
                        case 7: blocks(std::integral_constant<int, 7>{}); break;
                        default: break;
                    }
                } else {
                    blocks(std::integral_constant<int, 0>{});
                }
            }
        }
        for (; e + 4 <= count; e += 4) {
            const T* p = base + e;
            L4::store(out + e, finish(L4{}, rowSum<L4>(order, q, kw, [&](int j) { return prod(L4{}, p + j * CH, j); })));
        }
        for (; e < count; ++e) {
            const T* p = base + e;
            L1::store(out + e, finish(L1{}, rowSum<L1>(order, q, kw, [&](int j) { return prod(L1{}, p + j * CH, j); })));
        }
    });
}

// Sixteen outputs a step of byte windows whose exact sums lie in a range of
// 65536 integers: each sum formed modulo 2^16 in 16-bit lanes, one multiply
// per tap for eight outputs, from the bias that lifts the range's bottom to
// 0 (Biased); the bias comes off after widening. t16[j] holds tap j in every
// lane. Returns the first output left. The arguments come by value, so that
// the stores into the ring cannot be taken to change them.
template <int CH, bool Biased, class K, class Finish>
inline int64_t narrowRun(const uint8_t* base, float* out, int64_t e, int64_t count, const __m128i* t16, K kw,
                         int32_t bias, Finish finish) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias16 = _mm_set1_epi16(int16_t(uint16_t(bias)));
    const __m128i bias32 = _mm_set1_epi32(bias);
    constexpr int kLocal = constantOr<K>(1);
    __m128i t[kLocal];
    if constexpr (!std::is_same_v<K, int>)
        for (int j = 0; j < kLocal; ++j) t[j] = t16[j];
    auto tap = [&](int j) { return std::is_same_v<K, int> ? t16[j] : t[j]; };
    auto widen = [&](float* o, __m128i v) {
        __m128i a = _mm_unpacklo_epi16(v, zero), b = _mm_unpackhi_epi16(v, zero);
        if constexpr (Biased) a = _mm_sub_epi32(a, bias32), b = _mm_sub_epi32(b, bias32);
        L4::store(o, finish(L4{}, _mm_cvtepi32_ps(a)));
        L4::store(o + 4, finish(L4{}, _mm_cvtepi32_ps(b)));
    };
    for (; e + 16 <= count; e += 16) {
        const uint8_t* p = base + e;
        auto bytes = [&](int j) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j * CH)); };
        __m128i x = bytes(0);
        __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), tap(0));
        __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), tap(0));
        auto add = [&](int j) {
            x = bytes(j);
            lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), tap(j)));
            hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), tap(j)));
        };
        if constexpr (std::is_same_v<K, int>) {
            for (int j = 1; j < kw; ++j) add(j);
        } else {
#pragma GCC unroll 16
            for (int j = 1; j < kLocal; ++j) add(j);
        }
        if constexpr (Biased) lo = _mm_add_epi16(lo, bias16), hi = _mm_add_epi16(hi, bias16);
        widen(out + e, lo);
        widen(out + e + 8, hi);
    }
    return e;
}

// Windows of int16 taps over 8- or 16-bit pixels summed exactly in 32-bit
// integers, two taps at a time (pixel pairs times tap pairs), eight outputs a
// step; the sum S is then rounded once to single precision. Used where S
// rounded once is the defined result of the window: where the pass says so,
// or where every partial sum of the pass's own order is an integer below
// 2^24, which that order therefore adds without rounding (exactSumsAgree).
template <int CH, class T, class K, class Finish>
inline void exactRun(const T* base, float* out, int64_t count, const TapTable<int16_t>& taps, K kw,
                     Finish&& finish) {
    const __m128i zero = _mm_setzero_si128();
    // The tap pairs once per run; kernels longer than the table form them
    // as they go.
    constexpr int kPairs = 32;
    __m128i pairs[kPairs];
    const int np = std::min(int(kw) / 2, kPairs);
    for (int i = 0; i < np; ++i) pairs[i] = taps.pair(2 * i);
    auto pairAt = [&](int j) { return j / 2 < kPairs ? pairs[j / 2] : taps.pair(j); };
    // Adds (x0, x1) pixel pairs times tap pair t into two int32 sums.
    auto madd = [](__m128i& lo, __m128i& hi, __m128i x0, __m128i x1, __m128i t) {
        lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(x0, x1), t));
        hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(x0, x1), t));
    };
    auto store = [&](float* o, __m128i lo, __m128i hi) {
        L4::store(o, finish(L4{}, _mm_cvtepi32_ps(lo)));
        L4::store(o + 4, finish(L4{}, _mm_cvtepi32_ps(hi)));
    };
    int64_t e = 0;
    if constexpr (sizeof(T) == 1) {
        // Where every window sum lies in a range of 65536 integers, the sums
        // are formed modulo 2^16 in 16-bit lanes, eight products per
        // multiply, from the bias that lifts the range's bottom to 0; the
        // bias comes off after widening. Sums of bytes times taps lie in
        // [-255 N, 255 P], N and P the sums of the negative and positive taps.
        constexpr int kNarrowTaps = 32;
        int32_t neg = 0, pos = 0;
        for (int j = 0; j < kw && j < kNarrowTaps; ++j) {
            const int32_t t = taps.intTap(j);
            (t < 0 ? neg : pos) += t < 0 ? -t : t;
        }
        if (kw <= kNarrowTaps && 255 * (neg + pos) <= 65535) {
            __m128i t16[kNarrowTaps];
            for (int j = 0; j < kw; ++j) t16[j] = _mm_set1_epi16(int16_t(taps.intTap(j)));
            auto blocks = [&](auto biased) {
                auto run = [&](auto k) {
                    e = narrowRun<CH, decltype(biased)::value>(base, out, e, count, t16, k, 255 * neg, finish);
                };
                // The common odd widths as constants: the taps stay in
                // registers and the loop over them unrolls.
                if constexpr (!std::is_same_v<K, int>) {
                    run(kw);
                } else {
                    withTapCount(kw, [&](auto kc) {
                        if constexpr (kc() == 0) run(kw);
                        else run(kc);
                    });
                }
            };
            if (neg != 0) blocks(std::true_type{});
            else blocks(std::false_type{});
        }
        // Bytes: one 16-byte load per tap serves sixteen outputs.
        for (; e + 16 <= count; e += 16) {
            const T* p = base + e;
            __m128i a0 = zero, a1 = zero, b0 = zero, b1 = zero;
            auto bytes = [&](int j) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j * CH)); };
            int j = 0;
            for (; j + 2 <= kw; j += 2) {
                const __m128i x0 = bytes(j), x1 = bytes(j + 1), t = pairAt(j);
                madd(a0, a1, _mm_unpacklo_epi8(x0, zero), _mm_unpacklo_epi8(x1, zero), t);
                madd(b0, b1, _mm_unpackhi_epi8(x0, zero), _mm_unpackhi_epi8(x1, zero), t);
            }
            if (j < kw) {
                const __m128i x0 = bytes(j), t = taps.template get<L4>(j);
                madd(a0, a1, _mm_unpacklo_epi8(x0, zero), zero, t);
                madd(b0, b1, _mm_unpackhi_epi8(x0, zero), zero, t);
            }
            store(out + e, a0, a1);
            store(out + e + 8, b0, b1);
        }
    }
    for (; e + 8 <= count; e += 8) {
        const T* p = base + e;
        __m128i lo = zero, hi = zero;
        int j = 0;
        for (; j + 2 <= kw; j += 2) madd(lo, hi, loadEight16(p + j * CH), loadEight16(p + (j + 1) * CH), pairAt(j));
        if (j < kw) madd(lo, hi, loadEight16(p + j * CH), zero, taps.template get<L4>(j));
        store(out + e, lo, hi);
    }
    for (; e < count; ++e) {
        const T* p = base + e;
        int32_t s = 0;
        for (int j = 0; j < kw; ++j) s += taps.intTap(j) * int32_t(loadElement(p + j * CH));
        L1::store(out + e, finish(L1{}, float(s)));
    }
}

// ---------------------------------------------------------------------------
// The two kinds of row pass
// ---------------------------------------------------------------------------

// Float taps: each product tap x pixel (the pixel converted to single
// precision, exactly for 16-bit values) rounded once, the products summed in
// the plan's order; no divisor.
template <int CH, class T, class K, class Build>
inline StatusCode floatTapRows(const T* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                               const float* pTaps, K kw, T* pLine, const RowPlan& plan, Build&& build) {
    if (size->height <= 0) return StatusOk;
    const bool fold = zeroStartsFold();
    const SepRowRuns* const tier = sepKernels().rows;
    const SepFloatTapRun<T> run = tier ? tier->floatTap<CH, T>() : nullptr;
    const TapTable<float> taps(pTaps, kw);
    auto none = [](auto, auto s) { return s; };
    return taps.withLocality(kw, [&](auto local) {
        auto prod = [&](auto l, const T* p, int j) {
            using L = decltype(l);
            return L::mul(taps.template get<L, local()>(j), loadFloats<L>(p));
        };
        return rowPassLoop<CH>(pSrc, srcStep, ppRing, size, kw, pLine, build, [&](const T* base, float* out, int64_t n) {
            // The tier's run where it has its own.
            if (run) return run(base, out, n, pTaps, int(kw), plan, fold);
            orderedRun<CH, true>(base, out, n, plan, kw, fold, prod, none);
        });
    });
}

// int16 taps: each product the exact integer tap x pixel rounded once, the
// products summed in the plan's order (or exactly, where `exact` says that
// gives the same value), the sum multiplied by the single-precision
// reciprocal of the divisor.
template <int CH, class T, class K, class Build>
inline StatusCode intTapRows(const T* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                             const int16_t* pTaps, K kw, int divisor, T* pLine, const RowPlan& plan, bool exact,
                             Build&& build) {
    if (size->height <= 0) return StatusOk;
    const float inv = 1.0f / float(divisor);
    const bool fold = zeroStartsFold();
    // The tier's runs where it has its own.
    if (const SepRowRuns* const tier = sepKernels().rows) {
        if (exact) {
            const SepExactRun<T> run = tier->exact<CH, T>();
            return rowPassLoop<CH>(pSrc, srcStep, ppRing, size, kw, pLine, build,
                                   [&](const T* base, float* out, int64_t n) { run(base, out, n, pTaps, int(kw), inv); });
        }
        const SepIntTapRun<T> run = tier->intTap<CH, T>();
        return rowPassLoop<CH>(pSrc, srcStep, ppRing, size, kw, pLine, build, [&](const T* base, float* out, int64_t n) {
            run(base, out, n, pTaps, int(kw), inv, plan, fold);
        });
    }
    const TapTable<int16_t> taps(pTaps, kw);
    auto scale = [inv](auto l, auto s) {
        using L = decltype(l);
        return L::mul(s, L::set1(inv));
    };
    if (exact)
        return rowPassLoop<CH>(pSrc, srcStep, ppRing, size, kw, pLine, build,
                               [&](const T* base, float* out, int64_t n) { exactRun<CH>(base, out, n, taps, kw, scale); });
    return taps.withLocality(kw, [&](auto local) {
        auto prod = [&](auto l, const T* p, int j) {
            using L = decltype(l);
            // The vector form multiplies 16-bit pairs (pixel, 0) by (tap, 0):
            // exact for every int16 tap and every 8- or 16-bit pixel.
            if constexpr (L::N == 1) return float(taps.intTap(j) * int32_t(loadElement(p)));
            else return _mm_cvtepi32_ps(_mm_madd_epi16(loadInts<L>(p), taps.template get<L, local()>(j)));
        };
        return rowPassLoop<CH>(pSrc, srcStep, ppRing, size, kw, pLine, build, [&](const T* base, float* out, int64_t n) {
            orderedRun<CH>(base, out, n, plan, kw, fold, prod, scale);
        });
    });
}

}  // namespace kbr::sep
