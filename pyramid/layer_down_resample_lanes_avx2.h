// The AVX2 tier's 256-bit form of the interpolation lanes
// (layer_down_resample_lanes.h): the core 256-bit vocabulary, the spans at
// the column table's indices by loads into both halves (the gather
// instruction came out slower on the processors measured), the windows'
// variable permutes, and the int16 and destination stores, which narrow
// the two 128-bit halves in order. Included by the *_avx2.cpp unit of the
// interpolation only.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "core/inline.h"
#include "core/lanes256_avx2.h"
#include "pyramid/layer_down_resample_lanes.h"

namespace kbr::avx2 {

struct DownResampleWide : Lanes256 {
    using Narrow = DownResampleLanes<Avx2Tier>;

    // The lanes of the window w0 w1 (16 floats) at the places p: each place
    // is an index below 8 in the low bits, with the sign bit set for w1.
    static constexpr bool kPermutes = true;
    KBR_LANE I windowPlace(I i) {
        return orSi(andSi(i, set1i32(7)), andSi(cmpgt32(i, set1i32(7)), set1i32(INT32_MIN)));
    }
    KBR_LANE F pickWindow(F w0, F w1, I p) {
        return _mm256_blendv_ps(_mm256_permutevar8x32_ps(w0, p), _mm256_permutevar8x32_ps(w1, p), castF(p));
    }
    // The 32-bit words at the places p of 16 int16 elements, from the words
    // at even places (e) and at odd ones (o, one element on): each place is
    // the word's index in e or o in the low bits, the sign bit set for o.
    KBR_LANE I wordPlace(I i) { return orSi(srli32<1>(i), slli32<31>(i)); }
    KBR_LANE I pickWords(I e, I o, I p) {
        return castI(_mm256_blendv_ps(castF(_mm256_permutevar8x32_epi32(e, p)),
                                      castF(_mm256_permutevar8x32_epi32(o, p)), castF(p)));
    }
    KBR_LANE int32_t firstLane(I v) { return _mm256_cvtsi256_si32(v); }

    // The spans at base + at[0..7] (layer_down_resample_lanes.h), the
    // 128-bit halves holding lanes 0-3 and 4-7 as the 128-bit form does.
    template <class E>
    KBR_LANE I gatherWords(const E* base, const int32_t* at) {
        return join(Narrow::gatherWords(base, at), Narrow::gatherWords(base, at + 4));
    }
    template <class E>
    KBR_LANE void gatherQuads(const E* base, const int32_t* at, I& q01, I& q23) {
        Narrow::I lo01, lo23, hi01, hi23;
        Narrow::gatherQuads(base, at, lo01, lo23);
        Narrow::gatherQuads(base, at + 4, hi01, hi23);
        q01 = join(lo01, hi01);
        q23 = join(lo23, hi23);
    }
    template <class E>
    KBR_LANE void gatherOctets(const E* base, const int32_t* at, I (&o)[4]) {
        for (int l = 0; l < 4; ++l) o[l] = join(Narrow::loadU(static_cast<const void*>(base + at[l])),
                                                   Narrow::loadU(static_cast<const void*>(base + at[l + 4])));
    }
    KBR_LANE F pickFirstLast(F x, F y) { return _mm256_shuffle_ps(x, y, 0xCC); }
    KBR_LANE F mulA16(F a, const float* p) { return inorder::mul(a, loadA16(p)); }
    KBR_LANE I loadWiden16(const int16_t* p) { return _mm256_cvtepi16_epi32(Narrow::loadU(p)); }
    KBR_LANE void storeNarrow16(int16_t* p, I v) { Narrow::storeU(p, Narrow::packs32(lo(v), hi(v))); }
    KBR_LANE void storeSaturated(uint8_t* p, I v) { Narrow::storeU8Half(p, Narrow::packs32(lo(v), hi(v))); }
    KBR_LANE void storeSaturated(uint16_t* p, I v) { storeU16Half(p, v); }
};

}  // namespace kbr::avx2
