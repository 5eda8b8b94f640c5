// The low-precision column kernels' arithmetic, written once for both
// instruction tiers (column_low.cpp, column_low_avx2.cpp): 16-bit lanes all
// the way, sums and products wrapping modulo 2^16, division as a
// multiplication by a 14-bit fixed-point reciprocal. Columns computed in
// vector blocks saturate the scaled value; the columns after the last block
// form the sum in 32 bits and keep the low 16 bits of the scaled value. The
// two agree while the sum fits 16 bits; beyond that the block split (which
// follows pointer alignment) shows in the results, and callers rely on that
// split as it is. Each tier walks its rows its own way (which blocks load
// aligned, which rows stream); the values are these.
//
// V, a lane type of one tier, supplies (static, always inlined): I, C (the
// columns of a vector), load(p) (the tier's choice of aligned loads),
// getStripe/putStripe (the stripes of the buffered kernels), tap(t) (a tap
// vector from the tier's tap entry t) and the operations of lanes128.h
// used below. Everything here depends
// on V or is always inlined, so each tier's code stays under its own names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/inline.h"
#include "filter/pipeline/lanes128.h"

namespace kbr::columnlow {

using pipeline::at16;

KBR_INLINE bool allAligned(const int16_t* const* rows, int count) {
    for (int j = 0; j < count; ++j)
        if (!at16(rows[j])) return false;
    return true;
}

// The 14-bit reciprocal: 16384 / divisor in single precision, truncated.
KBR_INLINE int32_t reciprocalQ14(int divisor) { return int32_t(16384.0f / float(divisor)); }

// Block arithmetic: floor(s * c / 2^14) of the wrapped sums, saturated; the
// unpacks and the pack work on the same 128-bit lanes, so the column order
// holds on either width.
template <class V>
KBR_INLINE typename V::I scaleBlock(typename V::I s, typename V::I c) {
    const auto lo = V::mullo16(s, c), hi = V::mulhiS16(s, c);
    return V::packs32(V::template srai32<14>(V::unpacklo16(lo, hi)), V::template srai32<14>(V::unpackhi16(lo, hi)));
}

// A block of V::C columns from x: the wrapped sum in tap order, then the
// scaling (none for divisor 1).
template <class V>
KBR_INLINE typename V::I block(const int16_t* const* rows, std::ptrdiff_t x, const int16_t* k, int n, int divisor,
                               typename V::I c) {
    auto acc = V::mullo16(V::load(rows[0] + x), V::set1i16(k[0]));
    for (int j = 1; j < n; ++j) acc = V::add16(acc, V::mullo16(V::load(rows[j] + x), V::set1i16(k[j])));
    return divisor != 1 ? scaleBlock<V>(acc, c) : acc;
}

// Single-column arithmetic: the sum in 32 bits (wrapping), the low 16 bits
// of floor(sum * c / 2^14) without saturation.
KBR_INLINE int16_t singleColumn(const int16_t* const* rows, std::ptrdiff_t x, const int16_t* k, int n, int divisor,
                                int32_t c) {
    uint32_t s = 0;
    for (int j = 0; j < n; ++j) s += uint32_t(int32_t(loadElement(rows[j] + x)) * int32_t(k[j]));
    if (divisor == 1) return int16_t(uint16_t(s));
    return int16_t(uint16_t(uint32_t(int32_t(s * uint32_t(c)) >> 14)));
}

// ---------------------------------------------------------------------------
// Symmetric 5-tap kernels with divisor 16: wrap16(k0(r0+r4) + k1(r1+r3) +
// k2 r2) >> 4 in every column, by whichever kernel.
// ---------------------------------------------------------------------------

// The taps broadcast in V's lanes (narrower lanes take theirs with tap()),
// and as integers for the single columns.
template <class V>
struct SymTaps {
    typename V::I k0, k1, k2;
    int32_t s0, s1, s2;
};

template <class V>
KBR_INLINE SymTaps<V> symTaps(const int16_t* k) {
    return {V::set1i16(k[0]), V::set1i16(k[1]), V::set1i16(k[2]), k[0], k[1], k[2]};
}

template <class V, class T>
KBR_INLINE typename V::I sym16Block(const int16_t* const* r, std::ptrdiff_t x, const SymTaps<T>& t) {
    const auto outer = V::add16(V::load(r[0] + x), V::load(r[4] + x));
    const auto inner = V::add16(V::load(r[1] + x), V::load(r[3] + x));
    const auto s = V::add16(V::add16(V::mullo16(outer, V::tap(t.k0)), V::mullo16(inner, V::tap(t.k1))),
                            V::mullo16(V::load(r[2] + x), V::tap(t.k2)));
    return V::template srai16<4>(s);
}

template <class T>
KBR_INLINE int16_t sym16Single(const int16_t* const* r, std::ptrdiff_t x, const SymTaps<T>& t) {
    // Tap times a pair sum can reach 2^31: unsigned, wrapping arithmetic.
    int32_t v[5];
    for (int j = 0; j < 5; ++j) v[j] = loadElement(r[j] + x);
    const uint32_t s = uint32_t(t.s0) * uint32_t(v[0] + v[4]) + uint32_t(t.s1) * uint32_t(v[1] + v[3]) +
                       uint32_t(t.s2) * uint32_t(v[2]);
    return int16_t(int16_t(uint16_t(s)) >> 4);
}

template <class T>
KBR_INLINE void sym16SingleRow(const int16_t* const* r, int16_t* d, int from, int w, const SymTaps<T>& t) {
    for (int x = from; x < w; ++x) storeElement(d + x, sym16Single(r, x, t));
}

// Loads and stores of the last w mod 8 columns touch only those columns.
template <class V>
KBR_INLINE typename V::I loadPartial(const int16_t* p, int n) {
    alignas(32) int16_t tmp[V::C] = {};
    std::memcpy(tmp, p, std::size_t(n) * 2);
    return V::loadA(tmp);
}

template <class V>
KBR_INLINE void storePartial(int16_t* p, typename V::I v, int n) {
    alignas(32) int16_t tmp[V::C];
    V::storeA(tmp, v);
    std::memcpy(p, tmp, std::size_t(n) * 2);
}

// The buffered kernels keep wrapped products and partial sums in six
// stripes so that each output row from the third on reads two new source
// rows and forms three products per pixel. L walks L::C columns a step,
// then steps of eight (L::Narrow), the last one touching only the columns
// left.
template <class L>
void sym16Buffered(const int16_t* const* ppSrc, int16_t* pDst, int64_t dstGapBytes, int w, int h, const int16_t* k,
                   int16_t* stripes) {
    using NL = typename L::Narrow;
    const SymTaps<L> t = symTaps<L>(k);
    const std::ptrdiff_t P = (std::ptrdiff_t(w) + 7) & ~std::ptrdiff_t(7);
    int16_t* S[6];
    for (int i = 0; i < 6; ++i) S[i] = stripes + i * P;
    const std::ptrdiff_t rowAdvance = std::ptrdiff_t(w) * 2 + dstGapBytes;
    auto nextRow = [rowAdvance](int16_t* d) {
        return reinterpret_cast<int16_t*>(reinterpret_cast<uint8_t*>(d) + rowAdvance);
    };
    auto ld = [w](auto lanes, const int16_t* row, std::ptrdiff_t x) {
        using V = decltype(lanes);
        if constexpr (V::C > 8) return V::load(row + x);
        else return x + 8 <= w ? V::load(row + x) : loadPartial<V>(row + x, int(w - x));
    };
    auto st = [w](auto lanes, int16_t* d, std::ptrdiff_t x, auto v) {
        using V = decltype(lanes);
        if constexpr (V::C > 8) V::storeU(d + x, v);
        else if (x + 8 <= w) V::storeU(d + x, v);
        else storePartial<V>(d + x, v, int(w - x));
    };
    // Every column range of a row: L::C at a time, then eight.
    auto columns = [w](auto step) {
        std::ptrdiff_t x = 0;
        if constexpr (L::C > 8)
            for (; x + L::C <= w; x += L::C) step(L{}, x);
        for (; x < w; x += 8) step(NL{}, x);
    };

    // Output rows 0 and 1 directly, seeding the stripes.
    int16_t* d = pDst;
    for (int y = 0; y < 2 && y < h; ++y) {
        const int16_t* const* r = ppSrc + y;
        int16_t *sA = y == 0 ? S[0] : S[2], *sB = y == 0 ? S[1] : S[3], *sC = y == 0 ? S[4] : S[5];
        columns([&](auto lanes, std::ptrdiff_t x) {
            using V = decltype(lanes);
            const auto k0 = V::tap(t.k0), k1 = V::tap(t.k1), k2 = V::tap(t.k2);
            const auto r0 = ld(lanes, r[0], x), r1 = ld(lanes, r[1], x), r2 = ld(lanes, r[2], x),
                       r3 = ld(lanes, r[3], x), r4 = ld(lanes, r[4], x);
            const auto k0r4 = V::mullo16(r4, k0);
            const auto sum = V::add16(V::add16(V::add16(V::add16(V::mullo16(r0, k0), V::mullo16(r1, k1)),
                                                        V::mullo16(r2, k2)),
                                              V::mullo16(r3, k1)),
                                      k0r4);
            st(lanes, d, x, V::template srai16<4>(sum));
            V::putStripe(sA + x, V::mullo16(r2, k0));
            V::putStripe(sB + x, V::add16(V::mullo16(r3, k1), V::mullo16(r4, k2)));
            V::putStripe(sC + x, k0r4);
        });
        d = nextRow(d);
    }
    for (int y = 2; y < h; ++y) {
        const int16_t* r3 = ppSrc[y + 3];
        const int16_t* r4 = ppSrc[y + 4];
        columns([&](auto lanes, std::ptrdiff_t x) {
            using V = decltype(lanes);
            const auto k0 = V::tap(t.k0), k1 = V::tap(t.k1), k2 = V::tap(t.k2);
            const auto k1r3 = V::mullo16(ld(lanes, r3, x), k1);
            const auto v4 = ld(lanes, r4, x);
            const auto k0r4 = V::mullo16(v4, k0);
            const auto sum = V::add16(V::add16(V::add16(V::getStripe(S[0] + x), V::getStripe(S[1] + x)), k1r3), k0r4);
            st(lanes, d, x, V::template srai16<4>(sum));
            V::putStripe(S[0] + x, k0r4);
            V::putStripe(S[1] + x, V::add16(k1r3, V::mullo16(v4, k2)));
        });
        int16_t* const old[6] = {S[0], S[1], S[2], S[3], S[4], S[5]};
        S[0] = old[2];
        S[1] = old[3];
        S[2] = old[4];
        S[3] = old[1];
        S[4] = old[5];
        S[5] = old[0];
        d = nextRow(d);
    }
}


}  // namespace kbr::columnlow
