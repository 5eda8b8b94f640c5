/*
 * kbrcv: edge, corner and feature detection.
 *
 * Included by kbrcv.h; include that header instead.
 */
#ifndef KBRCV_FEATURE_H
#define KBRCV_FEATURE_H

#include "kbrcv/types.h"

/* 3x3 peaks: the positions (column, row from the ROI's first pixel) of the
 * pixels of columns and rows borderWidth ... size - borderWidth - 1 whose
 * magnitude exceeds the threshold and that equal the maximum (positive
 * values) or the minimum (zero and below) of their 3x3 block (NormInf) or
 * of their cross (NormL1); float values are equal within 2^-126. The scan
 * runs row by row and stops, with StatusOk, when maxPeakCount peaks are
 * listed. The work buffer holds kbriFindPeaks3x3GetBufferSize bytes. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFindPeaks3x3GetBufferSize_32f_C1R(int roiWidth, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFindPeaks3x3GetBufferSize_32s_C1R(int roiWidth, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriFindPeaks3x3_32f_C1R(const float* pSrc, int srcStep, ImageSize roiSize,
    float threshold, Point* pPeak, int maxPeakCount, int* pPeakCount, NormCode norm, int borderWidth,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriFindPeaks3x3_32s_C1R(const int32_t* pSrc, int srcStep, ImageSize roiSize,
    int32_t threshold, Point* pPeak, int maxPeakCount, int* pPeakCount, NormCode norm, int borderWidth,
    uint8_t* pBuffer);

/* ------------------------------------------------------------------------ */
/* Structure-tensor detectors: Harris corner response, bordered Canny,      */
/* minimal eigenvalue, eigenvalues and eigenvectors, line suppression       */
/* ------------------------------------------------------------------------ */

/* The derivative of the Harris response, line suppression and the bordered
 * Canny detector: Sobel (mask 3x3 or 5x5), Scharr (3x3) or the unscaled
 * central difference (3x3; not for Canny). */
typedef int DerivativeFilterType;
enum {
    DerivativeFilterSobel = 2,
    DerivativeFilterScharr = 5,
    DerivativeFilterCentralDiff = 8
};

/* Harris corner response: for every pixel ((A C - B B) - T (k T)) f with A,
 * B, C the window means of dx dx, dx dy, dy dy over avgWndSize x avgWndSize
 * pixels (from (c - 1) / 2 before to c / 2 after the pixel), T = A + C and
 * f = c^4 scale: the Harris measure of the window sums times scale. Border
 * words: kind BorderRepeatEdge, BorderReflect or BorderFixedValue with any
 * read flags, or BorderReadAll; derivatives use the border value, products
 * beyond a built side repeat, mirror or are 0.0. The work buffer holds
 * kbriHarrisCornerGetBufferSize bytes for the ROI, mask, window and source
 * type (PixelType8u or PixelType32f, one channel). The source must differ
 * from the destination. */
KBR_EXTERN_C StatusCode KBR_CALL kbriHarrisCornerGetBufferSize(ImageSize roiSize, MaskCode mask, int avgWndSize,
    PixelTypeCode dataType, int numChannels, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriHarrisCorner_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep,
    ImageSize roiSize, DerivativeFilterType filterType, MaskCode mask, int avgWndSize, float k, float scale,
    BorderWord border, float borderValue, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriHarrisCorner_8u32f_C1R(const uint8_t* pSrc, int srcStep, float* pDst,
    int dstStep, ImageSize roiSize, DerivativeFilterType filterType, MaskCode mask, int avgWndSize, float k,
    float scale, BorderWord border, uint8_t borderValue, uint8_t* pBuffer);

/* Canny edges of an 8-bit image with built-in derivatives (filterType
 * DerivativeFilterSobel with MaskCode3x3 or MaskCode5x5, or
 * DerivativeFilterScharr with MaskCode3x3, dx right minus left), the L1 or L2
 * gradient magnitude (GradientNormL1, GradientNormL2), suppression of the
 * non-maxima across the gradient and hysteresis between the thresholds
 * (0 <= low <= high): 255 on edge pixels, 0 elsewhere. Border: kind
 * BorderRepeatEdge or BorderFixedValue with any read flags, or
 * BorderReadAll. The work buffer holds kbriCannyBorderGetSize bytes for the
 * ROI and mask (its second and fourth arguments are not read). */
KBR_EXTERN_C StatusCode KBR_CALL kbriCannyBorderGetSize(ImageSize roiSize, DerivativeFilterType filterType,
    MaskCode mask, GradientNorm norm, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriCannyBorder_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep,
    ImageSize roiSize, DerivativeFilterType filterType, MaskCode mask, BorderWord border, uint8_t borderValue,
    float lowThreshold, float highThreshold, GradientNorm norm, uint8_t* pBuffer);

#endif /* KBRCV_FEATURE_H */
