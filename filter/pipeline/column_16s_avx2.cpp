// AVX2 twins of the column kernels over 16s rows (column_16s.cpp): the same
// body columns with the same scaled taps and order of additions, eight float
// lanes at a time, and the same integer tails. Body values leave the vectors
// through the same chain of saturating packs; the 256-bit packs work per
// 128-bit lane, so a permute restores the column order.
#include "filter/pipeline/column_common_avx2.h"

namespace kbr::avx2 {
namespace {

using namespace column;

// x * 65536 as float (see column_16s.cpp): the sample in the upper half of a
// 32-bit lane, made here by widening and shifting.
inline __m128 scaled4(const int16_t* p) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm_cvtepi32_ps(_mm_slli_epi32(_mm_cvtepi16_epi32(v), 16));
}

inline __m256 scaled8(const int16_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm256_cvtepi32_ps(_mm256_slli_epi32(_mm256_cvtepi16_epi32(v), 16));
}

inline __m128i roundClamped(__m128 v) {
    v = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
    return _mm_cvtps_epi32(v);
}

inline __m256i roundClamped(__m256 v) {
    v = _mm256_min_ps(_mm256_max_ps(v, _mm256_set1_ps(-32768.0f)), _mm256_set1_ps(32767.0f));
    return _mm256_cvtps_epi32(v);
}

template <bool Clamp>
inline __m256i bodyInt(__m256 v) {
    return Clamp ? roundClamped(v) : _mm256_cvtps_epi32(v);
}

template <bool Clamp>
inline __m128i bodyInt(__m128 v) {
    return Clamp ? roundClamped(v) : _mm_cvtps_epi32(v);
}

template <class D>
struct Out;
template <>
struct Out<int8_t> {
    static constexpr float lo = -128.0f, hi = 127.0f;
    static __m128i narrow(__m128i a, __m128i b) { return _mm_packs_epi16(a, b); }
};
template <>
struct Out<uint8_t> {
    static constexpr float lo = 0.0f, hi = 255.0f;
    static __m128i narrow(__m128i a, __m128i b) { return _mm_packus_epi16(a, b); }
};
template <>
struct Out<int16_t> {
    static constexpr float lo = -32768.0f, hi = 32767.0f;
};

// Sixteen int32 body values (columns 0-7 in a, 8-15 in b) saturated to D.
template <class D>
inline void store16(D* p, __m256i a, __m256i b) {
    const __m256i v16 = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
    if constexpr (sizeof(D) == 2) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v16);
    } else {
        const __m128i v8 = Out<D>::narrow(_mm256_castsi256_si128(v16), _mm256_extracti128_si256(v16, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v8);
    }
}

// Eight int32 body values saturated to D.
template <class D>
inline void store8(D* p, __m256i a) {
    const __m128i v16 = _mm_packs_epi32(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
    if constexpr (sizeof(D) == 2) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v16);
    else _mm_storel_epi64(reinterpret_cast<__m128i*>(p), Out<D>::narrow(v16, v16));
}

// Four int32 body values saturated to D.
template <class D>
inline void store4(D* p, __m128i a) {
    const __m128i v16 = _mm_packs_epi32(a, a);
    if constexpr (sizeof(D) == 2) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v16);
    } else {
        const int32_t four = _mm_cvtsi128_si32(Out<D>::narrow(v16, v16));
        std::memcpy(p, &four, 4);
    }
}

template <class D>
inline D tailValue(float t) {
    return D(trunc(clamp(t, Out<D>::lo, Out<D>::hi)));
}

inline float tailProduct(const int16_t* x, int16_t k) { return float(int32_t(load(x)) * int32_t(k)); }

inline float scaledTap(int16_t k, float r) { return float(k) * r * 0x1p-16f; }

template <class D>
inline void tail3(const int16_t* const* rows, D* d, int from, int W, const int16_t* k, float r) {
    const int16_t *r0 = rows[0], *r1 = rows[1], *r2 = rows[2];
    for (int x = from; x < W; ++x)
        store(d + x, tailValue<D>(((tailProduct(r0 + x, k[0]) + tailProduct(r1 + x, k[1])) +
                                   tailProduct(r2 + x, k[2])) *
                                  r));
}

