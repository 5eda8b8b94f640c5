// The row loops of the 8u integral tables, written once over a lane type and
// instantiated by each instruction tier: the SSE3 unit (integral.cpp) with
// IntegralLanes128<simd::Sse3Tier>, the AVX2 unit (integral_avx2.cpp) with
// its 256-bit lanes, whose Narrow form is IntegralLanes128<avx2::Avx2Tier>.
// IntegralTier<L>::kSet is a tier's kernel set; integral.cpp picks one per
// call.
//
// Each table row is formed from the row(s) above it in the caller's table
// and the source row, so every entry is written once and read again only by
// the next rows. Tables may lie at any byte address: every access is an
// unaligned load or store.
//
// The bits of floating-point tables are fixed by the order of operations,
// which every lane width keeps per entry:
// - upright sums: entry above + row prefix, in single precision; the prefix
//   of 8u rows is an exact integer converted to single;
// - upright squares (64f): entry above + exact integer prefix, in double;
// - tilted entries: evaluated in double from left to right, rounded once.
// Prefixes are exact integers however the lanes gather them (a block's own
// prefix plus the carry of the blocks before it), so the vector blocks, the
// narrower blocks after them and the scalar rest give each entry the same
// value.
// 32s tables wrap: they are formed in uint32_t, so every difference of
// entries standing for a window sum that fits 32 bits is exact.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <type_traits>

#include "core/element.h"
#include "core/inline.h"
#include "core/lanes128.h"

namespace kbr::integral {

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

// A whole table (and its squares) from a checked 8u source: every row of
// both tables, row 0 (and 1 for tilted tables) included.
template <class Form>
using TableKernel = void (*)(const uint8_t* src, int64_t srcStep, uint8_t* sum, int64_t sumStep, uint8_t* sqr,
                             int64_t sqrStep, int64_t w, int64_t h, typename Form::Sum val,
                             typename Form::Sqr valSqr);

// One tier's table kernels.
struct IntegralKernelSet {
    TableKernel<Integral8u32f> integral8u32f;
    TableKernel<Integral8u32s> integral8u32s;
    TableKernel<SqrIntegral8u32f64f> sqrIntegral8u32f64f;
    TableKernel<SqrIntegral8u32s64f> sqrIntegral8u32s64f;
    TableKernel<SqrIntegral8u32s> sqrIntegral8u32s;
    TableKernel<Tilted8u32f> tilted8u32f;
    TableKernel<Tilted8u32s> tilted8u32s;
    TableKernel<TiltedSqr8u32f64f> tiltedSqr8u32f64f;
    TableKernel<TiltedSqr8u32s64f> tiltedSqr8u32s64f;
    TableKernel<TiltedSqr8u32s> tiltedSqr8u32s;
};

// The kernel of a form in a set.
template <class Form>
KBR_INLINE TableKernel<Form> kernelOf(const IntegralKernelSet& k) {
    if constexpr (std::is_same_v<Form, Integral8u32f>) return k.integral8u32f;
    else if constexpr (std::is_same_v<Form, Integral8u32s>) return k.integral8u32s;
    else if constexpr (std::is_same_v<Form, SqrIntegral8u32f64f>) return k.sqrIntegral8u32f64f;
    else if constexpr (std::is_same_v<Form, SqrIntegral8u32s64f>) return k.sqrIntegral8u32s64f;
    else if constexpr (std::is_same_v<Form, SqrIntegral8u32s>) return k.sqrIntegral8u32s;
    else if constexpr (std::is_same_v<Form, Tilted8u32f>) return k.tilted8u32f;
    else if constexpr (std::is_same_v<Form, Tilted8u32s>) return k.tilted8u32s;
    else if constexpr (std::is_same_v<Form, TiltedSqr8u32f64f>) return k.tiltedSqr8u32f64f;
    else if constexpr (std::is_same_v<Form, TiltedSqr8u32s64f>) return k.tiltedSqr8u32s64f;
    else return k.tiltedSqr8u32s;
}

// ---------------------------------------------------------------------------
// The family's 128-bit lanes (the SSE3 tier's widest form, the AVX2 tier's
// narrow one): four int32 or float lanes, two double lanes.
// ---------------------------------------------------------------------------

template <class Tier>
struct IntegralLanes128 : simd::Lanes128<Tier> {
    using B = simd::Lanes128<Tier>;
    using I = typename B::I;
    using F = typename B::F;
    using D = __m128d;
    using Narrow = IntegralLanes128;
    static constexpr int DN = 2;       // double lanes
    static constexpr int kBlock = 8;   // pixels of an upright block: 2 N

