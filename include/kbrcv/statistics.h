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

/*
 * Means and population standard deviations of the pixels of a ROI: Mean
 * over the pixels that a mask selects (C1MR, C3CMR; the mask has one byte
 * per pixel and its own step, a pixel counts where its byte is non-zero);
 * Mean_StdDev over all pixels (C1R, C3CR) or the selected ones. C3 forms
 * take channel coi (1, 2 or 3) of a three-channel image. mean = S / n,
 * deviation = sqrt(|Q / n - mean * mean|), in double, S and Q the sums of the
 * values and of their squares. Values of unselected pixels and of other
 * channels never matter, NaN included.
 *
 * Statuses, first failing check wins, nothing written on failure:
 *   StatusNullPointer        pSrc or pMask null; for Mean also pMean (the
 *                            outputs of Mean_StdDev are optional: a null
 *                            one is not written);
 *   StatusBadSize            width or height below 1;
 *   StatusBadStep            srcStep below width x channels x element bytes,
 *                            or maskStep below the width;
 *   StatusMisalignedStep     a 16u or 32f srcStep not a whole number of
 *                            elements (16u: before the mask step's test;
 *                            32f: after it);
 *   StatusBadChannelOfInterest  coi not 1, 2 or 3 (C3 forms, last).
 * An empty selection gives mean 0 and deviation 0 with StatusOk.
 *
 * What the names do not tell:
 * - 8u and 16u sums are exact, so the mean is the correctly rounded
 *   quotient. Q of 16u is formed from centred squares (v - 32768)^2, summed
 *   per row, plus an exact correction, in an order each form fixes.
 * - 32f sums are formed in single-precision lanes in a fixed order of the
 *   pixels and carried into doubles, so their last bits depend on that
 *   order; Mean_StdDev_32f_C1R and _C3CR choose among orders by the pixel
 *   count (5000 and 100000) and by the alignment of pSrc and srcStep.
 * - 32f Mean_StdDev: where (0.05 x mean) x mean exceeds the deviation
 *   squared, the deviation is formed again as sqrt(sum (v - m)^2 / n), m the
 *   mean rounded to float, the differences and squares in single precision.
 * - A selected NaN or infinity propagates into the results.
 */
KBR_EXTERN_C StatusCode KBR_CALL kbriMean_8u_C1MR(const uint8_t* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pMean);
KBR_EXTERN_C StatusCode KBR_CALL kbriMean_8u_C3CMR(const uint8_t* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi, double* pMean);
KBR_EXTERN_C StatusCode KBR_CALL kbriMean_16u_C1MR(const uint16_t* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pMean);
KBR_EXTERN_C StatusCode KBR_CALL kbriMean_16u_C3CMR(const uint16_t* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi, double* pMean);
KBR_EXTERN_C StatusCode KBR_CALL kbriMean_32f_C1MR(const float* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pMean);
KBR_EXTERN_C StatusCode KBR_CALL kbriMean_32f_C3CMR(const float* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi, double* pMean);

KBR_EXTERN_C StatusCode KBR_CALL kbriMean_StdDev_8u_C1R(const uint8_t* pSrc, int srcStep,
    ImageSize roiSize, double* pMean, double* pStdDev);
KBR_EXTERN_C StatusCode KBR_CALL kbriMean_StdDev_8u_C1MR(const uint8_t* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pMean, double* pStdDev);
KBR_EXTERN_C StatusCode KBR_CALL kbriMean_StdDev_8u_C3CR(const uint8_t* pSrc, int srcStep,
    ImageSize roiSize, ChannelOfInterest coi, double* pMean, double* pStdDev);
KBR_EXTERN_C StatusCode KBR_CALL kbriMean_StdDev_8u_C3CMR(const uint8_t* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi, double* pMean,
    double* pStdDev);
KBR_EXTERN_C StatusCode KBR_CALL kbriMean_StdDev_16u_C1R(const uint16_t* pSrc, int srcStep,
    ImageSize roiSize, double* pMean, double* pStdDev);
