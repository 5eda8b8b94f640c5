// The exported row filter pipeline: argument checks, the row dispatchers that
// pick a 3-tap, 5-tap or general pass, and the work-buffer sizes.
#include <climits>
#include <type_traits>

#include "core/export.h"
#include "filter/pipeline/row_pass.h"

namespace kbr {

int64_t rowPipelineBufferSize(RowPipelineForm form, int64_t k) {
    // {per tap, fixed} bytes; the 32f sizes include the slack of aligning the
    // buffer start to 32 bytes.
    static constexpr int64_t kSizes[][2] = {
        {48, 112}, {40, 96}, {48, 80}, {112, 80}, {128, 96}, {192, 64}, {36, 144}, {60, 144}, {24, 96}, {208, 96},
    };
    const auto& s = kSizes[int(form)];
    return s[0] * k + s[1];
}

namespace {

// Argument checks shared by the ten forms, up to the step checks; the
// divisor and border checks follow in the order of each form.
template <class Src, class Dst>
StatusCode checkRowArgs(const Src* pSrc, int srcStep, Dst* const* ppDst, ImageSize roi, const void* pKernel,
                        int kernelSize, int xAnchor, const void* pBuffer, int channels, const void* pBorderValue,
                        bool stepMultiple) {
    if (pSrc == nullptr || ppDst == nullptr || pKernel == nullptr || pBuffer == nullptr) return StatusNullPointer;
    if (roi.height <= 0 || roi.width <= 0) return StatusBadSize;
    for (int i = 0; i < roi.height; ++i)
        if (ppDst[i] == nullptr) return StatusNullPointer;
    if (channels == 3 && pBorderValue == nullptr) return StatusNullPointer;
    if (kernelSize <= 0) return StatusBadSize;
    if (xAnchor < 0 || xAnchor >= kernelSize) return StatusBadAnchor;
    if (int64_t(srcStep) < int64_t(roi.width) * channels * int64_t(sizeof(Src))) return StatusBadStep;
    if (stepMultiple && srcStep % int(sizeof(Src)) != 0) return StatusMisalignedStep;
    return StatusOk;
}

StatusCode checkBorder(int borderType) {
    if (unsigned(borderType) > 0xFFu) return StatusBadBorder;
    if (borderType == BorderReadAll) return StatusOk;
    const int kind = borderType & 0xF;
    return kind == BorderRepeatEdge || kind == BorderReflect || kind == BorderFixedValue ? StatusOk : StatusBadBorder;
}

StatusCode checkDivisor(int divisor, bool positive) {
    return divisor == 0 || (positive && divisor < 0) ? StatusBadArgument : StatusOk;
}

enum class Order { DivisorFirst, BorderFirst, BorderOnly };

StatusCode checkLast(Order order, int divisor, bool positive, int borderType) {
    StatusCode s = StatusOk;
    switch (order) {
        case Order::DivisorFirst:
            if ((s = checkDivisor(divisor, positive)) != StatusOk) return s;
            return checkBorder(borderType);
        case Order::BorderFirst:
            if ((s = checkBorder(borderType)) != StatusOk) return s;
            return checkDivisor(divisor, positive);
        default: return checkBorder(borderType);
    }
}

template <class F3, class F5, class FN>
StatusCode byLength(int kernelSize, F3&& f3, F5&& f5, FN&& fn) {
    return kernelSize == 3 ? f3() : kernelSize == 5 ? f5() : fn();
}

StatusCode bufferSize(RowPipelineForm form, ImageSize roi, int kernelSize, int* pBufferSize) {
    if (pBufferSize == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0 || kernelSize <= 0) return StatusBadSize;
    const int64_t size = rowPipelineBufferSize(form, kernelSize);
    if (size > INT_MAX) return StatusSizeTooLarge;
    *pBufferSize = int(size);
    return StatusOk;
}

}  // namespace

// ---------------------------------------------------------------------------
// Row dispatchers
// ---------------------------------------------------------------------------
StatusCode rowPipelineDispatch_16s_C1R(const int16_t* pSrc, int srcStep, int16_t* const* ppDst, ImageSize roi,
                                       const int16_t* pKernel, int k, int xAnchor, int borderType, int16_t borderValue,
                                       int divisor, uint8_t* pBuffer) {
    const int step = srcStep >> 1;
    const int v = borderValue;
    return byLength(
        k, [&] { return rowPipeline3_16s_C1R(pSrc, step, ppDst, pBuffer, roi, pKernel, xAnchor, borderType, v, divisor); },
        [&] { return rowPipeline5_16s_C1R(pSrc, step, ppDst, pBuffer, roi, pKernel, xAnchor, borderType, v, divisor); },
        [&] {
            return rowPipelineN_16s_C1R(pSrc, step, ppDst, pBuffer, roi, pKernel, k, xAnchor, borderType, v, divisor);
        });
}

StatusCode rowPipelineDispatch_16s_C3R(const int16_t* pSrc, int srcStep, int16_t* const* ppDst, ImageSize roi,
                                       const int16_t* pKernel, int k, int xAnchor, int borderType,
                                       const int16_t* pBorderValue, int divisor, uint8_t* pBuffer) {
    const int step = srcStep >> 1;
    const int16_t* v = pBorderValue;
    return byLength(
        k, [&] { return rowPipeline3_16s_C3R(pSrc, step, ppDst, pBuffer, roi, pKernel, xAnchor, borderType, v, divisor); },
        [&] { return rowPipeline5_16s_C3R(pSrc, step, ppDst, pBuffer, roi, pKernel, xAnchor, borderType, v, divisor); },
        [&] {
            return rowPipelineN_16s_C3R(pSrc, step, ppDst, pBuffer, roi, pKernel, k, xAnchor, borderType, v, divisor);
        });
}

StatusCode rowPipelineDispatch_16u_C1R(const uint16_t* pSrc, int srcStep, uint16_t* const* ppDst, ImageSize roi,
                                       const uint16_t* pKernel, int k, int xAnchor, int borderType,
                                       uint16_t borderValue, int divisor, uint8_t* pBuffer) {
    const int step = srcStep >> 1;
    const int v = borderValue;
    return byLength(
        k, [&] { return rowPipeline3_16u_C1R(pSrc, step, ppDst, roi, pKernel, xAnchor, borderType, v, divisor, pBuffer); },
        [&] { return rowPipeline5_16u_C1R(pSrc, step, ppDst, roi, pKernel, xAnchor, borderType, v, divisor, pBuffer); },
        [&] {
            return rowPipelineN_16u_C1R(pSrc, step, ppDst, roi, pKernel, k, xAnchor, borderType, v, divisor, pBuffer);
        });
}

StatusCode rowPipelineDispatch_16u_C3R(const uint16_t* pSrc, int srcStep, uint16_t* const* ppDst, ImageSize roi,
                                       const uint16_t* pKernel, int k, int xAnchor, int borderType,
                                       const uint16_t* pBorderValue, int divisor, uint8_t* pBuffer) {
    const int step = srcStep >> 1;
    const uint16_t* v = pBorderValue;
    return byLength(
        k, [&] { return rowPipeline3_16u_C3R(pSrc, step, ppDst, roi, pKernel, xAnchor, borderType, v, divisor, pBuffer); },
        [&] { return rowPipeline5_16u_C3R(pSrc, step, ppDst, roi, pKernel, xAnchor, borderType, v, divisor, pBuffer); },
        [&] {
            return rowPipelineN_16u_C3R(pSrc, step, ppDst, roi, pKernel, k, xAnchor, borderType, v, divisor, pBuffer);
        });
}

StatusCode rowPipelineDispatch_32f_C1R(const float* pSrc, int srcStep, float* const* ppDst, ImageSize roi,
                                       const float* pKernel, int k, int xAnchor, int borderType, float borderValue,
                                       uint8_t* pBuffer) {
    const int step = srcStep >> 2;
    void* buf = alignUp<void>(pBuffer, 0, 32);
    return byLength(
        k, [&] { return rowPipeline3_32f_C1R(pSrc, step, ppDst, buf, roi, pKernel, xAnchor, borderType, borderValue); },
        [&] { return rowPipeline5_32f_C1R(pSrc, step, ppDst, buf, roi, pKernel, xAnchor, borderType, borderValue); },
        [&] {
            return rowPipelineN_32f_C1R(pSrc, step, ppDst, buf, roi, pKernel, k, xAnchor, borderType, borderValue);
        });
}

StatusCode rowPipelineDispatch_32f_C3R(const float* pSrc, int srcStep, float* const* ppDst, ImageSize roi,
                                       const float* pKernel, int k, int xAnchor, int borderType,
                                       const float* pBorderValue, uint8_t* pBuffer) {
    const int step = srcStep >> 2;
    void* buf = alignUp<void>(pBuffer, 0, 32);
    const float* v = pBorderValue;
    return byLength(
        k, [&] { return rowPipeline3_32f_C3R(pSrc, step, ppDst, buf, roi, pKernel, xAnchor, borderType, v); },
        [&] { return rowPipeline5_32f_C3R(pSrc, step, ppDst, buf, roi, pKernel, xAnchor, borderType, v); },
        [&] { return rowPipelineN_32f_C3R(pSrc, step, ppDst, buf, roi, pKernel, k, xAnchor, borderType, v); });
}

StatusCode rowPipelineDispatch_8u16s_C1R(const uint8_t* pSrc, int srcStep, int16_t* const* ppDst, ImageSize roi,
                                         const int16_t* pKernel, int k, int xAnchor, int borderType,
                                         uint8_t borderValue, int divisor, uint8_t* pBuffer) {
    if (divisor == 0) return StatusBadArgument;
    const int v = borderValue;
    return byLength(
        k,
        [&] { return rowPipeline3_8u16s_C1R(pSrc, srcStep, ppDst, pBuffer, roi, pKernel, xAnchor, borderType, v, divisor); },
        [&] { return rowPipeline5_8u16s_C1R(pSrc, srcStep, ppDst, pBuffer, roi, pKernel, xAnchor, borderType, v, divisor); },
        [&] {
            return rowPipelineN_8u16s_C1R(pSrc, srcStep, ppDst, pBuffer, roi, pKernel, k, xAnchor, borderType, v,
                                          divisor);
        });
}

StatusCode rowPipelineDispatch_8u16s_C3R(const uint8_t* pSrc, int srcStep, int16_t* const* ppDst, ImageSize roi,
                                         const int16_t* pKernel, int k, int xAnchor, int borderType,
                                         const uint8_t* pBorderValue, int divisor, uint8_t* pBuffer) {
    const uint8_t* v = pBorderValue;
    return byLength(
        k,
        [&] { return rowPipeline3_8u16s_C3R(pSrc, srcStep, ppDst, pBuffer, roi, pKernel, xAnchor, borderType, v, divisor); },
        [&] { return rowPipeline5_8u16s_C3R(pSrc, srcStep, ppDst, pBuffer, roi, pKernel, xAnchor, borderType, v, divisor); },
        [&] {
            return rowPipelineN_8u16s_C3R(pSrc, srcStep, ppDst, pBuffer, roi, pKernel, k, xAnchor, borderType, v,
                                          divisor);
        });
}

namespace {

// The low-precision exports select their pass themselves.
StatusCode lowDispatch_C1R(const int16_t* pSrc, int srcStep, int16_t* const* ppDst, ImageSize roi,
                           const int16_t* pKernel, int k, int xAnchor, int borderType, int16_t borderValue,
                           int divisor, uint8_t* pBuffer) {
    const int step = srcStep >> 1;
    const int v = borderValue;
    return byLength(
        k,
        [&] { return rowPipeline3_Low_16s_C1R(pSrc, step, ppDst, pBuffer, roi, pKernel, xAnchor, borderType, v, divisor); },
        [&] { return rowPipeline5_Low_16s_C1R(pSrc, step, ppDst, pBuffer, roi, pKernel, xAnchor, borderType, v, divisor); },
        [&] {
            return rowPipelineN_Low_16s_C1R(pSrc, step, ppDst, pBuffer, roi, pKernel, k, xAnchor, borderType, v,
                                            divisor);
        });
}

StatusCode lowDispatch_C3R(const int16_t* pSrc, int srcStep, int16_t* const* ppDst, ImageSize roi,
                           const int16_t* pKernel, int k, int xAnchor, int borderType, const int16_t* pBorderValue,
                           int divisor, uint8_t* pBuffer) {
    const int step = srcStep >> 1;
    const int16_t* v = pBorderValue;
    return byLength(
        k,
        [&] { return rowPipeline3_Low_16s_C3R(pSrc, step, ppDst, pBuffer, roi, pKernel, xAnchor, borderType, v, divisor); },
        [&] { return rowPipeline5_Low_16s_C3R(pSrc, step, ppDst, pBuffer, roi, pKernel, xAnchor, borderType, v, divisor); },
        [&] {
            return rowPipelineN_Low_16s_C3R(pSrc, step, ppDst, pBuffer, roi, pKernel, k, xAnchor, borderType, v,
                                            divisor);
        });
}

// One exported filter: the shared checks, the form's last two checks, then
// its dispatcher. `Value` is the one-channel value or the three-channel
// pointer.
template <class Src, class Dst, class Value, class Dispatch>
StatusCode filterRow(const Src* pSrc, int srcStep, Dst* const* ppDst, ImageSize roi, const void* pKernel,
                     int kernelSize, int xAnchor, int borderType, Value value, int divisor, uint8_t* pBuffer,
                     int channels, bool stepMultiple, Order order, bool positiveDivisor, Dispatch&& dispatch) {
    const void* pValue = nullptr;
    if constexpr (std::is_pointer_v<Value>) pValue = value;
    else pValue = &value;
    StatusCode s = checkRowArgs(pSrc, srcStep, ppDst, roi, pKernel, kernelSize, xAnchor, pBuffer, channels, pValue,
                                stepMultiple);
    if (s == StatusOk) s = checkLast(order, divisor, positiveDivisor, borderType);
    return s == StatusOk ? dispatch() : s;
}

}  // namespace
}  // namespace kbr

