// The AVX2 twins of the FilterGaussian row kernels (gaussian_row_kernels.cpp):
// the same expression per output element,
//   ((P0 * t0 + P1 * t1) + ... + P(r-1) * t(r-1)) + x(e) * tr,
// evaluated on eight elements a vector, with the same passes over long
// kernels and the same widening of 8u and 16u rows to floats first.
#include <cstdint>
#include <type_traits>

#include <immintrin.h>

#include "filter/gaussian/gaussian_kernels_avx2.h"
#include "filter/gaussian/gaussian_simd_avx2.h"

namespace kbr::avx2 {
namespace {

using gauss::centre;
using gauss::centreValue;
using gauss::load1;
using gauss::pairs;
using gauss::pairValue;
using gauss::store1;
using gauss::sweep;
using gauss::Vec;

// Vectors of eight per block: 32 elements.
constexpr int kRowGroups = 4;

// Pairs that one pass of an any-size member takes, as in the SSE3 kernels.
constexpr int kRowPassPairs = 32;

// One pass over the n elements of a row: pairs j0 .. j1 - 1 in order, then,
// when `last`, the centre term; a pass after the first continues from the
// value stored in dst.
template <class T, int C, int Fixed>
void rowPass(const T* s, float* dst, int64_t n, int r, const float* taps, int j0, int j1, bool last) {
    constexpr int kMax = Fixed > 0 ? Fixed : kRowPassPairs;
    if constexpr (Fixed > 0) {
        r = Fixed;
        j0 = 0;
        j1 = Fixed;
        last = true;
    }
    const int count = Fixed > 0 ? Fixed : j1 - j0;
    const bool first = Fixed > 0 || j0 == 0;
    // Taps of the pass, and the two samples of each pair for element 0
    // (both within the row's reach).
    __m256 tv[kMax];
    float ts[kMax];
    const T* lo[kMax];
    const T* hi[kMax];
    for (int i = 0; i < count; ++i) {
        ts[i] = taps[j0 + i];
        tv[i] = _mm256_set1_ps(ts[i]);
        const int64_t d = int64_t(C) * (r - (j0 + i));
        lo[i] = s - d;
        hi[i] = s + d;
    }
    const float tc = taps[r];
    const __m256 tcv = _mm256_set1_ps(tc);
    sweep<kRowGroups>(
        dst, sizeof(float), n,
        [&]<int W, int G>(int64_t e) {
            using V = Vec<W>;
            // The tap vectors as W lanes.
            auto lanes = [](__m256 v) {
                if constexpr (W == 8) return v;
                else return _mm256_castps256_ps128(v);
            };
            typename V::F acc[G];
            int i = 0;
            if (first) {
                for (int g = 0; g < G; ++g)
                    acc[g] = V::mul(pairs<W>(lo[0] + e + W * g, hi[0] + e + W * g), lanes(tv[0]));
                i = 1;
            } else {
                for (int g = 0; g < G; ++g) acc[g] = V::load(dst + e + W * g);
            }
            for (; i < count; ++i) {
                const typename V::F t = lanes(tv[i]);
                for (int g = 0; g < G; ++g)
                    acc[g] = V::add(acc[g], V::mul(pairs<W>(lo[i] + e + W * g, hi[i] + e + W * g), t));
            }
            if (Fixed > 0 || last)
                for (int g = 0; g < G; ++g) acc[g] = V::add(acc[g], V::mul(centre<W>(s + e + W * g), lanes(tcv)));
            for (int g = 0; g < G; ++g) V::store(dst + e + W * g, acc[g]);
        },
        [&](int64_t e) {
            int i = 0;
            float acc;
            if (first) {
                acc = pairValue(lo[0] + e, hi[0] + e) * ts[0];
                i = 1;
            } else {
                acc = load1(dst + e);
            }
            for (; i < count; ++i) acc = inorder::add(acc, pairValue(lo[i] + e, hi[i] + e) * ts[i]);
            if (Fixed > 0 || last) acc = inorder::add(acc, centreValue(s + e) * tc);
            store1(dst + e, acc);
        });
}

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

// 8u and 16u rows are widened to floats first, a chunk at a time, exactly
// as the SSE3 kernels do (the float pair sums equal the converted integer
// sums there, bit for bit).
template <class T>
constexpr bool kWidenFirst = std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>;
constexpr int64_t kWidenChunk = 1024;
constexpr int64_t kWidenHalo = 512;

template <class T>
void widenRow(const T* s, float* out, int64_t count) {
    int64_t i = 0;
    for (; i + 32 <= count; i += 32)
        for (int g = 0; g < 4; ++g) _mm256_storeu_ps(out + i + 8 * g, centre<8>(s + i + 8 * g));
    for (; i + 8 <= count; i += 8) _mm256_storeu_ps(out + i, centre<8>(s + i));
    for (; i < count; ++i) out[i] = centreValue(s + i);
}

template <class T, int C, int R>
void rowKernel(const void* source, float* dst, int64_t width, const float* taps, int kernelSize) {
    if (width <= 0) return;
    const T* s = static_cast<const T*>(source);
    const int64_t n = width * C;
    const int r = R > 0 ? R : kernelSize >> 1;
    if constexpr (kWidenFirst<T>) {
        const int64_t halo = int64_t(C) * r;
        if (halo <= kWidenHalo) {
            alignas(32) float wide[kWidenChunk + 2 * kWidenHalo];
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

}  // namespace kbr::avx2
