// Exported fixed-kernel border filters (Laplacian, lowpass, cross derivative)
// and their work-buffer sizes.
//
// One constexpr record per form gives its element types, the row and column
// kinds and row taps of each mask, and the base term of its buffer size; one
// generic entry checks the arguments in the family's order and runs the ring
// driver once per pass (twice for the 5x5 Laplacian, whose second pass adds
// to what the first wrote). Every export is one line of the family's macro.
#include <climits>
#include <cstdint>
#include <type_traits>

#include "core/border_word.h"
#include "core/export.h"
#include "filter/fixed/fixed.h"
#include "filter/fixed/fixed_kernels.h"
#include "kbrcv/fixed.h"

namespace kbr {
namespace {

// One driver run: row kind, column kind and the row taps (whose sum makes the
// constant row of BorderFixedValue).
struct FixedPass {
    int rowKind, columnKind, taps[5];
};
struct FixedPasses {
    int count;
    FixedPass pass[2];
};
// The buffer size's base term: rowFactor x W x (2k + 15) + perK x k + fixed,
// W the width rounded up to a multiple of 16: the pointer array, two 32-byte
// alignment gaps and 2k + 15 driver rows at a pitch of at most rowFactor x W.
struct SizeTerm {
    int64_t rowFactor, perK, fixed;
};

constexpr FixedPasses kLaplacian3 = {1, {{6, 3, {1, 0, 1}}}};
constexpr FixedPasses kLaplacian5 = {2, {{3, 2, {1, 4, 6, 4, 1}}, {2, 4, {1, 0, -2, 0, 1}}}};
constexpr FixedPasses kSobelCross3 = {1, {{0, 0, {1, 0, -1}}}};
constexpr FixedPasses kSobelCross5 = {1, {{1, 1, {1, 2, 0, -2, -1}}}};

constexpr FixedPasses kLowpass3 = {1, {{4, 5, {1, 1, 1}}}};
constexpr FixedPasses kLowpass5 = {1, {{5, 6, {1, 1, 1, 1, 1}}}};
// The 8-bit table's column kinds 0 and 1 are the 3x3 and 5x5 means.
constexpr FixedPasses kMean3 = {1, {{4, 0, {1, 1, 1}}}};
constexpr FixedPasses kMean5 = {1, {{5, 1, {1, 1, 1, 1, 1}}}};

// One record per form: element types, the driver's data, the passes of each
// mask and the base term of the buffer size.
template <class SrcT, class DstT, FixedData Data, FixedPasses Mask3, FixedPasses Mask5, SizeTerm Size>
struct FixedForm {
    using Src = SrcT;
    using Dst = DstT;
    using Value = std::conditional_t<Data == FixedData::F32, float, uint8_t>;
    static constexpr FixedData kData = Data;
    static constexpr FixedPasses kMask3 = Mask3, kMask5 = Mask5;
    static constexpr SizeTerm kSize = Size;
};

// The Laplacians' terms allow double-width rows: row kind 6 writes two planes.
using Laplacian32f = FixedForm<float, float, FixedData::F32, kLaplacian3, kLaplacian5, SizeTerm{8, 48, 576}>;
using Lowpass32f = FixedForm<float, float, FixedData::F32, kLowpass3, kLowpass5, SizeTerm{4, 24, 304}>;
using SobelCross32f = FixedForm<float, float, FixedData::F32, kSobelCross3, kSobelCross5, SizeTerm{4, 24, 368}>;
using Laplacian8u16s =
    FixedForm<uint8_t, int16_t, FixedData::U8S16, kLaplacian3, kLaplacian5, SizeTerm{4, 48, 576}>;
// One size function answers the 8u lowpass and the 8u16s cross derivative.
using SobelCross8u16s =
    FixedForm<uint8_t, int16_t, FixedData::U8S16, kSobelCross3, kSobelCross5, SizeTerm{2, 24, 368}>;
using Lowpass8u = FixedForm<uint8_t, uint8_t, FixedData::U8, kMean3, kMean5, SobelCross8u16s::kSize>;

// The driver of a form's data, the taps as its tap type.
template <class Tap>
struct PassTaps {
    Tap t[5];
    PassTaps(const FixedPass& p, int n) {
        for (int j = 0; j < n; ++j) t[j] = Tap(p.taps[j]);
    }
};
inline StatusCode runPass(const float* pSrc, int srcStep, float* pDst, int dstStep, ImageSize roi, const FixedPass& p,
                          int n, int border, float value, uint8_t* pBuffer) {
    return fixedFilterDriver_32f_C1R(pSrc, srcStep, pDst, dstStep, roi, PassTaps<float>(p, n).t, n, border, value,
                                     pBuffer, p.rowKind, p.columnKind);
}
inline StatusCode runPass(const uint8_t* pSrc, int srcStep, int16_t* pDst, int dstStep, ImageSize roi,
                          const FixedPass& p, int n, int border, uint8_t value, uint8_t* pBuffer) {
    return fixedFilterDriver_8u16s_C1R(pSrc, srcStep, pDst, dstStep, roi, PassTaps<int16_t>(p, n).t, n, border, value,
                                       pBuffer, p.rowKind, p.columnKind);
}
inline StatusCode runPass(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, ImageSize roi,
                          const FixedPass& p, int n, int border, uint8_t value, uint8_t* pBuffer) {
    return fixedFilterDriver_8u_C1R(pSrc, srcStep, pDst, dstStep, roi, PassTaps<int16_t>(p, n).t, n, border, value,
                                    pBuffer, p.rowKind, p.columnKind);
}

template <class Form>
StatusCode fixedFilter(const typename Form::Src* pSrc, int srcStep, typename Form::Dst* pDst, int dstStep,
                       ImageSize roi, MaskCode mask, BorderWord border, typename Form::Value value, uint8_t* pBuffer) {
    using Src = typename Form::Src;
    using Dst = typename Form::Dst;
    if (pSrc == nullptr || pDst == nullptr || pBuffer == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    if (int64_t(srcStep) < int64_t(roi.width) * int64_t(sizeof(Src))) return StatusBadStep;
    if (int64_t(dstStep) < int64_t(roi.width) * int64_t(sizeof(Dst))) return StatusBadStep;
    if (srcStep % int(sizeof(Src)) != 0) return StatusMisalignedStep;
    if (dstStep % int(sizeof(Dst)) != 0) return StatusMisalignedStep;
    if (!isFilterBorderWord(border)) return StatusBadBorder;
    if (mask != MaskCode3x3 && mask != MaskCode5x5) return StatusBadMaskCode;
    const int n = mask == MaskCode3x3 ? 3 : 5;
    const FixedPasses& passes = n == 3 ? Form::kMask3 : Form::kMask5;
    StatusCode s = StatusOk;
    for (int i = 0; i < passes.count && s == StatusOk; ++i)
        s = runPass(pSrc, srcStep, pDst, dstStep, roi, passes.pass[i], n, border, value, pBuffer);
    return s;
}

// The height never enters; the sum is formed in 64 bits and a size beyond
// int is refused rather than wrapped.
template <class Form>
StatusCode fixedBufferSize(ImageSize roi, MaskCode mask, int* pBufferSize) {
    if (pBufferSize == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    if (mask != MaskCode3x3 && mask != MaskCode5x5) return StatusBadMaskCode;
    const int64_t k = mask == MaskCode3x3 ? 3 : 5;
    const FixedPipelineSizes pipeline = fixedPipelineSizes(Form::kData, roi.width, int(k));
    const int64_t W = (int64_t(roi.width) + 15) & ~int64_t(15);
    const SizeTerm& t = Form::kSize;
    const int64_t size = t.rowFactor * W * (2 * k + 15) + t.perK * k + t.fixed + pipeline.rowBytes + pipeline.columnBytes;
    if (size > INT_MAX) return StatusSizeTooLarge;
    *pBufferSize = int(size);
    return StatusOk;
}

}  // namespace
}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------
#define KBR_FIXED_EXPORT(NAME, FORM)                                                                            \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Src* pSrc, int srcStep, kbr::FORM::Dst* pDst, int dstStep, \
                                     ImageSize roiSize, MaskCode mask, BorderWord borderType,                   \
                                     kbr::FORM::Value borderValue, uint8_t* pBuffer) {                          \
        return kbr::fixedFilter<kbr::FORM>(pSrc, srcStep, pDst, dstStep, roiSize, mask, borderType, borderValue, \
                                           pBuffer);                                                            \
    }
#define KBR_FIXED_SIZE_EXPORT(NAME, FORM)                                                       \
    KBR_API StatusCode KBR_CALL NAME(ImageSize roiSize, MaskCode mask, int* pBufferSize) {     \
        return kbr::fixedBufferSize<kbr::FORM>(roiSize, mask, pBufferSize);                    \
    }

KBR_FIXED_EXPORT(kbriFilterLaplacianBorder_32f_C1R, Laplacian32f)
KBR_FIXED_EXPORT(kbriFilterLowpassBorder_32f_C1R, Lowpass32f)
KBR_FIXED_EXPORT(kbriFilterSobelCrossBorder_32f_C1R, SobelCross32f)
KBR_FIXED_EXPORT(kbriFilterLaplacianBorder_8u16s_C1R, Laplacian8u16s)
KBR_FIXED_EXPORT(kbriFilterSobelCrossBorder_8u16s_C1R, SobelCross8u16s)
KBR_FIXED_EXPORT(kbriFilterLowpassBorder_8u_C1R, Lowpass8u)

KBR_FIXED_SIZE_EXPORT(kbriFilterLaplacianGetBufferSize_32f_C1R, Laplacian32f)
KBR_FIXED_SIZE_EXPORT(kbriFilterLowpassGetBufferSize_32f_C1R, Lowpass32f)
KBR_FIXED_SIZE_EXPORT(kbriFilterSobelCrossGetBufferSize_32f_C1R, SobelCross32f)
KBR_FIXED_SIZE_EXPORT(kbriFilterLaplacianGetBufferSize_8u16s_C1R, Laplacian8u16s)
// One function for the 8u lowpass and the 8u16s cross derivative: their work
// buffers are laid out alike.
KBR_FIXED_SIZE_EXPORT(kbriFilterLowpassGetBufferSize_8u_C1R, Lowpass8u)
KBR_EXPORT_ALIAS(kbriFilterSobelCrossGetBufferSize_8u16s_C1R, kbriFilterLowpassGetBufferSize_8u_C1R);

#undef KBR_FIXED_EXPORT
#undef KBR_FIXED_SIZE_EXPORT
