/*
 * kbrcv: Sobel kernel generation and the reduction of a three-channel
 * gradient to grey.
 *
 * Included by kbrcv.h; include that header instead.
 */
#ifndef KBRCV_DERIVATIVE_H
#define KBRCV_DERIVATIVE_H

#include "kbrcv/types.h"

/* The n = kernelSize coefficients of (1 + x)^(n - 1 - order) (x - 1)^order,
 * element j holding the coefficient of x^j (a first-order kernel is
 * negative at index 0); a negative sign negates them. kernelSize must be odd
 * and positive, 0 <= order < kernelSize. The 16-bit form wraps modulo 2^16
 * (from n = 19 on); the float form writes -0.0 for a negated zero. */
KBR_EXTERN_C StatusCode KBR_CALL kbriGenSobelKernel_16s(int16_t* pDst, int kernelSize, int order, int sign);
KBR_EXTERN_C StatusCode KBR_CALL kbriGenSobelKernel_32f(float* pDst, int kernelSize, int order, int sign);

/* One grey value per pixel of a three-channel gradient (c0, c1, c2), norm:
 * NormInf: the largest magnitude (float: ordered comparisons, a NaN in c0
 *   reaches the result, one in c1 or c2 alone is passed over);
 * NormL1: integers the mean, ((sum) * 1365 + 2048) >> 12 (8u) or
 *   ((sum) * 5461 + 8192) >> 14 (16u); float the sum of magnitudes;
 * NormL2: sqrt of the sum of squares divided by 3 (integers rounded to
 *   nearest even and saturated). */
KBR_EXTERN_C StatusCode KBR_CALL kbriGradientColorToGray_8u_C3C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDst,
    int dstStep, ImageSize roiSize, NormCode norm);
KBR_EXTERN_C StatusCode KBR_CALL kbriGradientColorToGray_16u_C3C1R(const uint16_t* pSrc, int srcStep, uint16_t* pDst,
    int dstStep, ImageSize roiSize, NormCode norm);
KBR_EXTERN_C StatusCode KBR_CALL kbriGradientColorToGray_32f_C3C1R(const float* pSrc, int srcStep, float* pDst,
    int dstStep, ImageSize roiSize, NormCode norm);

#endif /* KBRCV_DERIVATIVE_H */
