// The exported separable filters: argument checks, the spec check, the
// floating-point rule of the call, then the engine of the type and channel
// count. The 32-bit forms widen their sizes and steps and take the _L form's
// entry.
#include <cstdint>
#include <type_traits>

#include "core/border_word.h"
#include "core/element.h"
#include "core/export.h"
#include "core/platform.h"
#include "filter/separable/separable_kernels.h"
#include "kbrcv/separable.h"

namespace kbr {
namespace {

// One filter type and channel count: source and destination elements, the
// channels, the tap kind its spec must carry, and its engine.
template <class S, class D, int C, int32_t TapKind, auto Engine>
struct SeparableForm {
    using Src = S;
    using Dst = D;
    static constexpr int kChannels = C;
    static constexpr int32_t kTapKind = TapKind;
    static constexpr std::size_t kTapBytes = TapKind == sepspec::kFloatTaps ? 4 : 2;
    // The border value as the exports take it: one value, or one per channel.
    using Value = std::conditional_t<C == 1, S, const S*>;
    // One-channel values reach the engine widened to int (floats unchanged).
    using EngineValue = std::conditional_t<C == 1, std::conditional_t<std::is_same_v<S, float>, float, int>, const S*>;
    static StatusCode run(const Src* pSrc, int64_t srcStep, Dst* pDst, int64_t dstStep, const ImageSizeL* roi,
                          int border, Value value, const void* spec, uint8_t* buffer) {
        return Engine(pSrc, srcStep, pDst, dstStep, roi, border, EngineValue(value), spec, buffer);
    }
};

constexpr int32_t kInt = sepspec::kInt16Taps;
constexpr int32_t kFloat = sepspec::kFloatTaps;

using Sep16sC1 = SeparableForm<int16_t, int16_t, 1, kInt, separableEngine_16s_C1R>;
using Sep16sC3 = SeparableForm<int16_t, int16_t, 3, kInt, separableEngine_16s_C3R>;
using Sep16sC4 = SeparableForm<int16_t, int16_t, 4, kInt, separableEngine_16s_C4R>;
using Sep16uC1 = SeparableForm<uint16_t, uint16_t, 1, kFloat, separableEngine_16u_C1R>;
using Sep16uC3 = SeparableForm<uint16_t, uint16_t, 3, kFloat, separableEngine_16u_C3R>;
using Sep16uC4 = SeparableForm<uint16_t, uint16_t, 4, kFloat, separableEngine_16u_C4R>;
using Sep32fC1 = SeparableForm<float, float, 1, kFloat, separableEngine_32f_C1R>;
using Sep32fC3 = SeparableForm<float, float, 3, kFloat, separableEngine_32f_C3R>;
using Sep32fC4 = SeparableForm<float, float, 4, kFloat, separableEngine_32f_C4R>;
using Sep8u16sC1 = SeparableForm<uint8_t, int16_t, 1, kInt, separableEngine_8u16s_C1R>;
using Sep8u16sC3 = SeparableForm<uint8_t, int16_t, 3, kInt, separableEngine_8u16s_C3R>;
using Sep8u16sC4 = SeparableForm<uint8_t, int16_t, 4, kInt, separableEngine_8u16s_C4R>;
using Sep8uC1 = SeparableForm<uint8_t, uint8_t, 1, kInt, separableEngine_8u_C1R>;
using Sep8uC3 = SeparableForm<uint8_t, uint8_t, 3, kInt, separableEngine_8u_C3R>;
using Sep8uC4 = SeparableForm<uint8_t, uint8_t, 4, kInt, separableEngine_8u_C4R>;

StatusCode checkBorder(int border) { return isFilterBorderWord(border) ? StatusOk : StatusBadBorder; }

// A spec serves only at the place its Init built it, and only filters of its
// tap kind: the pointers of that kind point at its own taps, as far from its
// first byte as Init recorded (a copied or moved spec points into the old
// block, or records another distance; the other kind's pointers are null).
// The kernel sizes and the divisor are what the Init accepted.
template <class Form>
bool specFits(const SeparableFilterSpec* pSpec) {
    using namespace sepspec;
    constexpr bool intTaps = Form::kTapKind == kInt16Taps;
    if (loadElementAt<int32_t>(pSpec, kTapKind) != Form::kTapKind) return false;
    const int32_t kw = loadElementAt<int32_t>(pSpec, kKernelWidth), kh = loadElementAt<int32_t>(pSpec, kKernelHeight);
    if (kw <= 0 || kh <= 0) return false;
    if (intTaps && loadElementAt<int32_t>(pSpec, kDivisor) == 0) return false;
    const auto at = [&](std::size_t offset) {
        return reinterpret_cast<std::uintptr_t>(loadElementAt<const void*>(pSpec, offset));
    };
    const uint8_t* taps8 = tapDataOf(pSpec);
    if (loadElementAt<int32_t>(pSpec, kTapOffset) != taps8 - reinterpret_cast<const uint8_t*>(pSpec)) return false;
    const std::uintptr_t taps = reinterpret_cast<std::uintptr_t>(taps8);
    return at(intTaps ? kRowTaps16s : kRowTaps32f) == taps &&
           at(intTaps ? kColumnTaps16s : kColumnTaps32f) == taps + std::uintptr_t(kw) * Form::kTapBytes;
}

template <class Form>
StatusCode filterSeparable(const typename Form::Src* pSrc, int64_t srcStep, typename Form::Dst* pDst,
                           int64_t dstStep, ImageSizeL roi, int border, typename Form::Value value,
                           const SeparableFilterSpec* pSpec, uint8_t* pBuffer) {
    using Src = typename Form::Src;
    using Dst = typename Form::Dst;
    // The call runs with the denormal-operand exception masked. A caller who
    // had it unmasked gets the word back exactly; a caller who had it masked
    // keeps the flags the call raised.
    const uint32_t caller = getMxcsr();
    const MxcsrGuard fp(KeptFlags{(caller & kMxcsrMaskDenormal) != 0 ? kMxcsrFlagsAll : 0u},
                        caller | kMxcsrMaskDenormal);
    if (pSrc == nullptr || pDst == nullptr || pBuffer == nullptr || pSpec == nullptr) return StatusNullPointer;
    if (roi.height <= 0 || roi.width <= 0) return StatusBadSize;
    if constexpr (Form::kChannels > 1)
        if (value == nullptr) return StatusNullPointer;
    // Row bytes in 128 bits: no width can wrap them.
    const __int128 pixels = __int128(roi.width) * Form::kChannels;
    if (srcStep < pixels * __int128(sizeof(Src))) return StatusBadStep;
    if (dstStep < pixels * __int128(sizeof(Dst))) return StatusBadStep;
    if (sizeof(Src) > 1 && srcStep % int64_t(sizeof(Src)) != 0) return StatusMisalignedStep;
    if (sizeof(Dst) > 1 && dstStep % int64_t(sizeof(Dst)) != 0) return StatusMisalignedStep;
    if (const StatusCode s = checkBorder(border); s != StatusOk) return s;
    if (!specFits<Form>(pSpec)) return StatusBadSpec;
    return Form::run(pSrc, srcStep, pDst, dstStep, &roi, border, value, pSpec, pBuffer);
}

// The 32-bit forms: sizes and steps widened, then the _L form's entry.
template <class Form>
StatusCode filterSeparable32(const typename Form::Src* pSrc, int srcStep, typename Form::Dst* pDst, int dstStep,
                             ImageSize roi, int border, typename Form::Value value, const SeparableFilterSpec* pSpec,
                             uint8_t* pBuffer) {
    return filterSeparable<Form>(pSrc, srcStep, pDst, dstStep, ImageSizeL{roi.width, roi.height}, border, value,
                                 pSpec, pBuffer);
}

}  // namespace
}  // namespace kbr

