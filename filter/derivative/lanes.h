// One arithmetic vocabulary for a single element and for a vector of them.
//
// The derivative and gradient kernels write each formula once, as a template
// over these operation sets, and run it with the vector set in the body and
// the single-element set at the edges. Both sets perform the same IEEE
// single-precision operations in the same order (no fusing), or the same
// 16-bit wrap-around integer operations, so every path gives the same bits.
#pragma once

#include <cstdint>

#include <emmintrin.h>

#include "core/element.h"

namespace kbr::lanes {

// ---------------------------------------------------------------------------
// Floats: one element, or four with SSE.
// ---------------------------------------------------------------------------

struct Float1 {
    using V = float;
    static constexpr int kLanes = 1;
    static V load(const float* p) { return loadElement(p); }
    static V loadSrc(const float* p) { return loadElement(p); }
    static void store(float* p, V v) { storeElement(p, v); }
    static V add(V a, V b) { return a + b; }
    static V sub(V a, V b) { return a - b; }
    static V mul(V a, float c) { return a * c; }
};

struct Float4 {
    using V = __m128;
    static constexpr int kLanes = 4;
    static V load(const float* p) { return _mm_loadu_ps(p); }
    static V loadSrc(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, V v) { _mm_storeu_ps(p, v); }
    static V add(V a, V b) { return _mm_add_ps(a, b); }
    static V sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V mul(V a, float c) { return _mm_mul_ps(a, _mm_set1_ps(c)); }
};

// ---------------------------------------------------------------------------
// 16-bit integers with wrap-around: one element (held in 32 bits, stored as
// its low 16 bits), or eight with SSE2. Where the final value fits in 16
// bits, wrap-around in between does not change it.
// ---------------------------------------------------------------------------

struct Int1 {
    using V = int32_t;
    static constexpr int kLanes = 1;
    static V load8u(const uint8_t* p) { return *p; }
    static V loadSrc(const uint8_t* p) { return *p; }
    static V load(const int16_t* p) { return loadElement(p); }
    static void store(int16_t* p, V v) { storeElement(p, int16_t(uint16_t(uint32_t(v)))); }
    static V add(V a, V b) { return int32_t(uint32_t(a) + uint32_t(b)); }
    static V sub(V a, V b) { return int32_t(uint32_t(a) - uint32_t(b)); }
    static V mul(V a, int c) { return int32_t(uint32_t(a) * uint32_t(c)); }
};

struct Int8 {
    using V = __m128i;
    static constexpr int kLanes = 8;
    static V load8u(const uint8_t* p) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
    }
    static V loadSrc(const uint8_t* p) { return load8u(p); }
    static V load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(int16_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static V add(V a, V b) { return _mm_add_epi16(a, b); }
    static V sub(V a, V b) { return _mm_sub_epi16(a, b); }
    // The multipliers are constants: 2 and 4 become an addition and a shift.
    static V mul(V a, int c) {
        if (c == 2) return _mm_add_epi16(a, a);
        if (c == 4) return _mm_slli_epi16(a, 2);
        return _mm_mullo_epi16(a, _mm_set1_epi16(int16_t(c)));
    }
};

}  // namespace kbr::lanes
