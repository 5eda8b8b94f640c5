// Building blocks of the separable filter's row and column passes: the edge
// line of a bordered source row, the summation orders of the passes, and one
// row-pass and one column-pass template that every element type shares.
//
// Every order is written once over a lane type: L4 computes four neighbouring
// outputs in the four lanes of a register, L1 one output in a scalar. Both run
// the very same sequence of single-precision operations per output, so a
// vector body and its scalar head or tail give the same bits, and an output
// keeps its order whichever path computes it.
#pragma once

#include <emmintrin.h>
#include <pmmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/border_word.h"
#include "core/element.h"
#include "core/platform.h"
#include "filter/pipeline/tap_count.h"
#include "kbrcv.h"

namespace kbr::sep {

// ---------------------------------------------------------------------------
// Lanes
// ---------------------------------------------------------------------------

struct L4 {
    using F = __m128;
    static constexpr int N = 4;
    static F zero() { return _mm_setzero_ps(); }
    static F set1(float v) { return _mm_set1_ps(v); }
    static F add(F a, F b) { return _mm_add_ps(a, b); }
    static F mul(F a, F b) { return _mm_mul_ps(a, b); }
    static F load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, F v) { _mm_storeu_ps(p, v); }
    static F fromInt(__m128i v) { return _mm_cvtepi32_ps(v); }
};

struct L1 {
    using F = float;
    static constexpr int N = 1;
    static F zero() { return 0.0f; }
    static F set1(float v) { return v; }
    static F add(F a, F b) { return a + b; }
    static F mul(F a, F b) { return a * b; }
    static F load(const float* p) { return loadElement(p); }
    static void store(float* p, F v) { storeElement(p, v); }
    static F fromInt(int32_t v) { return float(v); }
};

// N source elements as int32 lanes (L4) or one int32 (L1).
template <class L, class T>
inline auto loadInts(const T* p) {
    if constexpr (L::N == 1) {
        return int32_t(loadElement(p));
    } else if constexpr (sizeof(T) == 1) {
        int32_t four;
        std::memcpy(&four, p, 4);
        const __m128i z = _mm_setzero_si128();
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), z), z);
    } else {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        if constexpr (std::is_signed_v<T>) return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
        else return _mm_unpacklo_epi16(v, _mm_setzero_si128());
    }
}

// N source elements converted to single precision (exact for 8- and 16-bit
// values).
template <class L, class T>
inline typename L::F loadFloats(const T* p) {
    if constexpr (std::is_same_v<T, float>) return L::load(p);
    else return L::fromInt(loadInts<L>(p));
}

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
// Taps of one call as the loops read them
// ---------------------------------------------------------------------------

// Each tap broadcast to four lanes once per call: as a float (int16 taps
// converted exactly), or for int16 row taps as the 16-bit pair (tap, 0) that
// the exact integer products need. The caller's
// taps may lie at any byte; they are read element by element. Kernels longer
// than the table broadcast the rest on the fly.
template <class Tap, class Lane = std::conditional_t<std::is_same_v<Tap, float>, float, int32_t>>
class TapTable {
public:
    static constexpr int kLocal = 128;

    TapTable(const Tap* taps, int k) : src_(taps) {
        const int n = std::min(k, kLocal);
        for (int j = 0; j < n; ++j) {
            const Lane v = lane(j);
            for (int l = 0; l < 4; ++l) b_[4 * j + l] = v;
        }
    }

    // Tap j: four lanes (L4) or one value (L1). Local: j lies in the table
    // (callers choose once per call, so the loops test nothing per tap).
    template <class L, bool Local = false>
    auto get(int j) const {
        if constexpr (L::N == 1) return lane(j);
        else if constexpr (std::is_same_v<Lane, float>)
            return Local || j < kLocal ? _mm_load_ps(b_ + 4 * j) : _mm_set1_ps(lane(j));
        else
            return Local || j < kLocal ? _mm_load_si128(reinterpret_cast<const __m128i*>(b_ + 4 * j))
                                       : _mm_set1_epi32(lane(j));
    }

    // Runs f(std::true_type) when every tap lies in the table, else
    // f(std::false_type).
    template <class F>
    decltype(auto) withLocality(int k, F&& f) const {
        if (k <= kLocal) return f(std::true_type{});
        return f(std::false_type{});
    }

