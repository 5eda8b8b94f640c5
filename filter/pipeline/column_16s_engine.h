// The column kernels over 16s rows with 8s, 8u or 16s results, written once
// for every instruction tier (pipeline_engine.h builds each tier's set).
//
// Each row is computed in vector blocks (the body) and a per-pixel rest (the
// tail), and the two use different formulas on purpose: the body multiplies
// each row by a tap already divided by the divisor and rounds in the current
// mode, the tail multiplies by the integer taps, divides at the end and
// truncates. Which columns are body columns depends on the kernel, on the
// row (3 taps) and on pointer alignment (5 taps); callers rely on those
// results bit for bit, so the body ends below are part of the contract. The
// tiers differ only in how body columns group into vectors.
//
// L, the lanes of one tier, supplies (all static, always inlined):
//   F, I        N float lanes and N int32 lanes; N a multiple of 4
//   Narrow      the same for 4 lanes (L itself where N is 4)
//   the core operations (core/lanes128.h); the two converted rows of the
//   3-tap kernel are 16-byte aligned (loadA16/storeA16), the strip ring
//   32-byte aligned (loadA/storeA)
//   scaled1(p), scaled2(p, lo, hi)  N or 2N samples as x * 65536 (exact)
//                        (pipeline_lanes.h)
// Body values leave through the saturating stores of pipeline_lanes.h.
// Everything here depends on L or is always inlined, so each tier's code
// stays under its own names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/element.h"
#include "core/inline.h"
#include "core/lanes128.h"
#include "filter/pipeline/pipeline_lanes.h"
#include "kbrcv/types.h"

