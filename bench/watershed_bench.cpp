// Watershed engines on a 1920x1080 smooth relief with 300 seeds: the
// priority flood (both label widths, both norms, with and without
// boundaries) and the distance flood (each norm; the counter "pairs" is the
// number of relaxation pass pairs the relief's winding needs), in pixels per
// second; the boundary marking (both rules) beside a plain scalar loop that
// compares each pixel with its left and upper neighbours. The exports run
// beside cv::watershed in bench/peer/watershed_peer.cpp.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/watershed_data.h"
#include "kbrcv.h"
#include "segmentation/watershed.h"

namespace {

using namespace kbrbench;

// Seed count shared by all rows. For 8-bit labels it exceeds the distinct labels available, so
// some labels repeat.
constexpr int kSeeds = 300;

// Built once and shared by every row and by flooded().
const std::vector<uint8_t>& relief() {
    static const std::vector<uint8_t> r = kbrwatershed::relief(kW, kH);
    return r;
}

// One marker image per label type, built once. Passing the type's maximum as maxLabel gives 8-bit
// labels 1..254: seed 254 gets label 1 again, and the value 255 that the marking rows use is never
// produced. 16-bit labels run 1..300.
template <class Label>
const std::vector<Label>& seedMarkers() {
    static const std::vector<Label> m =
        kbrwatershed::markers<Label>(kW, kH, kbrwatershed::seedPixels(kW, kH, kSeeds), std::numeric_limits<Label>::max());
    return m;
}

// Chooses the 8-bit or 16-bit export at compile time. The relief step is kW bytes and the marker
// step is kW*sizeof(Label).
template <class Label>
StatusCode priorityFlood(Label* marker, NormCode norm, int flags, uint8_t* buffer) {
    const int step = kW * int(sizeof(Label));
    if constexpr (sizeof(Label) == 1)
        return kbr::priorityFlood_8u_C1IR(relief().data(), kW, marker, step, {kW, kH}, norm, flags, buffer);
    else return kbr::priorityFlood_8u16u_C1IR(relief().data(), kW, marker, step, {kW, kH}, norm, flags, buffer);
}

template <class Label>
int distanceFlood(Label* marker, NormCode norm, const kbr::DistanceFloodWork& work) {
    const int step = kW * int(sizeof(Label));
    if constexpr (sizeof(Label) == 1)
        return kbr::floodByDistance_8u_C1IR(relief().data(), kW, marker, step, {kW, kH}, norm, work);
    else return kbr::floodByDistance_8u16u_C1IR(relief().data(), kW, marker, step, {kW, kH}, norm, work);
}

// Sizes the scratch buffer as the export reports for this label width.
std::vector<uint8_t> bufferFor(int labelBytes) {
    return std::vector<uint8_t>(size_t(kbr::watershedBufferSize(kW, kH, labelBytes)));
}

template <class Label>
void BM_PriorityFlood(benchmark::State& state) {
    const NormCode norm = NormCode(state.range(0));
    const int flags = int(state.range(1));
    std::vector<uint8_t> buffer = bufferFor(sizeof(Label));
    std::vector<Label> marker;
    for (auto _ : state) {
        // The floods work in place, so each iteration restores the seed image first, outside the
        // timed region.
        state.PauseTiming();
        marker = seedMarkers<Label>();
        state.ResumeTiming();
        priorityFlood(marker.data(), norm, flags, buffer.data());
        benchmark::ClobberMemory();
    }
    countPixels(state);
}

template <class Label>
void BM_DistanceFlood(benchmark::State& state) {
    const NormCode norm = NormCode(state.range(0));
    std::vector<uint8_t> buffer = bufferFor(sizeof(Label));
    std::vector<Label> marker;
    int pairs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        marker = seedMarkers<Label>();
        state.ResumeTiming();
        // The work area is carved from the buffer inside the timed region on every iteration.
        pairs = distanceFlood(marker.data(), norm, kbr::carveDistanceFloodWork(buffer.data(), kW, kH));
        benchmark::ClobberMemory();
    }
    // Records the pair count returned by the last iteration.
    state.counters["pairs"] = pairs;
    countPixels(state);
}