    // An upright block: the inclusive prefix of its pixels from the block's
    // start (r0 pixels 0 .. N - 1, r1 pixels N .. 2N - 1), and the pixels.
    struct Block {
        I r0, r1, p0, p1;
    };
    KBR_LANE Block block(const uint8_t* s) {
        const I z = B::zeroI();
        const I p16 = B::unpacklo8(B::loadLow64(s), z);
        // The prefix of eight pixels fits 16 bits (at most 2040).
        I r16 = B::add16(p16, B::template bytesLeft<2>(p16));
        r16 = B::add16(r16, B::template bytesLeft<4>(r16));
        r16 = B::add16(r16, B::template bytesLeft<8>(r16));
        return {B::unpacklo16(r16, z), B::unpackhi16(r16, z), B::unpacklo16(p16, z), B::unpackhi16(p16, z)};
    }
    // Inclusive prefix over the int32 lanes (wrapping).
    KBR_LANE I prefix(I v) {
        v = B::add32(v, B::template bytesLeft<4>(v));
        return B::add32(v, B::template bytesLeft<8>(v));
    }
    KBR_LANE I last(I v) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3)); }
    KBR_LANE int32_t first(I v) { return _mm_cvtsi128_si32(v); }
    // N pixels as int32 lanes, from any address.
    KBR_LANE I pixels(const uint8_t* p) {
        const I z = B::zeroI();
        return B::unpacklo16(B::unpacklo8(B::loadLow32(p), z), z);
    }

    // -- double lanes -------------------------------------------------------
    KBR_LANE D set1D(double v) { return _mm_set1_pd(v); }
    KBR_LANE D loadD(const double* p) { return _mm_loadu_pd(p); }
    KBR_LANE void storeD(double* p, D v) { _mm_storeu_pd(p, v); }
    KBR_LANE D addD(D a, D b) { return _mm_add_pd(a, b); }
    KBR_LANE D subD(D a, D b) { return _mm_sub_pd(a, b); }
    KBR_LANE double firstD(D v) { return _mm_cvtsd_f64(v); }
    KBR_LANE D lastD(D v) { return _mm_unpackhi_pd(v, v); }
    // Lanes H DN .. H DN + DN - 1 of an int32 or float register, exactly.
    template <int H>
    KBR_LANE D toD(I v) {
        if constexpr (H == 0) return _mm_cvtepi32_pd(v);
        else return _mm_cvtepi32_pd(B::unpackhi64(v, v));
    }
    template <int H>
    KBR_LANE D toD(F v) {
        if constexpr (H == 0) return _mm_cvtps_pd(v);
        else return _mm_cvtps_pd(_mm_movehl_ps(v, v));
    }
    // Two double registers rounded to single in the current mode, in order.
    KBR_LANE F toF(D lo, D hi) { return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)); }
};

// ---------------------------------------------------------------------------
// Scalar entries (the rest of a row after the vector blocks)
// ---------------------------------------------------------------------------

template <class T>
KBR_INLINE T* rowAt(uint8_t* base, int64_t step, int64_t y) {
    return reinterpret_cast<T*>(base + y * step);
}

template <class T>
KBR_INLINE void fillRow(T* row, int64_t n, T v) {
    for (int64_t i = 0; i < n; ++i) storeElement(row + i, v);
}

// Pixels of one 8u row whose int32 prefix stays exact: float sum tables
// convert it to single, so it must not wrap (255 x this < 2^31).
constexpr int64_t kExactPrefixPixels = 8421504;

// Upright sum entry: the entry above plus the prefix, in the table's type.
KBR_INLINE int32_t uprightEntry(int32_t above, uint32_t prefix) { return int32_t(uint32_t(above) + prefix); }
KBR_INLINE float uprightEntry(float above, int64_t prefix) { return above + float(prefix); }
KBR_INLINE double uprightEntry(double above, int64_t prefix) { return above + double(prefix); }

