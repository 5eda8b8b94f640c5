// Exported masked norms: Norm (one image), NormDiff (the difference of two
// images) and NormRel (the difference's norm relative to the second
// image's), each for the Inf, L1 and L2 norms of 8u, 16u and 32f images with
// one channel or one channel of interest of three.
//
// Every export checks its arguments in its family's order, calls its one
// kernel (norm_kernels.h) with a slot in its own frame, and forms the double
// result from the kernel's raw maximum, sum or sum of squares. The caller's
// result is written once, after all checks passed.
#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "core/element.h"
#include "core/export.h"
#include "kbrcv/statistics.h"
#include "statistics/masked_blocks.h"
#include "statistics/masked_checks.h"
#include "statistics/norm_kernels.h"

namespace kbr {
namespace {

// Which images an export reads and what it reports: Norm reads one image, Diff the difference of
// two, and Rel divides the difference's norm by the second image's. The family picks the kernel's
// argument list and the way the result is formed.
enum class Family { Norm, Diff, Rel };
// Inf keeps a maximum, L1 a sum and L2 a sum of squares. Only L2 takes a square root, and it does
// so when the double result is formed, never in the kernel.
enum class NormKind { Inf, L1, L2 };

// The kernel's result type by norm and element type: the maximum in the
// element type; sums in double, of floats in float; sums of squares of 8u
// in int64, of 16u in double, of floats in float.
template <NormKind N, class T>
using SlotOf = std::conditional_t<
    N == NormKind::Inf, T,
    std::conditional_t<std::is_same_v<T, float>, float,
                       std::conditional_t<N == NormKind::L2 && std::is_same_v<T, uint8_t>, int64_t, double>>>;

// One export: family, norm, element type, channels and its kernel.
template <Family F, NormKind N, class T, int C, auto Kernel>
struct NormForm {
    // Read through if constexpr in callKernel, maskedNorm and relativeResult, so each
    // instantiation compiles just its own branch.
    static constexpr Family family = F;
    // Chooses the slot type through SlotOf and whether normResult and relativeResult take a square
    // root.
    static constexpr NormKind norm = N;
    using Element = T;
    using Slot = SlotOf<N, T>;
    // Either 1 or 3; 3 adds the channel index as the last kernel argument and makes coi count.
    static constexpr int channels = C;
    // The kernel as a compile-time function pointer; its parameter list must match the one
    // callKernel builds for this family and channel count, or the instantiation fails to compile.
    static constexpr auto kernel = Kernel;
    // Steps of 16u and 32f images are whole elements.
    static constexpr int64_t stepMultiple = std::is_same_v<T, uint8_t> ? 1 : int64_t(sizeof(T));
    // Bytes one pixel takes in a row, the channel count times the element size: 1 for 8u C1, 6 for
    // 16u C3, 12 for 32f C3; the step check weighs each image step against it.
    static constexpr int64_t rowBytesPerPixel = C * int64_t(sizeof(T));
};

// ---------------------------------------------------------------------------
// The forms
// ---------------------------------------------------------------------------

using NormInf8uC1 = NormForm<Family::Norm, NormKind::Inf, uint8_t, 1, normKernel_Inf_8u_C1MR>;
using NormInf8uC3 = NormForm<Family::Norm, NormKind::Inf, uint8_t, 3, normKernel_Inf_8u_C3CMR>;
using NormInf16uC1 = NormForm<Family::Norm, NormKind::Inf, uint16_t, 1, normKernel_Inf_16u_C1MR>;
using NormInf16uC3 = NormForm<Family::Norm, NormKind::Inf, uint16_t, 3, normKernel_Inf_16u_C3CMR>;
using NormInf32fC1 = NormForm<Family::Norm, NormKind::Inf, float, 1, normKernel_Inf_32f_C1MR>;
using NormInf32fC3 = NormForm<Family::Norm, NormKind::Inf, float, 3, normKernel_Inf_32f_C3CMR>;
using NormL18uC1 = NormForm<Family::Norm, NormKind::L1, uint8_t, 1, normKernel_L1_8u_C1MR>;
using NormL18uC3 = NormForm<Family::Norm, NormKind::L1, uint8_t, 3, normKernel_L1_8u_C3CMR>;
using NormL116uC1 = NormForm<Family::Norm, NormKind::L1, uint16_t, 1, normKernel_L1_16u_C1MR>;
using NormL116uC3 = NormForm<Family::Norm, NormKind::L1, uint16_t, 3, normKernel_L1_16u_C3CMR>;
using NormL132fC1 = NormForm<Family::Norm, NormKind::L1, float, 1, normKernel_L1_32f_C1MR>;
using NormL132fC3 = NormForm<Family::Norm, NormKind::L1, float, 3, normKernel_L1_32f_C3CMR>;
using NormL28uC1 = NormForm<Family::Norm, NormKind::L2, uint8_t, 1, normKernel_L2_8u_C1MR>;
using NormL28uC3 = NormForm<Family::Norm, NormKind::L2, uint8_t, 3, normKernel_L2_8u_C3CMR>;
using NormL216uC1 = NormForm<Family::Norm, NormKind::L2, uint16_t, 1, normKernel_L2_16u_C1MR>;
using NormL216uC3 = NormForm<Family::Norm, NormKind::L2, uint16_t, 3, normKernel_L2_16u_C3CMR>;
using NormL232fC1 = NormForm<Family::Norm, NormKind::L2, float, 1, normKernel_L2_32f_C1MR>;
using NormL232fC3 = NormForm<Family::Norm, NormKind::L2, float, 3, normKernel_L2_32f_C3CMR>;

using DiffInf8uC1 = NormForm<Family::Diff, NormKind::Inf, uint8_t, 1, normDiffKernel_Inf_8u_C1MR>;
using DiffInf8uC3 = NormForm<Family::Diff, NormKind::Inf, uint8_t, 3, normDiffKernel_Inf_8u_C3CMR>;
using DiffInf16uC1 = NormForm<Family::Diff, NormKind::Inf, uint16_t, 1, normDiffKernel_Inf_16u_C1MR>;
using DiffInf16uC3 = NormForm<Family::Diff, NormKind::Inf, uint16_t, 3, normDiffKernel_Inf_16u_C3CMR>;
using DiffInf32fC1 = NormForm<Family::Diff, NormKind::Inf, float, 1, normDiffKernel_Inf_32f_C1MR>;
using DiffInf32fC3 = NormForm<Family::Diff, NormKind::Inf, float, 3, normDiffKernel_Inf_32f_C3CMR>;
using DiffL18uC1 = NormForm<Family::Diff, NormKind::L1, uint8_t, 1, normDiffKernel_L1_8u_C1MR>;
using DiffL18uC3 = NormForm<Family::Diff, NormKind::L1, uint8_t, 3, normDiffKernel_L1_8u_C3CMR>;
using DiffL116uC1 = NormForm<Family::Diff, NormKind::L1, uint16_t, 1, normDiffKernel_L1_16u_C1MR>;
using DiffL116uC3 = NormForm<Family::Diff, NormKind::L1, uint16_t, 3, normDiffKernel_L1_16u_C3CMR>;
using DiffL132fC1 = NormForm<Family::Diff, NormKind::L1, float, 1, normDiffKernel_L1_32f_C1MR>;
using DiffL132fC3 = NormForm<Family::Diff, NormKind::L1, float, 3, normDiffKernel_L1_32f_C3CMR>;
using DiffL28uC1 = NormForm<Family::Diff, NormKind::L2, uint8_t, 1, normDiffKernel_L2_8u_C1MR>;
using DiffL28uC3 = NormForm<Family::Diff, NormKind::L2, uint8_t, 3, normDiffKernel_L2_8u_C3CMR>;
using DiffL216uC1 = NormForm<Family::Diff, NormKind::L2, uint16_t, 1, normDiffKernel_L2_16u_C1MR>;
using DiffL216uC3 = NormForm<Family::Diff, NormKind::L2, uint16_t, 3, normDiffKernel_L2_16u_C3CMR>;
using DiffL232fC1 = NormForm<Family::Diff, NormKind::L2, float, 1, normDiffKernel_L2_32f_C1MR>;
using DiffL232fC3 = NormForm<Family::Diff, NormKind::L2, float, 3, normDiffKernel_L2_32f_C3CMR>;

using RelInf8uC1 = NormForm<Family::Rel, NormKind::Inf, uint8_t, 1, normRelKernel_Inf_8u_C1MR>;
using RelInf8uC3 = NormForm<Family::Rel, NormKind::Inf, uint8_t, 3, normRelKernel_Inf_8u_C3CMR>;
using RelInf16uC1 = NormForm<Family::Rel, NormKind::Inf, uint16_t, 1, normRelKernel_Inf_16u_C1MR>;
using RelInf16uC3 = NormForm<Family::Rel, NormKind::Inf, uint16_t, 3, normRelKernel_Inf_16u_C3CMR>;
using RelInf32fC1 = NormForm<Family::Rel, NormKind::Inf, float, 1, normRelKernel_Inf_32f_C1MR>;
using RelInf32fC3 = NormForm<Family::Rel, NormKind::Inf, float, 3, normRelKernel_Inf_32f_C3CMR>;
using RelL18uC1 = NormForm<Family::Rel, NormKind::L1, uint8_t, 1, normRelKernel_L1_8u_C1MR>;
using RelL18uC3 = NormForm<Family::Rel, NormKind::L1, uint8_t, 3, normRelKernel_L1_8u_C3CMR>;
using RelL116uC1 = NormForm<Family::Rel, NormKind::L1, uint16_t, 1, normRelKernel_L1_16u_C1MR>;
using RelL116uC3 = NormForm<Family::Rel, NormKind::L1, uint16_t, 3, normRelKernel_L1_16u_C3CMR>;
using RelL132fC1 = NormForm<Family::Rel, NormKind::L1, float, 1, normRelKernel_L1_32f_C1MR>;
using RelL132fC3 = NormForm<Family::Rel, NormKind::L1, float, 3, normRelKernel_L1_32f_C3CMR>;
using RelL28uC1 = NormForm<Family::Rel, NormKind::L2, uint8_t, 1, normRelKernel_L2_8u_C1MR>;
using RelL28uC3 = NormForm<Family::Rel, NormKind::L2, uint8_t, 3, normRelKernel_L2_8u_C3CMR>;
using RelL216uC1 = NormForm<Family::Rel, NormKind::L2, uint16_t, 1, normRelKernel_L2_16u_C1MR>;
using RelL216uC3 = NormForm<Family::Rel, NormKind::L2, uint16_t, 3, normRelKernel_L2_16u_C3CMR>;
using RelL232fC1 = NormForm<Family::Rel, NormKind::L2, float, 1, normRelKernel_L2_32f_C1MR>;
using RelL232fC3 = NormForm<Family::Rel, NormKind::L2, float, 3, normRelKernel_L2_32f_C3CMR>;

// ---------------------------------------------------------------------------
// The entry
// ---------------------------------------------------------------------------

// Calls the form's kernel on region a with channel index c (C3 forms) and
// slots s (two adjacent ones for NormRel, the difference's first).
template <class Form>
void callKernel(const maskk::Region<typename Form::Element>& a, int64_t c, typename Form::Slot* s) {
    // All branches below but one are discarded at compile time, so a kernel is only ever called
    // with the argument list its own declaration takes.
    constexpr auto k = Form::kernel;
    constexpr bool c3 = Form::channels == 3;
    // One image: the region's second pointer and step mirror the first and are not passed.
    if constexpr (Form::family == Family::Norm) {
        // For C3 the channel index c comes last, after width, as in the kernel header.
        if constexpr (c3) k(a.src1, a.mask, s, a.step1, a.maskStep, a.height, a.width, c);
        else k(a.src1, a.mask, s, a.step1, a.maskStep, a.height, a.width);
    } else if constexpr (Form::family == Family::Diff) {
        // Two images, in the header's order: both pointers, mask, slot, both steps, mask step,
        // height, width.
        if constexpr (c3) k(a.src1, a.src2, a.mask, s, a.step1, a.step2, a.maskStep, a.height, a.width, c);
        else k(a.src1, a.src2, a.mask, s, a.step1, a.step2, a.maskStep, a.height, a.width);
    } else {
        // NormRel writes the difference's raw norm to s and the second image's to s + 1, so s must
        // point at two adjacent slots; maskedNorm passes its two-element array.
        if constexpr (c3) k(a.src1, a.src2, a.mask, s, s + 1, a.step1, a.step2, a.maskStep, a.height, a.width, c);
        else k(a.src1, a.src2, a.mask, s, s + 1, a.step1, a.step2, a.maskStep, a.height, a.width);
    }
}

// The quiet NaN of a relative norm whose two norms are 0.
constexpr uint64_t kZeroOverZeroBits = 0xFFF8000000000000ull;

// Norm and NormDiff: the slot as double; its square root for L2.
template <class Form>
double normResult(typename Form::Slot s) {
    // Widening to double is exact for float and for integer slots up to 2^53; an 8u L2 slot of 25
    // gives 25.0, then 5.0.
    const double v = double(s);
    // Inf and L1 slots already hold the norm itself.
    return Form::norm == NormKind::L2 ? std::sqrt(v) : v;
}

// NormRel: A / B (the square root of it for L2) where B != 0, a NaN B
// included; for B == 0 the warning, and no division: the NaN for A == 0,
// +inf for A > 0, -inf otherwise (a NaN A included).
template <class Form>
StatusCode relativeResult(typename Form::Slot a, typename Form::Slot b, double* pResult) {
    // Both raw slots are widened before any arithmetic, so an int64 or float slot is divided in
    // double.
    const double num = double(a), den = double(b);
    // Compared after widening, so only an exact zero takes the warning path.
    if (den != 0.0) {
        // L1 example: a difference sum of 10 over a second-image sum of 40 gives 0.25.
        const double q = num / den;
        // For L2 the quotient of the two sums of squares is rooted once: 9 / 36 = 0.25 gives 0.5,
        // the same as sqrt(9) / sqrt(36).
        storeElement(pResult, Form::norm == NormKind::L2 ? std::sqrt(q) : q);
        return StatusOk;
    }
    // The zero-over-zero NaN comes from a fixed bit pattern through bit_cast, so this path
    // performs no division; a difference sum of 5 over a second-image sum of 0 stores +inf.
    storeElement(pResult, num == 0.0 ? std::bit_cast<double>(kZeroOverZeroBits) : (num > 0.0 ? INFINITY : -INFINITY));
    // The value is written before the warning is returned, so the caller gets both.
    return StatusZeroDenominatorWarning;
}

// Checks in the family's order, then the kernel and the result (which may
// lie at any byte). pSrc2 and step2 are ignored for Norm; coi for one
// channel.
template <class Form>
StatusCode maskedNorm(const typename Form::Element* pSrc1, int step1, const typename Form::Element* pSrc2, int step2,
                      const uint8_t* pMask, int maskStep, ImageSize roi, int coi, double* pResult) {
    // True for NormDiff and NormRel, the families that read pSrc2 and step2.
    constexpr bool two = Form::family != Family::Norm;
    // One image tests its step's multiple before the mask step, two images
    // test every size first.
    constexpr statcheck::StepRule rule{Form::rowBytesPerPixel, Form::stepMultiple,
                                       two ? statcheck::StepOrder::SizesFirst : statcheck::StepOrder::MultipleBeforeMask};
    // Only the pointers the family reads are checked; the null pSrc2 that normC1 and normC3 pass
    // is left out of the one-image list.
    StatusCode s = two ? statcheck::checkPointersAndSize({pSrc1, pSrc2, pMask, pResult}, roi)
                       : statcheck::checkPointersAndSize({pSrc1, pMask, pResult}, roi);
    // Runs only if pointers and size passed, so the first failing check's code is the one
    // returned. For 16u C3 the rule carries 6 bytes a pixel and a multiple of 2.
    if (s == StatusOk)
        s = two ? statcheck::checkSteps(rule, {step1, step2}, true, maskStep, roi.width)
                : statcheck::checkSteps(rule, {step1}, true, maskStep, roi.width);
    // The kernels check no channel and receive coi only as coi − 1, so whatever bounds coi is
    // applied here; C1 exports pass coi 0.
    if (s == StatusOk) s = statcheck::checkChannel(Form::channels, coi);
    // Any failure returns here, before the region is built or the kernel runs.
    if (s != StatusOk) return s;

    // Steps and sizes widened to 64 bits.
    const maskk::Region<typename Form::Element> region{pSrc1, step1, two ? pSrc2 : pSrc1, two ? step2 : step1,
                                                       pMask, maskStep, roi.height, roi.width};
    // Two slots for every family, though Norm and Diff use only the first.
    typename Form::Slot slots[2] = {};  // sums that the kernel adds to start at 0
    // coi counts from 1, so coi 1 to 3 becomes channel index 0 to 2; C1 forms get 0, which their
    // kernels never take.
    callKernel<Form>(region, Form::channels == 3 ? coi - 1 : 0, slots);
    // Rel divides the two slots and may return the zero-denominator warning; the other families
    // always return StatusOk once the kernel has run.
    if constexpr (Form::family == Family::Rel) {
        return relativeResult<Form>(slots[0], slots[1], pResult);
    } else {
        // Norm and NormDiff read only slots[0].
        storeElement(pResult, normResult<Form>(slots[0]));
        return StatusOk;
    }
}

// The signatures of the exports.
template <class Form>
StatusCode normC1(const typename Form::Element* pSrc, int srcStep, const uint8_t* pMask, int maskStep, ImageSize roi,
                  double* pNorm) {
    // One image: pSrc2 is null with step 0 and coi 0, none of which maskedNorm checks or passes on
    // for this family.
    return maskedNorm<Form>(pSrc, srcStep, nullptr, 0, pMask, maskStep, roi, 0, pNorm);
}
// One image of three channels: coi chooses the channel that counts.
template <class Form>
StatusCode normC3(const typename Form::Element* pSrc, int srcStep, const uint8_t* pMask, int maskStep, ImageSize roi,
                  int coi, double* pNorm) {
    return maskedNorm<Form>(pSrc, srcStep, nullptr, 0, pMask, maskStep, roi, coi, pNorm);
}
// Two images of one channel: the signature NormDiff and NormRel share, with coi fixed at 0.
template <class Form>
StatusCode pairC1(const typename Form::Element* pSrc1, int src1Step, const typename Form::Element* pSrc2,
                  int src2Step, const uint8_t* pMask, int maskStep, ImageSize roi, double* pNorm) {
    return maskedNorm<Form>(pSrc1, src1Step, pSrc2, src2Step, pMask, maskStep, roi, 0, pNorm);
}
// Two images of three channels, with coi choosing the channel in both.
template <class Form>
StatusCode pairC3(const typename Form::Element* pSrc1, int src1Step, const typename Form::Element* pSrc2,
                  int src2Step, const uint8_t* pMask, int maskStep, ImageSize roi, int coi, double* pNorm) {
    return maskedNorm<Form>(pSrc1, src1Step, pSrc2, src2Step, pMask, maskStep, roi, coi, pNorm);
}

}  // namespace
}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

