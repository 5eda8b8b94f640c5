// The bordered Gaussian filter at 1920x1080 (8u C1, 8u C3, 16s C1, 32f C1;
// kernel sizes 3, 5, 7, 11; mirrored borders) beside a plain scalar loop of
// the same two passes with the spec's taps: rows into an intermediate image,
// then columns. Items are pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "bench/bench_support.h"
#include "kbrcv.h"

namespace {

using namespace kbrbench;


// Maps the element type to the library's pixel type; any type other than uint8_t and int16_t maps
// to 32f.
template <class T>
constexpr int pixelType() {
    return std::is_same_v<T, uint8_t> ? PixelType8u : std::is_same_v<T, int16_t> ? PixelType16s : PixelType32f;
}

// Mid is the element type of the intermediate image and Tap the type of the taps: float for float
// images and int16_t for integer ones.
template <class T, int CH>
struct Setup {
    using Mid = std::conditional_t<std::is_floating_point_v<T>, float, int16_t>;
    using Tap = std::conditional_t<std::is_floating_point_v<T>, float, int16_t>;
    int k;
    // dst is copied from src while src is still all zeros, so it only takes src's size; the
    // constructor fills src afterwards.
    std::vector<T> src = std::vector<T>(std::size_t(kW) * kH * CH), dst = src;
    std::vector<Mid> mid = std::vector<Mid>(std::size_t(kW) * kH * CH);
    std::vector<uint8_t> spec, buffer;
    std::vector<Tap> taps;
    int shift = 0;

    explicit Setup(int kernelSize) : k(kernelSize) {
        fillRandomBelow(src, 12345, 16, 256);
        int specSize = 0, bufferSize = 0;
        // Sigma is derived from the kernel size: k = 3 gives 0.3 * 0 + 0.8 = 0.8, k = 5 gives 1.1,
        // and k = 11 gives 0.3 * 4 + 0.8 = 2.0.
        const float sigma = 0.3f * (float(k - 1) * 0.5f - 1.0f) + 0.8f;
        // This size query returns the spec size and the buffer size in one call.
        kbriFilterGaussianGetBufferSize({kW, kH}, k, pixelType<T>(), CH, &specSize, &bufferSize);
        spec.resize(std::size_t(specSize));
        buffer.resize(std::size_t(bufferSize));
        kbriFilterGaussianInit({kW, kH}, k, sigma, BorderReflect, pixelType<T>(), CH,
                               reinterpret_cast<GaussianSpec*>(spec.data()), buffer.data());
        // The shift is read as four bytes at offset 16 of the filled spec, and the k taps are read
        // starting at offset 32.
        std::memcpy(&shift, spec.data() + 16, 4);
        taps.resize(std::size_t(k));
        std::memcpy(taps.data(), spec.data() + 32, sizeof(Tap) * std::size_t(k));  // the block is 16-aligned
    }
};

// Mirror without repeating the edge pixel.
inline int mirror(int i, int n) { return i < 0 ? -i : i >= n ? 2 * (n - 1) - i : i; }

// Floats pass through unchanged. Integers are rounded with lrint in the current mode and then
// clamped, so 260.6 becomes 261 and is stored as 255 in uint8_t, and -3.2 becomes 0.
template <class V, class S>
inline V narrow(S v) {
    if constexpr (std::is_floating_point_v<V>) return V(v);
    else return V(std::clamp(std::lrint(v), long(std::numeric_limits<V>::min()), long(std::numeric_limits<V>::max())));
}

// The scalar baseline is kept scalar: what the filter is measured against.
template <class T, int CH>
KBR_SCALAR void scalarLoop(Setup<T, CH>& s) {
    // Tap j reads offset j - r, so k = 5 covers offsets -2..2 around the pixel.
    const int r = s.k / 2;
    // Dividing by 2^shift removes the taps' fixed-point scale, for example shift 8 gives 1/256; a
    // shift of 0 leaves the sums unscaled.
    const float scale = 1.0f / float(1 << s.shift);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < CH; ++c) {
                float sum = 0.0f;
                for (int j = 0; j < s.k; ++j)
                    sum += float(s.taps[std::size_t(j)]) *
                           float(s.src[(std::size_t(y) * kW + std::size_t(mirror(x - r + j, kW))) * CH + c]);
                // The row result is narrowed into Mid before the column pass reads it, so integer
                // images go through an int16_t intermediate.
                s.mid[(std::size_t(y) * kW + x) * CH + c] = narrow<typename Setup<T, CH>::Mid>(sum * scale);
            }
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW * CH; ++x) {
            float sum = 0.0f;
            for (int j = 0; j < s.k; ++j)
                sum += float(s.taps[std::size_t(j)]) * float(s.mid[std::size_t(mirror(y - r + j, kH)) * kW * CH + x]);
            s.dst[std::size_t(y) * kW * CH + x] = narrow<T>(sum * scale);
        }
}

template <class T, int CH>
void ours(Setup<T, CH>& s) {
    const auto* spec = reinterpret_cast<const GaussianSpec*>(s.spec.data());
    // The row step is in bytes with no padding.
    const int step = kW * CH * int(sizeof(T));
    // Border values are passed as zero: the C3 call takes this three-element array and the C1
    // calls take a scalar.
    const T value[3] = {0, 0, 0};
    if constexpr (std::is_same_v<T, uint8_t> && CH == 1)
        kbriFilterGaussianBorder_8u_C1R(s.src.data(), step, s.dst.data(), step, {kW, kH}, 0, spec, s.buffer.data());
    else if constexpr (std::is_same_v<T, uint8_t>)
        kbriFilterGaussianBorder_8u_C3R(s.src.data(), step, s.dst.data(), step, {kW, kH}, value, spec,
                                        s.buffer.data());
    else if constexpr (std::is_same_v<T, int16_t>)
        kbriFilterGaussianBorder_16s_C1R(s.src.data(), step, s.dst.data(), step, {kW, kH}, 0, spec, s.buffer.data());
    else
        kbriFilterGaussianBorder_32f_C1R(s.src.data(), step, s.dst.data(), step, {kW, kH}, 0.0f, spec,
                                         s.buffer.data());
}

template <class T, int CH, bool Scalar>
void BM_GaussianBorder(benchmark::State& state) {
    Setup<T, CH> s(int(state.range(0)));
    for (auto _ : state) {
        // if constexpr picks the path at compile time, and ClobberMemory keeps the writes to mid
        // and dst from being optimised away.
        if constexpr (Scalar) scalarLoop(s);
        else ours(s);
        benchmark::ClobberMemory();
    }
    countPixels(state);
}

// Every benchmark runs with kernel sizes 3, 5, 7 and 11 and reports in milliseconds.
#define KBR_KERNELS ->Arg(3)->Arg(5)->Arg(7)->Arg(11)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_GaussianBorder<uint8_t, 1, false>) KBR_KERNELS;
BENCHMARK(BM_GaussianBorder<uint8_t, 1, true>) KBR_KERNELS;
BENCHMARK(BM_GaussianBorder<uint8_t, 3, false>) KBR_KERNELS;
BENCHMARK(BM_GaussianBorder<uint8_t, 3, true>) KBR_KERNELS;
BENCHMARK(BM_GaussianBorder<int16_t, 1, false>) KBR_KERNELS;
BENCHMARK(BM_GaussianBorder<int16_t, 1, true>) KBR_KERNELS;
BENCHMARK(BM_GaussianBorder<float, 1, false>) KBR_KERNELS;
BENCHMARK(BM_GaussianBorder<float, 1, true>) KBR_KERNELS;

}  // namespace
