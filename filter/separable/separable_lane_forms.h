// Four outputs in a register and one in a scalar, for the separable passes
// of either tier: the same single-precision operations as the wider lanes,
// so that a vector body and its narrow tails give each output the same bits.
// Order supplies the tier's in-order sums and products (core/ordered_float.h
// and its VEX twin); the rest is written once here and compiled by each
// tier's units for their own instruction set.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace kbr::sep {

template <class Order>
struct FourLanes {
    using F = __m128;
    static constexpr int N = 4;
    [[gnu::always_inline]] static F zero() { return _mm_setzero_ps(); }
    [[gnu::always_inline]] static F set1(float v) { return _mm_set1_ps(v); }
    [[gnu::always_inline]] static F add(F a, F b) { return Order::add(a, b); }
    [[gnu::always_inline]] static F mul(F a, F b) { return Order::mul(a, b); }
    // a < b ? a : b and a > b ? a : b: the second operand on a NaN.
    [[gnu::always_inline]] static F min(F a, F b) { return _mm_min_ps(a, b); }
    [[gnu::always_inline]] static F max(F a, F b) { return _mm_max_ps(a, b); }
    [[gnu::always_inline]] static F load(const float* p) { return _mm_loadu_ps(p); }
    [[gnu::always_inline]] static void store(float* p, F v) { _mm_storeu_ps(p, v); }
    [[gnu::always_inline]] static F fromInt(__m128i v) { return _mm_cvtepi32_ps(v); }
};

template <class Order>
struct OneLane {
    using F = float;
    static constexpr int N = 1;
    [[gnu::always_inline]] static F zero() { return 0.0f; }
    [[gnu::always_inline]] static F set1(float v) { return v; }
    [[gnu::always_inline]] static F add(F a, F b) { return Order::add(a, b); }
    [[gnu::always_inline]] static F mul(F a, F b) { return Order::mul(a, b); }
    [[gnu::always_inline]] static F min(F a, F b) { return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(a), _mm_set_ss(b))); }
    [[gnu::always_inline]] static F max(F a, F b) { return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(a), _mm_set_ss(b))); }
    [[gnu::always_inline]] static F load(const float* p) {
        F v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    [[gnu::always_inline]] static void store(float* p, F v) { std::memcpy(p, &v, sizeof v); }
    [[gnu::always_inline]] static F fromInt(int32_t v) { return float(v); }
};

}  // namespace kbr::sep