using kbr::Order;
using kbr::RowPipelineForm;

// ---------------------------------------------------------------------------
// Buffer sizes
// ---------------------------------------------------------------------------
#define KBR_ROW_BUFFER_SIZE(suffix, form)                                                                    \
    KBR_API StatusCode KBR_CALL kbriFilterRowBorderPipelineGetBufferSize_##suffix(ImageSize roiSize,         \
                                                                                   int kernelSize, int* pSize) { \
        return kbr::bufferSize(RowPipelineForm::form, roiSize, kernelSize, pSize);                            \
    }
KBR_ROW_BUFFER_SIZE(16s_C1R, S16C1)
KBR_ROW_BUFFER_SIZE(16s_C3R, S16C3)
KBR_ROW_BUFFER_SIZE(16u_C1R, U16C1)
KBR_ROW_BUFFER_SIZE(16u_C3R, U16C3)
KBR_ROW_BUFFER_SIZE(32f_C1R, F32C1)
KBR_ROW_BUFFER_SIZE(32f_C3R, F32C3)
KBR_ROW_BUFFER_SIZE(8u16s_C1R, U8S16C1)
KBR_ROW_BUFFER_SIZE(8u16s_C3R, U8S16C3)
KBR_ROW_BUFFER_SIZE(Low_16s_C1R, Low16sC1)
KBR_ROW_BUFFER_SIZE(Low_16s_C3R, Low16sC3)
#undef KBR_ROW_BUFFER_SIZE

