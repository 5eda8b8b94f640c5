// Eight float or sixteen 16-bit lanes: the 256-bit operations of the AVX2
// twins' lane traits, the wide counterpart of lanes128.h. Included only by
// *_avx2.cpp units; everything sits in kbr::avx2. The 256-bit unpacks and
// packs work per 128-bit lane: callers whose unpacks and packs pair up keep
// the element order, the others permute.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "core/inline.h"

namespace kbr::avx2 {

struct Lanes256 {
    using F = __m256;
    using I = __m256i;

    KBR_LANE F set1(float v) { return _mm256_set1_ps(v); }
    KBR_LANE F add(F a, F b) { return _mm256_add_ps(a, b); }
    KBR_LANE F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    KBR_LANE F min(F a, F b) { return _mm256_min_ps(a, b); }
    KBR_LANE F max(F a, F b) { return _mm256_max_ps(a, b); }
    KBR_LANE I round(F v) { return _mm256_cvtps_epi32(v); }  // current mode
    KBR_LANE I cvtt(F v) { return _mm256_cvttps_epi32(v); }
    KBR_LANE F cvt(I v) { return _mm256_cvtepi32_ps(v); }
    KBR_LANE int32_t trunc(float v) { return _mm_cvttss_si32(_mm_set_ss(v)); }
    KBR_LANE F loadPs(const float* p) { return _mm256_load_ps(p); }
    KBR_LANE void storePs(float* p, F v) { _mm256_store_ps(p, v); }

    KBR_LANE I zero() { return _mm256_setzero_si256(); }
    KBR_LANE I set1i16(int16_t v) { return _mm256_set1_epi16(v); }
    KBR_LANE I set1i32(int32_t v) { return _mm256_set1_epi32(v); }
    KBR_LANE I loadU(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    KBR_LANE void storeU(void* p, I v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
    KBR_LANE I mullo16(I a, I b) { return _mm256_mullo_epi16(a, b); }
    KBR_LANE I mulhiS16(I a, I b) { return _mm256_mulhi_epi16(a, b); }
    KBR_LANE I mulhiU16(I a, I b) { return _mm256_mulhi_epu16(a, b); }
    KBR_LANE I madd16(I a, I b) { return _mm256_madd_epi16(a, b); }
    KBR_LANE I add16(I a, I b) { return _mm256_add_epi16(a, b); }
    KBR_LANE I add32(I a, I b) { return _mm256_add_epi32(a, b); }
    KBR_LANE I sub32(I a, I b) { return _mm256_sub_epi32(a, b); }
    KBR_LANE I xorSi(I a, I b) { return _mm256_xor_si256(a, b); }
    KBR_LANE I unpacklo16(I a, I b) { return _mm256_unpacklo_epi16(a, b); }
    KBR_LANE I unpackhi16(I a, I b) { return _mm256_unpackhi_epi16(a, b); }
    KBR_LANE I packs32(I a, I b) { return _mm256_packs_epi32(a, b); }
    template <int S>
    KBR_LANE I srai16(I a) {
        return _mm256_srai_epi16(a, S);
    }
    template <int S>
    KBR_LANE I srai32(I a) {
        return _mm256_srai_epi32(a, S);
    }
};


}  // namespace kbr::avx2
