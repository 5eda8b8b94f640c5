// Exported column filter pipelines: argument checks, the choice of the
// column step by kernel length, and the work-buffer sizes.
//
// The pattern of an export family; every family of the library follows it:
// - One traits record per form: element types, channels, the order of the
//   checks where forms differ, the kernels or steps by length class, the
//   buffer size, and every constant a form passes along.
// - One generic entry template over the record: the checks in the family's
//   order, then the kernel choice. All logic lives there, none in an export.
// - Each exported function is one line that names it in full. Forms that
//   share a signature are made by the family's export macro, which takes the
//   FULL exported name first and the record (and the operation, where a
//   family has several) after it, and spells the signature once from the
//   record's types:
//     KBR_COLUMN_EXPORT(kbriFilterColumnPipeline_16s8s_C1R, Column16s8sC1)
//   A function with no sibling of its signature is written out on its one
//   line, its body one call of its entry. No name is ever pasted together
//   (##), so grep finds every export where it is defined, and an export line
//   holds no bare literal: what a form passes is named in its record.
// - Names of a shared-implementation group are one function and
//   KBR_EXPORT_ALIAS for the others.
#include <cstdint>

#include "core/export.h"
#include "filter/pipeline/column.h"
#include "kbrcv/pipeline.h"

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

// A form and its channel count: the record of one exported filter. Forms
// without a divisor argument pass kNoDivisor, which the checks skip.
template <class F, int Channels, bool HasDivisor = true>
struct ColumnExport : F {
    using Form = F;
    static constexpr int channels = Channels;
    static constexpr bool hasDivisor = HasDivisor;
    static constexpr int kNoDivisor = 1;
};

using Column16s8sC1 = ColumnExport<Form16s8s, 1>;
using Column16s8sC3 = ColumnExport<Form16s8s, 3>;
using Column16s8uC1 = ColumnExport<Form16s8u, 1>;
using Column16s8uC3 = ColumnExport<Form16s8u, 3>;
using Column16sC1 = ColumnExport<Form16s, 1>;
using Column16sC3 = ColumnExport<Form16s, 3>;
using Column16uC1 = ColumnExport<Form16u, 1>;
using Column16uC3 = ColumnExport<Form16u, 3>;
using Column32fC1 = ColumnExport<Form32f, 1, false>;
using Column32fC3 = ColumnExport<Form32f, 3, false>;
using ColumnLow16sC1 = ColumnExport<FormLow16s, 1>;
using ColumnLow16sC3 = ColumnExport<FormLow16s, 3>;

template <class Export>
StatusCode columnPipeline(const typename Export::Src* const* ppSrc, typename Export::Dst* pDst, int dstStep,
                          ImageSize roiSize, const typename Export::Src* pKernel, int kernelSize, int divisor,
                          uint8_t* pBuffer) {
    using Dst = typename Export::Dst;
    constexpr int Channels = Export::channels;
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
    if (Export::hasDivisor && divisor == 0) return StatusBadArgument;
    // The step check bounds width x channels by the int step, so it fits.
    const ImageSize elements{roiSize.width * Channels, roiSize.height};
    return Export::Form::run(ppSrc, pDst, dstStep / int(sizeof(Dst)), elements, pKernel, kernelSize, divisor,
                             pBuffer);
}

// The forms without a divisor.
template <class Export>
StatusCode columnPipelineNoDivisor(const typename Export::Src* const* ppSrc, typename Export::Dst* pDst, int dstStep,
                                   ImageSize roiSize, const typename Export::Src* pKernel, int kernelSize,
                                   uint8_t* pBuffer) {
    return columnPipeline<Export>(ppSrc, pDst, dstStep, roiSize, pKernel, kernelSize, Export::kNoDivisor, pBuffer);
}

// The buffer-size records: the form whose size a group of names reports.
template <ColumnPipelineForm F>
struct ColumnSize {
    static constexpr ColumnPipelineForm form = F;
};
using ColumnSizeInput16sC1 = ColumnSize<ColumnPipelineForm::Input16sC1>;
using ColumnSizeInput16sC3 = ColumnSize<ColumnPipelineForm::Input16sC3>;
using ColumnSizeUnbuffered = ColumnSize<ColumnPipelineForm::Unbuffered>;
using ColumnSizeLow16sC1 = ColumnSize<ColumnPipelineForm::Low16sC1>;
using ColumnSizeLow16sC3 = ColumnSize<ColumnPipelineForm::Low16sC3>;

