/*
 * kbrcv distance transforms and inpainting.
 *
 * Included by kbrcv.h; compiles as C99 and as C++.
 */
#ifndef KBRCV_DISTANCE_H
#define KBRCV_DISTANCE_H

#include "kbrcv/types.h"

/* ------------------------------------------------------------------------ */
/* Chamfer distance transforms                                              */
/* ------------------------------------------------------------------------ */

/* The standard chamfer weights of a 3x3 or 5x5 mask for NormInf, NormL1 or
 * NormL2, in the order the transforms read them: orthogonal step, diagonal
 * step and (5x5) knight step. Float weights: 1, 1 | 1, 2 | 0.955, 1.3693 (3x3)
 * and 1, 1, 2 | 1, 2, 3 | 1, 1.4, 2.1969 (5x5); integer weights the same
 * except L2: 2, 3 (3x3) and 5, 7, 11 (5x5). A 3x3 request writes two
 * elements. Statuses: StatusNullPointer (pMetrics), StatusBadSize (kerSize
 * not 3 or 5), StatusBadArgument (norm other than 0, 1, 2); nothing is
 * written on failure. The combined code is 10 x side + norm (30, 31, 32, 50,
 * 51, 52), split by C division toward zero; its norm is tested first
 * (StatusBadArgument, even with a null pointer), then the _32f checks. */
typedef int ChamferMaskCode;
KBR_EXTERN_C StatusCode KBR_CALL kbriGetDistanceTransformMask(ChamferMaskCode maskType, float* pMetrics);
KBR_EXTERN_C StatusCode KBR_CALL kbriGetDistanceTransformMask_32f(int kerSize, NormCode norm, float* pMetrics);
KBR_EXTERN_C StatusCode KBR_CALL kbriGetDistanceTransformMask_32s(int kerSize, NormCode norm, int32_t* pMetrics);

/* Chamfer distance transforms of an 8-bit image: every pixel gets the cost of
 * the cheapest chain of mask steps to a pixel whose source is 0, as found by
 * a forward and a backward raster pass, with the orthogonal weight a, the
 * diagonal weight b and (5x5) the knight weight c of pMetrics; zero pixels
 * get 0, and a pixel that no zero reaches below the cap gets the cap (255,
 * 65535, FLT_MAX). Integer weights may be any positive int32: sums never
 * wrap. What the passes compute, beyond a plain chamfer scan:
 * - 3x3: diagonal steps only when b < 2a; with a > b and both sides at least
 *   2, the last row also takes two diagonal steps through the row above.
 * - 5x5: b becomes b1 = min(b, 2a). When c >= a + b1 the call is the 3x3
 *   transform with the caller's a and b. Unless b1 > a, c > 2a and 2c > 3 b1,
 *   the derived weights min(a, 3c), min(b1, 2c) and their sums are used, b1
 *   only for diagonal steps out of the image's corners, and the last four
 *   rows are relaxed until they settle. Images narrower or lower than 4
 *   pixels are relaxed over the whole 5x5 square (steps of two cost 2a, 2b1).
 * - Float: one single-precision addition per step in the caller's rounding
 *   mode; the forward pass adds precomputed multiples of a to the pixel
 *   before each group of four (from the fifth pixel of a row on; the groups
 *   may end on the last pixel in the 3x3 transform with orthogonal steps
 *   only, and stop before the last pixel, 5x5 the last two, otherwise), and
 *   the last 3x3 row also takes the pixel two to the left plus twice the skip
 *   threshold (b when a > b, else a), so results can differ in the last bit
 *   from pixel-by-pixel sums. The 5x5 weight tests (fallback, irregular
 *   path) allow a relative 1e-7 for rounding. Results for weights of 2^103
 *   or more are not defined.
 * Statuses in order: StatusNullPointer (source, destination, metrics),
 * StatusBadSize (width, then height, not positive), StatusBadStep (source
 * step below the width, destination step below width x element size),
 * StatusMisalignedStep (16u, 32f: destination step not a multiple of the
 * element size), StatusBadDistanceMetric (a weight not above 0, NaN
 * included). Nothing is written on failure. The C1IR forms are the C1R forms
 * with one image as source and destination; other overlaps are not
 * supported. */
KBR_EXTERN_C StatusCode KBR_CALL kbriDistanceTransform_3x3_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDst,
    int dstStep, ImageSize roiSize, const int32_t* pMetrics);
KBR_EXTERN_C StatusCode KBR_CALL kbriDistanceTransform_3x3_8u_C1IR(uint8_t* pSrcDst, int srcDstStep,
    ImageSize roiSize, const int32_t* pMetrics);
KBR_EXTERN_C StatusCode KBR_CALL kbriDistanceTransform_5x5_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDst,
    int dstStep, ImageSize roiSize, const int32_t* pMetrics);
