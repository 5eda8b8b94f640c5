// Plain scalar references of the FilterGaussian ring path, written from its
// formulas: pair sums exact in integers (or one float addition for 32f),
// outermost pair first, centre last, every operation in single precision;
// integer outputs rounded in the current MXCSR mode, then clamped; the border
// index rule for rows and pixels; and a whole filter built from them over a
// fully bordered image.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include <xmmintrin.h>

namespace gref {

template <class T>
inline float pairSum(T a, T b) {
    if constexpr (std::is_same_v<T, float>) return a + b;
    else return float(int64_t(a) + int64_t(b));
}

// Row formula for output element e of a row with C interleaved channels.
template <class T>
inline float rowValue(const T* s, int64_t e, int C, int r, const float* taps) {
    float acc = pairSum(s[e - int64_t(C) * r], s[e + int64_t(C) * r]) * taps[0];
    for (int j = 1; j < r; ++j) acc = acc + pairSum(s[e - int64_t(C) * (r - j)], s[e + int64_t(C) * (r - j)]) * taps[j];
    return acc + float(s[e]) * taps[r];
}

// Column formula over window rows w[0] (top) .. w[2r].
inline float columnValue(const float* const* w, int64_t x, int r, const float* taps) {
    float acc = (w[0][x] + w[2 * r][x]) * taps[0];
    for (int j = 1; j < r; ++j) acc = acc + (w[j][x] + w[2 * r - j][x]) * taps[j];
    return acc + w[r][x] * taps[r];
}

// Conversion to an integer output: the processor's current rounding mode
// (the conversion instruction is the definition of that mode), then clamped.
template <class D>
inline D convert(float v) {
    if constexpr (std::is_same_v<D, float>) return v;
    else {
        const int64_t i = _mm_cvtss_si32(_mm_set_ss(v));
        const int64_t lo = std::numeric_limits<D>::min(), hi = std::numeric_limits<D>::max();
        return D(std::min(std::max(i, lo), hi));
    }
}

// The border index rule. Returns false for the constant.
inline bool borderIndex(int64_t& p, int64_t n, int kind, bool low, bool high) {
    if (p >= 0 && p < n) return true;
    if (p < 0 && low) return true;
    if (p >= n && high) return true;
    if (kind == 6) return false;
    if (kind == 1) {
        p = p < 0 ? 0 : n - 1;
        return true;
    }
    if (n == 1) {
        if (p < 0) p = high ? -p : 0;
        else p = low ? -p : 0;
        return true;
    }
    for (int guard = 0; guard < 1000000; ++guard) {
        if (p < 0 && !low) p = -p;
        else if (p >= n && !high) p = 2 * n - 2 - p;
        else return true;
    }
    return true;
}

// Half-kernel taps of a normalised Gaussian (any positive values serve the
// kernels; these look like the real ones).
inline std::vector<float> gaussianTaps(int k, float sigma) {
    const int r = k / 2;
    std::vector<float> t(std::size_t(r) + 1);
    float s = 1.0f;
    for (int i = 0; i < r; ++i) {
        const float d = float(r - i);
        t[std::size_t(i)] = float(std::exp(double(-(d * d) / (2.0f * sigma * sigma))));
        s += 2.0f * t[std::size_t(i)];
    }
    t[std::size_t(r)] = 1.0f;
    for (float& v : t) v /= s;
    return t;
}

// A 2-D reference of a whole FilterGaussian call. `pixel(x, y, c)` returns
// the source element at any position the filter may read; `word` is the
// border word as the driver normalises it. rowOverride(y, out) lets a test
// substitute rows (the direct 3- and 5-tap edge groupings of the one-channel
// integer builders): it returns true when it filled out itself.
template <class T, class Pixel, class RowOverride>
std::vector<std::vector<float>> filteredRows(int64_t w, int64_t h, int C, int word, const T* value, const float* taps,
                                             int k, Pixel&& pixel, RowOverride&& rowOverride) {
    const int r = k / 2;
    const bool all = (word & 0xF0) == 0xF0;
    const int kind = word & 0xF;
    const bool top = word & 0x10, bottom = word & 0x20, left = word & 0x40, right = word & 0x80;
    // Filtered rows -r .. h - 1 + r.
    std::vector<std::vector<float>> rows;
    for (int64_t y = -r; y < h + r; ++y) {
        std::vector<float> out(static_cast<std::size_t>(w * C));
        int64_t yy = y;
        bool constant = false;
        if (!all) constant = !borderIndex(yy, h, kind, top, bottom);
        if (constant) {
            for (int64_t x = 0; x < w; ++x)
                for (int c = 0; c < C; ++c) out[std::size_t(x * C + c)] = float(value[c]);
        } else if (!rowOverride(yy, out)) {
            std::vector<T> b(static_cast<std::size_t>((w + 2 * r) * C));
            for (int64_t x = -r; x < w + r; ++x) {
                int64_t xx = x;
                const bool px = all || borderIndex(xx, w, kind, left, right);
                for (int c = 0; c < C; ++c) b[std::size_t((x + r) * C + c)] = px ? pixel(xx, yy, c) : value[c];
            }
            for (int64_t e = 0; e < w * C; ++e) out[std::size_t(e)] = rowValue(b.data(), e + int64_t(r) * C, C, r, taps);
        }
        rows.push_back(std::move(out));
    }
    return rows;
}

// Column sums of filtered rows -r .. h - 1 + r (row y + r of `rows`).
inline std::vector<float> columnSums(const std::vector<std::vector<float>>& rows, int64_t w, int64_t h, int C,
                                     const float* taps, int k) {
    const int r = k / 2;
    std::vector<float> sums(static_cast<std::size_t>(w * C * h));
    std::vector<const float*> win(static_cast<std::size_t>(k));
    for (int64_t y = 0; y < h; ++y) {
        for (int j = 0; j < k; ++j) win[std::size_t(j)] = rows[std::size_t(y + j)].data();
        for (int64_t x = 0; x < w * C; ++x) sums[std::size_t(y * w * C + x)] = columnValue(win.data(), x, r, taps);
    }
    return sums;
}

}  // namespace gref
