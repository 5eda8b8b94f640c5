// The float raster-pass kernels of the chamfer distance transforms.
//
// Forward kernels evaluate four pixels at once: the pixel before the group
// plus the precomputed multiples of a, and the zero-run entry of the group's
// zero pattern, stand for the left neighbours inside the group. That
// grouping is part of the results (p + (a + a) may differ from (p + a) + a in
// the last bit), so the column split below is fixed. Backward kernels form
// the candidates from the rows below four at a time and take the chain from
// the right pixel by pixel, which is exact.
//
// Every candidate is one single-precision addition in the caller's rounding
// mode; minima are exact, so the order in which one pixel's candidates meet
// does not matter (rounding is monotonic: min(u, v) + w = min(u + w, v + w)).
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include <emmintrin.h>

#include "core/element.h"
#include "distance/chamfer_kernels.h"

namespace kbr {

namespace {

// A row of floats, which may start at any byte: single pixels are loaded
// and stored as elements, groups with unaligned vector loads and stores.
struct Row {
    float* p;
    float operator[](int64_t i) const { return loadElement(p + i); }
    void set(int64_t i, float v) const { storeElement(p + i, v); }
    const float* at(int64_t i) const { return p + i; }
};

Row rowAt(float* p, int64_t bytes) { return {reinterpret_cast<float*>(reinterpret_cast<uintptr_t>(p) + bytes)}; }
Row rowAt(const Row& r, int64_t bytes) { return rowAt(r.p, bytes); }

float fmin(float a, float b) { return b < a ? b : a; }

// Bit k set when source byte k of four is 0.
int zeroPattern4(const uint8_t* s) {
    uint32_t v;
    std::memcpy(&v, s, 4);
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_cvtsi32_si128(int(v)), _mm_setzero_si128())) & 15;
}

__m128 load(const float* p) { return _mm_loadu_ps(p); }
__m128 splat(float v) { return _mm_set1_ps(v); }
__m128 vmin(__m128 a, __m128 b) { return _mm_min_ps(a, b); }
__m128 vadd(__m128 a, __m128 b) { return _mm_add_ps(a, b); }

// Lane k of the group at x: min(p + multiples[k], near[k]), where `near`
// holds the zero-run entry and the row-above candidates. Returns the new p,
// the group's last pixel.
float finishGroup(const Row& d, int64_t x, float p, __m128 near, const ChamferPassTable32f* t) {
    const __m128 v = vmin(near, vadd(splat(p), _mm_load_ps(t->multiples)));
    _mm_storeu_ps(d.p + x, v);
    return _mm_cvtss_f32(_mm_shuffle_ps(v, v, 3));
}

__m128 zeroRun(const ChamferPassTable32f* t, const uint8_t* s) { return _mm_load_ps(t->zeroRun[zeroPattern4(s)]); }

// ---------------------------------------------------------------------------
// 3x3 forward
// ---------------------------------------------------------------------------

enum class Mask3 { General, Equal, Cross };

