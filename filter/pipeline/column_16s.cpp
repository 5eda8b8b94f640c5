// Column kernels for 16s intermediate rows with 8s, 8u or 16s results.
//
// Each row is computed in vector blocks (the body) and a per-pixel rest (the
// tail), and the two use different formulas on purpose: the body multiplies
// each row by a tap already divided by the divisor and rounds in the current
// mode, the tail multiplies by the integer taps, divides at the end and
// truncates. Which columns are body columns depends on the kernel, on the
// row (3 taps) and on pointer alignment (5 taps); callers rely on those
// results bit for bit, so the block widths below are part of the contract.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/align.h"
#include "core/element.h"
#include "core/platform.h"
#include "core/saturate.h"
#include "core/simd_tier.h"
#include "filter/pipeline/column_avx2.h"
#include "filter/pipeline/column_kernels.h"
#include "filter/pipeline/tap_count.h"

namespace kbr {
namespace {

// Placing a 16-bit value in the upper half of a 32-bit lane gives x * 65536
// without a shift; the body taps carry the compensating 2^-16. Both scalings
// are exact, so every body product equals x * (k * r) rounded once.
inline __m128 loadScaled4(const int16_t* p) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_setzero_si128(), v));
}

inline void loadScaled8(const int16_t* p, __m128& lo, __m128& hi) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    lo = _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_setzero_si128(), v));
    hi = _mm_cvtepi32_ps(_mm_unpackhi_epi16(_mm_setzero_si128(), v));
}

// The rounded body value must fit 32 bits before it saturates; clamping to
// the int16 range first stores the same value as saturating afterwards.
inline __m128i roundClamped(__m128 v) {
    v = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
    return _mm_cvtps_epi32(v);
}

template <class D>
struct Out;
template <>
struct Out<int8_t> {
    static constexpr float lo = -128.0f, hi = 127.0f;
    static __m128i narrow(__m128i v16) { return _mm_packs_epi16(v16, v16); }
};
template <>
struct Out<uint8_t> {
    static constexpr float lo = 0.0f, hi = 255.0f;
    static __m128i narrow(__m128i v16) { return _mm_packus_epi16(v16, v16); }
};
template <>
struct Out<int16_t> {
    static constexpr float lo = -32768.0f, hi = 32767.0f;
};

// Saturates eight (or, with count 4, the first four) int32 body values to D
// and stores them.
template <class D>
inline void storeBody(D* p, __m128i a, __m128i b, int count) {
    const __m128i v16 = _mm_packs_epi32(a, b);
    if constexpr (sizeof(D) == 2) {
        if (count == 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v16);
        else _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v16);
    } else {
        const __m128i v8 = Out<D>::narrow(v16);
        if (count == 8) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v8);
        } else {
            const int32_t four = _mm_cvtsi128_si32(v8);
            std::memcpy(p, &four, 4);
        }
    }
}

// Tail value: clamped in single precision (raised to the lower bound first),
// then truncated toward zero.
template <class D>
inline D tailValue(float t) {
    return D(truncToInt(clampf(t, Out<D>::lo, Out<D>::hi)));
}

// A tail product: the exact integer product rounded once to single precision.
inline float tailProduct(const int16_t* x, int16_t k) { return float(int32_t(loadElement(x)) * int32_t(k)); }

struct BodyTaps {
    __m128 c[5];
};

template <int K>
inline BodyTaps scaledTaps(const int16_t* pKernel, float r) {
    BodyTaps t{};
    for (int j = 0; j < K; ++j) t.c[j] = _mm_set1_ps(float(pKernel[j]) * r * 0x1p-16f);
    return t;
}

// Tail of the 3-tap kernel from column `from` on: ((p0 + p1) + p2) * r,
// clamped and truncated.
template <class D>
inline void tail3(const int16_t* const* rows, D* d, int from, int W, const int16_t* k, float r) {
    const int16_t *r0 = rows[0], *r1 = rows[1], *r2 = rows[2];
    for (int x = from; x < W; ++x)
        storeElement(d + x, tailValue<D>(((tailProduct(r0 + x, k[0]) + tailProduct(r1 + x, k[1])) +
                                          tailProduct(r2 + x, k[2])) *
                                         r));
}