KBR_EXTERN_C StatusCode KBR_CALL kbriMean_StdDev_16u_C1MR(const uint16_t* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pMean, double* pStdDev);
KBR_EXTERN_C StatusCode KBR_CALL kbriMean_StdDev_16u_C3CR(const uint16_t* pSrc, int srcStep,
    ImageSize roiSize, ChannelOfInterest coi, double* pMean, double* pStdDev);
KBR_EXTERN_C StatusCode KBR_CALL kbriMean_StdDev_16u_C3CMR(const uint16_t* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi, double* pMean,
    double* pStdDev);
KBR_EXTERN_C StatusCode KBR_CALL kbriMean_StdDev_32f_C1R(const float* pSrc, int srcStep,
    ImageSize roiSize, double* pMean, double* pStdDev);
KBR_EXTERN_C StatusCode KBR_CALL kbriMean_StdDev_32f_C1MR(const float* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, double* pMean, double* pStdDev);
KBR_EXTERN_C StatusCode KBR_CALL kbriMean_StdDev_32f_C3CR(const float* pSrc, int srcStep,
    ImageSize roiSize, ChannelOfInterest coi, double* pMean, double* pStdDev);
KBR_EXTERN_C StatusCode KBR_CALL kbriMean_StdDev_32f_C3CMR(const float* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi, double* pMean,
    double* pStdDev);


/* ------------------------------------------------------------------------ */
/* Minimum and maximum                                                      */
/* ------------------------------------------------------------------------ */

/*
 * The smallest and largest pixel value of a ROI and the positions of their
 * first occurrences in raster order (the first row holding the value, in it
 * the first column; x and y counted from the ROI origin): of a one-channel
 * image (C1R), of channel coi (1, 2 or 3) of a three-channel image (C3CR),
 * or of the pixels a mask selects (C1MR, C3CMR; one mask byte per pixel,
 * its own step, a pixel counts where its byte is non-zero). Values are
 * returned as floats, exact for 8u and 16u. Every output is optional: a null
 * one is not written.
 *
 * Statuses, first failing check wins, nothing written on failure:
 *   StatusNullPointer        pSrc or pMask null (outputs are not tested);
 *   StatusBadSize            width or height below 1;
 *   StatusBadStep            srcStep below width x channels x element bytes,
 *                            or maskStep below the width;
 *   StatusMisalignedStep     a 16u or 32f srcStep not a whole number of
 *                            elements;
 *   StatusBadChannelOfInterest  coi not 1, 2 or 3 (C3 forms, last).
 * Masked forms return StatusEmptyMaskWarning when the mask selects no pixel
 * (values 0, positions (0, 0), written where given) and, writing nothing,
 * when all four outputs are null.
 *
 * What the names do not tell:
 * - Floats compare ordered: a NaN pixel never becomes an extreme, except a
 *   NaN first selected pixel of a masked search, which stays both extremes
 *   at its own position. A 32f C1R image with no number gives minimum +inf,
 *   maximum -inf at (0, 0); a 32f C3CR one 3.4028235e38 and -3.4028235e38
 *   at (0, 0); a float extreme that is a zero is found at the first zero of
 *   either sign, and its sign may be either.
 * - A position pointer given without its value, beside the other value
 *   (for example pMinVal null, pMaxVal, pMinIndex and pMaxIndex given), is
 *   served: both extremes are searched and every given output written.
 */
KBR_EXTERN_C StatusCode KBR_CALL kbriMinMaxIndx_8u_C1R(const uint8_t* pSrc, int srcStep,
    ImageSize roiSize, float* pMinVal, float* pMaxVal, Point* pMinIndex, Point* pMaxIndex);
KBR_EXTERN_C StatusCode KBR_CALL kbriMinMaxIndx_8u_C3CR(const uint8_t* pSrc, int srcStep,
    ImageSize roiSize, ChannelOfInterest coi, float* pMinVal, float* pMaxVal, Point* pMinIndex,
    Point* pMaxIndex);