// The candidates of one pixel of row y >= 1: d is row y, u row y - 1.
template <Mask3 M>
struct Rule3 {
    float a, b;
    float first(const Row& u) const {
        if constexpr (M == Mask3::General) return fmin(u[0] + a, u[1] + b);
        else if constexpr (M == Mask3::Equal) return fmin(u[0], u[1]) + b;
        else return u[0] + a;
    }
    float inner(const Row& d, const Row& u, int64_t x) const {
        if constexpr (M == Mask3::General) return fmin(fmin(d[x - 1] + a, u[x - 1] + b), fmin(u[x] + a, u[x + 1] + b));
        else if constexpr (M == Mask3::Equal) return fmin(fmin(d[x - 1], u[x - 1]), fmin(u[x], u[x + 1])) + b;
        else return fmin(d[x - 1], u[x]) + a;
    }
    float last(const Row& d, const Row& u, int64_t x) const {
        if constexpr (M == Mask3::General) return fmin(fmin(d[x - 1] + a, u[x - 1] + b), u[x] + a);
        else if constexpr (M == Mask3::Equal) return fmin(fmin(d[x - 1], u[x - 1]), u[x]) + b;
        else return fmin(d[x - 1], u[x]) + a;
    }
    // Zero run and row-above candidates of the group at x.
    __m128 group(const uint8_t* s, const Row& u, int64_t x, const ChamferPassTable32f* t) const {
        const __m128 zr = zeroRun(t, s + x);
        const __m128 up = load(u.at(x));
        if constexpr (M == Mask3::General)
            return vmin(zr, vmin(vadd(up, splat(a)), vadd(vmin(load(u.at(x - 1)), load(u.at(x + 1))), splat(b))));
        else if constexpr (M == Mask3::Equal)
            return vmin(zr, vadd(vmin(up, vmin(load(u.at(x - 1)), load(u.at(x + 1)))), splat(b)));
        else return vmin(zr, vadd(up, splat(a)));
    }
};

template <Mask3 M>
void forward3x3(const uint8_t* pSrc, float* pDst, const ChamferPassTable32f* t, int64_t srcStep, int64_t dstStep,
                int64_t n, int64_t rows) {
    const Rule3<M> rule{t->orthogonal[0], t->diagonal[0]};
    if constexpr (M != Mask3::Cross) {
        // Row 0 along the row alone; the equal-weight form adds b, which is a.
        const uint8_t* s = pSrc - srcStep;
        const Row d = rowAt(pDst, -dstStep);
        const float w = M == Mask3::Equal ? rule.b : rule.a;
        for (int64_t x = 1; x <= n; ++x) d.set(x, s[x] == 0 ? 0.0f : d[x - 1] + w);
    }
    // Columns 1 to 3 singly, then groups of four, then single columns, all
    // before `end`. The diagonal masks keep them before the last column n,
    // whose rule lacks the up-right step (a group there would read past the
    // row), and compute n alone; the cross mask reads nothing to the right,
    // so its groups run while four columns remain up to n and may end at n.
    constexpr bool kCross = M == Mask3::Cross;
    const int64_t end = kCross ? n + 1 : n;
    for (int64_t y = 0; y < rows; ++y) {
        const uint8_t* s = pSrc + y * srcStep;
        const Row d = rowAt(pDst, y * dstStep);
        const Row u = rowAt(d, -dstStep);
        d.set(0, s[0] == 0 ? 0.0f : rule.first(u));
        int64_t x = 1;
        for (; x < end && x < 4; ++x) d.set(x, s[x] == 0 ? 0.0f : rule.inner(d, u, x));
        float p = d[x - 1];
        for (; x + 4 <= end; x += 4) p = finishGroup(d, x, p, rule.group(s, u, x, t), t);
        for (; x < end; ++x) d.set(x, s[x] == 0 ? 0.0f : rule.inner(d, u, x));
        if constexpr (!kCross) d.set(n, s[n] == 0 ? 0.0f : rule.last(d, u, n));
    }
}

// ---------------------------------------------------------------------------
// 3x3 backward
// ---------------------------------------------------------------------------

