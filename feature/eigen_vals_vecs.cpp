// Exported eigenvalues and eigenvectors of the averaged gradient
// covariance: six floats per pixel (l1, l2, x1, y1, x2, y2) from the window
// means of dx dx, dx dy, dy dy scaled by the derivatives' normalisation. The
// eigenvectors take the cross term with the sign -1 for Sobel and Mixed, +1
// for Scharr. The forms without border repeat the ROI's edge pixels.
#include <cstdint>

#include "core/export.h"
#include "feature/eigen.h"

namespace kbr {
namespace {

template <class S>
StatusCode eigenValsVecs(const S* pSrc, int32_t srcStep, float* pDst, int32_t dstStep, ImageSize roi, int32_t type,
                         int32_t aperture, int32_t window, bool bordered, int32_t border, S value, uint8_t* pBuffer) {
    return eigenMeasure(pSrc, srcStep, pDst, dstStep, 24, roi, type, aperture, window, bordered, border, value,
                        pBuffer, [&](const EigenMeans& m) {
                            eigenValsVecsFromProducts_32f(m.a, m.c, m.b, int32_t(m.pitch), pDst, dstStep, roi,
                                                          eigenScale(type, aperture), type == 1 ? 1 : -1);
                        });
}

}  // namespace
}  // namespace kbr

KBR_API StatusCode KBR_CALL kbriEigenValsVecs_32f_C1R(const float* pSrc, int srcStep, float* pEigenVV, int eigStep,
                                                     ImageSize roiSize, EigenDerivativeType kernType, int apertureSize,
                                                     int avgWindow, uint8_t* pBuffer) {
    return kbr::eigenValsVecs(pSrc, srcStep, pEigenVV, eigStep, roiSize, kernType, apertureSize, avgWindow, false, 0,
                              0.0f, pBuffer);
}

KBR_API StatusCode KBR_CALL kbriEigenValsVecs_8u32f_C1R(const uint8_t* pSrc, int srcStep, float* pEigenVV,
                                                       int eigStep, ImageSize roiSize, EigenDerivativeType kernType,
                                                       int apertureSize, int avgWindow, uint8_t* pBuffer) {
    return kbr::eigenValsVecs(pSrc, srcStep, pEigenVV, eigStep, roiSize, kernType, apertureSize, avgWindow, false, 0,
                              uint8_t(0), pBuffer);
}

KBR_API StatusCode KBR_CALL kbriEigenValsVecsBorder_32f_C1R(const float* pSrc, int srcStep, float* pEigenVV,
                                                           int eigStep, ImageSize roiSize, EigenDerivativeType kernType,
                                                           int apertureSize, int avgWindow, BorderWord border,
                                                           float borderValue, uint8_t* pBuffer) {
    return kbr::eigenValsVecs(pSrc, srcStep, pEigenVV, eigStep, roiSize, kernType, apertureSize, avgWindow, true,
                              border, borderValue, pBuffer);
}

KBR_API StatusCode KBR_CALL kbriEigenValsVecsBorder_8u32f_C1R(const uint8_t* pSrc, int srcStep, float* pEigenVV,
                                                             int eigStep, ImageSize roiSize,
                                                             EigenDerivativeType kernType, int apertureSize,
                                                             int avgWindow, BorderWord border, uint8_t borderValue,
                                                             uint8_t* pBuffer) {
    return kbr::eigenValsVecs(pSrc, srcStep, pEigenVV, eigStep, roiSize, kernType, apertureSize, avgWindow, true,
                              border, borderValue, pBuffer);
}
