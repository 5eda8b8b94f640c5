// The inpainting plan on 1920x1080 with about 1% hole pixels in short
// strokes, radius 5, both methods, beside a plain scalar loop of the same
// work (box scan, neighbour table, keys and std::sort). The whole job beside
// cv::inpaint is in peer/inpaint_peer.cpp.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "kbrcv.h"

namespace {

using namespace kbrbench;

// Serves both as the integer half-width R = 5 of the neighbour box in plainPlan and as its squared
// cutoff 25, so the table covers offsets with dx² + dy² ≤ 25.
constexpr float kRadius = 5.0f;

// Filled once by makeData outside the timed loop; plan and buffer take the sizes
// kbriInpaintGetSize reports, and p receives the plan pointer that init writes on each run.
struct PlanData {
    std::vector<uint8_t> mask;
    std::vector<float> dist;
    std::vector<uint8_t> plan, buffer;
    InpaintPlan* p = nullptr;
};

// Horizontal strokes 3 rows high and 40 wide; distances 1 at the stroke
// edges and 2 inside.
std::shared_ptr<PlanData> makeData(int method) {
    auto d = std::make_shared<PlanData>();
    d->mask.assign(size_t(kPixels), 0);
    d->dist.assign(size_t(kPixels), 0.0f);
    // The fixed seed gives every row, for both methods, the same strokes.
    uint32_t state = 77;
    // Each stroke covers 3 × 40 = 120 pixels, so at 1920x1080 this is 2073600 / 100 / 120 = 172
    // strokes, just under 1% of pixels before any overlap.
    for (int s = 0; s < int(kPixels / 100 / 120); ++s) {
        // Starts fall in [5, kW-46] and [5, kH-6], so each whole stroke lies inside the frame.
        const int x0 = int((nextRandom(state) >> 8) % (kW - 50)) + 5, y0 = int((nextRandom(state) >> 8) % (kH - 10)) + 5;
        for (int y = y0; y < y0 + 3; ++y)
            for (int x = x0; x < x0 + 40; ++x) {
                d->mask[size_t(y) * kW + x] = 255;
                // Only the middle row, without its two end columns, gets 2. A later stroke that
                // overlaps an earlier one overwrites its values.
                d->dist[size_t(y) * kW + x] = y == y0 + 1 && x > x0 && x < x0 + 39 ? 2.0f : 1.0f;
            }
    }
    int planSize = 0, bufferSize = 0;
    // Only the sizes are used here. The vectors are resized to them, so init writes into storage
    // that already exists when timing starts.
    kbriInpaintGetSize(d->mask.data(), kW, {kW, kH}, kRadius, method, 1, &planSize, &bufferSize);
    d->plan.resize(size_t(planSize));
    d->buffer.resize(size_t(bufferSize));
    return d;
}

// The same plan work as plain loops: box, neighbour table, keys, std::sort.
KBR_SCALAR void plainPlan(const PlanData& d, std::vector<float>& table, std::vector<double>& keys) {
    int minX = kW, minY = kH, maxX = -1, maxY = -1, n = 0;
    // Gives the bounding box of the hole and its pixel count n.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (d.mask[size_t(y) * kW + x]) ++n, minX = std::min(minX, x), maxX = std::max(maxX, x),
                                               minY = std::min(minY, y), maxY = std::max(maxY, y);
    const int R = int(kRadius);
    // The box is widened by R + 1 and clamped to the frame. For example, minX = 5 gives x0 =
    // max(0, -1) = 0.
    const int x0 = std::max(0, minX - R - 1), y0 = std::max(0, minY - R - 1);
    const int W = std::min(kW - 1, maxX + R + 1) - x0 + 1, H = std::min(kH - 1, maxY + R + 1) - y0 + 1;
    table.clear();
    // The table holds the 80 offsets of the 81 lattice points within radius 5, leaving out the
    // centre. Each weight is 1/d³; for example, (3, 4) has d² = 25 and gets 1/125.
    for (int dy = -R; dy <= R; ++dy)
        for (int dx = -R; dx <= R; ++dx) {
            const float d2 = float(dx * dx + dy * dy);
            if ((dx || dy) && d2 <= kRadius * kRadius) table.push_back(1.0f / (d2 * std::sqrt(d2)));
        }
    keys.clear();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The index y·W + x, taken within the box, is ORed into the low mantissa bits of the
            // distance. That is exact here because 1.0 and 2.0 have zero mantissas. Positive
            // doubles sort like their bits, so keys order by distance, then by index.
            const float v = d.dist[size_t(y0 + y) * kW + x0 + x];
            // dist is positive exactly where the mask is set, so the cap at n does not cut any key
            // in this data.
            if (v > 0.0f && int(keys.size()) < n)
                keys.push_back(std::bit_cast<double>(std::bit_cast<uint64_t>(double(v)) | uint64_t(y * W + x)));
        }
    std::sort(keys.begin(), keys.end());
}

void registerRows() {
    for (int method : {0, 1}) {
        const std::string name = std::string("inpaint_init_r5/") + (method == 0 ? "cubic" : "quintic");
        registerOursAndScalar(
            name,
            [method] {
                auto d = makeData(method);
                return std::function<void()>([d, method] {
                    kbriInpaintInit_8u_C1R(&d->p, d->dist.data(), kW * 4, d->mask.data(), kW, {kW, kH}, kRadius, method,
                                           d->plan.data(), d->buffer.data());
                });
            },
            [method] {
                auto d = makeData(method);
                // These are held by shared_ptr, and clear() keeps their capacity, so only the
                // first timed call allocates.
                auto table = std::make_shared<std::vector<float>>();
                auto keys = std::make_shared<std::vector<double>>();
                return std::function<void()>([d, table, keys] { plainPlan(*d, *table, *keys); });
            });
    }
}

// The comma expression runs registerRows during static initialisation.
const bool kRegistered = (registerRows(), true);

}  // namespace
