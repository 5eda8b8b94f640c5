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

/* The derivative filters of the eigenvalue-based corner measures: Sobel x
 * and y (aperture 3 or 5), Scharr x and y (aperture 3; the measures scale by
 * a further 0.6125), or the Sobel x derivative with the opposite sign and
 * the Sobel y (aperture 3 or 5). */
typedef int EigenDerivativeType;
enum {
    EigenDerivativeSobel = 0,
    EigenDerivativeScharr = 1,
    EigenDerivativeMixed = 2
};

/* Work-buffer size of the minimal eigenvalue and of the eigenvalues and
 * eigenvectors (one function answers both names of a source type), for the
 * ROI, the aperture (3 or 5) and the averaging window (3 or 5). */
KBR_EXTERN_C StatusCode KBR_CALL kbriMinEigenValGetBufferSize_32f_C1R(ImageSize roiSize, int apertureSize,
    int avgWindow, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriMinEigenValGetBufferSize_8u32f_C1R(ImageSize roiSize, int apertureSize,
    int avgWindow, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriEigenValsVecsGetBufferSize_32f_C1R(ImageSize roiSize, int apertureSize,
    int avgWindow, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriEigenValsVecsGetBufferSize_8u32f_C1R(ImageSize roiSize, int apertureSize,
    int avgWindow, int* pBufferSize);

/* Minimal eigenvalue of the gradient covariance averaged over avgWindow x
 * avgWindow pixels (3 or 5): ((a + c) - sqrt((a - c)^2 + 4 b^2)) / 2 times
 * 1 / (255 * 2^(2 aperture - 2)) (times 0.6125 for Scharr), a, b, c the
 * window means of dx dx, dx dy, dy dy. Without border the ROI's edge pixels
 * repeat; the Border forms take a word of kind BorderRepeatEdge,
 * BorderReflect or BorderFixedValue with any read flags, or BorderReadAll
 * (the means of the products then use the kind alone, BorderReflect for
 * BorderReadAll, and the border value). */
KBR_EXTERN_C StatusCode KBR_CALL kbriMinEigenVal_32f_C1R(const float* pSrc, int srcStep, float* pMinEigenVal,
    int minValStep, ImageSize roiSize, EigenDerivativeType kernType, int apertureSize, int avgWindow,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMinEigenVal_8u32f_C1R(const uint8_t* pSrc, int srcStep, float* pMinEigenVal,
    int minValStep, ImageSize roiSize, EigenDerivativeType kernType, int apertureSize, int avgWindow,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMinEigenValBorder_32f_C1R(const float* pSrc, int srcStep, float* pMinEigenVal,
    int minValStep, ImageSize roiSize, EigenDerivativeType kernType, int apertureSize, int avgWindow,
    BorderWord border, float borderValue, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriMinEigenValBorder_8u32f_C1R(const uint8_t* pSrc, int srcStep,
    float* pMinEigenVal, int minValStep, ImageSize roiSize, EigenDerivativeType kernType, int apertureSize,
    int avgWindow, BorderWord border, uint8_t borderValue, uint8_t* pBuffer);

/* Line suppression: 0 where the gradient structure tensor of the source,
 * averaged over avgWndSize x avgWndSize pixels (from (N - 1) / 2 before to
 * N / 2 after the pixel), has trace^2 > threshold * determinant (one
 * dominant direction), else the feature pixel. Derivatives as for the
 * Harris response; border words of kind BorderRepeatEdge or
 * BorderFixedValue with any read flags, or BorderReadAll. The work buffer
 * holds kbriLineSuppressionGetBufferSize bytes (the Harris size for
 * PixelType8u and one channel). The feature image must differ from the
 * destination, and so must the source. */
KBR_EXTERN_C StatusCode KBR_CALL kbriLineSuppressionGetBufferSize(ImageSize roiSize, MaskCode mask, int avgWndSize,
    PixelTypeCode dataType, int numChannels, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriLineSuppression_8u_C1R(const uint8_t* pSrc, int srcStep, const uint8_t* pFeature,
    int featureStep, uint8_t* pDst, int dstStep, ImageSize roiSize, DerivativeFilterType filterType, MaskCode mask,
    int avgWndSize, float threshold, BorderWord border, uint8_t borderValue, uint8_t* pBuffer);

/* Eigenvalues and eigenvectors of the gradient covariance averaged over
 * avgWindow x avgWindow pixels (3 or 5), six floats per pixel: l1 >= l2,
 * the unit eigenvector (x1, y1) of l1, then (x2, y2) of l2; the means scaled
 * by 1 / (255 * 2^(2 aperture - 2)) (times 0.6125 for Scharr). Six zeros
 * where the matrix is nearly singular (0.001 of its larger diagonal entry);
 * the axes where it is nearly diagonal. The eigenvectors use the cross term
 * with the sign -1 for EigenDerivativeSobel and EigenDerivativeMixed. Border
 * words as for the minimal eigenvalue; the work buffer holds
 * kbriEigenValsVecsGetBufferSize bytes. */
KBR_EXTERN_C StatusCode KBR_CALL kbriEigenValsVecs_32f_C1R(const float* pSrc, int srcStep, float* pEigenVV,
    int eigStep, ImageSize roiSize, EigenDerivativeType kernType, int apertureSize, int avgWindow, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriEigenValsVecs_8u32f_C1R(const uint8_t* pSrc, int srcStep, float* pEigenVV,
    int eigStep, ImageSize roiSize, EigenDerivativeType kernType, int apertureSize, int avgWindow, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriEigenValsVecsBorder_32f_C1R(const float* pSrc, int srcStep, float* pEigenVV,
    int eigStep, ImageSize roiSize, EigenDerivativeType kernType, int apertureSize, int avgWindow, BorderWord border,
    float borderValue, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriEigenValsVecsBorder_8u32f_C1R(const uint8_t* pSrc, int srcStep,
    float* pEigenVV, int eigStep, ImageSize roiSize, EigenDerivativeType kernType, int apertureSize, int avgWindow,
    BorderWord border, uint8_t borderValue, uint8_t* pBuffer);

#endif /* KBRCV_FEATURE_H */
