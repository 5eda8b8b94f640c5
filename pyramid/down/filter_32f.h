// The float pyramid-down smoothing kernels, one and three channels: what
// their passes share.
//
// Every output is a fixed sequence of single-precision operations over the
// centre product x * c and the pair products (left + right) * tj: each
// product rounded before it is added, no fused multiply-add, in the
// caller's MXCSR mode (rounding, flush-to-zero, denormals-are-zero; never
// changed). Each operation takes its operands in one fixed order, written
// as in-order operations (Floats::add, mul): the sample or pair sum before
// the tap, the left sample before the right one, the running sum (or the
// earlier term) before the term added. Where both operands are NaN the
// first one's comes out, so that order decides which NaN an output
// carries, on every path and tier; the sample-first product is the one a
// two-operand SSE multiplication makes in the freshly loaded sample's
// register, with no copy of the tap. The kernels differ in which sequence,
// or rule, each element of a row takes, by its place in the row and, for
// the any-size kernels, by the phase in which the row entered the window;
// the rules give different last bits, so each is kept exactly.
//
// A rule is written once, over the float lanes of a tier (Floats: one, four
// or eight) and over a neighbourhood that hands it the centre and the
// samples d places to either side: a vector block of any width, a scalar
// element and a mirrored edge element give the same bits whenever they take
// the same rule, NaNs included, and a row may be split anywhere between
// them. The passes are templates over the widest lanes W of a tier (four
// for SSE3, eight for AVX2), which take W's blocks, then blocks of four,
// then single elements.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "core/element.h"
#include "core/inline.h"
#include "core/lanes128.h"
#include "pyramid/down/driver.h"
#include "pyramid/down/kernels.h"

namespace kbr::pyrdown32f {

// ---------------------------------------------------------------------------
// Lanes and taps
// ---------------------------------------------------------------------------

// The float lanes of the rules on a core lane form of a tier (core/lanes128.h,
// core/lanes256_avx2.h): one lane, four or eight. Their sums and products
// keep the written operand order, so where both operands are NaN the same
// one comes out on every path and tier; and the form names its tier, so no
// compiled rule is shared between the tiers. One and Four: the tier's
// one-lane and 128-bit forms.
template <class Core>
struct Floats {
    using V = typename Core::F;
    using One = Floats<typename Core::One>;
    using Four = Floats<typename Core::Narrow>;
    static constexpr int kLanes = Core::N;

    KBR_LANE V load(const float* p) { return Core::loadU(p); }
    KBR_LANE void store(float* p, V v) { Core::storeU(p, v); }
    KBR_LANE V add(V a, V b) { return Core::add(a, b); }
    KBR_LANE V mul(V a, V b) { return Core::mul(a, b); }
    KBR_LANE V zero() { return Core::zeroF(); }
    // A group of the record's taps (four copies of one) in every lane.
    KBR_LANE V tap(const float* group) {
        if constexpr (kLanes == 4) return Core::loadU(group);
        else return Core::set1(loadElement(group));
    }
    // The even and the odd lanes of a, then of b (within each 128-bit half).
    KBR_LANE V pickEven(V a, V b) { return Core::pickEven(a, b); }
    KBR_LANE V pickOdd(V a, V b) { return Core::pickOdd(a, b); }
    // The wider forms' own operations (lanes_32f_avx2.h).
    KBR_LANE V evensShuffled(const float* p) { return Core::evensShuffled(p); }
    KBR_LANE V inOrder(V v) { return Core::inOrder(v); }
};

// The record's taps as they are: group j holds four copies of the tap at
// distance j (0 the centre).
class Taps {
public:
    [[gnu::always_inline]] explicit Taps(const PyramidDownKernelRecord& record)
        : groups_(static_cast<const float*>(record.tapVectors)) {}

    // Tap j in every lane of L.
    template <class L>
    [[gnu::always_inline]] typename L::V lanes(int j) const {
        return L::tap(groups_ + 4 * j);
    }
    // x * tap j.
    template <class L>
    [[gnu::always_inline]] typename L::V times(int j, typename L::V x) const {
        return L::mul(x, lanes<L>(j));
    }

private:
    const float* groups_;
};

// Values by distance 0 .. 3, as members of their own rather than an
// array: the compiler keeps them in registers through a loop, where it
// reads an array's elements again after every vector store (a store of
// any type, as far as it knows, could change them).
// Of names the type of the values as Of::V: the lanes of a tier, or
// Places for the addresses of a source. (Taking the type straight as a
// template argument would drop a vector type's attributes.)
template <class Of>
struct ByDistance {
    using T = typename Of::V;
    T d0{}, d1{}, d2{}, d3{};

