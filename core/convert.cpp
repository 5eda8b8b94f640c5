// Element type conversions.
//
// The float-to-8u and float-to-16u kernels are the hot ones (the gradient
// colour-to-grey conversion runs them over whole images): eight elements per
// step, no branch per element. Head and tail elements run through the very
// same block code on a zero-padded copy, so a result never depends on an
// element's position or on the pointers' alignment.
//
// MXCSR: a float-to-integer kernel may switch the rounding mode for its loop
// and raises the invalid flag on NaN and out-of-range elements. On return the
// caller finds its own word again (modes, masks, DAZ/FTZ, every sticky flag it
// had); flags the conversion raised stay set, except the invalid flag, which
// NaN and out-of-range elements raise as part of their defined conversion.
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/align.h"
#include "core/float_bits.h"
#include "core/platform.h"
#include "core/saturate.h"
#include "core/vector_math.h"

namespace kbr {
namespace {

// The conversion loops leave every raised flag but invalid behind.
class ConversionMxcsr : public MxcsrGuard {
public:
    // nearest: the loop needs round-to-nearest. When the caller runs another
    // mode it is switched for the loop, with DAZ off, so that no subnormal
    // input is lost.
    explicit ConversionMxcsr(bool nearest) : MxcsrGuard(KeptFlags{kMxcsrFlagsAll & ~kMxcsrFlagInvalid}) {
        if (nearest && (entry() & kMxcsrRoundMask) != kMxcsrRoundNearest)
            load(entry() & ~(kMxcsrRoundMask | kMxcsrDenormalsAreZero));
    }

    // The invalid flag is how the loop reports that it met a NaN (or an
    // out-of-range value); only then does a NaN repair pass pay off.
    static bool invalidSeen() { return (getMxcsr() & kMxcsrFlagInvalid) != 0; }
};

// The half-away-from-zero members add 0.5 and convert under the toward-zero
// mode, so that x + 0.5 rounds down; every flag the loop raises stays.
class TowardZeroMxcsr : public MxcsrGuard {
public:
    TowardZeroMxcsr() : MxcsrGuard(KeptFlags{kMxcsrFlagsAll}) {
        load((entry() & ~kMxcsrRoundMask) | kMxcsrRoundTowardZero);
    }
};

// Writes 0 where the source element is a NaN, four elements per test: the
// pass runs whenever a row held a NaN or a value beyond the integer range, so
// it should not cost a branch per element.
template <class Dst>
void zeroNans(const float* pSrc, Dst* pDst, int32_t len) {
    int32_t i = 0;
    for (; len - i >= 4; i += 4) {
        const __m128 v = _mm_loadu_ps(pSrc + i);
        const int nan = _mm_movemask_ps(_mm_cmpunord_ps(v, v));
        if (nan == 0) continue;
        for (int k = 0; k < 4; ++k)
            if (nan & (1 << k)) pDst[i + k] = 0;
    }
    for (; i < len; ++i)
        if (isNanBits(pSrc[i])) pDst[i] = 0;
}

// ---------------------------------------------------------------------------
// Hot kernels: float to 8u and 16u, eight elements per block.
// ---------------------------------------------------------------------------

enum class Rounding { Truncate, Nearest, HalfUp };

// Clamp against the destination range before the conversion. 8u takes the
// minimum with 255 (a NaN passes as 255 and is repaired later); 16u the
// maximum with 0 (a NaN becomes 0 right here).
struct To8u {
    using Dst = uint8_t;
    static constexpr bool kRepairNans = true;
    static __m128 clamp(__m128 v) { return _mm_min_ps(v, _mm_set1_ps(255.0f)); }
    static void store(Dst* d, __m128i lo, __m128i hi) {
        const __m128i w = _mm_packs_epi32(lo, hi);  // negatives (and the indefinite value) stay negative
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(w, w));
    }
};

struct To16u {
    using Dst = uint16_t;
    static constexpr bool kRepairNans = false;
    static __m128 clamp(__m128 v) { return _mm_max_ps(v, _mm_setzero_ps()); }
    static void store(Dst* d, __m128i lo, __m128i hi) {
        // Inputs are 0..2^31-1 or the indefinite 0x80000000 (values from
        // 2^31 up); biasing by -32768 turns an unsigned saturation to 0..65535
        // into the signed one SSE2 has, and sends 0x80000000 to the top.
        const __m128i bias = _mm_set1_epi32(32768);
        const __m128i w = _mm_packs_epi32(_mm_sub_epi32(lo, bias), _mm_sub_epi32(hi, bias));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_xor_si128(w, _mm_set1_epi16(int16_t(0x8000))));
    }
};

