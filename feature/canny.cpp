// Canny edge detector from precomputed derivatives: the two size queries and
// the four detectors (16s or 32f derivatives; 32-bit sizes with the L1 norm,
// 64-bit sizes with a norm argument).
//
// Work buffer, from its first 32-byte boundary: the candidate map of
// (w + 2) x (h + 2) bytes (pixel (r, c) at (r + 1)(w + 2) + c + 1, a zero
// frame around the image); the ring of four magnitude rows of w + 2
// elements, 12 bytes past the next 32-byte boundary so that column 0 of ring
// row 0 is 16-byte aligned; then the stack of strong pixels, room for
// (w + 2)(h + 2) entries of two uint16 (both sides at most 65532) or two
// uint32. Every offset, index and the stack level are 64-bit.
#include <climits>
#include <cstdint>
#include <type_traits>

#include "core/align.h"
#include "core/element.h"
#include "core/export.h"
#include "core/memory.h"
#include "core/rows.h"
#include "feature/canny.h"
#include "feature/canny_rules.h"
#include "image/copy.h"
#include "kbrcv/feature.h"

namespace kbr {
namespace {

// Up to this size on both sides the stack holds 16-bit entries.
constexpr int64_t kStack16Limit = 65532;

bool usesStack16(int64_t w, int64_t h) { return w <= kStack16Limit && h <= kStack16Limit; }

__int128 cannyBufferSize(int64_t w, int64_t h) {
    const __int128 cells = __int128(w + 2) * (h + 2);
    return (usesStack16(w, h) ? 5 : 9) * cells + 16 * __int128(w) + 160;
}

StatusCode getSize(ImageSize roi, int* pSize) {
    if (pSize == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    const __int128 size = cannyBufferSize(roi.width, roi.height);
    if (size > INT_MAX) return StatusSizeTooLarge;
    *pSize = int(size);
    return StatusOk;
}

StatusCode getSizeL(ImageSizeL roi, int64_t* pSize) {
    if (pSize == nullptr) return StatusNullPointer;
    if (roi.width > INT_MAX || roi.height > INT_MAX) return StatusSizeTooLarge;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    const __int128 size = cannyBufferSize(roi.width, roi.height);
    if (size > INT64_MAX) return StatusSizeTooLarge;
    *pSize = int64_t(size);
    return StatusOk;
}

// The magnitude rule of a detector: the L1 kernel of the 32-bit exports, or
// the norm-selectable kernel of the _L forms.
enum class MagnitudeRule { L1Kernel, ByNorm };

// Thresholds as the kernels take them: four equal lanes on a 16-byte
// boundary; int32 for 16s derivatives.
template <class M>
struct Thresholds {
    alignas(16) M low[4];
    alignas(16) M high[4];
};

// A 16s magnitude m compared with a float threshold t: m > t. For t >= 0 this
// is m > the truncation of t, saturated at 2^31 - 1 so that a threshold no
// int32 exceeds keeps every pixel out.
int32_t integerThreshold(float t) { return t >= 2147483648.0f ? INT_MAX : int32_t(t); }

template <class M>
Thresholds<M> makeThresholds(float low, float high) {
    Thresholds<M> t;
    for (int i = 0; i < 4; ++i) {
        if constexpr (std::is_same_v<M, int32_t>) {
            t.low[i] = integerThreshold(low);
            t.high[i] = integerThreshold(high);
        } else {
            t.low[i] = low;
            t.high[i] = high;
        }
    }
    return t;
}

// The magnitudes of one image row into a ring row (column 0).
template <class D, class M>
void magnitudeRow(const D* pDx, const D* pDy, M* pMag, int64_t w, MagnitudeRule rule, int norm,
                  const Thresholds<M>& t) {
    if constexpr (std::is_same_v<D, int16_t>) {
        // The kernels take whole groups of eight; the rest is done here by
        // the same rule.
        if (rule == MagnitudeRule::L1Kernel) {
            if (w >= 8) cannyMagnitudeL1Row_16s32s(pDx, pDy, pMag, t.low, w - 8);
        } else {
            cannyMagnitudeRow_16s32s(pDx, pDy, pMag, t.low, w - 8, norm);
        }
        const bool l1 = rule == MagnitudeRule::L1Kernel || norm == GradientNormL1;
        for (int64_t x = w < 8 ? 0 : w / 8 * 8; x < w; ++x) {
            const int32_t m = cannyMagnitude16s(loadElement(pDx + x), loadElement(pDy + x), l1);
            pMag[x] = m > t.low[0] ? m : 0;
        }
    } else {
        if (rule == MagnitudeRule::L1Kernel) cannyMagnitudeL1Row_32f(pDx, pDy, pMag, t.low, w);
        else cannyMagnitudeRow_32f(pDx, pDy, pMag, t.low, w, norm);
    }
}

// Where the centre row's neighbours lie in the ring.
enum class RingPlace { Adjacent, AboveAtEnd, BelowAtStart };

// The suppression kernel of a derivative type, stack entry and ring place.
template <class D, class E>
struct NonMaxKernels;

template <>
struct NonMaxKernels<int16_t, uint16_t> {
    static constexpr auto adjacent = cannyNonMaxRow_16s_Stack16;
    static constexpr auto prevGiven = cannyNonMaxRowPrevGiven_16s_Stack16;
    static constexpr auto nextGiven = cannyNonMaxRowNextGiven_16s_Stack16;
};
template <>
struct NonMaxKernels<int16_t, uint32_t> {
    static constexpr auto adjacent = cannyNonMaxRow_16s_Stack32;
    static constexpr auto prevGiven = cannyNonMaxRowPrevGiven_16s_Stack32;
    static constexpr auto nextGiven = cannyNonMaxRowNextGiven_16s_Stack32;
};
template <>
struct NonMaxKernels<float, uint16_t> {
    static constexpr auto adjacent = cannyNonMaxRow_32f_Stack16;
    static constexpr auto prevGiven = cannyNonMaxRowPrevGiven_32f_Stack16;
    static constexpr auto nextGiven = cannyNonMaxRowNextGiven_32f_Stack16;
};
template <>
struct NonMaxKernels<float, uint32_t> {
    static constexpr auto adjacent = cannyNonMaxRow_32f_Stack32;
    static constexpr auto prevGiven = cannyNonMaxRowPrevGiven_32f_Stack32;
    static constexpr auto nextGiven = cannyNonMaxRowNextGiven_32f_Stack32;
};

template <class D, class M, class E>
class CannyRun {
public:
    CannyRun(const D* pDx, int64_t dxStep, const D* pDy, int64_t dyStep, uint8_t* pDst, int64_t dstStep, int64_t w,
             int64_t h, uint8_t* pBuffer)
        : dx_(pDx), dy_(pDy), dst_(pDst), dxStep_(dxStep), dyStep_(dyStep), dstStep_(dstStep), w_(w), h_(h) {
        map_ = alignUp<uint8_t>(pBuffer, 0, 32);
        const int64_t cells = (w + 2) * (h + 2);
        ring_ = reinterpret_cast<M*>(alignUp<uint8_t>(map_, std::size_t(cells), 32) + 12);
        stack_ = reinterpret_cast<E*>(ring_ + 4 * (w + 2));
        zeroBytes(map_, cells);
        zeroBytes(ring_, 16 * (w + 2));
    }

    void run(MagnitudeRule rule, int norm, const Thresholds<M>& t) {
        set_8u_C1R(0, dst_, int32_t(dstStep_), ImageSize{int32_t(w_), int32_t(h_)});
        // Image row j lives in ring row (j + 1) mod 4; ring row 0 starts as
        // the zero row above the image.
        magnitudeRow(rowAt(dx_, 0, dxStep_), rowAt(dy_, 0, dyStep_), ringRow(1), w_, rule, norm, t);
        if (h_ > 1) magnitudeRow(rowAt(dx_, 1, dxStep_), rowAt(dy_, 1, dyStep_), ringRow(2), w_, rule, norm, t);
        for (int64_t j = 2; j < h_; ++j) {
            magnitudeRow(rowAt(dx_, j, dxStep_), rowAt(dy_, j, dyStep_), ringRow((j + 1) & 3), w_, rule, norm, t);
            suppress(j - 2, t);
        }
        // The row below the image.
        zeroBytes(ringRow((h_ + 1) & 3) - 1, int64_t(sizeof(M)) * (w_ + 2));
        for (int64_t r = h_ > 2 ? h_ - 2 : 0; r < h_; ++r) suppress(r, t);
        if constexpr (std::is_same_v<E, uint16_t>)
            cannyTrackEdges_Stack16(map_ + (w_ + 2) + 1, w_ + 2, dst_, dstStep_, stack_, level_);
        else
            cannyTrackEdges_Stack32(map_ + (w_ + 2) + 1, w_ + 2, dst_, dstStep_, stack_, level_);
    }

private:
    M* ringRow(int64_t k) { return ring_ + k * (w_ + 2) + 1; }

    // Suppression of image row r, whose ring row is (r + 1) mod 4.
    void suppress(int64_t r, const Thresholds<M>& t) {
        const int64_t k = (r + 1) & 3;
        const D* dx = rowAt(dx_, r, dxStep_);
        const D* dy = rowAt(dy_, r, dyStep_);
        const M* mag = ringRow(k);
        const M* above = k == 0 ? ringRow(3) : mag - (w_ + 2);
        const M* below = k == 3 ? ringRow(0) : mag + (w_ + 2);
        uint8_t* map = map_ + (r + 1) * (w_ + 2) + 1;
        uint8_t* edge = rowAt(dst_, r, dstStep_);
        E* stack = stack_ + level_;
        uint32_t count = 0;
        using K = NonMaxKernels<D, E>;
        constexpr bool is16s = std::is_same_v<D, int16_t>;
        // The 16s kernels take whole groups of four; the rest is done here.
        int64_t done = 0;
        if (!is16s || w_ >= 4) {
            const int64_t length = is16s ? w_ - 4 : w_;
            if (k == 0) K::prevGiven(dx, dy, mag, above, map, stack, &count, t.high, edge, length, r);
            else if (k == 3) K::nextGiven(dx, dy, mag, below, map, stack, &count, t.high, edge, length, r);
            else K::adjacent(dx, dy, mag, map, stack, &count, t.high, edge, length, r);
            done = is16s ? w_ / 4 * 4 : w_;
        }
        for (int64_t x = done; x < w_; ++x)
            count = cannySuppressPixel(dx, dy, mag, above, below, map, stack, count, t.high[0], edge, x, r);
        level_ += count;
    }

    const D* dx_;
    const D* dy_;
    uint8_t* dst_;
    int64_t dxStep_, dyStep_, dstStep_, w_, h_;
    uint8_t* map_ = nullptr;
    M* ring_ = nullptr;
    E* stack_ = nullptr;
    int64_t level_ = 0;
};

template <class D>
void runCanny(const D* pDx, int64_t dxStep, const D* pDy, int64_t dyStep, uint8_t* pDst, int64_t dstStep, int64_t w,
              int64_t h, float low, float high, MagnitudeRule rule, int norm, uint8_t* pBuffer) {
    using M = std::conditional_t<std::is_same_v<D, int16_t>, int32_t, float>;
    // Under L2 the detector compares squared magnitudes with squared
    // thresholds.
    if (rule == MagnitudeRule::ByNorm && norm == GradientNormL2) {
        low = low * low;
        high = high * high;
    }
    const Thresholds<M> t = makeThresholds<M>(low, high);
    if (usesStack16(w, h)) CannyRun<D, M, uint16_t>(pDx, dxStep, pDy, dyStep, pDst, dstStep, w, h, pBuffer).run(rule, norm, t);
    else CannyRun<D, M, uint32_t>(pDx, dxStep, pDy, dyStep, pDst, dstStep, w, h, pBuffer).run(rule, norm, t);
}

// Not (0 <= low <= high): a NaN threshold fails too.
bool badThresholds(float low, float high) { return !(low >= 0.0f) || !(low <= high); }

template <class D>
StatusCode canny(const D* pDx, int dxStep, const D* pDy, int dyStep, uint8_t* pDst, int dstStep, ImageSize roi,
                 float low, float high, uint8_t* pBuffer) {
    constexpr int64_t e = sizeof(D);
    if (pDx == nullptr || pDy == nullptr || pDst == nullptr || pBuffer == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    const int64_t w = roi.width, h = roi.height;
    if (dxStep < e * w || dyStep < e * w || dstStep < w) return StatusBadStep;
    if (dxStep % e != 0 || dyStep % e != 0) return StatusMisalignedStep;
    if (badThresholds(low, high)) return StatusBadArgument;
    runCanny(pDx, dxStep, pDy, dyStep, pDst, dstStep, w, h, low, high, MagnitudeRule::L1Kernel, GradientNormL1,
             pBuffer);
    return StatusOk;
}

template <class D>
StatusCode cannyL(const D* pDx, int64_t dxStep, const D* pDy, int64_t dyStep, uint8_t* pDst, int64_t dstStep,
                  ImageSizeL roi, float low, float high, int norm, uint8_t* pBuffer) {
    constexpr int64_t e = sizeof(D);
    if (pDx == nullptr || pDy == nullptr || pDst == nullptr || pBuffer == nullptr) return StatusNullPointer;
    if (roi.width > INT_MAX || roi.height > INT_MAX) return StatusSizeTooLarge;
    if (dxStep > INT_MAX || dyStep > INT_MAX || dstStep > INT_MAX) return StatusSizeTooLarge;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    const int64_t w = roi.width, h = roi.height;
    if (dxStep < e * w || dyStep < e * w || dstStep < w) return StatusBadStep;
    if (dxStep % e != 0 || dyStep % e != 0) return StatusMisalignedStep;
    if (badThresholds(low, high)) return StatusBadArgument;
    if (norm != GradientNormL1 && norm != GradientNormL2) return StatusBadNorm;
    runCanny(pDx, dxStep, pDy, dyStep, pDst, dstStep, w, h, low, high, MagnitudeRule::ByNorm, norm, pBuffer);
    return StatusOk;
}

// The detectors' records: the derivative type of each form.
struct Canny16s8u {
    using Deriv = int16_t;
};
struct Canny32f8u {
    using Deriv = float;
};

}  // namespace
}  // namespace kbr

KBR_API StatusCode KBR_CALL kbriCannyGetSize(ImageSize roiSize, int* pBufferSize) { return kbr::getSize(roiSize, pBufferSize); }
KBR_API StatusCode KBR_CALL kbriCannyGetSize_L(ImageSizeL roiSize, int64_t* pBufferSize) { return kbr::getSizeL(roiSize, pBufferSize); }

#define KBR_CANNY_EXPORT(NAME, FORM)                                                                               \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Deriv* pSrcDx, int srcDxStep, const kbr::FORM::Deriv* pSrcDy, \
                                     int srcDyStep, uint8_t* pDstEdges, int dstEdgeStep, ImageSize roiSize,        \
                                     float lowThreshold, float highThreshold, uint8_t* pBuffer) {                  \
        return kbr::canny(pSrcDx, srcDxStep, pSrcDy, srcDyStep, pDstEdges, dstEdgeStep, roiSize, lowThreshold,     \
                          highThreshold, pBuffer);                                                                 \
    }
#define KBR_CANNY_EXPORT_L(NAME, FORM)                                                                             \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Deriv* pSrcDx, int64_t srcDxStep,                            \
                                     const kbr::FORM::Deriv* pSrcDy, int64_t srcDyStep, uint8_t* pDstEdges,        \
                                     int64_t dstEdgeStep, ImageSizeL roiSize, float lowThreshold,                  \
                                     float highThreshold, GradientNorm norm, uint8_t* pBuffer) {                   \
        return kbr::cannyL(pSrcDx, srcDxStep, pSrcDy, srcDyStep, pDstEdges, dstEdgeStep, roiSize, lowThreshold,    \
                           highThreshold, norm, pBuffer);                                                          \
    }

KBR_CANNY_EXPORT(kbriCanny_16s8u_C1R, Canny16s8u)
KBR_CANNY_EXPORT(kbriCanny_32f8u_C1R, Canny32f8u)
KBR_CANNY_EXPORT_L(kbriCanny_16s8u_C1R_L, Canny16s8u)
KBR_CANNY_EXPORT_L(kbriCanny_32f8u_C1R_L, Canny32f8u)

#undef KBR_CANNY_EXPORT
#undef KBR_CANNY_EXPORT_L