KBR_EXTERN_C StatusCode KBR_CALL kbriDistanceTransform_5x5_8u_C1IR(uint8_t* pSrcDst, int srcDstStep,
    ImageSize roiSize, const int32_t* pMetrics);
KBR_EXTERN_C StatusCode KBR_CALL kbriDistanceTransform_3x3_8u16u_C1R(const uint8_t* pSrc, int srcStep,
    uint16_t* pDst, int dstStep, ImageSize roiSize, const int32_t* pMetrics);
KBR_EXTERN_C StatusCode KBR_CALL kbriDistanceTransform_5x5_8u16u_C1R(const uint8_t* pSrc, int srcStep,
    uint16_t* pDst, int dstStep, ImageSize roiSize, const int32_t* pMetrics);
KBR_EXTERN_C StatusCode KBR_CALL kbriDistanceTransform_3x3_8u32f_C1R(const uint8_t* pSrc, int srcStep, float* pDst,
    int dstStep, ImageSize roiSize, const float* pMetrics);
KBR_EXTERN_C StatusCode KBR_CALL kbriDistanceTransform_5x5_8u32f_C1R(const uint8_t* pSrc, int srcStep, float* pDst,
    int dstStep, ImageSize roiSize, const float* pMetrics);

/* ------------------------------------------------------------------------ */
/* Fast marching                                                            */
/* ------------------------------------------------------------------------ */

/* A float distance map of an 8-bit mask by fast marching: the eikonal
 * equation |grad D| = 1 solved with first-order upwind differences on the
 * pixel grid (diagonals near sqrt 2 steps, not exact Euclidean distances).
 * Pixels whose source is 0 are the front. Radius 0: nonzero pixels get their
 * distance to the zero pixels, zero pixels 0. Radius above 0: zero pixels
 * within radius (+ 1e-5) of the edge of the zero region get minus their
 * distance from it, the edge pixels themselves -1e-10, deeper ones 0. A mask
 * without any zero pixel gives distances grown from 999999.0 at (0, 0), with
 * StatusOk. The work buffer holds the size the query reports, at any byte
 * address with the same results (its first 32 bytes may go unused); it is
 * scratch, rewritten by every call, holds no address between calls and may
 * be moved or reused freely.
 * GetBufferSize statuses: StatusNullPointer, StatusBadSize (width, then
 * height, not positive), StatusSizeTooLarge (above INT32_MAX); nothing is
 * written on failure.
 * Transform statuses in order: StatusNullPointer (source, destination,
 * buffer), StatusBadSize (width, then height), StatusBadStep (source step
 * below the width, destination step below 4 x width), StatusMisalignedStep
 * (destination step not a multiple of 4), StatusBadArgument (radius below 0
 * or NaN), StatusSizeTooLarge (a ROI whose buffer size the query refuses).
 * Nothing is written on failure. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFastMarchingGetBufferSize_8u32f_C1R(ImageSize roiSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFastMarching_8u32f_C1R(const uint8_t* pSrc, int srcStep, float* pDst,
    int dstStep, ImageSize roiSize, float radius, uint8_t* pBuffer);


/* ------------------------------------------------------------------------ */
/* Exact Euclidean distance transform                                       */
/* ------------------------------------------------------------------------ */

/* The exact Euclidean distance transform of an 8-bit image: every pixel gets
 * sqrt(min dx^2 + dy^2) over the pixels whose source is 0 (0 at those), as a
 * float; the squares are rounded once to single precision (exact up to 4096).
 * The root is the library's fast square root, one Newton step on the
 * processor's reciprocal-square-root estimate: not correctly rounded (within
 * a relative 2^-21 of the exact root in the default rounding mode, 2^-20 in
 * the others), its last bits may depend on the processor and on the
 * destination row's 16-byte alignment. An image without any zero pixel
 * gives that root of FLT_MAX everywhere: 1.8446742e19 up to its last bits,
 * which depend on the processor (the squares and the envelope follow the
 * caller's rounding mode: rounding upward, FLT_MAX plus a square becomes
 * infinity). The work buffer holds 52 x max(align4(w),
 * align4(h)) + 84 bytes, at any byte address with the same results (its
 * tables start at its first 16-byte boundary); it is scratch, holds no
 * address between calls and may be moved or reused freely.
 * GetBufferSize statuses: StatusNullPointer, StatusBadSize (width, then
 * height, not positive), StatusSizeTooLarge (above INT32_MAX); nothing is
 * written on failure.
 * Transform statuses in order: StatusNullPointer (source, destination,
 * buffer), StatusBadSize (width, then height), StatusBadStep (source step
 * below the width, then destination step below 4 x width),
 * StatusMisalignedStep (destination step not a multiple of 4),
 * StatusSizeTooLarge (a ROI whose buffer size the query refuses). Nothing is
 * written on failure. */
