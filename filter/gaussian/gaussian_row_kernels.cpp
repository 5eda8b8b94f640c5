// Row kernels of the FilterGaussian ring path: one template over the source
// type, the channel count and the radius (0 for the any-size members).
//
// Output element e (pixel e / C, channel e % C) is
//   ((P0 * t0 + P1 * t1) + ... + P(r-1) * t(r-1)) + x(e) * tr,
// Pj = x(e - C * (r - j)) + x(e + C * (r - j)), every operation rounded to
// single precision in this order. The vector bodies work on four output
// elements a lane group and evaluate exactly that expression per lane; every
// member keeps the sums of a block in registers over all its taps, so a
// destination element is written once (once a pass for kernels beyond 65
// taps).
#include <cstdint>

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

// Lane groups per vector block: 16 elements, so that an 8u block is one
// 16-byte load per sample.
constexpr int kRowGroups = 4;

// Pairs that one pass of an any-size member takes; longer kernels continue
// in further passes over the destination row.
constexpr int kRowPassPairs = 32;

// One pass over the n elements of a row: pairs j0 .. j1 - 1 in order, then,
// when `last`, the centre term. The first pass (j0 = 0) starts from
// P0 * t0; a later one continues from the value stored in dst. The
// fixed-size members (Fixed = r) make the whole expression in one pass.
template <class T, int C, int Fixed>
void rowPass(const T* s, float* dst, int64_t n, int r, const float* taps, int j0, int j1, bool last) {
    constexpr int kMax = Fixed > 0 ? Fixed : kRowPassPairs;
    if constexpr (Fixed > 0) {
        r = Fixed;
        j0 = 0;
        j1 = Fixed;
        last = true;
    }
    const int count = j1 - j0;
    const bool first = j0 == 0;
    // Taps of the pass (broadcast and single) and the distance in elements
    // from the centre to the two samples of each pair.
    __m128 tv[kMax];
    float ts[kMax];
    int64_t d[kMax];
    for (int i = 0; i < count; ++i) {
        ts[i] = taps[j0 + i];
        tv[i] = _mm_set1_ps(ts[i]);
        d[i] = int64_t(C) * (r - (j0 + i));
    }
    const float tc = taps[r];
    const __m128 tcv = _mm_set1_ps(tc);
    splitPass<kRowGroups, true>(
        dst, sizeof(float), n,
        [&]<int G>(int64_t e) {
            __m128 acc[G], p[G];
            int i = 0;
            if (first) {
                Lanes<T>::template pairs<G>(s + e - d[0], s + e + d[0], p);
                for (int g = 0; g < G; ++g) acc[g] = _mm_mul_ps(p[g], tv[0]);
                i = 1;
            } else {
                for (int g = 0; g < G; ++g) acc[g] = _mm_load_ps(dst + e + 4 * g);
            }
            for (; i < count; ++i) {
                Lanes<T>::template pairs<G>(s + e - d[i], s + e + d[i], p);
                for (int g = 0; g < G; ++g) acc[g] = _mm_add_ps(acc[g], _mm_mul_ps(p[g], tv[i]));
            }
            if (last) {
                centreLanes<T, G>(s + e, p);
                for (int g = 0; g < G; ++g) acc[g] = _mm_add_ps(acc[g], _mm_mul_ps(p[g], tcv));
            }
            for (int g = 0; g < G; ++g) _mm_store_ps(dst + e + 4 * g, acc[g]);
        },
        [&](int64_t e) {
            int i = 0;
            float acc;
            if (first) {
                acc = pairValue(s + e - d[0], s + e + d[0]) * ts[0];
                i = 1;
            } else {
                acc = loadElement(dst + e);
            }
            for (; i < count; ++i) acc = acc + pairValue(s + e - d[i], s + e + d[i]) * ts[i];
            if (last) acc = acc + centreValue(s + e) * tc;
            storeElement(dst + e, acc);
        });
}

template <class T, int C, int R>
void rowFixed(const void* source, float* dst, int64_t width, const float* taps, int) {
    if (width <= 0) return;
    rowPass<T, C, R>(static_cast<const T*>(source), dst, width * C, R, taps, 0, R, true);
}

// The any-size members take all pairs in one pass (up to kRowPassPairs of
// them a pass), each element seeing the operations of the one-step expression
// in its order: t0 * P0, the further pairs outermost first, the centre last.
template <class T, int C>
void rowAnySize(const void* source, float* dst, int64_t width, const float* taps, int kernelSize) {
    if (width <= 0) return;
    const T* s = static_cast<const T*>(source);
    const int64_t n = width * C;
    const int r = kernelSize >> 1;
    for (int j0 = 0; j0 < r; j0 += kRowPassPairs) {
        const int j1 = r - j0 > kRowPassPairs ? j0 + kRowPassPairs : r;
        rowPass<T, C, 0>(s, dst, n, r, taps, j0, j1, j1 == r);
    }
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
