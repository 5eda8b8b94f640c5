// The masked norm kernels whose results depend on the order of work: the
// maxima, sums and sums of squares of 32f images, and the sums of squares of
// 16u images (squared in single precision). Each result is fixed to the bit
// by which pixel feeds which lane, where single-precision lane sums are
// carried into double totals, and how the lanes are combined at the end; the
// one-image, difference and relative kernels each have their own orders,
// written out below. Where two kernels share an order they share its
// template.
//
// Maxima use the processor's packed maximum m(a, b) = a > b ? a : b (the
// second operand on NaN): a NaN term replaces its lane's running value and
// is itself replaced by the next term of that lane.
#include <algorithm>

#include "core/align.h"
#include "statistics/masked_blocks.h"
#include "statistics/norm_kernels.h"

namespace kbr {
namespace {

using maskk::Doubles;
using maskk::FloatGroups;
using maskk::Floats;
using maskk::kResults;
using maskk::Measure;
using maskk::Region;
using maskk::VecArray;

template <int R>
using Lanes = Floats<R>;
template <int R>
using Totals = Doubles<R>;

template <int R>
Lanes<R> zeroLanes() {
    Lanes<R> l;
    for (int r = 0; r < R; ++r) l[r] = _mm_setzero_ps();
    return l;
}
template <int R>
Totals<R> zeroTotals() {
    Totals<R> t;
    for (int r = 0; r < R; ++r) t[r] = _mm_setzero_pd();
    return t;
}

template <bool Square, int R>
Floats<R> terms(const Floats<R>& q) {
    if constexpr (Square) return maskk::squares(q);
    else return q;
}

// Lane k of v in lane 0.
template <int K>
__m128 lane(__m128 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(K, K, K, K));
}

// Adds a single term to lane k of l (k runtime), in single precision.
inline __m128 addToLane(__m128 l, int64_t k, float t) {
    alignas(16) float v[4];
    _mm_store_ps(v, l);
    v[k] += t;
    return _mm_load_ps(v);
}

// d0 + d1 in double, rounded to single precision.
inline float roundedTotal(__m128d d) {
    return _mm_cvtss_f32(_mm_cvtsd_ss(_mm_setzero_ps(), _mm_add_sd(d, _mm_unpackhi_pd(d, d))));
}
inline double total(__m128d d) { return _mm_cvtsd_f64(_mm_add_sd(d, _mm_unpackhi_pd(d, d))); }

// ---------------------------------------------------------------------------
// 32f maxima
// ---------------------------------------------------------------------------

// Four running maxima M0..M3 over the whole image. The first V pixels of a
// row (V a multiple of Group) feed lane x mod 4, an unselected one with +0;
// the rest feed M0, unselected ones with +0 only when TailFeedsZero. Final:
// sequential ((M0 m M1) m M2) m M3, or pairwise (M1 m M3) m (M0 m M2).
template <Measure M, int C, int Group, bool TailFeedsZero, bool Sequential>
std::array<float, kResults<M>> laneMaxima(const Region<float>& g, int64_t channel) {
    constexpr int R = kResults<M>;
    std::array<float, R> out;
    maskk::withChannel<C>(channel, [&](auto ch) {
        Lanes<R> m = zeroLanes<R>();
        const int64_t v = g.width / Group * Group;
        for (int64_t y = 0; y < g.height; ++y) {
            const FloatGroups<M, float, C, ch> rd{maskk::rowsAt(g, y)};
            int64_t x = 0;
            for (; x < v; x += 4) {
                const auto q = rd.quad(x);
                for (int r = 0; r < R; ++r) m[r] = _mm_max_ps(m[r], q[r]);
            }
            for (; x < g.width; ++x) {
                std::array<float, R> t{};
                if (rd.single(x, t) || TailFeedsZero)
                    for (int r = 0; r < R; ++r) m[r] = _mm_max_ss(m[r], _mm_set_ss(t[r]));
            }
        }
        for (int r = 0; r < R; ++r) {
            __m128 f;
            if constexpr (Sequential) {
                f = _mm_max_ss(_mm_max_ss(_mm_max_ss(m[r], lane<1>(m[r])), lane<2>(m[r])), lane<3>(m[r]));
            } else {
                const __m128 pairs = _mm_max_ps(m[r], maskk::highHalf(m[r]));  // M0 m M2, M1 m M3
                f = _mm_max_ss(lane<1>(pairs), pairs);
            }
            out[r] = _mm_cvtss_f32(f);
        }
    });
    return out;
}

// One image, one channel: A over the whole image, B restarting every row;
// 8-pixel blocks feed pixels 0-3 to A and 4-7 to B, then A = A m B, one
// 4-pixel block into A, selected single pixels into A0. Final pairwise.
float imageMaximum(const Region<float>& g) {
    __m128 a = _mm_setzero_ps();
    for (int64_t y = 0; y < g.height; ++y) {
        const FloatGroups<Measure::Image, float, 1, 0> rd{maskk::rowsAt(g, y)};
        __m128 b = _mm_setzero_ps();
        int64_t x = 0;
        for (; g.width - x >= 8; x += 8) {
            const auto q = rd.oct(x);
            a = _mm_max_ps(a, q[0][0]);
            b = _mm_max_ps(b, q[1][0]);
        }
        a = _mm_max_ps(a, b);
        if (g.width - x >= 4) {
            a = _mm_max_ps(a, rd.quad(x)[0]);
            x += 4;
        }
        for (; x < g.width; ++x) {
            std::array<float, 1> t;
            if (rd.single(x, t)) a = _mm_max_ss(a, _mm_set_ss(t[0]));
        }
    }
    const __m128 pairs = _mm_max_ps(a, maskk::highHalf(a));
    return _mm_cvtss_f32(_mm_max_ss(lane<1>(pairs), pairs));
}

// ---------------------------------------------------------------------------
// 32f sums
// ---------------------------------------------------------------------------

// Four single-precision lane sums per row: the first V pixels (V a multiple
// of Group) add to lane x mod 4 in increasing x, the rest to lane
// `tailLane`; at the end of the row L0 + L2 and L1 + L3 go into the double
// totals T0 and T1; the result is T0 + T1 rounded to single precision.
template <Measure M, int C, bool Square, int Group>
std::array<float, kResults<M>> laneSums(const Region<float>& g, int64_t channel, int64_t tailLane) {
    constexpr int R = kResults<M>;
    std::array<float, R> out;
    maskk::withChannel<C>(channel, [&](auto ch) {
        Totals<R> t = zeroTotals<R>();
        const int64_t v = g.width / Group * Group;
        for (int64_t y = 0; y < g.height; ++y) {
            const FloatGroups<M, float, C, ch> rd{maskk::rowsAt(g, y)};
            Lanes<R> l = zeroLanes<R>();
            int64_t x = 0;
            for (; v - x >= 8; x += 8) {
                const auto q = rd.oct(x);
                const auto t0 = terms<Square>(q[0]), t1 = terms<Square>(q[1]);
                for (int r = 0; r < R; ++r) l[r] = _mm_add_ps(_mm_add_ps(l[r], t0[r]), t1[r]);
            }
            if (x < v) {  // one group of 4 (Group 4 only)
                const auto t0 = terms<Square>(rd.quad(x));
                for (int r = 0; r < R; ++r) l[r] = _mm_add_ps(l[r], t0[r]);
                x += 4;
            }
            for (; x < g.width; ++x) {
                std::array<float, R> s;
                if (rd.single(x, s))
                    for (int r = 0; r < R; ++r) l[r] = addToLane(l[r], tailLane, Square ? s[r] * s[r] : s[r]);
            }
            for (int r = 0; r < R; ++r) t[r] = _mm_add_pd(t[r], maskk::foldToDouble(l[r]));
        }
        for (int r = 0; r < R; ++r) out[r] = roundedTotal(t[r]);
    });
    return out;
}

// One image, one channel: lanes A and B restart every row; 8-pixel blocks
// add pixels 0-3 to A and 4-7 to B; one 4-pixel block adds to A, single
// pixels to A0. B joins A before the 4-pixel block for sums (L1), after the
// single pixels for sums of squares (L2). Then as laneSums.
template <bool Square>
float imageSum(const Region<float>& g) {
    __m128d t = _mm_setzero_pd();
    for (int64_t y = 0; y < g.height; ++y) {
        const FloatGroups<Measure::Image, float, 1, 0> rd{maskk::rowsAt(g, y)};
        __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
        int64_t x = 0;
        for (; g.width - x >= 8; x += 8) {
            const auto q = rd.oct(x);
            a = _mm_add_ps(a, terms<Square>(q[0])[0]);
            b = _mm_add_ps(b, terms<Square>(q[1])[0]);
        }
        if (!Square) a = _mm_add_ps(a, b);
        if (g.width - x >= 4) {
            a = _mm_add_ps(a, terms<Square>(rd.quad(x))[0]);
            x += 4;
        }
        for (; x < g.width; ++x) {
            std::array<float, 1> s;
            if (rd.single(x, s)) a = _mm_add_ss(a, _mm_set_ss(Square ? s[0] * s[0] : s[0]));
        }
        if (Square) a = _mm_add_ps(a, b);
        t = _mm_add_pd(t, maskk::foldToDouble(a));
    }
    return roundedTotal(t);
}

// ---------------------------------------------------------------------------
// 16u sums of squares (single-precision squares and block sums, double
// totals). S0, S1, ... are the squares of consecutive groups of four pixels
// of a block.
// ---------------------------------------------------------------------------

template <Measure M, int C, int Ch>
struct SquareGroups {
    static constexpr int R = kResults<M>;
    FloatGroups<M, uint16_t, C, Ch> rd;
    // Squares of groups n = 0 .. N-1 from pixel x: s[n][r].
    template <int N>
    VecArray<Lanes<R>, N> at(int64_t x) const {
        VecArray<Lanes<R>, N> s;
        if constexpr (N == 1) {
            s[0] = maskk::squares(rd.quad(x));
        } else {
            for (int n = 0; n < N; n += 2) {
                const auto q = rd.oct(x + 4 * n);
                s[n] = maskk::squares(q[0]);
                s[n + 1] = maskk::squares(q[1]);
            }
        }
        return s;
    }
    bool single(int64_t x, std::array<float, R>& s) const {
        if (!rd.single(x, s)) return false;
        for (float& v : s) v = v * v;
        return true;
    }
};

inline __m128d lowToDouble(__m128 v) { return _mm_cvtps_pd(v); }
inline __m128d highToDouble(__m128 v) { return _mm_cvtps_pd(maskk::highHalf(v)); }
inline __m128d addScalar(__m128d d, float s) { return _mm_add_sd(d, _mm_set_sd(double(s))); }

// One image, one channel. Double pairs DA and DB; blocks of 32 pixels
// F = ((S4 + S6) + (S5 + S7)) + ((S1 + S3) + (S0 + S2)) into DA (lanes 0, 1)
// and DB (lanes 2, 3); then once each: 16 pixels G = (S0 + S2) + (S1 + S3),
// into DB folded (G0 + G2, G1 + G3) when the image row and the mask row both
// start on a 16-byte boundary, else like F; 8 pixels S0 + S1; 4 pixels S0;
// single pixels into DB0. Result (DB0 + DA0) + (DB1 + DA1).
double imageSquares16u(const Region<uint16_t>& g) {
    __m128d da = _mm_setzero_pd(), db = _mm_setzero_pd();
    auto spread = [&](__m128 v) {
        da = _mm_add_pd(da, lowToDouble(v));
        db = _mm_add_pd(db, highToDouble(v));
    };
    for (int64_t y = 0; y < g.height; ++y) {
        const auto rows = maskk::rowsAt(g, y);
        const SquareGroups<Measure::Image, 1, 0> sq{{rows}};
        int64_t x = 0;
        for (; g.width - x >= 32; x += 32) {
            const auto s = sq.at<8>(x);
            const __m128 hi = _mm_add_ps(_mm_add_ps(s[4][0], s[6][0]), _mm_add_ps(s[5][0], s[7][0]));
            const __m128 lo = _mm_add_ps(_mm_add_ps(s[1][0], s[3][0]), _mm_add_ps(s[0][0], s[2][0]));
            spread(_mm_add_ps(hi, lo));
        }
        if (g.width - x >= 16) {
            const auto s = sq.at<4>(x);
            const __m128 gsum = _mm_add_ps(_mm_add_ps(s[0][0], s[2][0]), _mm_add_ps(s[1][0], s[3][0]));
            if (isAligned16(rows.a) && isAligned16(rows.m)) db = _mm_add_pd(db, maskk::foldToDouble(gsum));
            else spread(gsum);
            x += 16;
        }
        if (g.width - x >= 8) {
            const auto s = sq.at<2>(x);
            spread(_mm_add_ps(s[0][0], s[1][0]));
            x += 8;
        }
        if (g.width - x >= 4) {
            spread(sq.at<1>(x)[0][0]);
            x += 4;
        }
        for (; x < g.width; ++x) {
            std::array<float, 1> s;
            if (sq.single(x, s)) db = addScalar(db, s[0]);
        }
    }
    return total(_mm_add_pd(db, da));
}

// Four double totals A0..A3 (pairs A01, A23): blocks of 16 pixels
// ((S0 + S1) + S2) + S3 into lane j; with Steps8And4 then once 8 pixels
// S0 + S1 and once 4 pixels S0; single pixels into A0 (TailLane 0) or A2
// (TailLane 2). Result (A0 + A2) + (A1 + A3).
template <Measure M, int C, bool Steps8And4, int TailLane>
std::array<double, kResults<M>> fourTotals16u(const Region<uint16_t>& g, int64_t channel) {
    constexpr int R = kResults<M>;
    std::array<double, R> out;
    maskk::withChannel<C>(channel, [&](auto ch) {
        Totals<R> a01 = zeroTotals<R>(), a23 = zeroTotals<R>();
        auto spread = [&](const Lanes<R>& v) {
            for (int r = 0; r < R; ++r) {
                a01[r] = _mm_add_pd(a01[r], lowToDouble(v[r]));
                a23[r] = _mm_add_pd(a23[r], highToDouble(v[r]));
            }
        };
        for (int64_t y = 0; y < g.height; ++y) {
            const SquareGroups<M, C, ch> sq{{maskk::rowsAt(g, y)}};
            int64_t x = 0;
            for (; g.width - x >= 16; x += 16) {
                const auto s = sq.template at<4>(x);
                Lanes<R> l;
                for (int r = 0; r < R; ++r)
                    l[r] = _mm_add_ps(_mm_add_ps(_mm_add_ps(s[0][r], s[1][r]), s[2][r]), s[3][r]);
                spread(l);
            }
            if constexpr (Steps8And4) {
                if (g.width - x >= 8) {
                    const auto s = sq.template at<2>(x);
                    Lanes<R> l;
                    for (int r = 0; r < R; ++r) l[r] = _mm_add_ps(s[0][r], s[1][r]);
                    spread(l);
                    x += 8;
                }
                if (g.width - x >= 4) {
                    spread(sq.template at<1>(x)[0]);
                    x += 4;
                }
            }
            for (; x < g.width; ++x) {
                std::array<float, R> s;
                if (sq.single(x, s))
                    for (int r = 0; r < R; ++r) {
                        __m128d& t = TailLane == 0 ? a01[r] : a23[r];
                        t = addScalar(t, s[r]);
                    }
            }
        }
        for (int r = 0; r < R; ++r) out[r] = total(_mm_add_pd(a01[r], a23[r]));
    });
    return out;
}

// Two double totals T0, T1: blocks of 4 x Groups pixels reduced to one
// vector u (Groups 4: ((S0 + S1) + S2) + S3, or (S0 + S1) + (S2 + S3) when
// Pairwise; Groups 2: S0 + S1), then T0 += u0 + u2, T1 += u1 + u3 in single
// precision; with QuadsAfter then every remaining group of 4 pixels alike;
// single pixels into T0. Result T0 + T1.
template <Measure M, int C, int Groups, bool Pairwise, bool QuadsAfter>
std::array<double, kResults<M>> foldedTotals16u(const Region<uint16_t>& g, int64_t channel) {
    constexpr int R = kResults<M>;
    std::array<double, R> out;
    maskk::withChannel<C>(channel, [&](auto ch) {
        Totals<R> t = zeroTotals<R>();
        for (int64_t y = 0; y < g.height; ++y) {
            const SquareGroups<M, C, ch> sq{{maskk::rowsAt(g, y)}};
            int64_t x = 0;
            for (; g.width - x >= 4 * Groups; x += 4 * Groups) {
                const auto s = sq.template at<Groups>(x);
                for (int r = 0; r < R; ++r) {
                    __m128 u;
                    if constexpr (Groups == 2) u = _mm_add_ps(s[0][r], s[1][r]);
                    else if constexpr (Pairwise)
                        u = _mm_add_ps(_mm_add_ps(s[0][r], s[1][r]), _mm_add_ps(s[2][r], s[3][r]));
                    else u = _mm_add_ps(_mm_add_ps(_mm_add_ps(s[0][r], s[1][r]), s[2][r]), s[3][r]);
                    t[r] = _mm_add_pd(t[r], maskk::foldToDouble(u));
                }
            }
            if constexpr (QuadsAfter) {
                for (; g.width - x >= 4; x += 4) {
                    const auto s = sq.template at<1>(x)[0];
                    for (int r = 0; r < R; ++r) t[r] = _mm_add_pd(t[r], maskk::foldToDouble(s[r]));
                }
            }
            for (; x < g.width; ++x) {
                std::array<float, R> s;
                if (sq.single(x, s))
                    for (int r = 0; r < R; ++r) t[r] = addScalar(t[r], s[r]);
            }
        }
        for (int r = 0; r < R; ++r) out[r] = total(t[r]);
    });
    return out;
}

template <class T>
Region<T> image(const T* s, int64_t step, const uint8_t* m, int64_t mStep, int64_t h, int64_t w) {
    return maskk::imageRegion(s, step, m, mStep, h, w);
}
template <class T>
Region<T> pair(const T* s1, int64_t step1, const T* s2, int64_t step2, const uint8_t* m, int64_t mStep, int64_t h,
               int64_t w) {
    return maskk::pairRegion(s1, step1, s2, step2, m, mStep, h, w);
}

template <class V, class S>
void store2(const std::array<V, 2>& v, S* diff, S* second) {
    *diff = S(v[0]);
    *second = S(v[1]);
}

}  // namespace

