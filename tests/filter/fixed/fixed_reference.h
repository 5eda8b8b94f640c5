// Plain references of the fixed-kernel filters' row and column stages: where
// a bordered row's missing pixels come from, and 16-byte aligned rows with
// guard elements around them.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace fixedref {

// Marks the constant border value in a bordered-row index.
constexpr int64_t kValue = int64_t(1) << 40;

// The edge-segment rules of the narrow row path: pixel i of the row extended
// by the border word, as an index into the row (memory beside a flagged side,
// at most `reach` pixels), or kValue. A one-pixel row without side flags
// repeats its pixel unless the kind is the fixed value; a reflection that
// leaves the row keeps mirroring at the two ends in turn, through pixels read
// beside a flagged end.
struct NarrowBorder {
    int64_t w, reach;
    int kind;
    bool left, right;

    NarrowBorder(int width, int p, int word) : w(width), reach(p), kind(word & 0xF) {
        left = (word & 0x40) != 0;
        right = (word & 0x80) != 0;
        if (w == 1 && kind != 6 && !left && !right) kind = 1;
    }

    int64_t index(int64_t i) const {
        for (int guard = 0; guard < 64; ++guard) {
            if (i >= 0 && i < w) return i;
            const bool onLeft = i < 0;
            if (onLeft ? left && i >= -reach : right && i < w + reach) return i;
            switch (kind) {
                case 1: return onLeft ? 0 : w - 1;
                case 6: return kValue;
                case 2: return ((i % w) + w) % w;
                default: break;  // 3: mirror without repeating the end pixel
            }
            if (w == 1) {
                i = -i;  // the one pixel mirrors onto the other side once
                if (i >= 0 && i < w) return i;
                const bool l2 = i < 0;
                if (l2 ? left && i >= -reach : right && i < w + reach) return i;
                return 0;
            }
            i = onLeft ? -i : 2 * (w - 1) - i;
        }
        ADD_FAILURE() << "reflection did not settle";
        return 0;
    }
};

// The wide kernels' rule for pixel i of a row of w >= 9 pixels (|i| within
// two pixels of the row): slot 0 the value, 1 repeat, 2 wrap, 3 reflect,
// 4 reflect with the edge repeated; flagged sides read memory.
inline int64_t wideIndex(int64_t w, int slot, int word, int64_t i) {
    if (i >= 0 && i < w) return i;
    const bool onLeft = i < 0;
    if (onLeft ? (word & 0x40) != 0 : (word & 0x80) != 0) return i;
    const int64_t d = onLeft ? -i : i - (w - 1);  // distance past the end, 1 or 2
    switch (slot) {
        case 0: return kValue;
        case 1: return onLeft ? 0 : w - 1;
        case 2: return onLeft ? w - d : d - 1;
        case 3: return onLeft ? d : w - 1 - d;
        default: return onLeft ? d - 1 : w - d;
    }
}

// Virtual row v of an h-row image reflected without repeating the edge row
// (period 2 (h - 1)); a one-row image always gives row 0.
inline int64_t reflect101(int64_t v, int64_t h) {
    if (h == 1) return 0;
    const int64_t period = 2 * (h - 1);
    v = ((v % period) + period) % period;
    return v < h ? v : period - v;
}

// Exactly `size` bytes from a 16-byte boundary: a read past the end fails
// under AddressSanitizer.
struct AlignedBytes {
    uint8_t* p;
    std::size_t size;
    explicit AlignedBytes(std::size_t n)
        : p(static_cast<uint8_t*>(::operator new(n, std::align_val_t(16)))), size(n) {}
    ~AlignedBytes() { ::operator delete(p, std::align_val_t(16)); }
    AlignedBytes(const AlignedBytes&) = delete;
    AlignedBytes& operator=(const AlignedBytes&) = delete;
};

