// Plain references of dilation and erosion, written from the definitions:
// a bordered source built pixel by pixel, then the extremum over the selected
// mask cells. Slow and obvious on purpose.
//
// Bordered source of the 8u to 32f forms: the source block is the ROI
// widened by the reach of the mask on every side named in memory; pixels
// outside it follow the kind, taken about the block's edges (RepeatEdge: the
// nearest block pixel, Reflect: mirrored without repeating the edge pixel,
// periodic for wide frames, FixedValue: the value); BorderReadAll reads
// everything.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "kbrcv.h"
#include "support/image.h"

namespace morphtest {

constexpr int kSideTop = 0x10, kSideBottom = 0x20, kSideLeft = 0x40, kSideRight = 0x80;

// An image in plain memory: width x height pixels of `channels` elements.
template <class T>
struct Plane {
    int width = 0, height = 0, channels = 1;
    std::vector<T> data;
    Plane() = default;
    Plane(int w, int h, int c) : width(w), height(h), channels(c), data(std::size_t(w) * h * c) {}
    T& at(int x, int y, int c = 0) { return data[(std::size_t(y) * width + x) * channels + c]; }
    const T& at(int x, int y, int c = 0) const { return data[(std::size_t(y) * width + x) * channels + c]; }
};

// A source pixel at ROI coordinates (x, y), margins included.
template <class T>
using Source = std::function<T(int x, int y, int c)>;

template <class T>
Source<T> sourceOf(const kbrtest::TestImage<T>& img) {
    return [&img](int x, int y, int c) { return img.at(x, y, c); };
}
template <class T>
Source<T> sourceOf(const Plane<T>& p) {
    return [&p](int x, int y, int c) { return p.at(x, y, c); };
}

// Mirrors about the ends of [0, n) without repeating them; periodic.
inline int64_t reflectIndex(int64_t k, int64_t n) {
    if (n == 1) return 0;
    const int64_t period = 2 * n - 2;
    const int64_t r = ((k % period) + period) % period;
    return r < n ? r : period - r;
}

// A mask grid: W x H cells, anchor (ax, ay); the window of output (x, y)
// covers source (x - ax + j, y - ay + i).
struct Grid {
    int width = 1, height = 1, ax = 0, ay = 0;
    std::vector<uint8_t> cells;
    bool at(int j, int i) const { return cells[std::size_t(i) * width + j] != 0; }
};

// The odd grid of a mask as the bordered spec lays it out: an even dimension
// gains an unselected first column (row) with padAfter 0, last with 1.
inline Grid oddGrid(const std::vector<uint8_t>& mask, int mw, int mh, int padAfter = 0) {
    Grid g;
    g.width = mw | 1;
    g.height = mh | 1;
    g.ax = (g.width - 1) / 2;
    g.ay = (g.height - 1) / 2;
    g.cells.assign(std::size_t(g.width) * g.height, 0);
    const int x0 = padAfter ? 0 : g.width - mw, y0 = padAfter ? 0 : g.height - mh;
    for (int y = 0; y < mh; ++y)
        for (int x = 0; x < mw; ++x) g.cells[std::size_t(y + y0) * g.width + x + x0] = mask[std::size_t(y) * mw + x];
    return g;
}

// The source block pixel behind bordered position (x, y) of a w x h ROI.
template <class T>
T borderedPixel(const Source<T>& src, int w, int h, int kind, int sides, const T* value, int reachX, int reachY,
                int x, int y, int c) {
    if (sides == 0xF0) return src(x, y, c);
    const int rowLo = (sides & kSideTop) ? -reachY : 0, rowHi = (sides & kSideBottom) ? h + reachY : h;
    const int colLo = (sides & kSideLeft) ? -reachX : 0, colHi = (sides & kSideRight) ? w + reachX : w;
    const bool inside = y >= rowLo && y < rowHi && x >= colLo && x < colHi;
    if (inside) return src(x, y, c);
    if (kind == BorderFixedValue) return value[c];
    if (kind == BorderRepeatEdge)
        return src(std::clamp(x, colLo, colHi - 1), std::clamp(y, rowLo, rowHi - 1), c);
    // BorderReflect
    const int xx = colLo + int(reflectIndex(x - colLo, colHi - colLo));
    const int yy = rowLo + int(reflectIndex(y - rowLo, rowHi - rowLo));
    return src(xx, yy, c);
}

template <class T>
T pickExtremum(bool dilate, T a, T b) {
    return dilate ? (b > a ? b : a) : (b < a ? b : a);
}

// Dilation (maximum) or erosion (minimum) over the selected cells of an odd
// grid. kind is RepeatEdge, Reflect or FixedValue (Neutral already turned
// into FixedValue), sides bits 4-7 or 0xF0. An empty grid copies the source.
template <class T>
Plane<T> referenceMorph(const Source<T>& src, int w, int h, int channels, const Grid& g, bool dilate, int kind,
                        int sides, const T* value) {
    Plane<T> out(w, h, channels);
    const bool any = std::any_of(g.cells.begin(), g.cells.end(), [](uint8_t v) { return v != 0; });
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                if (!any) {
                    out.at(x, y, c) = src(x, y, c);
                    continue;
                }
                T v = dilate ? std::numeric_limits<T>::lowest() : std::numeric_limits<T>::max();
                for (int i = 0; i < g.height; ++i)
                    for (int j = 0; j < g.width; ++j)
                        if (g.at(j, i))
                            v = pickExtremum(dilate, v,
                                             borderedPixel(src, w, h, kind, sides, value, g.ax, g.ay, x - g.ax + j,
                                                           y - g.ay + i, c));
                out.at(x, y, c) = v;
            }
    return out;
}

