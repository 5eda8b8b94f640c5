// Square roots.
//
// The float kernel is the hot one (gradient norms, the Euclidean distance
// transform): blocks of 16 take the reciprocal-square-root estimate with one
// Newton step, and only a block that holds a zero, negative, infinite, NaN or
// subnormal element pays for the exact instruction, on all its 16 elements.
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/align.h"
#include "core/platform.h"
#include "core/vector_math.h"

namespace kbr {
namespace {

// Denormal, overflow, underflow and inexact: flags the square roots may
// raise and leave raised. Invalid (negative elements) is part of the defined
// result and is not left behind.
constexpr uint32_t kKeptFlags = kMxcsrFlagDenormal | kMxcsrFlagOverflow | kMxcsrFlagUnderflow | kMxcsrFlagPrecision;

// Every exception masked for the loop (a negative element must not trap).
class SqrtMxcsr : public MxcsrGuard {
public:
    SqrtMxcsr() : MxcsrGuard(KeptFlags{kKeptFlags}) {
        if ((entry() & kMxcsrMaskAll) != kMxcsrMaskAll) load((entry() | kMxcsrMaskAll) & ~0x1Fu);
    }
};

// Correctly rounded roots of 1 to 4 elements; returns the negative-lane bits.
inline int exactSqrt4(const float* s, float* d, int n) {
    alignas(16) float in[4] = {}, out[4];
    std::memcpy(in, s, size_t(n) * 4);
    const __m128 x = _mm_load_ps(in);
    _mm_store_ps(out, _mm_sqrt_ps(x));
    std::memcpy(d, out, size_t(n) * 4);
    return _mm_movemask_ps(_mm_cmplt_ps(x, _mm_setzero_ps())) & ((1 << n) - 1);
}

// One estimate-based root per lane; `bad` collects lanes whose -0.5 * a is
// infinite or NaN (zero, negative, infinite, NaN and subnormal inputs).
inline __m128 estimateSqrt(__m128 x, __m128& bad) {
    const __m128 r = _mm_rsqrt_ps(x);
    const __m128 a = _mm_mul_ps(x, r);
    const __m128 h = _mm_mul_ps(a, _mm_set1_ps(-0.5f));
    const __m128 absH = _mm_and_ps(h, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    bad = _mm_or_ps(bad, _mm_cmpnlt_ps(absH, _mm_set1_ps(std::numeric_limits<float>::infinity())));
    return _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(a, r), _mm_set1_ps(3.0f)), h);
}

// --- Exact integer square roots --------------------------------------------

// Sign of x^2 - (p/2)^2 where x = sqrt(s) * 2^-sf, for -31 <= sf <= 39.
inline int compareHalfUnits(uint64_t s, int32_t sf, uint64_t p) {
    unsigned __int128 a = (unsigned __int128)s << 2, b = (unsigned __int128)p * p;
    if (sf >= 0) b <<= 2 * sf;
    else a <<= -2 * sf;
    return a < b ? -1 : a > b ? 1 : 0;
}

inline double roundHalfEven(double v) {
    const double r = std::floor(v), d = v - r;
    if (d > 0.5 || (d == 0.5 && std::fmod(r, 2.0) != 0.0)) return r + 1.0;
    return r;
}

template <class T>
inline T saturateRound(double v) {
    constexpr double lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
    if (!(v == v)) return 0;
    v = v < lo ? lo : v > hi ? hi : v;
    return T(roundHalfEven(v));
}

// Principal complex square root of (re, im) scaled by 2^-sf (the halves and
// 4^-sf folded into the radicands), in double precision.
inline void complexSqrtScaled(double re, double im, int32_t sf, double& outRe, double& outIm) {
    const int e = sf > 600 ? -1200 : sf < -600 ? 1200 : -2 * sf;
    const double m = std::sqrt(re * re + im * im);
    outRe = std::sqrt(std::ldexp((m + re) * 0.5, e));
    outIm = std::copysign(std::sqrt(std::ldexp((m - re) * 0.5, e)), im);
}

inline float newtonRsqrt(float x) {
    const float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
    return r * (1.5f - 0.5f * x * r * r);
}

}  // namespace

