// The 16u pyramid-down smoothing kernels beside cv::sepFilter2D at
// 1920x1080: the same binomial taps (1 2 1, 1 4 6 4 1), 16u one and three
// channels into CV_32F, mirrored borders without repeated edge
// (BORDER_REFLECT_101), the same full-resolution smoothing. Ours writes
// eight times the smoothed sample as int32 (the pyramid layer's buffer).
// cv::pyrDown, which also decimates, is the layer's comparison.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>
#include <string>

#include "bench/pyramid_down_run.h"
#include "peer.h"

namespace {

using kbrbench::kH;
using kbrbench::kW;

struct Run : kbrbench::PyramidDown16uRun {
    cv::Mat cvSrc, cvDst, taps;

    Run(int c, int k)
        : PyramidDown16uRun(c, k),
          cvSrc(kH, kW, CV_16UC(c), src.data()),
          cvDst(kH, kW, CV_32FC(c)),
          taps(1, k, CV_32F) {
        const std::vector<float> t = kbrbench::binomialFull(k);
        for (int j = 0; j < k; ++j) taps.at<float>(0, j) = t[std::size_t(j)];
    }
    void opencv() { cv::sepFilter2D(cvSrc, cvDst, CV_32F, taps, taps, cv::Point(-1, -1), 0.0, cv::BORDER_REFLECT_101); }
};

}  // namespace

KBR_PEER_ROWS(pyramid_down) {
    for (int c : {1, 3})
        for (int k : {3, 5})
            kbrpeer::add("pyramid_down", "16u C" + std::to_string(c) + " k" + std::to_string(k), int64_t(kW) * kH,
                         [c, k] {
                             auto run = std::make_shared<Run>(c, k);
                             return kbrpeer::Pair{[run] { run->ours(); }, [run] { run->opencv(); }};
                         });
}
