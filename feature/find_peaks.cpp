// Exported 3x3 peak finder: positions of the pixels whose magnitude exceeds
// the threshold and that are the maximum (positive values) or the minimum
// (zero and below) of their 3x3 block (NormInf) or of their cross (NormL1).
//
// The horizontal 3-extrema of each row are computed once into a ring of
// rows in the work buffer and shared by the three output rows that need
// them. Maxima and minima keep the first operand only when the comparison
// holds: max(a, b) = a > b ? a : b, taken left to right and top to bottom.
#include <cstdint>
#include <cstring>

#include "core/align.h"
#include "core/element.h"
#include "core/export.h"
#include "core/rows.h"
#include "core/vector_select.h"

namespace kbr {
namespace {

struct FindPeaks32f {
    using T = float;
    static bool above(T v, T threshold) { return magnitude(v) > threshold; }
    static bool positive(T v) { return v > 0.0f; }
    // Equal within the smallest normal float, 2^-126.
    static bool equal(T v, T extreme) { return magnitude(v - extreme) <= 0x1p-126f; }
    static float magnitude(float v) {
        uint32_t b;
        std::memcpy(&b, &v, 4);
        b &= 0x7FFFFFFFu;
        std::memcpy(&v, &b, 4);
        return v;
    }
};

struct FindPeaks32s {
    using T = int32_t;
    // The two's-complement magnitude: -2^31 stays negative and never exceeds
    // a threshold.
    static bool above(T v, T threshold) {
        const int32_t m = v < 0 ? int32_t(0u - uint32_t(v)) : v;
        return m > threshold;
    }
    static bool positive(T v) { return v > 0; }
    static bool equal(T v, T extreme) { return v == extreme; }
};

// a > b ? a : b and a < b ? a : b, keeping the chosen operand's bits.
template <class T>
inline T maxOf(T a, T b) {
    return simd::pickGreater(a, b);
}
template <class T>
inline T minOf(T a, T b) {
    return simd::pickLess(a, b);
}

template <class Form>
StatusCode findPeaks3x3(const typename Form::T* pSrc, int srcStep, ImageSize roiSize, typename Form::T threshold,
                        Point* pPeak, int maxPeakCount, int* pPeakCount, int norm, int borderWidth,
                        uint8_t* pBuffer) {
    using T = typename Form::T;
    if (pSrc == nullptr || pPeak == nullptr || pPeakCount == nullptr || pBuffer == nullptr) return StatusNullPointer;
    const int64_t w = roiSize.width, h = roiSize.height, b = borderWidth;
    if (h <= 0 || w <= 0 || maxPeakCount <= 0 || b <= 0) return StatusBadSize;
    if (float(borderWidth) > 0.5f * float(roiSize.width) || float(borderWidth) > 0.5f * float(roiSize.height))
        return StatusBadSize;
    if (srcStep / 4 < roiSize.width) return StatusBadStep;
    if (srcStep % 4 != 0) return StatusMisalignedStep;
    if (norm != NormInf && norm != NormL1) return StatusBadArgument;
    *pPeakCount = 0;
    const int64_t x0 = b, x1 = w - b, y0 = b, y1 = h - b;  // columns [x0, x1), rows [y0, y1)
    if (x1 <= x0 || y1 <= y0) return StatusOk;
    // Ring of horizontal maxima (3 rows), the neighbourhood maxima, the same
    // for minima; L elements each.
    const int64_t L = (w + 3) & ~int64_t(3);
    T* const base = alignUp<T>(pBuffer, 0, 32);
    T* const hmax[3] = {base, base + L, base + 2 * L};
    T* const bigM = base + 3 * L;
    T* const hmin[3] = {base + 4 * L, base + 5 * L, base + 6 * L};
    T* const smallM = base + 7 * L;
    auto pixel = [&](int64_t y, int64_t x) { return loadElement(rowAt(pSrc, y, srcStep) + x); };
    auto horizontal = [&](int64_t y, T* mx, T* mn) {
        const T* s = rowAt(pSrc, y, srcStep);
        for (int64_t x = x0; x < x1; ++x) {
            const T a = loadElement(s + x - 1), c = loadElement(s + x), d = loadElement(s + x + 1);
            mx[x] = maxOf(maxOf(a, c), d);
            mn[x] = minOf(minOf(a, c), d);
        }
    };
    if (norm == NormInf) {
        horizontal(y0 - 1, hmax[0], hmin[0]);
        horizontal(y0, hmax[1], hmin[1]);
    }
    int count = 0;
    for (int64_t y = y0; y < y1; ++y) {
        if (norm == NormInf) {
            const int above = int((y - y0) % 3), centre = int((y - y0 + 1) % 3), below = int((y - y0 + 2) % 3);
            horizontal(y + 1, hmax[below], hmin[below]);
            for (int64_t x = x0; x < x1; ++x) {
                bigM[x] = maxOf(maxOf(hmax[above][x], hmax[centre][x]), hmax[below][x]);
                smallM[x] = minOf(minOf(hmin[above][x], hmin[centre][x]), hmin[below][x]);
            }
        } else {
            horizontal(y, hmax[0], hmin[0]);
            for (int64_t x = x0; x < x1; ++x) {
                const T up = pixel(y - 1, x), down = pixel(y + 1, x);
                bigM[x] = maxOf(maxOf(up, hmax[0][x]), down);
                smallM[x] = minOf(minOf(up, hmin[0][x]), down);
            }
        }
        const T* s = rowAt(pSrc, y, srcStep);
        for (int64_t x = x0; x < x1; ++x) {
            const T v = loadElement(s + x);
            if (!Form::above(v, threshold)) continue;
            if (!Form::equal(v, Form::positive(v) ? bigM[x] : smallM[x])) continue;
            pPeak[count] = Point{int32_t(x), int32_t(y)};
            *pPeakCount = ++count;
            if (count == maxPeakCount) return StatusOk;
        }
    }
    return StatusOk;
}

}  // namespace
}  // namespace kbr

