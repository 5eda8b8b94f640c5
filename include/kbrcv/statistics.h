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

/*
 * Integral images of one-channel images. Integral and SqrIntegral write an
 * upright table of (w + 1) x (h + 1) entries: Sum[y][x] = val + the sum of
 * the pixels above row y and left of column x (row 0 and column 0 hold val);
 * the squared forms write, in the same pass, the square table
 * Sqr[y][x] = valSqr + the sum of the squared pixels there.
 * kbriIntegral_32f_C1R starts at 0. TiltedIntegral and TiltedSqrIntegral
 * write (w + 2) x (h + 2) entries summed over wedges opening upwards at 45
 * degrees: rows 0 and 1 hold the start value; row i + 2 belongs to source
 * row i and column x lies between source columns x - 1 and x.
 *
 * Statuses, first failing check wins, nothing written on failure:
 *   StatusNullPointer     the source or a table null;
 *   StatusBadSize         width or height below 1;
 *   StatusBadStep         the source step below its row (w bytes, 4w for
 *                         32f), then the sum table's step below its row
 *                         (4w + 4 upright, 4w + 8 tilted), then the square
 *                         table's (8w + 8 / 4w + 4 upright, 8w + 16 / 4w + 8
 *                         tilted, for 64f / 32s);
 *   StatusMisalignedStep  the 32f source step, then the sum table's, then
 *                         the square table's step not a whole number of
 *                         entries.
 *
 * What the names do not tell:
 * - 32s tables wrap modulo 2^32; a difference of entries is still exact
 *   whenever the true sum it stands for fits 32 bits.
 * - Float tables are not roundings of the exact sums: each upright entry is
 *   the rounded entry above plus the row's prefix (an exact integer for 8u
 *   rows, a single-precision running sum for 32f rows) rounded once, in
 *   single precision (sums) or double (squares). Tilted entries are
 *   evaluated in double from the entries above and rounded once.
 * - Tilted columns 0 and w + 1 copy entries of the row above, so entries
 *   whose wedge crosses the left border miss pixels of column 0. Sums over
 *   45-degree rectangles read from four entries are exact.
 */
