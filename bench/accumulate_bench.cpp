// Accumulation at 1920x1080 into a float accumulator, every export on both
// store paths (the cache-size double reporting 0 makes the seven forms with
// a streaming factor stream; the largest int32 keeps ordinary stores),
// beside a plain scalar loop of the same operation. Half of the pixels of
// the masked forms are selected at random.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "support/cache_double.h"
#include "tests/statistics/accumulate/accumulate_exports.h"

namespace {

using namespace kbrbench;
using acctest::AccExport;
using acctest::Kind;
using acctest::Src;

template <class S>
struct Frame {
    std::vector<S> s1, s2;
    std::vector<uint8_t> mask;
    std::vector<float> acc = std::vector<float>(std::size_t(kPixels));
    Frame() : mask(std::size_t(kPixels)) {
        if constexpr (sizeof(S) == 4) {
            s1.resize(std::size_t(kPixels));
            s2.resize(std::size_t(kPixels));
            fillRandomBelow(s1, 3, 8, 1000);
            fillRandomBelow(s2, 5, 8, 1000);
        } else {
            s1 = randomBits<S>(std::size_t(kPixels), 3, 32 - 8 * int(sizeof(S)));
            s2 = randomBits<S>(std::size_t(kPixels), 5, 32 - 8 * int(sizeof(S)));
        }
        fillRandomBelow(mask, 7, 16, 2);
        fillRandomBelow(acc, 9, 8, 100);
    }
    static constexpr int step = kW * int(sizeof(S));
};

// The operation in plain scalar code, the mask tested per pixel.
template <class S>
KBR_SCALAR void scalarAccumulate(Frame<S>& f, Kind kind, bool masked, float alpha) {
    for (std::size_t i = 0; i < std::size_t(kPixels); ++i) {
        if (masked && f.mask[i] == 0) continue;
        const float a = float(f.s1[i]), b = float(f.s2[i]);
        float& acc = f.acc[i];
        switch (kind) {
            case Kind::Add: acc = a + acc; break;
            case Kind::Square: acc = a * a + acc; break;
            case Kind::Product: acc = a * b + acc; break;
            case Kind::Weighted: acc = (a - acc) * alpha + acc; break;
            case Kind::WeightedTo: acc = (a - b) * alpha + b; break;
        }
    }
}

constexpr float kAlpha = 0.125f;

template <class S>
void addRows(const AccExport& e) {
    const bool streams = e.streamFactor > 0;
    for (bool stream : {false, true}) {
        if (stream && !streams) continue;
        const std::string name = std::string("Accumulate/") + e.name + (streams ? (stream ? " stream" : " cached") : "");
        const int32_t cacheSize = stream ? 0 : std::numeric_limits<int32_t>::max();
        registerOursAndScalar(
            name,
            [e, cacheSize] {
                auto f = std::make_shared<Frame<S>>();
                return [e, f, cacheSize] {
                    kbrtest::setCacheSize(cacheSize);
                    e.call(f->s1.data(), f->step, f->s2.data(), f->step, f->mask.data(), kW, f->acc.data(), 4 * kW,
                           {kW, kH}, kAlpha);
                };
            },
            [e] {
                auto f = std::make_shared<Frame<S>>();
                return [e, f] { scalarAccumulate(*f, e.kind, e.masked, kAlpha); };
            });
    }
}

const bool kRegistered = [] {
    for (const AccExport& e : acctest::accExports()) {
        if (e.src == Src::U8) addRows<uint8_t>(e);
        else if (e.src == Src::U16) addRows<uint16_t>(e);
        else addRows<float>(e);
    }
    return true;
}();

}  // namespace
