// Absolute differences: AbsDiff of two images and AbsDiffC of an image and a
// constant, for 8u (one and three channels), 16u and 32f.
//
// One traits record per export (element type, channels, constant or second
// image, streaming factor), one generic entry with the family's checks, and
// one region kernel that works in blocks of 32 bytes, then 16, then single
// elements. Each output depends only on the inputs at its own place, so a
// destination equal to a source works and the split changes no value.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <type_traits>

#include <emmintrin.h>

#include "core/align.h"
#include "core/element.h"
#include "core/export.h"
#include "core/platform.h"
#include "core/rows.h"
#include "core/store_mode.h"
#include "core/stream_decision.h"
#include "kbrcv/statistics.h"

namespace kbr {
namespace {

// |a - b| on 16 bytes and on one element, per element type. The integer
// forms add the two saturating differences (one of them is 0), so the
// result is exact; the float form clears the sign bit of the rounded
// difference (NaN keeps its payload, -0 becomes +0).
template <class T>
struct AbsDiffOf {
    static_assert(std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>);
    using V = __m128i;
    static V load(const T* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
    static V set1(T c) { return sizeof(T) == 1 ? _mm_set1_epi8(char(c)) : _mm_set1_epi16(int16_t(c)); }
    static V subs(V a, V b) { return sizeof(T) == 1 ? _mm_subs_epu8(a, b) : _mm_subs_epu16(a, b); }
    static V vec(V a, V b) { return _mm_or_si128(subs(a, b), subs(b, a)); }
    static T one(T a, T b) { return T(a > b ? a - b : b - a); }
};

constexpr uint32_t kFloatMagnitudeBits = 0x7FFFFFFFu;

template <>
struct AbsDiffOf<float> {
    using V = __m128;
    static V load(const float* p) { return _mm_loadu_ps(p); }
    static V set1(float c) { return _mm_set1_ps(c); }
    static V vec(V a, V b) {
        return _mm_and_ps(_mm_sub_ps(a, b), _mm_castsi128_ps(_mm_set1_epi32(int32_t(kFloatMagnitudeBits))));
    }
    static float one(float a, float b) {
        return std::bit_cast<float>(std::bit_cast<uint32_t>(a - b) & kFloatMagnitudeBits);
    }
};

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

// The kernel. With Two, b is the second image; without, the constant c
// stands in for it.
// Non-temporal stores only when the caller chose streaming and every row of
// every image starts on a 16-byte boundary; the fence ends every call that
// streamed.
template <class T, bool Two>
void absDiffRegion(const T* pA, int64_t stepA, const T* pB, int64_t stepB, T* pD, int64_t stepD, int64_t count,
                   int64_t height, T c, bool stream) {
    using Op = AbsDiffOf<T>;
    constexpr int64_t lanes = 16 / sizeof(T);
    const bool allAligned = isAligned16(pA) && isAligned16(pD) && stepA % 16 == 0 && stepD % 16 == 0 &&
                            (!Two || (isAligned16(pB) && stepB % 16 == 0));
    const bool nonTemporal = stream && allAligned;
    const StreamFence fence(nonTemporal);
    const StoreMode mode = nonTemporal ? StoreMode::Stream : StoreMode::Unaligned;
    const auto vc = Op::set1(c);
    for (int64_t y = 0; y < height; ++y) {
        const T* a = rowAt(pA, y, stepA);
        const T* b = Two ? rowAt(pB, y, stepB) : nullptr;
        T* d = rowAt(pD, y, stepD);
        auto block = [&](int64_t x) { return Op::vec(Op::load(a + x), Two ? Op::load(b + x) : vc); };
        int64_t x = 0;
        for (; x + 2 * lanes <= count; x += 2 * lanes) {
            const auto r0 = block(x), r1 = block(x + lanes);
            storeVector(d + x, r0, mode);
            storeVector(d + x + lanes, r1, mode);
        }
        if (x + lanes <= count) {
            storeVector(d + x, block(x), mode);
            x += lanes;
        }
        for (; x < count; ++x)
            storeElement(d + x, Op::one(loadElement(a + x), Two ? loadElement(b + x) : c));
    }
}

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
    absDiffRegion<T, two>(pA, stepA, pB, stepB, pD, stepD, count, roi.height, constantInRange<T>(c),
                     stream);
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
