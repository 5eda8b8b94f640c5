// The interpolating method's column pass, written over a tier's lane type
// L: the vector blocks of one destination row over the rows of R it sums,
// held in locals, for float sums (16u and 32f destinations), 8u sums in 32
// bits and 8u sums in 16-bit words. Each returns where its blocks stop;
// the rest of the row goes on single values.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/inline.h"
#include "pyramid/layer_up_general.h"
#include "pyramid/layer_up_phases.h"
#include "pyramid/layer_up_tier.h"

namespace kbr::upgeneral {

constexpr int kHeldPairs = 4, kHeldLerps = 4;

// Blocks of 4 and then 1 register of a float destination row over N rows
// held in locals; returns where they stop. 16u stores clamp results known
// to lie within +-2^30 (columnWithin16u).
template <class L, int N, bool Scaled, class T>
KBR_INLINE int64_t columnBlocksFloat(const float* const* rows, const float* weights, float t, T* d, int64_t n,
                                     int64_t x) {
    using F = typename L::F;
    constexpr int64_t V = L::N;
    const float* r[N > 0 ? N : 1];
    F w[N > 0 ? N : 1];
    for (int j = 0; j < N; ++j) {
        r[j] = rows[j];
        w[j] = L::set1(weights[j]);
    }
    const F tv = L::set1(t);
    // A 16u pixel does not see the sign of a zero sum, the only thing the
    // leading 0 + changes: its sums start from their first product.
    constexpr bool fromFirst = std::is_same_v<T, uint16_t> && N > 0;
    auto sum = [&](int64_t at) __attribute__((always_inline)) {
        F a = fromFirst ? L::mul(L::loadU(r[0] + at), w[0]) : L::zeroF();
        for (int j = fromFirst ? 1 : 0; j < N; ++j) a = L::add(a, L::mul(L::loadU(r[j] + at), w[j]));
        return Scaled ? L::mul(a, tv) : a;
    };
    auto store2 = [&](int64_t at, F a0, F a1) __attribute__((always_inline)) {
        if constexpr (std::is_same_v<T, float>) {
            L::storeU(d + at, a0);
            L::storeU(d + at + V, a1);
        } else {
            L::storeU16(d + at, L::cvtt(a0), L::cvtt(a1));
        }
    };
    for (; x + 4 * V <= n; x += 4 * V) {
        const F a0 = sum(x), a1 = sum(x + V), a2 = sum(x + 2 * V), a3 = sum(x + 3 * V);
        store2(x, a0, a1);
        store2(x + 2 * V, a2, a3);
    }
    for (; x + V <= n; x += V) {
        if constexpr (std::is_same_v<T, float>) L::storeU(d + x, sum(x));
        else L::storeU16Half(d + x, L::cvtt(sum(x)));
    }
    return x;
}

// 8u: blocks of 4N, then 2N pixels over P pairs of rows on the grid and Lr
// interpolated ones; returns where they stop. The caller has shown every
// acc * t + round below the top of the int32 range (columnWithinInt32).
//
// The shift is folded into the scale: t is t / 2^22 and the round 1/2, so
// every product and sum is the specified one scaled by 2^-22, exactly (no
// value comes near the subnormal range: columnRow8u takes these blocks only
// where t is 0 or at least kColumnScaleFloor8u in magnitude). Truncating
// that gives the shifted value wherever it is not negative; where it is,
// both give at most 0, which the packing turns into 0 alike.
template <class L, int P, int Lr>
KBR_INLINE int64_t columnBlocks8u(const Column8u& held, uint8_t* d, int64_t n, int64_t x) {
    using I = typename L::I;
    using F = typename L::F;
    constexpr int64_t W = 2 * L::N;
    const int16_t* pairRows[P > 0 ? P : 1][2];
    I pairTaps[P > 0 ? P : 1];
    const int16_t* lerpRows[Lr > 0 ? Lr : 1];
    F lerpWeights[Lr > 0 ? Lr : 1];
    for (int j = 0; j < P; ++j) {
        pairRows[j][0] = held.pairRows[j][0];
        pairRows[j][1] = held.pairRows[j][1];
        pairTaps[j] = L::set1i32(held.pairTaps[j]);
    }
    for (int j = 0; j < Lr; ++j) {
        lerpRows[j] = held.lerpRows[j];
        lerpWeights[j] = L::set1(held.lerpWeights[j]);
    }
    const F t = L::set1(held.t), round = L::set1(kColumnRound8u * kColumnScale8u);
    auto sum = [&](int64_t at) __attribute__((always_inline)) {
        I acc0 = L::zeroI(), acc1 = L::zeroI();
        for (int j = 0; j < P; ++j) {
            const I a = L::loadU(pairRows[j][0] + at), b = L::loadU(pairRows[j][1] + at);
            acc0 = L::add32(acc0, L::madd16(L::unpacklo16(a, b), pairTaps[j]));
            acc1 = L::add32(acc1, L::madd16(L::unpackhi16(a, b), pairTaps[j]));
        }
        for (int j = 0; j < Lr; ++j) {
            const I a = L::loadU(lerpRows[j] + at);
            const I lo = L::template srai32<16>(L::unpacklo16(a, a)), hi = L::template srai32<16>(L::unpackhi16(a, a));
            acc0 = L::add32(acc0, L::cvtt(L::mulFree(L::cvt(lo), lerpWeights[j])));
            acc1 = L::add32(acc1, L::cvtt(L::mulFree(L::cvt(hi), lerpWeights[j])));
        }
        auto finish = [&](I acc) __attribute__((always_inline)) { return L::cvtt(L::add(L::mul(L::cvt(acc), t), round)); };
        return L::packs32(finish(acc0), finish(acc1));
    };
    for (; x + 2 * W <= n; x += 2 * W) L::storeU8(d + x, sum(x), sum(x + W));
    for (; x + W <= n; x += W) L::storeU8Half(d + x, sum(x));
    return x;
}

// 8u in 16-bit words (WordPlan8u): S = the sum of the rows' words times
// their taps, the pixel (S + round) >> shift; blocks of 4N, then 2N pixels.
template <class L, int N>
KBR_INLINE int64_t columnBlocksWords(const int16_t* const* rows, const WordColumn& wc, uint8_t* d, int64_t n,
                                     int64_t x) {
    using I = typename L::I;
    constexpr int64_t W = 2 * L::N;
    const int16_t* r[N > 0 ? N : 1];
    I w[N > 0 ? N : 1];
    for (int j = 0; j < N; ++j) {
        r[j] = rows[j];
        w[j] = L::set1i16(wc.taps[j]);
    }
    const I round = L::set1i16(wc.round);
    const int shift = wc.shift;
    auto sum = [&](int64_t at) __attribute__((always_inline)) {
        I a = round;
        for (int j = 0; j < N; ++j) a = L::add16(a, L::mullo16(L::loadU(r[j] + at), w[j]));
        return L::sra16(a, shift);
    };
    for (; x + 2 * W <= n; x += 2 * W) L::storeU8(d + x, sum(x), sum(x + W));
    for (; x + W <= n; x += W) L::storeU8Half(d + x, sum(x));
    return x;
}

}  // namespace kbr::upgeneral
