// Per-pixel kernels of the eigenvalue-based corner measures: the minimal
// eigenvalue and the full decomposition of the averaged gradient
// covariance, four pixels at a time with the same operations per lane as
// the single pixels at the ends of the rows.
//
// The square roots are those of single-precision arguments, rounded back to
// single: the double root rounded to float is the correctly rounded float
// root (53 bits hold more than twice 24 plus 2), which sqrtps computes
// directly. No fused multiply-add: every product and sum is rounded.
#include <cstdint>

#include <emmintrin.h>

#include "core/element.h"
#include "core/rows.h"
#include "feature/eigen.h"

namespace kbr {
namespace {

inline __m128 minEigenLanes(__m128 a, __m128 c, __m128 b, __m128 s, __m128 k) {
    const __m128 kb = _mm_mul_ps(_mm_mul_ps(b, b), k);
    const __m128 d = _mm_sub_ps(a, c);
    const __m128 root = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(d, d), kb));
    return _mm_mul_ps(_mm_sub_ps(_mm_add_ps(a, c), root), s);
}

inline __m128 pick(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// The six outputs of four pixels as six vectors of lanes.
struct Six {
    __m128 l1, l2, x1, y1, x2, y2;
};

inline Six eigenLanes(__m128 A, __m128 C, __m128 B, __m128 scale, __m128 sign) {
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 a = _mm_mul_ps(A, scale), c = _mm_mul_ps(C, scale), b = _mm_mul_ps(B, scale);
    const __m128 amc = _mm_sub_ps(a, c), apc = _mm_add_ps(a, c);
    const __m128 r = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(4.0f), b), b), _mm_mul_ps(amc, amc)));
    const __m128 l1 = _mm_mul_ps(_mm_add_ps(r, apc), half), l2 = _mm_mul_ps(_mm_sub_ps(apc, r), half);
    // max(a, c) and min(a, c): the second operand on equality.
    const __m128 aGreater = _mm_cmpgt_ps(a, c);
    const __m128 e = _mm_mul_ps(pick(aGreater, a, c), _mm_set1_ps(0.001f));
    const __m128 lesser = pick(_mm_cmplt_ps(a, c), a, c);
    const __m128 degenerate =
        _mm_or_ps(_mm_cmpgt_ps(e, lesser), _mm_cmpgt_ps(e, _mm_sub_ps(_mm_mul_ps(c, a), _mm_mul_ps(b, b))));
    const __m128 absB = _mm_andnot_ps(_mm_set1_ps(-0.0f), b);
    const __m128 diagonal = _mm_andnot_ps(degenerate, _mm_cmpgt_ps(e, absB));
    const __m128 general = _mm_andnot_ps(_mm_or_ps(degenerate, diagonal), _mm_castsi128_ps(_mm_set1_epi32(-1)));

    const __m128 bs = _mm_mul_ps(b, sign);
    const __m128 d1 = _mm_sub_ps(l1, a), d2 = _mm_sub_ps(l2, a), bb = _mm_mul_ps(bs, bs);
    const __m128 eps = _mm_set1_ps(0x1p-23f), one = _mm_set1_ps(1.0f);
    const __m128 t = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(d1, d1), bb));
    const __m128 u = _mm_sqrt_ps(_mm_add_ps(bb, _mm_mul_ps(d2, d2)));
    const __m128 p = _mm_div_ps(one, pick(_mm_cmpgt_ps(t, eps), t, eps));
    const __m128 q = _mm_div_ps(one, pick(_mm_cmpgt_ps(u, eps), u, eps));
    // Nearly diagonal: the axes, (1, 0) first when a > c.
    const __m128 axisX = _mm_and_ps(aGreater, one), axisY = _mm_andnot_ps(aGreater, one);
    Six out;
    const __m128 kept = _mm_andnot_ps(degenerate, _mm_castsi128_ps(_mm_set1_epi32(-1)));
    out.l1 = _mm_and_ps(kept, l1);
    out.l2 = _mm_and_ps(kept, l2);
    out.x1 = _mm_or_ps(_mm_and_ps(general, _mm_mul_ps(bs, p)), _mm_and_ps(diagonal, axisX));
    out.y1 = _mm_or_ps(_mm_and_ps(general, _mm_mul_ps(d1, p)), _mm_and_ps(diagonal, axisY));
    out.x2 = _mm_or_ps(_mm_and_ps(general, _mm_mul_ps(bs, q)), _mm_and_ps(diagonal, axisY));
    out.y2 = _mm_or_ps(_mm_and_ps(general, _mm_mul_ps(d2, q)), _mm_and_ps(diagonal, axisX));
    return out;
}

