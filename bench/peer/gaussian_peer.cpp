// FilterGaussian (the ring filter) beside cv::GaussianBlur at 1920x1080: the
// same kernel size and sigma, BorderReflect against BORDER_REFLECT_101 (the
// same mirror), one thread, the same data.
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/bench_support.h"
#include "kbrcv.h"
#include "peer.h"

namespace {

using kbrbench::kH;
using kbrbench::kW;

// One row's images plus the spec and buffer of the 64-bit-size (_L) interface. All are prepared in
// the constructor so the timed calls do no allocation.
template <class T, int C>
struct Data {
    cv::Mat src, dst;
    std::vector<uint8_t> spec, buffer;
    int k;

    // The seed is fixed at 1234. Floats are uniform in [0, 1000) and 8u in [0, 256). Both 16u and
    // 16s use [0, 30000), which stays inside int16_t's positive range.
    explicit Data(int kernel) : k(kernel) {
        const int type = CV_MAKETYPE(cv::DataType<T>::depth, C);
        src.create(kH, kW, type);
        dst.create(kH, kW, type);
        cv::RNG rng(1234);
        if constexpr (std::is_same_v<T, float>) rng.fill(src, cv::RNG::UNIFORM, 0.0, 1000.0);
        else rng.fill(src, cv::RNG::UNIFORM, 0.0, std::is_same_v<T, uint8_t> ? 256.0 : 30000.0);
        // Maps T to the library's pixel type. Any type not listed falls through to 32f.
        const int pixelType = std::is_same_v<T, uint8_t>    ? PixelType8u
                              : std::is_same_v<T, uint16_t> ? PixelType16u
                              : std::is_same_v<T, int16_t>  ? PixelType16s
                                                            : PixelType32f;
        // Three sizes are queried: the spec, a scratch area used only by the init, and the
        // per-call buffer. The buffer size also depends on the image size and border.
        int64_t specSize = 0, initSize = 0, bufSize = 0;
        kbriFilterGaussianGetSpecSize_L(k, pixelType, C, &specSize, &initSize);
        kbriFilterGaussianGetBufferSize_L(ImageSizeL{kW, kH}, k, pixelType, BorderReflect, C, &bufSize);
        spec.resize(std::size_t(specSize));
        buffer.resize(std::size_t(bufSize));
        // The init scratch is local, so it is freed when the constructor returns. Only spec and
        // buffer live on into the timed calls.
        std::vector<uint8_t> init(static_cast<std::size_t>(initSize));
        // Uses the same sigma that opencv() recomputes, so both sides filter with one kernel.
        kbriFilterGaussianInit_L(ImageSizeL{kW, kH}, k, kbrpeer::gaussianSigma(k), BorderReflect, pixelType, C,
                                 reinterpret_cast<GaussianSpecL*>(spec.data()), init.data());
    }

    // Declared only. Each (T, C) pair gets its body from KBR_PEER_OURS below. Using a pair with no
    // specialization would leave the member undefined at link time.
    void ours();
    void opencv() {
        // Recomputed on every call from the same k. It therefore equals the sigma given to the
        // init.
        const double s = kbrpeer::gaussianSigma(k);
        cv::GaussianBlur(src, dst, cv::Size(k, k), s, s, cv::BORDER_REFLECT_101);
    }
};

// Each specialization passes BorderReflect with a null border value, plus the prepared spec and
// buffer. The 64-bit steps come from the cv::Mat rows.
#define KBR_PEER_OURS(T, C, NAME)                                                                            \
    template <>                                                                                              \
    void Data<T, C>::ours() {                                                                                \
        NAME(src.ptr<T>(), int64_t(src.step), dst.ptr<T>(), int64_t(dst.step), ImageSizeL{kW, kH},           \
             BorderReflect, nullptr, reinterpret_cast<const GaussianSpecL*>(spec.data()), buffer.data());    \
    }
// Eight specializations: 8u, 16u, 16s and 32f, each in one and three channels. These cover every
// pair that addRows is called with below.
KBR_PEER_OURS(uint8_t, 1, kbriFilterGaussian_8u_C1R_L)
KBR_PEER_OURS(uint8_t, 3, kbriFilterGaussian_8u_C3R_L)
KBR_PEER_OURS(uint16_t, 1, kbriFilterGaussian_16u_C1R_L)
KBR_PEER_OURS(uint16_t, 3, kbriFilterGaussian_16u_C3R_L)
KBR_PEER_OURS(int16_t, 1, kbriFilterGaussian_16s_C1R_L)
KBR_PEER_OURS(int16_t, 3, kbriFilterGaussian_16s_C3R_L)
KBR_PEER_OURS(float, 1, kbriFilterGaussian_32f_C1R_L)
KBR_PEER_OURS(float, 3, kbriFilterGaussian_32f_C3R_L)
#undef KBR_PEER_OURS

template <class T, int C>
void addRows(const std::string& type, std::initializer_list<int> sizes) {
    // Each kernel size becomes one row labelled like "8u C3 k9". Data is built only when the row
    // is prepared.
    for (int k : sizes)
        kbrpeer::add("gaussian", type + " C" + std::to_string(C) + " k" + std::to_string(k), int64_t(kW) * kH, [k] {
            auto data = std::make_shared<Data<T, C>>(k);
            return kbrpeer::Pair{[data] { data->ours(); }, [data] { data->opencv(); }};
        });
}

}  // namespace

KBR_PEER_ROWS(gaussian) {
    // 3, 5 and 7 take the fixed-size kernels, 9 and 15 the any-size ones.
    addRows<uint8_t, 1>("8u", {3, 5, 7, 9, 15});
    // The three-channel and other-depth forms use the same five kernel sizes, so every type spans
    // both the fixed-size and the any-size kernels.
    addRows<uint8_t, 3>("8u", {3, 5, 7, 9, 15});
    addRows<int16_t, 1>("16s", {3, 5, 7, 9, 15});
    addRows<uint16_t, 1>("16u", {3, 5, 7, 9, 15});
    addRows<float, 1>("32f", {3, 5, 7, 9, 15});
    addRows<int16_t, 3>("16s", {3, 5, 7, 9, 15});
    addRows<uint16_t, 3>("16u", {3, 5, 7, 9, 15});
    addRows<float, 3>("32f", {3, 5, 7, 9, 15});
}
