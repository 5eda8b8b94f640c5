// Gradient magnitude and angle, the box filter in place and with a built
// border, colour gradient to grey and the 3x3 peak finder at 1920x1080,
// each beside a plain scalar loop of the same computation in the same run.
// Pixels per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "filter/derivative/derivative.h"
#include "kbrcv.h"

namespace {

using namespace kbrbench;


// Returns n values spread over [lo, hi), converted to T. Each element takes one step of a 64-bit
// linear congruential generator, keeps its top 53 bits and scales them by 2^-53 to get u in [0,
// 1), then maps it to lo + (hi - lo) * u. For uint8_t over [0, 256), u = 0.5 gives 128, and the
// conversion truncates, so 255 is the largest value.
template <class T>
std::vector<T> noise(size_t n, double lo, double hi) {
    std::vector<T> v(n);
    // The seed is fixed, so every call with the same n gives the same sequence and the library row
    // and its scalar row see identical input.
    uint64_t s = 12345;
    for (auto& e : v) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        e = T(lo + (hi - lo) * double(s >> 11) * 0x1.0p-53);
    }
    return v;
}

// --- Gradient magnitude and angle (8u Sobel 3x3, repeated edges) ----------

struct GradientData {
    std::vector<uint8_t> src = noise<uint8_t>(size_t(kW) * kH, 0, 256);
    std::vector<int16_t> dx = std::vector<int16_t>(size_t(kW) * kH), dy = dx, mag = dx;
    std::vector<float> angle = std::vector<float>(size_t(kW) * kH);
    // Scratch bytes handed to the library call as its work buffer; the scalar row never touches
    // it.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(1 << 20);
};

// Computes the library row's outputs with a plain loop. The clamped reads in px repeat the edge
// pixels, S is the vertical 1-2-1 sum of one column and D is the row below minus the row above. So
// gx is the left column sum minus the right one, and gy is the 1-2-1 weighted row difference. For
// a vertical edge of 0 on the left and 255 on the right, S(x-1) = 0 and S(x+1) = 1020, so gx =
// -1020, gy = 0 and the magnitude is 1020.
void scalarGradient(GradientData& d, bool withAngle) {
    auto px = [&](int x, int y) { return int(d.src[size_t(std::clamp(y, 0, kH - 1)) * kW + std::clamp(x, 0, kW - 1)]); };
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            auto S = [&](int c) { return px(c, y - 1) + 2 * px(c, y) + px(c, y + 1); };
            auto D = [&](int c) { return px(c, y + 1) - px(c, y - 1); };
            const int gx = S(x - 1) - S(x + 1), gy = D(x - 1) + 2 * D(x) + D(x + 1);
            const size_t i = size_t(y) * kW + x;
            d.dx[i] = int16_t(gx), d.dy[i] = int16_t(gy);
            // With 8-bit input, |gx| and |gy| are at most 4 * 255 = 1020. So gx*gx + gy*gy stays
            // below 2.1 million in int, and the rounded root fits int16_t.
            d.mag[i] = int16_t(std::lround(std::sqrt(double(gx * gx + gy * gy))));
            // The angle is computed only when asked for, just as the library row passes a null
            // angle pointer otherwise.
            if (withAngle) d.angle[i] = std::atan2(float(gy), float(gx));
        }
}

// Registers two row pairs, without and with the angle output. Steps are in bytes: kW for the 8-bit
// source, 2 * kW for the int16_t planes and 4 * kW for the float angle.
void registerGradient() {
    for (bool withAngle : {false, true}) {
        const std::string name = std::string("gradient/8u Sobel 3x3 dx dy magnitude L2") + (withAngle ? " angle" : "");
        registerOursAndScalar(
            name,
            [withAngle] {
                // Each factory builds its own data and hands it to the returned function through a
                // shared_ptr, so the function keeps the buffers alive after the factory returns.
                auto d = std::make_shared<GradientData>();
                return std::function<void()>([d, withAngle] {
                    kbr::gradientComponentsSobel_8u16s_C1R(d->src.data(), kW, d->dx.data(), 2 * kW, d->dy.data(), 2 * kW,
                                                           d->mag.data(), 2 * kW, withAngle ? d->angle.data() : nullptr,
                                                           4 * kW, {kW, kH}, MaskCode3x3, GradientNormL2,
                                                           BorderRepeatEdge, 0, d->buffer.data());
                });
            },
            [withAngle] {
                auto d = std::make_shared<GradientData>();
                return std::function<void()>([d, withAngle] { scalarGradient(*d, withAngle); });
            });
    }
}

