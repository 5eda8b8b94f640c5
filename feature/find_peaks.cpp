// Exported 3x3 peak finder: positions of the pixels whose magnitude exceeds
// the threshold and that are the maximum (positive values) or the minimum
// (zero and below) of their 3x3 block (NormInf) or of their cross (NormL1).
//
// The horizontal 3-extrema of each row are computed once into a ring of
// rows in the work buffer and shared by the three output rows that need
// them. Maxima and minima keep the first operand only when the comparison
// holds: max(a, b) = a > b ? a : b, taken left to right and top to bottom.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <emmintrin.h>

#include "core/align.h"
#include "core/element.h"
#include "core/export.h"
#include "core/rows.h"
#include "core/vector_select.h"
#include "kbrcv/feature.h"

namespace kbr {
namespace {

// A form: the element, its single-element tests, and four lanes of the
// extremes and of the whole test (a lane mask of the peaks).
struct FindPeaks32f {
    using T = float;
    using V = __m128;
    static bool above(T v, T threshold) { return magnitude(v) > threshold; }
    static bool positive(T v) { return v > 0.0f; }
    // Equal within the smallest normal float, 2^-126.
    static bool equal(T v, T extreme) { return magnitude(v - extreme) <= 0x1p-126f; }
    static float magnitude(float v) { return _mm_cvtss_f32(_mm_andnot_ps(_mm_set_ss(-0.0f), _mm_set_ss(v))); }

    static V load(const T* p) { return _mm_loadu_ps(p); }
    static void store(T* p, V v) { _mm_storeu_ps(p, v); }
    static V max(V a, V b) { return simd::pickGreater(a, b); }
    static V min(V a, V b) { return simd::pickLess(a, b); }
    static int peaks(V v, V bigM, V smallM, T threshold) {
        const __m128 sign = _mm_set1_ps(-0.0f);
        const __m128 above = _mm_cmpgt_ps(_mm_andnot_ps(sign, v), _mm_set1_ps(threshold));
        const __m128 extreme = simd::blend(_mm_cmpgt_ps(v, _mm_setzero_ps()), bigM, smallM);
        const __m128 equal = _mm_cmple_ps(_mm_andnot_ps(sign, _mm_sub_ps(v, extreme)), _mm_set1_ps(0x1p-126f));
        return _mm_movemask_ps(_mm_and_ps(above, equal));
    }
};

struct FindPeaks32s {
    using T = int32_t;
    using V = __m128i;
    // The two's-complement magnitude: -2^31 stays negative and never exceeds
    // a threshold.
    static bool above(T v, T threshold) {
        const int32_t m = v < 0 ? int32_t(0u - uint32_t(v)) : v;
        return m > threshold;
    }
    static bool positive(T v) { return v > 0; }
    static bool equal(T v, T extreme) { return v == extreme; }

