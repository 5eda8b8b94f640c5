// Chamfer distance transforms with float results. The forward kernels
// evaluate rows in groups of four with precomputed multiples of a, so their
// grouping is part of the results; the scalar code computes what the kernels
// leave (first rows, edge columns, the last row of the 3x3 mask, the bottom
// strip, small images) with one rounded addition per candidate. The weights
// are used in the caller's rounding mode; results are defined for weights
// below 2^103, where FLT_MAX plus a weight rounds back to FLT_MAX.
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "core/export.h"
#include "distance/chamfer_engine.h"
#include "distance/chamfer_kernels.h"
#include "kbrcv/distance.h"

namespace kbr {
namespace chamfer {
namespace {

using A = FloatArith;
using FloatRaster = Raster<A>;

// The 5x5 weight tests allow for rounding: a relative tolerance held as a
// double.
constexpr double kTolerance = 1e-7;

float* at(const FloatRaster& r, int64_t x, int64_t y) { return r.d(y) + x; }

// ---------------------------------------------------------------------------
// 3x3
// ---------------------------------------------------------------------------

void transform3x3(const FloatRaster& r, float a, float b) {
    const bool detour = a > b && r.w >= 2 && r.h >= 2;
    const float skip = detour ? b : a;
    Neighbourhood<A> fwdCross = mask3x3<A>(a, b, false, 1), bwdCross = mask3x3<A>(a, b, false, -1);
    fwdCross.place(r.stride());
    bwdCross.place(r.stride());
    if (r.w == 1) {
        for (int64_t y = 0; y < r.h; ++y) forwardSpan(r, fwdCross, y, 0, 1);
        for (int64_t y = r.h - 2; y >= 0; --y) backwardSpan(r, bwdCross, y, 0, 1, skip);
        return;
    }
    const int64_t n = r.w - 1;
    alignas(16) ChamferPassTable32f table;
    if (!(b < A::twice(a))) {
        // Orthogonal steps only: row 0 here, the rest by the kernel, and the
        // backward pass here with its skip test (a sum flushed to zero can
        // fall below the skip threshold, so the test is kept as it is).
        buildChamferPassTable32f(table, a, b, 0.0f);
        forwardSpan(r, fwdCross, 0, 0, r.w);
        if (r.h >= 2) chamferForward3x3Cross_8u32f_C1R(r.s(1), at(r, 0, 1), &table, r.srcStep, r.dstStep, n, r.h - 1);
        for (int64_t y = r.h - 1; y >= 0; --y) backwardSpan(r, bwdCross, y, 0, r.w, skip);
        return;
    }
    // Diagonal steps too. The kernel completes row 0 and the rows above the
    // last; the last row is computed here, always with the candidate two to
    // the left at 2s in one addition (it can end one unit in the last place
    // below two additions of a).
    buildChamferPassTable32f(table, a, b, 0.0f);
    const bool equal = a == b;
    r.put(0, 0, r.s(0)[0] == 0 ? 0.0f : A::kCap);
    const int64_t rows = r.h >= 2 ? r.h - 2 : 0;
    if (equal) chamferForward3x3Equal_8u32f_C1R(r.s(1), at(r, 0, 1), &table, r.srcStep, r.dstStep, n, rows);
    else chamferForward3x3_8u32f_C1R(r.s(1), at(r, 0, 1), &table, r.srcStep, r.dstStep, n, rows);
    const float twoSkip = A::twice(skip);
    if (r.h >= 2) {
        Neighbourhood<A> last = mask3x3<A>(a, b, true, 1);
        last.add(-2, 0, twoSkip);
        last.place(r.stride());
        forwardSpan(r, last, r.h - 1, 0, r.w);
    }
    Neighbourhood<A> lastBack;
    lastBack.add(1, 0, a);
    if (detour) lastBack.add(2, 0, twoSkip);
    lastBack.place(r.stride());
    backwardSpan(r, lastBack, r.h - 1, 0, r.w, skip);
    if (r.h >= 2) {
        if (equal) chamferBackward3x3Equal_32f_C1IR(r.d(0), &table, r.dstStep, n - 1, r.h - 2);
        else chamferBackward3x3_32f_C1IR(r.d(0), &table, r.dstStep, n - 1, r.h - 2);
    }
}

// ---------------------------------------------------------------------------
// 5x5
// ---------------------------------------------------------------------------

// x above -kTolerance |scale|, the difference widened from single precision
// or formed in double.
bool notBelow(double x, float scale) { return x > -kTolerance * std::fabs(double(scale)); }

void regularMain(const FloatRaster& r, const Weights5x5<A>& w) {
    Neighbourhood<A> fwd = regular5x5(w, 1), bwd = regular5x5(w, -1);
    fwd.place(r.stride());
    bwd.place(r.stride());
    alignas(16) ChamferPassTable32f table;
    buildChamferPassTable32f(table, w.a, w.b1, w.c);
    ChamferBackwardWeights5x5 back;
    buildChamferBackwardWeights5x5(back, w.a, w.b1, w.c, w.a);
    const int64_t n = r.w - 4;
    const bool kernels = n >= 1;
    forwardSpan(r, fwd, 0, 0, r.w);
    forwardSpan(r, fwd, 1, 0, r.w);
    if (kernels) chamferForward5x5_8u32f_C1R(r.s(2), r.d(0), &table, r.srcStep, r.dstStep, n, r.h - 2);
    else
        for (int64_t y = 2; y < r.h; ++y) forwardSpan(r, fwd, y, 0, r.w);
    backwardSpan(r, bwd, r.h - 1, 0, r.w, w.a);
    backwardSpan(r, bwd, r.h - 2, 0, r.w, w.a);
    if (kernels) chamferBackward5x5_32f_C1IR(at(r, n - 1, r.h - 3), &back, r.dstStep, n, r.h - 2);
    else
        for (int64_t y = r.h - 3; y >= 0; --y) backwardSpan(r, bwd, y, 0, r.w, w.a);
}

void irregularMain(const FloatRaster& r, const Weights5x5<A>& w) {
    const IrregularWeights<A> v = irregularWeights(w);
    Neighbourhood<A> fwd = irregular5x5(v, 1), bwd = irregular5x5(v, -1);
    fwd.place(r.stride());
    bwd.place(r.stride());
    alignas(16) ChamferGeneralWeights5x5 weights;
    buildChamferGeneralWeights5x5(weights, v.a1, v.b2, v.c, v.d2, v.e, v.s);
    const int64_t n = r.w - 4;
    // Rows 0, 1 and the last (with the corner diagonals of b1) are scalar;
    // the kernel takes columns 2..w-3 of the others.
    for (int64_t y = 0; y < r.h; ++y) {
        if (y < 2 || y == r.h - 1 || n < 1) {
            forwardSpan(r, fwd, y, 0, r.w);
            continue;
        }
        forwardSpan(r, fwd, y, 0, 2);
        chamferForwardRow5x5General_8u32f_C1R(r.s(y) + 2, r.d(y - 2), &weights, r.srcStep, r.dstStep, n, 0);
        forwardSpan(r, fwd, y, r.w - 2, r.w);
    }
    relaxStrip(r, v);
    // Rows h-5..1 (the kernel runs only after the forward pass: it writes its
    // scratch into the block), then row 0, also when it lies in the strip.
    if (r.h > 5 && n >= 1)
        chamferBackward5x5General_32f_C1IR(at(r, n - 1, r.h - 5), &weights, r.dstStep, n, r.h - 5);
    else
        for (int64_t y = r.h - 5; y >= 1; --y) backwardSpan(r, bwd, y, 0, r.w, v.s);
    backwardSpan(r, bwd, 0, 0, r.w, v.s);
}

void transform5x5(const FloatRaster& r, float a, float b, float c) {
    const float a2 = A::twice(a);
    const Weights5x5<A> w{a, a2 < b ? a2 : b, c};
    // A knight step no cheaper than an orthogonal and a diagonal one (within
    // the tolerance) adds nothing: the 3x3 transform with the caller's a, b.
    if (notBelow(double((c - a) - w.b1), a + w.b1)) return transform3x3(r, a, b);
    const bool irregular = notBelow(double(a - w.b1), w.b1) || notBelow(double(a2 - c), c) ||
                           notBelow(1.5 * double(w.b1) - double(c), c);
    if (r.w < 4 || r.h < 4) smallImage(r, w, !irregular);
    else if (irregular) irregularMain(r, w);
    else regularMain(r, w);
}

template <int Side>
struct FloatForm {
    using Pixel = float;
    using Metric = float;
    using Arith = FloatArith;
    static constexpr int kMetrics = Side == 3 ? 2 : 3;
    static void run(const FloatRaster& r, const float* m) {
        if constexpr (Side == 3) transform3x3(r, m[0], m[1]);
        else transform5x5(r, m[0], m[1], m[2]);
    }
};

}  // namespace

using Chamfer3x3_32f = FloatForm<3>;
using Chamfer5x5_32f = FloatForm<5>;

}  // namespace chamfer
}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

#define KBR_CHAMFER_EXPORT(NAME, FORM)                                                                             \
    KBR_API StatusCode KBR_CALL NAME(const uint8_t* pSrc, int srcStep, float* pDst, int dstStep, ImageSize roiSize, \
                                     const float* pMetrics) {                                                     \
        return kbr::chamfer::distanceTransform<kbr::chamfer::FORM>(pSrc, srcStep, pDst, dstStep, roiSize, pMetrics); \
    }

KBR_CHAMFER_EXPORT(kbriDistanceTransform_3x3_8u32f_C1R, Chamfer3x3_32f)
KBR_CHAMFER_EXPORT(kbriDistanceTransform_5x5_8u32f_C1R, Chamfer5x5_32f)

#undef KBR_CHAMFER_EXPORT
