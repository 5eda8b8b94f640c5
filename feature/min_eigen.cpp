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

struct MinEigen32f {
    using S = float;
    static StatusCode means(const float* src, int32_t step, ImageSize roi, int32_t type, int32_t aperture,
                            int32_t window, int32_t derivBorder, float value, int32_t meanBorder, uint8_t* buffer,
                            EigenMeans* out) {
        return eigenMeans_32f(src, step, roi, type, aperture, window, derivBorder, value, meanBorder, buffer, out);
    }
};
struct MinEigen8u {
    using S = uint8_t;
    static StatusCode means(const uint8_t* src, int32_t step, ImageSize roi, int32_t type, int32_t aperture,
                            int32_t window, int32_t derivBorder, uint8_t value, int32_t meanBorder, uint8_t* buffer,
                            EigenMeans* out) {
        return eigenMeans_8u(src, step, roi, type, aperture, window, derivBorder, value, meanBorder, buffer, out);
    }
};

template <class Form>
StatusCode minEigenVal(const typename Form::S* pSrc, int32_t srcStep, float* pDst, int32_t dstStep, ImageSize roi,
                       int32_t type, int32_t aperture, int32_t window, bool bordered, int32_t border,
                       typename Form::S value, uint8_t* pBuffer) {
    if (const StatusCode st = eigenCheckArgs(pSrc, srcStep, int32_t(sizeof(typename Form::S)), pDst, dstStep, 4, roi,
                                             type, aperture, window, bordered, border, pBuffer))
        return st;
    EigenMeans m{};
    const int32_t derivBorder = bordered ? border : int32_t(BorderRepeatEdge);
    if (const StatusCode st = Form::means(pSrc, srcStep, roi, type, aperture, window, derivBorder,
                                          bordered ? value : typename Form::S(0), derivBorder, pBuffer, &m))
        return st;
    const float scale = eigenScale(type, aperture) * 0.5f, k = 4.0f;
    minEigenValFromProducts_32f(m.a, m.c, m.b, m.pitch - 4 * int64_t(roi.width), pDst,
                                int64_t(dstStep) - 4 * int64_t(roi.width), roi.height, roi.width, &scale, &k);
    return StatusOk;
}

}  // namespace
}  // namespace kbr

KBR_API StatusCode KBR_CALL kbriMinEigenVal_32f_C1R(const float* pSrc, int srcStep, float* pMinEigenVal,
                                                   int minValStep, ImageSize roiSize, EigenDerivativeType kernType,
                                                   int apertureSize, int avgWindow, uint8_t* pBuffer) {
    return kbr::minEigenVal<kbr::MinEigen32f>(pSrc, srcStep, pMinEigenVal, minValStep, roiSize, kernType,
                                              apertureSize, avgWindow, false, 0, 0.0f, pBuffer);
}

KBR_API StatusCode KBR_CALL kbriMinEigenVal_8u32f_C1R(const uint8_t* pSrc, int srcStep, float* pMinEigenVal,
                                                     int minValStep, ImageSize roiSize, EigenDerivativeType kernType,
                                                     int apertureSize, int avgWindow, uint8_t* pBuffer) {
    return kbr::minEigenVal<kbr::MinEigen8u>(pSrc, srcStep, pMinEigenVal, minValStep, roiSize, kernType,
                                             apertureSize, avgWindow, false, 0, 0, pBuffer);
}

KBR_API StatusCode KBR_CALL kbriMinEigenValBorder_32f_C1R(const float* pSrc, int srcStep, float* pMinEigenVal,
                                                         int minValStep, ImageSize roiSize,
                                                         EigenDerivativeType kernType, int apertureSize,
                                                         int avgWindow, BorderWord border, float borderValue,
                                                         uint8_t* pBuffer) {
    return kbr::minEigenVal<kbr::MinEigen32f>(pSrc, srcStep, pMinEigenVal, minValStep, roiSize, kernType,
                                              apertureSize, avgWindow, true, border, borderValue, pBuffer);
}

KBR_API StatusCode KBR_CALL kbriMinEigenValBorder_8u32f_C1R(const uint8_t* pSrc, int srcStep, float* pMinEigenVal,
                                                           int minValStep, ImageSize roiSize,
                                                           EigenDerivativeType kernType, int apertureSize,
                                                           int avgWindow, BorderWord border, uint8_t borderValue,
                                                           uint8_t* pBuffer) {
    return kbr::minEigenVal<kbr::MinEigen8u>(pSrc, srcStep, pMinEigenVal, minValStep, roiSize, kernType,
                                             apertureSize, avgWindow, true, border, borderValue, pBuffer);
}
