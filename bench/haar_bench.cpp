// Haar stage application at 1920x1080, every mask byte set, a 20-feature
// stage of two-, three- and four-rectangle features, beside a plain scalar
// loop of the same evaluation. The stage threshold keeps every pixel, so
// the mask stays set from call to call. Items are pixels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <type_traits>
#include <vector>

#include "bench/bench_support.h"
#include "kbrcv.h"

namespace {

using namespace kbrbench;

// The integral image is kWin + 2 larger than the image in each direction. Rectangles reach at most
// 11 + 7 = 18 past a pixel, so every corner read stays inside.
constexpr int kWin = 24;
constexpr int kIW = kW + kWin + 2, kIH = kH + kWin + 2;

template <class I, class C>
struct Setup {
    // Every norm is constant, 1.5 for float and 3 for integer, and every mask byte starts at 1.
    std::vector<I> integral = std::vector<I>(std::size_t(kIW) * kIH);
    std::vector<float> normF = std::vector<float>(std::size_t(kW) * kH, 1.5f);
    std::vector<int32_t> normI = std::vector<int32_t>(std::size_t(kW) * kH, 3);
    std::vector<uint8_t> mask = std::vector<uint8_t>(std::size_t(kW) * kH, 1);
    std::vector<uint8_t> record;
    std::vector<int> counts;
    std::vector<Rect> rects;
    std::vector<C> weights, thr, below, above;

    // Feature k has 2 + k % 3 rectangles, giving the pattern 2, 3, 4 repeated and 59 rectangles
    // over the 20 features.
    Setup() {
        uint32_t seed = 5;
        for (I& v : integral) v = I(int32_t(nextRandom(seed) >> 20) - 2048);
        for (int k = 0; k < 20; ++k) {
            const int n = 2 + k % 3;
            counts.push_back(n);
            for (int j = 0; j < n; ++j) {
                // Rectangle j of feature k is ((k + 3j) % 12, (2k + j) % 12, 4 + j wide, 3 + k % 5
                // high). For k = 1 and j = 1 this gives (4, 3), 5 wide and 4 high.
                rects.push_back(Rect{(k + 3 * j) % 12, (2 * k + j) % 12, 4 + j, 3 + (k % 5)});
                // Weights alternate 1, -2, 1, -2 within a feature.
                weights.push_back(C(j % 2 ? -2 : 1));
            }
            // Thresholds are k % 7 - 3 and so lie in -3..3; every feature votes -1 below and +1
            // above.
            thr.push_back(C(k % 7 - 3));
            below.push_back(C(-1));
            above.push_back(C(1));
        }
        const bool isFloat = std::is_same_v<C, float>;
        int size = 0;
        // The record size depends on the value type, the image size and the per-feature rectangle
        // counts.
        kbriHaarClassifierGetSize(isFloat ? PixelType32f : PixelType32s, ImageSize{kW, kH}, counts.data(), 20, &size);
        record.resize(std::size_t(size));
        if constexpr (std::is_same_v<C, float>)
            kbriHaarClassifierInit_32f(state(), rects.data(), weights.data(), thr.data(), below.data(), above.data(),
                                       counts.data(), 20);
        else
            kbriHaarClassifierInit_32s(state(), rects.data(), weights.data(), thr.data(), below.data(), above.data(),
                                       counts.data(), 20);
    }
    // state views the record's bytes as the classifier handle that Init fills and the apply calls
    // read.
    HaarClassifier* state() { return reinterpret_cast<HaarClassifier*>(record.data()); }
};

// The stage at every pixel, features in the caller's order (the order of
// the values in the total does not change a stage of integer values).
template <class I, class C>
KBR_SCALAR int scalarStage(Setup<I, C>& s) {
    int positive = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Pixels already rejected (mask byte 0) are skipped and not counted.
            if (s.mask[std::size_t(y) * kW + x] == 0) continue;
            // o points at the pixel's origin in the integral image, whose row stride is kIW.
            const I* o = s.integral.data() + std::size_t(y) * kIW + x;
            C total = 0;
            int r = 0;
            for (int k = 0; k < 20; ++k) {
                // For integer values the sum is int64_t, and the threshold product below is also
                // widened to int64_t.
                std::conditional_t<std::is_same_v<C, float>, float, int64_t> sum = 0;
                for (int j = 0; j < s.counts[std::size_t(k)]; ++j, ++r) {
                    const Rect& q = s.rects[std::size_t(r)];
                    // Each rectangle sum takes four corner lookups: bottom-right minus bottom-left
                    // minus top-right plus top-left.
                    const I v = o[(q.y + q.height) * kIW + q.x + q.width] - o[(q.y + q.height) * kIW + q.x] -
                                o[q.y * kIW + q.x + q.width] + o[q.y * kIW + q.x];
                    sum += decltype(sum)(v) * s.weights[std::size_t(r)];
                }
                // A feature votes below when the threshold times the pixel's norm exceeds the
                // weighted sum, and above otherwise.
                if constexpr (std::is_same_v<C, float>)
                    total += s.thr[std::size_t(k)] * s.normF[std::size_t(y) * kW + x] > sum ? s.below[std::size_t(k)]
                                                                                           : s.above[std::size_t(k)];
                else
                    total += int64_t(s.thr[std::size_t(k)]) * s.normI[std::size_t(y) * kW + x] > sum
                                 ? s.below[std::size_t(k)]
                                 : s.above[std::size_t(k)];
            }
            // Each feature adds -1 or +1, so total lies in -20..20 and is never below -1000. No
            // pixel is cleared, and positive counts every pixel.
            if (C(-1000) > total) s.mask[std::size_t(y) * kW + x] = 0;
            else ++positive;
        }
    return positive;
}

