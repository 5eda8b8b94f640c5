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
    // Known at compile time in the fixed-size members.
    const int count = Fixed > 0 ? Fixed : j1 - j0;
    const bool first = Fixed > 0 || j0 == 0;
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
                for (int g = 0; g < G; ++g) acc[g] = inorder::add(acc[g], _mm_mul_ps(p[g], tv[i]));
            }
            if (Fixed > 0 || last) {
                centreLanes<T, G>(s + e, p);
                for (int g = 0; g < G; ++g) acc[g] = inorder::add(acc[g], _mm_mul_ps(p[g], tcv));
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
            for (; i < count; ++i) acc = inorder::add(acc, pairValue(s + e - d[i], s + e + d[i]) * ts[i]);
            if (Fixed > 0 || last) acc = inorder::add(acc, centreValue(s + e) * tc);
            storeElement(dst + e, acc);
        });
}

// Every pass of a member over n elements: one for the fixed-size members and
// for any-size kernels up to 65 taps, more beyond.
template <class T, int C, int Fixed>
void rowAllPasses(const T* s, float* dst, int64_t n, int r, const float* taps) {
    if constexpr (Fixed > 0) {
        rowPass<T, C, Fixed>(s, dst, n, Fixed, taps, 0, Fixed, true);
    } else {
        for (int j0 = 0; j0 < r; j0 += kRowPassPairs) {
            const int j1 = r - j0 > kRowPassPairs ? j0 + kRowPassPairs : r;
            rowPass<T, C, 0>(s, dst, n, r, taps, j0, j1, j1 == r);
        }
    }
}

// 8u and 16u rows are widened to floats once, a chunk at a time, and the
// float body runs over the chunk. Both samples of a pair are non-negative
// integers below 2^24, so their single-precision sum is exact (and +0 only
// for two zeros, in every rounding mode): it is the integer pair sum
// converted, bit for bit, and each sample is converted once instead of once
// for every tap it meets. 16s pairs keep their integer sums: a + (-a) would
// give -0 in the round-down mode where the integer sum converts to +0.
template <class T>
constexpr bool kWidenFirst = std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>;
constexpr int64_t kWidenChunk = 1024;  // output elements a chunk
constexpr int64_t kWidenHalo = 512;    // longest reach C * r beside a chunk

template <class T>
void widenRow(const T* s, float* out, int64_t count) {
    int64_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m128 v[4];
        centreLanes<T, 4>(s + i, v);
        for (int g = 0; g < 4; ++g) _mm_storeu_ps(out + i + 4 * g, v[g]);
    }
    for (; i < count; ++i) out[i] = centreValue(s + i);
}

// Every member: the fixed-size ones with R = r, the any-size ones with R = 0.
template <class T, int C, int R>
void rowKernel(const void* source, float* dst, int64_t width, const float* taps, int kernelSize) {
    if (width <= 0) return;
    const T* s = static_cast<const T*>(source);
    const int64_t n = width * C;
    const int r = R > 0 ? R : kernelSize >> 1;
    if constexpr (kWidenFirst<T>) {
        const int64_t halo = int64_t(C) * r;
        if (halo <= kWidenHalo) {
            alignas(16) float wide[kWidenChunk + 2 * kWidenHalo];
            for (int64_t e0 = 0; e0 < n; e0 += kWidenChunk) {
                const int64_t m = n - e0 < kWidenChunk ? n - e0 : kWidenChunk;
                widenRow(s + e0 - halo, wide, m + 2 * halo);
                rowAllPasses<float, C, R>(wide + halo, dst + e0, m, r, taps);
            }
            return;
        }
    }
    rowAllPasses<T, C, R>(s, dst, n, r, taps);
}

}  // namespace

#define KBR_GAUSSIAN_ROW(name, T, C, R)                                                        \
    void name(const void* src, float* dst, int64_t width, const float* taps, int kernelSize) { \
        rowKernel<T, C, R>(src, dst, width, taps, kernelSize);                                 \
    }
KBR_GAUSSIAN_ROW_KERNELS(KBR_GAUSSIAN_ROW)
#undef KBR_GAUSSIAN_ROW

}  // namespace kbr
