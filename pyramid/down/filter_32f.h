// The float pyramid-down smoothing kernels, one and three channels: what
// their passes share.
//
// Every output is a fixed sequence of single-precision operations over the
// centre product c * x and the pair products tj * (left + right): each
// product rounded before it is added, no fused multiply-add, in the
// caller's MXCSR mode (rounding, flush-to-zero, denormals-are-zero; never
// changed). The kernels differ in which sequence, or rule, each element of
// a row takes, by its place in the row and, for the any-size kernels, by
// the phase in which the row entered the window; the rules give different
// last bits, so each is kept exactly.
//
// A rule is written once, over lanes::Float1 and lanes::Float4 and over a
// neighbourhood that hands it the centre and the samples d places to either
// side: a vector block, a scalar element and a mirrored edge element give
// the same bits whenever they take the same rule, and a row may be split
// anywhere between them.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "core/element.h"
#include "filter/derivative/lanes.h"
#include "pyramid/down/driver.h"
#include "pyramid/down/kernels.h"

namespace kbr::pyrdown32f {

using lanes::Float1;
using lanes::Float4;

// ---------------------------------------------------------------------------
// Taps and neighbourhoods
// ---------------------------------------------------------------------------

// The record's taps as they are: group j holds four copies of the tap at
// distance j (0 the centre).
class Taps {
public:
    explicit Taps(const PyramidDownKernelRecord& record) : groups_(static_cast<const float*>(record.tapVectors)) {}

    // tap j * x, on one lane or four.
    template <class L>
    typename L::V times(int j, typename L::V x) const {
        if constexpr (L::kLanes == 1) return groups_[4 * j] * x;
        else return _mm_mul_ps(_mm_loadu_ps(groups_ + 4 * j), x);
    }

private:
    const float* groups_;
};

template <class L>
typename L::V positiveZero() {
    if constexpr (L::kLanes == 1) return 0.0f;
    else return _mm_setzero_ps();
}

// Samples of one array whose neighbours at distance d lie stride * d
// elements away: a row's interior, an edge row.
template <class L>
struct Strided {
    const float* at;
    int64_t stride;

    typename L::V centre() const { return L::load(at); }
    typename L::V left(int d) const { return L::load(at - stride * d); }
    typename L::V right(int d) const { return L::load(at + stride * d); }
};

// Element e of the ring rows of the window: window[r + d] lies d rows
// below, window[r - d] d rows above.
template <class L>
struct RingColumn {
    RingWindow<float> window;
    int r;
    int64_t e;

    typename L::V centre() const { return L::load(window[r] + e); }
    typename L::V left(int d) const { return L::load(window[r - d] + e); }
    typename L::V right(int d) const { return L::load(window[r + d] + e); }
};

// One element near the ends of a row of `channels` interleaved channels:
// pixel -d stands for pixel d, pixel last + d for pixel last - d.
struct Mirrored {
    const float* row;
    int64_t pixel, channel, channels, last;

