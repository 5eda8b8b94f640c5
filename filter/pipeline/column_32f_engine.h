// The single-precision column kernels, written once for every instruction
// tier (pipeline_engine.h builds each tier's set): unscaled taps, no
// rounding to integers, every product and sum rounded on its own. The order
// of the additions differs between the vector blocks and the single columns
// of a row; callers see that in the last bit, so the orders below are fixed.
// Which blocks load aligned and which rows stream is decided alike on every
// tier; only the register width differs.
//
// The arithmetic takes V, a View of the lanes of one block (below), and L,
// the one-lane form of the tier, for the single columns; the walks take L,
// the tier's widest lanes (core/lanes128.h). Everything here depends on V or
// L, or is always inlined, so each tier's code stays under its own names.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/element.h"
#include "core/inline.h"
#include "core/lanes128.h"
#include "core/store_mode.h"
#include "filter/pipeline/row.h"
#include "filter/pipeline/tap_count.h"
#include "kbrcv/types.h"

namespace kbr::column32f {

// Sample x of a row in the single columns: rows and destinations may start
// at any byte, not only at multiples of 4.
[[gnu::always_inline]] inline float at(const float* row, int x) {
    float v;
    std::memcpy(&v, row + x, sizeof v);
    return v;
}

// The 3-tap kernel: symmetric k1*r1 + k0*(r0 + r2), else
// (k0*r0 + k1*r1) + k2*r2, for blocks and single columns alike.
template <class L>
struct Column3 {
    float k0, k1, k2;
    bool sym() const { return k0 == k2; }

    template <class V>
    [[gnu::always_inline]] typename V::F symBlock(const float* const* r, int x) const {
        return V::add(V::mul(V::load(r[1] + x), V::set1(k1)),
                      V::mul(V::add(V::load(r[0] + x), V::load(r[2] + x)), V::set1(k0)));
    }
    [[gnu::always_inline]] float symSingle(const float* const* r, int x) const {
        return L::add(L::mul(k1, at(r[1], x)), L::mul(k0, L::add(at(r[0], x), at(r[2], x))));
    }
    template <class V>
    [[gnu::always_inline]] typename V::F block(const float* const* r, int x) const {
        return V::add(V::add(V::mul(V::load(r[0] + x), V::set1(k0)), V::mul(V::load(r[1] + x), V::set1(k1))),
                      V::mul(V::load(r[2] + x), V::set1(k2)));
    }
    [[gnu::always_inline]] float single(const float* const* r, int x) const {
        return L::add(L::add(L::mul(k0, at(r[0], x)), L::mul(k1, at(r[1], x))), L::mul(k2, at(r[2], x)));
    }
};

// The 5-tap kernel: symmetric (k0 = k4, k1 = k3) blocks
// k1*(r1 + r3) + (k2*r2 + k0*(r0 + r4)), single columns
// (k2*r2 + k1*(r1 + r3)) + k0*(r0 + r4); general blocks
// (p2 + p3) + (p4 + (p0 + p1)), single columns p0 + p1 + p2 + p3 + p4 from
// the left.
template <class L>
struct Column5 {
    float k0, k1, k2, k3, k4;
    bool sym() const { return k0 == k4 && k1 == k3; }

