// FilterGaussian (the ring filter) at 1920x1080 beside a plain scalar loop of
// the same computation: each row filtered into float rows (pairs first,
// outermost first, centre last), the columns combined the same way, rounded
// in the current mode. Items are pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include <xmmintrin.h>

#include "bench/bench_support.h"
#include "kbrcv.h"

namespace {

using namespace kbrbench;


// Holds everything one benchmark needs: source and destination images of kW x kH pixels with C
// interleaved channels, the filter's spec and work buffer, and taps copied out of the spec so the
// scalar loop uses exactly the same weights.
template <class T>
struct Setup {
    // k is the kernel size, which the registrations below set to 3, 5 or 9.
    int k, C;
    std::vector<T> src, dst;
    std::vector<uint8_t> spec, buffer;
    std::vector<float> taps;

    // The calls run in the library's order: query the spec, init and buffer sizes, then Init fills
    // the spec using a temporary init block that is freed when the constructor returns.
    Setup(int kernel, int channels, int pixelType) : k(kernel), C(channels) {
        src.resize(std::size_t(kW) * kH * C);
        dst.resize(src.size());
        fillRandomBelow(src, 99, 16, 250);
        int64_t specSize = 0, initSize = 0, bufSize = 0;
        kbriFilterGaussianGetSpecSize_L(k, pixelType, C, &specSize, &initSize);
        kbriFilterGaussianGetBufferSize_L(ImageSizeL{kW, kH}, k, pixelType, BorderRepeatEdge, C, &bufSize);
        spec.resize(std::size_t(specSize));
        buffer.resize(std::size_t(bufSize));
        std::vector<uint8_t> init(static_cast<std::size_t>(initSize));
        // Sigma grows with the kernel size, for example k = 5 gives 0.3 * 5 = 1.5.
        kbriFilterGaussianInit_L(ImageSizeL{kW, kH}, k, 0.3f * k, BorderRepeatEdge, pixelType, C,
                                 reinterpret_cast<GaussianSpecL*>(spec.data()), init.data());
        // The taps are read from the first 64-byte-aligned address at or after byte 20 of the
        // spec. If spec.data() + 20 sits 20 bytes past a 64-byte boundary, the padding is (64 -
        // 20) % 64 = 44. If it is already aligned, the padding is (64 - 0) % 64 = 0.
        const auto a = reinterpret_cast<std::uintptr_t>(spec.data() + 20);
        const float* t = reinterpret_cast<const float*>(spec.data() + 20 + (64 - a % 64) % 64);
        // Only half the kernel plus the centre is copied, outermost tap first and centre last, so
        // k = 9 gives 5 taps that serve both sides.
        taps.assign(t, t + k / 2 + 1);
    }
};

// The same filter as plain loops: repeated edges, a whole float image between
// the passes.
template <class T>
KBR_SCALAR void scalarGaussian(Setup<T>& s) {
    // r is the radius, n is the number of samples per row (kW * C), and rows is the whole float
    // intermediate image.
    const int r = s.k / 2, C = s.C, n = kW * C;
    std::vector<float> rows(std::size_t(kH) * n);
    // px clamps only x, which repeats the left and right edge pixels; the horizontal pass always
    // passes a y that is in range.
    auto px = [&](int x, int y, int c) {
        x = std::min(std::max(x, 0), kW - 1);
        return s.src[std::size_t(y) * n + std::size_t(x) * C + c];
    };
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < C; ++c) {
                float acc = 0.0f;
                // Each mirrored pair is added before it is multiplied by its tap. j = 0 is the
                // pair at distance r, so pairs are taken outermost first.
                for (int j = 0; j < r; ++j) acc += float(px(x - (r - j), y, c) + px(x + (r - j), y, c)) * s.taps[std::size_t(j)];
                // The centre sample and its tap are added last.
                rows[std::size_t(y) * n + std::size_t(x) * C + c] = acc + float(px(x, y, c)) * s.taps[std::size_t(r)];
            }
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < n; ++x) {
            // at clamps the row index, which repeats the top and bottom rows; x counts samples, so
            // channels need no separate loop.
            auto at = [&](int yy) { return rows[std::size_t(std::min(std::max(yy, 0), kH - 1)) * n + x]; };
            float acc = 0.0f;
            for (int j = 0; j < r; ++j) acc += (at(y - (r - j)) + at(y + (r - j))) * s.taps[std::size_t(j)];
            acc += at(y) * s.taps[std::size_t(r)];
            // Float output stores the accumulator without rounding.
            if constexpr (std::is_same_v<T, float>) s.dst[std::size_t(y) * n + x] = acc;
            else {
                // _mm_cvtss_si32 rounds in the current MXCSR mode (to nearest even by default, so
                // 2.5 becomes 2). The result is then clamped to T's range, so 300.4 is stored as
                // 255 in 8u. The int bounds also cover 0..65535 for 16u.
                const int v = _mm_cvtss_si32(_mm_set_ss(acc));
                s.dst[std::size_t(y) * n + x] =
                    T(std::min(std::max(v, int(std::numeric_limits<T>::min())), int(std::numeric_limits<T>::max())));
            }
        }
}

