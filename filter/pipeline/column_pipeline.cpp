// Exported column filter pipelines: argument checks, the choice of the
// column step by kernel length, and the work-buffer sizes.
//
// The pattern of an export family (the row pipeline follows it too):
// - One traits record per form: element types, channels, the order of the
//   checks where forms differ, the kernels or steps by length class, the
//   buffer size.
// - One generic entry template over the record: the checks in the family's
//   order, then the kernel choice.
// - Each exported function is one line that calls the entry with its record,
//   written out in full or produced by a macro that takes the FULL exported
//   name as its first argument (never a suffix to paste), so that grep finds
//   every export where it is defined.
// - Names of a shared-implementation group are one function and
//   KBR_EXPORT_ALIAS for the others.
#include <cstdint>

#include "core/export.h"
#include "filter/pipeline/column.h"

namespace kbr {
namespace {

// One form of the pipeline: row, destination and tap types, and its three
// column steps. Forms without a divisor ignore it.
// The three forms over 16s rows differ only in their destination type.
template <class D, auto Step3, auto Step5, auto StepN>
struct Form16sInput {
    using Src = int16_t;
    using Dst = D;
    static StatusCode run(const Src* const* s, Dst* d, int step, ImageSize sz, const Src* k, int n, int div,
                          uint8_t* buf) {
        if (n == 3) return Step3(s, d, step, sz, k, div, buf);
        if (n == 5) return Step5(s, d, step, sz, k, div, buf);
        return StepN(s, d, step, sz, k, n, div, buf);
    }
};

using Form16s8s = Form16sInput<int8_t, columnPipeline3_16s8s, columnPipeline5_16s8s, columnPipelineN_16s8s>;
using Form16s8u = Form16sInput<uint8_t, columnPipeline3_16s8u, columnPipeline5_16s8u, columnPipelineN_16s8u>;
using Form16s = Form16sInput<int16_t, columnPipeline3_16s, columnPipeline5_16s, columnPipelineN_16s>;

struct Form16u {
    using Src = uint16_t;
    using Dst = uint16_t;
    static StatusCode run(const Src* const* s, Dst* d, int step, ImageSize sz, const Src* k, int n, int div,
                          uint8_t*) {
        if (n == 3) return columnPipeline3_16u(s, d, step, sz, k, div);
        if (n == 5) return columnPipeline5_16u(s, d, step, sz, k, div);
        return columnPipelineN_16u(s, d, step, sz, k, n, div);
    }
};

struct Form32f {
    using Src = float;
    using Dst = float;
    static StatusCode run(const Src* const* s, Dst* d, int step, ImageSize sz, const Src* k, int n, int,
                          uint8_t*) {
        if (n == 3) return columnPipeline3_32f(s, d, step, sz, k);
        if (n == 5) return columnPipeline5_32f(s, d, step, sz, k);
        return columnPipelineN_32f(s, d, step, sz, k, n);
    }
};

struct FormLow16s {
    using Src = int16_t;
    using Dst = int16_t;
    static StatusCode run(const Src* const* s, Dst* d, int step, ImageSize sz, const Src* k, int n, int div,
                          uint8_t* buf) {
        if (n == 3) return columnPipeline3_Low_16s(s, d, step, sz, k, div);
        if (n == 5) return columnPipeline5_Low_16s(s, d, step, sz, k, div, buf);
        return columnPipelineN_Low_16s(s, d, step, sz, k, n, div);
    }
};

template <class Form, int Channels, bool HasDivisor = true>
StatusCode columnPipeline(const typename Form::Src* const* ppSrc, typename Form::Dst* pDst, int dstStep,
                          ImageSize roiSize, const typename Form::Src* pKernel, int kernelSize, int divisor,
                          uint8_t* pBuffer) {
    using Dst = typename Form::Dst;
    if (ppSrc == nullptr || pDst == nullptr || pKernel == nullptr) return StatusNullPointer;
    if (roiSize.height <= 0 || roiSize.width <= 0) return StatusBadSize;
    // The row scan comes before the kernel size is looked at, so a kernel
    // size of 0 or below scans fewer rows than the height.
    const int64_t rowCount = int64_t(roiSize.height) + kernelSize - 1;
    for (int64_t i = 0; i < rowCount; ++i)
        if (ppSrc[i] == nullptr) return StatusNullPointer;
    if (kernelSize <= 0) return StatusBadSize;
    const int64_t rowBytes = int64_t(roiSize.width) * Channels * int64_t(sizeof(Dst));
    if (dstStep < rowBytes) return StatusBadStep;
    if (dstStep % int(sizeof(Dst)) != 0) return StatusMisalignedStep;
    if (pBuffer == nullptr) return StatusNullPointer;
    if (HasDivisor && divisor == 0) return StatusBadArgument;
    // The step check bounds width x channels by the int step, so it fits.
    const ImageSize elements{roiSize.width * Channels, roiSize.height};
    return Form::run(ppSrc, pDst, dstStep / int(sizeof(Dst)), elements, pKernel, kernelSize, divisor, pBuffer);
}

// The size query; a size beyond the int output is refused rather than wrapped.
StatusCode columnBufferSize(ColumnPipelineForm form, ImageSize roiSize, int kernelSize, int* pBufferSize) {
    if (pBufferSize == nullptr) return StatusNullPointer;
    if (roiSize.width <= 0 || roiSize.height <= 0) return StatusBadSize;
    if (kernelSize <= 0) return StatusBadSize;
    const int64_t size = columnPipelineBufferSize(form, roiSize.width);
    if (size > INT32_MAX) return StatusSizeTooLarge;
    *pBufferSize = int(size);
    return StatusOk;
}

}  // namespace

// Work-buffer bytes by form: blocks of pixels of the width, each with a fixed
// number of bytes, plus a fixed part.
int64_t columnPipelineBufferSize(ColumnPipelineForm form, int64_t width) {
    auto blocks = [width](int64_t pixels, int64_t bytes, int64_t fixed) {
        return (width + pixels - 1) / pixels * bytes + fixed;
    };
    switch (form) {
        case ColumnPipelineForm::Input16sC1: return blocks(4, 48, 64);
        case ColumnPipelineForm::Input16sC3: return blocks(4, 144, 64);
        case ColumnPipelineForm::Unbuffered: return blocks(1, 0, 32);
        case ColumnPipelineForm::Low16sC1: return blocks(8, 96, 64);
        case ColumnPipelineForm::Low16sC3: return blocks(8, 288, 64);
    }
    return 0;
}

}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

