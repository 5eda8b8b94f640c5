// Structure-tensor detectors beside OpenCV at 1920x1080, one thread:
// the Harris response beside cv::cornerHarris, the bordered Canny detector
// beside cv::Canny (image form), the minimal eigenvalue beside
// cv::cornerMinEigenVal and the eigenvalues and eigenvectors beside
// cv::cornerEigenValsAndVecs, all with the replicated border.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kbrcv.h"
#include "peer.h"

namespace {

// Each row counts one item per pixel: 1920 x 1080 = 2,073,600 per call.
constexpr int kW = 1920, kH = 1080;

// A smooth pattern with noise: corners, edges and flat parts.
cv::Mat scene(bool is8u) {
    // A checkerboard of 40 x 30 cells alternating 60 and 170, plus noise from rng.uniform(-20,
    // 21), which is -20 ... 20; values stay in 40 ... 190, so the uint8_t cast never wraps.
    // Example: x = 45, y = 10 gives 1 + 0 = 1, odd, so 170 plus noise.
    cv::Mat m(kH, kW, CV_8UC1);
    cv::RNG rng(11);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            m.at<uint8_t>(y, x) = uint8_t(((x / 40 + y / 30) % 2 ? 170 : 60) + rng.uniform(-20, 21));
    // The 32f scene is the same pixels converted, still 40 ... 190 rather than rescaled, so both
    // types see equal grey values.
    if (is8u) return m;
    cv::Mat f;
    m.convertTo(f, CV_32F);
    return f;
}

// dst is our output and cvDst OpenCV's, kept apart so neither call writes over the other; cvDst
// starts empty and OpenCV allocates it on its first call. buffer is our work area, sized once
// while the row is set up.
struct Images {
    cv::Mat src, dst, cvDst;
    std::vector<uint8_t> buffer;
};

void harrisRow(bool is8u, int window) {
    const std::string form = std::string(is8u ? "8u" : "32f") + " sobel3 win" + std::to_string(window);
    kbrpeer::add("corner", "harris " + form, int64_t(kW) * kH, [=] {
        auto d = std::make_shared<Images>();
        d->src = scene(is8u);
        d->dst.create(kH, kW, CV_32FC1);
        int size = 0;
        // The size depends on the image size, mask, window and pixel type, so it is queried with
        // the same values the call below uses.
        kbriHarrisCornerGetBufferSize({kW, kH}, MaskCode3x3, window, is8u ? PixelType8u : PixelType32f, 1, &size);
        d->buffer.resize(size_t(size));
        auto ours = [d, is8u, window] {
            if (is8u)
                kbriHarrisCorner_8u32f_C1R(d->src.ptr<uint8_t>(), int(d->src.step), d->dst.ptr<float>(),
                                           int(d->dst.step), {kW, kH}, DerivativeFilterSobel, MaskCode3x3, window,
                                           0.04f, 1.0f, BorderRepeatEdge, 0, d->buffer.data());
            else
                kbriHarrisCorner_32f_C1R(d->src.ptr<float>(), int(d->src.step), d->dst.ptr<float>(), int(d->dst.step),
                                         {kW, kH}, DerivativeFilterSobel, MaskCode3x3, window, 0.04f, 1.0f,
                                         BorderRepeatEdge, 0.0f, d->buffer.data());
        };
        // blockSize is the same window, the Sobel aperture 3 and k 0.04 as in our call, and the
        // replicated border matches BorderRepeatEdge.
        auto opencv = [d, window] { cv::cornerHarris(d->src, d->cvDst, window, 3, 0.04, cv::BORDER_REPLICATE); };
        return kbrpeer::Pair{ours, opencv};
    });
}

// OpenCV scales its 5x5 Sobel like ours (sum of |weights| 48 per axis), so
// the same thresholds select comparable edges.
void cannyRow(int mask, bool l2) {
    const std::string form = std::string(mask == MaskCode3x3 ? "sobel3" : "sobel5") + (l2 ? " L2" : " L1");
    kbrpeer::add("corner", "canny 8u " + form, int64_t(kW) * kH, [=] {
        auto d = std::make_shared<Images>();
        d->src = scene(true);
        d->dst.create(kH, kW, CV_8UC1);
        int size = 0;
        kbriCannyBorderGetSize({kW, kH}, DerivativeFilterSobel, mask, l2 ? GradientNormL2 : GradientNormL1, &size);
        d->buffer.resize(size_t(size));
        // The 5x5 rows pass 1200 and 3600 where the 3x3 rows pass 100 and 300; both detectors get
        // the same two values in each row.
        const float scale = mask == MaskCode3x3 ? 1.0f : 12.0f;
        const float low = 100.0f * scale, high = 300.0f * scale;
        auto ours = [d, mask, l2, low, high] {
            kbriCannyBorder_8u_C1R(d->src.ptr<uint8_t>(), int(d->src.step), d->dst.ptr<uint8_t>(), int(d->dst.step),
                                   {kW, kH}, DerivativeFilterSobel, mask, BorderRepeatEdge, 0, low, high,
                                   l2 ? GradientNormL2 : GradientNormL1, d->buffer.data());
        };
        auto opencv = [d, mask, l2, low, high] {
            // The aperture follows the mask code (3 or 5) and the L2gradient flag follows l2, so
            // each of the four rows compares the same gradient norm.
            cv::Canny(d->src, d->cvDst, low, high, mask == MaskCode3x3 ? 3 : 5, l2);
        };
        return kbrpeer::Pair{ours, opencv};
    });
}

// OpenCV's minimal eigenvalue is half the trace minus the root of the
// normalised covariance: the same measure up to the scale.
void minEigenRow(bool is8u) {
    // The two 3s, in the same positions in the size query and the call, match OpenCV's blockSize 3
    // and ksize 3 below.
    const std::string form = std::string(is8u ? "8u" : "32f") + " sobel3 win3";
    kbrpeer::add("corner", "min eigen " + form, int64_t(kW) * kH, [=] {
        auto d = std::make_shared<Images>();
        d->src = scene(is8u);
        d->dst.create(kH, kW, CV_32FC1);
        int size = 0;
        (is8u ? kbriMinEigenValGetBufferSize_8u32f_C1R : kbriMinEigenValGetBufferSize_32f_C1R)({kW, kH}, 3, 3, &size);
        d->buffer.resize(size_t(size));
        auto ours = [d, is8u] {
            if (is8u)
                kbriMinEigenVal_8u32f_C1R(d->src.ptr<uint8_t>(), int(d->src.step), d->dst.ptr<float>(), int(d->dst.step),
                                          {kW, kH}, EigenDerivativeSobel, 3, 3, d->buffer.data());
            else
                kbriMinEigenVal_32f_C1R(d->src.ptr<float>(), int(d->src.step), d->dst.ptr<float>(), int(d->dst.step),
                                        {kW, kH}, EigenDerivativeSobel, 3, 3, d->buffer.data());
        };
        // No equality check is made here, since the two outputs differ in scale; only the timings
        // are compared.
        auto opencv = [d] { cv::cornerMinEigenVal(d->src, d->cvDst, 3, 3, cv::BORDER_REPLICATE); };
        return kbrpeer::Pair{ours, opencv};
    });
}

void eigenRow(bool is8u, int window) {
    const std::string form = std::string(is8u ? "8u" : "32f") + " sobel3 win" + std::to_string(window);
    kbrpeer::add("corner", "eigen vals vecs " + form, int64_t(kW) * kH, [=] {
        auto d = std::make_shared<Images>();
        d->src = scene(is8u);
        // Six floats per pixel, OpenCV's layout of two eigenvalues and two eigenvectors, so a row
        // of dst is 1920 x 6 x 4 = 46080 bytes.
        d->dst.create(kH, kW, CV_32FC(6));
        int size = 0;
        (is8u ? kbriEigenValsVecsGetBufferSize_8u32f_C1R : kbriEigenValsVecsGetBufferSize_32f_C1R)({kW, kH}, 3, window,
                                                                                               &size);
        d->buffer.resize(size_t(size));
        auto ours = [d, is8u, window] {
            if (is8u)
                kbriEigenValsVecs_8u32f_C1R(d->src.ptr<uint8_t>(), int(d->src.step), d->dst.ptr<float>(),
                                            int(d->dst.step), {kW, kH}, EigenDerivativeSobel, 3, window,
                                            d->buffer.data());
            else
                kbriEigenValsVecs_32f_C1R(d->src.ptr<float>(), int(d->src.step), d->dst.ptr<float>(), int(d->dst.step),
                                          {kW, kH}, EigenDerivativeSobel, 3, window, d->buffer.data());
        };
        // Window and aperture match our call's window and 3; cvDst is created as CV_32FC6 on the
        // first call.
        auto opencv = [d, window] { cv::cornerEigenValsAndVecs(d->src, d->cvDst, window, 3, cv::BORDER_REPLICATE); };
        return kbrpeer::Pair{ours, opencv};
    });
}

}  // namespace

// Registers 14 rows: Harris for 8u and 32f with windows 3 and 5, Canny for both masks with L1 and
// L2, min eigen for both types, then eigenvalues and vectors for both types with windows 3 and 5.
KBR_PEER_ROWS(corner) {
    for (bool is8u : {true, false})
        for (int window : {3, 5}) harrisRow(is8u, window);
    for (int mask : {MaskCode3x3, MaskCode5x5})
        for (bool l2 : {false, true}) cannyRow(mask, l2);
    for (bool is8u : {true, false}) minEigenRow(is8u);
    for (bool is8u : {true, false})
        for (int window : {3, 5}) eigenRow(is8u, window);
}
