// The rounded 8u-to-16s row blocks, written once for every instruction tier
// (pipeline_engine.h builds each tier's set).
//
// The vector sums multiply pairs of widened bytes by pairs of taps
// (pmaddwd): one instruction forms b_j*k_j + b_j+1*k_j+1 exactly in 32 bits
// per output. Integer sums do not depend on their order, so the values are
// those of the tap-by-tap sum; each output then takes one multiplication by
// r and one rounding in the current mode.
//
// V, the lanes of one step, is a core lane form (core/lanes128.h); the walk
// takes L, the tier's widest lanes, with widen(p) (2 * L::N bytes widened to
// 16-bit lanes) on it and its Narrow form, and widen4(p) (four bytes) on the
// Narrow form (pipeline_lanes.h). Everything here depends on V or L, or is
// always inlined, so each tier's code stays under its own names.
#pragma once

#include <cstddef>
#include <cstdint>

#include <emmintrin.h>

#include "core/element.h"

namespace kbr::row8u16s {

// Sums of G windows (2G vectors of half a window each), from the widened
// windows win(j, g) of tap j: acc[2g] holds the outputs of the lower four
// 16-bit lanes of each 128-bit half of window g, acc[2g + 1] the upper four.
// pair(q) holds (k_2q, k_2q+1) in every 32-bit lane; an odd last tap pairs
// with 0.
template <class V, int G, class Win, class Pair>
[[gnu::always_inline]] inline void pairSums(int k, Win&& win, Pair&& pair, typename V::I (&acc)[2 * G]) {
    using I = typename V::I;
    for (int i = 0; i < 2 * G; ++i) acc[i] = V::zeroI();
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
        for (int g = 0; g < G; ++g) add(g, win(k - 1, g), V::zeroI(), pr);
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
    auto a = V::mulFree(V::cvt(lo), r), b = V::mulFree(V::cvt(hi), r);
    if (Clamp) {
        const auto mn = V::set1(-32768.0f), mx = V::set1(32767.0f);
        a = V::min(V::max(a, mn), mx);
        b = V::min(V::max(b, mn), mx);
    }
    return V::packs32(V::round(a), V::round(b));
}

// A pair vector from its 16-byte copy at p.
template <class V>
[[gnu::always_inline]] inline typename V::I pairAt(const __m128i* p) {
    if constexpr (V::N == 4) return V::loadA(p);
    else return V::both(V::Narrow::loadA(p));
}

// Outputs [0, elements) (a multiple of four) of a row of `ch`-channel
// pixels: two windows of 2 * L::N outputs a step, then one, then (where L is
// wider) eight, then four.
template <class L, int K, bool Clamp>
void rounded(const uint8_t* row, int16_t* out, std::ptrdiff_t elements, int ch, const __m128i* pairs, int k, float r,
             bool unit) {
    using NL = typename L::Narrow;
    constexpr int C = 2 * L::N;
    const typename L::F rw = L::set1(r);
    const typename NL::F rn = NL::set1(r);
    if constexpr (K != 0) k = K;  // a fixed length unrolls the pair loop
    auto pair = [&](int q) __attribute__((always_inline)) { return pairAt<L>(pairs + q); };
    auto pairN = [&](int q) __attribute__((always_inline)) { return pairAt<NL>(pairs + q); };
    std::ptrdiff_t e = 0;
    for (; e + 2 * C <= elements; e += 2 * C) {
        typename L::I acc[4];
        pairSums<L, 2>(
            k, [&](int j, int g) __attribute__((always_inline)) { return L::widen(row + e + C * g + ch * j); }, pair,
            acc);
        L::storeU(out + e, roundPack<L, Clamp>(acc[0], acc[1], rw, unit));
        L::storeU(out + e + C, roundPack<L, Clamp>(acc[2], acc[3], rw, unit));
    }
    for (; e + C <= elements; e += C) {
        typename L::I acc[2];
        pairSums<L, 1>(k, [&](int j, int) __attribute__((always_inline)) { return L::widen(row + e + ch * j); }, pair,
                       acc);
        L::storeU(out + e, roundPack<L, Clamp>(acc[0], acc[1], rw, unit));
    }
    if constexpr (C > 8) {
        if (e + 8 <= elements) {
            typename NL::I acc[2];
            pairSums<NL, 1>(k, [&](int j, int) __attribute__((always_inline)) { return NL::widen(row + e + ch * j); },
                            pairN, acc);
            NL::storeU(out + e, roundPack<NL, Clamp>(acc[0], acc[1], rn, unit));
            e += 8;
        }
    }
    if (e < elements) {
        typename NL::I acc[2];
        pairSums<NL, 1>(k, [&](int j, int) __attribute__((always_inline)) { return NL::widen4(row + e + ch * j); },
                        pairN, acc);
        NL::storeLow64(out + e, roundPack<NL, Clamp>(acc[0], acc[0], rn, unit));
    }
}

template <class L, bool Clamp>
void roundedAnyK(const uint8_t* row, int16_t* out, std::ptrdiff_t elements, int ch, const __m128i* pairs, int k,
                 float r, bool unit) {
    switch (k) {
        case 3: return rounded<L, 3, Clamp>(row, out, elements, ch, pairs, k, r, unit);
        case 5: return rounded<L, 5, Clamp>(row, out, elements, ch, pairs, k, r, unit);
        case 7: return rounded<L, 7, Clamp>(row, out, elements, ch, pairs, k, r, unit);
        case 9: return rounded<L, 9, Clamp>(row, out, elements, ch, pairs, k, r, unit);
        case 11: return rounded<L, 11, Clamp>(row, out, elements, ch, pairs, k, r, unit);
        case 13: return rounded<L, 13, Clamp>(row, out, elements, ch, pairs, k, r, unit);
        case 15: return rounded<L, 15, Clamp>(row, out, elements, ch, pairs, k, r, unit);
        default: return rounded<L, 0, Clamp>(row, out, elements, ch, pairs, k, r, unit);
    }
}

// The entry of the kernel sets (row_kernels.h).
template <class L>
void roundedBlocks(const uint8_t* row, int16_t* out, int64_t elements, int channels, const void* pairs, int k,
                   float r, int unit, int clamp) {
    const __m128i* p = static_cast<const __m128i*>(pairs);
    if (clamp) roundedAnyK<L, true>(row, out, elements, channels, p, k, r, unit != 0);
    else roundedAnyK<L, false>(row, out, elements, channels, p, k, r, unit != 0);
}

}  // namespace kbr::row8u16s
