// Masked norms at 1920x1080, half of the pixels selected at random, each
// export beside a plain scalar loop of the same measure (for the C3CMR forms,
// which OpenCV has no counterpart of; the C1MR forms run beside OpenCV in
// peer/norm_peer.cpp and here too).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "tests/statistics/norm/norm_exports.h"

namespace {

using namespace kbrbench;
using normtest::Family;
using normtest::Kind;

template <class T>
struct Images {
    int channels;
    std::vector<T> a, b;
    std::vector<uint8_t> mask;
    explicit Images(int c) : channels(c), a(std::size_t(kPixels) * c), b(a.size()), mask(std::size_t(kPixels)) {
        if constexpr (std::is_same_v<T, float>) {
            for (auto* v : {&a, &b}) {
                fillRandomBelow(*v, uint32_t(v == &a ? 7 : 9), 8, 2000);
                for (float& e : *v) e -= 1000.0f;
            }
        } else {
            a = randomBits<T>(a.size(), 7, 32 - 8 * int(sizeof(T)));
            b = randomBits<T>(b.size(), 9, 32 - 8 * int(sizeof(T)));
        }
        fillRandomBelow(mask, 11, 16, 2);
    }
    int step() const { return kW * channels * int(sizeof(T)); }
};

// The measure in plain scalar code: |a|, |a - b| and |b| in the element's
// arithmetic, maxima and sums in double, the relative quotient.
template <class T>
KBR_SCALAR double scalarNorm(const Images<T>& im, Family f, Kind k, int ch) {
    double num = 0, den = 0;
    for (int64_t i = 0; i < kPixels; ++i) {
        if (im.mask[std::size_t(i)] == 0) continue;
        const T a = im.a[std::size_t(i * im.channels + ch)], b = im.b[std::size_t(i * im.channels + ch)];
        double d;
        if constexpr (std::is_same_v<T, float>) d = std::fabs(f == Family::Norm ? a : a - b);
        else d = f == Family::Norm ? double(a) : double(a > b ? a - b : b - a);
        const double s = std::fabs(double(b));
        if (k == Kind::Inf) num = std::max(num, d), den = std::max(den, s);
        else if (k == Kind::L1) num += d, den += s;
        else num += d * d, den += s * s;
    }
    if (f == Family::Rel) num /= den;
    return k == Kind::L2 ? std::sqrt(num) : num;
}

template <class T>
void addRows(const char* typeName) {
    for (const normtest::ExportCase<T>& e : normtest::exportsOf<T>()) {
        const std::string name = std::string("Norm/") + normtest::familyName(e.family) + " " +
                                 normtest::kindName(e.kind) + " " + typeName + (e.channels == 3 ? " C3" : " C1");
        auto images = [c = e.channels] { return std::make_shared<Images<T>>(c); };
        registerOursAndScalar(
            name,
            [e, images] {
                auto im = images();
                return [e, im] {
                    double r = 0;
                    e.call(im->a.data(), im->step(), im->b.data(), im->step(), im->mask.data(), kW, {kW, kH}, 2, &r);
                    benchmark::DoNotOptimize(r);
                };
            },
            [e, images] {
                auto im = images();
                return [e, im] {
                    double r = scalarNorm(*im, e.family, e.kind, e.channels == 3 ? 1 : 0);
                    benchmark::DoNotOptimize(r);
                };
            });
    }
}

const bool kRegistered = [] {
    addRows<uint8_t>("8u");
    addRows<uint16_t>("16u");
    addRows<float>("32f");
    return true;
}();

}  // namespace
