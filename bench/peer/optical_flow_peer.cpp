// The 8u tracker beside cv::calcOpticalFlowPyrLK: 2000 points between a
// 1920x1080 frame and a copy moved by (1.6, -0.9), window 21, levels 0 to 3,
// 30 iterations, threshold 0.01, pyramids built before timing (ours with the
// down-sampling layer, OpenCV's with cv::buildOpticalFlowPyramid). Rows by
// where the derivatives come from:
// - "level 0 windows": our block's region the size of level 0, so level 0 is
//   differentiated window by window and levels 1 to 3 as a whole in the
//   call; OpenCV's pyramids carry their derivatives (its default);
// - "windows": our region 1x1, every level differentiated window by window;
//   OpenCV's pyramids with derivatives: neither side differentiates a whole
//   level in the call;
// - "whole levels": our region above level 0, every level differentiated as
//   a whole in the call; OpenCV's pyramids without derivatives, which it
//   then computes per level in the call.
// Items are window pixels: points x 21^2 x levels.
#include <opencv2/core.hpp>
#include <opencv2/video/tracking.hpp>

#include <cstdint>
#include <memory>
#include <utility>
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

    enum Kind { Level0Windows, Windows, WholeLevels };
    static ImageSize region(Kind k) {
        if (k == Level0Windows) return ImageSize{kbrbench::kW, kbrbench::kH};
        return k == Windows ? ImageSize{1, 1} : ImageSize{kbrbench::kW + 1, kbrbench::kH + 1};
    }
    explicit Data(Kind kind) : Track<uint8_t>(region(kind)) {
        const bool whole = kind == WholeLevels;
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
    const std::pair<Data::Kind, const char*> rows[] = {{Data::Level0Windows, "8u w21 L3 level 0 windows"},
                                                       {Data::Windows, "8u w21 L3 windows"},
                                                       {Data::WholeLevels, "8u w21 L3 whole levels"}};
    for (const auto& [kind, form] : rows)
        kbrpeer::add("optical_flow", form, kItems, [kind] {
            auto d = std::make_shared<Data>(kind);
            return kbrpeer::Pair{[d] { d->ours(); }, [d] { d->opencv(); }};
        });
}
