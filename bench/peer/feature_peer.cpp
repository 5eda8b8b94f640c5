// The feature detectors beside their OpenCV counterparts at 1920x1080 on one
// synthetic scene (smooth shading, noise, filled circles and rectangles),
// one thread, same data:
// - Canny: the 16s detectors on CV_16S Sobel derivatives of the scene
//   against cv::Canny(dx, dy, ...), L1 and L2.
// - FAST: radius 3, N 9, threshold 20 on the unsmoothed scene, corner map
//   (with scores) plus the listing against cv::FAST(TYPE_9_16), with and
//   without suppression.
// - Hough: the Canny edges of the scene, rho 1 and theta pi / 180, against
//   cv::HoughLines (threshold 120) and cv::HoughLinesP (threshold 60, length
//   30, gap 10); our line lists are long enough for every line.
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "kbrcv.h"
#include "peer.h"

namespace {

// The frame size for every row in this file.
constexpr int kW = 1920, kH = 1080;

// The scene, lightly smoothed unless `raw`.
cv::Mat scene(bool raw = false) {
    // A single-channel 8-bit image built from a cv::RNG seeded with 77, so every call draws the
    // same scene.
    cv::Mat img(kH, kW, CV_8U);
    cv::RNG rng(77);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // The shading spans 110 ± 50, and the noise adds an integer in [0, 24). The sum
            // therefore stays in 60..183, and saturate_cast only rounds it to uint8_t.
            const double v = 110 + 50 * std::sin(x * 0.045) * std::cos(y * 0.031);
            img.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(v + rng.uniform(0, 24));
        }
    // 400 shapes with random centres and r in [5, 60). Odd i draws a filled circle of radius r,
    // even i a filled 2r by r rectangle. Both are clipped where they cross the frame.
    for (int i = 0; i < 400; ++i) {
        const cv::Point c(rng.uniform(0, kW), rng.uniform(0, kH));
        const int r = rng.uniform(5, 60), v = rng.uniform(0, 256);
        if (i % 2) cv::circle(img, c, r, cv::Scalar(v), -1);
        else cv::rectangle(img, cv::Rect(c.x, c.y, 2 * r, r), cv::Scalar(v), -1);
    }
    // A 5x5 Gaussian with sigma 1, applied in place. FastData asks for the raw scene and so skips
    // it.
    if (!raw) cv::GaussianBlur(img, img, cv::Size(5, 5), 1.0);
    return img;
}

// ---------------------------------------------------------------------------
// Canny
// ---------------------------------------------------------------------------

struct CannyData {
    // edges is allocated at full size up front, before either side writes it.
    cv::Mat dx, dy, edges = cv::Mat(kH, kW, CV_8U);
    std::vector<uint8_t> buffer;
    float low, high;
    bool l2;
    CannyData(float lo, float hi, bool useL2) : low(lo), high(hi), l2(useL2) {
        const cv::Mat img = scene();
        // 3x3 Sobel derivatives in CV_16S with OpenCV's default border. Both Canny implementations
        // read these same dx and dy.
        cv::Sobel(img, dx, CV_16S, 1, 0, 3);
        cv::Sobel(img, dy, CV_16S, 0, 1, 3);
        int64_t size = 0;
        // The buffer is sized by the _L query. The same buffer also serves the non-_L
        // kbriCanny_16s8u_C1R row.
        kbriCannyGetSize_L(ImageSizeL{kW, kH}, &size);
        buffer.resize(std::size_t(size));
    }
    // l2 selects the L2 gradient magnitude in cv::Canny, mirroring the norm passed to our _L call.
    void opencv() { cv::Canny(dx, dy, edges, low, high, l2); }
};

// ---------------------------------------------------------------------------
// FAST
// ---------------------------------------------------------------------------

