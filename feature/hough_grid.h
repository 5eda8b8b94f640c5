// The (distance, angle) grid of the Hough line transforms, the checks of
// their steps, and the internal kernels of the standard transform.
//
// Grid of a ROI of w x h and steps (rho, theta): nTheta + 1 angle rows,
// nTheta = 3.14159 / theta (double, truncated; the constant is 3.14159, not
// pi); nRho = float(2 (w + h) + 1) / rho (single precision, truncated)
// distance cells; off = (nRho - 1) / 2 the cell of distance 0. Angle k is
// accumulated in single precision: theta_0 = 0, theta_k+1 = theta_k + theta.
#pragma once

#include <cstdint>

#include <emmintrin.h>

#include "core/platform.h"
#include "kbrcv/feature.h"

namespace kbr {

// The caller's MXCSR word with round to nearest. The transforms, the
// probabilistic Init and the size queries run under it (through a
// MxcsrGuard), from their step checks on: their tables, votes and walks, and
// so their lines, do not depend on the caller's rounding mode, and the sizes
// come from the grid the transforms build (the distance count
// float(2 (w + h) + 1) / rho, truncated, can be one less when rounded down).
inline uint32_t houghNearestWord() { return (getMxcsr() & ~kMxcsrRoundMask) | kMxcsrRoundNearest; }

struct HoughGrid {
    int32_t nTheta;  // angle rows 0 .. nTheta
    int32_t nRho;
    int32_t off;
};

// Whether the steps make a usable grid: both positive and not NaN; a
// distance step of at least (w + h) * 2^-20, below which a vote leaves the
// int32 range; an angle step that leaves fewer than 2^31 - 1 angle rows.
// With `bounded`, also rho <= w + h (compared as floats).
bool houghStepsValid(int64_t w, int64_t h, PolarLine delta, bool bounded);

// The grid; the steps must be valid.
HoughGrid houghGrid(int64_t w, int64_t h, PolarLine delta);

// The angle of every row, accumulated in single precision, into angles[0 ..
// nTheta].
void houghAngles(float thetaStep, int32_t nTheta, float* angles);

// Votes of every point for one angle. The points are listed row by row:
// rowCounts[y] points of row y, their columns (increasing) one after
// another in xs. Each point votes for cell ((r + 512) >> 10) + off of `acc`,
// r = x * cosQ + y * sinQ rounded to the nearest integer (ties to even; the
// caller's rounding mode must be round to nearest), the products and the
// sum in single precision. Votes outside 0 .. nRho - 1 are dropped. *pLo
// and *pHi are lowered and raised to the smallest and largest cell voted.
void houghVoteAngle_32s(const int32_t* xs, const int32_t* rowCounts, int64_t height, int32_t off, int32_t cosQ,
                        int32_t sinQ, int32_t* acc, int32_t nRho, int32_t* pLo, int32_t* pHi);

// The peak test of cells first .. last of accumulator row `cur` (first a
// multiple of 4; cells up to the next multiple of 4 after last are written
// too, and rows hold at least that many cells plus one on either side, all
// 0 outside the voted range). A cell with count v is a peak when v > threshold,
// v >= runningMin, v > the cell before it, v >= the cell after it,
// v > the same cell of `prev` and v >= that of `next`. peaks[r] receives v at
// peaks and 0 elsewhere.
void houghRowPeaks_32s(int32_t* peaks, int32_t threshold, int32_t runningMin, const int32_t* cur,
                       const int32_t* next, const int32_t* prev, int32_t first, int32_t last);

// Calls f(x) for every non-zero pixel of a row of w pixels in increasing x,
// sixteen pixels a step (most are zero); with a mask, also writes mask[x]:
// 1 for those pixels, 0 for the others.
template <class F>
inline void houghScanRow(const uint8_t* row, int64_t w, uint8_t* mask, F&& f) {
    int64_t x = 0;
    for (; x + 16 <= w; x += 16) {
        const __m128i zero = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), _mm_setzero_si128());
        if (mask != nullptr)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(mask + x), _mm_andnot_si128(zero, _mm_set1_epi8(1)));
        for (unsigned edges = ~unsigned(_mm_movemask_epi8(zero)) & 0xFFFFu; edges != 0; edges &= edges - 1)
            f(x + __builtin_ctz(edges));
    }
    for (; x < w; ++x) {
        if (mask != nullptr) mask[x] = row[x] != 0 ? 1 : 0;
        if (row[x] != 0) f(x);
    }
}

}  // namespace kbr
