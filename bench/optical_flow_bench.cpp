// The pyramidal Lucas-Kanade trackers (8u, 16u, 32f) beside the plain
// scalar reference of the tests (the same level loops, Scharr derivatives of
// the whole levels, and the one-level step with its sums written out): 2000
// points tracked between a 1920x1080 frame and a copy moved by (1.6, -0.9),
// window 21, levels 0 to 3, 30 iterations, threshold 0.01, the block's
// region the size of level 0 (level 0 differentiated window by window, the
// others whole). Items are window pixels: points x 21^2 x levels. (8u also
// runs beside cv::calcOpticalFlowPyrLK in bench/peer/optical_flow_peer.cpp.)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/optical_flow_data.h"
#include "kbrcv.h"
#include "tests/pyramid/optical_flow/flow_reference.h"

namespace {

using namespace kbrflow;

template <class T>
struct Tracker;
template <>
struct Tracker<uint8_t> {
    static constexpr PixelTypeCode kType = PixelType8u;
    static constexpr auto init = kbriOpticalFlowPyrLKInit_8u_C1R;
    static constexpr auto track = kbriOpticalFlowPyrLK_8u_C1R;
};
template <>
struct Tracker<uint16_t> {
    static constexpr PixelTypeCode kType = PixelType16u;
    static constexpr auto init = kbriOpticalFlowPyrLKInit_16u_C1R;
    static constexpr auto track = kbriOpticalFlowPyrLK_16u_C1R;
};
template <>
struct Tracker<float> {
    static constexpr PixelTypeCode kType = PixelType32f;
    static constexpr auto init = kbriOpticalFlowPyrLKInit_32f_C1R;
    static constexpr auto track = kbriOpticalFlowPyrLK_32f_C1R;
};

constexpr ImageSize kRegion{kbrbench::kW, kbrbench::kH};

template <class T>
struct Run {
    Pair<T> pair;
    std::vector<PointF> next = pair.prev;
    std::vector<int8_t> status = std::vector<int8_t>(kPoints);
    std::vector<float> error = std::vector<float>(kPoints);
    std::vector<uint8_t> block;
    OpticalFlowPyrLKState* state = nullptr;
    Run() {
        int size = 0;
        kbriOpticalFlowPyrLKGetSize(kWindow, kRegion, Tracker<T>::kType, 0, &size);
        block.resize(std::size_t(size));
        Tracker<T>::init(&state, kRegion, kWindow, 0, block.data());
    }
    void ours() {
        next = pair.prev;
        Tracker<T>::track(pair.first.get(), pair.second.get(), pair.prev.data(), next.data(), status.data(),
                          error.data(), kPoints, kWindow, kMaxLevel, kMaxIter, kThreshold, state);
    }
    void scalar() {
        next = pair.prev;
        flowref::referenceTrack<T>(*pair.first.get(), *pair.second.get(), pair.prev.data(), next.data(),
                                   status.data(), error.data(), kPoints, kWindow, kMaxLevel, kMaxIter, kThreshold,
                                   kRegion, flowref::referenceStep<T>);
    }
};

template <class T>
void rows(const std::string& form) {
    for (const bool scalar : {false, true})
        benchmark::RegisterBenchmark(("optical_flow/" + form + "/" + (scalar ? "scalar" : "ours")).c_str(),
                                     [scalar](benchmark::State& state) {
                                         auto run = std::make_unique<Run<T>>();
                                         for (auto _ : state) {
                                             if (scalar) run->scalar();
                                             else run->ours();
                                             benchmark::ClobberMemory();
                                         }
                                         state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
                                     })
            ->Unit(benchmark::kMillisecond);
}

const bool registered = [] {
    rows<uint8_t>("8u w21 L3");
    rows<uint16_t>("16u w21 L3");
    rows<float>("32f w21 L3");
    return true;
}();

}  // namespace
