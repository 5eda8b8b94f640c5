// The down-sampling layer's resampling at rates other than two: linear
// interpolation of the smoothed image in the state's buffer, along the rows
// first (in place), then along the columns into the destination.
//
// Integer intermediates hold 8 times the smoothed value (8u as int16, 16u
// as int32); each interpolated value is trunc(b f + 0.5 + a (1 - f)) in
// single precision in exactly this order and stored back in the
// intermediate's type, float ones are b f + (1 - f) a. A destination pixel
// is the intermediate converted: (v + 4) >> 3 saturated for the integers,
// the value itself for floats.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/saturate.h"
#include "kbrcv/types.h"

namespace kbr {

// The intermediate element of each pixel type.
template <class Pixel>
using DownIntermediate = std::conditional_t<std::is_same_v<Pixel, float>, float,
                                            std::conditional_t<std::is_same_v<Pixel, uint8_t>, int16_t, int32_t>>;

// Integer intermediates hold the value times 2^kDownFinalShift.
constexpr int32_t kDownFinalShift = 3;

// An intermediate value in the destination's range.
template <class Pixel>
Pixel downPixel(DownIntermediate<Pixel> v) {
    if constexpr (std::is_same_v<Pixel, float>) {
        return v;
    } else {
        return saturate<Pixel>((int32_t(v) + (1 << (kDownFinalShift - 1))) >> kDownFinalShift);
    }
}

// The smoothed image in the state's buffer: rows of rowLength elements.
template <class I>
struct DownImage {
    I* data;
    int64_t rowLength;  // elements
    I* row(int64_t y) const { return data + y * rowLength; }
};

// Resamples the smoothed srcRoi image (C elements per pixel, rewritten by
// the row pass) into the dstRoi destination at `rate`.
template <class Pixel, int Channels>
void interpolateDown(const DownImage<DownIntermediate<Pixel>>& in, ImageSize srcRoi, Pixel* dst, int64_t dstStep,
                     ImageSize dstRoi, float rate);

}  // namespace kbr