template <bool Equal>
void backward3x3(float* pDst, const ChamferPassTable32f* t, int64_t dstStep, int64_t n, int64_t r0) {
    const float a = t->orthogonal[0], b = t->diagonal[0];
    const __m128 va = splat(a), vb = splat(b);
    // Candidates from the row below (v) and the current value.
    auto below = [&](const Row& v, int64_t x) {
        if constexpr (Equal) return fmin(fmin(v[x - 1], v[x]), v[x + 1]) + b;
        else return fmin(v[x] + a, fmin(v[x - 1], v[x + 1]) + b);
    };
    // The right neighbour's candidate; the equal form adds b (which is a).
    const float right = Equal ? b : a;
    for (int64_t y = r0; y >= 0; --y) {
        const Row d = rowAt(pDst, y * dstStep);
        const Row v = rowAt(d, dstStep);
        const int64_t last = n + 1;
        if constexpr (Equal) d.set(last, fmin(d[last], fmin(v[last], v[last - 1]) + b));
        else d.set(last, fmin(d[last], fmin(v[last] + a, v[last - 1] + b)));
        float r = d[last];
        int64_t x = n;
        for (; x >= 4; x -= 4) {
            // Columns x - 3..x: the row-below candidates at once, then the
            // chain from the right one by one.
            const int64_t q = x - 3;
            __m128 c;
            const __m128 down = load(v.at(q)), sides = vmin(load(v.at(q - 1)), load(v.at(q + 1)));
            if constexpr (Equal) c = vadd(vmin(down, sides), vb);
            else c = vmin(vadd(down, va), vadd(sides, vb));
            alignas(16) float cand[4];
            _mm_store_ps(cand, vmin(load(d.at(q)), c));
            for (int k = 3; k >= 0; --k) {
                r = fmin(cand[k], r + right);
                d.set(q + k, r);
            }
        }
        for (; x >= 1; --x) {
            r = fmin(fmin(d[x], below(v, x)), r + right);
            d.set(x, r);
        }
        if constexpr (Equal) d.set(0, fmin(d[0], fmin(fmin(r, v[0]), v[1]) + b));
        else d.set(0, fmin(d[0], fmin(fmin(r + a, v[0] + a), v[1] + b)));
    }
}

// ---------------------------------------------------------------------------
// Regular 5x5
// ---------------------------------------------------------------------------

struct Weights5 {
    float a, b, c;
};

// Forward candidates of pixel x of row d from rows u1 (y - 1) and u2
// (y - 2), by which neighbours exist.
enum class Edge5 { Full, NoFarRight, NoRight };

template <Edge5 E>
float regularForward(const Row& d, const Row& u1, const Row& u2, int64_t x, Weights5 w) {
    float m = fmin(fmin(d[x - 1] + w.a, u1[x - 1] + w.b), fmin(u1[x] + w.a, u1[x - 2] + w.c));
    m = fmin(m, u2[x - 1] + w.c);
    if constexpr (E != Edge5::NoRight) m = fmin(m, fmin(u1[x + 1] + w.b, u2[x + 1] + w.c));
    if constexpr (E == Edge5::Full) m = fmin(m, u1[x + 2] + w.c);
    return m;
}

}  // namespace

void chamferForward3x3_8u32f_C1R(const uint8_t* pSrc, float* pDst, const ChamferPassTable32f* t, int64_t srcStep,
                                 int64_t dstStep, int64_t n, int64_t rows) {
    forward3x3<Mask3::General>(pSrc, pDst, t, srcStep, dstStep, n, rows);
}

void chamferForward3x3Equal_8u32f_C1R(const uint8_t* pSrc, float* pDst, const ChamferPassTable32f* t,
                                      int64_t srcStep, int64_t dstStep, int64_t n, int64_t rows) {
    forward3x3<Mask3::Equal>(pSrc, pDst, t, srcStep, dstStep, n, rows);
}

void chamferForward3x3Cross_8u32f_C1R(const uint8_t* pSrc, float* pDst, const ChamferPassTable32f* t,
                                      int64_t srcStep, int64_t dstStep, int64_t n, int64_t rows) {
    forward3x3<Mask3::Cross>(pSrc, pDst, t, srcStep, dstStep, n, rows);
}

void chamferBackward3x3_32f_C1IR(float* pDst, const ChamferPassTable32f* t, int64_t dstStep, int64_t n, int64_t r0) {
    backward3x3<false>(pDst, t, dstStep, n, r0);
}

void chamferBackward3x3Equal_32f_C1IR(float* pDst, const ChamferPassTable32f* t, int64_t dstStep, int64_t n,
                                      int64_t r0) {
    backward3x3<true>(pDst, t, dstStep, n, r0);
}