namespace detail {

uint32_t roundedScaledSqrt(uint64_t s, int32_t sf, uint32_t maxValue) {
    if (s == 0) return 0;
    if (sf <= -31) return maxValue;  // 2^31 and more for any non-zero s
    if (sf >= 40) return 0;          // sqrt(2^33) * 2^-40 is far below one half
    const double y = std::sqrt(double(s)) * std::ldexp(1.0, -sf);
    if (y >= double(maxValue) + 2.0) return maxValue;
    uint64_t m = uint64_t(y);
    // y is within a few units of 2^-52 of x: settle the floor exactly, then
    // the rounding against m + 1/2 (a tie goes to the even neighbour).
    while (m > 0 && compareHalfUnits(s, sf, 2 * m) < 0) --m;
    while (compareHalfUnits(s, sf, 2 * m + 2) >= 0) ++m;
    const int c = compareHalfUnits(s, sf, 2 * m + 1);
    if (c > 0 || (c == 0 && (m & 1))) ++m;
    return m > maxValue ? maxValue : uint32_t(m);
}

}  // namespace detail

// ---------------------------------------------------------------------------

int32_t sqrtKernel_32f(const float* pSrc, float* pDst, int32_t len) {
    SqrtMxcsr state;
    int negative = 0;
    int32_t i = int32_t(headToAlign16(pDst));
    if (i > len) i = len;
    for (int32_t k = 0; k < i; k += 4) negative |= exactSqrt4(pSrc + k, pDst + k, i - k < 4 ? i - k : 4);

    for (; len - i >= 16; i += 16) {
        const float* s = pSrc + i;
        prefetchT0(s + 24);
        const __m128 x0 = _mm_loadu_ps(s), x1 = _mm_loadu_ps(s + 4), x2 = _mm_loadu_ps(s + 8),
                     x3 = _mm_loadu_ps(s + 12);
        __m128 bad = _mm_setzero_ps();
        __m128 r0 = estimateSqrt(x0, bad), r1 = estimateSqrt(x1, bad), r2 = estimateSqrt(x2, bad),
               r3 = estimateSqrt(x3, bad);
        if (_mm_movemask_ps(bad) != 0) {
            r0 = _mm_sqrt_ps(x0);
            r1 = _mm_sqrt_ps(x1);
            r2 = _mm_sqrt_ps(x2);
            r3 = _mm_sqrt_ps(x3);
            const __m128 z = _mm_setzero_ps();
            negative |= _mm_movemask_ps(_mm_or_ps(_mm_or_ps(_mm_cmplt_ps(x0, z), _mm_cmplt_ps(x1, z)),
                                                  _mm_or_ps(_mm_cmplt_ps(x2, z), _mm_cmplt_ps(x3, z))));
        }
        float* d = pDst + i;
        _mm_storeu_ps(d, r0);
        _mm_storeu_ps(d + 4, r1);
        _mm_storeu_ps(d + 8, r2);
        _mm_storeu_ps(d + 12, r3);
    }
    for (; len - i >= 4; i += 4) negative |= exactSqrt4(pSrc + i, pDst + i, 4);
    if (i < len) negative |= exactSqrt4(pSrc + i, pDst + i, len - i);
    return negative != 0;
}

int32_t sqrtKernel_32f_I(float* pSrcDst, int32_t len) { return sqrtKernel_32f(pSrcDst, pSrcDst, len); }

StatusCode sqrt_32f_I(float* pSrcDst, int32_t len) {
    if (pSrcDst == nullptr) return StatusNullPointer;
    if (len <= 0) return StatusBadSize;
    return sqrtKernel_32f_I(pSrcDst, len) ? StatusNegativeSqrtWarning : StatusOk;
}

StatusCode sqrt_32f(const float* pSrc, float* pDst, int32_t len) {
    if (pSrc == nullptr || pDst == nullptr) return StatusNullPointer;
    if (len <= 0) return StatusBadSize;
    return sqrtKernel_32f(pSrc, pDst, len) ? StatusNegativeSqrtWarning : StatusOk;
}

// ---------------------------------------------------------------------------
// Further members.
// ---------------------------------------------------------------------------

