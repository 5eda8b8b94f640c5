// Inpainting beside cv::inpaint on 1920x1080 with text strokes covering
// about 1% of the image, one thread: method 0 (cubic weight) beside
// INPAINT_TELEA, method 1 (quintic weight) beside INPAINT_NS, radius 3 and 5,
// one and three channels. The methods are not OpenCV's (other weights, a
// fixed summation order), so only the time is compared. "plan + fill" runs
// Init and the fill per call, as cv::inpaint plans per call; its distances
// (the exact Euclidean transform of the mask) are made once in the setup,
// so cv::inpaint's own distance computation is in its time only. "fill"
// reuses one plan.
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kbrcv.h"
#include "peer.h"

namespace {

constexpr int kW = 1920, kH = 1080;

struct Job {
    cv::Mat src, mask, dist, dst, ref;
    std::vector<uint8_t> plan, buffer;
    InpaintPlan* p = nullptr;
    int planSize = 0, bufferSize = 0;
};

std::shared_ptr<Job> makeJob(int channels, float radius, int method) {
    auto j = std::make_shared<Job>();
    j->src.create(kH, kW, channels == 1 ? CV_8UC1 : CV_8UC3);
    cv::RNG rng(2024);
    rng.fill(j->src, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(j->src, j->src, cv::Size(9, 9), 3.0);
    j->mask = cv::Mat::zeros(kH, kW, CV_8UC1);
    for (int y = 60; y < kH; y += 120)
        cv::putText(j->mask, "inpainting strokes 0123456789", cv::Point(20, y), cv::FONT_HERSHEY_SIMPLEX, 2.0,
                    cv::Scalar(255), 2);
    cv::distanceTransform(j->mask, j->dist, cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);
    j->dst.create(kH, kW, j->src.type());
    kbriInpaintGetSize(j->mask.data, int(j->mask.step), {kW, kH}, radius, method, channels, &j->planSize,
                       &j->bufferSize);
    j->plan.resize(size_t(j->planSize));
    j->buffer.resize(size_t(j->bufferSize));
    return j;
}

void init(Job& j, int channels, float radius, int method) {
    auto f = channels == 1 ? kbriInpaintInit_8u_C1R : kbriInpaintInit_8u_C3R;
    f(&j.p, j.dist.ptr<float>(), int(j.dist.step), j.mask.data, int(j.mask.step), {kW, kH}, radius, method,
      j.plan.data(), j.buffer.data());
}

void fill(Job& j, int channels) {
    auto f = channels == 1 ? kbriInpaint_8u_C1R : kbriInpaint_8u_C3R;
    f(j.src.data, int(j.src.step), j.dst.data, int(j.dst.step), {kW, kH}, j.p, j.buffer.data());
}

void addRows(int channels, float radius, int method) {
    const std::string form = std::string(channels == 1 ? "8u C1" : "8u C3") + " r" + std::to_string(int(radius)) +
                             (method == 0 ? " cubic/TELEA" : " quintic/NS");
    const int flag = method == 0 ? cv::INPAINT_TELEA : cv::INPAINT_NS;
    kbrpeer::add("inpaint", form + " plan + fill", int64_t(kW) * kH, [=] {
        auto j = makeJob(channels, radius, method);
        return kbrpeer::Pair{[j, channels, radius, method] {
                                 init(*j, channels, radius, method);
                                 fill(*j, channels);
                             },
                             [j, radius, flag] { cv::inpaint(j->src, j->mask, j->ref, double(radius), flag); }};
    });
    kbrpeer::add("inpaint", form + " fill", int64_t(kW) * kH, [=] {
        auto j = makeJob(channels, radius, method);
        init(*j, channels, radius, method);
        return kbrpeer::Pair{[j, channels] { fill(*j, channels); },
                             [j, radius, flag] { cv::inpaint(j->src, j->mask, j->ref, double(radius), flag); }};
    });
}

}  // namespace

KBR_PEER_ROWS(inpaint) {
    for (int channels : {1, 3})
        for (float radius : {3.0f, 5.0f})
            for (int method : {0, 1}) addRows(channels, radius, method);
}
