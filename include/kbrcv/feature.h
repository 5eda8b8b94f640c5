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

#endif /* KBRCV_FEATURE_H */
