// The interpolating method's row pass at rate 2 with a half kernel of 1 to
// kFusedHalfKernels, written over a tier's lane type L: both phases of a
// block from one load per sample of the union of the two, interleaved into
// the row of R in registers. The blocks and the row are written once over
// an arithmetic per kind of row value: floats (16u widened, 32f), floats
// with the tables in the taps (16u), and 8u in 16-bit words.
#pragma once

#include <cstdint>

#include "core/inline.h"
#include "pyramid/layer_up_common_engine.h"
#include "pyramid/layer_up_phases.h"

namespace kbr::upgeneral {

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

}  // namespace kbr::upgeneral
