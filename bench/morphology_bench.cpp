// Morphology on a 1920x1080 image, each call beside a plain scalar loop of
// the same computation (kept scalar, so the ratio shows what the vector
// kernels and the engine buy).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/bench_support.h"
#include "kbrcv.h"

namespace {

using namespace kbrbench;


// The values are passed as benchmark arguments and read back through state.range(0).
enum Shape { kOnes3, kOnes5, kCross5 };

// Returns the mask and sets n through the reference: 3 for kOnes3, otherwise 5. kCross5 keeps only
// the middle row and column, which is 9 of 25 cells.
std::vector<uint8_t> maskOf(int shape, int& n) {
    n = shape == kOnes3 ? 3 : 5;
    std::vector<uint8_t> m(std::size_t(n * n), 1);
    if (shape == kCross5)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) m[std::size_t(y * 5 + x)] = (x == 2 || y == 2) ? 1 : 0;
    return m;
}

template <class T>
std::vector<T> ramp(int channels) {
    // Gives kPixels × channels random values from a fixed seed, so the library and scalar rows see
    // the same input.
    return randomBits<T>(std::size_t(kPixels * channels), 2654435761u, 20);
}

// Dilation with the edge pixels repeated, pixel by pixel.
template <class T>
KBR_SCALAR void scalarDilate(const T* src, T* dst, int channels, const uint8_t* mask, int n) {
    // The anchor sits at the centre: for n = 5, a = 2 and offsets run from −2 to 2.
    const int a = (n - 1) / 2;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < channels; ++c) {
                // Starting from the centre pixel changes no result, because every shape here
                // includes its centre.
                T v = src[(int64_t(y) * kW + x) * channels + c];
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < n; ++j) {
                        if (!mask[i * n + j]) continue;
                        // Clamping repeats the edge pixels, matching the BorderRepeatEdge the
                        // library calls receive.
                        const int yy = std::clamp(y + i - a, 0, kH - 1), xx = std::clamp(x + j - a, 0, kW - 1);
                        v = std::max(v, src[(int64_t(yy) * kW + xx) * channels + c]);
                    }
                dst[(int64_t(y) * kW + x) * channels + c] = v;
            }
}

template <class T, int C, class Run>
void benchOurs(benchmark::State& state, Run run, PixelTypeCode) {
    int n = 0;
    const std::vector<uint8_t> mask = maskOf(int(state.range(0)), n);
    auto src = ramp<T>(C);
    std::vector<T> dst(src.size());
    int specSize = 0, bufferSize = 0;
    kbriMorphologyBorderGetSize_32f_C4R({kW, kH}, {n, n}, &specSize, &bufferSize);  // the largest form
    // One spec and buffer, sized from that form, serve every pixel type.
    std::vector<uint8_t> spec(static_cast<std::size_t>(specSize)), buffer(static_cast<std::size_t>(bufferSize));
    auto* pSpec = reinterpret_cast<MorphologyBorderSpec*>(spec.data());
    // The spec is built once with the 8u C1 init for every type, before timing starts.
    kbriMorphologyBorderInit_8u_C1R({kW, kH}, mask.data(), {n, n}, pSpec, buffer.data());
    // The source and destination share the step kW·C·sizeof(T) bytes.
    for (auto _ : state) run(src.data(), kW * C * int(sizeof(T)), dst.data(), pSpec, buffer.data());
    countPixels(state);
}

template <class T, int C>
void benchScalar(benchmark::State& state) {
    int n = 0;
    const std::vector<uint8_t> mask = maskOf(int(state.range(0)), n);
    auto src = ramp<T>(C);
    std::vector<T> dst(src.size());
    for (auto _ : state) scalarDilate(src.data(), dst.data(), C, mask.data(), n);
    countPixels(state);
}

void BM_DilateBorder_8u_C1R(benchmark::State& s) {
    benchOurs<uint8_t, 1>(s, [](const uint8_t* a, int step, uint8_t* d, const MorphologyBorderSpec* p, uint8_t* b) {
        kbriDilateBorder_8u_C1R(a, step, d, step, {kW, kH}, BorderRepeatEdge, 0, p, b);
    }, PixelType8u);
}
void BM_DilateBorder_8u_C3R(benchmark::State& s) {
    benchOurs<uint8_t, 3>(s, [](const uint8_t* a, int step, uint8_t* d, const MorphologyBorderSpec* p, uint8_t* b) {
        kbriDilateBorder_8u_C3R(a, step, d, step, {kW, kH}, BorderRepeatEdge, nullptr, p, b);
    }, PixelType8u);
}
void BM_DilateBorder_16u_C1R(benchmark::State& s) {
    benchOurs<uint16_t, 1>(s, [](const uint16_t* a, int step, uint16_t* d, const MorphologyBorderSpec* p, uint8_t* b) {
        kbriDilateBorder_16u_C1R(a, step, d, step, {kW, kH}, BorderRepeatEdge, 0, p, b);
    }, PixelType16u);
}
void BM_DilateBorder_32f_C1R(benchmark::State& s) {
    benchOurs<float, 1>(s, [](const float* a, int step, float* d, const MorphologyBorderSpec* p, uint8_t* b) {
        kbriDilateBorder_32f_C1R(a, step, d, step, {kW, kH}, BorderRepeatEdge, 0.f, p, b);
    }, PixelType32f);
}
void BM_DilateBorder_8u_C1R_Scalar(benchmark::State& s) { benchScalar<uint8_t, 1>(s); }
void BM_DilateBorder_8u_C3R_Scalar(benchmark::State& s) { benchScalar<uint8_t, 3>(s); }
void BM_DilateBorder_16u_C1R_Scalar(benchmark::State& s) { benchScalar<uint16_t, 1>(s); }
void BM_DilateBorder_32f_C1R_Scalar(benchmark::State& s) { benchScalar<float, 1>(s); }

