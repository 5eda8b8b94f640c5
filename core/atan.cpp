// Arc tangent atan2(y, x) of single-precision vectors.
//
// Each variant computes four lanes at a time in single precision and hands
// the lanes with extreme or special inputs (magnitudes below 2^-125 or at
// least 2^123, zeros, infinities and NaNs) to a double-precision scalar
// routine, one at a time; the common path has no branch per element. A lane's
// result depends only on its own y and x, never on its position.
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/align.h"
#include "core/float_bits.h"
#include "core/platform.h"
#include "core/vector_math.h"
#include "core/vector_select.h"

namespace kbr {

// atan(H_k) as head (26 significant bits) + tail, H_k = 2^(k/2 - 3) (1.25 + 0.5 (k mod 2)).
const double atanMidpointTable[kAtanMidpointCount][2] = {
    {0x1.3d6eee8000000p-3, 0x1.8cc4d8b0d1d86p-32},  // H = 0.15625
    {0x1.b90d750000000p-3, 0x1.493051022f622p-30},  // H = 0.21875
    {0x1.3627738000000p-2, -0x1.f02868658e951p-31},  // H = 0.3125
    {0x1.a64eec0000000p-2, 0x1.e611fe5b6427dp-29},  // H = 0.4375
    {0x1.1e00ba8000000p-1, 0x1.ef7f59f9b5c83p-28},  // H = 0.625
    {0x1.700a7c8000000p-1, -0x1.43dce618c34d2p-28},  // H = 0.875
    {0x1.cac7c58000000p-1, -0x1.ee4186f251ec5p-31},  // H = 1.25
    {0x1.0d38f30000000p+0, -0x1.d22fb0b7a1b84p-27},  // H = 1.75
    {0x1.30b6d78000000p+0, 0x1.6a4da8589532cp-28},  // H = 2.5
    {0x1.4ae1100000000p+0, -0x1.cd3b2da7607d1p-27},  // H = 3.5
    {0x1.5f97318000000p+0, -0x1.6d5bd4931151ap-27},  // H = 5.0
    {0x1.6dcc578000000p+0, 0x1.dab2fe5ac6f37p-27},  // H = 7.0
    {0x1.789bd30000000p+0, -0x1.f4ffd63e8aa08p-27},  // H = 10.0
    {0x1.7fde808000000p+0, 0x1.c30a7ffbfdca2p-30},  // H = 14.0
    {0x1.8555a28000000p+0, -0x1.e19f83b43dc6cp-30},  // H = 20.0
    {0x1.88fc218000000p+0, 0x1.59d3b6ff107d4p-29},  // H = 28.0
    {0x1.8bb9a60000000p+0, 0x1.b8c7a27f43144p-27},  // H = 40.0
    {0x1.8d8d8c0000000p+0, -0x1.359d22931c287p-29},  // H = 56.0
    {0x1.8eec8d0000000p+0, -0x1.7fccd607fd6f0p-31},  // H = 80.0
    {0x1.8fd6948000000p+0, 0x1.679b58310236bp-27},  // H = 112.0
    {0x1.90861d0000000p+0, 0x1.05b369cff61afp-29},  // H = 160.0
    {0x1.90fb238000000p+0, -0x1.605763f24ab6ap-30},  // H = 224.0
    {0x1.9152e88000000p+0, 0x1.19361bc43465dp-27},  // H = 320.0
    {0x1.918d6c0000000p+0, 0x1.7ce4f1114e411p-27},  // H = 448.0
    {0x1.91b94f0000000p+0, -0x1.cad7b773951dfp-28},  // H = 640.0
    {0x1.91d6908000000p+0, 0x1.9fb97faa44ce6p-27},  // H = 896.0
    {0x1.91ec820000000p+0, 0x1.1be618b23ffa5p-28},  // H = 1280.0
    {0x1.91fb230000000p+0, -0x1.2884187fc4a01p-30},  // H = 1792.0
    {0x1.92061b8000000p+0, 0x1.55f8829392773p-27},  // H = 2560.0
    {0x1.920d6c0000000p+0, 0x1.fb87e6c4176aep-28},  // H = 3584.0
    {0x1.9212e88000000p+0, -0x1.10e8076d7a426p-29},  // H = 5120.0
    {0x1.9216908000000p+0, 0x1.8fd55d9d720c0p-27},  // H = 7168.0
    {0x1.92194f0000000p+0, -0x1.1119ec02eeac5p-27},  // H = 10240.0
    {0x1.921b230000000p+0, -0x1.38683b22521f8p-30},  // H = 14336.0
    {0x1.921c820000000p+0, 0x1.10fa93d6a380dp-28},  // H = 20480.0
    {0x1.921d6c0000000p+0, 0x1.fb08c5add7895p-28},  // H = 28672.0
    {0x1.921e1b8000000p+0, 0x1.5549ca42b3618p-27},  // H = 40960.0
    {0x1.921e908000000p+0, 0x1.8fcd6b8c09601p-27},  // H = 57344.0
    {0x1.921ee88000000p+0, -0x1.113f63964e770p-29},  // H = 81920.0
    {0x1.921f230000000p+0, -0x1.38702d33bbf6ep-30},  // H = 114688.0
    {0x1.921f4f0000000p+0, -0x1.111ca6e436174p-27},  // H = 163840.0
    {0x1.921f6c0000000p+0, 0x1.fb08861d4c384p-28},  // H = 229376.0
    {0x1.921f820000000p+0, 0x1.10f9e51e51998p-28},  // H = 327680.0
    {0x1.921f908000000p+0, 0x1.8fcd679300aafp-27},  // H = 458752.0
    {0x1.921f9b8000000p+0, 0x1.5549bf572e42dp-27},  // H = 655360.0
    {0x1.921fa30000000p+0, -0x1.3870312cc4ac0p-30},  // H = 917504.0
    {0x1.921fa88000000p+0, -0x1.113f690c11066p-29},  // H = 1310720.0
    {0x1.921fac0000000p+0, 0x1.fb0885fd83f2ap-28},  // H = 1835008.0
    {0x1.921faf0000000p+0, -0x1.111ca70fe42bcp-27},  // H = 2621440.0
    {0x1.921fb08000000p+0, 0x1.8fcd679104269p-27},  // H = 3670016.0
    {0x1.921fb20000000p+0, 0x1.10f9e51366146p-28},  // H = 5242880.0
    {0x1.921fb30000000p+0, -0x1.3870312ec1305p-30},  // H = 7340032.0
    {0x1.921fb38000000p+0, 0x1.5549bf567f8a8p-27},  // H = 10485760.0
    {0x1.921fb40000000p+0, 0x1.fb0885fd740e8p-28},  // H = 14680064.0
    {0x1.921fb48000000p+0, -0x1.113f690c68629p-29},  // H = 20971520.0
    {0x1.921fb48000000p+0, 0x1.8fcd679103285p-27},  // H = 29360128.0
    {0x1.921fb50000000p+0, -0x1.111ca70fe6e6ap-27},  // H = 41943040.0
    {0x1.921fb50000000p+0, -0x1.3870312ec22eap-30},  // H = 58720256.0
    {0x1.921fb50000000p+0, 0x1.10f9e5136565ap-28},  // H = 83886080.0
    {0x1.921fb50000000p+0, 0x1.fb0885fd74068p-28},  // H = 1.1744051e+8
    {0x1.921fb50000000p+0, 0x1.5549bf567f7fap-27},  // H = 1.6777216e+8
    {0x1.921fb50000000p+0, 0x1.8fcd67910327dp-27},  // H = 2.3488102e+8
    {0x1.921fb50000000p+0, 0x1.bbb025bce5e60p-27},  // H = 3.3554432e+8
    {0x1.921fb50000000p+0, 0x1.d8f1f9da27ba2p-27},  // H = 4.6976205e+8
    {0x1.921fb50000000p+0, 0x1.eee358f019193p-27},  // H = 6.7108864e+8
    {0x1.921fb50000000p+0, 0x1.fd8442feba034p-27},  // H = 9.395241e+8
    {0x1.921fb58000000p+0, -0x1.f7830d764d4d3p-27},  // H = 1.3421773e+9
    {0x1.921fb58000000p+0, -0x1.f032986efcd83p-27},  // H = 1.8790482e+9
    {0x1.921fb58000000p+0, -0x1.eab640a980806p-27},  // H = 2.6843546e+9
    {0x1.921fb58000000p+0, -0x1.e70e0625d845ep-27},  // H = 3.7580964e+9
    {0x1.921fb58000000p+0, -0x1.e44fda431a1a0p-27},  // H = 5.3687091e+9
    {0x1.921fb58000000p+0, -0x1.e27bbd0145fccp-27},  // H = 7.5161928e+9
    {0x1.921fb58000000p+0, -0x1.e11ca70fe6e6dp-27},  // H = 1.0737418e+10
    {0x1.921fb58000000p+0, -0x1.e032986efcd83p-27},  // H = 1.5032386e+10
    {0x1.921fb58000000p+0, -0x1.df830d764d4d3p-27},  // H = 2.1474836e+10
    {0x1.921fb58000000p+0, -0x1.df0e0625d845ep-27},  // H = 3.0064771e+10
    {0x1.921fb58000000p+0, -0x1.deb640a980806p-27},  // H = 4.2949673e+10
    {0x1.921fb58000000p+0, -0x1.de7bbd0145fccp-27},  // H = 6.0129542e+10
    {0x1.921fb58000000p+0, -0x1.de4fda431a1a0p-27},  // H = 8.5899346e+10
    {0x1.921fb58000000p+0, -0x1.de32986efcd83p-27},  // H = 1.2025908e+11
    {0x1.921fb58000000p+0, -0x1.de1ca70fe6e6dp-27},  // H = 1.7179869e+11
    {0x1.921fb58000000p+0, -0x1.de0e0625d845ep-27},  // H = 2.4051817e+11
    {0x1.921fb58000000p+0, -0x1.de030d764d4d3p-27},  // H = 3.4359738e+11
    {0x1.921fb58000000p+0, -0x1.ddfbbd0145fccp-27},  // H = 4.8103634e+11
    {0x1.921fb58000000p+0, -0x1.ddf640a980806p-27},  // H = 6.8719477e+11
    {0x1.921fb58000000p+0, -0x1.ddf2986efcd83p-27},  // H = 9.6207267e+11
    {0x1.921fb58000000p+0, -0x1.ddefda431a1a0p-27},  // H = 1.3743895e+12
    {0x1.921fb58000000p+0, -0x1.ddee0625d845ep-27},  // H = 1.9241453e+12
    {0x1.921fb58000000p+0, -0x1.ddeca70fe6e6dp-27},  // H = 2.7487791e+12
    {0x1.921fb58000000p+0, -0x1.ddebbd0145fccp-27},  // H = 3.8482907e+12
    {0x1.921fb58000000p+0, -0x1.ddeb0d764d4d3p-27},  // H = 5.4975581e+12
    {0x1.921fb58000000p+0, -0x1.ddea986efcd83p-27},  // H = 7.6965814e+12
    {0x1.921fb58000000p+0, -0x1.ddea40a980806p-27},  // H = 1.0995116e+13
    {0x1.921fb58000000p+0, -0x1.ddea0625d845ep-27},  // H = 1.5393163e+13
    {0x1.921fb58000000p+0, -0x1.dde9da431a1a0p-27},  // H = 2.1990233e+13
    {0x1.921fb58000000p+0, -0x1.dde9bd0145fccp-27},  // H = 3.0786326e+13
    {0x1.921fb58000000p+0, -0x1.dde9a70fe6e6dp-27},  // H = 4.3980465e+13
    {0x1.921fb58000000p+0, -0x1.dde9986efcd83p-27},  // H = 6.1572651e+13
    {0x1.921fb58000000p+0, -0x1.dde98d764d4d3p-27},  // H = 8.796093e+13
    {0x1.921fb58000000p+0, -0x1.dde98625d845ep-27},  // H = 1.231453e+14
    {0x1.921fb58000000p+0, -0x1.dde980a980806p-27},  // H = 1.7592186e+14
    {0x1.921fb58000000p+0, -0x1.dde97d0145fccp-27},  // H = 2.462906e+14
    {0x1.921fb58000000p+0, -0x1.dde97a431a1a0p-27},  // H = 3.5184372e+14
    {0x1.921fb58000000p+0, -0x1.dde9786efcd83p-27},  // H = 4.9258121e+14
    {0x1.921fb58000000p+0, -0x1.dde9770fe6e6dp-27},  // H = 7.0368744e+14
    {0x1.921fb58000000p+0, -0x1.dde97625d845ep-27},  // H = 9.8516242e+14
    {0x1.921fb58000000p+0, -0x1.dde975764d4d3p-27},  // H = 1.4073749e+15
    {0x1.921fb58000000p+0, -0x1.dde9750145fccp-27},  // H = 1.9703248e+15
    {0x1.921fb58000000p+0, -0x1.dde974a980806p-27},  // H = 2.8147498e+15
    {0x1.921fb58000000p+0, -0x1.dde9746efcd83p-27},  // H = 3.9406497e+15
    {0x1.921fb58000000p+0, -0x1.dde974431a1a0p-27},  // H = 5.6294995e+15
    {0x1.921fb58000000p+0, -0x1.dde97425d845ep-27},  // H = 7.8812993e+15
    {0x1.921fb58000000p+0, -0x1.dde9740fe6e6dp-27},  // H = 1.1258999e+16
    {0x1.921fb58000000p+0, -0x1.dde9740145fccp-27},  // H = 1.5762599e+16
};

namespace {

constexpr uint32_t kSignBit = 0x80000000u;
constexpr uint32_t kAbsMask = 0x7FFFFFFFu;
constexpr uint32_t kPiBits = 0x40490FDB;      // pi in single precision
constexpr uint32_t kHalfPiBits = 0x3FC90FDB;  // pi/2 in single precision

inline float fromBits(uint32_t b) { return std::bit_cast<float>(b); }
inline uint32_t toBits(float f) { return std::bit_cast<uint32_t>(f); }
inline float withSignOf(float magnitude, float y) { return fromBits(toBits(magnitude) | (toBits(y) & kSignBit)); }

// ---------------------------------------------------------------------------
// Floating-point environment of a call: all x87 and SSE exceptions masked,
// SSE rounding to nearest without flush-to-zero or denormals-are-zero, so
// the results never depend on the caller's settings. The caller's words come
// back on return; when its SSE word was already the default one, only the
// inexact flag that the call may raise is left behind.
// ---------------------------------------------------------------------------

class Atan2Environment {
public:
    Atan2Environment() : sse_(KeptFlags{(getMxcsr() & 0xFFC0) == kMxcsrDefault ? kMxcsrFlagPrecision : 0}) {
        x87_.load(uint16_t(x87_.saved() | 0x3F));
        if ((sse_.entry() & 0xFFC0) != kMxcsrDefault) sse_.load((sse_.entry() & ~0xFFC0u) | kMxcsrDefault);
    }

private:
    X87ControlGuard x87_;
    MxcsrGuard sse_;
};

// ---------------------------------------------------------------------------
// Double and double-double helpers of the scalar routine.
// ---------------------------------------------------------------------------

struct DD {
    double hi, lo;
};

inline DD twoSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

inline DD fastTwoSum(double a, double b) {  // |a| >= |b|
    const double s = a + b;
    return {s, b - (s - a)};
}

// Dekker's exact product.
inline DD twoProd(double a, double b) {
    constexpr double kSplit = 134217729.0;  // 2^27 + 1
    const double ca = kSplit * a, cb = kSplit * b;
    const double ah = ca - (ca - a), al = a - ah;
    const double bh = cb - (cb - b), bl = b - bh;
    const double p = a * b;
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

// a / (b.hi + b.lo) as a double-double.
inline DD divide(double a, DD b) {
    const double q = a / b.hi;
    const DD p = twoProd(q, b.hi);
    const double r = ((a - p.hi) - p.lo - q * b.lo) / b.hi;
    return fastTwoSum(q, r);
}

constexpr DD kPi = {3.141592653589793, 1.2246467991473532e-16};
constexpr DD kHalfPi = {1.5707963267948966, 6.123233995736766e-17};
constexpr DD kQuarterPi = {0.7853981633974483, 3.061616997868383e-17};
constexpr DD kThreeQuarterPi = {2.356194490192345, 9.184850993605148e-17};

// s (c1 + s (c2 + ... + s c7)): the odd part of atan beyond its first term.
inline double atanPoly(double s) {
    return s * (-0.3333333333333333 +
                s * (0.19999999999994408 +
                     s * (-0.1428571428262597 +
                          s * (0.11111110301985087 +
                               s * (-0.0909079559611586 + s * (0.07683539769703819 + s * -0.06313688776899645))))));
}

// hi + lo rounded once to single precision (hi alone decides unless it lies
// exactly halfway between two floats).
inline float roundToFloat(DD v) {
    float r = float(v.hi);
    const double err = v.hi - double(r);
    if (err != 0.0 && v.lo != 0.0 && (err > 0.0) == (v.lo > 0.0)) {
        const float other = std::nextafter(r, err > 0.0 ? std::numeric_limits<float>::infinity()
                                                        : -std::numeric_limits<float>::infinity());
        if (double(other) - v.hi == err) r = other;
    }
    return r;
}

// pi - a
inline DD piMinus(DD a) {
    const DD s = twoSum(kPi.hi, -a.hi);
    return fastTwoSum(s.hi, s.lo + (kPi.lo - a.lo));
}

// atan(|y| / |x|) for -53 <= E(y) - E(x) <= 53.
DD atanRatio(double ay, double ax) {
    const DD u = divide(ay, {ax, 0.0});
    if (u.hi < 0.125) {
        return fastTwoSum(u.hi, u.lo + u.hi * atanPoly(u.hi * u.hi));
    }
    int e;
    const double mant = std::frexp(u.hi, &e);  // u = mant 2^e, mant in [0.5, 1)
    const int binExp = e - 1;
    const int firstFraction = mant >= 0.75 ? 1 : 0;
    int k = 2 * (binExp + 3) + firstFraction;
    if (k > kAtanMidpointCount - 1) k = kAtanMidpointCount - 1;
    const double h = std::ldexp(1.25 + 0.5 * (k & 1), k / 2 - 3);
    // |y| - H|x| is exact (H has three significant bits and |y| lies within
    // a factor of two of H|x|); the denominator is carried as a double-double.
    const double num = ay - h * ax;
    const DD den = twoSum(ax, h * ay);
    const DD r = divide(num, den);
    const DD t = twoSum(atanMidpointTable[k][0], r.hi);
    return fastTwoSum(t.hi, t.lo + (atanMidpointTable[k][1] + r.lo + r.hi * atanPoly(r.hi * r.hi)));
}

// ---------------------------------------------------------------------------
// Vector formula of the standard variant.
// ---------------------------------------------------------------------------

inline __m128 psFromBits(uint32_t b) { return _mm_castsi128_ps(_mm_set1_epi32(int32_t(b))); }

struct StandardVariant {
    static constexpr uint32_t kSpecialLow = 0x01000000;  // 2^-125
    static constexpr int kBodyBlock = 16;

    static __m128 compute(__m128 y, __m128 x) {
        const __m128 signMask = psFromBits(kSignBit);
        const __m128 ay = _mm_andnot_ps(signMask, y), ax = _mm_andnot_ps(signMask, x);
        const __m128 below = _mm_cmplt_ps(ay, ax);
        // |y| < |x|: atan(|y|/|x|); otherwise pi/2 + atan(-|x|/|y|).
        const __m128 n = simd::blend(below, ay, _mm_xor_ps(ax, signMask));
        const __m128 d = simd::blend(below, ax, ay);
        const __m128 k = _mm_andnot_ps(below, psFromBits(kHalfPiBits));
        const __m128 t = _mm_div_ps(n, d);
        const __m128 s = _mm_mul_ps(t, t);
        const __m128 q = _mm_mul_ps(s, s);
        auto c = [](uint32_t bits) { return psFromBits(bits); };
        __m128 e = _mm_add_ps(_mm_mul_ps(c(0x3B322CC0), q), c(0x3D2BC384));  // A8 q + A6
        e = _mm_add_ps(_mm_mul_ps(e, q), c(0x3DD96474));                     // + A4
        e = _mm_add_ps(_mm_mul_ps(e, q), c(0x3E4CB79F));                     // + A2
        e = _mm_add_ps(_mm_mul_ps(q, e), c(0x3F800000));                     // q (...) + A0
        __m128 o = _mm_add_ps(_mm_mul_ps(c(0xBC7F2631), q), c(0xBD987629));  // A7 q + A5
        o = _mm_add_ps(_mm_mul_ps(o, q), c(0xBE1161F8));                     // + A3
        o = _mm_add_ps(_mm_mul_ps(o, q), c(0xBEAAAA49));                     // + A1
        const __m128 p = _mm_add_ps(e, _mm_mul_ps(s, o));
        return finish(_mm_add_ps(_mm_mul_ps(t, p), k), y, x);
    }

    // r in [0, pi/2] to the full circle: mirrored for negative x (pi - r,
    // computed as -r + pi), then y's sign.
    static __m128 finish(__m128 r, __m128 y, __m128 x) {
        const __m128 signMask = psFromBits(kSignBit);
        r = _mm_xor_ps(r, _mm_and_ps(x, signMask));
        r = _mm_add_ps(r, _mm_and_ps(_mm_cmple_ps(x, _mm_setzero_ps()), psFromBits(kPiBits)));
        return _mm_or_ps(r, _mm_and_ps(y, signMask));
    }
};

// The two further variants, one lane at a time inside the group.
template <class Lane>
struct LaneVariant {
    static __m128 compute(__m128 y, __m128 x) {
        alignas(16) float ys[4], xs[4], rs[4];
        _mm_store_ps(ys, y);
        _mm_store_ps(xs, x);
        for (int i = 0; i < 4; ++i) rs[i] = Lane::one(ys[i], xs[i]);
        return _mm_load_ps(rs);
    }
};

inline float reciprocalEstimate(float d) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(d))); }

