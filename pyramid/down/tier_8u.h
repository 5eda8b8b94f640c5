// The 8u pyramid-down kernels of one instruction tier, as one set: the SSE3
// tier's in filter_integer.cpp, the AVX2 tier's in filter_integer_avx2.cpp.
// The named 8u kernels of kernels.h call the set of the process's tier
// (pyramidDown8u(), the one place that reads it); both sets give the same
// bits on every input.
#pragma once

#include <cstdint>

#include "pyramid/down/kernels.h"

namespace kbr {

struct PyramidDown8uKernels {
    PyramidDownKernel<uint8_t, int16_t> filter3C1, filter5C1, filter3C3, filter5C3, filterNC1, filterNC3;
    PyramidDownKernel<uint8_t, int16_t> filter3HalveC1, filter5HalveC1, filterNHalveC1, filter3HalveC3,
        filter5HalveC3, filterNHalveC3;
    PyramidDownKernel<uint8_t, uint8_t> decimate5C1;
};

namespace avx2 {
extern const PyramidDown8uKernels pyramidDown8uKernels;
}  // namespace avx2

}  // namespace kbr
