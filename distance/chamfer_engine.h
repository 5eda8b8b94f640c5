// The scalar rules of the chamfer distance transforms, written once for the
// integer results (8u, 16u: sums in 64 bits, capped at the type's largest
// value) and the float results (one single-precision addition per
// candidate, capped at FLT_MAX): neighbourhoods of weighted steps, the
// forward and backward spans of a row, the relaxation of the bottom strip
// and the procedure for images narrower or lower than 4 pixels. The
// transforms of chamfer_int.cpp and chamfer_32f.cpp compose them with their
// kernels.
//
// 16-bit and float destinations may start at any byte: pixels are read and
// written as single elements (core/element.h).
//
// A candidate is a neighbour's current value plus the step's weight;
// neighbours outside the image are left out. A forward pixel gets 0 where
// its source byte is 0, else the minimum of the cap and its candidates. A
// backward pixel above the skip threshold takes the minimum of its value
// and its candidates (no candidate is below the threshold, so the skip
// changes nothing).
#pragma once

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "core/element.h"
#include "kbrcv/types.h"

namespace kbr {
namespace chamfer {

// ---------------------------------------------------------------------------
// Arithmetic of a result type
// ---------------------------------------------------------------------------

// Integer results: weights and sums in 64 bits, so no positive 32-bit weight
// (nor a derived one such as 2b or c + a1) wraps; a sum above the cap counts
// as the cap.
template <class T>
struct IntegerArith {
    using Pixel = T;
    using Weight = int64_t;
    using Sum = int64_t;
    static constexpr Sum kCap = std::numeric_limits<T>::max();
    static Sum add(Pixel v, Weight w) { return Sum(v) + w; }
    static Weight twice(Weight w) { return 2 * w; }
    static Weight thrice(Weight w) { return 3 * w; }
    static Weight plus(Weight x, Weight y) { return x + y; }
};

// Float results: every sum one single-precision addition in the caller's
// rounding mode; the cap is the largest finite float.
struct FloatArith {
    using Pixel = float;
    using Weight = float;
    using Sum = float;
    static constexpr Sum kCap = FLT_MAX;
    static Sum add(Pixel v, Weight w) { return v + w; }
    static Weight twice(Weight w) { return w + w; }
    static Weight thrice(Weight w) { return 3.0f * w; }
    static Weight plus(Weight x, Weight y) { return x + y; }
};

template <class V>
V lower(V a, V b) {
    return b < a ? b : a;
}

// ---------------------------------------------------------------------------
// Images and neighbourhoods
// ---------------------------------------------------------------------------

template <class A>
struct Raster {
    using P = typename A::Pixel;
    const uint8_t* src;
    int64_t srcStep;
    uint8_t* dst;
    int64_t dstStep;
    int64_t w, h;

    const uint8_t* s(int64_t y) const { return src + y * srcStep; }
    P* d(int64_t y) const { return reinterpret_cast<P*>(dst + y * dstStep); }
    P get(int64_t x, int64_t y) const { return loadElement(d(y) + x); }
    void put(int64_t x, int64_t y, P v) const { storeElement(d(y) + x, v); }
    bool inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    int64_t stride() const { return dstStep / int64_t(sizeof(P)); }
};

// One weighted step from the neighbour at (dx, dy). A `diagonal` step of an
// irregular 5x5 mask costs the neighbourhood's `corner` weight (b1) where
// neither knight pair that could replace it lies inside the image.
template <class W>
struct Tap {
    int dx = 0, dy = 0;
    W w{};
    bool diagonal = false;
    int64_t offset = 0;  // elements from the pixel, for interior pixels
};

template <class A>
struct Neighbourhood {
    using W = typename A::Weight;
    static constexpr int kMaxTaps = 12;
    Tap<W> tap[kMaxTaps];
    int n = 0;
    W corner{};
    // How far the steps reach on each side.
    int left = 0, right = 0, up = 0, down = 0;

