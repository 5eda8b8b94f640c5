// The lane operations of the up-sampling layer's kernels beyond the core
// vocabulary (core/lanes128.h): widening loads of 8u and 16u samples, the
// interleaves that put the values of two phases back in pixel order, and
// the whole-register stores of 16u and 8u pixels (the half-register ones
// are the core's). UpLanes<Tier> is the 128-bit form of both tiers (the
// SSE3 tier's widest); the AVX2 tier's 256-bit form is in
// layer_up_lanes_avx2.h.
//
// The interleaves take the values of the even and the odd positions of a
// row at rate 2, each in source order, and give them in destination order:
// pairs for one channel (e0 o0 e1 o1 ...), triples of pixels for three
// (e0 e1 e2 o0 o1 o2 e3 ...). They move bits only, so every tier gives the
// same values in the same places.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "core/inline.h"
#include "core/lanes128.h"

namespace kbr::upgeneral {

// Triples within each 128-bit half: from e (3 registers, 12 values of four
// pixels) and o the 24 values e0 e1 e2 o0 | o1 o2 e3 e4 | e5 o3 o4 o5 |
// e6 e7 e8 o6 | o7 o8 e9 e10 | e11 o9 o10 o11, two shuffles each.
template <class L, class F>
KBR_INLINE void triplesInHalves(const F e[3], const F o[3], F out[6]) {
    out[0] = L::template shuffle<0, 1, 0, 2>(e[0], L::template shuffle<2, 2, 0, 0>(e[0], o[0]));
    out[1] = L::template shuffle<1, 2, 0, 2>(o[0], L::template shuffle<3, 3, 0, 0>(e[0], e[1]));
    out[2] = L::template shuffle<0, 2, 0, 1>(L::template shuffle<1, 1, 3, 3>(e[1], o[0]), o[1]);
    out[3] = L::template shuffle<2, 3, 0, 2>(e[1], L::template shuffle<0, 0, 2, 2>(e[2], o[1]));
    out[4] = L::template shuffle<0, 2, 1, 2>(L::template shuffle<3, 3, 0, 0>(o[1], o[2]), e[2]);
    out[5] = L::template shuffle<0, 2, 2, 3>(L::template shuffle<3, 3, 1, 1>(e[2], o[2]), o[2]);
}

template <class Tier>
struct UpLanes : simd::Lanes128<Tier> {
    using Base = simd::Lanes128<Tier>;
    using F = __m128;
    using I = __m128i;
    using Narrow = UpLanes;

    // 2N bytes widened to 2N 16-bit words.
    KBR_LANE I wordsOfBytes(const uint8_t* p) { return _mm_unpacklo_epi8(Base::loadLow64(p), _mm_setzero_si128()); }
    // N 16u samples as floats.
    KBR_LANE F floatsOfU16(const uint16_t* p) {
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(Base::loadLow64(p), _mm_setzero_si128()));
    }
    // The lower and upper N words of a register, sign-extended to int32.
    KBR_LANE I widenLo16(I v) { return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16); }
    KBR_LANE I widenHi16(I v) { return _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16); }

    // The triples' shuffle within each 128-bit half: a[i0], a[i1], b[i2], b[i3].
    template <int I0, int I1, int I2, int I3>
    KBR_LANE F shuffle(F a, F b) {
        return _mm_shuffle_ps(a, b, _MM_SHUFFLE(I3, I2, I1, I0));
    }

    // e0 o0 e1 o1 ... of N + N 32-bit values.
    KBR_LANE void pairs(F e, F o, F out[2]) {
        out[0] = _mm_unpacklo_ps(e, o);
        out[1] = _mm_unpackhi_ps(e, o);
    }
    // The same of 2N + 2N words.
    KBR_LANE void pairs16(I e, I o, I out[2]) {
        out[0] = _mm_unpacklo_epi16(e, o);
        out[1] = _mm_unpackhi_epi16(e, o);
    }
    // Triples of 3N + 3N 32-bit values (N pixels of three channels each).
    KBR_LANE void triples(const F e[3], const F o[3], F out[6]) { triplesInHalves<UpLanes>(e, o, out); }

    // The rows of R at non-integer rates come from copies of the source that
    // keep four rows side by side (element j of the group's rows at 4 j):
    // the 128-bit form reads one group g0, the 256-bit form g0 and g1 in its
    // halves. The four rows' samples at element j as int32 or floats.
    KBR_LANE I groupLanes(const uint8_t* g0, const uint8_t*, int64_t j) {
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(Base::loadLow32(g0 + 4 * j), _mm_setzero_si128()),
                                  _mm_setzero_si128());
    }
    KBR_LANE F groupLanes(const uint16_t* g0, const uint16_t*, int64_t j) {
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(Base::loadLow64(g0 + 4 * j), _mm_setzero_si128()));
    }
    KBR_LANE F groupLanes(const float* g0, const float*, int64_t j) { return _mm_load_ps(g0 + 4 * j); }
    // trunc(double(v) + 0.5) of each lane, as int32.
    KBR_LANE I halfUp(F v) {
        const __m128d half = _mm_set1_pd(0.5);
        const __m128i lo = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(v), half));
        const __m128i hi = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), half));
        return _mm_unpacklo_epi64(lo, hi);
    }
    // The transpose of four registers within each 128-bit half.
    KBR_LANE void transpose4(F& a, F& b, F& c, F& d) { _MM_TRANSPOSE4_PS(a, b, c, d); }
    // Four values of each group's row: floats, or int32 stored as int16.
    KBR_LANE void storeGroupRow(float* r0, float*, F v) { Base::storeU(r0, v); }
    KBR_LANE void storeGroupRow(int16_t* r0, int16_t*, F v) {
        const I i = _mm_castps_si128(v);
        Base::storeLow64(r0, _mm_packs_epi32(i, i));
    }

    // 16u pixels from int32 values within +-2^30: each clamped to 0..65535.
    KBR_LANE void storeU16(uint16_t* d, I lo, I hi) { Base::storeU(d, Base::packus32(lo, hi)); }
    // 4N bytes from 2N + 2N words, each clamped to 0..255.
    KBR_LANE void storeU8(uint8_t* d, I w0, I w1) { Base::storeU(d, _mm_packus_epi16(w0, w1)); }
};

}  // namespace kbr::upgeneral
