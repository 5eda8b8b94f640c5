// Four float or eight 16-bit lanes: the 128-bit operations the column
// kernels' lane traits share (column_*_engine.h). The SSE3 units derive
// their lanes from it, the AVX2 units their four-lane steps; Tier, a tag
// type declared in the instantiating unit's namespace, keeps each tier's
// copies under its own names (the AVX2 ones VEX-encoded, in kbr::avx2).
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/element.h"
#include "core/inline.h"

namespace kbr::pipeline {

[[gnu::always_inline]] inline bool at16(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) & 15) == 0; }

template <class Tier>
struct Lanes128 {
    using F = __m128;
    using I = __m128i;

    KBR_LANE F set1(float v) { return _mm_set1_ps(v); }
    KBR_LANE F add(F a, F b) { return _mm_add_ps(a, b); }
    KBR_LANE F mul(F a, F b) { return _mm_mul_ps(a, b); }
    KBR_LANE F min(F a, F b) { return _mm_min_ps(a, b); }
    KBR_LANE F max(F a, F b) { return _mm_max_ps(a, b); }
    KBR_LANE I round(F v) { return _mm_cvtps_epi32(v); }  // current mode
    KBR_LANE I cvtt(F v) { return _mm_cvttps_epi32(v); }
    KBR_LANE F cvt(I v) { return _mm_cvtepi32_ps(v); }
    KBR_LANE int32_t trunc(float v) { return _mm_cvttss_si32(_mm_set_ss(v)); }
    KBR_LANE F loadPs(const float* p) { return _mm_load_ps(p); }
    KBR_LANE void storePs(float* p, F v) { _mm_store_ps(p, v); }

    KBR_LANE I zero() { return _mm_setzero_si128(); }
    KBR_LANE I set1i16(int16_t v) { return _mm_set1_epi16(v); }
    KBR_LANE I set1i32(int32_t v) { return _mm_set1_epi32(v); }
    KBR_LANE I loadA(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }
    KBR_LANE I loadU(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    KBR_LANE void storeA(void* p, I v) { _mm_store_si128(static_cast<__m128i*>(p), v); }
    KBR_LANE void storeU(void* p, I v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
    KBR_LANE I mullo16(I a, I b) { return _mm_mullo_epi16(a, b); }
    KBR_LANE I mulhiS16(I a, I b) { return _mm_mulhi_epi16(a, b); }
    KBR_LANE I mulhiU16(I a, I b) { return _mm_mulhi_epu16(a, b); }
    KBR_LANE I madd16(I a, I b) { return _mm_madd_epi16(a, b); }
    KBR_LANE I add16(I a, I b) { return _mm_add_epi16(a, b); }
    KBR_LANE I add32(I a, I b) { return _mm_add_epi32(a, b); }
    KBR_LANE I sub32(I a, I b) { return _mm_sub_epi32(a, b); }
    KBR_LANE I xorSi(I a, I b) { return _mm_xor_si128(a, b); }
    KBR_LANE I orSi(I a, I b) { return _mm_or_si128(a, b); }
    template <int B>
    KBR_LANE I bytesLeft(I a) {
        return _mm_slli_si128(a, B);
    }
    template <int B>
    KBR_LANE I bytesRight(I a) {
        return _mm_srli_si128(a, B);
    }
    KBR_LANE I unpacklo16(I a, I b) { return _mm_unpacklo_epi16(a, b); }
    KBR_LANE I unpackhi16(I a, I b) { return _mm_unpackhi_epi16(a, b); }
    KBR_LANE I packs32(I a, I b) { return _mm_packs_epi32(a, b); }
    template <int S>
    KBR_LANE I srai16(I a) {
        return _mm_srai_epi16(a, S);
    }
    template <int S>
    KBR_LANE I srai32(I a) {
        return _mm_srai_epi32(a, S);
    }

    // Four int32 values saturated to D (8s, 8u or 16s) and stored.
    template <class D>
    KBR_LANE void store4(D* p, I a) {
        const __m128i v16 = _mm_packs_epi32(a, a);
        if constexpr (sizeof(D) == 2) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v16);
        } else {
            const int32_t four = _mm_cvtsi128_si32(narrow8<D>(v16, v16));
            std::memcpy(p, &four, 4);
        }
    }
    // Sixteen 16-bit values saturated to D (8s or 8u).
    template <class D>
    KBR_LANE I narrow8(I a, I b) {
        if constexpr (std::is_same_v<D, int8_t>) return _mm_packs_epi16(a, b);
        else return _mm_packus_epi16(a, b);
    }
};


}  // namespace kbr::pipeline