// ---------------------------------------------------------------------------
// One image
// ---------------------------------------------------------------------------

void normKernel_Inf_32f_C1MR(const float* pSrc, const uint8_t* pMask, float* pSlot, int64_t srcStep,
                             int64_t maskStep, int64_t height, int64_t width) {
    *pSlot = imageMaximum(image(pSrc, srcStep, pMask, maskStep, height, width));
}
void normKernel_Inf_32f_C3CMR(const float* pSrc, const uint8_t* pMask, float* pSlot, int64_t srcStep,
                              int64_t maskStep, int64_t height, int64_t width, int64_t c) {
    *pSlot = laneMaxima<Measure::Image, 3, 8, true, true>(image(pSrc, srcStep, pMask, maskStep, height, width), c)[0];
}
void normKernel_L1_32f_C1MR(const float* pSrc, const uint8_t* pMask, float* pSlot, int64_t srcStep,
                            int64_t maskStep, int64_t height, int64_t width) {
    *pSlot = imageSum<false>(image(pSrc, srcStep, pMask, maskStep, height, width));
}
void normKernel_L1_32f_C3CMR(const float* pSrc, const uint8_t* pMask, float* pSlot, int64_t srcStep,
                             int64_t maskStep, int64_t height, int64_t width, int64_t c) {
    *pSlot = laneSums<Measure::Image, 3, false, 8>(image(pSrc, srcStep, pMask, maskStep, height, width), c, 0)[0];
}
void normKernel_L2_32f_C1MR(const float* pSrc, const uint8_t* pMask, float* pSlot, int64_t srcStep,
                            int64_t maskStep, int64_t height, int64_t width) {
    *pSlot = imageSum<true>(image(pSrc, srcStep, pMask, maskStep, height, width));
}
void normKernel_L2_32f_C3CMR(const float* pSrc, const uint8_t* pMask, float* pSlot, int64_t srcStep,
                             int64_t maskStep, int64_t height, int64_t width, int64_t c) {
    *pSlot = laneSums<Measure::Image, 3, true, 8>(image(pSrc, srcStep, pMask, maskStep, height, width), c, 0)[0];
}
void normKernel_L2_16u_C1MR(const uint16_t* pSrc, const uint8_t* pMask, double* pSlot, int64_t srcStep,
                            int64_t maskStep, int64_t height, int64_t width) {
    *pSlot = imageSquares16u(image(pSrc, srcStep, pMask, maskStep, height, width));
}
// Blocks of 16 into DA (A0, A1) and DB (A2, A3), single pixels into DB0.
void normKernel_L2_16u_C3CMR(const uint16_t* pSrc, const uint8_t* pMask, double* pSlot, int64_t srcStep,
                             int64_t maskStep, int64_t height, int64_t width, int64_t c) {
    *pSlot = fourTotals16u<Measure::Image, 3, false, 2>(image(pSrc, srcStep, pMask, maskStep, height, width), c)[0];
}