template <Rounding R>
inline __m128i toInt32(__m128 v) {
    if constexpr (R == Rounding::Nearest) return _mm_cvtps_epi32(v);
    else if constexpr (R == Rounding::Truncate) return _mm_cvttps_epi32(v);
    else return _mm_cvttps_epi32(_mm_add_ps(v, _mm_set1_ps(0.5f)));  // runs under toward-zero
}

template <class T, Rounding R, bool Scaled>
inline void convertBlock8(const float* s, typename T::Dst* d, __m128 scale) {
    __m128 a = _mm_loadu_ps(s), b = _mm_loadu_ps(s + 4);
    if constexpr (Scaled) {
        a = _mm_mul_ps(a, scale);
        b = _mm_mul_ps(b, scale);
    }
    T::store(d, toInt32<R>(T::clamp(a)), toInt32<R>(T::clamp(b)));
}

// A run of fewer than 8 elements through the block code.
template <class T, Rounding R, bool Scaled>
inline void convertPartial(const float* s, typename T::Dst* d, int32_t n, __m128 scale) {
    alignas(16) float in[8] = {};
    alignas(16) typename T::Dst out[16];
    std::memcpy(in, s, size_t(n) * sizeof(float));
    convertBlock8<T, R, Scaled>(in, out, scale);
    std::memcpy(d, out, size_t(n) * sizeof(typename T::Dst));
}

template <class T, Rounding R, bool Scaled>
void convertLoop(const float* pSrc, typename T::Dst* pDst, int32_t len, __m128 scale, const void* alignOn) {
    // Lead-in up to a 16-byte boundary of the chosen pointer, so the body's
    // accesses on that side are aligned.
    const size_t elemBytes = alignOn == pSrc ? sizeof(float) : sizeof(typename T::Dst);
    int32_t head = int32_t(headToAlign16(alignOn, elemBytes));
    if (head > len) head = len;
    if (head > 0) convertPartial<T, R, Scaled>(pSrc, pDst, head, scale);
    int32_t i = head;
    for (; len - i >= 8; i += 8) convertBlock8<T, R, Scaled>(pSrc + i, pDst + i, scale);
    if (i < len) convertPartial<T, R, Scaled>(pSrc + i, pDst + i, len - i, scale);
}

template <class T, Rounding R>
void convertHot(const float* pSrc, typename T::Dst* pDst, int32_t len, int32_t scaleFactor, const void* alignOn) {
    ConversionMxcsr state(R == Rounding::Nearest);
    if (scaleFactor == 0) {
        convertLoop<T, R, false>(pSrc, pDst, len, _mm_setzero_ps(), alignOn);
    } else {
        convertLoop<T, R, true>(pSrc, pDst, len, _mm_set1_ps(scaleFactorToFloat(scaleFactor)), alignOn);
    }
    if constexpr (T::kRepairNans) {
        if (ConversionMxcsr::invalidSeen()) zeroNans(pSrc, pDst, len);
    }
}

template <class T>
void convertRuleKernel(const float* pSrc, typename T::Dst* pDst, int32_t len, int32_t rule, int32_t sf,
                       const void* alignOn) {
    if (rule == 0) convertHot<T, Rounding::Truncate>(pSrc, pDst, len, sf, alignOn);
    else convertHot<T, Rounding::Nearest>(pSrc, pDst, len, sf, alignOn);
}

// The checked entry: rules 0 and 1 map onto the kernel, any other rule runs
// the half-away kernel under the toward-zero mode so that x + 0.5 rounds down
// (the largest float below 0.5 must give 0).
template <class Dst, class RuleKernel, class HalfAwayKernel>
StatusCode convertEntry(const float* pSrc, Dst* pDst, int32_t len, int32_t rule, int32_t sf, RuleKernel ruleKernel,
                        HalfAwayKernel halfAwayKernel) {
    if (pSrc == nullptr || pDst == nullptr) return StatusNullPointer;
    if (len <= 0) return StatusBadSize;
    if (rule == RoundTowardZero || rule == RoundToNearestEven) {
        ruleKernel(pSrc, pDst, len, rule, sf);
    } else {
        const TowardZeroMxcsr mxcsr;
        halfAwayKernel(pSrc, pDst, len, sf);
    }
    return StatusOk;
}

