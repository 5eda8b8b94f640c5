// Row kernels of radial undistortion.
//
// Each kernel switches the processor to round toward zero for its run and
// gives the caller's control word back, flags included, on return. The work
// runs in a separate function that is never inlined into the kernel, so no
// floating-point operation can be moved across the switch; every operation
// is an SSE instruction (the single-pixel forms in the tails), so none is
// folded or contracted either.
//
// Positions are computed for four pixels at a time. A group whose four
// positions are all inside is interpolated on four lanes; otherwise, and in
// the tail of a row, each pixel inside is interpolated alone with the same
// operations on one lane.
#include <cstdint>
#include <type_traits>

#include "core/element.h"
#include "core/platform.h"
#include "core/rows.h"
#include "pyramid/undistort.h"
#include "pyramid/undistort_lanes.h"

namespace kbr {
namespace {

// The kernel's run under round toward zero; the caller's whole word (flags
// too) comes back at the end.
class TowardZero {
public:
    TowardZero() { guard_.load((guard_.entry() & ~kMxcsrRoundMask) | kMxcsrRoundTowardZero); }

private:
    MxcsrGuard guard_{KeptFlags{0}};
};

// ---------------------------------------------------------------------------
// Positions
// ---------------------------------------------------------------------------

// Terms of one row, in all four lanes.
struct Row {
    __m128 y, dy, a, b;
};

// The direct record's row: dy = -cy + y, Y2 = (1/fy^2 dy) dy, A = 2k2 Y2,
// B = (k2 Y2 + k1) Y2.
Row directRow(const UndistortRadialParams& p, __m128 y) {
    using Op = Single;
    const __m128 dy = Op::add(_mm_set_ss(p.negCy), y);
    const __m128 y2 = Op::mul(Op::mul(_mm_set_ss(p.invFy2), dy), dy);
    const __m128 a = Op::mul(_mm_set_ss(p.twoK2), y2);
    const __m128 b = Op::mul(Op::add(Op::mul(p.k2, y2), p.k1), y2);
    return Row{broadcast(y), broadcast(dy), broadcast(a), broadcast(b)};
}

// The table record's row: Y2 = (dy dy) 1/fy^2, B = (Y2 k2 + k1) Y2,
// A = Y2 2k2.
Row tableRow(const UndistortRadialTableParams& p, __m128 y) {
    using Op = Single;
    const __m128 dy = Op::add(_mm_set_ss(p.negCy), y);
    const __m128 y2 = Op::mul(Op::mul(dy, dy), _mm_set_ss(p.invFy2));
    const __m128 b = Op::mul(Op::add(Op::mul(y2, p.k2), p.k1), y2);
    const __m128 a = Op::mul(y2, _mm_set_ss(p.twoK2));
    return Row{broadcast(y), broadcast(dy), broadcast(a), broadcast(b)};
}

struct Position {
    __m128 sx, sy;
};

// Direct: dx = -cx + x, X2 = (1/fx^2 dx) dx, T = (k2 X2 + k1) X2,
// F = T + (A X2 + B), sx = dx F + x, sy = dy F + y.
template <class Op>
Position directPosition(const UndistortRadialParams& p, const Row& r, __m128 x) {
    const __m128 dx = Op::add(p.negCx, x);
    const __m128 x2 = Op::mul(Op::mul(p.invFx2, dx), dx);
    const __m128 t = Op::mul(Op::add(Op::mul(p.k2, x2), p.k1), x2);
    const __m128 f = Op::add(t, Op::add(Op::mul(r.a, x2), r.b));
    return Position{Op::add(Op::mul(dx, f), x), Op::add(Op::mul(r.dy, f), r.y)};
}

// Column tables of the integer kernels: F = T + (A X2 + B).
template <class Op>
Position tablePosition(const Row& r, __m128 x, __m128 dx, __m128 x2, __m128 t) {
    const __m128 f = Op::add(t, Op::add(Op::mul(r.a, x2), r.b));
    return Position{Op::add(Op::mul(dx, f), x), Op::add(Op::mul(r.dy, f), r.y)};
}

// Column tables of the 32f kernels: F = X2 A + (T + B), sy = F dy + y.
template <class Op>
Position tablePosition32f(const Row& r, __m128 x, __m128 dx, __m128 x2, __m128 t) {
    const __m128 f = Op::add(Op::mul(x2, r.a), Op::add(t, r.b));
    return Position{Op::add(Op::mul(dx, f), x), Op::add(Op::mul(f, r.dy), r.y)};
}

// Lanes whose position is inside: 0 <= sx < w - 1, 0 <= sy < h - 1 (ordered
// comparisons: a NaN is outside).
inline int insideLanes(const Position& s, __m128 lastColumn, __m128 lastRow) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 in = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(s.sx, zero), _mm_cmpge_ps(s.sy, zero)),
                                 _mm_and_ps(_mm_cmplt_ps(s.sx, lastColumn), _mm_cmplt_ps(s.sy, lastRow)));
    return _mm_movemask_ps(in);
}

