// The row passes of the float one-channel pyramid-down smoothing kernels:
// 3, 5 and any odd number of taps, whole and halving, templates over the
// tier's widest float lanes W (engine_32f.h makes the kernels). The row
// passes pick each column's rule; the column passes are shared with the
// three-channel kernels (filter_32f.h).
//
// Row rules, with m0 = s[i] * c and mj = (s[i - j] + s[i + j]) * tj:
// - 3 taps: m0 + m1 in every column.
// - 5 taps: (m0 + m1) + m2 inside; in the two columns at each end (m0 +
//   m2) + m1.
// - Any size (7 and up): the r columns at each end from the row's edge rows
//   by the partial-sum orders, the left end and the right end of the rows
//   of the first window outer, the right end of every later row inner; the
//   middle from the row itself, in b blocks of four columns ((m1 + m0) + m3)
//   + m2 + mr + .. + m4, with b = floor((w - 2r - max(r, 4)) / 4) + 1 when w
//   >= 2r + max(r, 4), else 0, and the columns left (m1 + m3) + (m0 + m2) +
//   mr + .. + m4.
// Column rules: m0 + m1 (+ m2) for 3 and 5 taps; ((m2 + m3) + m1) + m0 +
// m4 + .. + mr for any size.
#pragma once

#include <algorithm>
#include <cstdint>

#include "pyramid/down/filter_32f.h"

namespace kbr::pyrdown32f::c1 {

using pyrdown32f::Ascending;
using pyrdown32f::centreTerm;
using pyrdown32f::pairTerm;
using pyrdown32f::RowSource;
using pyrdown32f::Taps;

// ---------------------------------------------------------------------------
// 3 taps
// ---------------------------------------------------------------------------

template <class W>
class Rows3 {
public:
    static constexpr int kChannels = 1, kRadius = 1;

    explicit Rows3(const PyramidDownCall<float, float>& call) : taps_(*call.record), width_(call.roi.width) {}

    void operator()(const float* x, float* ring, int, RowPhase) const {
        pyrdown32f::mirroredElement<Ascending, W>(x, 1, width_, ring, 0, taps_, kRadius);
        pyrdown32f::nearSpan<Ascending, kRadius, W>(RowSource{x + 1, 1}, ring + 1, width_ - 2, taps_);
        pyrdown32f::mirroredElement<Ascending, W>(x, 1, width_, ring, width_ - 1, taps_, kRadius);
    }

private:
    Taps taps_;
    int64_t width_;
};

// ---------------------------------------------------------------------------
// 5 taps
// ---------------------------------------------------------------------------

// The two columns at each end: (m0 + m2) + m1.
struct EdgeColumns5 {
    template <class L, class N, class T>
    [[gnu::always_inline]] static typename L::V sum(const N& n, const T& t, int) {
        return L::add(L::add(centreTerm<L>(n, t), pairTerm<L>(n, t, 2)), pairTerm<L>(n, t, 1));
    }
};

template <class W>
class Rows5 {
public:
    static constexpr int kChannels = 1, kRadius = 2;

    explicit Rows5(const PyramidDownCall<float, float>& call) : taps_(*call.record), width_(call.roi.width) {}

    void operator()(const float* x, float* ring, int, RowPhase) const {
        for (int64_t i : {int64_t(0), int64_t(1)}) edge(x, ring, i);
        pyrdown32f::nearSpan<Ascending, kRadius, W>(RowSource{x + 2, 1}, ring + 2, width_ - 4, taps_);
        for (int64_t i : {width_ - 2, width_ - 1}) edge(x, ring, i);
    }

private:
    void edge(const float* x, float* ring, int64_t i) const {
        pyrdown32f::mirroredElement<EdgeColumns5, W>(x, 1, width_, ring, i, taps_, kRadius);
    }

