// The bordered Canny detector's row routines and edge growing (private to
// the family and its tests).
//
// Integer derivatives of an 8-bit image, right minus left and below minus
// above: 3x3 with smoothing (1, 2, 1) (Sobel) or (3, 10, 3) (Scharr), 5x5
// Sobel with smoothing (1, 4, 6, 4, 1) and difference (-1, -2, 0, 2, 1).
// Per pixel, in single precision: ax = |dx|, ay = |dy|; the magnitude
// ax + ay (L1) or the square root of ax * ax + ay * ay (L2); kept when
// greater than the low threshold, else 0; then the direction code from
// t = cannyTan22 * ax: 3 (vertical gradient) when ay > (ax + ax) + t, else 1
// (horizontal) when ay < t, else 4 when dx and dy have the same sign (0
// counting as non-negative), else 2; a pixel whose kept magnitude is 0 gets 4.
#pragma once

#include <cstdint>

#include "kbrcv/types.h"

namespace kbr {

// The single-precision tan 22.5 degrees of the direction test.
constexpr float cannyTan22 = 0.41421357f;

// Codes of the edge map.
enum CannyDirectionCode : uint8_t {
    CannyDirectionHorizontal = 1,
    CannyDirectionAntiDiagonal = 2,
    CannyDirectionVertical = 3,
    CannyDirectionDiagonal = 4,
    CannyCandidateMark = 0x80,
    // A candidate that an edge reaches: strong, or grown from a strong one.
    CannyEdgeMark = 0xC0,
};

// One source row of a derivative window: a row in memory (its pixel 0 is
// the ROI's column 0), or the border value in every column.
struct CannySourceRow {
    const uint8_t* row;
    bool constant;
};

// The settings every row routine shares.
struct CannyRowSettings {
    int64_t width;
    int32_t border;  // the read flags say which columns beyond the ROI are in memory
    uint8_t value;   // the BorderFixedValue pixel
    bool scharr;     // 3x3 only
    bool l2;
    float low;
};

// The kept magnitude of one pixel: ax + ay or the square root of
// ax * ax + ay * ay, or 0 when not above the low threshold.
float cannyKeptMagnitude(int32_t dx, int32_t dy, const CannyRowSettings& s);

// One image row: the kept magnitudes (mag[0 ... width - 1]) and the direction
// codes (codes[0 ... width - 1]) from 3 (3x3) or 5 (5x5) source rows, top to
// bottom. Columns beyond the ROI come from memory where the border word's
// left or right flag is set, else the edge pixel (BorderRepeatEdge) or the
// value (BorderFixedValue).
void cannyBorderRow3x3_8u(const CannySourceRow rows[3], const CannyRowSettings& s, float* mag, uint8_t* codes);
void cannyBorderRow5x5_8u(const CannySourceRow rows[5], const CannyRowSettings& s, float* mag, uint8_t* codes);

// Suppression of one row: mag is its kept magnitude row, above and below
// the rows of its neighbours, each with a zero entry at index -1 and width;
// codes its direction codes in the edge map (row pitch stride). A pixel with
// m != 0 survives when m > a and (m > b, or the code is 1 or 3 and m == b),
// a and b its two neighbours along the code (code 1: left, right; 2: above
// right, below left; 3: above, below; 4: above left, below right); its code
// becomes CannyCandidateMark, or CannyEdgeMark with its map offset pushed
// when m > high. Returns the new stack count.
int64_t cannySuppressRow(const float* mag, const float* above, const float* below, uint8_t* codes, int64_t width,
                         float high, int64_t rowOffset, uint32_t* stack, int64_t count);

// Grows edges from the `count` offsets on the stack: every neighbour (8
// connected, offsets +-1 and +-stride around each) that claim(offset)
// accepts is pushed. claim must accept an offset at most once.
template <class Claim>
void cannyGrowEdges(uint32_t* stack, int64_t count, int64_t stride, Claim&& claim) {
    const int64_t around[8] = {-stride - 1, -stride, -stride + 1, -1, 1, stride - 1, stride, stride + 1};
    while (count > 0) {
        const int64_t at = stack[--count];
        for (int64_t d : around)
            if (claim(at + d)) stack[count++] = uint32_t(at + d);
    }
}

// The edge tracing that ends the pipelines: grows the edges of the marked
// map (w + 2) x (h + 2), then writes 255 on edge pixels and 0 elsewhere.
void cannyTraceEdges_8u_C1R(uint8_t* map, ImageSize roi, uint32_t* stack, int64_t count, uint8_t* pDst,
                            int32_t dstStep);

}  // namespace kbr
