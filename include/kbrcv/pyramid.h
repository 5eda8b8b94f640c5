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


/* ------------------------------------------------------------------------ */
/* Down-sampling layer                                                      */
/* ------------------------------------------------------------------------ */


/* ------------------------------------------------------------------------ */
/* Up-sampling layer                                                        */
/* ------------------------------------------------------------------------ */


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


/* ------------------------------------------------------------------------ */
/* Undistortion and line sampling                                           */
/* ------------------------------------------------------------------------ */


#endif /* KBRCV_PYRAMID_H */
