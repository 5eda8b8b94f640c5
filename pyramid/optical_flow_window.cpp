// The tracker's window routines: second-image windows cut at an estimate,
// first-image window derivatives, and the sums of one iteration.
//
// Every value is computed with the same operations in the vector bodies and
// in the single columns after them, so nothing depends on a rectangle's
// width or position.
#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>

#include "core/rows.h"
#include "pyramid/optical_flow.h"
#include "pyramid/subpix.h"

namespace kbr {

// ---------------------------------------------------------------------------
// Second-image windows
// ---------------------------------------------------------------------------

namespace {

// The lower bound of the vertical fraction of a float window (0: none).
struct NoBound {
    static constexpr float kFy = 0.0f;
};
struct Bound16u32f {
    static constexpr float kFy = 1e-9f;
};
struct Bound32f {
    static constexpr float kFy = 1e-6f;
};

template <class S, class D, auto Kernel, class Bound>
struct WindowForm {
    using Src = S;
    using Dst = D;
    static constexpr bool kQ14 = !std::is_same_v<D, float>;
    static constexpr float kLowerFy = Bound::kFy;
    static void run(const S* s, D* d, const void* w, int64_t sg, int64_t dg, int64_t rows, int64_t cols, int64_t ss,
                    int64_t ds) {
        // Three call forms are chosen at compile time. If the kernel also accepts a destination
        // step it gets float weights and ds. Otherwise a Q14 form gets the Q14 weights, and a
        // float form gets float weights without ds.
        if constexpr (requires { Kernel(s, d, static_cast<const SubpixWeights32f*>(w), sg, dg, rows, cols, ss, ds); })
            Kernel(s, d, static_cast<const SubpixWeights32f*>(w), sg, dg, rows, cols, ss, ds);
        else if constexpr (kQ14) Kernel(s, d, static_cast<const SubpixWeightsQ14Sfs*>(w), sg, dg, rows, cols, ss);
        else Kernel(s, d, static_cast<const SubpixWeights32f*>(w), sg, dg, rows, cols, ss);
    }
};

using Window8u16u = WindowForm<uint8_t, uint16_t, copySubpixKernel_8u16u_C1R_Sfs, NoBound>;
using Window16u32f = WindowForm<uint16_t, float, copySubpixKernel_16u32f_C1R, Bound16u32f>;
using Window32f = WindowForm<float, float, copySubpixKernel_32f_C1R, Bound32f>;

template <class F>
StatusCode copyWindow(const typename F::Src* pSrc, int srcStep, ImageSize srcSize, typename F::Dst* pDst,
                      int dstStep, ImageSize window, PointF centre, Point* pMin, Point* pMax, int scaleFactor = 0) {
    constexpr int64_t es = sizeof(typename F::Src), ed = sizeof(typename F::Dst);
    if (pSrc == nullptr || pDst == nullptr) return StatusNullPointer;
    if (pMin == nullptr || pMax == nullptr) return StatusNullPointer;
    if (srcSize.height <= 0 || srcSize.width <= 0 || window.height <= 0 || window.width <= 0) return StatusBadSize;
    // Steps are in bytes. For example, a 16u source 100 pixels wide needs srcStep >= 200, and a
    // float window 8 wide needs dstStep >= 32.
    if (srcStep < srcSize.width * es || dstStep < window.width * ed) return StatusBadStep;
    if (srcStep % es != 0 || dstStep % ed != 0) return StatusMisalignedStep;
    SubpixWindowPlacement place;
    // When placement fails, pMin and pMax are left untouched; once it succeeds they are written
    // even if nothing is copied below.
    if (!placeSubpixWindow(centre, window, srcSize, place)) return StatusBadArgument;
    *pMin = place.min;
    *pMax = place.max;
    // The bounds are inclusive, so min.x = 2 and max.x = 5 give 4 columns; the subtraction is done
    // in 64 bits.
    const int64_t cols = int64_t(place.max.x) - place.min.x + 1, rows = int64_t(place.max.y) - place.min.y + 1;
    // An empty placement still returns StatusOk, with pMin/pMax written and the destination
    // unchanged.
    if (cols <= 0 || rows <= 0) return StatusOk;

    // The source span starts at the placement's ys/xs origin, while the destination is addressed
    // at min, so destination pixels outside min..max are never touched.
    const auto* s = rowAt(pSrc, place.ys, srcStep) + place.xs;
    auto* d = rowAt(pDst, place.min.y, dstStep) + place.min.x;
    if constexpr (F::kQ14) {
        SubpixWeightsQ14Sfs w;
        // Both fractions are converted to Q14 before the weights are formed, and the scale factor
        // is applied at this point; the float path ignores scaleFactor.
        setSubpixWeights(w, subpixQ14Weights(subpixQ14(place.fx), subpixQ14(place.fy)), scaleFactor);
        // The gaps are the bytes between the end of one row's span and the start of the next. For
        // example, srcStep 256, 10 columns of 1 byte gives 246.
        F::run(s, d, &w, srcStep - cols * es, dstStep - cols * ed, rows, cols, srcStep, dstStep);
    } else {
        SubpixWeights32f w;
        // Each float form raises fy to at least its bound. A zero fraction therefore becomes 1e-9
        // for 16u32f and 1e-6 for 32f, and stays 0 only with NoBound.
        setSubpixWeights(w, place.fx, std::max(place.fy, F::kLowerFy));
        F::run(s, d, &w, srcStep - cols * es, dstStep - cols * ed, rows, cols, srcStep, dstStep);
    }
    return StatusOk;
}

}  // namespace

StatusCode copySubpixWindow_8u16u_C1R_Sfs(const uint8_t* pSrc, int srcStep, ImageSize srcSize, uint16_t* pDst,
                                          int dstStep, ImageSize window, PointF centre, Point* pMin, Point* pMax,
                                          int scaleFactor) {
    // Only the 8u16u form forwards a scale factor; the float forms use the default, which the
    // float path never reads.
    return copyWindow<Window8u16u>(pSrc, srcStep, srcSize, pDst, dstStep, window, centre, pMin, pMax, scaleFactor);
}

StatusCode copySubpixWindow_16u32f_C1R(const uint16_t* pSrc, int srcStep, ImageSize srcSize, float* pDst,
                                       int dstStep, ImageSize window, PointF centre, Point* pMin, Point* pMax) {
    return copyWindow<Window16u32f>(pSrc, srcStep, srcSize, pDst, dstStep, window, centre, pMin, pMax);
}

StatusCode copySubpixWindow_32f_C1R(const float* pSrc, int srcStep, ImageSize srcSize, float* pDst, int dstStep,
                                    ImageSize window, PointF centre, Point* pMin, Point* pMax) {
    return copyWindow<Window32f>(pSrc, srcStep, srcSize, pDst, dstStep, window, centre, pMin, pMax);
}

// ---------------------------------------------------------------------------
// Window derivatives
// ---------------------------------------------------------------------------

namespace {

inline __m128 load4(const float* p) { return _mm_loadu_ps(p); }
inline __m128 load4(const int16_t* p) {
    // The four int16 values are unpacked with themselves, so each sits in the high half of a
    // 32-bit lane. The arithmetic shift by 16 then sign-extends it, e.g. -3 (0xFFFD) becomes lane
    // 0xFFFDFFFD and then -3.
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
}

inline void store4(float* p, __m128 v) { _mm_storeu_ps(p, v); }
// In the caller's rounding mode; Q7 windows give derivatives well inside
// int16, so the saturating pack never changes a value.
inline void store4(int16_t* p, __m128 v) {
    const __m128i i = _mm_cvtps_epi32(v);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(i, i));
}
inline void store1(float* p, float v) { *p = v; }
// This uses the same float-to-int conversion as store4, so the single columns round exactly like
// the vector body.
inline void store1(int16_t* p, float v) { *p = int16_t(_mm_cvtss_si32(_mm_set_ss(v))); }

// (a u + b v) + a w, products first.
inline __m128 smooth(__m128 u, __m128 v, __m128 w) {
    const __m128 a = _mm_set1_ps(kWindowSmoothA), b = _mm_set1_ps(kWindowSmoothB);
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, u), _mm_mul_ps(b, v)), _mm_mul_ps(a, w));
}
inline float smooth(float u, float v, float w) {
    return (kWindowSmoothA * u + kWindowSmoothB * v) + kWindowSmoothA * w;
}

