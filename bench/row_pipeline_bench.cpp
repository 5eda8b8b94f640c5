// Row filter pipeline at 1920x1080, 3-, 5- and 9-tap kernels, every form,
// beside a plain scalar loop of the same computation (repeated edges, the
// same conversion) in the same run. Pixels per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/bench_support.h"
#include "kbrcv.h"

namespace {

using namespace kbrbench;


// Times each kbriFilterRowBorderPipeline form on a fixed image at kernel lengths 3, 5 and 9,
// beside scalarRows computing the same window sums. Image holds the interleaved source, the
// destination, and the table of row pointers the pipeline writes through. KBR_BENCH_PAIR declares
// one static Image per benchmark function and builds triangular taps from the argument. It then
// times either the export call or scalarRows with the form's conversion lambda. The scalar side
// writes straight into dst, and ClobberMemory keeps those stores from being dropped.
template <class Src, class Dst, int CH>
struct Image {
    std::vector<Src> src = std::vector<Src>(size_t(kW) * kH * CH);
    std::vector<Dst> dst = std::vector<Dst>(size_t(kW) * kH * CH + 16);
    // One pointer per output row, each kW*CH elements further into dst; the pipeline is given this
    // table instead of a destination step.
    std::vector<Dst*> rows = std::vector<Dst*>(kH);
    // Fixed 64 KiB work buffer, not sized by a query.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(1 << 16);
    Image() {
        // Deterministic values from 0 to 199, from a multiplicative hash of the index computed in
        // size_t.
        for (size_t i = 0; i < src.size(); ++i) src[i] = Src((i * 2654435761u >> 7) % 200);
        for (int y = 0; y < kH; ++y) rows[y] = dst.data() + size_t(y) * kW * CH;
    }
};

template <class T>
std::vector<T> taps(int k) {
    std::vector<T> t(k);
    // Triangular weights that rise by one toward the middle: k = 5 gives {1, 2, 3, 2, 1}, and k =
    // 9 peaks at 5 and sums to 25.
    for (int j = 0; j < k; ++j) t[j] = T(1 + (j < k / 2 ? j : k - 1 - j));
    return t;
}

// The scalar loop every form is compared against: sum over the window with
// repeated edges, then the form's conversion.
template <class Src, class Dst, int CH, class Tap, class Convert>
void scalarRows(const Image<Src, Dst, CH>& im, Dst* out, const std::vector<Tap>& t, Convert&& convert) {
    // a = k/2 centres the window, matching the anchor k / 2 that every export receives.
    const int k = int(t.size()), a = k / 2;
    for (int y = 0; y < kH; ++y) {
        const Src* s = im.src.data() + size_t(y) * kW * CH;
        Dst* d = out + size_t(y) * kW * CH;
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < CH; ++c) {
                float v = 0;
                // Clamping the column repeats the edge pixel: for x = 0 and k = 5 the taps read
                // columns 0, 0, 0, 1, 2. Channel c is read with stride CH, so channels never mix.
                for (int j = 0; j < k; ++j) v += float(t[j]) * float(s[std::clamp(x - a + j, 0, kW - 1) * CH + c]);
                // The largest sum here is 25 * 199 = 4975 for k = 9.
                d[x * CH + c] = convert(v);
            }
    }
}