#define KBR_COLUMN_EXPORT(NAME, FORM, CH)                                                                      \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Src* const* ppSrc, kbr::FORM::Dst* pDst, int dstStep,     \
                                     ImageSize roiSize, const kbr::FORM::Src* pKernel, int kernelSize,          \
                                     int divisor, uint8_t* pBuffer) {                                           \
        return kbr::columnPipeline<kbr::FORM, CH>(ppSrc, pDst, dstStep, roiSize, pKernel, kernelSize, divisor, \
                                                  pBuffer);                                                    \
    }

KBR_COLUMN_EXPORT(kbriFilterColumnPipeline_16s8s_C1R, Form16s8s, 1)
KBR_COLUMN_EXPORT(kbriFilterColumnPipeline_16s8s_C3R, Form16s8s, 3)
KBR_COLUMN_EXPORT(kbriFilterColumnPipeline_16s8u_C1R, Form16s8u, 1)
KBR_COLUMN_EXPORT(kbriFilterColumnPipeline_16s8u_C3R, Form16s8u, 3)
KBR_COLUMN_EXPORT(kbriFilterColumnPipeline_16s_C1R, Form16s, 1)
KBR_COLUMN_EXPORT(kbriFilterColumnPipeline_16s_C3R, Form16s, 3)
KBR_COLUMN_EXPORT(kbriFilterColumnPipeline_16u_C1R, Form16u, 1)
KBR_COLUMN_EXPORT(kbriFilterColumnPipeline_16u_C3R, Form16u, 3)
KBR_COLUMN_EXPORT(kbriFilterColumnPipeline_Low_16s_C1R, FormLow16s, 1)
KBR_COLUMN_EXPORT(kbriFilterColumnPipeline_Low_16s_C3R, FormLow16s, 3)

#undef KBR_COLUMN_EXPORT