template <class T, class F>
void runOurs(benchmark::State& state, int channels, int pixelType, F filter) {
    Setup<T> s(int(state.range(0)), channels, pixelType);
    // The row step is in bytes with no padding, for example 1920 * 3 * 2 = 11520 for 16u C3.
    const int64_t step = int64_t(kW) * channels * int64_t(sizeof(T));
    // The spec and buffer are reused across iterations, and no border value is passed because
    // edges are repeated.
    for (auto _ : state)
        filter(s.src.data(), step, s.dst.data(), step, ImageSizeL{kW, kH}, BorderRepeatEdge, nullptr,
               reinterpret_cast<const GaussianSpecL*>(s.spec.data()), s.buffer.data());
    countPixels(state);
}

template <class T>
void runScalar(benchmark::State& state, int channels, int pixelType) {
    Setup<T> s(int(state.range(0)), channels, pixelType);
    for (auto _ : state) scalarGaussian(s);
    countPixels(state);
}

// Each pair of functions registers the library filter and its scalar twin with the same pixel type
// and channel count.
void BM_Gaussian_8u_C1(benchmark::State& st) { runOurs<uint8_t>(st, 1, PixelType8u, kbriFilterGaussian_8u_C1R_L); }
void BM_Gaussian_8u_C1_scalar(benchmark::State& st) { runScalar<uint8_t>(st, 1, PixelType8u); }
void BM_Gaussian_8u_C3(benchmark::State& st) { runOurs<uint8_t>(st, 3, PixelType8u, kbriFilterGaussian_8u_C3R_L); }
void BM_Gaussian_8u_C3_scalar(benchmark::State& st) { runScalar<uint8_t>(st, 3, PixelType8u); }
void BM_Gaussian_16s_C1(benchmark::State& st) { runOurs<int16_t>(st, 1, PixelType16s, kbriFilterGaussian_16s_C1R_L); }
void BM_Gaussian_16s_C1_scalar(benchmark::State& st) { runScalar<int16_t>(st, 1, PixelType16s); }
void BM_Gaussian_16u_C3(benchmark::State& st) { runOurs<uint16_t>(st, 3, PixelType16u, kbriFilterGaussian_16u_C3R_L); }
void BM_Gaussian_16u_C3_scalar(benchmark::State& st) { runScalar<uint16_t>(st, 3, PixelType16u); }
void BM_Gaussian_32f_C1(benchmark::State& st) { runOurs<float>(st, 1, PixelType32f, kbriFilterGaussian_32f_C1R_L); }
void BM_Gaussian_32f_C1_scalar(benchmark::State& st) { runScalar<float>(st, 1, PixelType32f); }

// Every benchmark runs with kernel sizes 3, 5 and 9 as state.range(0) and reports in milliseconds.
#define KBR_GAUSS_SIZES ->Arg(3)->Arg(5)->Arg(9)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Gaussian_8u_C1) KBR_GAUSS_SIZES;
BENCHMARK(BM_Gaussian_8u_C1_scalar) KBR_GAUSS_SIZES;
BENCHMARK(BM_Gaussian_8u_C3) KBR_GAUSS_SIZES;
BENCHMARK(BM_Gaussian_8u_C3_scalar) KBR_GAUSS_SIZES;
BENCHMARK(BM_Gaussian_16s_C1) KBR_GAUSS_SIZES;
BENCHMARK(BM_Gaussian_16s_C1_scalar) KBR_GAUSS_SIZES;
BENCHMARK(BM_Gaussian_16u_C3) KBR_GAUSS_SIZES;
BENCHMARK(BM_Gaussian_16u_C3_scalar) KBR_GAUSS_SIZES;
BENCHMARK(BM_Gaussian_32f_C1) KBR_GAUSS_SIZES;
BENCHMARK(BM_Gaussian_32f_C1_scalar) KBR_GAUSS_SIZES;

}  // namespace
