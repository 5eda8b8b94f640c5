// The 32f one-channel row kernels' arithmetic, written once for both
// instruction tiers (row_32f.cpp, row_32f_avx2.cpp). Summation orders are
// part of the results: every product and sum is rounded to single precision
// on its own, and each form adds in the order written here (vector groups
// and single outputs may differ), so that the same inputs always give the
// same bits. Each tier walks a row its own way; these are the values.
//
// V, the lanes of one step, supplies loadF(p) (unaligned), set1(k) and
// add/mul with their operands in the written order (scalar overloads on the
// tier's lanes L), and for the whole-image kernels setr, put(p, v, store)
// and, where L::N > 4, atBoundary(p). Everything here depends on V or L, or
// is always inlined, so each tier's code stays under its own names.
#pragma once

#include <cstdint>

#include "core/inline.h"
#include "filter/pipeline/lanes128.h"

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
        const auto a = V::loadF(s), b = V::loadF(s + 1), c = V::loadF(s + 2);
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
        const auto a = V::mul(V::set1(k0), V::loadF(s)), b = V::mul(V::set1(k1), V::loadF(s + 1));
        const auto c = V::mul(V::set1(k2), V::loadF(s + 2)), d = V::mul(V::set1(k3), V::loadF(s + 3));
        const auto e = V::mul(V::set1(k4), V::loadF(s + 4));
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
        const auto ae = V::add(V::loadF(s), V::loadF(s + 4));
        const auto bd = V::add(V::loadF(s + 1), V::loadF(s + 3));
        return V::add(V::add(V::mul(V::set1(k4), ae), V::mul(V::set1(k3), bd)), V::mul(V::set1(k2), V::loadF(s + 2)));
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
        if (pipeline::at16(s) && pipeline::at16(d)) mode = cacheFits ? Store::Aligned : Store::Stream;
        auto step4 = [&](int64_t x) {
            // Window vector j holds pixels x - K/2 + j .. + 3.
            typename NL::F win[K];
            for (int j = 0; j < K; ++j) {
                const int64_t p = x - K / 2 + j;
                win[j] = p >= 0 ? NL::loadF(s + p) : NL::setr(at(p), at(p + 1), at(p + 2), at(p + 3));
            }
            NL::put(d + x, imageGroup<NL, K, Sym>(t4, win), mode);
        };
        int64_t x = 0;
        if constexpr (L::N > 4) {
            if (groups > 0) {
                step4(0);
                x = 4;
            }
            if (mode == Store::Stream && x < groups && !L::atBoundary(d + x)) {
                step4(x);
                x += 4;
            }
            for (; x + L::N <= groups; x += L::N) {
                typename L::F win[K];
                for (int j = 0; j < K; ++j) win[j] = L::loadF(s + x - K / 2 + j);
                L::put(d + x, imageGroup<L, K, Sym>(t, win), mode);
            }
        }
        for (; x < groups; x += 4) step4(x);
        for (x = groups; x < w; ++x) storeElement(d + x, imageSingle<L, K, Sym>(k, at, x));
        s = reinterpret_cast<const float*>(reinterpret_cast<const char*>(s + w) + srcGap);
    }
}


}  // namespace kbr::row32f