void chamferForward5x5_8u32f_C1R(const uint8_t* pSrc, float* pDst, const ChamferPassTable32f* t, int64_t srcStep,
                                 int64_t dstStep, int64_t n, int64_t rows) {
    const Weights5 w{t->orthogonal[0], t->diagonal[0], t->knight[0]};
    const __m128 va = splat(w.a), vb = splat(w.b), vc = splat(w.c);
    for (int64_t r = 0; r < rows; ++r) {
        const uint8_t* s = pSrc + r * srcStep;
        const Row d = rowAt(pDst, (r + 2) * dstStep);
        const Row u1 = rowAt(d, -dstStep);
        const Row u2 = rowAt(d, -2 * dstStep);
        d.set(0, s[0] == 0 ? 0.0f : fmin(fmin(u1[0] + w.a, u1[1] + w.b), fmin(u1[2] + w.c, u2[1] + w.c)));
        d.set(1, s[1] == 0 ? 0.0f
                           : fmin(fmin(fmin(d[0] + w.a, u1[1] + w.a), fmin(u1[0] + w.b, u1[2] + w.b)),
                                  fmin(u1[3] + w.c, fmin(u2[0] + w.c, u2[2] + w.c))));
        int64_t x = 2;
        for (; x <= n + 1 && x < 4; ++x) d.set(x, s[x] == 0 ? 0.0f : regularForward<Edge5::Full>(d, u1, u2, x, w));
        float p = d[x - 1];
        for (; x + 3 <= n + 1; x += 4) {
            const __m128 knights =
                vmin(vmin(load(u1.at(x - 2)), load(u1.at(x + 2))), vmin(load(u2.at(x - 1)), load(u2.at(x + 1))));
            const __m128 near =
                vmin(vmin(zeroRun(t, s + x), vadd(load(u1.at(x)), va)),
                     vmin(vadd(vmin(load(u1.at(x - 1)), load(u1.at(x + 1))), vb), vadd(knights, vc)));
            p = finishGroup(d, x, p, near, t);
        }
        for (; x <= n + 1; ++x) d.set(x, s[x] == 0 ? 0.0f : regularForward<Edge5::Full>(d, u1, u2, x, w));
        d.set(n + 2, s[n + 2] == 0 ? 0.0f : regularForward<Edge5::NoFarRight>(d, u1, u2, n + 2, w));
        d.set(n + 3, s[n + 3] == 0 ? 0.0f : regularForward<Edge5::NoRight>(d, u1, u2, n + 3, w));
    }
}

namespace {

// The backward passes of the 5x5 masks, one pixel at a time in effect. A
// pixel below the threshold keeps its value and passes it on as the right
// neighbour of the next. Candidates from the two rows below come from
// `below(v1, v2, x, edges)`, four interior columns at once from
// `below4(v1, v2, q)` (columns q..q+3), and `along(r1, r2)` takes the
// same-row steps from the pixels one and two to the right.
template <class Below, class Below4, class Along>
void backward5x5(float* pRow0, int64_t dstStep, int64_t width, int64_t rows, float threshold, Below below,
                 Below4 below4, Along along, float* scratch) {
    for (int64_t y = 0; y < rows; ++y) {
        const Row d = rowAt(pRow0, -y * dstStep);
        const Row v1 = rowAt(d, dstStep);
        const Row v2 = rowAt(d, 2 * dstStep);
        // r1, r2: the values one and two columns to the right (none yet).
        float r1 = FLT_MAX, r2 = FLT_MAX;
        bool hasR1 = false, hasR2 = false;
        auto step = [&](int64_t x, float cand) {
            float v = d[x];
            if (!(v < threshold)) {
                v = fmin(v, cand);
                if (hasR1) v = fmin(v, along(r1, hasR2 ? r2 : FLT_MAX, hasR2));
                d.set(x, v);
            }
            r2 = r1;
            r1 = v;
            hasR2 = hasR1;
            hasR1 = true;
        };
        int64_t x = width - 1;
        for (; x >= width - 2; --x) step(x, below(v1, v2, x));
        for (; x >= 5; x -= 4) {
            const int64_t q = x - 3;
            _mm_store_ps(scratch, below4(v1, v2, q));
            for (int k = 3; k >= 0; --k) step(q + k, scratch[k]);
        }
        for (; x >= 0; --x) step(x, below(v1, v2, x));
    }
}

}  // namespace

