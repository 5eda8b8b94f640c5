// Minimum and maximum search primitives behind the MinMaxIndx exports; used
// by minmax.cpp and by the tests.
//
// Values keep the element type; a position is a column (in pixels) and a
// row from the ROI origin, the first occurrence in raster order. C3 members
// search each of the three channels on its own: their value pointers
// address three elements, their column and row pointers three ints.
//
// Floats compare ordered with the pixel as the candidate: a NaN pixel never
// replaces a running value, and a running value that is NaN (a NaN first
// pixel, where a member starts from it) is never replaced. The float
// members start from +inf (minimum) and -inf (maximum) unless they start
// from the first pixel.
//
// The drivers test their pointers (StatusNullPointer) and the size
// (StatusBadSize) again, not the step; the kernels check nothing.
#pragma once

#include <cstdint>

#include "kbrcv/types.h"

namespace kbr {

// ---------------------------------------------------------------------------
// Drivers: (src, srcStep, roiSize, results...)
// ---------------------------------------------------------------------------

StatusCode findMin_8u_C1R(const uint8_t* pSrc, int srcStep, ImageSize roiSize, uint8_t* pMin);
StatusCode findMax_8u_C1R(const uint8_t* pSrc, int srcStep, ImageSize roiSize, uint8_t* pMax);
StatusCode findMinMax_8u_C1R(const uint8_t* pSrc, int srcStep, ImageSize roiSize, uint8_t* pMin, uint8_t* pMax);
StatusCode findMinIndex_8u_C1R(const uint8_t* pSrc, int srcStep, ImageSize roiSize, uint8_t* pMin, int* pX, int* pY);
StatusCode findMaxIndex_8u_C1R(const uint8_t* pSrc, int srcStep, ImageSize roiSize, uint8_t* pMax, int* pX, int* pY);
StatusCode findMin_8u_C3R(const uint8_t* pSrc, int srcStep, ImageSize roiSize, uint8_t* pMin);
StatusCode findMax_8u_C3R(const uint8_t* pSrc, int srcStep, ImageSize roiSize, uint8_t* pMax);
StatusCode findMinMax_8u_C3R(const uint8_t* pSrc, int srcStep, ImageSize roiSize, uint8_t* pMin, uint8_t* pMax);
StatusCode findMinIndex_8u_C3R(const uint8_t* pSrc, int srcStep, ImageSize roiSize, uint8_t* pMin, int* pX, int* pY);
StatusCode findMaxIndex_8u_C3R(const uint8_t* pSrc, int srcStep, ImageSize roiSize, uint8_t* pMax, int* pX, int* pY);

StatusCode findMin_16u_C1R(const uint16_t* pSrc, int srcStep, ImageSize roiSize, uint16_t* pMin);
StatusCode findMax_16u_C1R(const uint16_t* pSrc, int srcStep, ImageSize roiSize, uint16_t* pMax);
StatusCode findMinMax_16u_C1R(const uint16_t* pSrc, int srcStep, ImageSize roiSize, uint16_t* pMin, uint16_t* pMax);
StatusCode findMinIndex_16u_C1R(const uint16_t* pSrc, int srcStep, ImageSize roiSize, uint16_t* pMin, int* pX,
                                int* pY);
StatusCode findMaxIndex_16u_C1R(const uint16_t* pSrc, int srcStep, ImageSize roiSize, uint16_t* pMax, int* pX,
                                int* pY);
StatusCode findMin_16u_C3R(const uint16_t* pSrc, int srcStep, ImageSize roiSize, uint16_t* pMin);
StatusCode findMax_16u_C3R(const uint16_t* pSrc, int srcStep, ImageSize roiSize, uint16_t* pMax);
StatusCode findMinMax_16u_C3R(const uint16_t* pSrc, int srcStep, ImageSize roiSize, uint16_t* pMin, uint16_t* pMax);
StatusCode findMinIndex_16u_C3R(const uint16_t* pSrc, int srcStep, ImageSize roiSize, uint16_t* pMin, int* pX,
                                int* pY);
StatusCode findMaxIndex_16u_C3R(const uint16_t* pSrc, int srcStep, ImageSize roiSize, uint16_t* pMax, int* pX,
                                int* pY);

StatusCode findMin_32f_C1R(const float* pSrc, int srcStep, ImageSize roiSize, float* pMin);
StatusCode findMax_32f_C1R(const float* pSrc, int srcStep, ImageSize roiSize, float* pMax);
StatusCode findMinMax_32f_C1R(const float* pSrc, int srcStep, ImageSize roiSize, float* pMin, float* pMax);
StatusCode findMinIndex_32f_C1R(const float* pSrc, int srcStep, ImageSize roiSize, float* pMin, int* pX, int* pY);
// Starts from the first pixel; each row through maxWithIndex_32f.
StatusCode findMaxIndex_32f_C1R(const float* pSrc, int srcStep, ImageSize roiSize, float* pMax, int* pX, int* pY);
StatusCode findMin_32f_C3R(const float* pSrc, int srcStep, ImageSize roiSize, float* pMin);
StatusCode findMax_32f_C3R(const float* pSrc, int srcStep, ImageSize roiSize, float* pMax);
StatusCode findMinMax_32f_C3R(const float* pSrc, int srcStep, ImageSize roiSize, float* pMin, float* pMax);
// Start from the first pixel of each channel.
StatusCode findMinIndex_32f_C3R(const float* pSrc, int srcStep, ImageSize roiSize, float* pMin, int* pX, int* pY);
StatusCode findMaxIndex_32f_C3R(const float* pSrc, int srcStep, ImageSize roiSize, float* pMax, int* pX, int* pY);

// ---------------------------------------------------------------------------
// Whole-image kernels: (src, srcStep, width, height, results...)
// ---------------------------------------------------------------------------

void minKernel_8u_C1(const uint8_t* pSrc, int64_t srcStep, int64_t width, int64_t height, uint8_t* pMin);
void maxKernel_8u_C1(const uint8_t* pSrc, int64_t srcStep, int64_t width, int64_t height, uint8_t* pMax);
void minMaxKernel_8u_C1(const uint8_t* pSrc, int64_t srcStep, int64_t width, int64_t height, uint8_t* pMin,
                        uint8_t* pMax);
void minKernel_8u_C3(const uint8_t* pSrc, int64_t srcStep, int64_t width, int64_t height, uint8_t* pMin);
void maxKernel_8u_C3(const uint8_t* pSrc, int64_t srcStep, int64_t width, int64_t height, uint8_t* pMax);
void minMaxKernel_8u_C3(const uint8_t* pSrc, int64_t srcStep, int64_t width, int64_t height, uint8_t* pMin,
                        uint8_t* pMax);
void minKernel_16u_C1(const uint16_t* pSrc, int64_t srcStep, int64_t width, int64_t height, uint16_t* pMin);
void maxKernel_16u_C1(const uint16_t* pSrc, int64_t srcStep, int64_t width, int64_t height, uint16_t* pMax);
void minMaxKernel_16u_C1(const uint16_t* pSrc, int64_t srcStep, int64_t width, int64_t height, uint16_t* pMin,
                         uint16_t* pMax);
void minKernel_16u_C3(const uint16_t* pSrc, int64_t srcStep, int64_t width, int64_t height, uint16_t* pMin);
void maxKernel_16u_C3(const uint16_t* pSrc, int64_t srcStep, int64_t width, int64_t height, uint16_t* pMax);
void minMaxKernel_16u_C3(const uint16_t* pSrc, int64_t srcStep, int64_t width, int64_t height, uint16_t* pMin,
                         uint16_t* pMax);
void minKernel_32f_C1(const float* pSrc, int64_t srcStep, int64_t width, int64_t height, float* pMin);
void maxKernel_32f_C1(const float* pSrc, int64_t srcStep, int64_t width, int64_t height, float* pMax);
void minMaxKernel_32f_C1(const float* pSrc, int64_t srcStep, int64_t width, int64_t height, float* pMin,
                         float* pMax);
void minKernel_32f_C3(const float* pSrc, int64_t srcStep, int64_t width, int64_t height, float* pMin);
void maxKernel_32f_C3(const float* pSrc, int64_t srcStep, int64_t width, int64_t height, float* pMax);
void minMaxKernel_32f_C3(const float* pSrc, int64_t srcStep, int64_t width, int64_t height, float* pMin,
                         float* pMax);

// Value and position in one pass: (src, srcStep, width, height, pValue, pX,
// pY).
void minIndexKernel_8u_C1(const uint8_t* pSrc, int64_t srcStep, int64_t width, int64_t height, uint8_t* pValue,
                          int* pX, int* pY);
void maxIndexKernel_8u_C1(const uint8_t* pSrc, int64_t srcStep, int64_t width, int64_t height, uint8_t* pValue,
                          int* pX, int* pY);
void minIndexKernel_32f_C1(const float* pSrc, int64_t srcStep, int64_t width, int64_t height, float* pValue,
                           int* pX, int* pY);

// ---------------------------------------------------------------------------
// One row: (row, width, result); C3 forms write three values.
// ---------------------------------------------------------------------------

void rowMin_8u_C3(const uint8_t* pRow, int64_t width, uint8_t* pMin);
void rowMax_8u_C3(const uint8_t* pRow, int64_t width, uint8_t* pMax);
void rowMin_16u_C1(const uint16_t* pRow, int64_t width, uint16_t* pMin);
void rowMax_16u_C1(const uint16_t* pRow, int64_t width, uint16_t* pMax);
void rowMin_16u_C3(const uint16_t* pRow, int64_t width, uint16_t* pMin);
void rowMax_16u_C3(const uint16_t* pRow, int64_t width, uint16_t* pMax);
void rowMin_32f_C3(const float* pRow, int64_t width, float* pMin);
void rowMax_32f_C3(const float* pRow, int64_t width, float* pMax);

// The first pixel x < width whose element (every third one from pFirst for
// C3) equals value, written to pX; 0 where none does. Floats compare
// ordered: +0 equals -0, a NaN equals nothing.
void findValueInRow_8u_C1(const uint8_t* pFirst, int64_t width, uint8_t value, int* pX);
void findValueInRow_8u_C3(const uint8_t* pFirst, int64_t width, uint8_t value, int* pX);
void findValueInRow_16u_C1(const uint16_t* pFirst, int64_t width, uint16_t value, int* pX);
void findValueInRow_16u_C3(const uint16_t* pFirst, int64_t width, uint16_t value, int* pX);
void findValueInRow_32f_C1(const float* pFirst, int64_t width, float value, int* pX);
void findValueInRow_32f_C3(const float* pFirst, int64_t width, float value, int* pX);

// ---------------------------------------------------------------------------
// Shared with the exports
// ---------------------------------------------------------------------------

// The smallest and largest value of a one-channel row, starting from *pMin
// and *pMax (updated in place: a value replaces them only where strictly
// smaller or larger).
void rowMinMax_8u_C1(const uint8_t* pRow, int64_t width, uint8_t* pMin, uint8_t* pMax);
void rowMinMax_16u_C1(const uint16_t* pRow, int64_t width, uint16_t* pMin, uint16_t* pMax);
void rowMinMax_32f_C1(const float* pRow, int64_t width, float* pMin, float* pMax);

// ---------------------------------------------------------------------------
// Masked searches of the exports (minmax.cpp)
// ---------------------------------------------------------------------------

// From the first selected pixel in raster order (its value both extremes,
// its row and column both positions), the rows that improve each extreme
// strictly among the selected pixels. Returns 1, or 0 without writing when
// no pixel is selected. The columns stay the first selected pixel's: the
// export searches the recorded rows for them.
int minMaxIndxKernel_8u_C1MR(const uint8_t* pSrc, int64_t srcStep, const uint8_t* pMask, int64_t maskStep,
                             int64_t height, int64_t width, uint8_t* pMin, uint8_t* pMax, int* pMinRow, int* pMaxRow,
                             int* pMinCol, int* pMaxCol);
int minMaxIndxKernel_16u_C1MR(const uint16_t* pSrc, int64_t srcStep, const uint8_t* pMask, int64_t maskStep,
                              int64_t height, int64_t width, uint16_t* pMin, uint16_t* pMax, int* pMinRow,
                              int* pMaxRow, int* pMinCol, int* pMaxCol);
int minMaxIndxKernel_32f_C1MR(const float* pSrc, int64_t srcStep, const uint8_t* pMask, int64_t maskStep,
                              int64_t height, int64_t width, float* pMin, float* pMax, int* pMinRow, int* pMaxRow,
                              int* pMinCol, int* pMaxCol);

}  // namespace kbr