#define KBR_NORM_C1(NAME, FORM)                                                                                     \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Element* pSrc, int srcStep, const uint8_t* pMask,              \
                                     int maskStep, ImageSize roiSize, double* pNorm) {                              \
        return kbr::normC1<kbr::FORM>(pSrc, srcStep, pMask, maskStep, roiSize, pNorm);                               \
    }
// Like the C1 macro, plus a ChannelOfInterest coi handed on to normC3.
#define KBR_NORM_C3(NAME, FORM)                                                                                     \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Element* pSrc, int srcStep, const uint8_t* pMask,              \
                                     int maskStep, ImageSize roiSize, ChannelOfInterest coi, double* pNorm) {        \
        return kbr::normC3<kbr::FORM>(pSrc, srcStep, pMask, maskStep, roiSize, coi, pNorm);                          \
    }
// Used for both NormDiff and NormRel, whose exports take the same arguments.
#define KBR_PAIR_C1(NAME, FORM)                                                                                     \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Element* pSrc1, int src1Step,                                  \
                                     const kbr::FORM::Element* pSrc2, int src2Step, const uint8_t* pMask,           \
                                     int maskStep, ImageSize roiSize, double* pNorm) {                              \
        return kbr::pairC1<kbr::FORM>(pSrc1, src1Step, pSrc2, src2Step, pMask, maskStep, roiSize, pNorm);            \
    }