namespace kbr::column16s {

template <class D>
struct Range;
template <>
struct Range<int8_t> {
    static constexpr float lo = -128.0f, hi = 127.0f;
};
template <>
struct Range<uint8_t> {
    static constexpr float lo = 0.0f, hi = 255.0f;
};
template <>
struct Range<int16_t> {
    static constexpr float lo = -32768.0f, hi = 32767.0f;
};

using simd::at16;

KBR_INLINE double magnitude(double v) { return v < 0 ? -v : v; }

// Tail value: clamped in single precision (raised to the lower bound first,
// as min(max(t, lo), hi)), then truncated toward zero.
template <class L, class D>
KBR_INLINE D tailValue(float t) {
    const float m = t < Range<D>::lo ? Range<D>::lo : t;
    return D(L::One::cvtt(Range<D>::hi < m ? Range<D>::hi : m));
}

// A tail product: the exact integer product rounded once to single precision.
KBR_INLINE float tailProduct(const int16_t* x, int16_t k) { return float(int32_t(loadElement(x)) * int32_t(k)); }

KBR_INLINE float scaledTap(int16_t k, float r) { return float(k) * r * 0x1p-16f; }

// True when no body sum of these taps can leave the int16 range by so much
// that its rounding overflows 32 bits: |sum| <= 32768 * sum|k| * |r|, with a
// factor of two to spare for the rounding of products and sums. The bodies
// then convert without the clamp, which stores the same values: clamping to
// the int16 range before rounding and saturating after it agree.
KBR_INLINE bool sumsFitInt32(const int16_t* k, int n, float r) {
    double a = 0;
    for (int j = 0; j < n; ++j) a += magnitude(double(k[j]));
    return a * magnitude(double(r)) * 32768.0 < 0x1p30;
}

// The rounded body value must fit 32 bits before it saturates; clamping to
// the int16 range first stores the same value as saturating afterwards.
template <class V, bool Clamp>
KBR_INLINE typename V::I bodyInt(typename V::F v) {
    if constexpr (Clamp) v = V::min(V::max(v, V::set1(-32768.0f)), V::set1(32767.0f));
    return V::round(v);
}

// Tail of the 3-tap kernel from column `from` on: ((p0 + p1) + p2) * r,
// clamped and truncated.
template <class L, class D>
KBR_INLINE void tail3(const int16_t* const* rows, D* d, int from, int W, const int16_t* k, float r) {
    const int16_t *r0 = rows[0], *r1 = rows[1], *r2 = rows[2];
    for (int x = from; x < W; ++x)
        storeElement(d + x, tailValue<L, D>(((tailProduct(r0 + x, k[0]) + tailProduct(r1 + x, k[1])) +
                                        tailProduct(r2 + x, k[2])) *
                                       r));
}

// Output rows 1 .. h - 1 of the 3-tap kernel, body end W & ~7: OLD from A
// (source row y), MID from B (row y + 1), NEW converted from row y + 2 and
// kept in A; then A and B exchange roles.
template <class L, bool Sym, bool Clamp, class D>
void column3Rows(const int16_t* const* ppSrc, D* pDst, int dstStep, int W, int h, const typename L::F* c, float* A,
                 float* B, const int16_t* k, float r) {
    using F = typename L::F;
    constexpr int N = L::N;
    const F c0 = c[0], c1 = c[1], c2 = c[2];
    auto value = [&](F n, int x) {
        const F oldV = L::loadA16(A + x), mid = L::loadA16(B + x);
        L::storeA16(A + x, n);
        const F v = Sym ? L::addFree(L::mulFree(mid, c1), L::mulFree(L::addFree(oldV, n), c0))
                        : L::addFree(L::addFree(L::mulFree(oldV, c0), L::mulFree(mid, c1)), L::mulFree(n, c2));
        return bodyInt<L, Clamp>(v);
    };
    for (int y = 1; y < h; ++y) {
        D* d = pDst + std::ptrdiff_t(y) * dstStep;
        const int16_t* rNew = ppSrc[y + 2];
        int x = 0;
        for (; x + 2 * N <= W; x += 2 * N) {
            F n0, n1;
            L::scaled2(rNew + x, n0, n1);
            const auto lo = value(n0, x), hi = value(n1, x + N);
            pipeline::storeSaturated2<L, D>(d + x, lo, hi);
        }
        if constexpr (N > 4) {
            if (x + N <= W) {
                pipeline::storeSaturated<L, D>(d + x, value(L::scaled1(rNew + x), x));
                x += N;
            }
        }
        float* t = A;
        A = B;
        B = t;
        tail3<L>(ppSrc + y, d, x, W, k, r);
    }
}

template <class L, class D>
StatusCode column3(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* k,
                   int divisor, uint8_t* pBuffer) {
    using F = typename L::F;
    using NL = typename L::Narrow;
    constexpr int N = L::N;
    const int W = size.width, h = size.height;
    const float r = 1.0f / float(divisor);
    F c[3];
    typename NL::F cn[3];
    for (int j = 0; j < 3; ++j) {
        c[j] = L::set1(scaledTap(k[j], r));
        cn[j] = L::lo(c[j]);
    }
    const int32_t tapSum = (k[0] < 0 ? -int32_t(k[0]) : int32_t(k[0])) +
                           (k[1] < 0 ? -int32_t(k[1]) : int32_t(k[1])) +
                           (k[2] < 0 ? -int32_t(k[2]) : int32_t(k[2]));
    // Below this tap sum no body value can leave the 32-bit range.
    const bool clamp = tapSum >= 65535 && !sumsFitInt32(k, 3, r);

    // Rows A and B hold the two most recent source rows in scaled float form,
    // so that every source row is loaded and converted once.
    const std::ptrdiff_t rowFloats = (std::ptrdiff_t(W) + 3) & ~std::ptrdiff_t(3);
    float* A = reinterpret_cast<float*>((reinterpret_cast<std::uintptr_t>(pBuffer) + 15) & ~std::uintptr_t(15));
    float* B = A + rowFloats;

    // Output row 0: the general form, filling A and B; blocks of 2N, then N,
    // then 4 columns, each column's value the same whatever its block.
    {
        const int16_t *r0 = ppSrc[0], *r1 = ppSrc[1], *r2 = ppSrc[2];
        auto block = [&](auto lanes, const auto* taps, auto x0, auto x1, auto x2, int x) {
            using V = decltype(lanes);
            V::storeA16(A + x, x1);
            V::storeA16(B + x, x2);
            const auto v =
                V::addFree(V::addFree(V::mulFree(x0, taps[0]), V::mulFree(x1, taps[1])), V::mulFree(x2, taps[2]));
            return clamp ? bodyInt<V, true>(v) : bodyInt<V, false>(v);
        };
        int x = 0;
        for (; x + 2 * N <= W; x += 2 * N) {
            F a0, a1, b0, b1, d0, d1;
            L::scaled2(r0 + x, a0, a1);
            L::scaled2(r1 + x, b0, b1);
            L::scaled2(r2 + x, d0, d1);
            const auto lo = block(L{}, c, a0, b0, d0, x), hi = block(L{}, c, a1, b1, d1, x + N);
            pipeline::storeSaturated2<L, D>(pDst + x, lo, hi);
        }
        if constexpr (N > 4) {
            if (x + N <= W) {
                const auto v = block(L{}, c, L::scaled1(r0 + x), L::scaled1(r1 + x), L::scaled1(r2 + x), x);
                pipeline::storeSaturated<L, D>(pDst + x, v);
                x += N;
            }
        }
        if (x + 4 <= W) {
            const auto v = block(NL{}, cn, NL::scaled1(r0 + x), NL::scaled1(r1 + x), NL::scaled1(r2 + x), x);
            pipeline::storeSaturated<NL, D>(pDst + x, v);
            x += 4;
        }
        tail3<L>(ppSrc, pDst, x, W, k, r);
    }

    // The symmetric form is decided once; output row 0 never takes it.
    const bool sym = k[0] == k[2];
    if (sym) {
        if (clamp) column3Rows<L, true, true>(ppSrc, pDst, dstStep, W, h, c, A, B, k, r);
        else column3Rows<L, true, false>(ppSrc, pDst, dstStep, W, h, c, A, B, k, r);
    } else {
        if (clamp) column3Rows<L, false, true>(ppSrc, pDst, dstStep, W, h, c, A, B, k, r);
        else column3Rows<L, false, false>(ppSrc, pDst, dstStep, W, h, c, A, B, k, r);
    }
    return StatusOk;
}

// ---------------------------------------------------------------------------
// Column strips of the 5-tap and general-length bodies.
//
// Every body product needs its sample converted to float, and a source row
// serves k destination rows: converted row by row, each sample would be
// converted k times. The bodies instead go through the image in strips of
// kStripColumns columns; within a strip each source row is converted once
// into a ring of k float rows on the stack, and every destination row of the
// strip reads its k rows from the ring. Only the work changes: every body
// value is the same sum of the same products in the same order.
// ---------------------------------------------------------------------------
constexpr int kStripColumns = 128;
constexpr int kStripMaxTaps = 32;

// The scaled floats of `count` samples (a multiple of 4) into `dst`.
template <class L>
KBR_INLINE void stageScaled(const int16_t* src, float* dst, int count) {
    using NL = typename L::Narrow;
    constexpr int N = L::N;
    int x = 0;
    for (; x + 2 * N <= count; x += 2 * N) {
        typename L::F lo, hi;
        L::scaled2(src + x, lo, hi);
        L::storeA(dst + x, lo);
        L::storeA(dst + x + N, hi);
    }
    if constexpr (N > 4) {
        if (x + N <= count) {
            L::storeA(dst + x, L::scaled1(src + x));
            x += N;
        }
    }
    if (x < count) NL::storeA(dst + x, NL::scaled1(src + x));
}

// Calls body(y, x0, width, rows) for every destination row y and every strip
// [x0, x0 + width) of columns [0, end) (end a multiple of 4), rows[j] being
// the strip of source row y + j as scaled floats.
template <class L, class Body>
void overColumnStrips(const int16_t* const* ppSrc, int h, int k, int end, Body body) {
    alignas(32) float ring[kStripMaxTaps][kStripColumns];
    const float* rows[2 * kStripMaxTaps];
    for (int j = 0; j < k; ++j) rows[j] = rows[j + k] = ring[j];
    for (int x0 = 0; x0 < end; x0 += kStripColumns) {
        const int width = end - x0 < kStripColumns ? end - x0 : kStripColumns;
        for (int i = 0; i < k - 1; ++i) stageScaled<L>(ppSrc[i] + x0, ring[i], width);
        int oldest = 0;  // ring row of source row y
        for (int y = 0; y < h; ++y) {
            const int newest = oldest == 0 ? k - 1 : oldest - 1;
            stageScaled<L>(ppSrc[y + k - 1] + x0, ring[newest], width);
            body(y, x0, width, rows + oldest);
            oldest = oldest + 1 == k ? 0 : oldest + 1;
        }
    }
}

// Tail of the 5-tap kernel: the exact integer products in the kernel's
// order, times r, clamped and truncated.
template <class L, class D>
KBR_INLINE void tail5(const int16_t* const* rows, D* d, int from, int W, const int16_t* k, float r) {
    for (int x = from; x < W; ++x) {
        float s = tailProduct(rows[0] + x, k[0]);
        for (int j = 1; j < 5; ++j) s += tailProduct(rows[j] + x, k[j]);
        storeElement(d + x, tailValue<L, D>(s * r));
    }
}

// The body end of one 5-tap row: a multiple of 8 when its five source rows
// (and, for 16s results, its destination row) are 16-byte aligned, else of 4.
template <class D>
KBR_INLINE int bodyEnd5(const int16_t* const* rows, const D* d, int W) {
    bool aligned = true;
    for (int j = 0; j < 5; ++j) aligned = aligned && at16(rows[j]);
    if constexpr (sizeof(D) == 2) aligned = aligned && at16(d);
    return aligned ? (W & ~7) : (W & ~3);
}

// The 5-tap bodies: (P2 + P3) + (P4 + (P0 + P1)), rounded and saturated
// (clamped first where the sum could leave the 32-bit range).
template <class L, bool Clamp, class D>
void column5Bodies(const int16_t* const* ppSrc, D* pDst, int dstStep, int W, int h, const typename L::F* c,
                   const typename L::Narrow::F* cn) {
    using NL = typename L::Narrow;
    constexpr int N = L::N;
    overColumnStrips<L>(ppSrc, h, 5, W & ~3, [&](int y, int x0, int width, const float* const* rows) {
        // Local copies stay in registers across the stores.
        const typename L::F c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3], c4 = c[4];
        const float* const s[5] = {rows[0], rows[1], rows[2], rows[3], rows[4]};
        auto value = [&](auto lanes, int x, auto t0, auto t1, auto t2, auto t3, auto t4) {
            using V = decltype(lanes);
            const auto p0 = V::mulFree(V::loadA(s[0] + x), t0), p1 = V::mulFree(V::loadA(s[1] + x), t1);
            const auto p2 = V::mulFree(V::loadA(s[2] + x), t2), p3 = V::mulFree(V::loadA(s[3] + x), t3);
            const auto p4 = V::mulFree(V::loadA(s[4] + x), t4);
            return bodyInt<V, Clamp>(V::addFree(V::addFree(p2, p3), V::addFree(p4, V::addFree(p0, p1))));
        };
        D* d = pDst + std::ptrdiff_t(y) * dstStep;
        const int bodyEnd = bodyEnd5(ppSrc + y, d, W) - x0;
        const int end = bodyEnd < width ? bodyEnd : width;
        d += x0;
        int x = 0;
        for (; x + 2 * N <= end; x += 2 * N) {
            const auto lo = value(L{}, x, c0, c1, c2, c3, c4), hi = value(L{}, x + N, c0, c1, c2, c3, c4);
            pipeline::storeSaturated2<L, D>(d + x, lo, hi);
        }
        if constexpr (N > 4) {
            if (x + N <= end) {
                pipeline::storeSaturated<L, D>(d + x, value(L{}, x, c0, c1, c2, c3, c4));
                x += N;
            }
        }
        if (x < end) pipeline::storeSaturated<NL, D>(d + x, value(NL{}, x, cn[0], cn[1], cn[2], cn[3], cn[4]));
    });
}