// ---------------------------------------------------------------------------
// Difference
// ---------------------------------------------------------------------------

void normDiffKernel_Inf_32f_C1MR(const float* pSrc1, const float* pSrc2, const uint8_t* pMask, float* pResult,
                                 int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width) {
    *pResult = laneMaxima<Measure::Difference, 1, 4, false, false>(
        pair(pSrc1, src1Step, pSrc2, src2Step, pMask, maskStep, height, width), 0)[0];
}
void normDiffKernel_Inf_32f_C3CMR(const float* pSrc1, const float* pSrc2, const uint8_t* pMask, float* pResult,
                                  int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width,
                                  int64_t c) {
    *pResult = laneMaxima<Measure::Difference, 3, 8, true, true>(
        pair(pSrc1, src1Step, pSrc2, src2Step, pMask, maskStep, height, width), c)[0];
}
void normDiffKernel_L1_32f_C1MR(const float* pSrc1, const float* pSrc2, const uint8_t* pMask, float* pResult,
                                int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width) {
    *pResult = laneSums<Measure::Difference, 1, false, 4>(
        pair(pSrc1, src1Step, pSrc2, src2Step, pMask, maskStep, height, width), 0, 0)[0];
}
// The pixels after the vector part add to lane c.
void normDiffKernel_L1_32f_C3CMR(const float* pSrc1, const float* pSrc2, const uint8_t* pMask, float* pResult,
                                 int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width,
                                 int64_t c) {
    *pResult = laneSums<Measure::Difference, 3, false, 4>(
        pair(pSrc1, src1Step, pSrc2, src2Step, pMask, maskStep, height, width), c, c)[0];
}
void normDiffKernel_L2_32f_C1MR(const float* pSrc1, const float* pSrc2, const uint8_t* pMask, float* pResult,
                                int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width) {
    *pResult = laneSums<Measure::Difference, 1, true, 4>(
        pair(pSrc1, src1Step, pSrc2, src2Step, pMask, maskStep, height, width), 0, 0)[0];
}
void normDiffKernel_L2_32f_C3CMR(const float* pSrc1, const float* pSrc2, const uint8_t* pMask, float* pResult,
                                 int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width,
                                 int64_t c) {
    *pResult = laneSums<Measure::Difference, 3, true, 8>(
        pair(pSrc1, src1Step, pSrc2, src2Step, pMask, maskStep, height, width), c, 0)[0];
}
void normDiffKernel_L2_16u_C1MR(const uint16_t* pSrc1, const uint16_t* pSrc2, const uint8_t* pMask, double* pResult,
                                int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width) {
    *pResult = fourTotals16u<Measure::Difference, 1, true, 0>(
        pair(pSrc1, src1Step, pSrc2, src2Step, pMask, maskStep, height, width), 0)[0];
}
void normDiffKernel_L2_16u_C3CMR(const uint16_t* pSrc1, const uint16_t* pSrc2, const uint8_t* pMask, double* pResult,
                                 int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height, int64_t width,
                                 int64_t c) {
    *pResult = foldedTotals16u<Measure::Difference, 3, 4, false, false>(
        pair(pSrc1, src1Step, pSrc2, src2Step, pMask, maskStep, height, width), c)[0];
}

