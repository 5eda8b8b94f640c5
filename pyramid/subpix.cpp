// Exported sub-pixel copies: shifted regions and windows with edge
// replication. Fractions, weight records and the window placement are built
// here once per call; the kernels do all per-pixel work.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "core/element.h"
#include "core/export.h"
#include "core/float_bits.h"
#include "core/memory.h"
#include "core/rows.h"
#include "core/saturate.h"
#include "kbrcv/pyramid.h"
#include "pyramid/subpix.h"

namespace kbr {

// ---------------------------------------------------------------------------
// Fractions and weights
// ---------------------------------------------------------------------------

namespace {

// 2^31: offsets at or beyond this magnitude, infinities included, have fraction 0, and window
// corners are clamped to plus or minus this value.
constexpr float kTwo31 = 2147483648.0f;
constexpr int32_t kOne = 16384;  // 1.0 in Q14

// t and d - t of an offset whose truncation fits an int32; false when it
// does not (a NaN passes, its truncation is the integer indefinite).
bool truncated(float d, float& t, float& f) {
    if (std::fabs(d) >= kTwo31) return false;
    t = float(truncToInt(d));
    f = d - t;
    return true;
}

}  // namespace

// Float forms: a negative remainder moves into [0, 1] by 1 + f, e.g. d = -1.25 gives t = -1, f =
// -0.25 and 0.75; d = 3.0 gives 0.
float subpixFraction(float d) {
    float t, f;
    if (!truncated(d, t, f)) return 0.0f;
    return f < 0.0f ? 1.0f + f : f;
}

// Q14 forms: a negative remainder becomes (1 + d) - t, e.g. d = -1.25 gives (1 - 1.25) + 1 = 0.75;
// since 1 + d rounds first, large offsets may differ from 1 + f.
float subpixFractionQ14(float d) {
    float t, f;
    if (!truncated(d, t, f)) return 0.0f;
    return f < 0.0f ? (1.0f + d) - t : f;
}

// Rounds to nearest by adding 0.5 before truncation, e.g. 0.75 gives 12288.5 and then 12288, and
// 1.0 gives 16384.
uint16_t subpixQ14(float f) {
    if (f < 0.0f) return 0;
    return uint16_t(truncToInt(f * float(kOne) + 0.5f));
}

// Example: ax = 12288 and ay = 4096 give bx = 4096 and by = 12288, so w00 = 3073, w01 = 9217, w10
// = 1025 and w11 = 3073; the sum is 16388 and the excess 4 comes off w01, leaving 9213.
SubpixQ14 subpixQ14Weights(uint16_t ax, uint16_t ay) {
    SubpixQ14 q{};
    q.ax = ax, q.ay = ay;
    q.bx = uint16_t(kOne - ax), q.by = uint16_t(kOne - ay);
    // Each the floor of its exact value plus one, so their sum exceeds 16384.
    auto weight = [](uint32_t a, uint32_t b) { return int32_t((a * b + uint32_t(kOne)) >> 14); };
    q.w00 = weight(q.bx, q.by), q.w01 = weight(q.ax, q.by), q.w10 = weight(q.bx, q.ay), q.w11 = weight(q.ax, q.ay);
    // The excess comes off the largest weight, the first of w00, w10, w01,
    // w11 among equals.
    int32_t* const order[4] = {&q.w00, &q.w10, &q.w01, &q.w11};
    int32_t* largest = order[0];
    for (int32_t* w : order)
        if (*w > *largest) largest = w;
    // The sum is taken in 64 bits; nothing is changed unless it is above 16384.
    const int64_t excess = int64_t(q.w00) + q.w01 + q.w10 + q.w11 - kOne;
    if (excess > 0) *largest = int32_t(*largest - excess);
    return q;
}

namespace {

// Fills both arrays with four copies each of (w00, w01) and (w10, w11), so one multiply-add of
// interleaved pixels s[x], s[x + 1] applies one row's pair of weights.
void setPairs(int16_t upper[8], int16_t lower[8], const SubpixQ14& q) {
    for (int i = 0; i < 8; i += 2) {
        upper[i] = int16_t(q.w00), upper[i + 1] = int16_t(q.w01);
        lower[i] = int16_t(q.w10), lower[i + 1] = int16_t(q.w11);
    }
}

// R = 1 << ((sf + 13) mod 32) and the count sf + 14, both in wrapping
// 32-bit arithmetic; the count is followed by zeros (a 64-bit count).
void setScale(int32_t rounding[4], int32_t shift[4], int32_t scaleFactor) {
    // Working in uint32 makes the sum and the mask wrap instead of overflowing signed int; sf = 0
    // gives R = 8192 and a count of 14, as for 8u, and sf = 2 gives 32768 and 16.
    const uint32_t sf = uint32_t(scaleFactor);
    std::fill(rounding, rounding + 4, int32_t(1u << ((sf + 13u) & 31u)));
    shift[0] = int32_t(sf + 14u), shift[1] = shift[2] = shift[3] = 0;
}

}  // namespace

// Products in single precision, each broadcast to four lanes; fx = 0.25 and fy = 0.5 give w00 =
// 0.375, w01 = 0.125, w10 = 0.375 and w11 = 0.125.
void setSubpixWeights(SubpixWeights32f& w, float fx, float fy) {
    const float gx = 1.0f - fx, gy = 1.0f - fy;
    w.w00 = _mm_set1_ps(gx * gy), w.w01 = _mm_set1_ps(fx * gy);
    w.w10 = _mm_set1_ps(gx * fy), w.w11 = _mm_set1_ps(fx * fy);
}

// The rounding half 8192 is added before the shift by 14.
void setSubpixWeights(SubpixWeightsQ14& w, const SubpixQ14& q) {
    setPairs(w.upper, w.lower, q);
    std::fill(w.half, w.half + 4, kOne / 2);
}

void setSubpixWeights(SubpixWeightsQ14Sfs& w, const SubpixQ14& q, int32_t scaleFactor) {
    setPairs(w.upper, w.lower, q);
    setScale(w.rounding, w.shift, scaleFactor);
}

// The kernel weights the vertical fills of columns outside the intersection by 1 - fy and fy.
void setSubpixWeights(SubpixIntersectWeights32f& w, float fx, float fy) {
    setSubpixWeights(w.bilinear, fx, fy);
    w.oneMinusFy = 1.0f - fy, w.fy = fy;
}

// by and ay come from q as they are, without the excess correction applied to the four weights.
void setSubpixWeights(SubpixIntersectWeightsQ14& w, const SubpixQ14& q) {
    setPairs(w.upper, w.lower, q);
    w.by = int16_t(q.by), w.ay = int16_t(q.ay);
    std::fill(w.half, w.half + 4, kOne / 2);
}

void setSubpixWeights(SubpixIntersectWeightsQ14Sfs& w, const SubpixQ14& q, int32_t scaleFactor) {
    setPairs(w.upper, w.lower, q);
    w.by = int16_t(q.by), w.ay = int16_t(q.ay);
    setScale(w.rounding, w.shift, scaleFactor);
}

// ---------------------------------------------------------------------------
// Window placement
// ---------------------------------------------------------------------------

namespace {

// i is the first source index under the window, f the fraction, lo and hi the inclusive
// intersection in window coordinates, start the source index that reads begin at.
struct Axis {
    int64_t i;
    float f;
    int64_t lo, hi, start;
};

// One axis: a window of `side` pixels centred at c over `extent` source
// pixels.
Axis placeAxis(float c, int32_t side, int32_t extent) {
    // The clamp bounds the corner so the sum below converts to int64; e.g. c = 10 with side = 5
    // gives corner 8.
    const float corner = std::clamp(c - 0.5f * float(side - 1), -kTwo31, kTwo31);
    Axis a{};
    // Adding side before truncating acts as a floor for corners above -side: corner -2.5 with side
    // 5 gives trunc(2.5) - 5 = -3 and f = 0.5, where truncating -2.5 directly would give -2 and f
    // = -0.5.
    a.i = _mm_cvttss_si64(_mm_set_ss(float(side) + corner)) - side;
    a.f = corner - float(a.i);
    // The number of window columns left of the image, at most side; i = -3 gives columns 0 to 2.
    a.lo = a.i < 0 ? std::min<int64_t>(-a.i, side) : 0;
    // The last window column whose pair i + k, i + k + 1 still lies inside; extent 10, i = 7, side
    // 5 gives hi = 1, so columns 0 and 1 read source pairs 7-8 and 8-9.
    a.hi = a.i + side - 1 > extent - 2 ? extent - 2 - a.i : side - 1;
    a.start = std::max<int64_t>(a.i, 0);
    // A window starting at or beyond the last column gets an empty range, count 0, and start is
    // pulled back to extent - 1 so the edge fills still read a pixel of the image.
    if (a.start >= extent) a.lo = 0, a.hi = -1, a.start = extent - 1;
    return a;
}

}  // namespace

// A NaN centre is refused before any arithmetic; otherwise lo and hi lie between -1 and side, so
// narrowing them to int32 keeps their values.
bool placeSubpixWindow(PointF centre, ImageSize window, ImageSize source, SubpixWindowPlacement& place) {
    if (isNanBits(centre.x) || isNanBits(centre.y)) return false;
    const Axis x = placeAxis(centre.x, window.width, source.width);
    const Axis y = placeAxis(centre.y, window.height, source.height);
    place.ix = x.i, place.iy = y.i, place.fx = x.f, place.fy = y.f;
    place.min = Point{int32_t(x.lo), int32_t(y.lo)};
    place.max = Point{int32_t(x.hi), int32_t(y.hi)};
    place.xs = x.start, place.ys = y.start;
    return true;
}

// ---------------------------------------------------------------------------
// The exports
// ---------------------------------------------------------------------------

namespace {

// The lower bounds of the fractions of the float forms (0: none).
struct NoBounds {
    static constexpr float kFx = 0.0f, kFy = 0.0f;
};
struct Bounds8u16u32f {
    // A fraction below the bound is raised to it; 0 means no change, since fractions are at least
    // 0.
    static constexpr float kFx = 1e-6f, kFy = 1e-9f;
};
struct Bounds32f {
    static constexpr float kFx = 1e-6f, kFy = 1e-6f;
};

// A form: source and destination types, its weight records and kernels, the
// lower bounds of its fractions and its scale factor.
template <class S, class D, class W, class IW, auto Copy, auto Intersect, class Bounds = NoBounds>
struct Form {
    using Src = S;
    using Dst = D;
    using Weights = W;
    using IntersectWeights = IW;
    // Copy8u and Copy8u16u are the Q14 forms; only Copy8u16u also takes a scale factor.
    static constexpr bool kQ14 = !std::is_same_v<W, SubpixWeights32f>;
    static constexpr bool kScaled = std::is_same_v<W, SubpixWeightsQ14Sfs>;
    static constexpr float kLowerFx = Bounds::kFx, kLowerFy = Bounds::kFy;

