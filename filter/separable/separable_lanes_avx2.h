// The lanes of the separable passes' AVX2 twins: eight, four and one
// output(s), the same single-precision operations in each, so that a wide
// body and its narrow tail give each output the same bits. Included by the
// *_avx2.cpp units of this folder only (everything here is compiled for
// AVX2).
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/ordered_float_avx2.h"
#include "filter/pipeline/tap_count.h"
#include "filter/separable/separable_lane_forms.h"

namespace kbr::avx2 {

template <class T>
T loadAt(const T* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// ---------------------------------------------------------------------------
// Lanes: eight, four and one output(s), the same operations in each (four
// and one in the forms the SSE3 passes use too).
// ---------------------------------------------------------------------------

// In-order sums and products in the VEX encoding.
struct AvxOrder {
    template <class F>
    [[gnu::always_inline]] static F add(F a, F b) { return inorder::add(a, b); }
    template <class F>
    [[gnu::always_inline]] static F mul(F a, F b) { return inorder::mul(a, b); }
};

struct V8 {
    using F = __m256;
    using I = __m256i;
    static constexpr int N = 8;
    static F zero() { return _mm256_setzero_ps(); }
    static F set1(float v) { return _mm256_set1_ps(v); }
    static I set1i(int32_t v) { return _mm256_set1_epi32(v); }
    static F add(F a, F b) { return AvxOrder::add(a, b); }
    static F mul(F a, F b) { return AvxOrder::mul(a, b); }
    static F min(F a, F b) { return _mm256_min_ps(a, b); }
    static F max(F a, F b) { return _mm256_max_ps(a, b); }
    static F load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, F v) { _mm256_storeu_ps(p, v); }
    static F fromInt(I v) { return _mm256_cvtepi32_ps(v); }
    static I madd(I a, I b) { return _mm256_madd_epi16(a, b); }
    template <class T>
    static I ints(const T* p) {
        if constexpr (sizeof(T) == 1) return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
        else if constexpr (std::is_signed_v<T>) return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        else return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
};
struct V4 : sep::FourLanes<AvxOrder> {
    using I = __m128i;
    static I set1i(int32_t v) { return _mm_set1_epi32(v); }
    static I madd(I a, I b) { return _mm_madd_epi16(a, b); }
    template <class T>
    static I ints(const T* p) {
        if constexpr (sizeof(T) == 1) {
            int32_t four;
            std::memcpy(&four, p, 4);
            return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(four));
        } else {
            const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
            if constexpr (std::is_signed_v<T>) return _mm_cvtepi16_epi32(v);
            else return _mm_cvtepu16_epi32(v);
        }
    }
};
using V1 = sep::OneLane<AvxOrder>;

// The common odd lengths 7 to 15 as constants (loops over them unroll);
// every other length as it is.
template <class F>
void withLongOddLength(int k, F&& f) {
    withTapCount(k, [&](auto kc) {
        if constexpr (kc() == 0) f(k);
        else f(kc);
    });
}

// The same from 3 on.
template <class F>
void withOddLength(int k, F&& f) {
    switch (k) {
        case 3: return f(std::integral_constant<int, 3>{});
        case 5: return f(std::integral_constant<int, 5>{});
        default: return withLongOddLength(k, f);
    }
}

}  // namespace kbr::avx2
