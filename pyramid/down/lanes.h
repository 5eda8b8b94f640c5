// The lane operations of the integer pyramid-down kernels beyond the core
// vocabulary (core/lanes128.h): the record's tap groups, and the stores
// that put the 32-bit results of a widening multiply-add back in element
// order. PyramidDownLanes<Tier> is the 128-bit form of both tiers (the SSE3
// tier's widest); the AVX2 tier's 256-bit form is in lanes_avx2.h.
//
// Widening a register of bytes or 16-bit values with unpacklo/unpackhi and
// a zero and multiply-adding pairs of them gives four (or two) registers of
// 32-bit sums whose elements interleave by 128-bit halves on the wider form:
// storeQuarters and storeHalves put them back in order.
#pragma once

#include <cstdint>

#include "core/inline.h"
#include "core/lanes128.h"

namespace kbr {

template <class Tier>
struct PyramidDownLanes : simd::Lanes128<Tier> {
    using Base = simd::Lanes128<Tier>;
    using I = typename Base::I;
    using Narrow = PyramidDownLanes;

    using F = typename Base::F;

    // A group of the record's tap vectors (eight int16 or four float
    // copies of one tap), repeated across the register.
    KBR_LANE I loadGroup(const void* p) { return Base::loadU(p); }
    KBR_LANE F loadGroup(const float* p) { return Base::loadU(p); }
    // Elements 0-3, 4-7, 8-11, 12-15 of sixteen bytes widened and summed
    // as unpacklo8 -> unpacklo16 / unpackhi16, unpackhi8 -> the same.
    KBR_LANE void storeQuarters(int32_t* out, I a0, I a1, I a2, I a3) {
        Base::storeU(out, a0);
        Base::storeU(out + 4, a1);
        Base::storeU(out + 8, a2);
        Base::storeU(out + 12, a3);
    }
    // Elements 0-3, 4-7 of eight 16-bit values widened as unpacklo16 /
    // unpackhi16.
    KBR_LANE void storeHalves(int32_t* out, I lo, I hi) {
        Base::storeU(out, lo);
        Base::storeU(out + 4, hi);
    }
    // The kBytes bytes from p as 16-bit lanes: lo the first half, hi the
    // second. storeWidened stores the four registers of 32-bit sums that
    // unpacklo16 / unpackhi16 of lo, then of hi, give, in element order.
    KBR_LANE void widenBytes(const uint8_t* p, I& lo, I& hi) {
        const I v = Base::loadU(p), zero = Base::zeroI();
        lo = Base::unpacklo8(v, zero);
        hi = Base::unpackhi8(v, zero);
    }
    KBR_LANE void storeWidened(int32_t* out, I a0, I a1, I a2, I a3) { storeQuarters(out, a0, a1, a2, a3); }
};

// Clamps to the range of Out (int16, int32, uint8).
template <class Out>
KBR_INLINE Out clampTo(int64_t v) {
    constexpr int64_t lo = Out(~0) < Out(0) ? -(int64_t(1) << (8 * sizeof(Out) - 1)) : 0;
    constexpr int64_t hi = Out(~0) < Out(0) ? (int64_t(1) << (8 * sizeof(Out) - 1)) - 1 : (int64_t(1) << (8 * sizeof(Out))) - 1;
    return Out(v < lo ? lo : (v > hi ? hi : v));
}

}  // namespace kbr