// The size query; a size beyond the int output is refused rather than wrapped.
template <class Size>
StatusCode columnBufferSize(ImageSize roiSize, int kernelSize, int* pBufferSize) {
    if (pBufferSize == nullptr) return StatusNullPointer;
    if (roiSize.width <= 0 || roiSize.height <= 0) return StatusBadSize;
    if (kernelSize <= 0) return StatusBadSize;
    const int64_t size = columnPipelineBufferSize(Size::form, roiSize.width);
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

#define KBR_COLUMN_EXPORT(NAME, EXPORT)                                                                         \
    KBR_API StatusCode KBR_CALL NAME(const kbr::EXPORT::Src* const* ppSrc, kbr::EXPORT::Dst* pDst, int dstStep,  \
                                     ImageSize roiSize, const kbr::EXPORT::Src* pKernel, int kernelSize,         \
                                     int divisor, uint8_t* pBuffer) {                                            \
        return kbr::columnPipeline<kbr::EXPORT>(ppSrc, pDst, dstStep, roiSize, pKernel, kernelSize, divisor,     \
                                                pBuffer);                                                        \
    }
#define KBR_COLUMN_EXPORT_NO_DIVISOR(NAME, EXPORT)                                                              \
    KBR_API StatusCode KBR_CALL NAME(const kbr::EXPORT::Src* const* ppSrc, kbr::EXPORT::Dst* pDst, int dstStep,  \
                                     ImageSize roiSize, const kbr::EXPORT::Src* pKernel, int kernelSize,         \
                                     uint8_t* pBuffer) {                                                         \
        return kbr::columnPipelineNoDivisor<kbr::EXPORT>(ppSrc, pDst, dstStep, roiSize, pKernel, kernelSize,     \
                                                         pBuffer);                                               \
    }
#define KBR_COLUMN_SIZE_EXPORT(NAME, SIZE)                                                   \
    KBR_API StatusCode KBR_CALL NAME(ImageSize roiSize, int kernelSize, int* pBufferSize) { \
        return kbr::columnBufferSize<kbr::SIZE>(roiSize, kernelSize, pBufferSize);          \
    }

KBR_COLUMN_EXPORT(kbriFilterColumnPipeline_16s8s_C1R, Column16s8sC1)
KBR_COLUMN_EXPORT(kbriFilterColumnPipeline_16s8s_C3R, Column16s8sC3)
KBR_COLUMN_EXPORT(kbriFilterColumnPipeline_16s8u_C1R, Column16s8uC1)
KBR_COLUMN_EXPORT(kbriFilterColumnPipeline_16s8u_C3R, Column16s8uC3)
KBR_COLUMN_EXPORT(kbriFilterColumnPipeline_16s_C1R, Column16sC1)
KBR_COLUMN_EXPORT(kbriFilterColumnPipeline_16s_C3R, Column16sC3)
KBR_COLUMN_EXPORT(kbriFilterColumnPipeline_16u_C1R, Column16uC1)
KBR_COLUMN_EXPORT(kbriFilterColumnPipeline_16u_C3R, Column16uC3)
KBR_COLUMN_EXPORT_NO_DIVISOR(kbriFilterColumnPipeline_32f_C1R, Column32fC1)
KBR_COLUMN_EXPORT_NO_DIVISOR(kbriFilterColumnPipeline_32f_C3R, Column32fC3)
KBR_COLUMN_EXPORT(kbriFilterColumnPipeline_Low_16s_C1R, ColumnLow16sC1)
KBR_COLUMN_EXPORT(kbriFilterColumnPipeline_Low_16s_C3R, ColumnLow16sC3)

// Three buffer-size computations are shared by several names each: one
// function per group, the other names aliases of it. The 16u and 32f kernels
// use no buffer; their size only keeps the calling sequence alike for every
// form.
KBR_COLUMN_SIZE_EXPORT(kbriFilterColumnPipelineGetBufferSize_16s8s_C1R, ColumnSizeInput16sC1)
KBR_EXPORT_ALIAS(kbriFilterColumnPipelineGetBufferSize_16s8u_C1R, kbriFilterColumnPipelineGetBufferSize_16s8s_C1R);
KBR_EXPORT_ALIAS(kbriFilterColumnPipelineGetBufferSize_16s_C1R, kbriFilterColumnPipelineGetBufferSize_16s8s_C1R);
KBR_COLUMN_SIZE_EXPORT(kbriFilterColumnPipelineGetBufferSize_16s8s_C3R, ColumnSizeInput16sC3)
KBR_EXPORT_ALIAS(kbriFilterColumnPipelineGetBufferSize_16s8u_C3R, kbriFilterColumnPipelineGetBufferSize_16s8s_C3R);
KBR_EXPORT_ALIAS(kbriFilterColumnPipelineGetBufferSize_16s_C3R, kbriFilterColumnPipelineGetBufferSize_16s8s_C3R);
KBR_COLUMN_SIZE_EXPORT(kbriFilterColumnPipelineGetBufferSize_16u_C1R, ColumnSizeUnbuffered)
KBR_EXPORT_ALIAS(kbriFilterColumnPipelineGetBufferSize_16u_C3R, kbriFilterColumnPipelineGetBufferSize_16u_C1R);
KBR_EXPORT_ALIAS(kbriFilterColumnPipelineGetBufferSize_32f_C1R, kbriFilterColumnPipelineGetBufferSize_16u_C1R);
KBR_EXPORT_ALIAS(kbriFilterColumnPipelineGetBufferSize_32f_C3R, kbriFilterColumnPipelineGetBufferSize_16u_C1R);
KBR_COLUMN_SIZE_EXPORT(kbriFilterColumnPipelineGetBufferSize_Low_16s_C1R, ColumnSizeLow16sC1)
KBR_COLUMN_SIZE_EXPORT(kbriFilterColumnPipelineGetBufferSize_Low_16s_C3R, ColumnSizeLow16sC3)

#undef KBR_COLUMN_EXPORT
#undef KBR_COLUMN_EXPORT_NO_DIVISOR
#undef KBR_COLUMN_SIZE_EXPORT
