// Exported integral images: upright tables of sums (Integral) and of sums and
// squares (SqrIntegral), and tables over 45-degree wedges (TiltedIntegral,
// TiltedSqrIntegral), of one-channel images.
//
// Each table row is formed from the row(s) above it in the caller's table
// and the source row, so every entry is written once and read again only by
// the next rows. Tables may lie at any byte address: every access is an
// unaligned load or store.
//
// The bits of floating-point tables are fixed by the order of operations:
// - upright sums: entry above + row prefix, in single precision; the prefix
//   of 8u rows is an exact integer converted to single, of 32f rows a
//   single-precision running sum from the left;
// - upright squares (64f): entry above + exact integer prefix, in double;
// - tilted entries: evaluated in double from left to right, rounded once.
// 32s tables wrap: they are formed in uint32_t, so every difference of
// entries standing for a window sum that fits 32 bits is exact.
#include <cstdint>
#include <type_traits>

#include <emmintrin.h>

#include "core/element.h"
#include "core/export.h"
#include "kbrcv/statistics.h"

namespace kbr {
namespace {

// The square table of the plain forms, which have none.
struct NoTable {};

// One upright form: source, sum and square entry types.
template <class S, class T, class Q>
struct UprightForm {
    using Src = S;
    using Sum = T;
    using Sqr = Q;
    static constexpr bool squares = !std::is_same_v<Q, NoTable>;
    // Float source rows are whole elements.
    static constexpr int64_t srcStepMultiple = std::is_same_v<S, float> ? int64_t(sizeof(float)) : 1;
};

// One tilted form: 8u source, tilted sum and square entry types.
template <class T, class Q>
struct TiltedForm {
    using Src = uint8_t;
    using Sum = T;
    using Sqr = Q;
    static constexpr bool squares = !std::is_same_v<Q, NoTable>;
    static constexpr int64_t srcStepMultiple = 1;
};

using Integral32f = UprightForm<float, float, NoTable>;
using Integral8u32f = UprightForm<uint8_t, float, NoTable>;
using Integral8u32s = UprightForm<uint8_t, int32_t, NoTable>;
using SqrIntegral8u32f64f = UprightForm<uint8_t, float, double>;
using SqrIntegral8u32s64f = UprightForm<uint8_t, int32_t, double>;
using SqrIntegral8u32s = UprightForm<uint8_t, int32_t, int32_t>;

using Tilted8u32f = TiltedForm<float, NoTable>;
using Tilted8u32s = TiltedForm<int32_t, NoTable>;
using TiltedSqr8u32f64f = TiltedForm<float, double>;
using TiltedSqr8u32s64f = TiltedForm<int32_t, double>;
using TiltedSqr8u32s = TiltedForm<int32_t, int32_t>;

// A table: its first entry and its step, both as bytes.
template <class T>
struct Table {
    uint8_t* base;
    int64_t step;
    T* row(int64_t y) const { return reinterpret_cast<T*>(base + y * step); }
};

template <class T>
void fillRow(T* row, int64_t n, T v) {
    for (int64_t i = 0; i < n; ++i) storeElement(row + i, v);
}

// ---------------------------------------------------------------------------
// Vector helpers
// ---------------------------------------------------------------------------

// Prefix sums of the four int32 lanes (wrapping).
inline __m128i prefix4(__m128i v) {
    v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
    return _mm_add_epi32(v, _mm_slli_si128(v, 8));
}

inline __m128i lastLane(__m128i v) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3)); }

// Four int32 lanes from four bytes at any address.
inline __m128i load4Bytes(const uint8_t* p) {
    const __m128i z = _mm_setzero_si128();
    const __m128i b = _mm_cvtsi32_si128(int(loadElement(reinterpret_cast<const uint32_t*>(p))));
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(b, z), z);
}

// ---------------------------------------------------------------------------
// Upright tables
// ---------------------------------------------------------------------------

// Pixels of one 8u row whose int32 prefix stays exact: float sum tables
// convert it to single, so it must not wrap (255 x this < 2^31).
constexpr int64_t kExactPrefixPixels = 8421504;

