// The 16- and 32-byte registers of the AVX2 morphology units by width in
// bytes (a vector type as a template argument would lose its alignment
// attribute), with their unaligned loads and stores, and the 32f selections
// of their folds. Only *_avx2.cpp units include this header.
#pragma once

#include <immintrin.h>

#include "core/platform.h"

namespace kbr::avx2 {

template <int Bytes>
struct MorphReg;

template <>
struct MorphReg<32> {
    using I = __m256i;
    using F = __m256;
    [[gnu::always_inline]] static I loadBits(const void* p) { return _mm256_loadu_si256(static_cast<const I*>(p)); }
    [[gnu::always_inline]] static void storeBits(void* p, I v) { _mm256_storeu_si256(static_cast<I*>(p), v); }
    [[gnu::always_inline]] static F loadFloats(const float* p) { return _mm256_loadu_ps(p); }
    [[gnu::always_inline]] static void storeFloats(float* p, F v) { _mm256_storeu_ps(p, v); }
};

template <>
struct MorphReg<16> {
    using I = __m128i;
    using F = __m128;
    [[gnu::always_inline]] static I loadBits(const void* p) { return _mm_loadu_si128(static_cast<const I*>(p)); }
    [[gnu::always_inline]] static void storeBits(void* p, I v) { _mm_storeu_si128(static_cast<I*>(p), v); }
    [[gnu::always_inline]] static F loadFloats(const float* p) { return _mm_loadu_ps(p); }
    [[gnu::always_inline]] static void storeFloats(float* p, F v) { _mm_storeu_ps(p, v); }
};

// pick(running, tap): running > tap ? running : tap (IsMax), running < tap ?
// running : tap (minimum), on either register width or one float. Select:
// the compare-and-blend, which keeps the chosen operand's bits under
// denormals-are-zero; else maxps / minps, which compute the same with the
// running value first (the SSE3 kernels' core/vector_select.h choice).
template <bool IsMax, bool Select>
struct MorphPick {
    static constexpr bool kSelect = Select;
    static constexpr int kPredicate = IsMax ? _CMP_GT_OS : _CMP_LT_OS;
    [[gnu::always_inline]] static __m256 vec(__m256 running, __m256 tap) {
        if constexpr (Select) return _mm256_blendv_ps(tap, running, _mm256_cmp_ps(running, tap, kPredicate));
        else return IsMax ? _mm256_max_ps(running, tap) : _mm256_min_ps(running, tap);
    }
    [[gnu::always_inline]] static __m128 vec(__m128 running, __m128 tap) {
        if constexpr (Select) return _mm_blendv_ps(tap, running, _mm_cmp_ps(running, tap, kPredicate));
        else return IsMax ? _mm_max_ps(running, tap) : _mm_min_ps(running, tap);
    }
    [[gnu::always_inline]] static float one(float running, float tap) {
        const __m128 r = _mm_set_ss(running), t = _mm_set_ss(tap);
        if constexpr (Select) return _mm_cvtss_f32(_mm_blendv_ps(t, r, _mm_cmp_ps(r, t, kPredicate)));
        else return _mm_cvtss_f32(IsMax ? _mm_max_ss(r, t) : _mm_min_ss(r, t));
    }
};

// Runs f with the pick that is exact under the caller's MXCSR.
template <bool IsMax, class F>
[[gnu::always_inline]] inline void withMorphPick(F&& f) {
    if (_mm_getcsr() & kMxcsrDenormalsAreZero) f(MorphPick<IsMax, true>{});
    else f(MorphPick<IsMax, false>{});
}

}  // namespace kbr::avx2
