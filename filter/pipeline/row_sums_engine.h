// The float-sum blocks of the row stage (16s, 16u and 32f rows), written
// once over the lanes of an instruction tier: output element e of a block is
// the sum of taps[j] * float(row[e + channels * j]) over j < k, in one of the
// fixed orders below, finished per destination type. Every lane adds exactly
// as the scalar forms of the passes do, so the split of a row into vectors
// never changes a value; the split only spreads independent sums over
// registers.
//
// L, the widest lanes of a tier, supplies the core operations
// (core/lanes128.h) and floats(p), L::N samples of a float, int16 or uint16
// row as floats (exact); L::Narrow, the four-lane form of the tier, the same.
// Everything here depends on L or is always inlined, so each tier's code
// stays under its own names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/element.h"
#include "core/inline.h"
#include "core/lanes128.h"
#include "filter/pipeline/row_kernels.h"

namespace kbr::rowsum {

// The taps of a sum: `block` is the FloatTapBlock (four copies each, what a
// four-lane step multiplies by); `wide` the same taps broadcast to L's width
// where L is wider, or null where the kernel is too long for the copy on the
// stack (then each use broadcasts).
template <class L>
struct Taps {
    const float* block;
    const typename L::F* wide;

    template <class V>
    KBR_INLINE typename V::F at(int j) const {
        if constexpr (V::N == 4) return V::loadA(block + 4 * j);
        else return wide ? wide[j] : V::set1(block[4 * j]);
    }
};

// ---------------------------------------------------------------------------
// Summation orders: G vectors at once, load(j, g) the samples of tap j for
// vector g; the same orders as the scalar sums of the passes (row_pass.h).
// ---------------------------------------------------------------------------

// Tap order: ((t0*s0 + t1*s1) + t2*s2) + ...
struct TapOrder {
    template <int G, class V, class L, class Load>
    KBR_INLINE static void sum(const Taps<L>& taps, int k, Load&& load, typename V::F (&v)[G]) {
        const auto t0 = taps.template at<V>(0);
        for (int g = 0; g < G; ++g) v[g] = V::mul(t0, load(0, g));
        for (int j = 1; j < k; ++j) {
            const auto t = taps.template at<V>(j);
            for (int g = 0; g < G; ++g) v[g] = V::add(v[g], V::mul(t, load(j, g)));
        }
    }
};

// The order of the general-length float passes. Below 8 taps it is the tap
// order. From 8 taps on, the first 4*floor(k/4) products go into four
// partial sums P0..P3 (P_m takes the products with j mod 4 == m, in
// increasing j, starting from its first product), which combine as
// (P0 + P2) + (P1 + P3); the remaining products are then added in
// increasing j.
struct LaneSplit {
    template <int G, class V, class L, class Load>
    KBR_INLINE static void sum(const Taps<L>& taps, int k, Load&& load, typename V::F (&v)[G]) {
        if (k < 8) {
            TapOrder::sum<G, V>(taps, k, load, v);
            return;
        }
        // Each tap is read once for the G vectors.
        typename V::F p[4][G];
        for (int m = 0; m < 4; ++m) {
            const auto t = taps.template at<V>(m);
            for (int g = 0; g < G; ++g) p[m][g] = V::mul(t, load(m, g));
        }
        const int k4 = k & ~3;
        for (int j = 4; j < k4; j += 4)
            for (int m = 0; m < 4; ++m) {
                const auto t = taps.template at<V>(j + m);
                for (int g = 0; g < G; ++g) p[m][g] = V::add(p[m][g], V::mul(t, load(j + m, g)));
            }
        for (int g = 0; g < G; ++g) v[g] = V::add(V::add(p[0][g], p[2][g]), V::add(p[1][g], p[3][g]));
        for (int j = k4; j < k; ++j) {
            const auto t = taps.template at<V>(j);
            for (int g = 0; g < G; ++g) v[g] = V::add(v[g], V::mul(t, load(j, g)));
        }
    }
};

// The general-length 16s order: from 0, taps in threes as
// acc = (acc + p_j) + (p_j+1 + p_j+2), then the one or two left one at a
// time. Integer samples times finite taps meet no NaN, so the operands may
// come in either order (the compiler then folds the loads).
struct Triple {
    template <int G, class V, class L, class Load>
    KBR_INLINE static void sum(const Taps<L>& taps, int k, Load&& load, typename V::F (&v)[G]) {
        auto p = [&](int j, int g) __attribute__((always_inline)) {
            return V::mulFree(taps.template at<V>(j), load(j, g));
        };
        for (int g = 0; g < G; ++g) v[g] = V::zeroF();
        const int k3 = k - k % 3;
        int j = 0;
        for (; j < k3; j += 3)
            for (int g = 0; g < G; ++g)
                v[g] = V::addFree(V::addFree(v[g], p(j, g)), V::addFree(p(j + 1, g), p(j + 2, g)));
        for (; j < k; ++j)
            for (int g = 0; g < G; ++g) v[g] = V::addFree(v[g], p(j, g));
    }
};

// The fixed orders of the one-channel 3- and 5-tap 16s kernels (integer
// samples and finite taps: no NaN, so the operands' order is free, as in
// Triple).
template <int K, bool Sym>
struct Fixed16s {
    template <int G, class V, class L, class Load>
    KBR_INLINE static void sum(const Taps<L>& taps, int, Load&& load, typename V::F (&v)[G]) {
        typename V::F t[K];
        for (int j = 0; j < K; ++j) t[j] = taps.template at<V>(j);
        auto add = [](typename V::F a, typename V::F b) __attribute__((always_inline)) { return V::addFree(a, b); };
        auto mul = [](typename V::F a, typename V::F b) __attribute__((always_inline)) { return V::mulFree(a, b); };
        for (int g = 0; g < G; ++g) {
            auto a = [&](int j) __attribute__((always_inline)) { return load(j, g); };
            if constexpr (K == 3) {
                v[g] = Sym ? add(mul(t[0], add(a(0), a(2))), mul(t[1], a(1)))
                           : add(add(mul(t[0], a(0)), mul(t[2], a(2))), mul(t[1], a(1)));
            } else {
                v[g] = Sym ? add(mul(t[4], add(a(0), a(4))), add(mul(t[3], add(a(1), a(3))), mul(t[2], a(2))))
                           : add(add(add(mul(t[0], a(0)), mul(t[3], a(3))), mul(t[4], a(4))),
                                 add(mul(t[1], a(1)), mul(t[2], a(2))));
            }
        }
    }
};

// ---------------------------------------------------------------------------
// Destinations: V::N finished outputs at element e (put), or 2 * L::N from
// two vectors of the widest lanes (put2).
// ---------------------------------------------------------------------------

// N int32 lanes saturated to int16 and stored (2N bytes).
template <class V>
KBR_INLINE void storeInt16(int16_t* p, typename V::I v) {
    if constexpr (V::N == 4) V::storeLow64(p, V::packs32(v, v));
    else V::Narrow::storeU(p, V::Narrow::packs32(V::lo(v), V::hi(v)));
}

// Stored as they are, or with non-temporal stores when `stream` (then `o`
// is 16-byte aligned and the caller fences); a wider store that would not
// sit on its own boundary streams its 16-byte halves.
struct Out32f {
    float* o;
    bool stream;
    template <class V>
    KBR_INLINE void put(std::ptrdiff_t e, typename V::F v) const {
        float* p = o + e;
        if (!stream) {
            V::storeU(p, v);
        } else if constexpr (V::N == 4) {
            V::stream(p, v);
        } else if (V::aligned(p)) {
            V::stream(p, v);
        } else {
            V::Narrow::stream(p, V::lo(v));
            V::Narrow::stream(p + 4, V::hi(v));
        }
    }
    template <class V>
    KBR_INLINE void put2(std::ptrdiff_t e, typename V::F a, typename V::F b) const {
        put<V>(e, a);
        put<V>(e + V::N, b);
    }
};

// Clamped to the int16 range when `clamp`, rounded in the current mode,
// saturated.
struct Out16s {
    int16_t* o;
    bool clamp;
    template <class V>
    KBR_INLINE typename V::I rounded(typename V::F v) const {
        if (clamp) v = V::min(V::max(v, V::set1(-32768.0f)), V::set1(32767.0f));
        return V::round(v);
    }
    template <class V>
    KBR_INLINE void put(std::ptrdiff_t e, typename V::F v) const {
        storeInt16<V>(o + e, rounded<V>(v));
    }
    template <class V>
    KBR_INLINE void put2(std::ptrdiff_t e, typename V::F a, typename V::F b) const {
        V::storeU(o + e, V::packs32Seq(rounded<V>(a), rounded<V>(b)));
    }
};

// Scaled by r, clamped to 0..65535 and truncated; packed through the signed
// range with a bias of 32768.
struct Out16u {
    uint16_t* o;
    float r;
    template <class V>
    KBR_INLINE typename V::I biased(typename V::F v) const {
        v = V::min(V::max(V::mulFree(v, V::set1(r)), V::zeroF()), V::set1(65535.0f));
        return V::sub32(V::cvtt(v), V::set1i32(32768));
    }
    template <class V>
    KBR_INLINE void put(std::ptrdiff_t e, typename V::F v) const {
        using NL = typename V::Narrow;
        const typename V::I i = biased<V>(v);
        if constexpr (V::N == 4) {
            V::storeLow64(o + e, V::xorSi(V::packs32(i, i), V::set1i16(-32768)));
        } else {
            NL::storeU(o + e, NL::xorSi(NL::packs32(V::lo(i), V::hi(i)), NL::set1i16(-32768)));
        }
    }
    template <class V>
    KBR_INLINE void put2(std::ptrdiff_t e, typename V::F a, typename V::F b) const {
        V::storeU(o + e, V::xorSi(V::packs32Seq(biased<V>(a), biased<V>(b)), V::set1i16(-32768)));
    }
};

// ---------------------------------------------------------------------------
// The engine
// ---------------------------------------------------------------------------

// Steps of G vectors of L from element e while G * L::N elements remain;
// returns the element after the last step. CH > 0 fixes the channel count
// (then ch is CH), so that windows of neighbouring vectors share their loads.
template <int G, int CH, class L, class Sum, class S, class Out>
KBR_INLINE std::ptrdiff_t sumSteps(const S* s, std::ptrdiff_t e, std::ptrdiff_t count, int ch, const Taps<L>& taps,
                                   int k, const Out& out, std::ptrdiff_t e0) {
    constexpr int N = L::N;
    if constexpr (CH > 0) ch = CH;
    // Local copies stay in registers: the stores may alias any memory, so
    // fields read through the references would be read again after each.
    const Out o = out;
    const Taps<L> t = taps;
    for (; e + G * N <= count; e += G * N) {
        typename L::F v[G];
        auto load = [&](int j, int g) __attribute__((always_inline)) { return L::floats(s + e + N * g + ch * j); };
        Sum::template sum<G, L>(t, k, load, v);
        for (int g = 0; g + 1 < G; g += 2) o.template put2<L>(e0 + e + g * N, v[g], v[g + 1]);
        if constexpr (G % 2 != 0) o.template put<L>(e0 + e + (G - 1) * N, v[G - 1]);
    }
    return e;
}

// Vectors per step. Four-lane registers take more sums at once: a whole
// block of four three-channel pixels (two blocks for the float tap-order
// sums), and four vectors for the general 16s sums, so that every tap loaded
// serves more outputs; wider registers take two.
template <class L, class Sum, class Out>
constexpr int kStepOne = L::N == 4 && std::is_same_v<Sum, Triple> ? 4 : 2;
template <class L, class Sum, class Out>
constexpr int kStepThree = L::N != 4 ? 2 : std::is_same_v<Sum, TapOrder> && std::is_same_v<Out, Out32f> ? 6 : 3;

// Elements [0, count) of one stretch: steps of several vectors of L, then
// single vectors of L, then of four lanes (count is a multiple of four). s
// points at the samples of element 0 (float copy or the row).
template <class L, int K, class Sum, int CH, class S, class Out>
KBR_INLINE void sumStretchCh(const S* s, std::ptrdiff_t count, int ch, const Taps<L>& taps, int k, const Out& out,
                             std::ptrdiff_t e0) {
    using NL = typename L::Narrow;
    constexpr int G = CH == 3 ? kStepThree<L, Sum, Out> : kStepOne<L, Sum, Out>;
    if constexpr (CH > 0) ch = CH;
    const int kk = K ? K : k;
    std::ptrdiff_t e = sumSteps<G, CH, L, Sum>(s, 0, count, ch, taps, kk, out, e0);
    e = sumSteps<1, CH, L, Sum>(s, e, count, ch, taps, kk, out, e0);
    if constexpr (!std::is_same_v<NL, L>) {
        for (; e + 4 <= count; e += 4) {
            typename NL::F v[1];
            auto load = [&](int j, int) __attribute__((always_inline)) { return NL::floats(s + e + ch * j); };
            Sum::template sum<1, NL>(taps, kk, load, v);
            out.template put<NL>(e0 + e, v[0]);
        }
    }
}

template <class L, int K, class Sum, class S, class Out>
KBR_INLINE void sumStretch(const S* s, std::ptrdiff_t count, int ch, const Taps<L>& taps, int k, const Out& out,
                           std::ptrdiff_t e0) {
    if (ch == 1) sumStretchCh<L, K, Sum, 1>(s, count, ch, taps, k, out, e0);
    else if (ch == 3) sumStretchCh<L, K, Sum, 3>(s, count, ch, taps, k, out, e0);
    else sumStretchCh<L, K, Sum, 0>(s, count, ch, taps, k, out, e0);
}

// Pixels per float copy and the longest kernel whose windows the copy holds
// (longer kernels convert straight from the row).
constexpr int kStagePixels = 256;
constexpr int kStageMaxTaps = 64;

// dst[i] = float(src[i]), i < count; dst on L's boundary. Reads nothing past
// src[count - 1].
template <class L, class T>
KBR_INLINE void stage(const T* src, float* dst, std::ptrdiff_t count) {
    using One = typename L::One;
    std::ptrdiff_t i = 0;
    for (; i + 2 * L::N <= count; i += 2 * L::N) {
        L::storeA(dst + i, L::floats(src + i));
        L::storeA(dst + i + L::N, L::floats(src + i + L::N));
    }
    for (; i + L::N <= count; i += L::N) L::storeA(dst + i, L::floats(src + i));
    for (; i < count; ++i) One::storeU(dst + i, float(loadElement(src + i)));
}

// A sample under k taps would be converted k times if every window converted
// its own; the rows are instead converted to float a stretch at a time, on
// the stack, and the sums run over the copy. The values are the same (every
// 16-bit value is exact in float), only the work differs; float rows are
// copied the same way, so that the windows read the first-level cache and
// the caller's row is read once, in order.
template <class L, int K, class Sum, class T, class Out>
void sumRow(const T* row, std::ptrdiff_t pixels, int ch, const float* block, int k, const Out& out) {
    if (pixels <= 0) return;
    if (k > kStageMaxTaps) {
        sumStretch<L, K, Sum>(row, ch * pixels, ch, Taps<L>{block, nullptr}, k, out, 0);
        return;
    }
    typename L::F wide[kStageMaxTaps];
    for (int j = 0; j < k; ++j) wide[j] = L::set1(block[4 * j]);
    const Taps<L> taps{block, wide};
    alignas(32) float copy[3 * (kStagePixels + kStageMaxTaps - 1) + 8];
    for (std::ptrdiff_t p0 = 0; p0 < pixels; p0 += kStagePixels) {
        const std::ptrdiff_t np = pixels - p0 < kStagePixels ? pixels - p0 : kStagePixels;
        stage<L>(row + ch * p0, copy, ch * (np + k - 1));
        // The next stretch is on its way from memory while this one is
        // summed (a prefetch reads nothing and cannot fault).
        const char* next = reinterpret_cast<const char*>(row + ch * (p0 + np + k - 1));
        const std::ptrdiff_t rest = pixels - p0 - np;
        const std::ptrdiff_t ahead = ch * (rest < kStagePixels ? rest : kStagePixels) * std::ptrdiff_t(sizeof(T));
        for (std::ptrdiff_t b = 0; b < ahead; b += 64) _mm_prefetch(next + b, _MM_HINT_T0);
        sumStretch<L, K, Sum>(static_cast<const float*>(copy), ch * np, ch, taps, k, out, ch * p0);
    }
}

// A fixed tap count for the common odd lengths lets the tap loops unroll.
template <class L, class Sum, class T, class Out>
void sumRowAnyK(const T* row, std::ptrdiff_t pixels, int ch, const float* taps, int k, const Out& out) {
    switch (k) {
        case 3: return sumRow<L, 3, Sum>(row, pixels, ch, taps, k, out);
        case 5: return sumRow<L, 5, Sum>(row, pixels, ch, taps, k, out);
        case 7: return sumRow<L, 7, Sum>(row, pixels, ch, taps, k, out);
        case 9: return sumRow<L, 9, Sum>(row, pixels, ch, taps, k, out);
        case 11: return sumRow<L, 11, Sum>(row, pixels, ch, taps, k, out);
        case 13: return sumRow<L, 13, Sum>(row, pixels, ch, taps, k, out);
        case 15: return sumRow<L, 15, Sum>(row, pixels, ch, taps, k, out);
        default: return sumRow<L, 0, Sum>(row, pixels, ch, taps, k, out);
    }
}

template <class L, class T, class Out>
void sumRowOrdered(const T* row, std::ptrdiff_t pixels, int ch, const float* taps, int k, RowSumOrder order,
                   const Out& out) {
    switch (order) {
        case RowSumOrder::TapOrder: return sumRowAnyK<L, TapOrder>(row, pixels, ch, taps, k, out);
        case RowSumOrder::LaneSplit: return sumRowAnyK<L, LaneSplit>(row, pixels, ch, taps, k, out);
        case RowSumOrder::Triple: return sumRowAnyK<L, Triple>(row, pixels, ch, taps, k, out);
    }
}

// The entries of the kernel sets (row_kernels.h states their contracts).
template <class L>
void sums32f(const float* row, float* out, int64_t pixels, int channels, const float* taps, int k,
             RowSumOrder order, int stream) {
    sumRowOrdered<L>(row, pixels, channels, taps, k, order, Out32f{out, stream != 0});
}

template <class L>
void sums16s(const int16_t* row, int16_t* out, int64_t pixels, int channels, const float* taps, int k,
             RowSumOrder order, int clamp) {
    sumRowOrdered<L>(row, pixels, channels, taps, k, order, Out16s{out, clamp != 0});
}

template <class L>
void sums16u(const uint16_t* row, uint16_t* out, int64_t pixels, int channels, const float* taps, int k,
             RowSumOrder order, float r) {
    sumRowOrdered<L>(row, pixels, channels, taps, k, order, Out16u{out, r});
}

template <class L>
void fixed16s(const int16_t* row, int16_t* out, int64_t count, const float* taps, int k, int sym, int clamp) {
    const Out16s o{out, clamp != 0};
    if (k == 3) {
        if (sym) sumRow<L, 3, Fixed16s<3, true>>(row, count, 1, taps, 3, o);
        else sumRow<L, 3, Fixed16s<3, false>>(row, count, 1, taps, 3, o);
    } else {
        if (sym) sumRow<L, 5, Fixed16s<5, true>>(row, count, 1, taps, 5, o);
        else sumRow<L, 5, Fixed16s<5, false>>(row, count, 1, taps, 5, o);
    }
}

}  // namespace kbr::rowsum
