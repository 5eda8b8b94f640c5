// The AVX2 twins of the accumulation kernels: the row loop of
// accumulate_engine.h on eight float lanes, 32 pixels a block, with the
// family's widening loads and mask lanes below. Each pixel goes through the
// same single-precision operations in the same order as on the SSE3 tier
// (no FMA), so the bits are the same.
#include <immintrin.h>

#include "core/inline.h"
#include "core/lanes256_avx2.h"
#include "statistics/accumulate_engine.h"
#include "statistics/accumulate_kernels.h"

namespace kbr::avx2 {
namespace {

struct AccLanes256 : Lanes256 {
    using Narrow = accum::AccLanes128<Avx2Tier>;
    static constexpr int kBlock = 32;
    static constexpr int kNoneSelected = -1;  // all 32 bits of movemask8

    // Zero-extending moves straight from memory: 8 bytes or 8 words.
    KBR_LANE F floats(const uint8_t* p) {
        return cvt(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    }
    KBR_LANE F floats(const uint16_t* p) {
        return cvt(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
    }
    KBR_LANE F floats(const float* p) { return loadU(p); }
    template <class S>
    KBR_LANE void floatsBlock(const S* p, F out[4]) {
        for (int j = 0; j < 4; ++j) out[j] = floats(p + 8 * j);
    }

    // 8u products as 16-bit integer products (255 x 255 fits), widened and
    // converted: the exact value the float product gives.
    KBR_LANE F products(const uint8_t* p, const uint8_t* q) {
        const __m128i a = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
        const __m128i b = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q)));
        return cvt(_mm256_cvtepu16_epi32(_mm_mullo_epi16(a, b)));
    }
    KBR_LANE void productsBlock(const uint8_t* p, const uint8_t* q, F out[4]) {
        for (int h = 0; h < 2; ++h) {
            const I a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * h)));
            const I b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * h)));
            const I m = mullo16(a, b);
            out[2 * h] = cvt(_mm256_cvtepu16_epi32(lo(m)));
            out[2 * h + 1] = cvt(_mm256_cvtepu16_epi32(hi(m)));
        }
    }
    // One instruction here: acc where zero is set, r elsewhere.
    KBR_LANE F keep(F zero, F acc, F r) { return blendF(zero, acc, r); }

    KBR_LANE F zeroLanes(const uint8_t* m) {
        const I v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m)));
        return castF(cmpeq32(v, zeroI()));
    }
    KBR_LANE I maskEq(const uint8_t* m) { return cmpeq8(loadU(static_cast<const void*>(m)), zeroI()); }
    // Each comparison byte sign-extended to its pixel's lane.
    KBR_LANE void zeroLanesBlock(I eq, F out[4]) {
        const __m128i l = lo(eq), h = hi(eq);
        out[0] = castF(_mm256_cvtepi8_epi32(l));
        out[1] = castF(_mm256_cvtepi8_epi32(_mm_unpackhi_epi64(l, l)));
        out[2] = castF(_mm256_cvtepi8_epi32(h));
        out[3] = castF(_mm256_cvtepi8_epi32(_mm_unpackhi_epi64(h, h)));
    }
};

}  // namespace

const AccumulateKernelSet accumulateKernels = accum::AccumulateTier<AccLanes256>::kSet;

}  // namespace kbr::avx2