    // The paired kernels take the destination step as well.
    static void copy(const S* s, D* d, const W* w, int64_t sg, int64_t dg, int64_t h, int64_t n, int64_t ss,
                     int64_t ds) {
        // Selects the kernel's signature at compile time: the 16u, 16u32f and 8u32f kernels also
        // take the destination step.
        if constexpr (requires { Copy(s, d, w, sg, dg, h, n, ss, ds); }) Copy(s, d, w, sg, dg, h, n, ss, ds);
        else Copy(s, d, w, sg, dg, h, n, ss);
    }
    static void intersect(const S* s, D* d, const IW* w, int64_t sg, int64_t dg, int64_t rows, int64_t n,
                          int64_t ss, int64_t ds, int64_t minX, int64_t maxX) {
        // The same choice for the intersection kernels, which take the destination step for the
        // same three forms.
        if constexpr (requires { Intersect(s, d, w, sg, dg, rows, n, ss, ds, minX, maxX); })
            Intersect(s, d, w, sg, dg, rows, n, ss, ds, minX, maxX);
        else Intersect(s, d, w, sg, dg, rows, n, ss, minX, maxX);
    }
};

using Copy8u = Form<uint8_t, uint8_t, SubpixWeightsQ14, SubpixIntersectWeightsQ14, copySubpixKernel_8u_C1R,
                    copySubpixIntersectKernel_8u_C1R>;
using Copy8u16u = Form<uint8_t, uint16_t, SubpixWeightsQ14Sfs, SubpixIntersectWeightsQ14Sfs,
                       copySubpixKernel_8u16u_C1R_Sfs, copySubpixIntersectKernel_8u16u_C1R_Sfs>;
using Copy8u32f = Form<uint8_t, float, SubpixWeights32f, SubpixIntersectWeights32f, copySubpixKernel_8u32f_C1R,
                       copySubpixIntersectKernel_8u32f_C1R, Bounds8u16u32f>;
using Copy16u = Form<uint16_t, uint16_t, SubpixWeights32f, SubpixIntersectWeights32f, copySubpixKernel_16u_C1R,
                     copySubpixIntersectKernel_16u_C1R>;
using Copy16u32f = Form<uint16_t, float, SubpixWeights32f, SubpixIntersectWeights32f, copySubpixKernel_16u32f_C1R,
                        copySubpixIntersectKernel_16u32f_C1R, Bounds8u16u32f>;
using Copy32f = Form<float, float, SubpixWeights32f, SubpixIntersectWeights32f, copySubpixKernel_32f_C1R,
                     copySubpixIntersectKernel_32f_C1R, Bounds32f>;

// E.g. with Bounds32f, dx = 3.0 has fraction 0 and becomes 1e-6; with the bound 0, any fraction of
// at least 0 passes unchanged.
inline float raised(float f, float lower) { return f < lower ? lower : f; }

// The step checks both families share: minima, then element multiples.
template <class F>
StatusCode checkSteps(int srcStep, int64_t srcWidth, int dstStep, int64_t dstWidth) {
    constexpr int64_t es = sizeof(typename F::Src), ed = sizeof(typename F::Dst);
    // Steps are byte counts that must cover a row, e.g. width 100 with a float destination needs a
    // dstStep of at least 400; this test runs before the alignment one.
    if (srcStep < srcWidth * es || dstStep < dstWidth * ed) return StatusBadStep;
    if (srcStep % es != 0 || dstStep % ed != 0) return StatusMisalignedStep;
    return StatusOk;
}

template <class F>
StatusCode copySubpix(const typename F::Src* pSrc, int srcStep, typename F::Dst* pDst, int dstStep,
                      ImageSize roiSize, float dx, float dy, int scaleFactor = 0) {
    if (pSrc == nullptr || pDst == nullptr) return StatusNullPointer;
    if (roiSize.height <= 0 || roiSize.width <= 0) return StatusBadSize;
    const int64_t w = roiSize.width;
    if (const StatusCode s = checkSteps<F>(srcStep, w, dstStep, w); s != StatusOk) return s;
    typename F::Weights weights;
    if constexpr (F::kQ14) {
        // Offset, then fraction, then Q14 value, then corrected weights.
        const SubpixQ14 q = subpixQ14Weights(subpixQ14(subpixFractionQ14(dx)), subpixQ14(subpixFractionQ14(dy)));
        if constexpr (F::kScaled) setSubpixWeights(weights, q, scaleFactor);
        else setSubpixWeights(weights, q);
    } else {
        setSubpixWeights(weights, raised(subpixFraction(dx), F::kLowerFx), raised(subpixFraction(dy), F::kLowerFy));
    }
    constexpr int64_t es = sizeof(typename F::Src), ed = sizeof(typename F::Dst);
    // The gaps are step minus row bytes, for source and destination alike.
    F::copy(pSrc, pDst, &weights, srcStep - w * es, dstStep - w * ed, roiSize.height, w, srcStep, dstStep);
    return StatusOk;
}

// The rows above and below the intersection: edge pixels e beside the run of
// horizontal interpolations H of one source row.
template <class S, class D>
struct FloatEdges {
    // gx is 1 - fx; a band row repeats one source row, so no vertical weights are needed.
    float gx, fx;
    D edge(S p) const { return D(p); }
    // 16u truncates here, where the band of the intersection rounds.
    D horizontal(S s0, S s1) const {
        const float v = float(s0) * gx + float(s1) * fx;
        if constexpr (std::is_same_v<D, float>) return v;
        else return D(truncToInt(v));
    }
};

template <class D>
struct Q14Edges {
    // For 8u the rounding is 8192 with a count of 14; for 8u to 16u the rounding R and the count
    // are read back from the finished record.
    uint32_t ax, bx, r;
    uint64_t count;
    Q14Edges(const SubpixQ14& q, const SubpixIntersectWeightsQ14& w)
        : ax(uint32_t(q.ax)), bx(uint32_t(q.bx)), r(uint32_t(w.half[0])), count(14) {}
    Q14Edges(const SubpixQ14& q, const SubpixIntersectWeightsQ14Sfs& w)
        : ax(uint32_t(q.ax)), bx(uint32_t(q.bx)), r(uint32_t(w.rounding[0])), count(uint32_t(w.shift[0])) {}
    // The pixel times 16384 plus R, then shifted, e.g. 200 with 8u gives (3276800 + 8192) >> 14 =
    // 200.
    D edge(uint8_t p) const { return D(subpixShift(p * uint32_t(kOne) + r, count)); }
    // Uses the uncorrected pair bx, ax, which sums to 16384; s0 = 100, s1 = 200, bx = 4096, ax =
    // 12288 gives 2875392 >> 14 = 175.
    D horizontal(uint8_t s0, uint8_t s1) const { return D(subpixShift(s0 * bx + s1 * ax + r, count)); }
};

template <class S, class D, class Edges>
void edgeRow(const Edges& e, const S* s, D* d, int64_t width, int64_t minX, int64_t count) {
    // right is the pixel after the last interpolated pair; with count 0 both fills read s[0].
    const D left = e.edge(loadElement(s)), right = e.edge(loadElement(s + count));
    int64_t k = 0;
    for (; k < minX; ++k) storeElement(d + k, left);
    // E.g. width 5, minX 2, count 1: d0 and d1 get left, d2 mixes s0 and s1, d3 and d4 get right.
    for (; k < minX + count; ++k) storeElement(d + k, e.horizontal(loadElement(s + k - minX), loadElement(s + k - minX + 1)));
    for (; k < width; ++k) storeElement(d + k, right);
}

// Window rows first ... first + count - 1: the first built from source row
// s, the others its copies.
template <class S, class D, class Edges>
void edgeBand(const Edges& e, const S* s, D* pDst, int dstStep, int64_t first, int64_t rows, int64_t width,
              int64_t minX, int64_t count) {
    // A band of zero rows, e.g. min.y = 0 above, writes nothing.
    if (rows <= 0) return;
    D* row0 = rowAt(pDst, first, dstStep);
    // Only the first row is computed; the rest are copies, with 16-bit rows copied as int16 since
    // only the bits matter.
    edgeRow(e, s, row0, width, minX, count);
    for (int64_t l = 1; l < rows; ++l) {
        D* d = rowAt(row0, l, dstStep);
        if constexpr (sizeof(D) == 1) copy_8u(row0, d, int(width));
        else if constexpr (sizeof(D) == 2) copy_16s(reinterpret_cast<const int16_t*>(row0), reinterpret_cast<int16_t*>(d), int(width));
        else copy_32f(row0, d, int(width));
    }
}

template <class F>
StatusCode copySubpixIntersect(const typename F::Src* pSrc, int srcStep, ImageSize srcRoiSize,
                               typename F::Dst* pDst, int dstStep, ImageSize dstRoiSize, PointF point, Point* pMin,
                               Point* pMax, int scaleFactor = 0) {
    using S = typename F::Src;
    using D = typename F::Dst;
    // Checks in order: pointers, sizes, steps, then placement; a NaN point returns
    // StatusBadArgument, and pMin and pMax are written once placement succeeds.
    if (pSrc == nullptr || pDst == nullptr) return StatusNullPointer;
    if (pMin == nullptr || pMax == nullptr) return StatusNullPointer;
    if (srcRoiSize.height <= 0 || srcRoiSize.width <= 0) return StatusBadSize;
    if (dstRoiSize.height <= 0 || dstRoiSize.width <= 0) return StatusBadSize;
    const int64_t dstW = dstRoiSize.width;
    if (const StatusCode s = checkSteps<F>(srcStep, srcRoiSize.width, dstStep, dstW); s != StatusOk) return s;
    SubpixWindowPlacement p;
    if (!placeSubpixWindow(point, dstRoiSize, srcRoiSize, p)) return StatusBadArgument;
    *pMin = p.min;
    *pMax = p.max;

    typename F::IntersectWeights weights;
    // Both counts are 0 for an empty intersection, where max is min - 1.
    const int64_t count = int64_t(p.max.x) - p.min.x + 1, rows = int64_t(p.max.y) - p.min.y + 1;
    const S* corner = rowAt(pSrc, p.ys, srcStep) + p.xs;
    // The lower source row of the last interpolated pair: with ys = 4 and rows = 3 the pairs are
    // (4, 5), (5, 6) and (6, 7), so the band below repeats row 7.
    const S* below = rowAt(corner, rows, srcStep);
    auto bands = [&](const auto& edges) {
        // Window rows 0 to min.y - 1, built from source row ys.
        edgeBand(edges, corner, pDst, dstStep, 0, p.min.y, dstW, p.min.x, count);
        constexpr int64_t es = sizeof(S), ed = sizeof(D);
        // The kernel fills window rows min.y to max.y; its source gap counts only the count
        // columns of the intersection.
        F::intersect(corner, rowAt(pDst, p.min.y, dstStep), &weights, srcStep - count * es, dstStep - dstW * ed,
                     rows, dstW, srcStep, dstStep, p.min.x, p.max.x);
        // Window rows max.y + 1 to the last, built from the row below the pairs.
        edgeBand(edges, below, pDst, dstStep, int64_t(p.max.y) + 1, dstRoiSize.height - (int64_t(p.max.y) + 1), dstW,
                 p.min.x, count);
    };
    if constexpr (F::kQ14) {
        // A slightly negative placement fraction turns into 0 in subpixQ14.
        const SubpixQ14 q = subpixQ14Weights(subpixQ14(p.fx), subpixQ14(p.fy));
        if constexpr (F::kScaled) setSubpixWeights(weights, q, scaleFactor);
        else setSubpixWeights(weights, q);
        // Q14Edges is built after the record is set, because it reads the rounding and the count
        // from it.
        bands(Q14Edges<D>(q, weights));
    } else {
        setSubpixWeights(weights, p.fx, p.fy);
        // Unlike copySubpix, this path raises no fraction to a lower bound.
        bands(FloatEdges<S, D>{1.0f - p.fx, p.fx});
    }
    return StatusOk;
}

}  // namespace

// The same path as the 8u to 16u export, for callers inside the library.
StatusCode copySubpixIntersect_8u16u_C1R_Sfs(const uint8_t* pSrc, int srcStep, ImageSize srcRoiSize, uint16_t* pDst,
                                             int dstStep, ImageSize dstRoiSize, PointF point, Point* pMin,
                                             Point* pMax, int scaleFactor) {
    return copySubpixIntersect<Copy8u16u>(pSrc, srcStep, srcRoiSize, pDst, dstStep, dstRoiSize, point, pMin, pMax,
                                          scaleFactor);
}

// The same path as the 16u to 32f export.
StatusCode copySubpixIntersect_16u32f_C1R(const uint16_t* pSrc, int srcStep, ImageSize srcRoiSize, float* pDst,
                                          int dstStep, ImageSize dstRoiSize, PointF point, Point* pMin, Point* pMax) {
    return copySubpixIntersect<Copy16u32f>(pSrc, srcStep, srcRoiSize, pDst, dstStep, dstRoiSize, point, pMin, pMax);
}

StatusCode copySubpixIntersect_32f_C1R(const float* pSrc, int srcStep, ImageSize srcRoiSize, float* pDst,
                                       int dstStep, ImageSize dstRoiSize, PointF point, Point* pMin, Point* pMax) {
    // The same path as the 32f export.
    return copySubpixIntersect<Copy32f>(pSrc, srcStep, srcRoiSize, pDst, dstStep, dstRoiSize, point, pMin, pMax);
}

}  // namespace kbr

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

