// Magnitudes sqrt(a^2 + b^2).
//
// The float and the 16-bit kernels are the hot ones (gradient magnitude rows):
// eight elements per block. Head and tail elements go through the same block
// code on zero-padded copies, so a result never depends on its position.
// Every block reads all its sources before it stores, so the destination may
// be either source array.
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "core/align.h"
#include "core/platform.h"
#include "core/vector_math.h"
#include "core/vector_select.h"

namespace kbr {
namespace {

constexpr float kSmallestNormal = std::numeric_limits<float>::min();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Runs `block(a, b, d)` over whole blocks of 8, and over the head (until
// `alignOn` reaches a 16-byte boundary) and the tail through padded copies.
template <class Src, class Dst, class Block>
void forEachBlock8(const Src* a, const Src* b, Dst* d, int32_t len, const void* alignOn, size_t alignElemBytes,
                   Block block) {
    auto partial = [&](int32_t at, int32_t n) {
        alignas(16) Src ta[8] = {}, tb[8] = {};
        alignas(16) Dst td[8];
        std::memcpy(ta, a + at, size_t(n) * sizeof(Src));
        std::memcpy(tb, b + at, size_t(n) * sizeof(Src));
        block(ta, tb, td);
        std::memcpy(d + at, td, size_t(n) * sizeof(Dst));
    };
    int32_t i = int32_t(headToAlign16(alignOn, alignElemBytes));
    if (i > len) i = len;
    if (i > 0) partial(0, i);
    for (; len - i >= 8; i += 8) block(a + i, b + i, d + i);
    if (i < len) partial(i, len - i);
}

// --- float ------------------------------------------------------------------

// One Newton step on the estimate r of 1/sqrt(s): t = s r, u = r t,
// v = (3 - u) c, result t v (c = 0.5 for the plain root).
inline __m128 refinedSqrt(__m128 s, __m128 c) {
    const __m128 r = _mm_rsqrt_ps(s);
    const __m128 t = _mm_mul_ps(s, r);
    const __m128 u = _mm_mul_ps(r, t);
    return _mm_mul_ps(t, _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(3.0f), u), c));
}

inline __m128 magnitude4(__m128 a, __m128 b) {
    const __m128 s = _mm_add_ps(_mm_mul_ps(a, a), _mm_mul_ps(b, b));
    // The estimate runs on the sum limited to the normal range: a zero or
    // infinite sum would make it multiply 0 by infinity and raise the invalid
    // flag (zero vectors are common, and the tail pads with zeros). Those
    // lanes take the exact root below, so their estimate is never used.
    const __m128 inRange =
        _mm_min_ps(_mm_max_ps(s, _mm_set1_ps(kSmallestNormal)), _mm_set1_ps(std::numeric_limits<float>::max()));
    const __m128 y = refinedSqrt(inRange, _mm_set1_ps(0.5f));
    // Zero and subnormal sums take the exact root; so do infinite and NaN
    // sums, where the estimate would turn infinity into NaN.
    const __m128 special =
        _mm_or_ps(_mm_cmplt_ps(s, _mm_set1_ps(kSmallestNormal)), _mm_cmpnlt_ps(s, _mm_set1_ps(kInfinity)));
    if (_mm_movemask_ps(special) == 0) return y;
    return simd::blend(special, _mm_sqrt_ps(s), y);
}

inline float magnitudeScalarEstimate(float s) {
    const float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(s)));
    const float t = s * r;
    const float u = r * t;
    return t * ((3.0f - u) * 0.5f);
}

// --- 16-bit -----------------------------------------------------------------

inline __m128i unsignedGreater(__m128i a, __m128i b) {
    const __m128i bias = _mm_set1_epi32(int32_t(0x80000000u));
    return _mm_cmpgt_epi32(_mm_xor_si128(a, bias), _mm_xor_si128(b, bias));
}

// Eight exact results from the eight sums s0 (elements 0-3) and s1 (4-7),
// each a^2 + b^2 as a 32-bit pattern (2^31 reads as 0x80000000).
//
// The float estimate y of x = sqrt(s) 2^-sf gives m = trunc(y), which is the
// nearest integer to x or one less; the result is m + 1 exactly when
// x > m + 1/2 (a tie, possible for sf > 0 only, goes to even m), decided in
// integers: with p = 2m + 1,
//   sf > 0:  s + (m & 1) > (p 2^(sf-1))^2
//   sf <= 0: 4 s 4^-sf > p^2, always true once 4 s 4^-sf leaves 32 bits
//            (x is then at least 32768).
// m is limited to 32767 first, so p and p 2^(sf-1) fit in 16 unsigned bits.
struct Magnitude16Params {
    __m128 c;                // 2^-(sf+1)
    int32_t sf;
    __m128i leftShift;       // sf <= 0: 2 - 2 sf
    __m128i overflowAt;      // sf <= 0: 2^(30 + 2 sf)
    __m128i kShift;          // sf > 0: sf - 1
};

