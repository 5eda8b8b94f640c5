// Exported minimal eigenvalue of the averaged gradient covariance:
// ((a + c) - sqrt((a - c)^2 + 4 b^2)) / 2 * s per pixel, a, b, c the window
// means of dx dx, dx dy, dy dy and s the derivatives' normalisation. The
// forms without border repeat the ROI's edge pixels (value 0) for the
// derivatives and the means.
#include <cstdint>

#include "core/export.h"
#include "feature/eigen.h"

namespace kbr {
namespace {

template <class S>
StatusCode minEigenVal(const S* pSrc, int32_t srcStep, float* pDst, int32_t dstStep, ImageSize roi, int32_t type,
                       int32_t aperture, int32_t window, bool bordered, int32_t border, S value, uint8_t* pBuffer) {
    return eigenMeasure(pSrc, srcStep, pDst, dstStep, 4, roi, type, aperture, window, bordered, border, value, pBuffer,
                        [&](const EigenMeans& m) {
                            const float scale = eigenScale(type, aperture) * 0.5f, k = 4.0f;
                            const int64_t row = 4 * int64_t(roi.width);
                            minEigenValFromProducts_32f(m.a, m.c, m.b, m.pitch - row, pDst, int64_t(dstStep) - row,
                                                        roi.height, roi.width, &scale, &k);
                        });
}

}  // namespace
}  // namespace kbr

KBR_API StatusCode KBR_CALL kbriMinEigenVal_32f_C1R(const float* pSrc, int srcStep, float* pMinEigenVal,
                                                   int minValStep, ImageSize roiSize, EigenDerivativeType kernType,
                                                   int apertureSize, int avgWindow, uint8_t* pBuffer) {
    return kbr::minEigenVal(pSrc, srcStep, pMinEigenVal, minValStep, roiSize, kernType,
                                              apertureSize, avgWindow, false, 0, 0.0f, pBuffer);
}

KBR_API StatusCode KBR_CALL kbriMinEigenVal_8u32f_C1R(const uint8_t* pSrc, int srcStep, float* pMinEigenVal,
                                                     int minValStep, ImageSize roiSize, EigenDerivativeType kernType,
                                                     int apertureSize, int avgWindow, uint8_t* pBuffer) {
    return kbr::minEigenVal(pSrc, srcStep, pMinEigenVal, minValStep, roiSize, kernType,
                                             apertureSize, avgWindow, false, 0, uint8_t(0), pBuffer);
}

KBR_API StatusCode KBR_CALL kbriMinEigenValBorder_32f_C1R(const float* pSrc, int srcStep, float* pMinEigenVal,
                                                         int minValStep, ImageSize roiSize,
                                                         EigenDerivativeType kernType, int apertureSize,
                                                         int avgWindow, BorderWord border, float borderValue,
                                                         uint8_t* pBuffer) {
    return kbr::minEigenVal(pSrc, srcStep, pMinEigenVal, minValStep, roiSize, kernType,
                                              apertureSize, avgWindow, true, border, borderValue, pBuffer);
}

KBR_API StatusCode KBR_CALL kbriMinEigenValBorder_8u32f_C1R(const uint8_t* pSrc, int srcStep, float* pMinEigenVal,
                                                           int minValStep, ImageSize roiSize,
                                                           EigenDerivativeType kernType, int apertureSize,
                                                           int avgWindow, BorderWord border, uint8_t borderValue,
                                                           uint8_t* pBuffer) {
    return kbr::minEigenVal(pSrc, srcStep, pMinEigenVal, minValStep, roiSize, kernType,
                                             apertureSize, avgWindow, true, border, borderValue, pBuffer);
}
