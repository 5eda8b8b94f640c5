// The down-sampling layer's resampling at rates other than two: linear
// interpolation of the smoothed image in the state's buffer, along the rows
// first (in place), then along the columns into the destination.
//
// Integer intermediates hold 8 times the smoothed value (8u as int16, 16u
// as int32); each interpolated value is trunc(b f + 0.5 + a (1 - f)) in
// single precision in exactly this order and stored back in the
// intermediate's type, float ones are b f + (1 - f) a. A destination pixel
// is the intermediate converted: (v + 4) >> 3 saturated for the integers,
// the value itself for floats (downPixel).
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/inline.h"
#include "kbrcv/types.h"
#include "pyramid/down/kernels.h"

namespace kbr {

// The intermediate element of each pixel type.
template <class Pixel>
using DownIntermediate = std::conditional_t<std::is_same_v<Pixel, float>, float,
                                            std::conditional_t<std::is_same_v<Pixel, uint8_t>, int16_t, int32_t>>;

// The smoothed image in the state's buffer: rows of rowLength elements.
template <class I>
struct DownImage {
    I* data;
    int64_t rowLength;  // elements
    I* row(int64_t y) const { return data + y * rowLength; }
};

// One interpolation in progress. The layer fills the first fields; the
// kernels advance the last two as rows of the smoothed image become ready.
template <class Pixel>
struct DownResampleCall {
    DownImage<DownIntermediate<Pixel>> image;  // the smoothed source, rewritten by the row pass
    ImageSize src, dst;
    Pixel* dstData;
    int64_t dstStep;  // bytes
    float rate;
    uint8_t* tableRoom = nullptr;  // room for the column table (any address), else the stack's
    int64_t tableRoomBytes = 0;
    int64_t nextRow = 0;     // destination rows below are written
    int64_t passedRows = 0;  // source rows below are interpolated along the row where a destination row reads them
};

// Writes every destination row whose source rows lie below `readyRows` (the
// rows of the image smoothed so far), interpolating each source row along
// the row once, before the first destination row that reads it. Called
// with growing readyRows, up to the source height.
template <class Pixel>
using DownResampleKernel = void (*)(DownResampleCall<Pixel>& call, int64_t readyRows);

// The kernels of one instruction tier, one per form, from the engine of
// layer_down_resample_engine.h: the SSE3 tier's in
// layer_down_resample_kernels.cpp, the AVX2 tier's in
// layer_down_resample_kernels_avx2.cpp. The process's set is read in
// layer_down_resample.cpp alone.
struct DownResampleKernels {
    DownResampleKernel<uint8_t> u8C1, u8C3;
    DownResampleKernel<uint16_t> u16C1, u16C3;
    DownResampleKernel<float> f32C1, f32C3;
};

// By SimdTier: [0] the SSE3 set, [1] its AVX2 twin (the same bits).
extern const DownResampleKernels* const downResampleKernelSets[2];

namespace avx2 {
extern const DownResampleKernels downResampleKernels;
}  // namespace avx2

// The kernel of the form on the process's tier.
template <class Pixel, int Channels>
void interpolateDown(DownResampleCall<Pixel>& call, int64_t readyRows);

}  // namespace kbr