inline double magnitude(double v) { return v < 0 ? -v : v; }

inline bool sumsFitInt32(const int16_t* k, int n, float r) {
    double a = 0;
    for (int j = 0; j < n; ++j) a += magnitude(double(k[j]));
    return a * magnitude(double(r)) * 32768.0 < 0x1p30;
}

inline int32_t magnitude(int32_t v) { return v < 0 ? -v : v; }

// Output rows 1 .. h - 1 of the 3-tap kernel (see column_16s.cpp): sixteen
// columns a step, then eight; the same body end W & ~7.
template <bool Sym, bool Clamp, class D>
void column3Rows(const int16_t* const* ppSrc, D* pDst, int dstStep, int W, int h, const __m256* c, float* A,
                 float* B, const int16_t* k, float r) {
    const __m256 c0 = c[0], c1 = c[1], c2 = c[2];
    auto value = [&](const int16_t* rNew, int x) {
        const __m256 n = scaled8(rNew + x);
        const __m256 oldV = _mm256_loadu_ps(A + x), mid = _mm256_loadu_ps(B + x);
        _mm256_storeu_ps(A + x, n);
        const __m256 v = Sym ? _mm256_add_ps(_mm256_mul_ps(mid, c1), _mm256_mul_ps(_mm256_add_ps(oldV, n), c0))
                             : _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(oldV, c0), _mm256_mul_ps(mid, c1)),
                                             _mm256_mul_ps(n, c2));
        return bodyInt<Clamp>(v);
    };
    for (int y = 1; y < h; ++y) {
        D* d = pDst + std::ptrdiff_t(y) * dstStep;
        const int16_t* rNew = ppSrc[y + 2];
        int x = 0;
        for (; x + 16 <= W; x += 16) {
            const __m256i lo = value(rNew, x), hi = value(rNew, x + 8);
            store16(d + x, lo, hi);
        }
        if (x + 8 <= W) {
            store8(d + x, value(rNew, x));
            x += 8;
        }
        float* t = A;
        A = B;
        B = t;
        tail3(ppSrc + y, d, x, W, k, r);
    }
}

template <class D>
StatusCode column3(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* k,
                   int divisor, uint8_t* pBuffer) {
    const int W = size.width, h = size.height;
    const float r = 1.0f / float(divisor);
    __m256 c[3];
    for (int j = 0; j < 3; ++j) c[j] = _mm256_set1_ps(scaledTap(k[j], r));
    const int32_t tapSum = magnitude(int32_t(k[0])) + magnitude(int32_t(k[1])) + magnitude(int32_t(k[2]));
    const bool clamp = tapSum >= 65535 && !sumsFitInt32(k, 3, r);

    const std::ptrdiff_t L = (std::ptrdiff_t(W) + 3) & ~std::ptrdiff_t(3);
    float* A = reinterpret_cast<float*>((reinterpret_cast<std::uintptr_t>(pBuffer) + 15) & ~std::uintptr_t(15));
    float* B = A + L;

    // Output row 0: the general form, filling A and B; sixteen, eight and
    // four columns a step.
    {
        const int16_t *r0 = ppSrc[0], *r1 = ppSrc[1], *r2 = ppSrc[2];
        auto value8 = [&](int x) {
            const __m256 x0 = scaled8(r0 + x), x1 = scaled8(r1 + x), x2 = scaled8(r2 + x);
            _mm256_storeu_ps(A + x, x1);
            _mm256_storeu_ps(B + x, x2);
            const __m256 v = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x0, c[0]), _mm256_mul_ps(x1, c[1])),
                                           _mm256_mul_ps(x2, c[2]));
            return clamp ? bodyInt<true>(v) : bodyInt<false>(v);
        };
        int x = 0;
        for (; x + 16 <= W; x += 16) {
            const __m256i lo = value8(x), hi = value8(x + 8);
            store16(pDst + x, lo, hi);
        }
        if (x + 8 <= W) {
            store8(pDst + x, value8(x));
            x += 8;
        }
        if (x + 4 <= W) {
            const __m128 x0 = scaled4(r0 + x), x1 = scaled4(r1 + x), x2 = scaled4(r2 + x);
            _mm_storeu_ps(A + x, x1);
            _mm_storeu_ps(B + x, x2);
            const __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x0, _mm256_castps256_ps128(c[0])),
                                                   _mm_mul_ps(x1, _mm256_castps256_ps128(c[1]))),
                                        _mm_mul_ps(x2, _mm256_castps256_ps128(c[2])));
            store4(pDst + x, clamp ? bodyInt<true>(v) : bodyInt<false>(v));
            x += 4;
        }
        tail3(ppSrc, pDst, x, W, k, r);
    }

    const bool sym = k[0] == k[2];
    if (sym) {
        if (clamp) column3Rows<true, true>(ppSrc, pDst, dstStep, W, h, c, A, B, k, r);
        else column3Rows<true, false>(ppSrc, pDst, dstStep, W, h, c, A, B, k, r);
    } else {
        if (clamp) column3Rows<false, true>(ppSrc, pDst, dstStep, W, h, c, A, B, k, r);
        else column3Rows<false, false>(ppSrc, pDst, dstStep, W, h, c, A, B, k, r);
    }
    return StatusOk;
}