// ---------------------------------------------------------------------------
// Relative
// ---------------------------------------------------------------------------

void normRelKernel_Inf_32f_C1MR(const float* pSrc1, const float* pSrc2, const uint8_t* pMask, float* pDiff,
                                float* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height,
                                int64_t width) {
    store2(laneMaxima<Measure::Relative, 1, 4, false, false>(
               pair(pSrc1, src1Step, pSrc2, src2Step, pMask, maskStep, height, width), 0),
           pDiff, pSecond);
}
void normRelKernel_Inf_32f_C3CMR(const float* pSrc1, const float* pSrc2, const uint8_t* pMask, float* pDiff,
                                 float* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height,
                                 int64_t width, int64_t c) {
    store2(laneMaxima<Measure::Relative, 3, 8, true, true>(
               pair(pSrc1, src1Step, pSrc2, src2Step, pMask, maskStep, height, width), c),
           pDiff, pSecond);
}
void normRelKernel_L1_32f_C1MR(const float* pSrc1, const float* pSrc2, const uint8_t* pMask, float* pDiff,
                               float* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height,
                               int64_t width) {
    store2(laneSums<Measure::Relative, 1, false, 4>(
               pair(pSrc1, src1Step, pSrc2, src2Step, pMask, maskStep, height, width), 0, 0),
           pDiff, pSecond);
}
void normRelKernel_L1_32f_C3CMR(const float* pSrc1, const float* pSrc2, const uint8_t* pMask, float* pDiff,
                                float* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height,
                                int64_t width, int64_t c) {
    store2(laneSums<Measure::Relative, 3, false, 8>(
               pair(pSrc1, src1Step, pSrc2, src2Step, pMask, maskStep, height, width), c, 0),
           pDiff, pSecond);
}
void normRelKernel_L2_32f_C1MR(const float* pSrc1, const float* pSrc2, const uint8_t* pMask, float* pDiff,
                               float* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height,
                               int64_t width) {
    store2(laneSums<Measure::Relative, 1, true, 4>(
               pair(pSrc1, src1Step, pSrc2, src2Step, pMask, maskStep, height, width), 0, 0),
           pDiff, pSecond);
}
void normRelKernel_L2_32f_C3CMR(const float* pSrc1, const float* pSrc2, const uint8_t* pMask, float* pDiff,
                                float* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height,
                                int64_t width, int64_t c) {
    store2(laneSums<Measure::Relative, 3, true, 8>(
               pair(pSrc1, src1Step, pSrc2, src2Step, pMask, maskStep, height, width), c, 0),
           pDiff, pSecond);
}
void normRelKernel_L2_16u_C1MR(const uint16_t* pSrc1, const uint16_t* pSrc2, const uint8_t* pMask, double* pDiff,
                               double* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep, int64_t height,
                               int64_t width) {
    store2(foldedTotals16u<Measure::Relative, 1, 4, true, true>(
               pair(pSrc1, src1Step, pSrc2, src2Step, pMask, maskStep, height, width), 0),
           pDiff, pSecond);
}
void normRelKernel_L2_16u_C3CMR(const uint16_t* pSrc1, const uint16_t* pSrc2, const uint8_t* pMask, double* pDiff,
                                double* pSecond, int64_t src1Step, int64_t src2Step, int64_t maskStep,
                                int64_t height, int64_t width, int64_t c) {
    store2(foldedTotals16u<Measure::Relative, 3, 2, false, false>(
               pair(pSrc1, src1Step, pSrc2, src2Step, pMask, maskStep, height, width), c),
           pDiff, pSecond);
}

}  // namespace kbr
