// References for the integral tables and the rectangle deviations, written
// from their definitions: exact sums in 64 bits, the rounding order of the
// float tables, tilted tables by their recurrence and by brute-force wedge
// and 45-degree rectangle sums.
#pragma once

#include <cstdint>
#include <vector>

#include "kbrcv.h"
#include "support/image.h"

namespace integraltest {

using kbrtest::TestImage;

// A dense table of (w + extra) x (h + extra) entries.
template <class T>
struct Grid {
    int w = 0, h = 0;
    std::vector<T> v;
    Grid(int w_, int h_, T fill = T()) : w(w_), h(h_), v(std::size_t(w_) * h_, fill) {}
    T& at(int x, int y) { return v[std::size_t(y) * w + x]; }
    const T& at(int x, int y) const { return v[std::size_t(y) * w + x]; }
};

// Exact upright sums (of values or squares) from start value 0.
inline Grid<int64_t> exactUpright(const TestImage<uint8_t>& s, bool squares) {
    Grid<int64_t> g(s.width() + 1, s.height() + 1, 0);
    for (int y = 0; y < s.height(); ++y) {
        int64_t r = 0;
        for (int x = 0; x < s.width(); ++x) {
            const int64_t p = s.at(x, y);
            r += squares ? p * p : p;
            g.at(x + 1, y + 1) = g.at(x + 1, y) + r;
        }
    }
    return g;
}

// Float sum table of 8u rows: entry above + the exact prefix as float.
inline Grid<float> floatUpright(const TestImage<uint8_t>& s, float val) {
    Grid<float> g(s.width() + 1, s.height() + 1, val);
    for (int y = 0; y < s.height(); ++y) {
        int64_t r = 0;
        for (int x = 0; x < s.width(); ++x) {
            r += s.at(x, y);
            g.at(x + 1, y + 1) = g.at(x + 1, y) + float(r);
        }
    }
    return g;
}

// Double square table: entry above + the exact prefix of squares.
inline Grid<double> doubleSquares(const TestImage<uint8_t>& s, double valSqr) {
    Grid<double> g(s.width() + 1, s.height() + 1, valSqr);
    for (int y = 0; y < s.height(); ++y) {
        int64_t r = 0;
        for (int x = 0; x < s.width(); ++x) {
            r += int64_t(s.at(x, y)) * s.at(x, y);
            g.at(x + 1, y + 1) = g.at(x + 1, y) + double(r);
        }
    }
    return g;
}

// 32f table of 32f rows: single-precision running sum, added to the entry
// above in single precision.
inline Grid<float> floatUpright32f(const TestImage<float>& s) {
    Grid<float> g(s.width() + 1, s.height() + 1, 0.0f);
    for (int y = 0; y < s.height(); ++y) {
        float r = 0.0f;
        for (int x = 0; x < s.width(); ++x) {
            r += s.at(x, y);
            g.at(x + 1, y + 1) = g.at(x + 1, y) + r;
        }
    }
    return g;
}

// Tilted tables by their recurrence, from the start value v: columns 0 and
// w + 1 copy the row above; interior entries add both pixels below the
// column line; column w adds pixel w - 1.
// 32s: uint32_t arithmetic.
inline Grid<uint32_t> tiltedInt(const TestImage<uint8_t>& s, uint32_t v, bool squares) {
    const int w = s.width(), h = s.height();
    Grid<uint32_t> g(w + 2, h + 2, v);
    auto px = [&](int c, int r) { const uint32_t p = s.at(c, r); return squares ? p * p : p; };
    for (int y = 2; y < h + 2; ++y) {
        g.at(0, y) = g.at(1, y - 1);
        for (int x = 1; x <= w - 1; ++x)
            g.at(x, y) = g.at(x - 1, y - 1) - g.at(x, y - 2) + g.at(x + 1, y - 1) + px(x - 1, y - 2) + px(x, y - 2);
        g.at(w, y) = px(w - 1, y - 2) - g.at(w, y - 2) + g.at(w - 1, y - 1) + g.at(w + 1, y - 1);
        g.at(w + 1, y) = g.at(w, y - 1);
    }
    return g;
}

// 32f sums: each entry in double, left to right, each pixel on its own,
// rounded once.
inline Grid<float> tiltedFloat(const TestImage<uint8_t>& s, float v) {
    const int w = s.width(), h = s.height();
    Grid<float> g(w + 2, h + 2, v);
    for (int y = 2; y < h + 2; ++y) {
        g.at(0, y) = g.at(1, y - 1);
        for (int x = 1; x <= w - 1; ++x) {
            double e = double(g.at(x - 1, y - 1)) - double(g.at(x, y - 2));
            e = e + double(g.at(x + 1, y - 1));
            e = e + double(s.at(x - 1, y - 2));
            e = e + double(s.at(x, y - 2));
            g.at(x, y) = float(e);
        }
        double e = double(s.at(w - 1, y - 2)) - double(g.at(w, y - 2));
        e = e + double(g.at(w - 1, y - 1));
        e = e + double(g.at(w + 1, y - 1));
        g.at(w, y) = float(e);
        g.at(w + 1, y) = g.at(w, y - 1);
    }
    return g;
}

// 64f squares: in double, the two squares added as integers first.
inline Grid<double> tiltedDouble(const TestImage<uint8_t>& s, double v) {
    const int w = s.width(), h = s.height();
    Grid<double> g(w + 2, h + 2, v);
    auto sq = [&](int c, int r) { const int p = s.at(c, r); return p * p; };
    for (int y = 2; y < h + 2; ++y) {
        g.at(0, y) = g.at(1, y - 1);
        for (int x = 1; x <= w - 1; ++x)
            g.at(x, y) = ((g.at(x - 1, y - 1) - g.at(x, y - 2)) + g.at(x + 1, y - 1)) +
                         double(sq(x - 1, y - 2) + sq(x, y - 2));
        g.at(w, y) = ((double(sq(w - 1, y - 2)) - g.at(w, y - 2)) + g.at(w - 1, y - 1)) + g.at(w + 1, y - 1);
        g.at(w + 1, y) = g.at(w, y - 1);
    }
    return g;
}

// Brute-force sum of pixel values (or squares) over the wedge of entry
// (x, y): rows r <= y - 2, columns x - 1 - (y - 2 - r) .. x + (y - 2 - r),
// clipped to the image.
inline int64_t wedgeSum(const TestImage<uint8_t>& s, int x, int y, bool squares) {
    int64_t t = 0;
    for (int r = 0; r <= y - 2 && r < s.height(); ++r)
        for (int c = x - 1 - (y - 2 - r); c <= x + (y - 2 - r); ++c)
            if (c >= 0 && c < s.width()) {
                const int64_t p = s.at(c, r);
                t += squares ? p * p : p;
            }
    return t;
}

// Brute-force sum over the 45-degree rectangle that the tilted deviation of
// destination pixel (x0, y0) reads, with table entries relative to table
// position (tx, ty): source pixels with
//   -2 ry - 2 rh + 1 <= u <= -2 ry and 2 rx - 1 <= v <= 2 rx + 2 rw - 2,
// u = (c - X) - (r - Y), v = (c - X) + (r - Y), X = x0 + tx, Y = y0 + ty
// (table row y lies below source row y - 2, column x between x - 1 and x).
inline int64_t tiltedRectSum(const TestImage<uint8_t>& s, int X, int Y, Rect rc, bool squares) {
    int64_t t = 0;
    for (int r = 0; r < s.height(); ++r)
        for (int c = 0; c < s.width(); ++c) {
            const int u = (c - X) - (r - Y), v = (c - X) + (r - Y);
            if (u >= -2 * rc.y - 2 * rc.height + 1 && u <= -2 * rc.y && v >= 2 * rc.x - 1 &&
                v <= 2 * rc.x + 2 * rc.width - 2) {
                const int64_t p = s.at(c, r);
                t += squares ? p * p : p;
            }
        }
    return t;
}

}  // namespace integraltest
