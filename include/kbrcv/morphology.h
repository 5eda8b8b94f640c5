/*
 * kbrcv morphology.
 *
 * Included by kbrcv.h; compiles as C99 and as C++.
 */
#ifndef KBRCV_MORPHOLOGY_H
#define KBRCV_MORPHOLOGY_H

#include "kbrcv.h"

/* ------------------------------------------------------------------------ */
/* Grey-scale (non-flat) dilation and erosion                               */
/* ------------------------------------------------------------------------ */
/*
 * A rectangular structuring element with a value in every cell: the output
 * pixel (x, y) is the maximum (dilation) or minimum (erosion) of
 * src(x + c - anchor.x, y + r - anchor.y) + mask[r][c] over every cell, the
 * mask taken as given (not reflected), together with a start value: 0 and 255
 * for 8u (the result clamped to 0..255), -FLT_MAX and FLT_MAX for 32f (the
 * single-precision sums unchanged). Coordinates outside the ROI are clamped
 * into it (a replicated border); nothing around the ROI is read. For 32f a
 * sum replaces the running value unless the running value is strictly
 * greater (dilation) or smaller (erosion), cells in row-major order after the
 * start value, so a NaN sum is taken and a later number replaces it.
 *
 * The spec holds the mask values (int32 for the 8u functions, float for 32f;
 * one size and one Init function serve both types under two names each) and
 * the largest ROI that it serves. It points into itself: it serves only at
 * the address where Init built it (any alignment); a spec moved elsewhere is
 * refused with StatusBadSpec. Source and destination must not overlap; the
 * same image is refused with StatusInPlaceNotSupported.
 */
typedef struct MorphGraySpec MorphGraySpec;

/* Spec size for a mask of maskSize cells (the values are not read, but pMask
 * must not be null); StatusSizeTooLarge when it exceeds INT_MAX. */
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphGrayGetSize_8u_C1R(ImageSize roiSize, const void* pMask, ImageSize maskSize,
    int* pSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphGrayGetSize_32f_C1R(ImageSize roiSize, const void* pMask, ImageSize maskSize,
    int* pSize);
/* Lays out the spec: pMask holds maskSize.width x maskSize.height values, row
 * by row; anchor inside the mask. */
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphGrayInit_8u_C1R(MorphGraySpec* pSpec, ImageSize roiSize, const void* pMask,
    ImageSize maskSize, Point anchor);
KBR_EXTERN_C StatusCode KBR_CALL kbriMorphGrayInit_32f_C1R(MorphGraySpec* pSpec, ImageSize roiSize, const void* pMask,
    ImageSize maskSize, Point anchor);

/* borderType must be exactly BorderRepeatEdge; the ROI at most the spec's. */
KBR_EXTERN_C StatusCode KBR_CALL kbriGrayDilateBorder_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDst,
    int dstStep, ImageSize roiSize, BorderWord borderType, const MorphGraySpec* pSpec);
KBR_EXTERN_C StatusCode KBR_CALL kbriGrayErodeBorder_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDst,
    int dstStep, ImageSize roiSize, BorderWord borderType, const MorphGraySpec* pSpec);
KBR_EXTERN_C StatusCode KBR_CALL kbriGrayDilateBorder_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const MorphGraySpec* pSpec);
KBR_EXTERN_C StatusCode KBR_CALL kbriGrayErodeBorder_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, BorderWord borderType, const MorphGraySpec* pSpec);

#endif /* KBRCV_MORPHOLOGY_H */
