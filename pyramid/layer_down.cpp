// The down-sampling layer's exports: the checks, the smoothing (the kernels
// on the state's record, the fused 8u decimation, or the small-image path)
// and the resampling by decimation or linear interpolation.
#include <cstring>
#include <type_traits>

#include "core/element.h"
#include "core/export.h"
#include "core/reflect.h"
#include "core/saturate.h"
#include "kbrcv/pyramid.h"
#include "pyramid/down/kernels.h"
#include "pyramid/layer_down.h"
#include "pyramid/layer_down_resample.h"
#include "pyramid/pyramid.h"

namespace kbr {
namespace {

// One form of the layer: pixel type, channels, the intermediate element, the
// element of the small path's bordered copy, the kernels' shift and the
// kernels for 3, 5 and any other size, smoothing the whole image and halving
// it into the destination's pixels (the integer ones convert each kept
// element as decimate() does; the float ones' kept elements are the pixels).
template <class T, int32_t Type, int32_t Channels, class Inter, class Border, int32_t Shift, auto K3, auto K5,
          auto KN, auto H3, auto H5, auto HN>
struct LayerForm {
    using Pixel = T;
    using Intermediate = Inter;
    using Bordered = Border;
    using Tap = std::conditional_t<Type == PixelType32f, float, int16_t>;
    static constexpr int32_t pixelType = Type;
    static constexpr int32_t channels = Channels;
    static constexpr int64_t pixelBytes = Channels * int64_t(sizeof(T));
    static constexpr int32_t shift = Shift;
    static constexpr PyramidDownKernel<T, Inter> kernel3 = K3, kernel5 = K5, kernelN = KN;
    static constexpr PyramidDownKernel<T, T> halve3 = H3, halve5 = H5, halveN = HN;
    // The small path's per-product shift (Q12 taps to 4 times the value, Q13
    // to 32 times) and whether the final shift rounds (one channel only).
    static constexpr int32_t productShift = Type == PixelType16u ? 10 : 8;
    static constexpr bool roundsSmall = Channels == 1;
};

using Form8uC1 = LayerForm<uint8_t, PixelType8u, 1, int16_t, int16_t, 15, pyrDownFilter3_8u_C1,
                           pyrDownFilter5_8u_C1, pyrDownFilterN_8u_C1, pyrDownFilter3HalvePixels_8u_C1,
                           pyrDownFilter5HalvePixels_8u_C1, pyrDownFilterNHalvePixels_8u_C1>;
using Form8uC3 = LayerForm<uint8_t, PixelType8u, 3, int16_t, uint8_t, 15, pyrDownFilter3_8u_C3,
                           pyrDownFilter5_8u_C3, pyrDownFilterN_8u_C3, pyrDownFilter3HalvePixels_8u_C3,
                           pyrDownFilter5HalvePixels_8u_C3, pyrDownFilterNHalvePixels_8u_C3>;
using Form16uC1 = LayerForm<uint16_t, PixelType16u, 1, int32_t, int32_t, 11, pyrDownFilter3_16u_C1,
                            pyrDownFilter5_16u_C1, pyrDownFilterN_16u_C1, pyrDownFilter3HalvePixels_16u_C1,
                            pyrDownFilter5HalvePixels_16u_C1, pyrDownFilterNHalvePixels_16u_C1>;
using Form16uC3 = LayerForm<uint16_t, PixelType16u, 3, int32_t, uint16_t, 11, pyrDownFilter3_16u_C3,
                            pyrDownFilter5_16u_C3, pyrDownFilterN_16u_C3, pyrDownFilter3HalvePixels_16u_C3,
                            pyrDownFilter5HalvePixels_16u_C3, pyrDownFilterNHalvePixels_16u_C3>;
using Form32fC1 = LayerForm<float, PixelType32f, 1, float, float, 0, pyrDownFilter3_32f_C1, pyrDownFilter5_32f_C1,
                            pyrDownFilterN_32f_C1, pyrDownFilter3Halve_32f_C1, pyrDownFilter5Halve_32f_C1,
                            pyrDownFilterNHalve_32f_C1>;
using Form32fC3 = LayerForm<float, PixelType32f, 3, float, float, 0, pyrDownFilter3_32f_C3, pyrDownFilter5_32f_C3,
                            pyrDownFilterN_32f_C3, pyrDownFilter3Halve_32f_C3, pyrDownFilter5Halve_32f_C3,
                            pyrDownFilterNHalve_32f_C3>;

constexpr int32_t kBorderFlags = SliceBorderTop | SliceBorderBottom;
constexpr double kDecimateLow = 1.99998, kDecimateHigh = 2.00002;

// The intermediate image in the state's buffer.
template <class F>
struct Intermediate {
    typename F::Intermediate* data;
    int64_t rowLength;  // elements
    typename F::Intermediate* row(int64_t y) const { return data + y * rowLength; }
};

// ---------------------------------------------------------------------------
// Smoothing
// ---------------------------------------------------------------------------

// Rows y0 .. y1 - 1 of the regular case into the same rows of the
// intermediate image: the kernel of the state's size on its record, on that
// slice, mirroring only the image's own top and bottom edges and reading the
// source rows around the slice elsewhere. The integer kernels filter a row
// alike whichever place it takes in their call, so slices give the bits of
// one call on the whole image; the float kernels order their sums by that
// place and take the whole image only. A slice must be taller than the
// kernel.
template <class F>
void pyrDownSmooth(const typename F::Pixel* src, int64_t srcStep, ImageSize roi, const LayerDownStateRecord& s,
                   const Intermediate<F>& out, int64_t y0, int64_t y1) {
    const int32_t step = int32_t(srcStep / int64_t(sizeof(typename F::Pixel)));
    const int32_t k = s.kernelSize;
    const PyramidDownKernel<typename F::Pixel, typename F::Intermediate> kernel =
        k == 3 ? F::kernel3 : k == 5 ? F::kernel5 : F::kernelN;
    const int32_t flags = (y0 == 0 ? SliceBorderTop : 0) | (y1 == roi.height ? SliceBorderBottom : 0);
    kernel(src + y0 * step, step, out.row(y0), s.kernelRecord, int32_t(out.rowLength),
           ImageSize{roi.width, int32_t(y1 - y0)}, k, F::shift, flags, 0);
}

// The regular case's smoothing of each form, by the name of its role there.
[[maybe_unused]] constexpr auto pyrDownSmooth_8u_C1 = pyrDownSmooth<Form8uC1>;
[[maybe_unused]] constexpr auto pyrDownSmooth_8u_C3 = pyrDownSmooth<Form8uC3>;
[[maybe_unused]] constexpr auto pyrDownSmooth_16u_C1 = pyrDownSmooth<Form16uC1>;
[[maybe_unused]] constexpr auto pyrDownSmooth_16u_C3 = pyrDownSmooth<Form16uC3>;
[[maybe_unused]] constexpr auto pyrDownSmooth_32f_C1 = pyrDownSmooth<Form32fC1>;
[[maybe_unused]] constexpr auto pyrDownSmooth_32f_C3 = pyrDownSmooth<Form32fC3>;

// The value that the small path's integer sums add before the final shift.
template <class F>
constexpr uint32_t smallRounding() {
    return F::roundsSmall ? uint32_t(1) << (F::shift - 1) : 0;
}

// The small case: a bordered copy of the source behind the intermediate
// image, then each output as the window's row sums (every product shifted
// for the integer forms) weighted by the taps, in 32 bits modulo 2^32.
template <class F>
void pyrDownSmoothSmall(const typename F::Pixel* src, int64_t srcStep, ImageSize roi, const typename F::Tap* taps,
                        int32_t k, const Intermediate<F>& out) {
    using B = typename F::Bordered;
    constexpr int64_t C = F::channels;
    const int64_t w = roi.width, h = roi.height, r = k / 2;
    const int64_t bw = w + 2 * r, bh = h + 2 * r;
    B* border = reinterpret_cast<B*>(out.row(h));
    const auto bpix = [&](int64_t y, int64_t x) { return border + (y * bw + x) * C; };
    for (int64_t y = 0; y < bh; ++y) {
        const int64_t sy = y < r || y >= r + h ? reflectIndex(y - r, h) : y - r;
        const auto* row = reinterpret_cast<const typename F::Pixel*>(reinterpret_cast<const uint8_t*>(src) +
                                                                     sy * srcStep);
        for (int64_t x = 0; x < w * C; ++x) bpix(y, r)[x] = B(loadElement(row + x));
        for (int64_t i = 0; i < r; ++i)
            for (int64_t c = 0; c < C; ++c) {
                bpix(y, r - 1 - i)[c] = bpix(y, r + reflectIndex(-1 - i, w))[c];
                bpix(y, r + w + i)[c] = bpix(y, r + reflectIndex(w + i, w))[c];
            }
    }
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            for (int64_t c = 0; c < C; ++c) {
                if constexpr (F::pixelType == PixelType32f) {
                    float v = 0.0f;
                    for (int32_t m = 0; m < k; ++m) {
                        float hm = taps[0] * bpix(y + m, x)[c];
                        for (int32_t l = 1; l < k; ++l) hm = hm + taps[l] * bpix(y + m, x + l)[c];
                        v = m == 0 ? taps[0] * hm : v + taps[m] * hm;
                    }
                    out.row(y)[x * C + c] = v;
                } else {
                    uint32_t v = 0;
                    for (int32_t m = 0; m < k; ++m) {
                        uint32_t hm = 0;
                        for (int32_t l = 0; l < k; ++l)
                            hm += uint32_t((int32_t(taps[l]) * int32_t(bpix(y + m, x + l)[c])) >> F::productShift);
                        v += uint32_t(int32_t(taps[m])) * hm;
                    }
                    const int32_t shifted = int32_t(v + smallRounding<F>()) >> F::shift;
                    out.row(y)[x * C + c] = typename F::Intermediate(
                        F::pixelType == PixelType8u ? int32_t(saturate<int16_t>(shifted)) : shifted);
                }
            }
}

// The small case's driver of each form, by the name of its role there.
[[maybe_unused]] constexpr auto pyrDownSmoothSmall_8u_C1 = pyrDownSmoothSmall<Form8uC1>;
[[maybe_unused]] constexpr auto pyrDownSmoothSmall_8u_C3 = pyrDownSmoothSmall<Form8uC3>;
[[maybe_unused]] constexpr auto pyrDownSmoothSmall_16u_C1 = pyrDownSmoothSmall<Form16uC1>;
[[maybe_unused]] constexpr auto pyrDownSmoothSmall_16u_C3 = pyrDownSmoothSmall<Form16uC3>;
[[maybe_unused]] constexpr auto pyrDownSmoothSmall_32f_C1 = pyrDownSmoothSmall<Form32fC1>;
[[maybe_unused]] constexpr auto pyrDownSmoothSmall_32f_C3 = pyrDownSmoothSmall<Form32fC3>;

// ---------------------------------------------------------------------------
// Resampling
// ---------------------------------------------------------------------------

template <class F>
typename F::Pixel* dstRow(typename F::Pixel* dst, int64_t dstStep, int64_t y) {
    return reinterpret_cast<typename F::Pixel*>(reinterpret_cast<uint8_t*>(dst) + y * dstStep);
}

// Every second row and column from the first.
template <class F>
void decimate(const Intermediate<F>& in, typename F::Pixel* dst, int64_t dstStep, ImageSize dstRoi) {
    constexpr int64_t C = F::channels;
    for (int64_t i = 0; i < dstRoi.height; ++i) {
        const typename F::Intermediate* row = in.row(2 * i);
        typename F::Pixel* d = dstRow<F>(dst, dstStep, i);
        for (int64_t j = 0; j < dstRoi.width; ++j)
            for (int64_t c = 0; c < C; ++c)
                storeElement(d + j * C + c, downPixel<typename F::Pixel>(row[2 * j * C + c]));
    }
}

// Rows first, in place (sample j reads pixels at or right of j, so a forward
// pass never reads what it wrote), then each destination row from two
// interpolated rows: the interpolation of layer_down_resample.h.
template <class F>
void interpolate(const Intermediate<F>& in, ImageSize srcRoi, typename F::Pixel* dst, int64_t dstStep,
                 ImageSize dstRoi, float rate) {
    DownResampleCall<typename F::Pixel> call{{in.data, in.rowLength}, srcRoi, dstRoi, dst, dstStep, rate};
    interpolateDown<typename F::Pixel, F::channels>(call, srcRoi.height);
}

// The regular case at other rates: the interpolation takes the smoothed
// rows as they come, its column table in the kernel record's ring rows,
// which are free while no kernel runs. The integer three-channel forms
// smooth the image in slices of about kSliceBytes of the intermediate image
// and interpolate each while it is still in cache; that outweighs the
// kernel rows each slice filters again at its top (and the table made again
// after it). The one-channel images gain nothing.
template <class F>
void pyrDownSmoothInterpolate(const typename F::Pixel* src, int64_t srcStep, ImageSize roi,
                              const LayerDownStateRecord& s, const Intermediate<F>& inter, uint8_t* ringRows,
                              int64_t ringBytes, typename F::Pixel* dst, int64_t dstStep, ImageSize dstRoi) {
    DownResampleCall<typename F::Pixel> call{
        {inter.data, inter.rowLength}, roi, dstRoi, dst, dstStep, s.rate, ringRows, ringBytes};
    if constexpr (F::pixelType != PixelType32f && F::channels == 3) {
        constexpr int64_t kSliceBytes = int64_t(1) << 20;
        const int64_t rowBytes = inter.rowLength * int64_t(sizeof(typename F::Intermediate));
        const int64_t rows = kSliceBytes / rowBytes > s.kernelSize ? kSliceBytes / rowBytes : s.kernelSize + 1;
        for (int64_t y0 = 0, y1; y0 < roi.height; y0 = y1) {
            y1 = roi.height - y0 < 2 * rows ? roi.height : y0 + rows;
            pyrDownSmooth<F>(src, srcStep, roi, s, inter, y0, y1);
            interpolateDown<typename F::Pixel, F::channels>(call, y1);
        }
    } else {
        pyrDownSmooth<F>(src, srcStep, roi, s, inter, 0, roi.height);
        interpolateDown<typename F::Pixel, F::channels>(call, roi.height);
    }
}

// ---------------------------------------------------------------------------
// The layer
// ---------------------------------------------------------------------------

bool sameSize(ImageSize a, ImageSize b) { return a.width == b.width && a.height == b.height; }

// True, with the state's layout, when this form's Init built the state in
// this block. A record built elsewhere (moved, or not a state at all) would
// send the layer outside the block, and one of another form lays its block
// out for other pixels.
template <class F>
bool stateInPlace(const LayerDownStateRecord& s, const uint8_t* block, DownLayout* layout) {
    if (s.pixelType != F::pixelType || s.channels != F::channels) return false;
    if (s.kernelSize < 3 || s.kernelSize % 2 == 0 || s.srcWidth <= 0 || s.srcHeight <= 0) return false;
    if (s.channels != 1 && s.channels != 3) return false;
    if (s.pixelType != PixelType8u && s.pixelType != PixelType16u && s.pixelType != PixelType32f) return false;
    const bool regular = isRegularDown(s.srcWidth, s.srcHeight, s.kernelSize);
    if (regular && (s.levelCount < 0 || s.levelCount >= (s.srcWidth > s.srcHeight ? s.srcWidth : s.srcHeight)))
        return false;
    const DownShape shape{s.pixelType, s.channels, s.srcWidth, s.srcHeight, s.kernelSize, regular ? s.levelCount : 0};
    *layout = downLayout(shape, int64_t(reinterpret_cast<std::uintptr_t>(block) % 32));
    const auto* levels = regular ? block + layout->levelTable : nullptr;
    return s.taps == block + layout->taps && s.buffer == block + layout->buffer &&
           reinterpret_cast<const uint8_t*>(s.kernelRecord) == block + layout->record &&
           reinterpret_cast<const uint8_t*>(s.levelTable) == levels;
}

// Smoothing that keeps every second row and column: only the kept pixels
// are made, each written straight into the destination (its row step in
// elements serves as the kernel's row length), with no intermediate image.
template <class F>
void pyrDownSmoothDecimate2(const typename F::Pixel* src, int64_t srcStep, ImageSize roi,
                            const LayerDownStateRecord& s, typename F::Pixel* dst, int64_t dstStep) {
    using T = typename F::Pixel;
    const int32_t k = s.kernelSize;
    const PyramidDownKernel<T, T> kernel = k == 3 ? F::halve3 : k == 5 ? F::halve5 : F::halveN;
    kernel(src, int32_t(srcStep / int64_t(sizeof(T))), dst, s.kernelRecord, int32_t(dstStep / int64_t(sizeof(T))),
           roi, k, F::shift, kBorderFlags, 0);
}

// The 8u one-channel regular case at rate 2: the fused 5-tap kernel writes
// the kept pixels straight into the destination with its own arithmetic;
// other sizes halve into pixels as the other forms do.
void pyrDownSmoothDecimate2_8u_C1(const uint8_t* src, int64_t srcStep, ImageSize roi, const LayerDownStateRecord& s,
                                  uint8_t* dst, int64_t dstStep) {
    if (s.kernelSize == 5) {
        pyrDownFilter5Decimate2_8u_C1(src, int32_t(srcStep), dst, s.kernelRecord, int32_t(dstStep), roi, 5,
                                      Form8uC1::shift + kDownPixelShift, kBorderFlags, 0);
        return;
    }
    pyrDownSmoothDecimate2<Form8uC1>(src, srcStep, roi, s, dst, dstStep);
}

template <class F>
StatusCode layerDown(const typename F::Pixel* pSrc, int srcStep, ImageSize srcRoi, typename F::Pixel* pDst,
                     int dstStep, ImageSize dstRoi, PyramidLayerDownState* pState) {
    using T = typename F::Pixel;
    if (pSrc == nullptr || pDst == nullptr || pState == nullptr) return StatusNullPointer;
    if (srcRoi.height <= 0 || srcRoi.width <= 0) return StatusBadSize;
    if (srcStep < srcRoi.width * F::pixelBytes || dstStep < dstRoi.width * F::pixelBytes) return StatusBadStep;
    if constexpr (sizeof(T) > 1) {
        if (srcStep % int(sizeof(T)) != 0 || dstStep % int(sizeof(T)) != 0) return StatusMisalignedStep;
    }
    auto* block = reinterpret_cast<uint8_t*>(pState);
    LayerDownStateRecord s;
    std::memcpy(&s, block, sizeof s);
    if (!isPyramidRate(s.rate)) return StatusBadArgument;
    DownLayout layout;
    if (!stateInPlace<F>(s, block, &layout)) return StatusBadSpec;

    // The destination: the next entry of the level table, else the down rule.
    int64_t match = -1;
    if (s.levelTable != nullptr) {
        for (int64_t i = 0; i <= s.levelCount && match < 0; ++i) {
            ImageSize e;
            std::memcpy(&e, s.levelTable + i, sizeof e);
            if (sameSize(e, srcRoi)) match = i;
        }
    }
    const bool fromTable = match >= 0 && match < s.levelCount;
    ImageSize expected;
    if (fromTable) std::memcpy(&expected, s.levelTable + match + 1, sizeof expected);
    else expected = pyramidDownSize(srcRoi, s.rate);
    if (dstRoi.height != expected.height || dstRoi.width != expected.width) return StatusBadSize;
    if (!fromTable && s.ready != 1) return StatusBadArgument;
    // The block holds the ROI's level chain (regular) or sources up to the ROI.
    const bool regularState = s.levelTable != nullptr;
    if (regularState ? match < 0 : srcRoi.width > s.srcWidth || srcRoi.height > s.srcHeight) return StatusBadSize;

    const bool regular = isRegularDown(srcRoi.width, srcRoi.height, s.kernelSize);
    const bool halves = dstRoi.width == (int64_t(srcRoi.width) + 1) / 2 &&
                        dstRoi.height == (int64_t(srcRoi.height) + 1) / 2;
    const double rate = s.rate;
    const bool decimates = halves && rate >= kDecimateLow && rate <= kDecimateHigh;
    const int64_t rowLength = downRowLength(F::pixelType, F::channels, srcRoi.width, regular);
    if (regular) {
        const Intermediate<F> inter{reinterpret_cast<typename F::Intermediate*>(s.buffer), rowLength};
        if constexpr (F::pixelType == PixelType8u && F::channels == 1) {
            if (halves && s.kernelRecord->rateClass != PyramidDownRateOther) {
                pyrDownSmoothDecimate2_8u_C1(pSrc, srcStep, srcRoi, s, pDst, dstStep);
                return StatusOk;
            }
        }
        if (decimates) {
            pyrDownSmoothDecimate2<F>(pSrc, srcStep, srcRoi, s, pDst, dstStep);
            return StatusOk;
        }
        pyrDownSmoothInterpolate<F>(pSrc, srcStep, srcRoi, s, inter, block + layout.ringRows,
                                    s.kernelSize * layout.ringRowBytes, pDst, dstStep, dstRoi);
        return StatusOk;
    }
    const int64_t need = downSmallNeed(F::pixelType, F::channels, srcRoi.width, srcRoi.height, s.kernelSize);
    const Intermediate<F> inter{
        reinterpret_cast<typename F::Intermediate*>(block + downSmallArea(layout, need, regularState)), rowLength};
    pyrDownSmoothSmall<F>(pSrc, srcStep, srcRoi, static_cast<const typename F::Tap*>(s.taps), s.kernelSize, inter);
    if (decimates) decimate<F>(inter, pDst, dstStep, dstRoi);
    else interpolate<F>(inter, srcRoi, pDst, dstStep, dstRoi, s.rate);
    return StatusOk;
}

}  // namespace

}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

#define KBR_DOWN_LAYER_EXPORT(NAME, FORM)                                                                        \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Pixel* pSrc, int srcStep, ImageSize srcRoi,                \
                                     kbr::FORM::Pixel* pDst, int dstStep, ImageSize dstRoi,                      \
                                     PyramidLayerDownState* pState) {                                            \
        return kbr::layerDown<kbr::FORM>(pSrc, srcStep, srcRoi, pDst, dstStep, dstRoi, pState);                  \
    }

KBR_DOWN_LAYER_EXPORT(kbriPyramidLayerDown_8u_C1R, Form8uC1)
KBR_DOWN_LAYER_EXPORT(kbriPyramidLayerDown_8u_C3R, Form8uC3)
KBR_DOWN_LAYER_EXPORT(kbriPyramidLayerDown_16u_C1R, Form16uC1)
KBR_DOWN_LAYER_EXPORT(kbriPyramidLayerDown_16u_C3R, Form16uC3)
KBR_DOWN_LAYER_EXPORT(kbriPyramidLayerDown_32f_C1R, Form32fC1)
KBR_DOWN_LAYER_EXPORT(kbriPyramidLayerDown_32f_C3R, Form32fC3)
#undef KBR_DOWN_LAYER_EXPORT