    [[gnu::always_inline]] T operator[](int d) const { return d == 0 ? d0 : d == 1 ? d1 : d == 2 ? d2 : d3; }
    [[gnu::always_inline]] T& at(int d) { return d == 0 ? d0 : d == 1 ? d1 : d == 2 ? d2 : d3; }
};

// Taps 0 .. D (at most 3) copied out of the record before a loop, in the
// lanes of W and of its one- and four-lane forms: the vector stores in it
// could change the record as far as the compiler knows, so taps read from
// there would be read again at every step.
template <int D, class W>
class NearTaps {
    static_assert(D <= 3);
    using One = typename W::One;
    using Four = typename W::Four;

public:
    [[gnu::always_inline]] explicit NearTaps(const Taps& taps) {
        for (int j = 0; j <= D; ++j) {
            one_.at(j) = taps.lanes<One>(j);
            four_.at(j) = taps.lanes<Four>(j);
            if constexpr (W::kLanes > 4) wide_.at(j) = taps.lanes<W>(j);
        }
    }

    template <class L>
    [[gnu::always_inline]] typename L::V times(int j, typename L::V x) const {
        if constexpr (L::kLanes == 1) return L::mul(x, one_[j]);
        else if constexpr (L::kLanes == 4) return L::mul(x, four_[j]);
        else return L::mul(x, wide_[j]);
    }

private:
    ByDistance<One> one_;
    ByDistance<Four> four_;
    ByDistance<W> wide_;  // unused where W is four lanes
};

// ---------------------------------------------------------------------------
// Neighbourhoods
// ---------------------------------------------------------------------------

// Sources: where the samples around element i of a span lie, centre()[i],
// left(d)[i] and right(d)[i] at distance d.

// A row's interior or an edge row: the neighbours stride * d elements away.
struct RowSource {
    const float* at;
    int64_t stride;

    [[gnu::always_inline]] const float* centre() const { return at; }
    [[gnu::always_inline]] const float* left(int d) const { return at - stride * d; }
    [[gnu::always_inline]] const float* right(int d) const { return at + stride * d; }
};

// The ring rows of the window: window[r + d] lies d rows below, window[r -
// d] d rows above.
struct RingSource {
    RingWindow<float> window;
    int r;

    [[gnu::always_inline]] const float* centre() const { return window[r]; }
    [[gnu::always_inline]] const float* left(int d) const { return window[r - d]; }
    [[gnu::always_inline]] const float* right(int d) const { return window[r + d]; }
};

// The places of distances 0 .. D (at most 3) of a source, copied before a
// loop (the ring's row addresses, like the taps, would be read again at
// every step).
struct Places {
    using V = const float*;
};
template <int D>
struct NearSource {
    static_assert(D <= 3);
    const float* centreAt;
    ByDistance<Places> leftAt, rightAt;

    template <class Source>
    [[gnu::always_inline]] explicit NearSource(const Source& s) : centreAt(s.centre()) {
        for (int d = 0; d <= D; ++d) {
            leftAt.at(d) = s.left(d);
            rightAt.at(d) = s.right(d);
        }
    }
    [[gnu::always_inline]] const float* centre() const { return centreAt; }
    [[gnu::always_inline]] const float* left(int d) const { return leftAt[d]; }
    [[gnu::always_inline]] const float* right(int d) const { return rightAt[d]; }
};

// Element i of a source as a rule sees it.
template <class L, class Source>
struct At {
    const Source& source;
    int64_t i;

    [[gnu::always_inline]] typename L::V centre() const { return L::load(source.centre() + i); }
    [[gnu::always_inline]] typename L::V left(int d) const { return L::load(source.left(d) + i); }
    [[gnu::always_inline]] typename L::V right(int d) const { return L::load(source.right(d) + i); }
};

// One element near the ends of a row of `channels` interleaved channels:
// pixel -d stands for pixel d, pixel last + d for pixel last - d.
struct Mirrored {
    const float* row;
    int64_t pixel, channel, channels, last;