inline __m128 sumToFloat(__m128i s) {
    // 0x80000000 converts to -2^31; its magnitude is the sum. A zero sum is
    // raised to 1 to keep the estimate finite; its result is masked to 0.
    const __m128 f = _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_cvtepi32_ps(s));
    return _mm_max_ps(f, _mm_set1_ps(1.0f));
}

template <bool PositiveSf>
inline __m128i magnitude16Block(__m128i s0, __m128i s1, const Magnitude16Params& p) {
    const __m128i m0 = _mm_cvttps_epi32(refinedSqrt(sumToFloat(s0), p.c));
    const __m128i m1 = _mm_cvttps_epi32(refinedSqrt(sumToFloat(s1), p.c));
    const __m128i m = _mm_packs_epi32(m0, m1);  // m >= 0: limited to 32767
    const __m128i one16 = _mm_set1_epi16(1);
    __m128i k = _mm_add_epi16(_mm_add_epi16(m, m), one16);  // 2m + 1
    if constexpr (PositiveSf) k = _mm_sll_epi16(k, p.kShift);
    const __m128i kkLo = _mm_mullo_epi16(k, k), kkHi = _mm_mulhi_epu16(k, k);
    const __m128i kk0 = _mm_unpacklo_epi16(kkLo, kkHi), kk1 = _mm_unpackhi_epi16(kkLo, kkHi);
    __m128i c0, c1;
    if constexpr (PositiveSf) {
        const __m128i odd = _mm_and_si128(m, one16);
        const __m128i zero = _mm_setzero_si128();
        c0 = unsignedGreater(_mm_add_epi32(s0, _mm_unpacklo_epi16(odd, zero)), kk0);
        c1 = unsignedGreater(_mm_add_epi32(s1, _mm_unpackhi_epi16(odd, zero)), kk1);
    } else {
        const __m128i limit = _mm_sub_epi32(p.overflowAt, _mm_set1_epi32(1));
        c0 = _mm_or_si128(unsignedGreater(s0, limit), unsignedGreater(_mm_sll_epi32(s0, p.leftShift), kk0));
        c1 = _mm_or_si128(unsignedGreater(s1, limit), unsignedGreater(_mm_sll_epi32(s1, p.leftShift), kk1));
    }
    const __m128i up = _mm_and_si128(_mm_packs_epi32(c0, c1), one16);
    const __m128i result = _mm_adds_epi16(m, up);  // 32767 + 1 stays 32767
    const __m128i zero = _mm_setzero_si128();
    const __m128i isZero = _mm_packs_epi32(_mm_cmpeq_epi32(s0, zero), _mm_cmpeq_epi32(s1, zero));
    return _mm_andnot_si128(isZero, result);
}

Magnitude16Params magnitude16Params(int32_t sf) {
    Magnitude16Params p;
    p.c = _mm_set1_ps(scaleFactorToFloat(sf + 1));
    p.sf = sf;
    p.leftShift = _mm_cvtsi32_si128(sf > 0 ? 0 : 2 - 2 * sf);
    p.overflowAt = _mm_set1_epi32(sf > 0 ? 0 : int32_t(1u << (30 + 2 * sf)));
    p.kShift = _mm_cvtsi32_si128(sf > 0 ? sf - 1 : 0);
    return p;
}

inline uint32_t sumOfSquares(int32_t a, int32_t b) { return uint32_t(a * a) + uint32_t(b * b); }

}  // namespace

// ---------------------------------------------------------------------------

void magnitudeKernel_32f(const float* srcRe, const float* srcIm, float* dst, int32_t len) {
    forEachBlock8(srcRe, srcIm, dst, len, dst, sizeof(float), [](const float* a, const float* b, float* d) {
        const __m128 r0 = magnitude4(_mm_loadu_ps(a), _mm_loadu_ps(b));
        const __m128 r1 = magnitude4(_mm_loadu_ps(a + 4), _mm_loadu_ps(b + 4));
        _mm_storeu_ps(d, r0);
        _mm_storeu_ps(d + 4, r1);
    });
}

void magnitudeKernel_16s_Sfs(const int16_t* srcRe, const int16_t* srcIm, int16_t* dst, int32_t len,
                             int32_t scaleFactor) {
    const Magnitude16Params p = magnitude16Params(scaleFactor);
    auto run = [&](auto positiveSf) {
        forEachBlock8(srcRe, srcIm, dst, len, srcRe, sizeof(int16_t), [&p](const int16_t* a, const int16_t* b, int16_t* d) {
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
            const __m128i lo = _mm_unpacklo_epi16(va, vb), hi = _mm_unpackhi_epi16(va, vb);
            const __m128i r =
                magnitude16Block<decltype(positiveSf)::value>(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi), p);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), r);
        });
    };
    if (scaleFactor > 0) run(std::true_type{});
    else run(std::false_type{});
}

