// Exported rectangle deviations: for every destination pixel, the population
// standard deviation of the source pixels in a window placed relative to it,
// read from four entries of a sum table and four of a square table (upright
// windows from Integral/SqrIntegral tables, 45-degree windows from the
// tilted ones).
//
// Each form has its own mix of precisions for the window sums, the mean and
// the variance; they fix the last bits of the results and are kept as they
// are (see the deviation records below). 32s table sums wrap in uint32_t,
// so they are exact whenever the true window sum fits 32 bits.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include <emmintrin.h>

#include "core/element.h"
#include "core/export.h"
#include "kbrcv/statistics.h"

namespace kbr {
namespace {

enum class Window { Upright, Tilted };

// The four corners of a window, as (row, column) offsets from the
// destination pixel, in the order the window sum combines them: upright
// BR - TR - BL + TL, tilted A - B + C - D.
struct Corners {
    int64_t row[4];
    int64_t col[4];
};

constexpr Corners cornersOf(Window w, Rect r) {
    const int64_t rx = r.x, ry = r.y, rw = r.width, rh = r.height;
    if (w == Window::Upright)
        return {{ry + rh, ry, ry + rh, ry}, {rx + rw, rx + rw, rx, rx}};
    return {{rx + ry, rx + ry + rw, rx + ry + rw + rh, rx + ry + rh},
            {rx - ry, rx - ry + rw, rx - ry + rw - rh, rx - ry - rh}};
}

// max(0, v) that keeps a NaN (and gives +0 for -0).
inline double nonNegative(double v) { return v > 0.0 || v != v ? v : 0.0; }
inline float nonNegative(float v) { return v > 0.0f || v != v ? v : 0.0f; }

inline float sqrtSingle(float v) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(v))); }
inline double sqrtDouble(double v) { return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(v))); }

// Four pixels at once: every operation below is the lane-wise form of the
// scalar one, so each lane gives the scalar path's bits.
struct Quad {  // four doubles
    __m128d lo, hi;
};

inline Quad load4(const float* p) {
    const __m128 v = _mm_loadu_ps(p);
    return {_mm_cvtps_pd(v), _mm_cvtps_pd(_mm_movehl_ps(v, v))};
}
inline Quad load4(const double* p) { return {_mm_loadu_pd(p), _mm_loadu_pd(p + 2)}; }
inline __m128i load4(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline Quad operator-(Quad a, Quad b) { return {_mm_sub_pd(a.lo, b.lo), _mm_sub_pd(a.hi, b.hi)}; }
inline Quad operator+(Quad a, Quad b) { return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)}; }
inline Quad operator*(Quad a, __m128d k) { return {_mm_mul_pd(a.lo, k), _mm_mul_pd(a.hi, k)}; }
inline Quad operator/(Quad a, __m128d k) { return {_mm_div_pd(a.lo, k), _mm_div_pd(a.hi, k)}; }
inline Quad operator*(Quad a, Quad b) { return {_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)}; }
inline Quad widen(__m128 v) { return {_mm_cvtps_pd(v), _mm_cvtps_pd(_mm_movehl_ps(v, v))}; }
inline __m128 narrow(Quad v) { return _mm_movelh_ps(_mm_cvtpd_ps(v.lo), _mm_cvtpd_ps(v.hi)); }

// max(0, v) lane-wise as the scalar nonNegative: v where v > 0 or NaN.
inline __m128d nonNegative(__m128d v) { return _mm_and_pd(v, _mm_cmpnle_pd(v, _mm_setzero_pd())); }
inline __m128 nonNegative(__m128 v) { return _mm_and_ps(v, _mm_cmpnle_ps(v, _mm_setzero_ps())); }
inline Quad nonNegative(Quad v) { return {nonNegative(v.lo), nonNegative(v.hi)}; }

// Window sums. Integer tables: wrapping, so the grouping does not matter.
// Float tables: in double from the entries, left to right.
template <Window W>
inline double windowSum(double c0, double c1, double c2, double c3) {
    if constexpr (W == Window::Upright) return ((c0 - c1) - c2) + c3;
    else return ((c0 - c1) + c2) - c3;
}
template <Window W>
inline Quad windowSum(Quad c0, Quad c1, Quad c2, Quad c3) {
    if constexpr (W == Window::Upright) return ((c0 - c1) - c2) + c3;
    else return ((c0 - c1) + c2) - c3;
}
template <Window W>
inline __m128i windowSum(__m128i c0, __m128i c1, __m128i c2, __m128i c3) {
    const __m128i a = _mm_sub_epi32(c0, c1), b = _mm_sub_epi32(c2, c3);
    return W == Window::Upright ? _mm_sub_epi32(a, b) : _mm_add_epi32(a, b);
}
template <Window W>
inline int32_t windowSum(int32_t c0, int32_t c1, int32_t c2, int32_t c3) {
    if constexpr (W == Window::Upright) return int32_t((uint32_t(c0) - uint32_t(c1)) - (uint32_t(c2) - uint32_t(c3)));
    else return int32_t((uint32_t(c0) - uint32_t(c1)) + (uint32_t(c2) - uint32_t(c3)));
}

