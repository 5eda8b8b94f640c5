// Kernels of the structure-tensor measures (minimal eigenvalue, eigenvalues
// and eigenvectors, the Harris response and line suppression): the gradient
// products of derivative planes, and the per-pixel eigen analysis of the
// averaged products. None checks its arguments or returns a status.
#pragma once

#include <cstdint>

#include "kbrcv/types.h"

namespace kbr {

// dx * dx, dy * dy and dx * dy of `height` rows of `width` values, each a
// single-precision product. Every plane (the two inputs and the three
// outputs) advances by its width's bytes plus `padBytes` from row to row; the
// output rows should start on 16-byte boundaries (eight values per step are
// then stored aligned), but any float alignment works.
void gradientProducts_32f(const float* dx, const float* dy, float* dxdx, float* dydy, float* dxdy, int64_t padBytes,
                          int64_t height, int64_t width);

// The same from 16-bit derivatives, each converted exactly to float first.
// `padBytes` is the pad of the 16-bit rows; the float rows, twice as wide in
// bytes, advance by twice the 16-bit row advance.
void gradientProducts_16s32f(const int16_t* dx, const int16_t* dy, float* dxdx, float* dydy, float* dxdy,
                             int64_t padBytes, int64_t height, int64_t width);

// ---------------------------------------------------------------------------
// The shared pipeline of the minimal eigenvalue and the eigenvalues and
// eigenvectors: derivatives, products and their box means in the work
// buffer.
// ---------------------------------------------------------------------------

// EigenDerivativeType: EigenDerivativeSobel (Sobel x and y),
// EigenDerivativeScharr (Scharr x and y), EigenDerivativeMixed (the reversed
// Sobel x with the Sobel y).
//
// The argument checks both families share, in their order: a null source,
// destination or buffer (StatusNullPointer); a width or height below 1
// (StatusBadSize); a source step below the row (4 w bytes for float, w for
// 8-bit sources) or a destination step below dstPixelBytes * w
// (StatusBadStep, in 64 bits); a step not a multiple of 4 (the destination's,
// and a float source's) (StatusMisalignedStep); the derivative type
// (StatusBadArgument); the aperture, 3 or 5 (Scharr: 3) and the window, 3
// or 5 (StatusBadSize); with `bordered`, a border word above 0xFFF or one
// whose kind is not 1, 3, 5 or 6 while its four read flags are not all set
// (StatusBadBorder).
StatusCode eigenCheckArgs(const void* pSrc, int32_t srcStep, int32_t srcPixelBytes, const void* pDst, int32_t dstStep,
                          int32_t dstPixelBytes, ImageSize roi, int32_t type, int32_t aperture, int32_t window,
                          bool bordered, int32_t border, const uint8_t* pBuffer);

// The window means A = mean(dx * dx), B = mean(dx * dy), C = mean(dy * dy)
// of a checked call in the work buffer, rows of `pitch` bytes. The
// derivative filters get derivBorder and the value, the box means the kind
// of meanBorder alone (BorderReflect for BorderReadAll) and the value as a
// float. The status of the first failing filter is returned.
struct EigenMeans {
    const float* a;
    const float* b;
    const float* c;
    int64_t pitch;
};
StatusCode eigenMeans_32f(const float* pSrc, int32_t srcStep, ImageSize roi, int32_t type, int32_t aperture,
                          int32_t window, int32_t derivBorder, float value, int32_t meanBorder, uint8_t* pBuffer,
                          EigenMeans* pMeans);
StatusCode eigenMeans_8u(const uint8_t* pSrc, int32_t srcStep, ImageSize roi, int32_t type, int32_t aperture,
                         int32_t window, int32_t derivBorder, uint8_t value, int32_t meanBorder, uint8_t* pBuffer,
                         EigenMeans* pMeans);

// Both source types under one name, for the generic entry templates.
inline StatusCode eigenMeansOf(const float* pSrc, int32_t srcStep, ImageSize roi, int32_t type, int32_t aperture,
                               int32_t window, int32_t derivBorder, float value, int32_t meanBorder, uint8_t* pBuffer,
                               EigenMeans* pMeans) {
    return eigenMeans_32f(pSrc, srcStep, roi, type, aperture, window, derivBorder, value, meanBorder, pBuffer, pMeans);
}
inline StatusCode eigenMeansOf(const uint8_t* pSrc, int32_t srcStep, ImageSize roi, int32_t type, int32_t aperture,
                               int32_t window, int32_t derivBorder, uint8_t value, int32_t meanBorder,
                               uint8_t* pBuffer, EigenMeans* pMeans) {
    return eigenMeans_8u(pSrc, srcStep, roi, type, aperture, window, derivBorder, value, meanBorder, pBuffer, pMeans);
}

// A checked call of a measure: the checks, the means (the forms without
// border repeat the edge pixels, value 0, for the derivatives and the
// means), then finish(means) writes the destination.
template <class S, class Finish>
StatusCode eigenMeasure(const S* pSrc, int32_t srcStep, const float* pDst, int32_t dstStep, int32_t dstPixelBytes,
                        ImageSize roi, int32_t type, int32_t aperture, int32_t window, bool bordered, int32_t border,
                        S value, uint8_t* pBuffer, Finish&& finish) {
    if (const StatusCode st = eigenCheckArgs(pSrc, srcStep, int32_t(sizeof(S)), pDst, dstStep, dstPixelBytes, roi,
                                             type, aperture, window, bordered, border, pBuffer))
        return st;
    EigenMeans m{};
    const int32_t derivBorder = bordered ? border : int32_t(BorderRepeatEdge);
    if (const StatusCode st = eigenMeansOf(pSrc, srcStep, roi, type, aperture, window, derivBorder,
                                           bordered ? value : S(0), derivBorder, pBuffer, &m))
        return st;
    finish(m);
    return StatusOk;
}

// The derivatives' normalisation: 1 / (255 * 2^(2 aperture - 2)) in single
// precision, times 0.6125 for Scharr.
float eigenScale(int32_t type, int32_t aperture);

// One exported form of a measure: the source type, and whether the call takes
// a border word and value. The forms without them repeat the ROI's edge
// pixels; they pass kNoBorder and kNoBorderValue, which the pipeline ignores.
template <class S, bool Bordered>
struct EigenForm {
    using Src = S;
    static constexpr bool bordered = Bordered;
    static constexpr int32_t kNoBorder = 0;
    static constexpr S kNoBorderValue = S(0);
};

// The work-buffer size that both measures report for a source type S (float
// or uint8_t), in their order of checks.
template <class S>
StatusCode eigenBufferSize(ImageSize roi, int32_t aperture, int32_t window, int* pSize);

// The minimal eigenvalue of [a b; b c] from rows of the averaged products
// a = mean(dx * dx), c = mean(dy * dy), b = mean(dx * dy), sharing their row
// advance (width floats plus inGapBytes), into dst rows advancing by width
// floats plus dstGapBytes: (a + c - sqrt((a - c)^2 + k * b^2)) * s, in
// single precision in the order b * b, times k, (a - c) squared, the sum,
// its square root, (a + c) minus the root, times s. The callers pass k = 4
// and s with the factor 0.5.
void minEigenValFromProducts_32f(const float* a, const float* c, const float* b, int64_t inGapBytes, float* dst,
                                 int64_t dstGapBytes, int64_t height, int64_t width, const float* pScale,
                                 const float* pK);

// Eigenvalues and unit eigenvectors of [a b; b c], six floats per pixel:
// l1 >= l2, then (x1, y1) for l1 and (x2, y2) for l2. With a, c, b the inputs
// times `scale` (single precision, as every step but the square roots, which
// are the correctly rounded ones of their single-precision arguments):
// D = (4 b) b + (a - c)^2, r = sqrt(D), l1 = (r + (a + c)) * 0.5,
// l2 = ((a + c) - r) * 0.5, e = max(a, c) * 0.001. Six zeros when
// e > min(a, c) or e > c a - b b; else, nearly diagonal (e > |b|), the axes:
// (1, 0) for l1 and (0, 1) for l2 when a > c, the other way round otherwise;
// else with b' = b * sign, t = sqrt((l1 - a)^2 + b'^2),
// u = sqrt(b'^2 + (l2 - a)^2), p = 1 / max(2^-23, t), q = 1 / max(2^-23, u):
// (b' p, (l1 - a) p) and (b' q, (l2 - a) q). The three input planes share
// planeStep; steps in bytes, whole floats.
void eigenValsVecsFromProducts_32f(const float* sxx, const float* syy, const float* sxy, int32_t planeStep,
                                   float* dst, int32_t dstStep, ImageSize roi, float scale, int32_t sign);

}  // namespace kbr