struct FastData {
    // corner and score are full-frame 8-bit maps written by kbriFastN_8u_C1R.
    cv::Mat img = scene(true), corner = cv::Mat(kH, kW, CV_8U), score = cv::Mat(kH, kW, CV_8U);
    std::vector<uint8_t> spec, buffer;
    // The listing holds kW * kH / 4 = 518,400 corners; kbriFastN2DToVec_8u receives that count as
    // its capacity.
    std::vector<FastNCorner> list = std::vector<FastNCorner>(std::size_t(kW) * kH / 4);
    std::vector<cv::KeyPoint> keypoints;
    int flags;
    bool nonmax;
    // nonmax follows the FastNSuppression bit of flags, so OpenCV is asked to suppress exactly
    // when our flags do.
    explicit FastData(int fl) : flags(fl), nonmax((fl & FastNSuppression) != 0) {
        int size = 0;
        // The order matters: query the spec size, initialise the spec (threshold 20), then query
        // the buffer size from the initialised spec. The 3 and 9 are the radius and N named in the
        // header comment.
        kbriFastNGetSize(ImageSize{kW, kH}, 3, 9, 0, flags, PixelType8u, 1, &size);
        spec.resize(std::size_t(size));
        kbriFastNInit(ImageSize{kW, kH}, 3, 9, 0, flags, 20.0f, PixelType8u, 1, spec.data());
        kbriFastNGetBufferSize(spec.data(), ImageSize{kW, kH}, &size);
        buffer.resize(std::size_t(size));
        // Reserves as many keypoints as the listing holds, before any timing.
        keypoints.reserve(list.size());
    }
    void ours() {
        int n = 0, listed = 0;
        // First the detector fills the corner and score maps, with n set by the call.
        kbriFastN_8u_C1R(img.ptr<uint8_t>(), int(img.step), corner.ptr<uint8_t>(), int(corner.step),
                         score.ptr<uint8_t>(), int(score.step), &n, Point{0, 0}, ImageSize{kW, kH}, spec.data(),
                         buffer.data());
        // Then the maps are turned into the listing, capped at list.size() entries, with listed
        // set by the call.
        kbriFastN2DToVec_8u(corner.ptr<uint8_t>(), int(corner.step), score.ptr<uint8_t>(), int(score.step),
                            list.data(), ImageSize{kW, kH}, int(list.size()), &listed, spec.data());
    }
    void opencv() { cv::FAST(img, keypoints, 20, nonmax, cv::FastFeatureDetector::TYPE_9_16); }
};

// ---------------------------------------------------------------------------
// Hough
// ---------------------------------------------------------------------------

struct HoughData {
    cv::Mat edges;
    std::vector<uint8_t> buffer, spec;
    // Capacity for 20,000 lines; segments stores two Points per segment, hence twice as many.
    std::vector<PolarLine> lines = std::vector<PolarLine>(20000);
    std::vector<Point> segments = std::vector<Point>(2 * 20000);
    std::vector<cv::Vec2f> cvLines;
    std::vector<cv::Vec4i> cvSegments;
    // rho step 1 and theta step pi / 180, the same steps given to cv::HoughLines and
    // cv::HoughLinesP.
    const PolarLine delta{1.0f, float(CV_PI / 180)};
    explicit HoughData(bool probabilistic) {
        // Canny edges of the smoothed scene with thresholds 50 and 150. Both implementations read
        // them.
        cv::Canny(scene(), edges, 50, 150);
        int size = 0, specSize = 0;
        // The probabilistic form sizes a spec and a buffer, then initialises the spec with
        // threshold 60. The standard form needs no spec, and its buffer size depends on the line
        // capacity passed in.
        if (probabilistic) {
            kbriHoughProbLineGetSize_8u_C1R(ImageSize{kW, kH}, delta, &specSize, &size);
            spec.resize(std::size_t(specSize));
            kbriHoughProbLineInit_8u32f_C1R(ImageSize{kW, kH}, delta, 60,
                                            reinterpret_cast<HoughProbLineSpec*>(spec.data()));
        } else {
            kbriHoughLineGetSize_8u_C1R(ImageSize{kW, kH}, delta, int(lines.size()), &size);
        }
        buffer.resize(std::size_t(size));
    }
    void ours() {
        int n = 0;
        kbriHoughLine_8u32f_C1R(edges.ptr<uint8_t>(), int(edges.step), ImageSize{kW, kH}, delta, 120, lines.data(),
                                int(lines.size()), &n, buffer.data());
    }
    void oursProbabilistic() {
        int n = 0;
        // Threshold 60, length 30 and gap 10, as in opencvProbabilistic. The capacity is counted
        // in segments, so it is half the Point count.
        kbriHoughProbLine_8u32f_C1R(edges.ptr<uint8_t>(), int(edges.step), ImageSize{kW, kH}, 60, 30, 10,
                                    segments.data(), int(segments.size() / 2), &n, buffer.data(),
                                    reinterpret_cast<const HoughProbLineSpec*>(spec.data()));
    }
    void opencv() { cv::HoughLines(edges, cvLines, 1, CV_PI / 180, 120); }
    void opencvProbabilistic() { cv::HoughLinesP(edges, cvSegments, 1, CV_PI / 180, 60, 30, 10); }
};

}  // namespace