KBR_API StatusCode KBR_CALL kbriFindPeaks3x3_32f_C1R(const float* pSrc, int srcStep, ImageSize roiSize,
                                                    float threshold, Point* pPeak, int maxPeakCount,
                                                    int* pPeakCount, NormCode norm, int borderWidth,
                                                    uint8_t* pBuffer) {
    return kbr::findPeaks3x3<kbr::FindPeaks32f>(pSrc, srcStep, roiSize, threshold, pPeak, maxPeakCount, pPeakCount,
                                                norm, borderWidth, pBuffer);
}

KBR_API StatusCode KBR_CALL kbriFindPeaks3x3_32s_C1R(const int32_t* pSrc, int srcStep, ImageSize roiSize,
                                                    int32_t threshold, Point* pPeak, int maxPeakCount,
                                                    int* pPeakCount, NormCode norm, int borderWidth,
                                                    uint8_t* pBuffer) {
    return kbr::findPeaks3x3<kbr::FindPeaks32s>(pSrc, srcStep, roiSize, threshold, pPeak, maxPeakCount, pPeakCount,
                                                norm, borderWidth, pBuffer);
}

// One size for both types: eight rows of the width rounded up to four
// elements of 4 bytes, and 32 bytes for the alignment of its start.
KBR_API StatusCode KBR_CALL kbriFindPeaks3x3GetBufferSize_32f_C1R(int roiWidth, int* pBufferSize) {
    if (pBufferSize == nullptr) return StatusNullPointer;
    if (roiWidth <= 0) return StatusBadSize;
    const int64_t size = ((int64_t(roiWidth) + 5) & ~int64_t(3)) * 32 + 32;
    if (size > INT32_MAX) return StatusSizeTooLarge;
    *pBufferSize = int(size);
    return StatusOk;
}
KBR_EXPORT_ALIAS(kbriFindPeaks3x3GetBufferSize_32s_C1R, kbriFindPeaks3x3GetBufferSize_32f_C1R);
