// Exported integral images: upright tables of sums (Integral) and of sums and
// squares (SqrIntegral), and tables over 45-degree wedges (TiltedIntegral,
// TiltedSqrIntegral), of one-channel images.
//
// The entry points check their arguments and hand the tables of 8u sources
// to the kernel set of the instruction tier (integral_engine.h, chosen at
// one place below); the 32f source's table is formed here.
#include <cstdint>
#include <type_traits>

#include "core/element.h"
#include "core/export.h"
#include "core/simd_tier.h"
#include "kbrcv/statistics.h"
#include "statistics/integral_avx2.h"
#include "statistics/integral_engine.h"

namespace kbr {
namespace {

using namespace integral;

using Engine = IntegralTier<IntegralLanes128<simd::Sse3Tier>>;

// The tier's table kernels: the one place the family reads the tier.
const IntegralKernelSet& tables() { return useAvx2() ? avx2::integralKernels : Engine::kSet; }

// One row of the 32f table: a single-precision running sum from the left,
// added to the entry above in single precision. Each entry hangs on the one
// before it, so the row stays scalar on every tier.
void uprightRow32f(const float* s, int64_t w, const float* above, float* out) {
    storeElement(out, 0.0f);
    float r = 0.0f;
    for (int64_t x = 0; x < w; ++x) {
        // The running sum r is kept in float and each pixel is added in column order, so rounding
        // follows that order. For example, the source row 1, 2, 3 under a table row of zeros gives
        // 0, 1, 3, 6.
        r += loadElement(s + x);
        // Each entry above + 1 + x is the same column one table row up, so out[1 + x] is the sum
        // of the rectangle of columns 0..x over all rows so far, plus whatever the top table row
        // held.
        storeElement(out + 1 + x, loadElement(above + 1 + x) + r);
    }
}

// Checks the arguments, then fills a table of (w + 1) by (h + 1) entries, and also the squares
// table for forms with squares. A failed check returns at once, in this order: null pointer, size,
// step too short, step misaligned. For example, with w = 10 and a 4-byte Sum, sumStep must be at
// least 44 and a multiple of 4.
template <class Form>
StatusCode uprightIntegral(const typename Form::Src* pSrc, int srcStep, typename Form::Sum* pSum, int sumStep,
                    typename Form::Sqr* pSqr, int sqrStep, ImageSize roi, typename Form::Sum val,
                    typename Form::Sqr valSqr) {
    using Src = typename Form::Src;
    using Sum = typename Form::Sum;
    using Sqr = typename Form::Sqr;
    if (pSrc == nullptr || pSum == nullptr || (Form::squares && pSqr == nullptr)) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    const int64_t w = roi.width, h = roi.height;
    if (srcStep < w * int64_t(sizeof(Src))) return StatusBadStep;
    if (sumStep < (w + 1) * int64_t(sizeof(Sum))) return StatusBadStep;
    if (Form::squares && sqrStep < (w + 1) * int64_t(sizeof(Sqr))) return StatusBadStep;
    // Form::srcStepMultiple lets each form require a source step that is a whole number of its
    // source elements, or of more bytes.
    if (srcStep % Form::srcStepMultiple != 0) return StatusMisalignedStep;
    if (sumStep % int64_t(sizeof(Sum)) != 0) return StatusMisalignedStep;
    if (Form::squares && sqrStep % int64_t(sizeof(Sqr)) != 0) return StatusMisalignedStep;

    uint8_t* sum = reinterpret_cast<uint8_t*>(pSum);
    const uint8_t* s = reinterpret_cast<const uint8_t*>(pSrc);
    // For a float source, table row 0 is filled with val across all w + 1 entries. Each source row
    // y then builds table row y + 1 from row y, so h source rows give h + 1 table rows.
    if constexpr (std::is_same_v<Src, float>) {
        fillRow(rowAt<Sum>(sum, sumStep, 0), w + 1, val);
        for (int64_t y = 0; y < h; ++y, s += srcStep)
            uprightRow32f(reinterpret_cast<const float*>(s), w, rowAt<Sum>(sum, sumStep, y),
                          rowAt<Sum>(sum, sumStep, y + 1));
    } else {
        // The 8u forms go to the kernel that kernelOf picks for this Form from the set tables()
        // chose. The squares pointer and step are passed through as given; for plain forms they
        // are null and 0.
        kernelOf<Form>(tables())(s, srcStep, sum, sumStep, reinterpret_cast<uint8_t*>(pSqr), sqrStep, w, h, val,
                                 valSqr);
    }
    return StatusOk;
}

// Checks the arguments of the 45-degree tables and hands all of the table work to the tier's
// kernel. The source is always one byte per pixel, so srcStep only needs to cover w bytes. The
// tables are w + 2 entries wide.
template <class Form>
StatusCode tiltedIntegral(const uint8_t* pSrc, int srcStep, typename Form::Sum* pSum, int sumStep,
                          typename Form::Sqr* pSqr, int sqrStep, ImageSize roi, typename Form::Sum val,
                          typename Form::Sqr valSqr) {
    using Sum = typename Form::Sum;
    using Sqr = typename Form::Sqr;
    if (pSrc == nullptr || pSum == nullptr || (Form::squares && pSqr == nullptr)) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    const int64_t w = roi.width, h = roi.height;
    if (srcStep < w) return StatusBadStep;
    // Tilted tables need two entries more than the width per row. For example, w = 10 with a
    // 4-byte Sum needs sumStep of at least 48.
    if (sumStep < (w + 2) * int64_t(sizeof(Sum))) return StatusBadStep;
    if (Form::squares && sqrStep < (w + 2) * int64_t(sizeof(Sqr))) return StatusBadStep;
    if (sumStep % int64_t(sizeof(Sum)) != 0) return StatusMisalignedStep;
    if (Form::squares && sqrStep % int64_t(sizeof(Sqr)) != 0) return StatusMisalignedStep;

    kernelOf<Form>(tables())(pSrc, srcStep, reinterpret_cast<uint8_t*>(pSum), sumStep,
                             reinterpret_cast<uint8_t*>(pSqr), sqrStep, w, h, val, valSqr);
    return StatusOk;
}

// The signatures of the exports.
template <class Form>
StatusCode plain(const typename Form::Src* pSrc, int srcStep, typename Form::Sum* pDst, int dstStep, ImageSize roi,
                 typename Form::Sum val) {
    // A plain form has no squares table: it passes a null pointer, step 0 and a NoTable start
    // value. Form::squares is false for these forms, so every squares check above is skipped.
    return uprightIntegral<Form>(pSrc, srcStep, pDst, dstStep, nullptr, 0, roi, val, NoTable{});
}
template <class Form>
StatusCode plainTilted(const uint8_t* pSrc, int srcStep, typename Form::Sum* pDst, int dstStep, ImageSize roi,
                       typename Form::Sum val) {
    // This is the tilted counterpart of plain: the same argument pattern, routed to the tilted
    // entry.
    return tiltedIntegral<Form>(pSrc, srcStep, pDst, dstStep, nullptr, 0, roi, val, NoTable{});
}

// kbriIntegral_32f_C1R takes no start value.
constexpr float kZeroStart = 0.0f;

}  // namespace
}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

