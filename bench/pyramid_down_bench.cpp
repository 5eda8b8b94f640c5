// The integer pyramid-down smoothing kernels at 1920x1080, each beside a
// plain scalar loop of the same computation: exact row sums shifted into
// int32 rows, then the column sums in single precision (3 and 5 taps: pair
// products, then the centre; any size: the centre, then the pairs), rounded
// to nearest in the body and half up in the last n mod 8 elements (any
// size: on the exact integer sum). 16u C1 and C3 at k 3, 5, 7, 9, 15; 8u
// the same; 32f C1 and C3 at k 3, 5, 7, 9, beside rows and columns in
// single precision (the centre product, then the pairs outward); and the
// fused 8u 5-tap kernel that decimates by two, beside a scalar loop of its
// row values and its exact column rule. Items are source pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/pyramid_down_run.h"

namespace {

using namespace kbrbench;

// The row pass of the scalar loops: for every element, finish(the centre
// product, then the pair products added from the nearest outward), in the
// arithmetic of the taps and samples (exact int32, or single precision).
template <class Run, class RowValue, class Finish>
KBR_SCALAR void scalarRows(const Run& run, std::vector<RowValue>& rows, const Finish& finish) {
    const int C = run.channels, r = run.kSize / 2;
    const auto& t = run.taps;
    const int64_t n = run.n;
    for (int64_t y = 0; y < kH; ++y)
        for (int64_t e = 0; e < n; ++e) {
            const int64_t x = e / C, c = e % C;
            const auto* s = run.src.data() + y * n;
            auto sum = t[0] * s[e];
            for (int j = 1; j <= r; ++j)
                sum = sum + t[std::size_t(j)] * (s[reflectIndex(x - j, kW) * C + c] + s[reflectIndex(x + j, kW) * C + c]);
            rows[std::size_t(y * n + e)] = finish(sum);
        }
}

template <class Run, class Out>
KBR_SCALAR void scalarPyramidDown(const Run& run, std::vector<int32_t>& rows, std::vector<Out>& dst) {
    const int r = run.kSize / 2;
    const std::vector<int16_t>& t = run.taps;
    const int64_t n = run.n, body = n / 8 * 8;
    const float scale = std::ldexp(1.0f, -Run::kShift);
    scalarRows(run, rows, [](int32_t sum) { return sum >> Run::kRowShift; });
    const int64_t lo = std::numeric_limits<Out>::min(), hi = std::numeric_limits<Out>::max();
    for (int64_t y = 0; y < kH; ++y)
        for (int64_t e = 0; e < n; ++e) {
            const auto ring = [&](int64_t dy) { return rows[std::size_t(reflectIndex(y + dy, kH) * n + e)]; };
            float f;
            int64_t exact;
            if (r > 2) {
                f = float(ring(0)) * float(t[0]);
                exact = int64_t(t[0]) * ring(0);
                for (int j = 1; j <= r; ++j) {
                    f = f + float(ring(-j) + ring(j)) * float(t[std::size_t(j)]);
                    exact += int64_t(t[std::size_t(j)]) * (ring(-j) + ring(j));
                }
            } else {
                f = float(ring(-1) + ring(1)) * float(t[1]);
                if (r == 2) f = f + float(ring(-2) + ring(2)) * float(t[2]);
                f = f + float(ring(0)) * float(t[0]);
                exact = int64_t(f);
            }
            const int64_t v = e < body ? int64_t(std::lrint(std::clamp(f * scale, float(lo), float(hi))))
                                       : (exact + (int64_t(1) << (Run::kShift - 1))) >> Run::kShift;
            dst[std::size_t(y * n + e)] = Out(std::clamp(v, lo, hi));
        }
}

// Row values of the even columns, then the exact column rule for every
// destination pixel (the kernel's body runs in 16-bit lanes instead).
KBR_SCALAR void scalarDecimate(const PyramidDownDecimateRun& run, std::vector<int16_t>& rows, std::vector<uint8_t>& dst) {
    const int64_t kept = PyramidDownDecimateRun::kDstW;
    const int16_t c = run.taps[0], t1 = run.taps[1], t2 = run.taps[2];
    for (int64_t y = 0; y < kH; ++y) {
        const uint8_t* s = run.src.data() + y * kW;
        for (int64_t k = 0; k < kept; ++k) {
            const int64_t j = 2 * k;
            const auto x = [&](int64_t i) { return int32_t(s[reflectIndex(i, kW)]); };
            const int32_t v = c * x(j) + t1 * (x(j - 1) + x(j + 1)) + t2 * (x(j - 2) + x(j + 2));
            rows[std::size_t(y * kept + k)] = int16_t(std::clamp(v >> 8, -32768, 32767));
        }
    }
    for (int64_t i = 0; i < PyramidDownDecimateRun::kDstH; ++i)
        for (int64_t k = 0; k < kept; ++k) {
            const auto ring = [&](int64_t dy) { return int64_t(rows[std::size_t(reflectIndex(2 * i + dy, kH) * kept + k)]); };
            const int64_t v = c * ring(0) + t1 * (ring(-1) + ring(1)) + t2 * (ring(-2) + ring(2)) + (3 << 16);
            dst[std::size_t(i * kept + k)] = uint8_t(std::clamp<int64_t>(v >> 18, 0, 255));
        }
}

// The float kernels' computation: rows, then columns, each the centre
// product and the pair products added from the nearest outward.
KBR_SCALAR void scalarPyramidDown32f(const PyramidDown32fRun& run, std::vector<float>& rows, std::vector<float>& dst) {
    const int r = run.kSize / 2;
    const std::vector<float>& t = run.taps;
    const int64_t n = run.n;
    scalarRows(run, rows, [](float sum) { return sum; });
    for (int64_t y = 0; y < kH; ++y)
        for (int64_t e = 0; e < n; ++e) {
            const auto ring = [&](int64_t dy) { return rows[std::size_t(reflectIndex(y + dy, kH) * n + e)]; };
            float sum = t[0] * ring(0);
            for (int j = 1; j <= r; ++j) sum = sum + t[std::size_t(j)] * (ring(-j) + ring(j));
            dst[std::size_t(y * n + e)] = sum;
        }
}

// One row per channel count and size: the kernel, and `scalar` on its own
// copy of the data with room for the row values.
template <class Run, class RowValue>
void registerRows(const std::string& type, const std::vector<int>& sizes,
                  void (*scalar)(const Run&, std::vector<RowValue>&, decltype(Run::buffer)&)) {
    for (int c : {1, 3})
        for (int k : sizes)
            registerOursAndScalar(
                "pyramid_down/" + type + " C" + std::to_string(c) + " k" + std::to_string(k),
                [c, k] {
                    auto run = std::make_shared<Run>(c, k);
                    return [run] { run->ours(); };
                },
                [c, k, scalar] {
                    auto run = std::make_shared<Run>(c, k);
                    auto rows = std::make_shared<std::vector<RowValue>>(run->buffer.size());
                    return [run, rows, scalar] { scalar(*run, *rows, run->buffer); };
                });
}

void registerAll() {
    registerRows<PyramidDown16uRun, int32_t>("16u", {3, 5, 7, 9, 15}, scalarPyramidDown);
    registerRows<PyramidDown8uRun, int32_t>("8u", {3, 5, 7, 9, 15}, scalarPyramidDown);
    registerRows<PyramidDown32fRun, float>("32f", {3, 5, 7, 9}, scalarPyramidDown32f);
    registerOursAndScalar(
        "pyramid_down/8u C1 k5 decimate 2",
        [] {
            auto run = std::make_shared<PyramidDownDecimateRun>();
            return [run] { run->ours(); };
        },
        [] {
            auto run = std::make_shared<PyramidDownDecimateRun>();
            auto rows = std::make_shared<std::vector<int16_t>>(std::size_t(kH) * PyramidDownDecimateRun::kDstW);
            return [run, rows] { scalarDecimate(*run, *rows, run->dst); };
        });
}

const bool kRegistered = (registerAll(), true);

}  // namespace
