// The kernels of the up-sampling layer, written once over a tier's lane
// type L (layer_up_lanes.h, layer_up_lanes_avx2.h): the interpolating
// method's row pass at integer rates and at any rate, its column pass, and
// the binomial doubling's two passes, as the kernel set of layer_up_tier.h.
// The SSE3 unit instantiates UpTier with its 16-byte lanes, the AVX2 unit
// with its 32-byte ones; rows shorter than a register go on to the tier's
// 16-byte lanes and then to single lanes (L::One), which compute the same
// operations on one value.
//
// Every output keeps its own sum: the float sums add their products in
// increasing sample order with the operands in the written order
// (core/ordered_float.h), the integer sums are exact, so whichever width
// makes a value makes the same bits.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/element.h"
#include "core/inline.h"
#include "pyramid/layer_up_general.h"
#include "pyramid/layer_up_lanes.h"
#include "pyramid/layer_up_tier.h"

namespace kbr::upgeneral {

template <class L>
constexpr bool kWider = !std::is_same_v<typename L::Narrow, L>;

// Calls body(std::integral_constant<int, n>) for the n of 0..Max equal to
// count; returns false when count is above Max.
template <int Max, class Body>
KBR_INLINE bool withCount(int count, Body&& body) {
    return [&]<int... N>(std::integer_sequence<int, N...>) {
        return ((count == N ? (body(std::integral_constant<int, N>{}), true) : false) || ...);
    }(std::make_integer_sequence<int, Max + 1>{});
}

// The taps of one phase held in locals: element offsets and weights as
// registers of L.
template <class L, int N>
struct HeldTaps {
    int64_t off[N > 0 ? N : 1];
    typename L::F w[N > 0 ? N : 1];
    KBR_INLINE explicit HeldTaps(const Phase& ph) {
        for (int j = 0; j < N; ++j) {
            off[j] = ph.offset[j];
            w[j] = L::set1(ph.weight[j]);
        }
    }
};

// The float sum of one phase at element q of a row: the products of the
// samples and weights added to 0 in increasing sample order; on one value,
// from the first product where FromFirst (the rows at rate 2, below).
template <class L, int N>
KBR_INLINE typename L::F phaseSum(const float* b, int64_t q, const HeldTaps<L, N>& k) {
    typename L::F a = L::zeroF();
    for (int j = 0; j < N; ++j) a = L::add(a, L::mul(L::loadU(b + q + k.off[j]), k.w[j]));
    return a;
}
template <class One, bool FromFirst>
KBR_INLINE float phaseSumOne(const float* b, int64_t q, const Phase& ph) {
    float a = FromFirst && ph.count > 0 ? One::mul(loadElement(b + q + ph.offset[0]), ph.weight[0]) : 0.0f;
    for (int32_t j = FromFirst ? 1 : 0; j < ph.count; ++j)
        a = One::add(a, One::mul(loadElement(b + q + ph.offset[j]), ph.weight[j]));
    return a;
}

// ---------------------------------------------------------------------------
// Row pass at rate 2
// ---------------------------------------------------------------------------

// Positions 2m and 2m + 1 of a row at rate 2 take the samples m + o around
// m: the even phase o from -floor(e / 2) to floor(e / 2), the odd one from
// -floor((e - 1) / 2) to floor((e + 1) / 2). Both phases of a block are made
// from one load per sample o of the union of the two, and interleaved into
// the row of R in registers.
template <int E>
struct Rate2 {
    static constexpr int kLow = E / 2;                      // the union: o from -kLow ..
    static constexpr int kSamples = E + 1;                  // .. on, kSamples of them
    static constexpr int kEven = 2 * (E / 2) + 1;           // even sums: samples 0 ..
    static constexpr int kOddFirst = E / 2 - (E - 1) / 2;   // odd sums: samples kOddFirst ..
    static constexpr int kOdd = (E + 1) / 2 + (E - 1) / 2 + 1;
    // Element offset of union sample i from element m C of the copy's row.
    static constexpr int64_t offset(int i, int64_t channels) { return (i - kLow + E) * channels; }
};

// Triples of 6N + 6N words: widened to int32, interleaved, packed back (the
// values fit 16 bits, so the packing saturates nothing).
template <class L>
KBR_INLINE void triples16(const typename L::I e[3], const typename L::I o[3], typename L::I out[6]) {
    using F = typename L::F;
    F e32[6], o32[6], v[12];
    for (int i = 0; i < 3; ++i) {
        e32[2 * i] = L::castF(L::widenLo16(e[i]));
        e32[2 * i + 1] = L::castF(L::widenHi16(e[i]));
        o32[2 * i] = L::castF(L::widenLo16(o[i]));
        o32[2 * i + 1] = L::castF(L::widenHi16(o[i]));
    }
    L::triples(e32, o32, v);
    L::triples(e32 + 3, o32 + 3, v + 6);
    for (int i = 0; i < 6; ++i) out[i] = L::packs32Seq(L::castI(v[2 * i]), L::castI(v[2 * i + 1]));
}

// The arithmetic of the rows at rate 2, on registers V of kPer values: the
// weight of sample j of phase phi, the product and the sum, the row value
// of a phase's sum, the interleave into pixel order, and the same of one
// value at element q of a row.
//
// Float row values (16u widened, 32f): the sums start from their first
// product, where the specified sums start from 0. 0 + x is x but for x = -0,
// which it turns into +0 (in every rounding mode but downward, where it
// keeps -0), so a sum of zeros alone may differ in its sign. That sign never
// reaches a pixel: a 16u pixel does not see it, and the column pass adds
// every 32f row value times its weight to a 0 of its own, which turns the
// sign of a zero product the same way, while a row value times a NaN or
// infinite weight is the same NaN either way.
template <class L>
struct FloatRate2 {
    using V = typename L::F;
    using Sample = float;
    using Value = float;
    static constexpr int64_t kPer = L::N;
    const Phases& ph;
    KBR_INLINE V weight(int phi, int j) const { return L::set1(ph.phase[phi].weight[j]); }
    KBR_INLINE V scale(int phi) const { return L::set1(ph.phase[phi].t); }
    KBR_INLINE static V load(const float* p) { return L::loadU(p); }
    KBR_INLINE static void store(float* p, V v) { L::storeU(p, v); }
    KBR_INLINE static V product(V x, V w) { return L::mul(x, w); }
    KBR_INLINE static V sum(V a, V b) { return L::add(a, b); }
    KBR_INLINE static V value(V sum, V scale) { return L::mul(sum, scale); }
    template <int C>
    KBR_INLINE static void interleave(const V* e, const V* o, V* out) {
        if constexpr (C == 1) L::pairs(e[0], o[0], out);
        else L::triples(e, o, out);
    }
    KBR_INLINE float one(const float* b, int64_t q, int phi) const {
        using One = typename L::One;
        const Phase& p = ph.phase[phi];
        return One::mul(phaseSumOne<One, true>(b, q, p), p.t);
    }
};

// 16u with the tables in the taps (foldedPhasesOf): the same sums, unscaled.
template <class L>
struct FoldedRate2 : FloatRate2<L> {
    using V = typename L::F;
    KBR_INLINE static V value(V sum, V) { return sum; }
    KBR_INLINE float one(const float* b, int64_t q, int phi) const {
        return phaseSumOne<typename L::One, true>(b, q, this->ph.phase[phi]);
    }
};

// 8u where every sum fits 16 bits exactly (WordPlan8u): the words of the
// samples times k', the sum itself the row's word.
template <class L>
struct WordRate2 {
    using V = typename L::I;
    using Sample = uint8_t;
    using Value = int16_t;
    static constexpr int64_t kPer = 2 * L::N;
    const Phases& ph;
    const WordPlan8u& wp;
    KBR_INLINE V weight(int phi, int j) const { return L::set1i16(wp.rowTaps[phi][j]); }
    KBR_INLINE V scale(int) const { return L::zeroI(); }
    KBR_INLINE static V load(const uint8_t* p) { return L::wordsOfBytes(p); }
    KBR_INLINE static void store(int16_t* p, V v) { L::storeU(p, v); }
    KBR_INLINE static V product(V x, V w) { return L::mullo16(x, w); }
    KBR_INLINE static V sum(V a, V b) { return L::add16(a, b); }
    KBR_INLINE static V value(V sum, V) { return sum; }
    template <int C>
    KBR_INLINE static void interleave(const V* e, const V* o, V* out) {
        if constexpr (C == 1) L::pairs16(e[0], o[0], out);
        else triples16<L>(e, o, out);
    }
    KBR_INLINE int16_t one(const uint8_t* b, int64_t q, int phi) const {
        const Phase& p = ph.phase[phi];
        int32_t a = 0;
        for (int32_t j = 0; j < p.count; ++j) a += int32_t(b[q + p.offset[j]]) * wp.rowTaps[phi][j];
        return int16_t(a);
    }
};

// Blocks of kPer source pixels (C registers per phase) into 2 kPer pixels of
// R, one load per sample of the union of both phases; returns the source
// pixel where the blocks stop.
template <class A, int C, int E>
KBR_INLINE int64_t rate2Blocks(const A& a, const typename A::Sample* b, typename A::Value* out, int64_t pixels,
                               int64_t m) {
    using V = typename A::V;
    using R2 = Rate2<E>;
    constexpr int64_t N = A::kPer;
    V w0[R2::kEven], w1[R2::kOdd];
    for (int j = 0; j < R2::kEven; ++j) w0[j] = a.weight(0, j);
    for (int j = 0; j < R2::kOdd; ++j) w1[j] = a.weight(1, j);
    const V t0 = a.scale(0), t1 = a.scale(1);
    for (; 2 * (m + N) <= pixels; m += N) {
        V e[C], o[C];
        for (int k = 0; k < C; ++k) {
            V x[R2::kSamples];
            const typename A::Sample* at = b + m * C + k * N;
            for (int i = 0; i < R2::kSamples; ++i) x[i] = A::load(at + R2::offset(i, C));
            V even = A::product(x[0], w0[0]);
            for (int j = 1; j < R2::kEven; ++j) even = A::sum(even, A::product(x[j], w0[j]));
            V odd = A::product(x[R2::kOddFirst], w1[0]);
            for (int j = 1; j < R2::kOdd; ++j) odd = A::sum(odd, A::product(x[R2::kOddFirst + j], w1[j]));
            e[k] = A::value(even, t0);
            o[k] = A::value(odd, t1);
        }
        V v[2 * C];
        A::template interleave<C>(e, o, v);
        for (int k = 0; k < 2 * C; ++k) A::store(out + 2 * m * C + k * N, v[k]);
    }
    return m;
}

// One row of R at rate 2: the tier's widest blocks, its 16-byte ones, then
// single values.
template <class L, template <class> class Arithmetic, int C, int E, class... Plan>
void rate2Row(const typename Arithmetic<L>::Sample* b, typename Arithmetic<L>::Value* out, int64_t pixels,
              const Plan&... plan) {
    const Arithmetic<L> wide{plan...};
    int64_t m = rate2Blocks<Arithmetic<L>, C, E>(wide, b, out, pixels, 0);
    if constexpr (kWider<L>) {
        const Arithmetic<typename L::Narrow> narrow{plan...};
        m = rate2Blocks<Arithmetic<typename L::Narrow>, C, E>(narrow, b, out, pixels, m);
    }
    for (int64_t x = 2 * m; x < pixels; ++x)
        for (int64_t c = 0; c < C; ++c) out[x * C + c] = wide.one(b, (x >> 1) * C + c, int(x & 1));
}

// ---------------------------------------------------------------------------
// Row pass at any integer rate: phase by phase, then interleaved
// ---------------------------------------------------------------------------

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

// 8u row values of 32-bit sums: float(acc) * t + 128, truncated, shifted by 8.
template <class L>
KBR_INLINE typename L::I rowValues8u(typename L::I acc, typename L::F t) {
    const auto v = L::add(L::mul(L::cvt(acc), t), L::set1(kRowRound8u));
    return L::template srai32<kRowShift8u>(L::cvtt(v));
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

// ---------------------------------------------------------------------------
// Row pass at any rate: groups of four rows of the interleaved copy
// ---------------------------------------------------------------------------

// Positions first..first+count-1 of every row of one group (X of 16 bytes)
// or two (X of 32 bytes, the second group in the upper halves) through the
// plans of the positions: one load per sample for the four rows of a group,
// the results transposed back into the rows of R four positions at a time.
template <class X, class F>
void groupRows(const GroupRowsCall& c) {
    using T = typename F::Pixel;
    using R = RowValue<F>;
    using V = typename X::F;
    constexpr int64_t C = F::channels;
    const T* g0 = static_cast<const T*>(c.groups[0]);
    const bool two = c.groups[1] != nullptr;
    const T* g1 = static_cast<const T*>(two ? c.groups[1] : c.groups[0]);
    auto row = [&](int64_t group, int64_t i) __attribute__((always_inline)) {
        return static_cast<R*>(c.rows[two ? group : 0][i]);
    };
    V slot[4];
    int filled = 0;
    int64_t at = c.first * C;
    // Stores the `filled` slots (elements at..at+filled-1 of every row).
    auto store = [&]() __attribute__((always_inline)) {
        if (filled == 4 && c.whole) {
            X::transpose4(slot[0], slot[1], slot[2], slot[3]);
            for (int64_t i = 0; i < kLanes; ++i) X::storeGroupRow(row(0, i) + at, row(1, i) + at, slot[i]);
        } else {
            for (int j = 0; j < filled; ++j) {
                alignas(32) float lane[X::N];
                X::storeU(lane, slot[j]);
                for (int64_t i = 0; i < X::N; ++i) {
                    R* r = row(i / kLanes, i % kLanes);
                    if (r == nullptr) continue;
                    if constexpr (std::is_same_v<R, float>) {
                        r[at + j] = lane[i];
                    } else {
                        int32_t v;
                        std::memcpy(&v, &lane[i], 4);
                        r[at + j] = int16_t(v);
                    }
                }
            }
        }
        at += filled;
        filled = 0;
    };
    const uint8_t* plan = c.plan;
    for (int64_t p = 0; p < c.count; ++p) {
        const PlannedSamples planned = plannedAt(plan);
        const UpPlanHead head = planned.head;
        const UpPlanEntry* entries = planned.entries;
        const V t = X::set1(c.table[c.first + p]);
        for (int64_t ch = 0; ch < C; ++ch) {
            if constexpr (F::integer) {
                auto acc = X::zeroI();
                for (int32_t j = 0; j < head.exactCount; ++j) {
                    const auto k = X::set1i32(int32_t(entries[j].weight) & 0xFFFF);
                    acc = X::add32(acc, X::madd16(X::groupLanes(g0, g1, entries[j].offset + ch), k));
                }
                for (int32_t j = head.exactCount; j < head.count; ++j) {
                    const V v = X::mulFree(X::cvt(X::groupLanes(g0, g1, entries[j].offset + ch)),
                                           X::set1(entries[j].weight));
                    acc = X::add32(acc, X::halfUp(v));
                }
                slot[filled++] = X::castF(rowValues8u<X>(acc, t));
            } else {
                V acc = X::zeroF();
                for (int32_t j = 0; j < head.count; ++j)
                    acc = X::add(acc, X::mul(X::groupLanes(g0, g1, entries[j].offset + ch), X::set1(entries[j].weight)));
                slot[filled++] = X::mul(acc, t);
            }
            if (filled == 4) store();
        }
    }
    if (filled > 0) store();
}

// ---------------------------------------------------------------------------
// Column pass
// ---------------------------------------------------------------------------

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
// value comes near the subnormal range, see column8u). Truncating that gives
// the shifted value wherever it is not negative; where it is, both give at
// most 0, which the packing turns into 0 alike.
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

// ---------------------------------------------------------------------------
// The binomial doubling (1 4 6 4 1 at rate 2, one channel)
// ---------------------------------------------------------------------------

// h[2i] = x[i-1] + 6 x[i] + x[i+1], h[2i+1] = 4 (x[i] + x[i+1]) over the
// extended row xe (xe[i] = x[i-1]), in 16-bit words.
template <class L>
KBR_INLINE int64_t binomialRowBlocks8u(const uint8_t* xe, int64_t w, int16_t* h, int64_t i) {
    using I = typename L::I;
    constexpr int64_t W = 2 * L::N;
    for (; i + W <= w; i += W) {
        const I a = L::wordsOfBytes(xe + i), b = L::wordsOfBytes(xe + i + 1), c = L::wordsOfBytes(xe + i + 2);
        const I even = L::add16(L::add16(a, c), L::add16(L::template slli16<2>(b), L::template slli16<1>(b)));
        const I odd = L::template slli16<2>(L::add16(b, c));
        I v[2];
        L::pairs16(even, odd, v);
        L::storeU(h + 2 * i, v[0]);
        L::storeU(h + 2 * i + W, v[1]);
    }
    return i;
}

// out = (a + 6 b + c + 32) >> 6 and (4 (b + c) + 32) >> 6: at most 64 * 255
// + 32, so 16-bit words hold every sum; no odd row past the destination's
// last (odd null).
template <class L>
KBR_INLINE int64_t binomialColumnBlocks8u(const int16_t* a, const int16_t* b, const int16_t* c, uint8_t* even,
                                          uint8_t* odd, int64_t n, int64_t j) {
    using I = typename L::I;
    constexpr int64_t W = 2 * L::N;
    const I round = L::set1i16(32);
    auto sums = [&](int64_t at, I& e, I& o) __attribute__((always_inline)) {
        const I va = L::loadU(a + at), vb = L::loadU(b + at), vc = L::loadU(c + at);
        const I six = L::add16(L::template slli16<2>(vb), L::template slli16<1>(vb));
        e = L::template srli16<6>(L::add16(L::add16(va, vc), L::add16(six, round)));
        o = L::template srli16<6>(L::add16(L::template slli16<2>(L::add16(vb, vc)), round));
    };
    for (; j + 2 * W <= n; j += 2 * W) {
        I e0, o0, e1, o1;
        sums(j, e0, o0);
        sums(j + W, e1, o1);
        L::storeU8(even + j, e0, e1);
        if (odd != nullptr) L::storeU8(odd + j, o0, o1);
    }
    for (; j + W <= n; j += W) {
        I e0, o0;
        sums(j, e0, o0);
        L::storeU8Half(even + j, e0);
        if (odd != nullptr) L::storeU8Half(odd + j, o0);
    }
    return j;
}

// h[2i] = (6 x[i] + x[i-1]) + x[i+1], h[2i+1] = (x[i] + x[i+1]) 4.
template <class L>
KBR_INLINE int64_t binomialRowBlocks32f(const float* xe, int64_t w, float* h, int64_t i) {
    using F = typename L::F;
    constexpr int64_t N = L::N;
    const F six = L::set1(6.0f), four = L::set1(4.0f);
    for (; i + N <= w; i += N) {
        const F a = L::loadU(xe + i), b = L::loadU(xe + i + 1), c = L::loadU(xe + i + 2);
        F v[2];
        L::pairs(L::add(L::add(L::mul(six, b), a), c), L::mul(L::add(b, c), four), v);
        L::storeU(h + 2 * i, v[0]);
        L::storeU(h + 2 * i + N, v[1]);
    }
    return i;
}

constexpr float kEvenScale32f = 0.015625f;
constexpr float kOddScale32f = 0.0625f;

// out = ((6 b + a) + c) / 64 and (b + c) / 16.
template <class L>
KBR_INLINE int64_t binomialColumnBlocks32f(const float* a, const float* b, const float* c, float* even, float* odd,
                                           int64_t n, int64_t j) {
    using F = typename L::F;
    constexpr int64_t N = L::N;
    const F six = L::set1(6.0f), se = L::set1(kEvenScale32f), so = L::set1(kOddScale32f);
    for (; j + N <= n; j += N) {
        const F va = L::loadU(a + j), vb = L::loadU(b + j), vc = L::loadU(c + j);
        L::storeU(even + j, L::mul(L::add(L::add(L::mul(six, vb), va), vc), se));
        if (odd != nullptr) L::storeU(odd + j, L::mul(L::add(vb, vc), so));
    }
    return j;
}

// Each kernel on the tier's widest registers, its 16-byte ones, then single
// values.
template <class L>
struct BinomialTier {
    using One = typename L::One;

    static void row8u(const uint8_t* xe, int64_t w, int16_t* h) {
        int64_t i = binomialRowBlocks8u<L>(xe, w, h, 0);
        if constexpr (kWider<L>) i = binomialRowBlocks8u<typename L::Narrow>(xe, w, h, i);
        for (; i < w; ++i) {
            h[2 * i] = int16_t(xe[i] + 6 * xe[i + 1] + xe[i + 2]);
            h[2 * i + 1] = int16_t(4 * (xe[i + 1] + xe[i + 2]));
        }
    }
    static void columns8u(const int16_t* a, const int16_t* b, const int16_t* c, uint8_t* even, uint8_t* odd,
                          int64_t n) {
        int64_t j = binomialColumnBlocks8u<L>(a, b, c, even, odd, n, 0);
        if constexpr (kWider<L>) j = binomialColumnBlocks8u<typename L::Narrow>(a, b, c, even, odd, n, j);
        for (; j < n; ++j) {
            even[j] = uint8_t((a[j] + 6 * b[j] + c[j] + 32) >> 6);
            if (odd != nullptr) odd[j] = uint8_t((4 * (b[j] + c[j]) + 32) >> 6);
        }
    }
    static void row32f(const float* xe, int64_t w, float* h) {
        int64_t i = binomialRowBlocks32f<L>(xe, w, h, 0);
        if constexpr (kWider<L>) i = binomialRowBlocks32f<typename L::Narrow>(xe, w, h, i);
        for (; i < w; ++i) {
            const float a = loadElement(xe + i), b = loadElement(xe + i + 1), c = loadElement(xe + i + 2);
            storeElement(h + 2 * i, One::add(One::add(One::mul(6.0f, b), a), c));
            storeElement(h + 2 * i + 1, One::mul(One::add(b, c), 4.0f));
        }
    }
    static void columns32f(const float* a, const float* b, const float* c, float* even, float* odd, int64_t n) {
        int64_t j = binomialColumnBlocks32f<L>(a, b, c, even, odd, n, 0);
        if constexpr (kWider<L>) j = binomialColumnBlocks32f<typename L::Narrow>(a, b, c, even, odd, n, j);
        for (; j < n; ++j) {
            const float va = loadElement(a + j), vb = loadElement(b + j), vc = loadElement(c + j);
            storeElement(even + j, One::mul(One::add(One::add(One::mul(6.0f, vb), va), vc), kEvenScale32f));
            if (odd != nullptr) storeElement(odd + j, One::mul(One::add(vb, vc), kOddScale32f));
        }
    }
};

// The kernel set of the tier of L.
template <class L>
struct UpTier {
    using One = typename L::One;

    // ----- Row pass at integer rates -----

    // Rate 2 with a half kernel of 1 to kFusedHalfKernels, fused: body(e)
    // with e as a constant; false where no fused kernel fits.
    template <class Body>
    KBR_INLINE static bool withFusedRate2(const Phases& ph, Body&& body) {
        if (!fusedRate2(ph)) return false;
        withCount<kFusedHalfKernels>(ph.e, body);
        return true;
    }

    template <class F>
    static void phaseRow(const PhaseRowCall& c) {
        using T = typename F::Pixel;
        using R = RowValue<F>;
        constexpr int C = int(F::channels);
        const Phases& ph = *c.phases;
        R* out = static_cast<R*>(c.out);
        const T* b = static_cast<const T*>(c.row);
        if constexpr (std::is_same_v<T, uint8_t>) {
            if (c.words != nullptr && withFusedRate2(ph, [&](auto e) __attribute__((always_inline)) {
                    if constexpr (decltype(e)::value > 0)
                        rate2Row<L, WordRate2, C, decltype(e)::value>(b, out, c.pixels, ph, *c.words);
                }))
                return;
            phasesThenInterleave<C>(b, c);
        } else {
            // 16u samples are widened to floats once per row rather than once per tap.
            const float* row;
            if constexpr (std::is_same_v<T, uint16_t>) {
                widenRow<L>(b, c.converted, c.rowElements);
                row = c.converted;
            } else {
                row = b;
            }
            if (withFusedRate2(ph, [&](auto e) __attribute__((always_inline)) {
                    constexpr int E = decltype(e)::value;
                    if constexpr (E > 0) {
                        if (c.folded) rate2Row<L, FoldedRate2, C, E>(row, out, c.pixels, ph);
                        else rate2Row<L, FloatRate2, C, E>(row, out, c.pixels, ph);
                    }
                }))
                return;
            phasesThenInterleave<C>(row, c);
        }
    }

    // Each phase a convolution along the row into its line, then the lines
    // interleaved into the row of R.
    template <int C, class T>
    static void phasesThenInterleave(const T* b, const PhaseRowCall& c) {
        using R = std::conditional_t<std::is_same_v<T, uint8_t>, int16_t, float>;
        const Phases& ph = *c.phases;
        R* lines = static_cast<R*>(c.lines);
        for (int64_t phi = 0; phi < ph.rate; ++phi)
            upgeneral::phaseRow<L>(b, ph.phase[phi], lines + phi * c.lineStride, ph.phase[phi].elements);
        interleavePhases<L, C>(lines, c.lineStride, ph.rate, static_cast<R*>(c.out), c.pixels);
    }

    // Two groups on the tier's widest registers where it has 32-byte ones,
    // one group on 16-byte ones.
    template <class F>
    static void groupRows(const GroupRowsCall& c) {
        if constexpr (kWider<L>) {
            if (c.groups[1] != nullptr) return upgeneral::groupRows<L, F>(c);
            return upgeneral::groupRows<typename L::Narrow, F>(c);
        } else {
            upgeneral::groupRows<L, F>(c);
        }
    }

    // ----- Column pass -----

    template <class T>
    static void columnFloat(const ColumnRows<float>& rows, float t, T* d, int64_t n, bool vector, bool scaled) {
        int64_t x = 0;
        if (vector)
            withCount<kHeldRows>(rows.count, [&](auto count) __attribute__((always_inline)) {
                constexpr int N = decltype(count)::value;
                auto blocks = [&](auto scale) __attribute__((always_inline)) {
                    constexpr bool Scaled = decltype(scale)::value;
                    x = columnBlocksFloat<L, N, Scaled>(rows.rows, rows.weights, t, d, n, x);
                    if constexpr (kWider<L>)
                        x = columnBlocksFloat<typename L::Narrow, N, Scaled>(rows.rows, rows.weights, t, d, n, x);
                };
                if (scaled) blocks(std::true_type{});
                else blocks(std::false_type{});
            });
        for (; x < n; ++x) {
            float a = 0.0f;
            for (int32_t j = 0; j < rows.count; ++j) a = One::add(a, One::mul(loadElement(rows.rows[j] + x), rows.weights[j]));
            if (scaled) a = One::mul(a, t);
            if constexpr (std::is_same_v<T, float>) storeElement(d + x, a);
            else storeElement(d + x, pixelOf16u(a));
        }
    }

    static int64_t column8u(const Column8u& held, uint8_t* d, int64_t n) {
        int64_t x = 0;
        withCount<kHeldPairs>(held.pairs, [&](auto p) __attribute__((always_inline)) {
            withCount<kHeldLerps>(held.lerps, [&](auto lr) __attribute__((always_inline)) {
                constexpr int P = decltype(p)::value, Lr = decltype(lr)::value;
                x = columnBlocks8u<L, P, Lr>(held, d, n, x);
                if constexpr (kWider<L>) x = columnBlocks8u<typename L::Narrow, P, Lr>(held, d, n, x);
            });
        });
        return x;
    }

    static void columnWords(const ColumnRows<int16_t>& rows, const WordColumn& wc, uint8_t* d, int64_t n) {
        int64_t x = 0;
        withCount<kHeldRows>(rows.count, [&](auto count) __attribute__((always_inline)) {
            constexpr int N = decltype(count)::value;
            x = columnBlocksWords<L, N>(rows.rows, wc, d, n, x);
            if constexpr (kWider<L>) x = columnBlocksWords<typename L::Narrow, N>(rows.rows, wc, d, n, x);
        });
        for (; x < n; ++x) {
            int32_t a = wc.round;
            for (int32_t j = 0; j < rows.count; ++j) a += int32_t(rows.rows[j][x]) * wc.taps[j];
            const int32_t v = a >> wc.shift;
            d[x] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }

    static constexpr LayerUpKernels kSet = {
        {phaseRow<Form8uC1>, phaseRow<Form8uC3>, phaseRow<Form16uC1>, phaseRow<Form16uC3>, phaseRow<Form32fC1>,
         phaseRow<Form32fC3>},
        {groupRows<Form8uC1>, groupRows<Form8uC3>, groupRows<Form16uC1>, groupRows<Form16uC3>, groupRows<Form32fC1>,
         groupRows<Form32fC3>},
        L::N / 4,
        columnFloat<uint16_t>,
        columnFloat<float>,
        column8u,
        columnWords,
        {BinomialTier<L>::row8u, BinomialTier<L>::columns8u, BinomialTier<L>::row32f, BinomialTier<L>::columns32f},
    };
};

}  // namespace kbr::upgeneral