    float at(int64_t p) const {
        if (p < 0) p = -p;
        if (p > last) p = 2 * last - p;
        return loadElement(row + p * channels + channel);
    }
    float centre() const { return at(pixel); }
    float left(int d) const { return at(pixel - d); }
    float right(int d) const { return at(pixel + d); }
};

// ---------------------------------------------------------------------------
// The terms and the rules the kernels share
// ---------------------------------------------------------------------------

// c * x.
template <class L, class N>
typename L::V centreTerm(const N& n, const Taps& t) {
    return t.times<L>(0, n.centre());
}
// td * (left + right): the pair summed first.
template <class L, class N>
typename L::V pairTerm(const N& n, const Taps& t, int d) {
    return t.times<L>(d, L::add(n.left(d), n.right(d)));
}

// The centre term, then the pairs from distance 1 outward.
struct Ascending {
    template <class L, class N>
    static typename L::V sum(const N& n, const Taps& t, int r) {
        typename L::V s = centreTerm<L>(n, t);
        for (int d = 1; d <= r; ++d) s = L::add(s, pairTerm<L>(n, t, d));
        return s;
    }
};

// The centre term, then the pairs from distance r inward.
struct Descending {
    template <class L, class N>
    static typename L::V sum(const N& n, const Taps& t, int r) {
        typename L::V s = centreTerm<L>(n, t);
        for (int d = r; d >= 1; --d) s = L::add(s, pairTerm<L>(n, t, d));
        return s;
    }
};

// Eight partial sums, the first from the centre term, the other seven from
// +0 (a -0 term added to them gives +0); partial u adds the pair of
// distance distance(g, u) for each group g of eight in turn; then the eight
// are added in order.
template <class L, class N, class Distance>
typename L::V partialSums(const N& n, const Taps& t, int groups, const Distance& distance) {
    typename L::V a[8];
    a[0] = centreTerm<L>(n, t);
    for (int u = 1; u < 8; ++u) a[u] = positiveZero<L>();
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
    template <class L, class N>
    static typename L::V sum(const N& n, const Taps& t, int r) {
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
    template <class L, class N>
    static typename L::V sum(const N& n, const Taps& t, int r) {
        const int groups = r / 8;
        typename L::V s = groups > 0 ? partialSums<L>(n, t, groups, [r](int g, int u) { return r - 8 * g - u; })
                                     : centreTerm<L>(n, t);
        for (int d = 1; d <= r - 8 * groups; ++d) s = L::add(s, pairTerm<L>(n, t, d));
        return s;
    }
};

// The column order of the any-size kernels: ((t2 Q2 + t3 Q3) + t1 Q1) +
// c F0, then the pairs from distance 4 outward.
struct AnySizeColumns {
    template <class L, class N>
    static typename L::V sum(const N& n, const Taps& t, int r) {
        typename L::V s = L::add(L::add(pairTerm<L>(n, t, 2), pairTerm<L>(n, t, 3)), pairTerm<L>(n, t, 1));
        s = L::add(s, centreTerm<L>(n, t));
        for (int d = 4; d <= r; ++d) s = L::add(s, pairTerm<L>(n, t, d));
        return s;
    }
};

// ---------------------------------------------------------------------------
// Spans of a row
// ---------------------------------------------------------------------------

// f(Float4{}, e) for blocks of four covering [begin, end), the last one
// overlapping the one before where the span is not a multiple of four (it
// stores the same values again); f(Float1{}, e) for each element of a span
// shorter than four. Nothing outside the span is read for it or written.
template <class F>
void forBlocks(int64_t begin, int64_t end, const F& f) {
    if (end - begin < 4) {
        for (int64_t e = begin; e < end; ++e) f(Float1{}, e);
        return;
    }
    int64_t e = begin;
    for (; e + 4 <= end; e += 4) f(Float4{}, e);
    if (e < end) f(Float4{}, end - 4);
}

// out[i] = Rule over the neighbourhood of centres[i], i = 0 .. count - 1,
// all of whose samples lie in the same array, stride elements apart.
template <class Rule>
void ruleSpan(const float* centres, int64_t stride, float* out, int64_t count, const Taps& t, int r) {
    forBlocks(0, count, [&](auto lanes, int64_t i) {
        using L = decltype(lanes);
        L::store(out + i, Rule::template sum<L>(Strided<L>{centres + i, stride}, t, r));
    });
}

// out[e] = Rule over element e of a row of `width` pixels, its neighbours
// mirrored.
template <class Rule>
void mirroredElement(const float* row, int64_t channels, int64_t width, float* out, int64_t e, const Taps& t, int r) {
    out[e] = Rule::template sum<Float1>(Mirrored{row, e / channels, e % channels, channels, width - 1}, t, r);
}

// The mirrored ends of a row, 3r pixels each, for the any-size kernels'
// edge columns: the left edge row holds pixels r .. 1, then 0 .. 2r - 1;
// the right one pixels w - 2r .. w - 1, then w - 2 .. w - 1 - r. Pixel i of
// the row stands at left position i + r, and at right position
// i - w + 2r.
template <int C>
void fillEdgeRows(const float* row, int64_t width, int r, float* left, float* right) {
    const int64_t last = width - 1;
    for (int64_t p = 0; p < 3 * int64_t(r); ++p) {
        const int64_t fromLeft = p < r ? r - p : p - r;
        int64_t fromRight = width - 2 * int64_t(r) + p;
        if (fromRight > last) fromRight = 2 * last - fromRight;
        for (int c = 0; c < C; ++c) {
            left[p * C + c] = loadElement(row + fromLeft * C + c);
            right[p * C + c] = loadElement(row + fromRight * C + c);
        }
    }
}

// ---------------------------------------------------------------------------
// The kernel: a row pass and the column rule on the row driver
// ---------------------------------------------------------------------------

// Rows: the row pass, with kChannels, kRadius (0: the call's) and
//   Rows(const PyramidDownCall<float, float>&);
//   void operator()(const float* x, float* ring, int entry, RowPhase) const;
// ColumnRule: the rule of every buffer element over the window's ring rows.
template <class Rows, class ColumnRule>
class Kernel {
public:
    using Src = float;
    using Out = float;
    using Ring = float;

    explicit Kernel(const PyramidDownCall<float, float>& call)
        : call_(call),
          rows_(call),
          taps_(*call.record),
          r_(Rows::kRadius > 0 ? Rows::kRadius : call.kSize / 2),
          n_(int64_t(Rows::kChannels) * call.roi.width) {}

    void row(const float* x, float* ring, int entry, RowPhase phase) const { rows_(x, ring, entry, phase); }

    void column(RingWindow<float> window, int y) const {
        float* const dst = call_.bufferRow(y);
        const int r = Rows::kRadius > 0 ? Rows::kRadius : r_;
        forBlocks(0, n_, [&](auto lanes, int64_t e) {
            using L = decltype(lanes);
            L::store(dst + e, ColumnRule::template sum<L>(RingColumn<L>{window, r, e}, taps_, r));
        });
    }

private:
    PyramidDownCall<float, float> call_;
    Rows rows_;
    Taps taps_;
    int r_;
    int64_t n_;
};

}  // namespace kbr::pyrdown32f
