// The exported row filter pipeline: one traits record per form, one generic
// entry that checks the arguments in the form's order, and one generic row
// dispatcher that picks the 3-tap, 5-tap or general pass. (The pattern is
// written out at the top of column_pipeline.cpp.)
#include <climits>
#include <type_traits>

#include "core/align.h"
#include "core/border_word.h"
#include "core/export.h"
#include "filter/pipeline/row_kernels.h"
#include "kbrcv/pipeline.h"

namespace kbr {
namespace {

// Where a form checks its divisor among the last checks.
enum class DivisorCheck {
    BeforeBorder,  // divisor, then border word
    AfterBorder,   // border word, then divisor
    None,          // no divisor (32f)
};

// Work-buffer bytes: perTap * kernelSize + fixed. The 32f sizes include the
// slack of aligning the buffer start to 32 bytes.
struct RowBufferBytes {
    // Bytes per kernel tap, and bytes independent of the kernel length; the size never depends on
    // the roi.
    int64_t perTap, fixed;
    // Row16sC1 with five taps needs 48 * 5 + 112 = 352 bytes, and RowLow16sC3 with five taps needs
    // 208 * 5 + 96 = 1136.
    constexpr int64_t operator()(int64_t kernelSize) const { return perTap * kernelSize + fixed; }
};

// One form of the row pipeline.
//   Src, Dst, Tap      element types of source rows, destination rows, kernel
//   channels           1 or 3; the border value is a pointer for 3
//   stepShift          source step in bytes >> stepShift = what the passes take
//   bufferAlign        the dispatcher moves pBuffer up to this boundary
//   divisorCheck       order of the divisor check; positiveDivisor refuses < 0
//   pass3/5/N          the row passes by kernel length
//   bufferLast         the passes take (..., ppDst, roiSize, ..., pBuffer)
//                      instead of (..., ppDst, pBuffer, roiSize, ...)
//   buffer             the work-buffer size
template <class S, class D, class K, int Ch>
struct RowFormBase {
    using Src = S;
    using Dst = D;
    using Tap = K;
    using Value = std::conditional_t<Ch == 1, S, const S*>;
    static constexpr int channels = Ch;
    // Turns the byte step into elements by a shift: a 2048-byte int16 step becomes 1024 elements,
    // while a uint8 step stays in bytes. The shift drops any remainder, which rowPipeline refuses
    // beforehand with StatusMisalignedStep.
    static constexpr int stepShift = sizeof(S) == 4 ? 2 : sizeof(S) == 2 ? 1 : 0;
    // A value of 1 leaves pBuffer where the caller put it.
    static constexpr std::size_t bufferAlign = 1;
    static constexpr DivisorCheck divisorCheck = DivisorCheck::BeforeBorder;
    // Only the 16u forms set positiveDivisor.
    static constexpr bool positiveDivisor = false;
    // Only Row8u16sC1 sets this flag, so its dispatcher refuses a zero divisor even when called
    // directly, without rowPipeline's checks.
    static constexpr bool dispatchRefusesZeroDivisor = false;
    // Only the 16u forms set this, because their passes take the buffer as the last argument.
    static constexpr bool bufferLast = false;
    // What the forms without a divisor argument (32f) pass for it.
    static constexpr int kNoDivisor = 1;
};

struct Row16sC1 : RowFormBase<int16_t, int16_t, int16_t, 1> {
    static constexpr auto pass3 = rowPipeline3_16s_C1R;
    static constexpr auto pass5 = rowPipeline5_16s_C1R;
    static constexpr auto passN = rowPipelineN_16s_C1R;
    static constexpr RowBufferBytes buffer{48, 112};
};
struct Row16sC3 : RowFormBase<int16_t, int16_t, int16_t, 3> {
    // The three-channel 16s form checks its border word before its divisor. A bad border with
    // divisor 0 therefore returns StatusBadBorder here, where the one-channel form returns
    // StatusBadArgument.
    static constexpr DivisorCheck divisorCheck = DivisorCheck::AfterBorder;
    static constexpr auto pass3 = rowPipeline3_16s_C3R;
    static constexpr auto pass5 = rowPipeline5_16s_C3R;
    static constexpr auto passN = rowPipelineN_16s_C3R;
    static constexpr RowBufferBytes buffer{40, 96};
};
struct Row16uC1 : RowFormBase<uint16_t, uint16_t, uint16_t, 1> {
    // Through rowPipeline, the 16u passes receive only positive divisors.
    static constexpr bool positiveDivisor = true;
    static constexpr bool bufferLast = true;
    static constexpr auto pass3 = rowPipeline3_16u_C1R;
    static constexpr auto pass5 = rowPipeline5_16u_C1R;
    static constexpr auto passN = rowPipelineN_16u_C1R;
    static constexpr RowBufferBytes buffer{48, 80};
};
struct Row16uC3 : RowFormBase<uint16_t, uint16_t, uint16_t, 3> {
    static constexpr bool positiveDivisor = true;
    static constexpr bool bufferLast = true;
    static constexpr auto pass3 = rowPipeline3_16u_C3R;
    static constexpr auto pass5 = rowPipeline5_16u_C3R;
    static constexpr auto passN = rowPipelineN_16u_C3R;
    static constexpr RowBufferBytes buffer{112, 80};
};
struct Row32fC1 : RowFormBase<float, float, float, 1> {
    // The 32f passes get pBuffer moved up to a 32-byte boundary.
    static constexpr std::size_t bufferAlign = 32;
    // For 32f no divisor is checked, and none is passed on to the passes.
    static constexpr DivisorCheck divisorCheck = DivisorCheck::None;
    static constexpr auto pass3 = rowPipeline3_32f_C1R;
    static constexpr auto pass5 = rowPipeline5_32f_C1R;
    static constexpr auto passN = rowPipelineN_32f_C1R;
    static constexpr RowBufferBytes buffer{128, 96};
};
struct Row32fC3 : RowFormBase<float, float, float, 3> {
    static constexpr std::size_t bufferAlign = 32;
    static constexpr DivisorCheck divisorCheck = DivisorCheck::None;
    static constexpr auto pass3 = rowPipeline3_32f_C3R;
    static constexpr auto pass5 = rowPipeline5_32f_C3R;
    static constexpr auto passN = rowPipelineN_32f_C3R;
    static constexpr RowBufferBytes buffer{192, 64};
};
// The one-channel 8u16s dispatcher refuses a zero divisor itself, so the
// exported form checks the divisor after the border word.
struct Row8u16sC1 : RowFormBase<uint8_t, int16_t, int16_t, 1> {
    static constexpr DivisorCheck divisorCheck = DivisorCheck::AfterBorder;
    static constexpr bool dispatchRefusesZeroDivisor = true;
    static constexpr auto pass3 = rowPipeline3_8u16s_C1R;
    static constexpr auto pass5 = rowPipeline5_8u16s_C1R;
    static constexpr auto passN = rowPipelineN_8u16s_C1R;
    static constexpr RowBufferBytes buffer{36, 144};
};
struct Row8u16sC3 : RowFormBase<uint8_t, int16_t, int16_t, 3> {
    static constexpr auto pass3 = rowPipeline3_8u16s_C3R;
    static constexpr auto pass5 = rowPipeline5_8u16s_C3R;
    static constexpr auto passN = rowPipelineN_8u16s_C3R;
    static constexpr RowBufferBytes buffer{60, 144};
};
// The low-precision forms share the 16s forms' element types and check order, but they call the
// integer-only Low passes and have their own buffer sizes.
struct RowLow16sC1 : RowFormBase<int16_t, int16_t, int16_t, 1> {
    static constexpr auto pass3 = rowPipeline3_Low_16s_C1R;
    static constexpr auto pass5 = rowPipeline5_Low_16s_C1R;
    static constexpr auto passN = rowPipelineN_Low_16s_C1R;
    static constexpr RowBufferBytes buffer{24, 96};
};
struct RowLow16sC3 : RowFormBase<int16_t, int16_t, int16_t, 3> {
    static constexpr auto pass3 = rowPipeline3_Low_16s_C3R;
    static constexpr auto pass5 = rowPipeline5_Low_16s_C3R;
    static constexpr auto passN = rowPipelineN_Low_16s_C3R;
    static constexpr RowBufferBytes buffer{208, 96};
};

// The passes take a one-channel border value as int (float for 32f) and a
// three-channel one as the pointer.
template <class V>
inline auto passValue(V v) {
    // A one-channel uint8 or int16 border value widens to int, while float values and
    // three-channel pointers pass unchanged.
    if constexpr (std::is_integral_v<V>) return int(v);
    else return v;
}

// Picks the pass by kernel length and calls it; checks nothing but what the
// form's dispatcher is specified to refuse.
template <class Form>
StatusCode rowDispatch(const typename Form::Src* pSrc, int srcStep, typename Form::Dst* const* ppDst, ImageSize roi,
                       const typename Form::Tap* pKernel, int kernelSize, int xAnchor, int borderType,
                       typename Form::Value borderValue, int divisor, uint8_t* pBuffer) {
    // Only Row8u16sC1 refuses anything here; every other argument reaches the pass as given.
    if (Form::dispatchRefusesZeroDivisor && divisor == 0) return StatusBadArgument;
    // srcStep is given in bytes, but the passes take elements.
    const int step = srcStep >> Form::stepShift;
    // For the 32f forms the buffer moves up to 32 bytes; for the others pBuffer passes as it is.
    void* buf = Form::bufferAlign > 1 ? alignUp<void>(pBuffer, 0, Form::bufferAlign) : static_cast<void*>(pBuffer);
    const auto v = passValue(borderValue);
    // Calls a pass in its form's argument order: buffer last for 16u, no divisor for 32f, and
    // buffer after ppDst otherwise. length is empty for the 3- and 5-tap passes and holds
    // kernelSize for the general pass, whose signature adds it after pKernel.
    auto run = [&](auto pass, auto... length) -> StatusCode {
        if constexpr (Form::bufferLast)
            return pass(pSrc, step, ppDst, roi, pKernel, length..., xAnchor, borderType, v, divisor, buf);
        else if constexpr (Form::divisorCheck == DivisorCheck::None)
            return pass(pSrc, step, ppDst, buf, roi, pKernel, length..., xAnchor, borderType, v);
        else
            return pass(pSrc, step, ppDst, buf, roi, pKernel, length..., xAnchor, borderType, v, divisor);
    };
    if (kernelSize == 3) return run(Form::pass3);
    if (kernelSize == 5) return run(Form::pass5);
    // Every other length, such as 1, 2, 4 or 7, goes to the general pass.
    return run(Form::passN, kernelSize);
}

// Returns StatusBadBorder for any word that isFilterBorderWord rejects.
StatusCode checkBorder(int borderType) { return isFilterBorderWord(borderType) ? StatusOk : StatusBadBorder; }

template <class Form>
StatusCode checkDivisor(int divisor) {
    // Zero is refused for every form, and a negative divisor only where positiveDivisor is set. So
    // -2 passes for 16s but gives StatusBadArgument for 16u.
    return divisor == 0 || (Form::positiveDivisor && divisor < 0) ? StatusBadArgument : StatusOk;
}

// The exported filter: the checks every form shares, the form's last two
// checks in its order, then the dispatcher.
template <class Form>
StatusCode rowPipeline(const typename Form::Src* pSrc, int srcStep, typename Form::Dst* const* ppDst, ImageSize roi,
                       const typename Form::Tap* pKernel, int kernelSize, int xAnchor, int borderType,
                       typename Form::Value borderValue, int divisor, uint8_t* pBuffer) {
    using Src = typename Form::Src;
    // The checks run in a fixed order and the first failure is the one reported: pointers, sizes,
    // destination rows, the three-channel border value, kernel length, anchor, step and step
    // alignment, and last the form's divisor and border checks.
    if (pSrc == nullptr || ppDst == nullptr || pKernel == nullptr || pBuffer == nullptr) return StatusNullPointer;
    if (roi.height <= 0 || roi.width <= 0) return StatusBadSize;
    // Every destination row is checked before any row is filtered, so a null row leaves all rows
    // unwritten. roi.height is already known to be positive when this loop reads ppDst.
    for (int i = 0; i < roi.height; ++i)
        if (ppDst[i] == nullptr) return StatusNullPointer;
    if constexpr (Form::channels == 3)
        if (borderValue == nullptr) return StatusNullPointer;
    if (kernelSize <= 0) return StatusBadSize;
    // The anchor indexes the kernel, so a 5-tap kernel allows anchors 0 to 4.
    if (xAnchor < 0 || xAnchor >= kernelSize) return StatusBadAnchor;
    // Widening to int64 keeps a large width from overflowing. Width 1000 of three-channel int16
    // needs a step of at least 6000 bytes, and 5999 gives StatusBadStep.
    if (int64_t(srcStep) < int64_t(roi.width) * Form::channels * int64_t(sizeof(Src))) return StatusBadStep;
    // A step that is not a whole number of elements gives StatusMisalignedStep; this is checked
    // only after the step is known to be long enough.
    if (srcStep % int(sizeof(Src)) != 0) return StatusMisalignedStep;
    StatusCode s = StatusOk;
    // The form's divisorCheck decides which of the last two failures is reported when both fail.
    switch (Form::divisorCheck) {
        case DivisorCheck::BeforeBorder:
            if ((s = checkDivisor<Form>(divisor)) == StatusOk) s = checkBorder(borderType);
            break;
        case DivisorCheck::AfterBorder:
            if ((s = checkBorder(borderType)) == StatusOk) s = checkDivisor<Form>(divisor);
            break;
        case DivisorCheck::None: s = checkBorder(borderType); break;
    }
    if (s != StatusOk) return s;
    return rowDispatch<Form>(pSrc, srcStep, ppDst, roi, pKernel, kernelSize, xAnchor, borderType, borderValue,
                             divisor, pBuffer);
}

// The forms without a divisor.
template <class Form>
StatusCode rowPipelineNoDivisor(const typename Form::Src* pSrc, int srcStep, typename Form::Dst* const* ppDst,
                                ImageSize roi, const typename Form::Tap* pKernel, int kernelSize, int xAnchor,
                                int borderType, typename Form::Value borderValue, uint8_t* pBuffer) {
    // The 32f forms pass kNoDivisor. Their DivisorCheck::None never checks it, and rowDispatch
    // does not pass it on.
    return rowPipeline<Form>(pSrc, srcStep, ppDst, roi, pKernel, kernelSize, xAnchor, borderType, borderValue,
                             Form::kNoDivisor, pBuffer);
}

// The size query; a size beyond the int output is refused rather than wrapped.
template <class Form>
StatusCode rowBufferSize(ImageSize roi, int kernelSize, int* pBufferSize) {
    // roi must be positive, even though the size depends only on kernelSize.
    if (pBufferSize == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0 || kernelSize <= 0) return StatusBadSize;
    // The product is taken in 64 bits. Row32fC3 fits with 11184810 taps (2147483584 bytes), while
    // 11184811 taps gives StatusSizeTooLarge.
    const int64_t size = Form::buffer(kernelSize);
    if (size > INT_MAX) return StatusSizeTooLarge;
    *pBufferSize = int(size);
    return StatusOk;
}

}  // namespace

// The internal size query checks nothing: any kernelSize, zero and negative included, goes through
// the form's formula in 64 bits.
int64_t rowPipelineBufferSize(RowPipelineForm form, int64_t kernelSize) {
    switch (form) {
        case RowPipelineForm::S16C1: return Row16sC1::buffer(kernelSize);
        case RowPipelineForm::S16C3: return Row16sC3::buffer(kernelSize);
        case RowPipelineForm::U16C1: return Row16uC1::buffer(kernelSize);
        case RowPipelineForm::U16C3: return Row16uC3::buffer(kernelSize);
        case RowPipelineForm::F32C1: return Row32fC1::buffer(kernelSize);
        case RowPipelineForm::F32C3: return Row32fC3::buffer(kernelSize);
        case RowPipelineForm::U8S16C1: return Row8u16sC1::buffer(kernelSize);
        case RowPipelineForm::U8S16C3: return Row8u16sC3::buffer(kernelSize);
        case RowPipelineForm::Low16sC1: return RowLow16sC1::buffer(kernelSize);
        case RowPipelineForm::Low16sC3: return RowLow16sC3::buffer(kernelSize);
    }
    // A form value outside the ten listed cases yields 0.
    return 0;
}

// ---------------------------------------------------------------------------
// Row dispatchers, for the filters of other areas that run the row stage
// ---------------------------------------------------------------------------
#define KBR_ROW_DISPATCH(NAME, FORM)                                                                               \
    StatusCode NAME(const FORM::Src* pSrc, int srcStep, FORM::Dst* const* ppDst, ImageSize roiSize,                \
                    const FORM::Tap* pKernel, int kernelSize, int xAnchor, int borderType, FORM::Value borderValue, \
                    int divisor, uint8_t* pBuffer) {                                                               \
        return rowDispatch<FORM>(pSrc, srcStep, ppDst, roiSize, pKernel, kernelSize, xAnchor, borderType,          \
                                 borderValue, divisor, pBuffer);                                                   \
    }
// These dispatchers go straight to rowDispatch, without rowPipeline's pointer, size, anchor, step,
// border and divisor checks. Only the one-channel 8u16s dispatcher refuses a zero divisor.
KBR_ROW_DISPATCH(rowPipelineDispatch_16s_C1R, Row16sC1)
KBR_ROW_DISPATCH(rowPipelineDispatch_16s_C3R, Row16sC3)
KBR_ROW_DISPATCH(rowPipelineDispatch_16u_C1R, Row16uC1)
KBR_ROW_DISPATCH(rowPipelineDispatch_16u_C3R, Row16uC3)
KBR_ROW_DISPATCH(rowPipelineDispatch_8u16s_C1R, Row8u16sC1)
KBR_ROW_DISPATCH(rowPipelineDispatch_8u16s_C3R, Row8u16sC3)
#undef KBR_ROW_DISPATCH

// The 32f dispatchers take no divisor.
StatusCode rowPipelineDispatch_32f_C1R(const float* pSrc, int srcStep, float* const* ppDst, ImageSize roiSize,
                                       const float* pKernel, int kernelSize, int xAnchor, int borderType,
                                       float borderValue, uint8_t* pBuffer) {
    // kNoDivisor fills the divisor slot of rowDispatch, and the 32f passes never receive it.
    return rowDispatch<Row32fC1>(pSrc, srcStep, ppDst, roiSize, pKernel, kernelSize, xAnchor, borderType, borderValue,
                                 Row32fC1::kNoDivisor, pBuffer);
}
StatusCode rowPipelineDispatch_32f_C3R(const float* pSrc, int srcStep, float* const* ppDst, ImageSize roiSize,
                                       const float* pKernel, int kernelSize, int xAnchor, int borderType,
                                       const float* pBorderValue, uint8_t* pBuffer) {
    return rowDispatch<Row32fC3>(pSrc, srcStep, ppDst, roiSize, pKernel, kernelSize, xAnchor, borderType,
                                 pBorderValue, Row32fC3::kNoDivisor, pBuffer);
}

}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------
#define KBR_ROW_BUFFER_SIZE_EXPORT(NAME, FORM)                                              \
    KBR_API StatusCode KBR_CALL NAME(ImageSize roiSize, int kernelSize, int* pBufferSize) { \
        return kbr::rowBufferSize<kbr::FORM>(roiSize, kernelSize, pBufferSize);             \
    }
