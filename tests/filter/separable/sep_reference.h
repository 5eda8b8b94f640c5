// Plain scalar references of the separable filter, written from its rules:
// the bordered row B(x), the window sums of every row pass in their own
// orders, the column order over the ring's two runs, the virtual rows of the
// engine, and a whole filter built from them. Nothing here calls the library.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <type_traits>
#include <vector>

#include <xmmintrin.h>

namespace septest {

// ---------------------------------------------------------------------------
// Run-time values
// ---------------------------------------------------------------------------

// v as the running program holds it. The compiler evaluates arithmetic on
// values it can see, such as 1.0f / float(3) for a literal divisor, at build
// time in round-to-nearest whatever the caller's MXCSR will say, so such a
// reference would keep the nearest result in the directed modes where the
// library computes in the current one. Every operand that may be a constant
// where a test calls the reference enters its rounded arithmetic through here
// (arrays through their address, which hides the values behind it).
template <class T>
T atRunTime(T v) {
    volatile T held = v;
    return held;
}

// 1 / divisor in single precision, rounded once in the current mode.
inline float reciprocal(int divisor) { return 1.0f / float(atRunTime(divisor)); }

// ---------------------------------------------------------------------------
// Bordered row
// ---------------------------------------------------------------------------

// Where B(x) of a row comes from: a pixel offset relative to the row's first
// pixel (possibly beyond either end), or the constant.
struct Source {
    bool constant = false;
    int64_t pixel = 0;
    bool operator==(const Source& o) const { return constant == o.constant && (constant || pixel == o.pixel); }
};

inline Source px(int64_t p) { return Source{false, p}; }
inline Source cst() { return Source{true, 0}; }

// B(x) for a row of w pixels, kernel width kw, border word (low byte). The
// one case whose mirror would read beyond the left flag's reach (one pixel,
// reflect, left flag only, even kernel) mirrors within the row and the a
// readable pixels left of it.
inline Source borderedAt(int64_t x, int64_t w, int kw, int word) {
    word &= 0xFF;
    int kind = word & 0xF;
    bool L = (word & 0x40) != 0, R = (word & 0x80) != 0;
    const bool all = (word & 0xF0) == 0xF0;
    const int64_t a = (kw - 1) / 2;
    if (w == 1 && kind != 6 && !L && !R) kind = 1;
    if (x >= 0 && x < w) return px(x);
    const bool wrapFlagsIgnored = kind == 2 && !all;
    if (!wrapFlagsIgnored && ((x < 0 && L) || (x >= w && R))) return px(x);
    if (kind == 1) return px(x < 0 ? 0 : w - 1);
    if (kind == 6) return cst();
    if (kind == 2) return px(((x % w) + w) % w);
    // Reflect.
    int64_t y = x < 0 ? -x : 2 * (w - 1) - x;
    for (int guard = 0; guard < 100000; ++guard) {
        if (y >= 0 && y < w) return px(y);
        if (y < 0 && L) {
            if (y >= -a) return px(y);
            // Mended: mirror x within [-a, w - 1].
            const int64_t len = w + a;
            if (len == 1) return px(-a);
            const int64_t period = 2 * (len - 1);
            int64_t m = ((x + a) % period + period) % period;
            if (m >= len) m = period - m;
            return px(m - a);
        }
        if (y >= w && R) return px(y);
        y = y < 0 ? -y : 2 * (w - 1) - y;
    }
    return px(0);
}

// ---------------------------------------------------------------------------
// Row orders: sum of the products p[0 .. k-1] as each pass adds them.
// ---------------------------------------------------------------------------
enum class Order { Plain, Ascending, EightLanes, FourLanes, EightDescend, Exact };

struct RowOrderSpec {
    Order order = Order::Ascending;
    int q = 0;
};

// The split of an eight-lane pass that loads its taps aligned.
inline RowOrderSpec alignedEight(const void* taps, int tapBytes, int kw) {
    const int m = int(reinterpret_cast<uintptr_t>(taps) % 16);
    if (kw < 8 || m % tapBytes != 0) return {Order::Ascending, 0};
    const int q = m == 0 ? 0 : (16 - m) / tapBytes;
    if (kw < q + 8) return {Order::Ascending, 0};
    return {Order::EightLanes, q};
}

inline float orderedSum(const std::vector<float>& terms, RowOrderSpec o) {
    const int k = int(terms.size());
    const float* const p = atRunTime(terms.data());
    switch (o.order) {
        case Order::Plain: {
            float s = p[0];
            for (int j = 1; j < k; ++j) s = s + p[j];
            return s;
        }
        case Order::EightLanes: {
            const int q = o.q;
            float s0 = 0.0f;
            for (int j = 0; j < q; ++j) s0 = s0 + p[j];
            float A[4] = {s0, 0, 0, 0}, B[4] = {0, 0, 0, 0};
            const int e = k - (k - q) % 8;
            for (int g = q; g < e; g += 8)
                for (int l = 0; l < 4; ++l) {
                    A[l] = A[l] + p[g + l];
                    B[l] = B[l] + p[g + 4 + l];
                }
            float v[4];
            for (int l = 0; l < 4; ++l) v[l] = A[l] + B[l];
            float s = (v[0] + v[2]) + (v[1] + v[3]);
            for (int j = e; j < k; ++j) s = s + p[j];
            return s;
        }
        case Order::FourLanes: {
            if (k < 4) break;
            float A[4] = {0, 0, 0, 0};
            const int e = k / 4 * 4;
            for (int g = 0; g < e; g += 4)
                for (int l = 0; l < 4; ++l) A[l] = A[l] + p[g + l];
            float s = (A[0] + A[2]) + (A[1] + A[3]);
            for (int j = e; j < k; ++j) s = s + p[j];
            return s;
        }
        case Order::EightDescend: {
            const int G = k / 8;
            float P[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            for (int g = 0; g < G; ++g)
                for (int l = 0; l < 8; ++l) P[l] = P[l] + p[8 * g + l];
            float s = P[0];
            for (int l = 1; l < 8; ++l) s = s + P[l];
            if (G == 0) s = 0.0f;
            for (int j = k - 1; j >= 8 * G; --j) s = s + p[j];
            return s;
        }
        default: break;
    }
    float s = 0.0f;
    for (int j = 0; j < k; ++j) s = s + p[j];
    return s;
}

// The column order over terms T[j], j = 0 .. K-1 (tap j), ringStart rs.
inline float columnOrderSum(const std::vector<float>& terms, int rs) {
    const int K = int(terms.size());
    const float* const T = atRunTime(terms.data());
    auto run = [&](float s, int first, int n) {
        const int G = n / 8;
        if (G > 0) {
            float Q[8] = {s, 0, 0, 0, 0, 0, 0, 0};
            for (int g = 0; g < G; ++g)
                for (int l = 0; l < 8; ++l) Q[l] = Q[l] + T[first + 8 * g + l];
            s = Q[0];
            for (int l = 1; l < 8; ++l) s = s + Q[l];
        }
        for (int t = n - 1; t >= 8 * G; --t) s = s + T[first + t];
        return s;
    };
    const float s = run(0.0f, 0, K - rs);
    return run(s, K - rs, rs);
}

// ---------------------------------------------------------------------------
// Filter types
// ---------------------------------------------------------------------------
enum class Type { T16s, T16u, T32f, T8u16s, T8u };

template <class S, class D, class K>
struct Types {
    using Src = S;
    using Dst = D;
    using Tap = K;
};

template <Type>
struct TypeInfo;
template <>
struct TypeInfo<Type::T16s> : Types<int16_t, int16_t, int16_t> {};
template <>
struct TypeInfo<Type::T16u> : Types<uint16_t, uint16_t, float> {};
template <>
struct TypeInfo<Type::T32f> : Types<float, float, float> {};
template <>
struct TypeInfo<Type::T8u16s> : Types<uint8_t, int16_t, int16_t> {};
template <>
struct TypeInfo<Type::T8u> : Types<uint8_t, uint8_t, int16_t> {};

// The row order of the pass that a filter of type t with ch channels runs
// for kw taps at address `taps`.
inline RowOrderSpec rowOrderOf(Type t, int ch, int kw, const void* taps) {
    const bool fixed = kw == 3 || kw == 5;
    const bool src8 = t == Type::T8u || t == Type::T8u16s;
    if (ch == 4) {
        if (t == Type::T16s) return {Order::FourLanes, 0};
        if (src8) return alignedEight(taps, 2, kw);
        return {Order::Ascending, 0};
    }
    if (fixed) return {src8 ? Order::Exact : Order::Plain, 0};
    switch (t) {
        case Type::T16s:
            return ch == 1 ? (kw < 8 ? RowOrderSpec{Order::Ascending, 0} : RowOrderSpec{Order::EightLanes, 0})
                           : RowOrderSpec{Order::FourLanes, 0};
        case Type::T16u: return ch == 1 ? alignedEight(taps, 4, kw) : RowOrderSpec{Order::Ascending, 0};
        case Type::T32f: return ch == 1 ? alignedEight(taps, 4, kw) : RowOrderSpec{Order::EightDescend, 0};
        default:
            return ch == 1 ? (kw < 8 ? RowOrderSpec{Order::Ascending, 0} : RowOrderSpec{Order::EightLanes, 0})
                           : alignedEight(taps, 2, kw);
    }
}

// A tap at any address (the passes are tested with taps at every byte).
template <class Tap>
Tap tapAt(const Tap* taps, int j) {
    Tap t;
    std::memcpy(&t, taps + j, sizeof t);
    return t;
}

// A row window of one channel: pixel values b[j] (already bordered) and taps.
template <class Tap, class Pix>
float windowValue(const std::vector<Pix>& b, const Tap* taps, int kw, RowOrderSpec o, int divisor) {
    std::vector<float> p(std::size_t(kw), 0.0f);
    if constexpr (std::is_same_v<Tap, float>) {
        for (int j = 0; j < kw; ++j) p[std::size_t(j)] = atRunTime(tapAt(taps, j)) * float(b[std::size_t(j)]);
        return orderedSum(p, o);
    } else {
        // The reciprocal and every product are rounded in the caller's mode.
        const float inv = reciprocal(divisor);
        if (o.order == Order::Exact) {
            int32_t s = 0;
            for (int j = 0; j < kw; ++j) s += int32_t(tapAt(taps, j)) * int32_t(b[std::size_t(j)]);
            return float(atRunTime(s)) * inv;
        }
        for (int j = 0; j < kw; ++j)
            p[std::size_t(j)] = float(atRunTime(int32_t(tapAt(taps, j)) * int32_t(b[std::size_t(j)])));
        return orderedSum(p, o) * inv;
    }
}

// Column finish of each destination type.
template <class Dst>
Dst finishColumn(float s, int divisor, bool intTaps) {
    if constexpr (std::is_same_v<Dst, float>) {
        return s;
    } else {
        float v = atRunTime(s);
        if (intTaps) v = v * reciprocal(divisor);
        const float lo = std::is_signed_v<Dst> ? -32768.0f : 0.0f;
        const float hi = sizeof(Dst) == 1 ? 255.0f : (std::is_signed_v<Dst> ? 32767.0f : 65535.0f);
        if (v < lo) v = lo;
        if (!(v < hi)) v = hi;
        return Dst(int32_t(v));  // truncation toward zero
    }
}

// ---------------------------------------------------------------------------
// Whole filter
// ---------------------------------------------------------------------------

// An image as the reference reads it: element (x, y, c) relative to the ROI,
// any x, y within the caller's memory.
template <class T>
using Reader = std::function<T(int64_t x, int64_t y, int c)>;

// Virtual row v (-a .. H + kh - 2 - a): a source row (relative to the ROI) or
// the constant row.
inline Source virtualRow(int64_t v, int64_t H, int word) {
    const bool top = (word & 0x10) != 0, bottom = (word & 0x20) != 0;
    const int kind = word & 0xF;
    if (v >= 0 && v < H) return px(v);
    if ((v < 0 && top) || (v >= H && bottom)) return px(v);
    if (kind == 6) return cst();
    if (kind == 1) return px(v < 0 ? 0 : H - 1);
    if (H == 1) return px(0);
    const int64_t period = 2 * (H - 1);
    int64_t m = ((v % period) + period) % period;
    return px(m < H ? m : period - m);
}

template <Type t>
struct Filter {
    using Info = TypeInfo<t>;
    using Src = typename Info::Src;
    using Dst = typename Info::Dst;
    using Tap = typename Info::Tap;
    static constexpr bool kIntTaps = std::is_same_v<Tap, int16_t>;

    int ch = 1;
    int64_t W = 1, H = 1;
    int kw = 1, kh = 1;
    const Tap* rowTaps = nullptr;
    const Tap* colTaps = nullptr;
    const void* orderAddress = nullptr;  // where the pass finds the row taps
    int divisor = 1;
    int word = 1;
    std::vector<Src> value;  // ch constants

    // The row-filtered virtual row: W x ch floats.
    std::vector<float> rowFiltered(const Reader<Src>& img, Source vr) const {
        std::vector<float> out(std::size_t(W * ch));
        if (vr.constant) {
            float sum = 0.0f;
            for (int j = 0; j < kw; ++j) sum = sum + atRunTime(float(rowTaps[j]));
            for (int64_t x = 0; x < W; ++x)
                for (int c = 0; c < ch; ++c) {
                    float v = atRunTime(float(value[std::size_t(c)])) * sum;
                    if (kIntTaps) v = v / float(atRunTime(divisor));
                    out[std::size_t(x * ch + c)] = v;
                }
            return out;
        }
        const RowOrderSpec o = rowOrderOf(t, ch, kw, orderAddress ? orderAddress : rowTaps);
        const int64_t a = (kw - 1) / 2;
        std::vector<Src> b(static_cast<std::size_t>(kw));
        for (int64_t x = 0; x < W; ++x)
            for (int c = 0; c < ch; ++c) {
                for (int j = 0; j < kw; ++j) {
                    const Source s = borderedAt(x - a + j, W, kw, word);
                    b[std::size_t(j)] = s.constant ? value[std::size_t(c)] : img(s.pixel, vr.pixel, c);
                }
                out[std::size_t(x * ch + c)] = windowValue(b, rowTaps, kw, o, divisor);
            }
        return out;
    }

    // Destination (x, y, c) for every pixel: the result rows, W x ch each.
    std::vector<std::vector<Dst>> run(const Reader<Src>& img) const {
        const int64_t a = (kh - 1) / 2;
        std::vector<std::vector<float>> rows;  // virtual rows -a .. H + kh - 2 - a
        for (int64_t v = -a; v <= H + kh - 2 - a; ++v) rows.push_back(rowFiltered(img, virtualRow(v, H, word)));
        std::vector<std::vector<Dst>> dst(std::size_t(H), std::vector<Dst>(std::size_t(W * ch)));
        std::vector<float> T(static_cast<std::size_t>(kh));
        for (int64_t y = 0; y < H; ++y) {
            const int rs = int(y % kh);
            for (int64_t e = 0; e < W * ch; ++e) {
                for (int j = 0; j < kh; ++j)
                    T[std::size_t(j)] = float(colTaps[j]) * rows[std::size_t(y + j)][std::size_t(e)];
                dst[std::size_t(y)][std::size_t(e)] = finishColumn<Dst>(columnOrderSum(T, rs), divisor, kIntTaps);
            }
        }
        return dst;
    }
};

}  // namespace septest
