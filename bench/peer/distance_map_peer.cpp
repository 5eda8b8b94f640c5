// The exact Euclidean distance transform beside cv::distanceTransform with
// DIST_L2 and DIST_MASK_PRECISE into CV_32F on 1920x1080, one thread, with
// 1% and 30% zero pixels. The largest difference is printed when a row is
// set up (both are exact up to the root's last bits).
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kbrcv.h"
#include "peer.h"

namespace {

constexpr int kW = 1920, kH = 1080;

struct Images {
    cv::Mat src, dst, ref;
    std::vector<uint8_t> buffer;
};

std::shared_ptr<Images> makeImages(int zeroPercent) {
    auto im = std::make_shared<Images>();
    im->src.create(kH, kW, CV_8UC1);
    cv::RNG rng(4242);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            im->src.at<uint8_t>(y, x) = rng.uniform(0, 100) < zeroPercent ? 0 : 1 + rng.uniform(0, 255);
    im->dst.create(kH, kW, CV_32FC1);
    im->ref.create(kH, kW, CV_32FC1);
    int size = 0;
    kbriTrueDistanceTransformGetBufferSize_8u32f_C1R({kW, kH}, &size);
    im->buffer.resize(std::size_t(size));
    return im;
}

}  // namespace

KBR_PEER_ROWS(distance_map) {
    for (int percent : {1, 30})
        kbrpeer::add("distance", "exact L2 32f " + std::to_string(percent) + "% zeros", int64_t(kW) * kH, [percent] {
            auto im = makeImages(percent);
            auto ours = [im] {
                kbriTrueDistanceTransform_8u32f_C1R(im->src.data, int(im->src.step), im->dst.ptr<float>(),
                                                    int(im->dst.step), {kW, kH}, im->buffer.data());
            };
            auto opencv = [im] { cv::distanceTransform(im->src, im->ref, cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F); };
            ours();
            opencv();
            std::fprintf(stderr, "exact L2 %d%%: largest difference to OpenCV %g\n", percent,
                         cv::norm(im->dst, im->ref, cv::NORM_INF));
            return kbrpeer::Pair{ours, opencv};
        });
}
