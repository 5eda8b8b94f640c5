// The 16- and 32-byte registers of the AVX2 morphology units by width in
// bytes (a vector type as a template argument would lose its alignment
// attribute), with their unaligned loads and stores. Only *_avx2.cpp units
// include this header.
#pragma once

#include <immintrin.h>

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

}  // namespace kbr::avx2
