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

}  // namespace

void gradientProducts_32f(const float* dx, const float* dy, float* dxdx, float* dydy, float* dxdy, int64_t padBytes,
                          int64_t height, int64_t width) {
    const int64_t step = width * 4 + padBytes;
    for (int64_t r = 0; r < height; ++r) {
        const float* x = rowAt(dx, r, step);
        const float* y = rowAt(dy, r, step);
        float* xx = rowAt(dxdx, r, step);
        float* yy = rowAt(dydy, r, step);
        float* xy = rowAt(dxdy, r, step);
        int64_t i = 0;
        for (; i + 8 <= width; i += 8) {
            const __m128 x0 = _mm_loadu_ps(x + i), x1 = _mm_loadu_ps(x + i + 4);
            const __m128 y0 = _mm_loadu_ps(y + i), y1 = _mm_loadu_ps(y + i + 4);
            productsOf(x0, y0, xx + i, yy + i, xy + i);
            productsOf(x1, y1, xx + i + 4, yy + i + 4, xy + i + 4);
        }
        for (; i < width; ++i) {
            const float a = x[i], b = y[i];
            xx[i] = a * a;
            yy[i] = b * b;
            xy[i] = a * b;
        }
    }
}

void gradientProducts_16s32f(const int16_t* dx, const int16_t* dy, float* dxdx, float* dydy, float* dxdy,
                             int64_t padBytes, int64_t height, int64_t width) {
    const int64_t step = width * 2 + padBytes, floatStep = 2 * step;
    for (int64_t r = 0; r < height; ++r) {
        const int16_t* x = rowAt(dx, r, step);
        const int16_t* y = rowAt(dy, r, step);
        float* xx = rowAt(dxdx, r, floatStep);
        float* yy = rowAt(dydy, r, floatStep);
        float* xy = rowAt(dxdy, r, floatStep);
        int64_t i = 0;
        for (; i + 8 <= width; i += 8) {
            __m128 x0, x1, y0, y1;
            widen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i)), x0, x1);
            widen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i)), y0, y1);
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

}  // namespace kbr
