// The row passes of the float three-channel pyramid-down smoothing
// kernels: 3, 5 and any odd number of taps, whole and halving, templates
// over the tier's widest float lanes W (engine_32f.h makes the kernels). A
// row is n = 3w interleaved elements; element e meets the elements e - 3d
// and e + 3d of its own channel, mirrored by whole pixels. The row passes
// pick each element's rule; the column passes are shared with the
// one-channel kernels (filter_32f.h).
//
// Row rules, with m0 = x[e] * c and md = (x[e - 3d] + x[e + 3d]) * td:
// - 3 taps: from width 9, elements 4 .. 12m + 3 (m = floor((n - 10) / 12))
//   add the neighbours' products one at a time, ((m0 + x[e - 3] t1) +
//   x[e + 3] t1); every other element m0 + m1.
// - 5 taps: (m1 + m2) + m0; from width 7 the three elements of pixel 1
//   take (m0 + m1) + m2 instead.
// - Any size (7 and up): the first r pixels from the row's left edge row,
//   descending (m0, then mr .. m1); the last r pixels from its right edge
//   row, ascending (m0, then m1 .. mr) for the rows that enter in the steady
//   phase and descending for those of the first window and of the bottom
//   mirror. In between, from width 3r + 1, elements 3r .. 3(w - r - 1) take
//   ((m1 + m2) + m0), then mr .. m3; the other middle elements the inner
//   partial sums (from 8 pairs on, eight sums over distances 1 .. 8G, then
//   the rest from r inward; below that, descending).
// Column rules: m0 + m1 (+ m2) for 3 and 5 taps; ((m2 + m3) + m1) + m0 +
// m4 + .. + mr for any size.
#pragma once

#include <algorithm>
#include <cstdint>

#include "pyramid/down/filter_32f.h"

namespace kbr::pyrdown32f::c3 {

using pyrdown32f::Ascending;
using pyrdown32f::centreTerm;
using pyrdown32f::Descending;
using pyrdown32f::pairTerm;
using pyrdown32f::RowSource;
using pyrdown32f::Taps;

// ---------------------------------------------------------------------------
// 3 taps
// ---------------------------------------------------------------------------

// ((m0 + x[e - 3] t1) + x[e + 3] t1): the neighbours' products one at a
// time instead of their pair's.
struct ThreeProducts {
    template <class L, class N, class T>
    [[gnu::always_inline]] static typename L::V sum(const N& n, const T& t, int) {
        return L::add(L::add(centreTerm<L>(n, t), t.template times<L>(1, n.left(1))), t.template times<L>(1, n.right(1)));
    }
};

template <class W>
class Rows3 {
public:
    static constexpr int kChannels = 3, kRadius = 1;

    explicit Rows3(const PyramidDownCall<float, float>& call)
        : taps_(*call.record), width_(call.roi.width), n_(kChannels * width_) {
        threeProducts_ = width_ >= 9 ? 12 * ((n_ - 10) / 12) : 0;
    }

    // Pixel 0 and element 3 by the pair rule, elements 4 .. 3 + threeProducts_
    // by the three-product one, the rest by the pair rule, the last pixel
    // mirrored.
    void operator()(const float* x, float* ring, int, RowPhase) const {
        for (int64_t e = 0; e < 4; ++e)
            pyrdown32f::mirroredElement<Ascending, W>(x, kChannels, width_, ring, e, taps_, kRadius);
        pyrdown32f::nearSpan<ThreeProducts, kRadius, W>(RowSource{x + 4, kChannels}, ring + 4, threeProducts_, taps_);
        const int64_t pairs = 4 + threeProducts_, lastPixel = n_ - kChannels;
        pyrdown32f::nearSpan<Ascending, kRadius, W>(RowSource{x + pairs, kChannels}, ring + pairs, lastPixel - pairs, taps_);
        for (int64_t e = lastPixel; e < n_; ++e)
            pyrdown32f::mirroredElement<Ascending, W>(x, kChannels, width_, ring, e, taps_, kRadius);
    }

private:
    Taps taps_;
    int64_t width_, n_, threeProducts_;
};

// ---------------------------------------------------------------------------
// 5 taps
// ---------------------------------------------------------------------------

// (m1 + m2) + m0: the centre last.
struct PairsFirst5 {
    template <class L, class N, class T>
    [[gnu::always_inline]] static typename L::V sum(const N& n, const T& t, int) {
        return L::add(L::add(pairTerm<L>(n, t, 1), pairTerm<L>(n, t, 2)), centreTerm<L>(n, t));
    }
};

template <class W>
class Rows5 {
public:
    static constexpr int kChannels = 3, kRadius = 2;

