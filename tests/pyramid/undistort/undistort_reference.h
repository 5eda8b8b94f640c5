// Plain references of radial undistortion and the camera undistortion map,
// written from the formulas, one per order of evaluation. The radial ones
// run under fesetround(FE_TOWARDZERO) (the tests are compiled with
// -frounding-math, so nothing is evaluated at build time in another mode);
// the values the function prepares before its kernel (1/fx^2, 2 k2, ...) are
// formed by the caller of these references in the caller's mode.
#pragma once

#include <xmmintrin.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace undistortref {

// The prepared values of a radial call.
struct Radial {
    float negCx, negCy, cx, invFx2, invFy2, k1, k2, twoK2, lastColumn, lastRow;
};

inline Radial prepare(float fx, float fy, float cx, float cy, float k1, float k2, int w, int h) {
    return Radial{-cx, -cy, cx, 1.0f / (fx * fx), 1.0f / (fy * fy), k1, k2, k2 + k2, float(w - 1), float(h - 1)};
}

enum class Order {
    Direct,        // the kernels without a buffer
    TableInteger,  // 8u and 16u with a buffer
    Table32f,      // 32f with a buffer
};

struct Pos {
    float sx, sy;
};

// The source position of destination pixel (x, y), rounding toward zero.
inline Pos position(const Radial& p, Order order, float x, float y) {
    const float dy = p.negCy + y;
    if (order == Order::Table32f) {
        const float y2 = (dy * dy) * p.invFy2;
        const float b = (y2 * p.k2 + p.k1) * y2, a = y2 * p.twoK2;
        const float dx = x - p.cx;
        const float x2 = (dx * dx) * p.invFx2;
        const float t = (x2 * p.k2 + p.k1) * x2;
        const float f = (x2 * a) + (t + b);
        return Pos{dx * f + x, f * dy + y};
    }
    const float y2 = (p.invFy2 * dy) * dy;
    const float a = p.twoK2 * y2, b = (p.k2 * y2 + p.k1) * y2;
    const float dx = p.negCx + x;
    const float x2 = order == Order::Direct ? (p.invFx2 * dx) * dx : (dx * dx) * p.invFx2;
    const float t = order == Order::Direct ? (p.k2 * x2 + p.k1) * x2 : (x2 * p.k2 + p.k1) * x2;
    const float f = t + (a * x2 + b);
    return Pos{dx * f + x, dy * f + y};
}

// The whole destination after a call: dst holds the destination's previous
// contents (w x h x n elements, packed rows) and receives the written
// pixels. src(x, y, c) reads the source.
template <class T, class Src>
void undistort(const Radial& p, Order order, int w, int h, int n, Src&& src, std::vector<T>& dst) {
    // Back to the caller's words afterwards, MXCSR whole (fesetround sets the
    // x87 and the SSE modes alike).
    const int savedX87 = std::fegetround();
    const uint32_t savedMxcsr = _mm_getcsr();
    std::fesetround(FE_TOWARDZERO);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Pos s = position(p, order, float(x), float(y));
            if (!(s.sx >= 0.0f && s.sy >= 0.0f && s.sx < p.lastColumn && s.sy < p.lastRow)) continue;
            const int ix = int(s.sx), iy = int(s.sy);
            const float a = s.sx - float(ix), b = s.sy - float(iy);
            const float w00 = (1.0f - a) * (1.0f - b), w01 = a * (1.0f - b), w10 = (1.0f - a) * b, w11 = a * b;
            // The buffered three-channel 32f kernel sums its row tails in
            // another order.
            const bool tail = order == Order::Table32f && n == 3 && x >= w - w % 4;
            for (int c = 0; c < n; ++c) {
                const float s00 = float(src(ix, iy, c)), s01 = float(src(ix + 1, iy, c));
                const float s10 = float(src(ix, iy + 1, c)), s11 = float(src(ix + 1, iy + 1, c));
                T& out = dst[(std::size_t(y) * w + x) * n + c];
                if constexpr (std::is_same_v<T, float>) {
                    out = tail ? ((s00 * w00 + s01 * w01) + s10 * w10) + s11 * w11
                               : (s10 * w10 + s11 * w11) + (s00 * w00 + s01 * w01);
                } else {
                    const float v = (s00 * w00 + s10 * w10) + (s01 * w01 + s11 * w11);
                    out = T(int(v + 0.5f));
                }
            }
        }
    std::fesetround(savedX87);
    _mm_setcsr(savedMxcsr);
}

// ---------------------------------------------------------------------------
// Camera undistortion map, in the current rounding mode
// ---------------------------------------------------------------------------

struct Camera {
    float fx, fy, cx, cy, k1, k2, p1, p2;
};

inline void mapPixel(const Camera& c, float j, float i, float& xm, float& ym) {
    if (c.p1 != 0.0f || c.p2 != 0.0f) {
        const float invFx = 1.0f / c.fx, invFy = 1.0f / c.fy, twoP1 = 2.0f * c.p1, twoP2 = 2.0f * c.p2;
        const float fxP2 = c.fx * c.p2, fyP1 = c.fy * c.p1;
        const float dy = -c.cy + i, yp = dy * invFy, yy = yp * yp, ty = yp * twoP1;
        const float dx = -c.cx + j, xp = dx * invFx, r2 = xp * xp + yy;
        const float t = ((c.k2 * r2 + c.k1) * r2 + xp * twoP2) + ty;
        xm = dx * t + (fxP2 * r2 + j);
        ym = dy * t + (fyP1 * r2 + i);
        return;
    }
    const float invFx2 = 1.0f / (c.fx * c.fx), invFy2 = 1.0f / (c.fy * c.fy), twoK2 = c.k2 + c.k2;
    const float dy = -c.cy + i, b = (dy * dy) * invFy2, pp = (b * c.k2 + c.k1) * b, q = b * twoK2;
    const float dx = -c.cx + j, a = (dx * dx) * invFx2;
    const float t = a * q + ((c.k2 * a + c.k1) * a + pp);
    xm = dx * t + j;
    ym = t * dy + i;
}

}  // namespace undistortref
