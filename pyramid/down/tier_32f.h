// The float pyramid-down kernels of one instruction tier, as one set: the
// SSE3 tier's in filter_32f.cpp, the AVX2 tier's in filter_32f_avx2.cpp. The
// named 32f kernels of kernels.h call the set of the process's tier
// (pyramidDown32f(), the one place that reads it); both sets give the same
// bits on every input.
#pragma once

#include "pyramid/down/kernels.h"

namespace kbr {

struct PyramidDown32fKernels {
    PyramidDownKernel<float, float> filter3C1, filter5C1, filterNC1, filter3HalveC1, filter5HalveC1, filterNHalveC1;
    PyramidDownKernel<float, float> filter3C3, filter5C3, filterNC3, filter3HalveC3, filter5HalveC3, filterNHalveC3;
};

namespace avx2 {
extern const PyramidDown32fKernels pyramidDown32fKernels;
}  // namespace avx2

}  // namespace kbr
