// The pyramid-down smoothing kernels beside cv::sepFilter2D at
// 1920x1080: the same binomial kernels (1 2 1, 1 4 6 4 1, sizes 7, 9, 15),
// one and three channels, mirrored borders without repeated edge
// (BORDER_REFLECT_101), the same full-resolution smoothing. 16u goes to
// CV_32F with the normalised taps (ours writes eight times the smoothed
// sample as int32); 8u goes to CV_16S with the column taps scaled by 8, the
// int16 buffer's eight times the smoothed sample; 32f goes to CV_32F with
// the normalised taps (sizes 3, 5, 7, 9). The fused 8u kernel that
// smooths with 1 4 6 4 1 and decimates by two runs beside cv::pyrDown (its
// default border is BORDER_REFLECT_101). Items are source pixels.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>
#include <string>

#include "bench/pyramid_down_run.h"
#include "peer.h"

namespace {

using kbrbench::kH;
using kbrbench::kW;

template <class Base>
struct Run : Base {
    static constexpr bool k16u = Base::k16u;
    cv::Mat cvSrc, cvDst, rowTaps, columnTaps;

    Run(int c, int k)
        : Base(c, k),
          cvSrc(kH, kW, k16u ? CV_16UC(c) : CV_8UC(c), this->src.data()),
          cvDst(kH, kW, k16u ? CV_32FC(c) : CV_16SC(c)),
          rowTaps(1, k, CV_32F),
          columnTaps(1, k, CV_32F) {
        const std::vector<float> t = kbrbench::binomialFull(k);
        for (int j = 0; j < k; ++j) {
            rowTaps.at<float>(0, j) = t[std::size_t(j)];
            columnTaps.at<float>(0, j) = t[std::size_t(j)] * (k16u ? 1.0f : 8.0f);
        }
    }
    void opencv() {
        cv::sepFilter2D(cvSrc, cvDst, cvDst.depth(), rowTaps, columnTaps, cv::Point(-1, -1), 0.0,
                        cv::BORDER_REFLECT_101);
    }
};

// The float kernels beside the same filter on CV_32F, the normalised taps
// both ways.
struct FloatRun : kbrbench::PyramidDown32fRun {
    cv::Mat cvSrc, cvDst, taps;

    FloatRun(int c, int k)
        : PyramidDown32fRun(c, k), cvSrc(kH, kW, CV_32FC(c), src.data()), cvDst(kH, kW, CV_32FC(c)), taps(1, k, CV_32F) {
        const std::vector<float> t = kbrbench::binomialFull(k);
        for (int j = 0; j < k; ++j) taps.at<float>(0, j) = t[std::size_t(j)];
    }
    void opencv() { cv::sepFilter2D(cvSrc, cvDst, CV_32F, taps, taps, cv::Point(-1, -1), 0.0, cv::BORDER_REFLECT_101); }
};

struct DecimateRun : kbrbench::PyramidDownDecimateRun {
    // Parentheses: a braced list of ints would make a one-column Mat of them.
    cv::Mat cvSrc = cv::Mat(kH, kW, CV_8UC1, src.data()), cvDst = cv::Mat(kDstH, kDstW, CV_8UC1);
    void opencv() { cv::pyrDown(cvSrc, cvDst, cvDst.size()); }
};

template <class Base>
void addRows(const std::string& type) {
    for (int c : {1, 3})
        for (int k : {3, 5, 7, 9, 15})
            kbrpeer::add("pyramid_down", type + " C" + std::to_string(c) + " k" + std::to_string(k), int64_t(kW) * kH,
                         [c, k] {
                             auto run = std::make_shared<Run<Base>>(c, k);
                             return kbrpeer::Pair{[run] { run->ours(); }, [run] { run->opencv(); }};
                         });
}

}  // namespace

KBR_PEER_ROWS(pyramid_down) {
    addRows<kbrbench::PyramidDown16uRun>("16u");
    addRows<kbrbench::PyramidDown8uRun>("8u");
    for (int c : {1, 3})
        for (int k : {3, 5, 7, 9})
            kbrpeer::add("pyramid_down", "32f C" + std::to_string(c) + " k" + std::to_string(k), int64_t(kW) * kH, [c, k] {
                auto run = std::make_shared<FloatRun>(c, k);
                return kbrpeer::Pair{[run] { run->ours(); }, [run] { run->opencv(); }};
            });
    kbrpeer::add("pyramid_down", "8u C1 k5 decimate 2", int64_t(kW) * kH, [] {
        auto run = std::make_shared<DecimateRun>();
        return kbrpeer::Pair{[run] { run->ours(); }, [run] { run->opencv(); }};
    });
}