// Tilted interior entry from the rows above (a = T[y-1][x-1], b = T[y-2][x],
// c = T[y-1][x+1]) and the two pixels below the column line.
KBR_INLINE int32_t tiltedInner(int32_t a, int32_t b, int32_t c, uint32_t p0, uint32_t p1) {
    return int32_t(uint32_t(a) - uint32_t(b) + uint32_t(c) + p0 + p1);
}
// Sums: each pixel added on its own, in double, rounded once.
KBR_INLINE float tiltedInner(float a, float b, float c, uint32_t p0, uint32_t p1) {
    return float((((double(a) - double(b)) + double(c)) + double(p0)) + double(p1));
}
// Squares: the two pixel terms arrive added as one integer.
KBR_INLINE double tiltedInnerSq(double a, double b, double c, uint32_t q) { return ((a - b) + c) + double(q); }
KBR_INLINE int32_t tiltedInnerSq(int32_t a, int32_t b, int32_t c, uint32_t q) {
    return int32_t(uint32_t(a) - uint32_t(b) + uint32_t(c) + q);
}

// Last column: the pixel first, then b = T[y-2][w], a = T[y-1][w-1] and
// c = T[y-1][w+1].
KBR_INLINE int32_t tiltedLast(uint32_t p, int32_t b, int32_t a, int32_t c) {
    return int32_t(p - uint32_t(b) + uint32_t(a) + uint32_t(c));
}
KBR_INLINE float tiltedLast(uint32_t p, float b, float a, float c) {
    return float(((double(p) - double(b)) + double(a)) + double(c));
}
KBR_INLINE double tiltedLast(uint32_t p, double b, double a, double c) { return ((double(p) - b) + a) + c; }

// ---------------------------------------------------------------------------
// Upright tables
// ---------------------------------------------------------------------------

// The running prefix of squares between the lane forms and the scalar rest:
// exact in 64 bits for 64f tables, wrapping in 32 bits for 32s ones.
template <class Form>
using SquarePrefix = std::conditional_t<std::is_same_v<typename Form::Sqr, double>, int64_t, uint32_t>;