void chamferBackward5x5_32f_C1IR(float* pDst, const ChamferBackwardWeights5x5* w, int64_t dstStep, int64_t n,
                                 int64_t rows) {
    const int64_t width = n + 4;
    const float c0 = w->below[0], b0 = w->below[1], a0 = w->below[2], b1 = w->below[3], c1 = w->below[4];
    const float right = w->right;
    auto below = [=](const Row& v1, const Row& v2, int64_t x) {
        float m = v1[x] + a0;
        if (x >= 1) m = fmin(m, fmin(v1[x - 1] + b0, v2[x - 1] + c0));
        if (x >= 2) m = fmin(m, v1[x - 2] + c0);
        if (x + 1 < width) m = fmin(m, fmin(v1[x + 1] + b1, v2[x + 1] + c1));
        if (x + 2 < width) m = fmin(m, v1[x + 2] + c1);
        return m;
    };
    const __m128 va = splat(a0), vb0 = splat(b0), vb1 = splat(b1), vc0 = splat(c0), vc1 = splat(c1);
    auto below4 = [=](const Row& v1, const Row& v2, int64_t q) {
        const __m128 m = vmin(vmin(vadd(load(v1.at(q)), va), vadd(load(v1.at(q - 1)), vb0)),
                              vmin(vadd(load(v1.at(q + 1)), vb1), vadd(load(v1.at(q - 2)), vc0)));
        return vmin(m, vmin(vadd(load(v1.at(q + 2)), vc1),
                            vmin(vadd(load(v2.at(q - 1)), vc0), vadd(load(v2.at(q + 1)), vc1))));
    };
    auto along = [=](float r1, float, bool) { return r1 + right; };
    alignas(16) float scratch[4];
    backward5x5(pDst - (n - 1), dstStep, width, rows, w->threshold, below, below4, along, scratch);
}

namespace {

// The weights of the general mask's rows one and two steps away, at dx
// -2..2 (dx -2..1 from the `Left` halves of the block, dx 2 from the
// `Right` ones).
struct GeneralRows {
    float w1[5], w2[5];
    __m128 v1[5], v2[5];
    explicit GeneralRows(const ChamferGeneralWeights5x5* w) {
        for (int i = 0; i < 4; ++i) {
            w1[i] = w->near1Left[i];
            w2[i] = w->near2Left[i];
        }
        w1[4] = w->near1Right[3];
        w2[4] = w->near2Right[3];
        for (int i = 0; i < 5; ++i) {
            v1[i] = splat(w1[i]);
            v2[i] = splat(w2[i]);
        }
    }
    // Columns q..q+3 of rows r1 and r2, every step inside.
    __m128 four(const Row& r1, const Row& r2, int64_t q) const {
        __m128 m = vmin(vadd(load(r1.at(q)), v1[2]), vadd(load(r2.at(q)), v2[2]));
        for (int i : {0, 1, 3, 4})
            m = vmin(m, vmin(vadd(load(r1.at(q + i - 2)), v1[i]), vadd(load(r2.at(q + i - 2)), v2[i])));
        return m;
    }
    // Column q, the steps to columns 0..width-1.
    float one(const Row& r1, const Row& r2, int64_t q, int64_t width) const {
        float m = fmin(r1[q] + w1[2], r2[q] + w2[2]);
        for (int i : {0, 1, 3, 4})
            if (q + i - 2 >= 0 && q + i - 2 < width) m = fmin(m, fmin(r1[q + i - 2] + w1[i], r2[q + i - 2] + w2[i]));
        return m;
    }
};

}  // namespace

