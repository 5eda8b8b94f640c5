// Derivative filters, gradient vectors and the bordered box filter beside
// OpenCV at 1920x1080: cv::Sobel / cv::Scharr (BORDER_REPLICATE, the same
// depths), cv::spatialGradient, and cv::blur on an interior ROI (which reads
// the real neighbours, as BorderReadAll does). These filters are internal,
// so this file calls them through the static library.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "filter/derivative/derivative.h"
#include "peer.h"

namespace {

using kbrbench::kH;
using kbrbench::kW;

// Fills a w by h matrix from a cv::RNG seeded with 7, so every call gives the same data. An 8u
// depth draws integers in [0, 256), covering every byte value; any other depth draws reals in
// [-100, 100). The size defaults to the bench frame.
cv::Mat noise(int type, int w = kW, int h = kH) {
    cv::Mat m(h, w, type);
    cv::RNG rng(7);
    if (CV_MAT_DEPTH(type) == CV_8U) rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    else rng.fill(m, cv::RNG::UNIFORM, -100.0, 100.0);
    return m;
}

// Chooses one of our four entry points per depth, and on the OpenCV side both the function (Sobel
// or Scharr) and which of dx and dy is 1.
enum class Kind { SobelX, SobelY, ScharrX, ScharrY };

// State shared by both timed callables through one shared_ptr. src is the input, dst our output
// and cvDst OpenCV's output, which cv::Sobel or cv::Scharr allocates on the first call. buffer is
// our scratch space.
struct DerivData {
    cv::Mat src, dst, cvDst;
    std::vector<uint8_t> buffer;
};

// Registers one row whose setup lambda builds the data and returns the pair of callables to time.
// An 8u source writes a 16s result and a 32f source writes 32f, matching the CV_16S and CV_32F
// depths given to OpenCV.
void derivRow(const std::string& name, Kind kind, int mask, bool is8u) {
    // The row's work count is the pixel count, computed in int64_t.
    kbrpeer::add("derivative", name, int64_t(kW) * kH, [=] {
        auto d = std::make_shared<DerivData>();
        d->src = noise(is8u ? CV_8UC1 : CV_32FC1);
        d->dst.create(kH, kW, is8u ? CV_16SC1 : CV_32FC1);
        // The buffer size comes from the Sobel X query for every kind, with the row's mask and
        // type pair. That one buffer then serves whichever of the four functions the row calls.
        int size = 0;
        kbr::derivSobelXGetBufferSize({kW, kH}, mask, is8u ? PixelType8u : PixelType32f,
                                      is8u ? PixelType16s : PixelType32f, 1, &size);
        d->buffer.resize(size_t(size));
        const ImageSize roi{kW, kH};
        // Captures the shared_ptr by value, so the data lives as long as the callables. The
        // function pointer is chosen from kind on each call.
        auto ours = [d, kind, mask, is8u, roi] {
            if (is8u) {
                auto f = kind == Kind::SobelX   ? kbr::derivSobelXBorder_8u16s_C1R
                         : kind == Kind::SobelY ? kbr::derivSobelYBorder_8u16s_C1R
                         : kind == Kind::ScharrX ? kbr::derivScharrXBorder_8u16s_C1R
                                                 : kbr::derivScharrYBorder_8u16s_C1R;
                // Steps go in bytes from cv::Mat::step. BorderRepeatEdge is set beside
                // cv::BORDER_REPLICATE in the OpenCV callable.
                f(d->src.ptr<uint8_t>(), int(d->src.step), d->dst.ptr<int16_t>(), int(d->dst.step), roi, mask,
                  BorderRepeatEdge, 0, d->buffer.data());
            } else {
                auto f = kind == Kind::SobelX   ? kbr::derivSobelXBorder_32f_C1R
                         : kind == Kind::SobelY ? kbr::derivSobelYBorder_32f_C1R
                         : kind == Kind::ScharrX ? kbr::derivScharrXBorder_32f_C1R
                                                 : kbr::derivScharrYBorder_32f_C1R;
                f(d->src.ptr<float>(), int(d->src.step), d->dst.ptr<float>(), int(d->dst.step), roi, mask,
                  BorderRepeatEdge, 0, d->buffer.data());
            }
        };
        auto opencv = [d, kind, mask, is8u] {
            const int depth = is8u ? CV_16S : CV_32F;
            // dx is 1 for the two x kinds and 0 otherwise, and dy = 1 - dx, so exactly one
            // direction is differentiated. For example, ScharrY gives dx = 0 and dy = 1.
            const int dx = kind == Kind::SobelX || kind == Kind::ScharrX, dy = 1 - dx;
            // cv::Scharr takes no kernel size, so mask does not reach OpenCV here; the Scharr rows
            // are registered with MaskCode3x3.
            if (kind == Kind::ScharrX || kind == Kind::ScharrY)
                cv::Scharr(d->src, d->cvDst, depth, dx, dy, 1, 0, cv::BORDER_REPLICATE);
            else
                cv::Sobel(d->src, d->cvDst, depth, dx, dy, mask == MaskCode3x3 ? 3 : 5, 1, 0, cv::BORDER_REPLICATE);
        };
        return kbrpeer::Pair{ours, opencv};
    });
}

// The same layout as DerivData with two outputs per side: dx and dy for us, cvDx and cvDy for
// OpenCV.
struct GradientData {
    cv::Mat src, dx, dy, cvDx, cvDy;
    std::vector<uint8_t> buffer;
};

// dx and dy in one call; OpenCV: spatialGradient for 8u Sobel 3x3, else two
// Sobel or Scharr calls.
void gradientRow(const std::string& name, bool scharr, int mask, bool is8u) {
    // The gradient rows register under their own group, with the same pixel count as work.
    kbrpeer::add("gradient", name, int64_t(kW) * kH, [=] {
        auto d = std::make_shared<GradientData>();
        d->src = noise(is8u ? CV_8UC1 : CV_32FC1);
        d->dx.create(kH, kW, is8u ? CV_16SC1 : CV_32FC1);
        d->dy.create(kH, kW, is8u ? CV_16SC1 : CV_32FC1);
        int size = 0;
        // This size query takes only the source type; the output type follows from it.
        kbr::gradientComponentsGetBufferSize({kW, kH}, mask, is8u ? PixelType8u : PixelType32f, 1, &size);
        d->buffer.resize(size_t(size));
        const ImageSize roi{kW, kH};
        // The two pointer and step pairs after dy are passed as null with step 0, and
        // GradientNormL1 is passed for the norm argument.
        auto ours = [d, scharr, mask, is8u, roi] {
            if (is8u)
                (scharr ? kbr::gradientComponentsScharr_8u16s_C1R : kbr::gradientComponentsSobel_8u16s_C1R)(
                    d->src.ptr<uint8_t>(), int(d->src.step), d->dx.ptr<int16_t>(), int(d->dx.step),
                    d->dy.ptr<int16_t>(), int(d->dy.step), nullptr, 0, nullptr, 0, roi, mask, GradientNormL1,
                    BorderRepeatEdge, 0, d->buffer.data());
            else
                (scharr ? kbr::gradientComponentsScharr_32f_C1R : kbr::gradientComponentsSobel_32f_C1R)(
                    d->src.ptr<float>(), int(d->src.step), d->dx.ptr<float>(), int(d->dx.step), d->dy.ptr<float>(),
                    int(d->dy.step), nullptr, 0, nullptr, 0, roi, mask, GradientNormL1, BorderRepeatEdge, 0,
                    d->buffer.data());
        };
        auto opencv = [d, scharr, mask, is8u] {
            const int depth = is8u ? CV_16S : CV_32F;
            // cv::spatialGradient handles only 8-bit input with a 3x3 Sobel kernel, so it is used
            // for that one case. Every other case costs OpenCV two separate calls against our one.
            if (is8u && !scharr && mask == MaskCode3x3) {
                cv::spatialGradient(d->src, d->cvDx, d->cvDy, 3, cv::BORDER_REPLICATE);
            } else if (scharr) {
                cv::Scharr(d->src, d->cvDx, depth, 1, 0, 1, 0, cv::BORDER_REPLICATE);
                cv::Scharr(d->src, d->cvDy, depth, 0, 1, 1, 0, cv::BORDER_REPLICATE);
            } else {
                // The same mask to ksize mapping as in derivRow.
                const int k = mask == MaskCode3x3 ? 3 : 5;
                cv::Sobel(d->src, d->cvDx, depth, 1, 0, k, 1, 0, cv::BORDER_REPLICATE);
                cv::Sobel(d->src, d->cvDy, depth, 0, 1, k, 1, 0, cv::BORDER_REPLICATE);
            }
        };
        return kbrpeer::Pair{ours, opencv};
    });
}

// image is the padded source, dst our output and cvDst OpenCV's output.
struct MeanData {
    cv::Mat image, dst, cvDst;
    std::vector<uint8_t> buffer;
};

// Out of place, BorderReadAll, on a 1920x1080 ROI inside a larger image.
void meanRow(int k) {
    // The row name carries the kernel size; for example, k = 5 gives "32f C1 5x5".
    kbrpeer::add("boxfilter", "32f C1 " + std::to_string(k) + "x" + std::to_string(k), int64_t(kW) * kH, [k] {
        auto d = std::make_shared<MeanData>();
        // The padded image is 16 pixels wider and taller than the frame. Cutting the ROI at (8, 8)
        // leaves an 8-pixel margin on every side. That is more than the radius of 5 needed by the
        // largest kernel (k = 11), so neither side ever reaches a synthetic border.
        d->image = noise(CV_32FC1, kW + 16, kH + 16);
        d->dst.create(kH, kW, CV_32FC1);
        int size = 0;
        kbr::meanFilterBorderGetBufferSize({kW, kH}, {k, k}, PixelType32f, 1, &size);
        d->buffer.resize(size_t(size));
        // A cv::Mat view sharing pixels with d->image; each lambda holds a reference-counted copy
        // of the header.
        const cv::Mat roi = d->image(cv::Rect(8, 8, kW, kH));
        auto ours = [d, roi, k] {
            // BorderReadAll with a null border value makes our filter read the real pixels outside
            // the ROI.
            kbr::meanFilterBorder_32f_C1R(roi.ptr<float>(), int(roi.step), d->dst.ptr<float>(), int(d->dst.step),
                                          {kW, kH}, {k, k}, BorderReadAll, nullptr, d->buffer.data());
        };
        // On a submatrix cv::blur also reads the parent's pixels, since BORDER_ISOLATED is not
        // set. Its default border applies only beyond the parent, which the 8-pixel margin keeps
        // out of reach.
        auto opencv = [d, roi, k] { cv::blur(roi, d->cvDst, cv::Size(k, k)); };
        return kbrpeer::Pair{ours, opencv};
    });
}

}  // namespace

