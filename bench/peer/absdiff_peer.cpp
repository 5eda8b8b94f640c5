// Absolute differences beside OpenCV at 1920x1080: AbsDiff beside
// cv::absdiff(a, b, d), AbsDiffC beside cv::absdiff(a, cv::Scalar(c), d).
// The motion-history update has no counterpart in OpenCV's core (its
// scalar-loop row is in bench/absdiff_bench.cpp).
#include <opencv2/core.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "kbrcv.h"
#include "peer.h"
#include "tests/statistics/absdiff/absdiff_exports.h"

namespace {

using difftest::DiffExport;
using difftest::Type;
using kbrbench::kH;
using kbrbench::kW;

// The constant of the AbsDiffC forms; the OpenCV side gets the same value, so both sides compute
// |a - 100| in each channel.
constexpr int kConstant = 100;

struct Data {
    cv::Mat a, b, d;
    explicit Data(int cvType) : a(kH, kW, cvType), b(kH, kW, cvType), d(kH, kW, cvType) {
        cv::RNG rng(20262);
        const int depth = CV_MAT_DEPTH(cvType);
        // cv::RNG fills uniformly in [low, high), so 8u gets 0 ... 255, 16u 0 ... 65535 and only
        // 32f takes negatives, -1000 ... 1000.
        const double hi = depth == CV_8U ? 256 : depth == CV_16U ? 65536 : 1000;
        rng.fill(a, cv::RNG::UNIFORM, depth == CV_32F ? -hi : 0, hi);
        rng.fill(b, cv::RNG::UNIFORM, depth == CV_32F ? -hi : 0, hi);
    }
};

}  // namespace

KBR_PEER_ROWS(absdiff) {
    for (const DiffExport& e : difftest::kExports) {
        // The export's element type picks the OpenCV depth; with its channel count this gives, for
        // example, CV_8UC3 for a three-channel 8u export.
        const int depth = e.type == Type::U8 ? CV_8U : e.type == Type::U16 ? CV_16U : CV_32F;
        const int cvType = CV_MAKETYPE(depth, e.channels);
        const std::string form = std::string(e.name).substr(4);  // without "kbri"
        kbrpeer::add("absdiff", form, int64_t(kW) * kH, [e, cvType] {
            // Both lambdas share one Data through the pointer, so they read the same inputs and
            // overwrite the same destination d.
            auto d = std::make_shared<Data>(cvType);
            return kbrpeer::Pair{
                [d, e] {
                    e.call(d->a.data, int(d->a.step), d->b.data, int(d->b.step), d->d.data, int(d->d.step), {kW, kH},
                           kConstant);
                },
                [d, e] {
                    if (e.constant) cv::absdiff(d->a, cv::Scalar::all(kConstant), d->d);
                    else cv::absdiff(d->a, d->b, d->d);
                }};
        });
    }
}