// ---------------------------------------------------------------------------
// Interpolation
// ---------------------------------------------------------------------------

enum class Sum {
    Float,      // (s10 w10 + s11 w11) + (s00 w00 + s01 w01)
    FloatTail,  // ((s00 w00 + s01 w01) + s10 w10) + s11 w11
    Integer,    // (s00 w00 + s10 w10) + (s01 w01 + s11 w11), + 0.5, truncated
};

struct Weights {
    __m128 w00, w01, w10, w11;
};

template <Sum S, class Op>
__m128 mix(__m128 s00, __m128 s01, __m128 s10, __m128 s11, const Weights& w) {
    if constexpr (S == Sum::Float)
        return Op::add(Op::add(Op::mul(s10, w.w10), Op::mul(s11, w.w11)),
                       Op::add(Op::mul(s00, w.w00), Op::mul(s01, w.w01)));
    else if constexpr (S == Sum::FloatTail)
        return Op::add(Op::add(Op::add(Op::mul(s00, w.w00), Op::mul(s01, w.w01)), Op::mul(s10, w.w10)),
                       Op::mul(s11, w.w11));
    else
        return Op::add(Op::add(Op::add(Op::mul(s00, w.w00), Op::mul(s10, w.w10)),
                               Op::add(Op::mul(s01, w.w01), Op::mul(s11, w.w11))),
                       _mm_set1_ps(0.5f));
}

template <class T>
inline float sample(const T* p) {
    return float(loadElement(p));
}

template <class T>
inline void put(T* p, float v) {
    if constexpr (std::is_same_v<T, float>) storeElement(p, v);
    else storeElement(p, T(_mm_cvttss_si32(_mm_set_ss(v))));
}

// The samples at offset `at` from four pixels' pointers, as floats (the
// integers converted exactly, four at a time).
template <class T>
inline __m128 gather4(const T* const p[4], int64_t at) {
    if constexpr (std::is_same_v<T, float>)
        return _mm_setr_ps(loadElement(p[0] + at), loadElement(p[1] + at), loadElement(p[2] + at), loadElement(p[3] + at));
    else
        return _mm_cvtepi32_ps(_mm_setr_epi32(loadElement(p[0] + at), loadElement(p[1] + at), loadElement(p[2] + at),
                                              loadElement(p[3] + at)));
}