// A 16-byte aligned row of n elements inside an allocation with guard
// elements (a fixed bit pattern) before and after it.
template <class T>
class GuardedRow {
public:
    explicit GuardedRow(std::size_t n, std::size_t guard = 8) : n_(n), guard_(guard) {
        storage_.assign((n + 2 * guard) * sizeof(T) + 32, 0x5C);
        auto addr = reinterpret_cast<std::uintptr_t>(storage_.data()) + guard * sizeof(T);
        start_ = reinterpret_cast<T*>(storage_.data() + guard * sizeof(T) + ((16 - addr % 16) % 16));
    }
    T* data() { return start_; }
    const T* data() const { return start_; }
    T& operator[](std::size_t i) { return start_[i]; }
    // True when no byte in the guards before and after the n elements changed.
    bool guardsIntact() const {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(start_);
        for (std::size_t i = 1; i <= guard_ * sizeof(T); ++i)
            if (p[-std::ptrdiff_t(i)] != 0x5C) return false;
        for (std::size_t i = n_ * sizeof(T); i < (n_ + guard_) * sizeof(T); ++i)
            if (p[i] != 0x5C) return false;
        return true;
    }

private:
    std::size_t n_, guard_;
    std::vector<uint8_t> storage_;
    T* start_;
};

// The image the filters see: rows above and below the ROI by the border
// word (read from memory, the edge row repeated, reflected rows without the
// edge repeated, or a constant row), every row extended left and right by the
// narrow-row rules. Pixels of the constant row are the value everywhere.
template <class Image>
double borderedPixel(const Image& img, int word, double value, int p, int x, int y) {
    const int w = img.width(), h = img.height(), kind = word & 0xF;
    const bool top = (word & 0x10) != 0, bottom = (word & 0x20) != 0;
    int64_t row = y;
    if (y < 0 && !top) {
        if (kind == 1) row = 0;
        else if (kind == 3) row = bottom ? -y : reflect101(y, h);
        else return value;
    } else if (y >= h && !bottom) {
        if (kind == 1) row = h - 1;
        else if (kind == 3) row = top ? 2 * (h - 1) - y : reflect101(y, h);
        else return value;
    }
    const int64_t i = NarrowBorder(w, p, word).index(x);
    return i == kValue ? value : double(img.at(int(i), int(row)));
}

// The 2-D kernels, row-major n x n, first row on top.
struct Kernel2D {
    int n;
    std::vector<double> k;
    double at(int i, int j) const { return k[std::size_t(i * n + j)]; }
};
inline Kernel2D outerProduct(const std::vector<double>& column, const std::vector<double>& row) {
    Kernel2D K{int(row.size()), {}};
    for (double c : column)
        for (double r : row) K.k.push_back(c * r);
    return K;
}
inline Kernel2D laplacian(int n) {
    if (n == 3) return {3, {2, 0, 2, 0, -8, 0, 2, 0, 2}};
    return {5, {2, 4, 4, 4, 2, 4, 0, -8, 0, 4, 4, -8, -24, -8, 4, 4, 0, -8, 0, 4, 2, 4, 4, 4, 2}};
}
inline Kernel2D sobelCross(int n) {
    if (n == 3) return outerProduct({-1, 0, 1}, {1, 0, -1});
    return outerProduct({-1, -2, 0, 2, 1}, {1, 2, 0, -2, -1});
}
inline Kernel2D box(int n) { return {n, std::vector<double>(std::size_t(n * n), 1.0)}; }

// The correlation of K with the bordered image at (x, y), and the sum of the
// magnitudes of its terms (for rounding bounds).
template <class Image>
double correlate(const Image& img, int word, double value, const Kernel2D& K, int x, int y, double* magnitude = nullptr) {
    const int a = K.n / 2;
    double sum = 0, mag = 0;
    for (int i = 0; i < K.n; ++i)
        for (int j = 0; j < K.n; ++j) {
            const double term = K.at(i, j) * borderedPixel(img, word, value, a, x - a + j, y - a + i);
            sum += term;
            mag += term < 0 ? -term : term;
        }
    if (magnitude) *magnitude = mag;
    return sum;
}

template <class T>
inline bool sameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace fixedref