    int32_t intTap(int j) const { return loadElement(src_ + j); }

    // Taps j and j + 1 as the 16-bit pair (tap j, tap j + 1) in every lane,
    // for multiplying pixel pairs (int16 taps).
    __m128i pair(int j) const { return _mm_set1_epi32((intTap(j) & 0xFFFF) | int32_t(uint32_t(intTap(j + 1)) << 16)); }

private:
    Lane lane(int j) const {
        if constexpr (std::is_same_v<Lane, float>) return float(loadElement(src_ + j));
        else return int32_t(loadElement(src_ + j)) & 0xFFFF;
    }

    const Tap* src_;
    alignas(16) Lane b_[4 * kLocal];
};

// ---------------------------------------------------------------------------
// The bordered source row and its edge line.
// ---------------------------------------------------------------------------

// B(x) of one source row: a pointer to the CH values that stand at position x
// of the row extended by the border word (its low byte).
template <class T, int CH>
class BorderedRow {
public:
    BorderedRow(const T* row, int64_t width, int kernelWidth, int word, const T* value)
        : row_(row), w_(width), a_((kernelWidth - 1) / 2), value_(value) {
        kind_ = word & 0xF;
        left_ = (word & BorderReadLeft) != 0;
        right_ = (word & BorderReadRight) != 0;
        all_ = readsAllSides(word);
        // A single pixel has nothing to mirror or wrap.
        if (w_ == 1 && kind_ != BorderFixedValue && !left_ && !right_) kind_ = BorderRepeatEdge;
        // Wrapping ignores a single side flag; all four read memory.
        if (kind_ == BorderWrapAround && !all_) left_ = right_ = false;
    }

    const T* at(int64_t x) const {
        if (x >= 0 && x < w_) return pixel(x);
        if (x < 0 ? left_ : right_) return pixel(x);
        switch (kind_) {
            case BorderRepeatEdge: return pixel(x < 0 ? 0 : w_ - 1);
            case BorderFixedValue: return value_;
            case BorderWrapAround: return pixel(floorMod(x, w_));
            default: return reflected(x);
        }
    }

private:
    const T* pixel(int64_t x) const { return row_ + x * CH; }

    static int64_t floorMod(int64_t x, int64_t m) {
        const int64_t r = x % m;
        return r < 0 ? r + m : r;
    }

    // Mirror of x about the ends of the span [lo, lo + len), periodic.
    const T* mirrorWithin(int64_t x, int64_t lo, int64_t len) const {
        if (len == 1) return pixel(lo);
        const int64_t period = 2 * (len - 1);
        const int64_t m = floorMod(x - lo, period);
        return pixel(lo + (m < len ? m : period - m));
    }

    // Mirror about the edge pixel without repeating it. A flagged side is
    // read from memory where a mirrored index lands on it; without flags the
    // extension is periodic.
    const T* reflected(int64_t x) const {
        if (!left_ && !right_) return mirrorWithin(x, 0, w_);
        int64_t y = x < 0 ? -x : 2 * (w_ - 1) - x;
        for (;;) {
            if (y >= 0 && y < w_) return pixel(y);
            if (y < 0 && left_) {
                // A one-pixel row with only the left flag and an even kernel
                // would mirror its last right position one pixel beyond the
                // `a` pixels that the flag makes readable; mirror within the
                // row and those pixels instead.
                if (y < -a_) return mirrorWithin(x, -a_, w_ + a_);
                return pixel(y);
            }
            if (y >= w_ && right_) return pixel(y);
            y = y < 0 ? -y : 2 * (w_ - 1) - y;
        }
    }

    const T* row_;
    int64_t w_;
    int64_t a_;
    const T* value_;
    int kind_;
    bool left_, right_, all_;
};

