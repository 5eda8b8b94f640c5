// Accumulation beside OpenCV at 1920x1080: Add beside cv::accumulate,
// AddSquare beside cv::accumulateSquare, AddProduct beside
// cv::accumulateProduct, AddWeighted beside cv::accumulateWeighted, each
// without and with a mask (half of the pixels selected at random). The
// running average to a separate destination has no OpenCV counterpart (its
// scalar-loop row is in bench/accumulate_bench.cpp).
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "kbrcv.h"
#include "peer.h"
#include "tests/statistics/accumulate/accumulate_exports.h"

namespace {

using acctest::AccExport;
using acctest::Kind;
using acctest::Src;
using kbrbench::kH;
using kbrbench::kW;

constexpr double kAlpha = 0.125;

struct Data {
    cv::Mat a, b, mask, acc;
    explicit Data(int cvType) : a(kH, kW, cvType), b(kH, kW, cvType), mask(kH, kW, CV_8U), acc(kH, kW, CV_32F) {
        cv::RNG rng(20261);
        const double hi = cvType == CV_8U ? 256 : cvType == CV_16U ? 65536 : 1000;
        rng.fill(a, cv::RNG::UNIFORM, 0, hi);
        rng.fill(b, cv::RNG::UNIFORM, 0, hi);
        rng.fill(mask, cv::RNG::UNIFORM, 0, 2);
        rng.fill(acc, cv::RNG::UNIFORM, 0, 100);
    }
};

void opencv(Data& d, Kind kind, bool masked) {
    const cv::Mat none;
    const cv::Mat& m = masked ? d.mask : none;
    switch (kind) {
        case Kind::Add: cv::accumulate(d.a, d.acc, m); break;
        case Kind::Square: cv::accumulateSquare(d.a, d.acc, m); break;
        case Kind::Product: cv::accumulateProduct(d.a, d.b, d.acc, m); break;
        default: cv::accumulateWeighted(d.a, d.acc, kAlpha, m); break;
    }
}

}  // namespace

KBR_PEER_ROWS(accumulate) {
    for (const AccExport& e : acctest::accExports()) {
        if (e.kind == Kind::WeightedTo) continue;
        const int cvType = e.src == Src::U8 ? CV_8U : e.src == Src::U16 ? CV_16U : CV_32F;
        const std::string form = std::string(e.name).substr(4);  // without "kbri"
        kbrpeer::add("accumulate", form, int64_t(kW) * kH, [e, cvType] {
            auto d = std::make_shared<Data>(cvType);
            return kbrpeer::Pair{[d, e] {
                                     e.call(d->a.data, int(d->a.step), d->b.data, int(d->b.step), d->mask.data,
                                            int(d->mask.step), d->acc.ptr<float>(), int(d->acc.step), {kW, kH},
                                            float(kAlpha));
                                 },
                                 [d, e] { opencv(*d, e.kind, e.masked); }};
        });
    }
}
