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
 * (from n = 19 on); the float form writes -0.0 for a negated zero.
 * Statuses, in the order of the checks: StatusNullPointer (pDst),
 * StatusBadSize (kernelSize not odd and positive, or order outside
 * 0 .. kernelSize - 1); StatusOk. The sign is only looked at for being
 * negative. */
KBR_EXTERN_C StatusCode KBR_CALL kbriGenSobelKernel_16s(int16_t* pDst, int kernelSize, int order, int sign);
KBR_EXTERN_C StatusCode KBR_CALL kbriGenSobelKernel_32f(float* pDst, int kernelSize, int order, int sign);

/* One grey value per pixel of a three-channel gradient (c0, c1, c2), norm:
 * NormInf: the largest magnitude (float: ordered comparisons, a NaN in c0
 *   reaches the result, one in c1 or c2 alone is passed over);
 * NormL1: integers the mean, ((sum) * 1365 + 2048) >> 12 (8u) or
 *   ((sum) * 5461 + 8192) >> 14 (16u); float the sum of magnitudes;
 * NormL2: sqrt of the sum of squares divided by 3 (integers rounded to
 *   nearest even and saturated).
 * Statuses, in the order of the checks: StatusNullPointer (pSrc, pDst),
 * StatusBadSize (a ROI side below 1), StatusBadStep (srcStep below three
 * values a pixel, or dstStep below one), StatusMisalignedStep (a step not a
 * multiple of the element), StatusBadArgument (a norm other than NormInf,
 * NormL1, NormL2); StatusOk.
 * What a caller may not expect: the integer means of NormL1 are fixed-point
 * products, not quotients: the 16u one is up to 4 below the rounded mean for
 * sums from 8195 on (three times 65535 gives 65531); NormL2 divides by 3 in
 * single precision before the square root, which is the library's fast one
 * (one Newton step on the processor's reciprocal-square-root estimate, within
 * a relative 2^-21 of the exact root, 2^-20 under a directed rounding mode):
 * its last bits may depend on the processor, and for 32f on the destination
 * row's 16-byte alignment; an integer result whose root lies that close to a
 * half may round either way. */
KBR_EXTERN_C StatusCode KBR_CALL kbriGradientColorToGray_8u_C3C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDst,
    int dstStep, ImageSize roiSize, NormCode norm);
KBR_EXTERN_C StatusCode KBR_CALL kbriGradientColorToGray_16u_C3C1R(const uint16_t* pSrc, int srcStep, uint16_t* pDst,
    int dstStep, ImageSize roiSize, NormCode norm);
KBR_EXTERN_C StatusCode KBR_CALL kbriGradientColorToGray_32f_C3C1R(const float* pSrc, int srcStep, float* pDst,
    int dstStep, ImageSize roiSize, NormCode norm);

#endif /* KBRCV_DERIVATIVE_H */