int32_t sqrtKernel_64f(const double* pSrc, double* pDst, int32_t len) {
    SqrtMxcsr state;
    int32_t negative = 0;
    auto exact = [&](int32_t k) {
        negative |= pSrc[k] < 0.0;
        pDst[k] = _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(pSrc[k])));
    };
    // x = m * 4^k with m in [0.5, 2): a float estimate of 1/sqrt(m), one
    // Newton step in single and one in double precision, and a last one on
    // the root itself.
    auto estimate = [](double x) {
        if (x == std::numeric_limits<double>::infinity()) return x;
        int e;
        double m = std::frexp(x, &e);
        if (e & 1) {
            m *= 2.0;
            e -= 1;
        }
        const float r1 = newtonRsqrt(float(m));
        const double r2 = r1 * (1.5 - 0.5 * m * r1 * r1);
        double s = m * r2;
        s = s + 0.5 * r2 * (m - s * s);
        return std::ldexp(s, e / 2);
    };
    int32_t i = 0;
    if (!isAligned16(pDst) && len > 0) exact(i++);
    for (; len - i >= 4; i += 4) {
        bool special = false;
        for (int k = 0; k < 4; ++k) special |= !(pSrc[i + k] > std::numeric_limits<double>::min());
        if (special) {
            for (int k = 0; k < 4; ++k) exact(i + k);
        } else {
            double r[4];
            for (int k = 0; k < 4; ++k) r[k] = estimate(pSrc[i + k]);
            std::memcpy(pDst + i, r, sizeof r);
        }
    }
    for (; i < len; ++i) exact(i);
    return negative;
}

void sqrtKernel_32fc(const float* pSrc, float* pDst, int32_t len) {
    SqrtMxcsr state;
    auto store = [&](ptrdiff_t k, float t, float u) {
        const float re = pSrc[2 * k], im = pSrc[2 * k + 1];
        const bool reNegative = re < 0.0f;
        pDst[2 * k] = reNegative ? u : t;
        pDst[2 * k + 1] = std::copysign(reNegative ? t : u, im);
    };
    auto exact = [&](ptrdiff_t k) {
        const float a = pSrc[2 * k] * 0.5f, b = pSrc[2 * k + 1] * 0.5f;
        const float m = std::sqrt(a * a + b * b);
        const float t = std::sqrt(m + std::fabs(a));
        store(k, t, std::fabs(b) / (t == 0.0f ? 0.5f : t));
    };
    auto estimate = [&](ptrdiff_t k) {
        const float a = pSrc[2 * k] * 0.5f, b = pSrc[2 * k + 1] * 0.5f;
        const float s = a * a + b * b;
        const float m = s * newtonRsqrt(s);
        const float w = m + std::fabs(a);
        const float rt = newtonRsqrt(w);
        store(k, w * rt, std::fabs(b) * rt);
    };
    ptrdiff_t i = 0;
    if (!isAligned16(pDst) && len > 0) exact(i++);
    for (; len - i >= 8; i += 8) {
        // The estimate needs normal, finite sums throughout the group.
        bool special = false;
        for (int k = 0; k < 8; ++k) {
            const float a = pSrc[2 * (i + k)] * 0.5f, b = pSrc[2 * (i + k) + 1] * 0.5f;
            const float s = a * a + b * b;
            special |= !(s >= std::numeric_limits<float>::min() && s < std::numeric_limits<float>::infinity());
        }
        for (int k = 0; k < 8; ++k) special ? exact(i + k) : estimate(i + k);
    }
    for (; i < len; ++i) exact(i);
}

void sqrtKernel_64fc(const double* pSrc, double* pDst, int32_t len) {
    for (ptrdiff_t k = 0; k < len; ++k) {
        const double re = pSrc[2 * k], im = pSrc[2 * k + 1];
        const double a = re * 0.5, b = im * 0.5;
        const double m = std::sqrt(a * a + b * b);
        const double t = std::sqrt(m + std::fabs(a));
        const double u = std::fabs(b) * (1.0 / (t == 0.0 ? 1.0 : t));
        const bool reNegative = re < 0.0;
        pDst[2 * k] = reNegative ? u : t;
        pDst[2 * k + 1] = std::copysign(reNegative ? t : u, im);
    }
}