// The neutral value of BorderNeutral.
template <class T>
T neutralOf(bool dilate) {
    return dilate ? std::numeric_limits<T>::lowest() : std::numeric_limits<T>::max();
}

// A border word split for the reference: BorderNeutral becomes FixedValue
// with the neutral value in every channel.
template <class T>
struct RefBorder {
    int kind = 0, sides = 0;
    T value[4] = {};
};
template <class T>
RefBorder<T> refBorder(int word, const T* value, int channels, bool dilate) {
    RefBorder<T> b;
    b.sides = word & 0xF0;
    b.kind = word & 0xF;
    if (word == 0xF0 || b.sides == 0xF0) b.sides = 0xF0;
    for (int c = 0; c < channels; ++c) b.value[c] = value ? value[c] : T(0);
    if (b.kind == BorderNeutral) {
        b.kind = BorderFixedValue;
        for (int c = 0; c < channels; ++c) b.value[c] = neutralOf<T>(dilate);
    }
    return b;
}

// Equal ROI of a test image and a plane, element by element (bits for floats).
template <class T>
bool sameAs(const kbrtest::TestImage<T>& img, const Plane<T>& p, std::string* where = nullptr) {
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            for (int c = 0; c < p.channels; ++c)
                if (std::memcmp(&img.at(x, y, c), &p.at(x, y, c), sizeof(T)) != 0) {
                    if (where) {
                        std::ostringstream o;
                        o << "(" << x << "," << y << "," << c << ") got " << double(img.at(x, y, c)) << " want "
                          << double(p.at(x, y, c));
                        *where = o.str();
                    }
                    return false;
                }
    return true;
}

// A block of bytes at an odd address with guard bytes behind it: specs and
// work buffers are used at any alignment and must stay within their size.
class GuardedBlock {
public:
    explicit GuardedBlock(int64_t size, int offset = 3) : size_(size), offset_(offset) {
        bytes_.assign(std::size_t(size + offset + kGuard), 0xC3);
    }
    uint8_t* data() { return bytes_.data() + offset_; }
    int64_t size() const { return size_; }
    bool guardsIntact() const {
        for (int i = 0; i < offset_; ++i)
            if (bytes_[std::size_t(i)] != 0xC3) return false;
        for (int64_t i = 0; i < kGuard; ++i)
            if (bytes_[std::size_t(offset_ + size_ + i)] != 0xC3) return false;
        return true;
    }

private:
    static constexpr int64_t kGuard = 64;
    int64_t size_;
    int offset_;
    std::vector<uint8_t> bytes_;
};

}  // namespace morphtest