KBR_PEER_ROWS(derivative) {
    for (bool is8u : {true, false}) {
        // The prefix names the depth pair; 8u input goes with a 16s output.
        const std::string type = is8u ? "8u16s " : "32f ";
        derivRow(type + "Sobel x 3x3", Kind::SobelX, MaskCode3x3, is8u);
        derivRow(type + "Sobel y 3x3", Kind::SobelY, MaskCode3x3, is8u);
        derivRow(type + "Sobel x 5x5", Kind::SobelX, MaskCode5x5, is8u);
        derivRow(type + "Sobel y 5x5", Kind::SobelY, MaskCode5x5, is8u);
        // Scharr has a single 3x3 kernel, so its rows pass only MaskCode3x3.
        derivRow(type + "Scharr x", Kind::ScharrX, MaskCode3x3, is8u);
        derivRow(type + "Scharr y", Kind::ScharrY, MaskCode3x3, is8u);
    }
    for (bool is8u : {true, false}) {
        const std::string type = is8u ? "8u16s " : "32f ";
        gradientRow(type + "Sobel 3x3 dx+dy", false, MaskCode3x3, is8u);
        gradientRow(type + "Sobel 5x5 dx+dy", false, MaskCode5x5, is8u);
        gradientRow(type + "Scharr dx+dy", true, MaskCode3x3, is8u);
    }
    // Box sizes 3, 5 and 11 all fit inside the 8-pixel margin of meanRow.
    for (int k : {3, 5, 11}) meanRow(k);
}
