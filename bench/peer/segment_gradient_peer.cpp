// Gradient segmentation beside cv::watershed: the 1920x1080 smooth relief of
// the watershed rows (C1, and replicated into three channels for C3 and for
// OpenCV, whose step cost is also the largest channel difference) and 200
// seeds (CV_32S markers for OpenCV), one thread; every call starts from a
// fresh copy of the seeds. Both grow through a 256-bucket FIFO queue by the
// cost of one step.
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/watershed_data.h"
#include "kbrcv.h"
#include "peer.h"

namespace {

constexpr int kW = 1920, kH = 1080, kSeeds = 200;

struct Data {
    int channels;
    NormCode norm;
    std::vector<uint8_t> src, seeds, marker, buffer;
    cv::Mat image, cvSeeds, cvMarker;

    Data(int c, NormCode n) : channels(c), norm(n) {
        const std::vector<uint8_t> grey = kbrwatershed::relief(kW, kH);
        const std::vector<int> at = kbrwatershed::seedPixels(kW, kH, kSeeds);
        for (uint8_t v : grey) src.insert(src.end(), size_t(c), v);
        seeds = kbrwatershed::markers<uint8_t>(kW, kH, at, 254);
        marker = seeds;
        int size = 0;
        kbriSegmentGradientGetBufferSize_8u_C1R({kW, kH}, &size);
        buffer.resize(size_t(size));
        const cv::Mat g(kH, kW, CV_8UC1, const_cast<uint8_t*>(grey.data()));
        cv::cvtColor(g, image, cv::COLOR_GRAY2BGR);
        cvSeeds = cv::Mat::zeros(kH, kW, CV_32S);
        for (int i : at) cvSeeds.at<int>(i / kW, i % kW) = int(seeds[size_t(i)]);
        cvMarker = cvSeeds.clone();
    }
    void ours() {
        std::memcpy(marker.data(), seeds.data(), seeds.size());
        if (channels == 1)
            kbriSegmentGradient_8u_C1IR(src.data(), kW, marker.data(), kW, {kW, kH}, norm, 0, buffer.data());
        else kbriSegmentGradient_8u_C3IR(src.data(), 3 * kW, marker.data(), kW, {kW, kH}, norm, 0, buffer.data());
    }
    void opencv() {
        cvSeeds.copyTo(cvMarker);
        cv::watershed(image, cvMarker);
    }
};

}  // namespace

KBR_PEER_ROWS(segment_gradient) {
    for (int c : {1, 3})
        for (NormCode norm : {NormInf, NormL1}) {
            const std::string form = std::string(c == 1 ? "8u C1" : "8u C3") + (norm == NormInf ? " inf" : " l1");
            kbrpeer::add("segment_gradient", form, int64_t(kW) * kH, [c, norm] {
                auto d = std::make_shared<Data>(c, norm);
                return kbrpeer::Pair{[d] { d->ours(); }, [d] { d->opencv(); }};
            });
        }
}
