// Extremum kernels of dilation and erosion: the separable row and column
// passes for masks of all ones, the masked-window loops, and the per-form
// engine kernels built from them.
//
// Samples are interleaved channels; the taps of sample i lie `channels`
// samples apart, so every channel is filtered on its own. Nothing is checked:
// the engine makes every sample a window reaches readable.
//
// Integer results do not depend on the order of the comparisons. The 32f
// kernels fix it: the running value stays only where it is strictly greater
// (maximum) or strictly smaller (minimum) than the tap, else it becomes the
// tap; so a NaN survives only from the last tap, and +0 against -0 takes the
// tap. The passes start from the first tap, the masked loops from the most
// negative (maximum) or largest (minimum) finite float.
#pragma once

#include <cstdint>

#include "kbrcv/types.h"

namespace kbr {

// ---------------------------------------------------------------------------
// Row passes: dst[i] = extremum over k < taps of src[i + k·channels], for
// i < count. They read count + (taps - 1)·channels samples.
// ---------------------------------------------------------------------------
void morphRowMax_8u(const uint8_t* src, uint8_t* dst, int64_t count, int64_t taps, int64_t channels);
void morphRowMin_8u(const uint8_t* src, uint8_t* dst, int64_t count, int64_t taps, int64_t channels);
void morphRowMax_16s(const int16_t* src, int16_t* dst, int64_t count, int64_t taps, int64_t channels);
void morphRowMin_16s(const int16_t* src, int16_t* dst, int64_t count, int64_t taps, int64_t channels);
void morphRowMax_16u(const uint16_t* src, uint16_t* dst, int64_t count, int64_t taps, int64_t channels);
void morphRowMin_16u(const uint16_t* src, uint16_t* dst, int64_t count, int64_t taps, int64_t channels);
void morphRowMax_32f(const float* src, float* dst, int64_t count, int64_t taps, int64_t channels);
void morphRowMin_32f(const float* src, float* dst, int64_t count, int64_t taps, int64_t channels);

// ---------------------------------------------------------------------------
// Column passes over a ring of row results: dst[i] = extremum over slots
// s < slots of ring[s·slotStride + i] (strides in elements), slots in order.
// ---------------------------------------------------------------------------
void morphColumnMax_8u(const uint8_t* ring, int64_t slotStride, uint8_t* dst, int64_t count, int64_t slots);
void morphColumnMin_8u(const uint8_t* ring, int64_t slotStride, uint8_t* dst, int64_t count, int64_t slots);
void morphColumnMax_16s(const int16_t* ring, int64_t slotStride, int16_t* dst, int64_t count, int64_t slots);
void morphColumnMin_16s(const int16_t* ring, int64_t slotStride, int16_t* dst, int64_t count, int64_t slots);
void morphColumnMax_16u(const uint16_t* ring, int64_t slotStride, uint16_t* dst, int64_t count, int64_t slots);
void morphColumnMin_16u(const uint16_t* ring, int64_t slotStride, uint16_t* dst, int64_t count, int64_t slots);
void morphColumnMax_32f(const float* ring, int64_t slotStride, float* dst, int64_t count, int64_t slots);
void morphColumnMin_32f(const float* ring, int64_t slotStride, float* dst, int64_t count, int64_t slots);

// ---------------------------------------------------------------------------
// 32f masked-window loops: for rows r < rows and samples i < count,
// dst[r·dstStep + i] = extremum over the selected cells (x, y) of the mask, in
// row-major order, of src[(r + y)·srcStep + i + x·channels]. src is the window
// origin of output pixel (0, 0); steps in floats.
// ---------------------------------------------------------------------------
void morphMaskedMax_32f(const float* src, int64_t srcStep, float* dst, int64_t dstStep, int64_t count, int64_t rows,
                        int64_t maskWidth, int64_t maskHeight, const uint8_t* mask, int32_t channels);
void morphMaskedMin_32f(const float* src, int64_t srcStep, float* dst, int64_t dstStep, int64_t count, int64_t rows,
                        int64_t maskWidth, int64_t maskHeight, const uint8_t* mask, int32_t channels);

// ---------------------------------------------------------------------------
// Engine kernels. pIn is the input pixel under the anchor of output pixel
// (0, 0); the kernel reads (H - 1) / 2 rows above and below and (W - 1) / 2
// pixels left and right of every output pixel (W, H odd). A null mask means
// all ones: the separable passes run over a ring of H slots at `ring` (32-byte
// aligned, slots of the row's bytes rounded up to 32). Steps in bytes.
// ---------------------------------------------------------------------------
using MorphKernel = void (*)(const uint8_t* pIn, int64_t inStep, uint8_t* pOut, int64_t outStep, ImageSizeL size,
                             ImageSizeL gridSize, const uint8_t* mask, uint8_t* ring);

// One instruction tier's passes, each [minimum, maximum]: the functions above
// run the set of the process's tier (morph_kernels.h).
template <class T>
using MorphRowPass = void (*)(const T* src, T* dst, int64_t count, int64_t taps, int64_t channels);
template <class T>
using MorphColumnPass = void (*)(const T* ring, int64_t slotStride, T* dst, int64_t count, int64_t slots);
using MorphMaskedPass = void (*)(const float* src, int64_t srcStep, float* dst, int64_t dstStep, int64_t count,
                                 int64_t rows, int64_t maskWidth, int64_t maskHeight, const uint8_t* mask,
                                 int32_t channels);
struct ExtremumKernelSet {
    MorphRowPass<uint8_t> row8u[2];
    MorphRowPass<int16_t> row16s[2];
    MorphRowPass<uint16_t> row16u[2];
    MorphRowPass<float> row32f[2];
    MorphColumnPass<uint8_t> column8u[2];
    MorphColumnPass<int16_t> column16s[2];
    MorphColumnPass<uint16_t> column16u[2];
    MorphColumnPass<float> column32f[2];
    MorphMaskedPass masked32f[2];
};

}  // namespace kbr
