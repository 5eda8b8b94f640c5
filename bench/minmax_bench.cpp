// Minimum and maximum with positions at 1920x1080, each export with all four
// outputs beside a plain scalar first-occurrence scan (for the
// channel-of-interest forms, which OpenCV has no counterpart of; the
// one-channel forms run beside cv::minMaxLoc in peer/minmax_peer.cpp and
// here too). Half of the pixels selected at random for the masked forms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "tests/statistics/minmax/minmax_exports.h"

namespace {

using namespace kbrbench;

template <class T>
struct Images {
    int channels;
    std::vector<T> a;
    std::vector<uint8_t> mask;
    explicit Images(int c) : channels(c), a(std::size_t(kPixels) * c), mask(std::size_t(kPixels)) {
        // Values short of the type's bounds, so that no search stops early.
        if constexpr (std::is_same_v<T, float>) fillRandomBelow(a, 7, 8, 2000);
        else fillRandomBelow(a, 7, 8, sizeof(T) == 1 ? 253 : 65000);
        for (T& e : a) e += T(1);
        fillRandomBelow(mask, 11, 16, 2);
    }
    int step() const { return kW * channels * int(sizeof(T)); }
};

template <class T>
KBR_SCALAR void scalarSearch(const Images<T>& im, bool masked, int ch, float* out, Point* at) {
    T mn{}, mx{};
    int64_t iMin = -1, iMax = -1;
    for (int64_t i = 0; i < kPixels; ++i) {
        if (masked && im.mask[std::size_t(i)] == 0) continue;
        const T v = im.a[std::size_t(i * im.channels + ch)];
        if (iMin < 0 || v < mn) mn = v, iMin = i;
        if (iMax < 0 || v > mx) mx = v, iMax = i;
    }
    out[0] = float(mn), out[1] = float(mx);
    at[0] = Point{int(iMin % kW), int(iMin / kW)};
    at[1] = Point{int(iMax % kW), int(iMax / kW)};
}

template <class T>
void addRows() {
    for (const minmaxtest::ExportCase<T>& e : minmaxtest::exportsOf<T>()) {
        auto images = [c = e.channels] { return std::make_shared<Images<T>>(c); };
        registerOursAndScalar(
            std::string("MinMaxIndx/") + e.name,
            [e, images] {
                auto im = images();
                return [e, im] {
                    float v[2];
                    Point p[2];
                    e.call(im->a.data(), im->step(), im->mask.data(), kW, {kW, kH}, 2, v, v + 1, p, p + 1);
                    benchmark::DoNotOptimize(v);
                    benchmark::DoNotOptimize(p);
                };
            },
            [e, images] {
                auto im = images();
                return [e, im] {
                    float v[2];
                    Point p[2];
                    scalarSearch(*im, e.masked, e.channels == 3 ? 1 : 0, v, p);
                    benchmark::DoNotOptimize(v);
                    benchmark::DoNotOptimize(p);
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
