/*
 * kbrcv statistics, integral images, accumulation and the background model.
 *
 * Included by kbrcv.h; compiles as C99 and as C++.
 */
#ifndef KBRCV_STATISTICS_H
#define KBRCV_STATISTICS_H

#include "kbrcv/types.h"

/* ------------------------------------------------------------------------ */
/* Norms                                                                    */
/* ------------------------------------------------------------------------ */

/*
 * Masked norms of an image (Norm), of the difference of two images
 * (NormDiff) and of that difference relative to the second image (NormRel):
 *
 *   Inf: max |v|        max |a - b|        max |a - b| / max |b|
 *   L1:  sum |v|        sum |a - b|        sum |a - b| / sum |b|
 *   L2:  sqrt(sum v^2)  sqrt(sum (a-b)^2)  sqrt(sum (a-b)^2 / sum b^2)
 *
 * over the pixels whose mask byte is non-zero (the mask has one byte per
 * pixel and its own step), in the C1MR forms of a one-channel image, in the
 * C3CMR forms of channel coi (1, 2 or 3) of a three-channel image. Values of
 * unselected pixels and of other channels never matter, NaN included. The
 * two images may be the same memory.
 *
 * Statuses, first failing check wins, nothing written on failure:
 *   StatusNullPointer        an image (first, second), the mask or pNorm null;
 *   StatusBadSize            width, then height, below 1;
 *   StatusBadStep            an image step below width x channels x element
 *                            bytes, or the mask step below the width (Norm:
 *                            after the image step's multiple);
 *   StatusMisalignedStep     a 16u or 32f image step not a whole number of
 *                            elements (NormDiff, NormRel: after all step
 *                            sizes);
 *   StatusBadChannelOfInterest  coi not 1, 2 or 3 (C3CMR, last).
 * An empty selection gives 0 with StatusOk (Norm, NormDiff). NormRel returns
 * StatusZeroDenominatorWarning where the second image's norm is 0, without
 * dividing: the NaN 0xFFF8000000000000 when the difference's norm is 0 too,
 * +inf when it is positive, -inf otherwise (an empty selection gives the
 * NaN); a NaN second norm gives NaN with StatusOk.
 *
 * What the names do not tell:
 * - 8u and 16u maxima and sums and 8u sums of squares are exact. 16u squares
 *   are rounded to single precision (65535 gives 4294836224) and summed in
 *   a fixed order, in single precision over short spans and in double
 *   across them.
 * - 32f: |a - b| is the single-precision difference with its sign cleared;
 *   sums and sums of squares are formed in single-precision lanes per row,
 *   carried in double, and rounded to single precision before the square
 *   root or the division, so they depend on the order of the pixels.
 * - 32f maxima: a selected NaN makes the result NaN only where it is the
 *   last value of its lane; otherwise a later value replaces it. A selected
 *   NaN in a 32f L1 or L2 norm always gives NaN.
 */
