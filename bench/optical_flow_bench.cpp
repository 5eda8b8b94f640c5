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

constexpr ImageSize kRegion{kbrbench::kW, kbrbench::kH};

template <class T>
struct Run : Track<T> {
    Run() : Track<T>(kRegion) {}
    void scalar() {
        this->next = this->prev;
        flowref::referenceTrack<T>(*this->first.get(), *this->second.get(), this->prev.data(), this->next.data(),
                                   this->status.data(), this->error.data(), kPoints, kWindow, kMaxLevel, kMaxIter,
                                   kThreshold, kRegion, flowref::referenceStep<T>);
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
