// Gradient segmentation on a 1920x1080 smooth relief (the watershed
// benchmarks' relief; three equal channels for C3) with 200 seeds, both
// norms, in pixels per second. Beside cv::watershed in
// bench/peer/segment_gradient_peer.cpp.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_support.h"
#include "bench/watershed_data.h"
#include "kbrcv.h"

namespace {

using namespace kbrbench;

// Times in-place gradient segmentation of a seeded marker image over a fixed relief, for one and
// three channels and both norm arguments. gradientRelief caches the relief once per channel count.
// The call writes into the marker, so each iteration restores the 200-seed marker untimed.
template <int C>
const std::vector<uint8_t>& gradientRelief() {
    static const std::vector<uint8_t> r = [] {
        const std::vector<uint8_t> g = kbrwatershed::relief(kW, kH);
        std::vector<uint8_t> out;
        // Repeats each relief byte C times, so the three interleaved channels are equal.
        for (uint8_t v : g) out.insert(out.end(), C, v);
        return out;
    }();
    return r;
}

template <int C>
void BM_SegmentGradient(benchmark::State& state) {
    // The argument, 0 or 1, is cast straight to NormCode.
    const NormCode norm = NormCode(state.range(0));
    const std::vector<uint8_t> seeds = kbrwatershed::markers<uint8_t>(kW, kH, kbrwatershed::seedPixels(kW, kH, 200), 254);
    int size = 0;
    // The single-channel buffer query is used for both forms.
    kbriSegmentGradientGetBufferSize_8u_C1R({kW, kH}, &size);
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    std::vector<uint8_t> marker;
    for (auto _ : state) {
        state.PauseTiming();
        marker = seeds;
        state.ResumeTiming();
        if constexpr (C == 1)
            kbriSegmentGradient_8u_C1IR(gradientRelief<1>().data(), kW, marker.data(), kW, {kW, kH}, norm, 0, buffer.data());
        else
            kbriSegmentGradient_8u_C3IR(gradientRelief<3>().data(), 3 * kW, marker.data(), kW, {kW, kH}, norm, 0, buffer.data());
        benchmark::ClobberMemory();
    }
    countPixels(state);
}

BENCHMARK_TEMPLATE(BM_SegmentGradient, 1)->ArgName("norm")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SegmentGradient, 3)->ArgName("norm")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace
