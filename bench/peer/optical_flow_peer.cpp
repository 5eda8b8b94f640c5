// The 8u tracker beside cv::calcOpticalFlowPyrLK: 2000 points between a
// 1920x1080 frame and a copy moved by (1.6, -0.9), window 21, levels 0 to 3,
// 30 iterations, threshold 0.01, pyramids built before timing (ours with the
// down-sampling layer, OpenCV's with cv::buildOpticalFlowPyramid). Two rows:
// - "windows": our block's region 1x1, so every level is differentiated
//   window by window; OpenCV's pyramids carry their derivatives, so neither
//   side differentiates whole levels in the call;
// - "whole levels": our region above level 0, every level differentiated as
//   a whole in the call; OpenCV's pyramids without derivatives, which it then
//   computes per level in the call.
// Items are window pixels: points x 21^2 x levels.
#include <opencv2/core.hpp>
#include <opencv2/video/tracking.hpp>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/optical_flow_data.h"
#include "kbrcv.h"
#include "peer.h"

namespace {

using namespace kbrflow;

struct Data : Track<uint8_t> {
    std::vector<cv::Mat> cvFirst, cvSecond;
    std::vector<cv::Point2f> cvPrev, cvNext;
    std::vector<uchar> cvStatus;
    std::vector<float> cvError;

    explicit Data(bool whole)
        : Track<uint8_t>(whole ? ImageSize{kbrbench::kW + 1, kbrbench::kH + 1} : ImageSize{1, 1}) {
        const cv::Mat a(kbrbench::kH, kbrbench::kW, CV_8UC1, const_cast<uint8_t*>(first.level(0)));
        const cv::Mat b(kbrbench::kH, kbrbench::kW, CV_8UC1, const_cast<uint8_t*>(second.level(0)));
        cv::buildOpticalFlowPyramid(a, cvFirst, cv::Size(kWindow, kWindow), kMaxLevel, !whole);
        cv::buildOpticalFlowPyramid(b, cvSecond, cv::Size(kWindow, kWindow), kMaxLevel, !whole);
        for (const PointF& p : prev) cvPrev.emplace_back(p.x, p.y);
    }
    void opencv() {
        cv::calcOpticalFlowPyrLK(cvFirst, cvSecond, cvPrev, cvNext, cvStatus, cvError, cv::Size(kWindow, kWindow),
                                 kMaxLevel,
                                 cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, kMaxIter, kThreshold));
    }
};

}  // namespace

KBR_PEER_ROWS(optical_flow) {
    for (const bool whole : {false, true})
        kbrpeer::add("optical_flow", whole ? "8u w21 L3 whole levels" : "8u w21 L3 windows", kItems, [whole] {
            auto d = std::make_shared<Data>(whole);
            return kbrpeer::Pair{[d] { d->ours(); }, [d] { d->opencv(); }};
        });
}
