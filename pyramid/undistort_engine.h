// The row work of the radial undistortion kernels, written once over the
// lanes of a tier (undistort_lanes.h): W is the tier's widest form (four
// lanes on SSE3, eight on AVX2), W::Narrow the four-lane form, W::One lane 0.
// The SSE3 unit (undistort_kernels.cpp) and the AVX2 one
// (undistort_kernels_avx2.cpp) instantiate it; the caller switches the
// rounding mode around a call (see undistort_kernels.cpp).
//
// Positions are computed for a group of pixels at a time. A group whose
// positions are all inside is interpolated on its lanes; otherwise, and in
// the tail of a row, each pixel inside is interpolated alone with the same
// operations on one lane. Every operation works lane by lane, so a pixel's
// result does not depend on the group that holds it.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/element.h"
#include "core/inline.h"
#include "core/rows.h"
#include "pyramid/undistort.h"
#include "pyramid/undistort_lanes.h"

namespace kbr {

// One source image: the pointer, its step in elements and the channels.
template <class T, int N>
struct UndistortImage {
    const T* src;
    int64_t step;
};

struct UndistortExtent {
    int64_t height, width, dstGap;
};

template <class W>
struct UndistortEngine {
    using One = typename W::One;

    // ---------------------------------------------------------------------
    // Positions
    // ---------------------------------------------------------------------

    // Terms of one row, in all four lanes.
    struct Row {
        __m128 y, dy, a, b;
    };

    // The direct record's row: dy = -cy + y, Y2 = (1/fy^2 dy) dy, A = 2k2 Y2,
    // B = (k2 Y2 + k1) Y2.
    KBR_LANE Row directRow(const UndistortRadialParams& p, __m128 y) {
        using Op = One;
        const __m128 dy = Op::add(_mm_set_ss(p.negCy), y);
        const __m128 y2 = Op::mul(Op::mul(_mm_set_ss(p.invFy2), dy), dy);
        const __m128 a = Op::mul(_mm_set_ss(p.twoK2), y2);
        const __m128 b = Op::mul(Op::add(Op::mul(p.k2, y2), p.k1), y2);
        return Row{broadcast(y), broadcast(dy), broadcast(a), broadcast(b)};
    }

    // The table record's row: Y2 = (dy dy) 1/fy^2, B = (Y2 k2 + k1) Y2,
    // A = Y2 2k2.
    KBR_LANE Row tableRow(const UndistortRadialTableParams& p, __m128 y) {
        using Op = One;
        const __m128 dy = Op::add(_mm_set_ss(p.negCy), y);
        const __m128 y2 = Op::mul(Op::mul(dy, dy), _mm_set_ss(p.invFy2));
        const __m128 b = Op::mul(Op::add(Op::mul(y2, p.k2), p.k1), y2);
        const __m128 a = Op::mul(y2, _mm_set_ss(p.twoK2));
        return Row{broadcast(y), broadcast(dy), broadcast(a), broadcast(b)};
    }

    template <class Op>
    struct Position {
        typename Op::F sx, sy;
    };

    // Direct: dx = -cx + x, X2 = (1/fx^2 dx) dx, T = (k2 X2 + k1) X2,
    // F = T + (A X2 + B), sx = dx F + x, sy = dy F + y.
    template <class Op>
    KBR_LANE Position<Op> directPosition(const UndistortRadialParams& p, const Row& r, typename Op::F x) {
        using F = typename Op::F;
        const F dx = Op::add(Op::widen(p.negCx), x);
        const F x2 = Op::mul(Op::mul(Op::widen(p.invFx2), dx), dx);
        const F t = Op::mul(Op::add(Op::mul(Op::widen(p.k2), x2), Op::widen(p.k1)), x2);
        const F f = Op::add(t, Op::add(Op::mul(Op::widen(r.a), x2), Op::widen(r.b)));
        return {Op::add(Op::mul(dx, f), x), Op::add(Op::mul(Op::widen(r.dy), f), Op::widen(r.y))};
    }

