// Sub-pixel copies without an OpenCV counterpart (8u -> 16u scaled, 16u,
// 16u -> 32f) beside plain scalar loops of the same arithmetic: a whole
// 1920x1080 region, and 21x21 windows at 10^5 random centres of the frame,
// a fifth of them on the edges. (8u, 8u -> 32f and 32f run beside
// cv::getRectSubPix in bench/peer/subpix_peer.cpp.)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "kbrcv.h"

namespace {

using kbrbench::kH;
using kbrbench::kW;

// Times three sub-pixel copy exports against scalar loops, both on a whole region at the fixed
// fractions kFx, kFy and on kCentres windows of kSide by kSide. regionPair and windowPair register
// an ours and a scalar benchmark for each form. Region closures hold shared source and destination
// buffers, while window benchmarks build the frame and the centres before timing. Every window is
// written into the same kSide*kSide destination, and items are centres times 441 pixels.
constexpr int kSide = 21;
constexpr int kCentres = 100000;
constexpr float kFx = 0.3f, kFy = 0.7f;

template <class T>
std::vector<T> frame(int w, int h) {
    std::vector<T> v(std::size_t(w) * h);
    kbrbench::fillRandomBelow(v, 3, 8, sizeof(T) == 1 ? 256u : 65536u);
    return v;
}

std::vector<PointF> centres() {
    std::vector<PointF> c(kCentres);
    uint32_t state = 17;
    auto uniform = [&state](float lo, float hi) {
        // Shifts the random value right by 8, scales it by 2^-24 and maps it onto lo..hi.
        return lo + (hi - lo) * float(kbrbench::nextRandom(state) >> 8) * 0x1p-24f;
    };
    for (int i = 0; i < kCentres; ++i) {
        // Every fifth centre has x in [-12, 12), so its window, which reaches 10 pixels either
        // side, runs past the left edge.
        if (i % 5 == 0) c[i] = PointF{uniform(-12.0f, 12.0f), uniform(0.0f, float(kH))};
        else c[i] = PointF{uniform(0.0f, float(kW)), uniform(0.0f, float(kH))};
    }
    return c;
}

// The float weights of a region copy at fractions kFx, kFy.
struct Weights {
    // Bilinear weights that sum to 1: w00 = 0.21, w01 = 0.09, w10 = 0.49, w11 = 0.21.
    float w00 = (1 - kFx) * (1 - kFy), w01 = kFx * (1 - kFy), w10 = (1 - kFx) * kFy, w11 = kFx * kFy;
};

template <class S, class D>
KBR_SCALAR void scalarRegion(const S* s, int64_t ss, D* d, int64_t ds, const Weights& w) {
    for (int64_t y = 0; y < kH; ++y)
        for (int64_t x = 0; x < kW; ++x) {
            const S* p = s + y * ss + x;
            // Reads one column right and one row down; the (kW+1) by (kH+1) source keeps these
            // reads in bounds at the last pixel.
            const float v = (float(p[0]) * w.w00 + float(p[1]) * w.w01) + (float(p[ss]) * w.w10 + float(p[ss + 1]) * w.w11);
            // Float outputs are stored directly. Integer outputs are rounded by nearbyint (ties to
            // even under the default rounding mode) and clamped to [0, 65535].
            if constexpr (sizeof(D) == 4) d[y * ds + x] = v;
            else d[y * ds + x] = D(std::min(std::max(std::nearbyint(v), 0.0f), 65535.0f));
        }
}

// Windows with edge replication, one clamped 2x2 block per pixel.
template <class S, class D>
KBR_SCALAR void scalarWindows(const S* s, const std::vector<PointF>& at, D* d) {
    for (const PointF& c : at) {
        // Top-left corner of the window: a centre at x = -5.25 gives x0 = -15.25, ix = -16 and fx
        // = 0.75.
        const float x0 = c.x - 0.5f * (kSide - 1), y0 = c.y - 0.5f * (kSide - 1);
        const float fx = x0 - std::floor(x0), fy = y0 - std::floor(y0);
        const int64_t ix = int64_t(std::floor(x0)), iy = int64_t(std::floor(y0));
        for (int64_t l = 0; l < kSide; ++l)
            for (int64_t k = 0; k < kSide; ++k) {
                const int64_t x = ix + k, y = iy + l;
                auto at = [&](int64_t i, int64_t j) {
                    // clampIndex keeps both coordinates inside the frame, so a window hanging over
                    // an edge reads the edge pixels again.
                    return float(s[kbrbench::clampIndex(j, kH) * kW + kbrbench::clampIndex(i, kW)]);
                };
                const float v = (1 - fy) * ((1 - fx) * at(x, y) + fx * at(x + 1, y)) +
                                fy * ((1 - fx) * at(x, y + 1) + fx * at(x + 1, y + 1));
                if constexpr (sizeof(D) == 4) d[l * kSide + k] = v;
                else d[l * kSide + k] = D(std::nearbyint(v));
            }
    }
}

template <class S, class D, class Ours>
void regionPair(const char* name, Ours ours) {
    kbrbench::registerOursAndScalar(
        name,
        [ours] {
            auto src = std::make_shared<std::vector<S>>(frame<S>(kW + 1, kH + 1));
            auto dst = std::make_shared<std::vector<D>>(std::size_t(kW) * kH);
            return std::function<void()>([src, dst, ours] {
                // Steps are in bytes; the source step includes the extra column.
                ours(src->data(), int((kW + 1) * sizeof(S)), dst->data(), int(kW * sizeof(D)), ImageSize{kW, kH});
            });
        },
        [] {
            auto src = std::make_shared<std::vector<S>>(frame<S>(kW + 1, kH + 1));
            auto dst = std::make_shared<std::vector<D>>(std::size_t(kW) * kH);
            return std::function<void()>([src, dst] { scalarRegion(src->data(), kW + 1, dst->data(), kW, Weights{}); });
        });
}

template <class S, class D, class Ours>
void windowPair(const char* name, Ours ours) {
    auto rate = [](benchmark::State& state) {
        // Items per iteration: 100000 centres times 441 pixels.
        state.SetItemsProcessed(int64_t(state.iterations()) * kCentres * kSide * kSide);
    };
    benchmark::RegisterBenchmark((std::string(name) + "/ours").c_str(), [ours, rate](benchmark::State& state) {
        const std::vector<S> src = frame<S>(kW, kH);
        const std::vector<PointF> at = centres();
        std::vector<D> dst(kSide * kSide);
        for (auto _ : state) {
            Point mn, mx;
            // Each centre is copied into the same destination, and mn and mx are overwritten by
            // every call.
            for (const PointF& c : at)
                ours(src.data(), int(kW * sizeof(S)), ImageSize{kW, kH}, dst.data(), int(kSide * sizeof(D)),
                     ImageSize{kSide, kSide}, c, &mn, &mx);
            benchmark::ClobberMemory();
        }
        rate(state);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string(name) + "/scalar").c_str(), [rate](benchmark::State& state) {
        const std::vector<S> src = frame<S>(kW, kH);
        const std::vector<PointF> at = centres();
        std::vector<D> dst(kSide * kSide);
        for (auto _ : state) {
            scalarWindows(src.data(), at, dst.data());
            benchmark::ClobberMemory();
        }
        rate(state);
    })->Unit(benchmark::kMillisecond);
}

const bool kRegistered = [] {
    // Each lambda forwards the five region arguments and appends the fractions, plus -7 for the
    // 8u16u form.
    regionPair<uint8_t, uint16_t>("CopySubpix/8u16u region", [](auto... a) { kbriCopySubpix_8u16u_C1R_Sfs(a..., kFx, kFy, -7); });
    regionPair<uint16_t, uint16_t>("CopySubpix/16u region", [](auto... a) { kbriCopySubpix_16u_C1R(a..., kFx, kFy); });
    regionPair<uint16_t, float>("CopySubpix/16u32f region", [](auto... a) { kbriCopySubpix_16u32f_C1R(a..., kFx, kFy); });
    windowPair<uint8_t, uint16_t>("CopySubpixIntersect/8u16u windows 21x21",
                                  [](auto... a) { kbriCopySubpixIntersect_8u16u_C1R_Sfs(a..., -7); });
    windowPair<uint16_t, uint16_t>("CopySubpixIntersect/16u windows 21x21", kbriCopySubpixIntersect_16u_C1R);
    windowPair<uint16_t, float>("CopySubpixIntersect/16u32f windows 21x21", kbriCopySubpixIntersect_16u32f_C1R);
    return true;
}();

}  // namespace
