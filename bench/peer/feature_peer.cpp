// The feature detectors beside their OpenCV counterparts at 1920x1080 on one
// synthetic scene (smooth shading, noise, filled circles and rectangles),
// one thread, same data:
// - Canny: the 16s detectors on CV_16S Sobel derivatives of the scene
//   against cv::Canny(dx, dy, ...), L1 and L2.
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "kbrcv.h"
#include "peer.h"

namespace {

constexpr int kW = 1920, kH = 1080;

// The scene, lightly smoothed.
cv::Mat scene() {
    cv::Mat img(kH, kW, CV_8U);
    cv::RNG rng(77);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double v = 110 + 50 * std::sin(x * 0.045) * std::cos(y * 0.031);
            img.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(v + rng.uniform(0, 24));
        }
    for (int i = 0; i < 400; ++i) {
        const cv::Point c(rng.uniform(0, kW), rng.uniform(0, kH));
        const int r = rng.uniform(5, 60), v = rng.uniform(0, 256);
        if (i % 2) cv::circle(img, c, r, cv::Scalar(v), -1);
        else cv::rectangle(img, cv::Rect(c.x, c.y, 2 * r, r), cv::Scalar(v), -1);
    }
    cv::GaussianBlur(img, img, cv::Size(5, 5), 1.0);
    return img;
}

// ---------------------------------------------------------------------------
// Canny
// ---------------------------------------------------------------------------

struct CannyData {
    cv::Mat dx, dy, edges = cv::Mat(kH, kW, CV_8U);
    std::vector<uint8_t> buffer;
    float low, high;
    bool l2;
    CannyData(float lo, float hi, bool useL2) : low(lo), high(hi), l2(useL2) {
        const cv::Mat img = scene();
        cv::Sobel(img, dx, CV_16S, 1, 0, 3);
        cv::Sobel(img, dy, CV_16S, 0, 1, 3);
        int64_t size = 0;
        kbriCannyGetSize_L(ImageSizeL{kW, kH}, &size);
        buffer.resize(std::size_t(size));
    }
    void opencv() { cv::Canny(dx, dy, edges, low, high, l2); }
};

}  // namespace

KBR_PEER_ROWS(feature) {
    kbrpeer::add("canny", "16s8u L1", int64_t(kW) * kH, [] {
        auto d = std::make_shared<CannyData>(50.0f, 150.0f, false);
        return kbrpeer::Pair{[d] {
                                 kbriCanny_16s8u_C1R(d->dx.ptr<int16_t>(), int(d->dx.step), d->dy.ptr<int16_t>(),
                                                     int(d->dy.step), d->edges.ptr<uint8_t>(), int(d->edges.step),
                                                     ImageSize{kW, kH}, d->low, d->high, d->buffer.data());
                             },
                             [d] { d->opencv(); }};
    });
    for (const bool l2 : {false, true})
        kbrpeer::add("canny", l2 ? "16s8u_L L2" : "16s8u_L L1", int64_t(kW) * kH, [l2] {
            auto d = std::make_shared<CannyData>(50.0f, 150.0f, l2);
            return kbrpeer::Pair{[d] {
                                     kbriCanny_16s8u_C1R_L(d->dx.ptr<int16_t>(), int64_t(d->dx.step),
                                                           d->dy.ptr<int16_t>(), int64_t(d->dy.step),
                                                           d->edges.ptr<uint8_t>(), int64_t(d->edges.step),
                                                           ImageSizeL{kW, kH}, d->low, d->high,
                                                           d->l2 ? GradientNormL2 : GradientNormL1, d->buffer.data());
                                 },
                                 [d] { d->opencv(); }};
        });
}
