// Test images with padded steps and guard bytes.
//
// The region of interest may be surrounded by a margin of real pixels (for
// functions that read beyond the ROI where a border flag allows it). Every
// byte of the allocation outside the margin-extended rows, the padding at the
// end of every row included, holds a guard pattern; guardsIntact() fails the
// test when anything wrote there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "support/random.h"

namespace kbrtest {

struct Layout {
    int width = 1;
    int height = 1;
    int channels = 1;
    int margin = 0;       // pixels of real image around the ROI on every side
    int padBytes = 16;    // bytes of guard behind every row (the step's slack)
    int alignOffset = 0;  // bytes by which the first row is moved off a 64-byte boundary
};

constexpr uint8_t kGuardByte = 0xA5;

template <class T>
class TestImage {
public:
    TestImage() = default;
    TestImage(int width, int height, int channels = 1, int margin = 0, int padBytes = 16, int alignOffset = 0)
        : TestImage(Layout{width, height, channels, margin, padBytes, alignOffset}) {}

    explicit TestImage(const Layout& l) : layout_(l) {
        fullWidth_ = l.width + 2 * l.margin;
        fullHeight_ = l.height + 2 * l.margin;
        rowBytes_ = std::ptrdiff_t(fullWidth_) * l.channels * std::ptrdiff_t(sizeof(T));
        step_ = rowBytes_ + l.padBytes;
        const std::ptrdiff_t body = step_ * fullHeight_;
        storage_.assign(std::size_t(kGuard * 2 + 64 + l.alignOffset + body), kGuardByte);
        const auto addr = reinterpret_cast<std::uintptr_t>(storage_.data() + kGuard);
        base_ = storage_.data() + kGuard + ((64 - addr % 64) % 64) + l.alignOffset;
        for (int y = 0; y < fullHeight_; ++y) std::memset(base_ + y * step_, 0, std::size_t(rowBytes_));
    }

    int width() const { return layout_.width; }
    int height() const { return layout_.height; }
    int channels() const { return layout_.channels; }
    int margin() const { return layout_.margin; }
    std::ptrdiff_t step() const { return step_; }
    int stepInt() const { return int(step_); }
    std::ptrdiff_t rowBytes() const { return std::ptrdiff_t(layout_.width) * layout_.channels * std::ptrdiff_t(sizeof(T)); }

    // First pixel of the ROI.
    T* roi() { return pixel(0, 0); }
    const T* roi() const { return pixel(0, 0); }
    // Pixel (x, y) relative to the ROI; -margin <= x, y is allowed.
    T* pixel(int x, int y) {
        return reinterpret_cast<T*>(base_ + std::ptrdiff_t(y + layout_.margin) * step_) +
               std::ptrdiff_t(x + layout_.margin) * layout_.channels;
    }
    const T* pixel(int x, int y) const { return const_cast<TestImage*>(this)->pixel(x, y); }
    T* row(int y) { return pixel(0, y); }
    const T* row(int y) const { return pixel(0, y); }
    T& at(int x, int y, int c = 0) { return pixel(x, y)[c]; }
    const T& at(int x, int y, int c = 0) const { return pixel(x, y)[c]; }

    // Fills the whole margin-extended image.
    template <class F>
    void fill(F&& value) {  // value(x, y, c) with ROI coordinates
        const int m = layout_.margin;
        for (int y = -m; y < layout_.height + m; ++y)
            for (int x = -m; x < layout_.width + m; ++x)
                for (int c = 0; c < layout_.channels; ++c) at(x, y, c) = T(value(x, y, c));
    }
    void fillRandom(Rng& rng, double lo, double hi) {
        fill([&](int, int, int) {
            if constexpr (std::is_floating_point_v<T>) return T(rng.uniformReal(lo, hi));
            else return T(rng.uniformInt(int64_t(lo), int64_t(hi)));
        });
    }
    void fillRandom(Rng& rng) {
        if constexpr (std::is_floating_point_v<T>) fillRandom(rng, -1000.0, 1000.0);
        else fillRandom(rng, double(std::numeric_limits<T>::min()), double(std::numeric_limits<T>::max()));
    }

    // True when no byte outside the margin-extended rows changed.
    bool guardsIntact() const {
        const uint8_t* b = base_;
        for (const uint8_t* p = storage_.data(); p < b; ++p)
            if (*p != kGuardByte) return false;
        for (int y = 0; y < fullHeight_; ++y)
            for (std::ptrdiff_t i = rowBytes_; i < step_; ++i)
                if (b[y * step_ + i] != kGuardByte) return false;
        for (const uint8_t* p = b + step_ * fullHeight_; p < storage_.data() + storage_.size(); ++p)
            if (*p != kGuardByte) return false;
        return true;
    }

    // Element-wise equality of the ROIs.
    bool sameRoi(const TestImage& o) const {
        if (o.width() != width() || o.height() != height() || o.channels() != channels()) return false;
        for (int y = 0; y < height(); ++y)
            if (std::memcmp(row(y), o.row(y), std::size_t(rowBytes())) != 0) return false;
        return true;
    }

private:
    static constexpr std::ptrdiff_t kGuard = 128;
    Layout layout_{};
    int fullWidth_ = 0, fullHeight_ = 0;
    std::ptrdiff_t rowBytes_ = 0, step_ = 0;
    std::vector<uint8_t> storage_;
    uint8_t* base_ = nullptr;
};

}  // namespace kbrtest
