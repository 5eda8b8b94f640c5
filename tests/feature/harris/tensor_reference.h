// Whole-image reference of the structure tensor behind the Harris response
// and line suppression, in double precision.
//
// Derivatives over the derivative domain: the ROI, extended by the window's
// reach M = (c - 1) / 2 before and L = c / 2 after on every side whose read
// flag is set. The source around the ROI comes from the shared border rule
// (a flagged side read from memory; RepeatEdge, Reflect, FixedValue on the
// others). Sobel dx is left minus right, Scharr dx right minus left, the
// central difference p(x + 1) - p(x - 1); Sobel and Scharr dy are below
// minus above, the central difference above minus below.
//
// Products beyond the domain (only on clear sides): RepeatEdge the nearest
// product of the domain, Reflect the mirror image within the domain
// (periodic, a one-pixel domain repeating), FixedValue 0.0. The window sums
// of the three products over c x c cells, from M before to L after the
// pixel, are the tensor.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kbrcv.h"
#include "support/border_reference.h"
#include "support/image.h"
#include "support/plane.h"

namespace tensortest {

struct Sums {
    kbrtest::Plane<double> a, b, c;  // window sums of dx dx, dx dy, dy dy
};

struct Derivatives {
    int64_t x0 = 0, y0 = 0, w = 0, h = 0;  // the domain in ROI coordinates
    std::vector<double> dx, dy;
    double px(const std::vector<double>& p, int64_t x, int64_t y) const {
        return p[size_t((y - y0) * w + (x - x0))];
    }
};

template <class S>
Derivatives derivatives(const kbrtest::TestImage<S>& src, int filterType, int mask, int c, int border, S value) {
    const int d = mask == MaskCode5x5 ? 2 : 1, M = (c - 1) / 2, L = c / 2;
    const int m = d + M, o = d + L;
    const kbrtest::Bordered<S> ext =
        kbrtest::borderedCopy(kbrtest::viewOf(src), border, &value, kbrtest::BorderExtent{m, m, o, o});
    auto p = [&](int64_t x, int64_t y) { return double(ext.at(x, y)); };
    Derivatives D;
    D.x0 = border & BorderReadLeft ? -M : 0;
    D.y0 = border & BorderReadTop ? -M : 0;
    D.w = src.width() - D.x0 + (border & BorderReadRight ? L : 0);
    D.h = src.height() - D.y0 + (border & BorderReadBottom ? L : 0);
    for (int64_t y = D.y0; y < D.y0 + D.h; ++y)
        for (int64_t x = D.x0; x < D.x0 + D.w; ++x) {
            double gx = 0, gy = 0;
            if (filterType == DerivativeFilterCentralDiff) {
                gx = p(x + 1, y) - p(x - 1, y);
                gy = p(x, y - 1) - p(x, y + 1);
            } else if (filterType == DerivativeFilterScharr) {
                const double k[3] = {3, 10, 3};
                for (int j = -1; j <= 1; ++j) gx += k[j + 1] * (p(x + 1, y + j) - p(x - 1, y + j));
                for (int i = -1; i <= 1; ++i) gy += k[i + 1] * (p(x + i, y + 1) - p(x + i, y - 1));
            } else if (mask == MaskCode3x3) {
                const double k[3] = {1, 2, 1};
                for (int j = -1; j <= 1; ++j) gx += k[j + 1] * (p(x - 1, y + j) - p(x + 1, y + j));
                for (int i = -1; i <= 1; ++i) gy += k[i + 1] * (p(x + i, y + 1) - p(x + i, y - 1));
            } else {
                const double a[5] = {1, 4, 6, 4, 1}, b[5] = {-1, -2, 0, 2, 1};
                for (int j = -2; j <= 2; ++j)
                    for (int i = -2; i <= 2; ++i) {
                        gx -= a[j + 2] * b[i + 2] * p(x + i, y + j);
                        gy += a[i + 2] * b[j + 2] * p(x + i, y + j);
                    }
            }
            D.dx.push_back(gx);
            D.dy.push_back(gy);
        }
    return D;
}

template <class S>
Sums tensorSums(const kbrtest::TestImage<S>& src, int filterType, int mask, int c, int border, S value) {
    const Derivatives D = derivatives(src, filterType, mask, c, border, value);
    const int kind = border & 0xF, M = (c - 1) / 2, L = c / 2;
    const int w = src.width(), h = src.height();
    // A product position beyond the domain: its source position inside it,
    // or none (0.0).
    kbrtest::BorderOptions periodic;
    periodic.reflect = kbrtest::BorderOptions::Reflect::Periodic;
    auto axis = [&](int64_t i, int64_t lo, int64_t n, bool& zero) {
        const kbrtest::AxisSource s = kbrtest::borderAxis(i - lo, n, kind, false, false, periodic);
        if (s.kind != kbrtest::AxisSource::Pixel) zero = true;
        return lo + s.index;
    };
    Sums out{kbrtest::Plane<double>(w, h, 1), kbrtest::Plane<double>(w, h, 1), kbrtest::Plane<double>(w, h, 1)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sa = 0, sb = 0, sc = 0;
            for (int j = -M; j <= L; ++j)
                for (int i = -M; i <= L; ++i) {
                    bool zero = false;
                    const int64_t px = axis(x + i, D.x0, D.w, zero), py = axis(y + j, D.y0, D.h, zero);
                    if (zero) continue;
                    const double gx = D.px(D.dx, px, py), gy = D.px(D.dy, px, py);
                    sa += gx * gx, sb += gx * gy, sc += gy * gy;
                }
            out.a.at(x, y) = sa, out.b.at(x, y) = sb, out.c.at(x, y) = sc;
        }
    return out;
}

// The largest magnitudes of the window sums over the image.
struct Bounds {
    double a = 0, b = 0, c = 0, t = 0;
};
inline Bounds bounds(const Sums& s) {
    Bounds m;
    for (size_t i = 0; i < s.a.data.size(); ++i) {
        m.a = std::max(m.a, std::fabs(s.a.data[i]));
        m.b = std::max(m.b, std::fabs(s.b.data[i]));
        m.c = std::max(m.c, std::fabs(s.c.data[i]));
        m.t = std::max(m.t, std::fabs(s.a.data[i] + s.c.data[i]));
    }
    return m;
}

// How far a single-precision det - k trace^2 of window means may lie from
// the exact one: the box filter's running sums carry an error relative to
// the largest sums along their rows and columns, not to the pixel's own
// (2e-5 of the largest sum covers some hundred additions), and each term of
// the response one rounding.
inline double tolerance(const Bounds& m, double A, double B, double C, double k) {
    const double T = A + C;
    return 2e-5 * (m.a * std::fabs(C) + std::fabs(A) * m.c + 2 * std::fabs(B) * m.b + 2 * std::fabs(k * T) * m.t) +
           1e-6 * (std::fabs(A * C) + B * B + std::fabs(k) * T * T);
}

}  // namespace tensortest
