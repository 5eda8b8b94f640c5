// The 32f subtraction row and the 32f one-channel clamp, written once over a
// lane type of this family (ArithLanes128 below, or the AVX2 tier's 32-byte
// form in arith_kernels_avx2.cpp). Both are one operation per element
// (b - a, or a compare and a select of one of two operands), so any split of
// a row between registers and single elements gives the same bits on every
// width: the same instruction per element under the caller's MXCSR, NaN
// operands in the same order, the chosen operand's exact bits. Every access
// lies inside the row's n elements; the stores are ordinary ones.
//
// Everything here depends on the lane type, whose tier tag keeps the tiers'
// compiled functions apart, or is always inlined.
#pragma once

#include <emmintrin.h>
#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/inline.h"
#include "core/lanes128.h"
#include "image/arith.h"
#include "image/arith_kernels.h"

namespace kbr::arith_detail {

// The family's operation on the 16-byte form of both tiers: select(mask, a,
// b) is mask ? a : b for comparison masks (the VEX tier has blendv).
template <class Tier>
struct ArithLanes128 : simd::Lanes128<Tier> {
    using Base = simd::Lanes128<Tier>;
    using typename Base::F;
    using Narrow = ArithLanes128;
    KBR_LANE F select(F mask, F a, F b) {
        if constexpr (Tier::kVex) return _mm_blendv_ps(b, a, mask);
        else return Base::blendF(mask, a, b);
    }
};

template <class L>
constexpr bool kHasNarrow = !std::is_same_v<typename L::Narrow, L>;

KBR_INLINE float loadOne(const float* p) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
KBR_INLINE void storeOne(float* p, float v) { std::memcpy(p, &v, sizeof v); }

// Writes a row of n elements: element i by one(i), a register of L from i by
// vec(L{}, i) (or of L::Narrow, for the last elements of a wider form). A
// float-aligned destination is first brought to L's boundary one element at
// a time.
template <class L, class One, class Vec>
KBR_INLINE void laneRow(float* d, int64_t n, One one, Vec vec) {
    constexpr int64_t N = L::N;
    int64_t i = 0;
    if ((reinterpret_cast<uintptr_t>(d) & (sizeof(float) - 1)) == 0)
        for (; i < n && !L::aligned(d + i); ++i) storeOne(d + i, one(i));
    for (; i + 2 * N <= n; i += 2 * N) {
        L::storeU(d + i, vec(L{}, i));
        L::storeU(d + i + N, vec(L{}, i + N));
    }
    if (i + N <= n) {
        L::storeU(d + i, vec(L{}, i));
        i += N;
    }
    if constexpr (kHasNarrow<L>) {
        using H = typename L::Narrow;
        if (i + H::N <= n) {
            H::storeU(d + i, vec(H{}, i));
            i += H::N;
        }
    }
    for (; i < n; ++i) storeOne(d + i, one(i));
}

// s < t ? s : t (kGreater) or s > t ? s : t, NaN and equal zeros giving t:
// a compare and a select, never minps/maxps (those flush a denormal operand
// under denormals-are-zero).
template <class L, bool kGreater>
KBR_INLINE typename L::F clamp(typename L::F s, typename L::F t) {
    return L::select(kGreater ? L::cmplt(s, t) : L::cmpgt(s, t), s, t);
}

template <class L>
struct ArithTier {
    using H = typename L::Narrow;  // the 16-byte form

    static void subRow32f(const float* a, const float* b, float* d, int32_t n) {
        laneRow<L>(
            d, n, [&](int64_t i) { return loadOne(b + i) - loadOne(a + i); },
            [&](auto lanes, int64_t i) {
                using W = decltype(lanes);
                return W::sub(W::loadU(b + i), W::loadU(a + i));
            });
    }

    template <bool kGreater>
    static void clampRegion(const float* pSrc, int srcStep, float* pDst, int dstStep, int width, int height,
                            float threshold) {
        for (int64_t y = 0; y < height; ++y) {
            const float* s = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(pSrc) + y * srcStep);
            float* d = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(pDst) + y * dstStep);
            laneRow<L>(
                d, width,
                [&](int64_t i) {
                    return _mm_cvtss_f32(clamp<H, kGreater>(_mm_set_ss(loadOne(s + i)), H::set1(threshold)));
                },
                [&](auto lanes, int64_t i) {
                    using W = decltype(lanes);
                    return clamp<W, kGreater>(W::loadU(s + i), W::set1(threshold));
                });
        }
    }

    static void clamp32fC1(const float* s, int ss, float* d, int ds, int w, int h, const float* t,
                           ThresholdForm form) {
        if (form != ThresholdLess) clampRegion<true>(s, ss, d, ds, w, h, loadOne(t));
        else clampRegion<false>(s, ss, d, ds, w, h, loadOne(t));
    }

    static constexpr ArithKernelSet kSet = {subRow32f, clamp32fC1};
};

}  // namespace kbr::arith_detail