KBR_EXTERN_C StatusCode KBR_CALL kbriTrueDistanceTransformGetBufferSize_8u32f_C1R(ImageSize roiSize,
    int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriTrueDistanceTransform_8u32f_C1R(const uint8_t* pSrc, int srcStep,
    float* pDst, int dstStep, ImageSize roiSize, uint8_t* pBuffer);


/* ------------------------------------------------------------------------ */
/* Inpainting                                                               */
/* ------------------------------------------------------------------------ */

/* Inpainting restores the pixels of an 8-bit image that a mask marks (the
 * hole) from the known pixels around them, in order of increasing distance.
 * The caller supplies a float distance image, positive exactly at the hole
 * pixels (the exact Euclidean distance transform of the mask meets it).
 *
 * kbriInpaintGetSize scans the mask and reports the plan-block and work-buffer
 * sizes for a radius (at least 1), a method and 1 or 3 channels: 192 and 0 for
 * a mask without hole pixels. Statuses in order: StatusNullPointer (pMask),
 * StatusBadStep (mask step below the width, tested before the sizes),
 * StatusBadSize (width or height not positive), StatusNullPointer (either size
 * pointer), StatusBadArgument (radius below 1 or NaN, then a method other than
 * 0 or 1), StatusBadNumChannels, StatusSizeTooLarge (a size above 2^31 - 1 or a
 * work box, the hole's bounding box grown by trunc(radius) + 1 and clipped, of
 * more than 2^28 pixels), or the status of the morphology size query.
 *
 * kbriInpaintInit_8u_C1R / _C3R build the plan in pPlanBlock (the reported
 * size, at any byte address, with the same results at every address; the
 * plan's own arrays start at the first 64-byte boundary past its header and
 * specs, which the reported size allows for) and store its address in
 * *ppPlan. The plan holds addresses inside its block: it serves only there,
 * unchanged; a fill refuses a plan copied or moved elsewhere (StatusBadSpec),
 * except the plan of a mask without hole pixels, which holds none. Statuses in order: StatusNullPointer (pMask), StatusBadSize,
 * StatusBadStep (mask step below the width), StatusNullPointer (pDist, then
 * ppPlan), StatusBadStep (distance step below 4 x width),
 * StatusMisalignedStep (distance step not a multiple of 4), StatusNullPointer
 * (pPlanBlock); without hole pixels StatusBadArgument (radius, method) or the
 * empty plan with StatusOk, pBuffer then may be null; else StatusNullPointer
 * (pBuffer), StatusBadArgument (radius, then method), StatusSizeTooLarge as
 * above. Where fewer work-box pixels than hole pixels have a positive
 * distance, only those are filled; a positive distance outside the hole puts
 * that pixel in the order instead of a later hole pixel.
 *
 * kbriInpaint_8u_C1R / _C3R copy the source into the destination (they may be
 * one image) and fill the plan's hole pixels in its order; each filled pixel
 * counts as known for the following ones. Method 0 (cubic weight) weighs the
 * known neighbours within the radius by their alignment with the distance
 * gradient, their distance cubed and their difference in distance, and adds a
 * first-order correction of at most about 1.4 levels; method 1 (quintic
 * weight) weighs them by how far they lie along the neighbour's isophote and
 * 1/((d^4 + 1) d). Pixels within trunc(radius) of the work-box edge use the
 * offsets within trunc(radius) only. Where the weights sum below 1e-4 the
 * known four-neighbours' mean decides. A plan serves one fill at a time; fills
 * with one plan are independent. Statuses in order: StatusNullPointer (pSrc,
 * pDst, pPlan), StatusBadSize (a side not positive, then a size other than the
 * plan's), StatusBadNumChannels (a plan of the other channel count),
 * StatusBadStep (a step below width x channels), StatusNullPointer (pBuffer,
 * only when the plan has hole pixels), StatusBadSpec (a plan not in the block
 * its Init built it in, or whose header no longer matches its layout; checked
 * before the plan's morphology specs or arrays are used). Nothing is written
 * on failure. */
typedef int InpaintMethod;
enum {
    InpaintMethodCubicWeight = 0,
    InpaintMethodQuinticWeight = 1
};
typedef struct InpaintPlan InpaintPlan;
KBR_EXTERN_C StatusCode KBR_CALL kbriInpaintGetSize(const uint8_t* pMask, int maskStep, ImageSize roiSize,
    float radius, InpaintMethod method, int channels, int* pPlanSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriInpaintInit_8u_C1R(InpaintPlan** ppPlan, const float* pDist, int distStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, float radius, InpaintMethod method, uint8_t* pPlanBlock,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriInpaintInit_8u_C3R(InpaintPlan** ppPlan, const float* pDist, int distStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, float radius, InpaintMethod method, uint8_t* pPlanBlock,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriInpaint_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
    ImageSize roiSize, InpaintPlan* pPlan, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriInpaint_8u_C3R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
    ImageSize roiSize, InpaintPlan* pPlan, uint8_t* pBuffer);

#endif /* KBRCV_DISTANCE_H */
