// The pipelines' own lane operations on top of the core vocabulary
// (core/lanes128.h): the widening loads of their sample types, and the
// saturating stores of the column kernels' 8-bit and 16-bit results.
//
// Lanes4<Tier> is the pipelines' 128-bit form of a tier (the SSE3 tier's
// widest, the AVX2 tier's narrow one); a wider tier derives its own form from
// its core lanes with the same members (pipeline_kernels_avx2.cpp). The
// engines take the tier's widest form as L and reach the narrow one as
// L::Narrow. Everything is always inlined or depends on the lane type, so
// each tier's code stays under its own names.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/inline.h"
#include "core/lanes128.h"

namespace kbr::pipeline {

template <class Tier>
struct Lanes4 : simd::Lanes128<Tier> {
    using Base = simd::Lanes128<Tier>;
    using typename Base::F;
    using typename Base::I;
    using Narrow = Lanes4;
    static constexpr int C = 8;  // 16-bit lanes

    // N samples as floats (exact for every 16-bit value).
    KBR_LANE F floats(const float* p) { return Base::loadU(p); }
    KBR_LANE F floats(const int16_t* p) {
        const I v = Base::loadLow64(p);
        return Base::cvt(Base::template srai32<16>(Base::unpacklo16(v, v)));
    }
    KBR_LANE F floats(const uint16_t* p) { return Base::cvt(Base::unpacklo16(Base::loadLow64(p), Base::zeroI())); }

    // C bytes widened to 16-bit lanes, and four to the lower four.
    KBR_LANE I widen(const uint8_t* p) { return Base::unpacklo8(Base::loadLow64(p), Base::zeroI()); }
    KBR_LANE I widen4(const uint8_t* p) { return Base::unpacklo8(Base::loadLow32(p), Base::zeroI()); }

    // N 16-bit samples as x * 65536 (exact): a 16-bit value in the upper half
    // of a 32-bit lane needs no shift. scaled2 gives 2N.
    KBR_LANE F scaled1(const int16_t* p) { return Base::cvt(Base::unpacklo16(Base::zeroI(), Base::loadLow64(p))); }
    KBR_LANE void scaled2(const int16_t* p, F& lo, F& hi) {
        const I v = Base::loadU(p);
        lo = Base::cvt(Base::unpacklo16(Base::zeroI(), v));
        hi = Base::cvt(Base::unpackhi16(Base::zeroI(), v));
    }
};

// 16-bit values saturated to D (8s or 8u), a's then b's per 128-bit half.
template <class V, class D>
KBR_INLINE typename V::I narrow8(typename V::I a, typename V::I b) {
    if constexpr (std::is_same_v<D, int8_t>) return V::packs16(a, b);
    else return V::packus16(a, b);
}

// V::N int32 values saturated to D (8s, 8u or 16s) and stored.
template <class V, class D>
KBR_INLINE void storeSaturated(D* p, typename V::I a) {
    using NL = typename V::Narrow;
    typename NL::I v16;
    if constexpr (V::N == 4) v16 = V::packs32(a, a);
    else v16 = NL::packs32(V::lo(a), V::hi(a));
    if constexpr (V::N == 4) {
        if constexpr (sizeof(D) == 2) V::storeLow64(p, v16);
        else V::storeLow32(p, narrow8<V, D>(v16, v16));
    } else {
        if constexpr (sizeof(D) == 2) NL::storeU(p, v16);
        else NL::storeLow64(p, narrow8<NL, D>(v16, v16));
    }
}

// 2 * V::N int32 values (a's, then b's) saturated to D and stored in order.
template <class V, class D>
KBR_INLINE void storeSaturated2(D* p, typename V::I a, typename V::I b) {
    using NL = typename V::Narrow;
    const auto v16 = V::packs32Seq(a, b);
    if constexpr (sizeof(D) == 2) V::storeU(p, v16);
    else if constexpr (V::N == 4) V::storeLow64(p, narrow8<V, D>(v16, v16));
    else NL::storeU(p, narrow8<NL, D>(V::lo(v16), V::hi(v16)));
}

}  // namespace kbr::pipeline