    Taps taps_;
    int64_t width_;
};

// ---------------------------------------------------------------------------
// Halving, 3 and 5 taps: only the kept pixels (0, 2, 4, ...), each by the
// rule its column takes in Rows3 and Rows5, at the row's front
// ---------------------------------------------------------------------------

// The samples around kept pixels 2j, 2j + 2, ... (one a lane of L): the
// even lanes of the row from 2j + d, in the order the wider form's shuffle
// leaves them (evensShuffled, lanes_32f_avx2.h), the same for every
// distance.
template <class L>
struct EvenLanes {
    const float* at;  // pixel 2j

    [[gnu::always_inline]] typename L::V centre() const { return L::evensShuffled(at); }
    [[gnu::always_inline]] typename L::V left(int d) const { return L::evensShuffled(at - d); }
    [[gnu::always_inline]] typename L::V right(int d) const { return L::evensShuffled(at + d); }
};

// The same on four lanes, from registers of the row x[2j - 2 .. 2j + 9]
// shuffled once each: the pair sums of a distance added over whole
// registers, left sample before right in every lane as in pairTerm, then
// their even lanes (distance 2) or odd lanes (distance 1) taken; the centre
// as the even lanes of the row.
template <class L>
struct EvenPairs {
    typename L::V evens, pair1, pair2;

    [[gnu::always_inline]] explicit EvenPairs(const float* at) {
        const auto load = [at](int o) __attribute__((always_inline)) { return L::load(at + o); };
        pair1 = L::pickOdd(L::add(load(-2), load(0)), L::add(load(2), load(4)));
        pair2 = L::pickEven(L::add(load(-2), load(2)), L::add(load(2), load(6)));
        evens = L::pickEven(load(0), load(4));
    }
    [[gnu::always_inline]] typename L::V centre() const { return evens; }
    [[gnu::always_inline]] typename L::V pair(int d) const { return d == 1 ? pair1 : pair2; }
};

// Rows: the whole-row pass whose rules it keeps; EdgeRule the rule of its
// kEdge columns at each end (mirrored), Ascending elsewhere.
template <int R, class EdgeRule, int64_t kEdge, class W>
class KeptRows {
public:
    static constexpr int kChannels = 1, kRadius = R;
    static constexpr bool kKeepsHalf = true;

    explicit KeptRows(const PyramidDownCall<float, float>& call)
        : taps_(*call.record), width_(call.roi.width), kept_(keptPixels(call.roi.width)) {}

    void operator()(const float* x, float* ring, int, RowPhase) const {
        // Kept pixels from `first` on have their window in the row and take
        // Ascending.
        constexpr int64_t first = (R > kEdge ? R + 1 : kEdge + 1) / 2;
        int64_t j = 0;
        for (; j < first && j < kept_; ++j) scalar(x, ring, j);
        const pyrdown32f::NearTaps<R, W> near(taps_);
        const int64_t width = width_;
        // A block of n kept pixels reads x[2j - R .. 2j + 2n - 1 + R] (four
        // lanes: x[2j - 2 .. 2j + 2R + 5]), and its last pixel, 2j + 2n - 2,
        // takes Ascending.
        const auto blocks = [&](auto lanes) __attribute__((always_inline)) {
            using L = decltype(lanes);
            constexpr int64_t n = L::kLanes, reads = n == 4 ? 2 * R + 6 : R + 2 * n;
            const int64_t room = std::min(width - reads, width - 2 * n + 1 - kEdge);  // 2j at most
            if (room < 2 * j) return;
            const int64_t count = (room / 2 - j) / n + 1;
            float* out = ring + j;
            const float* p = x + 2 * j;
            const auto block = [&](int64_t b) __attribute__((always_inline)) {
                if constexpr (n == 4) {
                    L::store(out + n * b, Ascending::sum<L>(EvenPairs<L>(p + 2 * n * b), near, R));
                } else {
                    const typename L::V sum = Ascending::sum<L>(EvenLanes<L>{p + 2 * n * b}, near, R);
                    L::store(out + n * b, L::inOrder(sum));
                }
            };
            // Two blocks a step, so the loop's own instructions count less.
            for (const float* stop = p + 4 * n * (count / 2); p != stop; p += 4 * n, out += 2 * n) {
                block(0);
                block(1);
            }
            if (count % 2 != 0) block(0);
            j += n * count;
        };
        if constexpr (W::kLanes > 4) blocks(W{});
        blocks(typename W::Four{});
        for (; j < kept_; ++j) scalar(x, ring, j);
    }

private:
    void scalar(const float* x, float* ring, int64_t j) const {
        const int64_t p = 2 * j, last = width_ - 1;
        const pyrdown32f::Mirrored n{x, p, 0, 1, last};
        ring[j] = p < kEdge || p > last - kEdge ? EdgeRule::template sum<typename W::One>(n, taps_, R)
                                                 : Ascending::template sum<typename W::One>(n, taps_, R);
    }