// ---------------------------------------------------------------------------
// Column strips of the 5-tap and general-length bodies (see column_16s.cpp):
// the same strips, each source row converted once into a ring of float rows.
// ---------------------------------------------------------------------------
constexpr int kStripColumns = 128;
constexpr int kStripMaxTaps = 32;

// The scaled floats of `count` samples (a multiple of 4) into `dst`.
inline void stageScaled(const int16_t* src, float* dst, int count) {
    int x = 0;
    for (; x + 8 <= count; x += 8) _mm256_store_ps(dst + x, scaled8(src + x));
    if (x < count) _mm_store_ps(dst + x, scaled4(src + x));
}

template <class Body>
void overColumnStrips(const int16_t* const* ppSrc, int h, int k, int end, Body body) {
    alignas(32) float ring[kStripMaxTaps][kStripColumns];
    const float* rows[2 * kStripMaxTaps];
    for (int j = 0; j < k; ++j) rows[j] = rows[j + k] = ring[j];
    for (int x0 = 0; x0 < end; x0 += kStripColumns) {
        const int width = end - x0 < kStripColumns ? end - x0 : kStripColumns;
        for (int i = 0; i < k - 1; ++i) stageScaled(ppSrc[i] + x0, ring[i], width);
        int oldest = 0;
        for (int y = 0; y < h; ++y) {
            const int newest = oldest == 0 ? k - 1 : oldest - 1;
            stageScaled(ppSrc[y + k - 1] + x0, ring[newest], width);
            body(y, x0, width, rows + oldest);
            oldest = oldest + 1 == k ? 0 : oldest + 1;
        }
    }
}

template <class D>
inline void tail5(const int16_t* const* rows, D* d, int from, int W, const int16_t* k, float r) {
    for (int x = from; x < W; ++x) {
        float s = tailProduct(rows[0] + x, k[0]);
        for (int j = 1; j < 5; ++j) s += tailProduct(rows[j] + x, k[j]);
        store(d + x, tailValue<D>(s * r));
    }
}

template <class D>
inline int bodyEnd5(const int16_t* const* rows, const D* d, int W) {
    bool aligned = true;
    for (int j = 0; j < 5; ++j) aligned = aligned && aligned16(rows[j]);
    if constexpr (sizeof(D) == 2) aligned = aligned && aligned16(d);
    return aligned ? (W & ~7) : (W & ~3);
}