#define KBR_SEPARABLE_EXPORT(NAME, FORM)                                                                          \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Src* pSrc, int srcStep, kbr::FORM::Dst* pDst, int dstStep,  \
                                     ImageSize roiSize, BorderWord border, kbr::FORM::Value value,                \
                                     const SeparableFilterSpec* pSpec, uint8_t* pBuffer) {                        \
        return kbr::filterSeparable32<kbr::FORM>(pSrc, srcStep, pDst, dstStep, roiSize, border, value, pSpec,     \
                                                 pBuffer);                                                        \
    }
#define KBR_SEPARABLE_EXPORT_L(NAME, FORM)                                                                        \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Src* pSrc, int64_t srcStep, kbr::FORM::Dst* pDst,           \
                                     int64_t dstStep, ImageSizeL roiSize, BorderWord border,                      \
                                     kbr::FORM::Value value, const SeparableFilterSpec* pSpec, uint8_t* pBuffer) { \
        return kbr::filterSeparable<kbr::FORM>(pSrc, srcStep, pDst, dstStep, roiSize, border, value, pSpec,       \
                                               pBuffer);                                                          \
    }

KBR_SEPARABLE_EXPORT(kbriFilterSeparable_16s_C1R, Sep16sC1)
KBR_SEPARABLE_EXPORT_L(kbriFilterSeparable_16s_C1R_L, Sep16sC1)
KBR_SEPARABLE_EXPORT(kbriFilterSeparable_16s_C3R, Sep16sC3)
KBR_SEPARABLE_EXPORT_L(kbriFilterSeparable_16s_C3R_L, Sep16sC3)
KBR_SEPARABLE_EXPORT(kbriFilterSeparable_16s_C4R, Sep16sC4)
KBR_SEPARABLE_EXPORT_L(kbriFilterSeparable_16s_C4R_L, Sep16sC4)
KBR_SEPARABLE_EXPORT(kbriFilterSeparable_16u_C1R, Sep16uC1)
KBR_SEPARABLE_EXPORT_L(kbriFilterSeparable_16u_C1R_L, Sep16uC1)
KBR_SEPARABLE_EXPORT(kbriFilterSeparable_16u_C3R, Sep16uC3)
KBR_SEPARABLE_EXPORT_L(kbriFilterSeparable_16u_C3R_L, Sep16uC3)
KBR_SEPARABLE_EXPORT(kbriFilterSeparable_16u_C4R, Sep16uC4)
KBR_SEPARABLE_EXPORT_L(kbriFilterSeparable_16u_C4R_L, Sep16uC4)
KBR_SEPARABLE_EXPORT(kbriFilterSeparable_32f_C1R, Sep32fC1)
KBR_SEPARABLE_EXPORT_L(kbriFilterSeparable_32f_C1R_L, Sep32fC1)
KBR_SEPARABLE_EXPORT(kbriFilterSeparable_32f_C3R, Sep32fC3)
KBR_SEPARABLE_EXPORT_L(kbriFilterSeparable_32f_C3R_L, Sep32fC3)
KBR_SEPARABLE_EXPORT(kbriFilterSeparable_32f_C4R, Sep32fC4)
KBR_SEPARABLE_EXPORT_L(kbriFilterSeparable_32f_C4R_L, Sep32fC4)
KBR_SEPARABLE_EXPORT(kbriFilterSeparable_8u16s_C1R, Sep8u16sC1)
KBR_SEPARABLE_EXPORT_L(kbriFilterSeparable_8u16s_C1R_L, Sep8u16sC1)
KBR_SEPARABLE_EXPORT(kbriFilterSeparable_8u16s_C3R, Sep8u16sC3)
KBR_SEPARABLE_EXPORT_L(kbriFilterSeparable_8u16s_C3R_L, Sep8u16sC3)
KBR_SEPARABLE_EXPORT(kbriFilterSeparable_8u16s_C4R, Sep8u16sC4)
KBR_SEPARABLE_EXPORT_L(kbriFilterSeparable_8u16s_C4R_L, Sep8u16sC4)
KBR_SEPARABLE_EXPORT(kbriFilterSeparable_8u_C1R, Sep8uC1)
KBR_SEPARABLE_EXPORT_L(kbriFilterSeparable_8u_C1R_L, Sep8uC1)
KBR_SEPARABLE_EXPORT(kbriFilterSeparable_8u_C3R, Sep8uC3)
KBR_SEPARABLE_EXPORT_L(kbriFilterSeparable_8u_C3R_L, Sep8uC3)
KBR_SEPARABLE_EXPORT(kbriFilterSeparable_8u_C4R, Sep8uC4)
KBR_SEPARABLE_EXPORT_L(kbriFilterSeparable_8u_C4R_L, Sep8uC4)

#undef KBR_SEPARABLE_EXPORT
#undef KBR_SEPARABLE_EXPORT_L