template <class T>
void windowDerivatives(const T* pSrc, int64_t srcStep, int64_t rows, int64_t cols, T* pDx, int64_t dxStep, T* pDy,
                       int64_t dyStep, float* diff, float* smoothed) {
    // A window under 3 in either dimension writes no derivative at all.
    if (rows < 3 || cols < 3) return;
    // n is the count of interior columns. Output row r, column c comes from input rows r..r+2 and
    // columns c..c+2, so the outputs are (rows - 2) x n. Each scratch array needs rows x n floats;
    // a 7x7 window needs 35 floats each and yields 5x5.
    const int64_t n = cols - 2;
    // Across each row: the difference and the smoothed value of every
    // column but the first and the last.
    for (int64_t r = 0; r < rows; ++r) {
        const T* p = rowAt(pSrc, r, srcStep);
        float* d = diff + r * n;
        float* s = smoothed + r * n;
        int64_t c = 0;
        // The widest read is p[c + 5], and c + 4 <= n keeps it at most n + 1 = cols - 1, inside
        // the row.
        for (; c + 4 <= n; c += 4) {
            const __m128 p0 = load4(p + c), p1 = load4(p + c + 1), p2 = load4(p + c + 2);
            _mm_storeu_ps(d + c, _mm_sub_ps(p2, p0));
            _mm_storeu_ps(s + c, smooth(p0, p1, p2));
        }
        for (; c < n; ++c) {
            const float p0 = float(p[c]), p1 = float(p[c + 1]), p2 = float(p[c + 2]);
            d[c] = p2 - p0;
            s[c] = smooth(p0, p1, p2);
        }
    }
    // Down the columns: the differences smoothed, the smoothed values
    // differenced.
    for (int64_t r = 0; r + 2 < rows; ++r) {
        const float* d0 = diff + r * n;
        const float* s0 = smoothed + r * n;
        T* dx = rowAt(pDx, r, dxStep);
        T* dy = rowAt(pDy, r, dyStep);
        int64_t c = 0;
        for (; c + 4 <= n; c += 4) {
            store4(dx + c, smooth(_mm_loadu_ps(d0 + c), _mm_loadu_ps(d0 + n + c), _mm_loadu_ps(d0 + 2 * n + c)));
            store4(dy + c, _mm_sub_ps(_mm_loadu_ps(s0 + 2 * n + c), _mm_loadu_ps(s0 + c)));
        }
        for (; c < n; ++c) {
            store1(dx + c, smooth(d0[c], d0[n + c], d0[2 * n + c]));
            store1(dy + c, s0[2 * n + c] - s0[c]);
        }
    }
}

}  // namespace

