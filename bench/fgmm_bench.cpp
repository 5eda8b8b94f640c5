// The background model at 1920x1080 with 5 components and shadows on: one
// frame of the video through Foreground, and the background image. The
// per-pixel update is scalar by nature (each pixel walks its own component
// list), so the Foreground row runs beside OpenCV's MOG2 in
// peer/fgmm_peer.cpp rather than beside a scalar loop of its own.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/fgmm_video.h"
#include "kbrcv.h"

namespace {

using namespace kbrbench;

const bool kRegistered = [] {
    benchmark::RegisterBenchmark("FGMM/Foreground 8u C3R K5", [](benchmark::State& state) {
        BackgroundModel m;
        for (auto _ : state) m.feed(0.005);
        countPixels(state);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FGMM/Background 8u C3R K5", [](benchmark::State& state) {
        BackgroundModel m;
        std::vector<uint8_t> image(std::size_t(kPixels) * 3);
        for (auto _ : state) kbriFGMMBackground_8u_C3R(image.data(), kW * 3, {kW, kH}, m.block.data());
        countPixels(state);
    })->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
