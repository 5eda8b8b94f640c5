// The bordered Gaussian filter beside cv::GaussianBlur: 1920x1080, the same
// kernel size and sigma, mirrored borders (BorderReflect, OpenCV's
// BORDER_REFLECT_101), one thread.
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

// Holds everything one benchmark row needs: the source and destination images, plus the library's
// prepared spec and scratch buffer. Both are built once in the constructor, so ours() and opencv()
// time only the filter call on the same source.
template <class T, int CH>
struct Data {
    // Side of the square kernel. The same value goes to the library init and to cv::GaussianBlur.
    int k;
    // Sigma is derived from k once and passed to both sides, so both blur with the same kernel.
    float sigma;
    cv::Mat src, dst;
    std::vector<uint8_t> spec, buffer;

    // The order matters: fill the source, ask for the spec and buffer sizes, resize both vectors,
    // then init. The init writes into spec.data() and buffer.data(), so it must come after the
    // resize.
    explicit Data(int kernelSize) : k(kernelSize), sigma(kbrpeer::gaussianSigma(kernelSize)) {
        const int cvType = CV_MAKETYPE(cv::DataType<T>::depth, CH);
        src.create(kH, kW, cvType);
        dst.create(kH, kW, cvType);
        // The fixed seed gives the same source on every run. Floats are uniform in [-1000, 1000).
        // Integers are uniform in [0, 256), the upper bound being exclusive, and this holds for
        // int16_t as well.
        cv::RNG rng(12345);
        if constexpr (std::is_floating_point_v<T>) rng.fill(src, cv::RNG::UNIFORM, -1000.0, 1000.0);
        else rng.fill(src, cv::RNG::UNIFORM, 0, 256);
        // Maps T to the library's pixel type. Any T other than uint8_t or int16_t is treated as
        // 32f.
        const int type = std::is_same_v<T, uint8_t> ? PixelType8u : std::is_same_v<T, int16_t> ? PixelType16s
                                                                                              : PixelType32f;
        int specSize = 0, bufferSize = 0;
        // The sizes depend on the image size, kernel size, pixel type and channel count, so each
        // Data queries its own.
        kbriFilterGaussianGetBufferSize(ImageSize{kW, kH}, k, type, CH, &specSize, &bufferSize);
        spec.resize(std::size_t(specSize));
        buffer.resize(std::size_t(bufferSize));
        kbriFilterGaussianInit(ImageSize{kW, kH}, k, sigma, BorderReflect, type, CH,
                               reinterpret_cast<GaussianSpec*>(spec.data()), buffer.data());
    }
    void ours() {
        const auto* s = reinterpret_cast<const GaussianSpec*>(spec.data());
        const T* in = src.ptr<T>();
        T* out = dst.ptr<T>();
        const int ss = int(src.step), ds = int(dst.step);
        // The three-channel form takes the border value as an array and the one-channel forms take
        // a scalar. Both are zero here.
        const T value[3] = {0, 0, 0};
        // The branch is chosen at compile time from T and CH. The spec and buffer were prepared in
        // the constructor for the same type and channel count.
        if constexpr (std::is_same_v<T, uint8_t>) {
            if constexpr (CH == 1) kbriFilterGaussianBorder_8u_C1R(in, ss, out, ds, {kW, kH}, 0, s, buffer.data());
            else kbriFilterGaussianBorder_8u_C3R(in, ss, out, ds, {kW, kH}, value, s, buffer.data());
        } else if constexpr (std::is_same_v<T, int16_t>) {
            kbriFilterGaussianBorder_16s_C1R(in, ss, out, ds, {kW, kH}, 0, s, buffer.data());
        } else {
            kbriFilterGaussianBorder_32f_C1R(in, ss, out, ds, {kW, kH}, 0.0f, s, buffer.data());
        }
    }
    // Passing sigma for both axes and BORDER_REFLECT_101 matches the library's BorderReflect
    // setup.
    void opencv() { cv::GaussianBlur(src, dst, cv::Size(k, k), sigma, sigma, cv::BORDER_REFLECT_101); }
};

template <class T, int CH>
void addRows(const std::string& form) {
    // Registers four rows per form, for kernel sizes 3, 5, 7 and 11. Each row counts kW*kH pixels
    // of work. The setup lambda builds Data only when the row is prepared. The shared_ptr keeps
    // that Data alive for both timed closures.
    for (int k : {3, 5, 7, 11})
        kbrpeer::add("gaussian_border", form + " k" + std::to_string(k), int64_t(kW) * kH, [k] {
            auto d = std::make_shared<Data<T, CH>>(k);
            return kbrpeer::Pair{[d] { d->ours(); }, [d] { d->opencv(); }};
        });
}

}  // namespace

// Four forms, giving sixteen rows in all: 8u C1, 8u C3, 16s C1 and 32f C1.
KBR_PEER_ROWS(gaussian_border) {
    addRows<uint8_t, 1>("8u C1");
    addRows<uint8_t, 3>("8u C3");
    addRows<int16_t, 1>("16s C1");
    addRows<float, 1>("32f C1");
}