// Writes the edge line of one row into `line` and returns the element offset
// of its right segment: for width >= kw the left segment holds B(-a) ..
// B(kw - 2) and the right segment, at pixel a + kw - 1, B(w - kw + 1) ..
// B(w + kw - 2 - a); a narrower row is written whole, B(-a) .. B(w + kw -
// 2 - a), and the offset is a x CH. Values are copied bit for bit.
template <class T, int CH>
int64_t buildEdgeLine(const T* row, T* line, int64_t width, int kw, int word, const T* value) {
    const BorderedRow<T, CH> b(row, width, kw, word, value);
    const int64_t a = (kw - 1) / 2;
    const int64_t n = kw - 1 - a;
    auto put = [&](int64_t from, int64_t to) {
        for (int64_t x = from; x < to; ++x, line += CH) std::memcpy(line, b.at(x), sizeof(T) * CH);
    };
    if (width >= kw) {
        put(-a, kw - 1);
        put(width - kw + 1, width + n);
        return (a + kw - 1) * CH;
    }
    put(-a, width + n);
    return a * CH;
}

// ---------------------------------------------------------------------------
// Row pass skeleton
// ---------------------------------------------------------------------------

// Calls run(base, out, count) for the consecutive runs of one row's outputs:
// `count` elements out[e] whose window starts at base[e] (taps CH elements
// apart). Outputs whose window reaches beyond the row read the edge line,
// the others the source row in place.
template <int CH, class T, class Run>
inline void forEachRun(const T* row, const T* line, int64_t lineRight, float* out, int64_t w, int kw, Run&& run) {
    const int64_t a = (kw - 1) / 2;
    if (w < kw) {
        run(line, out, w * CH);
        return;
    }
    run(line, out, a * CH);
    run(row, out + a * CH, (w - kw + 1) * CH);
    run(line + lineRight, out + (w - kw + 1 + a) * CH, (kw - 1 - a) * CH);
}

// The loop every row pass runs: per row, the null check, the edge line
// (build(row, line) returns the right segment's offset), the outputs
// (kernel(base, out, count) computes `count` of them).
template <int CH, class T, class Build, class Kernel>
inline StatusCode rowPassLoop(const T* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size, int kw,
                              T* pLine, Build&& build, Kernel&& kernel) {
    const int64_t rows = size->height, w = size->width;
    for (int64_t i = 0; i < rows; ++i) {
        float* out = ppRing[i];
        if (out == nullptr) return StatusNullPointer;
        const T* row = reinterpret_cast<const T*>(reinterpret_cast<const char*>(pSrc) + i * srcStep);
        const int64_t right = kw > 1 ? build(row, pLine) : 0;
        forEachRun<CH>(row, pLine, right, out, w, kw, kernel);
    }
    return StatusOk;
}

// ---------------------------------------------------------------------------
// Blocks of G vectors: the orders of up to one group of lanes, folded
// ---------------------------------------------------------------------------

// G neighbouring vectors of four outputs each, computed together so that
// every tap serves all of them while the sums stay in registers.
template <int G>
struct Vecs {
    __m128 v[G];
};

template <int G>
inline Vecs<G> operator+(const Vecs<G>& a, const Vecs<G>& b) {
    Vecs<G> r;
    for (int g = 0; g < G; ++g) r.v[g] = _mm_add_ps(a.v[g], b.v[g]);
    return r;
}

template <int G>
inline Vecs<G> zeroVecs() {
    Vecs<G> r;
    for (int g = 0; g < G; ++g) r.v[g] = _mm_setzero_ps();
    return r;
}

// Whether blockSum computes the plan's order for a kernel of k taps: the
// sequential orders always (eight partial sums below eight taps are one sum
// from 0, highest tap first); the lane orders with one group of lanes, where
// the zero starts fold, with fewer operations than as written (the
// eight-lane orders up to q + 15 taps, eight partial sums from 8 to 15 taps).
inline bool blockOrder(const RowPlan& plan, int k, bool fold) {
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
template <int G, RowOrder O, class Q, class K, class P>
inline Vecs<G> blockSum(OrderTag<O>, Q q, K k, P&& prod) {
    // Each statement adds one product to one sum, so that no more than the
    // sums and one product are alive.
    auto add = [&](Vecs<G>& s, int j) { s = s + prod(j); };
    // A constant width unrolls every loop; a run-time one keeps them short.
    constexpr bool kUnroll = !std::is_same_v<K, int>;
    auto ascending = [&](Vecs<G>& s, int from, int to) {
        if constexpr (kUnroll) {
#pragma GCC unroll 16
            for (int j = from; j < to; ++j) add(s, j);
        } else {
            for (int j = from; j < to; ++j) add(s, j);
        }
    };
    Vecs<G> s = zeroVecs<G>();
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
        Vecs<G> t = prod(q + 2);
        add(t, q + 6);
        s = s + t;
        t = prod(q + 1);
        add(t, q + 5);
        Vecs<G> u = prod(q + 3);
        add(u, q + 7);
        t = t + u;
        s = s + t;
        ascending(s, q + 8, k);
    }
    return s;
}

