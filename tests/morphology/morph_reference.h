// The references of dilation and erosion, on the shared test references: a
// bordered copy of the source by the border word (support/border_reference.h)
// and the window maximum or minimum over the selected cells of the mask
// (support/window_reference.h).
//
// The morphology engines build their bordered blocks from the source block,
// the ROI widened by the reach of the mask on every side named in memory,
// and mirror or repeat about that block's edges: the shared rule with
// mirrored indices passing through the other side and flagged sides read
// only within the mask's reach.
#pragma once

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "kbrcv.h"
#include "support/border_reference.h"
#include "support/image.h"
#include "support/plane.h"
#include "support/window_reference.h"

namespace morphtest {

using kbrtest::Plane;
using kbrtest::SourceView;

constexpr int kSideTop = 0x10, kSideBottom = 0x20, kSideLeft = 0x40, kSideRight = 0x80;

template <class T>
SourceView<T> sourceOf(const kbrtest::TestImage<T>& img) {
    return kbrtest::viewOf(img);
}
template <class T>
SourceView<T> sourceOf(const Plane<T>& p) {
    return kbrtest::viewOf(p.data.data(), std::ptrdiff_t(p.width) * p.channels * std::ptrdiff_t(sizeof(T)), p.width,
                           p.height, p.channels);
}

// The view of a region of `src` moved by (dx, dy) pixels, w x h large, with
// the margins that remain readable around it.
template <class T>
SourceView<T> shiftedView(const SourceView<T>& src, int dx, int dy, int w, int h) {
    SourceView<T> v = src;
    v.roi = reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(src.roi) + dy * src.stepBytes) +
            std::ptrdiff_t(dx) * src.channels;
    v.width = w;
    v.height = h;
    v.marginLeft = src.marginLeft + dx;
    v.marginTop = src.marginTop + dy;
    v.marginRight = src.marginRight + (src.width - dx - w);
    v.marginBottom = src.marginBottom + (src.height - dy - h);
    return v;
}

// A mask grid: W x H cells, anchor (ax, ay); the window of output (x, y)
// covers source (x - ax + j, y - ay + i).
struct Grid {
    int width = 1, height = 1, ax = 0, ay = 0;
    std::vector<uint8_t> cells;
};

// The odd grid of a mask as the specs lay it out: an even dimension gains an
// unselected first column (row) with padAfter 0, a last one with 1.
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

// A row-major mask turned by 180 degrees.
inline std::vector<uint8_t> reflected(const std::vector<uint8_t>& m) { return std::vector<uint8_t>(m.rbegin(), m.rend()); }

// The value of BorderNeutral: it never wins.
template <class T>
T neutralOf(bool dilate) {
    return dilate ? std::numeric_limits<T>::lowest() : std::numeric_limits<T>::max();
}

// Dilation (maximum) or erosion (minimum) over the selected cells of an odd
// grid, for a border word of bits 0-7 (a kind with side flags, or the four
// flags alone). BorderNeutral takes the neutral value in every channel.
template <class T>
Plane<T> referenceMorph(const SourceView<T>& src, const Grid& g, bool dilate, int word, const T* value) {
    word &= 0xFF;
    T values[4] = {};
    for (int c = 0; c < src.channels; ++c)
        values[c] = (word & 0xF) == BorderNeutral ? neutralOf<T>(dilate) : value ? value[c] : T(0);
    kbrtest::BorderOptions options;
    options.flaggedReadsWithinExtent = true;
    const kbrtest::Bordered<T> b =
        kbrtest::borderedCopy(src, word, values, {g.ax, g.ay, g.width - 1 - g.ax, g.height - 1 - g.ay}, options);
    return dilate ? kbrtest::windowMax(b, g.cells.data(), g.width, g.height, g.ax, g.ay)
                  : kbrtest::windowMin(b, g.cells.data(), g.width, g.height, g.ax, g.ay);
}

// a - b as the compositions subtract: 8u and 16u stop at 0, 16s saturates,
// 32f in single precision; raise: 16s and 32f differences below 0 (and NaN)
// become 0.
template <class T>
T subtractRef(T a, T b, bool raise) {
    if constexpr (std::is_floating_point_v<T>) {
        const T d = a - b;
        return raise && (d < 0 || std::isnan(d)) ? T(0) : d;
    } else if constexpr (std::is_signed_v<T>) {
        const int d = std::clamp<int>(int(a) - int(b), -32768, 32767);
        return T(raise ? std::max(d, 0) : d);
    } else {
        return a > b ? T(a - b) : T(0);
    }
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