    template <class V>
    [[gnu::always_inline]] typename V::F symBlock(const float* const* r, int x) const {
        const auto outer = V::mul(V::add(V::load(r[0] + x), V::load(r[4] + x)), V::set1(k0));
        const auto inner = V::mul(V::add(V::load(r[1] + x), V::load(r[3] + x)), V::set1(k1));
        return V::add(inner, V::add(V::mul(V::load(r[2] + x), V::set1(k2)), outer));
    }
    [[gnu::always_inline]] float symSingle(const float* const* r, int x) const {
        return L::add(L::add(L::mul(k2, at(r[2], x)), L::mul(k1, L::add(at(r[1], x), at(r[3], x)))),
                      L::mul(k0, L::add(at(r[0], x), at(r[4], x))));
    }
    template <class V>
    [[gnu::always_inline]] typename V::F block(const float* const* r, int x) const {
        const auto p0 = V::mul(V::load(r[0] + x), V::set1(k0)), p1 = V::mul(V::load(r[1] + x), V::set1(k1));
        const auto p2 = V::mul(V::load(r[2] + x), V::set1(k2)), p3 = V::mul(V::load(r[3] + x), V::set1(k3));
        const auto p4 = V::mul(V::load(r[4] + x), V::set1(k4));
        return V::add(V::add(p2, p3), V::add(p4, V::add(p0, p1)));
    }
    [[gnu::always_inline]] float single(const float* const* r, int x) const {
        const float s01 = L::add(L::mul(k0, at(r[0], x)), L::mul(k1, at(r[1], x)));
        return L::add(L::add(L::add(s01, L::mul(k2, at(r[2], x))), L::mul(k3, at(r[3], x))),
                      L::mul(k4, at(r[4], x)));
    }
};

// Calls the tier's row walk with the block and single-column forms of one
// kernel, the symmetric ones where its taps allow.
template <class L, class Kernel, class Walk>
[[gnu::always_inline]] inline auto withForms(const Kernel& k, Walk walk) {
    if (k.sym()) {
        return walk([=](auto lanes, const float* const* r,
                        int x) { return k.template symBlock<decltype(lanes)>(r, x); },
                    [=](const float* const* r, int x) { return k.symSingle(r, x); });
    }
    return walk([=](auto lanes, const float* const* r, int x) { return k.template block<decltype(lanes)>(r, x); },
                [=](const float* const* r, int x) { return k.single(r, x); });
}

// One block of G vectors of the general kernel from column x: taps in
// ascending order from k0 * r0.
template <int G, int K, class V, class Tap, class Mode>
[[gnu::always_inline]] inline void columnBlockN(const float* const* rows, int x, float* d, const Tap* taps, int n,
                                                Mode mode) {
    if constexpr (K != 0) n = K;  // a fixed length unrolls the tap loop
    typename V::F acc[G];
    const auto t0 = V::tap(taps[0]);
    for (int g = 0; g < G; ++g) acc[g] = V::mul(V::load(rows[0] + x + V::N * g), t0);
    for (int j = 1; j < n; ++j) {
        const float* r = rows[j] + x;
        const auto tj = V::tap(taps[j]);
        for (int g = 0; g < G; ++g) acc[g] = V::add(acc[g], V::mul(V::load(r + V::N * g), tj));
    }
    for (int g = 0; g < G; ++g) V::put(d + x + V::N * g, acc[g], mode);
}

// A single column of the general kernel: eight partial sums over whole
// groups of eight taps, then the remaining taps from the last one down.
template <class L>
[[gnu::always_inline]] inline float singleN(const float* const* rows, const float* k, int n, int x) {
    const int q = n / 8;
    float total = 0.0f;
    if (q >= 1) {
        float s[8] = {};
        for (int c = 0; c < q; ++c)
            for (int m = 0; m < 8; ++m) s[m] = L::add(s[m], L::mul(k[8 * c + m], at(rows[8 * c + m], x)));
        total = s[0];
        for (int m = 1; m < 8; ++m) total = L::add(total, s[m]);
    }
    for (int j = n - 1; j >= 8 * q; --j) total = L::add(total, L::mul(k[j], at(rows[j], x)));
    return total;
}

// ---------------------------------------------------------------------------
// The walks, written once over the tier's widest lanes L: blocks of L::N
// columns, a block of four (L::Narrow) where a wider block does not fit or
// where a streamed row must reach L's boundary first, then single columns.
// Loads are aligned where every row of the block allows.
// ---------------------------------------------------------------------------

// The lanes V of a block: loads aligned on 16 bytes (A16) or not; taps from
// a broadcast of the tier's widest lanes W (its lower part where V is
// narrower) or from a float; stores by mode.
template <class V, bool A16, class W = V>
struct View : V {
    KBR_LANE typename V::F load(const float* p) {
        if constexpr (A16) return V::loadA16(p);
        else return V::loadU(p);
    }
    KBR_LANE typename V::F tap(typename W::F t) {
        if constexpr (std::is_same_v<V, W>) return t;
        else return W::lo(t);
    }
    KBR_LANE typename V::F tap(float k) { return V::set1(k); }
    KBR_LANE void put(float* p, typename V::F v, StoreMode mode) {
        if (mode == StoreMode::Stream) V::stream(p, v);
        else if (mode == StoreMode::Aligned) V::storeA16(p, v);
        else V::storeU(p, v);
    }
};

// Outputs of this many floats or more bypass the caches when their rows allow.
constexpr int64_t kStreamThreshold = 131072;

// The row loop of the 3- and 5-tap kernels: block and single forms of one
// kernel; a row whose K source rows and destination row are all 16-byte
// aligned loads aligned and streams when the output is large.
template <class L, int K, class Block, class Single>
StatusCode columnFixed(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size, Block block,
                       Single single) {
    using NL = typename L::Narrow;
    const int w = size.width;
    const bool large = int64_t(w) * size.height >= kStreamThreshold;
    for (int y = 0; y < size.height; ++y) {
        const float* const* rows = ppSrc + y;
        float* d = pDst + std::ptrdiff_t(y) * dstStep;
        bool aligned = simd::at16(d);
        for (int j = 0; j < K; ++j) aligned = aligned && simd::at16(rows[j]);
        int x = 0;
        auto walk = [&](auto a16) __attribute__((always_inline)) {
            constexpr bool A = decltype(a16)::value;
            using WL = View<L, A>;
            using WN = View<NL, A>;
            const StoreMode mode = !A ? StoreMode::Unaligned : large ? StoreMode::Stream : StoreMode::Aligned;
            if constexpr (L::N > 4) {
                if (mode == StoreMode::Stream && !L::aligned(d) && w >= 4) {
                    WN::put(d, block(WN{}, rows, 0), mode);
                    x = 4;
                }
            }
            for (; x + L::N <= w; x += L::N) WL::put(d + x, block(WL{}, rows, x), mode);
            if constexpr (L::N > 4) {
                if (x + 4 <= w) {
                    WN::put(d + x, block(WN{}, rows, x), mode);
                    x += 4;
                }
            }
        };
        if (aligned) walk(std::true_type{});
        else walk(std::false_type{});
        for (; x < w; ++x) storeElement(d + x, single(rows, x));
    }
    // Fenced on every call, streamed or not: the caller may hand the rows to
    // another thread right after the call.
    L::sfence();
    return StatusOk;
}

// The block columns [0, w & ~7) of one row of the general kernel: 32, then
// 8 columns a step (eight sums in flight, one broadcast tap for all; the
// order within a column is the same either way), after one block of four
// where a streamed row starts off L's boundary (and then one more of four
// at the end).
template <class L, int K, bool A16, class Tap>
KBR_INLINE void columnBlocksN(const float* const* rows, float* d, int w, const Tap* taps, int n, StoreMode mode) {
    using WL = View<L, A16>;
    using WN = View<typename L::Narrow, A16, L>;
    const int w8 = w & ~7;
    int x = 0, end = w8;
    if constexpr (L::N > 4) {
        if (mode == StoreMode::Stream && !L::aligned(d) && w8 > 0) {
            columnBlockN<1, K, WN>(rows, 0, d, taps, n, mode);
            x = 4;
            end = w8 - 4;
        }
    }
    for (; x + 32 <= end; x += 32) columnBlockN<32 / L::N, K, WL>(rows, x, d, taps, n, mode);
    for (; x < end; x += 8) columnBlockN<8 / L::N, K, WL>(rows, x, d, taps, n, mode);
    if (end != w8) columnBlockN<1, K, WN>(rows, end, d, taps, n, mode);
}

// The entries of the kernel sets (column.h).
template <class L>
StatusCode column3(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size, const float* pKernel) {
    using One = typename L::One;
    const Column3<One> k{pKernel[0], pKernel[1], pKernel[2]};
    return withForms<One>(
        k, [&](auto block, auto single) { return columnFixed<L, 3>(ppSrc, pDst, dstStep, size, block, single); });
}

template <class L>
StatusCode column5(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size, const float* pKernel) {
    using One = typename L::One;
    const Column5<One> k{pKernel[0], pKernel[1], pKernel[2], pKernel[3], pKernel[4]};
    return withForms<One>(
        k, [&](auto block, auto single) { return columnFixed<L, 5>(ppSrc, pDst, dstStep, size, block, single); });
}

template <class L>
StatusCode columnN(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size, const float* pKernel,
                   int kernelSize) {
    using One = typename L::One;
    const int w = size.width, n = kernelSize;
    // One test for the whole call decides between aligned and unaligned loads.
    const bool unalignedRows =
        rowPointersUnaligned(reinterpret_cast<const void* const*>(ppSrc), size.height + n - 1) != 0;
    const bool large = int64_t(w) * size.height >= kStreamThreshold;
    // Taps broadcast once per call, on the stack for the common lengths.
    constexpr int kLocalTaps = 64;
    typename L::F local[kLocalTaps];
    for (int j = 0; j < (n < kLocalTaps ? n : kLocalTaps); ++j) local[j] = L::set1(pKernel[j]);
    for (int y = 0; y < size.height; ++y) {
        const float* const* rows = ppSrc + y;
        float* d = pDst + std::ptrdiff_t(y) * dstStep;
        const StoreMode mode =
            !simd::at16(d) ? StoreMode::Unaligned : large ? StoreMode::Stream : StoreMode::Aligned;
        if (n <= kLocalTaps) {
            withTapCount(n, [&](auto K) {
                if (unalignedRows) columnBlocksN<L, K, false>(rows, d, w, local, n, mode);
                else columnBlocksN<L, K, true>(rows, d, w, local, n, mode);
            });
        } else {
            columnBlocksN<L, 0, false>(rows, d, w, pKernel, n, mode);
        }
        for (int x = w & ~7; x < w; ++x) storeElement(d + x, singleN<One>(rows, pKernel, n, x));
    }
    L::sfence();  // on every call, as in columnFixed
    return StatusOk;
}

}  // namespace kbr::column32f