// Upright sum entry: the entry above plus the prefix, in the table's type.
inline int32_t uprightEntry(int32_t above, uint32_t prefix) { return int32_t(uint32_t(above) + prefix); }
inline float uprightEntry(float above, int64_t prefix) { return above + float(prefix); }
inline double uprightEntry(double above, int64_t prefix) { return above + double(prefix); }

// One row of an 8u upright table (and of its squares): out[0] is the start
// value, out[x + 1] = above[x + 1] + the prefix through pixel x.
template <class Form>
void uprightRow8u(const uint8_t* s, int64_t w, const typename Form::Sum* above, typename Form::Sum* out,
                  const typename Form::Sqr* aboveQ, typename Form::Sqr* outQ, typename Form::Sum val,
                  typename Form::Sqr valSqr) {
    using Sum = typename Form::Sum;
    using Sqr = typename Form::Sqr;
    constexpr bool floatSum = std::is_same_v<Sum, float>;
    storeElement(out, val);
    if constexpr (Form::squares) storeElement(outQ, valSqr);

    const __m128i z = _mm_setzero_si128();
    __m128i carry = z, carryQ = z;  // int32 prefix (and 32s square prefix) in every lane
    __m128d carryQd = _mm_setzero_pd();  // exact double prefix of squares in both lanes
    const int64_t vecEnd = floatSum && w > kExactPrefixPixels ? kExactPrefixPixels : w;
    int64_t x = 0;
    for (; x + 8 <= vecEnd; x += 8) {
        const __m128i p16 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + x)), z);
        // The prefix of eight pixels fits 16 bits (at most 2040).
        __m128i r16 = _mm_add_epi16(p16, _mm_slli_si128(p16, 2));
        r16 = _mm_add_epi16(r16, _mm_slli_si128(r16, 4));
        r16 = _mm_add_epi16(r16, _mm_slli_si128(r16, 8));
        const __m128i r0 = _mm_add_epi32(_mm_unpacklo_epi16(r16, z), carry);
        const __m128i r1 = _mm_add_epi32(_mm_unpackhi_epi16(r16, z), carry);
        carry = lastLane(r1);
        const Sum* a = above + 1 + x;
        Sum* o = out + 1 + x;
        if constexpr (floatSum) {
            _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(a), _mm_cvtepi32_ps(r0)));
            _mm_storeu_ps(o + 4, _mm_add_ps(_mm_loadu_ps(a + 4), _mm_cvtepi32_ps(r1)));
        } else {
            const __m128i* ai = reinterpret_cast<const __m128i*>(a);
            __m128i* oi = reinterpret_cast<__m128i*>(o);
            _mm_storeu_si128(oi, _mm_add_epi32(_mm_loadu_si128(ai), r0));
            _mm_storeu_si128(oi + 1, _mm_add_epi32(_mm_loadu_si128(ai + 1), r1));
        }
        if constexpr (Form::squares) {
            // Squares of at most 255 in int32 lanes; the chunk's prefix (at
            // most 8 x 65025) is exact in int32.
            const __m128i p0 = _mm_unpacklo_epi16(p16, z), p1 = _mm_unpackhi_epi16(p16, z);
            __m128i q0 = prefix4(_mm_madd_epi16(p0, p0));
            __m128i q1 = _mm_add_epi32(prefix4(_mm_madd_epi16(p1, p1)), lastLane(q0));
            const Sqr* aq = aboveQ + 1 + x;
            Sqr* oq = outQ + 1 + x;
            if constexpr (std::is_same_v<Sqr, double>) {
                const __m128d d0 = _mm_add_pd(carryQd, _mm_cvtepi32_pd(q0));
                const __m128d d1 = _mm_add_pd(carryQd, _mm_cvtepi32_pd(_mm_unpackhi_epi64(q0, q0)));
                const __m128d d2 = _mm_add_pd(carryQd, _mm_cvtepi32_pd(q1));
                const __m128d d3 = _mm_add_pd(carryQd, _mm_cvtepi32_pd(_mm_unpackhi_epi64(q1, q1)));
                carryQd = _mm_unpackhi_pd(d3, d3);
                _mm_storeu_pd(oq, _mm_add_pd(_mm_loadu_pd(aq), d0));
                _mm_storeu_pd(oq + 2, _mm_add_pd(_mm_loadu_pd(aq + 2), d1));
                _mm_storeu_pd(oq + 4, _mm_add_pd(_mm_loadu_pd(aq + 4), d2));
                _mm_storeu_pd(oq + 6, _mm_add_pd(_mm_loadu_pd(aq + 6), d3));
            } else {
                q0 = _mm_add_epi32(q0, carryQ);
                q1 = _mm_add_epi32(q1, carryQ);
                carryQ = lastLane(q1);
                const __m128i* ai = reinterpret_cast<const __m128i*>(aq);
                __m128i* oi = reinterpret_cast<__m128i*>(oq);
                _mm_storeu_si128(oi, _mm_add_epi32(_mm_loadu_si128(ai), q0));
                _mm_storeu_si128(oi + 1, _mm_add_epi32(_mm_loadu_si128(ai + 1), q1));
            }
        }
    }

    // The rest one pixel at a time; float tables carry the prefix in 64 bits
    // so that it stays exact in rows of any length.
    using Prefix = std::conditional_t<floatSum, int64_t, uint32_t>;
    using PrefixQ = std::conditional_t<std::is_same_v<Sqr, double>, int64_t, uint32_t>;
    Prefix r = Prefix(uint32_t(_mm_cvtsi128_si32(carry)));
    PrefixQ rq = 0;
    if constexpr (std::is_same_v<Sqr, double>) rq = PrefixQ(_mm_cvtsd_f64(carryQd));
    else rq = PrefixQ(uint32_t(_mm_cvtsi128_si32(carryQ)));
    for (; x < w; ++x) {
        const uint32_t p = s[x];
        r = Prefix(r + p);
        storeElement(out + 1 + x, uprightEntry(loadElement(above + 1 + x), r));
        if constexpr (Form::squares) {
            rq = PrefixQ(rq + p * p);
            storeElement(outQ + 1 + x, uprightEntry(loadElement(aboveQ + 1 + x), rq));
        }
    }
}

