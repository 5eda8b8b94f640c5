/*
 * kbrcv pyramids, pyramid layers, optical flow and geometric correction.
 *
 * Included by kbrcv.h; compiles as C99 and as C++.
 */
#ifndef KBRCV_PYRAMID_H
#define KBRCV_PYRAMID_H

#include "kbrcv/types.h"

/* ------------------------------------------------------------------------ */
/* Pyramid geometry                                                         */
/* ------------------------------------------------------------------------ */

/* A pyramid is a chain of levels, each the previous one reduced by a rate
 * with 1 < rate <= 10 (10 accepted, 1 and NaN refused: StatusBadArgument).
 * One rule ties the levels: along each dimension, level n >= 1 may grow into
 * the up range [lower, upper] with lower = 1 for n = 1, otherwise
 * max(trunc((n - 1) * rate) + 1, n + 1), and upper = max(trunc(n * rate),
 * n + 1), the products in single precision (the caller's rounding mode)
 * truncated toward zero. The down size of n is the one length whose up range
 * holds n; consecutive up ranges tile the lengths, so it always exists. Level
 * sizes are checked height before width. */

/* The smallest and the largest size of the next larger level. Statuses in
 * check order: StatusNullPointer, StatusBadSize (height, then width, not
 * positive), StatusBadArgument (rate), StatusSizeTooLarge (a bound above
 * 2^31 - 1; nothing written). */
KBR_EXTERN_C StatusCode KBR_CALL kbriGetPyramidUpROI(ImageSize srcRoi, ImageSize* pDstRoiMin, ImageSize* pDstRoiMax,
    float rate);
/* The size of the next smaller level. Statuses: StatusNullPointer,
 * StatusBadSize, StatusBadArgument (rate). */
KBR_EXTERN_C StatusCode KBR_CALL kbriGetPyramidDownROI(ImageSize srcRoi, ImageSize* pDstRoi, float rate);

/* The record kbriPyramidInit lays out at the first byte of the caller's block
 * (any address; Init writes its fields, not the 4 bytes of tail padding
 * behind lastLevel): arrays for levels 0 to lastLevel follow it in the block,
 * from the first 8-byte boundary at or after its 48 bytes. The caller stores
 * each level's image and row step; levelScales[i] is 1 / rate multiplied in
 * i times in double precision (a running product). The library reads a
 * descriptor through its pointers as they stand, never from its own address:
 * a copy of the record serves as long as the arrays it points to do. */
typedef struct PyramidDescriptor {
    void** levelImages;     /* entries 0..lastLevel null after Init */
    ImageSize* levelSizes;  /* entry i: size of level i (level 0 is the region) */
    double* levelScales;    /* entry i: rate^-i as a running product */
    int32_t* levelSteps;    /* entries 0..lastLevel 0 after Init */
    void* layerState;       /* null; nothing in the library reads it */
    int32_t lastLevel;      /* min(requested level, down steps of the region to 1x1) */
} PyramidDescriptor;

#if defined(__cplusplus)
static_assert(offsetof(PyramidDescriptor, levelSizes) == 8 && offsetof(PyramidDescriptor, levelScales) == 16 &&
                  offsetof(PyramidDescriptor, levelSteps) == 24 && offsetof(PyramidDescriptor, layerState) == 32 &&
                  offsetof(PyramidDescriptor, lastLevel) == 40 && sizeof(PyramidDescriptor) == 48,
              "PyramidDescriptor layout");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(offsetof(PyramidDescriptor, lastLevel) == 40 && sizeof(PyramidDescriptor) == 48,
               "PyramidDescriptor layout");
#else
typedef char kbrcv_pyramid_descriptor_layout_check_[(offsetof(PyramidDescriptor, levelSizes) == 8 &&
                                                     offsetof(PyramidDescriptor, levelSteps) == 24 &&
                                                     offsetof(PyramidDescriptor, lastLevel) == 40 &&
                                                     sizeof(PyramidDescriptor) == 48)
                                                        ? 1
                                                        : -1];
#endif

/* Sizes for kbriPyramidInit: the descriptor block, 52 L + 152 bytes with
 * L = min(level, down steps of roi to 1x1), and its work buffer,
 * 8 max(width, height) bytes. Statuses in check order: StatusNullPointer
 * (pPyrSize, then pBufSize), StatusBadSize, StatusBadArgument (level not
 * positive, then rate), StatusSizeTooLarge (a size above 2^31 - 1; nothing
 * written). */
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidGetSize(int* pPyrSize, int* pBufSize, int level, ImageSize roi,
    float rate);
/* Lays out the descriptor of levels 0..L at the start of pPyrBuf and returns
 * it through ppPyr. The work buffer receives the whole chain of level sizes
 * down to 1x1, whatever the level. Statuses in check order: StatusNullPointer
 * (ppPyr, pPyrBuf, pBuffer), StatusBadSize, StatusBadArgument (rate, then
 * level not positive), StatusSizeTooLarge (where kbriPyramidGetSize reports
 * it; nothing written). */
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidInit(PyramidDescriptor** ppPyr, int level, ImageSize roi, float rate,
    uint8_t* pPyrBuf, uint8_t* pBuffer);


