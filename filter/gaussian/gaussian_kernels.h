// Kernels of the FilterGaussian ring path: the row kernels that convolve one
// source row into a float ring row, the column kernels that combine a window
// of ring rows into one destination row, the table that picks them, and the
// builders that put rows with built borders into the ring.
//
// Arithmetic of every kernel, fixed to the bit:
// - the two samples at equal distance from the centre are added first
//   (exactly, in integers, for integer sources; one float addition for 32f)
//   and then multiplied by their tap;
// - terms are accumulated from the outermost pair inward, the centre last;
// - every product and sum is rounded to single precision, no fused
//   multiply-add, no wider accumulator;
// - every addition keeps the operand order written above (the left or
//   upper sample of a pair first, the running sum before the new term),
//   which decides which of two NaNs comes out;
// - integer outputs are rounded in the caller's current MXCSR mode, then
//   saturated.
// Vector bodies, scalar heads and tails give the same bits, so results never
// depend on alignment, row length or how a row is split into calls.
#pragma once

#include <cstdint>

#include "core/simd_tier.h"
#include "filter/gaussian/gaussian_kernel_list.h"
#include "kbrcv/types.h"

namespace kbr {

// src: channel 0 of the first output pixel (uint8_t, uint16_t, int16_t or
// float by member); reads r pixels before it and r after the last one.
// Writes width * channels floats; a width of 0 or less writes nothing. The
// fixed-size members ignore kernelSize.
using GaussianRowKernel = void (*)(const void* src, float* dst, int64_t width, const float* taps, int kernelSize);

// Combines the kernelSize ring slots around centreSlot (slot i at
// ringBase + i * ringPitch bytes) into count destination elements. Integer
// outputs build their float sums in the scratch row behind the ring (slot
// kernelSize) first; the any-size members leave partial sums in the window's
// top slot. streaming asks the members that have them for non-temporal
// stores; such a member fences before it returns.
using GaussianColumnKernel = void (*)(float* ringBase, int64_t ringPitch, int centreSlot, void* dst, int64_t count,
                                      const float* taps, int kernelSize, int streaming);

// Row kernels at 4 * (2 * type + three channels) + sizeClass, column kernels
// at 32 + 4 * output type + sizeClass; type 8u 0, 16u 1, 16s 2, 32f 3.
struct GaussianKernelTable {
    GaussianRowKernel rows[32];
    GaussianColumnKernel columns[16];
};

// By instruction tier: [0] the SSE3 kernels, [1] their AVX2 twins
// (gaussian_kernels_avx2.h), which give the same bits.
extern const GaussianKernelTable gaussianKernelTables[2];

inline const GaussianKernelTable& gaussianKernels() { return gaussianKernelTables[useAvx2() ? 1 : 0]; }

// 0, 1, 2 for kernel sizes 3, 5, 7; 3 (the any-size kernels) otherwise.
constexpr int sizeClass(int kernelSize) { return kernelSize == 3 ? 0 : kernelSize == 5 ? 1 : kernelSize == 7 ? 2 : 3; }

constexpr int gaussianTypeIndex(int pixelType) {
    return pixelType == PixelType8u ? 0 : pixelType == PixelType16u ? 1 : pixelType == PixelType16s ? 2 : 3;
}

inline GaussianRowKernel gaussianRowKernel(int typeIndex, int channels, int kernelSize) {
    return gaussianKernels().rows[4 * (2 * typeIndex + (channels == 3 ? 1 : 0)) + sizeClass(kernelSize)];
}
inline GaussianColumnKernel gaussianColumnKernel(int typeIndex, int kernelSize) {
    return gaussianKernels().columns[4 * typeIndex + sizeClass(kernelSize)];
}

KBR_GAUSSIAN_ROW_KERNELS(KBR_GAUSSIAN_ROW_DECL)
KBR_GAUSSIAN_COLUMN_KERNELS(KBR_GAUSSIAN_COLUMN_DECL)

// ---------------------------------------------------------------------------
// Ring-row builders, one template over the element type and channel count.
//
// Arguments: source (first ROI pixel), source step in bytes, row index
// relative to the ROI, ring row (or ring base and pitch for the prime), the
// ROI size, the border word as the driver normalised it (0xF0 when all four
// side flags are set), the border values (one per channel, read only for
// BorderFixedValue), the half-kernel taps, the kernel size and the scratch
// row behind the ring. Nothing is checked.
// ---------------------------------------------------------------------------

// Filters row rowIndex (inside the ROI, or a real row beyond it that a flag
// allows) into ringRow, building the missing pixels left and right by the
// border word. One-channel integer rows compute their 3- and 5-tap edge
// outputs directly; every other form builds its edges in the scratch row.
template <class T, int C>
void gaussianFilterRowEdges(const T* src, int64_t srcStep, int64_t rowIndex, float* ringRow, const ImageSizeL* roi,
                            int border, const T* borderValue, const float* taps, int kernelSize, void* scratch);

// Maps a row index outside the ROI by the vertical border rule and filters
// the row it lands on, or fills ringRow with the constant row.
template <class T, int C>
void gaussianRingRowAt(const T* src, int64_t srcStep, int64_t rowIndex, float* ringRow, const ImageSizeL* roi,
                       int border, const T* borderValue, const float* taps, int kernelSize, void* scratch);

// Fills ring slots 0 .. kernelSize - 2 with source rows -r .. r - 1 before the
// first output row (border words without all four side flags).
template <class T, int C>
void gaussianRingPrime(const T* src, int64_t srcStep, float* ringBase, int64_t ringPitch, const ImageSizeL* roi,
                       int border, const T* borderValue, const float* taps, int kernelSize, void* scratch);

// The border index rule of the Gaussian rows, vertically and horizontally:
// position p on an axis of n positions, kind of the border word, and whether
// the memory beyond the low and the high end may be read. Returns false when
// the position takes the constant border value; otherwise p is the position
// to read (inside, or beyond a flagged end).
bool gaussianBorderIndex(int64_t& p, int64_t n, int kind, bool lowFlag, bool highFlag);

}  // namespace kbr