    [[gnu::always_inline]] float at(int64_t p) const {
        if (p < 0) p = -p;
        if (p > last) p = 2 * last - p;
        return loadElement(row + p * channels + channel);
    }
    [[gnu::always_inline]] float centre() const { return at(pixel); }
    [[gnu::always_inline]] float left(int d) const { return at(pixel - d); }
    [[gnu::always_inline]] float right(int d) const { return at(pixel + d); }
};

// ---------------------------------------------------------------------------
// The terms and the rules the kernels share
// ---------------------------------------------------------------------------

// x * c.
template <class L, class N, class T>
[[gnu::always_inline]] inline typename L::V centreTerm(const N& n, const T& t) {
    return t.template times<L>(0, n.centre());
}
// (left + right) * td: the pair summed first (by a neighbourhood that
// makes its pair sums itself, the same sum, left before right).
template <class L, class N, class T>
[[gnu::always_inline]] inline typename L::V pairTerm(const N& n, const T& t, int d) {
    if constexpr (requires { n.pair(d); }) return t.template times<L>(d, n.pair(d));
    else return t.template times<L>(d, L::add(n.left(d), n.right(d)));
}

// A rule made of a base over the distances below the later ones and then
// laterCount(r) more pairs added one at a time, the distances later(r, 0),
// later(r, 1), ... in turn. Rule derives from Chain<Rule>, which gives it
// the whole sum; kNear is the farthest distance its base reads.
template <class Rule>
struct Chain {
    template <class L, class N, class T>
    [[gnu::always_inline]] static typename L::V sum(const N& n, const T& t, int r) {
        typename L::V s = Rule::template base<L>(n, t);
        for (int k = 0; k < Rule::laterCount(r); ++k) s = L::add(s, pairTerm<L>(n, t, Rule::later(r, k)));
        return s;
    }
};

// Chains whose later pairs run from distance First outward to r, or from r
// inward to Last.
template <class Rule, int First>
struct Outward : Chain<Rule> {
    static constexpr int kNear = First - 1;
    [[gnu::always_inline]] static int laterCount(int r) { return r - First + 1; }
    [[gnu::always_inline]] static int later(int, int k) { return First + k; }
};
template <class Rule, int Last>
struct Inward : Chain<Rule> {
    static constexpr int kNear = Last - 1;
    [[gnu::always_inline]] static int laterCount(int r) { return r - Last + 1; }
    [[gnu::always_inline]] static int later(int r, int k) { return r - k; }
};

// The centre term, then the pairs from distance 1 outward.
struct Ascending : Outward<Ascending, 1> {
    template <class L, class N, class T>
    [[gnu::always_inline]] static typename L::V base(const N& n, const T& t) {
        return centreTerm<L>(n, t);
    }
};

// The centre term, then the pairs from distance r inward.
struct Descending : Inward<Descending, 1> {
    template <class L, class N, class T>
    [[gnu::always_inline]] static typename L::V base(const N& n, const T& t) {
        return centreTerm<L>(n, t);
    }
};

// Eight partial sums, the first from the centre term, the other seven from
// +0 (a -0 term added to them gives +0); partial u adds the pair of
// distance distance(g, u) for each group g of eight in turn; then the eight
// are added in order.
template <class L, class N, class T, class Distance>
[[gnu::always_inline]] inline typename L::V partialSums(const N& n, const T& t, int groups, const Distance& distance) {
    typename L::V a[8];
    a[0] = centreTerm<L>(n, t);
    for (int u = 1; u < 8; ++u) a[u] = L::zero();
    for (int g = 0; g < groups; ++g)
        for (int u = 0; u < 8; ++u) a[u] = L::add(a[u], pairTerm<L>(n, t, distance(g, u)));
    typename L::V s = a[0];
    for (int u = 1; u < 8; ++u) s = L::add(s, a[u]);
    return s;
}

// From 8 pairs on, the partial sums take distances 1 .. 8G (G = r / 8) from
// the nearest, then the rest are added from r inward. Below 8 pairs:
// Descending.
struct InnerPartials {
    template <class L, class N, class T>
    [[gnu::always_inline]] static typename L::V sum(const N& n, const T& t, int r) {
        const int groups = r / 8;
        typename L::V s = groups > 0 ? partialSums<L>(n, t, groups, [](int g, int u) { return 8 * g + u + 1; })
                                     : centreTerm<L>(n, t);
        for (int d = r; d > 8 * groups; --d) s = L::add(s, pairTerm<L>(n, t, d));
        return s;
    }
};

// From 8 pairs on, the partial sums take distances r down to r - 8G + 1,
// then the rest are added from distance 1 outward. Below 8 pairs:
// Ascending.
struct OuterPartials {
    template <class L, class N, class T>
    [[gnu::always_inline]] static typename L::V sum(const N& n, const T& t, int r) {
        const int groups = r / 8;
        typename L::V s = groups > 0 ? partialSums<L>(n, t, groups, [r](int g, int u) { return r - 8 * g - u; })
                                     : centreTerm<L>(n, t);
        for (int d = 1; d <= r - 8 * groups; ++d) s = L::add(s, pairTerm<L>(n, t, d));
        return s;
    }
};

// The column order of the any-size kernels: ((t2 Q2 + t3 Q3) + t1 Q1) +
// c F0, then the pairs from distance 4 outward.
struct AnySizeColumns : Outward<AnySizeColumns, 4> {
    template <class L, class N, class T>
    [[gnu::always_inline]] static typename L::V base(const N& n, const T& t) {
        const typename L::V s = L::add(L::add(pairTerm<L>(n, t, 2), pairTerm<L>(n, t, 3)), pairTerm<L>(n, t, 1));
        return L::add(s, centreTerm<L>(n, t));
    }
};

// ---------------------------------------------------------------------------
// Spans
// ---------------------------------------------------------------------------

// f(W{}, i) for blocks of W's width covering [0, count), the last one
// overlapping the one before where count is not a multiple of the width (it
// stores the same values again); in a span shorter than that, blocks of
// four the same way; f(W::One{}, i) for each element of a span shorter than
// four. Nothing outside the span is read for it or written.
template <class W, class F>
[[gnu::always_inline]] inline void forBlocks(int64_t count, const F& f) {
    if constexpr (W::kLanes > 4) {
        if (count >= W::kLanes) {
            int64_t i = 0;
            for (; i + W::kLanes <= count; i += W::kLanes) f(W{}, i);
            if (i < count) f(W{}, count - W::kLanes);
            return;
        }
    }
    if (count < 4) {
        for (int64_t i = 0; i < count; ++i) f(typename W::One{}, i);
        return;
    }
    int64_t i = 0;
    for (; i + 4 <= count; i += 4) f(typename W::Four{}, i);
    if (i < count) f(typename W::Four{}, count - 4);
}

// out[i] = Rule over element i of the source, i = 0 .. count - 1, reading
// the taps and the source's places where the rule needs them: for short
// spans.
template <class Rule, class W, class Source>
[[gnu::always_inline]] inline void ruleSpan(const Source& source, float* out, int64_t count, const Taps& taps, int r) {
    forBlocks<W>(count, [&](auto lanes, int64_t i) {
        using L = decltype(lanes);
        L::store(out + i, Rule::template sum<L>(At<L, Source>{source, i}, taps, r));
    });
}

// The same for a rule of at most R pairs, its taps and places kept in
// registers: the long spans of the kernels of 3 and 5 taps.
template <class Rule, int R, class W, class Source>
[[gnu::always_inline]] inline void nearSpan(const Source& source, float* out, int64_t count, const Taps& taps) {
    const NearSource<R> near(source);
    const NearTaps<R, W> nearTaps(taps);
    forBlocks<W>(count, [&](auto lanes, int64_t i) {
        using L = decltype(lanes);
        L::store(out + i, Rule::template sum<L>(At<L, NearSource<R>>{near, i}, nearTaps, R));
    });
}

// Blocks of L's width of a chained rule over [begin, end): the base and the
// first Fold later pairs in registers, stored in `out`.
template <class Rule, int Fold, class L, class Source>
[[gnu::always_inline]] inline void chainedBlocks(const Source& source, float* out, int64_t begin, int64_t end,
                                                 const Taps& taps, int r) {
    using V = typename L::V;
    constexpr int D = Rule::kNear;
    const NearSource<D> near(source);
    const NearTaps<D, L> nearTaps(taps);
    const float *left[Fold + 1], *right[Fold + 1];
    V tap[Fold + 1];
    for (int k = 0; k < Fold; ++k) {
        left[k] = source.left(Rule::later(r, k));
        right[k] = source.right(Rule::later(r, k));
        tap[k] = taps.lanes<L>(Rule::later(r, k));
    }
    for (int64_t i = begin; i < end; i += L::kLanes) {
        V s = Rule::template base<L>(At<L, NearSource<D>>{near, i}, nearTaps);
        for (int k = 0; k < Fold; ++k)
            s = L::add(s, L::mul(L::add(L::load(left[k] + i), L::load(right[k] + i)), tap[k]));
        L::store(out + i, s);
    }
}

// [begin, end), a whole number of L's blocks, a chunk at a time: the base
// and the first two later pairs over all its blocks, then each further pair
// added over the whole chunk (with its tap and places in registers; the
// sums wait in `out`, exactly as they are).
template <class Rule, class L, class Source>
[[gnu::always_inline]] inline void chainedChunks(const Source& source, float* out, int64_t begin, int64_t end,
                                                 const Taps& taps, int r) {
    using V = typename L::V;
    constexpr int64_t kChunk = 512;  // floats: the chunk's sums stay in the first-level cache
    const int later = Rule::laterCount(r), folded = later < 2 ? later : 2;
    for (int64_t from = begin; from < end; from += kChunk) {
        const int64_t to = from + kChunk < end ? from + kChunk : end;
        if (folded == 0) chainedBlocks<Rule, 0, L>(source, out, from, to, taps, r);
        else if (folded == 1) chainedBlocks<Rule, 1, L>(source, out, from, to, taps, r);
        else chainedBlocks<Rule, 2, L>(source, out, from, to, taps, r);
        for (int k = folded; k < later; ++k) {
            const int d = Rule::later(r, k);
            const float *left = source.left(d), *right = source.right(d);
            const V tap = taps.lanes<L>(d);
            for (int64_t i = from; i < to; i += L::kLanes) {
                const V term = L::mul(L::add(L::load(left + i), L::load(right + i)), tap);
                L::store(out + i, L::add(L::load(out + i), term));
            }
        }
    }
}

// The same for a chained rule of any radius, the long spans of the
// any-size kernels: W's blocks, then blocks of four, chunk by chunk; the
// last count mod 4 elements one at a time by the whole rule.
template <class Rule, class W, class Source>
[[gnu::always_inline]] inline void chainedSpan(const Source& source, float* out, int64_t count, const Taps& taps,
                                               int r) {
    const int64_t wide = W::kLanes > 4 ? count / W::kLanes * W::kLanes : 0, body = count & ~int64_t(3);
    if constexpr (W::kLanes > 4) chainedChunks<Rule, W>(source, out, 0, wide, taps, r);
    chainedChunks<Rule, typename W::Four>(source, out, wide, body, taps, r);
    using One = typename W::One;
    // The halving kernels write the destination's pixels here, which may lie
    // at any byte: element stores.
    for (int64_t i = body; i < count; ++i)
        storeElement(out + i, Rule::template sum<One>(At<One, Source>{source, i}, taps, r));
}

// out[e] = Rule over element e of a row of `width` pixels, its neighbours
// mirrored, on the one-lane form of W.
template <class Rule, class W>
[[gnu::always_inline]] inline void mirroredElement(const float* row, int64_t channels, int64_t width, float* out,
                                                   int64_t e, const Taps& t, int r) {
    storeElement(out + e,
                 Rule::template sum<typename W::One>(Mirrored{row, e / channels, e % channels, channels, width - 1}, t, r));
}

// ---------------------------------------------------------------------------
// The kernel: a row pass and the column rule on the row driver
// ---------------------------------------------------------------------------

// Rows: the row pass, with kChannels, kRadius (0: the call's) and
//   Rows(const PyramidDownCall<float, float>&);
//   void operator()(const float* x, float* ring, int entry, RowPhase) const;
// ColumnRule: the rule of every buffer element over the window's ring rows
// (for any size a chained one).
// Halves: keep only the even rows and columns (HalvingRows, driver.h).
// W: the widest lane type of the tier.
template <class Rows, class ColumnRule, bool Halves, class W>
class Kernel {
public:
    using Src = float;
    using Out = float;
    using Ring = float;

