// The 8-bit raster-pass kernels of the chamfer distance transforms. Every
// sum saturates at 255 and minima are unsigned, so (v (+) a) (+) a is
// v (+) 2a: the forward kernels may stand the precomputed multiples of a in
// for the left neighbours of a group, and the backward kernel may run the
// chain from the right as a prefix minimum (shifts of 1, 2, 4 and 8 pixels
// with a, 2a, 4a, 8a), exactly as the pixel-by-pixel chain.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "distance/chamfer_kernels.h"

namespace kbr {

namespace {

__m128i load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
__m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
__m128i splat8(uint8_t v) { return _mm_set1_epi8(char(v)); }
__m128i umin(__m128i a, __m128i b) { return _mm_min_epu8(a, b); }
__m128i sadd(__m128i a, __m128i b) { return _mm_adds_epu8(a, b); }
// Lane i becomes lane i + N (the column N to the right).
template <int N>
__m128i shifted(__m128i v) {
    return _mm_srli_si128(v, N);
}

// Bit k set when byte k of the sixteen is 0.
int zeroPattern(__m128i s) { return _mm_movemask_epi8(_mm_cmpeq_epi8(s, _mm_setzero_si128())); }

uint8_t lane7(__m128i v) { return uint8_t(_mm_extract_epi16(v, 3) >> 8); }

uint8_t clamp255(int64_t v) { return uint8_t(std::min<int64_t>(v, 255)); }

// The zero-run table of eight pixels: lane k of entry m is 0 where pixel k is
// 0, else (k - j) a from the last zero j before it, else 255.
void buildZeroRun8(uint8_t (&zeroRun)[256][16], int64_t a) {
    for (int m = 0; m < 256; ++m) {
        for (int k = 0; k < 8; ++k) {
            int j = k;
            while (j >= 0 && !(m >> j & 1)) --j;
            zeroRun[m][k] = j < 0 ? 255 : clamp255(int64_t(k - j) * a);
        }
        std::memset(zeroRun[m] + 8, 255, 8);
    }
}

// The shared step of the forward kernels: lane k of the group at x is
// min(near[k], left (+) multiples[k]); returns the new left.
uint8_t finishGroup8(uint8_t* d, int64_t x, uint8_t left, __m128i near, __m128i multiples) {
    const __m128i v = umin(near, sadd(splat8(left), multiples));
    store8(d + x, v);
    return lane7(v);
}

template <bool Diagonal>
void forward3x3(const uint8_t* pSrc, uint8_t* pDst, const ChamferPassTable8u3x3* t, int64_t step, int64_t count) {
    const uint8_t* u = pDst;
    uint8_t* d = pDst + step;
    const __m128i a = load8(t->orthogonal), b = load8(t->diagonal), multiples = load8(t->multiples);
    uint8_t left = d[0];
    for (int64_t x = 1; x <= count; x += 8) {
        const __m128i zr = load8(t->zeroRun[zeroPattern(load8(pSrc + x - 1)) & 0xFF]);
        __m128i near = umin(zr, sadd(load8(u + x), a));
        if constexpr (Diagonal) near = umin(near, sadd(umin(load8(u + x - 1), load8(u + x + 1)), b));
        left = finishGroup8(d, x, left, near, multiples);
    }
}

// The 5x5 row kernels' rows from column 0 (they are handed column 2): the
// destination row, its source and the two destination rows above.
struct Rows5x5 {
    uint8_t* d;
    const uint8_t* s;
    const uint8_t* u1;
    const uint8_t* u2;
    Rows5x5(const uint8_t* pSrc, uint8_t* pDst, int64_t step)
        : d(pDst - 2), s(pSrc - 2), u1(pDst - 2 - step), u2(pDst - 2 - 2 * step) {}
};

// The chain from the right over sixteen pixels as a prefix minimum: lane j
// becomes min over k >= j of c[k] (+) (k - j) a, and the right neighbour
// (+) (16 - j) a. Equal to taking the pixels one by one from the right,
// since saturating sums of a add up.
struct RightRun16 {
    __m128i a1, a2, a4, a8, toRight;
    explicit RightRun16(uint8_t a) : a1(splat8(a)) {
        a2 = sadd(a1, a1);
        a4 = sadd(a2, a2);
        a8 = sadd(a4, a4);
        alignas(16) uint8_t fromRight[16];
        for (int j = 0; j < 16; ++j) fromRight[j] = clamp255(int64_t(16 - j) * a);
        toRight = _mm_load_si128(reinterpret_cast<const __m128i*>(fromRight));
    }
    __m128i run(__m128i c, uint8_t right) const {
        const __m128i ones = _mm_set1_epi8(char(0xFF));
        // Lanes shifted in from beyond the group hold 255, which adds nothing.
        c = umin(c, sadd(_mm_or_si128(_mm_srli_si128(c, 1), _mm_slli_si128(ones, 15)), a1));
        c = umin(c, sadd(_mm_or_si128(_mm_srli_si128(c, 2), _mm_slli_si128(ones, 14)), a2));
        c = umin(c, sadd(_mm_or_si128(_mm_srli_si128(c, 4), _mm_slli_si128(ones, 12)), a4));
        c = umin(c, sadd(_mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(ones, 8)), a8));
        return umin(c, sadd(splat8(right), toRight));
    }
};

// The general mask's rows one and two steps away: columns from q, each with
// its five steps at dx -2..2 (c, B, A, B, c and W22, c, T2, c, W22).
struct GeneralRows8 {
    __m128i c, B, A, T2, W22;
    explicit GeneralRows8(const ChamferGeneralWeights8u5x5* w)
        : c(weight(w->knight)), B(weight(w->diagonal)), A(weight(w->orthogonal)), T2(weight(w->double2)),
          W22(weight(w->corner)) {}
    static __m128i weight(const uint8_t (&v)[16]) { return _mm_load_si128(reinterpret_cast<const __m128i*>(v)); }
    // Lanes 0-11 from one load of each row at q - 2 (its sixteen bytes are
    // the columns the twelve use).
    __m128i twelve(const uint8_t* r1, const uint8_t* r2) const {
        const __m128i x1 = load16(r1 - 2), x2 = load16(r2 - 2);
        __m128i m = umin(sadd(umin(x1, shifted<4>(x1)), c), sadd(umin(shifted<1>(x1), shifted<3>(x1)), B));
        m = umin(m, sadd(shifted<2>(x1), A));
        m = umin(m, sadd(umin(x2, shifted<4>(x2)), W22));
        m = umin(m, sadd(umin(shifted<1>(x2), shifted<3>(x2)), c));
        return umin(m, sadd(shifted<2>(x2), T2));
    }
    // Sixteen lanes from columns q - 2..q + 17.
    __m128i sixteen(const uint8_t* r1, const uint8_t* r2) const {
        __m128i m = umin(sadd(umin(load16(r1 - 2), load16(r1 + 2)), c), sadd(umin(load16(r1 - 1), load16(r1 + 1)), B));
        m = umin(m, sadd(load16(r1), A));
        m = umin(m, sadd(umin(load16(r2 - 2), load16(r2 + 2)), W22));
        m = umin(m, sadd(umin(load16(r2 - 1), load16(r2 + 1)), c));
        return umin(m, sadd(load16(r2), T2));
    }
};

}  // namespace

