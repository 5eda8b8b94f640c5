// Column stage of the unsigned 16-bit pipeline, SSE3 lanes of
// column_16u_engine.h: eight columns a step.
#include <emmintrin.h>

#include <cstdint>

#include "core/simd_tier.h"
#include "filter/pipeline/column_16u_engine.h"
#include "filter/pipeline/column_avx2.h"
#include "filter/pipeline/column_kernels.h"
#include "filter/pipeline/tap_count.h"

namespace kbr {
namespace {

#define KBR_LANE [[gnu::always_inline]] static

struct Sse3Lanes {
    using I = __m128i;
    using F = __m128;
    using Narrow = Sse3Lanes;
    static constexpr int C = 8;

    KBR_LANE int32_t trunc(float v) { return _mm_cvttss_si32(_mm_set_ss(v)); }
    KBR_LANE I tap(I t) { return t; }
    KBR_LANE I zero() { return _mm_setzero_si128(); }
    KBR_LANE I set1i16(int16_t v) { return _mm_set1_epi16(v); }
    KBR_LANE I set1i32(int32_t v) { return _mm_set1_epi32(v); }
    KBR_LANE I load(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    KBR_LANE void store(uint16_t* p, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    KBR_LANE I mullo16(I a, I b) { return _mm_mullo_epi16(a, b); }
    KBR_LANE I mulhi16(I a, I b) { return _mm_mulhi_epu16(a, b); }
    KBR_LANE I add32(I a, I b) { return _mm_add_epi32(a, b); }
    KBR_LANE I sub32(I a, I b) { return _mm_sub_epi32(a, b); }
    KBR_LANE I unpacklo16(I a, I b) { return _mm_unpacklo_epi16(a, b); }
    KBR_LANE I unpackhi16(I a, I b) { return _mm_unpackhi_epi16(a, b); }
    KBR_LANE I packs32(I a, I b) { return _mm_packs_epi32(a, b); }
    KBR_LANE I unbias(I v) { return _mm_xor_si128(v, _mm_set1_epi16(-32768)); }
    KBR_LANE F set1(float v) { return _mm_set1_ps(v); }
    KBR_LANE F cvt(I v) { return _mm_cvtepi32_ps(v); }
    KBR_LANE I cvtt(F v) { return _mm_cvttps_epi32(v); }
    KBR_LANE F add(F a, F b) { return _mm_add_ps(a, b); }
    KBR_LANE F mul(F a, F b) { return _mm_mul_ps(a, b); }
    KBR_LANE F min(F a, F b) { return _mm_min_ps(a, b); }
    KBR_LANE F max(F a, F b) { return _mm_max_ps(a, b); }
};

#undef KBR_LANE

using column16u::kVectorMaxTaps;

template <int K>
StatusCode columnVector(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                        const uint16_t* pKernel, int kernelSize, int divisor) {
    return column16u::columnVector<Sse3Lanes, K>(ppSrc, pDst, dstStep, size, pKernel, kernelSize, divisor);
}

StatusCode columnScalar(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                        const uint16_t* k, int n, int divisor) {
    return column16u::columnScalar<Sse3Lanes>(ppSrc, pDst, dstStep, size, k, n, divisor);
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