// --- Box filter: in place, and out of place with a built border ----------

struct BoxData {
    std::vector<float> src = noise<float>(size_t(kW) * kH, -100, 100), dst = src;
    // Sized in the factory from the library's buffer-size query for the chosen kernel.
    std::vector<uint8_t> buffer;
};

// Plain mean over a k by k window with repeated edges, always written into out. a = (k - 1) / 2
// places the window at offsets -a..k-a-1: k = 5 gives a = 2, offsets -2..2 and a factor of 1/25.
void scalarBox(const BoxData& d, std::vector<float>& out, int k) {
    const int a = (k - 1) / 2;
    const float f = 1.0f / float(k * k);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            float s = 0;
            for (int j = -a; j < k - a; ++j)
                for (int i = -a; i < k - a; ++i)
                    s += d.src[size_t(std::clamp(y + j, 0, kH - 1)) * kW + std::clamp(x + i, 0, kW - 1)];
            out[size_t(y) * kW + x] = s * f;
        }
}

void registerBox() {
    for (bool inPlace : {true, false})
        for (int k : {3, 5, 11}) {
            const std::string name = std::string("boxfilter/32f ") + (inPlace ? "in place " : "repeat edge ") +
                                     std::to_string(k) + "x" + std::to_string(k);
            registerOursAndScalar(
                name,
                [inPlace, k] {
                    auto d = std::make_shared<BoxData>();
                    int size = 0;
                    // The buffer size depends on the image size, kernel size, pixel type and
                    // channel count, so it is queried per row before the function is built.
                    kbr::meanFilterBorderGetBufferSize({kW, kH}, {k, k}, PixelType32f, 1, &size);
                    d->buffer.resize(size_t(size));
                    return std::function<void()>([d, inPlace, k] {
                        // In place, the source is also the destination, so each repetition filters
                        // the previous output rather than the original noise.
                        float* out = inPlace ? d->src.data() : d->dst.data();
                        kbr::meanFilterBorder_32f_C1R(d->src.data(), 4 * kW, out, 4 * kW, {kW, kH}, {k, k},
                                                      BorderRepeatEdge, nullptr, d->buffer.data());
                    });
                },
                [k] {
                    // The scalar factory does not capture inPlace, so its row writes into dst in
                    // both cases.
                    auto d = std::make_shared<BoxData>();
                    return std::function<void()>([d, k] { scalarBox(*d, d->dst, k); });
                });
        }
}

// --- Colour gradient to grey ------------------------------------------------

template <class T, class Fn>
void registerColor(const std::string& type, Fn fn, double hi) {
    for (int norm : {NormInf, NormL1, NormL2}) {
        const char* names[] = {"Inf", "L1", "L2"};
        registerOursAndScalar(
            "colorgray/" + type + " " + names[norm],
            [fn, norm, hi] {
                // Interleaved three-channel noise in [0, hi). The steps passed are in bytes: 3 *
                // kW * sizeof(T) for the source and kW * sizeof(T) for the grey image.
                auto src = std::make_shared<std::vector<T>>(noise<T>(size_t(kW) * kH * 3, 0, hi));
                auto dst = std::make_shared<std::vector<T>>(size_t(kW) * kH);
                return std::function<void()>([fn, norm, src, dst] {
                    fn(src->data(), int(3 * kW * sizeof(T)), dst->data(), int(kW * sizeof(T)), ImageSize{kW, kH}, norm);
                });
            },
            [norm, hi] {
                auto src = std::make_shared<std::vector<T>>(noise<T>(size_t(kW) * kH * 3, 0, hi));
                auto dst = std::make_shared<std::vector<T>>(size_t(kW) * kH);
                return std::function<void()>([norm, src, dst] {
                    for (size_t i = 0; i < dst->size(); ++i) {
                        const double a = std::fabs(double((*src)[3 * i])), b = std::fabs(double((*src)[3 * i + 1])),
                                     c = std::fabs(double((*src)[3 * i + 2]));
                        // Inf takes the largest channel. L1 takes the sum for float but the mean
                        // for integer types, and L2 takes the root of the mean of squares. Integer
                        // results are rounded with nearbyint. For 8u channels 30, 40 and 0: Inf
                        // gives 40, L1 gives 70 / 3 = 23.3, stored as 23, and L2 gives sqrt(2500 /
                        // 3) = 28.9, stored as 29. A float image would store 70 for L1.
                        const double v = norm == NormInf ? std::max(std::max(a, b), c)
                                         : norm == NormL1 ? (std::is_same_v<T, float> ? a + b + c : (a + b + c) / 3)
                                                          : std::sqrt((a * a + b * b + c * c) / 3);
                        (*dst)[i] = T(std::is_same_v<T, float> ? v : std::nearbyint(v));
                    }
                });
            });
    }
}

