// AVX2 twin of the unsigned 16-bit column stage (column_16u.cpp): the exact
// column sums split into high and low product halves, sixteen columns a
// step, then eight, then single columns; every column takes the one value
// the SSE3 stage gives it. The per-lane unpacks keep columns 0-3 and 8-11 in
// one vector, 4-7 and 12-15 in the other, and the per-lane pack puts them
// back in order.
#include "filter/pipeline/column_common_avx2.h"

namespace kbr::avx2 {
namespace {

using namespace column;

constexpr int kVectorMaxTaps = 256;

inline uint16_t finish(uint64_t sum, float r) {
    return uint16_t(trunc(clamp(float(int64_t(sum)) * r, 0.0f, 65535.0f)));
}

inline uint16_t element(const uint16_t* const* rows, std::ptrdiff_t x, const uint16_t* k, int n, float r) {
    uint64_t sum = 0;
    for (int j = 0; j < n; ++j) sum += uint64_t(uint32_t(load(rows[j] + x)) * uint32_t(k[j]));
    return finish(sum, r);
}

inline __m256i finish8(__m256 v, __m256 r) {
    v = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(v, r), _mm256_setzero_ps()), _mm256_set1_ps(65535.0f));
    return _mm256_sub_epi32(_mm256_cvttps_epi32(v), _mm256_set1_epi32(32768));
}

inline __m128i finish4(__m128 v, __m128 r) {
    v = _mm_min_ps(_mm_max_ps(_mm_mul_ps(v, r), _mm_setzero_ps()), _mm_set1_ps(65535.0f));
    return _mm_sub_epi32(_mm_cvttps_epi32(v), _mm_set1_epi32(32768));
}

template <int K>
StatusCode columnVector(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                        const uint16_t* pKernel, int kernelSize, int divisor) {
    const int k = K != 0 ? K : kernelSize;
    const int W = size.width;
    const float r = 1.0f / float(divisor);
    const __m256 vr = _mm256_set1_ps(r);
    __m256i taps[kVectorMaxTaps];
    for (int j = 0; j < k; ++j) taps[j] = _mm256_set1_epi16(int16_t(pKernel[j]));
    const __m256 scale = _mm256_set1_ps(65536.0f);
    const __m256i zero = _mm256_setzero_si256();
    for (int y = 0; y < size.height; ++y) {
        const uint16_t* const* rows = ppSrc + y;
        uint16_t* d = pDst + std::ptrdiff_t(y) * dstStep;
        int x = 0;
        for (; x + 16 <= W; x += 16) {
            __m256i l0 = zero, l1 = zero, h0 = zero, h1 = zero;
            for (int j = 0; j < k; ++j) {
                const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[j] + x));
                const __m256i lo = _mm256_mullo_epi16(v, taps[j]), hi = _mm256_mulhi_epu16(v, taps[j]);
                l0 = _mm256_add_epi32(l0, _mm256_unpacklo_epi16(lo, zero));
                l1 = _mm256_add_epi32(l1, _mm256_unpackhi_epi16(lo, zero));
                h0 = _mm256_add_epi32(h0, _mm256_unpacklo_epi16(hi, zero));
                h1 = _mm256_add_epi32(h1, _mm256_unpackhi_epi16(hi, zero));
            }
            const __m256 a = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(h0), scale), _mm256_cvtepi32_ps(l0));
            const __m256 b = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(h1), scale), _mm256_cvtepi32_ps(l1));
            const __m256i packed = _mm256_packs_epi32(finish8(a, vr), finish8(b, vr));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x),
                                _mm256_xor_si256(packed, _mm256_set1_epi16(-32768)));
        }
        if (x + 8 <= W) {
            const __m128i z = _mm_setzero_si128();
            __m128i l0 = z, l1 = z, h0 = z, h1 = z;
            for (int j = 0; j < k; ++j) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[j] + x));
                const __m128i t = _mm256_castsi256_si128(taps[j]);
                const __m128i lo = _mm_mullo_epi16(v, t), hi = _mm_mulhi_epu16(v, t);
                l0 = _mm_add_epi32(l0, _mm_unpacklo_epi16(lo, z));
                l1 = _mm_add_epi32(l1, _mm_unpackhi_epi16(lo, z));
                h0 = _mm_add_epi32(h0, _mm_unpacklo_epi16(hi, z));
                h1 = _mm_add_epi32(h1, _mm_unpackhi_epi16(hi, z));
            }
            const __m128 s4 = _mm256_castps256_ps128(scale), r4 = _mm256_castps256_ps128(vr);
            const __m128 a = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(h0), s4), _mm_cvtepi32_ps(l0));
            const __m128 b = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(h1), s4), _mm_cvtepi32_ps(l1));
            const __m128i packed = _mm_packs_epi32(finish4(a, r4), finish4(b, r4));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_xor_si128(packed, _mm_set1_epi16(-32768)));
            x += 8;
        }
        for (; x < W; ++x) store(d + x, element(rows, x, pKernel, k, r));
    }
    return StatusOk;
}

}  // namespace

StatusCode columnKernel3_16u(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                             const uint16_t* pKernel, int divisor) {
    return columnVector<3>(ppSrc, pDst, dstStep, size, pKernel, 3, divisor);
}

StatusCode columnKernel5_16u(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                             const uint16_t* pKernel, int divisor) {
    return columnVector<5>(ppSrc, pDst, dstStep, size, pKernel, 5, divisor);
}

StatusCode columnKernelN_16u(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                             const uint16_t* pKernel, int kernelSize, int divisor) {
    return withTaps(kernelSize, [&](auto K) {
        return columnVector<decltype(K)::value>(ppSrc, pDst, dstStep, size, pKernel, kernelSize, divisor);
    });
}

}  // namespace kbr::avx2