KBR_EXTERN_C StatusCode KBR_CALL kbriMinMaxIndx_8u_C1MR(const uint8_t* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, float* pMinVal, float* pMaxVal,
    Point* pMinIndex, Point* pMaxIndex);
KBR_EXTERN_C StatusCode KBR_CALL kbriMinMaxIndx_8u_C3CMR(const uint8_t* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi, float* pMinVal,
    float* pMaxVal, Point* pMinIndex, Point* pMaxIndex);
KBR_EXTERN_C StatusCode KBR_CALL kbriMinMaxIndx_16u_C1R(const uint16_t* pSrc, int srcStep,
    ImageSize roiSize, float* pMinVal, float* pMaxVal, Point* pMinIndex, Point* pMaxIndex);
KBR_EXTERN_C StatusCode KBR_CALL kbriMinMaxIndx_16u_C3CR(const uint16_t* pSrc, int srcStep,
    ImageSize roiSize, ChannelOfInterest coi, float* pMinVal, float* pMaxVal, Point* pMinIndex,
    Point* pMaxIndex);
KBR_EXTERN_C StatusCode KBR_CALL kbriMinMaxIndx_16u_C1MR(const uint16_t* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, float* pMinVal, float* pMaxVal,
    Point* pMinIndex, Point* pMaxIndex);
KBR_EXTERN_C StatusCode KBR_CALL kbriMinMaxIndx_16u_C3CMR(const uint16_t* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi, float* pMinVal,
    float* pMaxVal, Point* pMinIndex, Point* pMaxIndex);
KBR_EXTERN_C StatusCode KBR_CALL kbriMinMaxIndx_32f_C1R(const float* pSrc, int srcStep,
    ImageSize roiSize, float* pMinVal, float* pMaxVal, Point* pMinIndex, Point* pMaxIndex);
KBR_EXTERN_C StatusCode KBR_CALL kbriMinMaxIndx_32f_C3CR(const float* pSrc, int srcStep,
    ImageSize roiSize, ChannelOfInterest coi, float* pMinVal, float* pMaxVal, Point* pMinIndex,
    Point* pMaxIndex);
KBR_EXTERN_C StatusCode KBR_CALL kbriMinMaxIndx_32f_C1MR(const float* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, float* pMinVal, float* pMaxVal,
    Point* pMinIndex, Point* pMaxIndex);
KBR_EXTERN_C StatusCode KBR_CALL kbriMinMaxIndx_32f_C3CMR(const float* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, ImageSize roiSize, ChannelOfInterest coi, float* pMinVal,
    float* pMaxVal, Point* pMinIndex, Point* pMaxIndex);


/* ------------------------------------------------------------------------ */
/* Integral images and rectangle deviations                                 */
/* ------------------------------------------------------------------------ */


/* ------------------------------------------------------------------------ */
/* Background model                                                         */
/* ------------------------------------------------------------------------ */

/*
 * An adaptive Gaussian-mixture model of the background of an 8-bit
 * three-channel video, with shadow marking. Every pixel holds up to
 * componentCapacity (1 to 255) components, each a mean colour, a variance
 * and a weight.
 *
 * GetBufferSize writes the bytes a model of the ROI needs (any alignment);
 * Init lays a fresh model into such a block from the record (its
 * componentCount is not read: the model starts with componentCapacity).
 * Foreground feeds one frame into the model and writes its mask: 0 for
 * background, shadowValue for a shadow (when shadowDetection is nonzero),
 * 255 for foreground. A non-null record replaces the model's parameters for
 * this and later calls. A negative or NaN rate, and every rate on the first
 * frame, means 1 / min(2 x frames, historyLength) (unsigned, at least 1).
 * Background renders the model's current background. The block holds the
 * whole model: keep it unmoved between calls; one call at a time per block.
 *
 * Statuses, first failing check wins, nothing written on failure (neither
 * the model nor the outputs):
 *   GetBufferSize: StatusNullPointer (pSize); StatusBadSize (width or height
 *     below 1); StatusBadArgument (capacity below 1 or above 255);
 *     StatusSizeTooLarge (the size does not fit an int).
 *   Init: StatusNullPointer (params, block); then as GetBufferSize.
 *   Foreground: StatusNullPointer (source, mask, block); StatusBadStep
 *     (source step below 3 x width, mask step below width, or either not
 *     positive); StatusBadSize (width or height below 1, or a ROI other than
 *     Init's); StatusBadArgument (a record's componentCount outside 1 to the
 *     capacity).
 *   Background: StatusNullPointer (destination, block); StatusBadStep
 *     (step below 3 x width or not positive); StatusBadSize (as Foreground).
 *
 * What the names do not tell:
 * - Arithmetic is single precision in a fixed order; the weights are
 *   normalised in part through the processor's reciprocal estimate, so the
 *   last bits of the model may differ between processor vendors.
 * - A record that lowers componentCount makes every pixel use at most that
 *   many of its components.
 * - Background rounds ties to even whatever the rounding mode; a pixel
 *   without weight is black.
 */
