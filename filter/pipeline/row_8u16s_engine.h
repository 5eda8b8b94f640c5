// The rounded 8u-to-16s row blocks' arithmetic, written once for both
// instruction tiers (row_8u16s.cpp, row_8u16s_avx2.cpp).
//
// The vector sums multiply pairs of widened bytes by pairs of taps
// (pmaddwd): one instruction forms b_j*k_j + b_j+1*k_j+1 exactly in 32 bits
// per output. Integer sums do not depend on their order, so the values are
// those of the tap-by-tap sum; each output then takes one multiplication by
// r and one rounding in the current mode.
//
// V, the lanes of one step (lanes128.h, lanes256_avx2.h), supplies the
// operations used below. Everything here depends on V or is always inlined,
// so each tier's code stays under its own names.
#pragma once

namespace kbr::row8u16s {

// Sums of G windows (2G vectors of half a window each), from the widened
// windows win(j, g) of tap j: acc[2g] holds the outputs of the lower four
// 16-bit lanes of each 128-bit half of window g, acc[2g + 1] the upper four.
// pair(q) holds (k_2q, k_2q+1) in every 32-bit lane; an odd last tap pairs
// with 0.
template <class V, int G, class Win, class Pair>
[[gnu::always_inline]] inline void pairSums(int k, Win&& win, Pair&& pair, typename V::I (&acc)[2 * G]) {
    using I = typename V::I;
    for (int i = 0; i < 2 * G; ++i) acc[i] = V::zero();
    const int full = k / 2;
    auto add = [&](int g, I a, I b, I pr) {
        acc[2 * g] = V::add32(acc[2 * g], V::madd16(V::unpacklo16(a, b), pr));
        acc[2 * g + 1] = V::add32(acc[2 * g + 1], V::madd16(V::unpackhi16(a, b), pr));
    };
    for (int q = 0; q < full; ++q) {
        const I pr = pair(q);
        for (int g = 0; g < G; ++g) add(g, win(2 * q, g), win(2 * q + 1, g), pr);
    }
    if (k & 1) {
        const I pr = pair(full);
        for (int g = 0; g < G; ++g) add(g, win(k - 1, g), V::zero(), pr);
    }
}

// Sums times r, clamped where asked (a product beyond the 32-bit range
// would wrap), rounded in the current mode (or, for divisor 1, the sums
// themselves) and packed with signed saturation: lo's outputs, then hi's,
// per 128-bit lane.
template <class V, bool Clamp>
[[gnu::always_inline]] inline typename V::I roundPack(typename V::I lo, typename V::I hi, typename V::F r,
                                                      bool unit) {
    if (unit) return V::packs32(lo, hi);
    auto a = V::mul(V::cvt(lo), r), b = V::mul(V::cvt(hi), r);
    if (Clamp) {
        const auto mn = V::set1(-32768.0f), mx = V::set1(32767.0f);
        a = V::min(V::max(a, mn), mx);
        b = V::min(V::max(b, mn), mx);
    }
    return V::packs32(V::round(a), V::round(b));
}

}  // namespace kbr::row8u16s