// One row of the 32f table: a single-precision running sum from the left,
// added to the entry above in single precision. Each entry hangs on the one
// before it, so the row stays scalar.
void uprightRow32f(const float* s, int64_t w, const float* above, float* out) {
    storeElement(out, 0.0f);
    float r = 0.0f;
    for (int64_t x = 0; x < w; ++x) {
        r += loadElement(s + x);
        storeElement(out + 1 + x, loadElement(above + 1 + x) + r);
    }
}

template <class Form>
StatusCode integral(const typename Form::Src* pSrc, int srcStep, typename Form::Sum* pSum, int sumStep,
                    typename Form::Sqr* pSqr, int sqrStep, ImageSize roi, typename Form::Sum val,
                    typename Form::Sqr valSqr) {
    using Src = typename Form::Src;
    using Sum = typename Form::Sum;
    using Sqr = typename Form::Sqr;
    if (pSrc == nullptr || pSum == nullptr || (Form::squares && pSqr == nullptr)) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    const int64_t w = roi.width, h = roi.height;
    if (srcStep < w * int64_t(sizeof(Src))) return StatusBadStep;
    if (sumStep < (w + 1) * int64_t(sizeof(Sum))) return StatusBadStep;
    if (Form::squares && sqrStep < (w + 1) * int64_t(sizeof(Sqr))) return StatusBadStep;
    if (srcStep % Form::srcStepMultiple != 0) return StatusMisalignedStep;
    if (sumStep % int64_t(sizeof(Sum)) != 0) return StatusMisalignedStep;
    if (Form::squares && sqrStep % int64_t(sizeof(Sqr)) != 0) return StatusMisalignedStep;

    const Table<Sum> sum{reinterpret_cast<uint8_t*>(pSum), sumStep};
    const Table<Sqr> sqr{reinterpret_cast<uint8_t*>(pSqr), sqrStep};
    fillRow(sum.row(0), w + 1, val);
    if constexpr (Form::squares) fillRow(sqr.row(0), w + 1, valSqr);
    const uint8_t* s = reinterpret_cast<const uint8_t*>(pSrc);
    for (int64_t y = 0; y < h; ++y, s += srcStep) {
        if constexpr (std::is_same_v<Src, float>)
            uprightRow32f(reinterpret_cast<const float*>(s), w, sum.row(y), sum.row(y + 1));
        else if constexpr (Form::squares)
            uprightRow8u<Form>(s, w, sum.row(y), sum.row(y + 1), sqr.row(y), sqr.row(y + 1), val, valSqr);
        else
            uprightRow8u<Form>(s, w, sum.row(y), sum.row(y + 1), nullptr, nullptr, val, valSqr);
    }
    return StatusOk;
}

