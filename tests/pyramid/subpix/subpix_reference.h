// Plain references of the sub-pixel copies, one pixel at a time, written from
// the formulas: fractions, float and Q14 weights, the pixel arithmetic of each
// destination type, the window placement and the three bands of a window.
// They run in the caller's rounding mode (the tests are compiled with
// -frounding-math, so nothing is folded at build time).
#pragma once

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "kbrcv.h"
#include "support/poison.h"

namespace subpixref {

// ---------------------------------------------------------------------------
// A source image whose readable pixels are exactly the ones the call may
// read: one heap block ending with the last pixel, the gaps between rows
// poisoned under AddressSanitizer, so that any read beyond stops the test.
// ---------------------------------------------------------------------------

template <class T>
class Source {
public:
    Source(int width, int height, int step, int lead = 0)
        : w_(width), h_(height), step_(step), lead_(lead),
          bytes_(std::size_t(lead) + std::size_t(step) * std::size_t(height - 1) + std::size_t(width) * sizeof(T)),
          mem_(new uint8_t[bytes_]) {
        std::memset(mem_.get(), 0x5C, bytes_);
        for (int y = 0; y + 1 < h_; ++y) KBR_TEST_POISON(rowBytes(y) + w_ * sizeof(T), step_ - w_ * sizeof(T));
        KBR_TEST_POISON(mem_.get(), lead_);
    }
    ~Source() { KBR_TEST_UNPOISON(mem_.get(), bytes_); }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    int width() const { return w_; }
    int height() const { return h_; }
    int step() const { return step_; }
    const T* data() const { return reinterpret_cast<const T*>(mem_.get() + lead_); }
    T at(int x, int y) const {
        T v;
        std::memcpy(&v, rowBytes(y) + std::size_t(x) * sizeof(T), sizeof v);
        return v;
    }
    void set(int x, int y, T v) { std::memcpy(rowBytes(y) + std::size_t(x) * sizeof(T), &v, sizeof v); }

private:
    uint8_t* rowBytes(int y) const { return mem_.get() + lead_ + std::size_t(y) * std::size_t(step_); }
    int w_, h_, step_, lead_;
    std::size_t bytes_;
    std::unique_ptr<uint8_t[]> mem_;
};

// ---------------------------------------------------------------------------
// Fractions and weights
// ---------------------------------------------------------------------------

inline float trunc32(float v) { return std::trunc(v); }

// The fraction of a copy offset: float forms 1 + f, Q14 forms (1 + d) - t
// when d - t is negative; offsets of magnitude 2^31 or more count as 0.
inline float fraction(float d, bool q14) {
    if (std::fabs(d) >= 2147483648.0f) return 0.0f;
    const float t = trunc32(d);
    const float f = d - t;
    if (f >= 0.0f) return f;
    return q14 ? (1.0f + d) - t : 1.0f + f;
}

inline int q14(float f) {
    if (f < 0.0f) return 0;  // a slightly negative window fraction
    return int(f * 16384.0f + 0.5f);
}

struct Q14Weights {
    int ax, bx, ay, by;
    int w00, w01, w10, w11;
};

inline Q14Weights q14Weights(int ax, int ay) {
    Q14Weights q{};
    q.ax = ax, q.ay = ay, q.bx = 16384 - ax, q.by = 16384 - ay;
    q.w00 = int((unsigned(q.bx) * unsigned(q.by) + 16384u) >> 14);
    q.w01 = int((unsigned(q.ax) * unsigned(q.by) + 16384u) >> 14);
    q.w10 = int((unsigned(q.bx) * unsigned(q.ay) + 16384u) >> 14);
    q.w11 = int((unsigned(q.ax) * unsigned(q.ay) + 16384u) >> 14);
    const int excess = q.w00 + q.w01 + q.w10 + q.w11 - 16384;
    if (excess > 0) {
        // The largest, the first of w00, w10, w01, w11 among equals.
        int* order[4] = {&q.w00, &q.w10, &q.w01, &q.w11};
        int* big = order[0];
        for (int* w : order)
            if (*w > *big) big = w;
        *big -= excess;
    }
    return q;
}

struct FloatWeights {
    float w00, w01, w10, w11;
};

inline FloatWeights floatWeights(float fx, float fy) {
    const float gx = 1.0f - fx, gy = 1.0f - fy;
    return {gx * gy, fx * gy, gx * fy, fx * fy};
}

// ---------------------------------------------------------------------------
// Pixel arithmetic
// ---------------------------------------------------------------------------

inline int currentModeInt(float v) { return _mm_cvtss_si32(_mm_set_ss(v)); }
inline int truncInt(float v) { return _mm_cvttss_si32(_mm_set_ss(v)); }

// 16u: the value limited to 0 ... 65535, then converted in the current mode.
inline uint16_t limited16u(float v) {
    if (!(v > 0.0f)) return 0;
    return uint16_t(currentModeInt(std::min(v, 65535.0f)));
}

inline float bilinear(float s00, float s01, float s10, float s11, const FloatWeights& w) {
    return (s00 * w.w00 + s01 * w.w01) + (s10 * w.w10 + s11 * w.w11);
}

// R and the shift of a Q14 sum for a scale factor; 8u uses sf = 0 with its
// own R = 8192 and shift 14 (the same numbers).
struct Scale {
    uint32_t r;
    uint64_t count;
};
inline Scale scaleOf(int sf) {
    const uint32_t s = uint32_t(sf);
    return {1u << ((s + 13u) & 31u), uint64_t(uint32_t(s + 14u))};
}

inline int32_t shifted(uint32_t sum, uint64_t count) {
    const int32_t v = int32_t(sum);
    if (count >= 32) return v < 0 ? -1 : 0;
    return v >> count;
}

inline int32_t q14Pixel(int s00, int s01, int s10, int s11, const Q14Weights& q, Scale sc) {
    const uint32_t sum = uint32_t(s00 * q.w00) + uint32_t(s01 * q.w01) + uint32_t(s10 * q.w10) +
                         uint32_t(s11 * q.w11) + sc.r;
    return shifted(sum, sc.count);
}

inline int32_t q14Line(int s0, int s1, int b, int a, Scale sc) {
    return shifted(uint32_t(s0 * b) + uint32_t(s1 * a) + sc.r, sc.count);
}

// ---------------------------------------------------------------------------
// Forms
// ---------------------------------------------------------------------------

enum class Kind { U8, U8U16, U8F32, U16, U16F32, F32 };

template <Kind K>
struct FormOf;
template <> struct FormOf<Kind::U8> { using Src = uint8_t; using Dst = uint8_t; static constexpr bool kQ14 = true; static constexpr float kLx = 0, kLy = 0; };
template <> struct FormOf<Kind::U8U16> { using Src = uint8_t; using Dst = uint16_t; static constexpr bool kQ14 = true; static constexpr float kLx = 0, kLy = 0; };
template <> struct FormOf<Kind::U8F32> { using Src = uint8_t; using Dst = float; static constexpr bool kQ14 = false; static constexpr float kLx = 1e-6f, kLy = 1e-9f; };
template <> struct FormOf<Kind::U16> { using Src = uint16_t; using Dst = uint16_t; static constexpr bool kQ14 = false; static constexpr float kLx = 0, kLy = 0; };
template <> struct FormOf<Kind::U16F32> { using Src = uint16_t; using Dst = float; static constexpr bool kQ14 = false; static constexpr float kLx = 1e-6f, kLy = 1e-9f; };
template <> struct FormOf<Kind::F32> { using Src = float; using Dst = float; static constexpr bool kQ14 = false; static constexpr float kLx = 1e-6f, kLy = 1e-6f; };

// The weights of one form, in both kinds (only one is used).
template <Kind K>
struct Weights {
    FloatWeights f{};
    Q14Weights q{};
    Scale sc{8192u, 14};
};

// Weights of a shifted copy.
template <Kind K>
Weights<K> copyWeights(float dx, float dy, int sf) {
    using F = FormOf<K>;
    Weights<K> w;
    if constexpr (F::kQ14) {
        w.q = q14Weights(q14(fraction(dx, true)), q14(fraction(dy, true)));
        if constexpr (K == Kind::U8U16) w.sc = scaleOf(sf);
    } else {
        float fx = fraction(dx, false), fy = fraction(dy, false);
        fx = std::max(fx, F::kLx), fy = std::max(fy, F::kLy);
        w.f = floatWeights(fx, fy);
    }
    return w;
}

// Weights of a window (no lower bounds).
template <Kind K>
Weights<K> windowWeights(float fx, float fy, int sf) {
    Weights<K> w;
    if constexpr (FormOf<K>::kQ14) {
        w.q = q14Weights(q14(fx), q14(fy));
        if constexpr (K == Kind::U8U16) w.sc = scaleOf(sf);
    } else {
        w.f = floatWeights(fx, fy);
    }
    return w;
}

// The bilinear pixel of a form, as its destination type.
template <Kind K, class S>
auto interior(S s00, S s01, S s10, S s11, const Weights<K>& w) {
    using D = typename FormOf<K>::Dst;
    if constexpr (FormOf<K>::kQ14) {
        return D(q14Pixel(s00, s01, s10, s11, w.q, w.sc));
    } else {
        const float v = bilinear(float(s00), float(s01), float(s10), float(s11), w.f);
        if constexpr (std::is_same_v<D, float>) return v;
        else return limited16u(v);
    }
}

// The window's one-dimensional interpolations of s0 and s1 at fraction f:
// H (bands above and below, pair bx, ax; 16u truncates) and V (the band of
// the rectangle, pair by, ay; 16u limits and rounds).
enum class Line { H, V };

template <Kind K, Line L, class S>
auto oneDim(S s0, S s1, float f, const Weights<K>& w) {
    using D = typename FormOf<K>::Dst;
    if constexpr (FormOf<K>::kQ14) {
        return L == Line::H ? D(q14Line(s0, s1, w.q.bx, w.q.ax, w.sc)) : D(q14Line(s0, s1, w.q.by, w.q.ay, w.sc));
    } else {
        const float v = float(s0) * (1.0f - f) + float(s1) * f;
        if constexpr (std::is_same_v<D, float>) return v;
        else return L == Line::H ? D(truncInt(v)) : limited16u(v);
    }
}

template <Kind K, class S>
auto edge(S p, const Weights<K>& w) {
    using D = typename FormOf<K>::Dst;
    if constexpr (K == Kind::U8U16) return D(q14Line(p, 0, 16384, 0, w.sc));
    else return D(p);
}

// ---------------------------------------------------------------------------
// Window placement and intersection
// ---------------------------------------------------------------------------

struct AxisPlace {
    int64_t i;
    float f;
    int64_t lo, hi, start;
};

inline AxisPlace placeAxis(float centre, int side, int extent) {
    float x0 = centre - 0.5f * float(side - 1);
    x0 = std::min(std::max(x0, -2147483648.0f), 2147483648.0f);
    AxisPlace a{};
    const float sum = float(side) + x0;
    a.i = int64_t(std::trunc(double(sum))) - side;
    a.f = x0 - float(a.i);
    a.lo = a.i < 0 ? std::min<int64_t>(-a.i, side) : 0;
    a.hi = a.i + side - 1 > extent - 2 ? extent - 2 - a.i : side - 1;
    a.start = std::max<int64_t>(a.i, 0);
    if (a.start >= extent) {
        a.lo = 0, a.hi = -1;
        a.start = extent - 1;
    }
    return a;
}

// The whole window, row-major (dstW x dstH), from the three bands.
template <Kind K, class S>
std::vector<typename FormOf<K>::Dst> window(const Source<S>& src, int dstW, int dstH, PointF centre, int sf,
                                            Point& mn, Point& mx) {
    using D = typename FormOf<K>::Dst;
    const AxisPlace ax = placeAxis(centre.x, dstW, src.width()), ay = placeAxis(centre.y, dstH, src.height());
    mn = Point{int32_t(ax.lo), int32_t(ay.lo)};
    mx = Point{int32_t(ax.hi), int32_t(ay.hi)};
    const Weights<K> w = windowWeights<K>(ax.f, ay.f, sf);
    const int64_t nx = ax.hi - ax.lo + 1, ny = ay.hi - ay.lo + 1;
    std::vector<D> out(std::size_t(dstW) * dstH);
    for (int l = 0; l < dstH; ++l) {
        const bool inBand = l >= ay.lo && l <= ay.hi;
        // The source row (of the pair) this window row starts from.
        const int64_t r = l < ay.lo ? ay.start : inBand ? ay.start + (l - ay.lo) : ay.start + ny;
        for (int k = 0; k < dstW; ++k) {
            const int64_t i = k < ax.lo ? ax.start : k > ax.hi ? ax.start + nx : ax.start + (k - ax.lo);
            const bool inColumns = k >= ax.lo && k <= ax.hi;
            D v;
            if (inBand) {
                const S s00 = src.at(int(i), int(r)), s10 = src.at(int(i), int(r + 1));
                if (inColumns) v = interior<K>(s00, src.at(int(i + 1), int(r)), s10, src.at(int(i + 1), int(r + 1)), w);
                else v = oneDim<K, Line::V>(s00, s10, ay.f, w);
            } else {
                if (inColumns) v = oneDim<K, Line::H>(src.at(int(i), int(r)), src.at(int(i + 1), int(r)), ax.f, w);
                else v = edge<K>(src.at(int(i), int(r)), w);
            }
            out[std::size_t(l) * dstW + k] = v;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Test helpers
// ---------------------------------------------------------------------------

template <Kind K>
using SrcOf = typename FormOf<K>::Src;
template <Kind K>
using DstOf = typename FormOf<K>::Dst;

template <class T, class Rng>
T randomPixel(Rng& rng) {
    if constexpr (std::is_same_v<T, float>) return float(rng.uniformReal(-1000.0, 1000.0));
    else return T(rng.uniformInt(0, std::numeric_limits<T>::max()));
}

}  // namespace subpixref
