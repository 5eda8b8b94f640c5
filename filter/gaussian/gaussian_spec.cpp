// Sizes and Init of the Gaussian filter specs.
//
// The 64-bit-size API sizes and fills a GaussianSpecL: the half kernel of
// normalised float taps. The 32-bit-size API sizes and fills a GaussianSpec:
// the legacy part (full quantised kernel and border word, built by the legacy
// cores) followed by a GaussianSpecL, so that one spec serves the bordered
// filters and the 32-bit FilterGaussian filters. Layouts in gaussian.h.
#include <climits>
#include <cstdint>

#include "core/border_word.h"
#include "core/export.h"
#include "core/vector.h"
#include "filter/gaussian/gaussian.h"
#include "kbrcv/gaussian.h"

namespace kbr {
namespace {

// The border words of the 64-bit-size API: at most 255, and either with all
// four side flags (whatever the kind) or of kind RepeatEdge, Reflect or
// FixedValue.
bool isGaussianBorderL(int borderWord) {
    if (unsigned(borderWord) > 0xFFu) return false;
    return readsAllSides(borderWord) || isRepeatReflectFixedKind(borderWord);
}

template <class Size>
StatusCode checkRegionKernel(Size roi, int kernelSize, int pixelType, int channels) {
    if (roi.height <= 0 || roi.width <= 0) return StatusBadSize;
    return checkGaussianKernelTypeChannels(kernelSize, pixelType, channels);
}

// Bytes of the 64-bit Init's buffer: it needs none, but asks for a block.
constexpr int64_t kInitBufferSizeL = 64;

// The half kernel, outermost tap first: weights at distances r .. 1 and the
// centre weight 1, normalised by their full-kernel sum 1 + 2 (w_r + ... + w_1)
// as the vector division does it (one reciprocal, then products).
void writeSpecL(uint8_t* pSpec, int kernelSize, float sigma, int pixelType) {
    const int r = kernelSize / 2;
    float* taps = const_cast<float*>(gaussianSpecLTaps(pSpec));
    const float c = sigma * (sigma + sigma);
    float s = 0.0f;
    for (int i = 0; i < r; ++i) {
        taps[i] = gaussianWeight(r - i, c);
        s = s + (taps[i] + taps[i]);
    }
    taps[r] = 1.0f;
    // The sum is at least 1: the division cannot fail.
    divByConst_32f_I(1.0f + s, taps, r + 1);
    setGaussianSpecField(pSpec, kGaussianKernelSize, kernelSize);
    setGaussianSpecField(pSpec, kGaussianTapAlignment, 64);
    setGaussianSpecField(pSpec, kGaussianPixelType, pixelType);
    setGaussianSpecField(pSpec, kGaussianTapPlace, gaussianSpecLTapPlace(pSpec));
    setGaussianSpecField(pSpec, kGaussianReserved, 0);
}

StatusCode getSpecSizeL(int kernelSize, int pixelType, int channels, int64_t* pSpecSize,
                        int64_t* pInitBufferSize) {
    if (pSpecSize == nullptr || pInitBufferSize == nullptr) return StatusNullPointer;
    const StatusCode s = checkGaussianKernelTypeChannels(kernelSize, pixelType, channels);
    if (s != StatusOk) return s;
    *pSpecSize = gaussianSpecLSize(kernelSize);
    *pInitBufferSize = kInitBufferSizeL;
    return StatusOk;
}

StatusCode getSpecSize(int kernelSize, int pixelType, int channels, int* pSpecSize, int* pInitBufferSize) {
    if (pSpecSize == nullptr || pInitBufferSize == nullptr) return StatusNullPointer;
    int64_t spec = 0, buffer = 0;
    const StatusCode s = getSpecSizeL(kernelSize, pixelType, channels, &spec, &buffer);
    if (s != StatusOk) return s;
    if (spec > INT_MAX) return StatusSizeTooLarge;
    *pSpecSize = int(spec);
    *pInitBufferSize = int(buffer);
    return StatusOk;
}

StatusCode getBufferSizeL(ImageSizeL roi, int kernelSize, int pixelType, int borderWord, int channels,
                          int64_t* pBufferSize) {
    if (pBufferSize == nullptr) return StatusNullPointer;
    const StatusCode s = checkRegionKernel(roi, kernelSize, pixelType, channels);
    if (s != StatusOk) return s;
    if (!isGaussianBorderL(borderWord)) return StatusBadBorder;
    const __int128 size = gaussianRingBufferSize(roi.width, channels, kernelSize);
    if (size > INT64_MAX) return StatusSizeTooLarge;
    *pBufferSize = int64_t(size);
    return StatusOk;
}

// One buffer serves the 32-bit Init and every 32-bit filter: the largest of
// the bordered filter's, the ring filters' and 64 bytes.
StatusCode getBufferSize(ImageSize roi, int kernelSize, int pixelType, int channels, int* pSpecSize,
                         int* pBufferSize) {
    if (pSpecSize == nullptr || pBufferSize == nullptr) return StatusNullPointer;
    int64_t legacySpec = 0, legacyBuffer = 0;
    const StatusCode s = gaussianLegacyGetSize(roi, kernelSize, pixelType, channels, &legacySpec, &legacyBuffer);
    if (s != StatusOk) return s;
    const int64_t spec = legacySpec + gaussianSpecLSize(kernelSize);
    __int128 buffer = gaussianRingBufferSize(roi.width, channels, kernelSize);
    if (legacyBuffer > buffer) buffer = legacyBuffer;
    if (kInitBufferSizeL > buffer) buffer = kInitBufferSizeL;
    if (spec > INT_MAX || buffer > INT_MAX) return StatusSizeTooLarge;
    *pSpecSize = int(spec);
    *pBufferSize = int(buffer);
    return StatusOk;
}

StatusCode initL(ImageSizeL roi, int kernelSize, float sigma, int borderWord, int pixelType, int channels,
                 uint8_t* pSpec, const uint8_t* pBuffer) {
    if (pSpec == nullptr || pBuffer == nullptr) return StatusNullPointer;
    const StatusCode s = checkRegionKernel(roi, kernelSize, pixelType, channels);
    if (s != StatusOk) return s;
    // Not greater than 0: a NaN sigma would store NaN taps.
    if (!(sigma > 0.0f)) return StatusBadArgument;
    if (!isGaussianBorderL(borderWord)) return StatusBadBorder;
    writeSpecL(pSpec, kernelSize, sigma, pixelType);
    return StatusOk;
}

// The legacy part first; its checks cover every condition of the
// GaussianSpecL behind it, which then cannot fail. The GaussianSpecL needs no
// buffer, so none is located for it.
StatusCode init(ImageSize roi, int kernelSize, float sigma, int borderWord, int pixelType, int channels,
                GaussianSpec* pSpec, uint8_t* pBuffer) {
    uint8_t* spec = reinterpret_cast<uint8_t*>(pSpec);
    const StatusCode s = gaussianLegacySpecInit(roi, kernelSize, sigma, borderWord, pixelType, channels, spec, pBuffer);
    if (s != StatusOk) return s;
    uint8_t* specL = spec + gaussianLegacySpecSize(kernelSize, pixelType);
    return initL(ImageSizeL{roi.width, roi.height}, kernelSize, sigma, borderWord, pixelType, channels, specL,
                 pBuffer);
}

StatusCode initL(ImageSizeL roi, int kernelSize, float sigma, int borderWord, int pixelType, int channels,
                 GaussianSpecL* pSpec, uint8_t* pBuffer) {
    return initL(roi, kernelSize, sigma, borderWord, pixelType, channels, reinterpret_cast<uint8_t*>(pSpec),
                 pBuffer);
}

}  // namespace
}  // namespace kbr

