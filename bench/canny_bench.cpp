// Canny at 1920x1080 on Sobel derivatives of a textured image, beside plain
// scalar loops of the same rules: the row kernels (magnitude and
// non-maximum suppression of every row) and the detectors. Items are pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "bench/bench_support.h"
#include "feature/canny.h"
#include "kbrcv.h"

namespace {

using namespace kbrbench;


// Sobel derivatives (left minus right is irrelevant here) of a textured
// image: smooth shapes, stripes and noise.
template <class D>
struct Gradient {
    // Row-major derivatives of type D, kW * kH values each.
    std::vector<D> dx, dy;
    Gradient() {
        std::vector<int> img(std::size_t(kW) * kH);
        uint32_t seed = 7;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // Intensity ranges from 60 to 253. It is a 120 ± 60 sine-cosine surface, plus 50
                // on alternate 64 x 48 blocks, plus noise from 0 to 23.
                const double v = 120 + 60 * std::sin(x * 0.05) * std::cos(y * 0.03) + ((x / 64 + y / 48) % 2) * 50 +
                                 double((nextRandom(seed) >> 24) % 24);
                img[std::size_t(y) * kW + x] = int(v);
            }
        dx.assign(img.size(), D(0));
        dy.assign(img.size(), D(0));
        // Reads a pixel with its coordinates clamped into the image, so the border repeats its
        // edge.
        auto p = [&](int x, int y) {
            x = x < 0 ? 0 : x >= kW ? kW - 1 : x;
            y = y < 0 ? 0 : y >= kH ? kH - 1 : y;
            return img[std::size_t(y) * kW + x];
        };
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // Right column minus left column, and lower row minus upper row, with weights 1,
                // 2, 1. With intensities 60..253, each stays within ±772, inside int16_t.
                const int gx = (p(x + 1, y - 1) + 2 * p(x + 1, y) + p(x + 1, y + 1)) -
                               (p(x - 1, y - 1) + 2 * p(x - 1, y) + p(x - 1, y + 1));
                const int gy = (p(x - 1, y + 1) + 2 * p(x, y + 1) + p(x + 1, y + 1)) -
                               (p(x - 1, y - 1) + 2 * p(x, y - 1) + p(x + 1, y - 1));
                dx[std::size_t(y) * kW + x] = D(gx);
                dy[std::size_t(y) * kW + x] = D(gy);
            }
    }
};

// Thresholds shared by both norms. The scalar L2 detector squares them.
constexpr float kLow = 60.0f, kHigh = 180.0f;

// ---------------------------------------------------------------------------
// Row kernels: magnitudes of every row into a full (h + 2) x (w + 2) image
// with a zero frame, then suppression of every row.
// ---------------------------------------------------------------------------

template <class D>
struct KernelSetup {
    using M = std::conditional_t<std::is_same_v<D, int16_t>, int32_t, float>;
    Gradient<D> g;
    // Magnitudes (int32_t for int16_t derivatives, float otherwise) have a one-pixel zero frame,
    // (kW + 2) x (kH + 2), so suppression can read the neighbours of edge pixels. The scalar loop
    // never writes the frame.
    std::vector<M> mag = std::vector<M>(std::size_t(kW + 2) * (kH + 2), M(0));
    std::vector<uint8_t> map = std::vector<uint8_t>(std::size_t(kW) * kH, 0);
    std::vector<uint8_t> edge = std::vector<uint8_t>(std::size_t(kW) * kH, 0);
    // Holds two entries per pushed pixel, y then x, which leaves room for every pixel.
    std::vector<uint32_t> stack = std::vector<uint32_t>(std::size_t(2) * kW * kH);
    // Points at pixel (0, y) inside the frame: magRow(0) is index 1 * 1922 + 1 = 1923.
    M* magRow(int y) { return mag.data() + std::size_t(y + 1) * (kW + 2) + 1; }
};