// ---------------------------------------------------------------------------
// Tilted tables
// ---------------------------------------------------------------------------

// Interior entry from the rows above (a = T[y-1][x-1], b = T[y-2][x],
// c = T[y-1][x+1]) and the two pixels below the column line.
inline int32_t tiltedInner(int32_t a, int32_t b, int32_t c, uint32_t p0, uint32_t p1) {
    return int32_t(uint32_t(a) - uint32_t(b) + uint32_t(c) + p0 + p1);
}
// Sums: each pixel added on its own, in double, rounded once.
inline float tiltedInner(float a, float b, float c, uint32_t p0, uint32_t p1) {
    return float((((double(a) - double(b)) + double(c)) + double(p0)) + double(p1));
}
// Squares: the two pixel terms arrive added as one integer.
inline double tiltedInnerSq(double a, double b, double c, uint32_t q) { return ((a - b) + c) + double(q); }
inline int32_t tiltedInnerSq(int32_t a, int32_t b, int32_t c, uint32_t q) {
    return int32_t(uint32_t(a) - uint32_t(b) + uint32_t(c) + q);
}

// Last column: the pixel first, then b = T[y-2][w], a = T[y-1][w-1] and
// c = T[y-1][w+1].
inline int32_t tiltedLast(uint32_t p, int32_t b, int32_t a, int32_t c) {
    return int32_t(p - uint32_t(b) + uint32_t(a) + uint32_t(c));
}
inline float tiltedLast(uint32_t p, float b, float a, float c) {
    return float(((double(p) - double(b)) + double(a)) + double(c));
}
inline double tiltedLast(uint32_t p, double b, double a, double c) { return ((double(p) - b) + a) + c; }

