// A reference Haar stage: features as the caller gives them, their storage
// order, the corners of every rectangle shape, and the evaluation of a
// stage at every selected pixel, written from the rules.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "kbrcv.h"

namespace haarref {

enum class Shape { Plain, TopLeft, BottomLeft };

struct Corner {
    int64_t x, y;
};

// Corners 0 to 3 of a rectangle; its sum is I(0) - I(1) - I(2) + I(3).
inline std::vector<Corner> corners(Shape s, const Rect& r) {
    const int64_t x = r.x, y = r.y, w = r.width, h = r.height;
    switch (s) {
    case Shape::Plain: return {{x + w, y + h}, {x, y + h}, {x + w, y}, {x, y}};
    case Shape::TopLeft: return {{x + w - h, y + w + h}, {x - h, y + h}, {x + w, y + w}, {x, y}};
    case Shape::BottomLeft: return {{x, y + h}, {x - h, y}, {x + w, y + h - w}, {x + w - h, y - w}};
    }
    return {};
}

template <class W>
struct Feature {
    std::vector<Rect> rects;
    std::vector<W> weights;
    W threshold, below, above;
    Shape shape = Shape::Plain;
};

// Storage order of the plain Init: two-rectangle features, three-rectangle
// ones, the rest; each group in the caller's order.
template <class W>
std::vector<int> storageOrder(const std::vector<Feature<W>>& f) {
    std::vector<int> order;
    for (int g = 0; g < 3; ++g)
        for (int k = 0; k < int(f.size()); ++k) {
            const size_t n = f[size_t(k)].rects.size();
            if ((g == 0 && n == 2) || (g == 1 && n == 3) || (g == 2 && n != 2 && n != 3)) order.push_back(k);
        }
    return order;
}

// An image of T with a row step in bytes, read at (x, y) from its origin.
template <class T>
struct Table {
    const T* origin;
    int64_t step;  // bytes
    T at(int64_t x, int64_t y) const {
        T v;
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(origin) + y * step + x * int64_t(sizeof(T)), sizeof v);
        return v;
    }
};

inline int64_t shifted(int64_t s, int64_t k) {
    // Exact value, then saturated.
    long double v = static_cast<long double>(s);
    for (int64_t i = 0; i < k && v != 0 && v < 1e30L && v > -1e30L; ++i) v *= 2;
    if (v >= 9223372036854775807.0L) return std::numeric_limits<int64_t>::max();
    if (v <= -9223372036854775808.0L) return std::numeric_limits<int64_t>::min();
    return int64_t(v);
}

// The sum of one feature at pixel (x, y): its rectangles in order, each
// corner combination ((I0 - I1) - I2) + I3 (32f: single precision; 32s:
// wrapping int32) times the weight, added to the sum (float stages: single
// precision; int32 stages: wrapping int64). Tilted features (shape not
// Plain) read `tilted` at (x + 1, y + 1) when mixed, else the plain table.
template <class I, class C>
std::conditional_t<std::is_same_v<C, float>, float, int64_t> featureSum(const Feature<C>& ft, const Table<I>& plain,
                                                                         const Table<I>& tilted, bool mixed,
                                                                         int64_t x, int64_t y) {
    const bool tilt = mixed && ft.shape != Shape::Plain;
    std::conditional_t<std::is_same_v<C, float>, float, int64_t> s = 0;
    for (size_t j = 0; j < ft.rects.size(); ++j) {
        const std::vector<Corner> c = corners(ft.shape, ft.rects[j]);
        I v[4];
        for (int q = 0; q < 4; ++q)
            v[q] = tilt ? tilted.at(x + c[size_t(q)].x + 1, y + c[size_t(q)].y + 1)
                        : plain.at(x + c[size_t(q)].x, y + c[size_t(q)].y);
        if constexpr (std::is_same_v<I, float>) {
            const float comb = ((v[0] - v[1]) - v[2]) + v[3];
            s = s + comb * ft.weights[j];
        } else {
            const int32_t comb = int32_t(uint32_t(v[0]) - uint32_t(v[1]) - uint32_t(v[2]) + uint32_t(v[3]));
            if constexpr (std::is_same_v<C, float>) s = s + float(comb) * ft.weights[j];
            else s = int64_t(uint64_t(s) + uint64_t(int64_t(comb) * int64_t(ft.weights[j])));
        }
    }
    return s;
}

// Evaluates the stage at every pixel of the ROI whose mask byte is set,
// features in `order` (featureSum). Returns the count.
template <class I, class N, class C>
int evaluate(const std::vector<Feature<C>>& f, const std::vector<int>& order, const Table<I>& plain,
             const Table<I>& tilted, bool mixed, const Table<N>& norm, std::vector<uint8_t>& mask, int w, int h,
             C stageThreshold, int scaleFactor) {
    int count = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t& m = mask[size_t(y * w + x)];
            if (m == 0) continue;
            const N n = norm.at(x, y);
            C total = 0;
            for (int k : order) {
                const Feature<C>& ft = f[size_t(k)];
                const auto s = featureSum(ft, plain, tilted, mixed, x, y);
                C value;
                if constexpr (std::is_same_v<C, float>) value = ft.threshold * n > s ? ft.below : ft.above;
                else value = shifted(s, -int64_t(scaleFactor)) < int64_t(n) * int64_t(ft.threshold) ? ft.below : ft.above;
                if constexpr (std::is_same_v<C, float>) total = total + value;
                else total = int32_t(uint32_t(total) + uint32_t(value));
            }
            if (stageThreshold > total) m = 0;
            else ++count;
        }
    return count;
}

}  // namespace haarref