// Upright entries x + 1 .. of one row in blocks of L::kBlock pixels while
// they end at or before `end`, from the prefixes r and rq of the pixels
// before x; returns the next x with r and rq advanced. Each block's own
// prefix is formed apart from the carry of the blocks before it, so an
// integer carry waits on one addition per block; the double carry of the
// squares is the block's last entry before the table above joins it, which
// saves the conversion of a separate block total.
template <class L, class Form>
KBR_INLINE int64_t uprightBlocks(const uint8_t* s, int64_t x, int64_t end, const typename Form::Sum* above,
                                 typename Form::Sum* out, const typename Form::Sqr* aboveQ, typename Form::Sqr* outQ,
                                 uint32_t& r, SquarePrefix<Form>& rq) {
    using Sum = typename Form::Sum;
    using Sqr = typename Form::Sqr;
    constexpr int64_t N = L::N, DN = L::DN;
    if (x + L::kBlock > end) return x;
    auto carry = L::set1i32(int32_t(r));
    auto carryQ = L::set1i32(int32_t(rq));                    // 32s squares
    auto carryQd = L::set1D(double(rq));                       // 64f squares
    auto step = [&](int64_t at) __attribute__((always_inline)) {
        const auto b = L::block(s + at);
        const Sum* a = above + 1 + at;
        Sum* o = out + 1 + at;
        if constexpr (std::is_same_v<Sum, float>) {
            L::storeU(o, L::addFree(L::loadU(a), L::cvt(L::add32(b.r0, carry))));
            L::storeU(o + N, L::addFree(L::loadU(a + N), L::cvt(L::add32(b.r1, carry))));
        } else {
            L::storeU(o, L::add32(L::loadU(static_cast<const void*>(a)), L::add32(b.r0, carry)));
            L::storeU(o + N, L::add32(L::loadU(static_cast<const void*>(a + N)), L::add32(b.r1, carry)));
        }
        carry = L::add32(carry, L::last(b.r1));
        if constexpr (Form::squares) {
            // Squares of at most 255 in int32 lanes; the block's prefix (at
            // most 2N x 65025) is exact in int32.
            const auto q0 = L::prefix(L::madd16(b.p0, b.p0));
            const auto q1 = L::add32(L::prefix(L::madd16(b.p1, b.p1)), L::last(q0));
            const Sqr* aq = aboveQ + 1 + at;
            Sqr* oq = outQ + 1 + at;
            if constexpr (std::is_same_v<Sqr, double>) {
                // Exact integers in double: the sum with the carry is exact.
                const auto d3 = L::addD(carryQd, L::template toD<1>(q1));
                L::storeD(oq, L::addD(L::loadD(aq), L::addD(carryQd, L::template toD<0>(q0))));
                L::storeD(oq + DN, L::addD(L::loadD(aq + DN), L::addD(carryQd, L::template toD<1>(q0))));
                L::storeD(oq + 2 * DN, L::addD(L::loadD(aq + 2 * DN), L::addD(carryQd, L::template toD<0>(q1))));
                L::storeD(oq + 3 * DN, L::addD(L::loadD(aq + 3 * DN), d3));
                carryQd = L::lastD(d3);
            } else {
                L::storeU(oq, L::add32(L::loadU(static_cast<const void*>(aq)), L::add32(q0, carryQ)));
                L::storeU(oq + N, L::add32(L::loadU(static_cast<const void*>(aq + N)), L::add32(q1, carryQ)));
                carryQ = L::add32(carryQ, L::last(q1));
            }
        }
    };
    // Two blocks a step: the loop's own work spread over more pixels.
    for (; x + 2 * L::kBlock <= end; x += 2 * L::kBlock) {
        step(x);
        step(x + L::kBlock);
    }
    for (; x + L::kBlock <= end; x += L::kBlock) step(x);
    r = uint32_t(L::first(carry));
    if constexpr (std::is_same_v<Sqr, double>) rq = int64_t(L::firstD(carryQd));
    else if constexpr (Form::squares) rq = uint32_t(L::first(carryQ));
    return x;
}

// Entries from p until the first one on a boundary of `bytes`: 0 when the
// entries do not lie on their own size, so never beyond bytes / size.
template <class T>
KBR_INLINE int64_t entriesToBoundary(const T* p, int64_t bytes) {
    const auto at = int64_t(reinterpret_cast<uintptr_t>(p) & uintptr_t(bytes - 1));
    return at % int64_t(sizeof(T)) != 0 ? 0 : (bytes - at) % bytes / int64_t(sizeof(T));
}

// One row of an 8u upright table (and of its squares): out[0] is the start
// value, out[x + 1] = above[x + 1] + the prefix through pixel x. Single
// entries lead up to a register boundary of the table with the most bytes
// per pixel, so that the block stores after them do not straddle cache
// lines, and finish the row after the blocks.
template <class L, class Form>
KBR_INLINE void uprightRow(const uint8_t* s, int64_t w, const typename Form::Sum* above, typename Form::Sum* out,
                           const typename Form::Sqr* aboveQ, typename Form::Sqr* outQ, typename Form::Sum val,
                           typename Form::Sqr valSqr) {
    constexpr bool floatSum = std::is_same_v<typename Form::Sum, float>;
    storeElement(out, val);
    if constexpr (Form::squares) storeElement(outQ, valSqr);

    // Float tables carry the prefix in 64 bits so that it stays exact in
    // rows of any length; the blocks take it while it fits int32.
    using Prefix = std::conditional_t<floatSum, int64_t, uint32_t>;
    Prefix r = 0;
    SquarePrefix<Form> rq = 0;
    int64_t x = 0;
    auto single = [&](int64_t end) __attribute__((always_inline)) {
        for (; x < end; ++x) {
            const uint32_t p = s[x];
            r = Prefix(r + p);
            storeElement(out + 1 + x, uprightEntry(loadElement(above + 1 + x), r));
            if constexpr (Form::squares) {
                rq = SquarePrefix<Form>(rq + p * p);
                storeElement(outQ + 1 + x, uprightEntry(loadElement(aboveQ + 1 + x), rq));
            }
        }
    };
    const int64_t vecEnd = floatSum && w > kExactPrefixPixels ? kExactPrefixPixels : w;
    if (vecEnd >= 2 * L::kBlock) {
        if constexpr (Form::squares && sizeof(typename Form::Sqr) > sizeof(typename Form::Sum))
            single(entriesToBoundary(outQ + 1, L::kBytes));
        else
            single(entriesToBoundary(out + 1, L::kBytes));
    }
    uint32_t r32 = uint32_t(r);
    x = uprightBlocks<L, Form>(s, x, vecEnd, above, out, aboveQ, outQ, r32, rq);
    if constexpr (!std::is_same_v<typename L::Narrow, L>)
        x = uprightBlocks<typename L::Narrow, Form>(s, x, vecEnd, above, out, aboveQ, outQ, r32, rq);
    r = Prefix(r32);
    single(w);
}