// The exported size query and the filter of one form read the same form record, so the size a
// caller allocates is the one computed for the passes that the filter calls.
KBR_ROW_BUFFER_SIZE_EXPORT(kbriFilterRowBorderPipelineGetBufferSize_16s_C1R, Row16sC1)
KBR_ROW_BUFFER_SIZE_EXPORT(kbriFilterRowBorderPipelineGetBufferSize_16s_C3R, Row16sC3)
KBR_ROW_BUFFER_SIZE_EXPORT(kbriFilterRowBorderPipelineGetBufferSize_16u_C1R, Row16uC1)
KBR_ROW_BUFFER_SIZE_EXPORT(kbriFilterRowBorderPipelineGetBufferSize_16u_C3R, Row16uC3)
KBR_ROW_BUFFER_SIZE_EXPORT(kbriFilterRowBorderPipelineGetBufferSize_32f_C1R, Row32fC1)
KBR_ROW_BUFFER_SIZE_EXPORT(kbriFilterRowBorderPipelineGetBufferSize_32f_C3R, Row32fC3)
KBR_ROW_BUFFER_SIZE_EXPORT(kbriFilterRowBorderPipelineGetBufferSize_8u16s_C1R, Row8u16sC1)
KBR_ROW_BUFFER_SIZE_EXPORT(kbriFilterRowBorderPipelineGetBufferSize_8u16s_C3R, Row8u16sC3)
KBR_ROW_BUFFER_SIZE_EXPORT(kbriFilterRowBorderPipelineGetBufferSize_Low_16s_C1R, RowLow16sC1)
KBR_ROW_BUFFER_SIZE_EXPORT(kbriFilterRowBorderPipelineGetBufferSize_Low_16s_C3R, RowLow16sC3)
#undef KBR_ROW_BUFFER_SIZE_EXPORT

