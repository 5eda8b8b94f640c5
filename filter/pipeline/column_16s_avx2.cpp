// AVX2 twins of the column kernels over 16s rows: the kernels of
// column_16s_engine.h on eight float lanes, with four-lane steps where the
// SSE3 body ends on a multiple of four. Body values leave the vectors
// through the same chain of saturating packs; the 256-bit packs work per
// 128-bit lane, so a permute restores the column order.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "core/inline.h"
#include "filter/pipeline/column_16s_engine.h"
#include "filter/pipeline/column_avx2.h"
#include "filter/pipeline/lanes256_avx2.h"

namespace kbr::avx2 {
namespace {

struct Tier {};

// Four lanes, VEX-encoded: the steps of four columns. x * 65536 is made by
// widening and shifting.
struct Lanes4 : pipeline::Lanes128<Tier> {
    using Narrow = Lanes4;
    static constexpr int N = 4;

    KBR_LANE F narrow(F v) { return v; }
    KBR_LANE F scaled1(const int16_t* p) {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return _mm_cvtepi32_ps(_mm_slli_epi32(_mm_cvtepi16_epi32(v), 16));
    }
    KBR_LANE F loadRow(const float* p) { return _mm_loadu_ps(p); }
    KBR_LANE void storeRow(float* p, F v) { _mm_storeu_ps(p, v); }
};

struct Lanes8 : Lanes256 {
    using Narrow = Lanes4;
    static constexpr int N = 8;

    KBR_LANE __m128 narrow(F v) { return _mm256_castps256_ps128(v); }
    KBR_LANE F scaled1(const int16_t* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return _mm256_cvtepi32_ps(_mm256_slli_epi32(_mm256_cvtepi16_epi32(v), 16));
    }
    KBR_LANE void scaled2(const int16_t* p, F& lo, F& hi) {
        lo = scaled1(p);
        hi = scaled1(p + 8);
    }
    KBR_LANE F loadRow(const float* p) { return _mm256_loadu_ps(p); }
    KBR_LANE void storeRow(float* p, F v) { _mm256_storeu_ps(p, v); }

    // Sixteen int32 body values (columns 0-7 in a, 8-15 in b) saturated to D.
    template <class D>
    KBR_LANE void store2(D* p, I a, I b) {
        const __m256i v16 = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
        if constexpr (sizeof(D) == 2) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v16);
        } else {
            const __m128i v8 = Lanes4::narrow8<D>(_mm256_castsi256_si128(v16), _mm256_extracti128_si256(v16, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v8);
        }
    }
    // Eight int32 body values saturated to D.
    template <class D>
    KBR_LANE void store1(D* p, I a) {
        const __m128i v16 = _mm_packs_epi32(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
        if constexpr (sizeof(D) == 2) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v16);
        else _mm_storel_epi64(reinterpret_cast<__m128i*>(p), Lanes4::narrow8<D>(v16, v16));
    }
};


}  // namespace

// The three length classes of one destination type, every name written out.
#define KBR_COLUMN_16S_AVX2(KERNEL3, KERNEL5, KERNELN, D)                                                        \
    StatusCode KERNEL3(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* pKernel, \
                       int divisor, uint8_t* pBuffer) {                                                         \
        return column16s::column3<Lanes8>(ppSrc, pDst, dstStep, size, pKernel, divisor, pBuffer);               \
    }                                                                                                           \
    StatusCode KERNEL5(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* pKernel, \
                       int divisor, uint8_t*) {                                                                 \
        return column16s::column5<Lanes8>(ppSrc, pDst, dstStep, size, pKernel, divisor);                        \
    }                                                                                                           \
    StatusCode KERNELN(const int16_t* const* ppSrc, D* pDst, int dstStep, ImageSize size, const int16_t* pKernel, \
                       int kernelSize, int divisor, uint8_t*) {                                                 \
        return column16s::columnN<Lanes8>(ppSrc, pDst, dstStep, size, pKernel, kernelSize, divisor);            \
    }

KBR_COLUMN_16S_AVX2(columnKernel3_16s8s, columnKernel5_16s8s, columnKernelN_16s8s, int8_t)
KBR_COLUMN_16S_AVX2(columnKernel3_16s8u, columnKernel5_16s8u, columnKernelN_16s8u, uint8_t)
KBR_COLUMN_16S_AVX2(columnKernel3_16s, columnKernel5_16s, columnKernelN_16s, int16_t)

#undef KBR_COLUMN_16S_AVX2

}  // namespace kbr::avx2
