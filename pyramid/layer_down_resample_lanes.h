// The lane operations of the down-sampling layer's interpolation beyond the
// core vocabulary (core/lanes128.h): the words a row pass reads at the
// column table's element indices, the int16 intermediates widened and
// narrowed, and the destination's saturating stores.
// DownResampleLanes<Tier> is the 128-bit form of both tiers (the SSE3
// tier's widest); the AVX2 tier's 256-bit form is in
// layer_down_resample_lanes_avx2.h.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "core/inline.h"
#include "core/lanes128.h"

namespace kbr {

template <class Tier>
struct DownResampleLanes : simd::Lanes128<Tier> {
    using Base = simd::Lanes128<Tier>;
    using I = typename Base::I;
    using F = typename Base::F;
    using Narrow = DownResampleLanes;
    // No variable permute below AVX2: the samples come from their spans.
    static constexpr bool kPermutes = false;

    // The spans of bytes that start at base + at[0..3] (elements of E),
    // for the lanes' two samples: loads of 4, 8 or 16 bytes, no gather
    // instruction below AVX2.
    // - Words: one register of the four 32-bit words.
    template <class E>
    KBR_LANE I gatherWords(const E* base, const int32_t* at) {
        const I w01 = Base::unpacklo32(_mm_loadu_si32(base + at[0]), _mm_loadu_si32(base + at[1]));
        const I w23 = Base::unpacklo32(_mm_loadu_si32(base + at[2]), _mm_loadu_si32(base + at[3]));
        return Base::unpacklo64(w01, w23);
    }
    // - Quads: the 8-byte spans of lanes 0, 1 and of lanes 2, 3.
    template <class E>
    KBR_LANE void gatherQuads(const E* base, const int32_t* at, I& q01, I& q23) {
        q01 = Base::unpacklo64(Base::loadLow64(base + at[0]), Base::loadLow64(base + at[1]));
        q23 = Base::unpacklo64(Base::loadLow64(base + at[2]), Base::loadLow64(base + at[3]));
    }
    // - Octets: the 16-byte span of each lane.
    template <class E>
    KBR_LANE void gatherOctets(const E* base, const int32_t* at, I (&o)[4]) {
        for (int l = 0; l < 4; ++l) o[l] = Base::loadU(static_cast<const void*>(base + at[l]));
    }
    // x0 x3 y0 y3 within each 128-bit half, beside the core's pickEven
    // and pickOdd.
    KBR_LANE F pickFirstLast(F x, F y) { return _mm_shuffle_ps(x, y, 0xCC); }
    // a times the four floats at p (on a 16-byte boundary), in this order,
    // the load taken as the multiplication's operand.
    KBR_LANE F mulA16(F a, const float* p) {
        if constexpr (Tier::kVex) {
            return avx2::inorder::mul(a, Base::loadA16(p));
        } else {
            __asm__("mulps %1, %0" : "+x"(a) : "m"(*reinterpret_cast<const __m128*>(p)));
            return a;
        }
    }
    // Four int16 at p as int32 lanes.
    KBR_LANE I loadWiden16(const int16_t* p) {
        const I x = Base::loadLow64(p);
        return Base::template srai32<16>(Base::unpacklo16(x, x));
    }
    // Four int32 lanes inside the int16 range stored as int16.
    KBR_LANE void storeNarrow16(int16_t* p, I v) { Base::storeLow64(p, Base::packs32(v, v)); }
    // Four int32 lanes saturated into the destination's range and stored.
    KBR_LANE void storeSaturated(uint8_t* p, I v) {
        const I w = Base::packs32(v, v);
        Base::storeLow32(p, Base::packus16(w, w));
    }
    KBR_LANE void storeSaturated(uint16_t* p, I v) { Base::storeU16Half(p, v); }
};

}  // namespace kbr
