// Masked norms beside OpenCV at 1920x1080, one channel, half of the pixels
// selected at random: Norm beside cv::norm(src, NORM_INF / NORM_L1 /
// NORM_L2, mask), NormDiff beside cv::norm(src1, src2, type, mask), NormRel
// beside cv::norm(src1, src2, NORM_RELATIVE | type, mask).
#include <opencv2/core.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "kbrcv.h"
#include "peer.h"
#include "tests/statistics/norm/norm_exports.h"

namespace {

using kbrbench::kH;
using kbrbench::kW;
using normtest::Family;
using normtest::Kind;

// Two equal-sized one-channel images and a mask. The fixed seed gives every benchmark of a row the
// same data. `sink` receives each result, from either side.
struct Data {
    cv::Mat a, b, mask;
    double sink = 0;
    explicit Data(int cvType) : a(kH, kW, cvType), b(kH, kW, cvType), mask(kH, kW, CV_8U) {
        cv::RNG rng(20260);
        // Value ranges: 8u uses [0, 256), 16u uses [0, 65536), and 32f uses [-1000, 1000), the
        // lower bound being negated only for CV_32F.
        const double hi = cvType == CV_8U ? 256 : cvType == CV_16U ? 65536 : 1000;
        rng.fill(a, cv::RNG::UNIFORM, cvType == CV_32F ? -hi : 0, hi);
        rng.fill(b, cv::RNG::UNIFORM, cvType == CV_32F ? -hi : 0, hi);
        // A uniform fill over the integer range [0, 2) gives 0 or 1, so about half of the mask is
        // nonzero and therefore selected.
        rng.fill(mask, cv::RNG::UNIFORM, 0, 2);
    }
};

// Maps the kind to OpenCV's norm and adds NORM_RELATIVE only for the Rel family. For example, Rel
// with L2 gives NORM_L2 | NORM_RELATIVE. Diff keeps the plain type, because the two-image cv::norm
// already measures a - b.
int cvNormType(Family f, Kind k) {
    const int t = k == Kind::Inf ? cv::NORM_INF : k == Kind::L1 ? cv::NORM_L1 : cv::NORM_L2;
    return f == Family::Rel ? (t | cv::NORM_RELATIVE) : t;
}

template <class T>
void addRows(int cvType, const char* typeName) {
    for (const normtest::ExportCase<T>& e : normtest::exportsOf<T>()) {
        // Data has one channel, so exports for more channels get no row.
        if (e.channels != 1) continue;
        const std::string form =
            std::string(normtest::familyName(e.family)) + " " + normtest::kindName(e.kind) + " " + typeName;
        // This setup runs at the start of each benchmark, so every benchmark builds its own Data.
        kbrpeer::add("norm", form, int64_t(kW) * kH, [e, cvType] {
            auto d = std::make_shared<Data>(cvType);
            const int type = cvNormType(e.family, e.kind);
            return kbrpeer::Pair{
                [d, e] {
                    e.call(d->a.ptr<T>(), int(d->a.step), d->b.ptr<T>(), int(d->b.step), d->mask.ptr<uint8_t>(),
                           int(d->mask.step), {kW, kH}, 1, &d->sink);
                },
                [d, e, type] {
                    // The Norm family reads only `a`; the other families pass both images.
                    d->sink = e.family == Family::Norm ? cv::norm(d->a, type, d->mask)
                                                       : cv::norm(d->a, d->b, type, d->mask);
                }};
        });
    }
}

}  // namespace

KBR_PEER_ROWS(norm) {
    addRows<uint8_t>(CV_8U, "8u");
    addRows<uint16_t>(CV_16U, "16u");
    addRows<float>(CV_32F, "32f");
}
