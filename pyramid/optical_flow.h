// The pyramidal Lucas-Kanade tracker's own parts: the record at the start of
// a tracker block and the layout of its work area, the window routines (the
// second-image window cut at an estimate, the derivatives of a first-image
// window), the sums of one iteration and the one-level step.
//
// Windows. With n the window side and M = n + 2, the first-image window is
// M x M; its inner n x n part starts one row and one column in. The second
// window and the derivative windows are used through their inner parts only.
// All four have a row step of M elements. 8u trackers hold image values in
// Q7 (grey level x 128) in 16 bits and int16 derivatives; 16u and 32f
// trackers hold floats. Derivatives are in window-value units per pixel:
// x right minus left, y bottom minus top.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kbrcv/types.h"

namespace kbr {

// ---------------------------------------------------------------------------
// The tracker block
// ---------------------------------------------------------------------------

// The record at the first byte of the caller's block (any address; read and
// written with memcpy: its fields fill its 32 bytes, without padding).
struct OpticalFlowStateRecord {
    ImageSize roiSize;     // levels smaller in both dimensions are differentiated whole
    int32_t workSetCount;  // sets of window buffers; Init stores 1
    int32_t pixelType;     // PixelType8u, PixelType16u or PixelType32f
    int32_t hint;          // stored, never read
    int32_t windowSize;
    uint8_t* workArea;     // the first 16-byte boundary at or after the record's end
};
static_assert(offsetof(OpticalFlowStateRecord, workSetCount) == 8 &&
              offsetof(OpticalFlowStateRecord, pixelType) == 12 && offsetof(OpticalFlowStateRecord, hint) == 16 &&
              offsetof(OpticalFlowStateRecord, windowSize) == 20 && offsetof(OpticalFlowStateRecord, workArea) == 24 &&
              sizeof(OpticalFlowStateRecord) == 32);

// The block size for a window side, a region and a pixel type (8u, 16u, 32f),
// in 64 bits; -1 when it exceeds 2^31 - 1.
int64_t opticalFlowBlockSize(int32_t windowSize, ImageSize roi, int32_t pixelType);

// The work area of one tracker call, laid out from workArea in this order:
// eight pointer tables of one entry each (the window buffers, then their
// inner parts), a table of two pointers (the scratch blocks), the four window
// buffers (M x M elements of 2 bytes for 8u, 4 otherwise), the two float
// scratch blocks ((n + 3)(2n + 4) floats each), then the whole-level area for
// levels of up to levelRoom pixels: 8u levelDx and levelDy (int16), 16u
// levelScaled, levelDx and levelDy (float), 32f levelDx and levelDy (float),
// each (w + 5)(h + 5) elements with a row step of w + 5, then scharrBytes of
// Scharr work buffer. levelRoom 0 x 0: no whole-level area.
struct OpticalFlowWork {
    uint8_t* prevWindow;
    uint8_t* nextWindow;
    uint8_t* windowDx;
    uint8_t* windowDy;
    float* scratchDiff;
    float* scratchSmooth;
    uint8_t* levelScaled;  // 16u only
    uint8_t* levelDx;
    uint8_t* levelDy;
    uint8_t* scharrBuffer;
    int64_t levelStep;  // bytes
    uint8_t* end;       // one past the last byte used
};
OpticalFlowWork layoutOpticalFlowWork(uint8_t* workArea, int32_t windowSize, int32_t pixelType, ImageSize levelRoom,
                                      int64_t scharrBytes);

// ---------------------------------------------------------------------------
// Window routines
// ---------------------------------------------------------------------------

// The second-image window: a window x window.height window centred at
// `centre`, placed as the sub-pixel windows with intersection place theirs,
// of which only the valid range is written: the pixels whose 2x2 source
// neighbourhood lies inside the image (*pMin ... *pMax, inclusive, empty when
// max < min). Everything else keeps its contents. Weights: float (1 - fx)
// (1 - fy) ... with fy raised to at least 1e-9 (16u32f) or 1e-6 (32f), fx as
// placed; Q14 with a scale factor as the shifted 8u16u copy (a slightly
// negative fraction counts as 0).
// Statuses in check order: StatusNullPointer (source, destination, pMin,
// pMax); StatusBadSize (source height, width, window height, width below
// 1); StatusBadStep (source step below the row, then destination step below
// the window row); StatusMisalignedStep (16u32f: an odd source step, then a
// destination step not a multiple of 4; 32f: either step not a multiple of
// 4; 8u16u: an odd destination step); StatusBadArgument (a NaN centre).
StatusCode copySubpixWindow_8u16u_C1R_Sfs(const uint8_t* pSrc, int srcStep, ImageSize srcSize, uint16_t* pDst,
                                          int dstStep, ImageSize window, PointF centre, Point* pMin, Point* pMax,
                                          int scaleFactor);
StatusCode copySubpixWindow_16u32f_C1R(const uint16_t* pSrc, int srcStep, ImageSize srcSize, float* pDst,
                                       int dstStep, ImageSize window, PointF centre, Point* pMin, Point* pMax);
StatusCode copySubpixWindow_32f_C1R(const float* pSrc, int srcStep, ImageSize srcSize, float* pDst, int dstStep,
                                    ImageSize window, PointF centre, Point* pMin, Point* pMax);

// The smoothing weights across a derivative: a, b, a with 2a + b = 1/2 in
// the Scharr proportions 3 : 10 : 3, so that a ramp rising by 1 per pixel
// has derivative 1.
inline constexpr float kWindowSmoothA = 0.09375f;
inline constexpr float kWindowSmoothB = 0.3125f;

// Derivatives of a rows x cols block of window values P (nothing when either
// is below 3): for r < rows - 2 and c < cols - 2,
//   diff[r][c]   = P[r][c + 2] - P[r][c]
//   smooth[r][c] = (a P[r][c] + b P[r][c + 1]) + a P[r][c + 2]
//   dx[r][c]     = (a diff[r][c] + b diff[r + 1][c]) + a diff[r + 2][c]
//   dy[r][c]     = smooth[r + 2][c] - smooth[r][c]
// in single precision, products first (the derivative at P[r + 1][c + 1]).
// The scratch blocks hold rows x (cols - 2) floats each, rows packed. The
// 16s form converts the values to float first (all of the above is then
// exact) and stores in the caller's rounding mode.
void windowDerivatives_16s_C1R(const int16_t* pSrc, int64_t srcStep, int64_t rows, int64_t cols, int16_t* pDx,
                               int64_t dxStep, int16_t* pDy, int64_t dyStep, float* pScratchDiff,
                               float* pScratchSmooth);
void windowDerivatives_32f_C1R(const float* pSrc, int64_t srcStep, int64_t rows, int64_t cols, float* pDx,
                               int64_t dxStep, float* pDy, int64_t dyStep, float* pScratchDiff,
                               float* pScratchSmooth);

// ---------------------------------------------------------------------------
// Sums of one iteration over a rectangle of inner pixels
// ---------------------------------------------------------------------------

// With I, J the first and second window, Ix, Iy the derivatives and
// D = I - J: gxx = sum Ix^2, gxy = sum Ix Iy, gyy = sum Iy^2 (only when
// `gradient` is set), bx = sum D Ix, by = sum D Iy. All four pointers address
// the rectangle's first pixel, with one step (bytes).
// - 16s: each row summed exactly (64-bit integer values), the row sums added
//   to double totals in row order. Exact for window values in 0 ... 32640
//   and derivatives within +-16384, the ranges of the 8u tracker.
// - 32f: D in single precision; D, Ix, Iy converted to double, multiplied and
//   summed in two double lanes, even columns (from the rectangle's first) in
//   lane 0 and odd ones in lane 1, each lane in row-major order; lane 0 plus
//   lane 1 after the last row.
struct LkSums {
    double gxx, gxy, gyy, bx, by;
};
void lkSums_16s(const int16_t* pI, const int16_t* pJ, const int16_t* pIx, const int16_t* pIy, int64_t step,
                int64_t cols, int64_t rows, bool gradient, LkSums& sums);
void lkSums_32f(const float* pI, const float* pJ, const float* pIx, const float* pIy, int64_t step, int64_t cols,
                int64_t rows, bool gradient, LkSums& sums);

// sum (I - J)^2 over a rectangle, summed as above (16s: D exact).
double lkSquaredDifference_16s(const int16_t* pI, const int16_t* pJ, int64_t step, int64_t cols, int64_t rows);
double lkSquaredDifference_32f(const float* pI, const float* pJ, int64_t step, int64_t cols, int64_t rows);

// ---------------------------------------------------------------------------
// The one-level step
// ---------------------------------------------------------------------------

enum LevelStepOutcome : int32_t {
    LevelStepDone = 0,               // converged, oscillating or out of iterations: estimate and error
    LevelStepLeftImage = 1,          // the rectangle became empty: the estimate at which it was cut
    LevelStepLost = 2,               // a singular system or a failed second window
    LevelStepFirstWindowFailed = 3,  // the first window could not be cut
};

struct LevelStepInput {
    const void* first;   // the level of the first image
    int64_t firstStep;
    const void* second;  // the same level of the second image
    int64_t secondStep;
    ImageSize size;       // of both
    const void* levelDx;  // whole-level derivatives (null: from the window)
    const void* levelDy;
    int64_t levelStep;
    int32_t windowSize;
    int32_t maxIter;     // at least 1
    float threshold2;    // the threshold squared, in single precision
};

struct LevelStepResult {
    LevelStepOutcome outcome;
    PointF estimate;
    float error;
};

// Refines estimate q of point p (both in the level's pixels) at one level.
LevelStepResult lkLevelStep_8u(const LevelStepInput& in, const OpticalFlowWork& work, PointF p, PointF q);
LevelStepResult lkLevelStep_16u(const LevelStepInput& in, const OpticalFlowWork& work, PointF p, PointF q);
LevelStepResult lkLevelStep_32f(const LevelStepInput& in, const OpticalFlowWork& work, PointF p, PointF q);

}  // namespace kbr