template <class L, class D>
StatusCode column5(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* k,
                   int divisor) {
    const int W = size.width, h = size.height;
    const float r = 1.0f / float(divisor);
    typename L::F c[5];
    typename L::Narrow::F cn[5];
    for (int j = 0; j < 5; ++j) {
        c[j] = L::set1(scaledTap(k[j], r));
        cn[j] = L::lo(c[j]);
    }
    if (sumsFitInt32(k, 5, r)) column5Bodies<L, false>(ppSrc, pDst, dstStep, W, h, c, cn);
    else column5Bodies<L, true>(ppSrc, pDst, dstStep, W, h, c, cn);
    for (int y = 0; y < h; ++y) {
        D* d = pDst + std::ptrdiff_t(y) * dstStep;
        tail5<L>(ppSrc + y, d, bodyEnd5(ppSrc + y, d, W), W, k, r);
    }
    return StatusOk;
}

// Sixteen body values of one row, acc = P0, then + P_j in ascending order,
// from the strip. A fixed length K unrolls the tap loop and keeps taps and
// row pointers in registers (local copies: the stores could alias the
// originals).
template <class L, bool Clamp, int K, class D>
KBR_INLINE void columnNRow(const float* const* rows, D* d, int width, const typename L::F* c, int n) {
    using F = typename L::F;
    constexpr int N = L::N, A = 16 / N;
    constexpr int kLocal = K != 0 ? K : 1;
    F localTaps[kLocal];
    const float* localRows[kLocal];
    if constexpr (K != 0) {
        n = K;
        for (int j = 0; j < K; ++j) {
            localTaps[j] = c[j];
            localRows[j] = rows[j];
        }
    }
    const F* t = K != 0 ? localTaps : c;
    const float* const* s = K != 0 ? localRows : rows;
    for (int x = 0; x < width; x += 16) {
        F acc[A];
        for (int i = 0; i < A; ++i) acc[i] = L::mulFree(L::loadA(s[0] + x + N * i), t[0]);
        for (int j = 1; j < n; ++j)
            for (int i = 0; i < A; ++i) acc[i] = L::addFree(acc[i], L::mulFree(L::loadA(s[j] + x + N * i), t[j]));
        for (int i = 0; i < A; i += 2)
            pipeline::storeSaturated2<L, D>(d + x + N * i, bodyInt<L, Clamp>(acc[i]), bodyInt<L, Clamp>(acc[i + 1]));
    }
}

