// The general separable filter beside cv::sepFilter2D at 1920x1080: binomial
// kernels of 3, 5 and 9 taps, mirrored borders without repeated edge
// (BORDER_REFLECT_101), one thread. Integer taps with their divisor on our
// side are the float taps tap / divisor on OpenCV's (our divisor scales each
// pass, so the two filters compute the same smoothing).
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

// Row n - 1 of Pascal's triangle: C(n - 1, j).
std::vector<int> binomial(int n) {
    std::vector<int> t(static_cast<std::size_t>(n), 1);
    // Builds C(n - 1, j) from C(n - 1, j - 1) * (n - j) / j. The multiplication comes first, so
    // the division is exact. For n = 5: 1, 1*4/1 = 4, 4*3/2 = 6, 6*2/3 = 4, and the last entry
    // stays 1.
    for (int j = 1; j < n - 1; ++j) t[std::size_t(j)] = t[std::size_t(j - 1)] * (n - j) / j;
    return t;
}

// Source and destination depth pairs; U8S16 reads 8u and writes 16s, and the others write their
// source depth.
enum class Kind { F32, U16, S16, U8, U8S16 };

struct Run {
    Kind kind;
    int ch, k;
    cv::Mat src, dst, cvDst, kernel;
    std::vector<uint8_t> spec, buffer;

    Run(Kind kd, int channels, int taps) : kind(kd), ch(channels), k(taps) {
        // U8 and U8S16 share the 8u source depth and differ only in dstDepth.
        const int depth = kd == Kind::F32 ? CV_32F : kd == Kind::U16 ? CV_16U : kd == Kind::S16 ? CV_16S : CV_8U;
        const int dstDepth = kd == Kind::U8S16 ? CV_16S : depth;
        src.create(kH, kW, CV_MAKETYPE(depth, ch));
        dst.create(kH, kW, CV_MAKETYPE(dstDepth, ch));
        cvDst.create(kH, kW, CV_MAKETYPE(dstDepth, ch));
        // The seed is fixed for every row. 8u sources are uniform in [0, 256), 16u in [0, 65535),
        // 16s in [-20000, 20000) and 32f in [-100, 100).
        cv::RNG rng(1234);
        if (kd == Kind::F32) rng.fill(src, cv::RNG::UNIFORM, -100.0, 100.0);
        else if (kd == Kind::S16) rng.fill(src, cv::RNG::UNIFORM, -20000, 20000);
        else if (kd == Kind::U16) rng.fill(src, cv::RNG::UNIFORM, 0, 65535);
        else rng.fill(src, cv::RNG::UNIFORM, 0, 256);

        const std::vector<int> b = binomial(k);
        int divisor = 0;
        // The taps of row k - 1 sum to 2^(k - 1): 4, 16 and 256 for k = 3, 5 and 9.
        for (int v : b) divisor += v;
        kernel.create(1, k, CV_32F);
        // OpenCV's kernel is normalised to tap / divisor, e.g. 1/16, 4/16, 6/16, 4/16, 1/16 for k
        // = 5, so its result matches our integer taps scaled by divisor.
        for (int j = 0; j < k; ++j) kernel.at<float>(0, j) = float(b[std::size_t(j)]) / float(divisor);
        // 16s, 8u and 8u16s filter with int16 taps plus a divisor. 32f and 16u use the float taps
        // copied from kernel, which are already divided.
        const bool intTaps = kd == Kind::S16 || kd == Kind::U8 || kd == Kind::U8S16;
        const int srcType = kd == Kind::F32 ? PixelType32f : kd == Kind::U16 ? PixelType16u
                            : kd == Kind::S16 ? PixelType16s : PixelType8u;
        int specSize = 0;
        // The spec size depends on the tap type and the channel count, so it must be queried with
        // the same choice that Init uses.
        kbriFilterSeparableGetSpecSize({k, k}, intTaps ? PixelType16s : PixelType32f, ch, &specSize);
        spec.resize(std::size_t(specSize));
        auto* sp = reinterpret_cast<SeparableFilterSpec*>(spec.data());
        if (intTaps) {
            std::vector<int16_t> t(b.begin(), b.end());
            // The same taps serve as row and column kernels, matching the kernel/kernel pair
            // passed to sepFilter2D.
            kbriFilterSeparableInit_16s(t.data(), t.data(), {k, k}, divisor, 0, srcType, ch, sp);
        } else {
            std::vector<float> t(static_cast<std::size_t>(k));
            for (int j = 0; j < k; ++j) t[std::size_t(j)] = kernel.at<float>(0, j);
            kbriFilterSeparableInit_32f(t.data(), t.data(), {k, k}, srcType, ch, sp);
        }
        int64_t bufSize = 0;
        // The buffer size comes back as 64-bit and is sized for the full frame and kernel.
        kbriFilterSeparableGetBufferSize_L({kW, kH}, {k, k}, srcType, intTaps ? PixelType16s : PixelType32f, ch,
                                           &bufSize);
        buffer.resize(std::size_t(bufSize));
    }