// ---------------------------------------------------------------------------
// The further float-to-integer members, one element at a time.
// ---------------------------------------------------------------------------

enum class Mode { Truncate, Current, HalfAway };

inline int64_t toInt64(float v, Mode m) {
    return m == Mode::Current ? _mm_cvtss_si64(_mm_set_ss(v)) : _mm_cvttss_si64(_mm_set_ss(v));
}
inline int64_t toInt64(double v, Mode m) {
    return m == Mode::Current ? _mm_cvtsd_si64(_mm_set_sd(v)) : _mm_cvttsd_si64(_mm_set_sd(v));
}

// NaN gives 0; everything else saturates to the destination range. Clamping
// to +-2^62 first keeps the 64-bit conversion exact where it matters and
// never changes a saturated result.
template <class Dst, class Src>
inline Dst convertOne(Src v, Mode m) {
    if (isNanBits(v)) return 0;
    constexpr Src lim = Src(0x1p62);
    v = v < lim ? v : lim;
    v = v > -lim ? v : -lim;
    if (m == Mode::HalfAway) v = v + std::copysign(Src(0.5), v);
    return saturate<Dst>(toInt64(v, m));
}

template <class Src, class Dst>
void convertScalar(const Src* pSrc, Dst* pDst, int32_t len, Mode m, int32_t sf) {
    const Src s = Src(scaleFactorToFloat(sf));
    for (int32_t i = 0; i < len; ++i) pDst[i] = convertOne<Dst>(sf == 0 ? pSrc[i] : pSrc[i] * s, m);
}

template <class Src, class Dst>
void convertRuleScalar(const Src* pSrc, Dst* pDst, int32_t len, int32_t rule, int32_t sf) {
    ConversionMxcsr state(rule != 0);
    convertScalar(pSrc, pDst, len, rule == 0 ? Mode::Truncate : Mode::Current, sf);
}

template <class Src, class Dst>
void convertHalfAwayScalar(const Src* pSrc, Dst* pDst, int32_t len, int32_t sf) {
    ConversionMxcsr state(false);
    convertScalar(pSrc, pDst, len, Mode::HalfAway, sf);
}

template <class Src>
void convertIntToFloat(const Src* pSrc, float* pDst, int32_t len) {
    for (int32_t i = 0; i < len; ++i) pDst[i] = float(pSrc[i]);
}

// ---------------------------------------------------------------------------
// Half precision.
// ---------------------------------------------------------------------------

// Rounds `value >> shift` (shift >= 1) to nearest even.
inline uint32_t shiftRoundEven(uint32_t value, int shift) {
    if (shift >= 32) return 0;  // below half of the smallest unit
    const uint32_t q = value >> shift;
    const uint32_t rem = value & ((1u << shift) - 1);
    const uint32_t half = 1u << (shift - 1);
    return q + ((rem > half || (rem == half && (q & 1))) ? 1 : 0);
}

uint16_t floatToHalf(float f, bool truncate) {
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000);
    const uint32_t mag = bits & 0x7FFFFFFF;
    if (mag > 0x7F800000) return sign | 0x7FFF;
    if (mag == 0x7F800000) return sign | 0x7C00;
    if (mag < 0x00800000) return sign;  // float subnormals are far below the half range
    const int e = int(mag >> 23) - 127;
    const uint32_t full = (mag & 0x7FFFFF) | 0x800000;
    uint32_t h;
    if (e >= -14) {
        if (e + 15 >= 31) return uint16_t(sign | (truncate ? 0x7BFF : 0x7C00));
        // Exponent and mantissa side by side, so a rounding carry walks into
        // the exponent by itself (and from the largest finite half to infinity).
        const uint32_t expField = uint32_t(e + 15) << 10;
        h = truncate ? expField | ((full >> 13) & 0x3FF) : expField + shiftRoundEven(full, 13) - 0x400;
    } else {
        const int shift = -(e + 1);  // units of 2^-24
        h = truncate ? (shift >= 32 ? 0 : full >> shift) : shiftRoundEven(full, shift);
    }
    return uint16_t(sign | h);
}