void chamferForward3x3_8u_C1R(const uint8_t* pSrc, uint8_t* pDst, const ChamferPassTable8u3x3* t, int64_t step,
                              int64_t count) {
    forward3x3<true>(pSrc, pDst, t, step, count);
}

void chamferForward3x3Cross_8u_C1R(const uint8_t* pSrc, uint8_t* pDst, const ChamferPassTable8u3x3* t, int64_t step,
                                   int64_t count) {
    forward3x3<false>(pSrc, pDst, t, step, count);
}

void chamferBackward3x3_8u_C1IR(uint8_t* pDst, const ChamferPassTable8u3x3* t, int64_t step, int64_t count) {
    uint8_t* d = pDst;
    const uint8_t* v = pDst + step;
    const __m128i va = splat8(t->orthogonal[0]), vb = splat8(t->diagonal[0]), threshold = splat8(t->threshold);
    const RightRun16 chain(t->orthogonal[0]);
    const __m128i lane0 = _mm_cvtsi32_si128(0xFF);
    uint8_t right = d[1];
    // The two bytes of row y + 1 right of the current aligned block.
    __m128i beyond = _mm_cvtsi32_si128(int(v[0]) | int(v[1]) << 8);
    for (int64_t q = -15; q > -15 - count; q -= 16) {
        const __m128i below = _mm_load_si128(reinterpret_cast<const __m128i*>(v + q - 1));  // columns q-1..q+14
        const __m128i down = _mm_or_si128(_mm_srli_si128(below, 1), _mm_slli_si128(beyond, 15));
        const __m128i downRight = _mm_or_si128(_mm_srli_si128(below, 2), _mm_slli_si128(beyond, 14));
        beyond = below;
        const __m128i cur = load16(d + q);
        __m128i run = chain.run(umin(cur, umin(sadd(down, va), sadd(umin(below, downRight), vb))), right);
        // The leftmost pixel keeps a value at most the threshold.
        const __m128i keep = _mm_and_si128(_mm_cmpeq_epi8(umin(cur, threshold), cur), lane0);
        run = _mm_or_si128(_mm_and_si128(keep, cur), _mm_andnot_si128(keep, run));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + q), run);
        right = uint8_t(_mm_cvtsi128_si32(run));
    }
}

