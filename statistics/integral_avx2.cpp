// The AVX2 twins of the 8u integral tables: integral_engine.h on eight int32
// or float lanes (four double lanes), then the 128-bit form of the tier for
// what is left of a row, then single entries.
//
// Every entry gets the SSE3 kernels' bits: upright prefixes are exact
// integers whichever lanes gather them, and each float or double entry is
// the same single operation on them (entry above + prefix); tilted entries
// take the same double operations in the same order, four lanes at a time.
#include "statistics/integral_avx2.h"

#include <immintrin.h>

#include <cstdint>

#include "core/inline.h"
#include "core/lanes256_avx2.h"
#include "statistics/integral_engine.h"

namespace kbr::avx2 {
namespace {

struct IntegralLanes256 : Lanes256 {
    using Narrow = integral::IntegralLanes128<Avx2Tier>;
    using D = __m256d;
    static constexpr int DN = 4;       // double lanes
    static constexpr int kBlock = 16;  // pixels of an upright block: 2 N

    // Sixteen pixels: their prefix from the block's start and the pixels,
    // pixels 0-7 in the first registers, 8-15 in the second.
    struct Block {
        I r0, r1, p0, p1;
    };
    KBR_LANE Block block(const uint8_t* s) {
        const I p16 = _mm256_cvtepu8_epi16(Narrow::loadU(s));
        // The prefix within each half (at most 8 x 255), widened; the first
        // half's total then joins the second.
        I r16 = add16(p16, bytesLeft<2>(p16));
        r16 = add16(r16, bytesLeft<4>(r16));
        r16 = add16(r16, bytesLeft<8>(r16));
        const I r0 = _mm256_cvtepu16_epi32(lo(r16));
        const I r1 = add32(_mm256_cvtepu16_epi32(hi(r16)), last(r0));
        return {r0, r1, _mm256_cvtepu16_epi32(lo(p16)), _mm256_cvtepu16_epi32(hi(p16))};
    }
    // Inclusive prefix over the eight int32 lanes (wrapping).
    KBR_LANE I prefix(I v) {
        v = add32(v, bytesLeft<4>(v));
        v = add32(v, bytesLeft<8>(v));
        const I t = _mm256_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3));
        return add32(v, _mm256_permute2x128_si256(t, t, 0x08));
    }
    KBR_LANE I last(I v) { return _mm256_permutevar8x32_epi32(v, _mm256_set1_epi32(7)); }
    KBR_LANE int32_t first(I v) { return _mm_cvtsi128_si32(lo(v)); }
    // Eight pixels as int32 lanes, from any address.
    KBR_LANE I pixels(const uint8_t* p) { return _mm256_cvtepu8_epi32(Narrow::loadLow64(p)); }

    // -- double lanes -------------------------------------------------------
    KBR_LANE D set1D(double v) { return _mm256_set1_pd(v); }
    KBR_LANE D loadD(const double* p) { return _mm256_loadu_pd(p); }
    KBR_LANE void storeD(double* p, D v) { _mm256_storeu_pd(p, v); }
    KBR_LANE D addD(D a, D b) { return _mm256_add_pd(a, b); }
    KBR_LANE D subD(D a, D b) { return _mm256_sub_pd(a, b); }
    KBR_LANE double firstD(D v) { return _mm_cvtsd_f64(_mm256_castpd256_pd128(v)); }
    KBR_LANE D lastD(D v) { return _mm256_permute4x64_pd(v, _MM_SHUFFLE(3, 3, 3, 3)); }
    template <int H>
    KBR_LANE D toD(I v) {
        return _mm256_cvtepi32_pd(H == 0 ? lo(v) : hi(v));
    }
    template <int H>
    KBR_LANE D toD(F v) {
        return _mm256_cvtps_pd(H == 0 ? lo(v) : hi(v));
    }
    KBR_LANE F toF(D lo4, D hi4) {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(lo4)), _mm256_cvtpd_ps(hi4), 1);
    }
};

}  // namespace

const integral::IntegralKernelSet integralKernels = integral::IntegralTier<IntegralLanes256>::kSet;

}  // namespace kbr::avx2