// ------------------------------------------------------------ binary ----

constexpr int64_t kBitStep = (kW + 7) / 8 + 8;

// Row bytes are (kW + 7) / 8 = 240 for the bits plus 8 spare, so kBitStep is 248.
std::vector<uint8_t> bitImage() {
    std::vector<uint8_t> v(std::size_t(kBitStep * kH));
    uint32_t x = 12345;
    for (auto& e : v) {
        // The loop reads the advanced state x, not a returned value.
        nextRandom(x);
        e = uint8_t(x >> 24) & uint8_t(x >> 16);  // about a quarter of the bits set
    }
    return v;
}

// Bits are packed least-significant first: x = 10 reads bit 2 of byte 1.
inline bool getBit(const uint8_t* img, int x, int y) { return (img[y * kBitStep + (x >> 3)] >> (x & 7)) & 1; }

// Binary dilation or erosion with the edge pixels repeated, pixel by pixel.
KBR_SCALAR void scalarBinary(const uint8_t* src, uint8_t* dst, const uint8_t* mask, int n, bool dilate) {
    const int a = (n - 1) / 2;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Dilation starts at 0 and turns 1 on the first set neighbour; erosion starts at 1 and
            // turns 0 on the first clear one.
            bool v = !dilate;
            // After a hit, the break leaves the inner loop and v == !dilate stops the outer loop.
            for (int i = 0; i < n && v == !dilate; ++i)
                for (int j = 0; j < n; ++j) {
                    if (!mask[i * n + j]) continue;
                    const bool b = getBit(src, std::clamp(x + j - a, 0, kW - 1), std::clamp(y + i - a, 0, kH - 1));
                    if (b == dilate) {
                        v = dilate;
                        break;
                    }
                }
            uint8_t& d = dst[y * kBitStep + (x >> 3)];
            // Sets or clears only bit x & 7, leaving the other pixels in the byte and the row's
            // spare bytes untouched.
            d = uint8_t(v ? d | (1u << (x & 7)) : d & ~(1u << (x & 7)));
        }
}

void benchBinary(benchmark::State& state, bool dilate) {
    int n = 0;
    const std::vector<uint8_t> mask = maskOf(int(state.range(0)), n);
    auto src = bitImage();
    std::vector<uint8_t> dst(src.size());
    int specSize = 0, bufferSize = 0;
    kbriMorphologyBorderGetSize_1u_C1R({kW, kH}, {n, n}, &specSize, &bufferSize);
    std::vector<uint8_t> spec(static_cast<std::size_t>(specSize)), buffer(static_cast<std::size_t>(bufferSize));
    auto* pSpec = reinterpret_cast<MorphologyBorderSpec*>(spec.data());
    kbriMorphologyBorderInit_1u_C1R({kW, kH}, mask.data(), {n, n}, pSpec, buffer.data());
    // Both functions share one signature, so the timed loop calls through a single pointer.
    auto fn = dilate ? kbriDilateBorder_1u_C1R : kbriErodeBorder_1u_C1R;
    for (auto _ : state)
        fn(src.data(), int(kBitStep), 0, dst.data(), int(kBitStep), 0, {kW, kH}, BorderRepeatEdge, 0, pSpec,
           buffer.data());
    countPixels(state);
}

void benchBinaryScalar(benchmark::State& state, bool dilate) {
    int n = 0;
    const std::vector<uint8_t> mask = maskOf(int(state.range(0)), n);
    auto src = bitImage();
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) scalarBinary(src.data(), dst.data(), mask.data(), n, dilate);
    countPixels(state);
}

void BM_DilateBorder_1u_C1R(benchmark::State& s) { benchBinary(s, true); }
void BM_DilateBorder_1u_C1R_Scalar(benchmark::State& s) { benchBinaryScalar(s, true); }
void BM_ErodeBorder_1u_C1R(benchmark::State& s) { benchBinary(s, false); }
void BM_ErodeBorder_1u_C1R_Scalar(benchmark::State& s) { benchBinaryScalar(s, false); }

// Each benchmark runs once per shape and reports in milliseconds.
#define KBR_SHAPES ->Arg(kOnes3)->Arg(kOnes5)->Arg(kCross5)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_DilateBorder_8u_C1R) KBR_SHAPES;
BENCHMARK(BM_DilateBorder_8u_C1R_Scalar) KBR_SHAPES;
BENCHMARK(BM_DilateBorder_8u_C3R) KBR_SHAPES;
BENCHMARK(BM_DilateBorder_8u_C3R_Scalar) KBR_SHAPES;
BENCHMARK(BM_DilateBorder_16u_C1R) KBR_SHAPES;
BENCHMARK(BM_DilateBorder_16u_C1R_Scalar) KBR_SHAPES;
BENCHMARK(BM_DilateBorder_32f_C1R) KBR_SHAPES;
BENCHMARK(BM_DilateBorder_32f_C1R_Scalar) KBR_SHAPES;
BENCHMARK(BM_DilateBorder_1u_C1R) KBR_SHAPES;
BENCHMARK(BM_DilateBorder_1u_C1R_Scalar) KBR_SHAPES;
BENCHMARK(BM_ErodeBorder_1u_C1R) KBR_SHAPES;
BENCHMARK(BM_ErodeBorder_1u_C1R_Scalar) KBR_SHAPES;

}  // namespace