// Four interior entries x .. x + 3 of a 32f tilted row.
inline void tiltedInner4(const float* t1, const float* t2, float* o, __m128i p0, __m128i p1) {
    const __m128 a = _mm_loadu_ps(t1 - 1), b = _mm_loadu_ps(t2), c = _mm_loadu_ps(t1 + 1);
    auto half = [](__m128 a4, __m128 b4, __m128 c4, __m128i q0, __m128i q1) {
        __m128d v = _mm_sub_pd(_mm_cvtps_pd(a4), _mm_cvtps_pd(b4));
        v = _mm_add_pd(v, _mm_cvtps_pd(c4));
        v = _mm_add_pd(v, _mm_cvtepi32_pd(q0));
        return _mm_cvtpd_ps(_mm_add_pd(v, _mm_cvtepi32_pd(q1)));
    };
    const __m128 lo = half(a, b, c, p0, p1);
    const __m128 hi = half(_mm_movehl_ps(a, a), _mm_movehl_ps(b, b), _mm_movehl_ps(c, c),
                           _mm_unpackhi_epi64(p0, p0), _mm_unpackhi_epi64(p1, p1));
    _mm_storeu_ps(o, _mm_movelh_ps(lo, hi));
}
inline void tiltedInner4(const int32_t* t1, const int32_t* t2, int32_t* o, __m128i p0, __m128i p1) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t1 - 1));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t2));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t1 + 1));
    const __m128i v = _mm_add_epi32(_mm_add_epi32(_mm_sub_epi32(a, b), c), _mm_add_epi32(p0, p1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
}
inline void tiltedInnerSq4(const double* t1, const double* t2, double* o, __m128i q) {
    for (int k = 0; k < 4; k += 2) {
        __m128d v = _mm_sub_pd(_mm_loadu_pd(t1 - 1 + k), _mm_loadu_pd(t2 + k));
        v = _mm_add_pd(v, _mm_loadu_pd(t1 + 1 + k));
        _mm_storeu_pd(o + k, _mm_add_pd(v, _mm_cvtepi32_pd(k == 0 ? q : _mm_unpackhi_epi64(q, q))));
    }
}
inline void tiltedInnerSq4(const int32_t* t1, const int32_t* t2, int32_t* o, __m128i q) {
    tiltedInner4(t1, t2, o, q, _mm_setzero_si128());
}

// Table row y = i + 2 of a tilted table from rows y - 1 (t1) and y - 2 (t2)
// and source row i. Columns 0 and w + 1 copy entries of the row above; they
// leave out the pixels of column 0 (entries near the left border are not
// clipped wedge sums).
template <class T, class Q, bool squares>
void tiltedRow(const uint8_t* s, int64_t w, const T* t1, const T* t2, T* o, const Q* q1, const Q* q2, Q* oq) {
    storeElement(o, loadElement(t1 + 1));
    if constexpr (squares) storeElement(oq, loadElement(q1 + 1));
    int64_t x = 1;
    for (; x + 4 <= w; x += 4) {
        const __m128i p0 = load4Bytes(s + x - 1), p1 = load4Bytes(s + x);
        tiltedInner4(t1 + x, t2 + x, o + x, p0, p1);
        if constexpr (squares)
            tiltedInnerSq4(q1 + x, q2 + x, oq + x, _mm_add_epi32(_mm_madd_epi16(p0, p0), _mm_madd_epi16(p1, p1)));
    }
    for (; x < w; ++x) {
        const uint32_t p0 = s[x - 1], p1 = s[x];
        storeElement(o + x, tiltedInner(loadElement(t1 + x - 1), loadElement(t2 + x), loadElement(t1 + x + 1), p0, p1));
        if constexpr (squares)
            storeElement(oq + x, tiltedInnerSq(loadElement(q1 + x - 1), loadElement(q2 + x), loadElement(q1 + x + 1),
                                               p0 * p0 + p1 * p1));
    }
    const uint32_t p = s[w - 1];
    storeElement(o + w, tiltedLast(p, loadElement(t2 + w), loadElement(t1 + w - 1), loadElement(t1 + w + 1)));
    storeElement(o + w + 1, loadElement(t1 + w));
    if constexpr (squares) {
        storeElement(oq + w, tiltedLast(p * p, loadElement(q2 + w), loadElement(q1 + w - 1), loadElement(q1 + w + 1)));
        storeElement(oq + w + 1, loadElement(q1 + w));
    }
}

template <class Form>
StatusCode tiltedIntegral(const uint8_t* pSrc, int srcStep, typename Form::Sum* pSum, int sumStep,
                          typename Form::Sqr* pSqr, int sqrStep, ImageSize roi, typename Form::Sum val,
                          typename Form::Sqr valSqr) {
    using Sum = typename Form::Sum;
    using Sqr = typename Form::Sqr;
    if (pSrc == nullptr || pSum == nullptr || (Form::squares && pSqr == nullptr)) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    const int64_t w = roi.width, h = roi.height;
    if (srcStep < w) return StatusBadStep;
    if (sumStep < (w + 2) * int64_t(sizeof(Sum))) return StatusBadStep;
    if (Form::squares && sqrStep < (w + 2) * int64_t(sizeof(Sqr))) return StatusBadStep;
    if (sumStep % int64_t(sizeof(Sum)) != 0) return StatusMisalignedStep;
    if (Form::squares && sqrStep % int64_t(sizeof(Sqr)) != 0) return StatusMisalignedStep;

    const Table<Sum> sum{reinterpret_cast<uint8_t*>(pSum), sumStep};
    const Table<Sqr> sqr{reinterpret_cast<uint8_t*>(pSqr), sqrStep};
    for (int64_t y = 0; y < 2; ++y) {
        fillRow(sum.row(y), w + 2, val);
        if constexpr (Form::squares) fillRow(sqr.row(y), w + 2, valSqr);
    }
    const uint8_t* s = pSrc;
    for (int64_t y = 2; y < h + 2; ++y, s += srcStep) {
        if constexpr (Form::squares)
            tiltedRow<Sum, Sqr, true>(s, w, sum.row(y - 1), sum.row(y - 2), sum.row(y), sqr.row(y - 1),
                                      sqr.row(y - 2), sqr.row(y));
        else
            tiltedRow<Sum, Sum, false>(s, w, sum.row(y - 1), sum.row(y - 2), sum.row(y), nullptr, nullptr, nullptr);
    }
    return StatusOk;
}

// The signatures of the exports.
template <class Form>
StatusCode plain(const typename Form::Src* pSrc, int srcStep, typename Form::Sum* pDst, int dstStep, ImageSize roi,
                 typename Form::Sum val) {
    return integral<Form>(pSrc, srcStep, pDst, dstStep, nullptr, 0, roi, val, NoTable{});
}
template <class Form>
StatusCode plainTilted(const uint8_t* pSrc, int srcStep, typename Form::Sum* pDst, int dstStep, ImageSize roi,
                       typename Form::Sum val) {
    return tiltedIntegral<Form>(pSrc, srcStep, pDst, dstStep, nullptr, 0, roi, val, NoTable{});
}

// kbriIntegral_32f_C1R takes no start value.
constexpr float kZeroStart = 0.0f;

}  // namespace
}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

