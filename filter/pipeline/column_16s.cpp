// Column kernels for 16s intermediate rows with 8s, 8u or 16s results, SSE3
// lanes of the kernels in column_16s_engine.h (which says why body and tail
// columns use different formulas).
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "core/inline.h"
#include "core/simd_tier.h"
#include "filter/pipeline/column_16s_engine.h"
#include "filter/pipeline/column_avx2.h"
#include "filter/pipeline/column_kernels.h"

namespace kbr {
namespace {

struct Sse3Tier {};

// Four float lanes. Placing a 16-bit value in the upper half of a 32-bit
// lane gives x * 65536 without a shift; the body taps carry the
// compensating 2^-16. Both scalings are exact, so every body product equals
// x * (k * r) rounded once.
struct Sse3Lanes : pipeline::Lanes128<Sse3Tier> {
    using Narrow = Sse3Lanes;
    static constexpr int N = 4;

    KBR_LANE F narrow(F v) { return v; }
    KBR_LANE F scaled1(const int16_t* p) {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_setzero_si128(), v));
    }
    KBR_LANE void scaled2(const int16_t* p, F& lo, F& hi) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        lo = _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_setzero_si128(), v));
        hi = _mm_cvtepi32_ps(_mm_unpackhi_epi16(_mm_setzero_si128(), v));
    }
    KBR_LANE F loadRow(const float* p) { return loadPs(p); }
    KBR_LANE void storeRow(float* p, F v) { storePs(p, v); }

    // Eight int32 body values saturated to D.
    template <class D>
    KBR_LANE void store2(D* p, I a, I b) {
        const __m128i v16 = _mm_packs_epi32(a, b);
        if constexpr (sizeof(D) == 2) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v16);
        else _mm_storel_epi64(reinterpret_cast<__m128i*>(p), narrow8<D>(v16, v16));
    }
};


template <class D>
StatusCode column3(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* k,
                   int divisor, uint8_t* pBuffer) {
    return column16s::column3<Sse3Lanes>(ppSrc, pDst, dstStep, size, k, divisor, pBuffer);
}
template <class D>
StatusCode column5(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* k,
                   int divisor) {
    return column16s::column5<Sse3Lanes>(ppSrc, pDst, dstStep, size, k, divisor);
}
template <class D>
StatusCode columnN(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* k, int n,
                   int divisor) {
    return column16s::columnN<Sse3Lanes>(ppSrc, pDst, dstStep, size, k, n, divisor);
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
