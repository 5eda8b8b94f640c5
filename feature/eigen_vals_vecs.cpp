// Exported eigenvalues and eigenvectors of the averaged gradient
// covariance: six floats per pixel (l1, l2, x1, y1, x2, y2) from the window
// means of dx dx, dx dy, dy dy scaled by the derivatives' normalisation. The
// eigenvectors take the cross term with the sign -1 for Sobel and Mixed, +1
// for Scharr. The forms without border repeat the ROI's edge pixels.
#include <cstdint>

#include "core/export.h"
#include "feature/eigen.h"
#include "kbrcv/feature.h"

namespace kbr {
namespace {

// Six floats per pixel.
constexpr int32_t kPixelBytes = 24;

using EigenVV32f = EigenForm<float, false>;
using EigenVV8u32f = EigenForm<uint8_t, false>;
using EigenVVBorder32f = EigenForm<float, true>;
using EigenVVBorder8u32f = EigenForm<uint8_t, true>;

template <class Form>
StatusCode eigenValsVecs(const typename Form::Src* pSrc, int32_t srcStep, float* pDst, int32_t dstStep, ImageSize roi,
                         int32_t type, int32_t aperture, int32_t window, int32_t border, typename Form::Src value,
                         uint8_t* pBuffer) {
    // The cross term's sign in the eigenvectors.
    const int32_t sign = type == EigenDerivativeScharr ? 1 : -1;
    return eigenMeasure(pSrc, srcStep, pDst, dstStep, kPixelBytes, roi, type, aperture, window, Form::bordered, border,
                        value, pBuffer, [&](const EigenMeans& m) {
                            eigenValsVecsFromProducts_32f(m.a, m.c, m.b, int32_t(m.pitch), pDst, dstStep, roi,
                                                          eigenScale(type, aperture), sign);
                        });
}

template <class Form>
StatusCode eigenValsVecsNoBorder(const typename Form::Src* pSrc, int32_t srcStep, float* pDst, int32_t dstStep,
                                 ImageSize roi, int32_t type, int32_t aperture, int32_t window, uint8_t* pBuffer) {
    return eigenValsVecs<Form>(pSrc, srcStep, pDst, dstStep, roi, type, aperture, window, Form::kNoBorder,
                               Form::kNoBorderValue, pBuffer);
}

}  // namespace
}  // namespace kbr

#define KBR_EIGEN_VALS_VECS_EXPORT(NAME, FORM)                                                                     \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Src* pSrc, int srcStep, float* pEigenVV, int eigStep,        \
                                     ImageSize roiSize, EigenDerivativeType kernType, int apertureSize,            \
                                     int avgWindow, uint8_t* pBuffer) {                                            \
        return kbr::eigenValsVecsNoBorder<kbr::FORM>(pSrc, srcStep, pEigenVV, eigStep, roiSize, kernType,          \
                                                     apertureSize, avgWindow, pBuffer);                            \
    }
#define KBR_EIGEN_VALS_VECS_BORDER_EXPORT(NAME, FORM)                                                              \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Src* pSrc, int srcStep, float* pEigenVV, int eigStep,        \
                                     ImageSize roiSize, EigenDerivativeType kernType, int apertureSize,            \
                                     int avgWindow, BorderWord border, kbr::FORM::Src borderValue,                 \
                                     uint8_t* pBuffer) {                                                           \
        return kbr::eigenValsVecs<kbr::FORM>(pSrc, srcStep, pEigenVV, eigStep, roiSize, kernType, apertureSize,    \
                                             avgWindow, border, borderValue, pBuffer);                             \
    }

KBR_EIGEN_VALS_VECS_EXPORT(kbriEigenValsVecs_32f_C1R, EigenVV32f)
KBR_EIGEN_VALS_VECS_EXPORT(kbriEigenValsVecs_8u32f_C1R, EigenVV8u32f)
KBR_EIGEN_VALS_VECS_BORDER_EXPORT(kbriEigenValsVecsBorder_32f_C1R, EigenVVBorder32f)
KBR_EIGEN_VALS_VECS_BORDER_EXPORT(kbriEigenValsVecsBorder_8u32f_C1R, EigenVVBorder8u32f)

#undef KBR_EIGEN_VALS_VECS_EXPORT
#undef KBR_EIGEN_VALS_VECS_BORDER_EXPORT