template <class L, bool Clamp, int K, class D>
void columnNBodies(const int16_t* const* ppSrc, D* pDst, int dstStep, int h, int n, int body, const typename L::F* c) {
    overColumnStrips<L>(ppSrc, h, K != 0 ? K : n, body, [=](int y, int x0, int width, const float* const* s) {
        columnNRow<L, Clamp, K>(s, pDst + std::ptrdiff_t(y) * dstStep + x0, width, c, n);
    });
}

// The general lengths with the strips; the unrolled lengths (7 to 15, odd)
// as K, else K = 0.
template <class L, bool Clamp, class D>
KBR_INLINE void columnNStrips(const int16_t* const* ppSrc, D* pDst, int dstStep, int h, int n, int body,
                              const typename L::F* c) {
    switch (n) {
        case 7: return columnNBodies<L, Clamp, 7>(ppSrc, pDst, dstStep, h, n, body, c);
        case 9: return columnNBodies<L, Clamp, 9>(ppSrc, pDst, dstStep, h, n, body, c);
        case 11: return columnNBodies<L, Clamp, 11>(ppSrc, pDst, dstStep, h, n, body, c);
        case 13: return columnNBodies<L, Clamp, 13>(ppSrc, pDst, dstStep, h, n, body, c);
        case 15: return columnNBodies<L, Clamp, 15>(ppSrc, pDst, dstStep, h, n, body, c);
        default: return columnNBodies<L, Clamp, 0>(ppSrc, pDst, dstStep, h, n, body, c);
    }
}