// ---------------------------------------------------------------------------
// Filters. Per form: channels, whether the step must be a multiple of the
// element size, the order of the divisor and border checks and whether the
// divisor must be positive; then the form's dispatcher.
// ---------------------------------------------------------------------------
#define KBR_ROW_ARGS pSrc, srcStep, ppDst, roiSize, pKernel, kernelSize, xAnchor, borderType
#define KBR_ROW_FILTER(ch, multiple, order, positive, dispatch)                                                       \
    kbr::filterRow(KBR_ROW_ARGS, value, divisor, pBuffer, ch, multiple, Order::order, positive,                      \
                   [&] { return dispatch(KBR_ROW_ARGS, value, divisor, pBuffer); })

KBR_API StatusCode KBR_CALL kbriFilterRowBorderPipeline_16s_C1R(const int16_t* pSrc, int srcStep, int16_t* const* ppDst,
    ImageSize roiSize, const int16_t* pKernel, int kernelSize, int xAnchor, BorderWord borderType, int16_t value,
    int divisor, uint8_t* pBuffer) {
    return KBR_ROW_FILTER(1, true, DivisorFirst, false, kbr::rowPipelineDispatch_16s_C1R);
}

KBR_API StatusCode KBR_CALL kbriFilterRowBorderPipeline_16s_C3R(const int16_t* pSrc, int srcStep, int16_t* const* ppDst,
    ImageSize roiSize, const int16_t* pKernel, int kernelSize, int xAnchor, BorderWord borderType,
    const int16_t value[3], int divisor, uint8_t* pBuffer) {
    return KBR_ROW_FILTER(3, true, BorderFirst, false, kbr::rowPipelineDispatch_16s_C3R);
}