    void ours() {
        const auto* sp = reinterpret_cast<const SeparableFilterSpec*>(spec.data());
        const ImageSize roi{kW, kH};
        const int ss = int(src.step), ds = int(dst.step);
        // BorderReflect is the border mode paired with OpenCV's BORDER_REFLECT_101 in this
        // comparison.
        const int border = BorderReflect;
        uint8_t* buf = buffer.data();
        // Three-channel calls take an array of border values and one-channel calls a scalar; all
        // of them are zero.
        static const uint8_t v8[4] = {};
        static const float v32[4] = {};
        switch (kind) {
            case Kind::F32:
                if (ch == 1) kbriFilterSeparable_32f_C1R(src.ptr<float>(), ss, dst.ptr<float>(), ds, roi, border, 0.0f, sp, buf);
                else kbriFilterSeparable_32f_C3R(src.ptr<float>(), ss, dst.ptr<float>(), ds, roi, border, v32, sp, buf);
                break;
            // 16u and 16s rows are registered only with one channel, so these cases call only the
            // C1 forms.
            case Kind::U16:
                kbriFilterSeparable_16u_C1R(src.ptr<uint16_t>(), ss, dst.ptr<uint16_t>(), ds, roi, border, 0, sp, buf);
                break;
            case Kind::S16:
                kbriFilterSeparable_16s_C1R(src.ptr<int16_t>(), ss, dst.ptr<int16_t>(), ds, roi, border, 0, sp, buf);
                break;
            case Kind::U8:
                if (ch == 1) kbriFilterSeparable_8u_C1R(src.ptr<uint8_t>(), ss, dst.ptr<uint8_t>(), ds, roi, border, 0, sp, buf);
                else kbriFilterSeparable_8u_C3R(src.ptr<uint8_t>(), ss, dst.ptr<uint8_t>(), ds, roi, border, v8, sp, buf);
                break;
            case Kind::U8S16:
                kbriFilterSeparable_8u16s_C1R(src.ptr<uint8_t>(), ss, dst.ptr<int16_t>(), ds, roi, border, 0, sp, buf);
                break;
        }
    }

    void opencv() {
        // sepFilter2D writes at cvDst's depth, so the 8u16s row gets a 16s result like ours;
        // anchor (-1, -1) centres the kernel.
        cv::sepFilter2D(src, cvDst, cvDst.depth(), kernel, kernel, cv::Point(-1, -1), 0.0, cv::BORDER_REFLECT_101);
    }
};

// Each form gets three rows, k = 3, 5 and 9.
void addRows(Kind kind, int ch, const std::string& name) {
    for (int k : {3, 5, 9})
        kbrpeer::add("separable", name + " k" + std::to_string(k), int64_t(kW) * kH, [kind, ch, k] {
            auto run = std::make_shared<Run>(kind, ch, k);
            return kbrpeer::Pair{[run] { run->ours(); }, [run] { run->opencv(); }};
        });
}

}  // namespace

// Seven forms at three kernel sizes give 21 rows.
KBR_PEER_ROWS(separable) {
    addRows(Kind::F32, 1, "32f C1");
    addRows(Kind::F32, 3, "32f C3");
    addRows(Kind::U16, 1, "16u C1");
    addRows(Kind::U8, 1, "8u C1");
    addRows(Kind::U8, 3, "8u C3");
    addRows(Kind::U8S16, 1, "8u16s C1");
    addRows(Kind::S16, 1, "16s C1");
}
