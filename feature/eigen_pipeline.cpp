// The pipeline that the minimal eigenvalue and the eigenvalues and
// eigenvectors share, its argument checks and the work-buffer size that
// both report.
//
// Work buffer, from its first 32-byte boundary: planes of height rows of
// p = align16(width) floats (every row on a 64-byte boundary), then the work
// area of the derivative and box filters.
// - Float source: dx, dy, dx dx, dx dy, dy dy in slots 0 to 4; the means of
//   dx dx, dx dy, dy dy go to slots 1, 2, 3.
// - 8-bit source: dx and dy (16-bit, p values a row) share slot 0; dx dx,
//   dx dy, dy dy in slots 1 to 3; the means go to slots 0, 1, 2.
// Each mean is written to the plane freed just before it: the box filter
// never runs in place.
#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>

#include "core/align.h"
#include "core/export.h"
#include "feature/eigen.h"
#include "filter/derivative/derivative.h"
#include "filter/fixed/fixed.h"
#include "kbrcv/feature.h"
#include "kbrcv/fixed.h"

namespace kbr {
namespace {

constexpr int64_t align16(int64_t v) { return (v + 15) & ~int64_t(15); }

// A source type: its derivative element, the derivative filters of the
// three derivative types, where dy and the products lie, and the product
// kernel.
template <class S>
struct EigenSource;

template <>
struct EigenSource<float> {
    using D = float;
    static constexpr int64_t kPlanes = 5;     // slots before the work area
    static constexpr int64_t kMeanSlot = 1;   // the first mean's slot
    static constexpr int64_t kDySlotHalves = 2;  // dy: one slot after dx
    static constexpr auto kX = std::array{derivSobelXBorder_32f_C1R, derivScharrXBorder_32f_C1R,
                                          derivSobelXRevBorder_32f_C1R};
    static constexpr auto kY = std::array{derivSobelYBorder_32f_C1R, derivScharrYBorder_32f_C1R,
                                          derivSobelYBorder_32f_C1R};
    static constexpr auto kProducts = gradientProducts_32f;
};

template <>
struct EigenSource<uint8_t> {
    using D = int16_t;
    static constexpr int64_t kPlanes = 4;
    static constexpr int64_t kMeanSlot = 0;
    static constexpr int64_t kDySlotHalves = 1;  // dy: the second half of dx's slot
    static constexpr auto kX = std::array{derivSobelXBorder_8u16s_C1R, derivScharrXBorder_8u16s_C1R,
                                          derivSobelXRevBorder_8u16s_C1R};
    static constexpr auto kY = std::array{derivSobelYBorder_8u16s_C1R, derivScharrYBorder_8u16s_C1R,
                                          derivSobelYBorder_8u16s_C1R};
    static constexpr auto kProducts = gradientProducts_16s32f;
};

template <class S>
StatusCode eigenMeans(const S* src, int32_t srcStep, ImageSize roi, int32_t type, int32_t aperture, int32_t window,
                      int32_t derivBorder, S value, int32_t meanBorder, uint8_t* buffer, EigenMeans* out) {
    using Source = EigenSource<S>;
    const int64_t p = align16(roi.width), plane = 4 * p * int64_t(roi.height);
    uint8_t* const base = alignUp<uint8_t>(buffer, 0, 32);
    uint8_t* const work = base + Source::kPlanes * plane;
    using D = typename Source::D;
    D* const dx = reinterpret_cast<D*>(base);
    D* const dy = reinterpret_cast<D*>(base + Source::kDySlotHalves * plane / 2);
    const int32_t dStep = int32_t(p * sizeof(D)), mask = aperture * 11;
    if (const StatusCode st = Source::kX[type](src, srcStep, dx, dStep, roi, mask, derivBorder, value, work)) return st;
    if (const StatusCode st = Source::kY[type](src, srcStep, dy, dStep, roi, mask, derivBorder, value, work)) return st;
    float* products[3];  // dx dx, dx dy, dy dy in the slots after the derivatives
    for (int i = 0; i < 3; ++i)
        products[i] = reinterpret_cast<float*>(base + (Source::kPlanes - 3 + i) * plane);
    Source::kProducts(dx, dy, products[0], products[2], products[1], (p - roi.width) * int64_t(sizeof(D)), roi.height,
                      roi.width);
    // The products have no pixels beyond the ROI: the means build them by
    // the border kind alone.
    const int32_t kind = uint32_t(meanBorder) == BorderReadAll ? int32_t(BorderReflect) : meanBorder & 0xF;
    float* means[3];
    for (int i = 0; i < 3; ++i) {
        means[i] = reinterpret_cast<float*>(base + (Source::kMeanSlot + i) * plane);
        if (const StatusCode st = kbriFilterLowpassBorder_32f_C1R(products[i], int32_t(4 * p), means[i], int32_t(4 * p),
                                                                  roi, window * 11, kind, float(value), work))
            return st;
    }
    *out = EigenMeans{means[0], means[1], means[2], 4 * p};
    return StatusOk;
}

}  // namespace

// The work-buffer size for a source type: the planes, the largest work
// area of the filters the pipeline may call, and 224 bytes for the
// alignment of the start.
template <class S>
StatusCode eigenBufferSize(ImageSize roi, int32_t aperture, int32_t window, int* pSize) {
    constexpr bool is8u = std::is_same_v<S, uint8_t>;
    if (pSize == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    if ((aperture != 3 && aperture != 5) || (window != 3 && window != 5)) return StatusBadSize;
    const PixelTypeCode from = is8u ? PixelType8u : PixelType32f, to = is8u ? PixelType16s : PixelType32f;
    int32_t sizes[5] = {};
    const int32_t mask = aperture * 11;
    if (const StatusCode st = derivSobelXGetBufferSize(roi, mask, from, to, 1, &sizes[0])) return st;
    if (const StatusCode st = derivSobelYGetBufferSize(roi, mask, from, to, 1, &sizes[1])) return st;
    if (const StatusCode st = derivSobelXRevGetBufferSize(roi, mask, from, to, 1, &sizes[2])) return st;
    if (const StatusCode st = derivScharrGetBufferSize(roi, MaskCode3x3, from, to, 1, &sizes[3])) return st;
    if (const StatusCode st = kbriFilterLowpassGetBufferSize_32f_C1R(roi, window * 11, &sizes[4])) return st;
    const int64_t largest = *std::max_element(sizes, sizes + 5);
    const int64_t total = align16(roi.width) * int64_t(roi.height) * (is8u ? 16 : 20) + largest + 224;
    if (total > INT32_MAX) return StatusSizeTooLarge;
    *pSize = int(total);
    return StatusOk;
}
template StatusCode eigenBufferSize<float>(ImageSize, int32_t, int32_t, int*);
template StatusCode eigenBufferSize<uint8_t>(ImageSize, int32_t, int32_t, int*);

StatusCode eigenCheckArgs(const void* pSrc, int32_t srcStep, int32_t srcPixelBytes, const void* pDst, int32_t dstStep,
                          int32_t dstPixelBytes, ImageSize roi, int32_t type, int32_t aperture, int32_t window,
                          bool bordered, int32_t border, const uint8_t* pBuffer) {
    if (pSrc == nullptr || pDst == nullptr || pBuffer == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    if (int64_t(srcStep) < int64_t(srcPixelBytes) * roi.width || int64_t(dstStep) < int64_t(dstPixelBytes) * roi.width)
        return StatusBadStep;
    if (dstStep % 4 != 0 || (srcPixelBytes == 4 && srcStep % 4 != 0)) return StatusMisalignedStep;
    if (type != EigenDerivativeSobel && type != EigenDerivativeScharr && type != EigenDerivativeMixed)
        return StatusBadArgument;
    if ((aperture != 3 && aperture != 5) || (type == EigenDerivativeScharr && aperture != 3)) return StatusBadSize;
    if (window != 3 && window != 5) return StatusBadSize;
    if (bordered) {
        const uint32_t word = uint32_t(border), kind = word & 0xF;
        if (word > 0xFFF) return StatusBadBorder;
        if (kind != BorderRepeatEdge && kind != BorderReflect && kind != BorderNeutral && kind != BorderFixedValue &&
            (word & BorderReadAll) != BorderReadAll)
            return StatusBadBorder;
    }
    return StatusOk;
}

StatusCode eigenMeans_32f(const float* pSrc, int32_t srcStep, ImageSize roi, int32_t type, int32_t aperture,
                          int32_t window, int32_t derivBorder, float value, int32_t meanBorder, uint8_t* pBuffer,
                          EigenMeans* pMeans) {
    return eigenMeans(pSrc, srcStep, roi, type, aperture, window, derivBorder, value, meanBorder, pBuffer, pMeans);
}

StatusCode eigenMeans_8u(const uint8_t* pSrc, int32_t srcStep, ImageSize roi, int32_t type, int32_t aperture,
                         int32_t window, int32_t derivBorder, uint8_t value, int32_t meanBorder, uint8_t* pBuffer,
                         EigenMeans* pMeans) {
    return eigenMeans(pSrc, srcStep, roi, type, aperture, window, derivBorder, value, meanBorder, pBuffer, pMeans);
}

float eigenScale(int32_t type, int32_t aperture) {
    const float s = 1.0f / float((int32_t(1) << (2 * aperture - 2)) * 255);
    return type == EigenDerivativeScharr ? s * 0.6125f : s;
}

}  // namespace kbr

// One size serves the minimal eigenvalue and the eigenvalues and
// eigenvectors of a source type, whatever the derivative type.
#define KBR_EIGEN_SIZE_EXPORT(NAME, SRC)                                                                  \
    KBR_API StatusCode KBR_CALL NAME(ImageSize roiSize, int apertureSize, int avgWindow, int* pBufferSize) { \
        return kbr::eigenBufferSize<SRC>(roiSize, apertureSize, avgWindow, pBufferSize);                    \
    }

KBR_EIGEN_SIZE_EXPORT(kbriMinEigenValGetBufferSize_32f_C1R, float)
KBR_EXPORT_ALIAS(kbriEigenValsVecsGetBufferSize_32f_C1R, kbriMinEigenValGetBufferSize_32f_C1R);
KBR_EIGEN_SIZE_EXPORT(kbriMinEigenValGetBufferSize_8u32f_C1R, uint8_t)
KBR_EXPORT_ALIAS(kbriEigenValsVecsGetBufferSize_8u32f_C1R, kbriMinEigenValGetBufferSize_8u32f_C1R);

#undef KBR_EIGEN_SIZE_EXPORT
