// Support of the tracker tests: the three forms, tracker blocks of exactly
// the reported size with guards around them, and pyramids of an analytic
// texture (every level sampled from the formula at its own scale, so a shift
// of the texture is known exactly at every level).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "kbrcv.h"
#include "pyramid/optical_flow.h"
#include "support/image.h"

namespace flowtest {

template <class T>
struct Form;
template <>
struct Form<uint8_t> {
    static constexpr PixelTypeCode kType = PixelType8u;
    static constexpr auto init = kbriOpticalFlowPyrLKInit_8u_C1R;
    static constexpr auto track = kbriOpticalFlowPyrLK_8u_C1R;
    static constexpr auto step = kbr::lkLevelStep_8u;
    static constexpr double kGrey = 1.0;  // texture units per grey level
};
template <>
struct Form<uint16_t> {
    static constexpr PixelTypeCode kType = PixelType16u;
    static constexpr auto init = kbriOpticalFlowPyrLKInit_16u_C1R;
    static constexpr auto track = kbriOpticalFlowPyrLK_16u_C1R;
    static constexpr auto step = kbr::lkLevelStep_16u;
    static constexpr double kGrey = 200.0;
};
template <>
struct Form<float> {
    static constexpr PixelTypeCode kType = PixelType32f;
    static constexpr auto init = kbriOpticalFlowPyrLKInit_32f_C1R;
    static constexpr auto track = kbriOpticalFlowPyrLK_32f_C1R;
    static constexpr auto step = kbr::lkLevelStep_32f;
    static constexpr double kGrey = 1.0 / 255.0;
};

constexpr uint8_t kBlockGuard = 0xC3;

// A tracker block of exactly the reported size, `offset` bytes off a 16-byte
// boundary, with guard bytes on both sides.
template <class T>
class Block {
public:
    Block(int winSize, ImageSize roi, int offset = 3, int hint = 0) {
        EXPECT_EQ(kbriOpticalFlowPyrLKGetSize(winSize, roi, Form<T>::kType, hint, &size_), StatusOk);
        storage_.assign(std::size_t(size_) + 2 * kPad + 16, kBlockGuard);
        const auto addr = reinterpret_cast<std::uintptr_t>(storage_.data() + kPad);
        block_ = storage_.data() + kPad + (16 - addr % 16) % 16 + offset;
        EXPECT_EQ(Form<T>::init(&state_, roi, winSize, hint, block_), StatusOk);
    }
    OpticalFlowPyrLKState* state() const { return state_; }
    uint8_t* data() const { return block_; }
    int size() const { return size_; }
    bool guardsIntact() const {
        for (const uint8_t* p = storage_.data(); p < block_; ++p)
            if (*p != kBlockGuard) return false;
        for (const uint8_t* p = block_ + size_; p < storage_.data() + storage_.size(); ++p)
            if (*p != kBlockGuard) return false;
        return true;
    }

private:
    static constexpr int kPad = 64;
    std::vector<uint8_t> storage_;
    uint8_t* block_ = nullptr;
    int size_ = 0;
    OpticalFlowPyrLKState* state_ = nullptr;
};

// A smooth texture in 0 ... 255: low frequencies, so that its coarse levels
// still carry it.
inline double texture(double x, double y) {
    return 128.0 + 45.0 * std::sin(0.13 * x + 0.05 * y) + 40.0 * std::cos(0.045 * x - 0.11 * y + 0.4) +
           25.0 * std::sin(0.07 * x + 0.09 * y + 1.3) * std::cos(0.03 * y - 0.02 * x);
}

// A pyramid of levels 0 ... last (rate 2) of an image given by value(x, y) in
// level-0 pixels: level l samples it at (x, y) / scale_l.
template <class T>
class Pyramid {
public:
    template <class F>
    Pyramid(ImageSize size, int last, F&& value) {
        int descSize = 0, bufSize = 0;
        EXPECT_EQ(kbriPyramidGetSize(&descSize, &bufSize, last, size, 2.0f), StatusOk);
        desc_.assign(std::size_t(descSize), 0);
        buf_.assign(std::size_t(bufSize), 0);
        EXPECT_EQ(kbriPyramidInit(&pyr_, last, size, 2.0f, desc_.data(), buf_.data()), StatusOk);
        for (int l = 0; l <= pyr_->lastLevel; ++l) {
            const ImageSize s = pyr_->levelSizes[l];
            const double scale = pyr_->levelScales[l];
            levels_.push_back(std::make_unique<kbrtest::TestImage<T>>(s.width, s.height, 1, 0, 8 * int(sizeof(T)) + 4 * l));
            levels_.back()->fill([&](int x, int y, int) {
                const double v = value(x / scale, y / scale) * Form<T>::kGrey;
                if constexpr (std::is_floating_point_v<T>) return v;
                else return std::floor(v + 0.5);
            });
            pyr_->levelImages[l] = levels_.back()->roi();
            pyr_->levelSteps[l] = levels_.back()->stepInt();
        }
    }
    PyramidDescriptor* get() const { return pyr_; }
    kbrtest::TestImage<T>& level(int l) { return *levels_[std::size_t(l)]; }

private:
    std::vector<uint8_t> desc_, buf_;
    PyramidDescriptor* pyr_ = nullptr;
    std::vector<std::unique_ptr<kbrtest::TestImage<T>>> levels_;
};

}  // namespace flowtest
