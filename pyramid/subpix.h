// Sub-pixel copies: weight records, the window placement rule, the row
// kernels of the shifted copies and of the windows with edge replication, and
// the copies with intersection for callers inside the library (the optical-flow
// tracker cuts its windows with them and runs the copy kernels directly).
//
// Bilinear sampling: destination pixel (x, y) of a region mixes the source
// pixels s[y][x] (weight w00), s[y][x + 1] (w01), s[y + 1][x] (w10) and
// s[y + 1][x + 1] (w11).
// - Float weights: w00 = (1 - fx)(1 - fy), w01 = fx (1 - fy),
//   w10 = (1 - fx) fy, w11 = fx fy in single precision; a pixel is
//   (s00 w00 + s01 w01) + (s10 w10 + s11 w11), products first, then the two
//   row sums, then their sum. 16u destinations limit that value to
//   0 ... 65535 and convert it in the caller's rounding mode.
// - Q14 weights (8-bit sources with integer destinations): ax, ay are the
//   fractions in Q14 (trunc(f 16384 + 0.5)), bx = 16384 - ax, by = 16384 - ay;
//   each weight is (a b + 16384) >> 14, and the excess of their sum over
//   16384 comes off the largest one (the first of w00, w10, w01, w11 among
//   equals). A pixel is (s00 w00 + s01 w01 + s10 w10 + s11 w11 + R) >> c,
//   R = 8192 and c = 14 for 8u, R = 1 << ((sf + 13) mod 32) and c = sf + 14
//   for 8u -> 16u, in 32-bit wrapping arithmetic; an arithmetic shift by a
//   count of 32 or more (a count is unsigned, so sf + 14 < 0 counts as huge)
//   leaves the sign, and 16-bit results keep the low 16 bits.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "kbrcv/types.h"