// True when no body sum of these taps can leave the int16 range by so much
// that its rounding overflows 32 bits: |sum| <= 32768 * sum|k| * |r|, with a
// factor of two to spare for the rounding of products and sums. The bodies
// then convert without the clamp, which stores the same values: clamping to
// the int16 range before rounding and saturating after it agree.
inline bool sumsFitInt32(const int16_t* k, int n, float r) {
    double a = 0;
    for (int j = 0; j < n; ++j) a += std::abs(double(k[j]));
    return a * std::abs(double(r)) * 32768.0 < 0x1p30;
}

template <bool Clamp>
inline __m128i bodyInt(__m128 v) {
    return Clamp ? roundClamped(v) : _mm_cvtps_epi32(v);
}

// Output rows 1 .. h - 1 of the 3-tap kernel, blocks of 8 columns: OLD from
// A (source row y), MID from B (row y + 1), NEW converted from row y + 2 and
// kept in A; then A and B exchange roles.
template <bool Sym, bool Clamp, class D>
void column3Rows(const int16_t* const* ppSrc, D* pDst, int dstStep, int W, int h, const BodyTaps& taps, float* A,
                 float* B, const int16_t* k, float r) {
    const __m128 c0 = taps.c[0], c1 = taps.c[1], c2 = taps.c[2];
    for (int y = 1; y < h; ++y) {
        D* d = pDst + ptrdiff_t(y) * dstStep;
        const int16_t* rNew = ppSrc[y + 2];
        int x = 0;
        for (; x + 8 <= W; x += 8) {
            __m128 n[2];
            loadScaled8(rNew + x, n[0], n[1]);
            __m128i out[2];
            for (int half = 0; half < 2; ++half) {
                const __m128 oldV = _mm_load_ps(A + x + 4 * half), mid = _mm_load_ps(B + x + 4 * half);
                _mm_store_ps(A + x + 4 * half, n[half]);
                const __m128 v = Sym ? _mm_add_ps(_mm_mul_ps(mid, c1), _mm_mul_ps(_mm_add_ps(oldV, n[half]), c0))
                                     : _mm_add_ps(_mm_add_ps(_mm_mul_ps(oldV, c0), _mm_mul_ps(mid, c1)),
                                                  _mm_mul_ps(n[half], c2));
                out[half] = bodyInt<Clamp>(v);
            }
            storeBody(d + x, out[0], out[1], 8);
        }
        std::swap(A, B);
        tail3(ppSrc + y, d, x, W, k, r);
    }
}

template <class D>
StatusCode column3(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* k,
                   int divisor, uint8_t* pBuffer) {
    const int W = size.width, h = size.height;
    const float r = 1.0f / float(divisor);
    const BodyTaps t = scaledTaps<3>(k, r);
    const int32_t tapSum = std::abs(int32_t(k[0])) + std::abs(int32_t(k[1])) + std::abs(int32_t(k[2]));
    // Below this tap sum no body value can leave the 32-bit range.
    const bool clamp = tapSum >= 65535 && !sumsFitInt32(k, 3, r);

    // Rows A and B hold the two most recent source rows in scaled float form,
    // so that every source row is loaded and converted once.
    const ptrdiff_t L = (ptrdiff_t(W) + 3) & ~ptrdiff_t(3);
    float* A = alignUp<float>(pBuffer, 0);
    float* B = A + L;

    // Output row 0: blocks of four, general form; fills A and B. Two blocks
    // go together where they can; each column's value is the same.
    {
        const int16_t *r0 = ppSrc[0], *r1 = ppSrc[1], *r2 = ppSrc[2];
        auto block = [&](int x) {
            const __m128 x0 = loadScaled4(r0 + x), x1 = loadScaled4(r1 + x), x2 = loadScaled4(r2 + x);
            _mm_store_ps(A + x, x1);
            _mm_store_ps(B + x, x2);
            const __m128 v =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(x0, t.c[0]), _mm_mul_ps(x1, t.c[1])), _mm_mul_ps(x2, t.c[2]));
            return clamp ? bodyInt<true>(v) : bodyInt<false>(v);
        };
        int x = 0;
        for (; x + 8 <= W; x += 8) {
            const __m128i lo = block(x), hi = block(x + 4);
            storeBody(pDst + x, lo, hi, 8);
        }
        if (x + 4 <= W) {
            const __m128i v = block(x);
            storeBody(pDst + x, v, v, 4);
            x += 4;
        }
        tail3(ppSrc, pDst, x, W, k, r);
    }

    // The symmetric form is decided once; output row 0 never takes it.
    const bool sym = k[0] == k[2];
    if (sym) {
        if (clamp) column3Rows<true, true>(ppSrc, pDst, dstStep, W, h, t, A, B, k, r);
        else column3Rows<true, false>(ppSrc, pDst, dstStep, W, h, t, A, B, k, r);
    } else {
        if (clamp) column3Rows<false, true>(ppSrc, pDst, dstStep, W, h, t, A, B, k, r);
        else column3Rows<false, false>(ppSrc, pDst, dstStep, W, h, t, A, B, k, r);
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
inline void stageScaled(const int16_t* src, float* dst, int count) {
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        __m128 lo, hi;
        loadScaled8(src + x, lo, hi);
        _mm_store_ps(dst + x, lo);
        _mm_store_ps(dst + x + 4, hi);
    }
    if (x < count) _mm_store_ps(dst + x, loadScaled4(src + x));
}

