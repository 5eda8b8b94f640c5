// The row kernels of the FilterGaussian ring path, written once for both
// instruction tiers: one template over the lane traits L (the SSE3 traits of
// gaussian_kernels_simd.h, the AVX2 traits of gaussian_simd_avx2.h), the
// source type, the channel count and the radius (0 for the any-size members).
//
// Output element e (pixel e / C, channel e % C) is
//   ((P0 * t0 + P1 * t1) + ... + P(r-1) * t(r-1)) + x(e) * tr,
// Pj = x(e - C * (r - j)) + x(e + C * (r - j)), every operation rounded to
// single precision in this order. The vector bodies evaluate exactly that
// expression per lane, whatever their width; every member keeps the sums of
// a block in registers over all its taps, so a destination element is
// written once (once a pass for kernels beyond 65 taps).
//
// L is the tier's widest lane form (core/lanes128.h) with the family's pass
// split beside it: the broadcast tap type (Tap, set1), the single-lane form
// for the scalar operations (One), and sweep, which calls
// block.operator()<V, G>(e) for G vectors of the lane form V from element e
// and one(e) for single elements. V supplies the core operations (N, F,
// loadU, storeU, add, mulFree) and the family's own: tap (the broadcast tap
// at V's width), loadAt and storeAt (blocks the split aligned where it
// could), pairs and centre (source samples as float lanes). Everything here
// depends on L or is inlined, so each tier's unit compiles its own copy
// under its own names.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/element.h"
#include "filter/gaussian/gaussian_pair_count.h"

namespace kbr::gauss {

// One element as a float, and the sum of two elements as a float: integer
// sums are exact in 32 bits, 32f sums one rounded addition.
template <class L, class T>
[[gnu::always_inline]] inline float centreValue(const T* p) {
    return float(loadElement(p));
}
template <class L, class T>
[[gnu::always_inline]] inline float pairValue(const T* a, const T* b) {
    if constexpr (std::is_same_v<T, float>) return L::One::add(loadElement(a), loadElement(b));
    else return float(int32_t(loadElement(a)) + int32_t(loadElement(b)));
}

// Lane groups per vector block: 16 elements on the SSE3 tier (one 16-byte
// load per 8u sample), 32 on the AVX2 tier.
constexpr int kRowGroups = 4;

// Pairs that one pass of an any-size member takes; longer kernels continue
// in further passes over the destination row.
constexpr int kRowPassPairs = 32;

// One pass over the n elements of a row: pairs j0 .. j1 - 1 in order, then,
// when `last`, the centre term. The first pass (j0 = 0) starts from
// P0 * t0; a later one continues from the value stored in dst. The
// fixed-size members (Fixed = r) make the whole expression in one pass.
template <class L, class T, int C, int Fixed>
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
    // Taps of the pass (broadcast and single), and the two samples of each
    // pair for element 0 (both within the row's reach).
    typename L::Tap tv[kMax];
    float ts[kMax];
    const T* lo[kMax];
    const T* hi[kMax];
    for (int i = 0; i < count; ++i) {
        ts[i] = taps[j0 + i];
        tv[i] = L::set1(ts[i]);
        const int64_t d = int64_t(C) * (r - (j0 + i));
        lo[i] = s - d;
        hi[i] = s + d;
    }
    const float tc = taps[r];
    const typename L::Tap tcv = L::set1(tc);
    L::template sweep<kRowGroups>(
        dst, sizeof(float), n,
        [&]<class V, int G>(int64_t e) {
            typename V::F acc[G], p[G];
            int i = 0;
            if (first) {
                V::template pairs<T, G>(lo[0] + e, hi[0] + e, p);
                for (int g = 0; g < G; ++g) acc[g] = V::mulFree(p[g], V::tap(tv[0]));
                i = 1;
            } else {
                for (int g = 0; g < G; ++g) acc[g] = V::loadAt(dst + e + V::N * g);
            }
            for (; i < count; ++i) {
                V::template pairs<T, G>(lo[i] + e, hi[i] + e, p);
                for (int g = 0; g < G; ++g) acc[g] = V::add(acc[g], V::mulFree(p[g], V::tap(tv[i])));
            }
            if (Fixed > 0 || last) {
                V::template centre<T, G>(s + e, p);
                for (int g = 0; g < G; ++g) acc[g] = V::add(acc[g], V::mulFree(p[g], V::tap(tcv)));
            }
            for (int g = 0; g < G; ++g) V::storeAt(dst + e + V::N * g, acc[g]);
        },
        [&](int64_t e) {
            int i = 0;
            float acc;
            if (first) {
                acc = pairValue<L>(lo[0] + e, hi[0] + e) * ts[0];
                i = 1;
            } else {
                acc = loadElement(dst + e);
            }
            for (; i < count; ++i) acc = L::One::add(acc, pairValue<L>(lo[i] + e, hi[i] + e) * ts[i]);
            if (Fixed > 0 || last) acc = L::One::add(acc, centreValue<L>(s + e) * tc);
            storeElement(dst + e, acc);
        });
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

// Every pass of a member over n elements: one for the fixed-size members and
// for any-size kernels up to 65 taps, more beyond.
template <class L, class T, int C, int Fixed>
void rowAllPasses(const T* s, float* dst, int64_t n, int r, const float* taps) {
    if constexpr (Fixed > 0) {
        rowPass<L, T, C, Fixed>(s, dst, n, Fixed, taps, 0, Fixed, true);
    } else {
        // Kernels up to 15 taps make one pass, the same as the fixed-size
        // member of their size would: taken with the pair count known at
        // compile time (8u and 16u rows come here only beyond the widening
        // reach, so they never do).
        if constexpr (!kWidenFirst<T>) {
            auto onePass = [&]<int P>() { rowPass<L, T, C, P>(s, dst, n, P, taps, 0, P, true); };
            if (withPairCount<1, kCompiledPairs>(r, onePass)) return;
        }
        for (int j0 = 0; j0 < r; j0 += kRowPassPairs) {
            const int j1 = r - j0 > kRowPassPairs ? j0 + kRowPassPairs : r;
            rowPass<L, T, C, 0>(s, dst, n, r, taps, j0, j1, j1 == r);
        }
    }
}


// count elements as floats: blocks of four vectors, single vectors, then
// single elements (every conversion is exact, so the split is free).
template <class L, class T>
void widenRow(const T* s, float* out, int64_t count) {
    using V = typename L::Wide;
    int64_t i = 0;
    for (; i + 4 * V::N <= count; i += 4 * V::N) {
        typename V::F v[4];
        V::template centre<T, 4>(s + i, v);
        for (int g = 0; g < 4; ++g) V::storeU(out + i + V::N * g, v[g]);
    }
    for (; i + V::N <= count; i += V::N) {
        typename V::F v[1];
        V::template centre<T, 1>(s + i, v);
        V::storeU(out + i, v[0]);
    }
    for (; i < count; ++i) out[i] = centreValue<L>(s + i);
}

// Every member: the fixed-size ones with R = r, the any-size ones with R = 0.
template <class L, class T, int C, int R>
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
                widenRow<L>(s + e0 - halo, wide, m + 2 * halo);
                rowAllPasses<L, float, C, R>(wide + halo, dst + e0, m, r, taps);
            }
            return;
        }
    }
    rowAllPasses<L, T, C, R>(s, dst, n, r, taps);
}

}  // namespace kbr::gauss
