// The 32f one-channel row kernels, written once for every instruction tier
// (pipeline_engine.h builds each tier's set). Summation orders are part of
// the results: every product and sum is rounded to single precision on its
// own, and each form adds in the order written here (vector groups and
// single outputs may differ), so that the same inputs always give the same
// bits, whichever register width groups the outputs.
//
// V, the lanes of one step, and L, the tier's widest lanes, are core lane
// forms (core/lanes128.h); the single outputs use the tier's one-lane form.
// Everything here depends on V or L, or is always inlined, so each tier's
// code stays under its own names.
#pragma once

#include <cstdint>

#include "core/element.h"
#include "core/inline.h"
#include "core/lanes128.h"
#include "filter/pipeline/row_kernels.h"

namespace kbr::row32f {

// The interior kernels: output i from the samples s = src + i ..
// (taps k_j, unscaled).
template <class L>
struct Interior3 {
    float k0, k1, k2;
    KBR_INLINE float single(const float* s) const {
        return L::add(L::add(L::mul(k0, loadElement(s)), L::mul(k1, loadElement(s + 1))), L::mul(k2, loadElement(s + 2)));
    }
    template <class V>
    KBR_INLINE typename V::F group(const float* s) const {
        const auto a = V::loadU(s), b = V::loadU(s + 1), c = V::loadU(s + 2);
        return V::add(V::add(V::mul(V::set1(k0), a), V::mul(V::set1(k2), c)), V::mul(V::set1(k1), b));
    }
};

template <class L>
struct Interior5 {
    float k0, k1, k2, k3, k4;
    KBR_INLINE float single(const float* s) const {
        auto at = [s](int j) { return loadElement(s + j); };
        return L::add(L::add(L::mul(k2, at(2)), L::mul(k3, at(3))),
                      L::add(L::add(L::mul(k0, at(0)), L::mul(k1, at(1))), L::mul(k4, at(4))));
    }
    template <class V>
    KBR_INLINE typename V::F group(const float* s) const {
        const auto a = V::mul(V::set1(k0), V::loadU(s)), b = V::mul(V::set1(k1), V::loadU(s + 1));
        const auto c = V::mul(V::set1(k2), V::loadU(s + 2)), d = V::mul(V::set1(k3), V::loadU(s + 3));
        const auto e = V::mul(V::set1(k4), V::loadU(s + 4));
        return V::add(V::add(V::add(a, d), e), V::add(b, c));
    }
};

// Symmetric five taps: only k2, k3 (= k1) and k4 (= k0) are read.
template <class L>
struct Interior5Sym {
    float k2, k3, k4;
    KBR_INLINE float single(const float* s) const {
        auto at = [s](int j) { return loadElement(s + j); };
        return L::add(L::add(L::mul(k4, L::add(at(0), at(4))), L::mul(k3, L::add(at(1), at(3)))), L::mul(k2, at(2)));
    }
    template <class V>
    KBR_INLINE typename V::F group(const float* s) const {
        const auto ae = V::add(V::loadU(s), V::loadU(s + 4));
        const auto bd = V::add(V::loadU(s + 1), V::loadU(s + 3));
        return V::add(V::add(V::mul(V::set1(k4), ae), V::mul(V::set1(k3), bd)), V::mul(V::set1(k2), V::loadU(s + 2)));
    }
};

// ---------------------------------------------------------------------------
// Whole-image kernels
// ---------------------------------------------------------------------------

enum Slot { SlotFixed = 0, SlotRepeat = 1, SlotWrap = 2, SlotReflect = 3, SlotReflectEdge = 4 };

// Pixel i of a source row extended past its ends by the slot's rule; only
// one or two pixels beyond each end are ever asked for.
template <int S>
KBR_INLINE float extended(const float* s, int64_t w, int64_t i, float v) {
    if (i >= 0 && i < w) return loadElement(s + i);
    const bool left = i < 0;
    switch (S) {
        case SlotFixed: return v;
        case SlotRepeat: return loadElement(s + (left ? 0 : w - 1));
        case SlotWrap: return loadElement(s + (left ? w + i : i - w));
        case SlotReflect: return loadElement(s + (left ? -i : 2 * w - 2 - i));
        default: return loadElement(s + (left ? -i - 1 : 2 * w - 1 - i));
    }
}

// One group from its window vectors: K taps, 3 or 5; Sym only for five taps
// with k0 == k4 and k1 == k3.
template <class V, int K, bool Sym>
KBR_INLINE typename V::F imageGroup(const typename V::F* t, const typename V::F* win) {
    if constexpr (K == 3) {
        return V::add(V::add(V::mul(t[0], win[0]), V::mul(t[1], win[1])), V::mul(t[2], win[2]));
    } else if constexpr (Sym) {
        return V::add(V::add(V::mul(t[0], V::add(win[0], win[4])), V::mul(t[2], win[2])),
                      V::mul(t[1], V::add(win[1], win[3])));
    } else {
        return V::add(V::add(V::add(V::mul(t[0], win[0]), V::mul(t[2], win[2])), V::mul(t[4], win[4])),
                      V::add(V::mul(t[1], win[1]), V::mul(t[3], win[3])));
    }
}

// One single output x, from the extended row `at`.
template <class L, int K, bool Sym, class At>
KBR_INLINE float imageSingle(const float* k, At&& at, int64_t x) {
    if constexpr (K == 3) {
        return L::add(L::add(L::mul(k[0], at(x - 1)), L::mul(k[1], at(x))), L::mul(k[2], at(x + 1)));
    } else if constexpr (Sym) {
        return L::add(L::add(L::mul(k[0], L::add(at(x - 2), at(x + 2))), L::mul(k[2], at(x))),
                      L::mul(k[1], L::add(at(x - 1), at(x + 1))));
    } else {
        return L::add(L::add(L::add(L::mul(k[0], at(x - 2)), L::mul(k[2], at(x))), L::mul(k[4], at(x + 2))),
                      L::add(L::mul(k[1], at(x - 1)), L::mul(k[3], at(x + 1))));
    }
}

enum class Store { Unaligned, Aligned, Stream };

template <class V>
KBR_INLINE void put(float* p, typename V::F v, Store store) {
    if (store == Store::Stream) V::stream(p, v);
    else if (store == Store::Aligned) V::storeA16(p, v);
    else V::storeU(p, v);
}

// Four floats in lane order (the first group's left neighbours).
template <class V>
KBR_INLINE typename V::F setr4(float a, float b, float c, float d) {
    alignas(16) const float v[4] = {a, b, c, d};
    return V::loadA(v);
}

// K taps: 3 (plain taps, n = w - 1) or 5 (FloatTapBlock, n = w - 2). Outputs
// 0 .. 4*floor(n/4) - 1 go in groups, the rest one at a time. Groups of four
// (L::Narrow) take the first group, whose left neighbours come from the
// extended row; where the tier has wider groups, they follow (after a group
// of four where non-temporal stores need L's boundary), and a group of four
// takes what is left.
template <class L, int K, int S, bool Sym>
void rowImage(const float* pSrc, float* const* ppDst, int64_t n, int64_t height, int64_t srcGap,
              const float* pBorderValue, const float* taps, int64_t cacheFits) {
    using NL = typename L::Narrow;
    const int64_t w = n + (K - 1) / 2;
    const int stride = K == 3 ? 1 : 4;
    float k[K];
    for (int j = 0; j < K; ++j) k[j] = taps[j * stride];
    typename NL::F t4[K];
    typename L::F t[K];
    for (int j = 0; j < K; ++j) {
        t4[j] = NL::set1(k[j]);
        t[j] = L::set1(k[j]);
    }
    const int64_t groups = n & ~int64_t(3);
    const float* s = pSrc;
    for (int64_t r = 0; r < height; ++r) {
        float* d = ppDst[r];
        const float v = S == SlotFixed ? *pBorderValue : 0.0f;
        auto at = [&](int64_t i) { return extended<S>(s, w, i, v); };
        Store mode = Store::Unaligned;
        if (simd::at16(s) && simd::at16(d)) mode = cacheFits ? Store::Aligned : Store::Stream;
        auto step4 = [&](int64_t x) {
            // Window vector j holds pixels x - K/2 + j .. + 3.
            typename NL::F win[K];
            for (int j = 0; j < K; ++j) {
                const int64_t p = x - K / 2 + j;
                win[j] = p >= 0 ? NL::loadU(s + p) : setr4<NL>(at(p), at(p + 1), at(p + 2), at(p + 3));
            }
            put<NL>(d + x, imageGroup<NL, K, Sym>(t4, win), mode);
        };
        int64_t x = 0;
        if constexpr (L::N > 4) {
            if (groups > 0) {
                step4(0);
                x = 4;
            }
            if (mode == Store::Stream && x < groups && !L::aligned(d + x)) {
                step4(x);
                x += 4;
            }
            for (; x + L::N <= groups; x += L::N) {
                typename L::F win[K];
                for (int j = 0; j < K; ++j) win[j] = L::loadU(s + x - K / 2 + j);
                put<L>(d + x, imageGroup<L, K, Sym>(t, win), mode);
            }
        }
        for (; x < groups; x += 4) step4(x);
        for (x = groups; x < w; ++x) storeElement(d + x, imageSingle<typename L::One, K, Sym>(k, at, x));
        s = reinterpret_cast<const float*>(reinterpret_cast<const char*>(s + w) + srcGap);
    }
}

// The interior kernels' block structure: with streaming requested, single
// outputs first move the destination to a 16-byte boundary (at most
// `maxLead` of them); the groups of four follow while at least eight
// outputs remain after the one written; the rest are single. Where L is
// wider, the groups go L::N at a time, a group of four where one is left or
// where non-temporal stores of L need L's boundary first.
template <class L, class Kern>
void interiorBlocks(const Kern& kern, const float* pSrc, float* pDst, int64_t n, int64_t cacheFits, int maxLead) {
    using NL = typename L::Narrow;
    auto single = [&](int64_t i) __attribute__((always_inline)) { storeElement(pDst + i, kern.single(pSrc + i)); };
    int64_t i = 0;
    Store mode = Store::Unaligned;
    if (!cacheFits) {
        while (i < maxLead && !simd::at16(pDst + i)) single(i++);
        if (simd::at16(pDst + i)) mode = Store::Stream;
    }
    const int64_t end = n - 8 - i >= 0 ? i + 4 * ((n - 8 - i) / 4 + 1) : i + 4;
    auto step4 = [&](int64_t x) __attribute__((always_inline)) {
        put<NL>(pDst + x, kern.template group<NL>(pSrc + x), mode);
    };
    if constexpr (L::N > 4) {
        if (mode == Store::Stream && i < end && !L::aligned(pDst + i)) {
            step4(i);
            i += 4;
        }
        for (; i + L::N <= end; i += L::N) put<L>(pDst + i, kern.template group<L>(pSrc + i), mode);
    }
    for (; i < end; i += 4) step4(i);
    for (i = end; i < n; ++i) single(i);
}

// The entries of the kernel sets (row_kernels.h).
template <class L>
void kernel3(const float* pSrc, float* pDst, int64_t n, const float* taps, int64_t cacheFits) {
    if (n <= 0) return;
    const Interior3<typename L::One> kern{taps[0], taps[1], taps[2]};
    if (n < 12) {
        for (int64_t i = 0; i < n; ++i) storeElement(pDst + i, kern.single(pSrc + i));
        return;
    }
    interiorBlocks<L>(kern, pSrc, pDst, n, cacheFits, 3);
}

template <class L>
void kernel5(const float* pSrc, float* pDst, int64_t n, const float* taps, int64_t cacheFits) {
    if (n <= 0) return;
    const Interior5<typename L::One> kern{taps[0], taps[4], taps[8], taps[12], taps[16]};
    interiorBlocks<L>(kern, pSrc, pDst, n, cacheFits, 5);
}

template <class L>
void kernel5Sym(const float* pSrc, float* pDst, int64_t n, const float* taps, int64_t cacheFits) {
    if (n <= 0) return;
    const Interior5Sym<typename L::One> kern{taps[8], taps[12], taps[16]};
    interiorBlocks<L>(kern, pSrc, pDst, n, cacheFits, 5);
}

// The whole-image tables: slot 4 of the 3-tap table repeats slot 1, for a
// one-pixel border the mirror that repeats the edge pixel is the edge pixel
// itself.
template <class L>
struct ImageTables {
    static constexpr RowImageKernel_32f k3[5] = {rowImage<L, 3, SlotFixed, false>, rowImage<L, 3, SlotRepeat, false>,
                                                 rowImage<L, 3, SlotWrap, false>, rowImage<L, 3, SlotReflect, false>,
                                                 rowImage<L, 3, SlotRepeat, false>};
    static constexpr RowImageKernel_32f k5[5] = {rowImage<L, 5, SlotFixed, false>, rowImage<L, 5, SlotRepeat, false>,
                                                 rowImage<L, 5, SlotWrap, false>, rowImage<L, 5, SlotReflect, false>,
                                                 rowImage<L, 5, SlotReflectEdge, false>};
    static constexpr RowImageKernel_32f k5Sym[5] = {
        rowImage<L, 5, SlotFixed, true>, rowImage<L, 5, SlotRepeat, true>, rowImage<L, 5, SlotWrap, true>,
        rowImage<L, 5, SlotReflect, true>, rowImage<L, 5, SlotReflectEdge, true>};
};

}  // namespace kbr::row32f
