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

// The row loop: per row the terms of `row(i)` (broadcast), per column
// `values(op, j, x, terms, xm, ym)` giving the two map values; the stores as
// the row starts allow.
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

// A kernel: column(op, dx, terms) gives the three column terms from
// dx = j - cx (cached in the buffer's tables when there is one),
// values(op, row terms, j, column terms, xm, ym) the two map values.
// Without a buffer the record holds -cx, which is added.
template <class RowFn, class ColumnFn, class ValuesFn>
void mapKernel(uint8_t* pBuffer, __m128 cx, const Maps& m, RowFn&& row, ColumnFn&& column, ValuesFn&& values) {
    if (pBuffer == nullptr) {
        mapRows(m, row, [&](auto op, int64_t, __m128 x, const auto& r, __m128& xm, __m128& ym) {
            __m128 t[3];
            column(op, decltype(op)::add(cx, x), t);
            values(op, r, x, t, xm, ym);
        });
        return;
    }
    const ColumnTables tables = columnTables(pBuffer, m.width);
    eachColumn(m.width, [&](auto op, int64_t j, __m128 x) {
        __m128 t[3];
        column(op, decltype(op)::sub(x, cx), t);
        storeColumns<decltype(op)>(tables, j, t);
    });
    mapRows(m, row, [&](auto op, int64_t j, __m128 x, const auto& r, __m128& xm, __m128& ym) {
        __m128 t[3];
        loadColumns<decltype(op)>(tables, j, t);
        values(op, r, x, t, xm, ym);
    });
}

// ---------------------------------------------------------------------------
// With tangential terms: column terms dx, x' 2p2, x' x' (x' = dx 1/fx)
// ---------------------------------------------------------------------------

struct TangentialRow {
    __m128 i, dy, yy, ty;
};

void tangentialMap(uint8_t* pBuffer, const CameraUndistortMapParams& p, const Maps& m) {
    auto row = [&](__m128 i) {
        using Op = Single;
        const __m128 dy = Op::add(p.negCy, i);
        const __m128 yp = Op::mul(dy, p.invFy);
        return TangentialRow{broadcast(i), broadcast(dy), broadcast(Op::mul(yp, yp)), broadcast(Op::mul(yp, p.twoP1))};
    };
    auto column = [&](auto op, __m128 dx, __m128 t[3]) {
        using Op = decltype(op);
        const __m128 xp = Op::mul(dx, p.invFx);
        t[0] = dx, t[1] = Op::mul(xp, p.twoP2), t[2] = Op::mul(xp, xp);
    };
    auto values = [&](auto op, const TangentialRow& r, __m128 x, const __m128 t[3], __m128& xm, __m128& ym) {
        using Op = decltype(op);
        const __m128 r2 = Op::add(t[2], r.yy);
        const __m128 tt = Op::add(Op::add(Op::mul(Op::add(Op::mul(p.k2, r2), p.k1), r2), t[1]), r.ty);
        xm = Op::add(Op::mul(t[0], tt), Op::add(Op::mul(p.fxP2, r2), x));
        ym = Op::add(Op::mul(r.dy, tt), Op::add(Op::mul(p.fyP1, r2), r.i));
    };
    mapKernel(pBuffer, p.cx, m, row, column, values);
}

// ---------------------------------------------------------------------------
// Radial only: column terms dx, a = (dx dx) 1/fx^2, (k2 a + k1) a
// ---------------------------------------------------------------------------

struct RadialRow {
    __m128 i, dy, p, q;
};

void radialMap(uint8_t* pBuffer, const CameraUndistortRadialMapParams& p, const Maps& m) {
    auto row = [&](__m128 i) {
        using Op = Single;
        const __m128 dy = Op::add(p.negCy, i);
        const __m128 b = Op::mul(Op::mul(dy, dy), p.invFy2);
        const __m128 pp = Op::mul(Op::add(Op::mul(b, p.k2), p.k1), b);
        return RadialRow{broadcast(i), broadcast(dy), broadcast(pp), broadcast(Op::mul(b, p.twoK2))};
    };
    auto column = [&](auto op, __m128 dx, __m128 t[3]) {
        using Op = decltype(op);
        const __m128 a = Op::mul(Op::mul(dx, dx), p.invFx2);
        t[0] = dx, t[1] = a, t[2] = Op::mul(Op::add(Op::mul(p.k2, a), p.k1), a);
    };
    auto values = [&](auto op, const RadialRow& r, __m128 x, const __m128 t[3], __m128& xm, __m128& ym) {
        using Op = decltype(op);
        const __m128 tt = Op::add(Op::mul(t[1], r.q), Op::add(t[2], r.p));
        xm = Op::add(Op::mul(t[0], tt), x);
        ym = Op::add(Op::mul(tt, r.dy), r.i);
    };
    mapKernel(pBuffer, p.cx, m, row, column, values);
}

}  // namespace

void cameraUndistortMapRows_32f_C1R(const CameraUndistortMapParams* pParams, float* pxMap, float* pyMap,
                                    int64_t xGap, int64_t yGap, int64_t height, int64_t width) {
    tangentialMap(nullptr, *pParams, Maps{pxMap, pyMap, xGap, yGap, height, width});
}

void cameraUndistortMapRowsBuffered_32f_C1R(uint8_t* pBuffer, const CameraUndistortMapParams* pParams, float* pxMap,
                                            float* pyMap, int64_t xGap, int64_t yGap, int64_t height, int64_t width) {
    tangentialMap(pBuffer, *pParams, Maps{pxMap, pyMap, xGap, yGap, height, width});
}

void cameraUndistortMapRadialRows_32f_C1R(const CameraUndistortRadialMapParams* pParams, float* pxMap, float* pyMap,
                                          int64_t xGap, int64_t yGap, int64_t height, int64_t width) {
    radialMap(nullptr, *pParams, Maps{pxMap, pyMap, xGap, yGap, height, width});
}

void cameraUndistortMapRadialRowsBuffered_32f_C1R(uint8_t* pBuffer, const CameraUndistortRadialMapParams* pParams,
                                                  float* pxMap, float* pyMap, int64_t xGap, int64_t yGap,
                                                  int64_t height, int64_t width) {
    radialMap(pBuffer, *pParams, Maps{pxMap, pyMap, xGap, yGap, height, width});
}

}  // namespace kbr