    // Column tables of the integer kernels: F = T + (A X2 + B).
    template <class Op>
    KBR_LANE Position<Op> tablePosition(const Row& r, typename Op::F x, const typename Op::F* t) {
        using F = typename Op::F;
        const F f = Op::add(t[2], Op::add(Op::mul(Op::widen(r.a), t[1]), Op::widen(r.b)));
        return {Op::add(Op::mul(t[0], f), x), Op::add(Op::mul(Op::widen(r.dy), f), Op::widen(r.y))};
    }

    // Column tables of the 32f kernels: F = X2 A + (T + B), sy = F dy + y.
    template <class Op>
    KBR_LANE Position<Op> tablePosition32f(const Row& r, typename Op::F x, const typename Op::F* t) {
        using F = typename Op::F;
        const F f = Op::add(Op::mul(t[1], Op::widen(r.a)), Op::add(t[2], Op::widen(r.b)));
        return {Op::add(Op::mul(t[0], f), x), Op::add(Op::mul(f, Op::widen(r.dy)), Op::widen(r.y))};
    }

    // ---------------------------------------------------------------------
    // Interpolation
    // ---------------------------------------------------------------------

    enum class Sum {
        Float,      // (s10 w10 + s11 w11) + (s00 w00 + s01 w01)
        FloatTail,  // ((s00 w00 + s01 w01) + s10 w10) + s11 w11
        Integer,    // (s00 w00 + s10 w10) + (s01 w01 + s11 w11), + 0.5, truncated
    };

    template <class Op>
    struct Weights {
        typename Op::F w00, w01, w10, w11;
    };

    template <Sum S, class Op>
    KBR_LANE typename Op::F mix(typename Op::F s00, typename Op::F s01, typename Op::F s10, typename Op::F s11,
                                const Weights<Op>& w) {
        if constexpr (S == Sum::Float)
            return Op::add(Op::add(Op::mul(s10, w.w10), Op::mul(s11, w.w11)),
                           Op::add(Op::mul(s00, w.w00), Op::mul(s01, w.w01)));
        else if constexpr (S == Sum::FloatTail)
            return Op::add(Op::add(Op::add(Op::mul(s00, w.w00), Op::mul(s01, w.w01)), Op::mul(s10, w.w10)),
                           Op::mul(s11, w.w11));
        else
            return Op::add(Op::add(Op::add(Op::mul(s00, w.w00), Op::mul(s10, w.w10)),
                                   Op::add(Op::mul(s01, w.w01), Op::mul(s11, w.w11))),
                           Op::set1(0.5f));
    }

    template <class T>
    KBR_LANE __m128 sample(const T* p) {
        return _mm_set_ss(float(loadElement(p)));
    }

    template <class T>
    KBR_LANE void put(T* p, __m128 v) {
        if constexpr (std::is_same_v<T, float>) storeElement(p, _mm_cvtss_f32(v));
        else storeElement(p, T(_mm_cvttss_si32(v)));
    }

