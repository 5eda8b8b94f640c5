// Four pixels of a one-channel 8u, 16u or 32f row in the lanes of an SSE
// register: as floats (exact for every 8u and 16u value), or as the lane mask
// of the pixels that are zero. Used by the motion-history kernel, which
// widens a narrow row to float lanes (the accumulation kernels have their
// own lane types, one per tier, in accumulate_engine.h and
// accumulate_avx2.cpp).
//
// The pointers may lie at any byte: the loads are unaligned.
#pragma once

#include <cstdint>
#include <cstring>

#include <emmintrin.h>

namespace kbr::lanes {

inline __m128i load4Bytes(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return _mm_cvtsi32_si128(v);
}

inline __m128i load4Words(const uint16_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

inline __m128 floats4(const uint8_t* p) {
    const __m128i z = _mm_setzero_si128();
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(load4Bytes(p), z), z));
}
inline __m128 floats4(const uint16_t* p) {
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(load4Words(p), _mm_setzero_si128()));
}
inline __m128 floats4(const float* p) { return _mm_loadu_ps(p); }

// All ones in the lanes whose pixel is zero. A float pixel is zero when it
// compares equal to 0 under the caller's MXCSR: -0 is zero, a NaN is not.
inline __m128 zeroLanes4(const uint8_t* p) {
    const __m128i eq = _mm_cmpeq_epi8(load4Bytes(p), _mm_setzero_si128());
    const __m128i words = _mm_unpacklo_epi8(eq, eq);
    return _mm_castsi128_ps(_mm_unpacklo_epi16(words, words));
}
inline __m128 zeroLanes4(const uint16_t* p) {
    const __m128i eq = _mm_cmpeq_epi16(load4Words(p), _mm_setzero_si128());
    return _mm_castsi128_ps(_mm_unpacklo_epi16(eq, eq));
}
inline __m128 zeroLanes4(const float* p) { return _mm_cmpeq_ps(_mm_loadu_ps(p), _mm_setzero_ps()); }

// Sixteen pixels as four vectors of four, in order: one wide load of the
// narrow types instead of four narrow ones.
inline void floats16(const uint8_t* p, __m128 out[4]) {
    const __m128i z = _mm_setzero_si128(), v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i lo = _mm_unpacklo_epi8(v, z), hi = _mm_unpackhi_epi8(v, z);
    out[0] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, z));
    out[1] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, z));
    out[2] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, z));
    out[3] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, z));
}
inline void floats16(const uint16_t* p, __m128 out[4]) {
    const __m128i z = _mm_setzero_si128();
    for (int i = 0; i < 2; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8 * i));
        out[2 * i] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, z));
        out[2 * i + 1] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(v, z));
    }
}
inline void floats16(const float* p, __m128 out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = _mm_loadu_ps(p + 4 * i);
}
inline void zeroLanes16(const uint8_t* p, __m128 out[4]) {
    const __m128i eq = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
    const __m128i lo = _mm_unpacklo_epi8(eq, eq), hi = _mm_unpackhi_epi8(eq, eq);
    out[0] = _mm_castsi128_ps(_mm_unpacklo_epi16(lo, lo));
    out[1] = _mm_castsi128_ps(_mm_unpackhi_epi16(lo, lo));
    out[2] = _mm_castsi128_ps(_mm_unpacklo_epi16(hi, hi));
    out[3] = _mm_castsi128_ps(_mm_unpackhi_epi16(hi, hi));
}

}  // namespace kbr::lanes
