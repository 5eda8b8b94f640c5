// Canny edge detection: the row kernels of the detector that works from
// precomputed derivatives, and the edge tracking that ends every Canny
// detector.
//
// The detector keeps a ring of magnitude rows, a byte map of candidates
// (0x80 marks a local maximum across the edge), an 8-bit edge image and a
// stack of strong pixels. For each image row a magnitude kernel turns the
// derivatives into magnitudes (0 where the low threshold fails); a
// non-maximum-suppression kernel then marks the row's candidates in the map
// and pushes every candidate above the high threshold (writing 255 into the
// edge row). Edge tracking finally grows edges from the stack through the
// candidate map.
//
// The kernels check nothing: sizes, alignments and the stack's room are the
// caller's to provide.
#pragma once

#include <cstdint>

namespace kbr {

// The single-precision values nearest to tan 22.5 and tan 67.5 degrees. The
// gradient of a pixel is vertical when |dy| > |dx| * kCannyTan67, otherwise
// horizontal when |dy| < |dx| * kCannyTan22, otherwise diagonal; both
// products are formed in single precision.
constexpr float kCannyTan22 = 0.41421357f;
constexpr float kCannyTan67 = 2.4142137f;

// ---------------------------------------------------------------------------
// Magnitude rows
// ---------------------------------------------------------------------------
// Each writes the magnitude of every pixel it covers, or 0 where the pixel
// fails the low threshold. Norm GradientNormL1 (2) selects |dx| + |dy|, any
// other value dx * dx + dy * dy.
//
// 16s: L1 sums the unsigned 16-bit absolute values (|-32768| = 32768) with
// saturation at 65535; squares first raise each derivative to at least
// -32767, so the int32 sum cannot overflow. A magnitude survives when it is
// greater than the int32 threshold. Both work on whole groups of 8 pixels at
// 0, 8, 16, ... while the group start is not above `limit` (the detector
// passes width - 8); cannyMagnitudeRow_16s32s does nothing for a negative
// limit, cannyMagnitudeL1Row_16s32s always does its first group. pLow points
// to one int32, pLowVector to four equal int32 on a 16-byte boundary.
void cannyMagnitudeRow_16s32s(const int16_t* pDx, const int16_t* pDy, int32_t* pMag, const int32_t* pLow,
                              int64_t limit, int32_t norm);
void cannyMagnitudeL1Row_16s32s(const int16_t* pDx, const int16_t* pDy, int32_t* pMag, const int32_t* pLowVector,
                                int64_t limit);

// 32f: exactly `count` pixels, single precision. cannyMagnitudeRow_32f keeps
// a magnitude greater than *pLow; cannyMagnitudeL1Row_32f keeps one that is
// not less than the threshold (a magnitude equal to it survives). pLowVector
// points to four equal floats on a 16-byte boundary.
void cannyMagnitudeRow_32f(const float* pDx, const float* pDy, float* pMag, const float* pLow, int64_t count,
                           int32_t norm);
void cannyMagnitudeL1Row_32f(const float* pDx, const float* pDy, float* pMag, const float* pLowVector,
                             int64_t count);

// ---------------------------------------------------------------------------
// Non-maximum suppression rows
// ---------------------------------------------------------------------------
// pMag addresses pixel 0 of the current magnitude row; every magnitude row
// holds width + 2 elements, a zero pad on either side. The row above starts
// width + 2 elements before the current one and the row below width + 2
// after it, except that the PrevGiven forms take the row above (its pixel 0)
// as pAbove and the NextGiven forms take the row below as pBelow.
//
// A pixel is a candidate when its magnitude m is a local maximum across its
// gradient: vertical, m > above and m >= below; horizontal, m > left and
// m >= right; diagonal with equal derivative sign bits, m > above-left and
// m > below-right; diagonal with different sign bits, m > above-right and
// m > below-left. Its map byte becomes 0x80, else 0. A candidate whose m is
// greater than the high threshold is strong: 255 goes into pEdge at its
// column and (row, column) is pushed at pStack[*pCount], *pCount growing by
// 2. Strong pixels are pushed in increasing column order. Stack16 entries
// hold the low 16 bits of row and column.
//
// Pixels go in groups of four; a group whose magnitudes are all 0 is skipped
// whole (its map bytes are left as they are, nothing is pushed).
// 16s: groups at 0, 4, 8, ... while the start is not above `length` (the
// detector passes width - 4 and handles the last width mod 4 pixels itself);
// the magnitude rows are length + 6 elements long.
// 32f: `length` is the width; rows of 8 or more pixels take groups of four
// while the start is not above width - 4, the rest one pixel at a time (a
// single pixel with m = 0 is skipped the same way).
// pHighVector points to four equal thresholds on a 16-byte boundary.
void cannyNonMaxRow_16s_Stack32(const int16_t* pDx, const int16_t* pDy, const int32_t* pMag, uint8_t* pMap,
                                uint32_t* pStack, uint32_t* pCount, const int32_t* pHighVector, uint8_t* pEdge,
                                int64_t length, int64_t row);
void cannyNonMaxRowPrevGiven_16s_Stack32(const int16_t* pDx, const int16_t* pDy, const int32_t* pMag,
                                         const int32_t* pAbove, uint8_t* pMap, uint32_t* pStack, uint32_t* pCount,
                                         const int32_t* pHighVector, uint8_t* pEdge, int64_t length, int64_t row);
void cannyNonMaxRowNextGiven_16s_Stack32(const int16_t* pDx, const int16_t* pDy, const int32_t* pMag,
                                         const int32_t* pBelow, uint8_t* pMap, uint32_t* pStack, uint32_t* pCount,
                                         const int32_t* pHighVector, uint8_t* pEdge, int64_t length, int64_t row);
void cannyNonMaxRow_16s_Stack16(const int16_t* pDx, const int16_t* pDy, const int32_t* pMag, uint8_t* pMap,
                                uint16_t* pStack, uint32_t* pCount, const int32_t* pHighVector, uint8_t* pEdge,
                                int64_t length, int64_t row);
void cannyNonMaxRowPrevGiven_16s_Stack16(const int16_t* pDx, const int16_t* pDy, const int32_t* pMag,
                                         const int32_t* pAbove, uint8_t* pMap, uint16_t* pStack, uint32_t* pCount,
                                         const int32_t* pHighVector, uint8_t* pEdge, int64_t length, int64_t row);
void cannyNonMaxRowNextGiven_16s_Stack16(const int16_t* pDx, const int16_t* pDy, const int32_t* pMag,
                                         const int32_t* pBelow, uint8_t* pMap, uint16_t* pStack, uint32_t* pCount,
                                         const int32_t* pHighVector, uint8_t* pEdge, int64_t length, int64_t row);
void cannyNonMaxRow_32f_Stack16(const float* pDx, const float* pDy, const float* pMag, uint8_t* pMap,
                                uint16_t* pStack, uint32_t* pCount, const float* pHighVector, uint8_t* pEdge,
                                int64_t length, int64_t row);
void cannyNonMaxRowPrevGiven_32f_Stack16(const float* pDx, const float* pDy, const float* pMag, const float* pAbove,
                                         uint8_t* pMap, uint16_t* pStack, uint32_t* pCount,
                                         const float* pHighVector, uint8_t* pEdge, int64_t length, int64_t row);
void cannyNonMaxRowNextGiven_32f_Stack16(const float* pDx, const float* pDy, const float* pMag, const float* pBelow,
                                         uint8_t* pMap, uint16_t* pStack, uint32_t* pCount,
                                         const float* pHighVector, uint8_t* pEdge, int64_t length, int64_t row);
void cannyNonMaxRow_32f_Stack32(const float* pDx, const float* pDy, const float* pMag, uint8_t* pMap,
                                uint32_t* pStack, uint32_t* pCount, const float* pHighVector, uint8_t* pEdge,
                                int64_t length, int64_t row);
void cannyNonMaxRowPrevGiven_32f_Stack32(const float* pDx, const float* pDy, const float* pMag, const float* pAbove,
                                         uint8_t* pMap, uint32_t* pStack, uint32_t* pCount,
                                         const float* pHighVector, uint8_t* pEdge, int64_t length, int64_t row);
void cannyNonMaxRowNextGiven_32f_Stack32(const float* pDx, const float* pDy, const float* pMag, const float* pBelow,
                                         uint8_t* pMap, uint32_t* pStack, uint32_t* pCount,
                                         const float* pHighVector, uint8_t* pEdge, int64_t length, int64_t row);

// ---------------------------------------------------------------------------
// Edge tracking (hysteresis)
// ---------------------------------------------------------------------------
// Pops (row, column) pairs off the stack of `count` elements until it is
// empty; each popped pixel visits its eight neighbours, the row above from
// left to right, then left and right, then the row below; a neighbour whose
// map byte has bit 0x80 set and whose edge byte is still 0 becomes 255 and is
// pushed. pMap addresses the map byte of pixel (0, 0) inside a map whose
// frame one cell wide around the image is 0, so the walk never leaves the
// image. A pixel is pushed only when its edge byte turns to 255, so the
// stack never holds more entries than the image has pixels.
void cannyTrackEdges_Stack16(const uint8_t* pMap, int64_t mapStride, uint8_t* pEdge, int64_t edgeStep,
                             uint16_t* pStack, int64_t count);
void cannyTrackEdges_Stack32(const uint8_t* pMap, int64_t mapStride, uint8_t* pEdge, int64_t edgeStep,
                             uint32_t* pStack, int64_t count);

}  // namespace kbr
