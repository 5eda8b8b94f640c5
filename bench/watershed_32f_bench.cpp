// The float watershed on a 1920x1080 smooth relief (the 8-bit relief of the
// watershed benchmarks, scaled to floats) with 200 seeds, each norm, beside
// a plain scalar loop of the same raster relaxation: forward and backward
// raster sweeps that lower each pixel's level (the larger of its own value
// and a neighbour's level) and take that neighbour's label, until a sweep
// pair changes nothing (no plateau distances, no eikonal combination). A
// plateau spiral (a flat corridor winding to the centre, the worst case for
// raster passes) reports the rounds of the relaxation loop as "rounds".
// OpenCV has no float watershed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/watershed_data.h"
#include "kbrcv.h"
#include "segmentation/watershed_32f.h"

namespace {

using namespace kbrbench;

constexpr int kSeeds = 200;

const std::vector<float>& relief() {
    static const std::vector<float> r = [] {
        const std::vector<uint8_t> g = kbrwatershed::relief(kW, kH);
        std::vector<float> f(g.size());
        for (size_t i = 0; i < g.size(); ++i) f[i] = float(g[i]) * 0.25f;
        return f;
    }();
    return r;
}

const std::vector<uint16_t>& seedMarkers() {
    static const std::vector<uint16_t> m =
        kbrwatershed::markers<uint16_t>(kW, kH, kbrwatershed::seedPixels(kW, kH, kSeeds), 65535);
    return m;
}

// A square spiral: walls of level 1 one pixel thick with a gap per turn, a
// corridor of level 0, the seed at the outer corner.
const std::vector<float>& spiral() {
    static const std::vector<float> s = [] {
        std::vector<float> v(size_t(kPixels), 0.0f);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const int ring = std::min(std::min(x, y), std::min(kW - 1 - x, kH - 1 - y));
                const bool gap = (ring / 2) % 2 == 0 ? (x == ring && y == ring + 1) : (x == kW - 1 - ring && y == kH - 2 - ring);
                if (ring % 2 == 1 && !gap) v[size_t(y) * kW + x] = 1.0f;
            }
        return v;
    }();
    return s;
}

// The plain loop: labels and levels only, 4 or 8 neighbours.
KBR_SCALAR int plainRelaxation(const float* src, uint16_t* label, float* level, bool eight) {
    for (int64_t i = 0; i < kPixels; ++i) level[i] = label[i] != 0 ? src[i] : 3.4028235e38f;
    int rounds = 0;
    for (bool changed = true; changed; ++rounds) {
        changed = false;
        for (int dir = 0; dir < 2; ++dir) {
            const int s = dir == 0 ? 1 : -1;
            for (int yy = 0; yy < kH; ++yy) {
                const int y = dir == 0 ? yy : kH - 1 - yy;
                for (int xx = 0; xx < kW; ++xx) {
                    const int x = dir == 0 ? xx : kW - 1 - xx;
                    const int64_t p = int64_t(y) * kW + x;
                    const int nx[4] = {x - s, x - s, x, x + s}, ny[4] = {y, y - s, y - s, y - s};
                    for (int k = 0; k < 4; ++k) {
                        if (!eight && (k == 1 || k == 3)) continue;
                        if (nx[k] < 0 || nx[k] >= kW || ny[k] < 0 || ny[k] >= kH) continue;
                        const int64_t q = int64_t(ny[k]) * kW + nx[k];
                        if (label[q] == 0) continue;
                        const float l = level[q] > src[p] ? level[q] : src[p];
                        if (l < level[p]) {
                            level[p] = l;
                            label[p] = label[q];
                            changed = true;
                        }
                    }
                }
            }
        }
    }
    return rounds;
}

void registerRows() {
    const char* names[] = {"inf", "l1", "l2", "eikonal"};
    for (int norm = NormInf; norm <= NormEikonal; ++norm) {
        const std::string name = std::string("Watershed32f/") + names[norm];
        registerOursAndScalar(
            name,
            [norm] {
                auto marker = std::make_shared<std::vector<uint16_t>>();
                auto buffer = std::make_shared<std::vector<uint8_t>>(size_t(kbr::watershedBufferSize32f(kW, kH)));
                return std::function<void()>([=] {
                    *marker = seedMarkers();
                    kbriSegmentWatershed_32f16u_C1IR(relief().data(), 4 * kW, marker->data(), 2 * kW, {kW, kH}, norm,
                                                     SegmentDistanceFlood, buffer->data());
                });
            },
            [norm] {
                auto marker = std::make_shared<std::vector<uint16_t>>();
                auto level = std::make_shared<std::vector<float>>(size_t(kPixels));
                return std::function<void()>([=] {
                    *marker = seedMarkers();
                    plainRelaxation(relief().data(), marker->data(), level->data(), norm != NormL1 && norm != NormEikonal);
                });
            });
    }
    benchmark::RegisterBenchmark("Watershed32f/spiral/l1", [](benchmark::State& state) {
        std::vector<uint8_t> buffer(size_t(kbr::watershedBufferSize32f(kW, kH)));
        std::vector<uint16_t> marker;
        int64_t rounds = 0;
        for (auto _ : state) {
            marker.assign(size_t(kPixels), 0);
            marker[0] = 1;
            const kbr::WatershedWorkArea32f work = kbr::carveWatershedWorkArea32f(buffer.data(), kW, kH);
            rounds = kbr::floodByDistance_32f16u_C1IR(spiral().data(), 4 * kW, marker.data(), 2 * kW, {kW, kH}, NormL1, work);
            benchmark::ClobberMemory();
        }
        state.counters["rounds"] = double(rounds);
        countPixels(state);
    })->Unit(benchmark::kMillisecond)->Iterations(1);
}
const bool kRegistered = (registerRows(), true);

}  // namespace