// The three-channel pair form, used by both two-image families.
#define KBR_PAIR_C3(NAME, FORM)                                                                                     \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Element* pSrc1, int src1Step,                                  \
                                     const kbr::FORM::Element* pSrc2, int src2Step, const uint8_t* pMask,           \
                                     int maskStep, ImageSize roiSize, ChannelOfInterest coi, double* pNorm) {        \
        return kbr::pairC3<kbr::FORM>(pSrc1, src1Step, pSrc2, src2Step, pMask, maskStep, roiSize, coi, pNorm);       \
    }

// Each line defines one exported function by pairing its name with a form; 3 norms × 3 element
// types × 2 channel layouts give 18 a family, 54 in all.
KBR_NORM_C1(kbriNorm_Inf_8u_C1MR, NormInf8uC1)
KBR_NORM_C3(kbriNorm_Inf_8u_C3CMR, NormInf8uC3)
KBR_NORM_C1(kbriNorm_Inf_16u_C1MR, NormInf16uC1)
KBR_NORM_C3(kbriNorm_Inf_16u_C3CMR, NormInf16uC3)
KBR_NORM_C1(kbriNorm_Inf_32f_C1MR, NormInf32fC1)
KBR_NORM_C3(kbriNorm_Inf_32f_C3CMR, NormInf32fC3)
KBR_NORM_C1(kbriNorm_L1_8u_C1MR, NormL18uC1)
KBR_NORM_C3(kbriNorm_L1_8u_C3CMR, NormL18uC3)
KBR_NORM_C1(kbriNorm_L1_16u_C1MR, NormL116uC1)
KBR_NORM_C3(kbriNorm_L1_16u_C3CMR, NormL116uC3)
KBR_NORM_C1(kbriNorm_L1_32f_C1MR, NormL132fC1)
KBR_NORM_C3(kbriNorm_L1_32f_C3CMR, NormL132fC3)
KBR_NORM_C1(kbriNorm_L2_8u_C1MR, NormL28uC1)
KBR_NORM_C3(kbriNorm_L2_8u_C3CMR, NormL28uC3)
KBR_NORM_C1(kbriNorm_L2_16u_C1MR, NormL216uC1)
KBR_NORM_C3(kbriNorm_L2_16u_C3CMR, NormL216uC3)
KBR_NORM_C1(kbriNorm_L2_32f_C1MR, NormL232fC1)
KBR_NORM_C3(kbriNorm_L2_32f_C3CMR, NormL232fC3)

