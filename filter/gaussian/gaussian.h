// Internal interface of the Gaussian filter: the two spec layouts, the
// exponential of the taps, the checks every size and Init function shares,
// and the legacy size core and spec builder behind the 32-bit-size API.
//
// GaussianSpecL (the spec of the 64-bit-size API; any byte address):
//   +0 int32 kernelSize, +4 int32 tap alignment (64), +8 int32 pixel type,
//   +12 int32 tap place: the bytes from the spec's start to its taps where
//   Init put them, +16 int32 reserved (0); from the first 64-byte boundary
//   at or after +20: kernelSize / 2 + 1 floats, the half kernel, outermost
//   tap first and the centre tap last.
//   The taps are found again from the spec's address at every call, so the
//   spec serves where Init built it, or copied to a place the same number of
//   bytes past a 64-byte boundary; anywhere else the filters would read the
//   gap or a neighbour for taps. The tap place lets them tell (the spec holds
//   no address: any copy at the same residue is the same spec).
//
// GaussianSpec (the spec of the 32-bit-size API; any byte address): the
// legacy part, then a GaussianSpecL at the legacy part's size. The legacy
// taps too are found from the spec's address; the tap place of the
// GaussianSpecL behind them says whether the whole spec is where Init put it.
//   +0 int32 kernelSize, +4 int32 tap offset (20), +8 int32 pixel type,
//   +12 int32 border word, +16 int32 tap shift (12 for 8u, 15 for 16u and
//   16s, 0 for 32f); from the first 16-byte boundary at or after +20: the
//   full kernel, kernelSize int16 taps scaled by 2^shift (8u, 16u, 16s) or
//   floats (32f).
//
// Header fields sit at any byte address: read them with gaussianSpecField.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/align.h"
#include "core/element.h"
#include "kbrcv/types.h"

