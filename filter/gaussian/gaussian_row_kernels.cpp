// Row kernels of the FilterGaussian ring path: one template over the source
// type, the channel count and the radius (0 for the any-size members).
//
// Output element e (pixel e / C, channel e % C) is
//   ((P0 * t0 + P1 * t1) + ... + P(r-1) * t(r-1)) + x(e) * tr,
// Pj = x(e - C * (r - j)) + x(e + C * (r - j)), every operation rounded to
// single precision in this order. The vector bodies work on four output
// elements a lane group and evaluate exactly that expression per lane.
#include <cstdint>
#include <type_traits>

#include <emmintrin.h>

#include "core/element.h"
#include "filter/gaussian/gaussian_kernels.h"
#include "filter/gaussian/gaussian_kernels_simd.h"

namespace kbr {
namespace {

using gauss::centreLanes;
using gauss::centreValue;
using gauss::Lanes;
using gauss::pairValue;
using gauss::splitPass;

// Lane groups per vector block: 16 bytes of 8u source, 8 elements otherwise.
template <class T>
constexpr int kRowGroups = std::is_same_v<T, uint8_t> ? 4 : 2;

// The fixed-size members: the whole expression in one pass.
template <class T, int C, int R>
void rowFixed(const void* source, float* dst, int64_t width, const float* taps, int) {
    const T* s = static_cast<const T*>(source);
    if (width <= 0) return;
    const int64_t n = width * C;
    float t[R + 1];
    for (int j = 0; j <= R; ++j) t[j] = taps[j];
    splitPass<kRowGroups<T>, true>(
        dst, sizeof(float), n,
        [&]<int G>(int64_t e) {
            __m128 acc[G], p[G], c[G];
            Lanes<T>::template pairs<G>(s + e - C * R, s + e + C * R, p);
            for (int g = 0; g < G; ++g) acc[g] = _mm_mul_ps(p[g], _mm_set1_ps(t[0]));
            for (int j = 1; j < R; ++j) {
                Lanes<T>::template pairs<G>(s + e - C * (R - j), s + e + C * (R - j), p);
                for (int g = 0; g < G; ++g) acc[g] = _mm_add_ps(acc[g], _mm_mul_ps(p[g], _mm_set1_ps(t[j])));
            }
            centreLanes<T, G>(s + e, c);
            for (int g = 0; g < G; ++g)
                _mm_store_ps(dst + e + 4 * g, _mm_add_ps(acc[g], _mm_mul_ps(c[g], _mm_set1_ps(t[R]))));
        },
        [&](int64_t e) {
            float acc = pairValue(s + e - C * R, s + e + C * R) * t[0];
            for (int j = 1; j < R; ++j) acc = acc + pairValue(s + e - C * (R - j), s + e + C * (R - j)) * t[j];
            storeElement(dst + e, acc + centreValue(s + e) * t[R]);
        });
}

// One accumulating pass of the any-size members over the destination row:
// out = out + P(j) * t(j) for each j of `pairs` in order (the first pass
// starts from P(j0) * t(j0) instead).
template <class T, int C>
void rowPass(const T* s, float* dst, int64_t n, int r, const float* taps, int j0, int count, bool first) {
    splitPass<kRowGroups<T>, true>(
        dst, sizeof(float), n,
        [&]<int G>(int64_t e) {
            __m128 acc[G], p[G];
            auto term = [&](int j, int g) { return _mm_mul_ps(p[g], _mm_set1_ps(taps[j])); };
            auto loadPairs = [&](int j) {
                Lanes<T>::template pairs<G>(s + e - int64_t(C) * (r - j), s + e + int64_t(C) * (r - j), p);
            };
            loadPairs(j0);
            for (int g = 0; g < G; ++g)
                acc[g] = first ? term(j0, g) : _mm_add_ps(_mm_load_ps(dst + e + 4 * g), term(j0, g));
            for (int j = j0 + 1; j < j0 + count; ++j) {
                loadPairs(j);
                for (int g = 0; g < G; ++g) acc[g] = _mm_add_ps(acc[g], term(j, g));
            }
            for (int g = 0; g < G; ++g) _mm_store_ps(dst + e + 4 * g, acc[g]);
        },
        [&](int64_t e) {
            float acc = first ? 0.0f : loadElement(dst + e);
            for (int i = 0; i < count; ++i) {
                const int j = j0 + i;
                const float term = pairValue(s + e - int64_t(C) * (r - j), s + e + int64_t(C) * (r - j)) * taps[j];
                acc = (i == 0 && first) ? term : acc + term;
            }
            storeElement(dst + e, acc);
        });
}

// The any-size members accumulate in the destination row in passes: t0 * P0;
// then two pairs a pass; a last lone pair when r - 1 is odd; the centre. Each
// element sees the operations of the one-step expression in the same order.
template <class T, int C>
void rowAnySize(const void* source, float* dst, int64_t width, const float* taps, int kernelSize) {
    const T* s = static_cast<const T*>(source);
    if (width <= 0) return;
    const int64_t n = width * C;
    const int r = kernelSize >> 1;
    rowPass<T, C>(s, dst, n, r, taps, 0, 1, true);
    int j = 1;
    for (; j + 1 <= r - 1; j += 2) rowPass<T, C>(s, dst, n, r, taps, j, 2, false);
    if (j <= r - 1) rowPass<T, C>(s, dst, n, r, taps, j, 1, false);
    const float tc = taps[r];
    splitPass<kRowGroups<T>, true>(
        dst, sizeof(float), n,
        [&]<int G>(int64_t e) {
            __m128 c[G];
            centreLanes<T, G>(s + e, c);
            for (int g = 0; g < G; ++g)
                _mm_store_ps(dst + e + 4 * g,
                             _mm_add_ps(_mm_load_ps(dst + e + 4 * g), _mm_mul_ps(c[g], _mm_set1_ps(tc))));
        },
        [&](int64_t e) { storeElement(dst + e, loadElement(dst + e) + centreValue(s + e) * tc); });
}

}  // namespace

#define KBR_GAUSSIAN_ROW(name, T, C, R)                                                        \
    void name(const void* src, float* dst, int64_t width, const float* taps, int kernelSize) { \
        rowFixed<T, C, R>(src, dst, width, taps, kernelSize);                                  \
    }
#define KBR_GAUSSIAN_ROW_ANY(name, T, C)                                                       \
    void name(const void* src, float* dst, int64_t width, const float* taps, int kernelSize) { \
        rowAnySize<T, C>(src, dst, width, taps, kernelSize);                                   \
    }

KBR_GAUSSIAN_ROW(gaussianRow3_8u_C1, uint8_t, 1, 1)
KBR_GAUSSIAN_ROW(gaussianRow5_8u_C1, uint8_t, 1, 2)
KBR_GAUSSIAN_ROW(gaussianRow7_8u_C1, uint8_t, 1, 3)
KBR_GAUSSIAN_ROW_ANY(gaussianRowN_8u_C1, uint8_t, 1)
KBR_GAUSSIAN_ROW(gaussianRow3_8u_C3, uint8_t, 3, 1)
KBR_GAUSSIAN_ROW(gaussianRow5_8u_C3, uint8_t, 3, 2)
KBR_GAUSSIAN_ROW(gaussianRow7_8u_C3, uint8_t, 3, 3)
KBR_GAUSSIAN_ROW_ANY(gaussianRowN_8u_C3, uint8_t, 3)
KBR_GAUSSIAN_ROW(gaussianRow3_16u_C1, uint16_t, 1, 1)
KBR_GAUSSIAN_ROW(gaussianRow5_16u_C1, uint16_t, 1, 2)
KBR_GAUSSIAN_ROW(gaussianRow7_16u_C1, uint16_t, 1, 3)
KBR_GAUSSIAN_ROW_ANY(gaussianRowN_16u_C1, uint16_t, 1)
KBR_GAUSSIAN_ROW(gaussianRow3_16u_C3, uint16_t, 3, 1)
KBR_GAUSSIAN_ROW(gaussianRow5_16u_C3, uint16_t, 3, 2)
KBR_GAUSSIAN_ROW(gaussianRow7_16u_C3, uint16_t, 3, 3)
KBR_GAUSSIAN_ROW_ANY(gaussianRowN_16u_C3, uint16_t, 3)
KBR_GAUSSIAN_ROW(gaussianRow3_16s_C1, int16_t, 1, 1)
KBR_GAUSSIAN_ROW(gaussianRow5_16s_C1, int16_t, 1, 2)
KBR_GAUSSIAN_ROW(gaussianRow7_16s_C1, int16_t, 1, 3)
KBR_GAUSSIAN_ROW_ANY(gaussianRowN_16s_C1, int16_t, 1)
KBR_GAUSSIAN_ROW(gaussianRow3_16s_C3, int16_t, 3, 1)
KBR_GAUSSIAN_ROW(gaussianRow5_16s_C3, int16_t, 3, 2)
KBR_GAUSSIAN_ROW(gaussianRow7_16s_C3, int16_t, 3, 3)
KBR_GAUSSIAN_ROW_ANY(gaussianRowN_16s_C3, int16_t, 3)
KBR_GAUSSIAN_ROW(gaussianRow3_32f_C1, float, 1, 1)
KBR_GAUSSIAN_ROW(gaussianRow5_32f_C1, float, 1, 2)
KBR_GAUSSIAN_ROW(gaussianRow7_32f_C1, float, 1, 3)
KBR_GAUSSIAN_ROW_ANY(gaussianRowN_32f_C1, float, 1)
KBR_GAUSSIAN_ROW(gaussianRow3_32f_C3, float, 3, 1)
KBR_GAUSSIAN_ROW(gaussianRow5_32f_C3, float, 3, 2)
KBR_GAUSSIAN_ROW(gaussianRow7_32f_C3, float, 3, 3)
KBR_GAUSSIAN_ROW_ANY(gaussianRowN_32f_C3, float, 3)

#undef KBR_GAUSSIAN_ROW
#undef KBR_GAUSSIAN_ROW_ANY

}  // namespace kbr
