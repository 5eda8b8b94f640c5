// The background model beside OpenCV's MOG2 at 1920x1080, 8u C3, shadows on:
// kbriFGMMForeground_8u_C3R with 5 components beside
// createBackgroundSubtractorMOG2(500, 16, true)->apply(frame, mask, rate),
// both fed the same looping video at the same rate after the same warm-up.
// The two models differ in their details (OpenCV's update order, its
// parallel loop run on one thread), so the ratio is indicative only.
#include <opencv2/video/background_segm.hpp>

#include <memory>

#include "bench/fgmm_video.h"
#include "peer.h"

namespace {

using namespace kbrbench;

constexpr double kRate = 0.005;

struct Data {
    BackgroundModel ours;
    cv::Ptr<cv::BackgroundSubtractorMOG2> mog2 = cv::createBackgroundSubtractorMOG2(500, 16, true);
    std::vector<cv::Mat> frames;
    cv::Mat mask;
    int next = 0;
    Data() {
        for (auto& f : ours.video) frames.emplace_back(kH, kW, CV_8UC3, f.data());
        // The automatic rate for the warm-up, as ours had.
        for (int f = 0; f < kVideoFrames; ++f) opencv(-1.0);
    }
    void opencv(double rate) {
        mog2->apply(frames[std::size_t(next)], mask, rate);
        next = (next + 1) % kVideoFrames;
    }
};

}  // namespace

KBR_PEER_ROWS(fgmm) {
    kbrpeer::add("fgmm", "Foreground 8u C3R K5", int64_t(kW) * kH, [] {
        auto d = std::make_shared<Data>();
        return kbrpeer::Pair{[d] { d->ours.feed(kRate); }, [d] { d->opencv(kRate); }};
    });
}