    // Interpolates the pixels of the group whose bit is set in `inside` and
    // stores them from d on (N values each).
    template <Sum S, class Op, class T, int N>
    KBR_LANE void interpolate(const UndistortImage<T, N>& img, T* d, const Position<Op>& s, int inside) {
        using F = typename Op::F;
        constexpr int L = Op::kLanes;
        if (inside == 0) return;
        const auto ix = Op::cvtt(s.sx), iy = Op::cvtt(s.sy);
        const F a = Op::sub(s.sx, Op::cvt(ix)), b = Op::sub(s.sy, Op::cvt(iy));
        const F one = Op::set1(1.0f);
        const F ga = Op::sub(one, a), gb = Op::sub(one, b);
        const Weights<Op> w{Op::mul(ga, gb), Op::mul(a, gb), Op::mul(ga, b), Op::mul(a, b)};
        alignas(32) int32_t col[L < 4 ? 4 : L], row[L < 4 ? 4 : L];
        Op::storeI(col, ix);
        Op::storeI(row, iy);
        const T* p[L < 4 ? 4 : L] = {};
        for (int k = 0; k < L; ++k)
            if (inside & (1 << k)) p[k] = img.src + (int64_t(row[k]) * img.step + int64_t(col[k]) * N);
        const int64_t down = img.step;
        if constexpr (L > 1) {
            if (inside == Op::kFull) {
                for (int c = 0; c < N; ++c) {
                    const auto gather = [&](int64_t at) __attribute__((always_inline)) { return Op::gather(p, at); };
                    Op::template store<N>(d + c, mix<S, Op>(gather(c), gather(N + c), gather(down + c),
                                                            gather(down + N + c), w));
                }
                return;
            }
        }
        alignas(32) float w00[L < 4 ? 4 : L], w01[L < 4 ? 4 : L], w10[L < 4 ? 4 : L], w11[L < 4 ? 4 : L];
        Op::storeF(w00, w.w00), Op::storeF(w01, w.w01), Op::storeF(w10, w.w10), Op::storeF(w11, w.w11);
        for (int k = 0; k < L; ++k) {
            if (!(inside & (1 << k))) continue;
            const Weights<One> lane{_mm_set_ss(w00[k]), _mm_set_ss(w01[k]), _mm_set_ss(w10[k]), _mm_set_ss(w11[k])};
            for (int c = 0; c < N; ++c) {
                const T* q = p[k] + c;
                const __m128 v = mix<S, One>(sample(q), sample(q + N), sample(q + down), sample(q + down + N), lane);
                put(d + k * N + c, v);
            }
        }
    }

    static constexpr Sum sumOf(bool isFloat) { return isFloat ? Sum::Float : Sum::Integer; }

    template <Sum S>
    using SumIs = std::integral_constant<Sum, S>;

    // ---------------------------------------------------------------------
    // The three kinds of kernel
    // ---------------------------------------------------------------------

    // The rows of a kernel: per row the terms of row(y), per group of
    // columns the positions of position(op, j, x, terms), then the
    // interpolation of those inside with the sum of sumOf(op).
    template <class T, int N, class RowFn, class PositionFn, class SumFn>
    KBR_LANE void eachRow(const UndistortImage<T, N>& img, T* d, UndistortExtent e, __m128 lastColumn,
                          __m128 lastRow, RowFn&& row, PositionFn&& position, SumFn&& sumFn) {
        const __m128 one = _mm_set1_ps(1.0f);
        __m128 y = _mm_setzero_ps();
        for (int64_t r = 0; r < e.height; ++r, y = One::add(y, one)) {
            const Row terms = row(y);
            eachColumn<W>(e.width, [&](auto op, int64_t j, auto x) __attribute__((always_inline)) {
                using Op = decltype(op);
                const Position<Op> s = position(op, j, x, terms);
                const int inside = Op::inside(s.sx, s.sy, Op::widen(lastColumn), Op::widen(lastRow));
                interpolate<decltype(sumFn(op))::value, Op>(img, d + j * N, s, inside);
            });
            d = rowAt(d + e.width * N, 1, e.dstGap);
        }
    }

    template <class T, int N>
    static void directRows(const UndistortImage<T, N> img, T* d, const UndistortRadialParams& p, UndistortExtent e) {
        eachRow(
            img, d, e, p.lastColumn, p.lastRow, [&](__m128 y) { return directRow(p, y); },
            [&](auto op, int64_t, auto x, const Row& r) { return directPosition<decltype(op)>(p, r, x); },
            [](auto) { return SumIs<sumOf(std::is_same_v<T, float>)>{}; });
    }