template <class L, class Form>
void uprightTable(const uint8_t* s, int64_t srcStep, uint8_t* sum, int64_t sumStep, uint8_t* sqr, int64_t sqrStep,
                  int64_t w, int64_t h, typename Form::Sum val, typename Form::Sqr valSqr) {
    using Sum = typename Form::Sum;
    using Sqr = typename Form::Sqr;
    fillRow(rowAt<Sum>(sum, sumStep, 0), w + 1, val);
    if constexpr (Form::squares) fillRow(rowAt<Sqr>(sqr, sqrStep, 0), w + 1, valSqr);
    for (int64_t y = 0; y < h; ++y, s += srcStep) {
        if constexpr (Form::squares)
            uprightRow<L, Form>(s, w, rowAt<Sum>(sum, sumStep, y), rowAt<Sum>(sum, sumStep, y + 1),
                                rowAt<Sqr>(sqr, sqrStep, y), rowAt<Sqr>(sqr, sqrStep, y + 1), val, valSqr);
        else
            uprightRow<L, Form>(s, w, rowAt<Sum>(sum, sumStep, y), rowAt<Sum>(sum, sumStep, y + 1), nullptr,
                                nullptr, val, valSqr);
    }
}

// ---------------------------------------------------------------------------
// Tilted tables
// ---------------------------------------------------------------------------

// N interior entries x .. x + N - 1 of a 32f tilted row: each in double,
// ((a - b) + c) + p0 + p1, rounded once.
template <class L>
KBR_INLINE void tiltedInnerN(const float* t1, const float* t2, float* o, typename L::I p0, typename L::I p1) {
    const auto a = L::loadU(t1 - 1), b = L::loadU(t2), c = L::loadU(t1 + 1);
    const auto lo = L::addD(L::addD(L::addD(L::subD(L::template toD<0>(a), L::template toD<0>(b)),
                                            L::template toD<0>(c)),
                                    L::template toD<0>(p0)),
                            L::template toD<0>(p1));
    const auto hi = L::addD(L::addD(L::addD(L::subD(L::template toD<1>(a), L::template toD<1>(b)),
                                            L::template toD<1>(c)),
                                    L::template toD<1>(p0)),
                            L::template toD<1>(p1));
    L::storeU(o, L::toF(lo, hi));
}
template <class L>
KBR_INLINE void tiltedInnerN(const int32_t* t1, const int32_t* t2, int32_t* o, typename L::I p0, typename L::I p1) {
    const auto a = L::loadU(static_cast<const void*>(t1 - 1));
    const auto b = L::loadU(static_cast<const void*>(t2));
    const auto c = L::loadU(static_cast<const void*>(t1 + 1));
    L::storeU(o, L::add32(L::add32(L::sub32(a, b), c), L::add32(p0, p1)));
}
template <class L>
KBR_INLINE void tiltedInnerSqN(const double* t1, const double* t2, double* o, typename L::I q) {
    constexpr int64_t DN = L::DN;
    auto entries = [&](int64_t k, typename L::D qd) __attribute__((always_inline)) {
        const auto v = L::addD(L::subD(L::loadD(t1 - 1 + k), L::loadD(t2 + k)), L::loadD(t1 + 1 + k));
        L::storeD(o + k, L::addD(v, qd));
    };
    entries(0, L::template toD<0>(q));
    entries(DN, L::template toD<1>(q));
}
template <class L>
KBR_INLINE void tiltedInnerSqN(const int32_t* t1, const int32_t* t2, int32_t* o, typename L::I q) {
    tiltedInnerN<L>(t1, t2, o, q, L::zeroI());
}

