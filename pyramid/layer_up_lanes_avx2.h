// The AVX2 tier's 256-bit form of the up-sampling layer's lanes
// (layer_up_lanes.h): the core 256-bit vocabulary plus the family's loads,
// interleaves and stores. The 256-bit unpacks, shuffles and packs work
// within each 128-bit half; the interleaves and stores below move the halves
// so that every value lands where the 128-bit form puts it. Included by the
// family's *_avx2.cpp unit only.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "core/inline.h"
#include "core/lanes256_avx2.h"
#include "pyramid/layer_up_lanes.h"

namespace kbr::avx2 {

struct UpWide : Lanes256 {
    using Narrow = upgeneral::UpLanes<Avx2Tier>;

    KBR_LANE I wordsOfBytes(const uint8_t* p) { return _mm256_cvtepu8_epi16(Narrow::loadU(p)); }
    KBR_LANE F floatsOfU16(const uint16_t* p) { return _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(Narrow::loadU(p))); }
    KBR_LANE I widenLo16(I v) { return _mm256_cvtepi16_epi32(lo(v)); }
    KBR_LANE I widenHi16(I v) { return _mm256_cvtepi16_epi32(hi(v)); }

    template <int I0, int I1, int I2, int I3>
    KBR_LANE F shuffle(F a, F b) {
        return _mm256_shuffle_ps(a, b, _MM_SHUFFLE(I3, I2, I1, I0));
    }

    // The in-half unpacks give e0 o0 e1 o1 | e4 o4 e5 o5 and e2 o2 e3 o3 |
    // e6 o6 e7 o7; the halves are then put in order.
    KBR_LANE void pairs(F e, F o, F out[2]) {
        const F a = _mm256_unpacklo_ps(e, o), b = _mm256_unpackhi_ps(e, o);
        out[0] = _mm256_permute2f128_ps(a, b, 0x20);
        out[1] = _mm256_permute2f128_ps(a, b, 0x31);
    }
    KBR_LANE void pairs16(I e, I o, I out[2]) {
        const I a = _mm256_unpacklo_epi16(e, o), b = _mm256_unpackhi_epi16(e, o);
        out[0] = _mm256_permute2x128_si256(a, b, 0x20);
        out[1] = _mm256_permute2x128_si256(a, b, 0x31);
    }
    // Values 0-11 of e and o into the lower halves and 12-23 into the upper
    // ones, the 128-bit triples on both halves at once, and the two runs of
    // 24 results back in order.
    KBR_LANE void triples(const F e[3], const F o[3], F out[6]) {
        auto split = [](const F* v, F* x) __attribute__((always_inline)) {
            x[0] = _mm256_permute2f128_ps(v[0], v[1], 0x30);
            x[1] = _mm256_permute2f128_ps(v[0], v[2], 0x21);
            x[2] = _mm256_permute2f128_ps(v[1], v[2], 0x30);
        };
        F es[3], os[3], t[6];
        split(e, es);
        split(o, os);
        upgeneral::triplesInHalves<UpWide>(es, os, t);
        for (int i = 0; i < 3; ++i) {
            out[i] = _mm256_permute2f128_ps(t[2 * i], t[2 * i + 1], 0x20);
            out[3 + i] = _mm256_permute2f128_ps(t[2 * i], t[2 * i + 1], 0x31);
        }
    }

    // Group g0 in the lower halves, g1 in the upper ones.
    KBR_LANE I groupLanes(const uint8_t* g0, const uint8_t* g1, int64_t j) {
        const __m128i both = _mm_unpacklo_epi32(Narrow::loadLow32(g0 + 4 * j), Narrow::loadLow32(g1 + 4 * j));
        return _mm256_cvtepu8_epi32(both);
    }
    KBR_LANE F groupLanes(const uint16_t* g0, const uint16_t* g1, int64_t j) {
        const __m128i both = _mm_unpacklo_epi64(Narrow::loadLow64(g0 + 4 * j), Narrow::loadLow64(g1 + 4 * j));
        return _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(both));
    }
    KBR_LANE F groupLanes(const float* g0, const float* g1, int64_t j) {
        return join(Narrow::loadA16(g0 + 4 * j), Narrow::loadA16(g1 + 4 * j));
    }
    KBR_LANE I halfUp(F v) {
        const __m256d half = _mm256_set1_pd(0.5);
        const __m128i a = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_cvtps_pd(lo(v)), half));
        const __m128i b = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_cvtps_pd(Lanes256::hi(v)), half));
        return join(a, b);
    }
    KBR_LANE void transpose4(F& a, F& b, F& c, F& d) {
        const F t0 = _mm256_unpacklo_ps(a, b), t1 = _mm256_unpacklo_ps(c, d);
        const F t2 = _mm256_unpackhi_ps(a, b), t3 = _mm256_unpackhi_ps(c, d);
        a = _mm256_shuffle_ps(t0, t1, 0x44);
        b = _mm256_shuffle_ps(t0, t1, 0xEE);
        c = _mm256_shuffle_ps(t2, t3, 0x44);
        d = _mm256_shuffle_ps(t2, t3, 0xEE);
    }
    KBR_LANE void storeGroupRow(float* r0, float* r1, F v) {
        Narrow::storeU(r0, lo(v));
        Narrow::storeU(r1, Lanes256::hi(v));
    }
    KBR_LANE void storeGroupRow(int16_t* r0, int16_t* r1, F v) {
        const I p = _mm256_packs_epi32(castI(v), castI(v));
        Narrow::storeLow64(r0, lo(p));
        Narrow::storeLow64(r1, Lanes256::hi(p));
    }

    KBR_LANE void storeU16(uint16_t* d, I lo, I hi) {
        storeU(d, _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8));
    }
    KBR_LANE void storeU8(uint8_t* d, I w0, I w1) {
        storeU(d, _mm256_permute4x64_epi64(_mm256_packus_epi16(w0, w1), 0xD8));
    }
};

}  // namespace kbr::avx2
