// Lens correction and line sampling beside OpenCV at 1920x1080, one thread:
// radial undistortion (each form with and without a work buffer) beside
// cv::undistort with the camera matrix of fx, fy, cx, cy and coefficients
// k1, k2, 0, 0; the undistortion map beside cv::initUndistortRectifyMap
// (CV_32FC1, identity rotation, the same camera as the new one); and 10^4
// random lines beside copying the same lines through cv::LineIterator
// (8-connected), counted in sampled pixels.
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "kbrcv.h"
#include "peer.h"

namespace {

using kbrbench::kH;
using kbrbench::kW;

// The principal point is off the frame centre (959.5, 539.5), so the correction is not symmetric.
constexpr float kFx = 1100.0f, kFy = 1080.0f, kCx = 955.5f, kCy = 541.25f, kK1 = -0.21f, kK2 = 0.045f;

// 32f noise is uniform in [0, 255), 8u in [0, 256) and 16u in [0, 65536). Seed 9 is the same for
// every row.
cv::Mat noise(int type) {
    cv::Mat m(kH, kW, type);
    cv::RNG rng(9);
    if (CV_MAT_DEPTH(type) == CV_32F) rng.fill(m, cv::RNG::UNIFORM, 0.0, 255.0);
    else rng.fill(m, cv::RNG::UNIFORM, 0, CV_MAT_DEPTH(type) == CV_8U ? 256 : 65536);
    return m;
}

// OpenCV's 3x3 camera matrix [fx 0 cx; 0 fy cy; 0 0 1], built from the same constants passed to
// ours.
cv::Mat cameraMatrix() { return (cv::Mat_<double>(3, 3) << kFx, 0, kCx, 0, kFy, kCy, 0, 0, 1); }
// The four-element form k1, k2, p1, p2 with the tangential terms zero, matching ours, which takes
// only k1 and k2.
cv::Mat coefficients() { return (cv::Mat_<double>(1, 4) << kK1, kK2, 0, 0); }

struct RadialData {
    cv::Mat src, dst, cvDst;
    std::vector<uint8_t> buffer;
};

// One pointer type fits all six radial forms: source, step, destination, step, size, fx, fy, cx,
// cy, k1, k2 and an optional buffer.
template <class T>
using Radial = StatusCode (*)(const T*, int, T*, int, ImageSize, float, float, float, float, float, float, uint8_t*);

template <class T>
void radialRow(const std::string& form, int type, Radial<T> f, bool buffered) {
    kbrpeer::add("undistort", form + (buffered ? " buffer" : ""), int64_t(kW) * kH, [=] {
        auto d = std::make_shared<RadialData>();
        d->src = noise(type);
        d->dst = cv::Mat::zeros(kH, kW, type);
        int size = 0;
        // The buffer is sized even for unbuffered rows; those rows pass nullptr instead.
        kbriUndistortGetSize({kW, kH}, &size);
        d->buffer.resize(std::size_t(size));
        auto ours = [d, f, buffered] {
            f(d->src.ptr<T>(), int(d->src.step), d->dst.ptr<T>(), int(d->dst.step), ImageSize{kW, kH}, kFx, kFy, kCx,
              kCy, kK1, kK2, buffered ? d->buffer.data() : nullptr);
        };
        // The camera matrix and coefficients are rebuilt on every call, so that small cost is
        // inside OpenCV's timing.
        auto opencv = [d] { cv::undistort(d->src, d->cvDst, cameraMatrix(), coefficients()); };
        return kbrpeer::Pair{ours, opencv};
    });
}

struct MapData {
    // xm and ym are allocated up front. cvX and cvY are allocated by OpenCV on its first call and
    // reused afterwards.
    cv::Mat xm = cv::Mat(kH, kW, CV_32FC1), ym = cv::Mat(kH, kW, CV_32FC1), cvX, cvY;
    std::vector<uint8_t> buffer;
};

void mapRow(bool buffered, float p1, float p2) {
    // A row is named "map tangential" when p1 or p2 is nonzero; both sides then receive the same
    // p1 and p2.
    const std::string form = std::string(p1 != 0 || p2 != 0 ? "map tangential" : "map") + (buffered ? " buffer" : "");
    kbrpeer::add("undistort", form, int64_t(kW) * kH, [=] {
        auto d = std::make_shared<MapData>();
        int size = 0;
        kbriUndistortGetSize({kW, kH}, &size);
        d->buffer.resize(std::size_t(size));
        auto ours = [d, buffered, p1, p2] {
            kbriCreateMapCameraUndistort_32f_C1R(d->xm.ptr<float>(), int(d->xm.step), d->ym.ptr<float>(),
                                                 int(d->ym.step), ImageSize{kW, kH}, kFx, kFy, kCx, kCy, kK1, kK2, p1,
                                                 p2, buffered ? d->buffer.data() : nullptr);
        };
        auto opencv = [d, p1, p2] {
            const cv::Mat dist = (cv::Mat_<double>(1, 4) << kK1, kK2, p1, p2);
            // An empty rotation means identity, and passing the same camera as the new one keeps
            // the output scale and centre.
            cv::initUndistortRectifyMap(cameraMatrix(), dist, cv::Mat(), cameraMatrix(), cv::Size(kW, kH), CV_32FC1,
                                        d->cvX, d->cvY);
        };
        return kbrpeer::Pair{ours, opencv};
    });
}

constexpr int kLines = 10000;

struct LineData {
    cv::Mat src;
    std::vector<Point> a, b;
    std::vector<uint8_t> out;
    int64_t pixels = 0;
};

std::shared_ptr<LineData> lines(int type) {
    auto d = std::make_shared<LineData>();
    d->src = noise(type);
    uint32_t state = 23;
    for (int i = 0; i < kLines; ++i) {
        // Both endpoints are drawn inside the frame, with x in [0, kW) and y in [0, kH).
        const Point p{int(kbrbench::nextRandom(state) % kW), int(kbrbench::nextRandom(state) % kH)};
        const Point q{int(kbrbench::nextRandom(state) % kW), int(kbrbench::nextRandom(state) % kH)};
        d->a.push_back(p), d->b.push_back(q);
        // An 8-connected line visits max(|dx|, |dy|) + 1 pixels; from (0, 0) to (5, 2) that is 6,
        // the same count LineIterator gives.
        d->pixels += std::max(std::abs(q.x - p.x), std::abs(q.y - p.y)) + 1;
    }
    // One line has at most max(kW, kH) samples; out holds one line at a time and is overwritten by
    // the next.
    d->out.resize(std::size_t(std::max(kW, kH) + 1) * d->src.elemSize());
    return d;
}

void lineRow(const std::string& form, int type) {
    // A throwaway set of lines gives the row's item count. Seed 23 makes the lines built inside
    // the factory identical, so the count matches.
    const int64_t pixels = lines(type)->pixels;
    kbrpeer::add("sampleline", form + " 10^4 lines", pixels, [=] {
        auto d = lines(type);
        auto ours = [d, type] {
            const ImageSize roi{kW, kH};
            for (int i = 0; i < kLines; ++i) {
                if (type == CV_8UC1)
                    kbriSampleLine_8u_C1R(d->src.ptr<uint8_t>(), int(d->src.step), roi, d->out.data(), d->a[i], d->b[i]);
                else
                    kbriSampleLine_8u_C3R(d->src.ptr<uint8_t>(), int(d->src.step), roi, d->out.data(), d->a[i], d->b[i]);
            }
        };
        auto opencv = [d] {
            const std::size_t e = d->src.elemSize();
            for (int i = 0; i < kLines; ++i) {
                cv::LineIterator it(d->src, cv::Point(d->a[i].x, d->a[i].y), cv::Point(d->b[i].x, d->b[i].y), 8);
                // Each line's samples start again at the beginning of out.
                uint8_t* out = d->out.data();
                for (int k = 0; k < it.count; ++k, ++it, out += e) std::memcpy(out, *it, e);
            }
        };
        return kbrpeer::Pair{ours, opencv};
    });
}

}  // namespace

KBR_PEER_ROWS(undistort) {
    // Twelve radial rows, six forms each with and without a buffer, then four map rows and two
    // line rows.
    for (const bool buffered : {false, true}) {
        radialRow<uint8_t>("8u C1", CV_8UC1, kbriUndistortRadial_8u_C1R, buffered);
        radialRow<uint8_t>("8u C3", CV_8UC3, kbriUndistortRadial_8u_C3R, buffered);
        radialRow<uint16_t>("16u C1", CV_16UC1, kbriUndistortRadial_16u_C1R, buffered);
        radialRow<uint16_t>("16u C3", CV_16UC3, kbriUndistortRadial_16u_C3R, buffered);
        radialRow<float>("32f C1", CV_32FC1, kbriUndistortRadial_32f_C1R, buffered);
        radialRow<float>("32f C3", CV_32FC3, kbriUndistortRadial_32f_C3R, buffered);
    }
    for (const bool buffered : {false, true}) {
        mapRow(buffered, 0.0f, 0.0f);
        mapRow(buffered, 0.0012f, -0.0008f);
    }
    lineRow("8u C1", CV_8UC1);
    lineRow("8u C3", CV_8UC3);
}