struct FastLane {
    static float one(float y, float x) {
        const float ay = std::fabs(y), ax = std::fabs(x);
        const bool below = ay < ax;
        const float n = below ? ay : -ax, d = below ? ax : ay;
        const float k = below ? 0.0f : fromBits(kHalfPiBits);
        float rho = reciprocalEstimate(d);
        rho = rho * (2.0f - d * rho);
        const float t = n * rho;
        const float s = t * t, q = s * s;
        const float p = (0.999775231f + 0.154571936f * q) + s * (-0.325505346f + -0.0435258150f * q);
        float r = t * p + k;
        if (std::signbit(x)) r = -r;
        if (x <= 0.0f) r = r + fromBits(kPiBits);
        return withSignOf(r, y);
    }
};
struct FastVariant : LaneVariant<FastLane> {
    static constexpr uint32_t kSpecialLow = 0x01000000;
    static constexpr int kBodyBlock = 16;
};

struct AccurateLane {
    static float one(float y, float x) {
        const float ay = std::fabs(y), ax = std::fabs(x);
        float n, d, baseHi, baseLo;
        if (ay < 0.375f * ax) {
            n = ay, d = ax, baseHi = 0.0f, baseLo = 0.0f;
        } else if (ay < fromBits(0x3F3851EC) * ax) {  // 0.72
            n = ay - 0.5f * ax, d = ax + 0.5f * ay, baseHi = 0.463647604f, baseLo = 5.0121578e-9f;
        } else if (ay < 1.75f * ax) {
            n = ay - ax, d = ay + ax, baseHi = 0.785398006f, baseLo = 1.56958208e-7f;
        } else if (ay <= 2.6875f * ax) {
            n = ay - 2.0f * ax, d = ax + 2.0f * ay, baseHi = 1.10714912f, baseLo = -4.06351319e-7f;
        } else {
            n = -ax, d = ay, baseHi = 1.57079601f, baseLo = 3.13916416e-7f;
        }
        // The estimate of 1/d refined in double, the quotient split into a
        // single-precision head and tail.
        const double rho = reciprocalEstimate(d);
        const double eps = 1.0 - double(d) * rho;
        const double rho2 = (rho + eps * rho) * (1.0 + eps * eps);
        const double tq = double(n) * rho2;
        const float th = float(tq);
        const float tl = float(tq - double(th));
        const float s = th * th, q = s * s;
        const float bigQ = (-0.139947146f * q + -0.333331466f) + s * (0.0849974826f * q + 0.199868128f);
        constexpr float kPiHi = 3.14159393f, kPiLo = -1.27951569e-6f;
        const bool xNegative = x < 0.0f;
        const float low = (baseLo - (xNegative ? kPiLo : 0.0f)) + tl + th * (s * bigQ);
        float a = baseHi + (th + low);
        if (std::signbit(x)) a = -a;
        if (xNegative) a = a + kPiHi;
        return withSignOf(a, y);
    }
};
struct AccurateVariant : LaneVariant<AccurateLane> {
    static constexpr uint32_t kSpecialLow = 0x01800000;  // 2^-124
    static constexpr int kBodyBlock = 8;
};

