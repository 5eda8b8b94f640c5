// The FAST segment test over a run of pixels of one row, with the corner
// score, the 3x3 suppression of a row of corners, and the orientation bin of
// one corner. Used by the FAST detector (fast.cpp) and its tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kbr {

// The corner bytes before the orientation bin is ORed in.
constexpr uint8_t kFastBrighterArc = 0x40;
constexpr uint8_t kFastDarkerArc = 0x80;

// The digital circle of a radius: len points (x to the right, y down),
// point 0 at (0, r), then through (-r, 0), (0, -r) and (r, 0).
struct FastCircle {
    int32_t radius;
    int32_t len;
    int32_t xy[2 * 52];  // x0, y0, x1, y1, ...
};

// The circle of radius 1, 2, 3, 5, 7 or 9; null for any other radius.
const FastCircle* fastCircle(int32_t radius);

// What the segment test of one call needs.
struct FastTest {
    int32_t len;
    int32_t n;               // contiguous points of one class that make a corner
    int32_t threshold;       // the integer threshold, 0 to 254 (larger ones find no corner)
    std::ptrdiff_t off[52];  // address offset of each circle point from the centre
};

// Segment test of the pixels xa <= x < xb of a row (pRow addresses its
// pixel x = 0; every circle point of these pixels lies in the image). Writes
// cls[x - xa] (0, kFastBrighterArc or kFastDarkerArc) for every pixel and,
// when pScore is not null, pScore[x - xa]: the corner's score (the largest
// minimum of |p_i - c| over the arcs of n points of its class), 0 for no
// corner. Returns the number of corners.
int64_t fastDetectRun(const FastTest& t, const uint8_t* pRow, int64_t xa, int64_t xb, uint8_t* cls,
                      uint8_t* pScore);

// 3x3 suppression of one row of n corners: cls, and the scores up, mid and
// down (the rows above, of and below the pixels) readable one entry before
// and after. A corner survives when its score is not below any of its
// eight neighbours'; survivors keep byte and score, every other pixel gets
// 0. Returns the number of survivors.
int64_t fastSuppressRow(const uint8_t* cls, const uint8_t* up, const uint8_t* mid, const uint8_t* dn, int64_t n,
                        uint8_t* outCorner, uint8_t* outScore);

// One instruction tier's kernels (fast_engine.h): the segment test of runs
// of at least sixteen pixels, by circle (len 8, 12, 16, 28, 40, 52), and the
// suppression of a row.
struct FastKernelSet {
    int64_t (*detect[6])(const FastTest& t, const uint8_t* pRow, int64_t xa, int64_t xb, uint8_t* cls,
                         uint8_t* pScore);
    int64_t (*suppress)(const uint8_t* cls, const uint8_t* up, const uint8_t* mid, const uint8_t* dn, int64_t n,
                        uint8_t* outCorner, uint8_t* outScore);
};

// The orientation tables of a call: the angle of point i is
// theta_i = i * (6.2831855f / len) in float; cos and sin of it in double.
struct FastOrientation {
    double cosT[52];
    double sinT[52];
    float binScale;  // bins * 0.15915494f
    int32_t bins;
};
void fastOrientationInit(FastOrientation& o, int32_t len, int32_t bins);

// The orientation bin (0 to bins - 1) of the corner centred at pCentre.
int32_t fastOrientationBin(const FastOrientation& o, const FastTest& t, const uint8_t* pCentre);

}  // namespace kbr