void kernels16s(KernelSetup<int16_t>& s) {
    // The thresholds are repeated in four lanes, in 16-byte aligned arrays.
    alignas(16) int32_t low[4] = {60, 60, 60, 60}, high[4] = {180, 180, 180, 180};
    uint32_t count = 0;
    // Every magnitude row is computed first, because suppressing row y reads rows y - 1 and y + 1.
    for (int y = 0; y < kH; ++y)
        kbr::cannyMagnitudeL1Row_16s32s(s.g.dx.data() + std::size_t(y) * kW, s.g.dy.data() + std::size_t(y) * kW,
                                        s.magRow(y), low, kW - 8);
    for (int y = 0; y < kH; ++y) {
        uint32_t c = 0;
        // Each row pushes onto the shared stack after the entries of earlier rows. c returns how
        // many entries the row added, and count moves past them.
        kbr::cannyNonMaxRow_16s_Stack32(s.g.dx.data() + std::size_t(y) * kW, s.g.dy.data() + std::size_t(y) * kW,
                                        s.magRow(y), s.map.data() + std::size_t(y) * kW, s.stack.data() + count, &c,
                                        high, s.edge.data() + std::size_t(y) * kW, kW - 4, y);
        count += c;
    }
    // Keeps the result observable so the loops are not dropped.
    benchmark::DoNotOptimize(count);
}

void kernels32f(KernelSetup<float>& s) {
    alignas(16) float low[4] = {kLow, kLow, kLow, kLow}, high[4] = {kHigh, kHigh, kHigh, kHigh};
    uint32_t count = 0;
    for (int y = 0; y < kH; ++y)
        kbr::cannyMagnitudeL1Row_32f(s.g.dx.data() + std::size_t(y) * kW, s.g.dy.data() + std::size_t(y) * kW,
                                     s.magRow(y), low, kW);
    for (int y = 0; y < kH; ++y) {
        uint32_t c = 0;
        kbr::cannyNonMaxRow_32f_Stack32(s.g.dx.data() + std::size_t(y) * kW, s.g.dy.data() + std::size_t(y) * kW,
                                        s.magRow(y), s.map.data() + std::size_t(y) * kW, s.stack.data() + count, &c,
                                        high, s.edge.data() + std::size_t(y) * kW, kW, y);
        count += c;
    }
    benchmark::DoNotOptimize(count);
}

// Widens to int32_t before negating, so -32768 gives 32768.
inline float absOf(int16_t v) { return float(v < 0 ? -int32_t(v) : int32_t(v)); }
inline float absOf(float v) { return std::fabs(v); }

// The same rules one pixel at a time.
template <class D>
KBR_SCALAR void scalarKernels(KernelSetup<D>& s) {
    using M = typename KernelSetup<D>::M;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const D a = s.g.dx[std::size_t(y) * kW + x], b = s.g.dy[std::size_t(y) * kW + x];
            if constexpr (std::is_same_v<D, int16_t>) {
                // The sum reaches at most 65536 and is capped at 65535, and values up to 60 are
                // zeroed. The float branch below zeroes only values under 60, so a magnitude of
                // exactly 60 survives there but not here.
                const int32_t t = int32_t(absOf(a) + absOf(b));
                const int32_t v = t > 65535 ? 65535 : t;
                s.magRow(y)[x] = v > int32_t(kLow) ? v : 0;
            } else {
                const float v = absOf(a) + absOf(b);
                s.magRow(y)[x] = v < kLow ? 0.0f : v;
            }
        }
    uint32_t count = 0;
    for (int y = 0; y < kH; ++y) {
        const M* cur = s.magRow(y);
        const M* up = cur - (kW + 2);
        const M* dn = cur + (kW + 2);
        for (int x = 0; x < kW; ++x) {
            const M m = cur[x];
            // Zero magnitudes are skipped, and their map entry is left untouched.
            if (m == M(0)) continue;
            const D a = s.g.dx[std::size_t(y) * kW + x], b = s.g.dy[std::size_t(y) * kW + x];
            const float ax = absOf(a), ay = absOf(b);
            bool pass;
            // The direction comes from comparing |dy| with |dx| scaled by kbr::kCannyTan67 and
            // kbr::kCannyTan22. It selects the vertical neighbours, the horizontal ones, or one of
            // the two diagonals, the diagonal chosen by whether dx and dy share a sign. Vertically
            // and horizontally the second neighbour is compared with >=, so of two equal maxima
            // side by side only the upper or left one passes. Diagonals need both comparisons
            // strict. Neighbours outside the image read the zero frame.
            if (ay > ax * kbr::kCannyTan67) pass = m > up[x] && m >= dn[x];
            else if (ay < ax * kbr::kCannyTan22) pass = m > cur[x - 1] && m >= cur[x + 1];
            else if ((a < 0) == (b < 0)) pass = m > up[x - 1] && m > dn[x + 1];
            else pass = m > up[x + 1] && m > dn[x - 1];
            // 0x80 marks a pixel that survives suppression.
            s.map[std::size_t(y) * kW + x] = pass ? 0x80 : 0;
            // Strong pixels, those above the high threshold, go on the stack as (y, x) and into
            // the edge image. This stage does no hysteresis.
            if (pass && m > M(kHigh)) {
                s.stack[count] = uint32_t(y);
                s.stack[count + 1] = uint32_t(x);
                count += 2;
                s.edge[std::size_t(y) * kW + x] = 255;
            }
        }
    }
    benchmark::DoNotOptimize(count);
}

