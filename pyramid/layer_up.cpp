// The up-sampling layer's exports: the checks, the choice between the
// binomial path and the interpolating method, and the state's work area.
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "core/align.h"
#include "core/export.h"
#include "kbrcv/pyramid.h"
#include "pyramid/layer_up.h"
#include "pyramid/pyramid.h"

namespace kbr {
namespace {

// One form of the layer: pixel type, channels, its method and its binomial
// path (the 1 4 6 4 1 kernel at rate 2, where the form has one).
template <class T, int32_t Type, int32_t Channels, auto General, auto Binomial = nullptr>
struct LayerForm {
    using Pixel = T;
    static constexpr int32_t pixelType = Type;
    static constexpr int64_t channels = Channels;
    static constexpr int64_t pixelBytes = Channels * int64_t(sizeof(T));
    static constexpr void (*general)(const UpImage&, const UpMethod&) = General;
    static constexpr bool hasBinomial = !std::is_same_v<decltype(Binomial), std::nullptr_t>;
    static constexpr void (*binomial)(const UpImage&, uint8_t*) = Binomial;
};

using Form8uC1 = LayerForm<uint8_t, PixelType8u, 1, layerUpGeneral_8u_C1, layerUpBinomial_8u_C1>;
using Form8uC3 = LayerForm<uint8_t, PixelType8u, 3, layerUpGeneral_8u_C3>;
using Form16uC1 = LayerForm<uint16_t, PixelType16u, 1, layerUpGeneral_16u_C1>;
using Form16uC3 = LayerForm<uint16_t, PixelType16u, 3, layerUpGeneral_16u_C3>;
using Form32fC1 = LayerForm<float, PixelType32f, 1, layerUpGeneral_32f_C1, layerUpBinomial_32f_C1>;
using Form32fC3 = LayerForm<float, PixelType32f, 3, layerUpGeneral_32f_C3>;

// The binomial path's condition, on a state that passed every check.
template <class F>
bool takesBinomialPath(const LayerUpStateRecord& s) {
    if constexpr (!F::hasBinomial) {
        return false;
    } else if constexpr (F::pixelType == PixelType8u) {
        return s.binomialKernel == 1 && s.rate == 2.0f;
    } else {
        if (s.kernelSize != 5 || s.rate != 2.0f) return false;
        float taps[5];
        std::memcpy(taps, s.kernel, sizeof taps);
        for (int i = 0; i < 5; ++i)
            if (taps[i] != kBinomialTaps32f[i]) return false;
        return true;
    }
}

// The size of the state's block when this form's Init built it in this
// block; otherwise -1. A record built elsewhere (moved, or not a state at
// all) would send the layer outside the block, and one of another form sizes
// its block for other pixels.
template <class F>
int64_t stateBlockSize(const LayerUpStateRecord& s, const uint8_t* block) {
    if (s.pixelType != F::pixelType || s.channels != F::channels) return -1;
    if (s.kernelSize < 3 || s.kernelSize % 2 == 0 || s.roiWidth <= 0 || s.roiHeight <= 0) return -1;
    const int64_t size = layerUpStateSize(s.roiWidth, s.roiHeight, s.kernelSize, s.pixelType, s.channels);
    const auto* taps = alignUp<const uint8_t>(const_cast<uint8_t*>(block), kLayerUpFieldsEnd, kLayerUpAlignment);
    const std::size_t tapBytes = F::pixelType == PixelType32f ? sizeof(float) : sizeof(int16_t);
    const auto* work =
        alignUp<const uint8_t>(const_cast<uint8_t*>(taps), std::size_t(s.kernelSize) * tapBytes, kLayerUpAlignment);
    if (s.kernel != taps || s.workArea != work) return -1;
    return size;
}

template <class F>
StatusCode layerUp(const typename F::Pixel* pSrc, int srcStep, ImageSize srcRoi, typename F::Pixel* pDst,
                   int dstStep, ImageSize dstRoi, PyramidLayerUpState* pState) {
    using T = typename F::Pixel;
    if (pSrc == nullptr || pDst == nullptr || pState == nullptr) return StatusNullPointer;
    if (srcRoi.height <= 0 || srcRoi.width <= 0) return StatusBadSize;
    if (srcStep < srcRoi.width * F::pixelBytes) return StatusBadStep;
    if (dstStep < dstRoi.width * F::pixelBytes) return StatusBadStep;
    if constexpr (sizeof(T) > 1) {
        if (srcStep % int(sizeof(T)) != 0 || dstStep % int(sizeof(T)) != 0) return StatusMisalignedStep;
    }
    auto* block = reinterpret_cast<uint8_t*>(pState);
    const LayerUpStateRecord s = loadLayerUpRecord(block);
    if (!isPyramidRate(s.rate)) return StatusBadArgument;
    const PyramidUpRange h = pyramidUpRange(srcRoi.height, s.rate);
    const PyramidUpRange w = pyramidUpRange(srcRoi.width, s.rate);
    if (dstRoi.height < h.lower || dstRoi.width < w.lower) return StatusBadSize;
    if (dstRoi.height > h.upper || dstRoi.width > w.upper) return StatusBadSize;
    const int64_t size = stateBlockSize<F>(s, block);
    if (size < 0) return StatusBadSpec;
    // The state's work area serves destinations up to the ROI it was sized for.
    if (dstRoi.width > s.roiWidth || dstRoi.height > s.roiHeight) return StatusBadSize;

    const UpImage image{pSrc, srcStep, srcRoi.width, srcRoi.height, pDst, dstStep, dstRoi.width, dstRoi.height};
    if constexpr (F::hasBinomial) {
        if (takesBinomialPath<F>(s)) {
            F::binomial(image, s.workArea);
            return StatusOk;
        }
    }
    const UpMethod method{s.kernel, s.kernelSize, s.rate, s.workArea, size - (s.workArea - block)};
    F::general(image, method);
    return StatusOk;
}

}  // namespace
}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

#define KBR_UP_LAYER_EXPORT(NAME, FORM)                                                                          \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Pixel* pSrc, int srcStep, ImageSize srcRoi,                \
                                     kbr::FORM::Pixel* pDst, int dstStep, ImageSize dstRoi,                      \
                                     PyramidLayerUpState* pState) {                                              \
        return kbr::layerUp<kbr::FORM>(pSrc, srcStep, srcRoi, pDst, dstStep, dstRoi, pState);                    \
    }

KBR_UP_LAYER_EXPORT(kbriPyramidLayerUp_8u_C1R, Form8uC1)
KBR_UP_LAYER_EXPORT(kbriPyramidLayerUp_8u_C3R, Form8uC3)
KBR_UP_LAYER_EXPORT(kbriPyramidLayerUp_16u_C1R, Form16uC1)
KBR_UP_LAYER_EXPORT(kbriPyramidLayerUp_16u_C3R, Form16uC3)
KBR_UP_LAYER_EXPORT(kbriPyramidLayerUp_32f_C1R, Form32fC1)
KBR_UP_LAYER_EXPORT(kbriPyramidLayerUp_32f_C3R, Form32fC3)
#undef KBR_UP_LAYER_EXPORT