KBR_PAIR_C1(kbriNormDiff_Inf_8u_C1MR, DiffInf8uC1)
KBR_PAIR_C3(kbriNormDiff_Inf_8u_C3CMR, DiffInf8uC3)
KBR_PAIR_C1(kbriNormDiff_Inf_16u_C1MR, DiffInf16uC1)
KBR_PAIR_C3(kbriNormDiff_Inf_16u_C3CMR, DiffInf16uC3)
KBR_PAIR_C1(kbriNormDiff_Inf_32f_C1MR, DiffInf32fC1)
KBR_PAIR_C3(kbriNormDiff_Inf_32f_C3CMR, DiffInf32fC3)
KBR_PAIR_C1(kbriNormDiff_L1_8u_C1MR, DiffL18uC1)
KBR_PAIR_C3(kbriNormDiff_L1_8u_C3CMR, DiffL18uC3)
KBR_PAIR_C1(kbriNormDiff_L1_16u_C1MR, DiffL116uC1)
KBR_PAIR_C3(kbriNormDiff_L1_16u_C3CMR, DiffL116uC3)
KBR_PAIR_C1(kbriNormDiff_L1_32f_C1MR, DiffL132fC1)
KBR_PAIR_C3(kbriNormDiff_L1_32f_C3CMR, DiffL132fC3)
KBR_PAIR_C1(kbriNormDiff_L2_8u_C1MR, DiffL28uC1)
KBR_PAIR_C3(kbriNormDiff_L2_8u_C3CMR, DiffL28uC3)
KBR_PAIR_C1(kbriNormDiff_L2_16u_C1MR, DiffL216uC1)
KBR_PAIR_C3(kbriNormDiff_L2_16u_C3CMR, DiffL216uC3)
KBR_PAIR_C1(kbriNormDiff_L2_32f_C1MR, DiffL232fC1)
KBR_PAIR_C3(kbriNormDiff_L2_32f_C3CMR, DiffL232fC3)