void windowDerivatives_16s_C1R(const int16_t* pSrc, int64_t srcStep, int64_t rows, int64_t cols, int16_t* pDx,
                               int64_t dxStep, int16_t* pDy, int64_t dyStep, float* pScratchDiff,
                               float* pScratchSmooth) {
    windowDerivatives(pSrc, srcStep, rows, cols, pDx, dxStep, pDy, dyStep, pScratchDiff, pScratchSmooth);
}

void windowDerivatives_32f_C1R(const float* pSrc, int64_t srcStep, int64_t rows, int64_t cols, float* pDx,
                               int64_t dxStep, float* pDy, int64_t dyStep, float* pScratchDiff,
                               float* pScratchSmooth) {
    windowDerivatives(pSrc, srcStep, rows, cols, pDx, dxStep, pDy, dyStep, pScratchDiff, pScratchSmooth);
}

// ---------------------------------------------------------------------------
// Sums
// ---------------------------------------------------------------------------

namespace {

// Exact 64-bit sums of int32 lanes: each multiply-add result is widened
// before it is added, so no row of any width wraps.
struct Sum64 {
    __m128i v = _mm_setzero_si128();
    // tail collects the scalar columns, which total() adds to both vector lanes.
    int64_t tail = 0;
    // Interleaving each int32 lane with its sign mask widens it to int64, e.g. -5 with mask
    // 0xFFFFFFFF becomes int64 -5. The low two lanes and the high two are added separately into
    // the two 64-bit lanes.
    void add(__m128i x) {
        const __m128i sign = _mm_srai_epi32(x, 31);
        v = _mm_add_epi64(v, _mm_unpacklo_epi32(x, sign));
        v = _mm_add_epi64(v, _mm_unpackhi_epi32(x, sign));
    }
    int64_t total() const {
        alignas(16) int64_t lanes[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
        return lanes[0] + lanes[1] + tail;
    }
};

inline __m128i load8(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Two double lanes: even columns in lane 0, odd ones in lane 1.
struct Lanes {
    __m128d v = _mm_setzero_pd();
    void add(__m128d x) { v = _mm_add_pd(v, x); }
    // _mm_add_sd adds to lane 0 only and keeps lane 1, so a lone last column counts as an even
    // column.
    void addEven(double x) { v = _mm_add_sd(v, _mm_set_sd(x)); }
    double total() const { return _mm_cvtsd_f64(v) + _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
};

// K double pairs (a plain record: vector types lose their attributes as
// template arguments).
template <std::size_t K>
struct Products {
    __m128d v[K];
};

// Sums over `rows` rows in the two-lane order: each pair of columns, then a
// last column alone (lane 0). terms(r, c, load) gives the K products of
// column pair c, c + 1 of row r as double pairs, reading floats with `load`
// (a last column: lane 0 only).
template <std::size_t K, class Terms>
std::array<double, K> sumInLanes(int64_t rows, int64_t cols, Terms&& terms) {
    std::array<Lanes, K> lanes;
    // pairAt loads two floats into the low half and zeroes the rest, so widening gives exactly the
    // two columns as doubles. single loads one float with zeros above, so the lane 1 product is
    // zero and is not used.
    auto pairAt = [](const float* p) { return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); };
    auto single = [](const float* p) { return _mm_load_ss(p); };
    for (int64_t r = 0; r < rows; ++r) {
        int64_t c = 0;
        // With cols = 5, the pairs (0,1) and (2,3) feed both lanes and column 4 goes to lane 0
        // alone. Each lane thus sums a fixed parity of columns, in column order, across all rows.
        for (; c + 2 <= cols; c += 2) {
            const Products<K> p = terms(r, c, pairAt);
            for (std::size_t k = 0; k < K; ++k) lanes[k].add(p.v[k]);
        }
        if (c < cols) {
            const Products<K> p = terms(r, c, single);
            for (std::size_t k = 0; k < K; ++k) lanes[k].addEven(_mm_cvtsd_f64(p.v[k]));
        }
    }
    std::array<double, K> totals;
    // The two lanes are combined only once, after every row, so the double sums run over the whole
    // window, not row by row.
    for (std::size_t k = 0; k < K; ++k) totals[k] = lanes[k].total();
    return totals;
}

inline __m128d wide(__m128 v) { return _mm_cvtps_pd(v); }

}  // namespace

// One step serves all four planes. When gradient is false, gxx, gxy and gyy keep whatever the
// caller left in them; bx and by are always reset.
void lkSums_16s(const int16_t* pI, const int16_t* pJ, const int16_t* pIx, const int16_t* pIy, int64_t step,
                int64_t cols, int64_t rows, bool gradient, LkSums& sums) {
    if (gradient) sums.gxx = sums.gxy = sums.gyy = 0.0;
    sums.bx = sums.by = 0.0;
    for (int64_t r = 0; r < rows; ++r) {
        const int16_t* i = rowAt(pI, r, step);
        const int16_t* j = rowAt(pJ, r, step);
        const int16_t* ix = rowAt(pIx, r, step);
        const int16_t* iy = rowAt(pIy, r, step);
        // Each row gets fresh 64-bit accumulators. Its exact integer totals are converted to
        // double and added, so rounding can only enter between rows.
        Sum64 xx, xy, yy, bx, by;
        int64_t c = 0;
        // Two blocks of eight add up in 32 bits before they are widened:
        // with values in 0 ... 32640 and derivatives within +-16384 a lane
        // then holds at most 4 x 32640 x 16384 < 2^31.
        for (; c + 16 <= cols; c += 16) {
            const __m128i gx0 = load8(ix + c), gy0 = load8(iy + c), gx1 = load8(ix + c + 8), gy1 = load8(iy + c + 8);
            // _mm_sub_epi16 wraps on overflow. _mm_madd_epi16 multiplies int16 pairs and adds
            // adjacent products into each int32 lane.
            const __m128i d0 = _mm_sub_epi16(load8(i + c), load8(j + c));
            const __m128i d1 = _mm_sub_epi16(load8(i + c + 8), load8(j + c + 8));
            if (gradient) {
                xx.add(_mm_add_epi32(_mm_madd_epi16(gx0, gx0), _mm_madd_epi16(gx1, gx1)));
                xy.add(_mm_add_epi32(_mm_madd_epi16(gx0, gy0), _mm_madd_epi16(gx1, gy1)));
                yy.add(_mm_add_epi32(_mm_madd_epi16(gy0, gy0), _mm_madd_epi16(gy1, gy1)));
            }
            bx.add(_mm_add_epi32(_mm_madd_epi16(d0, gx0), _mm_madd_epi16(d1, gx1)));
            by.add(_mm_add_epi32(_mm_madd_epi16(d0, gy0), _mm_madd_epi16(d1, gy1)));
        }
        // A remaining block of eight uses one multiply-add per sum, so each lane holds at most two
        // products before widening.
        for (; c + 8 <= cols; c += 8) {
            const __m128i gx = load8(ix + c), gy = load8(iy + c);
            const __m128i d = _mm_sub_epi16(load8(i + c), load8(j + c));
            if (gradient) {
                xx.add(_mm_madd_epi16(gx, gx));
                xy.add(_mm_madd_epi16(gx, gy));
                yy.add(_mm_madd_epi16(gy, gy));
            }
            bx.add(_mm_madd_epi16(d, gx));
            by.add(_mm_madd_epi16(d, gy));
        }
        for (; c < cols; ++c) {
            // D wraps to 16 bits as in the vector body (Q7 windows never do).
            const int64_t gx = ix[c], gy = iy[c], d = int16_t(i[c] - j[c]);
            // The gradient tails are summed even when gradient is false, but they are read only
            // when it is true.
            xx.tail += gx * gx, xy.tail += gx * gy, yy.tail += gy * gy;
            bx.tail += d * gx, by.tail += d * gy;
        }
        if (gradient) {
            sums.gxx += double(xx.total());
            sums.gxy += double(xy.total());
            sums.gyy += double(yy.total());
        }
        sums.bx += double(bx.total());
        sums.by += double(by.total());
    }
}

void lkSums_32f(const float* pI, const float* pJ, const float* pIx, const float* pIy, int64_t step, int64_t cols,
                int64_t rows, bool gradient, LkSums& sums) {
    // D in single precision; D, Ix and Iy as doubles.
    auto values = [&](int64_t r, int64_t c, auto load) {
        const __m128 d = _mm_sub_ps(load(rowAt(pI, r, step) + c), load(rowAt(pJ, r, step) + c));
        return Products<3>{{wide(d), wide(load(rowAt(pIx, r, step) + c)), wide(load(rowAt(pIy, r, step) + c))}};
    };
    // Only the sums that are computed are assigned: with gradient false, gxx, gxy and gyy keep
    // their previous values.
    if (gradient) {
        const auto t = sumInLanes<5>(rows, cols, [&](int64_t r, int64_t c, auto load) {
            const Products<3> x = values(r, c, load);
            const __m128d d = x.v[0], gx = x.v[1], gy = x.v[2];
            return Products<5>{{_mm_mul_pd(gx, gx), _mm_mul_pd(gx, gy), _mm_mul_pd(gy, gy), _mm_mul_pd(d, gx),
                                _mm_mul_pd(d, gy)}};
        });
        sums.gxx = t[0], sums.gxy = t[1], sums.gyy = t[2], sums.bx = t[3], sums.by = t[4];
    } else {
        const auto t = sumInLanes<2>(rows, cols, [&](int64_t r, int64_t c, auto load) {
            const Products<3> x = values(r, c, load);
            const __m128d d = x.v[0], gx = x.v[1], gy = x.v[2];
            return Products<2>{{_mm_mul_pd(d, gx), _mm_mul_pd(d, gy)}};
        });
        sums.bx = t[0], sums.by = t[1];
    }
}

// Each row's squared differences are summed exactly in 64 bits and then added to the double total.
double lkSquaredDifference_16s(const int16_t* pI, const int16_t* pJ, int64_t step, int64_t cols, int64_t rows) {
    double e = 0.0;
    for (int64_t r = 0; r < rows; ++r) {
        const int16_t* i = rowAt(pI, r, step);
        const int16_t* j = rowAt(pJ, r, step);
        Sum64 s;
        int64_t c = 0;
        for (; c + 8 <= cols; c += 8) {
            const __m128i d = _mm_sub_epi16(load8(i + c), load8(j + c));
            s.add(_mm_madd_epi16(d, d));
        }
        for (; c < cols; ++c) {
            // The int16 cast reproduces the vector wrap, e.g. i = 30000 and j = -30000 give 60000,
            // which wraps to -5536 before squaring.
            const int64_t d = int16_t(i[c] - j[c]);
            s.tail += d * d;
        }
        e += double(s.total());
    }
    return e;
}

double lkSquaredDifference_32f(const float* pI, const float* pJ, int64_t step, int64_t cols, int64_t rows) {
    // A single product per column pair is summed in the same two-lane order as lkSums_32f, and its
    // one total is returned.
    return sumInLanes<1>(rows, cols, [&](int64_t r, int64_t c, auto load) {
        const __m128d d = wide(_mm_sub_ps(load(rowAt(pI, r, step) + c), load(rowAt(pJ, r, step) + c)));
        return Products<1>{{_mm_mul_pd(d, d)}};
    })[0];
}

}  // namespace kbr
