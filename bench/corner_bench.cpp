// Structure-tensor detectors at 1920x1080 beside plain scalar loops of the
// same computation in the same run: the Harris response (8u, Sobel 3x3,
// window 3) and line suppression (8u, Sobel 3x3, windows 3 and 5; OpenCV
// has no counterpart). Pixels per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "kbrcv.h"

namespace {

using namespace kbrbench;


// Blocks of 40x30 alternate between 60 and 170, plus 0..15 of noise from the top four bits of a
// 64-bit linear congruential step seeded with 99. The largest value, 185, fits a byte, and every
// call returns the same image.
std::vector<uint8_t> scene() {
    std::vector<uint8_t> v(size_t(kW) * kH);
    uint64_t s = 99;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            s = s * 6364136223846793005ull + 1442695040888963407ull;
            v[size_t(y) * kW + x] = uint8_t(((x / 40 + y / 30) % 2 ? 170 : 60) + int(s >> 60));
        }
    return v;
}

// The scalar structure tensor: Sobel 3x3 with repeated edges over the whole
// image, the three products, their c x c window sums (products repeated at
// the edges), handed per pixel to `use`.
struct ScalarTensor {
    // Per-pixel gradient products. resize only allocates on the first run, so later runs reuse the
    // storage.
    std::vector<float> xx, xy, yy;
    template <class Use>
    void run(const std::vector<uint8_t>& src, int c, Use&& use) {
        xx.resize(size_t(kW) * kH), xy.resize(xx.size()), yy.resize(xx.size());
        // Clamps both coordinates, so the Sobel taps outside the image read the nearest edge
        // pixel.
        auto px = [&](int x, int y) {
            return int(src[size_t(std::clamp(y, 0, kH - 1)) * kW + std::clamp(x, 0, kW - 1)]);
        };
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                auto S = [&](int col) { return px(col, y - 1) + 2 * px(col, y) + px(col, y + 1); };
                auto D = [&](int col) { return px(col, y + 1) - px(col, y - 1); };
                // gx is the left column minus the right column, the negative of the usual sign.
                // Only xy changes sign, and both callers use b only as b * b, so their outputs are
                // unaffected.
                const float gx = float(S(x - 1) - S(x + 1)), gy = float(D(x - 1) + 2 * D(x) + D(x + 1));
                const size_t i = size_t(y) * kW + x;
                xx[i] = gx * gx, xy[i] = gx * gy, yy[i] = gy * gy;
            }
        // The window spans -M..L around each pixel: c = 3 gives -1..1 and c = 5 gives -2..2.
        const int M = (c - 1) / 2, L = c / 2;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                float a = 0, b = 0, d = 0;
                for (int j = -M; j <= L; ++j)
                    for (int i = -M; i <= L; ++i) {
                        const size_t k = size_t(std::clamp(y + j, 0, kH - 1)) * kW + std::clamp(x + i, 0, kW - 1);
                        a += xx[k], b += xy[k], d += yy[k];
                    }
                // use receives raw window sums with no averaging. Line suppression scales them
                // itself.
                use(x, y, a, b, d);
            }
    }
};

void registerHarris() {
    registerOursAndScalar(
        "harris/8u Sobel 3x3 window 3",
        [] {
            struct Data {
                std::vector<uint8_t> src = scene();
                std::vector<float> dst = std::vector<float>(size_t(kW) * kH);
                std::vector<uint8_t> buffer;
            };
            auto d = std::make_shared<Data>();
            int size = 0;
            // The scratch size is queried with the same size, mask, window and type as the timed
            // call.
            kbriHarrisCornerGetBufferSize({kW, kH}, MaskCode3x3, 3, PixelType8u, 1, &size);
            d->buffer.resize(size_t(size));
            return std::function<void()>([d] {
                kbriHarrisCorner_8u32f_C1R(d->src.data(), kW, d->dst.data(), kW * 4, {kW, kH}, DerivativeFilterSobel,
                                           MaskCode3x3, 3, 0.04f, 1.0f, BorderRepeatEdge, 0, d->buffer.data());
            });
        },
        [] {
            struct Data {
                std::vector<uint8_t> src = scene();
                std::vector<float> dst = std::vector<float>(size_t(kW) * kH);
                ScalarTensor tensor;
            };
            auto d = std::make_shared<Data>();
            return std::function<void()>([d] {
                d->tensor.run(d->src, 3, [&](int x, int y, float a, float b, float c) {
                    const float t = a + c;
                    // The Harris response: determinant minus 0.04 times the squared trace,
                    // matching the 0.04 passed to the export.
                    d->dst[size_t(y) * kW + x] = (a * c - b * b) - 0.04f * t * t;
                });
            });
        });
}

void registerLineSuppression() {
    for (int n : {3, 5}) {
        struct Data {
            // Every feature byte is 200, so a kept pixel is 200 and a suppressed one is 0.
            std::vector<uint8_t> src = scene(), feature = std::vector<uint8_t>(size_t(kW) * kH, 200),
                                 dst = std::vector<uint8_t>(size_t(kW) * kH);
            std::vector<uint8_t> buffer;
            ScalarTensor tensor;
        };
        registerOursAndScalar(
            "line suppression/8u Sobel 3x3 N " + std::to_string(n),
            [n] {
                auto d = std::make_shared<Data>();
                int size = 0;
                kbriLineSuppressionGetBufferSize({kW, kH}, MaskCode3x3, n, PixelType8u, 1, &size);
                d->buffer.resize(size_t(size));
                return std::function<void()>([d, n] {
                    kbriLineSuppression_8u_C1R(d->src.data(), kW, d->feature.data(), kW, d->dst.data(), kW, {kW, kH},
                                               DerivativeFilterSobel, MaskCode3x3, n, 12.0f, BorderRepeatEdge, 0,
                                               d->buffer.data());
                });
            },
            [n] {
                auto d = std::make_shared<Data>();
                return std::function<void()>([d, n] {
                    // Turns the n x n sums into means: 1/9 for n = 3, 1/25 for n = 5.
                    const float f = 1.0f / float(n * n);
                    d->tensor.run(d->src, n, [&](int x, int y, float a, float b, float c) {
                        a *= f, b *= f, c *= f;
                        const float tr = a + c, det = a * c - b * b;
                        const size_t i = size_t(y) * kW + x;
                        // A pixel is suppressed when trace squared exceeds 12 times the
                        // determinant. Example: means 10, 0, 1 give 121 > 120, so the pixel
                        // becomes 0.
                        d->dst[i] = tr * tr > det * 12.0f ? 0 : d->feature[i];
                    });
                });
            });
    }
}

// The comma expression runs both registrations during static initialisation, Harris first.
const bool kRegistered = (registerHarris(), registerLineSuppression(), true);

}  // namespace
