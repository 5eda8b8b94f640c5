// Building blocks of the AVX2 Gaussian row and column kernels; included only
// by the *_avx2.cpp units of this folder, so that everything here is compiled
// for AVX2 alone and sits in kbr::avx2.
//
// The twins compute every output with the scalar and 128-bit kernels'
// operations in the same order, so their values never depend on how a pass
// is split into single elements and vectors: the split only matters where a
// pass streams, and there the twins stream exactly the elements the SSE3
// kernels stream.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include <immintrin.h>

#include "core/ordered_float_avx2.h"

namespace kbr::avx2::gauss {

// Single elements at any address (rows of the kernels called on their own
// need not sit on element boundaries).
template <class T>
[[gnu::always_inline]] inline T load1(const T* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
[[gnu::always_inline]] inline void store1(T* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// Float additions keep their operands in the order written, as the SSE3
// kernels' do (core/ordered_float_avx2.h).

// Runs a pass over n elements: single elements until `aligner` (elements of
// elemBytes) reaches a 32-byte boundary, blocks of G vectors of eight, then
// vectors of eight, one vector of four, and single elements for the rest.
// block<W, G>(e) covers W * G elements from e.
template <int G, class Block, class One>
[[gnu::always_inline]] inline void sweep(const void* aligner, std::size_t elemBytes, int64_t n, Block&& block,
                                         One&& one) {
    const auto a = reinterpret_cast<std::uintptr_t>(aligner);
    int64_t head = (a % elemBytes) != 0 ? 0 : int64_t(((32 - (a & 31)) & 31) / elemBytes);
    if (head + 8 * G > n) head = 0;
    int64_t e = 0;
    for (; e < head; ++e) one(e);
    for (; e + 8 * G <= n; e += 8 * G) block.template operator()<8, G>(e);
    for (; e + 8 <= n; e += 8) block.template operator()<8, 1>(e);
    if (e + 4 <= n) {
        block.template operator()<4, 1>(e);
        e += 4;
    }
    for (; e < n; ++e) one(e);
}

// Float vectors of W lanes (8: a 256-bit register, 4: a 128-bit one) and
// the loads that turn source elements into them.
template <int W>
struct Vec;

template <>
struct Vec<8> {
    using F = __m256;
    using I = __m256i;
    static F load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, F v) { _mm256_storeu_ps(p, v); }
    static void stream(float* p, F v) { _mm256_stream_ps(p, v); }
    static F add(F a, F b) { return inorder::add(a, b); }
    static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static F set1(float v) { return _mm256_set1_ps(v); }
    static I toInt(F v) { return _mm256_cvtps_epi32(v); }
    // Elements widened to 32-bit integers (8u and 16u zero-, 16s
    // sign-extended); exactly W elements are read.
    template <class T>
    static I ints(const T* p) {
        if constexpr (std::is_same_v<T, uint8_t>)
            return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
        else if constexpr (std::is_same_v<T, uint16_t>)
            return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        else
            return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static F toFloat(I v) { return _mm256_cvtepi32_ps(v); }
    static I addInt(I a, I b) { return _mm256_add_epi32(a, b); }
};

template <>
struct Vec<4> {
    using F = __m128;
    using I = __m128i;
    static F load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, F v) { _mm_storeu_ps(p, v); }
    static void stream(float* p, F v) { _mm_stream_ps(p, v); }
    static F add(F a, F b) { return inorder::add(a, b); }
    static F mul(F a, F b) { return _mm_mul_ps(a, b); }
    static F set1(float v) { return _mm_set1_ps(v); }
    static I toInt(F v) { return _mm_cvtps_epi32(v); }
    template <class T>
    static I ints(const T* p) {
        if constexpr (std::is_same_v<T, uint8_t>) {
            int32_t v;
            std::memcpy(&v, p, 4);
            return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(v));
        } else if constexpr (std::is_same_v<T, uint16_t>) {
            return _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
        } else {
            return _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
        }
    }
    static F toFloat(I v) { return _mm_cvtepi32_ps(v); }
    static I addInt(I a, I b) { return _mm_add_epi32(a, b); }
};

// W elements as floats.
template <int W, class T>
[[gnu::always_inline]] inline typename Vec<W>::F centre(const T* p) {
    if constexpr (std::is_same_v<T, float>) return Vec<W>::load(p);
    else return Vec<W>::toFloat(Vec<W>::template ints<T>(p));
}

// The sums of W pairs as floats: integer sums are exact in 32 bits and
// converted once, 32f sums one rounded addition.
template <int W, class T>
[[gnu::always_inline]] inline typename Vec<W>::F pairs(const T* a, const T* b) {
    if constexpr (std::is_same_v<T, float>)
        return Vec<W>::add(Vec<W>::load(a), Vec<W>::load(b));
    else
        return Vec<W>::toFloat(Vec<W>::addInt(Vec<W>::template ints<T>(a), Vec<W>::template ints<T>(b)));
}

template <class T>
[[gnu::always_inline]] inline float centreValue(const T* p) {
    return float(load1(p));
}
template <class T>
[[gnu::always_inline]] inline float pairValue(const T* a, const T* b) {
    if constexpr (std::is_same_v<T, float>) return inorder::add(load1(a), load1(b));
    else return float(int32_t(load1(a)) + int32_t(load1(b)));
}

}  // namespace kbr::avx2::gauss
