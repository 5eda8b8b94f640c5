/*
 * kbrcv: edge, corner and feature detection.
 *
 * Included by kbrcv.h; include that header instead.
 *
 * Work buffers, of the sizes the families' size queries report, may start
 * at any byte and hold nothing from one call to the next. Specs and records
 * may start at any byte too; each family says whether a copy elsewhere
 * serves.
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
 * listed. The work buffer holds kbriFindPeaks3x3GetBufferSize bytes.
 * Statuses, in the order of the checks. Size query (one function answers
 * both names): StatusNullPointer, StatusBadSize (roiWidth below 1),
 * StatusSizeTooLarge. Search: StatusNullPointer (pSrc, pPeak, pPeakCount,
 * pBuffer), StatusBadSize (a ROI side, maxPeakCount or borderWidth below 1,
 * or borderWidth above half a ROI side), StatusBadStep (srcStep below the
 * row), StatusMisalignedStep (srcStep not a multiple of 4),
 * StatusBadArgument (a norm other than NormInf or NormL1); StatusOk, also
 * when the list is full (no warning) and when the border leaves no pixel.
 * What a caller may not expect: a full list is not reported as such; float
 * values count as equal within 2^-126; the 32s magnitude of -2^31 is
 * negative and never exceeds a threshold. */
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
 * from the destination.
 * Statuses, in the order of the checks. Size query: StatusNullPointer,
 * StatusBadSize (a ROI side below 1), StatusBadMaskCode, StatusBadPixelType,
 * StatusUnsupportedChannels (not one channel), StatusBadSize (avgWndSize below
 * 1), StatusSizeTooLarge. Response: StatusNullPointer (pSrc, pDst, pBuffer),
 * StatusBadSize (a ROI side below 1), StatusMisalignedStep (dstStep, and the
 * 32f srcStep, not a multiple of 4), StatusBadMaskCode (a mask the filter
 * type has not), StatusBadFilterType, StatusBadBorder, StatusBadSize
 * (avgWndSize below 1), StatusBadStep (srcStep of 0 or below, dstStep below
 * 0), StatusInPlaceNotSupported (pSrc equal to pDst), then the status of the
 * first derivative or mean filter that fails; StatusOk.
 * What a caller may not expect: the mask is checked before the filter type,
 * so an unknown filter type with a bad mask gives StatusBadMaskCode; steps
 * are only checked for their sign; the response is scaled by the float
 * rounding of c^4 scale (c the window side). */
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
 * for the others it gives StatusBadStep.
 * Statuses, in the order of the checks. Size query: StatusNullPointer,
 * StatusBadSize (a ROI side below 1), StatusBadMaskCode, StatusSizeTooLarge
 * (also a status of the gradient's size query). Detector: StatusBadMaskCode
 * (Scharr with MaskCode5x5, or a mask other than 3x3 and 5x5, before any
 * other check), StatusNullPointer (pSrc, pDst, pBuffer), StatusBadSize (a ROI
 * side below 1), StatusBadArgument (a filter type other than Sobel and
 * Scharr, a norm other than GradientNormL1 and GradientNormL2, low below 0 or
 * above high), StatusBadBorder (a word above 0xFF, or another kind), then
 * StatusBadStep as above; StatusOk.
 * What a caller may not expect: the mask is checked before the pointers; a
 * bad filter type or norm gives StatusBadArgument, not StatusBadFilterType or
 * StatusBadNorm; a NaN threshold is not refused (it selects nothing). */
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
 * BorderReadAll, and the border value).
 *
 * Statuses of the minimal eigenvalue and of the eigenvalues and
 * eigenvectors, in the order of the checks. Size queries (one function
 * answers both names of a source type): StatusNullPointer, StatusBadSize (a
 * ROI side below 1, an aperture or window other than 3 and 5), then the
 * status of a derivative or mean filter's size query, StatusSizeTooLarge.
 * Measures: StatusNullPointer (pSrc, the destination, pBuffer), StatusBadSize
 * (a ROI side below 1), StatusBadStep (srcStep below the row, or the
 * destination step below 4 or 24 bytes a pixel), StatusMisalignedStep (the
 * destination step, and the 32f srcStep, not a multiple of 4),
 * StatusBadArgument (kernType), StatusBadSize (an aperture other than 3 and
 * 5, Scharr other than 3; a window other than 3 and 5), and for the Border
 * forms StatusBadBorder (a word above 0xFFF, or a kind other than
 * BorderRepeatEdge, BorderReflect, BorderNeutral, BorderFixedValue unless all
 * four side flags are set), then the status of the first derivative or mean
 * filter that fails; StatusOk.
 * What a caller may not expect: a word with bits 8-11 set, the kind
 * BorderNeutral, or another kind with all four side flags passes these
 * checks and is then refused by the derivative filters (StatusBadBorder all
 * the same). */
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
 * destination, and so must the source.
 * Statuses, in the order of the checks. Size query: that of the Harris
 * response. Suppression: StatusNullPointer (pSrc, pDst, pFeature, pBuffer),
 * StatusBadSize (a ROI side below 1), StatusBadFilterType, StatusBadMaskCode,
 * StatusBadBorder, StatusBadSize (avgWndSize below 1), StatusBadStep (a step
 * below 0), StatusInPlaceNotSupported (pFeature, then pSrc, equal to pDst),
 * then the status of the first derivative or mean filter that fails;
 * StatusOk. Steps are only checked for their sign. */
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
 * + 16 w + 160 beyond. StatusSizeTooLarge where it does not fit the output.
 *
 * Statuses, in the order of the checks. kbriCannyGetSize: StatusNullPointer,
 * StatusBadSize (a ROI side below 1), StatusSizeTooLarge; the _L form tests
 * for sides above 2^31 - 1 (StatusSizeTooLarge) before StatusBadSize.
 * Detectors: StatusNullPointer (either derivative, pDstEdges, pBuffer), for
 * the _L forms StatusSizeTooLarge (a ROI side or a step above 2^31 - 1),
 * StatusBadSize (a ROI side below 1), StatusBadStep (a step below the row),
 * StatusMisalignedStep (a derivative step not a multiple of the element),
 * StatusBadArgument (thresholds not 0 <= low <= high, NaN included), for the
 * _L forms StatusBadNorm; StatusOk. */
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
 * needs FastNScore; FastNOrientation needs 1 to 64 orientation bins.
 *
 * The FAST functions take the spec as the caller's byte block itself
 * (uint8_t*), not as an opaque record as the other families do: Init writes
 * into the block's first byte how far into it (1 to 8 bytes) the spec
 * starts, and every function first reads that byte. The spec holds no
 * address of its block, so a copy of the block's bytes at any other address
 * serves as the original does (its spec then need not lie on an 8-byte
 * boundary); the work buffer may start at any byte.
 *
 * Statuses, in the order of the checks ("the parameter checks":
 * StatusBadPixelType for a type other than PixelType8u,
 * StatusUnsupportedChannels for other than one channel, StatusBadArgument for
 * flags without FastNCornerMap, with unknown bits or with FastNSuppression
 * but not FastNScore, StatusOutOfRange for bins outside 1 .. 64 with
 * FastNOrientation, StatusBadArgument for a radius other than 1, 2, 3, 5, 7,
 * 9, StatusOutOfRange for N outside len / 2 + 1 .. len):
 * - kbriFastNGetSize: StatusNullPointer, StatusBadSize (an image side below
 *   1), the parameter checks;
 * - kbriFastNInit: StatusNullPointer, StatusBadSize, StatusBadThreshold
 *   (negative or NaN), the parameter checks;
 * - kbriFastNGetBufferSize: StatusNullPointer (either pointer), StatusBadSize,
 *   StatusSizeTooLarge;
 * - kbriFastN_8u_C1R: StatusNullPointer (pSrc, pDstCorner, pSpec, pBuffer,
 *   pNumCorner), StatusBadSize (a region side below 1), StatusBadSpec (a block
 *   no Init laid out), then the parameter checks of the spec's values (its
 *   image size too, StatusBadSize) with StatusNullPointer (pDstScore with
 *   FastNScore) before the radius; StatusRoiClippedWarning when the region
 *   reaches beyond the image, else StatusOk;
 * - kbriFastN2DToVec_8u: StatusNullPointer (pSrcCorner, pDst, pNumCorner,
 *   pSpec), StatusBadSize (a side below 1 or maxLen below 0), the spec
 *   checks as above up to the bins, StatusNullPointer (pSrcScore where the
 *   spec has FastNScore); StatusOk.
 * What a caller may not expect: no row step is checked; kbriFastNGetBufferSize
 * only tests its spec for null; the threshold is truncated to an integer and
 * one of 255 or more finds nothing; a region wholly outside the image gives
 * StatusRoiClippedWarning and writes nothing, *pNumCorner included. */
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
 * of the size kbriHaarClassifierGetSize reports (any address). The record
 * holds the addresses of its own parts, so it serves only where its Init
 * built it: a copy at another address (Init it again there) or a block no
 * Init has laid out is refused with StatusBadSpec, before anything is
 * written, by tilting, the window query and every apply form. The apply
 * functions without Mixed write per-call tables into the record, so a record
 * serves one of them at a time; the Mixed forms only read it.
 *
 * Statuses, in the order of the checks:
 * - kbriHaarClassifierGetSize: StatusNullPointer (pNum, pSize), StatusBadSize
 *   (length, a ROI side or a rectangle count below 1), StatusBadPixelType
 *   (other than PixelType32f and PixelType32s), StatusSizeTooLarge;
 * - Init (plain and tilted): StatusNullPointer (any pointer), StatusBadSize
 *   (length or a rectangle count below 1), StatusSizeTooLarge (more than
 *   2^31 - 1 rectangles), StatusBadArgument (a rectangle outside the rules
 *   below, or one whose corners do not fit 32 bits);
 * - kbriTiltHaarFeatures: StatusNullPointer (pMask, pState), StatusBadSpec
 *   (a record not at the address its Init built it), StatusBadArgument (a
 *   record already tilted, or a selected rectangle that cannot be tilted;
 *   nothing is changed then);
 * - kbriGetHaarClassifierSize: StatusNullPointer, StatusBadSpec;
 * - apply: StatusNullPointer (pSrc, the tilted image of the Mixed forms,
 *   pNorm, pMask, pPositive, pState), StatusBadSize (a ROI side below 1),
 *   StatusBadStep (an integral, tilted or norm step below 4 bytes a pixel,
 *   the mask step below 1), StatusMisalignedStep (those three not multiples
 *   of 4), StatusBadArgument (Sfs: a scale factor above 0),
 *   StatusNullPointer (forms without Mixed: the record's scratch address is
 *   null), StatusBadSpec (a record not at the address its Init built it, or
 *   one whose Init did not finish), StatusBadArgument (a rectangle that
 *   reaches before the window); StatusOk.
 * What a caller may not expect: a copied record is refused even where it
 * would give the same results; an Init that refuses a rectangle may have
 * written part of the record, and where it refused the last feature's the
 * Mixed forms and the window query still take the record (their reads stay
 * inside it, their results mean nothing); the forms without Mixed read
 * tilted features from the plain integral image. */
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
 * leaving fewer than 2^31 - 1 angles.
 *
 * Statuses, in the order of the checks:
 * - kbriHoughLineGetSize_8u_C1R: StatusNullPointer, StatusBadSize (a ROI side
 *   below 1), StatusBadArgument (the steps), StatusBadSize (a list size so
 *   negative that the total is below 0), StatusSizeTooLarge;
 * - the standard transforms: StatusNullPointer (pSrc, pLine, pLineCount,
 *   pBuffer, and dstRoi of the region form), StatusBadStep (srcStep of 0 or
 *   below), StatusBadSize (a ROI side or maxLineCount below 1),
 *   StatusBadArgument (the steps, rho above width + height, theta above
 *   3.14159, a threshold below 1), for the region form StatusBadRange (bounds
 *   not ordered, NaN included; *pLineCount is set to 0);
 *   StatusOutputFullWarning when more lines qualify than maxLineCount, else
 *   StatusOk;
 * - kbriHoughProbLineGetSize_8u_C1R: StatusNullPointer (either output),
 *   StatusBadSize, StatusBadArgument (the steps, rho above width + height),
 *   StatusSizeTooLarge;
 * - kbriHoughProbLineInit_8u32f_C1R: StatusBadSize, StatusBadArgument (the
 *   steps), StatusNullPointer (pSpec);
 * - kbriHoughProbLine_8u32f_C1R: StatusNullPointer (pSrc, pLine, pLineCount,
 *   pBuffer, pSpec), StatusBadSize, StatusBadArgument (a threshold below 1, a
 *   negative lineLength or lineGap, the spec's steps);
 *   StatusOutputFullWarning when a segment finds the list full, else StatusOk.
 * What a caller may not expect: the votes round to nearest whatever the
 * caller's rounding mode (the control word is restored); the probabilistic
 * transform checks neither the source step nor maxLineCount (a list of 0 is
 * full at the first segment), and takes the spec's steps without checking
 * that the spec was built for the same ROI; its Init checks the pointer
 * last. */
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
 * kbriHoughProbLineInit_8u32f_C1R (any address). It holds no address and
 * its bytes do not depend on where it lies: a copy elsewhere serves as the
 * original does. The work buffers of all three transforms may start at any
 * byte. */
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
