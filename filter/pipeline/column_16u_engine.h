// The unsigned 16-bit column stage, written once for every instruction tier
// (pipeline_engine.h builds each tier's set). The sum of a column is formed
// exactly (unsigned products, 64-bit sum), converted once to single
// precision, scaled by the reciprocal of the divisor, clamped and truncated.
// Every path yields exactly these values, so the vector and scalar columns
// of a row may fall anywhere.
//
// The vector columns split every product x * k (below 2^32) into its high
// and low 16 bits and sum each half over the taps in 32-bit lanes: S =
// SH * 65536 + SL exactly. With at most kVectorMaxTaps taps both halves stay
// below 2^24, so float(SH) * 65536 and float(SL) are exact and their float
// sum is S rounded once in the current mode, as the scalar conversion of the
// 64-bit sum rounds it.
//
// L, the widest lanes of one tier (core/lanes128.h), steps over 2 * L::N
// columns; L::Narrow, the eight-column step, takes the lower half of each
// tap vector. Everything here depends on L or is always inlined, so each
// tier's code stays under its own names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/element.h"
#include "core/lanes128.h"
#include "filter/pipeline/tap_count.h"
#include "kbrcv/types.h"

namespace kbr::column16u {

constexpr int kVectorMaxTaps = 256;

template <class L>
[[gnu::always_inline]] inline uint16_t finish(uint64_t sum, float r) {
    // The sum stays far below 2^63, so the signed conversion is exact in
    // range; clamped as min(max(v, 0), 65535).
    const float v = float(int64_t(sum)) * r;
    const float m = v < 0.0f ? 0.0f : v;
    return uint16_t(L::One::cvtt(65535.0f < m ? 65535.0f : m));
}

template <class L>
[[gnu::always_inline]] inline uint16_t element(const uint16_t* const* rows, std::ptrdiff_t x, const uint16_t* k,
                                               int n, float r) {
    uint64_t sum = 0;
    for (int j = 0; j < n; ++j) sum += uint64_t(uint32_t(loadElement(rows[j] + x)) * uint32_t(k[j]));
    return finish<L>(sum, r);
}

// Every column one at a time (kernels longer than the vector limit).
template <class L>
StatusCode columnScalar(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                        const uint16_t* k, int n, int divisor) {
    const float r = 1.0f / float(divisor);
    for (int y = 0; y < size.height; ++y) {
        uint16_t* d = pDst + std::ptrdiff_t(y) * dstStep;
        for (int x = 0; x < size.width; ++x) storeElement(d + x, element<L>(ppSrc + y, x, k, n, r));
    }
    return StatusOk;
}

// V::C columns from column x: the exact sums of the products of rows[j] and
// taps[j] as float, scaled, clamped, truncated and stored.
template <class V, class L, int K>
[[gnu::always_inline]] inline void step(const uint16_t* const* rows, std::ptrdiff_t x, uint16_t* d,
                                        const typename L::I* taps, int k, typename V::F r) {
    if constexpr (K != 0) k = K;
    using I = typename V::I;
    using F = typename V::F;
    const I zero = V::zeroI();
    I l0 = zero, l1 = zero, h0 = zero, h1 = zero;
    for (int j = 0; j < k; ++j) {
        const I v = V::loadU(rows[j] + x);
        I t;
        if constexpr (std::is_same_v<V, L>) t = taps[j];
        else t = L::lo(taps[j]);
        const I lo = V::mullo16(v, t), hi = V::mulhiU16(v, t);
        l0 = V::add32(l0, V::unpacklo16(lo, zero));
        l1 = V::add32(l1, V::unpackhi16(lo, zero));
        h0 = V::add32(h0, V::unpacklo16(hi, zero));
        h1 = V::add32(h1, V::unpackhi16(hi, zero));
    }
    const F scale = V::set1(65536.0f);
    const F a = V::addFree(V::mulFree(V::cvt(h0), scale), V::cvt(l0));
    const F b = V::addFree(V::mulFree(V::cvt(h1), scale), V::cvt(l1));
    // Biased by 32768 so that the signed pack keeps the whole unsigned range;
    // the pack works per 128-bit lane, as the unpacks split them.
    auto biased = [&](F v) {
        v = V::min(V::max(V::mulFree(v, r), V::set1(0.0f)), V::set1(65535.0f));
        return V::sub32(V::cvtt(v), V::set1i32(32768));
    };
    V::storeU(d + x, V::xorSi(V::packs32(biased(a), biased(b)), V::set1i16(-32768)));
}

// Every row: 2 * L::N columns at a time, then eight, then the rest one at a time;
// all columns take the same value either way.
template <class L, int K>
StatusCode columnVector(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                        const uint16_t* pKernel, int kernelSize, int divisor) {
    using NL = typename L::Narrow;
    const int k = K != 0 ? K : kernelSize;
    const int W = size.width;
    const float r = 1.0f / float(divisor);
    const typename L::F vr = L::set1(r);
    const typename NL::F nr = NL::set1(r);
    typename L::I taps[kVectorMaxTaps];
    for (int j = 0; j < k; ++j) taps[j] = L::set1i16(int16_t(pKernel[j]));
    for (int y = 0; y < size.height; ++y) {
        const uint16_t* const* rows = ppSrc + y;
        uint16_t* d = pDst + std::ptrdiff_t(y) * dstStep;
        int x = 0;
        for (; x + 2 * L::N <= W; x += 2 * L::N) step<L, L, K>(rows, x, d, taps, k, vr);
        if constexpr (L::N > 4) {
            if (x + 8 <= W) {
                step<NL, L, K>(rows, x, d, taps, k, nr);
                x += 8;
            }
        }
        for (; x < W; ++x) storeElement(d + x, element<L>(rows, x, pKernel, k, r));
    }
    return StatusOk;
}

// The entries of the kernel sets (column.h): kernels longer than the
// vector limit go column by column.
template <class L, int K>
StatusCode columnFixed(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                       const uint16_t* pKernel, int divisor) {
    return columnVector<L, K>(ppSrc, pDst, dstStep, size, pKernel, K, divisor);
}

template <class L>
StatusCode columnAny(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                     const uint16_t* pKernel, int kernelSize, int divisor) {
    if (kernelSize > kVectorMaxTaps) return columnScalar<L>(ppSrc, pDst, dstStep, size, pKernel, kernelSize, divisor);
    return withTapCount(kernelSize, [&](auto K) {
        return columnVector<L, K>(ppSrc, pDst, dstStep, size, pKernel, kernelSize, divisor);
    });
}

}  // namespace kbr::column16u