KBR_EXTERN_C StatusCode KBR_CALL kbriNorm_Inf_8u_C1MR(const uint8_t* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNorm_Inf_8u_C3CMR(const uint8_t* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNorm_Inf_16u_C1MR(const uint16_t* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNorm_Inf_16u_C3CMR(const uint16_t* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNorm_Inf_32f_C1MR(const float* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNorm_Inf_32f_C3CMR(const float* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi, double* pNorm);

KBR_EXTERN_C StatusCode KBR_CALL kbriNorm_L1_8u_C1MR(const uint8_t* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNorm_L1_8u_C3CMR(const uint8_t* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNorm_L1_16u_C1MR(const uint16_t* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNorm_L1_16u_C3CMR(const uint16_t* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNorm_L1_32f_C1MR(const float* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNorm_L1_32f_C3CMR(const float* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi, double* pNorm);

KBR_EXTERN_C StatusCode KBR_CALL kbriNorm_L2_8u_C1MR(const uint8_t* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNorm_L2_8u_C3CMR(const uint8_t* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNorm_L2_16u_C1MR(const uint16_t* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNorm_L2_16u_C3CMR(const uint16_t* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNorm_L2_32f_C1MR(const float* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNorm_L2_32f_C3CMR(const float* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi, double* pNorm);

KBR_EXTERN_C StatusCode KBR_CALL kbriNormDiff_Inf_8u_C1MR(const uint8_t* pSrc1, int src1Step,
    const uint8_t* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormDiff_Inf_8u_C3CMR(const uint8_t* pSrc1, int src1Step,
    const uint8_t* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi,
    double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormDiff_Inf_16u_C1MR(const uint16_t* pSrc1, int src1Step,
    const uint16_t* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormDiff_Inf_16u_C3CMR(const uint16_t* pSrc1, int src1Step,
    const uint16_t* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi,
    double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormDiff_Inf_32f_C1MR(const float* pSrc1, int src1Step,
    const float* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormDiff_Inf_32f_C3CMR(const float* pSrc1, int src1Step,
    const float* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi,
    double* pNorm);

KBR_EXTERN_C StatusCode KBR_CALL kbriNormDiff_L1_8u_C1MR(const uint8_t* pSrc1, int src1Step,
    const uint8_t* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormDiff_L1_8u_C3CMR(const uint8_t* pSrc1, int src1Step,
    const uint8_t* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi,
    double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormDiff_L1_16u_C1MR(const uint16_t* pSrc1, int src1Step,
    const uint16_t* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormDiff_L1_16u_C3CMR(const uint16_t* pSrc1, int src1Step,
    const uint16_t* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi,
    double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormDiff_L1_32f_C1MR(const float* pSrc1, int src1Step,
    const float* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormDiff_L1_32f_C3CMR(const float* pSrc1, int src1Step,
    const float* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi,
    double* pNorm);

KBR_EXTERN_C StatusCode KBR_CALL kbriNormDiff_L2_8u_C1MR(const uint8_t* pSrc1, int src1Step,
    const uint8_t* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormDiff_L2_8u_C3CMR(const uint8_t* pSrc1, int src1Step,
    const uint8_t* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi,
    double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormDiff_L2_16u_C1MR(const uint16_t* pSrc1, int src1Step,
    const uint16_t* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormDiff_L2_16u_C3CMR(const uint16_t* pSrc1, int src1Step,
    const uint16_t* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi,
    double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormDiff_L2_32f_C1MR(const float* pSrc1, int src1Step,
    const float* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormDiff_L2_32f_C3CMR(const float* pSrc1, int src1Step,
    const float* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi,
    double* pNorm);

KBR_EXTERN_C StatusCode KBR_CALL kbriNormRel_Inf_8u_C1MR(const uint8_t* pSrc1, int src1Step,
    const uint8_t* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormRel_Inf_8u_C3CMR(const uint8_t* pSrc1, int src1Step,
    const uint8_t* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi,
    double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormRel_Inf_16u_C1MR(const uint16_t* pSrc1, int src1Step,
    const uint16_t* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormRel_Inf_16u_C3CMR(const uint16_t* pSrc1, int src1Step,
    const uint16_t* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi,
    double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormRel_Inf_32f_C1MR(const float* pSrc1, int src1Step,
    const float* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormRel_Inf_32f_C3CMR(const float* pSrc1, int src1Step,
    const float* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi,
    double* pNorm);

KBR_EXTERN_C StatusCode KBR_CALL kbriNormRel_L1_8u_C1MR(const uint8_t* pSrc1, int src1Step,
    const uint8_t* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormRel_L1_8u_C3CMR(const uint8_t* pSrc1, int src1Step,
    const uint8_t* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi,
    double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormRel_L1_16u_C1MR(const uint16_t* pSrc1, int src1Step,
    const uint16_t* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormRel_L1_16u_C3CMR(const uint16_t* pSrc1, int src1Step,
    const uint16_t* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi,
    double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormRel_L1_32f_C1MR(const float* pSrc1, int src1Step,
    const float* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormRel_L1_32f_C3CMR(const float* pSrc1, int src1Step,
    const float* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi,
    double* pNorm);

KBR_EXTERN_C StatusCode KBR_CALL kbriNormRel_L2_8u_C1MR(const uint8_t* pSrc1, int src1Step,
    const uint8_t* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormRel_L2_8u_C3CMR(const uint8_t* pSrc1, int src1Step,
    const uint8_t* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi,
    double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormRel_L2_16u_C1MR(const uint16_t* pSrc1, int src1Step,
    const uint16_t* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormRel_L2_16u_C3CMR(const uint16_t* pSrc1, int src1Step,
    const uint16_t* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi,
    double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormRel_L2_32f_C1MR(const float* pSrc1, int src1Step,
    const float* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pNorm);
KBR_EXTERN_C StatusCode KBR_CALL kbriNormRel_L2_32f_C3CMR(const float* pSrc1, int src1Step,
    const float* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi,
    double* pNorm);

/* ------------------------------------------------------------------------ */
/* Means and standard deviations                                            */
/* ------------------------------------------------------------------------ */


/* ------------------------------------------------------------------------ */
/* Minimum and maximum                                                      */
/* ------------------------------------------------------------------------ */


/* ------------------------------------------------------------------------ */
/* Integral images and rectangle deviations                                 */
/* ------------------------------------------------------------------------ */


/* ------------------------------------------------------------------------ */
/* Background model                                                         */
/* ------------------------------------------------------------------------ */


/* ------------------------------------------------------------------------ */
/* Accumulation                                                             */
/* ------------------------------------------------------------------------ */


/* ------------------------------------------------------------------------ */
/* Differences and motion history                                           */
/* ------------------------------------------------------------------------ */


#endif /* KBRCV_STATISTICS_H */