KBR_API StatusCode KBR_CALL kbriFilterRowBorderPipeline_16u_C1R(const uint16_t* pSrc, int srcStep,
    uint16_t* const* ppDst, ImageSize roiSize, const uint16_t* pKernel, int kernelSize, int xAnchor,
    BorderWord borderType, uint16_t value, int divisor, uint8_t* pBuffer) {
    return KBR_ROW_FILTER(1, true, DivisorFirst, true, kbr::rowPipelineDispatch_16u_C1R);
}

KBR_API StatusCode KBR_CALL kbriFilterRowBorderPipeline_16u_C3R(const uint16_t* pSrc, int srcStep,
    uint16_t* const* ppDst, ImageSize roiSize, const uint16_t* pKernel, int kernelSize, int xAnchor,
    BorderWord borderType, const uint16_t value[3], int divisor, uint8_t* pBuffer) {
    return KBR_ROW_FILTER(3, true, DivisorFirst, true, kbr::rowPipelineDispatch_16u_C3R);
}

KBR_API StatusCode KBR_CALL kbriFilterRowBorderPipeline_8u16s_C1R(const uint8_t* pSrc, int srcStep,
    int16_t* const* ppDst, ImageSize roiSize, const int16_t* pKernel, int kernelSize, int xAnchor,
    BorderWord borderType, uint8_t value, int divisor, uint8_t* pBuffer) {
    // The divisor is the dispatcher's check here, after the border.
    return KBR_ROW_FILTER(1, false, BorderOnly, false, kbr::rowPipelineDispatch_8u16s_C1R);
}

