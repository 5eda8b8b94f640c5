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
 * level not positive). */
KBR_EXTERN_C StatusCode KBR_CALL kbriPyramidInit(PyramidDescriptor** ppPyr, int level, ImageSize roi, float rate,
    uint8_t* pPyrBuf, uint8_t* pBuffer);


/* ------------------------------------------------------------------------ */
/* Down-sampling layer                                                      */
/* ------------------------------------------------------------------------ */


/* ------------------------------------------------------------------------ */
/* Up-sampling layer                                                        */
/* ------------------------------------------------------------------------ */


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
