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
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/align.h"
#include "core/element.h"
#include "core/platform.h"
#include "core/saturate.h"
#include "filter/pipeline/column_kernels.h"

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

template <class D>
StatusCode column3(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* k,
                   int divisor, uint8_t* pBuffer) {
    const int W = size.width, h = size.height;
    const float r = 1.0f / float(divisor);
    const BodyTaps t = scaledTaps<3>(k, r);
    const int32_t tapSum = std::abs(int32_t(k[0])) + std::abs(int32_t(k[1])) + std::abs(int32_t(k[2]));
    // Below this tap sum no body value can leave the 32-bit range.
    const bool clamp = tapSum >= 65535;
    auto toInt = [clamp](__m128 v) { return clamp ? roundClamped(v) : _mm_cvtps_epi32(v); };
    auto tail = [&](int y, D* d, int from) {
        const int16_t *r0 = ppSrc[y], *r1 = ppSrc[y + 1], *r2 = ppSrc[y + 2];
        for (int x = from; x < W; ++x)
            storeElement(d + x, tailValue<D>(((tailProduct(r0 + x, k[0]) + tailProduct(r1 + x, k[1])) +
                                              tailProduct(r2 + x, k[2])) *
                                             r));
    };

    // Rows A and B hold the two most recent source rows in scaled float form,
    // so that every source row is loaded and converted once.
    const ptrdiff_t L = (ptrdiff_t(W) + 3) & ~ptrdiff_t(3);
    float* A = alignUp<float>(pBuffer, 0);
    float* B = A + L;

    // Output row 0: blocks of four, general form; fills A and B.
    {
        const int16_t *r0 = ppSrc[0], *r1 = ppSrc[1], *r2 = ppSrc[2];
        int x = 0;
        for (; x + 4 <= W; x += 4) {
            const __m128 x0 = loadScaled4(r0 + x), x1 = loadScaled4(r1 + x), x2 = loadScaled4(r2 + x);
            _mm_store_ps(A + x, x1);
            _mm_store_ps(B + x, x2);
            const __m128 v =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(x0, t.c[0]), _mm_mul_ps(x1, t.c[1])), _mm_mul_ps(x2, t.c[2]));
            storeBody(pDst + x, toInt(v), toInt(v), 4);
        }
        tail(0, pDst, x);
    }

    // The symmetric form is decided once; output row 0 never takes it.
    const bool sym = k[0] == k[2];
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
                const __m128 v =
                    sym ? _mm_add_ps(_mm_mul_ps(mid, t.c[1]), _mm_mul_ps(_mm_add_ps(oldV, n[half]), t.c[0]))
                        : _mm_add_ps(_mm_add_ps(_mm_mul_ps(oldV, t.c[0]), _mm_mul_ps(mid, t.c[1])),
                                     _mm_mul_ps(n[half], t.c[2]));
                out[half] = toInt(v);
            }
            storeBody(d + x, out[0], out[1], 8);
        }
        std::swap(A, B);
        tail(y, d, x);
    }
    return StatusOk;
}

template <class D>
StatusCode column5(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* k,
                   int divisor) {
    const int W = size.width, h = size.height;
    const float r = 1.0f / float(divisor);
    const BodyTaps t = scaledTaps<5>(k, r);
    for (int y = 0; y < h; ++y) {
        const int16_t* const* rows = ppSrc + y;
        D* d = pDst + ptrdiff_t(y) * dstStep;
        bool aligned = true;
        for (int j = 0; j < 5; ++j) aligned = aligned && isAligned16(rows[j]);
        // The 16s kernel also needs its destination row aligned for 8-wide blocks.
        if constexpr (sizeof(D) == 2) aligned = aligned && isAligned16(d);
        const int bodyEnd = aligned ? (W & ~7) : (W & ~3);

        auto body4 = [&](int x) {
            __m128 p[5];
            for (int j = 0; j < 5; ++j) p[j] = _mm_mul_ps(loadScaled4(rows[j] + x), t.c[j]);
            return roundClamped(_mm_add_ps(_mm_add_ps(p[2], p[3]), _mm_add_ps(p[4], _mm_add_ps(p[0], p[1]))));
        };
        int x = 0;
        for (; x + 8 <= bodyEnd; x += 8) storeBody(d + x, body4(x), body4(x + 4), 8);
        if (x < bodyEnd) {
            const __m128i v = body4(x);
            storeBody(d + x, v, v, 4);
            x += 4;
        }
        for (; x < W; ++x) {
            float s = tailProduct(rows[0] + x, k[0]);
            for (int j = 1; j < 5; ++j) s += tailProduct(rows[j] + x, k[j]);
            storeElement(d + x, tailValue<D>(s * r));
        }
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

template <class D>
StatusCode columnN(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* k, int n,
                   int divisor) {
    const int W = size.width, h = size.height;
    const float r = 1.0f / float(divisor);
    const int q = n / 8;
    for (int y = 0; y < h; ++y) {
        const int16_t* const* rows = ppSrc + y;
        D* d = pDst + ptrdiff_t(y) * dstStep;
        int x = 0;
        // Body: blocks of 16, taps added in ascending order.
        for (; x + 16 <= W; x += 16) {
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
        // Tail: eight partial sums over whole groups of eight taps, then the
        // remaining taps from the last one down.
        for (; x < W; ++x) {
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

#define KBR_COLUMN_16S_FORMS(SUFFIX, D)                                                                              \
    StatusCode columnKernel3_##SUFFIX(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size,            \
                                      const int16_t* pKernel, int divisor, uint8_t* pBuffer) {                      \
        return column3(ppSrc, pDst, dstStep, size, pKernel, divisor, pBuffer);                                      \
    }                                                                                                               \
    StatusCode columnKernel5_##SUFFIX(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size,            \
                                      const int16_t* pKernel, int divisor, uint8_t*) {                              \
        return column5(ppSrc, pDst, dstStep, size, pKernel, divisor);                                               \
    }                                                                                                               \
    StatusCode columnKernelN_##SUFFIX(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size,            \
                                      const int16_t* pKernel, int kernelSize, int divisor, uint8_t*) {              \
        return columnN(ppSrc, pDst, dstStep, size, pKernel, kernelSize, divisor);                                   \
    }                                                                                                               \
    StatusCode columnPipeline3_##SUFFIX(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size,          \
                                        const int16_t* pKernel, int divisor, uint8_t* pBuffer) {                    \
        return columnKernel3_##SUFFIX(ppSrc, pDst, dstStep, size, pKernel, divisor, pBuffer);                       \
    }                                                                                                               \
    StatusCode columnPipeline5_##SUFFIX(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size,          \
                                        const int16_t* pKernel, int divisor, uint8_t* pBuffer) {                    \
        return columnKernel5_##SUFFIX(ppSrc, pDst, dstStep, size, pKernel, divisor, pBuffer);                       \
    }                                                                                                               \
    StatusCode columnPipelineN_##SUFFIX(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size,          \
                                        const int16_t* pKernel, int kernelSize, int divisor, uint8_t* pBuffer) {    \
        return columnKernelN_##SUFFIX(ppSrc, pDst, dstStep, size, pKernel, kernelSize, divisor, pBuffer);           \
    }

KBR_COLUMN_16S_FORMS(16s8s, int8_t)
KBR_COLUMN_16S_FORMS(16s8u, uint8_t)
KBR_COLUMN_16S_FORMS(16s, int16_t)

#undef KBR_COLUMN_16S_FORMS

}  // namespace kbr
