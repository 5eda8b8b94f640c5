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

#include "core/lanes256_avx2.h"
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
// and one in the forms the SSE3 passes use too), each derived from the
// tier's core form.
// ---------------------------------------------------------------------------

// In-order sums and products in the VEX encoding.
struct AvxOrder {
    using Tier = Avx2Tier;
    template <class F>
    [[gnu::always_inline]] static F add(F a, F b) { return inorder::add(a, b); }
    template <class F>
    [[gnu::always_inline]] static F mul(F a, F b) { return inorder::mul(a, b); }
};

struct V8 : Lanes256 {
    [[gnu::always_inline]] static F zero() { return zeroF(); }
    [[gnu::always_inline]] static I set1i(int32_t v) { return set1i32(v); }
    [[gnu::always_inline]] static F add(F a, F b) { return AvxOrder::add(a, b); }
    [[gnu::always_inline]] static F mul(F a, F b) { return AvxOrder::mul(a, b); }
    [[gnu::always_inline]] static F load(const float* p) { return loadU(p); }
    [[gnu::always_inline]] static void store(float* p, F v) { storeU(p, v); }
    [[gnu::always_inline]] static F fromInt(I v) { return cvt(v); }
    [[gnu::always_inline]] static I madd(I a, I b) { return madd16(a, b); }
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
