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
 * ROI and mask (its second and fourth arguments are not read). Steps are not
 * checked, but a source step of 0 or below only serves ROIs of four rows or
 * more that are at least the mask's size or read all round (BorderReadAll);
 * for the others it gives StatusBadStep. */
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

/* ------------------------------------------------------------------------ */
/* Canny edge detector from precomputed derivatives                         */
/* ------------------------------------------------------------------------ */

/* Size of the work buffer of the four detectors for a ROI: 5 (w + 2)(h + 2)
 * + 16 w + 160 bytes while both sides are at most 65532, 9 (w + 2)(h + 2)
 * + 16 w + 160 beyond. StatusSizeTooLarge where it does not fit the output. */
KBR_EXTERN_C StatusCode KBR_CALL kbriCannyGetSize(ImageSize roiSize, int* pBufferSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriCannyGetSize_L(ImageSizeL roiSize, int64_t* pBufferSize);

/* Canny edges from x and y derivatives of one ROI size: 255 on edge pixels,
 * 0 elsewhere. A pixel is a candidate when its magnitude survives the low
 * threshold and is a local maximum across its gradient (four sectors);
 * candidates above the high threshold are edges, and so is every candidate
 * 8-connected to an edge through candidates. The 32-bit forms use
 * |dx| + |dy| (the 32f form keeps a magnitude equal to the low threshold);
 * the _L forms take GradientNormL1 or GradientNormL2 (squared magnitudes
 * against squared thresholds). Thresholds: 0 <= low <= high, not NaN. The
 * work buffer (any alignment) is sized by kbriCannyGetSize(_L). */
KBR_EXTERN_C StatusCode KBR_CALL kbriCanny_16s8u_C1R(const int16_t* pSrcDx, int srcDxStep, const int16_t* pSrcDy,
    int srcDyStep, uint8_t* pDstEdges, int dstEdgeStep, ImageSize roiSize, float lowThreshold, float highThreshold,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriCanny_32f8u_C1R(const float* pSrcDx, int srcDxStep, const float* pSrcDy,
    int srcDyStep, uint8_t* pDstEdges, int dstEdgeStep, ImageSize roiSize, float lowThreshold, float highThreshold,
    uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriCanny_16s8u_C1R_L(const int16_t* pSrcDx, int64_t srcDxStep,
    const int16_t* pSrcDy, int64_t srcDyStep, uint8_t* pDstEdges, int64_t dstEdgeStep, ImageSizeL roiSize,
    float lowThreshold, float highThreshold, GradientNorm norm, uint8_t* pBuffer);
KBR_EXTERN_C StatusCode KBR_CALL kbriCanny_32f8u_C1R_L(const float* pSrcDx, int64_t srcDxStep, const float* pSrcDy,
    int64_t srcDyStep, uint8_t* pDstEdges, int64_t dstEdgeStep, ImageSizeL roiSize, float lowThreshold,
    float highThreshold, GradientNorm norm, uint8_t* pBuffer);

/* ------------------------------------------------------------------------ */
/* FAST corner detector                                                     */
/* ------------------------------------------------------------------------ */

/* Flags of the FAST spec: FastNCornerMap must be set; FastNSuppression
 * needs FastNScore; FastNOrientation needs 1 to 64 orientation bins. */
typedef int FastNFlags;
enum {
    FastNOrientation = 0x1, /* OR an orientation bin into each corner byte */
    FastNSuppression = 0x2, /* keep corners whose score no neighbour exceeds */
    FastNCornerMap = 0x4,
    FastNScore = 0x20 /* write the score map */
};

/* Corner map bytes: the kind of arc, ORed with the orientation bin. */
enum { FastNBrighterArc = 0x40, FastNDarkerArc = 0x80 };

/* One corner of a corner map, as kbriFastN2DToVec_8u lists it. */
typedef struct FastNCorner {
    int32_t x;              /* column in the corner map */
    int32_t y;              /* row in the corner map */
    int32_t cornerType;     /* 1 for a darker arc, 0 for a brighter one */
    int32_t orientationBin; /* -1 without FastNOrientation */
    float angle;            /* bin * (360 / bins) degrees, or -1 */
    float score;            /* the score byte, or -1 without FastNScore */
} FastNCorner;

#if defined(__cplusplus)
static_assert(sizeof(FastNCorner) == 24 && offsetof(FastNCorner, angle) == 16, "FastNCorner layout");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(FastNCorner) == 24 && offsetof(FastNCorner, angle) == 16, "FastNCorner layout");
#else
typedef char kbrcv_fast_layout_check_[(sizeof(FastNCorner) == 24 && offsetof(FastNCorner, angle) == 16) ? 1 : -1];
#endif

/* Size of a FAST spec (8 len + 68 bytes for a circle of len points) for an
 * image, circle radius (1, 2, 3, 5, 7 or 9), N contiguous points (len / 2 < N
 * <= len), orientation bins, flags, PixelType8u and one channel. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFastNGetSize(ImageSize srcSize, int circleRadius, int N, int orientationBins,
    int option, PixelTypeCode dataType, int nChannel, int* pSpecSize);
/* Lays out the spec in a block of that size at any address. The threshold
 * (not negative, not NaN) is truncated; one of 255 or more finds nothing. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFastNInit(ImageSize srcSize, int circleRadius, int N, int orientationBins,
    int option, float threshold, PixelTypeCode dataType, int nChannel, uint8_t* pSpec);
/* Work buffer of kbriFastN_8u_C1R for a region width: 6 width + 636 bytes. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFastNGetBufferSize(const uint8_t* pSpec, ImageSize dstRoiSize, int* pBufSize);
/* Corners of the region at srcRoiOffset of the image at pSrc (the spec's
 * image size): a pixel is a corner when N contiguous circle points are all
 * brighter than the centre by more than the threshold, or all darker. The
 * region is clipped to the image (StatusRoiClippedWarning; nothing at all is
 * written when it is empty); only pixels whose circle lies in the image are
 * tested. The corner map, and with FastNScore the score map, cover the
 * clipped region. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFastN_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDstCorner,
    int dstCornerStep, uint8_t* pDstScore, int dstScoreStep, int* pNumCorner, Point srcRoiOffset,
    ImageSize dstRoiSize, const uint8_t* pSpec, uint8_t* pBuffer);
/* Lists the corners of a corner map in raster order, at most maxLen of them;
 * *pNumCorner receives the number of corners in the whole map. */
KBR_EXTERN_C StatusCode KBR_CALL kbriFastN2DToVec_8u(const uint8_t* pSrcCorner, int srcCornerStep,
    const uint8_t* pSrcScore, int srcScoreStep, FastNCorner* pDst, ImageSize srcRoiSize, int maxLen,
    int* pNumCorner, const uint8_t* pSpec);

/* ------------------------------------------------------------------------ */
/* Haar-feature classifiers                                                 */
/* ------------------------------------------------------------------------ */

/* One classifier stage: features, each a weighted sum of rectangle sums over
 * an integral image compared with threshold x norm to choose one of two
 * values; the stage adds the values. Laid out by an Init function in a block
 * of the size kbriHaarClassifierGetSize reports (any address). The apply
 * functions without Mixed write per-call tables into the record, so a record
 * serves one of them at a time; the Mixed forms only read it. */
typedef struct HaarClassifier HaarClassifier;

/* Size of a record for PixelType32f or PixelType32s stages and the
 * rectangle counts of `length` features (the ROI size is only checked). */
KBR_EXTERN_C StatusCode KBR_CALL kbriHaarClassifierGetSize(PixelTypeCode dataType, ImageSize roiSize,
    const int* pNum, int length, int* pSize);
/* Builds a stage from `length` features: pNum[k] rectangles each (pFeature
 * and pWeight hold them feature by feature), thresholds, values below
 * (pVal1) and values otherwise (pVal2). A rectangle needs x, y >= 0 and a
 * positive width and height. */
KBR_EXTERN_C StatusCode KBR_CALL kbriHaarClassifierInit_32f(HaarClassifier* pState, const Rect* pFeature,
    const float* pWeight, const float* pThreshold, const float* pVal1, const float* pVal2, const int* pNum,
    int length);
KBR_EXTERN_C StatusCode KBR_CALL kbriHaarClassifierInit_32s(HaarClassifier* pState, const Rect* pFeature,
    const int32_t* pWeight, const int32_t* pThreshold, const int32_t* pVal1, const int32_t* pVal2, const int* pNum,
    int length);
/* The same with every rectangle turned by 45 degrees about its top-left
 * corner, for the tilted integral image; a rectangle also needs
 * height <= x + 1. */
KBR_EXTERN_C StatusCode KBR_CALL kbriTiltedHaarClassifierInit_32f(HaarClassifier* pState, const Rect* pFeature,
    const float* pWeight, const float* pThreshold, const float* pVal1, const float* pVal2, const int* pNum,
    int length);
KBR_EXTERN_C StatusCode KBR_CALL kbriTiltedHaarClassifierInit_32s(HaarClassifier* pState, const Rect* pFeature,
    const int32_t* pWeight, const int32_t* pThreshold, const int32_t* pVal1, const int32_t* pVal2, const int* pNum,
    int length);
/* Turns the features selected by pMask (one byte per feature, in the order
 * given to the plain Init) into tilted ones, about the top-left corner
 * (flag non-zero) or the bottom-left corner (flag 0). Once per record. */
KBR_EXTERN_C StatusCode KBR_CALL kbriTiltHaarFeatures_32f(const uint8_t* pMask, int flag, HaarClassifier* pState);
KBR_EXTERN_C StatusCode KBR_CALL kbriTiltHaarFeatures_32s(const uint8_t* pMask, int flag, HaarClassifier* pState);
/* The window a stage reaches from the pixel it is evaluated at. */
KBR_EXTERN_C StatusCode KBR_CALL kbriGetHaarClassifierSize_32f(const HaarClassifier* pState, ImageSize* pSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriGetHaarClassifierSize_32s(const HaarClassifier* pState, ImageSize* pSize);

/* Evaluates the stage at every pixel whose mask byte is non-zero; a pixel
 * whose total is below the stage threshold gets mask byte 0. *pPositive
 * receives the number of pixels still selected. The integral image pointer
 * addresses the element of the first ROI pixel and must reach the stage's
 * window beyond every ROI pixel. The Sfs forms shift each feature sum left
 * by -scaleFactor (0 or negative). The Mixed forms read tilted features from
 * the tilted integral image, one row down and one column right. */
KBR_EXTERN_C StatusCode KBR_CALL kbriApplyHaarClassifier_32f_C1R(const float* pSrc, int srcStep, const float* pNorm,
    int normStep, uint8_t* pMask, int maskStep, ImageSize roiSize, int* pPositive, float threshold,
    HaarClassifier* pState);
KBR_EXTERN_C StatusCode KBR_CALL kbriApplyHaarClassifier_32s32f_C1R(const int32_t* pSrc, int srcStep,
    const float* pNorm, int normStep, uint8_t* pMask, int maskStep, ImageSize roiSize, int* pPositive,
    float threshold, HaarClassifier* pState);
KBR_EXTERN_C StatusCode KBR_CALL kbriApplyHaarClassifier_32s_C1RSfs(const int32_t* pSrc, int srcStep,
    const int32_t* pNorm, int normStep, uint8_t* pMask, int maskStep, ImageSize roiSize, int* pPositive,
    int32_t threshold, HaarClassifier* pState, int scaleFactor);
KBR_EXTERN_C StatusCode KBR_CALL kbriApplyMixedHaarClassifier_32f_C1R(const float* pSrc, int srcStep,
    const float* pTilt, int tiltStep, const float* pNorm, int normStep, uint8_t* pMask, int maskStep,
    ImageSize roiSize, int* pPositive, float threshold, const HaarClassifier* pState);
KBR_EXTERN_C StatusCode KBR_CALL kbriApplyMixedHaarClassifier_32s32f_C1R(const int32_t* pSrc, int srcStep,
    const int32_t* pTilt, int tiltStep, const float* pNorm, int normStep, uint8_t* pMask, int maskStep,
    ImageSize roiSize, int* pPositive, float threshold, const HaarClassifier* pState);
KBR_EXTERN_C StatusCode KBR_CALL kbriApplyMixedHaarClassifier_32s_C1RSfs(const int32_t* pSrc, int srcStep,
    const int32_t* pTilt, int tiltStep, const int32_t* pNorm, int normStep, uint8_t* pMask, int maskStep,
    ImageSize roiSize, int* pPositive, int32_t threshold, const HaarClassifier* pState, int scaleFactor);

/* ------------------------------------------------------------------------ */
/* Hough line transforms                                                    */
/* ------------------------------------------------------------------------ */

/* A line x cos(theta) + y sin(theta) = rho (x the column, y the row from the
 * first ROI pixel; rho in pixels, theta in radians); also the pair of
 * distance and angle steps of the transforms. */
typedef struct PolarLine {
    float rho;
    float theta;
} PolarLine;

#if defined(__cplusplus)
static_assert(sizeof(PolarLine) == 8, "PolarLine layout");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(PolarLine) == 8, "PolarLine layout");
#else
typedef char kbrcv_polar_layout_check_[sizeof(PolarLine) == 8 ? 1 : -1];
#endif

/* Work buffer of both standard transforms for a ROI, steps and list size.
 * Steps: positive, not NaN, rho at least (width + height) * 2^-20 and theta
 * leaving fewer than 2^31 - 1 angles. */
KBR_EXTERN_C StatusCode KBR_CALL kbriHoughLineGetSize_8u_C1R(ImageSize roiSize, PolarLine delta, int maxLineCount,
    int* pBufSize);
/* Standard Hough transform of the non-zero pixels: angles 0, theta, 2 theta,
 * ... up to 3.14159, distances in steps of rho. Lines whose vote count is
 * above the threshold and a local maximum (ties go to the lower distance and
 * the lower angle) are listed strongest first, at most maxLineCount of them
 * (StatusOutputFullWarning when there are more). */
KBR_EXTERN_C StatusCode KBR_CALL kbriHoughLine_8u32f_C1R(const uint8_t* pSrc, int srcStep, ImageSize roiSize,
    PolarLine delta, int threshold, PolarLine* pLine, int maxLineCount, int* pLineCount, uint8_t* pBuffer);
/* The same within dstRoi[0] (smallest rho and theta) to dstRoi[1] (largest);
 * the theta bounds are clamped into [0, 3.14159] and written back. */
KBR_EXTERN_C StatusCode KBR_CALL kbriHoughLine_Region_8u32f_C1R(const uint8_t* pSrc, int srcStep, ImageSize roiSize,
    PolarLine* pLine, PolarLine dstRoi[2], int maxLineCount, int* pLineCount, PolarLine delta, int threshold,
    uint8_t* pBuffer);

/* The steps and angle table of the probabilistic transform, laid out by
 * kbriHoughProbLineInit_8u32f_C1R (any address). */
typedef struct HoughProbLineSpec HoughProbLineSpec;

/* Sizes of the spec and of the work buffer (9 w h + 4 nRho (nTheta + 1)).
 * The steps as for kbriHoughLineGetSize_8u_C1R, and rho at most
 * width + height. */
KBR_EXTERN_C StatusCode KBR_CALL kbriHoughProbLineGetSize_8u_C1R(ImageSize roiSize, PolarLine delta, int* pSpecSize,
    int* pBufSize);
KBR_EXTERN_C StatusCode KBR_CALL kbriHoughProbLineInit_8u32f_C1R(ImageSize roiSize, PolarLine delta, int threshold,
    HoughProbLineSpec* pSpec);
/* Progressive probabilistic Hough transform: edge pixels are drawn in a
 * fixed pseudo-random order and vote; when a pixel's best angle reaches the
 * threshold the line is followed both ways across gaps of at most lineGap
 * pixels, and segments at least lineLength long in x or y are stored as two
 * Points each (at most maxLineCount: StatusOutputFullWarning at the next). */
KBR_EXTERN_C StatusCode KBR_CALL kbriHoughProbLine_8u32f_C1R(const uint8_t* pSrc, int srcStep, ImageSize roiSize,
    int threshold, int lineLength, int lineGap, Point* pLine, int maxLineCount, int* pLineCount, uint8_t* pBuffer,
    const HoughProbLineSpec* pSpec);

#endif /* KBRCV_FEATURE_H */