template <class I, class C, bool Mixed>
void run(benchmark::State& st) {
    Setup<I, C> s;
    // The step is in bytes: both integral element types are 4 bytes wide.
    const int step = kIW * 4;
    int positive = 0;
    for (auto _ : st) {
        if constexpr (std::is_same_v<I, float>) {
            // The mixed variants receive the same integral buffer twice.
            if (Mixed)
                kbriApplyMixedHaarClassifier_32f_C1R(s.integral.data(), step, s.integral.data(), step, s.normF.data(),
                                                     kW * 4, s.mask.data(), kW, ImageSize{kW, kH}, &positive, -1000.0f,
                                                     s.state());
            else
                kbriApplyHaarClassifier_32f_C1R(s.integral.data(), step, s.normF.data(), kW * 4, s.mask.data(), kW,
                                                ImageSize{kW, kH}, &positive, -1000.0f, s.state());
        } else if constexpr (std::is_same_v<C, float>) {
            if (Mixed)
                kbriApplyMixedHaarClassifier_32s32f_C1R(s.integral.data(), step, s.integral.data(), step,
                                                        s.normF.data(), kW * 4, s.mask.data(), kW, ImageSize{kW, kH},
                                                        &positive, -1000.0f, s.state());
            else
                kbriApplyHaarClassifier_32s32f_C1R(s.integral.data(), step, s.normF.data(), kW * 4, s.mask.data(), kW,
                                                   ImageSize{kW, kH}, &positive, -1000.0f, s.state());
        } else {
            if (Mixed)
                kbriApplyMixedHaarClassifier_32s_C1RSfs(s.integral.data(), step, s.integral.data(), step,
                                                        s.normI.data(), kW * 4, s.mask.data(), kW, ImageSize{kW, kH},
                                                        &positive, -1000, s.state(), 0);
            else
                kbriApplyHaarClassifier_32s_C1RSfs(s.integral.data(), step, s.normI.data(), kW * 4, s.mask.data(), kW,
                                                   ImageSize{kW, kH}, &positive, -1000, s.state(), 0);
        }
    }
    // positive holds the count from the last iteration only.
    benchmark::DoNotOptimize(positive);
    countPixels(st);
}

template <class I, class C>
void scalar(benchmark::State& st) {
    Setup<I, C> s;
    int positive = 0;
    // The scalar stage returns its count of kept pixels, which plays the part of the library's
    // positive output.
    for (auto _ : st) positive = scalarStage(s);
    benchmark::DoNotOptimize(positive);
    countPixels(st);
}

// There are three value combinations: float image with float values, integer image with float
// values, and all-integer, each as plain, mixed and scalar.
void BM_ApplyHaar_32f(benchmark::State& st) { run<float, float, false>(st); }
void BM_ApplyHaar_32s32f(benchmark::State& st) { run<int32_t, float, false>(st); }
void BM_ApplyHaar_32s_Sfs(benchmark::State& st) { run<int32_t, int32_t, false>(st); }
void BM_ApplyMixedHaar_32f(benchmark::State& st) { run<float, float, true>(st); }
void BM_ApplyMixedHaar_32s32f(benchmark::State& st) { run<int32_t, float, true>(st); }
void BM_ApplyMixedHaar_32s_Sfs(benchmark::State& st) { run<int32_t, int32_t, true>(st); }
void BM_ApplyHaar_Scalar_32f(benchmark::State& st) { scalar<float, float>(st); }
void BM_ApplyHaar_Scalar_32s32f(benchmark::State& st) { scalar<int32_t, float>(st); }
void BM_ApplyHaar_Scalar_32s(benchmark::State& st) { scalar<int32_t, int32_t>(st); }

BENCHMARK(BM_ApplyHaar_32f)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyHaar_Scalar_32f)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyMixedHaar_32f)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyHaar_32s32f)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyHaar_Scalar_32s32f)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyMixedHaar_32s32f)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyHaar_32s_Sfs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyHaar_Scalar_32s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyMixedHaar_32s_Sfs)->Unit(benchmark::kMillisecond);

}  // namespace