namespace {

template <class Src>
int32_t signedIntegerSqrt(const Src* pSrc, int16_t* pDst, int32_t len, int32_t scaleFactor) {
    int32_t negative = 0;
    for (int32_t i = 0; i < len; ++i) {
        negative |= pSrc[i] < 0;
        pDst[i] = int16_t(detail::roundedScaledSqrt(pSrc[i] < 0 ? 0 : uint64_t(pSrc[i]), scaleFactor, 32767));
    }
    return negative;
}

}  // namespace

int32_t sqrtKernel_16s_Sfs(const int16_t* pSrc, int16_t* pDst, int32_t len, int32_t scaleFactor) {
    return signedIntegerSqrt(pSrc, pDst, len, scaleFactor);
}

void sqrtKernel_16u_Sfs(const uint16_t* pSrc, uint16_t* pDst, int32_t len, int32_t scaleFactor) {
    for (int32_t i = 0; i < len; ++i) pDst[i] = uint16_t(detail::roundedScaledSqrt(pSrc[i], scaleFactor, 65535));
}

int32_t sqrtKernel_32s16s_Sfs(const int32_t* pSrc, int16_t* pDst, int32_t len, int32_t scaleFactor) {
    return signedIntegerSqrt(pSrc, pDst, len, scaleFactor);
}

void sqrtKernel_16sc(const int16_t* pSrc, int16_t* pDst, int32_t len) {
    for (ptrdiff_t k = 0; k < len; ++k) {
        const int64_t re = pSrc[2 * k], im = pSrc[2 * k + 1];
        int64_t sum = re * re + im * im;
        if (sum > INT32_MAX) sum = INT32_MAX;
        // sqrt of an integer is never halfway between two integers.
        const int64_t m = int64_t(std::floor(std::sqrt(double(sum)) + 0.5));
        const float outRe = std::sqrt(float((m + re + 1) >> 1));
        const float outIm = std::sqrt(float((m - re + 1) >> 1));
        const int64_t r = int64_t(std::floor(outRe + 0.5f)), i = int64_t(std::floor(outIm + 0.5f));
        pDst[2 * k] = int16_t(r > 32767 ? 32767 : r);
        const int64_t signedIm = im < 0 ? -i : i;
        pDst[2 * k + 1] = int16_t(signedIm > 32767 ? 32767 : signedIm < -32768 ? -32768 : signedIm);
    }
}

void sqrtKernel_16sc_Sfs(const int16_t* pSrc, int16_t* pDst, int32_t len, int32_t scaleFactor) {
    for (ptrdiff_t k = 0; k < len; ++k) {
        double re, im;
        complexSqrtScaled(pSrc[2 * k], pSrc[2 * k + 1], scaleFactor, re, im);
        pDst[2 * k] = saturateRound<int16_t>(re);
        pDst[2 * k + 1] = saturateRound<int16_t>(im);
    }
}

void sqrtKernelDivide_16sc_Sfs(const int16_t* pSrc, int16_t* pDst, int32_t len, int32_t scaleFactor) {
    const int e = scaleFactor > 600 ? -1200 : scaleFactor < -600 ? 1200 : -2 * scaleFactor;
    for (ptrdiff_t k = 0; k < len; ++k) {
        const double re = pSrc[2 * k], im = pSrc[2 * k + 1];
        const double m = std::sqrt(re * re + im * im);
        const double t = std::sqrt(std::ldexp((m + std::fabs(re)) * 0.5, e));
        const double u = t == 0.0 ? 0.0 : std::ldexp(std::fabs(im) * 0.5, e) / t;
        double outRe = re < 0.0 ? u : t, outIm = re < 0.0 ? t : u;
        if (im < 0.0) outIm = -outIm;
        // Clamping to the 32s range first, as the wider form does, changes
        // nothing once the result saturates to 16s.
        pDst[2 * k] = saturateRound<int16_t>(outRe);
        pDst[2 * k + 1] = saturateRound<int16_t>(outIm);
    }
}

void tableLookup_8u(const uint8_t* pSrc, uint8_t* pDst, int32_t len, const uint8_t* table) {
    for (int32_t i = 0; i < len; ++i) pDst[i] = table[pSrc[i]];
}

}  // namespace kbr