float halfToFloat(uint16_t h) {
    const uint32_t sign = uint32_t(h & 0x8000) << 16;
    const uint32_t e = (h >> 10) & 0x1F, m = h & 0x3FF;
    if (e == 31) return std::bit_cast<float>(sign | 0x7F800000 | (m << 13));
    if (e != 0) return std::bit_cast<float>(sign | ((e + 112) << 23) | (m << 13));
    const float sub = float(m) * 0x1p-24f;  // exact
    return sign ? -sub : sub;
}

}  // namespace

// ---------------------------------------------------------------------------

float scaleFactorToFloat(int32_t sf) {
    // 2^-sf built from its bits: the value a repeated halving or doubling
    // from 1.0 gives, including gradual underflow to 0.
    if (sf >= 150) return 0.0f;
    if (sf <= -128) return std::numeric_limits<float>::infinity();
    const int e = -sf;
    if (e >= -126) return std::bit_cast<float>(uint32_t(e + 127) << 23);
    return std::bit_cast<float>(1u << (e + 149));
}

StatusCode convert_32f16u_Sfs(const float* pSrc, uint16_t* pDst, int32_t len, int32_t rule, int32_t scaleFactor) {
    return convertEntry(pSrc, pDst, len, rule, scaleFactor, convertKernel_32f16u_Sfs, convertHalfAwayKernel_32f16u_Sfs);
}

StatusCode convert_32f8u_Sfs(const float* pSrc, uint8_t* pDst, int32_t len, int32_t rule, int32_t scaleFactor) {
    return convertEntry(pSrc, pDst, len, rule, scaleFactor, convertKernel_32f8u_Sfs, convertHalfAwayKernel_32f8u_Sfs);
}

void convertKernel_32f16u_Sfs(const float* pSrc, uint16_t* pDst, int32_t len, int32_t rule, int32_t scaleFactor) {
    convertRuleKernel<To16u>(pSrc, pDst, len, rule, scaleFactor, pDst);
}

void convertKernel_32f8u_Sfs(const float* pSrc, uint8_t* pDst, int32_t len, int32_t rule, int32_t scaleFactor) {
    convertRuleKernel<To8u>(pSrc, pDst, len, rule, scaleFactor, pSrc);
}

void convertHalfAwayKernel_32f16u_Sfs(const float* pSrc, uint16_t* pDst, int32_t len, int32_t scaleFactor) {
    convertHot<To16u, Rounding::HalfUp>(pSrc, pDst, len, scaleFactor, pSrc);
}

void convertHalfAwayKernel_32f8u_Sfs(const float* pSrc, uint8_t* pDst, int32_t len, int32_t scaleFactor) {
    convertHot<To8u, Rounding::HalfUp>(pSrc, pDst, len, scaleFactor, pSrc);
}

void convertKernel_32f8s_Sfs(const float* pSrc, int8_t* pDst, int32_t len, int32_t rule, int32_t scaleFactor) {
    convertRuleScalar(pSrc, pDst, len, rule, scaleFactor);
}
void convertKernel_32f16s_Sfs(const float* pSrc, int16_t* pDst, int32_t len, int32_t rule, int32_t scaleFactor) {
    convertRuleScalar(pSrc, pDst, len, rule, scaleFactor);
}
void convertKernel_32f32s_Sfs(const float* pSrc, int32_t* pDst, int32_t len, int32_t rule, int32_t scaleFactor) {
    convertRuleScalar(pSrc, pDst, len, rule, scaleFactor);
}
void convertKernel_64f32s_Sfs(const double* pSrc, int32_t* pDst, int32_t len, int32_t rule, int32_t scaleFactor) {
    convertRuleScalar(pSrc, pDst, len, rule, scaleFactor);
}