void magnitudeCore_16s_Sfs(const int16_t* srcRe, const int16_t* srcIm, int16_t* dst, int32_t len,
                           int32_t scaleFactor) {
    if (scaleFactor >= -14 && scaleFactor <= 15) {
        magnitudeKernel_16s_Sfs(srcRe, srcIm, dst, len, scaleFactor);
    } else if (scaleFactor <= -15) {
        // Any non-zero magnitude is at least 1, and 2^15 is above the range.
        for (int32_t i = 0; i < len; ++i) dst[i] = (srcRe[i] | srcIm[i]) != 0 ? 32767 : 0;
    } else if (scaleFactor == 16) {
        // Rounds to 1 exactly above 2^30 (the tie 0.5 goes to 0).
        for (int32_t i = 0; i < len; ++i) dst[i] = sumOfSquares(srcRe[i], srcIm[i]) > (1u << 30) ? 1 : 0;
    } else {
        // The largest magnitude, about 46341, is below half of 2^17.
        std::memset(dst, 0, size_t(len) * sizeof(int16_t));
    }
}

StatusCode magnitude_32f(const float* srcRe, const float* srcIm, float* dst, int32_t len) {
    if (srcRe == nullptr || srcIm == nullptr || dst == nullptr) return StatusNullPointer;
    if (len <= 0) return StatusBadSize;
    magnitudeKernel_32f(srcRe, srcIm, dst, len);
    return StatusOk;
}

StatusCode magnitude_16s_Sfs(const int16_t* srcRe, const int16_t* srcIm, int16_t* dst, int32_t len,
                             int32_t scaleFactor) {
    if (srcRe == nullptr || srcIm == nullptr || dst == nullptr) return StatusNullPointer;
    if (len <= 0) return StatusBadSize;
    magnitudeCore_16s_Sfs(srcRe, srcIm, dst, len, scaleFactor);
    return StatusOk;
}

// ---------------------------------------------------------------------------
// Further members.
// ---------------------------------------------------------------------------

void magnitudeKernel_64f(const double* srcRe, const double* srcIm, double* dst, int32_t len) {
    for (int32_t i = 0; i < len; ++i) dst[i] = std::sqrt(srcRe[i] * srcRe[i] + srcIm[i] * srcIm[i]);
}

void magnitudeInterleaved_32f(const float* src, float* dst, int32_t len) {
    auto sum = [src](ptrdiff_t i) { return src[2 * i] * src[2 * i] + src[2 * i + 1] * src[2 * i + 1]; };
    // An infinite sum gives +infinity (the estimate alone would give NaN).
    auto estimate = [](float s) { return s == kInfinity ? s : magnitudeScalarEstimate(s); };
    auto single = [&](ptrdiff_t i) {
        const float s = sum(i);
        dst[i] = (s < kSmallestNormal || s != s) ? std::sqrt(s) : estimate(s);
    };
    ptrdiff_t i = ptrdiff_t(headToAlign16(dst));
    if (i > len) i = len;
    for (ptrdiff_t k = 0; k < i; ++k) single(k);
    for (; len - i >= 8; i += 8) {
        // A group with any sum at most 2^-126, or NaN, takes the exact root
        // throughout.
        float s[8];
        bool exact = false;
        for (int k = 0; k < 8; ++k) {
            s[k] = sum(i + k);
            exact |= !(s[k] > kSmallestNormal);
        }
        for (int k = 0; k < 8; ++k) dst[i + k] = exact ? std::sqrt(s[k]) : estimate(s[k]);
    }
    for (; i < len; ++i) single(i);
}

void magnitudeInterleaved_16s32f(const int16_t* src, float* dst, int32_t len) {
    for (ptrdiff_t i = 0; i < len; ++i) {
        const uint32_t s = sumOfSquares(src[2 * i], src[2 * i + 1]);
        dst[i] = s == 0 ? 0.0f : magnitudeScalarEstimate(float(s));
    }
}

void magnitudeInterleaved_16s_Sfs(const int16_t* src, int16_t* dst, int32_t len, int32_t scaleFactor) {
    for (ptrdiff_t i = 0; i < len; ++i)
        dst[i] = int16_t(detail::roundedScaledSqrt(sumOfSquares(src[2 * i], src[2 * i + 1]), scaleFactor, 32767));
}

void magnitudeInterleaved_32s_Sfs(const int32_t* src, int32_t* dst, int32_t len, int32_t scaleFactor) {
    const int32_t sf = scaleFactor < -1023 ? -1023 : scaleFactor > 1022 ? 1022 : scaleFactor;
    const double scale = std::bit_cast<double>(uint64_t(1023 - sf) << 52);
    // To nearest for the loop; the caller's word comes back with the flags
    // the loop raised (inexact).
    const MxcsrGuard mxcsr(KeptFlags{kMxcsrFlagsAll});
    if ((mxcsr.entry() & kMxcsrRoundMask) != kMxcsrRoundNearest) mxcsr.load(mxcsr.entry() & ~kMxcsrRoundMask);
    for (ptrdiff_t i = 0; i < len; ++i) {
        const double a = src[2 * i], b = src[2 * i + 1];
        double v = std::sqrt(a * a + b * b) * scale;
        v = v < 2147483647.0 ? v : 2147483647.0;
        dst[i] = _mm_cvtsd_si32(_mm_set_sd(v));
    }
}

}  // namespace kbr
