// Exported minimal eigenvalue of the averaged gradient covariance:
// ((a + c) - sqrt((a - c)^2 + 4 b^2)) / 2 * s per pixel, a, b, c the window
// means of dx dx, dx dy, dy dy and s the derivatives' normalisation. The
// forms without border repeat the ROI's edge pixels (value 0) for the
// derivatives and the means.
#include <cstdint>

#include "core/export.h"
#include "feature/eigen.h"
#include "kbrcv/feature.h"

namespace kbr {
namespace {

// One float per pixel.
constexpr int32_t kPixelBytes = 4;

using MinEigen32f = EigenForm<float, false>;
using MinEigen8u32f = EigenForm<uint8_t, false>;
using MinEigenBorder32f = EigenForm<float, true>;
using MinEigenBorder8u32f = EigenForm<uint8_t, true>;

// Hands eigenMeasure the source, the 4-byte output pixel size and the border settings. It computes
// the window means a, b and c and passes them to the lambda, which writes the minimal eigenvalue
// for the whole ROI. Whatever status eigenMeasure returns is returned here.
template <class Form>
StatusCode minEigenVal(const typename Form::Src* pSrc, int32_t srcStep, float* pDst, int32_t dstStep, ImageSize roi,
                       int32_t type, int32_t aperture, int32_t window, int32_t border, typename Form::Src value,
                       uint8_t* pBuffer) {
    // Form::bordered goes along with border and value, so the one template serves both the plain
    // forms and the bordered forms.
    return eigenMeasure(pSrc, srcStep, pDst, dstStep, kPixelBytes, roi, type, aperture, window, Form::bordered,
                        border, value, pBuffer, [&](const EigenMeans& m) {
                            // Multiplying the derivatives' normalisation by 0.5 folds the
                            // formula's division by 2 into a single factor. k = 4 is the
                            // coefficient of b^2 under the square root.
                            const float scale = eigenScale(type, aperture) * 0.5f, k = 4.0f;
                            // This is the byte length of one ROI row of float results. For
                            // example, a width of 100 gives 400 bytes.
                            const int64_t row = kPixelBytes * int64_t(roi.width);
                            // The two gaps are the bytes from the end of one row to the start of
                            // the next: the means' pitch minus the row, and dstStep minus the row.
                            // For example, a dstStep of 416 with a width of 100 leaves 16 bytes.
                            minEigenValFromProducts_32f(m.a, m.c, m.b, m.pitch - row, pDst, int64_t(dstStep) - row,
                                                        roi.height, roi.width, &scale, &k);
                        });
}

// Supplies the form's own border word and value constants in place of caller arguments, then runs
// the same path as the bordered forms.
template <class Form>
StatusCode minEigenValNoBorder(const typename Form::Src* pSrc, int32_t srcStep, float* pDst, int32_t dstStep,
                               ImageSize roi, int32_t type, int32_t aperture, int32_t window, uint8_t* pBuffer) {
    // Form::kNoBorder and Form::kNoBorderValue fix the border handling, so callers of these entry
    // points cannot choose it.
    return minEigenVal<Form>(pSrc, srcStep, pDst, dstStep, roi, type, aperture, window, Form::kNoBorder,
                             Form::kNoBorderValue, pBuffer);
}

}  // namespace
}  // namespace kbr

// Generates an exported entry point with no border arguments; the source element type comes from
// the form.
#define KBR_MIN_EIGEN_EXPORT(NAME, FORM)                                                                           \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Src* pSrc, int srcStep, float* pMinEigenVal, int minValStep, \
                                     ImageSize roiSize, EigenDerivativeType kernType, int apertureSize,            \
                                     int avgWindow, uint8_t* pBuffer) {                                            \
        return kbr::minEigenValNoBorder<kbr::FORM>(pSrc, srcStep, pMinEigenVal, minValStep, roiSize, kernType,     \
                                                   apertureSize, avgWindow, pBuffer);                              \
    }
// Generates the bordered entry point, which takes a border word and a border value of the form's
// source type.
#define KBR_MIN_EIGEN_BORDER_EXPORT(NAME, FORM)                                                                    \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::Src* pSrc, int srcStep, float* pMinEigenVal, int minValStep, \
                                     ImageSize roiSize, EigenDerivativeType kernType, int apertureSize,            \
                                     int avgWindow, BorderWord border, kbr::FORM::Src borderValue,                 \
                                     uint8_t* pBuffer) {                                                           \
        return kbr::minEigenVal<kbr::FORM>(pSrc, srcStep, pMinEigenVal, minValStep, roiSize, kernType,             \
                                           apertureSize, avgWindow, border, borderValue, pBuffer);                 \
    }

// Exports four entry points: float and 8-bit sources, each with and without border, all writing
// float results.
KBR_MIN_EIGEN_EXPORT(kbriMinEigenVal_32f_C1R, MinEigen32f)
KBR_MIN_EIGEN_EXPORT(kbriMinEigenVal_8u32f_C1R, MinEigen8u32f)
KBR_MIN_EIGEN_BORDER_EXPORT(kbriMinEigenValBorder_32f_C1R, MinEigenBorder32f)
KBR_MIN_EIGEN_BORDER_EXPORT(kbriMinEigenValBorder_8u32f_C1R, MinEigenBorder8u32f)

#undef KBR_MIN_EIGEN_EXPORT
#undef KBR_MIN_EIGEN_BORDER_EXPORT
