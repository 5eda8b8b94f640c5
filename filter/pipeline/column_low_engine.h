// The low-precision column kernels, written once for every instruction tier
// (pipeline_engine.h builds each tier's set): 16-bit lanes all the way, sums
// and products wrapping modulo 2^16, division as a multiplication by a
// 14-bit fixed-point reciprocal. Columns computed in
// vector blocks saturate the scaled value; the columns after the last block
// form the sum in 32 bits and keep the low 16 bits of the scaled value. The
// two agree while the sum fits 16 bits; beyond that the block split (which
// follows pointer alignment) shows in the results, and callers rely on that
// split as it is: which blocks load aligned and which rows stream is decided
// the same way on every tier, and so is which columns are block columns.
//
// The arithmetic takes V, a View (below) of the lanes of one tier; the walks
// take L, the tier's widest lanes (core/lanes128.h). Everything here depends
// on V or L, or is always inlined, so each tier's code stays under its own
// names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/element.h"
#include "core/inline.h"
#include "core/lanes128.h"
#include "core/store_mode.h"
#include "kbrcv/types.h"

namespace kbr::columnlow {

using simd::at16;

// The lanes V of a block, C = 2 * V::N columns: loads aligned on 16 bytes
// (A16) or not; taps from a vector of the tier's widest lanes W (its lower
// part where V is narrower); the stripes of the buffered kernels, which lie
// on 16-byte boundaries.
template <class V, bool A16, class W = V>
struct View : V {
    using I = typename V::I;
    using Narrow = View<typename V::Narrow, A16, W>;
    static constexpr int C = 2 * V::N;
    KBR_LANE I load(const int16_t* p) {
        if constexpr (A16) return V::loadA16(p);
        else return V::loadU(p);
    }
    KBR_LANE I getStripe(const int16_t* p) { return V::loadA16(p); }
    KBR_LANE void putStripe(int16_t* p, I v) { V::storeA16(p, v); }
    KBR_LANE I tap(typename W::I t) {
        if constexpr (std::is_same_v<V, W>) return t;
        else return W::lo(t);
    }
    KBR_LANE void put(int16_t* p, I v, StoreMode mode) {
        if (mode == StoreMode::Stream) V::stream(p, v);
        else if (mode == StoreMode::Aligned) V::storeA16(p, v);
        else V::storeU(p, v);
    }
};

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

// ---------------------------------------------------------------------------
// The walks, written once over the tier's widest lanes L.
// ---------------------------------------------------------------------------

// Outputs of more than this many elements bypass the caches where the rows
// of a pass are aligned.
constexpr int64_t kStreamThreshold = 262144;

// Block columns [0, end) of one row (end a multiple of 8): V's blocks, after
// one block of eight where a streamed row starts off V's boundary, then one
// of eight where one is left. block(lanes, x) gives the block at x.
template <class V, class Block>
KBR_INLINE void blockRow(int16_t* d, int end, StoreMode mode, Block&& block) {
    using NV = typename V::Narrow;
    int x = 0;
    if constexpr (V::C > 8) {
        if (mode == StoreMode::Stream && !V::aligned(d) && end >= 8) {
            NV::put(d, block(NV{}, 0), mode);
            x = 8;
        }
    }
    for (; x + V::C <= end; x += V::C) V::put(d + x, block(V{}, x), mode);
    if constexpr (V::C > 8) {
        if (x < end) NV::put(d + x, block(NV{}, x), mode);
    }
}

// The 3- and 5-tap kernels: a row whose source rows and destination row are
// all aligned takes blocks up to a multiple of 16 columns with aligned loads
// (streamed when the output is large), any other row blocks up to a
// multiple of 8.
template <class L, int K>
void lowFixed(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size, const int16_t* pKernel,
              int divisor) {
    const int w = size.width;
    const int32_t c = reciprocalQ14(divisor);
    const typename L::I vc = L::set1i16(int16_t(c));
    const bool large = int64_t(w) * size.height > kStreamThreshold;
    for (int y = 0; y < size.height; ++y) {
        const int16_t* const* rows = ppSrc + y;
        int16_t* d = pDst + std::ptrdiff_t(y) * dstStep;
        const bool aligned = allAligned(rows, K) && at16(d);
        auto blocks = [&](auto lanes) __attribute__((always_inline)) {
            using V = decltype(lanes);
            blockRow<V>(d, aligned ? w & ~15 : w & ~7,
                        aligned ? (large ? StoreMode::Stream : StoreMode::Aligned) : StoreMode::Unaligned,
                        [&](auto b, std::ptrdiff_t x) __attribute__((always_inline)) {
                            using B = decltype(b);
                            return block<B>(rows, x, pKernel, K, divisor, B::tap(vc));
                        });
        };
        if (aligned) blocks(View<L, true>{});
        else blocks(View<L, false>{});
        for (int x = aligned ? w & ~15 : w & ~7; x < w; ++x)
            storeElement(d + x, singleColumn(rows, x, pKernel, K, divisor, c));
    }
    L::sfence();  // on every call, streamed or not
}

template <class L>
void columnFixed3(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size, const int16_t* pKernel,
                  int divisor) {
    lowFixed<L, 3>(ppSrc, pDst, dstStep, size, pKernel, divisor);
}
template <class L>
void columnFixed5(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size, const int16_t* pKernel,
                  int divisor) {
    lowFixed<L, 5>(ppSrc, pDst, dstStep, size, pKernel, divisor);
}

// The general kernel: blocks up to a multiple of 16 columns, unaligned
// loads, stored aligned where the block's destination is.
template <class L>
void columnAny(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size, const int16_t* pKernel,
               int kernelSize, int divisor) {
    using V = View<L, false>;
    const int w = size.width;
    const int32_t c = reciprocalQ14(divisor);
    const typename L::I vc = L::set1i16(int16_t(c));
    const int end = w & ~15;
    for (int y = 0; y < size.height; ++y) {
        const int16_t* const* rows = ppSrc + y;
        int16_t* d = pDst + std::ptrdiff_t(y) * dstStep;
        for (int x = 0; x < end; x += V::C)
            V::put(d + x, block<V>(rows, x, pKernel, kernelSize, divisor, vc),
                   at16(d + x) ? StoreMode::Aligned : StoreMode::Unaligned);
        for (int x = end; x < w; ++x) storeElement(d + x, singleColumn(rows, x, pKernel, kernelSize, divisor, c));
    }
}

// One output row of the symmetric direct kernels: its blocks, then its
// single columns.
template <class V, class T>
KBR_INLINE void sym16Row(const int16_t* const* r, int16_t* d, int w, const SymTaps<T>& t, StoreMode mode) {
    const int end = w & ~7;
    blockRow<V>(d, end, mode, [&](auto b, std::ptrdiff_t x) __attribute__((always_inline)) {
        return sym16Block<decltype(b)>(r, x, t);
    });
    sym16SingleRow(r, d, end, w, t);
}

// The direct kernels: destination rows all aligned. Pairs of rows share the
// loads of their four common source rows (`pairLimit`: how close to the last
// row a pair may start, h - pairLimit); the rows after the pairs take blocks
// only where their five source rows and their destination row are aligned.
template <class L, bool A16>
void sym16Direct(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, int w, int h, const int16_t* k,
                 bool pairs, int pairLimit, StoreMode mode) {
    using V = View<L, A16>;
    using NV = typename V::Narrow;
    const SymTaps<V> t = symTaps<V>(k);
    int y = 0;
    if (pairs) {
        for (; y <= h - pairLimit; y += 2) {
            const int16_t* const* r = ppSrc + y;
            int16_t* d0 = pDst + std::ptrdiff_t(y) * dstStep;
            int16_t* d1 = d0 + dstStep;
            if (mode == StoreMode::Stream && !(V::aligned(d0) && V::aligned(d1))) {
                sym16Row<V>(r, d0, w, t, mode);
                sym16Row<V>(r + 1, d1, w, t, mode);
                continue;
            }
            int x = 0;
            for (; x + V::C <= w; x += V::C) {
                V::put(d0 + x, sym16Block<V>(r, x, t), mode);
                V::put(d1 + x, sym16Block<V>(r + 1, x, t), mode);
            }
            if constexpr (V::C > 8) {
                if (x + 8 <= w) {
                    NV::put(d0 + x, sym16Block<NV>(r, x, t), mode);
                    NV::put(d1 + x, sym16Block<NV>(r + 1, x, t), mode);
                    x += 8;
                }
            }
            sym16SingleRow(r, d0, x, w, t);
            sym16SingleRow(r + 1, d1, x, w, t);
        }
    }
    for (; y < h; ++y) {
        const int16_t* const* r = ppSrc + y;
        int16_t* d = pDst + std::ptrdiff_t(y) * dstStep;
        if (allAligned(r, 5) && at16(d)) sym16Row<View<L, true>>(r, d, w, t, mode);
        else sym16SingleRow(r, d, 0, w, t);
    }
    if (mode == StoreMode::Stream) L::sfence();
}

// The entries of the kernel sets (pipeline_kernels.h).
template <class L>
void sym16AlignedStream(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, int width, int height,
                        const int16_t* pKernel) {
    sym16Direct<L, true>(ppSrc, pDst, dstStep, width, height, pKernel, false, 0, StoreMode::Stream);
}
template <class L>
void sym16Aligned(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, int width, int height,
                  const int16_t* pKernel) {
    sym16Direct<L, true>(ppSrc, pDst, dstStep, width, height, pKernel, true, 2, StoreMode::Aligned);
}
template <class L>
void sym16Stream(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, int width, int height,
                 const int16_t* pKernel) {
    sym16Direct<L, false>(ppSrc, pDst, dstStep, width, height, pKernel, true, 3, StoreMode::Stream);
}
template <class L>
void sym16Plain(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, int width, int height,
                const int16_t* pKernel) {
    sym16Direct<L, false>(ppSrc, pDst, dstStep, width, height, pKernel, true, 3, StoreMode::Aligned);
}
template <class L, bool A16>
void sym16BufferedEntry(const int16_t* const* ppSrc, int16_t* pDst, int64_t dstGapBytes, int width, int height,
                        const int16_t* pKernel, int16_t* stripes) {
    sym16Buffered<View<L, A16>>(ppSrc, pDst, dstGapBytes, width, height, pKernel, stripes);
}

}  // namespace kbr::columnlow
