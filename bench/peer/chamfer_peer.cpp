// Chamfer distance transforms beside cv::distanceTransform on 1920x1080
// with about 1% zero pixels, one thread: the 3x3 8-bit transform with the
// city-block weights (1, 2) beside DIST_L1 / DIST_MASK_3 into CV_8U, and the
// float transforms with OpenCV's own L2 weights beside DIST_L2 with
// DIST_MASK_3 (0.955, 1.3693) and DIST_MASK_5 (1, 1.4, 2.1969) into CV_32F.
// The 8-bit results are checked equal when a row is set up.
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "kbrcv.h"
#include "peer.h"

namespace {

constexpr int kW = 1920, kH = 1080;

struct Images {
    cv::Mat src, dst, ref;
};

std::shared_ptr<Images> makeImages(int cvType) {
    auto im = std::make_shared<Images>();
    im->src.create(kH, kW, CV_8UC1);
    cv::RNG rng(12345);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) im->src.at<uint8_t>(y, x) = rng.uniform(0, 100) == 0 ? 0 : 1 + rng.uniform(0, 255);
    im->dst.create(kH, kW, cvType);
    im->ref.create(kH, kW, cvType);
    return im;
}

}  // namespace

KBR_PEER_ROWS(chamfer) {
    kbrpeer::add("chamfer", "3x3 8u L1 (1,2)", int64_t(kW) * kH, [] {
        auto im = makeImages(CV_8UC1);
        static const int32_t metrics[2] = {1, 2};
        auto ours = [im] {
            kbriDistanceTransform_3x3_8u_C1R(im->src.data, int(im->src.step), im->dst.data, int(im->dst.step),
                                              {kW, kH}, metrics);
        };
        auto opencv = [im] { cv::distanceTransform(im->src, im->ref, cv::DIST_L1, cv::DIST_MASK_3, CV_8U); };
        ours();
        opencv();
        if (cv::norm(im->dst, im->ref, cv::NORM_INF) != 0) std::fprintf(stderr, "chamfer 3x3 8u: results differ\n");
        return kbrpeer::Pair{ours, opencv};
    });
    kbrpeer::add("chamfer", "3x3 32f L2 (0.955,1.3693)", int64_t(kW) * kH, [] {
        auto im = makeImages(CV_32FC1);
        static const float metrics[2] = {0.955f, 1.3693f};
        return kbrpeer::Pair{
            [im] {
                kbriDistanceTransform_3x3_8u32f_C1R(im->src.data, int(im->src.step), im->dst.ptr<float>(),
                                                     int(im->dst.step), {kW, kH}, metrics);
            },
            [im] { cv::distanceTransform(im->src, im->ref, cv::DIST_L2, cv::DIST_MASK_3, CV_32F); }};
    });
    kbrpeer::add("chamfer", "5x5 32f L2 (1,1.4,2.1969)", int64_t(kW) * kH, [] {
        auto im = makeImages(CV_32FC1);
        static const float metrics[3] = {1.0f, 1.4f, 2.1969f};
        return kbrpeer::Pair{
            [im] {
                kbriDistanceTransform_5x5_8u32f_C1R(im->src.data, int(im->src.step), im->dst.ptr<float>(),
                                                     int(im->dst.step), {kW, kH}, metrics);
            },
            [im] { cv::distanceTransform(im->src, im->ref, cv::DIST_L2, cv::DIST_MASK_5, CV_32F); }};
    });
}