KBR_EXTERN_C StatusCode KBR_CALL kbriIntegral_32f_C1R(const float* pSrc, int srcStep,
    float* pDst, int dstStep, ImageSize roiSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriIntegral_8u32f_C1R(const uint8_t* pSrc, int srcStep,
    float* pDst, int dstStep, ImageSize roiSize, float val);
KBR_EXTERN_C StatusCode KBR_CALL kbriIntegral_8u32s_C1R(const uint8_t* pSrc, int srcStep,
    int32_t* pDst, int dstStep, ImageSize roiSize, int32_t val);
KBR_EXTERN_C StatusCode KBR_CALL kbriSqrIntegral_8u32f64f_C1R(const uint8_t* pSrc, int srcStep,
    float* pSum, int sumStep, double* pSqr, int sqrStep, ImageSize roiSize, float val, double valSqr);
KBR_EXTERN_C StatusCode KBR_CALL kbriSqrIntegral_8u32s64f_C1R(const uint8_t* pSrc, int srcStep,
    int32_t* pSum, int sumStep, double* pSqr, int sqrStep, ImageSize roiSize, int32_t val, double valSqr);
KBR_EXTERN_C StatusCode KBR_CALL kbriSqrIntegral_8u32s_C1R(const uint8_t* pSrc, int srcStep,
    int32_t* pSum, int sumStep, int32_t* pSqr, int sqrStep, ImageSize roiSize, int32_t val, int32_t valSqr);
KBR_EXTERN_C StatusCode KBR_CALL kbriTiltedIntegral_8u32f_C1R(const uint8_t* pSrc, int srcStep,
    float* pDst, int dstStep, ImageSize roiSize, float val);
KBR_EXTERN_C StatusCode KBR_CALL kbriTiltedIntegral_8u32s_C1R(const uint8_t* pSrc, int srcStep,
    int32_t* pDst, int dstStep, ImageSize roiSize, int32_t val);
KBR_EXTERN_C StatusCode KBR_CALL kbriTiltedSqrIntegral_8u32f64f_C1R(const uint8_t* pSrc, int srcStep,
    float* pSum, int sumStep, double* pSqr, int sqrStep, ImageSize roiSize, float val, double valSqr);
KBR_EXTERN_C StatusCode KBR_CALL kbriTiltedSqrIntegral_8u32s64f_C1R(const uint8_t* pSrc, int srcStep,
    int32_t* pSum, int sumStep, double* pSqr, int sqrStep, ImageSize roiSize, int32_t val, double valSqr);
KBR_EXTERN_C StatusCode KBR_CALL kbriTiltedSqrIntegral_8u32s_C1R(const uint8_t* pSrc, int srcStep,
    int32_t* pSum, int sumStep, int32_t* pSqr, int sqrStep, ImageSize roiSize, int32_t val, int32_t valSqr);

/*
 * Standard deviations over windows read from integral tables: for every
 * destination pixel (x, y), sqrt(max(0, Q / n - (S / n)^2)) with S and Q the
 * window's sum and sum of squares taken from four entries of pSrc (sum
 * table) and pSqr (square table). RectStdDev: the upright window of rows
 * y + rect.y .. y + rect.y + rect.height - 1 and columns x + rect.x ..
 * x + rect.x + rect.width - 1 (n = width x height), from Integral tables.
 * TiltedRectStdDev: the 45-degree window whose top corner lies rect.x steps
 * down-right and rect.y steps down-left of (x, y), with sides rect.width
 * (down-right) and rect.height (down-left), n = 2 x width x height, from
 * tilted tables; its left corner may lie left of pSrc. The caller
 * guarantees that the entries read exist.
 *
 * Statuses, first failing check wins, nothing written on failure:
 *   StatusNullPointer     pSrc, pDst or pSqr null;
 *   StatusBadSize         width or height below 1;
 *   StatusBadStep         with e = w + rect.x + rect.width (upright) or
 *                         w + rect.width + rect.x + rect.y + rect.height - 1
 *                         (tilted), taken from the unchecked rectangle:
 *                         srcStep below 4e, then dstStep below 4w, then
 *                         sqrStep below 8e (64f) or 4e (32s);
 *   StatusMisalignedStep  srcStep, then dstStep, then sqrStep not a whole
 *                         number of entries;
 *   StatusBadSize         rect.x or rect.y below 0, rect.width or
 *                         rect.height below 1.
 *
 * What the names do not tell:
 * - Each form has a fixed precision mix: 32f: the sums in double, the
 *   variance in double (upright: times 1 / n with n through single
 *   precision); 32s32f: S / n in single precision, the variance in double;
 *   32s Sfs: upright in single precision, tilted with single-precision
 *   quotients and a double variance. 32f results are the single-precision
 *   root of the variance rounded to single.
 * - 32s table sums wrap: exact whenever the true window sums fit 32 bits.
 * - A NaN variance gives NaN.
 * - Sfs: trunc(r x 2^-scaleFactor + 0.5), saturated at 2147483647; a
 *   deviation of 0 gives 0 at every scale factor.
 */
KBR_EXTERN_C StatusCode KBR_CALL kbriRectStdDev_32f_C1R(const float* pSrc, int srcStep,
    const double* pSqr, int sqrStep, float* pDst, int dstStep, ImageSize roiSize, Rect rect);
KBR_EXTERN_C StatusCode KBR_CALL kbriRectStdDev_32s32f_C1R(const int32_t* pSrc, int srcStep,
    const double* pSqr, int sqrStep, float* pDst, int dstStep, ImageSize roiSize, Rect rect);
KBR_EXTERN_C StatusCode KBR_CALL kbriRectStdDev_32s_C1RSfs(const int32_t* pSrc, int srcStep,
    const int32_t* pSqr, int sqrStep, int32_t* pDst, int dstStep, ImageSize roiSize, Rect rect, int scaleFactor);
KBR_EXTERN_C StatusCode KBR_CALL kbriTiltedRectStdDev_32f_C1R(const float* pSrc, int srcStep,
    const double* pSqr, int sqrStep, float* pDst, int dstStep, ImageSize roiSize, Rect rect);
KBR_EXTERN_C StatusCode KBR_CALL kbriTiltedRectStdDev_32s32f_C1R(const int32_t* pSrc, int srcStep,
    const double* pSqr, int sqrStep, float* pDst, int dstStep, ImageSize roiSize, Rect rect);
KBR_EXTERN_C StatusCode KBR_CALL kbriTiltedRectStdDev_32s_C1RSfs(const int32_t* pSrc, int srcStep,
    const int32_t* pSqr, int sqrStep, int32_t* pDst, int dstStep, ImageSize roiSize, Rect rect, int scaleFactor);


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
 * whole model, with the addresses of its areas: it serves only where Init
 * built it (a copy or a moved block is refused until Init runs on it again);
 * one call at a time per block. Any block address gives the same results.
 *
 * Statuses, first failing check wins, nothing written on failure (neither
 * the model nor the outputs):
 *   GetBufferSize: StatusNullPointer (pSize); StatusBadSize (width or height
 *     below 1); StatusBadArgument (capacity below 1 or above 255);
 *     StatusSizeTooLarge (the size does not fit an int).
 *   Init: StatusNullPointer (params, block); then as GetBufferSize.
 *   Foreground: StatusNullPointer (source, mask, block); StatusBadStep
 *     (source step below 3 x width, mask step below width, or either not
 *     positive); StatusBadSize (width or height below 1); StatusBadSpec (a
 *     block that Init did not build where it now lies: copied, moved or
 *     never built); StatusBadSize (a ROI other than Init's);
 *     StatusBadArgument (a record's componentCount outside 1 to the
 *     capacity).
 *   Background: StatusNullPointer (destination, block); StatusBadStep
 *     (step below 3 x width or not positive); StatusBadSize (width or height
 *     below 1); StatusBadSpec (as Foreground); StatusBadSize (a ROI other
 *     than Init's).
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

/*
 * Accumulation into a one-channel float accumulator, in place (IR, IMR):
 *
 *   Add          acc = s + acc
 *   AddSquare    acc = s * s + acc
 *   AddProduct   acc = s1 * s2 + acc
 *   AddWeighted  acc = (s - acc) * alpha + acc
 *
 * from 8u, 16u or 32f sources. kbriAddWeighted_32f_C1R writes
 * (s1 - s2) * alpha + s2 to a separate destination (source 2 is the running
 * average, source 1 the new image). The IMR forms update only the pixels
 * whose mask byte (one per pixel, its own step) is non-zero.
 *
 * Statuses, first failing check wins, nothing written on failure:
 *   StatusNullPointer     a source, the mask or the accumulator null;
 *   StatusBadSize         width or height below 1;
 *   StatusBadStep         a source step below width x element bytes;
 *   StatusMisalignedStep  a 16u source step odd;
 *   StatusBadStep         the mask step below the width, then the
 *                         accumulator step below 4 x width;
 *   StatusMisalignedStep  the accumulator step or a 32f source step not a
 *                         multiple of 4.
 *
 * What the names do not tell:
 * - Every operation is one single-precision rounding, in the order above,
 *   never fused; the running average is a difference, a product and a sum.
 *   8u squares and products are exact; 16u ones are rounded once.
 * - An unselected pixel keeps its bits exactly (-0, NaN and infinities
 *   included), whatever the sources hold there.
 * - AddSquare_32f_C1IMR, AddProduct_{8u32f,16u32f,32f}_C1IMR and
 *   AddWeighted_{8u32f,16u32f,32f}_C1IMR ask the core library for the size
 *   of the largest cache and, for images at least that large (counted as 12,
 *   7, 9, 13, 5, 7 and 9 bytes a pixel), write with non-temporal stores the
 *   rows whose accumulator (and 32f sources) start on a 16-byte boundary.
 *   The values are the same either way.
 */
KBR_EXTERN_C StatusCode KBR_CALL kbriAdd_8u32f_C1IR(const uint8_t* pSrc, int srcStep, float* pSrcDst,
    int srcDstStep, ImageSize roiSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriAdd_8u32f_C1IMR(const uint8_t* pSrc, int srcStep, const uint8_t* pMask,
    int maskStep, float* pSrcDst, int srcDstStep, ImageSize roiSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriAdd_16u32f_C1IR(const uint16_t* pSrc, int srcStep, float* pSrcDst,
    int srcDstStep, ImageSize roiSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriAdd_16u32f_C1IMR(const uint16_t* pSrc, int srcStep, const uint8_t* pMask,
    int maskStep, float* pSrcDst, int srcDstStep, ImageSize roiSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriAdd_32f_C1IMR(const float* pSrc, int srcStep, const uint8_t* pMask,
    int maskStep, float* pSrcDst, int srcDstStep, ImageSize roiSize);

KBR_EXTERN_C StatusCode KBR_CALL kbriAddSquare_8u32f_C1IR(const uint8_t* pSrc, int srcStep, float* pSrcDst,
    int srcDstStep, ImageSize roiSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriAddSquare_8u32f_C1IMR(const uint8_t* pSrc, int srcStep, const uint8_t* pMask,
    int maskStep, float* pSrcDst, int srcDstStep, ImageSize roiSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriAddSquare_16u32f_C1IR(const uint16_t* pSrc, int srcStep, float* pSrcDst,
    int srcDstStep, ImageSize roiSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriAddSquare_16u32f_C1IMR(const uint16_t* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, float* pSrcDst, int srcDstStep, ImageSize roiSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriAddSquare_32f_C1IR(const float* pSrc, int srcStep, float* pSrcDst,
    int srcDstStep, ImageSize roiSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriAddSquare_32f_C1IMR(const float* pSrc, int srcStep, const uint8_t* pMask,
    int maskStep, float* pSrcDst, int srcDstStep, ImageSize roiSize);

KBR_EXTERN_C StatusCode KBR_CALL kbriAddProduct_8u32f_C1IR(const uint8_t* pSrc1, int src1Step,
    const uint8_t* pSrc2, int src2Step, float* pSrcDst, int srcDstStep, ImageSize roiSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriAddProduct_8u32f_C1IMR(const uint8_t* pSrc1, int src1Step,
    const uint8_t* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, float* pSrcDst, int srcDstStep,
    ImageSize roiSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriAddProduct_16u32f_C1IR(const uint16_t* pSrc1, int src1Step,
    const uint16_t* pSrc2, int src2Step, float* pSrcDst, int srcDstStep, ImageSize roiSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriAddProduct_16u32f_C1IMR(const uint16_t* pSrc1, int src1Step,
    const uint16_t* pSrc2, int src2Step, const uint8_t* pMask, int maskStep, float* pSrcDst, int srcDstStep,
    ImageSize roiSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriAddProduct_32f_C1IR(const float* pSrc1, int src1Step, const float* pSrc2,
    int src2Step, float* pSrcDst, int srcDstStep, ImageSize roiSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriAddProduct_32f_C1IMR(const float* pSrc1, int src1Step, const float* pSrc2,
    int src2Step, const uint8_t* pMask, int maskStep, float* pSrcDst, int srcDstStep, ImageSize roiSize);

KBR_EXTERN_C StatusCode KBR_CALL kbriAddWeighted_8u32f_C1IR(const uint8_t* pSrc, int srcStep, float* pSrcDst,
    int srcDstStep, ImageSize roiSize, float alpha);
KBR_EXTERN_C StatusCode KBR_CALL kbriAddWeighted_8u32f_C1IMR(const uint8_t* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, float* pSrcDst, int srcDstStep, ImageSize roiSize, float alpha);
KBR_EXTERN_C StatusCode KBR_CALL kbriAddWeighted_16u32f_C1IR(const uint16_t* pSrc, int srcStep, float* pSrcDst,
    int srcDstStep, ImageSize roiSize, float alpha);
KBR_EXTERN_C StatusCode KBR_CALL kbriAddWeighted_16u32f_C1IMR(const uint16_t* pSrc, int srcStep,
    const uint8_t* pMask, int maskStep, float* pSrcDst, int srcDstStep, ImageSize roiSize, float alpha);
KBR_EXTERN_C StatusCode KBR_CALL kbriAddWeighted_32f_C1IR(const float* pSrc, int srcStep, float* pSrcDst,
    int srcDstStep, ImageSize roiSize, float alpha);
KBR_EXTERN_C StatusCode KBR_CALL kbriAddWeighted_32f_C1IMR(const float* pSrc, int srcStep, const uint8_t* pMask,
    int maskStep, float* pSrcDst, int srcDstStep, ImageSize roiSize, float alpha);
KBR_EXTERN_C StatusCode KBR_CALL kbriAddWeighted_32f_C1R(const float* pSrc1, int src1Step, const float* pSrc2,
    int src2Step, float* pDst, int dstStep, ImageSize roiSize, float alpha);

/* ------------------------------------------------------------------------ */
/* Differences and motion history                                           */
/* ------------------------------------------------------------------------ */

/*
 * Absolute differences: AbsDiff writes |src1 - src2|, AbsDiffC |src - c|,
 * per element; the C3R form treats its three channels as 3 x width
 * one-channel pixels. The destination may be one of the sources (same
 * pointer and step).
 *
 * Statuses, first failing check wins, nothing written on failure:
 *   StatusNullPointer     a source or the destination null;
 *   StatusBadSize         width or height below 1;
 *   StatusBadStep         a step below the row's bytes (C3R: 3 x width);
 *   StatusMisalignedStep  a 16u step odd, a 32f step not a multiple of 4.
 *
 * What the names do not tell:
 * - 8u and 16u results are exact. AbsDiffC first clamps the constant to the
 *   pixel range (-5 gives a copy, 300 gives 255 - src for 8u).
 * - 32f: the single-precision difference with its sign bit cleared: -0
 *   gives +0, a NaN stays NaN with its sign cleared, inf - inf is NaN.
 * - The 16u and 32f forms ask the core library for the size of the largest
 *   cache; for images at least that large (counted as 6 bytes a pixel for
 *   16u, 12 for AbsDiff_32f, 8 for AbsDiffC_32f) they write with
 *   non-temporal stores when every pointer and step is a multiple of 16.
 *   The values are the same either way.
 */
KBR_EXTERN_C StatusCode KBR_CALL kbriAbsDiff_8u_C1R(const uint8_t* pSrc1, int src1Step, const uint8_t* pSrc2,
    int src2Step, uint8_t* pDst, int dstStep, ImageSize roiSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriAbsDiff_8u_C3R(const uint8_t* pSrc1, int src1Step, const uint8_t* pSrc2,
    int src2Step, uint8_t* pDst, int dstStep, ImageSize roiSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriAbsDiff_16u_C1R(const uint16_t* pSrc1, int src1Step, const uint16_t* pSrc2,
    int src2Step, uint16_t* pDst, int dstStep, ImageSize roiSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriAbsDiff_32f_C1R(const float* pSrc1, int src1Step, const float* pSrc2,
    int src2Step, float* pDst, int dstStep, ImageSize roiSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriAbsDiffC_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDst,
    int dstStep, ImageSize roiSize, int value);
KBR_EXTERN_C StatusCode KBR_CALL kbriAbsDiffC_16u_C1R(const uint16_t* pSrc, int srcStep, uint16_t* pDst,
    int dstStep, ImageSize roiSize, int value);
KBR_EXTERN_C StatusCode KBR_CALL kbriAbsDiffC_32f_C1R(const float* pSrc, int srcStep, float* pDst,
    int dstStep, ImageSize roiSize, float value);

/*
 * Motion history: for every pixel of the float image pMHI, in place, a
 * non-zero silhouette pixel writes timestamp; otherwise a history value
 * below timestamp - duration (formed once, in single precision) becomes 0
 * and any other value stays.
 *
 * Statuses, first failing check wins, nothing written on failure:
 *   StatusNullPointer     the silhouette or the history image null;
 *   StatusBadSize         width or height below 1;
 *   StatusBadStep         the silhouette step below width x element bytes,
 *                         or the history step below 4 x width;
 *   StatusMisalignedStep  a 16u silhouette step odd, a 32f silhouette step
 *                         or the history step not a multiple of 4;
 *   StatusOutOfRange      duration below 0.
 *
 * What the names do not tell: a 32f silhouette pixel of -0 counts as zero
 * and a NaN as non-zero; a NaN history value outside the silhouette stays,
 * and so does every one when the duration is NaN (it passes the check).
 */
KBR_EXTERN_C StatusCode KBR_CALL kbriUpdateMotionHistory_8u32f_C1IR(const uint8_t* pSilhouette, int silhStep,
    float* pMHI, int mhiStep, ImageSize roiSize, float timestamp, float mhiDuration);
KBR_EXTERN_C StatusCode KBR_CALL kbriUpdateMotionHistory_16u32f_C1IR(const uint16_t* pSilhouette, int silhStep,
    float* pMHI, int mhiStep, ImageSize roiSize, float timestamp, float mhiDuration);
KBR_EXTERN_C StatusCode KBR_CALL kbriUpdateMotionHistory_32f_C1IR(const float* pSilhouette, int silhStep,
    float* pMHI, int mhiStep, ImageSize roiSize, float timestamp, float mhiDuration);

#endif /* KBRCV_STATISTICS_H */