    explicit Rows5(const PyramidDownCall<float, float>& call)
        : taps_(*call.record), width_(call.roi.width), n_(kChannels * width_), pixelOneCentreFirst_(width_ >= 7) {}

    void operator()(const float* x, float* ring, int, RowPhase) const {
        const int64_t edge = 2 * kChannels;
        for (int64_t e = 0; e < edge; ++e) {
            if (pixelOneCentreFirst_ && e >= kChannels)
                pyrdown32f::mirroredElement<Ascending, W>(x, kChannels, width_, ring, e, taps_, kRadius);
            else pyrdown32f::mirroredElement<PairsFirst5, W>(x, kChannels, width_, ring, e, taps_, kRadius);
        }
        pyrdown32f::nearSpan<PairsFirst5, kRadius, W>(RowSource{x + edge, kChannels}, ring + edge, n_ - 2 * edge, taps_);
        for (int64_t e = n_ - edge; e < n_; ++e)
            pyrdown32f::mirroredElement<PairsFirst5, W>(x, kChannels, width_, ring, e, taps_, kRadius);
    }

private:
    Taps taps_;
    int64_t width_, n_;
    bool pixelOneCentreFirst_;
};

// ---------------------------------------------------------------------------
// Halving, 3 and 5 taps: only the kept pixels (0, 2, 4, ...), each by the
// rule its elements take in Rows3 and Rows5, at the row's front
// ---------------------------------------------------------------------------

// The kept pixels' rules: Rows5 gives every element of a kept pixel
// PairsFirst5 (pixel 1, the one that may differ, is never kept); Rows3
// gives kept pixels 1 .. threeProducts / 6 ThreeProducts (their elements lie
// in 4 .. 3 + threeProducts, a multiple of 12) and the others Ascending.
struct KeptRules5 {
    using Inner = PairsFirst5;
    using Outer = PairsFirst5;
    [[gnu::always_inline]] static bool inner(int64_t, int64_t) { return true; }
    // The end of the kept pixels from 1 on that take Inner.
    static int64_t innerEnd(int64_t width) { return keptPixels(width); }
};
struct KeptRules3 {
    using Inner = ThreeProducts;
    using Outer = Ascending;
    [[gnu::always_inline]] static bool inner(int64_t j, int64_t width) { return j >= 1 && j < innerEnd(width); }
    static int64_t innerEnd(int64_t width) {
        const int64_t threeProducts = width >= 9 ? 12 * ((3 * width - 10) / 12) : 0;
        return threeProducts / 6 + 1;
    }
};

// The samples around a kept pixel as a rule sees them, held in registers:
// the pixel's own four (its three and the next pixel's first), the odd
// pixels beside it (distance 1) and the kept pixels beside it (distance 2).
template <class L>
struct Groups {
    typename L::V centreGroup, oddLeft, oddRight, evenLeft, evenRight;

    [[gnu::always_inline]] typename L::V centre() const { return centreGroup; }
    [[gnu::always_inline]] typename L::V left(int d) const { return d == 1 ? oddLeft : evenLeft; }
    [[gnu::always_inline]] typename L::V right(int d) const { return d == 1 ? oddRight : evenRight; }
};

template <int R, class Rules, class W>
class KeptRows {
    static_assert(R == 1 || R == 2);
    using Four = typename W::Four;

public:
    static constexpr int kChannels = 3, kRadius = R;
    static constexpr bool kKeepsHalf = true;

    explicit KeptRows(const PyramidDownCall<float, float>& call)
        : taps_(*call.record), width_(call.roi.width), kept_(keptPixels(call.roi.width)) {
        // Kept pixels from `first` to `last` have the groups of four at
        // distance 2 in the row (also for R 1, which reads them to pass
        // them on).
        const int64_t first = (R + 1) / 2, last = width_ >= 4 ? (width_ - 4) / 2 : -1;
        blocksBegin_ = first;
        blocksEnd_ = std::max(first, std::min(kept_, last + 1));
        innerEnd_ = std::max(first, std::min(blocksEnd_, Rules::innerEnd(width_)));
    }

