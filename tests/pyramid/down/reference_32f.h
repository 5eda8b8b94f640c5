// A scalar reference of the float pyramid-down kernels, written from their
// formulas: each row of the window filtered column by column (element by
// element for three channels) by the expression its column range and the
// phase the row entered in call for, neighbours mirrored by whole pixels,
// then each buffer element by the column expression of its kernel size.
// Every line is one single-precision operation as written; the test
// programs are built with -ffp-contract=off and -frounding-math, so the
// reference follows the MXCSR word it runs under, as the kernels do. The
// operations take their operands in the order written (Ordered below): the
// sample or pair sum before the tap, the left sample before the right one,
// the running sum before the term added, which is the kernels' order and
// decides which NaN comes out where two meet.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/ordered_float.h"
#include "integer_reference.h"

namespace kbrtest {

// A float whose sums and products keep their operands in the written order
// (a compiler may swap those of float + and *): where both are NaN, the
// first one's NaN comes out.
struct Ordered {
    float v;
};
inline Ordered operator+(Ordered a, Ordered b) { return {kbr::inorder::add(a.v, b.v)}; }
inline Ordered operator*(Ordered a, Ordered b) { return {kbr::inorder::mul(a.v, b.v)}; }

// The taps as Ordered values.
inline std::vector<Ordered> orderedTaps(const std::vector<float>& t) {
    std::vector<Ordered> o;
    for (float v : t) o.push_back({v});
    return o;
}

// The phase in which the row at offset y of the region (-r .. h - 1 + r)
// enters the window: with the first window (y <= r), one row per later
// output row, or as a mirror below the region (with SliceBorderBottom).
enum class Entered { FirstWindow, Steady, BottomMirror };

inline Entered enteredAs(int64_t y, int height, int r, int flags) {
    if (y <= r) return Entered::FirstWindow;
    const int64_t end = (flags & 2) ? height - r : height;
    return y - r < end ? Entered::Steady : Entered::BottomMirror;
}

// One source row; pixel p of channel ch with the mirror at both ends.
struct FloatRow {
    const float* s;
    int64_t width;
    int channels;

