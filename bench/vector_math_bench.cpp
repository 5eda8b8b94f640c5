// Conversions, square roots and magnitudes over a 1920x1080 row of elements,
// each beside a plain scalar loop of the same computation.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include "core/vector_math.h"
#include "support/random.h"

namespace {

// Element count of one 1920x1080 frame, processed as a single contiguous run per call.
constexpr int32_t kCount = 1920 * 1080;

// The same seed always yields the same vector. Each kernel row and its scalar row use the same
// seeds, so they work on identical input.
std::vector<float> randomFloats(double lo, double hi, uint64_t seed) {
    kbrtest::Rng rng(seed);
    std::vector<float> v(kCount);
    for (float& f : v) f = float(rng.uniformReal(lo, hi));
    return v;
}

// With values in ±2000, x*x+y*y is at most 8,000,000, which fits in int32. The magnitude then
// stays at most about 2828.4.
std::vector<int16_t> randomShorts(uint64_t seed) {
    kbrtest::Rng rng(seed);
    std::vector<int16_t> v(kCount);
    for (int16_t& s : v) s = int16_t(rng.uniformInt(-2000, 2000));
    return v;
}

// Counts kCount items per iteration, with bytesPerItem covering inputs plus output. For example, 5
// is a 4-byte float in and a 1-byte result out.
void setItems(benchmark::State& state, size_t bytesPerItem) {
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
    state.SetBytesProcessed(int64_t(state.iterations()) * kCount * int64_t(bytesPerItem));
}

// --- float to 8u, nearest even -----------------------------------------------

void BM_Convert32f8u(benchmark::State& state) {
    // The range -10 to 300 extends past both ends of 0..255, so saturation on both sides is
    // exercised.
    const auto src = randomFloats(-10, 300, 1);
    std::vector<uint8_t> dst(kCount);
    for (auto _ : state) {
        kbr::convert_32f8u_Sfs(src.data(), dst.data(), kCount, RoundToNearestEven, 0);
        benchmark::DoNotOptimize(dst.data());
    }
    setItems(state, 5);
}

void BM_Convert32f8u_Scalar(benchmark::State& state) {
    const auto src = randomFloats(-10, 300, 1);
    std::vector<uint8_t> dst(kCount);
    for (auto _ : state) {
        for (int32_t i = 0; i < kCount; ++i) {
            const float v = src[size_t(i)];
            // v != v holds only for NaN, which maps to 0. Other values are clamped to [0,255] and
            // converted by _mm_cvtss_si32, which uses the MXCSR rounding mode. Under the default
            // nearest-even mode, 2.5 becomes 2 and 3.5 becomes 4.
            const int r = v != v ? 0 : _mm_cvtss_si32(_mm_set_ss(std::min(std::max(v, 0.0f), 255.0f)));
            dst[size_t(i)] = uint8_t(r);
        }
        benchmark::DoNotOptimize(dst.data());
    }
    setItems(state, 5);
}

// --- float to 16u, nearest even ----------------------------------------------

void BM_Convert32f16u(benchmark::State& state) {
    // The range -10 to 70000 exceeds 65535 at the top and 0 at the bottom.
    const auto src = randomFloats(-10, 70000, 2);
    std::vector<uint16_t> dst(kCount);
    for (auto _ : state) {
        kbr::convert_32f16u_Sfs(src.data(), dst.data(), kCount, RoundToNearestEven, 0);
        benchmark::DoNotOptimize(dst.data());
    }
    setItems(state, 6);
}

void BM_Convert32f16u_Scalar(benchmark::State& state) {
    const auto src = randomFloats(-10, 70000, 2);
    std::vector<uint16_t> dst(kCount);
    for (auto _ : state) {
        for (int32_t i = 0; i < kCount; ++i) {
            const float v = src[size_t(i)];
            // Same NaN and clamp handling as the 8-bit loop, with 65535 as the upper limit.
            const int r = v != v ? 0 : _mm_cvtss_si32(_mm_set_ss(std::min(std::max(v, 0.0f), 65535.0f)));
            dst[size_t(i)] = uint16_t(r);
        }
        benchmark::DoNotOptimize(dst.data());
    }
    setItems(state, 6);
}

// --- square root -------------------------------------------------------------

void BM_Sqrt32f(benchmark::State& state) {
    // Inputs are non-negative, so every square root is a real number.
    const auto src = randomFloats(0, 1e6, 3);
    std::vector<float> dst(kCount);
    for (auto _ : state) {
        kbr::sqrt_32f(src.data(), dst.data(), kCount);
        benchmark::DoNotOptimize(dst.data());
    }
    // 8 bytes per item: 4 read and 4 written.
    setItems(state, 8);
}

void BM_Sqrt32f_Scalar(benchmark::State& state) {
    const auto src = randomFloats(0, 1e6, 3);
    std::vector<float> dst(kCount);
    for (auto _ : state) {
        for (int32_t i = 0; i < kCount; ++i) dst[size_t(i)] = std::sqrt(src[size_t(i)]);
        benchmark::DoNotOptimize(dst.data());
    }
    setItems(state, 8);
}

// --- magnitude ---------------------------------------------------------------

void BM_Magnitude32f(benchmark::State& state) {
    // Two different seeds give independent x and y components.
    const auto a = randomFloats(-1e3, 1e3, 4), b = randomFloats(-1e3, 1e3, 5);
    std::vector<float> dst(kCount);
    for (auto _ : state) {
        kbr::magnitude_32f(a.data(), b.data(), dst.data(), kCount);
        benchmark::DoNotOptimize(dst.data());
    }
    // 12 bytes per item: two float inputs and one float output.
    setItems(state, 12);
}

void BM_Magnitude32f_Scalar(benchmark::State& state) {
    const auto a = randomFloats(-1e3, 1e3, 4), b = randomFloats(-1e3, 1e3, 5);
    std::vector<float> dst(kCount);
    for (auto _ : state) {
        for (int32_t i = 0; i < kCount; ++i) {
            const float x = a[size_t(i)], y = b[size_t(i)];
            dst[size_t(i)] = std::sqrt(x * x + y * y);
        }
        benchmark::DoNotOptimize(dst.data());
    }
    setItems(state, 12);
}

void BM_Magnitude16s(benchmark::State& state) {
    const auto a = randomShorts(6), b = randomShorts(7);
    std::vector<int16_t> dst(kCount);
    for (auto _ : state) {
        kbr::magnitude_16s_Sfs(a.data(), b.data(), dst.data(), kCount, 0);
        benchmark::DoNotOptimize(dst.data());
    }
    // 6 bytes per item: two int16 inputs and one int16 output.
    setItems(state, 6);
}

void BM_Magnitude16s_Scalar(benchmark::State& state) {
    const auto a = randomShorts(6), b = randomShorts(7);
    std::vector<int16_t> dst(kCount);
    for (auto _ : state) {
        for (int32_t i = 0; i < kCount; ++i) {
            const int32_t x = a[size_t(i)], y = b[size_t(i)];
            // The sum is formed in int32 and rooted in double. _mm_cvtsd_si32 then rounds under
            // the MXCSR mode, nearest-even by default.
            const int r = _mm_cvtsd_si32(_mm_set_sd(std::sqrt(double(x * x + y * y))));
            // Saturates at 32767; with inputs in ±2000 this limit never binds.
            dst[size_t(i)] = int16_t(std::min(r, 32767));
        }
        benchmark::DoNotOptimize(dst.data());
    }
    setItems(state, 6);
}

}  // namespace

// Each kernel is registered directly before its scalar counterpart, so the pairs sit side by side
// in the output.
BENCHMARK(BM_Convert32f8u);
BENCHMARK(BM_Convert32f8u_Scalar);
BENCHMARK(BM_Convert32f16u);
BENCHMARK(BM_Convert32f16u_Scalar);
BENCHMARK(BM_Sqrt32f);
BENCHMARK(BM_Sqrt32f_Scalar);
BENCHMARK(BM_Magnitude32f);
BENCHMARK(BM_Magnitude32f_Scalar);
BENCHMARK(BM_Magnitude16s);
BENCHMARK(BM_Magnitude16s_Scalar);