#define KBR_INTEGRAL(NAME, FORM)                                                                                 \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Src* pSrc, int srcStep, kbr::FORM::Sum* pDst, int dstStep, \
                                     ImageSize roiSize, kbr::FORM::Sum val) {                                    \
        return kbr::plain<kbr::FORM>(pSrc, srcStep, pDst, dstStep, roiSize, val);                                \
    }
#define KBR_SQR_INTEGRAL(NAME, FORM, ENTRY)                                                                       \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Src* pSrc, int srcStep, kbr::FORM::Sum* pSum, int sumStep,  \
                                     kbr::FORM::Sqr* pSqr, int sqrStep, ImageSize roiSize, kbr::FORM::Sum val,    \
                                     kbr::FORM::Sqr valSqr) {                                                     \
        return kbr::ENTRY<kbr::FORM>(pSrc, srcStep, pSum, sumStep, pSqr, sqrStep, roiSize, val, valSqr);          \
    }
#define KBR_TILTED_INTEGRAL(NAME, FORM)                                                                           \
    KBR_API StatusCode KBR_CALL NAME(const uint8_t* pSrc, int srcStep, kbr::FORM::Sum* pDst, int dstStep,         \
                                     ImageSize roiSize, kbr::FORM::Sum val) {                                     \
        return kbr::plainTilted<kbr::FORM>(pSrc, srcStep, pDst, dstStep, roiSize, val);                           \
    }

KBR_API StatusCode KBR_CALL kbriIntegral_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep, ImageSize roiSize) { return kbr::plain<kbr::Integral32f>(pSrc, srcStep, pDst, dstStep, roiSize, kbr::kZeroStart); }
KBR_INTEGRAL(kbriIntegral_8u32f_C1R, Integral8u32f)
KBR_INTEGRAL(kbriIntegral_8u32s_C1R, Integral8u32s)
KBR_SQR_INTEGRAL(kbriSqrIntegral_8u32f64f_C1R, SqrIntegral8u32f64f, integral)
KBR_SQR_INTEGRAL(kbriSqrIntegral_8u32s64f_C1R, SqrIntegral8u32s64f, integral)
KBR_SQR_INTEGRAL(kbriSqrIntegral_8u32s_C1R, SqrIntegral8u32s, integral)

KBR_TILTED_INTEGRAL(kbriTiltedIntegral_8u32f_C1R, Tilted8u32f)
KBR_TILTED_INTEGRAL(kbriTiltedIntegral_8u32s_C1R, Tilted8u32s)
KBR_SQR_INTEGRAL(kbriTiltedSqrIntegral_8u32f64f_C1R, TiltedSqr8u32f64f, tiltedIntegral)
KBR_SQR_INTEGRAL(kbriTiltedSqrIntegral_8u32s64f_C1R, TiltedSqr8u32s64f, tiltedIntegral)
KBR_SQR_INTEGRAL(kbriTiltedSqrIntegral_8u32s_C1R, TiltedSqr8u32s, tiltedIntegral)

#undef KBR_INTEGRAL
#undef KBR_SQR_INTEGRAL
#undef KBR_TILTED_INTEGRAL