// One export per line: NAME is its full name, FORM its record; the _Sfs
// forms take a scale factor last.
#define KBR_COPY_SUBPIX_EXPORT(NAME, FORM)                                                                     \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Src* pSrc, int srcStep, kbr::FORM::Dst* pDst, int dstStep, \
                                     ImageSize roiSize, float dx, float dy) {                                  \
        return kbr::copySubpix<kbr::FORM>(pSrc, srcStep, pDst, dstStep, roiSize, dx, dy);                      \
    }
// The forwarded scale factor sets R and the shift count; the forms without it use 0.
#define KBR_COPY_SUBPIX_SFS_EXPORT(NAME, FORM)                                                                 \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Src* pSrc, int srcStep, kbr::FORM::Dst* pDst, int dstStep, \
                                     ImageSize roiSize, float dx, float dy, int scaleFactor) {                 \
        return kbr::copySubpix<kbr::FORM>(pSrc, srcStep, pDst, dstStep, roiSize, dx, dy, scaleFactor);         \
    }
#define KBR_COPY_SUBPIX_INTERSECT_EXPORT(NAME, FORM)                                                           \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Src* pSrc, int srcStep, ImageSize srcRoiSize,            \
                                     kbr::FORM::Dst* pDst, int dstStep, ImageSize dstRoiSize, PointF point,    \
                                     Point* pMin, Point* pMax) {                                               \
        return kbr::copySubpixIntersect<kbr::FORM>(pSrc, srcStep, srcRoiSize, pDst, dstStep, dstRoiSize, point, \
                                                   pMin, pMax);                                                \
    }
