// Speckle marking beside cv::filterSpeckles (8u and 16s), 1920x1080, one
// thread: disparity-like images (bench/speckles_data.h), speckleArea 100,
// tolerance 1, speckle value 0. Both sides restore the image from a
// pristine copy before every call; the results are compared once per row
// and a difference is printed.
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/speckles_data.h"
#include "kbrcv.h"
#include "peer.h"

namespace {

using namespace kbrbench;

constexpr int kArea = 100, kTolerance = 1;

StatusCode ours(int16_t* p, uint8_t* b) {
    return kbriMarkSpeckles_16s_C1IR(p, kW * 2, {kW, kH}, 0, kArea, kTolerance, NormL1, b);
}
StatusCode ours(uint8_t* p, uint8_t* b) { return kbriMarkSpeckles_8u_C1IR(p, kW, {kW, kH}, 0, kArea, kTolerance, NormL1, b); }

template <class T>
struct Data {
    std::vector<T> pristine, mine, theirs;
    std::vector<uint8_t> buffer;
    cv::Mat cvBuffer;
    explicit Data(int maxLevel) : pristine(disparityImage<T>(maxLevel)), mine(pristine), theirs(pristine) {
        int size = 0;
        kbriMarkSpecklesGetBufferSize({kW, kH}, sizeof(T) == 1 ? PixelType8u : PixelType16s, 1, &size);
        buffer.resize(std::size_t(size));
    }
    cv::Mat theirMat() { return cv::Mat(kH, kW, sizeof(T) == 1 ? CV_8UC1 : CV_16SC1, theirs.data()); }
    void runOurs() {
        std::memcpy(mine.data(), pristine.data(), pristine.size() * sizeof(T));
        ours(mine.data(), buffer.data());
    }
    void runTheirs() {
        std::memcpy(theirs.data(), pristine.data(), pristine.size() * sizeof(T));
        cv::Mat m = theirMat();
        cv::filterSpeckles(m, 0, kArea, kTolerance, cvBuffer);
    }
};

template <class T>
void row(const std::string& form, int maxLevel) {
    kbrpeer::add("speckles", form, kPixels, [maxLevel, form] {
        auto d = std::make_shared<Data<T>>(maxLevel);
        d->runOurs();
        d->runTheirs();
        if (d->mine != d->theirs) std::fprintf(stderr, "speckles %s: results differ from OpenCV's\n", form.c_str());
        return kbrpeer::Pair{[d] { d->runOurs(); }, [d] { d->runTheirs(); }};
    });
}

}  // namespace

KBR_PEER_ROWS(speckles) {
    row<int16_t>("16s", 2000);
    row<uint8_t>("8u", 250);
}