// Four values of one channel, pixels N elements apart from d on; integers
// truncated (the values lie in the element's range).
template <int N, class T>
inline void store4(T* d, __m128 v) {
    if constexpr (std::is_same_v<T, float>) {
        if constexpr (N == 1) {
            _mm_storeu_ps(d, v);
        } else {
            alignas(16) float out[4];
            _mm_store_ps(out, v);
            for (int k = 0; k < 4; ++k) storeElement(d + k * N, out[k]);
        }
    } else {
        const __m128i i = _mm_cvttps_epi32(v);
        if constexpr (N == 1 && sizeof(T) == 1) {
            const __m128i words = _mm_packs_epi32(i, i);
            storeElement(reinterpret_cast<int32_t*>(d), _mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
        } else if constexpr (N == 1) {
            const __m128i low = _mm_srai_epi32(_mm_slli_epi32(i, 16), 16);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packs_epi32(low, low));
        } else {
            alignas(16) int32_t out[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(out), i);
            for (int k = 0; k < 4; ++k) storeElement(d + k * N, T(out[k]));
        }
    }
}

// One source image: the pointer, its step in elements and the channels.
template <class T, int N>
struct Image {
    const T* src;
    int64_t step;
};

// Interpolates the pixels of the group whose bit is set in `inside` and
// stores them from d on (N values each).
template <Sum S, class Op, class T, int N>
void interpolate(const Image<T, N>& img, T* d, const Position& s, int inside) {
    if (inside == 0) return;
    const __m128i ix = _mm_cvttps_epi32(s.sx), iy = _mm_cvttps_epi32(s.sy);
    const __m128 a = Op::sub(s.sx, _mm_cvtepi32_ps(ix)), b = Op::sub(s.sy, _mm_cvtepi32_ps(iy));
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 ga = Op::sub(one, a), gb = Op::sub(one, b);
    const Weights w{Op::mul(ga, gb), Op::mul(a, gb), Op::mul(ga, b), Op::mul(a, b)};
    alignas(16) int32_t col[4], row[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(col), ix);
    _mm_store_si128(reinterpret_cast<__m128i*>(row), iy);
    const T* p[4] = {};
    for (int k = 0; k < Op::kLanes; ++k)
        if (inside & (1 << k)) p[k] = img.src + (int64_t(row[k]) * img.step + int64_t(col[k]) * N);
    const int64_t down = img.step;
    if (Op::kLanes == 4 && inside == 0xF) {
        for (int c = 0; c < N; ++c) {
            auto gather = [&](int64_t at) { return gather4(p, at); };
            store4<N>(d + c, mix<S, Packed>(gather(c), gather(N + c), gather(down + c), gather(down + N + c), w));
        }
        return;
    }
    alignas(16) float w00[4], w01[4], w10[4], w11[4];
    _mm_store_ps(w00, w.w00), _mm_store_ps(w01, w.w01), _mm_store_ps(w10, w.w10), _mm_store_ps(w11, w.w11);
    for (int k = 0; k < Op::kLanes; ++k) {
        if (!(inside & (1 << k))) continue;
        const Weights lane{_mm_set_ss(w00[k]), _mm_set_ss(w01[k]), _mm_set_ss(w10[k]), _mm_set_ss(w11[k])};
        for (int c = 0; c < N; ++c) {
            const T* q = p[k] + c;
            const __m128 v = mix<S, Single>(_mm_set_ss(sample(q)), _mm_set_ss(sample(q + N)),
                                            _mm_set_ss(sample(q + down)), _mm_set_ss(sample(q + down + N)), lane);
            put(d + k * N + c, _mm_cvtss_f32(v));
        }
    }
}

constexpr Sum sumOf(bool isFloat) { return isFloat ? Sum::Float : Sum::Integer; }

// ---------------------------------------------------------------------------
// The three kinds of kernel
// ---------------------------------------------------------------------------

struct Extent {
    int64_t height, width, dstGap;
};

// The lanes a group of `Op` holds.
template <class Op>
constexpr int kLaneMask = Op::kLanes == 4 ? 0xF : 0x1;

