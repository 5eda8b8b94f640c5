// The AVX2 tier's 256-bit form of the integer pyramid-down lanes
// (lanes.h): the core 256-bit vocabulary, the run-time shifts, and the
// stores that undo the interleave of the per-half unpacks. Included by the
// *_avx2.cpp units of the family only.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "core/inline.h"
#include "core/lanes256_avx2.h"
#include "pyramid/down/lanes.h"

namespace kbr::avx2 {

struct PyramidDownWide : Lanes256 {
    using Narrow = PyramidDownLanes<Avx2Tier>;

    KBR_LANE I loadGroup(const void* p) { return both(Narrow::loadU(p)); }
    KBR_LANE F loadGroup(const float* p) { return _mm256_broadcast_ps(static_cast<const __m128*>(static_cast<const void*>(p))); }
    KBR_LANE I sra16(I v, __m128i count) { return _mm256_sra_epi16(v, count); }
    KBR_LANE I sra32(I v, __m128i count) { return _mm256_sra_epi32(v, count); }
    // The quarters hold elements 0-3 | 16-19, 4-7 | 20-23, 8-11 | 24-27 and
    // 12-15 | 28-31 (low half | high half).
    KBR_LANE void storeQuarters(int32_t* out, I a0, I a1, I a2, I a3) {
        storeU(out, _mm256_permute2x128_si256(a0, a1, 0x20));
        storeU(out + 8, _mm256_permute2x128_si256(a2, a3, 0x20));
        storeU(out + 16, _mm256_permute2x128_si256(a0, a1, 0x31));
        storeU(out + 24, _mm256_permute2x128_si256(a2, a3, 0x31));
    }
    // The halves hold elements 0-3 | 8-11 and 4-7 | 12-15.
    KBR_LANE void storeHalves(int32_t* out, I lo, I hi) {
        storeU(out, _mm256_permute2x128_si256(lo, hi, 0x20));
        storeU(out + 8, _mm256_permute2x128_si256(lo, hi, 0x31));
    }
};

}  // namespace kbr::avx2
