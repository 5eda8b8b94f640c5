// Test support of the derivative family: the ROI extended by a border word
// through the shared reference rule, the border words to test, exact-size
// work buffers with guard bytes, and float bit patterns.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "kbrcv.h"
#include "support/bits.h"
#include "support/border_reference.h"
#include "support/image.h"

namespace dertest {

using kbrtest::bits;

// Kinds 1, 3 and 6 with each of the 16 read-flag sets, and BorderReadAll.
inline std::vector<int> acceptedBorderWords() {
    std::vector<int> words;
    for (int kind : {BorderRepeatEdge, BorderReflect, BorderFixedValue})
        for (int flags = 0; flags < 16; ++flags) words.push_back(kind | (flags << 4));
    words.push_back(BorderReadAll);
    return words;
}

// (h + 2r) x (w + 2r) pixels: element (i, j) is ROI row i - r, column j - r
// of the extended image. The row is mapped first, then the column within it.
template <class T>
struct Padded {
    int r = 0;
    int64_t w = 0, h = 0;
    std::vector<T> px;
    T at(int64_t x, int64_t y) const { return px[size_t((y + r) * (w + 2 * r) + (x + r))]; }
};

template <class T>
Padded<T> padded(const kbrtest::TestImage<T>& img, int border, T value, int r) {
    Padded<T> p;
    p.r = r;
    p.w = img.width();
    p.h = img.height();
    const int kind = border & 0xF;
    const bool all = (border & BorderReadAll) == BorderReadAll;
    const bool top = border & BorderReadTop, bottom = border & BorderReadBottom;
    const bool left = border & BorderReadLeft, right = border & BorderReadRight;
    for (int64_t y = -r; y < p.h + r; ++y)
        for (int64_t x = -r; x < p.w + r; ++x) {
            // The shared rule: a mirror that lands beyond the other side reads
            // memory there when that side is flagged, else mirrors on; a
            // one-pixel axis without flags repeats its pixel.
            const kbrtest::AxisSource row = kbrtest::borderAxis(y, p.h, kind, top, bottom);
            const kbrtest::AxisSource col = kbrtest::borderAxis(x, p.w, kind, left, right);
            T v = value;
            if (all) v = img.at(int(x), int(y));
            else if (row.kind == kbrtest::AxisSource::Pixel && col.kind == kbrtest::AxisSource::Pixel)
                v = img.at(int(col.index), int(row.index));
            p.px.push_back(v);
        }
    return p;
}

// A separate image with the same pixels (margin included); TestImage itself
// must not be copied, its copy would still point into the original.
template <class T>
void cloneInto(const kbrtest::TestImage<T>& from, kbrtest::TestImage<T>& to) {
    to.fill([&](int x, int y, int c) { return from.at(x, y, c); });
}

// A caller's work buffer of exactly `size` bytes at `offset` bytes past a
// 32-byte boundary, followed by guard bytes.
class WorkBuffer {
public:
    WorkBuffer(int size, int offset) : storage_(size_t(size) + 64 + kGuard, 0xC3) {
        const auto addr = reinterpret_cast<uintptr_t>(storage_.data());
        start_ = storage_.data() + (32 - addr % 32) % 32 + offset;
        size_ = size;
    }
    uint8_t* data() { return start_; }
    bool guardIntact() const {
        for (const uint8_t* p = start_ + size_; p < start_ + size_ + kGuard; ++p)
            if (*p != 0xC3) return false;
        return true;
    }

private:
    static constexpr int kGuard = 16;
    std::vector<uint8_t> storage_;
    uint8_t* start_ = nullptr;
    int size_ = 0;
};

}  // namespace dertest
