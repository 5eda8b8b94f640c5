// Paths and kernels of the bordered box filter (private to the derivative
// family and its tests).
//
// Mask mw x mh, anchor ax = (mw - 1) / 2, ay = (mh - 1) / 2; output (x, y)
// averages source columns x - ax ... x + mw - 1 - ax and rows
// y - ay ... y + mh - 1 - ay. The sums are running sums in a fixed order,
// which is part of the result: the kernels below state it.
#pragma once

#include <cstdint>

#include "kbrcv/types.h"

namespace kbr {

// The four areas of the work buffer, in bytes and in this order: edge
// blocks, column sums, rows (ring, region copy or bordered image), row
// pointers. Computed in 64 bits for any accepted type and channel count.
void meanFilterBufferLayout(ImageSize roiSize, ImageSize maskSize, PixelTypeCode dataType, int32_t numChannels,
                            int64_t areaBytes[4]);

// Out of place: the interior from the source, the bands along the sides
// that are not read from memory from bordered blocks built one at a time
// at the start of the buffer.
void meanFilterDirect_32f_C1R(const float* pSrc, int32_t srcStep, float* pDst, int32_t dstStep, ImageSize roiSize,
                              ImageSize maskSize, int32_t borderType, float value, uint8_t* pBuffer);

// In place: the band blocks saved first, the interior filtered where it
// lies (column sums and a ring of delayed rows), then the bands.
void meanFilterInPlace_32f_C1IR(float* pSrcDst, int32_t step, ImageSize roiSize, ImageSize maskSize,
                                int32_t borderType, float value, uint8_t* pBuffer);

// The running-sum kernel. pWindowOrigin is the top-left pixel of the window
// of output (0, 0); it reads dstSize.width + mw - 1 columns and
// dstSize.height + mh - 1 rows and writes only the dstSize rectangle, whose
// rows are its only storage. A 1 x 1 mask copies. Otherwise, with
// f = 1 / (float(mw) * float(mh)):
// - each source row's horizontal sums H[x]: a running value that starts as
//   the row's first mw - 1 pixels added left to right; for each x it adds
//   pixel x + mw - 1, is taken as H[x], and subtracts pixel x;
// - the vertical sum: an accumulator A = H(0) + H(1) + ... + H(mh - 2)
//   (left to right); for each output row y: S = A + H(y + mh - 1), then
//   (except in the last row) A = S - H(y); the output is f * S.
void meanFilterRowSums_32f_C1R(const float* pWindowOrigin, int32_t srcStep, float* pDst, int32_t dstStep,
                               ImageSize dstSize, ImageSize maskSize);

// The in-place kernel: output (x, y) is written at row y + ay, column
// x + ax of pWindowOrigin (step in floats). Column sums
// C[c] = 0 + O[0][c] + ... + O[mh - 1][c] (in row order), C[W + mw - 1] = 0;
// f = 1 / float(mw * mh). For each output row j: a running value s starts as
// C[0] + ... + C[mw - 1] (left to right); for each x the output is f * s and
// s = s + (C[x + mw] - C[x]); then C[c] = (O[j + mh][c] - O[j][c]) + C[c].
// Results wait in a ring of ay + 1 rows (pRing, W floats each, pointers in
// ppRingRows) until the image row they replace has been read for the last
// time. pColumnSums holds W + mw floats.
void meanFilterColumnSums_32f_C1IR(float* pWindowOrigin, int64_t stepInFloats, ImageSize dstSize,
                                   ImageSize maskSize, Point anchor, float* pColumnSums, float* pRing,
                                   float** ppRingRows);

}  // namespace kbr
