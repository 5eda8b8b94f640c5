// Fixed-kernel border filters beside OpenCV at 1920x1080, BorderReflect
// against BORDER_REFLECT_101 (the same rows): the lowpass beside cv::blur,
// the Laplacian beside cv::Laplacian with ksize 3 and 5 (the same kernels),
// the cross derivative beside cv::Sobel with dx = dy = 1 (the same kernels up
// to the sign).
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

// Src and Dst are the element types behind s() and d(); srcType and dstType are the matching
// OpenCV types.
template <class Src, class Dst>
struct Data {
    cv::Mat src, dst;
    std::vector<uint8_t> buffer;
    Data(int srcType, int dstType, StatusCode (*size)(ImageSize, MaskCode, int*), MaskCode mask)
        : src(kH, kW, srcType), dst(kH, kW, dstType) {
        // cv::randu's upper bound is exclusive, so values fall in [0, 255).
        cv::randu(src, 0, 255);
        int bytes = 0;
        // The size function is chosen per form and queried with the row's mask.
        size({kW, kH}, mask, &bytes);
        buffer.resize(std::size_t(bytes));
    }
    const Src* s() const { return src.ptr<Src>(); }
    Dst* d() { return dst.ptr<Dst>(); }
    int ss() const { return int(src.step); }
    int ds() const { return int(dst.step); }
};

using SizeFn = StatusCode(KBR_CALL*)(ImageSize, MaskCode, int*);

enum class Peer { Blur, Laplacian, SobelCross };

// n is the kernel size. blur uses a centred anchor, Laplacian takes ksize n, and SobelCross takes
// dx = dy = 1 with ksize n. All three use BORDER_REFLECT_101.
void opencv(Peer peer, int n, const cv::Mat& src, cv::Mat& dst, int depth) {
    switch (peer) {
        case Peer::Blur: cv::blur(src, dst, cv::Size(n, n), cv::Point(-1, -1), cv::BORDER_REFLECT_101); break;
        case Peer::Laplacian: cv::Laplacian(src, dst, depth, n, 1.0, 0.0, cv::BORDER_REFLECT_101); break;
        case Peer::SobelCross: cv::Sobel(src, dst, depth, 1, 1, n, 1.0, 0.0, cv::BORDER_REFLECT_101); break;
    }
}

// Fn is our border filter, SizeFn its buffer query, and peer with n picks the OpenCV call.
template <class Src, class Dst, class Fn>
void addRow(const std::string& form, Fn ours, SizeFn size, Peer peer, int n, int srcType, int dstType) {
    kbrpeer::add("fixed", form + (n == 3 ? " 3x3" : " 5x5"), int64_t(kW) * kH, [=] {
        const MaskCode mask = n == 3 ? MaskCode3x3 : MaskCode5x5;
        auto data = std::make_shared<Data<Src, Dst>>(srcType, dstType, size, mask);
        // OpenCV's output depth comes from dstType. Both callables write the same dst matrix.
        const int depth = CV_MAT_DEPTH(dstType);
        return kbrpeer::Pair{[data, ours, mask] {
                                 // BorderReflect is set beside cv::BORDER_REFLECT_101 on the
                                 // OpenCV side.
                                 ours(data->s(), data->ss(), data->d(), data->ds(), ImageSize{kW, kH}, mask,
                                      BorderReflect, 0, data->buffer.data());
                             },
                             [data, peer, n, depth] { opencv(peer, n, data->src, data->dst, depth); }};
    });
}

}  // namespace

KBR_PEER_ROWS(fixed) {
    // Each form gets a 3x3 and a 5x5 row, and n sets both the mask code and OpenCV's kernel size.
    for (int n : {3, 5}) {
        addRow<float, float>("lowpass 32f", kbriFilterLowpassBorder_32f_C1R, kbriFilterLowpassGetBufferSize_32f_C1R,
                             Peer::Blur, n, CV_32F, CV_32F);
        addRow<float, float>("laplacian 32f", kbriFilterLaplacianBorder_32f_C1R,
                             kbriFilterLaplacianGetBufferSize_32f_C1R, Peer::Laplacian, n, CV_32F, CV_32F);
        addRow<float, float>("sobelcross 32f", kbriFilterSobelCrossBorder_32f_C1R,
                             kbriFilterSobelCrossGetBufferSize_32f_C1R, Peer::SobelCross, n, CV_32F, CV_32F);
        addRow<uint8_t, uint8_t>("lowpass 8u", kbriFilterLowpassBorder_8u_C1R, kbriFilterLowpassGetBufferSize_8u_C1R,
                                 Peer::Blur, n, CV_8U, CV_8U);
        addRow<uint8_t, int16_t>("laplacian 8u16s", kbriFilterLaplacianBorder_8u16s_C1R,
                                 kbriFilterLaplacianGetBufferSize_8u16s_C1R, Peer::Laplacian, n, CV_8U, CV_16S);
        addRow<uint8_t, int16_t>("sobelcross 8u16s", kbriFilterSobelCrossBorder_8u16s_C1R,
                                 kbriFilterSobelCrossGetBufferSize_8u16s_C1R, Peer::SobelCross, n, CV_8U, CV_16S);
    }
}
