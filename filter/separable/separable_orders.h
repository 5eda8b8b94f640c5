// The separable passes' summation orders: the orders a row pass may add its
// products in and the plan that fixes one call's split, the same orders over
// blocks of vectors, the test that lets exact integer sums skip them, and the
// column pass's order.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "core/element.h"
#include "core/platform.h"
#include "filter/separable/separable_loads.h"

namespace kbr::sep {

// ---------------------------------------------------------------------------
// Summation orders. prod(j) yields the rounded product of tap j (lanes).
// ---------------------------------------------------------------------------

// ((p0 + p1) + p2) + ...: the fixed 3- and 5-tap passes.
// The value of a constant kernel length (std::integral_constant), or
// `otherwise` for one known only at run time (int).
template <class K>
constexpr int constantOr(int otherwise) {
    if constexpr (std::is_same_v<K, int>) return otherwise;
    else return K::value;
}

template <class L, class P>
inline typename L::F sumPlain(int k, P&& prod) {
    typename L::F s = prod(0);
    for (int j = 1; j < k; ++j) s = L::add(s, prod(j));
    return s;
}

// s + p_from + ... + p_(to-1).
template <class L, class P>
inline typename L::F sumAscending(typename L::F s, int from, int to, P&& prod) {
    for (int j = from; j < to; ++j) s = L::add(s, prod(j));
    return s;
}

// Taps q .. E - 1 in groups of eight through two sets of four lane sums
// (A starts at `first`, the others at 0), the lanes folded as
// (v0 + v2) + (v1 + v3) with v_l = A_l + B_l, then the taps E .. k - 1 in
// turn. The order of a vector loop that takes eight taps a step.
template <class L, class P>
inline typename L::F sumEightLanes(typename L::F first, int q, int k, P&& prod) {
    using F = typename L::F;
    const int e = k - (k - q) % 8;
    F a0 = first, a1 = L::zero(), a2 = L::zero(), a3 = L::zero();
    F b0 = L::zero(), b1 = L::zero(), b2 = L::zero(), b3 = L::zero();
    for (int g = q; g < e; g += 8) {
        a0 = L::add(a0, prod(g));
        a1 = L::add(a1, prod(g + 1));
        a2 = L::add(a2, prod(g + 2));
        a3 = L::add(a3, prod(g + 3));
        b0 = L::add(b0, prod(g + 4));
        b1 = L::add(b1, prod(g + 5));
        b2 = L::add(b2, prod(g + 6));
        b3 = L::add(b3, prod(g + 7));
    }
    const F v0 = L::add(a0, b0), v1 = L::add(a1, b1), v2 = L::add(a2, b2), v3 = L::add(a3, b3);
    return sumAscending<L>(L::add(L::add(v0, v2), L::add(v1, v3)), e, k, prod);
}

// Taps in groups of four through one set of four lane sums from 0, folded
// as (A0 + A2) + (A1 + A3), then the rest in turn; below four taps the
// ascending sum from 0.
template <class L, class P>
inline typename L::F sumFourLanes(int k, P&& prod) {
    using F = typename L::F;
    if (k < 4) return sumAscending<L>(L::zero(), 0, k, prod);
    const int e = k & ~3;
    F a0 = L::zero(), a1 = L::zero(), a2 = L::zero(), a3 = L::zero();
    for (int g = 0; g < e; g += 4) {
        a0 = L::add(a0, prod(g));
        a1 = L::add(a1, prod(g + 1));
        a2 = L::add(a2, prod(g + 2));
        a3 = L::add(a3, prod(g + 3));
    }
    return sumAscending<L>(L::add(L::add(a0, a2), L::add(a1, a3)), e, k, prod);
}

// Eight partial sums from Q0 = s over groups of eight, folded in order
// Q0 + Q1 + ... + Q7, then the terms n - 1 down to the last group added one
// at a time. The column passes' order over one run of terms, and the 32f
// three-channel row pass's (from s = 0).
template <class L, class T>
inline typename L::F sumEightPartialsDescending(typename L::F s, int n, T&& term) {
    using F = typename L::F;
    const int e = n & ~7;
    if (e > 0) {
        F q[8] = {s, L::zero(), L::zero(), L::zero(), L::zero(), L::zero(), L::zero(), L::zero()};
        for (int g = 0; g < e; g += 8)
            for (int l = 0; l < 8; ++l) q[l] = L::add(q[l], term(g + l));
        s = q[0];
        for (int l = 1; l < 8; ++l) s = L::add(s, q[l]);
    }
    for (int t = n - 1; t >= e; --t) s = L::add(s, term(t));
    return s;
}

// Whether sums that start from +0 may be regrouped. 0 + t is t but for the
// sign of a zero (0 + -0 is +0 unless rounding down), and a sum with such an
// operand is -0 only where its operands are; so a sum in which some operand
// is 0 + t equals, bit for bit, the same sum over the bare terms followed by
// + 0, and adding 0 + t to a sum that began that way equals adding t. The
// eight partial sums of one group of eight, which start at 0, thus fold to
// the terms added one at a time. Flush-to-zero breaks this: it turns a
// denormal t into 0 in 0 + t.
inline bool zeroStartsFold() { return (getMxcsr() & kMxcsrFlushToZero) == 0; }

// The row orders by name; Plan fixes the split of one call.
enum class RowOrder {
    Plain,        // 3- and 5-tap passes: ((p0 + p1) + p2) ...
    Ascending,    // 0 + p0 + p1 + ...
    EightLanes,   // an ascending prefix of q taps, groups of eight, the rest
    FourLanes,    // groups of four in one four-lane sum, the rest
    EightDescend  // eight partial sums, the rest highest first
};

struct RowPlan {
    RowOrder order = RowOrder::Ascending;
    int q = 0;  // EightLanes: taps before the first group
};

// The split of the eight-lane passes whose taps the vector loop loads
// aligned: q taps of tapBytes come before the first 16-byte boundary, and a
// tap array that no boundary can meet is summed in turn.
inline RowPlan alignedEightLanePlan(const void* taps, int tapBytes, int k) {
    const int m = int(reinterpret_cast<std::uintptr_t>(taps) & 15);
    if (k < 8 || m % tapBytes != 0) return {RowOrder::Ascending, 0};
    const int q = m == 0 ? 0 : (16 - m) / tapBytes;
    if (k < q + 8) return {RowOrder::Ascending, 0};
    return {RowOrder::EightLanes, q};
}

// The fixed-length passes add their products from the first one on.
constexpr RowPlan kPlain{RowOrder::Plain, 0};

// A tap count known at compile time.
template <int K>
using Taps = std::integral_constant<int, K>;

inline RowPlan eightLanePlan(int k) {
    return k < 8 ? RowPlan{RowOrder::Ascending, 0} : RowPlan{RowOrder::EightLanes, 0};
}

template <RowOrder O>
using OrderTag = std::integral_constant<RowOrder, O>;

// Runs f(OrderTag<order>) so that a loop over outputs is compiled once per
// order and chooses it once per run, not per output.
template <class F>
inline void withOrder(RowOrder order, F&& f) {
    switch (order) {
        case RowOrder::Plain: f(OrderTag<RowOrder::Plain>{}); break;
        case RowOrder::EightLanes: f(OrderTag<RowOrder::EightLanes>{}); break;
        case RowOrder::FourLanes: f(OrderTag<RowOrder::FourLanes>{}); break;
        case RowOrder::EightDescend: f(OrderTag<RowOrder::EightDescend>{}); break;
        default: f(OrderTag<RowOrder::Ascending>{}); break;
    }
}

template <class L, RowOrder O, class K, class P>
inline typename L::F rowSum(OrderTag<O>, int q, K k, P&& prod) {
    if constexpr (O == RowOrder::Plain) return sumPlain<L>(k, prod);
    else if constexpr (O == RowOrder::EightLanes)
        return sumEightLanes<L>(sumAscending<L>(L::zero(), 0, q, prod), q, k, prod);
    else if constexpr (O == RowOrder::FourLanes) return sumFourLanes<L>(k, prod);
    else if constexpr (O == RowOrder::EightDescend) return sumEightPartialsDescending<L>(L::zero(), k, prod);
    else return sumAscending<L>(L::zero(), 0, k, prod);
}

// ---------------------------------------------------------------------------
// Blocks of G vectors: the orders of up to one group of lanes, folded
// ---------------------------------------------------------------------------

// G neighbouring vectors of L::N outputs each, computed together so that
// every tap serves all of them while the sums stay in registers.
template <class L, int G>
struct Vecs {
    typename L::F v[G];
};

template <class L, int G>
inline Vecs<L, G> operator+(const Vecs<L, G>& a, const Vecs<L, G>& b) {
    Vecs<L, G> r;
    for (int g = 0; g < G; ++g) r.v[g] = L::add(a.v[g], b.v[g]);
    return r;
}

template <class L, int G>
inline Vecs<L, G> zeroVecs() {
    Vecs<L, G> r;
    for (int g = 0; g < G; ++g) r.v[g] = L::zero();
    return r;
}

// Whether blockSum computes the plan's order for a kernel of k taps: the
// sequential orders always (eight partial sums below eight taps are one sum
// from 0, highest tap first); the lane orders with one group of lanes, where
// the zero starts fold, with fewer operations than as written (the
// eight-lane orders up to q + 15 taps, eight partial sums from 8 to 15 taps).
// Always inlined: the AVX2 twins ask it too.
[[gnu::always_inline]] inline bool blockOrder(const RowPlan& plan, int k, bool fold) {
    switch (plan.order) {
        case RowOrder::Plain:
        case RowOrder::Ascending: return true;
        case RowOrder::EightDescend: return k < 8 || (fold && k < 16);
        case RowOrder::EightLanes: return fold && k < plan.q + 16;
        default: return false;
    }
}

// The window sums of G vectors of outputs in the plan's order, where
// blockOrder allows it. prod(j) yields the G vectors of products of tap j.
// The sequential orders as written: p0 + p1 + ..., 0 + p0 + p1 + ...; eight
// partial sums below eight taps: 0 + p(k-1) + ... + p0.
// With one group of lanes, whose sums start from +0 (zeroStartsFold):
//   eight partial sums: 0 + p0 + ... + p7, then p(k-1) down to p8;
//   eight lanes: A0 = s0 + p(q) with the prefix s0 = 0 + p0 + ... + p(q-1),
//   v0 = A0 + p(q+4), w_l = p(q+l) + p(q+4+l): s = (v0 + w2) + (w1 + w3),
//   then p(E) .. p(k-1).
template <class L, int G, RowOrder O, class Q, class K, class P>
inline Vecs<L, G> blockSum(OrderTag<O>, Q q, K k, P&& prod) {
    // Each statement adds one product to one sum, so that no more than the
    // sums and one product are alive.
    auto add = [&](Vecs<L, G>& s, int j) { s = s + prod(j); };
    // A constant width unrolls every loop; a run-time one keeps them short.
    constexpr bool kUnroll = !std::is_same_v<K, int>;
    auto ascending = [&](Vecs<L, G>& s, int from, int to) {
        if constexpr (kUnroll) {
#pragma GCC unroll 16
            for (int j = from; j < to; ++j) add(s, j);
        } else {
            for (int j = from; j < to; ++j) add(s, j);
        }
    };
    Vecs<L, G> s = zeroVecs<L, G>();
    if constexpr (O == RowOrder::Plain) {
        s = prod(0);
        ascending(s, 1, k);
    } else if constexpr (O == RowOrder::Ascending) {
        ascending(s, 0, k);
    } else if constexpr (O == RowOrder::EightDescend) {
        const int e = int(k) & ~7;
        if constexpr (kUnroll) {
#pragma GCC unroll 16
            for (int j = 0; j < e; ++j) add(s, j);
#pragma GCC unroll 16
            for (int j = int(k) - 1; j >= e; --j) add(s, j);
        } else {
#pragma GCC unroll 2
            for (int j = 0; j < e; ++j) add(s, j);
#pragma GCC unroll 2
            for (int j = int(k) - 1; j >= e; --j) add(s, j);
        }
    } else {
        static_assert(O == RowOrder::EightLanes);
        ascending(s, 0, q + 1);
        add(s, q + 4);
        Vecs<L, G> t = prod(q + 2);
        add(t, q + 6);
        s = s + t;
        t = prod(q + 1);
        add(t, q + 5);
        Vecs<L, G> u = prod(q + 3);
        add(u, q + 7);
        t = t + u;
        s = s + t;
        ascending(s, q + 8, k);
    }
    return s;
}

// Blocks of G vectors of L outputs from output e up to `end`, each window
// summed by blockSum; returns the first output left. prod(L, p, j) is the
// rounded product of tap j with the elements at p (taps CH elements apart),
// finish(L, s) the stored value of a sum. The arguments come by value, so
// that the stores into the ring cannot be taken to change them.
template <class L, int G, int CH, RowOrder O, class T, class Q, class K, class Prod, class Finish>
inline int64_t blockRun(const T* base, float* out, int64_t e, int64_t end, Q q, K kw, Prod prod, Finish finish) {
    for (; e + L::N * G <= end; e += L::N * G) {
        const T* p = base + e;
        const Vecs<L, G> s = blockSum<L, G>(OrderTag<O>{}, q, kw, [&](int j) {
            Vecs<L, G> r;
            for (int g = 0; g < G; ++g) r.v[g] = prod(L{}, p + L::N * g + j * CH, j);
            return r;
        });
        for (int g = 0; g < G; ++g) L::store(out + e + L::N * g, finish(L{}, s.v[g]));
    }
    return e;
}

// True when every order of an int16-tap window over pixels of magnitude at
// most maxPixel adds exact integers below 2^24, so that each gives the exact
// sum S rounded once, whatever the rounding mode. Only the sign of a zero can
// tell them apart: no product is -0 (an integer converts to +0), and an exact
// zero sum of opposite terms is +0 in every mode but rounding toward minus
// infinity, where it is -0 while S converts to +0; so that mode keeps the
// ordered sums.
inline bool exactSumsAgree(const int16_t* taps, int k, int32_t maxPixel) {
    if ((getMxcsr() & kMxcsrRoundMask) == kMxcsrRoundDown) return false;
    constexpr int64_t kExact = int64_t(1) << 24;
    int64_t bound = 0;
    for (int j = 0; j < k && bound < kExact; ++j) bound += int64_t(std::abs(int32_t(loadElement(taps + j)))) * maxPixel;
    return bound < kExact;
}

}  // namespace kbr::sep
