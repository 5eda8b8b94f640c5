// Means and deviations at 1920x1080, each export beside a plain scalar loop
// of the same sums (for the channel-of-interest forms, which OpenCV has no
// counterpart of; the one-channel forms run beside OpenCV in
// peer/mean_peer.cpp and here too). 32f rows at a 16-byte aligned start and
// one float on, which choose different paths for C3CR.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "tests/statistics/mean/mean_exports.h"

namespace {

using namespace kbrbench;
using meantest::Op;

template <class T>
struct Images {
    int channels, offset;
    std::vector<T> a;
    std::vector<uint8_t> mask;
    Images(int c, int off) : channels(c), offset(off), a(std::size_t(kPixels) * c + 4), mask(std::size_t(kPixels)) {
        if constexpr (std::is_same_v<T, float>) {
            fillRandomBelow(a, 7, 8, 2000);
            for (float& e : a) e -= 1000.0f;
        } else {
            a = randomBits<T>(a.size(), 7, 32 - 8 * int(sizeof(T)));
        }
        fillRandomBelow(mask, 11, 16, 2);
    }
    const T* src() const { return a.data() + offset; }
    int step() const { return kW * channels * int(sizeof(T)); }
};

// The sums in plain scalar code, in double.
template <class T>
KBR_SCALAR void scalarMean(const Images<T>& im, bool masked, int ch, double* mean, double* dev) {
    double s = 0, q = 0;
    int64_t n = 0;
    for (int64_t i = 0; i < kPixels; ++i) {
        if (masked && im.mask[std::size_t(i)] == 0) continue;
        const double v = double(im.src()[i * im.channels + ch]);
        s += v, q += v * v, ++n;
    }
    *mean = n ? s / double(n) : 0;
    *dev = n ? std::sqrt(std::fabs(q / double(n) - *mean * *mean)) : 0;
}

template <class T>
void addRows() {
    for (const meantest::ExportCase<T>& e : meantest::exportsOf<T>())
        for (int offset : {0, 1}) {
            if (offset == 1 && !std::is_same_v<T, float>) continue;
            const std::string name = std::string("Mean/") + e.name + (offset ? " unaligned" : "");
            auto images = [c = e.channels, offset] { return std::make_shared<Images<T>>(c, offset); };
            registerOursAndScalar(
                name,
                [e, images] {
                    auto im = images();
                    return [e, im] {
                        double m = 0, d = 0;
                        e.call(im->src(), im->step(), im->mask.data(), kW, {kW, kH}, 2, &m, &d);
                        benchmark::DoNotOptimize(m);
                        benchmark::DoNotOptimize(d);
                    };
                },
                [e, images] {
                    auto im = images();
                    return [e, im] {
                        double m = 0, d = 0;
                        scalarMean(*im, e.masked, e.channels == 3 ? 1 : 0, &m, &d);
                        benchmark::DoNotOptimize(m);
                        benchmark::DoNotOptimize(d);
                    };
                });
        }
}

const bool kRegistered = [] {
    addRows<uint8_t>();
    addRows<uint16_t>();
    addRows<float>();
    return true;
}();

}  // namespace
