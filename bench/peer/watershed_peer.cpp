// The 8-bit watersheds beside cv::watershed: a 1920x1080 smooth relief
// (three equal channels for OpenCV) and 300 seeds (labels of the marker
// image; CV_32S markers for OpenCV), one thread. Each call starts from a
// fresh copy of the seeds, on both sides. Our priority mode pushes and pops
// each pixel once, as OpenCV's flood does; the distance mode runs raster
// passes until they settle.
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bench/watershed_data.h"
#include "kbrcv.h"
#include "peer.h"

namespace {

// Image size and seed count shared by both sides; every image and buffer below holds kW * kH
// pixels.
constexpr int kW = 1920, kH = 1080, kSeeds = 300;

struct Input {
    std::vector<uint8_t> relief;
    std::vector<int> seeds;
};
// The function-local static builds the relief and seed list on first use, so every row reuses one
// copy.
const Input& input() {
    static const Input in{kbrwatershed::relief(kW, kH), kbrwatershed::seedPixels(kW, kH, kSeeds)};
    return in;
}

// Label is uint8_t or uint16_t. seeds keeps the untouched labelled image, and marker is the
// working copy that each call overwrites.
template <class Label>
struct Data {
    std::vector<Label> seeds, marker;
    std::vector<uint8_t> buffer;
    cv::Mat image, cvSeeds, cvMarker;
    NormCode norm;
    int flags;

    Data(NormCode n, int f) : norm(n), flags(f) {
        const Input& in = input();
        // The largest Label value is passed as the last argument.
        seeds = kbrwatershed::markers<Label>(kW, kH, in.seeds, std::numeric_limits<Label>::max());
        marker = seeds;
        int size = 0;
        // The label width picks the buffer-size query at compile time, so only the matching entry
        // point is compiled in.
        if constexpr (sizeof(Label) == 1) kbriSegmentWatershedGetBufferSize_8u_C1R({kW, kH}, &size);
        else kbriSegmentWatershedGetBufferSize_8u16u_C1R({kW, kH}, &size);
        buffer.resize(size_t(size));
        // The const_cast only wraps the relief for reading; cvtColor writes a separate
        // three-channel image, which cv::watershed requires.
        const cv::Mat grey(kH, kW, CV_8UC1, const_cast<uint8_t*>(in.relief.data()));
        cv::cvtColor(grey, image, cv::COLOR_GRAY2BGR);
        cvSeeds = cv::Mat::zeros(kH, kW, CV_32S);
        // A pixel index splits into row index / kW and column index % kW (index 1921 gives row 1,
        // column 1). Each OpenCV marker gets our label at that pixel, so both sides start from the
        // same labels.
        for (size_t k = 0; k < in.seeds.size(); ++k)
            cvSeeds.at<int>(in.seeds[k] / kW, in.seeds[k] % kW) = int(seeds[size_t(in.seeds[k])]);
        cvMarker = cvSeeds.clone();
    }

    void ours() {
        // The call labels marker in place, so the seeds are restored first; otherwise later
        // iterations would start from a finished segmentation.
        std::memcpy(marker.data(), seeds.data(), seeds.size() * sizeof(Label));
        const uint8_t* src = input().relief.data();
        if constexpr (sizeof(Label) == 1)
            kbriSegmentWatershed_8u_C1IR(src, kW, marker.data(), kW, {kW, kH}, norm, flags, buffer.data());
        else kbriSegmentWatershed_8u16u_C1IR(src, kW, marker.data(), 2 * kW, {kW, kH}, norm, flags, buffer.data());
    }
    void opencv() {
        cvSeeds.copyTo(cvMarker);
        cv::watershed(image, cvMarker);
    }
};

template <class Label>
void addRow(const std::string& form, NormCode norm, int flags) {
    // Data is built only when the row's factory runs. Both closures share it through the
    // shared_ptr, which keeps it alive as long as either closure. Items are 2,073,600 pixels.
    kbrpeer::add("watershed", form, int64_t(kW) * kH, [norm, flags] {
        auto d = std::make_shared<Data<Label>>(norm, flags);
        return kbrpeer::Pair{[d] { d->ours(); }, [d] { d->opencv(); }};
    });
}

const char* normName(NormCode n) {
    switch (n) {
        case NormInf: return "inf";
        case NormL1: return "l1";
        case NormL2: return "l2";
        // Any value other than the three listed is named "eikonal".
        default: return "eikonal";
    }
}

}  // namespace

KBR_PEER_ROWS(watershed) {
    for (const char* width : {"8u", "8u16u"})
        for (NormCode norm : {NormInf, NormL1})
            for (int flags : {0x01, 0x41}) {
                // For example, width "8u", NormL1 and flags 0x41 give "8u priority l1 b4"; bit
                // 0x40 alone adds the suffix.
                const std::string form = std::string(width) + " priority " + normName(norm) + (flags & 0x40 ? " b4" : "");
                // "8u" selects uint8_t labels and "8u16u" selects uint16_t labels.
                if (std::string(width) == "8u") addRow<uint8_t>(form, norm, flags);
                else addRow<uint16_t>(form, norm, flags);
            }
    // 2 widths × 4 norms × 2 flag values give 16 distance rows, after the 8 priority rows above.
    for (const char* width : {"8u", "8u16u"})
        for (NormCode norm : {NormInf, NormL1, NormL2, NormEikonal})
            for (int flags : {0x02, 0x42}) {
                const std::string form = std::string(width) + " distance " + normName(norm) + (flags & 0x40 ? " b4" : "");
                if (std::string(width) == "8u") addRow<uint8_t>(form, norm, flags);
                else addRow<uint16_t>(form, norm, flags);
            }
}
