// Minimum and maximum with positions beside OpenCV at 1920x1080, one
// channel: MinMaxIndx C1R and C1MR (all four outputs) beside
// cv::minMaxLoc(src, &min, &max, &minLoc, &maxLoc[, mask]); half of the
// pixels selected at random for the masked rows.
#include <opencv2/core.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "kbrcv.h"
#include "peer.h"
#include "tests/statistics/minmax/minmax_exports.h"

namespace {

using kbrbench::kH;
using kbrbench::kW;

struct Data {
    cv::Mat a, mask;
    float v[2] = {};
    Point p[2] = {};
    double mn = 0, mx = 0;
    cv::Point pMin, pMax;
    explicit Data(int cvType) : a(kH, kW, cvType), mask(kH, kW, CV_8U) {
        cv::RNG rng(20262);
        // Values short of the type's bounds, so that no search stops early.
        const double hi = cvType == CV_8U ? 255 : cvType == CV_16U ? 65535 : 1000;
        rng.fill(a, cv::RNG::UNIFORM, 1, hi);
        rng.fill(mask, cv::RNG::UNIFORM, 0, 2);
    }
};

template <class T>
void addRows(int cvType, const char* typeName) {
    for (const minmaxtest::ExportCase<T>& e : minmaxtest::exportsOf<T>()) {
        if (e.channels != 1) continue;
        const std::string form = std::string(typeName) + (e.masked ? " C1MR" : " C1R");
        kbrpeer::add("minmax", form, int64_t(kW) * kH, [e, cvType] {
            auto d = std::make_shared<Data>(cvType);
            return kbrpeer::Pair{
                [d, e] {
                    e.call(d->a.ptr<T>(), int(d->a.step), d->mask.ptr<uint8_t>(), int(d->mask.step), {kW, kH}, 1,
                           d->v, d->v + 1, d->p, d->p + 1);
                },
                [d, e] {
                    if (e.masked) cv::minMaxLoc(d->a, &d->mn, &d->mx, &d->pMin, &d->pMax, d->mask);
                    else cv::minMaxLoc(d->a, &d->mn, &d->mx, &d->pMin, &d->pMax);
                }};
        });
    }
}

}  // namespace

KBR_PEER_ROWS(minmax) {
    addRows<uint8_t>(CV_8U, "8u");
    addRows<uint16_t>(CV_16U, "16u");
    addRows<float>(CV_32F, "32f");
}