    // A kept pixel's three elements and the next pixel's first in four
    // lanes; the next store rewrites the fourth, or it falls behind the kept
    // elements in the ring row's room. Each group of four samples is loaded
    // once and passed on to the pixels after it.
    void operator()(const float* x, float* ring, int, RowPhase) const {
        int64_t j = 0;
        for (; j < blocksBegin_ && j < kept_; ++j) scalar(x, ring, j);
        if (j < blocksEnd_) {
            const pyrdown32f::NearTaps<R, Four> near(taps_);
            const float* p = x + 6 * j;
            float* out = ring + 3 * j;
            Groups<Four> g{Four::load(p), Four::load(p - 3), {}, Four::load(p - 6), {}};
            // Pixels j .. j + count - 1 by Rule, three a step.
            const auto run = [&](auto rule, int64_t count) __attribute__((always_inline)) {
                using Rule = decltype(rule);
                const auto pixel = [&](int64_t i) __attribute__((always_inline)) {
                    g.oddRight = Four::load(p + 6 * i + 3);
                    g.evenRight = Four::load(p + 6 * i + 6);
                    Four::store(out + 3 * i, Rule::template sum<Four>(g, near, R));
                    g = Groups<Four>{g.evenRight, g.oddRight, {}, g.centreGroup, {}};
                };
                for (const float* stop = p + 18 * (count / 3); p != stop; p += 18, out += 9) {
                    pixel(0);
                    pixel(1);
                    pixel(2);
                }
                for (int64_t i = 0; i < count % 3; ++i, p += 6, out += 3) pixel(0);
            };
            run(typename Rules::Inner{}, innerEnd_ - j);
            run(typename Rules::Outer{}, blocksEnd_ - innerEnd_);
            j = blocksEnd_;
        }
        for (; j < kept_; ++j) scalar(x, ring, j);
    }

private:
    void scalar(const float* x, float* ring, int64_t j) const {
        for (int64_t c = 0; c < kChannels; ++c) {
            const pyrdown32f::Mirrored n{x, 2 * j, c, kChannels, width_ - 1};
            ring[3 * j + c] = Rules::inner(j, width_) ? Rules::Inner::template sum<typename W::One>(n, taps_, R)
                                                      : Rules::Outer::template sum<typename W::One>(n, taps_, R);
        }
    }

    Taps taps_;
    int64_t width_, kept_, blocksBegin_, blocksEnd_, innerEnd_;
};

// ---------------------------------------------------------------------------
// Any size
// ---------------------------------------------------------------------------

// ((m1 + m2) + m0), then mr .. m3.
struct NearPairsFirst : pyrdown32f::Inward<NearPairsFirst, 3> {
    template <class L, class N, class T>
    [[gnu::always_inline]] static typename L::V base(const N& n, const T& t) {
        return L::add(L::add(pairTerm<L>(n, t, 1), pairTerm<L>(n, t, 2)), centreTerm<L>(n, t));
    }
};

template <class W>
class RowsN {
public:
    static constexpr int kChannels = 3, kRadius = 0;

    explicit RowsN(const PyramidDownCall<float, float>& call)
        : slice_(call.slice()), taps_(*call.record), width_(call.roi.width), n_(kChannels * width_), r_(call.kSize / 2) {
        const int64_t r = r_;
        nearPairsEnd_ = width_ >= 3 * r + 1 ? kChannels * (width_ - r - 1) + 1 : kChannels * r;
    }

    // The right end's order depends on the phase: ascending for the rows that
    // enter in the steady phase, descending for those of the first window
    // and the bottom mirrors.
    void operator()(const float* x, float* ring, int entry, RowPhase phase) const {
        auto* const left = static_cast<float*>(slice_.leftRows[entry]);
        auto* const right = static_cast<float*>(slice_.rightRows[entry]);
        const int64_t edge = kChannels * int64_t(r_);
        fillEdgeRows<kChannels>(x, width_, r_, left, right);
        pyrdown32f::chainedSpan<Descending, W>(RowSource{left + edge, kChannels}, ring, edge, taps_, r_);
        pyrdown32f::chainedSpan<NearPairsFirst, W>(RowSource{x + edge, kChannels}, ring + edge, nearPairsEnd_ - edge, taps_,
                                                r_);
        pyrdown32f::ruleSpan<pyrdown32f::InnerPartials, W>(RowSource{x + nearPairsEnd_, kChannels}, ring + nearPairsEnd_,
                                                        n_ - edge - nearPairsEnd_, taps_, r_);
        const RowSource rightEnd{right + edge, kChannels};
        if (phase == RowPhase::Steady) pyrdown32f::chainedSpan<Ascending, W>(rightEnd, ring + n_ - edge, edge, taps_, r_);
        else pyrdown32f::chainedSpan<Descending, W>(rightEnd, ring + n_ - edge, edge, taps_, r_);
    }

private:
    const PyramidDownKernelRecord& slice_;
    Taps taps_;
    int64_t width_, n_;
    int r_;
    int64_t nearPairsEnd_;  // the end of the elements of ((m1 + m2) + m0) .. m3
};

}  // namespace kbr::pyrdown32f::c3