// Calls body(y, x0, width, rows) for every destination row y and every strip
// [x0, x0 + width) of columns [0, end) (end a multiple of 4), rows[j] being
// the strip of source row y + j as scaled floats.
template <class Body>
void overColumnStrips(const int16_t* const* ppSrc, int h, int k, int end, Body body) {
    alignas(16) float ring[kStripMaxTaps][kStripColumns];
    const float* rows[2 * kStripMaxTaps];
    for (int j = 0; j < k; ++j) rows[j] = rows[j + k] = ring[j];
    for (int x0 = 0; x0 < end; x0 += kStripColumns) {
        const int width = std::min(kStripColumns, end - x0);
        for (int i = 0; i < k - 1; ++i) stageScaled(ppSrc[i] + x0, ring[i], width);
        int oldest = 0;  // ring row of source row y
        for (int y = 0; y < h; ++y) {
            const int newest = oldest == 0 ? k - 1 : oldest - 1;
            stageScaled(ppSrc[y + k - 1] + x0, ring[newest], width);
            body(y, x0, width, rows + oldest);
            oldest = oldest + 1 == k ? 0 : oldest + 1;
        }
    }
}

// Tail of the 5-tap and general kernels: the exact integer products in
// the kernel's order, times r, clamped and truncated.
template <class D>
inline void tail5(const int16_t* const* rows, D* d, int from, int W, const int16_t* k, float r) {
    for (int x = from; x < W; ++x) {
        float s = tailProduct(rows[0] + x, k[0]);
        for (int j = 1; j < 5; ++j) s += tailProduct(rows[j] + x, k[j]);
        storeElement(d + x, tailValue<D>(s * r));
    }
}

// The body end of one 5-tap row: blocks of 8 when its five source rows (and,
// for 16s results, its destination row) are 16-byte aligned, else of 4.
template <class D>
inline int bodyEnd5(const int16_t* const* rows, const D* d, int W) {
    bool aligned = true;
    for (int j = 0; j < 5; ++j) aligned = aligned && isAligned16(rows[j]);
    if constexpr (sizeof(D) == 2) aligned = aligned && isAligned16(d);
    return aligned ? (W & ~7) : (W & ~3);
}

// The 5-tap bodies: (P2 + P3) + (P4 + (P0 + P1)), rounded and saturated
// (clamped first where the sum could leave the 32-bit range).
template <bool Clamp, class D>
void column5Bodies(const int16_t* const* ppSrc, D* pDst, int dstStep, int W, int h, const BodyTaps& t) {
    overColumnStrips(ppSrc, h, 5, W & ~3, [&](int y, int x0, int width, const float* const* s) {
        const __m128 c0 = t.c[0], c1 = t.c[1], c2 = t.c[2], c3 = t.c[3], c4 = t.c[4];
        auto value = [&](int x) {
            const __m128 p0 = _mm_mul_ps(_mm_load_ps(s[0] + x), c0), p1 = _mm_mul_ps(_mm_load_ps(s[1] + x), c1);
            const __m128 p2 = _mm_mul_ps(_mm_load_ps(s[2] + x), c2), p3 = _mm_mul_ps(_mm_load_ps(s[3] + x), c3);
            const __m128 p4 = _mm_mul_ps(_mm_load_ps(s[4] + x), c4);
            return bodyInt<Clamp>(_mm_add_ps(_mm_add_ps(p2, p3), _mm_add_ps(p4, _mm_add_ps(p0, p1))));
        };
        D* d = pDst + ptrdiff_t(y) * dstStep;
        const int end = std::min(width, bodyEnd5(ppSrc + y, d, W) - x0);
        d += x0;
        int x = 0;
        for (; x + 8 <= end; x += 8) storeBody(d + x, value(x), value(x + 4), 8);
        if (x < end) {
            const __m128i v = value(x);
            storeBody(d + x, v, v, 4);
        }
    });
}

