// The AVX2 tier's 256-bit form of the interpolation lanes
// (layer_down_resample_lanes.h): the core 256-bit vocabulary, the words at
// the column table's indices by one gather, and the int16 and destination
// stores, which narrow the two 128-bit halves in order. Included by the
// *_avx2.cpp unit of the interpolation only.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "core/inline.h"
#include "core/lanes256_avx2.h"
#include "pyramid/layer_down_resample_lanes.h"

namespace kbr::avx2 {

struct DownResampleWide : Lanes256 {
    using Narrow = DownResampleLanes<Avx2Tier>;

    // The 32-bit words at base + at[0..7] (elements of E).
    template <class E>
    KBR_LANE I gatherWords(const E* base, const int32_t* at) {
        return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), loadU(at), int(sizeof(E)));
    }
    KBR_LANE F mulA16(F a, const float* p) { return inorder::mul(a, loadA16(p)); }
    KBR_LANE I loadWiden16(const int16_t* p) { return _mm256_cvtepi16_epi32(Narrow::loadU(p)); }
    KBR_LANE void storeNarrow16(int16_t* p, I v) { Narrow::storeU(p, Narrow::packs32(lo(v), hi(v))); }
    KBR_LANE void storeSaturated(uint8_t* p, I v) {
        const Narrow::I w = Narrow::packs32(lo(v), hi(v));
        Narrow::storeLow64(p, Narrow::packus16(w, w));
    }
    KBR_LANE void storeSaturated(uint16_t* p, I v) { Narrow::storeU(p, _mm_packus_epi32(lo(v), hi(v))); }
};

}  // namespace kbr::avx2