void convertHalfAwayKernel_32f8s_Sfs(const float* pSrc, int8_t* pDst, int32_t len, int32_t scaleFactor) {
    convertHalfAwayScalar(pSrc, pDst, len, scaleFactor);
}
void convertHalfAwayKernel_32f16s_Sfs(const float* pSrc, int16_t* pDst, int32_t len, int32_t scaleFactor) {
    convertHalfAwayScalar(pSrc, pDst, len, scaleFactor);
}
void convertHalfAwayKernel_32f32s_Sfs(const float* pSrc, int32_t* pDst, int32_t len, int32_t scaleFactor) {
    // The only half-away member that sets the toward-zero mode itself.
    const TowardZeroMxcsr mxcsr;
    convertHalfAwayScalar(pSrc, pDst, len, scaleFactor);
}
void convertHalfAwayKernel_64f32s_Sfs(const double* pSrc, int32_t* pDst, int32_t len, int32_t scaleFactor) {
    convertHalfAwayScalar(pSrc, pDst, len, scaleFactor);
}

void convertKernel_8s32f(const int8_t* pSrc, float* pDst, int32_t len) { convertIntToFloat(pSrc, pDst, len); }
void convertKernel_8u32f(const uint8_t* pSrc, float* pDst, int32_t len) { convertIntToFloat(pSrc, pDst, len); }
void convertKernel_16s32f(const int16_t* pSrc, float* pDst, int32_t len) { convertIntToFloat(pSrc, pDst, len); }
void convertKernel_16u32f(const uint16_t* pSrc, float* pDst, int32_t len) { convertIntToFloat(pSrc, pDst, len); }
void convertKernel_32s32f(const int32_t* pSrc, float* pDst, int32_t len) { convertIntToFloat(pSrc, pDst, len); }

void convertKernel_32s64f(const int32_t* pSrc, double* pDst, int32_t len) {
    for (int32_t i = 0; i < len; ++i) pDst[i] = double(pSrc[i]);
}

void convertKernel_16s16f(const int16_t* pSrc, uint16_t* pDst, int32_t len, int32_t rule) {
    for (int32_t i = 0; i < len; ++i) pDst[i] = floatToHalf(float(pSrc[i]), rule == 0);
}

void convertKernel_16f32f(const uint16_t* pSrc, float* pDst, int32_t len) {
    for (int32_t i = 0; i < len; ++i) pDst[i] = halfToFloat(pSrc[i]);
}

void convertKernel_32f16f(const float* pSrc, uint16_t* pDst, int32_t len, int32_t rule) {
    for (int32_t i = 0; i < len; ++i) pDst[i] = floatToHalf(pSrc[i], rule == 0);
}

void convertKernel_16f16s_Sfs(const uint16_t* pSrc, int16_t* pDst, int32_t len, int32_t rule, int32_t scaleFactor) {
    // Subnormal halves (and zero) convert with their exact value.
    const Mode m = rule == 0 ? Mode::Truncate : Mode::Current;
    const int shift = scaleFactor < -200 ? 200 : scaleFactor > 200 ? -200 : -scaleFactor;
    for (int32_t i = 0; i < len; ++i) {
        const uint16_t h = pSrc[i];
        const bool negative = (h & 0x8000) != 0;
        if ((h & 0x7FFF) > 0x7C00) {
            pDst[i] = 0;
        } else if ((h & 0x7FFF) == 0x7C00) {
            pDst[i] = negative ? int16_t(-32768) : int16_t(32767);
        } else if (scaleFactor > 16) {
            pDst[i] = 0;  // the largest half, 65504, scaled by 2^-17 is below one half
        } else {
            double v = std::ldexp(double(halfToFloat(h)), shift);
            v = v > 65536.0 ? 65536.0 : v < -65536.0 ? -65536.0 : v;
            pDst[i] = saturate<int16_t>(toInt64(v, m));
        }
    }
}

void convertKernel_64s32s_Sfs(const int64_t* pSrc, int32_t* pDst, int32_t len, int32_t scaleFactor) {
    // 128-bit intermediate: adding the rounding half cannot overflow.
    const int sf = scaleFactor < 0 ? 0 : scaleFactor > 100 ? 100 : scaleFactor;
    for (int32_t i = 0; i < len; ++i) {
        __int128 x = pSrc[i];
        if (sf > 0) {
            const __int128 half = __int128(1) << (sf - 1);
            x = (x + (x >= 0 ? half : half - 1)) >> sf;
        }
        pDst[i] = x > INT32_MAX ? INT32_MAX : x < INT32_MIN ? INT32_MIN : int32_t(x);
    }
}

}  // namespace kbr