    static V load(const T* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(T* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static V max(V a, V b) { return simd::blend(_mm_cmpgt_epi32(a, b), a, b); }
    static V min(V a, V b) { return simd::blend(_mm_cmplt_epi32(a, b), a, b); }
    static int peaks(V v, V bigM, V smallM, T threshold) {
        const __m128i negative = _mm_srai_epi32(v, 31);
        const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(v, negative), negative);  // wraps at -2^31
        const __m128i above = _mm_cmpgt_epi32(magnitude, _mm_set1_epi32(threshold));
        const __m128i extreme = simd::blend(_mm_cmpgt_epi32(v, _mm_setzero_si128()), bigM, smallM);
        return _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(above, _mm_cmpeq_epi32(v, extreme))));
    }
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
    // Four columns at a time, the last group moved back to end at x1 (it
    // recomputes a few columns with the same values).
    auto forColumns = [&](auto&& body) {
        if (x1 - x0 < 4) {
            for (int64_t x = x0; x < x1; ++x) body(std::true_type{}, x);
            return;
        }
        for (int64_t x = x0; x < x1; x += 4) body(std::false_type{}, std::min(x, x1 - 4));
    };
    auto horizontal = [&](int64_t y, T* mx, T* mn) {
        const T* s = rowAt(pSrc, y, srcStep);
        forColumns([&](auto single, int64_t x) {
            if constexpr (single) {
                const T a = loadElement(s + x - 1), c = loadElement(s + x), d = loadElement(s + x + 1);
                mx[x] = maxOf(maxOf(a, c), d);
                mn[x] = minOf(minOf(a, c), d);
            } else {
                const auto a = Form::load(s + x - 1), c = Form::load(s + x), d = Form::load(s + x + 1);
                Form::store(mx + x, Form::max(Form::max(a, c), d));
                Form::store(mn + x, Form::min(Form::min(a, c), d));
            }
        });
    };
    if (norm == NormInf) {
        horizontal(y0 - 1, hmax[0], hmin[0]);
        horizontal(y0, hmax[1], hmin[1]);
    }
    int count = 0;
    for (int64_t y = y0; y < y1; ++y) {
        // The neighbourhood extremes: three horizontal extremes (NormInf),
        // or the pixels above and below and the horizontal extreme (NormL1).
        const T* up[2];
        const T* mid[2];
        const T* down[2];
        if (norm == NormInf) {
            const int above = int((y - y0) % 3), centre = int((y - y0 + 1) % 3), below = int((y - y0 + 2) % 3);
            horizontal(y + 1, hmax[below], hmin[below]);
            up[0] = hmax[above], mid[0] = hmax[centre], down[0] = hmax[below];
            up[1] = hmin[above], mid[1] = hmin[centre], down[1] = hmin[below];
        } else {
            horizontal(y, hmax[0], hmin[0]);
            up[0] = up[1] = rowAt(pSrc, y - 1, srcStep), down[0] = down[1] = rowAt(pSrc, y + 1, srcStep);
            mid[0] = hmax[0], mid[1] = hmin[0];
        }
        forColumns([&](auto single, int64_t x) {
            if constexpr (single) {
                bigM[x] = maxOf(maxOf(loadElement(up[0] + x), mid[0][x]), loadElement(down[0] + x));
                smallM[x] = minOf(minOf(loadElement(up[1] + x), mid[1][x]), loadElement(down[1] + x));
            } else {
                Form::store(bigM + x, Form::max(Form::max(Form::load(up[0] + x), Form::load(mid[0] + x)),
                                                Form::load(down[0] + x)));
                Form::store(smallM + x, Form::min(Form::min(Form::load(up[1] + x), Form::load(mid[1] + x)),
                                                  Form::load(down[1] + x)));
            }
        });
        // The tests, four pixels at a time; the peaks of a group in column
        // order.
        const T* s = rowAt(pSrc, y, srcStep);
        auto report = [&](int64_t x) {
            pPeak[count] = Point{int32_t(x), int32_t(y)};
            *pPeakCount = ++count;
            return count == maxPeakCount;
        };
        int64_t x = x0;
        for (; x + 4 <= x1; x += 4) {
            const int mask = Form::peaks(Form::load(s + x), Form::load(bigM + x), Form::load(smallM + x), threshold);
            for (int lane = 0; lane < 4; ++lane)
                if ((mask >> lane) & 1)
                    if (report(x + lane)) return StatusOk;
        }
        for (; x < x1; ++x) {
            const T v = loadElement(s + x);
            if (!Form::above(v, threshold)) continue;
            if (!Form::equal(v, Form::positive(v) ? bigM[x] : smallM[x])) continue;
            if (report(x)) return StatusOk;
        }
    }
    return StatusOk;
}

// One size for both types: eight rows of width + 2 elements of 4 bytes,
// rounded up to a multiple of four elements (more than the rows of the width
// rounded up to four that the search uses), and 32 bytes for the alignment
// of its start.
StatusCode findPeaksBufferSize(int roiWidth, int* pBufferSize) {
    if (pBufferSize == nullptr) return StatusNullPointer;
    if (roiWidth <= 0) return StatusBadSize;
    const int64_t size = ((int64_t(roiWidth) + 5) & ~int64_t(3)) * 32 + 32;
    if (size > INT32_MAX) return StatusSizeTooLarge;
    *pBufferSize = int(size);
    return StatusOk;
}

}  // namespace
}  // namespace kbr

#define KBR_FIND_PEAKS_EXPORT(NAME, FORM)                                                                         \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::T* pSrc, int srcStep, ImageSize roiSize,                    \
                                     kbr::FORM::T threshold, Point* pPeak, int maxPeakCount, int* pPeakCount,     \
                                     NormCode norm, int borderWidth, uint8_t* pBuffer) {                          \
        return kbr::findPeaks3x3<kbr::FORM>(pSrc, srcStep, roiSize, threshold, pPeak, maxPeakCount, pPeakCount,   \
                                            norm, borderWidth, pBuffer);                                          \
    }

KBR_FIND_PEAKS_EXPORT(kbriFindPeaks3x3_32f_C1R, FindPeaks32f)
KBR_FIND_PEAKS_EXPORT(kbriFindPeaks3x3_32s_C1R, FindPeaks32s)

#undef KBR_FIND_PEAKS_EXPORT

KBR_API StatusCode KBR_CALL kbriFindPeaks3x3GetBufferSize_32f_C1R(int roiWidth, int* pBufferSize) { return kbr::findPeaksBufferSize(roiWidth, pBufferSize); }
KBR_EXPORT_ALIAS(kbriFindPeaks3x3GetBufferSize_32s_C1R, kbriFindPeaks3x3GetBufferSize_32f_C1R);
