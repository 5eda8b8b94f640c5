// Gradient products of the structure-tensor measures: dx * dx, dy * dy and
// dx * dy, one single-precision multiplication each, eight pixels at a time
// with the row's last pixels one at a time (the same products either way).
#include <cstdint>

#include <emmintrin.h>

#include "core/rows.h"
#include "feature/eigen.h"

namespace kbr {
namespace {

inline void productsOf(__m128 x, __m128 y, float* xx, float* yy, float* xy) {
    _mm_storeu_ps(xx, _mm_mul_ps(x, x));
    _mm_storeu_ps(yy, _mm_mul_ps(y, y));
    _mm_storeu_ps(xy, _mm_mul_ps(x, y));
}

// Eight 16-bit lanes as two vectors of four floats (exact conversions).
inline void widen(__m128i v, __m128& lo, __m128& hi) {
    lo = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
    hi = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16));
}

// Eight values of a derivative row as two vectors of four floats: float
// rows as they are, 16-bit rows converted exactly.
inline void eight(const float* p, __m128& lo, __m128& hi) { lo = _mm_loadu_ps(p), hi = _mm_loadu_ps(p + 4); }
inline void eight(const int16_t* p, __m128& lo, __m128& hi) {
    widen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), lo, hi);
}

// The rows of both kernels: the derivative rows advance by `step` bytes,
// the product rows by `floatStep`.
template <class D>
void productRows(const D* dx, const D* dy, float* dxdx, float* dydy, float* dxdy, int64_t step, int64_t floatStep,
                 int64_t height, int64_t width) {
    for (int64_t r = 0; r < height; ++r) {
        const D* x = rowAt(dx, r, step);
        const D* y = rowAt(dy, r, step);
        float* xx = rowAt(dxdx, r, floatStep);
        float* yy = rowAt(dydy, r, floatStep);
        float* xy = rowAt(dxdy, r, floatStep);
        int64_t i = 0;
        for (; i + 8 <= width; i += 8) {
            __m128 x0, x1, y0, y1;
            eight(x + i, x0, x1);
            eight(y + i, y0, y1);
            productsOf(x0, y0, xx + i, yy + i, xy + i);
            productsOf(x1, y1, xx + i + 4, yy + i + 4, xy + i + 4);
        }
        for (; i < width; ++i) {
            const float a = float(x[i]), b = float(y[i]);
            xx[i] = a * a;
            yy[i] = b * b;
            xy[i] = a * b;
        }
    }
}

}  // namespace

void gradientProducts_32f(const float* dx, const float* dy, float* dxdx, float* dydy, float* dxdy, int64_t padBytes,
                          int64_t height, int64_t width) {
    const int64_t step = width * 4 + padBytes;
    productRows(dx, dy, dxdx, dydy, dxdy, step, step, height, width);
}

void gradientProducts_16s32f(const int16_t* dx, const int16_t* dy, float* dxdx, float* dydy, float* dxdy,
                             int64_t padBytes, int64_t height, int64_t width) {
    const int64_t step = width * 2 + padBytes;
    productRows(dx, dy, dxdx, dydy, dxdy, step, 2 * step, height, width);
}

}  // namespace kbr
