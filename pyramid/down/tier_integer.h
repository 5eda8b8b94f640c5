// The integer pyramid-down kernels of one instruction tier, one set per
// sample type: the SSE3 tier's in filter_integer.cpp, the AVX2 tier's in
// filter_integer_avx2.cpp. The named 8u and 16u kernels of kernels.h call the
// set of the process's tier (pyramidDownSet(), the one place that reads
// it); both sets give the same bits on every input.
#pragma once

#include <cstdint>

#include "pyramid/down/kernels.h"

namespace kbr {

// Sample: uint8_t or uint16_t; Buffer: the buffer element (int16, int32).
template <class Sample, class Buffer>
struct PyramidDownIntegerKernels {
    PyramidDownKernel<Sample, Buffer> filter3C1, filter5C1, filter3C3, filter5C3, filterNC1, filterNC3;
    // The halving kernels writing destination pixels.
    PyramidDownKernel<Sample, Sample> pixels3C1, pixels5C1, pixelsNC1, pixels3C3, pixels5C3, pixelsNC3;
    // The fused 5-tap decimation: 8u only (null for 16u).
    PyramidDownKernel<Sample, Sample> decimate5C1;
};

using PyramidDown8uKernels = PyramidDownIntegerKernels<uint8_t, int16_t>;
using PyramidDown16uKernels = PyramidDownIntegerKernels<uint16_t, int32_t>;

namespace avx2 {
extern const PyramidDown8uKernels pyramidDown8uKernels;
extern const PyramidDown16uKernels pyramidDown16uKernels;
}  // namespace avx2

}  // namespace kbr