// (P2 + P3) + (P4 + (P0 + P1)) per column, as in column_16s.cpp.
template <bool Clamp, class D>
void column5Bodies(const int16_t* const* ppSrc, D* pDst, int dstStep, int W, int h, const __m256* c) {
    overColumnStrips(ppSrc, h, 5, W & ~3, [&](int y, int x0, int width, const float* const* rows) {
        // Local copies stay in registers across the stores.
        const __m256 c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3], c4 = c[4];
        const float* const s[5] = {rows[0], rows[1], rows[2], rows[3], rows[4]};
        auto value8 = [&](int x) {
            const __m256 p0 = _mm256_mul_ps(_mm256_load_ps(s[0] + x), c0);
            const __m256 p1 = _mm256_mul_ps(_mm256_load_ps(s[1] + x), c1);
            const __m256 p2 = _mm256_mul_ps(_mm256_load_ps(s[2] + x), c2);
            const __m256 p3 = _mm256_mul_ps(_mm256_load_ps(s[3] + x), c3);
            const __m256 p4 = _mm256_mul_ps(_mm256_load_ps(s[4] + x), c4);
            return bodyInt<Clamp>(_mm256_add_ps(_mm256_add_ps(p2, p3), _mm256_add_ps(p4, _mm256_add_ps(p0, p1))));
        };
        auto value4 = [&](int x) {
            auto p = [&](int j) { return _mm_mul_ps(_mm_load_ps(s[j] + x), _mm256_castps256_ps128(c[j])); };
            const __m128 p0 = p(0), p1 = p(1), p2 = p(2), p3 = p(3), p4 = p(4);
            return bodyInt<Clamp>(_mm_add_ps(_mm_add_ps(p2, p3), _mm_add_ps(p4, _mm_add_ps(p0, p1))));
        };
        D* d = pDst + std::ptrdiff_t(y) * dstStep;
        const int bodyEnd = bodyEnd5(ppSrc + y, d, W) - x0;
        const int end = bodyEnd < width ? bodyEnd : width;
        d += x0;
        int x = 0;
        for (; x + 16 <= end; x += 16) {
            const __m256i lo = value8(x), hi = value8(x + 8);
            store16(d + x, lo, hi);
        }
        if (x + 8 <= end) {
            store8(d + x, value8(x));
            x += 8;
        }
        if (x < end) store4(d + x, value4(x));
    });
}

template <class D>
StatusCode column5(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* k,
                   int divisor) {
    const int W = size.width, h = size.height;
    const float r = 1.0f / float(divisor);
    __m256 c[5];
    for (int j = 0; j < 5; ++j) c[j] = _mm256_set1_ps(scaledTap(k[j], r));
    if (sumsFitInt32(k, 5, r)) column5Bodies<false>(ppSrc, pDst, dstStep, W, h, c);
    else column5Bodies<true>(ppSrc, pDst, dstStep, W, h, c);
    for (int y = 0; y < h; ++y) {
        D* d = pDst + std::ptrdiff_t(y) * dstStep;
        tail5(ppSrc + y, d, bodyEnd5(ppSrc + y, d, W), W, k, r);
    }
    return StatusOk;
}

// acc = P0, then + P_j in ascending order, sixteen columns at a time. A
// fixed length K unrolls the tap loop and keeps taps and row pointers in
// registers (local copies: the stores could alias the originals).
template <bool Clamp, int K, class D>
inline void columnNRow(const float* const* rows, D* d, int width, const __m256* c, int n) {
    constexpr int kLocal = K != 0 ? K : 1;
    __m256 localTaps[kLocal];
    const float* localRows[kLocal];
    if constexpr (K != 0) {
        n = K;
        for (int j = 0; j < K; ++j) {
            localTaps[j] = c[j];
            localRows[j] = rows[j];
        }
    }
    const __m256* t = K != 0 ? localTaps : c;
    const float* const* s = K != 0 ? localRows : rows;
    for (int x = 0; x < width; x += 16) {
        __m256 acc0 = _mm256_mul_ps(_mm256_load_ps(s[0] + x), t[0]);
        __m256 acc1 = _mm256_mul_ps(_mm256_load_ps(s[0] + x + 8), t[0]);
        for (int j = 1; j < n; ++j) {
            acc0 = _mm256_add_ps(acc0, _mm256_mul_ps(_mm256_load_ps(s[j] + x), t[j]));
            acc1 = _mm256_add_ps(acc1, _mm256_mul_ps(_mm256_load_ps(s[j] + x + 8), t[j]));
        }
        store16(d + x, bodyInt<Clamp>(acc0), bodyInt<Clamp>(acc1));
    }
}

