// What the fixed-kernel tests add to the shared references: the border rules
// of the row paths and the driver as options of the bordered-copy reference,
// the filters' 2-D kernels, and exactly sized or guarded rows.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "support/bits.h"
#include "support/border_reference.h"
#include "support/correlation_reference.h"
#include "support/image.h"

namespace fixedref {

// Marks the constant border value in a bordered-row index.
constexpr int64_t kValue = int64_t(1) << 40;

// How the library's row edge builders and the ring driver border an image:
// a flagged side supplies memory only as far as the kernel reaches, a
// reflection that leaves a narrow region mirrors on through the other side.
inline kbrtest::BorderOptions fixedBorderOptions() {
    kbrtest::BorderOptions o;
    o.flaggedReadsWithinExtent = true;
    return o;
}

inline int64_t indexOf(const kbrtest::AxisSource& s) {
    EXPECT_NE(s.kind, kbrtest::AxisSource::Invalid);
    return s.kind == kbrtest::AxisSource::Value ? kValue : s.index;
}

// Pixel i of a row of w pixels extended by the narrow row path (the edge
// segments), p pixels missing on each side: an index into the row (memory
// beside a flagged side) or kValue.
inline int64_t narrowIndex(int64_t w, int p, int word, int64_t i) {
    return indexOf(kbrtest::borderAxis(i, w, word & 0xF, (word & 0x40) != 0, (word & 0x80) != 0, fixedBorderOptions(),
                                       p, p));
}

// The wide kernels' rule for a row of w >= 9 pixels: slot 0 the value, 1
// repeat, 2 wrap, 3 reflect, 4 reflect with the edge repeated; flagged sides
// read memory.
inline int64_t wideIndex(int64_t w, int slot, int word, int64_t i) {
    return indexOf(kbrtest::borderAxis(i, w, slot == 0 ? 6 : slot, (word & 0x40) != 0, (word & 0x80) != 0));
}

// The 2-D kernels of the filters, row-major n x n, first row on top.
inline std::vector<int> laplacianKernel(int n) {
    if (n == 3) return {2, 0, 2, 0, -8, 0, 2, 0, 2};
    return {2, 4, 4, 4, 2, 4, 0, -8, 0, 4, 4, -8, -24, -8, 4, 4, 0, -8, 0, 4, 2, 4, 4, 4, 2};
}
inline std::vector<int> sobelCrossKernel(int n) {
    const int row3[] = {1, 0, -1}, column3[] = {-1, 0, 1};
    const int row5[] = {1, 2, 0, -2, -1}, column5[] = {-1, -2, 0, 2, 1};
    return n == 3 ? kbrtest::outerKernel(row3, 3, column3, 3) : kbrtest::outerKernel(row5, 5, column5, 5);
}
inline std::vector<int> boxKernel(int n) { return std::vector<int>(std::size_t(n * n), 1); }

// The image a filter with an n x n kernel sees: the bordered copy of the ROI.
template <class T>
kbrtest::Bordered<T> borderedFor(const kbrtest::TestImage<T>& img, int word, T value, int n) {
    return kbrtest::borderedCopy(kbrtest::viewOf(img), word, &value, kbrtest::extentFor(n, n, n / 2, n / 2),
                                 fixedBorderOptions());
}

// Sum of |term| of each output of the correlation, for rounding bounds.
template <class T>
kbrtest::Plane<double> magnitudes(kbrtest::Bordered<T> b, const std::vector<int>& kernel, int n) {
    for (T& v : b.data) v = v < 0 ? T(-v) : v;
    std::vector<int> k = kernel;
    for (int& t : k) t = t < 0 ? -t : t;
    return kbrtest::correlateDouble(b, k.data(), n, n, n / 2, n / 2);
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

// The second plane of a two-plane row kernel's output starts at the width
// rounded up to eight elements.
inline int64_t align8(int64_t n) { return (n + 7) & ~int64_t(7); }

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

using kbrtest::sameBits;

}  // namespace fixedref