    explicit Kernel(const PyramidDownCall<float, float>& call)
        : call_(call),
          rows_(call),
          taps_(*call.record),
          r_(call.kSize / 2),
          n_(Halving::elements(call.roi.width)) {}

    [[gnu::always_inline]] void row(const float* x, float* ring, int entry, RowPhase phase) const {
        rows_(x, ring, entry, phase);
        if constexpr (!kRowsKeepHalf) Halving::keep(ring, call_.roi.width);
    }

    [[gnu::always_inline]] void column(RingWindow<float> window, int y) const {
        if (Halving::skips(y)) return;
        columns(window, call_.bufferRow(Halving::outputRow(y)));
    }

private:
    // Out of line: inlined into the row driver, among its many values, the
    // taps and row addresses of the loop would live on the stack and be
    // read again at every block.
    [[gnu::noinline]] void columns(RingWindow<float> window, float* dst) const {
        if constexpr (Rows::kRadius > 0)
            nearSpan<ColumnRule, Rows::kRadius, W>(RingSource{window, Rows::kRadius}, dst, n_, taps_);
        else chainedSpan<ColumnRule, W>(RingSource{window, r_}, dst, n_, taps_, r_);
    }

    using Halving = HalvingRows<Rows::kChannels, Halves>;
    // A halving row pass leaves the kept pixels at the row's front itself.
    static constexpr bool kRowsKeepHalf = requires { Rows::kKeepsHalf; };

    PyramidDownCall<float, float> call_;
    Rows rows_;
    Taps taps_;
    int r_;
    int64_t n_;
};

}  // namespace kbr::pyrdown32f