KBR_API StatusCode KBR_CALL kbriFilterGaussianGetSpecSize_L(int kernelSize, PixelTypeCode dataType, int numChannels, int64_t* pSpecSize, int64_t* pInitBufferSize) { return kbr::getSpecSizeL(kernelSize, dataType, numChannels, pSpecSize, pInitBufferSize); }
KBR_API StatusCode KBR_CALL kbriFilterGaussianGetSpecSize(int kernelSize, PixelTypeCode dataType, int numChannels, int* pSpecSize, int* pInitBufferSize) { return kbr::getSpecSize(kernelSize, dataType, numChannels, pSpecSize, pInitBufferSize); }
KBR_API StatusCode KBR_CALL kbriFilterGaussianGetBufferSize_L(ImageSizeL roiSize, int kernelSize, PixelTypeCode dataType, BorderWord borderType, int numChannels, int64_t* pBufferSize) { return kbr::getBufferSizeL(roiSize, kernelSize, dataType, borderType, numChannels, pBufferSize); }
KBR_API StatusCode KBR_CALL kbriFilterGaussianGetBufferSize(ImageSize roiSize, int kernelSize, PixelTypeCode dataType, int numChannels, int* pSpecSize, int* pBufferSize) { return kbr::getBufferSize(roiSize, kernelSize, dataType, numChannels, pSpecSize, pBufferSize); }
KBR_API StatusCode KBR_CALL kbriFilterGaussianInit_L(ImageSizeL roiSize, int kernelSize, float sigma, BorderWord borderType, PixelTypeCode dataType, int numChannels, GaussianSpecL* pSpec, uint8_t* pBuffer) { return kbr::initL(roiSize, kernelSize, sigma, borderType, dataType, numChannels, pSpec, pBuffer); }
KBR_API StatusCode KBR_CALL kbriFilterGaussianInit(ImageSize roiSize, int kernelSize, float sigma, BorderWord borderType, PixelTypeCode dataType, int numChannels, GaussianSpec* pSpec, uint8_t* pBuffer) { return kbr::init(roiSize, kernelSize, sigma, borderType, dataType, numChannels, pSpec, pBuffer); }
