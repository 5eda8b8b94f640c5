// The up-sampling pyramid layer at rate 2 with 1 4 6 4 1 beside cv::pyrUp:
// 960x540 into 1920x1080, one thread, the same data. Both mirror the source
// about its edge pixels (pyrUp's BORDER_REFLECT_101); the one-channel 8u and
// 32f layers take their binomial path, the other forms the interpolating
// method. Items are destination pixels.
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

// Data gathers one row's images and layer state; the constructor does all setup, so the timed
// lambdas only call ours or opencv.
template <class T, int C>
struct Data {
    // src is half the frame each way (960x540 for 1920x1080) and dst the full frame, both of T
    // with C channels.
    cv::Mat src, dst;
    // Init is given state.data() as its memory and writes pState, which every run call then uses,
    // so state has to live as long as Data.
    std::vector<uint8_t> state;
    PyramidLayerUpState* pState = nullptr;

    // Each form gets the same fixed seed; float sources are uniform in [0, 1000), 8u in [0, 256)
    // and 16u in [0, 60000).
    Data() {
        const int type = CV_MAKETYPE(cv::DataType<T>::depth, C);
        src.create(kH / 2, kW / 2, type);
        dst.create(kH, kW, type);
        cv::RNG rng(66);
        if constexpr (std::is_same_v<T, float>) rng.fill(src, cv::RNG::UNIFORM, 0.0, 1000.0);
        else rng.fill(src, cv::RNG::UNIFORM, 0.0, std::is_same_v<T, uint8_t> ? 256.0 : 60000.0);
        // init is defined separately for each type and channel pair by the macro below.
        init();
    }
    void init();
    void ours();
    // pyrUp is given dst.size() explicitly, which it accepts only within a pixel of twice the
    // source size; 2 * 960x540 is exactly 1920x1080.
    void opencv() { cv::pyrUp(src, dst, dst.size()); }
};

// Taps are float for 32f and int16_t for the integer forms. GetSize and Init both receive the full
// 1920x1080 size, rate 2 and 5 taps. Run then reads the 960x540 source and writes the 1920x1080
// destination.
#define KBR_PEER_UP(T, C, SIZE, INIT, RUN)                                                                   \
    template <>                                                                                              \
    void Data<T, C>::init() {                                                                                \
        using Tap = std::conditional_t<std::is_same_v<T, float>, float, int16_t>;                            \
        const Tap taps[5] = {1, 4, 6, 4, 1};                                                                 \
        int size = 0;                                                                                        \
        SIZE(ImageSize{kW, kH}, 2.0f, 5, &size);                                                             \
        state.resize(size_t(size));                                                                          \
        INIT(&pState, ImageSize{kW, kH}, 2.0f, taps, 5, 2, state.data());                                    \
    }                                                                                                        \
    template <>                                                                                              \
    void Data<T, C>::ours() {                                                                                \
        RUN(src.ptr<T>(), int(src.step), ImageSize{kW / 2, kH / 2}, dst.ptr<T>(), int(dst.step),             \
            ImageSize{kW, kH}, pState);                                                                      \
    }
// Six specializations, one per form that addRow registers.
KBR_PEER_UP(uint8_t, 1, kbriPyramidLayerUpGetSize_8u_C1R, kbriPyramidLayerUpInit_8u_C1R, kbriPyramidLayerUp_8u_C1R)
KBR_PEER_UP(uint8_t, 3, kbriPyramidLayerUpGetSize_8u_C3R, kbriPyramidLayerUpInit_8u_C3R, kbriPyramidLayerUp_8u_C3R)
KBR_PEER_UP(uint16_t, 1, kbriPyramidLayerUpGetSize_16u_C1R, kbriPyramidLayerUpInit_16u_C1R, kbriPyramidLayerUp_16u_C1R)
KBR_PEER_UP(uint16_t, 3, kbriPyramidLayerUpGetSize_16u_C3R, kbriPyramidLayerUpInit_16u_C3R, kbriPyramidLayerUp_16u_C3R)
KBR_PEER_UP(float, 1, kbriPyramidLayerUpGetSize_32f_C1R, kbriPyramidLayerUpInit_32f_C1R, kbriPyramidLayerUp_32f_C1R)
KBR_PEER_UP(float, 3, kbriPyramidLayerUpGetSize_32f_C3R, kbriPyramidLayerUpInit_32f_C3R, kbriPyramidLayerUp_32f_C3R)
#undef KBR_PEER_UP

template <class T, int C>
void addRow(const std::string& type) {
    // Items are destination pixels, 1920 * 1080 = 2073600 per call.
    kbrpeer::add("pyramid_up", type + " C" + std::to_string(C) + " rate 2", int64_t(kW) * kH, [] {
        // The shared_ptr keeps one Data alive for both timed lambdas.
        auto data = std::make_shared<Data<T, C>>();
        return kbrpeer::Pair{[data] { data->ours(); }, [data] { data->opencv(); }};
    });
}

}  // namespace

KBR_PEER_ROWS(pyramid_up) {
    addRow<uint8_t, 1>("8u");
    addRow<uint8_t, 3>("8u");
    addRow<uint16_t, 1>("16u");
    addRow<uint16_t, 3>("16u");
    addRow<float, 1>("32f");
    addRow<float, 3>("32f");
}