// Blocks of G vectors of outputs from output e on, each window summed by
// blockSum; returns the first output left. The arguments come by value, so
// that the stores into the ring cannot be taken to change them.
template <int G, int CH, RowOrder O, class T, class Q, class K, class Prod, class Finish>
inline int64_t blockRun(const T* base, float* out, int64_t e, int64_t count, Q q, K kw, Prod prod, Finish finish) {
    for (; e + 4 * G <= count; e += 4 * G) {
        const T* p = base + e;
        const Vecs<G> s = blockSum<G>(OrderTag<O>{}, q, kw, [&](int j) {
            Vecs<G> r;
            for (int g = 0; g < G; ++g) r.v[g] = prod(L4{}, p + 4 * g + j * CH, j);
            return r;
        });
        for (int g = 0; g < G; ++g) L4::store(out + e + 4 * g, finish(L4{}, s.v[g]));
    }
    return e;
}

// Outputs of one run through the order of the plan: blocks of G vectors in
// the folded form where blockOrder allows (fold: zeroStartsFold), then four
// at a time, then one at a time. prod(L, p, j) is the rounded product of tap j with the element(s)
// at p; finish(L, s) turns a window sum into the stored value. Unroll: the
// blocks take the common odd widths 7 to 15 as constants (taps from a
// 16-byte boundary where the split depends on it).
template <int CH, bool Unroll = false, class T, class K, class Prod, class Finish>
inline void orderedRun(const T* base, float* out, int64_t count, const RowPlan& plan, K kw, bool fold, Prod&& prod,
                       Finish&& finish) {
    withOrder(plan.order, [&](auto order) {
        const int q = plan.q;
        int64_t e = 0;
        constexpr RowOrder kOrder = decltype(order)::value;
        if constexpr (kOrder != RowOrder::FourLanes) {
            constexpr bool lanes = kOrder == RowOrder::EightLanes;
            // Eight-lane sums keep three partial vectors alive per output
            // vector, the others one.
            constexpr int G = lanes ? 2 : 4;
            // The eight-lane split as a constant, so that the group's taps
            // and samples lie at fixed offsets.
            auto blocks = [&](auto qc) {
                if constexpr (Unroll && std::is_same_v<K, int> && decltype(qc)::value == 0) {
                    withTapCount(kw, [&](auto kc) {
                        if constexpr (kc() == 0) e = blockRun<G, CH, kOrder>(base, out, e, count, qc, kw, prod, finish);
                        else e = blockRun<G, CH, kOrder>(base, out, e, count, qc, kc, prod, finish);
                    });
                } else {
                    e = blockRun<G, CH, kOrder>(base, out, e, count, qc, kw, prod, finish);
                }
            };
            if (blockOrder(plan, kw, fold)) {
                if constexpr (lanes) {
                    // q < 16 / tap bytes.
                    switch (q) {
                        case 0: blocks(std::integral_constant<int, 0>{}); break;
                        case 1: blocks(std::integral_constant<int, 1>{}); break;
                        case 2: blocks(std::integral_constant<int, 2>{}); break;
                        case 3: blocks(std::integral_constant<int, 3>{}); break;
                        case 4: blocks(std::integral_constant<int, 4>{}); break;
                        case 5: blocks(std::integral_constant<int, 5>{}); break;
                        case 6: blocks(std::integral_constant<int, 6>{}); break;
                        case 7: blocks(std::integral_constant<int, 7>{}); break;
                        default: break;
                    }
                } else {
                    blocks(std::integral_constant<int, 0>{});
                }
            }
        }
        for (; e + 4 <= count; e += 4) {
            const T* p = base + e;
            L4::store(out + e, finish(L4{}, rowSum<L4>(order, q, kw, [&](int j) { return prod(L4{}, p + j * CH, j); })));
        }
        for (; e < count; ++e) {
            const T* p = base + e;
            L1::store(out + e, finish(L1{}, rowSum<L1>(order, q, kw, [&](int j) { return prod(L1{}, p + j * CH, j); })));
        }
    });
}