void BM_CannyKernels_16s(benchmark::State& st) {
    KernelSetup<int16_t> s;
    for (auto _ : st) kernels16s(s);
    countPixels(st);
}
void BM_CannyKernels_16s_Scalar(benchmark::State& st) {
    KernelSetup<int16_t> s;
    for (auto _ : st) scalarKernels(s);
    countPixels(st);
}
void BM_CannyKernels_32f(benchmark::State& st) {
    KernelSetup<float> s;
    for (auto _ : st) kernels32f(s);
    countPixels(st);
}
void BM_CannyKernels_32f_Scalar(benchmark::State& st) {
    KernelSetup<float> s;
    for (auto _ : st) scalarKernels(s);
    countPixels(st);
}
BENCHMARK(BM_CannyKernels_16s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CannyKernels_16s_Scalar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CannyKernels_32f)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CannyKernels_32f_Scalar)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// The 32f detectors beside a plain scalar detector (full magnitude image,
// suppression, stack hysteresis).
// ---------------------------------------------------------------------------

struct DetectorSetup {
    Gradient<float> g;
    std::vector<uint8_t> dst = std::vector<uint8_t>(std::size_t(kW) * kH), buffer;
    std::vector<float> mag = std::vector<float>(std::size_t(kW + 2) * (kH + 2), 0.0f);
    std::vector<uint8_t> map = std::vector<uint8_t>(std::size_t(kW + 2) * (kH + 2), 0);
    std::vector<uint32_t> stack = std::vector<uint32_t>(std::size_t(2) * kW * kH);
    // The library's work buffer is sized once by kbriCannyGetSize_L, and the returned status is
    // not checked.
    DetectorSetup() {
        int64_t size = 0;
        kbriCannyGetSize_L(ImageSizeL{kW, kH}, &size);
        buffer.resize(std::size_t(size));
    }
};

