// AVX2 twin of the unsigned 16-bit column stage: column_16u_engine.h sixteen
// columns a step, then eight, then single columns; every column takes the
// one value the SSE3 stage gives it. The per-lane unpacks keep columns 0-3
// and 8-11 in one vector, 4-7 and 12-15 in the other, and the per-lane pack
// puts them back in order.
#include <immintrin.h>

#include <cstdint>

#include "filter/pipeline/column_16u_engine.h"
#include "filter/pipeline/column_avx2.h"
#include "filter/pipeline/column_common_avx2.h"

namespace kbr::avx2 {
namespace {

#define KBR_LANE [[gnu::always_inline]] static

struct Tier {};

// Eight columns, VEX-encoded, taps from the sixteen-column table.
struct Lanes8 : pipeline::Lanes128<Tier> {
    static constexpr int C = 8;
    KBR_LANE I tap(__m256i t) { return _mm256_castsi256_si128(t); }
};

struct Lanes16 {
    using I = __m256i;
    using F = __m256;
    using Narrow = Lanes8;
    static constexpr int C = 16;

    KBR_LANE int32_t trunc(float v) { return _mm_cvttss_si32(_mm_set_ss(v)); }
    KBR_LANE I tap(I t) { return t; }
    KBR_LANE I zero() { return _mm256_setzero_si256(); }
    KBR_LANE I set1i16(int16_t v) { return _mm256_set1_epi16(v); }
    KBR_LANE I set1i32(int32_t v) { return _mm256_set1_epi32(v); }
    KBR_LANE I loadU(const uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    KBR_LANE void storeU(uint16_t* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    KBR_LANE I mullo16(I a, I b) { return _mm256_mullo_epi16(a, b); }
    KBR_LANE I mulhiU16(I a, I b) { return _mm256_mulhi_epu16(a, b); }
    KBR_LANE I add32(I a, I b) { return _mm256_add_epi32(a, b); }
    KBR_LANE I sub32(I a, I b) { return _mm256_sub_epi32(a, b); }
    KBR_LANE I unpacklo16(I a, I b) { return _mm256_unpacklo_epi16(a, b); }
    KBR_LANE I unpackhi16(I a, I b) { return _mm256_unpackhi_epi16(a, b); }
    KBR_LANE I packs32(I a, I b) { return _mm256_packs_epi32(a, b); }
    KBR_LANE I xorSi(I a, I b) { return _mm256_xor_si256(a, b); }
    KBR_LANE F set1(float v) { return _mm256_set1_ps(v); }
    KBR_LANE F cvt(I v) { return _mm256_cvtepi32_ps(v); }
    KBR_LANE I cvtt(F v) { return _mm256_cvttps_epi32(v); }
    KBR_LANE F add(F a, F b) { return _mm256_add_ps(a, b); }
    KBR_LANE F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    KBR_LANE F min(F a, F b) { return _mm256_min_ps(a, b); }
    KBR_LANE F max(F a, F b) { return _mm256_max_ps(a, b); }
};

#undef KBR_LANE

template <int K>
StatusCode columnVector(const uint16_t* const* ppSrc, uint16_t* pDst, int dstStep, ImageSize size,
                        const uint16_t* pKernel, int kernelSize, int divisor) {
    return column16u::columnVector<Lanes16, K>(ppSrc, pDst, dstStep, size, pKernel, kernelSize, divisor);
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
    return column::withTaps(kernelSize, [&](auto K) {
        return columnVector<decltype(K)::value>(ppSrc, pDst, dstStep, size, pKernel, kernelSize, divisor);
    });
}

}  // namespace kbr::avx2