int64_t chamferBackwardRow5x5_8u_C1IR(uint8_t* pDst, const ChamferPassTable8u5x5* t, int64_t step, int64_t count) {
    uint8_t* d = pDst;
    const uint8_t* v1 = d + step;
    const uint8_t* v2 = d + 2 * step;
    const __m128i a = splat8(t->orthogonal[0]), b = splat8(t->diagonal[0]), c = splat8(t->knight[0]);
    const RightRun16 chain(t->orthogonal[0]);
    uint8_t right = d[1];
    const int64_t groups = count / 16;
    for (int64_t q = -15; q > -15 - 16 * groups; q -= 16) {
        const __m128i knights =
            umin(umin(load16(v1 + q - 2), load16(v1 + q + 2)), umin(load16(v2 + q - 1), load16(v2 + q + 1)));
        const __m128i below = umin(umin(sadd(load16(v1 + q), a), sadd(umin(load16(v1 + q - 1), load16(v1 + q + 1)), b)),
                                   sadd(knights, c));
        const __m128i run = chain.run(umin(load16(d + q), below), right);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + q), run);
        right = uint8_t(_mm_cvtsi128_si32(run));
    }
    return count - 16 * groups;
}

int64_t chamferBackwardRow5x5General_8u_C1IR(uint8_t* pDst, const ChamferGeneralWeights8u5x5* w, int64_t step,
                                             int64_t count) {
    uint8_t* d = pDst;
    const uint8_t* v1 = d + step;
    const uint8_t* v2 = d + 2 * step;
    const GeneralRows8 rows(w);
    const int single = w->orthogonal[0], twice = w->double2[0];
    const int64_t groups = count / 16;
    alignas(16) uint8_t cand[16];
    for (int64_t q = -15; q > -15 - 16 * groups; q -= 16) {
        _mm_store_si128(reinterpret_cast<__m128i*>(cand), umin(load16(d + q), rows.sixteen(v1 + q, v2 + q)));
        for (int k = 15; k >= 0; --k) {
            const int64_t x = q + k;
            d[x] = uint8_t(std::min<int>(cand[k], std::min(d[x + 1] + single, d[x + 2] + twice)));
        }
    }
    return count - 16 * groups;
}