    void add(int dx, int dy, W w, bool diagonal = false) {
        tap[n++] = {dx, dy, w, diagonal, 0};
        left = std::max(left, -dx);
        right = std::max(right, dx);
        up = std::max(up, -dy);
        down = std::max(down, dy);
    }
    void place(int64_t stride) {
        for (int i = 0; i < n; ++i) tap[i].offset = tap[i].dx + tap[i].dy * stride;
    }
};

// The diagonal step from P = (px, py) by (sx, sy) can be taken as two knight
// steps through P + (2sx, -sy) or P + (-sx, 2sy) where one of them exists.
template <class A>
bool knightPairInside(const Raster<A>& r, int64_t px, int64_t py, int sx, int sy) {
    return r.inside(px + 2 * sx, py - sy) || r.inside(px - sx, py + 2 * sy);
}

// min(start, candidates of (x, y)), steps outside the image left out.
template <class A>
typename A::Sum reach(const Raster<A>& r, int64_t x, int64_t y, const Neighbourhood<A>& nb, typename A::Sum start) {
    typename A::Sum m = start;
    for (int i = 0; i < nb.n; ++i) {
        const auto& t = nb.tap[i];
        const int64_t nx = x + t.dx, ny = y + t.dy;
        if (!r.inside(nx, ny)) continue;
        const auto w = t.diagonal && !knightPairInside(r, nx, ny, -t.dx, -t.dy) ? nb.corner : t.w;
        m = lower(m, A::add(r.get(nx, ny), w));
    }
    return m;
}

// The same for a pixel whose every step lies inside (there a diagonal step
// always has a knight pair): N taps at their element offsets. With Carry the
// first tap is the pixel just computed, passed in `near` rather than read
// back from memory.
template <class A, int N, bool Carry>
typename A::Sum reachInside(const typename A::Pixel* p, const Tap<typename A::Weight>* taps, typename A::Sum start,
                            typename A::Pixel near) {
    typename A::Sum m = start;
    if constexpr (Carry) m = lower(m, A::add(near, taps[0].w));
    for (int i = Carry ? 1 : 0; i < N; ++i) m = lower(m, A::add(loadElement(p + taps[i].offset), taps[i].w));
    return m;
}

template <class A>
bool rowInside(const Raster<A>& r, const Neighbourhood<A>& nb, int64_t y) {
    return y - nb.up >= 0 && y + nb.down < r.h;
}

// Runs over [x0, x1) left to right (or right to left): edge(x) for pixels
// with a step outside the image, inner(from, to) for the run [from, to)
// whose every step lies inside.
template <bool LeftToRight, class A, class Edge, class Inner>
void overColumns(const Raster<A>& r, const Neighbourhood<A>& nb, int64_t y, int64_t x0, int64_t x1, Edge&& edge,
                 Inner&& inner) {
    const bool rowIn = rowInside(r, nb, y);
    const int64_t in0 = rowIn ? std::clamp<int64_t>(nb.left, x0, x1) : x1;
    const int64_t in1 = rowIn ? std::clamp<int64_t>(r.w - nb.right, in0, x1) : x1;
    if constexpr (LeftToRight) {
        for (int64_t x = x0; x < in0; ++x) edge(x);
        if (in0 < in1) inner(in0, in1);
        for (int64_t x = in1; x < x1; ++x) edge(x);
    } else {
        for (int64_t x = x1 - 1; x >= in1; --x) edge(x);
        if (in0 < in1) inner(in0, in1);
        for (int64_t x = in0 - 1; x >= x0; --x) edge(x);
    }
}

// True when the neighbourhood's first step comes from the pixel before in
// the scan (left for dir 1, right for dir -1): the spans carry it.
template <class A>
bool carriesNeighbour(const Neighbourhood<A>& nb, int dir) {
    return nb.n > 0 && nb.tap[0].dx == -dir && nb.tap[0].dy == 0;
}

template <class A, int N, bool Carry>
void forwardSpanN(const Raster<A>& r, const Neighbourhood<A>& nb, int64_t y, int64_t x0, int64_t x1) {
    using P = typename A::Pixel;
    const uint8_t* s = r.s(y);
    P* d = r.d(y);
    overColumns<true>(
        r, nb, y, x0, x1,
        [&](int64_t x) { storeElement(d + x, s[x] == 0 ? P(0) : P(reach(r, x, y, nb, A::kCap))); },
        [&](int64_t from, int64_t to) {
            P near = Carry ? loadElement(d + from - 1) : P(0);
            for (int64_t x = from; x < to; ++x) {
                near = s[x] == 0 ? P(0) : P(reachInside<A, N, Carry>(d + x, nb.tap, A::kCap, near));
                storeElement(d + x, near);
            }
        });
}

template <class A, int N, bool Carry>
void backwardSpanN(const Raster<A>& r, const Neighbourhood<A>& nb, int64_t y, int64_t x0, int64_t x1,
                   typename A::Weight skip) {
    using P = typename A::Pixel;
    P* d = r.d(y);
    overColumns<false>(
        r, nb, y, x0, x1,
        [&](int64_t x) {
            const P v = loadElement(d + x);
            if (v > skip) storeElement(d + x, P(reach(r, x, y, nb, v)));
        },
        [&](int64_t from, int64_t to) {
            P near = Carry ? loadElement(d + to) : P(0);
            for (int64_t x = to - 1; x >= from; --x) {
                P v = loadElement(d + x);
                if (v > skip) {
                    v = P(reachInside<A, N, Carry>(d + x, nb.tap, v, near));
                    storeElement(d + x, v);
                }
                near = v;
            }
        });
}

// Calls f with the neighbourhood's tap count (1 to 12) as a constant.
template <class A, class F, int N = 1>
void withTapCount(const Neighbourhood<A>& nb, F&& f) {
    if constexpr (N < Neighbourhood<A>::kMaxTaps) {
        if (nb.n != N) return withTapCount<A, F, N + 1>(nb, static_cast<F&&>(f));
    }
    f(std::integral_constant<int, N>{});
}

// Forward pass over columns [x0, x1) of row y, left to right.
template <class A>
void forwardSpan(const Raster<A>& r, const Neighbourhood<A>& nb, int64_t y, int64_t x0, int64_t x1) {
    withTapCount(nb, [&](auto n) {
        if (carriesNeighbour(nb, 1)) forwardSpanN<A, decltype(n)::value, true>(r, nb, y, x0, x1);
        else forwardSpanN<A, decltype(n)::value, false>(r, nb, y, x0, x1);
    });
}

// Backward pass over columns [x0, x1) of row y, right to left; pixels at or
// below `skip` keep their values.
template <class A>
void backwardSpan(const Raster<A>& r, const Neighbourhood<A>& nb, int64_t y, int64_t x0, int64_t x1,
                  typename A::Weight skip) {
    withTapCount(nb, [&](auto n) {
        if (carriesNeighbour(nb, -1)) backwardSpanN<A, decltype(n)::value, true>(r, nb, y, x0, x1, skip);
        else backwardSpanN<A, decltype(n)::value, false>(r, nb, y, x0, x1, skip);
    });
}

// Lowers pixel (x, y) to its best candidate; true when it fell.
template <class A>
bool relax(const Raster<A>& r, const Neighbourhood<A>& nb, int64_t x, int64_t y) {
    const auto v = r.get(x, y);
    const auto m = reach(r, x, y, nb, typename A::Sum(v));
    if (!(m < v)) return false;
    r.put(x, y, typename A::Pixel(m));
    return true;
}

// ---------------------------------------------------------------------------
// 3x3 neighbourhoods
// ---------------------------------------------------------------------------

// Forward steps: the left neighbour and the row above (with diagonals when b
// < 2a); backward steps mirrored.
template <class A>
Neighbourhood<A> mask3x3(typename A::Weight a, typename A::Weight b, bool diagonals, int dir) {
    Neighbourhood<A> nb;
    nb.add(-dir, 0, a);
    nb.add(0, -dir, a);
    if (diagonals) {
        nb.add(-dir, -dir, b);
        nb.add(dir, -dir, b);
    }
    return nb;
}

// ---------------------------------------------------------------------------
// 5x5 weights and neighbourhoods
// ---------------------------------------------------------------------------

template <class A>
struct Weights5x5 {
    using W = typename A::Weight;
    W a, b1, c;
};

// The derived weights of irregular metrics: a1, b2 (diagonal, b1 at the
// image's corners), d2 (two orthogonal steps), e (two diagonal steps) and
// the skip threshold s.
template <class A>
struct IrregularWeights {
    using W = typename A::Weight;
    W a1, b1, b2, c, d2, e, s;
};

template <class A>
IrregularWeights<A> irregularWeights(const Weights5x5<A>& w) {
    IrregularWeights<A> v{};
    v.a1 = lower(A::thrice(w.c), w.a);
    v.b1 = w.b1;
    v.b2 = lower(A::twice(w.c), w.b1);
    v.c = w.c;
    v.d2 = lower(A::twice(w.c), lower(A::twice(v.b2), A::twice(v.a1)));
    v.e = lower(A::plus(w.c, v.a1), A::twice(v.b2));
    v.s = lower(w.c, lower(v.b2, w.a));
    return v;
}

// Regular weights: the eight steps that precede a pixel in raster order
// (dir 1) or follow it (dir -1).
template <class A>
Neighbourhood<A> regular5x5(const Weights5x5<A>& w, int dir) {
    Neighbourhood<A> nb;
    nb.add(-dir, 0, w.a);
    nb.add(-2 * dir, -dir, w.c);
    nb.add(-dir, -dir, w.b1);
    nb.add(0, -dir, w.a);
    nb.add(dir, -dir, w.b1);
    nb.add(2 * dir, -dir, w.c);
    nb.add(-dir, -2 * dir, w.c);
    nb.add(dir, -2 * dir, w.c);
    return nb;
}

// Irregular weights: the twelve steps of the 5x5 square that precede (or
// follow) a pixel, the diagonal ones with the corner rule.
template <class A>
Neighbourhood<A> irregular5x5(const IrregularWeights<A>& w, int dir) {
    Neighbourhood<A> nb;
    nb.corner = w.b1;
    nb.add(-dir, 0, w.a1);
    nb.add(-2 * dir, 0, w.d2);
    nb.add(-2 * dir, -dir, w.c);
    nb.add(-dir, -dir, w.b2, true);
    nb.add(0, -dir, w.a1);
    nb.add(dir, -dir, w.b2, true);
    nb.add(2 * dir, -dir, w.c);
    nb.add(-2 * dir, -2 * dir, w.e);
    nb.add(-dir, -2 * dir, w.c);
    nb.add(0, -2 * dir, w.d2);
    nb.add(dir, -2 * dir, w.c);
    nb.add(2 * dir, -2 * dir, w.e);
    return nb;
}

// The weight of a step of the whole 5x5 square for small images: the
// caller's weights (after b1), doubled for the steps of two.
template <class A>
typename A::Weight squareWeight(const Weights5x5<A>& w, int dx, int dy) {
    const int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    if (ax + ay == 3) return w.c;
    if (ax == ay) return ax == 1 ? w.b1 : A::twice(w.b1);
    return ax + ay == 1 ? w.a : A::twice(w.a);
}

// The twelve steps of the square that precede a pixel in raster order (dir
// 1) or follow it (dir -1), by rows (byColumns false) or by columns.
template <class A>
Neighbourhood<A> square5x5(const Weights5x5<A>& w, int dir, bool byColumns) {
    Neighbourhood<A> nb;
    for (int u = -2; u <= 0; ++u)
        for (int v = -2; v <= 2; ++v) {
            if (u == 0 && v >= 0) break;
            // (u, v): offset across and along the scan; u < 0 comes first.
            const int dx = byColumns ? u : v, dy = byColumns ? v : u;
            nb.add(dir * dx, dir * dy, squareWeight(w, dx, dy));
        }
    return nb;
}

// ---------------------------------------------------------------------------
// Procedures
// ---------------------------------------------------------------------------

// Images narrower or lower than 4 pixels: every pixel 0 or the cap, then
// raster passes over the whole square (once for regular weights; repeated
// for irregular ones until a pair lowers nothing, by columns when the image
// is at least 4 wide).
template <class A>
void smallImage(const Raster<A>& r, const Weights5x5<A>& w, bool regular) {
    for (int64_t y = 0; y < r.h; ++y) {
        const uint8_t* s = r.s(y);
        for (int64_t x = 0; x < r.w; ++x) r.put(x, y, s[x] == 0 ? 0 : typename A::Pixel(A::kCap));
    }
    const bool byColumns = !regular && r.w >= 4;
    const Neighbourhood<A> fwd = square5x5(w, 1, byColumns), bwd = square5x5(w, -1, byColumns);
    // One sweep: rows (or columns) in order, each along its length.
    auto sweep = [&](const Neighbourhood<A>& nb, bool forward) {
        bool fell = false;
        const int64_t outer = byColumns ? r.w : r.h, inner = byColumns ? r.h : r.w;
        for (int64_t i = 0; i < outer; ++i)
            for (int64_t j = 0; j < inner; ++j) {
                const int64_t o = forward ? i : outer - 1 - i, k = forward ? j : inner - 1 - j;
                fell |= byColumns ? relax(r, nb, o, k) : relax(r, nb, k, o);
            }
        return fell;
    };
    bool fell = true;
    while (fell) {
        fell = sweep(fwd, true);
        fell |= sweep(bwd, false);
        if (regular) break;
    }
}

// The steps of the bottom-strip relaxation of irregular metrics, by sweep,
// column class and strip row (0..3 for rows h-4..h-1).
enum class StripWeight { A1, D2, C, E, B1, B2, B1AtRow2 };
enum class StripRows { All, From1, From2, To2, To1 };

struct StripStep {
    int dx, dy;
    StripWeight w;
    StripRows rows;
};

// [forward, backward][column class]: forward x = 0, 1, >= 2; backward
// x = w-1, w-2, <= w-3.
inline constexpr StripStep kStripSteps[2][3][12] = {
    {{{0, -1, StripWeight::A1, StripRows::From1}, {0, -2, StripWeight::D2, StripRows::From2}},
     {{-1, 0, StripWeight::A1, StripRows::All},
      {0, -1, StripWeight::A1, StripRows::From1},
      {-1, -1, StripWeight::B2, StripRows::From1},
      {0, -2, StripWeight::D2, StripRows::From2},
      {-1, -2, StripWeight::C, StripRows::From2},
      {-1, 1, StripWeight::B1AtRow2, StripRows::To2},
      {-1, 2, StripWeight::C, StripRows::To1}},
     {{-1, 0, StripWeight::A1, StripRows::All},
      {-2, 0, StripWeight::D2, StripRows::All},
      {0, -1, StripWeight::A1, StripRows::From1},
      {-1, -1, StripWeight::B1, StripRows::From1},
      {-2, -1, StripWeight::C, StripRows::From1},
      {0, -2, StripWeight::D2, StripRows::From2},
      {-1, -2, StripWeight::C, StripRows::From2},
      {-2, -2, StripWeight::E, StripRows::From2},
      {-1, 1, StripWeight::B2, StripRows::To2},
      {-2, 1, StripWeight::C, StripRows::To2},
      {-1, 2, StripWeight::C, StripRows::To1},
      {-2, 2, StripWeight::E, StripRows::To1}}},
    {{{0, 1, StripWeight::A1, StripRows::To2}, {0, 2, StripWeight::D2, StripRows::To1}},
     {{1, 0, StripWeight::A1, StripRows::All},
      {1, -1, StripWeight::B1, StripRows::From1},
      {1, -2, StripWeight::C, StripRows::From2},
      {0, 1, StripWeight::A1, StripRows::To2},
      {1, 1, StripWeight::B1AtRow2, StripRows::To2},
      {0, 2, StripWeight::D2, StripRows::To1},
      {1, 2, StripWeight::C, StripRows::To1}},
     {{1, 0, StripWeight::A1, StripRows::All},
      {2, 0, StripWeight::D2, StripRows::All},
      {1, -1, StripWeight::B1, StripRows::From1},
      {2, -1, StripWeight::C, StripRows::From1},
      {1, -2, StripWeight::C, StripRows::From2},
      {2, -2, StripWeight::E, StripRows::From2},
      {0, 1, StripWeight::A1, StripRows::To2},
      {1, 1, StripWeight::B2, StripRows::To2},
      {2, 1, StripWeight::C, StripRows::To2},
      {0, 2, StripWeight::D2, StripRows::To1},
      {1, 2, StripWeight::C, StripRows::To1},
      {2, 2, StripWeight::E, StripRows::To1}}},
};

inline bool stripRowTakes(StripRows rows, int row) {
    switch (rows) {
        case StripRows::All: return true;
        case StripRows::From1: return row >= 1;
        case StripRows::From2: return row >= 2;
        case StripRows::To2: return row <= 2;
        case StripRows::To1: return row <= 1;
    }
    return false;
}

template <class A>
typename A::Weight stripWeight(const IrregularWeights<A>& w, StripWeight k, int row) {
    switch (k) {
        case StripWeight::A1: return w.a1;
        case StripWeight::D2: return w.d2;
        case StripWeight::C: return w.c;
        case StripWeight::E: return w.e;
        case StripWeight::B1: return w.b1;
        case StripWeight::B2: return w.b2;
        case StripWeight::B1AtRow2: return row == 2 ? w.b1 : w.b2;
    }
    return w.c;
}

// Rows h-4..h-1 of a main image (width and height at least 4) with
// irregular weights: forward sweeps (columns left to right, each top down)
// and backward sweeps (right to left, bottom up) until a pair lowers no
// value. Every step stays inside the strip.
template <class A>
void relaxStrip(const Raster<A>& r, const IrregularWeights<A>& w) {
    Neighbourhood<A> steps[2][3][4];
    for (int dir = 0; dir < 2; ++dir)
        for (int cls = 0; cls < 3; ++cls)
            for (int row = 0; row < 4; ++row) {
                Neighbourhood<A>& nb = steps[dir][cls][row];
                for (const StripStep& st : kStripSteps[dir][cls])
                    if (st.dx != 0 || st.dy != 0)
                        if (stripRowTakes(st.rows, row)) nb.add(st.dx, st.dy, stripWeight(w, st.w, row));
                nb.place(r.stride());
            }
    const int64_t top = r.h - 4;
    auto sweep = [&](int dir) {
        bool fell = false;
        for (int64_t i = 0; i < r.w; ++i) {
            const int64_t x = dir == 0 ? i : r.w - 1 - i;
            const int cls = dir == 0 ? int(std::min<int64_t>(x, 2)) : int(std::min<int64_t>(r.w - 1 - x, 2));
            for (int j = 0; j < 4; ++j) {
                const int row = dir == 0 ? j : 3 - j;
                const Neighbourhood<A>& nb = steps[dir][cls][row];
                const auto* p = r.d(top + row) + x;
                const auto v = loadElement(p);
                typename A::Sum m = v;
                for (int t = 0; t < nb.n; ++t) m = lower(m, A::add(loadElement(p + nb.tap[t].offset), nb.tap[t].w));
                if (m < v) {
                    r.put(x, top + row, typename A::Pixel(m));
                    fell = true;
                }
            }
        }
        return fell;
    };
    for (bool fell = true; fell;) {
        fell = sweep(0);
        fell |= sweep(1);
    }
}

// ---------------------------------------------------------------------------
// The exports' entry
// ---------------------------------------------------------------------------

// The family's checks in order (nothing is written before all pass), then
// Form::run on the images. A weight must be above 0: NaN fails too. The
// in-place forms pass one image as source and destination.
template <class Form>
StatusCode distanceTransform(const uint8_t* pSrc, int srcStep, typename Form::Pixel* pDst, int dstStep,
                             ImageSize roi, const typename Form::Metric* pMetrics) {
    using P = typename Form::Pixel;
    constexpr int64_t e = sizeof(P);
    if (pSrc == nullptr || pDst == nullptr || pMetrics == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    if (srcStep < roi.width || dstStep < e * roi.width) return StatusBadStep;
    if (e > 1 && dstStep % e != 0) return StatusMisalignedStep;
    for (int i = 0; i < Form::kMetrics; ++i)
        if (!(pMetrics[i] > 0)) return StatusBadDistanceMetric;
    using A = typename Form::Arith;
    const Raster<A> r{pSrc, srcStep, reinterpret_cast<uint8_t*>(pDst), dstStep, roi.width, roi.height};
    Form::run(r, pMetrics);
    return StatusOk;
}

}  // namespace chamfer
}  // namespace kbr