    float at(int64_t p, int64_t ch) const {
        if (p < 0) p = -p;
        if (p > width - 1) p = 2 * (width - 1) - p;
        return s[p * channels + ch];
    }
};

// Eight partial sums over groups of eight distances: s1 from the centre,
// s2 .. s8 from +0; partial j takes distance `distance(g, j)` of group g.
template <class Term, class Distance>
Ordered referencePartials(const Term& m, int groups, const Distance& distance) {
    const Ordered zero{0.0f};
    Ordered s[8] = {m(0), zero, zero, zero, zero, zero, zero, zero};
    for (int g = 0; g < groups; ++g)
        for (int j = 0; j < 8; ++j) s[j] = s[j] + m(distance(g, j));
    return ((((((s[0] + s[1]) + s[2]) + s[3]) + s[4]) + s[5]) + s[6]) + s[7];
}

// One channel: column i of source row `row`, entered in `phase`.
inline float referenceRow32fC1(const FloatRow& row, const std::vector<float>& taps, int64_t i, Entered phase) {
    const std::vector<Ordered> t = orderedTaps(taps);
    const int r = int(t.size()) - 1;
    const int64_t w = row.width;
    const auto s = [&](int64_t p) { return Ordered{row.at(p, 0)}; };
    const auto m = [&](int j) { return j == 0 ? s(i) * t[0] : (s(i - j) + s(i + j)) * t[std::size_t(j)]; };
    const Ordered c = t[0];
    if (r == 1) return (s(i) * c + (s(i - 1) + s(i + 1)) * t[1]).v;
    if (r == 2) {
        const Ordered t1 = t[1], t2 = t[2];
        // The two columns at each end add the outer pair before the inner.
        if (i == 0) return ((s(0) * c + (s(2) + s(2)) * t2) + (s(1) + s(1)) * t1).v;
        if (i == 1) return ((s(1) * c + (s(1) + s(3)) * t2) + (s(0) + s(2)) * t1).v;
        if (i == w - 2) return ((s(w - 2) * c + (s(w - 4) + s(w - 2)) * t2) + (s(w - 3) + s(w - 1)) * t1).v;
        if (i == w - 1) return ((s(w - 1) * c + (s(w - 3) + s(w - 3)) * t2) + (s(w - 2) + s(w - 2)) * t1).v;
        return ((s(i) * c + (s(i - 1) + s(i + 1)) * t1) + (s(i - 2) + s(i + 2)) * t2).v;
    }
    const int groups = r / 8, rest = r - 8 * groups;
    // The outer-partials edge sum: the partials take distances r down to
    // rest + 1, then 1 .. rest follow.
    const auto outer = [&] {
        Ordered sum = groups > 0 ? referencePartials(m, groups, [&](int g, int u) { return r - 8 * g - u; }) : m(0);
        for (int j = 1; j <= rest; ++j) sum = sum + m(j);
        return sum.v;
    };
    // The inner-partials edge sum: the partials take distances 1 .. 8G,
    // then r down to 8G + 1 follow.
    const auto inner = [&] {
        Ordered sum = groups > 0 ? referencePartials(m, groups, [](int g, int u) { return 8 * g + u + 1; }) : m(0);
        for (int j = r; j > 8 * groups; --j) sum = sum + m(j);
        return sum.v;
    };
    if (i < r) return outer();
    if (i >= w - r) return phase == Entered::FirstWindow ? outer() : inner();
    const int64_t reach = std::max(r, 4);
    const int64_t blocks = w >= 2 * r + reach ? (w - 2 * r - reach) / 4 + 1 : 0;
    Ordered sum;
    if (i < r + 4 * blocks) {
        sum = m(1) + m(0);
        sum = sum + m(3);
        sum = sum + m(2);
    } else {
        const Ordered a = m(1) + m(3), b = m(0) + m(2);
        sum = a + b;
    }
    for (int j = r; j >= 4; --j) sum = sum + m(j);
    return sum.v;
}

// Three channels: element e of source row `row`, entered in `phase`.
inline float referenceRow32fC3(const FloatRow& row, const std::vector<float>& taps, int64_t e, Entered phase) {
    const std::vector<Ordered> t = orderedTaps(taps);
    const int r = int(t.size()) - 1;
    const int64_t w = row.width, n = 3 * w, p = e / 3, ch = e % 3;
    // The pixel d places away, mirrored.
    const auto x = [&](int64_t d) { return Ordered{row.at(p + d, ch)}; };
    const auto pair = [&](int d) { return x(-d) + x(d); };
    const Ordered c = t[0];
    if (r == 1) {
        const Ordered t1 = t[1];
        const int64_t m = (n - 10) / 12;
        if (w >= 9 && e >= 4 && e <= 12 * m + 3) return (((x(0) * c) + (x(-1) * t1)) + (x(1) * t1)).v;
        return ((x(0) * c) + (pair(1) * t1)).v;
    }
    if (r == 2) {
        const Ordered t1 = t[1], t2 = t[2];
        if (w >= 7 && e >= 3 && e <= 5) return (((x(0) * c) + (pair(1) * t1)) + (pair(2) * t2)).v;
        return (((pair(1) * t1) + (pair(2) * t2)) + (x(0) * c)).v;
    }
    const auto m = [&](int d) { return d == 0 ? x(0) * c : pair(d) * t[std::size_t(d)]; };
    const auto descending = [&] {
        Ordered s = m(0);
        for (int d = r; d >= 1; --d) s = s + m(d);
        return s.v;
    };
    const auto ascending = [&] {
        Ordered s = m(0);
        for (int d = 1; d <= r; ++d) s = s + m(d);
        return s.v;
    };
    if (p < r) return descending();
    if (p >= w - r) return phase == Entered::Steady ? ascending() : descending();
    if (w >= 3 * r + 1 && e >= 3 * r && e <= 3 * (w - r - 1)) {
        Ordered s = (m(1) + m(2)) + m(0);
        for (int d = r; d >= 3; --d) s = s + m(d);
        return s.v;
    }
    // Split sum: below 8 pairs the descending rule.
    if (r < 8) return descending();
    const int groups = r / 8;
    Ordered s = referencePartials(m, groups, [](int g, int j) { return 8 * g + j + 1; });
    for (int d = r; d >= 8 * groups + 1; --d) s = s + m(d);
    return s.v;
}

// Buffer element e of the window rows f[-r .. r] (f(d) the row d below).
template <class Rows>
float referenceColumn32f(const Rows& f, const std::vector<float>& taps, int64_t e) {
    const std::vector<Ordered> t = orderedTaps(taps);
    const int r = int(t.size()) - 1;
    const Ordered c = t[0];
    const auto at = [&](int d) { return Ordered{f(d)[e]}; };
    const auto q = [&](int d) { return at(-d) + at(d); };
    if (r == 1) return (at(0) * c + q(1) * t[1]).v;
    if (r == 2) return (((at(0) * c) + (q(1) * t[1])) + (q(2) * t[2])).v;
    Ordered s = ((q(2) * t[2]) + (q(3) * t[3])) + (q(1) * t[1]);
    s = s + at(0) * c;
    for (int d = 4; d <= r; ++d) s = s + q(d) * t[std::size_t(d)];
    return s.v;
}

struct Reference32f {
    // The filtered rows of offsets -r .. h - 1 + r, as the window has them.
    std::vector<std::vector<float>> rows;
    // The h buffer rows, n elements each.
    std::vector<float> out;

    const std::vector<float>& row(int64_t y, int r) const { return rows[std::size_t(y + r)]; }
};

// The whole call: source rows as the flags say (mirrored, or read beyond
// the region), each filtered in the phase of its place in the window.
inline Reference32f referenceSmooth32f(const SourceView<float>& v, const std::vector<float>& taps, int flags) {
    const int r = int(taps.size()) - 1;
    const int64_t n = int64_t(v.channels) * v.width;
    Reference32f ref;
    for (int64_t y = -r; y < v.height + r; ++y) {
        const FloatRow row{v.src + referenceSourceRow(y, v.height, flags) * v.step, v.width, v.channels};
        const Entered phase = enteredAs(y, v.height, r, flags);
        std::vector<float> filtered(static_cast<std::size_t>(n));
        for (int64_t e = 0; e < n; ++e)
            filtered[std::size_t(e)] = v.channels == 1 ? referenceRow32fC1(row, taps, e, phase)
                                                       : referenceRow32fC3(row, taps, e, phase);
        ref.rows.push_back(filtered);
    }
    for (int64_t y = 0; y < v.height; ++y)
        for (int64_t e = 0; e < n; ++e)
            ref.out.push_back(referenceColumn32f([&](int d) { return ref.row(y + d, r).data(); }, taps, e));
    return ref;
}

}  // namespace kbrtest