#define KBR_ROW_PIPELINE_EXPORT(NAME, FORM)                                                                       \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Src* pSrc, int srcStep, kbr::FORM::Dst* const* ppDst,       \
                                     ImageSize roiSize, const kbr::FORM::Tap* pKernel, int kernelSize,            \
                                     int xAnchor, BorderWord borderType, kbr::FORM::Value borderValue,            \
                                     int divisor, uint8_t* pBuffer) {                                             \
        return kbr::rowPipeline<kbr::FORM>(pSrc, srcStep, ppDst, roiSize, pKernel, kernelSize, xAnchor,           \
                                           borderType, borderValue, divisor, pBuffer);                            \
    }
KBR_ROW_PIPELINE_EXPORT(kbriFilterRowBorderPipeline_16s_C1R, Row16sC1)
KBR_ROW_PIPELINE_EXPORT(kbriFilterRowBorderPipeline_16s_C3R, Row16sC3)
KBR_ROW_PIPELINE_EXPORT(kbriFilterRowBorderPipeline_16u_C1R, Row16uC1)
KBR_ROW_PIPELINE_EXPORT(kbriFilterRowBorderPipeline_16u_C3R, Row16uC3)
KBR_ROW_PIPELINE_EXPORT(kbriFilterRowBorderPipeline_8u16s_C1R, Row8u16sC1)
KBR_ROW_PIPELINE_EXPORT(kbriFilterRowBorderPipeline_8u16s_C3R, Row8u16sC3)
KBR_ROW_PIPELINE_EXPORT(kbriFilterRowBorderPipeline_Low_16s_C1R, RowLow16sC1)
KBR_ROW_PIPELINE_EXPORT(kbriFilterRowBorderPipeline_Low_16s_C3R, RowLow16sC3)
#undef KBR_ROW_PIPELINE_EXPORT

// The 32f forms have no divisor.
#define KBR_ROW_PIPELINE_EXPORT_NO_DIVISOR(NAME, FORM)                                                              \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Src* pSrc, int srcStep, kbr::FORM::Dst* const* ppDst,         \
                                     ImageSize roiSize, const kbr::FORM::Tap* pKernel, int kernelSize, int xAnchor, \
                                     BorderWord borderType, kbr::FORM::Value borderValue, uint8_t* pBuffer) {       \
        return kbr::rowPipelineNoDivisor<kbr::FORM>(pSrc, srcStep, ppDst, roiSize, pKernel, kernelSize, xAnchor,    \
                                                    borderType, borderValue, pBuffer);                              \
    }
KBR_ROW_PIPELINE_EXPORT_NO_DIVISOR(kbriFilterRowBorderPipeline_32f_C1R, Row32fC1)
KBR_ROW_PIPELINE_EXPORT_NO_DIVISOR(kbriFilterRowBorderPipeline_32f_C3R, Row32fC3)
#undef KBR_ROW_PIPELINE_EXPORT_NO_DIVISOR