namespace kbr {

// ---------------------------------------------------------------------------
// Weight records. The kernels read them with aligned 16-byte loads.
// ---------------------------------------------------------------------------

// Float kernels: each weight in four equal lanes.
struct alignas(16) SubpixWeights32f {
    __m128 w00, w01, w10, w11;
};

// copySubpixKernel_8u_C1R: (w00, w01) and (w10, w11) four times each, for a
// multiply-add of interleaved pixel pairs, and the rounding half 8192.
struct alignas(16) SubpixWeightsQ14 {
    int16_t upper[8];
    int16_t lower[8];
    int32_t half[4];
};

// copySubpixKernel_8u16u_C1R_Sfs: the pairs, R four times and the shift
// count, whose low 64 bits the kernel takes as an unsigned count.
struct alignas(16) SubpixWeightsQ14Sfs {
    int16_t upper[8];
    int16_t lower[8];
    int32_t rounding[4];
    int32_t shift[4];
};

// Float kernels with intersection: the four weights, then 1 - fy and fy for
// the vertical edge fills.
struct alignas(16) SubpixIntersectWeights32f {
    SubpixWeights32f bilinear;
    float oneMinusFy, fy;
};

// copySubpixIntersectKernel_8u_C1R: the pairs, the one-dimensional row
// weights by, ay (the uncorrected pair, summing to 16384), and 8192 from the
// next 16-byte boundary.
struct alignas(16) SubpixIntersectWeightsQ14 {
    int16_t upper[8];
    int16_t lower[8];
    int16_t by, ay;
    alignas(16) int32_t half[4];
};

// copySubpixIntersectKernel_8u16u_C1R_Sfs: as above with R and the count.
struct alignas(16) SubpixIntersectWeightsQ14Sfs {
    int16_t upper[8];
    int16_t lower[8];
    int16_t by, ay;
    alignas(16) int32_t rounding[4];
    int32_t shift[4];
};

static_assert(sizeof(SubpixWeights32f) == 64);
static_assert(offsetof(SubpixWeightsQ14, half) == 32 && sizeof(SubpixWeightsQ14) == 48);
static_assert(offsetof(SubpixWeightsQ14Sfs, rounding) == 32 && offsetof(SubpixWeightsQ14Sfs, shift) == 48);
static_assert(offsetof(SubpixIntersectWeights32f, oneMinusFy) == 64 && offsetof(SubpixIntersectWeights32f, fy) == 68);
static_assert(offsetof(SubpixIntersectWeightsQ14, by) == 32 && offsetof(SubpixIntersectWeightsQ14, ay) == 34 &&
              offsetof(SubpixIntersectWeightsQ14, half) == 48);
static_assert(offsetof(SubpixIntersectWeightsQ14Sfs, rounding) == 48 &&
              offsetof(SubpixIntersectWeightsQ14Sfs, shift) == 64);

// ---------------------------------------------------------------------------
// Fractions and weights
// ---------------------------------------------------------------------------

// The fraction of a copy offset d: d minus its truncation toward zero (as a
// float), moved into [0, 1] when negative by 1 + f (float forms) or by
// (1 + d) - t (Q14 forms), so that -0.25 acts as 0.75. An offset of
// magnitude 2^31 or more (an infinity too) has fraction 0; a NaN gives NaN.
float subpixFraction(float d);
float subpixFractionQ14(float d);

// A fraction in Q14: trunc(f 16384 + 0.5) in single precision, as an unsigned
// 16-bit value. A negative fraction (a window corner whose sum with the
// window side rounded up to an integer) counts as 0.
uint16_t subpixQ14(float f);

// The Q14 weights of two Q14 fractions, with the excess correction.
struct SubpixQ14 {
    int32_t ax, bx, ay, by;
    int32_t w00, w01, w10, w11;
};
SubpixQ14 subpixQ14Weights(uint16_t ax, uint16_t ay);

// The final shift of a Q14 sum (taken as int32): arithmetic, with a count
// of 32 or more leaving the sign (as the vector shift does).
inline int32_t subpixShift(uint32_t sum, uint64_t count) {
    const int32_t v = int32_t(sum);
    if (count >= 32) return v < 0 ? -1 : 0;
    return v >> count;
}

// Record builders. The scale factor sets R = 1 << ((sf + 13) mod 32) and the
// count sf + 14 (formed without overflow).
void setSubpixWeights(SubpixWeights32f& w, float fx, float fy);
void setSubpixWeights(SubpixWeightsQ14& w, const SubpixQ14& q);
void setSubpixWeights(SubpixWeightsQ14Sfs& w, const SubpixQ14& q, int32_t scaleFactor);
void setSubpixWeights(SubpixIntersectWeights32f& w, float fx, float fy);
void setSubpixWeights(SubpixIntersectWeightsQ14& w, const SubpixQ14& q);
void setSubpixWeights(SubpixIntersectWeightsQ14Sfs& w, const SubpixQ14& q, int32_t scaleFactor);

// ---------------------------------------------------------------------------
// Window placement
// ---------------------------------------------------------------------------

// A window of window.width x window.height pixels centred at a point of a
// source image, in single precision: X0 = cx - 0.5 (width - 1),
// ix = trunc(width + X0) - width (the sum a float), fx = X0 - ix; likewise in
// y. X0 and Y0 are clamped to +-2^31 first and the integers are 64-bit, so
// any centre places; a window far outside simply has an empty intersection.
// fx, fy may come out slightly negative where width + X0 rounds up to an
// integer (from 2048 on).
//
// The intersection, inclusive window coordinates: the pixels whose 2x2
// source neighbourhood lies inside the image. min.x = min(-ix, width) when
// ix < 0, else 0; max.x = W - 2 - ix when ix + width - 1 > W - 2, else
// width - 1; a window starting right of the image (max(ix, 0) >= W) has
// min.x = 0, max.x = -1. Likewise in y. Always min <= max + 1.
//
// (xs, ys) = (max(ix, 0), max(iy, 0)), with W - 1 (H - 1) where that reaches
// W (H): the upper-left source pixel of window pixel (min.x, min.y), and the
// column (row) the edge fills take left of (above) the intersection.
struct SubpixWindowPlacement {
    int64_t ix, iy;
    float fx, fy;
    Point min, max;
    int64_t xs, ys;
};

// False for a NaN centre (nothing placed).
bool placeSubpixWindow(PointF centre, ImageSize window, ImageSize source, SubpixWindowPlacement& place);

// ---------------------------------------------------------------------------
// Kernels of the shifted copies. A kernel writes width pixels in each of
// height rows from pSrc, which addresses s[0][0] of a readable
// (width + 1) x (height + 1) area; a height or width of 0 writes nothing.
// Gaps are the bytes from a row's end to the next row (step - row bytes).
// The paired kernels compute two rows per pass (sharing the middle source
// row) and an odd last row alone, with the same values.
// ---------------------------------------------------------------------------

void copySubpixKernel_32f_C1R(const float* pSrc, float* pDst, const SubpixWeights32f* pWeights, int64_t srcGap,
                              int64_t dstGap, int64_t height, int64_t width, int64_t srcStep);
void copySubpixKernel_16u32f_C1R(const uint16_t* pSrc, float* pDst, const SubpixWeights32f* pWeights,
                                 int64_t srcGap, int64_t dstGap, int64_t height, int64_t width, int64_t srcStep,
                                 int64_t dstStep);
void copySubpixKernel_8u32f_C1R(const uint8_t* pSrc, float* pDst, const SubpixWeights32f* pWeights, int64_t srcGap,
                                int64_t dstGap, int64_t height, int64_t width, int64_t srcStep, int64_t dstStep);
void copySubpixKernel_16u_C1R(const uint16_t* pSrc, uint16_t* pDst, const SubpixWeights32f* pWeights,
                              int64_t srcGap, int64_t dstGap, int64_t height, int64_t width, int64_t srcStep,
                              int64_t dstStep);
void copySubpixKernel_8u_C1R(const uint8_t* pSrc, uint8_t* pDst, const SubpixWeightsQ14* pWeights, int64_t srcGap,
                             int64_t dstGap, int64_t height, int64_t width, int64_t srcStep);
void copySubpixKernel_8u16u_C1R_Sfs(const uint8_t* pSrc, uint16_t* pDst, const SubpixWeightsQ14Sfs* pWeights,
                                    int64_t srcGap, int64_t dstGap, int64_t height, int64_t width, int64_t srcStep);

// ---------------------------------------------------------------------------
// Kernels of the windows with intersection: `rows` whole window rows of
// dstWidth pixels. pSrc addresses s[ys][xs], pDst window row min.y, column 0;
// srcGap = srcStep - (maxX - minX + 1) source elements, dstGap = dstStep -
// dstWidth destination elements. Window row l reads source rows r and r + 1:
// columns left of minX get the vertical interpolation V of column xs, columns
// minX ... maxX the bilinear value, columns right of maxX V of the column
// after the last interpolated pair.
// ---------------------------------------------------------------------------

void copySubpixIntersectKernel_32f_C1R(const float* pSrc, float* pDst, const SubpixIntersectWeights32f* pWeights,
                                       int64_t srcGap, int64_t dstGap, int64_t rows, int64_t dstWidth,
                                       int64_t srcStep, int64_t minX, int64_t maxX);
void copySubpixIntersectKernel_16u32f_C1R(const uint16_t* pSrc, float* pDst,
                                          const SubpixIntersectWeights32f* pWeights, int64_t srcGap, int64_t dstGap,
                                          int64_t rows, int64_t dstWidth, int64_t srcStep, int64_t dstStep,
                                          int64_t minX, int64_t maxX);
void copySubpixIntersectKernel_8u32f_C1R(const uint8_t* pSrc, float* pDst, const SubpixIntersectWeights32f* pWeights,
                                         int64_t srcGap, int64_t dstGap, int64_t rows, int64_t dstWidth,
                                         int64_t srcStep, int64_t dstStep, int64_t minX, int64_t maxX);
void copySubpixIntersectKernel_16u_C1R(const uint16_t* pSrc, uint16_t* pDst,
                                       const SubpixIntersectWeights32f* pWeights, int64_t srcGap, int64_t dstGap,
                                       int64_t rows, int64_t dstWidth, int64_t srcStep, int64_t dstStep, int64_t minX,
                                       int64_t maxX);
void copySubpixIntersectKernel_8u_C1R(const uint8_t* pSrc, uint8_t* pDst, const SubpixIntersectWeightsQ14* pWeights,
                                      int64_t srcGap, int64_t dstGap, int64_t rows, int64_t dstWidth,
                                      int64_t srcStep, int64_t minX, int64_t maxX);
void copySubpixIntersectKernel_8u16u_C1R_Sfs(const uint8_t* pSrc, uint16_t* pDst,
                                             const SubpixIntersectWeightsQ14Sfs* pWeights, int64_t srcGap,
                                             int64_t dstGap, int64_t rows, int64_t dstWidth, int64_t srcStep,
                                             int64_t minX, int64_t maxX);

// ---------------------------------------------------------------------------
// The copies with intersection as the exports run them (checks included),
// for callers inside the library.
// ---------------------------------------------------------------------------

StatusCode copySubpixIntersect_8u16u_C1R_Sfs(const uint8_t* pSrc, int srcStep, ImageSize srcRoiSize, uint16_t* pDst,
                                             int dstStep, ImageSize dstRoiSize, PointF point, Point* pMin,
                                             Point* pMax, int scaleFactor);
StatusCode copySubpixIntersect_16u32f_C1R(const uint16_t* pSrc, int srcStep, ImageSize srcRoiSize, float* pDst,
                                          int dstStep, ImageSize dstRoiSize, PointF point, Point* pMin, Point* pMax);
StatusCode copySubpixIntersect_32f_C1R(const float* pSrc, int srcStep, ImageSize srcRoiSize, float* pDst,
                                       int dstStep, ImageSize dstRoiSize, PointF point, Point* pMin, Point* pMax);

}  // namespace kbr
