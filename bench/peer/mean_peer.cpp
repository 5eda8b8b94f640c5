// Means and deviations beside OpenCV at 1920x1080, one channel: Mean C1MR
// beside cv::mean(src, mask), Mean_StdDev C1R and C1MR beside
// cv::meanStdDev(src, mean, stddev[, mask]); half of the pixels selected at
// random.
#include <opencv2/core.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "kbrcv.h"
#include "peer.h"
#include "tests/statistics/mean/mean_exports.h"

namespace {

using kbrbench::kH;
using kbrbench::kW;
using meantest::Op;

// One source plus a random mask. The results are stored in fields, so each timed call has a
// destination that outlives it.
struct Data {
    cv::Mat a, mask;
    double mean = 0, dev = 0;
    cv::Scalar cvMean, cvDev;
    explicit Data(int cvType) : a(kH, kW, cvType), mask(kH, kW, CV_8U) {
        cv::RNG rng(20261);
        // Upper bounds are exclusive: 8u takes [0, 256) and 16u takes [0, 65536). Anything else,
        // which here means 32f, takes [-1000, 1000).
        const double hi = cvType == CV_8U ? 256 : cvType == CV_16U ? 65536 : 1000;
        rng.fill(a, cv::RNG::UNIFORM, cvType == CV_32F ? -hi : 0, hi);
        // Mask values are 0 or 1 with equal odds, so about half the pixels are selected.
        rng.fill(mask, cv::RNG::UNIFORM, 0, 2);
    }
};

template <class T>
void addRows(int cvType, const char* typeName) {
    // Walks the exported cases for T and keeps only the one-channel ones. The label is built from
    // the case's op and whether it is masked.
    for (const meantest::ExportCase<T>& e : meantest::exportsOf<T>()) {
        if (e.channels != 1) continue;
        const std::string form = std::string(e.op == Op::Mean ? "Mean " : "Mean_StdDev ") + typeName +
                                 (e.masked ? " C1MR" : " C1R");
        kbrpeer::add("mean", form, int64_t(kW) * kH, [e, cvType] {
            auto d = std::make_shared<Data>(cvType);
            return kbrpeer::Pair{
                [d, e] {
                    // The same call shape is used for masked and unmasked cases, so the mask
                    // pointer and step are always passed.
                    e.call(d->a.ptr<T>(), int(d->a.step), d->mask.ptr<uint8_t>(), int(d->mask.step), {kW, kH}, 1,
                           &d->mean, &d->dev);
                },
                [d, e] {
                    // Picks the OpenCV call that computes what the case computes. This is the
                    // plain mean when the op is Mean, and mean with deviation otherwise, with or
                    // without the mask.
                    if (e.op == Op::Mean) d->cvMean = cv::mean(d->a, d->mask);
                    else if (e.masked) cv::meanStdDev(d->a, d->cvMean, d->cvDev, d->mask);
                    else cv::meanStdDev(d->a, d->cvMean, d->cvDev);
                }};
        });
    }
}

}  // namespace

// The three depths that Data's value ranges cover.
KBR_PEER_ROWS(mean) {
    addRows<uint8_t>(CV_8U, "8u");
    addRows<uint16_t>(CV_16U, "16u");
    addRows<float>(CV_32F, "32f");
}