// 16-bit lanes of eight consecutive elements (bytes zero-extended).
template <class T>
inline __m128i loadEight16(const T* p) {
    if constexpr (sizeof(T) == 1)
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
    else return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Sixteen outputs a step of byte windows whose exact sums lie in a range of
// 65536 integers: each sum formed modulo 2^16 in 16-bit lanes, one multiply
// per tap for eight outputs, from the bias that lifts the range's bottom to
// 0 (Biased); the bias comes off after widening. t16[j] holds tap j in every
// lane. Returns the first output left. The arguments come by value, so that
// the stores into the ring cannot be taken to change them.
template <int CH, bool Biased, class K, class Finish>
inline int64_t narrowRun(const uint8_t* base, float* out, int64_t e, int64_t count, const __m128i* t16, K kw,
                         int32_t bias, Finish finish) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias16 = _mm_set1_epi16(int16_t(uint16_t(bias)));
    const __m128i bias32 = _mm_set1_epi32(bias);
    constexpr int kLocal = constantOr<K>(1);
    __m128i t[kLocal];
    if constexpr (!std::is_same_v<K, int>)
        for (int j = 0; j < kLocal; ++j) t[j] = t16[j];
    auto tap = [&](int j) { return std::is_same_v<K, int> ? t16[j] : t[j]; };
    auto widen = [&](float* o, __m128i v) {
        __m128i a = _mm_unpacklo_epi16(v, zero), b = _mm_unpackhi_epi16(v, zero);
        if constexpr (Biased) a = _mm_sub_epi32(a, bias32), b = _mm_sub_epi32(b, bias32);
        L4::store(o, finish(L4{}, _mm_cvtepi32_ps(a)));
        L4::store(o + 4, finish(L4{}, _mm_cvtepi32_ps(b)));
    };
    for (; e + 16 <= count; e += 16) {
        const uint8_t* p = base + e;
        auto bytes = [&](int j) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j * CH)); };
        __m128i x = bytes(0);
        __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), tap(0));
        __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), tap(0));
        auto add = [&](int j) {
            x = bytes(j);
            lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), tap(j)));
            hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), tap(j)));
        };
        if constexpr (std::is_same_v<K, int>) {
            for (int j = 1; j < kw; ++j) add(j);
        } else {
#pragma GCC unroll 16
            for (int j = 1; j < kLocal; ++j) add(j);
        }
        if constexpr (Biased) lo = _mm_add_epi16(lo, bias16), hi = _mm_add_epi16(hi, bias16);
        widen(out + e, lo);
        widen(out + e + 8, hi);
    }
    return e;
}

