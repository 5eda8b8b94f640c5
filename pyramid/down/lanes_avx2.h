// The AVX2 tier's 256-bit form of the integer pyramid-down lanes
// (lanes.h): the core 256-bit vocabulary, the tap groups in both halves,
// and the stores that undo the interleave of the per-half unpacks. Included
// by the *_avx2.cpp units of the family only.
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
    // Four kept three-channel pixels in four lanes each: lo holds pixels 0 |
    // 2, hi pixels 1 | 3, stored 3 elements apart in increasing order, so
    // each store overwrites the lane its predecessor borrowed.
    KBR_LANE void storeKeptPixels(int32_t* out, I lo, I hi) {
        Narrow::storeU(out, Lanes256::lo(lo));
        Narrow::storeU(out + 3, Lanes256::lo(hi));
        Narrow::storeU(out + 6, Lanes256::hi(lo));
        Narrow::storeU(out + 9, Lanes256::hi(hi));
    }
    // Four three-channel pixels of bytes, every second one from p on, as
    // four 16-bit lanes each from the pixel's first byte (its three and the
    // next pixel's first): p[0..3], p[6..9] | p[12..15], p[18..21], gathered
    // from the 28 bytes p[0..27].
    KBR_LANE I keptPixelBytes(const uint8_t* p) {
        const I v = join(Narrow::loadU(p), Narrow::loadU(p + 12));
        const I order = _mm256_setr_epi8(0, -1, 1, -1, 2, -1, 3, -1, 6, -1, 7, -1, 8, -1, 9, -1,  //
                                         0, -1, 1, -1, 2, -1, 3, -1, 6, -1, 7, -1, 8, -1, 9, -1);
        return _mm256_shuffle_epi8(v, order);
    }
    // The 32 bytes from p as 16-bit lanes, each 16 widened across the
    // register (lo bytes 0-15, hi 16-31): the per-half unpacks of lo then
    // hold elements 0-3 | 8-11 and 4-7 | 12-15 (storeHalves), those of hi
    // the same 16 on.
    KBR_LANE void widenBytes(const uint8_t* p, I& lo, I& hi) {
        lo = _mm256_cvtepu8_epi16(Narrow::loadU(p));
        hi = _mm256_cvtepu8_epi16(Narrow::loadU(p + 16));
    }
    KBR_LANE void storeWidened(int32_t* out, I a0, I a1, I a2, I a3) {
        storeHalves(out, a0, a1);
        storeHalves(out + 16, a2, a3);
    }
};

}  // namespace kbr::avx2