// The window's pixel count and the scale of the Sfs forms, formed once per
// call.
struct Scales {
    int64_t n;
    double scale;  // 2^-scaleFactor, exactly (0 or +inf where it leaves the double range)
};

// Scale factors beyond this give 2^-scaleFactor = 0 or +inf in double
// anyway; clamping them keeps the negation from overflowing.
constexpr int64_t kScaleRange = 2000;
// The forms without Sfs scale nothing.
constexpr int kNoScale = 0;

// ---------------------------------------------------------------------------
// Deviations by form: the window sums S and Q to the stored value.
// ---------------------------------------------------------------------------

// Upright 32f: k = 1 / d with d = n through single precision; in double.
struct Deviation32f {
    static float of(double s, double q, const Scales& c) {
        const double k = 1.0 / double(float(c.n));
        const double m = s * k;
        return sqrtSingle(float(nonNegative(q * k - m * m)));
    }
    static __m128 of4(Quad s, Quad q, const Scales& c) {
        const __m128d k = _mm_set1_pd(1.0 / double(float(c.n)));
        const Quad m = s * k;
        return _mm_sqrt_ps(narrow(nonNegative(q * k - m * m)));
    }
};

// Tilted 32f: divisions by n in double.
struct DeviationTilted32f {
    static float of(double s, double q, const Scales& c) {
        const double n = double(c.n);
        const double m = s / n;
        return sqrtSingle(float(nonNegative(q / n - m * m)));
    }
    static __m128 of4(Quad s, Quad q, const Scales& c) {
        const __m128d n = _mm_set1_pd(double(c.n));
        const Quad m = s / n;
        return _mm_sqrt_ps(narrow(nonNegative(q / n - m * m)));
    }
};

// 32s sums, 64f squares: the mean in single precision, the variance in
// double.
struct Deviation32s32f {
    static float of(int32_t s, double q, const Scales& c) {
        const float nf = float(c.n);
        const double m = double(float(s) / nf);
        return sqrtSingle(float(nonNegative(q / double(nf) - m * m)));
    }
    static __m128 of4(__m128i s, Quad q, const Scales& c) {
        const float nf = float(c.n);
        const Quad m = widen(_mm_div_ps(_mm_cvtepi32_ps(s), _mm_set1_ps(nf)));
        return _mm_sqrt_ps(narrow(nonNegative(q / _mm_set1_pd(double(nf)) - m * m)));
    }
};

// r * 2^-scaleFactor + 0.5 truncated; saturated where it reaches 2^31, and
// 0 for r = 0 whatever the scale.
inline int32_t scaled(double r, double scale) {
    if (r == 0.0) return 0;
    const double v = r * scale + 0.5;
    constexpr double kLimit = 2147483648.0;
    return v < kLimit ? int32_t(v) : INT32_MAX;
}