// Lanes whose |y| or |x| bit pattern lies below `low` or at 2^123 and above
// (0x7D000000): one subtraction and one signed comparison per component.
inline int specialLanes(__m128 y, __m128 x, uint32_t low) {
    const __m128i absMask = _mm_set1_epi32(int32_t(kAbsMask));
    const __m128i bias = _mm_set1_epi32(int32_t(low));
    const __m128i span = _mm_set1_epi32(int32_t(0x7D000000u - low - 1));
    auto outside = [&](__m128 v) {
        const __m128i u = _mm_sub_epi32(_mm_and_si128(_mm_castps_si128(v), absMask), bias);
        // Below `low` wraps to a negative value: compare as unsigned via the sign.
        return _mm_or_si128(_mm_cmplt_epi32(u, _mm_setzero_si128()), _mm_cmpgt_epi32(u, span));
    };
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(outside(y), outside(x))));
}

// Zeros that need no fallback; false when the lane must go to the scalar
// routine.
inline bool zeroRule(float y, float x, float& result) {
    if (isNanBits(y) || isNanBits(x)) return false;
    if ((toBits(y) & kAbsMask) == 0) {
        result = withSignOf((toBits(x) & kSignBit) ? fromBits(kPiBits) : 0.0f, y);
        return true;
    }
    if ((toBits(x) & kAbsMask) == 0) {
        result = withSignOf(fromBits(kHalfPiBits), y);
        return true;
    }
    return false;
}

