// The down-sampling pyramid layer on a 1920x1080 source, one thread, the same
// data: rate 2 with 1 4 6 4 1 beside cv::pyrDown (the same kernel, both
// mirroring about the edge pixels; the one-channel 8u layer takes its fused
// path), and rate 1.5 with a 7-tap kernel beside what OpenCV needs for the
// same job: cv::sepFilter2D with the same taps (1 3 6 8 6 3 1, normalised,
// BORDER_REFLECT_101: the layer's mirror without the edge pixel repeated)
// into a full-size image of the source's depth, then cv::resize
// INTER_LINEAR to the layer's size, timed together ("smooth+resize" in the
// row's name). Items are source pixels.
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

template <class T, int C>
struct Layer;

#define KBR_PEER_DOWN(T, C, SIZE, INIT, RUN)                                                                 \
    template <>                                                                                              \
    struct Layer<T, C> {                                                                                     \
        static constexpr auto size = SIZE;                                                                   \
        static constexpr auto init = INIT;                                                                   \
        static constexpr auto run = RUN;                                                                     \
    };
KBR_PEER_DOWN(uint8_t, 1, kbriPyramidLayerDownGetSize_8u_C1R, kbriPyramidLayerDownInit_8u_C1R,
              kbriPyramidLayerDown_8u_C1R)
KBR_PEER_DOWN(uint8_t, 3, kbriPyramidLayerDownGetSize_8u_C3R, kbriPyramidLayerDownInit_8u_C3R,
              kbriPyramidLayerDown_8u_C3R)
KBR_PEER_DOWN(uint16_t, 1, kbriPyramidLayerDownGetSize_16u_C1R, kbriPyramidLayerDownInit_16u_C1R,
              kbriPyramidLayerDown_16u_C1R)
KBR_PEER_DOWN(uint16_t, 3, kbriPyramidLayerDownGetSize_16u_C3R, kbriPyramidLayerDownInit_16u_C3R,
              kbriPyramidLayerDown_16u_C3R)
KBR_PEER_DOWN(float, 1, kbriPyramidLayerDownGetSize_32f_C1R, kbriPyramidLayerDownInit_32f_C1R,
              kbriPyramidLayerDown_32f_C1R)
KBR_PEER_DOWN(float, 3, kbriPyramidLayerDownGetSize_32f_C3R, kbriPyramidLayerDownInit_32f_C3R,
              kbriPyramidLayerDown_32f_C3R)
#undef KBR_PEER_DOWN

template <class T, int C>
struct Data {
    cv::Mat src, dst, smoothed, taps;
    std::vector<uint8_t> state, work;
    PyramidLayerDownState* pState = nullptr;
    ImageSize down{};
    float rate;

    Data(float r, int k) : rate(r) {
        const int type = CV_MAKETYPE(cv::DataType<T>::depth, C);
        src.create(kH, kW, type);
        cv::RNG rng(67);
        if constexpr (std::is_same_v<T, float>) rng.fill(src, cv::RNG::UNIFORM, 0.0, 1000.0);
        else rng.fill(src, cv::RNG::UNIFORM, 0.0, std::is_same_v<T, uint8_t> ? 256.0 : 60000.0);
        kbriGetPyramidDownROI(ImageSize{kW, kH}, &down, rate);
        dst.create(down.height, down.width, type);
        using Tap = std::conditional_t<std::is_same_v<T, float>, float, int16_t>;
        const Tap binomial[5] = {1, 4, 6, 4, 1}, seven[7] = {1, 3, 6, 8, 6, 3, 1};
        int size = 0, bufSize = 0;
        Layer<T, C>::size(ImageSize{kW, kH}, rate, k, &size, &bufSize);
        state.resize(size_t(size));
        work.resize(size_t(bufSize));
        Layer<T, C>::init(&pState, ImageSize{kW, kH}, rate, k == 5 ? binomial : seven, k, 2, state.data(),
                          work.data());
        taps.create(1, k, CV_32F);
        for (int j = 0; j < k; ++j) taps.at<float>(0, j) = k == 5 ? float(binomial[j]) / 16.0f : float(seven[j]) / 28.0f;
    }
    // OpenCV's smoothing with the layer's taps and its linear resize.
    void opencvSmoothResize() {
        cv::sepFilter2D(src, smoothed, src.depth(), taps, taps, cv::Point(-1, -1), 0.0, cv::BORDER_REFLECT_101);
        cv::resize(smoothed, dst, dst.size(), 0, 0, cv::INTER_LINEAR);
    }
    void ours() {
        Layer<T, C>::run(src.ptr<T>(), int(src.step), ImageSize{kW, kH}, dst.ptr<T>(), int(dst.step), down, pState);
    }
};

template <class T, int C>
void addRows(const std::string& type) {
    const std::string form = type + " C" + std::to_string(C);
    kbrpeer::add("pyramid_layer_down", form + " rate 2", int64_t(kW) * kH, [] {
        auto data = std::make_shared<Data<T, C>>(2.0f, 5);
        return kbrpeer::Pair{[data] { data->ours(); }, [data] { cv::pyrDown(data->src, data->dst, data->dst.size()); }};
    });
    kbrpeer::add("pyramid_layer_down", form + " rate 1.5 k7 (smooth+resize)", int64_t(kW) * kH, [] {
        auto data = std::make_shared<Data<T, C>>(1.5f, 7);
        return kbrpeer::Pair{[data] { data->ours(); }, [data] { data->opencvSmoothResize(); }};
    });
}

}  // namespace

KBR_PEER_ROWS(pyramid_layer_down) {
    addRows<uint8_t, 1>("8u");
    addRows<uint8_t, 3>("8u");
    addRows<uint16_t, 1>("16u");
    addRows<uint16_t, 3>("16u");
    addRows<float, 1>("32f");
    addRows<float, 3>("32f");
}