KBR_PAIR_C1(kbriNormRel_Inf_8u_C1MR, RelInf8uC1)
KBR_PAIR_C3(kbriNormRel_Inf_8u_C3CMR, RelInf8uC3)
KBR_PAIR_C1(kbriNormRel_Inf_16u_C1MR, RelInf16uC1)
KBR_PAIR_C3(kbriNormRel_Inf_16u_C3CMR, RelInf16uC3)
KBR_PAIR_C1(kbriNormRel_Inf_32f_C1MR, RelInf32fC1)
KBR_PAIR_C3(kbriNormRel_Inf_32f_C3CMR, RelInf32fC3)
KBR_PAIR_C1(kbriNormRel_L1_8u_C1MR, RelL18uC1)
KBR_PAIR_C3(kbriNormRel_L1_8u_C3CMR, RelL18uC3)
KBR_PAIR_C1(kbriNormRel_L1_16u_C1MR, RelL116uC1)
KBR_PAIR_C3(kbriNormRel_L1_16u_C3CMR, RelL116uC3)
KBR_PAIR_C1(kbriNormRel_L1_32f_C1MR, RelL132fC1)
KBR_PAIR_C3(kbriNormRel_L1_32f_C3CMR, RelL132fC3)
KBR_PAIR_C1(kbriNormRel_L2_8u_C1MR, RelL28uC1)
KBR_PAIR_C3(kbriNormRel_L2_8u_C3CMR, RelL28uC3)
KBR_PAIR_C1(kbriNormRel_L2_16u_C1MR, RelL216uC1)
KBR_PAIR_C3(kbriNormRel_L2_16u_C3CMR, RelL216uC3)
KBR_PAIR_C1(kbriNormRel_L2_32f_C1MR, RelL232fC1)
KBR_PAIR_C3(kbriNormRel_L2_32f_C3CMR, RelL232fC3)

#undef KBR_NORM_C1
#undef KBR_NORM_C3
#undef KBR_PAIR_C1
#undef KBR_PAIR_C3