typedef struct FGMMParams {
    int32_t historyLength;     /* bounds the automatic learning rate */
    int32_t componentCount;    /* components in use (Foreground only) */
    float initialVariance;     /* variance of a new component */
    float minVariance;         /* clamps of a matched component's variance */
    float maxVariance;
    float backgroundThreshold; /* variance factor of the background and shadow tests */
    float backgroundRatio;     /* cumulative weight counted as background */
    float matchThreshold;      /* variance factor of the match test */
    float complexityReduction; /* per-frame weight decrement per unit rate */
    uint8_t shadowValue;       /* mask value of a shadow */
    uint8_t shadowDetection;   /* nonzero: run the shadow test */
    uint8_t reserved[2];       /* not read */
    float shadowMinRatio;      /* lowest brightness ratio of a shadow */
} FGMMParams;

#define KBRCV_FGMM_LAYOUT_                                                                   \
    (sizeof(FGMMParams) == 44 && offsetof(FGMMParams, componentCount) == 4 &&                \
     offsetof(FGMMParams, initialVariance) == 8 && offsetof(FGMMParams, maxVariance) == 16 && \
     offsetof(FGMMParams, complexityReduction) == 32 && offsetof(FGMMParams, shadowValue) == 36 && \
     offsetof(FGMMParams, shadowDetection) == 37 && offsetof(FGMMParams, reserved) == 38 &&  \
     offsetof(FGMMParams, shadowMinRatio) == 40)
#if defined(__cplusplus)
static_assert(KBRCV_FGMM_LAYOUT_, "FGMMParams layout");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(KBRCV_FGMM_LAYOUT_, "FGMMParams layout");
#else
typedef char kbrcv_fgmm_layout_check_[KBRCV_FGMM_LAYOUT_ ? 1 : -1];
#endif
#undef KBRCV_FGMM_LAYOUT_

KBR_EXTERN_C StatusCode KBR_CALL kbriFGMMGetBufferSize_8u_C3R(ImageSize roi, int componentCapacity, int* pSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFGMMInit_8u_C3R(ImageSize roi, int componentCapacity,
    const FGMMParams* pParams, uint8_t* pBlock);
KBR_EXTERN_C StatusCode KBR_CALL kbriFGMMForeground_8u_C3R(const uint8_t* pSrc, int srcStep, uint8_t* pMask,
    int maskStep, ImageSize roi, uint8_t* pBlock, const FGMMParams* pParams, double rate);
KBR_EXTERN_C StatusCode KBR_CALL kbriFGMMBackground_8u_C3R(uint8_t* pDst, int dstStep, ImageSize roi,
    const uint8_t* pBlock);


/* ------------------------------------------------------------------------ */
/* Accumulation                                                             */
/* ------------------------------------------------------------------------ */


/* ------------------------------------------------------------------------ */
/* Differences and motion history                                           */
/* ------------------------------------------------------------------------ */


#endif /* KBRCV_STATISTICS_H */
