// A scalar reference of the integer pyramid-down kernels, written from their
// formulas: the rows of the window (mirrored at an edge whose flag is set,
// read from memory otherwise), each row filtered with its neighbours
// mirrored per channel, the column sum F in single precision and the two
// rounding rules by element position. The kernels of 3 and 5 taps add the
// pair products from the nearest outward, then the centre product, and
// round F itself in the tail; the any-size kernels add the centre product
// first, then the pairs outward, and round the exact integer sum in the
// tail. Any sample type, row shift, vertical shift and buffer element: 16u
// (10, 11, int32) and 8u (8, 15, int16) alike.
#pragma once

#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace kbrtest {

// The source as a kernel sees it: row y at src + y * step elements, for y
// from -r to height - 1 + r where a cleared flag calls for those rows.
template <class Sample>
struct SourceView {
    const Sample* src;
    int64_t step;
    int width, height, channels;

    Sample at(int64_t y, int64_t e) const { return src[y * step + e]; }
};

struct IntegerForm {
    int rowShift;          // 16u 10, 8u 8
    int shift;             // 16u 11, 8u 15
    bool anySize = false;  // the column order and tail of the any-size kernels
};

// floor(a / 2^s) written as a division.
inline int64_t floorDivPow2(int64_t a, int s) {
    const int64_t d = int64_t(1) << s;
    const int64_t q = a / d;
    return (a % d != 0 && a < 0) ? q - 1 : q;
}

// v rounded to an integer in the rounding mode MXCSR holds now.
inline double roundInCurrentMode(double v) {
    switch (_mm_getcsr() & 0x6000u) {
        case 0x2000u: return std::floor(v);
        case 0x4000u: return std::ceil(v);
        case 0x6000u: return std::trunc(v);
        default: {
            const double f = std::floor(v), rest = v - f;
            if (rest != 0.5) return rest < 0.5 ? f : f + 1;
            return std::fmod(f, 2.0) == 0 ? f : f + 1;
        }
    }
}

template <class Out>
Out clampTo(double v) {
    const double lo = double(std::numeric_limits<Out>::min()), hi = double(std::numeric_limits<Out>::max());
    return Out(v < lo ? lo : (v > hi ? hi : v));
}

// The row value of source row y (after the row mirror) at element e.
template <class Sample>
int64_t referenceRowValue(const SourceView<Sample>& v, const std::vector<int16_t>& taps, int rowShift, int64_t y,
                          int64_t e) {
    const int64_t C = v.channels, pixel = e / C, channel = e % C, last = v.width - 1;
    const auto sample = [&](int64_t p) {
        if (p < 0) p = -p;
        if (p > last) p = 2 * last - p;
        return int64_t(v.at(y, p * C + channel));
    };
    int64_t s = taps[0] * sample(pixel);
    for (std::size_t j = 1; j < taps.size(); ++j)
        s += taps[j] * (sample(pixel - int64_t(j)) + sample(pixel + int64_t(j)));
    return floorDivPow2(s, rowShift);
}

// The source row standing at offset y of the region, as the flags say.
inline int64_t referenceSourceRow(int64_t y, int height, int flags) {
    if (y < 0 && (flags & 1)) return -y;
    if (y > height - 1 && (flags & 2)) return 2 * int64_t(height - 1) - y;
    return y;
}

// All height rows of channels x width results.
template <class Out, class Sample>
std::vector<Out> referenceSmooth(const SourceView<Sample>& v, const std::vector<int16_t>& taps, int flags,
                                 const IntegerForm& form) {
    const int r = int(taps.size()) - 1;
    const int64_t n = int64_t(v.channels) * v.width, body = n / 8 * 8;
    // The rows of every source row the windows use, from row -r on.
    std::vector<std::vector<int64_t>> rows;
    for (int64_t y = -r; y < v.height + r; ++y) {
        const int64_t s = referenceSourceRow(y, v.height, flags);
        std::vector<int64_t> row(static_cast<std::size_t>(n));
        for (int64_t e = 0; e < n; ++e) row[std::size_t(e)] = referenceRowValue(v, taps, form.rowShift, s, e);
        rows.push_back(row);
    }
    const auto ringAt = [&](int64_t y, int64_t e) { return rows[std::size_t(y + r)][std::size_t(e)]; };
    std::vector<Out> out(std::size_t(n) * std::size_t(v.height));
    const auto pair = [&](int64_t y, int64_t e, int j) { return ringAt(y - j, e) + ringAt(y + j, e); };
    for (int64_t y = 0; y < v.height; ++y)
        for (int64_t e = 0; e < n; ++e) {
            float f;
            if (form.anySize) {
                f = float(ringAt(y, e)) * float(taps[0]);
                for (int j = 1; j <= r; ++j) f = f + float(pair(y, e, j)) * float(taps[std::size_t(j)]);
            } else {
                f = float(pair(y, e, 1)) * float(taps[1]);
                for (int j = 2; j <= r; ++j) f = f + float(pair(y, e, j)) * float(taps[std::size_t(j)]);
                f = f + float(ringAt(y, e)) * float(taps[0]);
            }
            // The tail's sum: F itself, or the exact sum of the integer taps.
            int64_t exact = int64_t(f);
            if (form.anySize) {
                exact = taps[0] * ringAt(y, e);
                for (int j = 1; j <= r; ++j) exact += taps[std::size_t(j)] * pair(y, e, j);
            }
            Out result;
            if (e < body) result = clampTo<Out>(roundInCurrentMode(std::ldexp(double(f), -form.shift)));
            else result = clampTo<Out>(double(floorDivPow2(exact + (int64_t(1) << (form.shift - 1)), form.shift)));
            out[std::size_t(y * n + e)] = result;
        }
    return out;
}

}  // namespace kbrtest