void chamferForwardRow5x5General_8u32f_C1R(const uint8_t* pSrc, float* pDst, const ChamferGeneralWeights5x5* w,
                                           int64_t, int64_t dstStep, int64_t n, int64_t) {
    const Row u2{pDst};
    const Row u1 = rowAt(pDst, dstStep);
    const Row d = rowAt(pDst, 2 * dstStep);
    const GeneralRows above(w);
    // The steps along the row: single from element 2, double from 9.
    const float single = w->near1Left[2], twice = w->along[1];
    auto put = [&](int64_t q, float cand) {
        d.set(q, pSrc[q - 2] == 0 ? 0.0f : fmin(cand, fmin(d[q - 1] + single, d[q - 2] + twice)));
    };
    int64_t x = 2;
    alignas(16) float cand[4];
    for (; x + 3 <= n + 1; x += 4) {
        _mm_store_ps(cand, above.four(u1, u2, x));
        for (int k = 0; k < 4; ++k) put(x + k, cand[k]);
    }
    for (; x <= n + 1; ++x) put(x, above.one(u1, u2, x, n + 4));
}

void chamferBackward5x5General_32f_C1IR(float* pDst, ChamferGeneralWeights5x5* w, int64_t dstStep, int64_t n,
                                        int64_t rows) {
    const int64_t width = n + 4;
    const GeneralRows below(w);
    // The steps along the row: single from element 2, double from 6.
    const float single = w->near1Left[2], twice = w->near2Left[2];
    backward5x5(
        pDst - (n - 1), dstStep, width, rows, w->along[2],
        [&](const Row& v1, const Row& v2, int64_t x) { return below.one(v1, v2, x, width); },
        [&](const Row& v1, const Row& v2, int64_t q) { return below.four(v1, v2, q); },
        [=](float r1, float r2, bool hasR2) { return hasR2 ? fmin(r1 + single, r2 + twice) : r1 + single; },
        w->scratch);
}

// ---------------------------------------------------------------------------
// Builders
// ---------------------------------------------------------------------------

void buildChamferPassTable32f(ChamferPassTable32f& t, float a, float b, float c) {
    // The multiples: a, then additions of a. The zero runs: additions of a
    // from 0 (0 + a is a itself unless a subnormal sum is flushed to zero).
    float multiples[4], fromZero[4];
    multiples[0] = a;
    fromZero[0] = 0.0f + a;
    for (int k = 1; k < 4; ++k) {
        multiples[k] = multiples[k - 1] + a;
        fromZero[k] = fromZero[k - 1] + a;
    }
    for (int m = 0; m < 16; ++m)
        for (int k = 0; k < 4; ++k) {
            int j = k;
            while (j >= 0 && !(m >> j & 1)) --j;
            t.zeroRun[m][k] = j < 0 ? FLT_MAX : (j == k ? 0.0f : fromZero[k - j - 1]);
        }
    for (int k = 0; k < 4; ++k) {
        t.orthogonal[k] = a;
        t.diagonal[k] = b;
        t.multiples[k] = multiples[k];
        t.knight[k] = c;
    }
}

void buildChamferBackwardWeights5x5(ChamferBackwardWeights5x5& w, float a, float b1, float c, float threshold) {
    w = {};
    w.below[0] = c;
    w.below[1] = b1;
    w.below[2] = a;
    w.below[3] = b1;
    w.below[4] = c;
    w.threshold = threshold;
    w.right = a;
}

void buildChamferGeneralWeights5x5(ChamferGeneralWeights5x5& w, float A, float B, float c, float T2, float W22,
                                   float threshold) {
    const ChamferGeneralWeights5x5 v = {
        {c, B, A, B}, {W22, c, T2, c}, {A, T2, threshold, A}, {0.0f, 0.0f, 0.0f, 0.0f}, {B, A, B, c}, {c, T2, c, W22}};
    w = v;
}

}  // namespace kbr
