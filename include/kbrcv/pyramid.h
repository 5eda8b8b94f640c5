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
 * (any address): arrays for levels 0 to lastLevel follow it in the block. The
 * caller stores each level's image and row step; levelScales[i] is 1 / rate
 * multiplied in i times in double precision (a running product). */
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
 * addresses inside its block: a moved state is refused. */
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
 * then width, below the up range, then above it; then a destination larger
 * than the state's ROI), StatusBadArgument (a state of another pixel type or
 * channel count, or not built in this block). */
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


/* ------------------------------------------------------------------------ */
/* Pyramidal Lucas-Kanade tracking                                          */
/* ------------------------------------------------------------------------ */


/* ------------------------------------------------------------------------ */
/* Undistortion and line sampling                                           */
/* ------------------------------------------------------------------------ */


#endif /* KBRCV_PYRAMID_H */
