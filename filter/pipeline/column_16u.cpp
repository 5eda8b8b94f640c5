// Column stage of the unsigned 16-bit pipeline. The sum of a column is
// formed exactly (unsigned products, 64-bit sum), converted once to single
// precision, scaled by the reciprocal of the divisor, clamped and truncated.
// Every path yields exactly these values, so only the 3-tap kernel, the one
// the common smoothing filters hit, is vectorised.
#include <cstdint>

#include "core/align.h"
#include "core/element.h"
#include "core/platform.h"
#include "core/saturate.h"
#include "filter/pipeline/column_kernels.h"

namespace kbr {
namespace {

inline uint16_t finish(uint64_t sum, float r) {
    // The sum stays far below 2^63, so the signed conversion is exact in range.
    return uint16_t(truncToInt(clampf(float(int64_t(sum)) * r, 0.0f, 65535.0f)));
}

inline uint16_t element(const uint16_t* const* rows, ptrdiff_t x, const uint16_t* k, int n, float r) {
    uint64_t sum = 0;
    for (int j = 0; j < n; ++j) sum += uint64_t(uint32_t(loadElement(rows[j] + x)) * uint32_t(k[j]));
    return finish(sum, r);
}

StatusCode columnScalar(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                        const uint16_t* k, int n, int divisor) {
    const float r = 1.0f / float(divisor);
    for (int y = 0; y < size.height; ++y) {
        uint16_t* d = pDst + ptrdiff_t(y) * dstStep;
        for (int x = 0; x < size.width; ++x) storeElement(d + x, element(ppSrc + y, x, k, n, r));
    }
    return StatusOk;
}

// Eight exact column sums of three taps as four pairs of 64-bit lanes.
inline void sums3(const uint16_t* const* rows, int x, const __m128i* taps, __m128i s[4]) {
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) s[i] = zero;
    for (int j = 0; j < 3; ++j) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[j] + x));
        const __m128i lo = _mm_mullo_epi16(v, taps[j]), hi = _mm_mulhi_epu16(v, taps[j]);
        const __m128i p03 = _mm_unpacklo_epi16(lo, hi), p47 = _mm_unpackhi_epi16(lo, hi);
        s[0] = _mm_add_epi64(s[0], _mm_unpacklo_epi32(p03, zero));
        s[1] = _mm_add_epi64(s[1], _mm_unpackhi_epi32(p03, zero));
        s[2] = _mm_add_epi64(s[2], _mm_unpacklo_epi32(p47, zero));
        s[3] = _mm_add_epi64(s[3], _mm_unpackhi_epi32(p47, zero));
    }
}

// Two 64-bit sums below 2^52 to single precision, each rounded once: the
// sum is exact as a double (2^52 + s read back and 2^52 removed), and the
// double-to-float conversion rounds it in the current mode, as a direct
// integer conversion would.
inline __m128 toFloat(__m128i s01, __m128i s23) {
    const __m128i magic = _mm_set1_epi64x(0x4330000000000000ll);
    const __m128d bias = _mm_set1_pd(0x1p52);
    const __m128 f01 = _mm_cvtpd_ps(_mm_sub_pd(_mm_castsi128_pd(_mm_or_si128(s01, magic)), bias));
    const __m128 f23 = _mm_cvtpd_ps(_mm_sub_pd(_mm_castsi128_pd(_mm_or_si128(s23, magic)), bias));
    return _mm_movelh_ps(f01, f23);
}

inline __m128i finish4(__m128 v, __m128 r) {
    v = _mm_min_ps(_mm_max_ps(_mm_mul_ps(v, r), _mm_setzero_ps()), _mm_set1_ps(65535.0f));
    // Biased by 32768 so that the signed pack keeps the whole unsigned range.
    return _mm_sub_epi32(_mm_cvttps_epi32(v), _mm_set1_epi32(32768));
}

}  // namespace

StatusCode columnPipeline3_16u(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                               const uint16_t* pKernel, int divisor) {
    const int W = size.width;
    const float r = 1.0f / float(divisor);
    const __m128 vr = _mm_set1_ps(r);
    const __m128i taps[3] = {_mm_set1_epi16(int16_t(pKernel[0])), _mm_set1_epi16(int16_t(pKernel[1])),
                             _mm_set1_epi16(int16_t(pKernel[2]))};
    for (int y = 0; y < size.height; ++y) {
        const uint16_t* const* rows = ppSrc + y;
        uint16_t* d = pDst + ptrdiff_t(y) * dstStep;
        // Single elements up to the first 16-byte boundary of the destination.
        int head = int(headToAlign16(d));
        if (W < 8 || !isAligned(d, 2) || head + 8 > W) head = W;
        int x = 0;
        for (; x < head; ++x) storeElement(d + x, element(rows, x, pKernel, 3, r));
        for (; x + 8 <= W; x += 8) {
            __m128i s[4];
            sums3(rows, x, taps, s);
            const __m128i packed =
                _mm_packs_epi32(finish4(toFloat(s[0], s[1]), vr), finish4(toFloat(s[2], s[3]), vr));
            _mm_store_si128(reinterpret_cast<__m128i*>(d + x), _mm_xor_si128(packed, _mm_set1_epi16(-32768)));
        }
        for (; x < W; ++x) storeElement(d + x, element(rows, x, pKernel, 3, r));
    }
    return StatusOk;
}

StatusCode columnPipeline5_16u(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                               const uint16_t* pKernel, int divisor) {
    return columnScalar(ppSrc, pDst, dstStep, size, pKernel, 5, divisor);
}

StatusCode columnPipelineN_16u(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                               const uint16_t* pKernel, int kernelSize, int divisor) {
    return columnScalar(ppSrc, pDst, dstStep, size, pKernel, kernelSize, divisor);
}

}  // namespace kbr