template <class Variant>
StatusCode atan2Run(const float* pY, const float* pX, float* pDst, int32_t len) {
    if (len <= 0) return StatusBadSize;
    if (pY == nullptr || pX == nullptr || pDst == nullptr) return StatusNullPointer;
    Atan2Environment environment;
    StatusCode status = StatusOk;

    // One group of n <= 4 lanes starting at element `at`. Spare lanes hold
    // (0.75, 0.75), which never needs the fallback.
    auto group = [&](int32_t at, int n) {
        alignas(16) float ys[4], xs[4], rs[4];
        __m128 y, x;
        if (n == 4) {
            y = _mm_loadu_ps(pY + at);
            x = _mm_loadu_ps(pX + at);
        } else {
            for (int i = 0; i < 4; ++i) ys[i] = xs[i] = 0.75f;
            std::memcpy(ys, pY + at, size_t(n) * 4);
            std::memcpy(xs, pX + at, size_t(n) * 4);
            y = _mm_load_ps(ys);
            x = _mm_load_ps(xs);
        }
        const __m128 r = Variant::compute(y, x);
        const int special = specialLanes(y, x, Variant::kSpecialLow) & ((1 << n) - 1);
        if (special == 0) {
            if (n == 4) return _mm_storeu_ps(pDst + at, r);
            _mm_store_ps(rs, r);
        } else {
            _mm_store_ps(ys, y);
            _mm_store_ps(xs, x);
            _mm_store_ps(rs, r);
            for (int lane = 0; lane < n; ++lane) {
                if (!(special & (1 << lane)) || zeroRule(ys[lane], xs[lane], rs[lane])) continue;
                const int32_t code = atan2Scalar_32f(&ys[lane], &xs[lane], &rs[lane]);
                if (code != 0) {
                    int32_t zero = 0;
                    pDst[at + lane] = rs[lane];
                    atan2ErrorHook(code, at + lane, pY, pX, pDst, pDst, &zero);
                    rs[lane] = pDst[at + lane];
                    status = code;
                }
            }
        }
        std::memcpy(pDst + at, rs, size_t(n) * 4);
    };

    // Head up to a 16-byte boundary of pY, then whole body blocks, then the
    // rest in groups of up to four.
    int32_t head = int32_t(headToAlign16(pY));
    if (head > len) head = len;
    if (head > 0) group(0, head);
    int32_t i = head;
    for (; len - i >= Variant::kBodyBlock; i += Variant::kBodyBlock)
        for (int g = 0; g < Variant::kBodyBlock; g += 4) group(i + g, 4);
    for (; len - i >= 4; i += 4) group(i, 4);
    if (i < len) group(i, len - i);
    return status;
}

}  // namespace

