// The separable filter at 1920x1080 with 5x5 binomial kernels, each beside a
// plain scalar loop of the same two passes (row filter into float rows with
// mirrored ends, then the column filter). Items are pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/bench_support.h"
#include "kbrcv.h"

namespace {

using namespace kbrbench;

// Times the library's separable filter against scalarSeparable on the same random source, for 32f
// and 8u. Setup owns the source, the destination, the float intermediate rows, spec storage
// initialised with the kernel, and a work buffer sized by query. Each benchmark builds one Setup
// before its timed loop. The taps sum to kDivisor, 16, so each pass keeps a flat image unchanged:
// 100 stays 100.
constexpr int kK = 5;
constexpr int kTaps[kK] = {1, 4, 6, 4, 1};
constexpr int kDivisor = 16;

// Rows of floats, then columns, each pass scaled by 1/16.
template <class T>
KBR_SCALAR void scalarSeparable(const std::vector<T>& src, std::vector<T>& dst, std::vector<float>& rows) {
    // Each pass divides by 16, matching the float kernel's pre-divided taps and the divisor given
    // to the 16s kernel.
    const float r = 1.0f / kDivisor;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            float s = 0.0f;
            // x - 2 + j spans x-2 to x+2, which centres the kernel; reflectIndex maps positions
            // outside the row back inside it.
            for (int j = 0; j < kK; ++j) s += float(kTaps[j]) * float(src[std::size_t(y) * kW + reflectIndex(x - 2 + j, kW)]);
            rows[std::size_t(y) * kW + x] = s * r;
        }
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            float s = 0.0f;
            for (int j = 0; j < kK; ++j) s += float(kTaps[j]) * rows[std::size_t(reflectIndex(y - 2 + j, kH)) * kW + x];
            s *= r;
            // 8u clamps to [0, 255] and the conversion truncates, so 127.9 becomes 127; float
            // results are stored unchanged.
            if constexpr (sizeof(T) == 1) dst[std::size_t(y) * kW + x] = T(std::min(std::max(s, 0.0f), 255.0f));
            else dst[std::size_t(y) * kW + x] = T(s);
        }
}

template <class T>
struct Setup {
    std::vector<T> src = std::vector<T>(std::size_t(kW) * kH), dst = std::vector<T>(std::size_t(kW) * kH);
    std::vector<float> rows = std::vector<float>(std::size_t(kW) * kH);
    // spec is raw 1024-byte storage that the init call fills and sp() reinterprets; buffer stays
    // empty until the size query.
    std::vector<uint8_t> spec = std::vector<uint8_t>(1024), buffer;
    Setup() {
        fillRandomBelow(src, 12345, 16, 200);
        const bool f = sizeof(T) == 4;
        int64_t size = 0;
        // The 8u form pairs an 8u source with a 16s kernel type; the float form uses 32f for both.
        kbriFilterSeparableGetBufferSize_L({kW, kH}, {kK, kK}, f ? PixelType32f : PixelType8u,
                                           f ? PixelType32f : PixelType16s, 1, &size);
        buffer.resize(std::size_t(size));
        auto* sp = reinterpret_cast<SeparableFilterSpec*>(spec.data());
        if (f) {
            float t[kK];
            // Float taps carry the 1/16 themselves: 0.0625, 0.25, 0.375, 0.25, 0.0625.
            for (int j = 0; j < kK; ++j) t[j] = float(kTaps[j]) / kDivisor;
            kbriFilterSeparableInit_32f(t, t, {kK, kK}, PixelType32f, 1, sp);
        } else {
            int16_t t[kK];
            for (int j = 0; j < kK; ++j) t[j] = int16_t(kTaps[j]);
            // Integer taps stay 1, 4, 6, 4, 1, with 16 passed separately.
            kbriFilterSeparableInit_16s(t, t, {kK, kK}, kDivisor, 0, PixelType8u, 1, sp);
        }
    }
    const SeparableFilterSpec* sp() const { return reinterpret_cast<const SeparableFilterSpec*>(spec.data()); }
};

void BM_Separable_32f_C1_5x5(benchmark::State& state) {
    // Setup is built outside the timed loop, so the fill, size query and init are not measured.
    Setup<float> s;
    for (auto _ : state)
        kbriFilterSeparable_32f_C1R(s.src.data(), kW * 4, s.dst.data(), kW * 4, {kW, kH}, BorderReflect, 0.0f, s.sp(),
                                    s.buffer.data());
    countPixels(state);
}
BENCHMARK(BM_Separable_32f_C1_5x5)->Unit(benchmark::kMillisecond);

void BM_Separable_32f_C1_5x5_Scalar(benchmark::State& state) {
    Setup<float> s;
    for (auto _ : state) scalarSeparable(s.src, s.dst, s.rows);
    countPixels(state);
}
BENCHMARK(BM_Separable_32f_C1_5x5_Scalar)->Unit(benchmark::kMillisecond);

void BM_Separable_8u_C1_5x5(benchmark::State& state) {
    Setup<uint8_t> s;
    for (auto _ : state)
        kbriFilterSeparable_8u_C1R(s.src.data(), kW, s.dst.data(), kW, {kW, kH}, BorderReflect, 0, s.sp(),
                                   s.buffer.data());
    countPixels(state);
}
BENCHMARK(BM_Separable_8u_C1_5x5)->Unit(benchmark::kMillisecond);

void BM_Separable_8u_C1_5x5_Scalar(benchmark::State& state) {
    Setup<uint8_t> s;
    for (auto _ : state) scalarSeparable(s.src, s.dst, s.rows);
    countPixels(state);
}
BENCHMARK(BM_Separable_8u_C1_5x5_Scalar)->Unit(benchmark::kMillisecond);

}  // namespace