    Taps taps_;
    int64_t width_, kept_;
};

// ---------------------------------------------------------------------------
// Any size
// ---------------------------------------------------------------------------

// Blocks of four middle columns: ((m1 + m0) + m3) + m2, then mr .. m4.
struct FourColumnMiddle : pyrdown32f::Inward<FourColumnMiddle, 4> {
    template <class L, class N, class T>
    [[gnu::always_inline]] static typename L::V base(const N& n, const T& t) {
        typename L::V s = L::add(pairTerm<L>(n, t, 1), centreTerm<L>(n, t));
        s = L::add(s, pairTerm<L>(n, t, 3));
        return L::add(s, pairTerm<L>(n, t, 2));
    }
};

// The middle columns after the blocks: (m1 + m3) + (m0 + m2), then mr ..
// m4.
struct OneColumnMiddle : pyrdown32f::Inward<OneColumnMiddle, 4> {
    template <class L, class N, class T>
    [[gnu::always_inline]] static typename L::V base(const N& n, const T& t) {
        return L::add(L::add(pairTerm<L>(n, t, 1), pairTerm<L>(n, t, 3)), L::add(centreTerm<L>(n, t), pairTerm<L>(n, t, 2)));
    }
};

template <class W>
class RowsN {
public:
    static constexpr int kChannels = 1, kRadius = 0;

    explicit RowsN(const PyramidDownCall<float, float>& call)
        : slice_(call.slice()), taps_(*call.record), width_(call.roi.width), r_(call.kSize / 2) {
        const int64_t r = r_, reach = std::max(r, int64_t(4));
        blockColumns_ = width_ >= 2 * r + reach ? 4 * ((width_ - 2 * r - reach) / 4 + 1) : 0;
    }

    // The right end's order depends on the phase: outer for the rows of the
    // first window, inner for every row that enters after it.
    void operator()(const float* x, float* ring, int entry, RowPhase phase) const {
        auto* const left = static_cast<float*>(slice_.leftRows[entry]);
        auto* const right = static_cast<float*>(slice_.rightRows[entry]);
        const int64_t r = r_, middle = width_ - 2 * r;
        fillEdgeRows<kChannels>(x, width_, r_, left, right);
        pyrdown32f::ruleSpan<pyrdown32f::OuterPartials, W>(RowSource{left + r, 1}, ring, r, taps_, r_);
        pyrdown32f::chainedSpan<FourColumnMiddle, W>(RowSource{x + r, 1}, ring + r, blockColumns_, taps_, r_);
        const int64_t singles = r + blockColumns_;
        pyrdown32f::chainedSpan<OneColumnMiddle, W>(RowSource{x + singles, 1}, ring + singles, middle - blockColumns_,
                                                 taps_, r_);
        const RowSource rightEnd{right + r, 1};
        if (phase == RowPhase::Top)
            pyrdown32f::ruleSpan<pyrdown32f::OuterPartials, W>(rightEnd, ring + width_ - r, r, taps_, r_);
        else pyrdown32f::ruleSpan<pyrdown32f::InnerPartials, W>(rightEnd, ring + width_ - r, r, taps_, r_);
    }

private:
    const PyramidDownKernelRecord& slice_;
    Taps taps_;
    int64_t width_;
    int r_;
    int64_t blockColumns_;
};

}  // namespace kbr::pyrdown32f::c1
