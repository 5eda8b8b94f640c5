// The data of the tracker benchmarks: a 1920x1080 frame of a smooth texture
// and a copy moved by a sub-pixel vector, their pyramids (levels 0 to 3,
// rate 2, built with the down-sampling layer before any timing), 2000
// points spread over the frame and the tracking parameters.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "bench/bench_support.h"
#include "kbrcv.h"

namespace kbrflow {

constexpr int kPoints = 2000;
constexpr int kWindow = 21;
constexpr int kMaxLevel = 3;
constexpr int kMaxIter = 30;
constexpr float kThreshold = 0.01f;
constexpr float kShiftX = 1.6f, kShiftY = -0.9f;
// Items per call: window pixels over all levels.
constexpr int64_t kItems = int64_t(kPoints) * kWindow * kWindow * (kMaxLevel + 1);

// Grey levels 0 ... 255 of a texture with detail at several scales.
inline double texture(double x, double y) {
    return 128.0 + 40.0 * std::sin(0.061 * x + 0.023 * y) + 35.0 * std::cos(0.037 * x - 0.052 * y + 0.4) +
           25.0 * std::sin(0.19 * x + 0.11 * y + 1.3) * std::cos(0.07 * y - 0.13 * x);
}

// One frame of the texture, moved by (dx, dy), in T (16u scaled by 200, 32f
// to 0 ... 1).
template <class T>
std::vector<T> frame(double dx, double dy) {
    std::vector<T> v(std::size_t(kbrbench::kW) * kbrbench::kH);
    const double scale = std::is_same_v<T, uint8_t> ? 1.0 : std::is_same_v<T, uint16_t> ? 200.0 : 1.0 / 255.0;
    for (int y = 0; y < kbrbench::kH; ++y)
        for (int x = 0; x < kbrbench::kW; ++x) {
            const double t = texture(x - dx, y - dy) * scale;
            v[std::size_t(y) * kbrbench::kW + x] = T(std::is_floating_point_v<T> ? t : std::floor(t + 0.5));
        }
    return v;
}

// A pixel type's down-sampling layer and tracker.
template <class T>
struct Form;
template <>
struct Form<uint8_t> {
    static constexpr PixelTypeCode kType = PixelType8u;
    static constexpr auto downSize = kbriPyramidLayerDownGetSize_8u_C1R;
    static constexpr auto downInit = kbriPyramidLayerDownInit_8u_C1R;
    static constexpr auto down = kbriPyramidLayerDown_8u_C1R;
    static constexpr auto init = kbriOpticalFlowPyrLKInit_8u_C1R;
    static constexpr auto track = kbriOpticalFlowPyrLK_8u_C1R;
};
template <>
struct Form<uint16_t> {
    static constexpr PixelTypeCode kType = PixelType16u;
    static constexpr auto downSize = kbriPyramidLayerDownGetSize_16u_C1R;
    static constexpr auto downInit = kbriPyramidLayerDownInit_16u_C1R;
    static constexpr auto down = kbriPyramidLayerDown_16u_C1R;
    static constexpr auto init = kbriOpticalFlowPyrLKInit_16u_C1R;
    static constexpr auto track = kbriOpticalFlowPyrLK_16u_C1R;
};
template <>
struct Form<float> {
    static constexpr PixelTypeCode kType = PixelType32f;
    static constexpr auto downSize = kbriPyramidLayerDownGetSize_32f_C1R;
    static constexpr auto downInit = kbriPyramidLayerDownInit_32f_C1R;
    static constexpr auto down = kbriPyramidLayerDown_32f_C1R;
    static constexpr auto init = kbriOpticalFlowPyrLKInit_32f_C1R;
    static constexpr auto track = kbriOpticalFlowPyrLK_32f_C1R;
};

// A pyramid of levels 0 ... kMaxLevel of one frame.
template <class T>
class Pyramid {
public:
    explicit Pyramid(std::vector<T> level0) {
        const ImageSize size{kbrbench::kW, kbrbench::kH};
        int descSize = 0, bufSize = 0;
        kbriPyramidGetSize(&descSize, &bufSize, kMaxLevel, size, 2.0f);
        desc_.resize(std::size_t(descSize));
        buf_.resize(std::size_t(bufSize));
        kbriPyramidInit(&pyr_, kMaxLevel, size, 2.0f, desc_.data(), buf_.data());
        int stateSize = 0, workSize = 0;
        Form<T>::downSize(size, 2.0f, 5, &stateSize, &workSize);
        std::vector<uint8_t> state(static_cast<std::size_t>(stateSize)), work(static_cast<std::size_t>(workSize) + 1);
        PyramidLayerDownState* layer = nullptr;
        using Tap = std::conditional_t<std::is_same_v<T, float>, float, int16_t>;
        const Tap taps[5] = {1, 4, 6, 4, 1};
        Form<T>::downInit(&layer, size, 2.0f, taps, 5, 2, state.data(), work.data());
        levels_.push_back(std::move(level0));
        for (int l = 0; l <= pyr_->lastLevel; ++l) {
            const ImageSize s = pyr_->levelSizes[l];
            if (l > 0) {
                const ImageSize up = pyr_->levelSizes[l - 1];
                levels_.emplace_back(std::size_t(s.width) * s.height);
                Form<T>::down(levels_[l - 1].data(), up.width * int(sizeof(T)), up, levels_[l].data(),
                                  s.width * int(sizeof(T)), s, layer);
            }
            pyr_->levelImages[l] = levels_[std::size_t(l)].data();
            pyr_->levelSteps[l] = s.width * int(sizeof(T));
        }
    }
    Pyramid(const Pyramid&) = delete;
    Pyramid& operator=(const Pyramid&) = delete;
    const PyramidDescriptor* get() const { return pyr_; }
    const T* level(int l) const { return levels_[std::size_t(l)].data(); }

private:
    std::vector<uint8_t> desc_, buf_;
    PyramidDescriptor* pyr_ = nullptr;
    std::vector<std::vector<T>> levels_;
};

// Points on a jittered grid over the frame, away from the edges.
inline std::vector<PointF> points() {
    std::vector<PointF> p;
    uint32_t state = 23;
    for (int i = 0; i < kPoints; ++i) {
        const float x = 40.0f + float(i % 50) * 36.8f + float(kbrbench::nextRandom(state) >> 24) / 32.0f;
        const float y = 40.0f + float(i / 50) * 25.0f + float(kbrbench::nextRandom(state) >> 24) / 32.0f;
        p.push_back(PointF{x, y});
    }
    return p;
}

// One frame pair (both pyramids and the points), the outputs and a tracker
// block for a region.
template <class T>
struct Track {
    Pyramid<T> first{frame<T>(0.0, 0.0)};
    Pyramid<T> second{frame<T>(kShiftX, kShiftY)};
    std::vector<PointF> prev = points();
    std::vector<PointF> next = prev;
    std::vector<int8_t> status = std::vector<int8_t>(kPoints);
    std::vector<float> error = std::vector<float>(kPoints);
    std::vector<uint8_t> block;
    OpticalFlowPyrLKState* state = nullptr;

    explicit Track(ImageSize region) {
        int size = 0;
        kbriOpticalFlowPyrLKGetSize(kWindow, region, Form<T>::kType, 0, &size);
        block.resize(std::size_t(size));
        Form<T>::init(&state, region, kWindow, 0, block.data());
    }
    void ours() {
        next = prev;
        Form<T>::track(first.get(), second.get(), prev.data(), next.data(), status.data(), error.data(), kPoints,
                       kWindow, kMaxLevel, kMaxIter, kThreshold, state);
    }
};

}  // namespace kbrflow