KBR_API StatusCode KBR_CALL kbriFilterColumnPipeline_32f_C1R(const float* const* ppSrc, float* pDst, int dstStep,
                                                             ImageSize roiSize, const float* pKernel,
                                                             int kernelSize, uint8_t* pBuffer) {
    return kbr::columnPipeline<kbr::Form32f, 1, false>(ppSrc, pDst, dstStep, roiSize, pKernel, kernelSize, 1,
                                                       pBuffer);
}

KBR_API StatusCode KBR_CALL kbriFilterColumnPipeline_32f_C3R(const float* const* ppSrc, float* pDst, int dstStep,
                                                             ImageSize roiSize, const float* pKernel,
                                                             int kernelSize, uint8_t* pBuffer) {
    return kbr::columnPipeline<kbr::Form32f, 3, false>(ppSrc, pDst, dstStep, roiSize, pKernel, kernelSize, 1,
                                                       pBuffer);
}

// Three buffer-size computations are shared by several names each: one
// function per group, the other names aliases of it.

KBR_API StatusCode KBR_CALL kbriFilterColumnPipelineGetBufferSize_16s8s_C1R(ImageSize roiSize, int kernelSize,
                                                                            int* pBufferSize) {
    return kbr::columnBufferSize(kbr::ColumnPipelineForm::Input16sC1, roiSize, kernelSize, pBufferSize);
}
KBR_EXPORT_ALIAS(kbriFilterColumnPipelineGetBufferSize_16s8u_C1R, kbriFilterColumnPipelineGetBufferSize_16s8s_C1R);
KBR_EXPORT_ALIAS(kbriFilterColumnPipelineGetBufferSize_16s_C1R, kbriFilterColumnPipelineGetBufferSize_16s8s_C1R);

KBR_API StatusCode KBR_CALL kbriFilterColumnPipelineGetBufferSize_16s8s_C3R(ImageSize roiSize, int kernelSize,
                                                                            int* pBufferSize) {
    return kbr::columnBufferSize(kbr::ColumnPipelineForm::Input16sC3, roiSize, kernelSize, pBufferSize);
}
KBR_EXPORT_ALIAS(kbriFilterColumnPipelineGetBufferSize_16s8u_C3R, kbriFilterColumnPipelineGetBufferSize_16s8s_C3R);
KBR_EXPORT_ALIAS(kbriFilterColumnPipelineGetBufferSize_16s_C3R, kbriFilterColumnPipelineGetBufferSize_16s8s_C3R);

// The 16u and 32f kernels use no buffer; the size only keeps the calling
// sequence alike for every form.
KBR_API StatusCode KBR_CALL kbriFilterColumnPipelineGetBufferSize_16u_C1R(ImageSize roiSize, int kernelSize,
                                                                          int* pBufferSize) {
    return kbr::columnBufferSize(kbr::ColumnPipelineForm::Unbuffered, roiSize, kernelSize, pBufferSize);
}
KBR_EXPORT_ALIAS(kbriFilterColumnPipelineGetBufferSize_16u_C3R, kbriFilterColumnPipelineGetBufferSize_16u_C1R);
KBR_EXPORT_ALIAS(kbriFilterColumnPipelineGetBufferSize_32f_C1R, kbriFilterColumnPipelineGetBufferSize_16u_C1R);
KBR_EXPORT_ALIAS(kbriFilterColumnPipelineGetBufferSize_32f_C3R, kbriFilterColumnPipelineGetBufferSize_16u_C1R);

KBR_API StatusCode KBR_CALL kbriFilterColumnPipelineGetBufferSize_Low_16s_C1R(ImageSize roiSize, int kernelSize,
                                                                              int* pBufferSize) {
    return kbr::columnBufferSize(kbr::ColumnPipelineForm::Low16sC1, roiSize, kernelSize, pBufferSize);
}

KBR_API StatusCode KBR_CALL kbriFilterColumnPipelineGetBufferSize_Low_16s_C3R(ImageSize roiSize, int kernelSize,
                                                                              int* pBufferSize) {
    return kbr::columnBufferSize(kbr::ColumnPipelineForm::Low16sC3, roiSize, kernelSize, pBufferSize);
}