// The rows of a kernel: per row the terms of row(y), per group of columns
// (four, then single ones) the positions of position(op, j, x, terms), then
// the interpolation of those inside with the sum of sumOf(op).
template <class T, int N, class RowFn, class PositionFn, class SumFn>
void eachRow(const Image<T, N>& img, T* d, Extent e, __m128 lastColumn, __m128 lastRow, RowFn&& row,
             PositionFn&& position, SumFn&& sumOf) {
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 y = _mm_setzero_ps();
    for (int64_t r = 0; r < e.height; ++r, y = Single::add(y, one)) {
        const Row terms = row(y);
        eachColumn(e.width, [&](auto op, int64_t j, __m128 x) {
            using Op = decltype(op);
            const Position s = position(op, j, x, terms);
            const int inside = insideLanes(s, lastColumn, lastRow) & kLaneMask<Op>;
            interpolate<decltype(sumOf(op))::value, Op>(img, d + j * N, s, inside);
        });
        d = rowAt(d + e.width * N, 1, e.dstGap);
    }
}

template <Sum S>
using SumIs = std::integral_constant<Sum, S>;

template <class T, int N>
__attribute__((noinline)) void directRows(const Image<T, N> img, T* d, const UndistortRadialParams& p, Extent e) {
    eachRow(
        img, d, e, p.lastColumn, p.lastRow, [&](__m128 y) { return directRow(p, y); },
        [&](auto op, int64_t, __m128 x, const Row& r) { return directPosition<decltype(op)>(p, r, x); },
        [](auto) { return SumIs<sumOf(std::is_same_v<T, float>)>{}; });
}

// DX = x - cx (-cx added where the record holds it negated: the same value),
// X2 = (DX DX) 1/fx^2, T = (X2 k2 + k1) X2, into the column tables.
void fillTables(const ColumnTables& tb, int64_t width, __m128 cx, bool negated, __m128 invFx2, __m128 k2,
                __m128 k1) {
    eachColumn(width, [&](auto op, int64_t j, __m128 x) {
        using Op = decltype(op);
        __m128 t[3];
        t[0] = negated ? Op::add(cx, x) : Op::sub(x, cx);
        t[1] = Op::mul(Op::mul(t[0], t[0]), invFx2);
        t[2] = Op::mul(Op::add(Op::mul(t[1], k2), k1), t[1]);
        storeColumns<Op>(tb, j, t);
    });
}

template <class T, int N>
__attribute__((noinline)) void bufferedRows(const Image<T, N> img, T* d, uint8_t* pBuffer,
                                            const UndistortRadialParams& p, Extent e) {
    const ColumnTables tb = columnTables(pBuffer, e.width);
    fillTables(tb, e.width, p.negCx, true, p.invFx2, p.k2, p.k1);
    eachRow(
        img, d, e, p.lastColumn, p.lastRow, [&](__m128 y) { return directRow(p, y); },
        [&](auto op, int64_t j, __m128 x, const Row& r) {
            __m128 t[3];
            loadColumns<decltype(op)>(tb, j, t);
            return tablePosition<decltype(op)>(r, x, t[0], t[1], t[2]);
        },
        [](auto) { return SumIs<Sum::Integer>{}; });
}

// The three-channel kernel sums its row tails (the single pixels) in
// another order.
template <int N>
__attribute__((noinline)) void bufferedRows32f(const Image<float, N> img, float* d, uint8_t* pBuffer,
                                               const UndistortRadialTableParams& p, Extent e) {
    const ColumnTables tb = columnTables(pBuffer, e.width);
    fillTables(tb, e.width, _mm_set1_ps(p.cx), false, _mm_set1_ps(p.invFx2), p.k2, p.k1);
    eachRow(
        img, d, e, _mm_set1_ps(p.lastColumn), _mm_set1_ps(p.lastRow), [&](__m128 y) { return tableRow(p, y); },
        [&](auto op, int64_t j, __m128 x, const Row& r) {
            __m128 t[3];
            loadColumns<decltype(op)>(tb, j, t);
            return tablePosition32f<decltype(op)>(r, x, t[0], t[1], t[2]);
        },
        [](auto op) {
            if constexpr (decltype(op)::kLanes == 1 && N == 3) return SumIs<Sum::FloatTail>{};
            else return SumIs<Sum::Float>{};
        });
}

