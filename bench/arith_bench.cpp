// Subtraction, conversion and thresholds on a 1920x1080 image, each beside a
// plain scalar loop of the same computation (kept scalar, so the ratio shows
// what the vector kernels buy).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/bench_support.h"
#include "image/arith.h"

namespace {

using namespace kbrbench;

// Returns random values, 12 bits each (0..4095 after the shift of 20), converted to T. For uint8_t
// the conversion keeps the low 8 bits. The seed is scaled by a constant, so seeds 1 and 2 give
// different streams.
template <class T>
std::vector<T> ramp(int seed) {
    return randomBits<T>(std::size_t(kPixels), uint32_t(seed) * 2654435761u, 20);
}

// bytesPerPixel counts every buffer touched, sources and destination. It is 3 for 8u subtraction
// (two 1-byte sources and a 1-byte destination), 12 for 32f subtraction, and 5 for the
// conversions.
void setBytes(benchmark::State& state, int64_t bytesPerPixel) {
    state.SetBytesProcessed(int64_t(state.iterations()) * kPixels * bytesPerPixel);
}

// ---------------------------------------------------------- subtraction ----

KBR_SCALAR void scalarSub8u(const uint8_t* a, const uint8_t* b, uint8_t* d) {
    // Computes b - a, the second source minus the first, with results below zero saturated to 0: b
    // = 10 and a = 30 give 0.
    for (int64_t i = 0; i < kPixels; ++i) d[i] = uint8_t(b[i] > a[i] ? b[i] - a[i] : 0);
}

KBR_SCALAR void scalarSub16sHalve(const int16_t* a, const int16_t* b, int16_t* d) {
    for (int64_t i = 0; i < kPixels; ++i) {
        const int32_t v = int32_t(b[i]) - a[i];
        // Halves the difference, rounding ties to even. v = 3 gives (3 + 1) >> 1 = 2, v = 5 gives
        // (5 + 0) >> 1 = 2, v = 1 gives 0, and v = -3 gives -2. The result is capped at 32767.
        d[i] = int16_t(std::min((v + ((v >> 1) & 1)) >> 1, 32767));
    }
}

KBR_SCALAR void scalarSub32f(const float* a, const float* b, float* d) {
    for (int64_t i = 0; i < kPixels; ++i) d[i] = b[i] - a[i];
}

void BM_Sub8u(benchmark::State& state) {
    auto a = ramp<uint8_t>(1), b = ramp<uint8_t>(2);
    std::vector<uint8_t> d(a.size());
    // Scale factor 0 stores the 8u difference unscaled, as the scalar loop computes it.
    for (auto _ : state) kbr::sub_8u_C1RSfs(a.data(), kW, b.data(), kW, d.data(), kW, {kW, kH}, 0);
    setBytes(state, 3);
}
void BM_Sub8u_Scalar(benchmark::State& state) {
    auto a = ramp<uint8_t>(1), b = ramp<uint8_t>(2);
    std::vector<uint8_t> d(a.size());
    for (auto _ : state) scalarSub8u(a.data(), b.data(), d.data());
    setBytes(state, 3);
}
void BM_Sub16sHalve(benchmark::State& state) {
    auto a = ramp<int16_t>(1), b = ramp<int16_t>(2);
    std::vector<int16_t> d(a.size());
    // Scale factor 1 pairs with the halving in scalarSub16sHalve.
    for (auto _ : state) kbr::sub_16s_C1RSfs(a.data(), 2 * kW, b.data(), 2 * kW, d.data(), 2 * kW, {kW, kH}, 1);
    setBytes(state, 6);
}
void BM_Sub16sHalve_Scalar(benchmark::State& state) {
    auto a = ramp<int16_t>(1), b = ramp<int16_t>(2);
    std::vector<int16_t> d(a.size());
    for (auto _ : state) scalarSub16sHalve(a.data(), b.data(), d.data());
    setBytes(state, 6);
}
void BM_Sub32f(benchmark::State& state) {
    auto a = ramp<float>(1), b = ramp<float>(2);
    std::vector<float> d(a.size());
    for (auto _ : state) kbr::sub_32f_C1R(a.data(), 4 * kW, b.data(), 4 * kW, d.data(), 4 * kW, {kW, kH});
    setBytes(state, 12);
}
void BM_Sub32f_Scalar(benchmark::State& state) {
    auto a = ramp<float>(1), b = ramp<float>(2);
    std::vector<float> d(a.size());
    for (auto _ : state) scalarSub32f(a.data(), b.data(), d.data());
    setBytes(state, 12);
}

// ----------------------------------------------------------- conversion ----

KBR_SCALAR void scalarConvert8u32f(const uint8_t* s, float* d) {
    for (int64_t i = 0; i < kPixels; ++i) d[i] = float(s[i]);
}

KBR_SCALAR void scalarConvert32f8u(const float* s, uint8_t* d) {
    // Clamps to 0..255 before converting, and _mm_cvtss_si32 rounds in the current MXCSR mode,
    // round-to-nearest-even by default: 300.7 gives 255, -3 gives 0 and 2.5 gives 2. With inputs
    // 0..4095, most values clamp to 255.
    for (int64_t i = 0; i < kPixels; ++i)
        d[i] = uint8_t(_mm_cvtss_si32(_mm_max_ss(_mm_min_ss(_mm_set_ss(s[i]), _mm_set_ss(255.0f)), _mm_set_ss(0.0f))));
}

void BM_Convert8u32f(benchmark::State& state) {
    auto s = ramp<uint8_t>(3);
    std::vector<float> d(s.size());
    for (auto _ : state) kbr::convert_8u32f_C1R(s.data(), kW, d.data(), 4 * kW, {kW, kH});
    setBytes(state, 5);
}
void BM_Convert8u32f_Scalar(benchmark::State& state) {
    auto s = ramp<uint8_t>(3);
    std::vector<float> d(s.size());
    for (auto _ : state) scalarConvert8u32f(s.data(), d.data());
    setBytes(state, 5);
}
void BM_ConvertRow32f8u(benchmark::State& state) {
    auto s = ramp<float>(4);
    std::vector<uint8_t> d(s.size());
    // The frame is contiguous with no row padding, so it goes through as one row of kPixels
    // elements.
    for (auto _ : state) kbr::convertRow_32f8u_C1(s.data(), d.data(), uint32_t(kPixels));
    setBytes(state, 5);
}
void BM_ConvertRow32f8u_Scalar(benchmark::State& state) {
    auto s = ramp<float>(4);
    std::vector<uint8_t> d(s.size());
    for (auto _ : state) scalarConvert32f8u(s.data(), d.data());
    setBytes(state, 5);
}

// ------------------------------------------------------------ threshold ----

KBR_SCALAR void scalarAboveToValue8u(const uint8_t* s, uint8_t* d, uint8_t t, uint8_t v) {
    // With t = 100 and v = 255, 150 becomes 255, while 100 stays 100 because the test is strict.
    for (int64_t i = 0; i < kPixels; ++i) d[i] = s[i] > t ? v : s[i];
}

KBR_SCALAR void scalarClampBelow32f(const float* s, float* d, float t) {
    // Values at or below t become t. With t = 2000 and inputs 0..4095, roughly half of them are
    // raised.
    for (int64_t i = 0; i < kPixels; ++i) d[i] = s[i] > t ? s[i] : t;
}

void BM_ThresholdAboveToValue8u(benchmark::State& state) {
    auto s = ramp<uint8_t>(5);
    std::vector<uint8_t> d(s.size());
    for (auto _ : state) kbr::thresholdAboveToValue_8u_C1R(s.data(), kW, d.data(), kW, {kW, kH}, 100, 255);
    setBytes(state, 2);
}
void BM_ThresholdAboveToValue8u_Scalar(benchmark::State& state) {
    auto s = ramp<uint8_t>(5);
    std::vector<uint8_t> d(s.size());
    for (auto _ : state) scalarAboveToValue8u(s.data(), d.data(), 100, 255);
    setBytes(state, 2);
}
void BM_ThresholdBelow32f(benchmark::State& state) {
    auto s = ramp<float>(6);
    std::vector<float> d(s.size());
    for (auto _ : state) kbr::thresholdBelow_32f_C1R(s.data(), 4 * kW, d.data(), 4 * kW, {kW, kH}, 2000.0f);
    setBytes(state, 8);
}
void BM_ThresholdBelow32f_Scalar(benchmark::State& state) {
    auto s = ramp<float>(6);
    std::vector<float> d(s.size());
    for (auto _ : state) scalarClampBelow32f(s.data(), d.data(), 2000.0f);
    setBytes(state, 8);
}

}  // namespace

// Each library benchmark is registered just before its scalar twin, so the two print next to each
// other.
BENCHMARK(BM_Sub8u);
BENCHMARK(BM_Sub8u_Scalar);
BENCHMARK(BM_Sub16sHalve);
BENCHMARK(BM_Sub16sHalve_Scalar);
BENCHMARK(BM_Sub32f);
BENCHMARK(BM_Sub32f_Scalar);
BENCHMARK(BM_Convert8u32f);
BENCHMARK(BM_Convert8u32f_Scalar);
BENCHMARK(BM_ConvertRow32f8u);
BENCHMARK(BM_ConvertRow32f8u_Scalar);
BENCHMARK(BM_ThresholdAboveToValue8u);
BENCHMARK(BM_ThresholdAboveToValue8u_Scalar);
BENCHMARK(BM_ThresholdBelow32f);
BENCHMARK(BM_ThresholdBelow32f_Scalar);
