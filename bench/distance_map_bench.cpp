// Fast-marching distance maps on 1920x1080 beside the plain loop of the same
// rules (the row passes, then full sweeps over every pixel until nothing
// changes): 1% random zero pixels and a serpentine maze, radius 0 and 20.
// The maze rows report how many rounds of full sweeps the plain loop takes.
// The exact Euclidean transform's rows beside OpenCV are in
// peer/distance_map_peer.cpp.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "distance/fast_marching/fast_marching_reference.h"
#include "kbrcv.h"

namespace {

using namespace kbrbench;

// 1% random zero pixels, or zero walls every fourth row with one gap at
// alternating ends: corridors three rows high winding through the frame.
std::shared_ptr<std::vector<uint8_t>> mask(bool maze) {
    auto s = std::make_shared<std::vector<uint8_t>>(std::size_t(kPixels));
    uint32_t state = 91u;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t& v = (*s)[std::size_t(y) * kW + x];
            if (maze) v = y % 4 == 1 && x != ((y / 4) % 2 == 0 ? kW - 1 : 0) ? 0 : 255;
            else v = (nextRandom(state) >> 8) % 100 == 0 ? 0 : 255;
        }
    return s;
}

void registerFastMarching(bool maze, float radius) {
    const std::string name = std::string("FastMarching/") + (maze ? "maze" : "1% zeros") + " radius " +
                             std::to_string(int(radius));
    registerOursAndScalar(
        name,
        [=] {
            auto s = mask(maze);
            auto d = std::make_shared<std::vector<float>>(std::size_t(kPixels));
            int size = 0;
            kbriFastMarchingGetBufferSize_8u32f_C1R({kW, kH}, &size);
            auto buf = std::make_shared<std::vector<uint8_t>>(std::size_t(size));
            return std::function<void()>([=] {
                kbriFastMarching_8u32f_C1R(s->data(), kW, d->data(), kW * 4, {kW, kH}, radius, buf->data());
            });
        },
        [=] {
            auto s = mask(maze);
            return std::function<void()>([=] { benchmark::DoNotOptimize(fmmtest::reference(s->data(), kW, kW, kH, radius)); });
        });
    if (maze) {
        int rounds = 0;
        fmmtest::reference(mask(true)->data(), kW, kW, kH, radius, &rounds);
        benchmark::RegisterBenchmark((name + "/full sweep rounds").c_str(), [rounds](benchmark::State& state) {
            for (auto _ : state) benchmark::DoNotOptimize(rounds);
            state.counters["rounds"] = rounds;
        })->Iterations(1);
    }
}

const bool kRegistered = [] {
    for (bool maze : {false, true})
        for (float radius : {0.0f, 20.0f}) registerFastMarching(maze, radius);
    return true;
}();

}  // namespace