namespace kbr {

// ---------------------------------------------------------------------------
// Spec layouts
// ---------------------------------------------------------------------------
// Byte offsets of the header fields.
inline constexpr int kGaussianKernelSize = 0;
inline constexpr int kGaussianTapAlignment = 4;  // GaussianSpecL
inline constexpr int kGaussianTapOffset = 4;     // legacy part
inline constexpr int kGaussianPixelType = 8;
inline constexpr int kGaussianBorderWord = 12;  // legacy part
inline constexpr int kGaussianTapPlace = 12;    // GaussianSpecL
inline constexpr int kGaussianReserved = 16;    // GaussianSpecL
inline constexpr int kGaussianTapShift = 16;    // legacy part
inline constexpr int kGaussianHeaderBytes = 20;

inline int32_t gaussianSpecField(const void* spec, int offset) { return loadElementAt<int32_t>(spec, offset); }

inline void setGaussianSpecField(void* spec, int offset, int32_t v) { storeElementAt(spec, offset, v); }

// The half-kernel taps of a GaussianSpecL.
inline const float* gaussianSpecLTaps(const void* spec) {
    return alignUp<const float>(const_cast<void*>(spec), kGaussianHeaderBytes, 64);
}

// The bytes from a GaussianSpecL at `spec` to its taps: 20 to 83.
inline int32_t gaussianSpecLTapPlace(const void* spec) {
    return int32_t(reinterpret_cast<const uint8_t*>(gaussianSpecLTaps(spec)) - static_cast<const uint8_t*>(spec));
}

// True when a GaussianSpecL's taps are where its Init put them: it is used
// where it was built, or at a copy the same number of bytes past a 64-byte
// boundary. A spec moved to another residue would read misplaced taps.
inline bool gaussianSpecLInPlace(const void* spec) {
    return gaussianSpecField(spec, kGaussianTapPlace) == gaussianSpecLTapPlace(spec);
}

// Bytes of a GaussianSpecL: the header, up to 63 bytes of gap, the taps.
inline int64_t gaussianSpecLSize(int kernelSize) { return 4 * (int64_t(kernelSize / 2) + 1) + 128; }

// Bytes of the legacy part of a GaussianSpec, where its GaussianSpecL starts:
// the header, up to 15 bytes of gap and the taps, rounded to whole groups of
// four taps.
inline int64_t gaussianLegacySpecSize(int kernelSize, int pixelType) {
    const int64_t l = (int64_t(kernelSize) + 3) & ~int64_t(3);
    return pixelType == PixelType32f ? 4 * l + 32 : 2 * l + 36;
}

// Fixed-point fraction bits of the legacy taps; 0 for the float taps of 32f.
constexpr int gaussianLegacyTapShift(int pixelType) {
    return pixelType == PixelType8u ? 12 : pixelType == PixelType32f ? 0 : 15;
}

// Work buffer of the 64-bit-size FilterGaussian filters: kernelSize float
// ring rows and a scratch row of a pitch rounded up to 64 bytes, and slack.
// Taken in 128 bits: a 64-bit width can make it exceed any integer output.
inline __int128 gaussianRingBufferSize(int64_t width, int channels, int kernelSize) {
    const __int128 pitch = (__int128(width) * channels * 4 + 63) & ~__int128(63);
    return (__int128(kernelSize) + 1) * pitch + 12 * __int128(kernelSize) + 64;
}

// ---------------------------------------------------------------------------
// Taps
// ---------------------------------------------------------------------------
// The single-precision exponential of every Gaussian tap: exp in double,
// rounded once to float. The C runtimes' own expf differ in the last bit, so
// this keeps the Linux and Windows builds storing the same taps.
inline float gaussianExp(float x) { return float(std::exp(double(x))); }

// The unnormalised weight at distance d for c = sigma * (sigma + sigma):
// d squared in float, negated, divided by c, through gaussianExp. The centre
// weighs 1 for every sigma: a sigma so small that c underflows to 0 would
// make it 0 / 0.
inline float gaussianWeight(int64_t d, float c) {
    if (d == 0) return 1.0f;
    const float f = float(d);
    return gaussianExp(-(f * f) / c);
}

// ---------------------------------------------------------------------------
// Checks shared by the size and Init functions
// ---------------------------------------------------------------------------
// Kernel size (odd, at least 3, tested as a signed number), then pixel type
// (8u, 16u, 16s, 32f), then channels (1 or 3).
inline StatusCode checkGaussianKernelTypeChannels(int kernelSize, int pixelType, int channels) {
    if (kernelSize < 3 || kernelSize % 2 == 0) return StatusBadArgument;
    if (pixelType != PixelType8u && pixelType != PixelType16u && pixelType != PixelType16s &&
        pixelType != PixelType32f)
        return StatusBadPixelType;
    if (channels != 1 && channels != 3) return StatusBadNumChannels;
    return StatusOk;
}


// ---------------------------------------------------------------------------
// Legacy cores
// ---------------------------------------------------------------------------
// Sizes of the 32-bit-size API. Checks, in order: a null output
// (StatusNullPointer); height, then width below 1 (StatusBadSize); then
// checkGaussianKernelTypeChannels. On success writes the legacy spec size
// (gaussianLegacySpecSize) and the work-buffer size of the bordered Gaussian
// filter, both in 64 bits; a buffer size beyond int64 is reported as
// INT64_MAX. The callers decide what to do with a size beyond their output.
StatusCode gaussianLegacyGetSize(ImageSize roiSize, int kernelSize, int pixelType, int channels,
                                 int64_t* pSpecSize, int64_t* pBufferSize);

// Writes the legacy part of a GaussianSpec at pSpec (any byte address),
// using the first 16-byte boundary of pBuffer as scratch for kernelSize
// floats. Checks, in order, with nothing written on failure: null pSpec or
// pBuffer (StatusNullPointer); height, then width below 1 (StatusBadSize);
// checkGaussianKernelTypeChannels; sigma not greater than 0, NaN included
// (StatusBadArgument); a border word that isFilterBorderWord refuses
// (StatusBadBorder).
StatusCode gaussianLegacySpecInit(ImageSize roiSize, int kernelSize, float sigma, int borderWord, int pixelType,
                                  int channels, uint8_t* pSpec, uint8_t* pBuffer);

}  // namespace kbr
