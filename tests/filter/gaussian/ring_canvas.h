// Source canvases for the ring builders and filters: an image with a margin
// of real pixels around the ROI, where the positions a border word promises
// to read hold one fill and all others a second, varying fill. A function
// that reads only what it may gives the same result for every second fill.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "ring_reference.h"
#include "support/image.h"
#include "support/random.h"

namespace gref {

// Any value of an integer element; a float in [-1000, 1000).
template <class T>
T randomValue(kbrtest::Rng& rng) {
    if constexpr (std::is_same_v<T, float>) return float(rng.uniformReal(-1000.0, 1000.0));
    else return T(rng.uniformInt(std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// Whether position (x, y) relative to the ROI may be read under `word` with
// radius r.
inline bool inReach(int64_t x, int64_t y, int64_t w, int64_t h, int word, int r) {
    const bool all = (word & 0xF0) == 0xF0;
    const bool top = all || (word & 0x10), bottom = all || (word & 0x20);
    const bool left = all || (word & 0x40), right = all || (word & 0x80);
    const bool rowOk = (y >= 0 && y < h) || (top && y < 0 && y >= -r) || (bottom && y >= h && y < h + r);
    const bool colOk = (x >= 0 && x < w) || (left && x < 0 && x >= -r) || (right && x >= w && x < w + r);
    return rowOk && colOk;
}

template <class T>
struct Canvas {
    kbrtest::TestImage<T> image;
    int word, r;

    Canvas(int w, int h, int C, int margin, int word_, int r_, int alignOffset = 0)
        : image(kbrtest::Layout{w, h, C, margin, 8 + alignOffset, alignOffset}), word(word_), r(r_) {}

    // Promised positions from `seed`, all others from `otherSeed`.
    void fill(uint64_t seed, uint64_t otherSeed) {
        kbrtest::Rng a(seed), b(otherSeed);
        const int m = image.margin();
        for (int y = -m; y < image.height() + m; ++y)
            for (int x = -m; x < image.width() + m; ++x)
                for (int c = 0; c < image.channels(); ++c) {
                    const T va = randomValue<T>(a), vb = randomValue<T>(b);
                    image.at(x, y, c) = inReach(x, y, image.width(), image.height(), word, r) ? va : vb;
                }
    }
};

// The rows the one-channel integer builders give with their direct 3- and
// 5-tap edge outputs: the row formula over the bordered row, with the first
// and last r outputs replaced by the direct groupings on a side whose flag is
// unset (rows at least k - 1 pixels wide, border words without all four flags).
template <class T>
void directEdges(const T* s, int64_t w, int word, int32_t v, const float* t, int k, float* out) {
    if (k > 5 || w < k - 1 || (word & 0xF0) == 0xF0) return;
    const int kind = word & 0xF;
    auto f = [](int64_t a) { return float(a); };
    auto px = [&](int64_t i) { return int64_t(s[i]); };
    if (!(word & 0x40)) {
        if (k == 3) {
            const int64_t e = kind == 1 ? px(0) : kind == 3 ? px(1) : v;
            out[0] = f(px(0)) * t[1] + f(px(1) + e) * t[0];
        } else if (kind == 1) {
            out[0] = (f(px(0)) * t[2] + f(px(1) + px(0)) * t[1]) + f(px(2) + px(0)) * t[0];
            out[1] = (f(px(1)) * t[2] + f(px(2) + px(0)) * t[1]) + f(px(0) + px(3)) * t[0];
        } else if (kind == 3) {
            out[0] = (f(px(0)) * t[2] + f(2 * px(1)) * t[1]) + f(2 * px(2)) * t[0];
            out[1] = (f(px(1)) * t[2] + f(px(0) + px(2)) * t[1]) + f(px(3) + px(1)) * t[0];
        } else {
            out[0] = (f(px(0)) * t[2] + f(px(2) + v) * t[0]) + f(px(1) + v) * t[1];
            out[1] = (f(px(1)) * t[2] + f(px(0) + px(2)) * t[1]) + f(v + px(3)) * t[0];
        }
    }
    if (!(word & 0x80)) {
        const int64_t u0 = px(w - 1), u1 = px(w - 2);
        if (k == 3) {
            const int64_t e = kind == 1 ? u0 : kind == 3 ? u1 : v;
            out[w - 1] = f(u0) * t[1] + f(u1 + e) * t[0];
        } else {
            const int64_t u2 = px(w - 3), u3 = px(w - 4);
            if (kind == 1) {
                out[w - 2] = (f(u1) * t[2] + f(u3 + u0) * t[0]) + f(u2 + u0) * t[1];
                out[w - 1] = (f(u2 + u0) * t[0] + f(u1 + u0) * t[1]) + f(u0) * t[2];
            } else if (kind == 3) {
                out[w - 2] = (f(u3 + u1) * t[0] + f(u1) * t[2]) + f(u2 + u0) * t[1];
                out[w - 1] = (f(2 * u2) * t[0] + f(2 * u1) * t[1]) + f(u0) * t[2];
            } else {
                out[w - 2] = (f(u1) * t[2] + f(u2 + u0) * t[1]) + f(u3 + v) * t[0];
                out[w - 1] = (f(u0) * t[2] + f(u2 + v) * t[0]) + f(v + u1) * t[1];
            }
        }
    }
}

// The filtered rows of a canvas as the builders give them: every row through
// the row formula over its fully bordered row, then, for one-channel integer
// images, the direct edge outputs.
template <class T>
std::vector<std::vector<float>> referenceRows(const kbrtest::TestImage<T>& img, int word, const T* value,
                                              const float* taps, int k) {
    const int64_t w = img.width(), h = img.height();
    const int C = img.channels();
    auto pixel = [&](int64_t x, int64_t y, int c) { return img.at(int(x), int(y), c); };
    auto rowOverride = [&](int64_t y, std::vector<float>& out) {
        if (C != 1 || std::is_same_v<T, float> || k > 5) return false;
        // Formula row first, then the direct edges over it.
        const int r = k / 2;
        const bool all = (word & 0xF0) == 0xF0;
        const int kind = word & 0xF;
        std::vector<T> b(static_cast<std::size_t>(w + 2 * r));
        for (int64_t x = -r; x < w + r; ++x) {
            int64_t xx = x;
            const bool px = all || borderIndex(xx, w, kind, word & 0x40, word & 0x80);
            b[std::size_t(x + r)] = px ? pixel(xx, y, 0) : value[0];
        }
        for (int64_t e = 0; e < w; ++e) out[std::size_t(e)] = rowValue(b.data(), e + r, 1, r, taps);
        directEdges<T>(img.row(int(y)), w, word, kind == 6 ? int32_t(value[0]) : 0, taps, k, out.data());
        return true;
    };
    return filteredRows<T>(w, h, C, word, value, taps, k, pixel, rowOverride);
}

template <class T>
std::vector<float> referenceSums(const kbrtest::TestImage<T>& img, int word, const T* value, const float* taps, int k) {
    return columnSums(referenceRows(img, word, value, taps, k), img.width(), img.height(), img.channels(), taps, k);
}

}  // namespace gref
