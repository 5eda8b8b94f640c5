// The interpolating method's row pass at any integer rate, written over a
// tier's lane type L: each phase a convolution along a row of the copy into
// a line of its own, then the lines interleaved into the row of R; and a
// row of 16u samples widened to floats, once for all the taps of the row
// passes at integer rates (rate 2 too).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/element.h"
#include "core/inline.h"
#include "pyramid/layer_up_common_engine.h"
#include "pyramid/layer_up_general.h"
#include "pyramid/layer_up_phases.h"

namespace kbr::upgeneral {

// The vector part of one phase along a row of floats; returns where it stops.
template <class L, int N>
KBR_INLINE int64_t phaseBlocksFloat(const float* b, const Phase& ph, float* out, int64_t n, int64_t q) {
    constexpr int64_t V = L::N;
    const HeldTaps<L, N> k(ph);
    const typename L::F t = L::set1(ph.t);
    for (; q + 2 * V <= n; q += 2 * V) {
        const auto a0 = phaseSum<L, N>(b, q, k), a1 = phaseSum<L, N>(b, q + V, k);
        L::storeU(out + q, L::mul(a0, t));
        L::storeU(out + q + V, L::mul(a1, t));
    }
    for (; q + V <= n; q += V) L::storeU(out + q, L::mul(phaseSum<L, N>(b, q, k), t));
    return q;
}

// 8u: 32-bit sums of sample pairs (a lone tap paired with a zero weight),
// 2N elements at a time.
template <class L, int N>
KBR_INLINE int64_t phaseBlocks8u(const uint8_t* b, const Phase& ph, int16_t* out, int64_t n, int64_t q) {
    using I = typename L::I;
    constexpr int P = (N + 1) / 2;
    constexpr int64_t W = 2 * L::N;
    int64_t off[2 * P > 0 ? 2 * P : 1];
    I taps[P > 0 ? P : 1];
    for (int j = 0; j < P; ++j) {
        const bool lone = 2 * j + 1 == N;
        off[2 * j] = ph.offset[2 * j];
        off[2 * j + 1] = lone ? ph.offset[2 * j] : ph.offset[2 * j + 1];
        const uint32_t hi = lone ? 0u : uint32_t(int32_t(ph.weight[2 * j + 1])) << 16;
        taps[j] = L::set1i32(int32_t((uint32_t(int32_t(ph.weight[2 * j])) & 0xFFFFu) | hi));
    }
    const typename L::F t = L::set1(ph.t);
    for (; q + W <= n; q += W) {
        I lo = L::zeroI(), hi = L::zeroI();
        for (int j = 0; j < P; ++j) {
            const I x = L::wordsOfBytes(b + q + off[2 * j]), y = L::wordsOfBytes(b + q + off[2 * j + 1]);
            lo = L::add32(lo, L::madd16(L::unpacklo16(x, y), taps[j]));
            hi = L::add32(hi, L::madd16(L::unpackhi16(x, y), taps[j]));
        }
        L::storeU(out + q, L::packs32(rowValues8u<L>(lo, t), rowValues8u<L>(hi, t)));
    }
    return q;
}

constexpr int kHeldPhaseTaps = 8;

// One phase of one row into `out` (n elements).
template <class L, class T, class R>
void phaseRow(const T* b, const Phase& ph, R* out, int64_t n) {
    int64_t q = 0;
    auto blocks = [&](auto count) __attribute__((always_inline)) {
        constexpr int N = decltype(count)::value;
        if constexpr (std::is_same_v<T, uint8_t>) {
            q = phaseBlocks8u<L, N>(b, ph, out, n, q);
            if constexpr (kWider<L>) q = phaseBlocks8u<typename L::Narrow, N>(b, ph, out, n, q);
        } else {
            q = phaseBlocksFloat<L, N>(b, ph, out, n, q);
            if constexpr (kWider<L>) q = phaseBlocksFloat<typename L::Narrow, N>(b, ph, out, n, q);
        }
    };
    withCount<kHeldPhaseTaps>(ph.count, blocks);
    using One = typename L::One;
    for (; q < n; ++q) {
        if constexpr (std::is_same_v<T, uint8_t>) {
            int64_t a = 0;
            for (int32_t j = 0; j < ph.count; ++j) a += int64_t(b[q + ph.offset[j]]) * int64_t(ph.weight[j]);
            out[q] = int16_t(clampTrunc(float(a) * ph.t + kRowRound8u) >> kRowShift8u);
        } else {
            out[q] = One::mul(phaseSumOne<One, false>(b, q, ph), ph.t);
        }
    }
}

// n 16u samples as floats.
template <class L>
void widenRow(const uint16_t* b, float* out, int64_t n) {
    int64_t q = 0;
    for (; q + L::N <= n; q += L::N) L::storeU(out + q, L::floatsOfU16(b + q));
    if constexpr (kWider<L>) {
        using N = typename L::Narrow;
        for (; q + N::N <= n; q += N::N) N::storeU(out + q, N::floatsOfU16(b + q));
    }
    for (; q < n; ++q) out[q] = float(loadElement(b + q));
}

// The phases' lines interleaved into the row of R: at rate 2 with one
// channel a register of each line at a time, otherwise pixel by pixel;
// pixels of three elements move as 8 or 16 bytes, each store's excess
// overwritten by the next pixel's, the row's last pixel exactly.
template <class L, int C, class R>
void interleavePhases(const R* lines, int64_t lineStride, int64_t r, R* out, int64_t pixels) {
    int64_t m = 0;
    if constexpr (C == 1) {
        if (r == 2) {
            const R* even = lines;
            const R* odd = lines + lineStride;
            if constexpr (std::is_same_v<R, float>) {
                for (; 2 * (m + L::N) <= pixels; m += L::N) {
                    typename L::F v[2];
                    L::pairs(L::loadU(even + m), L::loadU(odd + m), v);
                    L::storeU(out + 2 * m, v[0]);
                    L::storeU(out + 2 * m + L::N, v[1]);
                }
            } else {
                constexpr int64_t W = 2 * L::N;
                for (; 2 * (m + W) <= pixels; m += W) {
                    typename L::I v[2];
                    L::pairs16(L::loadU(even + m), L::loadU(odd + m), v);
                    L::storeU(out + 2 * m, v[0]);
                    L::storeU(out + 2 * m + W, v[1]);
                }
            }
        }
    }
    constexpr std::size_t wide = C * sizeof(R) <= 8 ? 8 : 16;
    R* o = out + m * r * C;
    for (int64_t x = m * r; x < pixels; ++m)
        for (int64_t phi = 0; phi < r && x < pixels; ++phi, ++x, o += C) {
            const R* from = lines + phi * lineStride + m * C;
            if (C == 1 || x + 1 == pixels) std::memcpy(o, from, C * sizeof(R));
            else std::memcpy(o, from, wide);
        }
}

}  // namespace kbr::upgeneral