#define KBR_COPY_SUBPIX_INTERSECT_SFS_EXPORT(NAME, FORM)                                                       \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Src* pSrc, int srcStep, ImageSize srcRoiSize,            \
                                     kbr::FORM::Dst* pDst, int dstStep, ImageSize dstRoiSize, PointF point,    \
                                     Point* pMin, Point* pMax, int scaleFactor) {                              \
        return kbr::copySubpixIntersect<kbr::FORM>(pSrc, srcStep, srcRoiSize, pDst, dstStep, dstRoiSize, point, \
                                                   pMin, pMax, scaleFactor);                                   \
    }

// Each line defines one exported function that forwards to the template with its form; six forms
// for each of the two families.
KBR_COPY_SUBPIX_EXPORT(kbriCopySubpix_8u_C1R, Copy8u)
KBR_COPY_SUBPIX_SFS_EXPORT(kbriCopySubpix_8u16u_C1R_Sfs, Copy8u16u)
KBR_COPY_SUBPIX_EXPORT(kbriCopySubpix_8u32f_C1R, Copy8u32f)
KBR_COPY_SUBPIX_EXPORT(kbriCopySubpix_16u_C1R, Copy16u)
KBR_COPY_SUBPIX_EXPORT(kbriCopySubpix_16u32f_C1R, Copy16u32f)
KBR_COPY_SUBPIX_EXPORT(kbriCopySubpix_32f_C1R, Copy32f)

KBR_COPY_SUBPIX_INTERSECT_EXPORT(kbriCopySubpixIntersect_8u_C1R, Copy8u)
KBR_COPY_SUBPIX_INTERSECT_SFS_EXPORT(kbriCopySubpixIntersect_8u16u_C1R_Sfs, Copy8u16u)
KBR_COPY_SUBPIX_INTERSECT_EXPORT(kbriCopySubpixIntersect_8u32f_C1R, Copy8u32f)
KBR_COPY_SUBPIX_INTERSECT_EXPORT(kbriCopySubpixIntersect_16u_C1R, Copy16u)
KBR_COPY_SUBPIX_INTERSECT_EXPORT(kbriCopySubpixIntersect_16u32f_C1R, Copy16u32f)
KBR_COPY_SUBPIX_INTERSECT_EXPORT(kbriCopySubpixIntersect_32f_C1R, Copy32f)

#undef KBR_COPY_SUBPIX_EXPORT
#undef KBR_COPY_SUBPIX_SFS_EXPORT
#undef KBR_COPY_SUBPIX_INTERSECT_EXPORT
#undef KBR_COPY_SUBPIX_INTERSECT_SFS_EXPORT
