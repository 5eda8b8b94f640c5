// What the flood-fill tests share: a plain image of C channels, the region a
// fill must take found by a breadth-first search over pixels (each step
// tested from the pixel stepped from to the pixel stepped to), the export
// tables by form, and a guarded work buffer of an exact size.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <type_traits>
#include <vector>

#include "kbrcv.h"
#include "support/caller_block.h"
#include "support/image.h"
#include "support/random.h"

namespace floodtest {

using kbrtest::Rng;
using kbrtest::TestImage;

// A w x h image of C channels, row after row.
template <class T, int C>
struct Grid {
    int w = 0, h = 0;
    std::vector<T> v;
    Grid() = default;
    Grid(int w_, int h_) : w(w_), h(h_), v(std::size_t(w_) * h_ * C) {}
    T* at(int x, int y) { return v.data() + (std::size_t(y) * w + x) * C; }
    const T* at(int x, int y) const { return v.data() + (std::size_t(y) * w + x) * C; }
};

// Bitwise equality of two values (so NaNs compare by their bits).
template <class T>
bool sameBits(T a, T b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The region: which pixels, how many, and their bounding rectangle.
struct Region {
    std::vector<uint8_t> in;  // w x h, 1 in the region
    int64_t area = 0;
    Rect rect{0, 0, 0, 0};
};

// Breadth-first from the seed: a neighbour joins when joins(from, to) holds
// for the pixel it is reached from. The seed is always in.
template <class T, int C>
Region regionFrom(const Grid<T, C>& g, Point seed, bool eight,
                  const std::function<bool(const T* from, const T* to)>& joins) {
    Region r;
    r.in.assign(std::size_t(g.w) * g.h, 0);
    std::deque<Point> queue{seed};
    r.in[std::size_t(seed.y) * g.w + seed.x] = 1;
    int x0 = seed.x, x1 = seed.x, y0 = seed.y, y1 = seed.y;
    while (!queue.empty()) {
        const Point p = queue.front();
        queue.pop_front();
        ++r.area;
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                if ((dx == 0 && dy == 0) || (!eight && dx != 0 && dy != 0)) continue;
                const int x = p.x + dx, y = p.y + dy;
                if (x < 0 || y < 0 || x >= g.w || y >= g.h) continue;
                uint8_t& in = r.in[std::size_t(y) * g.w + x];
                if (in || !joins(g.at(p.x, p.y), g.at(x, y))) continue;
                in = 1;
                queue.push_back(Point{x, y});
            }
    }
    r.rect = Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    return r;
}

// ---------------------------------------------------------------------------
// The grid in a test image (guards around every row, a margin of other
// pixels around the ROI) and back
// ---------------------------------------------------------------------------

template <class T, int C>
TestImage<T> toImage(const Grid<T, C>& g, Rng& rng, int margin, int padBytes) {
    TestImage<T> im(g.w, g.h, C, margin, padBytes);
    im.fill([&](int, int, int) { return T(rng.uniformInt(0, 100)); });
    for (int y = 0; y < g.h; ++y) std::memcpy(im.row(y), g.at(0, y), std::size_t(g.w) * C * sizeof(T));
    return im;
}

template <class T, int C>
Grid<T, C> fromImage(const TestImage<T>& im) {
    Grid<T, C> g(im.width(), im.height());
    for (int y = 0; y < g.h; ++y) std::memcpy(g.at(0, y), im.row(y), std::size_t(g.w) * C * sizeof(T));
    return g;
}

// The image a fill must leave: the region's pixels hold the fill value.
template <class T, int C>
Grid<T, C> filled(Grid<T, C> g, const Region& r, const T* fillValue) {
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x)
            if (r.in[std::size_t(y) * g.w + x])
                for (int c = 0; c < C; ++c) g.at(x, y)[c] = fillValue[c];
    return g;
}

template <class T, int C>
bool sameGrid(const Grid<T, C>& a, const Grid<T, C>& b) {
    return a.w == b.w && a.h == b.h && std::memcmp(a.v.data(), b.v.data(), a.v.size() * sizeof(T)) == 0;
}

// ---------------------------------------------------------------------------
// A work buffer of exactly `bytes`, `lead` bytes past a 64-byte boundary (an
// odd address by default), guarded on both sides (poisoned under
// AddressSanitizer)
// ---------------------------------------------------------------------------

class WorkBuffer {
public:
    static constexpr uint8_t kFill = 0xC3;
    explicit WorkBuffer(int64_t bytes, int lead = 3) : block_(bytes, lead, kFill) {}

    uint8_t* data() { return block_.data(); }
    bool canaryIntact() const { return block_.guardsIntact(); }
    // True when no byte of the buffer changed from its initial pattern.
    bool untouched() const {
        for (int64_t i = 0; i < block_.size(); ++i)
            if (block_.data()[i] != kFill) return false;
        return true;
    }

private:
    kbrtest::CallerBlock block_;
};

inline int64_t equalBufferSize(int w, int h) {
    int size = 0;
    EXPECT_EQ(kbriFloodFillGetSize({w, h}, &size), StatusOk);
    return size;
}
inline int64_t gradBufferSize(int w, int h) {
    int size = 0;
    EXPECT_EQ(kbriFloodFillGetSize_Grad({w, h}, &size), StatusOk);
    return size;
}

// A region record filled with a pattern, to see whether a call wrote it.
inline FilledRegion untouchedRegion() {
    FilledRegion r;
    std::memset(&r, 0x7B, sizeof r);
    return r;
}
inline bool sameRegion(const FilledRegion& a, const FilledRegion& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The region record a fill must write.
template <class T, int C>
void expectRegion(const FilledRegion& got, const Region& want, const T* fillValue) {
    EXPECT_EQ(got.area, double(want.area));
    for (int c = 0; c < 3; ++c) {
        const double v = c < C ? double(fillValue[c]) : 0.0;
        EXPECT_TRUE(got.value[c] == v || (std::isnan(got.value[c]) && std::isnan(v))) << "channel " << c;
    }
    EXPECT_EQ(got.rect.x, want.rect.x);
    EXPECT_EQ(got.rect.y, want.rect.y);
    EXPECT_EQ(got.rect.width, want.rect.width);
    EXPECT_EQ(got.rect.height, want.rect.height);
}

}  // namespace floodtest