// ---------------------------------------------------------------------------

int32_t atan2Scalar_32f(const float* y, const float* x, float* result) {
    const float fy = *y, fx = *x;
    if (isNanBits(fy) || isNanBits(fx)) {
        *result = fromBits(toBits(isNanBits(fy) ? fy : fx) | 0x00400000u);  // quiet
        return 0;
    }
    const double ay = std::fabs(double(fy)), ax = std::fabs(double(fx));
    const bool xNegative = std::signbit(fx);
    constexpr double kInf = std::numeric_limits<double>::infinity();
    DD a;
    if (ay == kInf) {
        a = ax == kInf ? (xNegative ? kThreeQuarterPi : kQuarterPi) : kHalfPi;
    } else if (ax == kInf) {
        a = xNegative ? kPi : DD{0.0, 0.0};
    } else if (ay == 0.0) {
        a = xNegative ? kPi : DD{0.0, 0.0};
    } else if (ax == 0.0) {
        a = kHalfPi;
    } else {
        const int h = std::ilogb(ay) - std::ilogb(ax);
        if (h <= -54) {
            if (xNegative) a = kPi;
            else a = {ay / ax, 0.0};  // rounded to double, then to single
        } else if (h >= 74) {
            a = kHalfPi;
        } else if (h >= 54) {
            // pi/2 - x/|y|, x with its sign.
            const DD q = divide(double(fx), {ay, 0.0});
            const DD s = twoSum(kHalfPi.hi, -q.hi);
            a = fastTwoSum(s.hi, s.lo + (kHalfPi.lo - q.lo));
        } else {
            a = atanRatio(ay, ax);
            if (xNegative) a = piMinus(a);
        }
    }
    *result = withSignOf(roundToFloat(a), fy);
    return 0;
}

void atan2ErrorHook(int32_t, int32_t, const float*, const float*, float*, float*, int32_t*) {}

StatusCode atan2Standard_32f(const float* pY, const float* pX, float* pDst, int32_t len) {
    return atan2Run<StandardVariant>(pY, pX, pDst, len);
}

StatusCode atan2Accurate_32f(const float* pY, const float* pX, float* pDst, int32_t len) {
    return atan2Run<AccurateVariant>(pY, pX, pDst, len);
}

StatusCode atan2Fast_32f(const float* pY, const float* pX, float* pDst, int32_t len) {
    return atan2Run<FastVariant>(pY, pX, pDst, len);
}

const Atan2Variant atan2VariantTable[3] = {atan2Standard_32f, atan2Accurate_32f, atan2Fast_32f};

StatusCode atan2_32f(const float* pY, const float* pX, float* pDst, int32_t len) {
    return atan2VariantTable[0](pY, pX, pDst, len);
}

}  // namespace kbr