template <bool Clamp, int K, class D>
void columnNBodies(const int16_t* const* ppSrc, D* pDst, int dstStep, int h, int n, int body, const __m256* c) {
    overColumnStrips(ppSrc, h, K != 0 ? K : n, body, [=](int y, int x0, int width, const float* const* s) {
        columnNRow<Clamp, K>(s, pDst + std::ptrdiff_t(y) * dstStep + x0, width, c, n);
    });
}

template <class D>
StatusCode columnN(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* k, int n,
                   int divisor) {
    const int W = size.width, h = size.height;
    const float r = 1.0f / float(divisor);
    const int q = n / 8;
    const int body = W & ~15;
    auto row = [&](int y) { return pDst + std::ptrdiff_t(y) * dstStep; };
    if (n <= kStripMaxTaps) {
        __m256 c[kStripMaxTaps];
        for (int j = 0; j < n; ++j) c[j] = _mm256_set1_ps(scaledTap(k[j], r));
        const bool fits = sumsFitInt32(k, n, r);
        withTaps(n, [&](auto K) {
            constexpr int Taps = decltype(K)::value;
            if (fits) columnNBodies<false, Taps>(ppSrc, pDst, dstStep, h, n, body, c);
            else columnNBodies<true, Taps>(ppSrc, pDst, dstStep, h, n, body, c);
        });
    } else {
        for (int y = 0; y < h; ++y) {
            const int16_t* const* rows = ppSrc + y;
            D* d = row(y);
            for (int x = 0; x < body; x += 16) {
                const __m256 c0 = _mm256_set1_ps(scaledTap(k[0], r));
                __m256 acc0 = _mm256_mul_ps(scaled8(rows[0] + x), c0);
                __m256 acc1 = _mm256_mul_ps(scaled8(rows[0] + x + 8), c0);
                for (int j = 1; j < n; ++j) {
                    const __m256 cj = _mm256_set1_ps(scaledTap(k[j], r));
                    acc0 = _mm256_add_ps(acc0, _mm256_mul_ps(scaled8(rows[j] + x), cj));
                    acc1 = _mm256_add_ps(acc1, _mm256_mul_ps(scaled8(rows[j] + x + 8), cj));
                }
                store16(d + x, roundClamped(acc0), roundClamped(acc1));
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
            store(d + x, tailValue<D>(total * r));
        }
    }
    return StatusOk;
}

}  // namespace

// The three length classes of one destination type, every name written out.
#define KBR_COLUMN_16S_AVX2(KERNEL3, KERNEL5, KERNELN, D)                                                        \
    StatusCode KERNEL3(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* pKernel, \
                       int divisor, uint8_t* pBuffer) {                                                         \
        return column3(ppSrc, pDst, dstStep, size, pKernel, divisor, pBuffer);                                  \
    }                                                                                                           \
    StatusCode KERNEL5(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* pKernel, \
                       int divisor, uint8_t*) {                                                                 \
        return column5(ppSrc, pDst, dstStep, size, pKernel, divisor);                                           \
    }                                                                                                           \
    StatusCode KERNELN(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* pKernel, \
                       int kernelSize, int divisor, uint8_t*) {                                                 \
        return columnN(ppSrc, pDst, dstStep, size, pKernel, kernelSize, divisor);                               \
    }

KBR_COLUMN_16S_AVX2(columnKernel3_16s8s, columnKernel5_16s8s, columnKernelN_16s8s, int8_t)
KBR_COLUMN_16S_AVX2(columnKernel3_16s8u, columnKernel5_16s8u, columnKernelN_16s8u, uint8_t)
KBR_COLUMN_16S_AVX2(columnKernel3_16s, columnKernel5_16s, columnKernelN_16s, int16_t)

#undef KBR_COLUMN_16S_AVX2

}  // namespace kbr::avx2