// The same for two lanes, in the low two int32 lanes.
inline __m128i scaled(__m128d r, __m128d scale) {
    const __m128d v = _mm_add_pd(_mm_mul_pd(r, scale), _mm_set1_pd(0.5));
    const __m128i inRange = _mm_castpd_si128(_mm_cmplt_pd(v, _mm_set1_pd(2147483648.0)));
    const __m128i zero = _mm_castpd_si128(_mm_cmpeq_pd(r, _mm_setzero_pd()));
    const __m128i in32 = _mm_shuffle_epi32(inRange, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128i zero32 = _mm_shuffle_epi32(zero, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128i t = _mm_cvttpd_epi32(v);
    const __m128i sat = _mm_or_si128(_mm_and_si128(in32, t), _mm_andnot_si128(in32, _mm_set1_epi32(INT32_MAX)));
    return _mm_andnot_si128(zero32, sat);
}
inline __m128i scaled(Quad r, double scale) {
    const __m128d k = _mm_set1_pd(scale);
    return _mm_unpacklo_epi64(scaled(r.lo, k), scaled(r.hi, k));
}
inline Quad sqrt4(Quad v) { return {_mm_sqrt_pd(v.lo), _mm_sqrt_pd(v.hi)}; }

// Upright 32s: mean and variance in single precision, the root in double.
struct DeviationSfs {
    static int32_t of(int32_t s, int32_t q, const Scales& c) {
        const float nf = float(c.n);
        const float m = float(s) / nf;
        const float var = float(q) / nf - m * m;
        return scaled(sqrtDouble(double(nonNegative(var))), c.scale);
    }
    static __m128i of4(__m128i s, __m128i q, const Scales& c) {
        const __m128 nf = _mm_set1_ps(float(c.n));
        const __m128 m = _mm_div_ps(_mm_cvtepi32_ps(s), nf);
        const __m128 var = _mm_sub_ps(_mm_div_ps(_mm_cvtepi32_ps(q), nf), _mm_mul_ps(m, m));
        return scaled(sqrt4(widen(nonNegative(var))), c.scale);
    }
};

// Tilted 32s: quotients in single precision, the variance in double, the
// root rounded to single.
struct DeviationTiltedSfs {
    static int32_t of(int32_t s, int32_t q, const Scales& c) {
        const float nf = float(c.n);
        const double m = double(float(s) / nf);
        const double var = double(float(q) / nf) - m * m;
        const float v = float(nonNegative(var));
        return scaled(double(float(sqrtDouble(double(v)))), c.scale);
    }
    static __m128i of4(__m128i s, __m128i q, const Scales& c) {
        const __m128 nf = _mm_set1_ps(float(c.n));
        const Quad m = widen(_mm_div_ps(_mm_cvtepi32_ps(s), nf));
        const Quad var = widen(_mm_div_ps(_mm_cvtepi32_ps(q), nf)) - m * m;
        const __m128 v = narrow(nonNegative(var));
        return scaled(widen(narrow(sqrt4(widen(v)))), c.scale);
    }
};

// One export: table, destination and window types, and its deviation.
template <class S, class Q, class D, Window W, class Dev>
struct DeviationForm {
    using Sum = S;
    using Sqr = Q;
    using Dst = D;
    static constexpr Window window = W;
    using Deviation = Dev;
    // Tilted windows hold two pixels per unit of both sides.
    static constexpr int64_t pixelsPerUnit = W == Window::Tilted ? 2 : 1;
};

using Rect32f = DeviationForm<float, double, float, Window::Upright, Deviation32f>;
using Rect32s32f = DeviationForm<int32_t, double, float, Window::Upright, Deviation32s32f>;
using Rect32sSfs = DeviationForm<int32_t, int32_t, int32_t, Window::Upright, DeviationSfs>;
using Tilted32f = DeviationForm<float, double, float, Window::Tilted, DeviationTilted32f>;
using Tilted32s32f = DeviationForm<int32_t, double, float, Window::Tilted, Deviation32s32f>;
using Tilted32sSfs = DeviationForm<int32_t, int32_t, int32_t, Window::Tilted, DeviationTiltedSfs>;

// The corner entries of a table at a pixel's position, widened for the sum.
template <class T>
using Wide = std::conditional_t<std::is_same_v<T, int32_t>, int32_t, double>;

template <class T, Window W>
inline Wide<T> cornerSum(const uint8_t* at, const int64_t* off) {
    return windowSum<W>(Wide<T>(loadElementAt<T>(at, off[0])), Wide<T>(loadElementAt<T>(at, off[1])),
                        Wide<T>(loadElementAt<T>(at, off[2])), Wide<T>(loadElementAt<T>(at, off[3])));
}

template <class T, Window W>
inline auto cornerSum4(const uint8_t* at, const int64_t* off) {
    auto corner = [&](int i) { return load4(reinterpret_cast<const T*>(at + off[i])); };
    return windowSum<W>(corner(0), corner(1), corner(2), corner(3));
}

inline void store4(float* p, __m128 v) { _mm_storeu_ps(p, v); }
inline void store4(int32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

template <class Form>
StatusCode rectStdDev(const typename Form::Sum* pSrc, int srcStep, const typename Form::Sqr* pSqr, int sqrStep,
                      typename Form::Dst* pDst, int dstStep, ImageSize roi, Rect rect, int scaleFactor) {
    using Sum = typename Form::Sum;
    using Sqr = typename Form::Sqr;
    using Dst = typename Form::Dst;
    if (pSrc == nullptr || pDst == nullptr || pSqr == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    // The steps are checked against the rectangle before it is validated.
    const int64_t w = roi.width;
    const int64_t e = Form::window == Window::Upright
                          ? w + rect.x + rect.width
                          : w + int64_t(rect.width) + rect.x + rect.y + rect.height - 1;
    if (srcStep < e * int64_t(sizeof(Sum))) return StatusBadStep;
    if (dstStep < w * int64_t(sizeof(Dst))) return StatusBadStep;
    if (sqrStep < e * int64_t(sizeof(Sqr))) return StatusBadStep;
    if (srcStep % int64_t(sizeof(Sum)) != 0) return StatusMisalignedStep;
    if (dstStep % int64_t(sizeof(Dst)) != 0) return StatusMisalignedStep;
    if (sqrStep % int64_t(sizeof(Sqr)) != 0) return StatusMisalignedStep;
    if (rect.x < 0 || rect.y < 0 || rect.width <= 0 || rect.height <= 0) return StatusBadSize;

    const Corners k = cornersOf(Form::window, rect);
    int64_t offS[4], offQ[4];
    for (int i = 0; i < 4; ++i) {
        offS[i] = k.row[i] * srcStep + k.col[i] * int64_t(sizeof(Sum));
        offQ[i] = k.row[i] * sqrStep + k.col[i] * int64_t(sizeof(Sqr));
    }
    const Scales c{int64_t(rect.width) * rect.height * Form::pixelsPerUnit,
                   std::ldexp(1.0, int(-std::clamp<int64_t>(scaleFactor, -kScaleRange, kScaleRange)))};
    const uint8_t* s = reinterpret_cast<const uint8_t*>(pSrc);
    const uint8_t* q = reinterpret_cast<const uint8_t*>(pSqr);
    uint8_t* d = reinterpret_cast<uint8_t*>(pDst);
    for (int64_t y = 0; y < roi.height; ++y, s += srcStep, q += sqrStep, d += dstStep) {
        Dst* out = reinterpret_cast<Dst*>(d);
        int64_t x = 0;
        for (; x + 4 <= w; x += 4) {
            const auto sw = cornerSum4<Sum, Form::window>(s + x * int64_t(sizeof(Sum)), offS);
            const auto qw = cornerSum4<Sqr, Form::window>(q + x * int64_t(sizeof(Sqr)), offQ);
            store4(out + x, Form::Deviation::of4(sw, qw, c));
        }
        for (; x < w; ++x) {
            const auto sw = cornerSum<Sum, Form::window>(s + x * int64_t(sizeof(Sum)), offS);
            const auto qw = cornerSum<Sqr, Form::window>(q + x * int64_t(sizeof(Sqr)), offQ);
            storeElement(out + x, Form::Deviation::of(sw, qw, c));
        }
    }
    return StatusOk;
}

template <class Form>
StatusCode unscaled(const typename Form::Sum* pSrc, int srcStep, const typename Form::Sqr* pSqr, int sqrStep,
                    typename Form::Dst* pDst, int dstStep, ImageSize roi, Rect rect) {
    return rectStdDev<Form>(pSrc, srcStep, pSqr, sqrStep, pDst, dstStep, roi, rect, kNoScale);
}

}  // namespace
}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

#define KBR_RECT_STDDEV(NAME, FORM)                                                                              \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Sum* pSrc, int srcStep, const kbr::FORM::Sqr* pSqr,        \
                                     int sqrStep, kbr::FORM::Dst* pDst, int dstStep, ImageSize roiSize,          \
                                     Rect rect) {                                                                \
        return kbr::unscaled<kbr::FORM>(pSrc, srcStep, pSqr, sqrStep, pDst, dstStep, roiSize, rect);             \
    }
#define KBR_RECT_STDDEV_SFS(NAME, FORM)                                                                          \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Sum* pSrc, int srcStep, const kbr::FORM::Sqr* pSqr,        \
                                     int sqrStep, kbr::FORM::Dst* pDst, int dstStep, ImageSize roiSize,          \
                                     Rect rect, int scaleFactor) {                                               \
        return kbr::rectStdDev<kbr::FORM>(pSrc, srcStep, pSqr, sqrStep, pDst, dstStep, roiSize, rect,            \
                                          scaleFactor);                                                          \
    }

KBR_RECT_STDDEV(kbriRectStdDev_32f_C1R, Rect32f)
KBR_RECT_STDDEV(kbriRectStdDev_32s32f_C1R, Rect32s32f)
KBR_RECT_STDDEV_SFS(kbriRectStdDev_32s_C1RSfs, Rect32sSfs)
KBR_RECT_STDDEV(kbriTiltedRectStdDev_32f_C1R, Tilted32f)
KBR_RECT_STDDEV(kbriTiltedRectStdDev_32s32f_C1R, Tilted32s32f)
KBR_RECT_STDDEV_SFS(kbriTiltedRectStdDev_32s_C1RSfs, Tilted32sSfs)

#undef KBR_RECT_STDDEV
#undef KBR_RECT_STDDEV_SFS