// Windows of int16 taps over 8- or 16-bit pixels summed exactly in 32-bit
// integers, two taps at a time (pixel pairs times tap pairs), eight outputs a
// step; the sum S is then rounded once to single precision. Used where S
// rounded once is the defined result of the window: where the pass says so,
// or where every partial sum of the pass's own order is an integer below
// 2^24, which that order therefore adds without rounding (exactSumsAgree).
template <int CH, class T, class K, class Finish>
inline void exactRun(const T* base, float* out, int64_t count, const TapTable<int16_t>& taps, K kw,
                     Finish&& finish) {
    const __m128i zero = _mm_setzero_si128();
    // The tap pairs once per run; kernels longer than the table form them
    // as they go.
    constexpr int kPairs = 32;
    __m128i pairs[kPairs];
    const int np = std::min(int(kw) / 2, kPairs);
    for (int i = 0; i < np; ++i) pairs[i] = taps.pair(2 * i);
    auto pairAt = [&](int j) { return j / 2 < kPairs ? pairs[j / 2] : taps.pair(j); };
    // Adds (x0, x1) pixel pairs times tap pair t into two int32 sums.
    auto madd = [](__m128i& lo, __m128i& hi, __m128i x0, __m128i x1, __m128i t) {
        lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(x0, x1), t));
        hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(x0, x1), t));
    };
    auto store = [&](float* o, __m128i lo, __m128i hi) {
        L4::store(o, finish(L4{}, _mm_cvtepi32_ps(lo)));
        L4::store(o + 4, finish(L4{}, _mm_cvtepi32_ps(hi)));
    };
    int64_t e = 0;
    if constexpr (sizeof(T) == 1) {
        // Where every window sum lies in a range of 65536 integers, the sums
        // are formed modulo 2^16 in 16-bit lanes, eight products per
        // multiply, from the bias that lifts the range's bottom to 0; the
        // bias comes off after widening. Sums of bytes times taps lie in
        // [-255 N, 255 P], N and P the sums of the negative and positive taps.
        constexpr int kNarrowTaps = 32;
        int32_t neg = 0, pos = 0;
        for (int j = 0; j < kw && j < kNarrowTaps; ++j) {
            const int32_t t = taps.intTap(j);
            (t < 0 ? neg : pos) += t < 0 ? -t : t;
        }
        if (kw <= kNarrowTaps && 255 * (neg + pos) <= 65535) {
            __m128i t16[kNarrowTaps];
            for (int j = 0; j < kw; ++j) t16[j] = _mm_set1_epi16(int16_t(taps.intTap(j)));
            auto blocks = [&](auto biased) {
                auto run = [&](auto k) {
                    e = narrowRun<CH, decltype(biased)::value>(base, out, e, count, t16, k, 255 * neg, finish);
                };
                // The common odd widths as constants: the taps stay in
                // registers and the loop over them unrolls.
                if constexpr (!std::is_same_v<K, int>) {
                    run(kw);
                } else {
                    withTapCount(kw, [&](auto kc) {
                        if constexpr (kc() == 0) run(kw);
                        else run(kc);
                    });
                }
            };
            if (neg != 0) blocks(std::true_type{});
            else blocks(std::false_type{});
        }
        // Bytes: one 16-byte load per tap serves sixteen outputs.
        for (; e + 16 <= count; e += 16) {
            const T* p = base + e;
            __m128i a0 = zero, a1 = zero, b0 = zero, b1 = zero;
            auto bytes = [&](int j) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j * CH)); };
            int j = 0;
            for (; j + 2 <= kw; j += 2) {
                const __m128i x0 = bytes(j), x1 = bytes(j + 1), t = pairAt(j);
                madd(a0, a1, _mm_unpacklo_epi8(x0, zero), _mm_unpacklo_epi8(x1, zero), t);
                madd(b0, b1, _mm_unpackhi_epi8(x0, zero), _mm_unpackhi_epi8(x1, zero), t);
            }
            if (j < kw) {
                const __m128i x0 = bytes(j), t = taps.template get<L4>(j);
                madd(a0, a1, _mm_unpacklo_epi8(x0, zero), zero, t);
                madd(b0, b1, _mm_unpackhi_epi8(x0, zero), zero, t);
            }
            store(out + e, a0, a1);
            store(out + e + 8, b0, b1);
        }
    }
    for (; e + 8 <= count; e += 8) {
        const T* p = base + e;
        __m128i lo = zero, hi = zero;
        int j = 0;
        for (; j + 2 <= kw; j += 2) madd(lo, hi, loadEight16(p + j * CH), loadEight16(p + (j + 1) * CH), pairAt(j));
        if (j < kw) madd(lo, hi, loadEight16(p + j * CH), zero, taps.template get<L4>(j));
        store(out + e, lo, hi);
    }
    for (; e < count; ++e) {
        const T* p = base + e;
        int32_t s = 0;
        for (int j = 0; j < kw; ++j) s += taps.intTap(j) * int32_t(loadElement(p + j * CH));
        L1::store(out + e, finish(L1{}, float(s)));
    }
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

// ---------------------------------------------------------------------------
// The two kinds of row pass
// ---------------------------------------------------------------------------