// Interior entries x .. of a tilted row in blocks of L::N while they stay
// below column w; returns the next x.
template <class L, class T, class Q, bool squares>
KBR_INLINE int64_t tiltedBlocks(const uint8_t* s, int64_t x, int64_t w, const T* t1, const T* t2, T* o, const Q* q1,
                                const Q* q2, Q* oq) {
    for (; x + L::N <= w; x += L::N) {
        const auto p0 = L::pixels(s + x - 1), p1 = L::pixels(s + x);
        tiltedInnerN<L>(t1 + x, t2 + x, o + x, p0, p1);
        if constexpr (squares)
            tiltedInnerSqN<L>(q1 + x, q2 + x, oq + x, L::add32(L::madd16(p0, p0), L::madd16(p1, p1)));
    }
    return x;
}

// Table row y = i + 2 of a tilted table from rows y - 1 (t1) and y - 2 (t2)
// and source row i. Columns 0 and w + 1 copy entries of the row above; they
// leave out the pixels of column 0 (entries near the left border are not
// clipped wedge sums).
template <class L, class T, class Q, bool squares>
KBR_INLINE void tiltedRow(const uint8_t* s, int64_t w, const T* t1, const T* t2, T* o, const Q* q1, const Q* q2,
                          Q* oq) {
    storeElement(o, loadElement(t1 + 1));
    if constexpr (squares) storeElement(oq, loadElement(q1 + 1));
    int64_t x = tiltedBlocks<L, T, Q, squares>(s, 1, w, t1, t2, o, q1, q2, oq);
    if constexpr (!std::is_same_v<typename L::Narrow, L>)
        x = tiltedBlocks<typename L::Narrow, T, Q, squares>(s, x, w, t1, t2, o, q1, q2, oq);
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

template <class L, class Form>
void tiltedTable(const uint8_t* s, int64_t srcStep, uint8_t* sum, int64_t sumStep, uint8_t* sqr, int64_t sqrStep,
                 int64_t w, int64_t h, typename Form::Sum val, typename Form::Sqr valSqr) {
    using Sum = typename Form::Sum;
    using Sqr = typename Form::Sqr;
    for (int64_t y = 0; y < 2; ++y) {
        fillRow(rowAt<Sum>(sum, sumStep, y), w + 2, val);
        if constexpr (Form::squares) fillRow(rowAt<Sqr>(sqr, sqrStep, y), w + 2, valSqr);
    }
    for (int64_t y = 2; y < h + 2; ++y, s += srcStep) {
        auto t = [&](int64_t k) { return rowAt<Sum>(sum, sumStep, k); };
        if constexpr (Form::squares) {
            auto q = [&](int64_t k) { return rowAt<Sqr>(sqr, sqrStep, k); };
            tiltedRow<L, Sum, Sqr, true>(s, w, t(y - 1), t(y - 2), t(y), q(y - 1), q(y - 2), q(y));
        } else {
            tiltedRow<L, Sum, Sum, false>(s, w, t(y - 1), t(y - 2), t(y), nullptr, nullptr, nullptr);
        }
    }
}

// One tier's kernel set, for the tier's widest lane form L.
template <class L>
struct IntegralTier {
    static constexpr IntegralKernelSet kSet = {
        uprightTable<L, Integral8u32f>,     uprightTable<L, Integral8u32s>,
        uprightTable<L, SqrIntegral8u32f64f>, uprightTable<L, SqrIntegral8u32s64f>,
        uprightTable<L, SqrIntegral8u32s>,  tiltedTable<L, Tilted8u32f>,
        tiltedTable<L, Tilted8u32s>,        tiltedTable<L, TiltedSqr8u32f64f>,
        tiltedTable<L, TiltedSqr8u32s64f>,  tiltedTable<L, TiltedSqr8u32s>,
    };
};

}  // namespace kbr::integral