/* ------------------------------------------------------------------------ */
/* Down-sampling layer                                                      */
/* ------------------------------------------------------------------------ */

/* The next smaller pyramid level: the source ROI smoothed with the state's
 * symmetric kernel (the image mirrored about its edge pixels), then reduced
 * to the destination. When the destination is exactly ((w + 1) / 2) x
 * ((h + 1) / 2) and the rate lies in [1.99998, 2.00002], every second row and
 * column is kept; otherwise the smoothed image is linearly interpolated at
 * x = j * rate (single precision), rows first, then columns, the last sample
 * of a row or column copying its pixel when it falls on the last one.
 * Integer forms keep the smoothed image as 8 times the value (16u in int32,
 * 8u in int16, saturated), interpolate as trunc(b f + 0.5 + a (1 - f)) and
 * return clamp((v + 4) >> 3). Where the kernel is not smaller than both
 * sides of the source (the small path) each product is shifted (16u by 10,
 * 8u by 8) and only one-channel forms round the smoothed value, so three
 * channels can come out one step of 1/8 lower. The regular integer kernels
 * round their column sums in the caller's rounding mode, except the last
 * (C w) mod 8 elements of each row, which round halves up; the 8u one-channel
 * 5-tap path at rate 2 smooths and decimates in one pass. Floats are in
 * single precision in the caller's rounding mode.
 *
 * The state lives in the caller's block (any address) of the size the size
 * query reports. A state for an ROI larger than its kernel in both directions
 * holds the chain of level sizes down to 1x1 and serves every level of it; a
 * state for a smaller ROI serves any source up to that ROI. One state serves
 * one call at a time (the layer rewrites its buffers). It holds addresses
 * inside its block and serves only there: a state moved or copied out of the
 * block its Init built it in, or one built by another form's Init, is
 * refused with StatusBadSpec before anything is written. */
typedef struct PyramidLayerDownState PyramidLayerDownState;

