// Row kernels of the camera undistortion map, in the caller's rounding mode.
//
// Four columns per step, then one at a time; the buffered kernels first fill
// their three column tables (groups of four, then singles) and read them in
// place of the column terms, with the same values, so both give the same
// maps. Rows that both start on a 16-byte boundary are stored aligned, and
// with non-temporal stores when the maps have 2^17 pixels or more; the
// kernel that streams fences.
#include <cstdint>

#include "core/align.h"
#include "core/platform.h"
#include "core/rows.h"
#include "core/store_mode.h"
#include "pyramid/undistort.h"
#include "pyramid/undistort_lanes.h"

namespace kbr {
namespace {

constexpr int64_t kStreamPixels = int64_t(1) << 17;

struct Maps {
    float* x;
    float* y;
    int64_t xGap, yGap, height, width;
};

// The column tables A, B, C of W4 floats each.
struct Columns {
    float *a, *b, *c;
};

Columns columnsIn(uint8_t* pBuffer, int64_t width) {
    float* base = reinterpret_cast<float*>(pBuffer);
    const int64_t w4 = (width + 3) / 4 * 4;
    return Columns{base, base + w4, base + 2 * w4};
}

template <class Op>
void storeColumns(const Columns& c, int64_t j, __m128 a, __m128 b, __m128 cc) {
    if constexpr (Op::kLanes == 4) _mm_store_ps(c.a + j, a), _mm_store_ps(c.b + j, b), _mm_store_ps(c.c + j, cc);
    else _mm_store_ss(c.a + j, a), _mm_store_ss(c.b + j, b), _mm_store_ss(c.c + j, cc);
}

template <class Op>
void loadColumns(const Columns& c, int64_t j, __m128& a, __m128& b, __m128& cc) {
    if constexpr (Op::kLanes == 4) a = _mm_load_ps(c.a + j), b = _mm_load_ps(c.b + j), cc = _mm_load_ps(c.c + j);
    else a = _mm_load_ss(c.a + j), b = _mm_load_ss(c.b + j), cc = _mm_load_ss(c.c + j);
}

// Runs column(op, j, x) over a row: groups of four, then singles.
template <class Column>
void eachColumn(int64_t width, Column&& column) {
    const __m128 four = _mm_set1_ps(4.0f), one = _mm_set1_ps(1.0f);
    __m128 x = firstColumns();
    int64_t j = 0;
    for (; j + 4 <= width; j += 4, x = Packed::add(x, four)) column(Packed{}, j, x);
    for (; j < width; ++j, x = Single::add(x, one)) column(Single{}, j, x);
}

// The row loop: per row the terms of `row(i)` (broadcast), per column
// `values(op, j, x, terms)` giving the two map values; the stores as the
// row starts allow.
template <class RowTerms, class Values>
void mapRows(const Maps& m, RowTerms&& row, Values&& values) {
    StreamFence fence;
    const bool large = m.width * m.height >= kStreamPixels;
    const __m128 one = _mm_set1_ps(1.0f);
    float* xr = m.x;
    float* yr = m.y;
    __m128 i = _mm_setzero_ps();
    for (int64_t r = 0; r < m.height; ++r, i = Single::add(i, one)) {
        const auto terms = row(i);
        const bool aligned = isAligned16(xr) && isAligned16(yr);
        const StoreMode mode = !aligned ? StoreMode::Unaligned : large ? StoreMode::Stream : StoreMode::Aligned;
        fence.streamed(mode == StoreMode::Stream);
        eachColumn(m.width, [&](auto op, int64_t j, __m128 x) {
            using Op = decltype(op);
            __m128 xm, ym;
            values(op, j, x, terms, xm, ym);
            if constexpr (Op::kLanes == 4) storeVector(xr + j, xm, mode), storeVector(yr + j, ym, mode);
            else _mm_store_ss(xr + j, xm), _mm_store_ss(yr + j, ym);
        });
        xr = rowAt(xr + m.width, 1, m.xGap);
        yr = rowAt(yr + m.width, 1, m.yGap);
    }
}

// ---------------------------------------------------------------------------
// With tangential terms
// ---------------------------------------------------------------------------

struct TangentialRow {
    __m128 i, dy, yy, ty;
};

TangentialRow tangentialRow(const CameraUndistortMapParams& p, __m128 i) {
    using Op = Single;
    const __m128 dy = Op::add(p.negCy, i);
    const __m128 yp = Op::mul(dy, p.invFy);
    return TangentialRow{broadcast(i), broadcast(dy), broadcast(Op::mul(yp, yp)), broadcast(Op::mul(yp, p.twoP1))};
}

// From the column terms dx, x' (2 p2) and x' x': t, then both maps.
template <class Op>
void tangentialValues(const CameraUndistortMapParams& p, const TangentialRow& r, __m128 x, __m128 dx, __m128 xp2,
                      __m128 xx, __m128& xm, __m128& ym) {
    const __m128 r2 = Op::add(xx, r.yy);
    const __m128 t = Op::add(Op::add(Op::mul(Op::add(Op::mul(p.k2, r2), p.k1), r2), xp2), r.ty);
    xm = Op::add(Op::mul(dx, t), Op::add(Op::mul(p.fxP2, r2), x));
    ym = Op::add(Op::mul(r.dy, t), Op::add(Op::mul(p.fyP1, r2), r.i));
}

// ---------------------------------------------------------------------------
// Radial only
// ---------------------------------------------------------------------------

struct RadialRow {
    __m128 i, dy, p, q;
};

RadialRow radialRow(const CameraUndistortRadialMapParams& p, __m128 i) {
    using Op = Single;
    const __m128 dy = Op::add(p.negCy, i);
    const __m128 b = Op::mul(Op::mul(dy, dy), p.invFy2);
    const __m128 pp = Op::mul(Op::add(Op::mul(b, p.k2), p.k1), b);
    return RadialRow{broadcast(i), broadcast(dy), broadcast(pp), broadcast(Op::mul(b, p.twoK2))};
}

// From dx, a = (dx dx) 1/fx^2 and (a k2 + k1) a.
template <class Op>
void radialValues(const RadialRow& r, __m128 x, __m128 dx, __m128 a, __m128 ta, __m128& xm, __m128& ym) {
    const __m128 t = Op::add(Op::mul(a, r.q), Op::add(ta, r.p));
    xm = Op::add(Op::mul(dx, t), x);
    ym = Op::add(Op::mul(t, r.dy), r.i);
}

}  // namespace

void cameraUndistortMapRows_32f_C1R(const CameraUndistortMapParams* pParams, float* pxMap, float* pyMap,
                                    int64_t xGap, int64_t yGap, int64_t height, int64_t width) {
    const CameraUndistortMapParams& p = *pParams;
    mapRows(
        Maps{pxMap, pyMap, xGap, yGap, height, width}, [&](__m128 i) { return tangentialRow(p, i); },
        [&](auto op, int64_t, __m128 x, const TangentialRow& r, __m128& xm, __m128& ym) {
            using Op = decltype(op);
            const __m128 dx = Op::add(p.cx, x);
            const __m128 xp = Op::mul(dx, p.invFx);
            tangentialValues<Op>(p, r, x, dx, Op::mul(xp, p.twoP2), Op::mul(xp, xp), xm, ym);
        });
}

void cameraUndistortMapRowsBuffered_32f_C1R(uint8_t* pBuffer, const CameraUndistortMapParams* pParams, float* pxMap,
                                            float* pyMap, int64_t xGap, int64_t yGap, int64_t height, int64_t width) {
    const CameraUndistortMapParams& p = *pParams;
    const Columns c = columnsIn(pBuffer, width);
    eachColumn(width, [&](auto op, int64_t j, __m128 x) {
        using Op = decltype(op);
        const __m128 dx = Op::sub(x, p.cx);
        const __m128 xp = Op::mul(dx, p.invFx);
        storeColumns<Op>(c, j, dx, Op::mul(xp, p.twoP2), Op::mul(xp, xp));
    });
    mapRows(
        Maps{pxMap, pyMap, xGap, yGap, height, width}, [&](__m128 i) { return tangentialRow(p, i); },
        [&](auto op, int64_t j, __m128 x, const TangentialRow& r, __m128& xm, __m128& ym) {
            using Op = decltype(op);
            __m128 dx, xp2, xx;
            loadColumns<Op>(c, j, dx, xp2, xx);
            tangentialValues<Op>(p, r, x, dx, xp2, xx, xm, ym);
        });
}

void cameraUndistortMapRadialRows_32f_C1R(const CameraUndistortRadialMapParams* pParams, float* pxMap, float* pyMap,
                                          int64_t xGap, int64_t yGap, int64_t height, int64_t width) {
    const CameraUndistortRadialMapParams& p = *pParams;
    mapRows(
        Maps{pxMap, pyMap, xGap, yGap, height, width}, [&](__m128 i) { return radialRow(p, i); },
        [&](auto op, int64_t, __m128 x, const RadialRow& r, __m128& xm, __m128& ym) {
            using Op = decltype(op);
            const __m128 dx = Op::add(p.cx, x);
            const __m128 a = Op::mul(Op::mul(dx, dx), p.invFx2);
            radialValues<Op>(r, x, dx, a, Op::mul(Op::add(Op::mul(p.k2, a), p.k1), a), xm, ym);
        });
}

void cameraUndistortMapRadialRowsBuffered_32f_C1R(uint8_t* pBuffer, const CameraUndistortRadialMapParams* pParams,
                                                  float* pxMap, float* pyMap, int64_t xGap, int64_t yGap,
                                                  int64_t height, int64_t width) {
    const CameraUndistortRadialMapParams& p = *pParams;
    const Columns c = columnsIn(pBuffer, width);
    eachColumn(width, [&](auto op, int64_t j, __m128 x) {
        using Op = decltype(op);
        const __m128 dx = Op::sub(x, p.cx);
        const __m128 a = Op::mul(Op::mul(dx, dx), p.invFx2);
        storeColumns<Op>(c, j, dx, a, Op::mul(Op::add(Op::mul(a, p.k2), p.k1), a));
    });
    mapRows(
        Maps{pxMap, pyMap, xGap, yGap, height, width}, [&](__m128 i) { return radialRow(p, i); },
        [&](auto op, int64_t j, __m128 x, const RadialRow& r, __m128& xm, __m128& ym) {
            using Op = decltype(op);
            __m128 dx, a, ta;
            loadColumns<Op>(c, j, dx, a, ta);
            radialValues<Op>(r, x, dx, a, ta, xm, ym);
        });
}

}  // namespace kbr