    // DX = x - cx (-cx added where the record holds it negated: the same
    // value), X2 = (DX DX) 1/fx^2, T = (X2 k2 + k1) X2, into the column
    // tables.
    KBR_LANE void fillTables(const ColumnTables& tb, int64_t width, __m128 cx, bool negated, __m128 invFx2,
                             __m128 k2, __m128 k1) {
        eachColumn<W>(width, [&](auto op, int64_t j, auto x) __attribute__((always_inline)) {
            using Op = decltype(op);
            typename Op::F t[3];
            t[0] = negated ? Op::add(Op::widen(cx), x) : Op::sub(x, Op::widen(cx));
            t[1] = Op::mul(Op::mul(t[0], t[0]), Op::widen(invFx2));
            t[2] = Op::mul(Op::add(Op::mul(t[1], Op::widen(k2)), Op::widen(k1)), t[1]);
            storeColumns<Op>(tb, j, t);
        });
    }

    template <class T, int N>
    static void bufferedRows(const UndistortImage<T, N> img, T* d, uint8_t* pBuffer, const UndistortRadialParams& p,
                             UndistortExtent e) {
        const ColumnTables tb = columnTables(pBuffer, e.width);
        fillTables(tb, e.width, p.negCx, true, p.invFx2, p.k2, p.k1);
        eachRow(
            img, d, e, p.lastColumn, p.lastRow, [&](__m128 y) { return directRow(p, y); },
            [&](auto op, int64_t j, auto x, const Row& r) {
                typename decltype(op)::F t[3];
                loadColumns<decltype(op)>(tb, j, t);
                return tablePosition<decltype(op)>(r, x, t);
            },
            [](auto) { return SumIs<Sum::Integer>{}; });
    }

    // The three-channel kernel sums its row tails (the single pixels) in
    // another order.
    template <int N>
    static void bufferedRows32f(const UndistortImage<float, N> img, float* d, uint8_t* pBuffer,
                                const UndistortRadialTableParams& p, UndistortExtent e) {
        const ColumnTables tb = columnTables(pBuffer, e.width);
        fillTables(tb, e.width, _mm_set1_ps(p.cx), false, _mm_set1_ps(p.invFx2), p.k2, p.k1);
        eachRow(
            img, d, e, _mm_set1_ps(p.lastColumn), _mm_set1_ps(p.lastRow), [&](__m128 y) { return tableRow(p, y); },
            [&](auto op, int64_t j, auto x, const Row& r) {
                typename decltype(op)::F t[3];
                loadColumns<decltype(op)>(tb, j, t);
                return tablePosition32f<decltype(op)>(r, x, t);
            },
            [](auto op) {
                if constexpr (decltype(op)::kLanes == 1 && N == 3) return SumIs<Sum::FloatTail>{};
                else return SumIs<Sum::Float>{};
            });
    }

    // The 8u row work as the set of undistort_tier.h.
    template <int N>
    static void direct8u(const uint8_t* src, int64_t step, uint8_t* d, const UndistortRadialParams& p,
                         UndistortExtent e) {
        directRows(UndistortImage<uint8_t, N>{src, step}, d, p, e);
    }
    template <int N>
    static void buffered8u(const uint8_t* src, int64_t step, uint8_t* d, uint8_t* pBuffer,
                           const UndistortRadialParams& p, UndistortExtent e) {
        bufferedRows(UndistortImage<uint8_t, N>{src, step}, d, pBuffer, p, e);
    }
};

// The 8u row work of one tier, run under the caller's switch to round
// toward zero.
struct Undistort8uRows {
    void (*direct[2])(const uint8_t* src, int64_t step, uint8_t* d, const UndistortRadialParams& p,
                      UndistortExtent e);  // C1, C3
    void (*buffered[2])(const uint8_t* src, int64_t step, uint8_t* d, uint8_t* pBuffer,
                        const UndistortRadialParams& p, UndistortExtent e);
};

template <class W>
constexpr Undistort8uRows kUndistort8uRows = {
    {UndistortEngine<W>::template direct8u<1>, UndistortEngine<W>::template direct8u<3>},
    {UndistortEngine<W>::template buffered8u<1>, UndistortEngine<W>::template buffered8u<3>},
};

namespace avx2 {
extern const Undistort8uRows undistort8uRows;
}  // namespace avx2

}  // namespace kbr