KBR_SCALAR void scalarDetector(DetectorSetup& s, bool l2) {
    // L2 compares squared magnitudes, so the thresholds are squared too: 3600 and 32400.
    const float low = l2 ? kLow * kLow : kLow, high = l2 ? kHigh * kHigh : kHigh;
    // Width of the framed magnitude and map images, 1922.
    const std::size_t stride = kW + 2;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float a = s.g.dx[std::size_t(y) * kW + x], b = s.g.dy[std::size_t(y) * kW + x];
            const float v = l2 ? a * a + b * b : std::fabs(a) + std::fabs(b);
            // Keeps magnitudes strictly above low. The frame around them stays zero.
            s.mag[(y + 1) * stride + x + 1] = v > low ? v : 0.0f;
        }
    // The map and the output are cleared on every run. Hysteresis skips pixels that are already
    // 255 in dst, so stale marks from the previous run would stop it from tracing.
    std::fill(s.map.begin(), s.map.end(), 0);
    std::fill(s.dst.begin(), s.dst.end(), 0);
    std::size_t count = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float* c = &s.mag[(y + 1) * stride + x + 1];
            const float m = *c;
            if (m == 0.0f) continue;
            const float a = s.g.dx[std::size_t(y) * kW + x], b = s.g.dy[std::size_t(y) * kW + x];
            const float ax = std::fabs(a), ay = std::fabs(b);
            bool pass;
            if (ay > ax * kbr::kCannyTan67) pass = m > c[-stride] && m >= c[stride];
            else if (ay < ax * kbr::kCannyTan22) pass = m > c[-1] && m >= c[1];
            else if ((a < 0) == (b < 0)) pass = m > c[-stride - 1] && m > c[stride + 1];
            else pass = m > c[-stride + 1] && m > c[stride - 1];
            // Only pixels that survive suppression are marked in the map, which is the set
            // hysteresis can grow into.
            if (!pass) continue;
            s.map[(y + 1) * stride + x + 1] = 0x80;
            if (m > high) {
                s.dst[std::size_t(y) * kW + x] = 255;
                s.stack[count++] = uint32_t(y);
                s.stack[count++] = uint32_t(x);
            }
        }
    // Hysteresis pops a pixel (x was pushed last, so it comes off first). It then marks and pushes
    // each of the eight neighbours that passed suppression and is not yet 255. Marking before
    // pushing means each pixel goes on the stack at most once, within the 2 * kW * kH entries.
    while (count > 0) {
        const int x = int(s.stack[--count]), y = int(s.stack[--count]);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                // A neighbour outside the image hits the map's zero frame and is skipped here,
                // before dst is indexed with it.
                if (s.map[(y + 1 + dy) * stride + x + 1 + dx] == 0) continue;
                uint8_t& e = s.dst[std::size_t(y + dy) * kW + x + dx];
                if (e != 0) continue;
                e = 255;
                s.stack[count++] = uint32_t(y + dy);
                s.stack[count++] = uint32_t(x + dx);
            }
    }
}

// The library detector, which takes no norm argument, is timed against scalarDetector in L1.
void BM_Canny_32f8u(benchmark::State& st) {
    DetectorSetup s;
    for (auto _ : st)
        kbriCanny_32f8u_C1R(s.g.dx.data(), 4 * kW, s.g.dy.data(), 4 * kW, s.dst.data(), kW, ImageSize{kW, kH}, kLow,
                            kHigh, s.buffer.data());
    countPixels(st);
}
// Passes GradientNormL2, paired with scalarDetector in L2.
void BM_Canny_32f8u_L_L2(benchmark::State& st) {
    DetectorSetup s;
    for (auto _ : st)
        kbriCanny_32f8u_C1R_L(s.g.dx.data(), 4 * kW, s.g.dy.data(), 4 * kW, s.dst.data(), kW, ImageSizeL{kW, kH}, kLow,
                              kHigh, GradientNormL2, s.buffer.data());
    countPixels(st);
}
void BM_Canny_32f8u_Scalar(benchmark::State& st) {
    DetectorSetup s;
    for (auto _ : st) scalarDetector(s, false);
    countPixels(st);
}
void BM_Canny_32f8u_L_L2_Scalar(benchmark::State& st) {
    DetectorSetup s;
    for (auto _ : st) scalarDetector(s, true);
    countPixels(st);
}
// Each library benchmark is registered just before its scalar twin.
BENCHMARK(BM_Canny_32f8u)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Canny_32f8u_Scalar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Canny_32f8u_L_L2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Canny_32f8u_L_L2_Scalar)->Unit(benchmark::kMillisecond);

}  // namespace