int64_t chamferForwardRow5x5_8u_C1R(const uint8_t* pSrc, uint8_t* pDst, const ChamferPassTable8u5x5* t,
                                    int64_t step, int64_t count) {
    const Rows5x5 r(pSrc, pDst, step);
    uint8_t* d = r.d;
    const uint8_t *s = r.s, *u1 = r.u1, *u2 = r.u2;
    const __m128i a = load8(t->orthogonal), b = load8(t->diagonal), c = load8(t->knight),
                  multiples = load8(t->multiples);
    uint8_t left = d[1];
    const int64_t groups = count / 8;
    for (int64_t x = 2; x < 2 + 8 * groups; x += 8) {
        const __m128i zr = load8(t->zeroRun[zeroPattern(load8(s + x)) & 0xFF]);
        const __m128i knights =
            umin(umin(load8(u1 + x - 2), load8(u1 + x + 2)), umin(load8(u2 + x - 1), load8(u2 + x + 1)));
        const __m128i near = umin(umin(zr, sadd(load8(u1 + x), a)),
                                  umin(sadd(umin(load8(u1 + x - 1), load8(u1 + x + 1)), b), sadd(knights, c)));
        left = finishGroup8(d, x, left, near, multiples);
    }
    return count - 8 * groups;
}

int64_t chamferForwardRow5x5General_8u_C1R(const uint8_t* pSrc, uint8_t* pDst, const ChamferGeneralWeights8u5x5* w,
                                           int64_t step, int64_t count) {
    const Rows5x5 r(pSrc, pDst, step);
    uint8_t* d = r.d;
    const GeneralRows8 rows(w);
    const int single = w->orthogonal[0], twice = w->double2[0];
    const int64_t groups = count / 12;
    alignas(16) uint8_t cand[16];
    for (int64_t x = 2; x < 2 + 12 * groups; x += 12) {
        // Sixteen bytes of the source from x, four more than used.
        const __m128i m = rows.twelve(r.u1 + x, r.u2 + x);
        _mm_store_si128(reinterpret_cast<__m128i*>(cand),
                        _mm_andnot_si128(_mm_cmpeq_epi8(load16(r.s + x), _mm_setzero_si128()), m));
        for (int i = 0; i < 12; ++i) {
            const int64_t q = x + i;
            d[q] = uint8_t(std::min<int>(cand[i], std::min(d[q - 1] + single, d[q - 2] + twice)));
        }
    }
    return count - 12 * groups;
}

// ---------------------------------------------------------------------------
// Builders
// ---------------------------------------------------------------------------

void buildChamferPassTable8u3x3(ChamferPassTable8u3x3& t, int64_t a, int64_t b, int64_t threshold) {
    buildZeroRun8(t.zeroRun, a);
    for (int k = 0; k < 8; ++k) {
        t.orthogonal[k] = clamp255(a);
        t.diagonal[k] = clamp255(b);
        t.multiples[k] = clamp255(int64_t(k + 1) * a);
    }
    t.threshold = clamp255(threshold);
}

void buildChamferPassTable8u5x5(ChamferPassTable8u5x5& t, int64_t a, int64_t b1, int64_t c) {
    buildZeroRun8(t.zeroRun, a);
    for (int k = 0; k < 8; ++k) {
        t.orthogonal[k] = clamp255(a);
        t.diagonal[k] = clamp255(b1);
        t.knight[k] = clamp255(c);
        t.multiples[k] = clamp255(int64_t(k + 1) * a);
    }
}

void buildChamferGeneralWeights8u5x5(ChamferGeneralWeights8u5x5& w, int64_t c, int64_t B, int64_t A, int64_t T2,
                                     int64_t W22) {
    std::memset(w.knight, clamp255(c), 16);
    std::memset(w.diagonal, clamp255(B), 16);
    std::memset(w.orthogonal, clamp255(A), 16);
    std::memset(w.double2, clamp255(T2), 16);
    std::memset(w.corner, clamp255(W22), 16);
}

}  // namespace kbr
