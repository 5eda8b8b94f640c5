// Grey-scale (non-flat) dilation and erosion on a 1920x1080 image with 3x3 and
// 5x5 masks, each beside a plain scalar loop of the same sums with clamped
// coordinates (OpenCV has no non-flat counterpart).
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cstdint>
#include <vector>

#include "bench/bench_support.h"
#include "kbrcv.h"

namespace {

using namespace kbrbench;

// A given seed always yields the same image, so the library and scalar runs for one type read
// identical pixels.
template <class T>
std::vector<T> image(int seed) {
    return randomBits<T>(std::size_t(kPixels), uint32_t(seed) * 2654435761u, 24);
}

// Mask values follow (i * 37) % 21 - 10 and so lie in -10..10: i = 0 gives -10, i = 1 gives 16 -
// 10 = 6, and i = 2 gives 11 - 10 = 1.
template <class M>
std::vector<M> mask(int n) {
    std::vector<M> m(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) m[size_t(i)] = M((i * 37) % 21 - 10);
    return m;
}

// Each output is the maximum of source plus mask over a k x k window centred at k / 2, with row
// and column indices clamped to the image.
KBR_SCALAR void scalarDilate8u(const uint8_t* s, uint8_t* d, const int32_t* m, int k) {
    const int a = k / 2;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // acc starts at 0, so negative sums never win and no low-end clamp is needed. The top
            // is clamped, so 250 + 10 = 260 is stored as 255.
            int32_t acc = 0;
            for (int r = 0; r < k; ++r) {
                const uint8_t* row = s + int64_t(clampIndex(y + r - a, kH)) * kW;
                for (int c = 0; c < k; ++c) {
                    const int32_t v = row[clampIndex(x + c - a, kW)] + m[r * k + c];
                    acc = v > acc ? v : acc;
                }
            }
            d[int64_t(y) * kW + x] = uint8_t(acc > 255 ? 255 : acc);
        }
}

KBR_SCALAR void scalarDilate32f(const float* s, float* d, const float* m, int k) {
    const int a = k / 2;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // acc starts at -FLT_MAX so any finite sum replaces it, and the result is stored
            // unclamped.
            float acc = -FLT_MAX;
            for (int r = 0; r < k; ++r) {
                const float* row = s + int64_t(clampIndex(y + r - a, kH)) * kW;
                for (int c = 0; c < k; ++c) {
                    const float v = row[clampIndex(x + c - a, kW)] + m[r * k + c];
                    acc = acc > v ? acc : v;
                }
            }
            d[int64_t(y) * kW + x] = acc;
        }
}

// One driver serves all four library benchmarks: it builds the mask, then sizes and initialises
// the spec once, outside the timed loop.
template <class T, class M>
void ours(benchmark::State& state, bool dilate) {
    const int k = int(state.range(0));
    const auto src = image<T>(1);
    std::vector<T> dst(src.size());
    const auto m = mask<M>(k * k);
    int size = 0;
    kbriMorphGrayGetSize_8u_C1R({kW, kH}, m.data(), {k, k}, &size);
    std::vector<uint8_t> spec(static_cast<size_t>(size));
    auto* sp = reinterpret_cast<MorphGraySpec*>(spec.data());
    // The anchor is the window centre, (1, 1) for 3x3 and (2, 2) for 5x5.
    kbriMorphGrayInit_8u_C1R(sp, {kW, kH}, m.data(), {k, k}, {k / 2, k / 2});
    const int step = kW * int(sizeof(T));
    for (auto _ : state) {
        if constexpr (sizeof(T) == 1) {
            if (dilate) kbriGrayDilateBorder_8u_C1R(src.data(), step, dst.data(), step, {kW, kH}, 1, sp);
            else kbriGrayErodeBorder_8u_C1R(src.data(), step, dst.data(), step, {kW, kH}, 1, sp);
        } else {
            if (dilate) kbriGrayDilateBorder_32f_C1R(src.data(), step, dst.data(), step, {kW, kH}, 1, sp);
            else kbriGrayErodeBorder_32f_C1R(src.data(), step, dst.data(), step, {kW, kH}, 1, sp);
        }
        // DoNotOptimize on dst keeps the filter calls from being dropped.
        benchmark::DoNotOptimize(dst.data());
    }
    countPixels(state);
}

void BM_GrayDilate8u(benchmark::State& state) { ours<uint8_t, int32_t>(state, true); }
void BM_GrayErode8u(benchmark::State& state) { ours<uint8_t, int32_t>(state, false); }
void BM_GrayDilate32f(benchmark::State& state) { ours<float, float>(state, true); }
void BM_GrayErode32f(benchmark::State& state) { ours<float, float>(state, false); }

// Scalar baselines exist for dilation only; both erosions are timed without one.
void BM_GrayDilate8u_Scalar(benchmark::State& state) {
    const int k = int(state.range(0));
    const auto src = image<uint8_t>(1);
    std::vector<uint8_t> dst(src.size());
    const auto m = mask<int32_t>(k * k);
    for (auto _ : state) scalarDilate8u(src.data(), dst.data(), m.data(), k);
    countPixels(state);
}
void BM_GrayDilate32f_Scalar(benchmark::State& state) {
    const int k = int(state.range(0));
    const auto src = image<float>(1);
    std::vector<float> dst(src.size());
    const auto m = mask<float>(k * k);
    for (auto _ : state) scalarDilate32f(src.data(), dst.data(), m.data(), k);
    countPixels(state);
}

}  // namespace

// Every benchmark runs with mask sizes 3 and 5.
BENCHMARK(BM_GrayDilate8u)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrayDilate8u_Scalar)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrayErode8u)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrayDilate32f)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrayDilate32f_Scalar)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrayErode32f)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);
