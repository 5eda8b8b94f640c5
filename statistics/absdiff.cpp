// Absolute differences: AbsDiff of two images and AbsDiffC of an image and a
// constant, for 8u (one and three channels), 16u and 32f.
//
// One traits record per export (element type, channels, constant or second
// image, streaming factor), one generic entry with the family's checks, and
// one row kernel per element type and tier (absdiff_engine.h) that works in
// blocks of four registers, then one, then single elements. Each output
// depends only on the inputs at its own place, so a destination equal to a
// source works and the split changes no value.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "core/align.h"
#include "core/export.h"
#include "core/lanes128.h"
#include "core/simd_tier.h"
#include "core/stream_decision.h"
#include "kbrcv/statistics.h"
#include "statistics/absdiff_engine.h"
#include "statistics/absdiff_kernels.h"

namespace kbr {
namespace {

// The one place the family reads the tier.
const AbsDiffKernelSet& kernels() {
    return useAvx2() ? avx2::absDiffKernels : absdiff::AbsDiffTier<simd::Sse3Lanes>::kSet;
}

template <class T>
AbsDiffKernel kernelOf(bool two) {
    const AbsDiffKernelSet& k = kernels();
    if constexpr (std::is_same_v<T, uint8_t>) return k.u8[two];
    else if constexpr (std::is_same_v<T, uint16_t>) return k.u16[two];
    else return k.f32[two];
}

// One export. Channels multiply the width (the rows are runs of elements);
// StreamFactor counts bytes a pixel against the largest cache (0: never
// streams).
template <class T, int Channels, bool WithConstant, int64_t StreamFactor>
struct AbsDiffForm {
    using Element = T;
    // The constant's type as passed: int for the integer forms.
    using Constant = std::conditional_t<std::is_same_v<T, float>, float, int>;
    static constexpr int channels = Channels;
    static constexpr bool withConstant = WithConstant;
    static constexpr int64_t streamFactor = StreamFactor;
    // Steps of 16u and 32f images hold whole elements.
    static constexpr int64_t stepMultiple = sizeof(T);
};

// The constant in the pixel range: integers clamped to [0, max], floats as
// they are.
template <class T, class C>
T constantInRange(C value) {
    if constexpr (std::is_same_v<T, float>) return value;
    else return T(std::clamp<int64_t>(value, 0, std::numeric_limits<T>::max()));
}

// Checks in the family's order, then the stream choice and the kernel. pB
// and stepB are ignored for AbsDiffC, c for AbsDiff.
template <class Form>
StatusCode absDiff(const typename Form::Element* pA, int stepA, const typename Form::Element* pB, int stepB,
                   typename Form::Element* pD, int stepD, ImageSize roi, typename Form::Constant c) {
    using T = typename Form::Element;
    constexpr bool two = !Form::withConstant;
    if (pA == nullptr || (two && pB == nullptr) || pD == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    // In 64 bits: three times a large width is a row no int step reaches.
    const int64_t count = int64_t(roi.width) * Form::channels;
    const int64_t rowBytes = count * int64_t(sizeof(T));
    if (stepA < rowBytes || (two && stepB < rowBytes) || stepD < rowBytes) return StatusBadStep;
    constexpr int64_t q = Form::stepMultiple;
    if (stepA % q != 0 || (two && stepB % q != 0) || stepD % q != 0) return StatusMisalignedStep;

    const bool stream =
        Form::streamFactor > 0 && reachesCacheSize(__int128(Form::streamFactor) * roi.width * roi.height, 0);
    // Non-temporal stores only when every row of every image starts on a
    // 16-byte boundary.
    const bool allAligned = isAligned16(pA) && isAligned16(pD) && stepA % 16 == 0 && stepD % 16 == 0 &&
                            (!two || (isAligned16(pB) && stepB % 16 == 0));
    const T constant = constantInRange<T>(c);
    kernelOf<T>(two)(pA, stepA, pB, stepB, pD, stepD, count, roi.height, &constant, stream && allAligned);
    return StatusOk;
}

using Diff8u = AbsDiffForm<uint8_t, 1, false, 0>;
using Diff8uC3 = AbsDiffForm<uint8_t, 3, false, 0>;
using Diff16u = AbsDiffForm<uint16_t, 1, false, 6>;
using Diff32f = AbsDiffForm<float, 1, false, 12>;
using DiffC8u = AbsDiffForm<uint8_t, 1, true, 0>;
using DiffC16u = AbsDiffForm<uint16_t, 1, true, 6>;
using DiffC32f = AbsDiffForm<float, 1, true, 8>;

// The constant of the two-image forms: never read.
constexpr int kNoConstant = 0;

}  // namespace
}  // namespace kbr

#define KBR_ABSDIFF(name, FORM, T)                                                                          \
    KBR_API StatusCode KBR_CALL name(const T* pSrc1, int src1Step, const T* pSrc2, int src2Step, T* pDst,   \
                                     int dstStep, ImageSize roiSize) {                                      \
        return kbr::absDiff<kbr::FORM>(pSrc1, src1Step, pSrc2, src2Step, pDst, dstStep, roiSize,            \
                                       kbr::kNoConstant);                                                   \
    }
#define KBR_ABSDIFF_C(name, FORM, T, C)                                                                     \
    KBR_API StatusCode KBR_CALL name(const T* pSrc, int srcStep, T* pDst, int dstStep, ImageSize roiSize,   \
                                     C value) {                                                             \
        return kbr::absDiff<kbr::FORM>(pSrc, srcStep, nullptr, 0, pDst, dstStep, roiSize, value);           \
    }

KBR_ABSDIFF(kbriAbsDiff_8u_C1R, Diff8u, uint8_t)
KBR_ABSDIFF(kbriAbsDiff_8u_C3R, Diff8uC3, uint8_t)
KBR_ABSDIFF(kbriAbsDiff_16u_C1R, Diff16u, uint16_t)
KBR_ABSDIFF(kbriAbsDiff_32f_C1R, Diff32f, float)
KBR_ABSDIFF_C(kbriAbsDiffC_8u_C1R, DiffC8u, uint8_t, int)
KBR_ABSDIFF_C(kbriAbsDiffC_16u_C1R, DiffC16u, uint16_t, int)
KBR_ABSDIFF_C(kbriAbsDiffC_32f_C1R, DiffC32f, float, float)

#undef KBR_ABSDIFF
#undef KBR_ABSDIFF_C
