// Test support of the column pipeline tests: an array of source rows with a
// chosen byte offset from a 16-byte boundary per row, and small helpers for
// the alignment-dependent block splits the references reproduce.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/image.h"
#include "support/poison.h"
#include "support/random.h"

namespace kbrtest {

inline bool isAligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

// `count` rows of `width` elements. Row i starts offsets[i % offsets.size()]
// bytes after a 64-byte boundary; each row sits in its own slot. Under ASan
// the bytes behind every row are poisoned, so that a read past the width
// fails the test even where it stays inside the allocation.
template <class T>
class SourceRows {
public:
    SourceRows(int count, int width, std::vector<int> offsets = {0}) : width_(width) {
        slot_ = ((std::ptrdiff_t(width) * std::ptrdiff_t(sizeof(T)) + 64 + 16) + 63) / 64 * 64;
        storage_.assign(std::size_t(slot_ * count + 64), 0);
        const auto addr = reinterpret_cast<uintptr_t>(storage_.data());
        uint8_t* base = storage_.data() + (64 - addr % 64) % 64;
        for (int i = 0; i < count; ++i)
            rows_.push_back(reinterpret_cast<T*>(base + slot_ * i + offsets[std::size_t(i) % offsets.size()]));
        for (int i = 0; i < count; ++i) {
            uint8_t* end = reinterpret_cast<uint8_t*>(rows_[std::size_t(i)] + width);
            KBR_TEST_POISON(end, std::size_t(base + slot_ * (i + 1) - end));
        }
    }
    ~SourceRows() { KBR_TEST_UNPOISON(storage_.data(), storage_.size()); }
    SourceRows(const SourceRows&) = delete;
    SourceRows& operator=(const SourceRows&) = delete;

    int count() const { return int(rows_.size()); }
    int width() const { return width_; }
    T* row(int i) { return rows_[std::size_t(i)]; }
    const T* const* pointers() const { return const_cast<const T* const*>(rows_.data()); }
    std::vector<const T*> pointerCopy() const { return std::vector<const T*>(rows_.begin(), rows_.end()); }

    // Rows may start at any byte: the values are copied in.
    template <class F>
    void fill(F&& value) {  // value(row, x)
        for (int i = 0; i < count(); ++i)
            for (int x = 0; x < width_; ++x) {
                const T v = T(value(i, x));
                std::memcpy(rows_[std::size_t(i)] + x, &v, sizeof v);
            }
    }
    void fillRandomInt(Rng& rng, int64_t lo, int64_t hi) {
        fill([&](int, int) { return rng.uniformInt(lo, hi); });
    }

private:
    int width_;
    std::ptrdiff_t slot_ = 0;
    std::vector<uint8_t> storage_;
    std::vector<T*> rows_;
};

// Widths of the sweeps: every width up to 70 and from 100 to 300.
inline std::vector<int> sweepWidths() {
    std::vector<int> w;
    for (int i = 1; i <= 70; ++i) w.push_back(i);
    for (int i = 100; i <= 300; ++i) w.push_back(i);
    return w;
}

// Per-row byte offsets for sweep case `i`: aligned rows in the even cases,
// every offset from 0 to 15 that the element size allows in the odd ones,
// and every third case with one row off the others.
inline std::vector<int> sweepRowOffsets(int i, int elementSize) {
    const int base = i % 2 == 0 ? 0 : ((i / 2) * elementSize) % 16;
    if (i % 3 != 2) return {base};
    return {base, base, (base + elementSize) % 16, base, base, base, base};
}

}  // namespace kbrtest