template <class T, int N>
void direct(const T* pSrc, T* pDst, const UndistortRadialParams* p, int64_t dstGap, int64_t h, int64_t w,
            int64_t srcStep) {
    const TowardZero mode;
    directRows(Image<T, N>{pSrc, srcStep}, pDst, *p, Extent{h, w, dstGap});
}

template <class T, int N>
void buffered(const T* pSrc, T* pDst, uint8_t* pBuffer, const UndistortRadialParams* p, int64_t dstGap, int64_t h,
              int64_t w, int64_t srcStep) {
    const TowardZero mode;
    bufferedRows(Image<T, N>{pSrc, srcStep}, pDst, pBuffer, *p, Extent{h, w, dstGap});
}

template <int N>
void buffered32f(const float* pSrc, float* pDst, uint8_t* pBuffer, const UndistortRadialTableParams* p,
                 int64_t dstGap, int64_t h, int64_t w, int64_t srcStepBytes) {
    const TowardZero mode;
    bufferedRows32f(Image<float, N>{pSrc, srcStepBytes / 4}, pDst, pBuffer, *p, Extent{h, w, dstGap});
}

}  // namespace

// The twelve kernels, each named in full.
#define KBR_RADIAL_DIRECT(NAME, T, N)                                                                        \
    void NAME(const T* pSrc, T* pDst, const UndistortRadialParams* pParams, int64_t dstGap, int64_t height,   \
              int64_t width, int64_t srcStep) {                                                             \
        direct<T, N>(pSrc, pDst, pParams, dstGap, height, width, srcStep);                                   \
    }
#define KBR_RADIAL_BUFFERED(NAME, T, N)                                                                      \
    void NAME(const T* pSrc, T* pDst, uint8_t* pBuffer, const UndistortRadialParams* pParams, int64_t dstGap, \
              int64_t height, int64_t width, int64_t srcStep) {                                             \
        buffered<T, N>(pSrc, pDst, pBuffer, pParams, dstGap, height, width, srcStep);                        \
    }
#define KBR_RADIAL_BUFFERED_32F(NAME, N)                                                                     \
    void NAME(const float* pSrc, float* pDst, uint8_t* pBuffer, const UndistortRadialTableParams* pParams,    \
              int64_t dstGap, int64_t height, int64_t width, int64_t srcStepBytes) {                        \
        buffered32f<N>(pSrc, pDst, pBuffer, pParams, dstGap, height, width, srcStepBytes);                   \
    }

KBR_RADIAL_DIRECT(undistortRadialRows_8u_C1R, uint8_t, 1)
KBR_RADIAL_DIRECT(undistortRadialRows_8u_C3R, uint8_t, 3)
KBR_RADIAL_DIRECT(undistortRadialRows_16u_C1R, uint16_t, 1)
KBR_RADIAL_DIRECT(undistortRadialRows_16u_C3R, uint16_t, 3)
KBR_RADIAL_DIRECT(undistortRadialRows_32f_C1R, float, 1)
KBR_RADIAL_DIRECT(undistortRadialRows_32f_C3R, float, 3)
KBR_RADIAL_BUFFERED(undistortRadialRowsBuffered_8u_C1R, uint8_t, 1)
KBR_RADIAL_BUFFERED(undistortRadialRowsBuffered_8u_C3R, uint8_t, 3)
KBR_RADIAL_BUFFERED(undistortRadialRowsBuffered_16u_C1R, uint16_t, 1)
KBR_RADIAL_BUFFERED(undistortRadialRowsBuffered_16u_C3R, uint16_t, 3)
KBR_RADIAL_BUFFERED_32F(undistortRadialRowsBuffered_32f_C1R, 1)
KBR_RADIAL_BUFFERED_32F(undistortRadialRowsBuffered_32f_C3R, 3)

}  // namespace kbr
