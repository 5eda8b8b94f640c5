// The kernels behind the Mean and Mean_StdDev exports; used by mean.cpp and
// by the tests.
//
// A kernel checks nothing: width and height are at least 1, every step
// covers a row, the channel index c (0 to 2) is in range. Steps are bytes.
// A null mask takes every pixel. The masked kernels count the selected
// pixels; a pixel counts where its mask byte is non-zero, and the value of
// an unselected pixel never reaches any arithmetic.
#pragma once

#include <cstdint>

namespace kbr {

// ---------------------------------------------------------------------------
// 8u and 16u: exact integer sums
// ---------------------------------------------------------------------------

// The sums of the pixels taken, every one exact: their count and the sum of
// their values, and the sum of squares of every row, added up once in 64
// bits (wrapping beyond) and once in a double in row order. For 8u a row's
// squares are v·v of the pixels taken; for 16u they are the centred squares
// (v' - 32768)² of every ROI pixel, v' being its value or 0 where the mask
// leaves it out. Without squares those fields stay 0.
struct ExactSums {
    int64_t count;
    int64_t sum;
    uint64_t squares;
    double squaresByRow;
};

ExactSums exactSums_8u(const uint8_t* pSrc, int64_t srcStep, const uint8_t* pMask, int64_t maskStep, int64_t height,
                       int64_t width, int channels, int64_t c, bool squares);
ExactSums exactSums_16u(const uint16_t* pSrc, int64_t srcStep, const uint8_t* pMask, int64_t maskStep,
                        int64_t height, int64_t width, int channels, int64_t c, bool squares);

// The masked sum and count of a one-channel 8u image.
void meanKernel_8u_C1MR(const uint8_t* pSrc, int64_t srcStep, const uint8_t* pMask, int64_t maskStep, int64_t height,
                        int64_t width, int64_t* pSum, int64_t* pCount);

// ---------------------------------------------------------------------------
// 32f: sums in fixed orders of single-precision lanes, carried into doubles
// ---------------------------------------------------------------------------

// The masked mean's sum: lanes of groups of eight carried every 240 steps
// into two doubles, single-precision row tails, and their total.
void meanKernel_32f_C1MR(const float* pSrc, int64_t srcStep, const uint8_t* pMask, int64_t maskStep, int64_t height,
                         int64_t width, double* pSum, int64_t* pCount);
// The masked mean's sum of channel c: each value added to one double in
// raster order.
void meanKernel_32f_C3CMR(const float* pSrc, int64_t srcStep, const uint8_t* pMask, int64_t maskStep,
                          int64_t height, int64_t width, int64_t c, double* pSum, int64_t* pCount);

// First passes: the sum S and the sum of squares Q (the squares formed in
// single precision) as doubles; the masked ones also the count. Which one-
// and three-channel path runs is the export's choice (by size and
// alignment); each gives its own order's bits.
struct FloatSums {
    double sum;
    double squares;
    int64_t count;
};

FloatSums meanStdDevKernel_32f_C1MR(const float* pSrc, int64_t srcStep, const uint8_t* pMask, int64_t maskStep,
                                    int64_t height, int64_t width);
FloatSums meanStdDevKernel_32f_C3CMR(const float* pSrc, int64_t srcStep, const uint8_t* pMask, int64_t maskStep,
                                     int64_t height, int64_t width, int64_t c);
FloatSums meanStdDevSmallKernel_32f_C1R(const float* pSrc, int64_t srcStep, int64_t height, int64_t width);
FloatSums meanStdDevRowPairKernel_32f_C1R(const float* pSrc, int64_t srcStep, int64_t height, int64_t width);
// pSrc 4-byte aligned, srcStep a multiple of 16.
FloatSums meanStdDevAlignedKernel_32f_C1R(const float* pSrc, int64_t srcStep, int64_t height, int64_t width);
FloatSums meanStdDevSmallKernel_32f_C3CR(const float* pSrc, int64_t srcStep, int64_t height, int64_t width,
                                         int64_t c);
// pSrc and srcStep multiples of 16.
FloatSums meanStdDevAlignedKernel_32f_C3CR(const float* pSrc, int64_t srcStep, int64_t height, int64_t width,
                                           int64_t c);
FloatSums meanStdDevRowPairKernel_32f_C3CR(const float* pSrc, int64_t srcStep, int64_t height, int64_t width,
                                           int64_t c);

// Second passes: the sum of (x - m)² over the pixels taken, each difference
// and square in single precision, in lanes over the whole image, reduced
// once at the end.
float sqrDevKernel_32f_C1MR(const float* pSrc, int64_t srcStep, const uint8_t* pMask, int64_t maskStep,
                            int64_t height, int64_t width, float m);
float sqrDevKernel_32f_C3CMR(const float* pSrc, int64_t srcStep, const uint8_t* pMask, int64_t maskStep,
                             int64_t height, int64_t width, int64_t c, float m);
float sqrDevKernel_32f_C1R(const float* pSrc, int64_t srcStep, int64_t height, int64_t width, float m);
float sqrDevKernel_32f_C3CR(const float* pSrc, int64_t srcStep, int64_t height, int64_t width, int64_t c, float m);

}  // namespace kbr