template <class L, class D>
StatusCode columnN(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* k, int n,
                   int divisor) {
    using F = typename L::F;
    constexpr int N = L::N, A = 16 / N;
    const int W = size.width, h = size.height;
    const float r = 1.0f / float(divisor);
    const int q = n / 8;
    const int body = W & ~15;  // blocks of 16, taps added in ascending order
    auto row = [&](int y) { return pDst + std::ptrdiff_t(y) * dstStep; };
    if (n <= kStripMaxTaps) {
        F c[kStripMaxTaps];
        for (int j = 0; j < n; ++j) c[j] = L::set1(scaledTap(k[j], r));
        if (sumsFitInt32(k, n, r)) columnNStrips<L, false>(ppSrc, pDst, dstStep, h, n, body, c);
        else columnNStrips<L, true>(ppSrc, pDst, dstStep, h, n, body, c);
    } else {
        for (int y = 0; y < h; ++y) {
            const int16_t* const* rows = ppSrc + y;
            D* d = row(y);
            for (int x = 0; x < body; x += 16) {
                F acc[A];
                const F c0 = L::set1(scaledTap(k[0], r));
                for (int i = 0; i < A; i += 2) {
                    L::scaled2(rows[0] + x + N * i, acc[i], acc[i + 1]);
                    acc[i] = L::mulFree(acc[i], c0);
                    acc[i + 1] = L::mulFree(acc[i + 1], c0);
                }
                for (int j = 1; j < n; ++j) {
                    const F cj = L::set1(scaledTap(k[j], r));
                    for (int i = 0; i < A; i += 2) {
                        F p0, p1;
                        L::scaled2(rows[j] + x + N * i, p0, p1);
                        acc[i] = L::addFree(acc[i], L::mulFree(p0, cj));
                        acc[i + 1] = L::addFree(acc[i + 1], L::mulFree(p1, cj));
                    }
                }
                for (int i = 0; i < A; i += 2)
                    pipeline::storeSaturated2<L, D>(d + x + N * i, bodyInt<L, true>(acc[i]),
                                                    bodyInt<L, true>(acc[i + 1]));
            }
        }
    }
    // Tail: eight partial sums over whole groups of eight taps, then the
    // remaining taps from the last one down.
    for (int y = 0; y < h; ++y) {
        const int16_t* const* rows = ppSrc + y;
        D* d = row(y);
        for (int x = body; x < W; ++x) {
            float total = 0.0f;
            if (q >= 1) {
                float s[8] = {};
                for (int g = 0; g < q; ++g)
                    for (int m = 0; m < 8; ++m) s[m] += tailProduct(rows[8 * g + m] + x, k[8 * g + m]);
                total = s[0];
                for (int m = 1; m < 8; ++m) total += s[m];
            }
            for (int j = n - 1; j >= 8 * q; --j) total += tailProduct(rows[j] + x, k[j]);
            storeElement(d + x, tailValue<L, D>(total * r));
        }
    }
    return StatusOk;
}


// The entries of the kernel sets (column.h): the 5-tap and general kernels
// need no work buffer.
template <class L, class D>
StatusCode entry3(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* pKernel,
                  int divisor, uint8_t* pBuffer) {
    return column3<L>(ppSrc, pDst, dstStep, size, pKernel, divisor, pBuffer);
}
template <class L, class D>
StatusCode entry5(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* pKernel,
                  int divisor, uint8_t*) {
    return column5<L>(ppSrc, pDst, dstStep, size, pKernel, divisor);
}
template <class L, class D>
StatusCode entryN(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* pKernel,
                  int kernelSize, int divisor, uint8_t*) {
    return columnN<L>(ppSrc, pDst, dstStep, size, pKernel, kernelSize, divisor);
}

}  // namespace kbr::column16s