// Float taps: each product tap x pixel (the pixel converted to single
// precision, exactly for 16-bit values) rounded once, the products summed in
// the plan's order; no divisor.
template <int CH, class T, class K, class Build>
inline StatusCode floatTapRows(const T* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                               const float* pTaps, K kw, T* pLine, const RowPlan& plan, Build&& build) {
    if (size->height <= 0) return StatusOk;
    const TapTable<float> taps(pTaps, kw);
    auto none = [](auto, auto s) { return s; };
    const bool fold = zeroStartsFold();
    return taps.withLocality(kw, [&](auto local) {
        auto prod = [&](auto l, const T* p, int j) {
            using L = decltype(l);
            return L::mul(taps.template get<L, local()>(j), loadFloats<L>(p));
        };
        return rowPassLoop<CH>(pSrc, srcStep, ppRing, size, kw, pLine, build, [&](const T* base, float* out, int64_t n) {
            orderedRun<CH, true>(base, out, n, plan, kw, fold, prod, none);
        });
    });
}

// int16 taps: each product the exact integer tap x pixel rounded once, the
// products summed in the plan's order (or exactly, where `exact` says that
// gives the same value), the sum multiplied by the single-precision
// reciprocal of the divisor.
template <int CH, class T, class K, class Build>
inline StatusCode intTapRows(const T* pSrc, int64_t srcStep, float* const* ppRing, const ImageSizeL* size,
                             const int16_t* pTaps, K kw, int divisor, T* pLine, const RowPlan& plan, bool exact,
                             Build&& build) {
    if (size->height <= 0) return StatusOk;
    const float inv = 1.0f / float(divisor);
    const bool fold = zeroStartsFold();
    const TapTable<int16_t> taps(pTaps, kw);
    auto scale = [inv](auto l, auto s) {
        using L = decltype(l);
        return L::mul(s, L::set1(inv));
    };
    if (exact)
        return rowPassLoop<CH>(pSrc, srcStep, ppRing, size, kw, pLine, build,
                               [&](const T* base, float* out, int64_t n) { exactRun<CH>(base, out, n, taps, kw, scale); });
    return taps.withLocality(kw, [&](auto local) {
        auto prod = [&](auto l, const T* p, int j) {
            using L = decltype(l);
            // The vector form multiplies 16-bit pairs (pixel, 0) by (tap, 0):
            // exact for every int16 tap and every 8- or 16-bit pixel.
            if constexpr (L::N == 1) return float(taps.intTap(j) * int32_t(loadElement(p)));
            else return _mm_cvtepi32_ps(_mm_madd_epi16(loadInts<L>(p), taps.template get<L, local()>(j)));
        };
        return rowPassLoop<CH>(pSrc, srcStep, ppRing, size, kw, pLine, build, [&](const T* base, float* out, int64_t n) {
            orderedRun<CH>(base, out, n, plan, kw, fold, prod, scale);
        });
    });
}

// The border value(s) of a pass as the edge line reads them: a pointer to one
// value per channel. A one-channel value arrives by value (the low bits of
// an int, or a float); the object holds it for the duration of the call.
template <class T>
class BorderValues {
public:
    explicit BorderValues(const T* perChannel) : p_(perChannel) {}
    template <class V>
        requires std::is_arithmetic_v<V>
    explicit BorderValues(V value) : one_(T(value)), p_(&one_) {}
    BorderValues(const BorderValues&) = delete;
    BorderValues& operator=(const BorderValues&) = delete;
    const T* get() const { return p_; }

private:
    T one_{};
    const T* p_;
};

// The edge line builder of the one- and three-channel passes.
template <int CH, class T>
inline auto edgeLineOf(const ImageSizeL* size, int kw, int border, const T* value) {
    return [=](const T* row, T* line) { return buildEdgeLine<T, CH>(row, line, size->width, kw, border, value); };
}

// ---------------------------------------------------------------------------
// Column pass
// ---------------------------------------------------------------------------

// Sum of one column window: the terms tap_j x ring row (ringStart + j) mod K,
// in two runs (ring rows ringStart .. K - 1, then 0 .. ringStart - 1), each
// through eight partial sums and a descending tail, from s = 0.
template <class L, class Tap>
inline typename L::F columnSum(float* const* ring, int64_t x, int k, int ringStart, Tap&& tap) {
    auto run = [&](typename L::F s, int firstRow, int firstTap, int n) {
        return sumEightPartialsDescending<L>(s, n, [&](int t) {
            return L::mul(tap(L{}, firstTap + t), L::load(ring[firstRow + t] + x));
        });
    };
    const typename L::F s = run(L::zero(), ringStart, 0, k - ringStart);
    return run(s, 0, k - ringStart, ringStart);
}

}  // namespace kbr::sep