// call is an expression in im, t and k, and its result goes to DoNotOptimize. The static Image is
// built on the first run and shared by all three kernel lengths.
#define KBR_BENCH_PAIR(name, Src, Dst, CH, Tap, call, convert)                                   \
    void BM_Row_##name(benchmark::State& state) {                                                \
        static Image<Src, Dst, CH> im;                                                           \
        const int k = int(state.range(0));                                                       \
        const std::vector<Tap> t = taps<Tap>(k);                                                 \
        for (auto _ : state) benchmark::DoNotOptimize(call);                                     \
        countPixels(state);                          \
    }                                                                                            \
    BENCHMARK(BM_Row_##name)->Arg(3)->Arg(5)->Arg(9)->Unit(benchmark::kMillisecond);             \
    void BM_Scalar_##name(benchmark::State& state) {                                             \
        static Image<Src, Dst, CH> im;                                                           \
        const std::vector<Tap> t = taps<Tap>(int(state.range(0)));                               \
        for (auto _ : state) {                                                                   \
            scalarRows(im, im.dst.data(), t, convert);                                           \
            benchmark::ClobberMemory();                                                          \
        }                                                                                        \
        countPixels(state);                          \
    }                                                                                            \
    BENCHMARK(BM_Scalar_##name)->Arg(3)->Arg(5)->Arg(9)->Unit(benchmark::kMillisecond);

// Float forms keep the raw sum.
const auto toFloat = [](float v) { return v; };
// Scales by 0.0625 (1/16, matching the 16 each integer call passes), clamps to the int16 range and
// truncates toward zero: 4975 gives 310.
const auto to16s = [](float v) { return int16_t(std::trunc(std::clamp(v * 0.0625f, -32768.0f, 32767.0f))); };
const auto to16u = [](float v) { return uint16_t(std::trunc(std::clamp(v * 0.0625f, 0.0f, 65535.0f))); };
// Fixed point: multiplies by 1024 and shifts right by 14, which divides by 16 rounding down, with
// no clamp; 4975 gives 5094400 >> 14 = 310.
const auto toLow = [](float v) { return int16_t((int32_t(v) * 1024) >> 14); };
// Per-channel border values for the three-channel forms, all zero.
const uint8_t kV8[3] = {0, 0, 0};
const int16_t kV16[3] = {0, 0, 0};
const uint16_t kVu16[3] = {0, 0, 0};
const float kVf[3] = {0, 0, 0};

// Source steps are in bytes, kW times channels times element size: kW * 12 for float C3, and kW
// for 8u C1.
KBR_BENCH_PAIR(32f_C1, float, float, 1, float,
               kbriFilterRowBorderPipeline_32f_C1R(im.src.data(), kW * 4, im.rows.data(), {kW, kH}, t.data(), k, k / 2,
                                                   BorderRepeatEdge, 0.0f, im.buffer.data()),
               toFloat)
KBR_BENCH_PAIR(32f_C3, float, float, 3, float,
               kbriFilterRowBorderPipeline_32f_C3R(im.src.data(), kW * 12, im.rows.data(), {kW, kH}, t.data(), k,
                                                   k / 2, BorderRepeatEdge, kVf, im.buffer.data()),
               toFloat)
KBR_BENCH_PAIR(16s_C1, int16_t, int16_t, 1, int16_t,
               kbriFilterRowBorderPipeline_16s_C1R(im.src.data(), kW * 2, im.rows.data(), {kW, kH}, t.data(), k, k / 2,
                                                   BorderRepeatEdge, 0, 16, im.buffer.data()),
               to16s)
KBR_BENCH_PAIR(16s_C3, int16_t, int16_t, 3, int16_t,
               kbriFilterRowBorderPipeline_16s_C3R(im.src.data(), kW * 6, im.rows.data(), {kW, kH}, t.data(), k, k / 2,
                                                   BorderRepeatEdge, kV16, 16, im.buffer.data()),
               to16s)
KBR_BENCH_PAIR(Low_16s_C1, int16_t, int16_t, 1, int16_t,
               kbriFilterRowBorderPipeline_Low_16s_C1R(im.src.data(), kW * 2, im.rows.data(), {kW, kH}, t.data(), k,
                                                       k / 2, BorderRepeatEdge, 0, 16, im.buffer.data()),
               toLow)
KBR_BENCH_PAIR(Low_16s_C3, int16_t, int16_t, 3, int16_t,
               kbriFilterRowBorderPipeline_Low_16s_C3R(im.src.data(), kW * 6, im.rows.data(), {kW, kH}, t.data(), k,
                                                       k / 2, BorderRepeatEdge, kV16, 16, im.buffer.data()),
               toLow)
KBR_BENCH_PAIR(16u_C1, uint16_t, uint16_t, 1, uint16_t,
               kbriFilterRowBorderPipeline_16u_C1R(im.src.data(), kW * 2, im.rows.data(), {kW, kH}, t.data(), k, k / 2,
                                                   BorderRepeatEdge, 0, 16, im.buffer.data()),
               to16u)
KBR_BENCH_PAIR(16u_C3, uint16_t, uint16_t, 3, uint16_t,
               kbriFilterRowBorderPipeline_16u_C3R(im.src.data(), kW * 6, im.rows.data(), {kW, kH}, t.data(), k, k / 2,
                                                   BorderRepeatEdge, kVu16, 16, im.buffer.data()),
               to16u)
KBR_BENCH_PAIR(8u16s_C1, uint8_t, int16_t, 1, int16_t,
               kbriFilterRowBorderPipeline_8u16s_C1R(im.src.data(), kW, im.rows.data(), {kW, kH}, t.data(), k, k / 2,
                                                     BorderRepeatEdge, 0, 16, im.buffer.data()),
               to16s)
KBR_BENCH_PAIR(8u16s_C3, uint8_t, int16_t, 3, int16_t,
               kbriFilterRowBorderPipeline_8u16s_C3R(im.src.data(), kW * 3, im.rows.data(), {kW, kH}, t.data(), k,
                                                     k / 2, BorderRepeatEdge, kV8, 16, im.buffer.data()),
               to16s)

}  // namespace