// Labels and keys of the L2 distance flood: the marking's input.
struct Flooded {
    std::vector<uint8_t> labels;
    // Keys stored densely, kW per row, to match the 4*kW step passed to the marking.
    std::vector<int32_t> keys;
};
// Runs one L2 distance flood on the 8-bit seeds once and keeps its labels and keys as the fixed
// input for every marking row.
const Flooded& flooded() {
    static const Flooded f = [] {
        Flooded r{seedMarkers<uint8_t>(), {}};
        std::vector<uint8_t> buffer = bufferFor(1);
        const kbr::DistanceFloodWork work = kbr::carveDistanceFloodWork(buffer.data(), kW, kH);
        distanceFlood(r.labels.data(), NormL2, work);
        // work.keys has a row stride of work.W, so only the first kW keys of each row are copied.
        for (int y = 0; y < kH; ++y) r.keys.insert(r.keys.end(), work.keys + y * work.W, work.keys + y * work.W + kW);
        return r;
    }();
    return f;
}

// Each pixel against its left and upper neighbours: where the labels
// differ (and neither is B), the one with the greater key becomes B.
KBR_SCALAR void plainMarking(uint8_t* label, const int32_t* key) {
    // Raster order matters: once a pixel becomes 255, later comparisons involving it are skipped.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int64_t p = int64_t(y) * kW + x;
            for (const int64_t q : {p - 1, p - kW}) {
                // Skips the neighbour that would lie past the left edge or above the top row.
                if ((q == p - 1 && x == 0) || (q == p - kW && y == 0)) continue;
                if (label[p] == label[q] || label[q] == 255 || label[p] == 255) continue;
                // On equal keys, p is the pixel marked.
                label[key[q] > key[p] ? q : p] = 255;
            }
        }
}

void registerMarking() {
    // four is passed as the last argument of the export; the plain loop does not read it.
    for (const int four : {1, 0}) {
        auto run = [four](bool ours) {
            return [four, ours](benchmark::State& state) {
                const Flooded& in = flooded();
                std::vector<uint8_t> labels;
                for (auto _ : state) {
                    state.PauseTiming();
                    // Restores the flooded labels outside the timed region, since marking rewrites
                    // them in place.
                    labels = in.labels;
                    state.ResumeTiming();
                    if (ours) kbr::markLabelBoundaries_8u_C1IR(labels.data(), kW, in.keys.data(), 4 * kW, {kW, kH}, 255, four);
                    else plainMarking(labels.data(), in.keys.data());
                    benchmark::ClobberMemory();
                }
                countPixels(state);
            };
        };
        const std::string name = std::string("WatershedMarking/") + (four ? "four" : "eight");
        benchmark::RegisterBenchmark((name + "/ours").c_str(), run(true))->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/scalar").c_str(), run(false))->Unit(benchmark::kMillisecond);
    }
}
// Registers the marking rows during static initialisation.
const bool kMarkingRegistered = (registerMarking(), true);

// Registers four argument sets, each of the two norms with flags 0 and 0x40, timed in
// milliseconds.
void priorityArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"norm", "flags"});
    for (int norm : {NormInf, NormL1})
        for (int flags : {0, 0x40}) b->Args({norm, flags});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK_TEMPLATE(BM_PriorityFlood, uint8_t)->Apply(priorityArgs);
BENCHMARK_TEMPLATE(BM_PriorityFlood, uint16_t)->Apply(priorityArgs);
// DenseRange(0, 3) runs norm values 0, 1, 2 and 3.
BENCHMARK_TEMPLATE(BM_DistanceFlood, uint8_t)->ArgName("norm")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DistanceFlood, uint16_t)->ArgName("norm")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