template <class D>
StatusCode column5(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* k,
                   int divisor) {
    const int W = size.width, h = size.height;
    const float r = 1.0f / float(divisor);
    const BodyTaps t = scaledTaps<5>(k, r);
    if (sumsFitInt32(k, 5, r)) column5Bodies<false>(ppSrc, pDst, dstStep, W, h, t);
    else column5Bodies<true>(ppSrc, pDst, dstStep, W, h, t);
    for (int y = 0; y < h; ++y) {
        D* d = pDst + ptrdiff_t(y) * dstStep;
        tail5(ppSrc + y, d, bodyEnd5(ppSrc + y, d, W), W, k, r);
    }
    return StatusOk;
}

// Sixteen body products of one row and one scaled tap.
inline void products16(const int16_t* row, float c, __m128 p[4]) {
    const __m128 vc = _mm_set1_ps(c);
    loadScaled8(row, p[0], p[1]);
    loadScaled8(row + 8, p[2], p[3]);
    for (int i = 0; i < 4; ++i) p[i] = _mm_mul_ps(p[i], vc);
}

// The general-length bodies from the strips: acc = P0, then + P_j in
// ascending order, sixteen columns at a time.
template <bool Clamp, int K, class D>
void columnNBodies(const int16_t* const* ppSrc, D* pDst, int dstStep, int h, int n, int body, const __m128* c) {
    if constexpr (K != 0) n = K;  // a fixed length unrolls the tap loop
    overColumnStrips(ppSrc, h, n, body, [&](int y, int x0, int width, const float* const* s) {
        D* d = pDst + ptrdiff_t(y) * dstStep + x0;
        for (int x = 0; x < width; x += 16) {
            __m128 acc[4];
            for (int i = 0; i < 4; ++i) acc[i] = _mm_mul_ps(_mm_load_ps(s[0] + x + 4 * i), c[0]);
            for (int j = 1; j < n; ++j)
                for (int i = 0; i < 4; ++i)
                    acc[i] = _mm_add_ps(acc[i], _mm_mul_ps(_mm_load_ps(s[j] + x + 4 * i), c[j]));
            storeBody(d + x, bodyInt<Clamp>(acc[0]), bodyInt<Clamp>(acc[1]), 8);
            storeBody(d + x + 8, bodyInt<Clamp>(acc[2]), bodyInt<Clamp>(acc[3]), 8);
        }
    });
}

template <class D>
StatusCode columnN(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* k, int n,
                   int divisor) {
    const int W = size.width, h = size.height;
    const float r = 1.0f / float(divisor);
    const int q = n / 8;
    const int body = W & ~15;  // blocks of 16, taps added in ascending order
    auto row = [&](int y) { return pDst + ptrdiff_t(y) * dstStep; };
    if (n <= kStripMaxTaps) {
        __m128 c[kStripMaxTaps];
        for (int j = 0; j < n; ++j) c[j] = _mm_set1_ps(float(k[j]) * r * 0x1p-16f);
        const bool fits = sumsFitInt32(k, n, r);
        withTapCount(n, [&](auto K) {
            if (fits) columnNBodies<false, K>(ppSrc, pDst, dstStep, h, n, body, c);
            else columnNBodies<true, K>(ppSrc, pDst, dstStep, h, n, body, c);
        });
    } else {
        for (int y = 0; y < h; ++y) {
            const int16_t* const* rows = ppSrc + y;
            D* d = row(y);
            for (int x = 0; x < body; x += 16) {
                __m128 acc[4];
                products16(rows[0] + x, float(k[0]) * r * 0x1p-16f, acc);
                for (int j = 1; j < n; ++j) {
                    __m128 p[4];
                    products16(rows[j] + x, float(k[j]) * r * 0x1p-16f, p);
                    for (int i = 0; i < 4; ++i) acc[i] = _mm_add_ps(acc[i], p[i]);
                }
                storeBody(d + x, roundClamped(acc[0]), roundClamped(acc[1]), 8);
                storeBody(d + x + 8, roundClamped(acc[2]), roundClamped(acc[3]), 8);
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
                for (int c = 0; c < q; ++c)
                    for (int m = 0; m < 8; ++m) s[m] += tailProduct(rows[8 * c + m] + x, k[8 * c + m]);
                total = s[0];
                for (int m = 1; m < 8; ++m) total += s[m];
            }
            for (int j = n - 1; j >= 8 * q; --j) total += tailProduct(rows[j] + x, k[j]);
            storeElement(d + x, tailValue<D>(total * r));
        }
    }
    return StatusOk;
}

}  // namespace