/* Sizes of the state block and of Init's work buffer (0 when the kernel is
 * not smaller than both sides: Init then takes none). The state size covers
 * every level of the chain, the small path of its smallest levels included.
 * Statuses in check order: StatusNullPointer (pStateSize, then pBufSize),
 * StatusBadSize (height, then width), StatusBadArgument (rate, then kernel
 * size below 3 or even), StatusSizeTooLarge (above 2^31 - 1; nothing
 * written). */
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerDownGetSize_8u_C1R(ImageSize roi, float rate, int kernelSize,
    int* pStateSize, int* pBufSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerDownGetSize_8u_C3R(ImageSize roi, float rate, int kernelSize,
    int* pStateSize, int* pBufSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerDownGetSize_16u_C1R(ImageSize roi, float rate, int kernelSize,
    int* pStateSize, int* pBufSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerDownGetSize_16u_C3R(ImageSize roi, float rate, int kernelSize,
    int* pStateSize, int* pBufSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerDownGetSize_32f_C1R(ImageSize roi, float rate, int kernelSize,
    int* pStateSize, int* pBufSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerDownGetSize_32f_C3R(ImageSize roi, float rate, int kernelSize,
    int* pStateSize, int* pBufSize);

/* Builds the state in pStateBuf and returns it through ppState. The kernel's
 * left half and centre are mirrored; with S the mirrored kernel's sum,
 * integer taps become (x * 16384 / S) >> 1 (8u, Q13) or >> 2 (16u, Q12), the
 * division truncating, float taps x / S (S summed from the centre, adding
 * the doubled taps from the outermost inward); a zero sum keeps the taps.
 * mode must be 2 (linear). Statuses in check order: StatusBadArgument
 * (mode), StatusNullPointer (ppState, pKernel, pStateBuf, then pBuffer when
 * the kernel is smaller than both sides), StatusBadSize, StatusBadArgument
 * (rate, kernel size), StatusSizeTooLarge, StatusBadArgument (an integer tap
 * outside int16), StatusAsymmetricKernelWarning (the state is complete). */
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerDownInit_8u_C1R(PyramidLayerDownState** ppState, ImageSize roi,
    float rate, const int16_t* pKernel, int kernelSize, int mode, uint8_t* pStateBuf, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerDownInit_8u_C3R(PyramidLayerDownState** ppState, ImageSize roi,
    float rate, const int16_t* pKernel, int kernelSize, int mode, uint8_t* pStateBuf, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerDownInit_16u_C1R(PyramidLayerDownState** ppState, ImageSize roi,
    float rate, const int16_t* pKernel, int kernelSize, int mode, uint8_t* pStateBuf, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerDownInit_16u_C3R(PyramidLayerDownState** ppState, ImageSize roi,
    float rate, const int16_t* pKernel, int kernelSize, int mode, uint8_t* pStateBuf, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerDownInit_32f_C1R(PyramidLayerDownState** ppState, ImageSize roi,
    float rate, const float* pKernel, int kernelSize, int mode, uint8_t* pStateBuf, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerDownInit_32f_C3R(PyramidLayerDownState** ppState, ImageSize roi,
    float rate, const float* pKernel, int kernelSize, int mode, uint8_t* pStateBuf, uint8_t* pBuffer);

/* The next level into a destination of exactly the next level's size: the
 * next entry of the state's chain when the source is one of its levels,
 * otherwise the down size for the state's rate. Statuses in check order:
 * StatusNullPointer, StatusBadSize (source height, then width), StatusBadStep
 * (source, then destination step below C * width elements), 16u and 32f:
 * StatusMisalignedStep (a step not a multiple of the element), then
 * StatusBadArgument (the state's rate), StatusBadSpec (a state this form's
 * Init did not build in this block: moved, copied, of another pixel type or
 * channel count, or no state at all), StatusBadSize (destination size),
 * StatusBadArgument (an unfinished state), StatusBadSize (a source the
 * state's block does not serve: not a level of its chain, or larger than
 * its ROI). */
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerDown_8u_C1R(const uint8_t* pSrc, int srcStep, ImageSize srcRoi,
    uint8_t* pDst, int dstStep, ImageSize dstRoi, PyramidLayerDownState* pState);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerDown_8u_C3R(const uint8_t* pSrc, int srcStep, ImageSize srcRoi,
    uint8_t* pDst, int dstStep, ImageSize dstRoi, PyramidLayerDownState* pState);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerDown_16u_C1R(const uint16_t* pSrc, int srcStep, ImageSize srcRoi,
    uint16_t* pDst, int dstStep, ImageSize dstRoi, PyramidLayerDownState* pState);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerDown_16u_C3R(const uint16_t* pSrc, int srcStep, ImageSize srcRoi,
    uint16_t* pDst, int dstStep, ImageSize dstRoi, PyramidLayerDownState* pState);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerDown_32f_C1R(const float* pSrc, int srcStep, ImageSize srcRoi,
    float* pDst, int dstStep, ImageSize dstRoi, PyramidLayerDownState* pState);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerDown_32f_C3R(const float* pSrc, int srcStep, ImageSize srcRoi,
    float* pDst, int dstStep, ImageSize dstRoi, PyramidLayerDownState* pState);


/* ------------------------------------------------------------------------ */
/* Up-sampling layer                                                        */
/* ------------------------------------------------------------------------ */

/* The next larger pyramid level by interpolating smoothing: source pixel s
 * lands at s * rate on the destination grid, the state's kernel (read as the
 * piecewise-linear function through its taps, one tap per destination pixel)
 * is centred on it, and every destination pixel is the weighted sum of the
 * source pixels reaching it divided by the sum of their weights, rows first,
 * then columns, over a copy of the source mirrored about its edge pixels.
 * Destination pixels no source pixel reaches are 0. 8u rounds the row values
 * to 1/128 and the result to nearest (ties up); 16u truncates (a constant v
 * can come out v - 1); both saturate. Float work is in single precision in
 * the caller's rounding mode.
 *
 * The 8u and 32f one-channel layers double with the binomial kernel 1 4 6 4 1
 * directly when the state's rate is exactly 2 (8u: Init was given exactly
 * 1 4 6 4 1; 32f: the stored taps are exactly 1/16, 4/16, 6/16, 4/16, 1/16):
 * the same results in the interior, but the right column and the bottom row
 * repeat the edge instead of mirroring it (32f: only for sources of one row
 * or one column).
 *
 * The state lives in the caller's block (any address) of the size the size
 * query reports for the largest destination ROI it is to serve; one state
 * serves one call at a time (the layer rewrites its work area). It holds
 * addresses inside its block and serves only there: a state moved or copied
 * out of the block its Init built it in, or one built by another form's
 * Init, is refused with StatusBadSpec before anything is written. */
typedef struct PyramidLayerUpState PyramidLayerUpState;

/* Block size for destination ROIs up to roi. Statuses in check order:
 * StatusBadSize (height, then width), StatusBadArgument (rate, then kernel
 * size below 3 or even), StatusNullPointer, StatusSizeTooLarge (above
 * 2^31 - 1; nothing written). */
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerUpGetSize_8u_C1R(ImageSize roi, float rate, int kernelSize,
    int* pStateSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerUpGetSize_8u_C3R(ImageSize roi, float rate, int kernelSize,
    int* pStateSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerUpGetSize_16u_C1R(ImageSize roi, float rate, int kernelSize,
    int* pStateSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerUpGetSize_16u_C3R(ImageSize roi, float rate, int kernelSize,
    int* pStateSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerUpGetSize_32f_C1R(ImageSize roi, float rate, int kernelSize,
    int* pStateSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerUpGetSize_32f_C3R(ImageSize roi, float rate, int kernelSize,
    int* pStateSize);

/* Builds the state in pStateBuf and returns it through ppState. The kernel's
 * left half and centre are mirrored; integer kernels become Q13 taps
 * trunc(16384 x / S + 0.5) halved toward minus infinity, S the mirrored
 * kernel's sum; float kernels are divided by that sum (a zero sum keeps the
 * taps as given). mode must be 2 (linear). Statuses in check order:
 * StatusBadSize, StatusBadArgument (rate, kernel size), StatusNullPointer
 * (ppState, pKernel, pStateBuf), StatusBadArgument (mode),
 * StatusSizeTooLarge, StatusBadArgument (an integer tap whose Q13 value
 * leaves int16, as a sharpening kernel with a centre of twice the sum or
 * more); StatusAsymmetricKernelWarning (+38) with a complete state when the
 * right half does not mirror the left one (float: by more than 2^-126). */
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerUpInit_8u_C1R(PyramidLayerUpState** ppState, ImageSize roi,
    float rate, const int16_t* pKernel, int kernelSize, int mode, uint8_t* pStateBuf);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerUpInit_8u_C3R(PyramidLayerUpState** ppState, ImageSize roi,
    float rate, const int16_t* pKernel, int kernelSize, int mode, uint8_t* pStateBuf);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerUpInit_16u_C1R(PyramidLayerUpState** ppState, ImageSize roi,
    float rate, const int16_t* pKernel, int kernelSize, int mode, uint8_t* pStateBuf);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerUpInit_16u_C3R(PyramidLayerUpState** ppState, ImageSize roi,
    float rate, const int16_t* pKernel, int kernelSize, int mode, uint8_t* pStateBuf);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerUpInit_32f_C1R(PyramidLayerUpState** ppState, ImageSize roi,
    float rate, const float* pKernel, int kernelSize, int mode, uint8_t* pStateBuf);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerUpInit_32f_C3R(PyramidLayerUpState** ppState, ImageSize roi,
    float rate, const float* pKernel, int kernelSize, int mode, uint8_t* pStateBuf);

/* The destination (dstRoi within the up range of srcRoi for the state's
 * rate, see kbriGetPyramidUpROI) from the source; the two must not overlap.
 * Statuses in check order: StatusNullPointer, StatusBadSize (source height,
 * then width), StatusBadStep (source, then destination step below a row),
 * StatusMisalignedStep (16u, 32f: a step not a multiple of the element),
 * StatusBadArgument (the state's rate), StatusBadSize (destination height,
 * then width, below the up range, then above it), StatusBadSpec (a state
 * this form's Init did not build in this block: moved, copied, of another
 * pixel type or channel count, or no state at all), StatusBadSize (a
 * destination larger than the state's ROI). */
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerUp_8u_C1R(const uint8_t* pSrc, int srcStep, ImageSize srcRoi,
    uint8_t* pDst, int dstStep, ImageSize dstRoi, PyramidLayerUpState* pState);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerUp_8u_C3R(const uint8_t* pSrc, int srcStep, ImageSize srcRoi,
    uint8_t* pDst, int dstStep, ImageSize dstRoi, PyramidLayerUpState* pState);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerUp_16u_C1R(const uint16_t* pSrc, int srcStep, ImageSize srcRoi,
    uint16_t* pDst, int dstStep, ImageSize dstRoi, PyramidLayerUpState* pState);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerUp_16u_C3R(const uint16_t* pSrc, int srcStep, ImageSize srcRoi,
    uint16_t* pDst, int dstStep, ImageSize dstRoi, PyramidLayerUpState* pState);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerUp_32f_C1R(const float* pSrc, int srcStep, ImageSize srcRoi,
    float* pDst, int dstStep, ImageSize dstRoi, PyramidLayerUpState* pState);
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidLayerUp_32f_C3R(const float* pSrc, int srcStep, ImageSize srcRoi,
    float* pDst, int dstStep, ImageSize dstRoi, PyramidLayerUpState* pState);


/* ------------------------------------------------------------------------ */
/* Sub-pixel copies                                                         */
/* ------------------------------------------------------------------------ */

/* Shifted copies: destination pixel (x, y) of the roiSize region is the
 * bilinear interpolation of source pixels (x, y), (x + 1, y), (x, y + 1) and
 * (x + 1, y + 1), weighted by the fractional parts fx, fy of dx, dy. Only the
 * fractions count: the integer parts are dropped, a negative offset's
 * fraction counts upward (-0.25 acts as 0.75), and an offset of magnitude
 * 2^31 or more (an infinity too) has fraction 0. The source area read is
 * (width + 1) x (height + 1) pixels from pSrc, whatever the fractions; the
 * caller provides it.
 * - Float destinations, and 16u: weights (1 - fx)(1 - fy), fx (1 - fy),
 *   (1 - fx) fy, fx fy in single precision. The 8u32f and 16u32f forms raise
 *   fx to at least 1e-6 and fy to at least 1e-9, the 32f form both to at
 *   least 1e-6 (a zero offset does not reproduce the source exactly); 16u
 *   limits the value to 65535 and rounds it in the caller's rounding mode.
 * - 8u and 8u16u: Q14 weights summing to 16384 (a zero offset reproduces the
 *   source); the sum is rounded by half the final shift, which is 14 for 8u
 *   and scaleFactor + 14 for 8u16u: for -13 <= scaleFactor <= 17 the value
 *   times 2^-scaleFactor rounded half up, within 16 bits from -8 on; the low
 *   16 bits are stored, and outside -13 ... 17 the 32-bit rounding term and
 *   the shift wrap. scaleFactor is not checked.
 * Statuses in check order: StatusNullPointer (pSrc, then pDst);
 * StatusBadSize (height, then width below 1); StatusBadStep (srcStep, then
 * dstStep below the row's bytes); StatusMisalignedStep (a 16u or 32f step not
 * a multiple of its element size); StatusOk. */
KBR_EXTERN_C StatusCode KBR_CALL kbriCopySubpix_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
    ImageSize roiSize, float dx, float dy);
KBR_EXTERN_C StatusCode KBR_CALL kbriCopySubpix_8u16u_C1R_Sfs(const uint8_t* pSrc, int srcStep, uint16_t* pDst,
    int dstStep, ImageSize roiSize, float dx, float dy, int scaleFactor);
KBR_EXTERN_C StatusCode KBR_CALL kbriCopySubpix_8u32f_C1R(const uint8_t* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, float dx, float dy);
KBR_EXTERN_C StatusCode KBR_CALL kbriCopySubpix_16u_C1R(const uint16_t* pSrc, int srcStep, uint16_t* pDst,
    int dstStep, ImageSize roiSize, float dx, float dy);
KBR_EXTERN_C StatusCode KBR_CALL kbriCopySubpix_16u32f_C1R(const uint16_t* pSrc, int srcStep, float* pDst,
    int dstStep, ImageSize roiSize, float dx, float dy);
KBR_EXTERN_C StatusCode KBR_CALL kbriCopySubpix_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, float dx, float dy);

/* Windows with edge replication: a dstRoiSize window of the srcRoiSize image
 * centred at point, window pixel (k, l) sampling the image at
 * (X0 + k, Y0 + l), X0 = point.x - (width - 1) / 2, Y0 likewise (single
 * precision), by bilinear interpolation of the image extended by repeating
 * its edge pixels. *pMin and *pMax receive the inclusive rectangle of window
 * pixels whose 2x2 neighbourhood lies inside the image (empty when max < min;
 * a window wholly left of the image gives min.x = width, max.x = width - 1,
 * wholly right min.x = 0, max.x = -1, likewise in y). Every window pixel is
 * written, wherever the centre lies. Outside the rectangle the edges are
 * interpolated in one direction: rows above and below from the horizontal
 * interpolation of source row 0 or the last row, columns left and right from
 * the vertical interpolation of the first column or the column after the
 * last interpolated pair; corners are edge pixels. The weights are those of
 * the shifted copies without lower bounds. 16u: the rows above and below
 * truncate toward zero, the rest limits to 0 ... 65535 and rounds in the
 * caller's rounding mode. Only pixels of the image are read.
 * Statuses in check order: StatusNullPointer (pSrc, pDst, pMin, pMax);
 * StatusBadSize (source height, width, then window height, width below 1);
 * StatusBadStep (srcStep, then dstStep below the row's bytes);
 * StatusMisalignedStep (a 16u or 32f step not a multiple of its element
 * size); StatusBadArgument (a NaN coordinate of point); StatusOk. Nothing,
 * neither the window nor the points, is written on an error. */
KBR_EXTERN_C StatusCode KBR_CALL kbriCopySubpixIntersect_8u_C1R(const uint8_t* pSrc, int srcStep,
    ImageSize srcRoiSize, uint8_t* pDst, int dstStep, ImageSize dstRoiSize, PointF point, Point* pMin, Point* pMax);
KBR_EXTERN_C StatusCode KBR_CALL kbriCopySubpixIntersect_8u16u_C1R_Sfs(const uint8_t* pSrc, int srcStep,
    ImageSize srcRoiSize, uint16_t* pDst, int dstStep, ImageSize dstRoiSize, PointF point, Point* pMin, Point* pMax,
    int scaleFactor);
KBR_EXTERN_C StatusCode KBR_CALL kbriCopySubpixIntersect_8u32f_C1R(const uint8_t* pSrc, int srcStep,
    ImageSize srcRoiSize, float* pDst, int dstStep, ImageSize dstRoiSize, PointF point, Point* pMin, Point* pMax);
KBR_EXTERN_C StatusCode KBR_CALL kbriCopySubpixIntersect_16u_C1R(const uint16_t* pSrc, int srcStep,
    ImageSize srcRoiSize, uint16_t* pDst, int dstStep, ImageSize dstRoiSize, PointF point, Point* pMin, Point* pMax);
KBR_EXTERN_C StatusCode KBR_CALL kbriCopySubpixIntersect_16u32f_C1R(const uint16_t* pSrc, int srcStep,
    ImageSize srcRoiSize, float* pDst, int dstStep, ImageSize dstRoiSize, PointF point, Point* pMin, Point* pMax);
KBR_EXTERN_C StatusCode KBR_CALL kbriCopySubpixIntersect_32f_C1R(const float* pSrc, int srcStep,
    ImageSize srcRoiSize, float* pDst, int dstStep, ImageSize dstRoiSize, PointF point, Point* pMin, Point* pMax);


/* ------------------------------------------------------------------------ */
/* Pyramidal Lucas-Kanade tracking                                          */
/* ------------------------------------------------------------------------ */

/* Tracks points from a first to a second image, both given as pyramids of
 * one-channel images (PyramidDescriptor; the second pyramid's levels have the
 * first's sizes). Each point starts at level maxLev with the caller's
 * estimate (pNext, level-0 pixels), is refined there by Lucas-Kanade
 * iterations over a winSize x winSize window and moves down level by level,
 * rescaled by the levels' scales, to level 0. The iteration at a level stops
 * when the step is shorter than threshold, when a step nearly undoes the
 * previous one (both components of their sum below 0.00034526698: the
 * estimate goes half the step back) or after maxIter steps; a determinant
 * of the gradient matrix below 2^-52 (or NaN) loses the point.
 *
 * Per point: pNext the final position; pStatus 0 when tracked through level
 * 0, k >= 1 when lost at level k - 1 (its second window left the image, the
 * system was singular, or a window could not be cut); pError the remaining
 * root-mean-square difference of the two windows at level 0 (grey levels),
 * 0 for a lost point. A point whose window left the image gets the estimate
 * at that moment (level-0 pixels); one lost otherwise keeps its next
 * position as it stood.
 *
 * Departures a caller may notice: the error is taken over the rectangle both
 * windows cover without its last row and column, and divided by that many
 * pixels. Levels smaller than the block's region (kbriOpticalFlowPyrLKInit)
 * in both dimensions are differentiated as a whole with 3x3 Scharr filters
 * (edges repeated) and sampled bilinearly (8u: Q15 weights without
 * correction of their sum); larger levels differentiate each first window
 * with the weights 3/32, 10/32, 3/32 across (8u: rounded to integers in the
 * caller's rounding mode). 8u windows hold grey levels times 128 (Q14
 * bilinear weights); 16u and 32f windows are floats, the 32f and 16u second
 * windows with a vertical fraction of at least 1e-6 and 1e-9. Sums are exact
 * per row for 8u; 16u and 32f sum products in double precision in two lanes
 * (even and odd columns of the rectangle, row by row), added at the end.
 *
 * The block (any address) holds the record kbriOpticalFlowPyrLKInit writes
 * and a work area every call rewrites: one block serves one call at a time.
 * The record holds the work area's address: a block moved or copied since
 * its Init, or one of another pixel type's Init, is refused with
 * StatusBadSpec. The pyramids are read through their descriptors' pointers
 * as they stand (see PyramidDescriptor).
 * Statuses of kbriOpticalFlowPyrLK in check order: StatusNullPointer
 * (pPyr1, pPyr2, pState, pPrev, pNext, pStatus, pError); StatusBadSize
 * (numPoints, then winSize not positive, then winSize unlike the block's);
 * StatusBadArgument (maxLev negative, maxIter not positive, threshold
 * negative; a NaN threshold passes); StatusBadArgument (maxLev above 126 or
 * above either pyramid's lastLevel); for levels 0 ... maxLev of both
 * pyramids: StatusNullPointer (a level image or a descriptor array null),
 * StatusBadSize (a size not positive, or a second size unlike the first),
 * StatusBadStep (a step below the row's bytes), StatusMisalignedStep (a step
 * not a multiple of the element); StatusBadSpec (a block initialised for
 * another pixel type, moved or copied since its Init, or no tracker block at
 * all); then StatusOk, whatever became of the points. Nothing is written
 * before StatusOk. */
typedef struct OpticalFlowPyrLKState OpticalFlowPyrLKState;

/* The block size for a window side, a region (levels smaller than it in both
 * dimensions are differentiated as a whole) and a pixel type (PixelType8u,
 * PixelType16u, PixelType32f); hint is ignored. With a = winSize + 3,
 * R = (width + 5)(height + 5) and b the Scharr work buffer of an R region:
 * 8u 40 a^2 + 4 R + 2 b + 130, 16u 48 a^2 + 12 R + 4 b + 124, 32f
 * 48 a^2 + 8 R + 4 b + 124 bytes. Statuses in check order: StatusBadSize
 * (winSize, then height, then width not positive), StatusBadPixelType,
 * StatusNullPointer, StatusSizeTooLarge (above 2^31 - 1; nothing written). */
KBR_EXTERN_C StatusCode KBR_CALL kbriOpticalFlowPyrLKGetSize(int winSize, ImageSize roi, PixelTypeCode dataType,
    int hint, int* pStateSize);

/* Writes the record at the start of pStateBuf (at least the size reported
 * for the same winSize, roi and the function's pixel type) and returns it
 * through ppState. Statuses in check order: StatusBadSize (winSize, height,
 * width not positive), StatusNullPointer (ppState, pStateBuf),
 * StatusSizeTooLarge (where the size query reports it). */
KBR_EXTERN_C StatusCode KBR_CALL kbriOpticalFlowPyrLKInit_8u_C1R(OpticalFlowPyrLKState** ppState, ImageSize roi,
    int winSize, int hint, uint8_t* pStateBuf);
KBR_EXTERN_C StatusCode KBR_CALL kbriOpticalFlowPyrLKInit_16u_C1R(OpticalFlowPyrLKState** ppState, ImageSize roi,
    int winSize, int hint, uint8_t* pStateBuf);
KBR_EXTERN_C StatusCode KBR_CALL kbriOpticalFlowPyrLKInit_32f_C1R(OpticalFlowPyrLKState** ppState, ImageSize roi,
    int winSize, int hint, uint8_t* pStateBuf);

KBR_EXTERN_C StatusCode KBR_CALL kbriOpticalFlowPyrLK_8u_C1R(const PyramidDescriptor* pPyr1,
    const PyramidDescriptor* pPyr2, const PointF* pPrev, PointF* pNext, int8_t* pStatus, float* pError,
    int numPoints, int winSize, int maxLev, int maxIter, float threshold, OpticalFlowPyrLKState* pState);
KBR_EXTERN_C StatusCode KBR_CALL kbriOpticalFlowPyrLK_16u_C1R(const PyramidDescriptor* pPyr1,
    const PyramidDescriptor* pPyr2, const PointF* pPrev, PointF* pNext, int8_t* pStatus, float* pError,
    int numPoints, int winSize, int maxLev, int maxIter, float threshold, OpticalFlowPyrLKState* pState);
KBR_EXTERN_C StatusCode KBR_CALL kbriOpticalFlowPyrLK_32f_C1R(const PyramidDescriptor* pPyr1,
    const PyramidDescriptor* pPyr2, const PointF* pPrev, PointF* pNext, int8_t* pStatus, float* pError,
    int numPoints, int winSize, int maxLev, int maxIter, float threshold, OpticalFlowPyrLKState* pState);


/* ------------------------------------------------------------------------ */
/* Undistortion and line sampling                                           */
/* ------------------------------------------------------------------------ */

/* The work-buffer size of radial undistortion (and enough for the camera
 * undistortion map) of a region roiSize.width wide: 24 W4 + 32 bytes, W4 the
 * width rounded up to a multiple of 4 (128 for widths 1 to 4, 224 for 5).
 * The buffer may start at any byte: the functions use it from its first
 * 32-byte boundary, which the 32 bytes cover, and it is scratch of one call,
 * holding nothing tied to its address, so any buffer of the size serves.
 * Statuses: StatusNullPointer; StatusBadSize (width, then height below 1);
 * StatusSizeTooLarge (a size above 2^31 - 1, nothing written); StatusOk. */
KBR_EXTERN_C StatusCode KBR_CALL kbriUndistortGetSize(ImageSize roiSize, int* pBufferSize);

/* Radial undistortion: destination pixel (x, y) of the roiSize region is the
 * source interpolated bilinearly at (sx, sy) = (cx, cy) + (dx, dy)(1 + k1 r^2
 * + k2 r^4), dx = x - cx, dy = y - cy, r^2 = (dx / fx)^2 + (dy / fy)^2, all
 * in region coordinates and single precision rounded toward zero (the
 * function switches the mode for its work; the caller's floating-point
 * control and status word, flags included, is the same on return). A pixel
 * is written only when 0 <= sx < width - 1 and 0 <= sy < height - 1; other
 * destination pixels (the last row and column always, and every pixel of a
 * region one pixel wide or high) keep their contents, so fill the
 * destination first where they matter. 8u and 16u values are the
 * interpolation plus 0.5, truncated. Three-channel forms take one position
 * per pixel for all channels. pBuffer is optional (kbriUndistortGetSize
 * bytes, any alignment); with it the column terms are computed once, in
 * another order of operations, so a position can differ in its last bit from
 * a call without it. Neither cx, cy, k1, k2 nor a NaN focal length is
 * refused (a NaN gives positions outside, and nothing is written).
 * Statuses in check order: StatusNullPointer (pSrc, then pDst);
 * StatusBadSize (width, then height below 1); StatusBadStep (srcStep, then
 * dstStep below width x channels x element size); StatusMisalignedStep (a
 * 16u or 32f step not a multiple of the element size); StatusBadArgument (fx,
 * then fy equal to 0, either sign); StatusSizeTooLarge (a buffer given for a
 * width whose buffer size exceeds 2^31 - 1); StatusOk. */
KBR_EXTERN_C StatusCode KBR_CALL kbriUndistortRadial_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDst,
    int dstStep, ImageSize roiSize, float fx, float fy, float cx, float cy, float k1, float k2, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriUndistortRadial_8u_C3R(const uint8_t* pSrc, int srcStep, uint8_t* pDst,
    int dstStep, ImageSize roiSize, float fx, float fy, float cx, float cy, float k1, float k2, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriUndistortRadial_16u_C1R(const uint16_t* pSrc, int srcStep, uint16_t* pDst,
    int dstStep, ImageSize roiSize, float fx, float fy, float cx, float cy, float k1, float k2, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriUndistortRadial_16u_C3R(const uint16_t* pSrc, int srcStep, uint16_t* pDst,
    int dstStep, ImageSize roiSize, float fx, float fy, float cx, float cy, float k1, float k2, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriUndistortRadial_32f_C1R(const float* pSrc, int srcStep, float* pDst,
    int dstStep, ImageSize roiSize, float fx, float fy, float cx, float cy, float k1, float k2, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriUndistortRadial_32f_C3R(const float* pSrc, int srcStep, float* pDst,
    int dstStep, ImageSize roiSize, float fx, float fy, float cx, float cy, float k1, float k2, uint8_t* pBuffer);

/* The camera undistortion maps for a remap: for pixel (j, i) of the roiSize
 * region, x' = (j - cx) / fx, y' = (i - cy) / fy, r^2 = x'^2 + y'^2,
 * t = k1 r^2 + k2 r^4 + 2 p1 y' + 2 p2 x', xMap = (j - cx) t + j + fx p2 r^2,
 * yMap = (i - cy) t + i + fy p1 r^2 (fx x_d + cx and fy y_d + cy of the
 * distorted point), single precision in the caller's rounding mode, with
 * multiplications by 1/fx, 1/fy (1/fx^2, 1/fy^2 where p1 = p2 = 0: the maps
 * may then differ in the last bits from the general formula). pBuffer is
 * optional (the size kbriUndistortGetSize reports for the width is enough,
 * any alignment) and gives the same maps. Large maps are written with
 * non-temporal stores. Statuses in check order: StatusNullPointer (pxMap,
 * then pyMap); StatusBadSize (width, then height below 1); StatusBadStep
 * (xStep, then yStep below 4 width); StatusMisalignedStep (a step not a
 * multiple of 4); StatusBadArgument (fx, then fy equal to 0, either sign; a
 * NaN passes and gives NaN maps); StatusOk. */
KBR_EXTERN_C StatusCode KBR_CALL kbriCreateMapCameraUndistort_32f_C1R(float* pxMap, int xStep, float* pyMap,
    int yStep, ImageSize roiSize, float fx, float fy, float cx, float cy, float k1, float k2, float p1, float p2,
    uint8_t* pBuffer);

/* Line sampling: the n + 1 pixels (n = max(|x2 - x1|, |y2 - y1|)) of the
 * digital line from pt1 to pt2, both included, copied in order into pDst
 * (three values per pixel for C3); the caller provides the room. The walk
 * takes one step along the major axis (x when |dx| > |dy|, else y) per pixel,
 * and one along the minor axis too where an error term that starts at n and
 * loses 2 m per pixel (m the minor length) turns negative, which then gains
 * 2 n; a point exactly halfway takes the pixel on pt1's side, so
 * pt2 to pt1 may give other pixels than pt1 to pt2: (0, 0) to (2, 1) gives
 * (0, 0), (1, 0), (2, 1); (2, 1) to (0, 0) gives (2, 1), (1, 1), (0, 0).
 * Statuses in check order: StatusNullPointer (pSrc, then pDst);
 * StatusBadSize (width, then height below 1); StatusBadStep (srcStep below
 * width x channels x element size); StatusMisalignedStep (a 16u or 32f step
 * not a multiple of the element size); StatusOutOfRange (an end point
 * outside the region); StatusOk. */
KBR_EXTERN_C StatusCode KBR_CALL kbriSampleLine_8u_C1R(const uint8_t* pSrc, int srcStep, ImageSize roiSize,
    uint8_t* pDst, Point pt1, Point pt2);
KBR_EXTERN_C StatusCode KBR_CALL kbriSampleLine_8u_C3R(const uint8_t* pSrc, int srcStep, ImageSize roiSize,
    uint8_t* pDst, Point pt1, Point pt2);
KBR_EXTERN_C StatusCode KBR_CALL kbriSampleLine_16u_C1R(const uint16_t* pSrc, int srcStep, ImageSize roiSize,
    uint16_t* pDst, Point pt1, Point pt2);
KBR_EXTERN_C StatusCode KBR_CALL kbriSampleLine_16u_C3R(const uint16_t* pSrc, int srcStep, ImageSize roiSize,
    uint16_t* pDst, Point pt1, Point pt2);
KBR_EXTERN_C StatusCode KBR_CALL kbriSampleLine_32f_C1R(const float* pSrc, int srcStep, ImageSize roiSize,
    float* pDst, Point pt1, Point pt2);
KBR_EXTERN_C StatusCode KBR_CALL kbriSampleLine_32f_C3R(const float* pSrc, int srcStep, ImageSize roiSize,
    float* pDst, Point pt1, Point pt2);


#endif /* KBRCV_PYRAMID_H */
