// Exported reduction of a three-channel gradient to grey: per pixel the
// maximum magnitude (NormInf), the mean (integers) or sum (float) of
// magnitudes (NormL1), or the root mean square (NormL2).
#include <algorithm>
#include <cstdint>

#include "core/element.h"
#include "core/export.h"
#include "core/rows.h"
#include "core/vector_math.h"
#include "core/vector_select.h"
#include "kbrcv/derivative.h"

namespace kbr {
namespace {

// Integer L2: float(c0^2 + c1^2 + c2^2) / 3 in single precision through a
// 16-byte aligned block of 256 floats, then the vector square root and the
// rounding conversion (to nearest even, saturating).
constexpr int32_t kBlock = 256;

template <class T, class Sum, class Store>
void integerL2Row(const T* s, T* d, int64_t w, Sum&& sumOfSquares, Store&& store) {
    alignas(16) float block[kBlock];
    for (int64_t x0 = 0; x0 < w; x0 += kBlock) {
        const int32_t n = int32_t(std::min<int64_t>(kBlock, w - x0));
        for (int32_t i = 0; i < n; ++i) {
            const T* p = s + 3 * (x0 + i);
            block[i] = float(sumOfSquares(loadElement(p), loadElement(p + 1), loadElement(p + 2))) / 3.0f;
        }
        sqrt_32f_I(block, n);
        store(block, d + x0, n);
    }
}

struct ColorToGray8u {
    using T = uint8_t;
    static T inf(T a, T b, T c) { return std::max(std::max(a, b), c); }
    // The sum divided by 3, rounded to nearest, for every 8-bit sum.
    static T l1(T a, T b, T c) { return T(((uint32_t(a) + b + c) * 1365u + 2048u) >> 12); }
    static void l2Row(const T* s, T* d, int64_t w) {
        integerL2Row(
            s, d, w, [](uint32_t a, uint32_t b, uint32_t c) { return int32_t(a * a + b * b + c * c); },
            [](const float* f, T* out, int32_t n) { convert_32f8u_Sfs(f, out, n, RoundToNearestEven, 0); });
    }
};

struct ColorToGray16u {
    using T = uint16_t;
    static T inf(T a, T b, T c) { return std::max(std::max(a, b), c); }
    // A fixed-point division by 3: up to 4 below the rounded mean for sums
    // from 8195 on (three times 65535 gives 65531).
    static T l1(T a, T b, T c) { return T(((uint32_t(a) + b + c) * 5461u + 8192u) >> 14); }
    static void l2Row(const T* s, T* d, int64_t w) {
        integerL2Row(
            s, d, w,
            [](uint64_t a, uint64_t b, uint64_t c) { return int64_t(a * a + b * b + c * c); },
            [](const float* f, T* out, int32_t n) { convert_32f16u_Sfs(f, out, n, RoundToNearestEven, 0); });
    }
};

struct ColorToGray32f {
    using T = float;
    static float magnitude(float v) { return _mm_cvtss_f32(_mm_andnot_ps(_mm_set_ss(-0.0f), _mm_set_ss(v))); }
    // Two ordered comparisons: a NaN in c0 reaches the result, a NaN in c1
    // or c2 alone is passed over.
    static T inf(T a, T b, T c) {
        const float m1 = simd::pickGreater(magnitude(b), magnitude(a));
        return simd::pickGreater(magnitude(c), m1);
    }
    static T l1(T a, T b, T c) { return (magnitude(a) + magnitude(b)) + magnitude(c); }
    // ((c0 c0 + c1 c1) + c2 c2) / 3 into the destination row, then its square
    // roots in place.
    static void l2Row(const T* s, T* d, int64_t w) {
        for (int64_t x = 0; x < w; ++x) {
            const float a = loadElement(s + 3 * x), b = loadElement(s + 3 * x + 1), c = loadElement(s + 3 * x + 2);
            storeElement(d + x, ((a * a + b * b) + c * c) / 3.0f);
        }
        sqrt_32f_I(d, int32_t(w));
    }
};

template <class Form>
StatusCode gradientColorToGray(const typename Form::T* pSrc, int srcStep, typename Form::T* pDst, int dstStep,
                               ImageSize roiSize, NormCode norm) {
    using T = typename Form::T;
    constexpr int64_t e = sizeof(T);
    if (pSrc == nullptr || pDst == nullptr) return StatusNullPointer;
    if (roiSize.width <= 0 || roiSize.height <= 0) return StatusBadSize;
    const int64_t w = roiSize.width;
    if (srcStep < 3 * w * e || dstStep < w * e) return StatusBadStep;
    if (srcStep % e != 0 || dstStep % e != 0) return StatusMisalignedStep;
    if (norm != NormInf && norm != NormL1 && norm != NormL2) return StatusBadArgument;
    for (int64_t y = 0; y < roiSize.height; ++y) {
        const T* s = rowAt(pSrc, y, srcStep);
        T* d = rowAt(pDst, y, dstStep);
        if (norm == NormL2) {
            Form::l2Row(s, d, w);
            continue;
        }
        for (int64_t x = 0; x < w; ++x) {
            const T a = loadElement(s + 3 * x), b = loadElement(s + 3 * x + 1), c = loadElement(s + 3 * x + 2);
            storeElement(d + x, norm == NormInf ? Form::inf(a, b, c) : Form::l1(a, b, c));
        }
    }
    return StatusOk;
}

}  // namespace
}  // namespace kbr

#define KBR_COLOR_TO_GRAY_EXPORT(NAME, FORM)                                                                  \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::T* pSrc, int srcStep, kbr::FORM::T* pDst, int dstStep,   \
                                     ImageSize roiSize, NormCode norm) {                                      \
        return kbr::gradientColorToGray<kbr::FORM>(pSrc, srcStep, pDst, dstStep, roiSize, norm);              \
    }

KBR_COLOR_TO_GRAY_EXPORT(kbriGradientColorToGray_8u_C3C1R, ColorToGray8u)
KBR_COLOR_TO_GRAY_EXPORT(kbriGradientColorToGray_16u_C3C1R, ColorToGray16u)
KBR_COLOR_TO_GRAY_EXPORT(kbriGradientColorToGray_32f_C3C1R, ColorToGray32f)

#undef KBR_COLOR_TO_GRAY_EXPORT