// Four pixels' outputs, 24 floats in pixel order.
inline void storeSix(float* dst, const Six& s) {
    __m128 t0 = s.l1, t1 = s.l2, t2 = s.x1, t3 = s.y1;
    _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
    const __m128 xy01 = _mm_unpacklo_ps(s.x2, s.y2), xy23 = _mm_unpackhi_ps(s.x2, s.y2);
    _mm_storeu_ps(dst, t0);
    _mm_storeu_ps(dst + 4, _mm_movelh_ps(xy01, t1));
    _mm_storeu_ps(dst + 8, _mm_shuffle_ps(t1, xy01, _MM_SHUFFLE(3, 2, 3, 2)));
    _mm_storeu_ps(dst + 12, t2);
    _mm_storeu_ps(dst + 16, _mm_movelh_ps(xy23, t3));
    _mm_storeu_ps(dst + 20, _mm_shuffle_ps(t3, xy23, _MM_SHUFFLE(3, 2, 3, 2)));
}

}  // namespace

void minEigenValFromProducts_32f(const float* a, const float* c, const float* b, int64_t inGapBytes, float* dst,
                                 int64_t dstGapBytes, int64_t height, int64_t width, const float* pScale,
                                 const float* pK) {
    const __m128 s = _mm_set1_ps(*pScale), k = _mm_set1_ps(*pK);
    const int64_t inStep = width * 4 + inGapBytes, dstStep = width * 4 + dstGapBytes;
    for (int64_t y = 0; y < height; ++y) {
        const float* ra = rowAt(a, y, inStep);
        const float* rc = rowAt(c, y, inStep);
        const float* rb = rowAt(b, y, inStep);
        float* d = rowAt(dst, y, dstStep);
        int64_t x = 0;
        for (; x + 4 <= width; x += 4)
            _mm_storeu_ps(d + x, minEigenLanes(_mm_loadu_ps(ra + x), _mm_loadu_ps(rc + x), _mm_loadu_ps(rb + x), s, k));
        for (; x < width; ++x)
            _mm_store_ss(d + x, minEigenLanes(_mm_load_ss(ra + x), _mm_load_ss(rc + x), _mm_load_ss(rb + x), s, k));
    }
}

void eigenValsVecsFromProducts_32f(const float* sxx, const float* syy, const float* sxy, int32_t planeStep,
                                   float* dst, int32_t dstStep, ImageSize roi, float scale, int32_t sign) {
    const __m128 vs = _mm_set1_ps(scale), vsign = _mm_set1_ps(float(sign));
    const int64_t w = roi.width, inStep = planeStep / 4 * 4, outStep = dstStep / 4 * 4;
    for (int64_t y = 0; y < roi.height; ++y) {
        const float* a = rowAt(sxx, y, inStep);
        const float* c = rowAt(syy, y, inStep);
        const float* b = rowAt(sxy, y, inStep);
        float* d = rowAt(dst, y, outStep);
        int64_t x = 0;
        for (; x + 4 <= w; x += 4)
            storeSix(d + 6 * x, eigenLanes(_mm_loadu_ps(a + x), _mm_loadu_ps(c + x), _mm_loadu_ps(b + x), vs, vsign));
        for (; x < w; ++x) {
            const Six s = eigenLanes(_mm_load_ss(a + x), _mm_load_ss(c + x), _mm_load_ss(b + x), vs, vsign);
            const float six[6] = {_mm_cvtss_f32(s.l1), _mm_cvtss_f32(s.l2), _mm_cvtss_f32(s.x1),
                                  _mm_cvtss_f32(s.y1), _mm_cvtss_f32(s.x2), _mm_cvtss_f32(s.y2)};
            for (int i = 0; i < 6; ++i) storeElement(d + 6 * x + i, six[i]);
        }
    }
}

}  // namespace kbr