// Each length class: the kernel and the pipeline step that calls it (or its
// AVX2 twin), both names written out.
#define KBR_COLUMN_16S_3(KERNEL, STEP, D)                                                                     \
    StatusCode KERNEL(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* pKernel, \
                      int divisor, uint8_t* pBuffer) {                                                         \
        return column3(ppSrc, pDst, dstStep, size, pKernel, divisor, pBuffer);                                 \
    }                                                                                                          \
    StatusCode STEP(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* pKernel,   \
                    int divisor, uint8_t* pBuffer) {                                                           \
        return (useAvx2() ? avx2::KERNEL : KERNEL)(ppSrc, pDst, dstStep, size, pKernel, divisor, pBuffer);     \
    }
#define KBR_COLUMN_16S_5(KERNEL, STEP, D)                                                                     \
    StatusCode KERNEL(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* pKernel, \
                      int divisor, uint8_t*) {                                                                 \
        return column5(ppSrc, pDst, dstStep, size, pKernel, divisor);                                          \
    }                                                                                                          \
    StatusCode STEP(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* pKernel,   \
                    int divisor, uint8_t* pBuffer) {                                                           \
        return (useAvx2() ? avx2::KERNEL : KERNEL)(ppSrc, pDst, dstStep, size, pKernel, divisor, pBuffer);     \
    }
#define KBR_COLUMN_16S_N(KERNEL, STEP, D)                                                                     \
    StatusCode KERNEL(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* pKernel, \
                      int kernelSize, int divisor, uint8_t*) {                                                 \
        return columnN(ppSrc, pDst, dstStep, size, pKernel, kernelSize, divisor);                              \
    }                                                                                                          \
    StatusCode STEP(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* pKernel,   \
                    int kernelSize, int divisor, uint8_t* pBuffer) {                                           \
        return (useAvx2() ? avx2::KERNEL : KERNEL)(ppSrc, pDst, dstStep, size, pKernel, kernelSize, divisor,   \
                                                   pBuffer);                                                   \
    }

KBR_COLUMN_16S_3(columnKernel3_16s8s, columnPipeline3_16s8s, int8_t)
KBR_COLUMN_16S_5(columnKernel5_16s8s, columnPipeline5_16s8s, int8_t)
KBR_COLUMN_16S_N(columnKernelN_16s8s, columnPipelineN_16s8s, int8_t)
KBR_COLUMN_16S_3(columnKernel3_16s8u, columnPipeline3_16s8u, uint8_t)
KBR_COLUMN_16S_5(columnKernel5_16s8u, columnPipeline5_16s8u, uint8_t)
KBR_COLUMN_16S_N(columnKernelN_16s8u, columnPipelineN_16s8u, uint8_t)
KBR_COLUMN_16S_3(columnKernel3_16s, columnPipeline3_16s, int16_t)
KBR_COLUMN_16S_5(columnKernel5_16s, columnPipeline5_16s, int16_t)
KBR_COLUMN_16S_N(columnKernelN_16s, columnPipelineN_16s, int16_t)

#undef KBR_COLUMN_16S_3
#undef KBR_COLUMN_16S_5
#undef KBR_COLUMN_16S_N

}  // namespace kbr