// --- 3x3 peaks --------------------------------------------------------------

template <class T, class Fn>
void registerPeaks(const std::string& type, Fn fn) {
    // NormInf compares a pixel with its 8 neighbours; NormL1 compares it only with the 4 edge
    // neighbours.
    for (int norm : {NormInf, NormL1}) {
        // Noise in [-1000, 1000), so about half the pixels exceed the threshold of 500 in absolute
        // value.
        auto image = [] { return std::make_shared<std::vector<T>>(noise<T>(size_t(kW) * kH, -1000, 1000)); };
        registerOursAndScalar(
            "findpeaks/" + type + (norm == NormInf ? " Inf" : " L1"),
            [fn, norm, image] {
                auto src = image();
                auto peaks = std::make_shared<std::vector<Point>>(1 << 20);
                int size = 0;
                kbriFindPeaks3x3GetBufferSize_32f_C1R(kW, &size);
                auto buf = std::make_shared<std::vector<uint8_t>>(size_t(size));
                return std::function<void()>([=] {
                    int count = 0;
                    // T(500) is the threshold, and 1 << 20 matches the capacity of peaks.
                    fn(src->data(), int(kW * sizeof(T)), ImageSize{kW, kH}, T(500), peaks->data(), 1 << 20, &count,
                       norm, 1, buf->data());
                });
            },
            [norm, image] {
                auto src = image();
                auto peaks = std::make_shared<std::vector<Point>>(1 << 20);
                return std::function<void()>([=] {
                    const std::vector<T>& s = *src;
                    int count = 0;
                    // The one-pixel frame is skipped so every neighbour read stays inside the
                    // image.
                    for (int y = 1; y < kH - 1; ++y)
                        for (int x = 1; x < kW - 1; ++x) {
                            const T v = s[size_t(y) * kW + x];
                            if (!(std::abs(double(v)) > 500)) continue;
                            bool extreme = true;
                            for (int j = -1; j <= 1; ++j)
                                for (int i = -1; i <= 1; ++i) {
                                    if (norm == NormL1 && i != 0 && j != 0) continue;
                                    const T n = s[size_t(y + j) * kW + x + i];
                                    // A positive candidate fails if any neighbour is larger, and a
                                    // negative one fails if any neighbour is smaller. Equal
                                    // neighbours, and the centre compared with itself, pass, so
                                    // two adjacent 600s both count.
                                    extreme &= v > 0 ? !(n > v) : !(n < v);
                                }
                            if (extreme) (*peaks)[size_t(count++)] = Point{x, y};
                        }
                    // Keeps the count, and with it the scan, from being removed by the optimiser.
                    benchmark::DoNotOptimize(count);
                });
            });
    }
}

// Runs during static initialisation, so every row is registered before the benchmark main lists or
// runs them.
const bool kRegistered = [] {
    registerGradient();
    registerBox();
    registerColor<uint8_t>("8u", kbriGradientColorToGray_8u_C3C1R, 255);
    registerColor<uint16_t>("16u", kbriGradientColorToGray_16u_C3C1R, 65535);
    registerColor<float>("32f", kbriGradientColorToGray_32f_C3C1R, 1000);
    registerPeaks<float>("32f", kbriFindPeaks3x3_32f_C1R);
    registerPeaks<int32_t>("32s", kbriFindPeaks3x3_32s_C1R);
    return true;
}();

}  // namespace
