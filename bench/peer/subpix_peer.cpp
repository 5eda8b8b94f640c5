// Sub-pixel copies beside cv::getRectSubPix: a whole 1920x1080 region at a
// sub-pixel offset (the source one pixel larger, so both read only real
// pixels), and 21x21 windows at 10^5 random centres of a 1920x1080 frame, a
// fifth of them on or beyond the edges (both replicate the edge pixels).
// Forms 8u, 8u -> 32f and 32f, the types getRectSubPix has.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "kbrcv.h"
#include "peer.h"

namespace {

using kbrbench::kH;
using kbrbench::kW;

constexpr int kSide = 21;
constexpr int kCentres = 100000;
// Fractional offset of the region rows; the same offset is passed to ours and built into OpenCV's
// centre.
constexpr float kDx = 0.3f, kDy = 0.7f;

// 8u noise is integers in [0, 256) and float noise is in [0, 255). Seed 5 gives every row the same
// pattern.
cv::Mat noise(int type, int w, int h) {
    cv::Mat m(h, w, type);
    cv::RNG rng(5);
    if (CV_MAT_DEPTH(type) == CV_8U) rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    else rng.fill(m, cv::RNG::UNIFORM, 0.0, 255.0);
    return m;
}

// Centres over the frame; every fifth within 10 pixels of an edge or beyond.
std::vector<cv::Point2f> centres() {
    std::vector<cv::Point2f> c(kCentres);
    uint32_t state = 17;
    auto uniform = [&state](float lo, float hi) {
        // Keeps the top 24 bits of nextRandom and scales them by 2^-24, so results lie in [lo,
        // hi). A value of 2^23 after the shift maps to the midpoint.
        return lo + (hi - lo) * float(kbrbench::nextRandom(state) >> 8) * 0x1p-24f;
    };
    for (int i = 0; i < kCentres; ++i) {
        // Every fifth centre lies near an edge. When i is a multiple of 10 it is near the left or
        // right edge, otherwise near the top or bottom.
        if (i % 5 == 0) {
            const bool vertical = i % 10 == 0;
            const float edge = uniform(-12.0f, 12.0f);
            const float along = uniform(0.0f, vertical ? float(kH) : float(kW));
            const bool far = kbrbench::nextRandom(state) & 0x100;
            // edge is in [-12, 12). far picks the opposite side: with edge = -5 and a vertical
            // edge, x = 1920 + 5 = 1925, five pixels beyond the right edge.
            const float across = far ? (vertical ? float(kW) : float(kH)) - edge : edge;
            c[i] = vertical ? cv::Point2f(across, along) : cv::Point2f(along, across);
        } else {
            c[i] = cv::Point2f(uniform(0.0f, float(kW)), uniform(0.0f, float(kH)));
        }
    }
    return c;
}

template <class S, class D>
struct Region {
    // The source is one pixel larger each way, so interpolating at +0.3, +0.7 reads column kW and
    // row kH without leaving the image.
    cv::Mat src = noise(cv::DataType<S>::type, kW + 1, kH + 1);
    cv::Mat dst = cv::Mat(kH, kW, cv::DataType<D>::type), cvDst;
};

template <class S, class D, class Ours>
void regionRow(const std::string& form, Ours ours) {
    kbrpeer::add("subpix", form + " region", int64_t(kW) * kH, [ours] {
        auto d = std::make_shared<Region<S, D>>();
        auto o = [d, ours] {
            ours(d->src.template ptr<S>(), int(d->src.step), d->dst.template ptr<D>(), int(d->dst.step),
                 ImageSize{kW, kH}, kDx, kDy);
        };
        auto cv = [d] {
            // getRectSubPix puts the window's top-left at centre - (size - 1) / 2. The centre (kW
            // - 1) / 2 + kDx therefore starts the window at (kDx, kDy), the same offset ours
            // receives.
            cv::getRectSubPix(d->src, cv::Size(kW, kH), cv::Point2f((kW - 1) * 0.5f + kDx, (kH - 1) * 0.5f + kDy),
                              d->cvDst, cv::DataType<D>::type);
        };
        return kbrpeer::Pair{o, cv};
    });
}

template <class S, class D>
struct Windows {
    cv::Mat src = noise(cv::DataType<S>::type, kW, kH);
    // Centres are computed once per row, and both sides walk the same list.
    std::vector<cv::Point2f> at = centres();
    // Both destinations are reused for every window, so only the last window's result remains.
    cv::Mat dst = cv::Mat(kSide, kSide, cv::DataType<D>::type), cvDst = cv::Mat(kSide, kSide, cv::DataType<D>::type);
};

template <class S, class D, class Ours>
void windowRow(const std::string& form, Ours ours) {
    // Items are window pixels: 100000 * 21 * 21 = 44100000 per call.
    kbrpeer::add("subpix", form + " windows 21x21", int64_t(kCentres) * kSide * kSide, [ours] {
        auto d = std::make_shared<Windows<S, D>>();
        auto o = [d, ours] {
            // mn and mx receive output from each call and are overwritten by the next window.
            Point mn, mx;
            for (const cv::Point2f& c : d->at)
                ours(d->src.template ptr<S>(), int(d->src.step), ImageSize{kW, kH}, d->dst.template ptr<D>(),
                     int(d->dst.step), ImageSize{kSide, kSide}, PointF{c.x, c.y}, &mn, &mx);
        };
        auto cv = [d] {
            for (const cv::Point2f& c : d->at)
                cv::getRectSubPix(d->src, cv::Size(kSide, kSide), c, d->cvDst, cv::DataType<D>::type);
        };
        return kbrpeer::Pair{o, cv};
    });
}

}  // namespace

// The region rows use the plain copies and the window rows use the Intersect forms, which get the
// frame size and report mn and mx.
KBR_PEER_ROWS(subpix) {
    regionRow<uint8_t, uint8_t>("8u", kbriCopySubpix_8u_C1R);
    regionRow<uint8_t, float>("8u32f", kbriCopySubpix_8u32f_C1R);
    regionRow<float, float>("32f", kbriCopySubpix_32f_C1R);
    windowRow<uint8_t, uint8_t>("8u", kbriCopySubpixIntersect_8u_C1R);
    windowRow<uint8_t, float>("8u32f", kbriCopySubpixIntersect_8u32f_C1R);
    windowRow<float, float>("32f", kbriCopySubpixIntersect_32f_C1R);
}