KBR_PEER_ROWS(feature) {
    kbrpeer::add("hough", "lines", int64_t(kW) * kH, [] {
        auto d = std::make_shared<HoughData>(false);
        return kbrpeer::Pair{[d] { d->ours(); }, [d] { d->opencv(); }};
    });
    kbrpeer::add("hough", "segments", int64_t(kW) * kH, [] {
        auto d = std::make_shared<HoughData>(true);
        return kbrpeer::Pair{[d] { d->oursProbabilistic(); }, [d] { d->opencvProbabilistic(); }};
    });
    // Each form name labels a flags value that goes unchanged to FastData. There, the
    // FastNSuppression bit of the value sets OpenCV's suppression argument.
    const struct {
        const char* form;
        int flags;
    } fastRows[] = {{"8u suppression", 0x26}, {"8u no suppression, scores", 0x24}, {"8u no suppression", 0x4}};
    for (const auto& row : fastRows) {
        const int flags = row.flags;
        kbrpeer::add("fast", row.form, int64_t(kW) * kH, [flags] {
            auto d = std::make_shared<FastData>(flags);
            return kbrpeer::Pair{[d] { d->ours(); }, [d] { d->opencv(); }};
        });
    }
    // This row uses the non-_L entry point, which takes no norm argument; the OpenCV side runs
    // with l2 false.
    kbrpeer::add("canny", "16s8u L1", int64_t(kW) * kH, [] {
        auto d = std::make_shared<CannyData>(50.0f, 150.0f, false);
        return kbrpeer::Pair{[d] {
                                 kbriCanny_16s8u_C1R(d->dx.ptr<int16_t>(), int(d->dx.step), d->dy.ptr<int16_t>(),
                                                     int(d->dy.step), d->edges.ptr<uint8_t>(), int(d->edges.step),
                                                     ImageSize{kW, kH}, d->low, d->high, d->buffer.data());
                             },
                             [d] { d->opencv(); }};
    });
    // The _L rows pass 64-bit steps and ImageSizeL, and pick the norm from l2 to match cv::Canny.
    for (const bool l2 : {false, true})
        kbrpeer::add("canny", l2 ? "16s8u_L L2" : "16s8u_L L1", int64_t(kW) * kH, [l2] {
            auto d = std::make_shared<CannyData>(50.0f, 150.0f, l2);
            return kbrpeer::Pair{[d] {
                                     kbriCanny_16s8u_C1R_L(d->dx.ptr<int16_t>(), int64_t(d->dx.step),
                                                           d->dy.ptr<int16_t>(), int64_t(d->dy.step),
                                                           d->edges.ptr<uint8_t>(), int64_t(d->edges.step),
                                                           ImageSizeL{kW, kH}, d->low, d->high,
                                                           d->l2 ? GradientNormL2 : GradientNormL1, d->buffer.data());
                                 },
                                 [d] { d->opencv(); }};
        });
}