KBR_API StatusCode KBR_CALL kbriFilterRowBorderPipeline_8u16s_C3R(const uint8_t* pSrc, int srcStep,
    int16_t* const* ppDst, ImageSize roiSize, const int16_t* pKernel, int kernelSize, int xAnchor,
    BorderWord borderType, const uint8_t value[3], int divisor, uint8_t* pBuffer) {
    return KBR_ROW_FILTER(3, false, DivisorFirst, false, kbr::rowPipelineDispatch_8u16s_C3R);
}

KBR_API StatusCode KBR_CALL kbriFilterRowBorderPipeline_Low_16s_C1R(const int16_t* pSrc, int srcStep,
    int16_t* const* ppDst, ImageSize roiSize, const int16_t* pKernel, int kernelSize, int xAnchor,
    BorderWord borderType, int16_t value, int divisor, uint8_t* pBuffer) {
    return KBR_ROW_FILTER(1, true, DivisorFirst, false, kbr::lowDispatch_C1R);
}

KBR_API StatusCode KBR_CALL kbriFilterRowBorderPipeline_Low_16s_C3R(const int16_t* pSrc, int srcStep,
    int16_t* const* ppDst, ImageSize roiSize, const int16_t* pKernel, int kernelSize, int xAnchor,
    BorderWord borderType, const int16_t value[3], int divisor, uint8_t* pBuffer) {
    return KBR_ROW_FILTER(3, true, DivisorFirst, false, kbr::lowDispatch_C3R);
}

// The 32f forms have no divisor; the dispatchers take none.
KBR_API StatusCode KBR_CALL kbriFilterRowBorderPipeline_32f_C1R(const float* pSrc, int srcStep, float* const* ppDst,
    ImageSize roiSize, const float* pKernel, int kernelSize, int xAnchor, BorderWord borderType, float value,
    uint8_t* pBuffer) {
    return kbr::filterRow(KBR_ROW_ARGS, value, 1, pBuffer, 1, true, Order::BorderOnly, false,
                          [&] { return kbr::rowPipelineDispatch_32f_C1R(KBR_ROW_ARGS, value, pBuffer); });
}

KBR_API StatusCode KBR_CALL kbriFilterRowBorderPipeline_32f_C3R(const float* pSrc, int srcStep, float* const* ppDst,
    ImageSize roiSize, const float* pKernel, int kernelSize, int xAnchor, BorderWord borderType, const float value[3],
    uint8_t* pBuffer) {
    return kbr::filterRow(KBR_ROW_ARGS, value, 1, pBuffer, 3, true, Order::BorderOnly, false,
                          [&] { return kbr::rowPipelineDispatch_32f_C3R(KBR_ROW_ARGS, value, pBuffer); });
}

#undef KBR_ROW_FILTER
#undef KBR_ROW_ARGS
