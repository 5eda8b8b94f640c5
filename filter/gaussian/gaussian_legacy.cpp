// The legacy cores of the 32-bit-size Gaussian API: the sizes of the legacy
// spec part and of the bordered filter's work buffer, and the builder of the
// legacy spec part with its full quantised (or float) kernel.
#include <algorithm>
#include <cstdint>

#include <xmmintrin.h>

#include "core/align.h"
#include "core/border_word.h"
#include "filter/gaussian/gaussian.h"
#include "filter/gaussian/gaussian_border_forms.h"

namespace kbr {

StatusCode gaussianLegacyGetSize(ImageSize roiSize, int kernelSize, int pixelType, int channels,
                                 int64_t* pSpecSize, int64_t* pBufferSize) {
    if (pSpecSize == nullptr || pBufferSize == nullptr) return StatusNullPointer;
    if (roiSize.height <= 0 || roiSize.width <= 0) return StatusBadSize;
    const StatusCode s = checkGaussianKernelTypeChannels(kernelSize, pixelType, channels);
    if (s != StatusOk) return s;

    // The bordered filter's layout (see gaussian_border.cpp), each area with
    // room for its alignment: 2r border rows and min(h, k) + k main rows of
    // L elements, the two pipeline work areas and the row pointers. The
    // 16-bit figure counts a pointer slot per image row although the filter
    // needs at most 2k - 1 of them: callers have always been given this size.
    const GaussianBorderForms forms = gaussianBorderForms(pixelType, channels);
    const __int128 w = roiSize.width, h = roiSize.height, k = kernelSize, r = kernelSize / 2;
    const __int128 m = std::min(h, k);
    const __int128 L = ((w + k) * channels + 7) & ~__int128(7);
    const __int128 stages = 96 + rowPipelineBufferSize(forms.row, kernelSize) + 32 +
                            columnPipelineBufferSize(forms.column, roiSize.width) + 32 + 32;
    const __int128 bytes = pixelType == PixelType32f ? 4 * (m + k) * L + 4 * k * L + stages + 8 * (m + k)
                                                     : 2 * (m + k) * L + 4 * r * L + stages + 8 * (h + k);
    *pSpecSize = gaussianLegacySpecSize(kernelSize, pixelType);
    *pBufferSize = bytes > INT64_MAX ? INT64_MAX : int64_t(bytes);
    return StatusOk;
}

namespace {

// Float taps: g / S, except that kernels of 8 taps or more scale their whole
// groups of four by the processor's reciprocal estimate of S refined by one
// Newton step, 2p - (p S) p. The estimate differs between processor vendors
// in its last bits, and so may these taps.
void floatTaps(const float* g, float S, int64_t k, float* taps) {
    const int64_t grouped = k >= 8 ? k & ~int64_t(3) : 0;
    if (grouped > 0) {
        const float p = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(S)));
        const float R = (p + p) - (p * S) * p;
        for (int64_t j = 0; j < grouped; ++j) taps[j] = g[j] * R;
    }
    for (int64_t j = grouped; j < k; ++j) taps[j] = g[j] / S;
}

// 16-bit taps: g / S scaled by 2^shift (exact), then rounded half up in
// double precision. Only the centre tap can reach 2^shift, and only where
// sigma is tiny: a 16s spec stores 32767 there, since its taps are read as
// signed numbers and 0x8000 would weigh the centre row by -32768; 16u taps
// are read unsigned and keep 32768.
void fixedPointTaps(const float* g, float S, int64_t k, int pixelType, int16_t* taps) {
    const int shift = gaussianLegacyTapShift(pixelType);
    const float scale = float(1 << shift);
    for (int64_t j = 0; j < k; ++j) {
        const float v = (g[j] / S) * scale;
        int32_t t = int32_t(double(v) + 0.5);
        if (pixelType == PixelType16s) t = std::min(t, int32_t(INT16_MAX));
        taps[j] = int16_t(uint16_t(t));
    }
}

}  // namespace

StatusCode gaussianLegacySpecInit(ImageSize roiSize, int kernelSize, float sigma, int borderWord, int pixelType,
                                  int channels, uint8_t* pSpec, uint8_t* pBuffer) {
    if (pSpec == nullptr || pBuffer == nullptr) return StatusNullPointer;
    if (roiSize.height <= 0 || roiSize.width <= 0) return StatusBadSize;
    const StatusCode s = checkGaussianKernelTypeChannels(kernelSize, pixelType, channels);
    if (s != StatusOk) return s;
    if (!(sigma > 0.0f)) return StatusBadArgument;
    if (!isFilterBorderWord(borderWord)) return StatusBadBorder;

    // The unnormalised weights, summed in order from the left end.
    const int64_t k = kernelSize, r = kernelSize / 2;
    const float c = sigma * (sigma + sigma);
    float* g = alignUp<float>(pBuffer, 0);
    float S = 0.0f;
    for (int64_t j = 0; j < k; ++j) {
        g[j] = gaussianWeight(j - r, c);
        S = S + g[j];
    }

    uint8_t* taps = alignUp<uint8_t>(pSpec, kGaussianHeaderBytes);
    if (pixelType == PixelType32f) floatTaps(g, S, k, reinterpret_cast<float*>(taps));
    else fixedPointTaps(g, S, k, pixelType, reinterpret_cast<int16_t*>(taps));

    setGaussianSpecField(pSpec, kGaussianKernelSize, kernelSize);
    setGaussianSpecField(pSpec, kGaussianTapOffset, kGaussianHeaderBytes);
    setGaussianSpecField(pSpec, kGaussianPixelType, pixelType);
    setGaussianSpecField(pSpec, kGaussianBorderWord, borderWord);
    setGaussianSpecField(pSpec, kGaussianTapShift, gaussianLegacyTapShift(pixelType));
    return StatusOk;
}

}  // namespace kbr
