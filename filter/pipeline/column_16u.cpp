// Column stage of the unsigned 16-bit pipeline. The sum of a column is
// formed exactly (unsigned products, 64-bit sum), converted once to single
// precision, scaled by the reciprocal of the divisor, clamped and truncated.
// Every path yields exactly these values, so the vector and scalar columns
// of a row may fall anywhere.
#include <cstdint>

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

// The vector columns split every product x * k (below 2^32) into its high
// and low 16 bits and sum each half over the taps in 32-bit lanes: S =
// SH * 65536 + SL exactly. With at most 256 taps both halves stay below
// 2^24, so float(SH) * 65536 and float(SL) are exact and their float sum is
// S rounded once in the current mode, as the scalar conversion of the
// 64-bit sum rounds it.
constexpr int kVectorMaxTaps = 256;

// Eight columns from column x: the sums of the products of rows[j][x..x+7]
// and taps[j], as float, in two vectors of four.
template <int K>
inline void sums8(const uint16_t* const* rows, std::ptrdiff_t x, const __m128i* taps, int k, __m128& lo4,
                  __m128& hi4) {
    if constexpr (K != 0) k = K;
    const __m128i zero = _mm_setzero_si128();
    __m128i l0 = zero, l1 = zero, h0 = zero, h1 = zero;
    for (int j = 0; j < k; ++j) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[j] + x));
        const __m128i lo = _mm_mullo_epi16(v, taps[j]), hi = _mm_mulhi_epu16(v, taps[j]);
        l0 = _mm_add_epi32(l0, _mm_unpacklo_epi16(lo, zero));
        l1 = _mm_add_epi32(l1, _mm_unpackhi_epi16(lo, zero));
        h0 = _mm_add_epi32(h0, _mm_unpacklo_epi16(hi, zero));
        h1 = _mm_add_epi32(h1, _mm_unpackhi_epi16(hi, zero));
    }
    const __m128 scale = _mm_set1_ps(65536.0f);
    lo4 = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(h0), scale), _mm_cvtepi32_ps(l0));
    hi4 = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(h1), scale), _mm_cvtepi32_ps(l1));
}

inline __m128i finish4(__m128 v, __m128 r) {
    v = _mm_min_ps(_mm_max_ps(_mm_mul_ps(v, r), _mm_setzero_ps()), _mm_set1_ps(65535.0f));
    // Biased by 32768 so that the signed pack keeps the whole unsigned range.
    return _mm_sub_epi32(_mm_cvttps_epi32(v), _mm_set1_epi32(32768));
}

// Every row: eight columns at a time, the rest one at a time; all columns
// take the same value either way.
template <int K>
StatusCode columnVector(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                        const uint16_t* pKernel, int kernelSize, int divisor) {
    const int k = K != 0 ? K : kernelSize;
    const int W = size.width;
    const float r = 1.0f / float(divisor);
    const __m128 vr = _mm_set1_ps(r);
    __m128i taps[kVectorMaxTaps];
    for (int j = 0; j < k; ++j) taps[j] = _mm_set1_epi16(int16_t(pKernel[j]));
    for (int y = 0; y < size.height; ++y) {
        const uint16_t* const* rows = ppSrc + y;
        uint16_t* d = pDst + ptrdiff_t(y) * dstStep;
        int x = 0;
        for (; x + 8 <= W; x += 8) {
            __m128 lo, hi;
            sums8<K>(rows, x, taps, k, lo, hi);
            const __m128i packed = _mm_packs_epi32(finish4(lo, vr), finish4(hi, vr));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_xor_si128(packed, _mm_set1_epi16(-32768)));
        }
        for (; x < W; ++x) storeElement(d + x, element(rows, x, pKernel, k, r));
    }
    return StatusOk;
}

}  // namespace

StatusCode columnPipeline3_16u(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                               const uint16_t* pKernel, int divisor) {
    if (useAvx2()) return avx2::columnKernel3_16u(ppSrc, pDst, dstStep, size, pKernel, divisor);
    return columnVector<3>(ppSrc, pDst, dstStep, size, pKernel, 3, divisor);
}

StatusCode columnPipeline5_16u(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                               const uint16_t* pKernel, int divisor) {
    if (useAvx2()) return avx2::columnKernel5_16u(ppSrc, pDst, dstStep, size, pKernel, divisor);
    return columnVector<5>(ppSrc, pDst, dstStep, size, pKernel, 5, divisor);
}

StatusCode columnPipelineN_16u(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                               const uint16_t* pKernel, int kernelSize, int divisor) {
    if (kernelSize > kVectorMaxTaps) return columnScalar(ppSrc, pDst, dstStep, size, pKernel, kernelSize, divisor);
    if (useAvx2()) return avx2::columnKernelN_16u(ppSrc, pDst, dstStep, size, pKernel, kernelSize, divisor);
    return withTapCount(kernelSize, [&](auto K) {
        return columnVector<K>(ppSrc, pDst, dstStep, size, pKernel, kernelSize, divisor);
    });
}

}  // namespace kbr