#define KBR_INTEGRAL(NAME, FORM)                                                                                 \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Src* pSrc, int srcStep, kbr::FORM::Sum* pDst, int dstStep, \
                                     ImageSize roiSize, kbr::FORM::Sum val) {                                    \
        return kbr::plain<kbr::FORM>(pSrc, srcStep, pDst, dstStep, roiSize, val);                                \
    }
// ENTRY is uprightIntegral or tiltedIntegral. Both take the same nine arguments, so one macro
// serves the upright and the tilted squared forms.
#define KBR_SQR_INTEGRAL(NAME, FORM, ENTRY)                                                                       \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Src* pSrc, int srcStep, kbr::FORM::Sum* pSum, int sumStep,  \
                                     kbr::FORM::Sqr* pSqr, int sqrStep, ImageSize roiSize, kbr::FORM::Sum val,    \
                                     kbr::FORM::Sqr valSqr) {                                                     \
        return kbr::ENTRY<kbr::FORM>(pSrc, srcStep, pSum, sumStep, pSqr, sqrStep, roiSize, val, valSqr);          \
    }
#define KBR_TILTED_INTEGRAL(NAME, FORM)                                                                           \
    KBR_API StatusCode KBR_CALL NAME(const uint8_t* pSrc, int srcStep, kbr::FORM::Sum* pDst, int dstStep,         \
                                     ImageSize roiSize, kbr::FORM::Sum val) {                                     \
        return kbr::plainTilted<kbr::FORM>(pSrc, srcStep, pDst, dstStep, roiSize, val);                           \
    }

// This export takes no start value, so its top table row is filled with kZeroStart.
KBR_API StatusCode KBR_CALL kbriIntegral_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep, ImageSize roiSize) { return kbr::plain<kbr::Integral32f>(pSrc, srcStep, pDst, dstStep, roiSize, kbr::kZeroStart); }
KBR_INTEGRAL(kbriIntegral_8u32f_C1R, Integral8u32f)
KBR_INTEGRAL(kbriIntegral_8u32s_C1R, Integral8u32s)
KBR_SQR_INTEGRAL(kbriSqrIntegral_8u32f64f_C1R, SqrIntegral8u32f64f, uprightIntegral)
KBR_SQR_INTEGRAL(kbriSqrIntegral_8u32s64f_C1R, SqrIntegral8u32s64f, uprightIntegral)
KBR_SQR_INTEGRAL(kbriSqrIntegral_8u32s_C1R, SqrIntegral8u32s, uprightIntegral)

KBR_TILTED_INTEGRAL(kbriTiltedIntegral_8u32f_C1R, Tilted8u32f)
KBR_TILTED_INTEGRAL(kbriTiltedIntegral_8u32s_C1R, Tilted8u32s)
KBR_SQR_INTEGRAL(kbriTiltedSqrIntegral_8u32f64f_C1R, TiltedSqr8u32f64f, tiltedIntegral)
KBR_SQR_INTEGRAL(kbriTiltedSqrIntegral_8u32s64f_C1R, TiltedSqr8u32s64f, tiltedIntegral)
KBR_SQR_INTEGRAL(kbriTiltedSqrIntegral_8u32s_C1R, TiltedSqr8u32s, tiltedIntegral)

#undef KBR_INTEGRAL
#undef KBR_SQR_INTEGRAL
#undef KBR_TILTED_INTEGRAL
