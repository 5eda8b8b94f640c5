// The 16u pyramid-down smoothing kernels (3 and 5 taps, one and three
// channels) at 1920x1080, each beside a plain scalar loop of the same
// computation: exact row sums shifted by 10 into int32 rows, then the column
// sums in single precision (pair products, then the centre), rounded to
// nearest in the body and half up in the last n mod 8 elements. Items are
// pixels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/pyramid_down_run.h"

namespace {

using namespace kbrbench;

KBR_SCALAR void scalarPyramidDown(const PyramidDown16uRun& run, std::vector<int32_t>& rows, std::vector<int32_t>& dst) {
    const int C = run.channels, r = run.kSize / 2;
    const std::vector<int16_t> t = binomialQ12(run.kSize);
    const int64_t n = run.n, body = n / 8 * 8;
    for (int64_t y = 0; y < kH; ++y)
        for (int64_t e = 0; e < n; ++e) {
            const int64_t x = e / C, c = e % C;
            const uint16_t* s = run.src.data() + y * n;
            int32_t sum = t[0] * s[e];
            for (int j = 1; j <= r; ++j)
                sum += t[std::size_t(j)] * (s[reflectIndex(x - j, kW) * C + c] + s[reflectIndex(x + j, kW) * C + c]);
            rows[std::size_t(y * n + e)] = sum >> 10;
        }
    for (int64_t y = 0; y < kH; ++y)
        for (int64_t e = 0; e < n; ++e) {
            const auto ring = [&](int64_t dy) { return rows[std::size_t(reflectIndex(y + dy, kH) * n + e)]; };
            float f = float(ring(-1) + ring(1)) * float(t[1]);
            if (r == 2) f = f + float(ring(-2) + ring(2)) * float(t[2]);
            f = f + float(ring(0)) * float(t[0]);
            dst[std::size_t(y * n + e)] =
                e < body ? int32_t(std::lrint(f * (1.0f / 2048.0f))) : int32_t((int64_t(f) + 1024) >> 11);
        }
}

void registerRows() {
    for (int c : {1, 3})
        for (int k : {3, 5})
            registerOursAndScalar(
                "pyramid_down/16u C" + std::to_string(c) + " k" + std::to_string(k),
                [c, k] {
                    auto run = std::make_shared<PyramidDown16uRun>(c, k);
                    return [run] { run->ours(); };
                },
                [c, k] {
                    auto run = std::make_shared<PyramidDown16uRun>(c, k);
                    auto rows = std::make_shared<std::vector<int32_t>>(run->buffer.size());
                    return [run, rows] { scalarPyramidDown(*run, *rows, run->buffer); };
                });
}

const bool kRegistered = (registerRows(), true);

}  // namespace
