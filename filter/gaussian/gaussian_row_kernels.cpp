// Row kernels of the FilterGaussian ring path on the SSE3 tier: the row
// engine (gaussian_row_engine.h) on four float lanes.
#include <cstdint>

#include "filter/gaussian/gaussian_kernels.h"
#include "filter/gaussian/gaussian_kernels_simd.h"
#include "filter/gaussian/gaussian_row_engine.h"

namespace kbr {

#define KBR_GAUSSIAN_ROW(name, T, C, R)                                                        \
    void name(const void* src, float* dst, int64_t width, const float* taps, int kernelSize) { \
        gauss::rowKernel<gauss::Sse3, T, C, R>(src, dst, width, taps, kernelSize);             \
    }
KBR_GAUSSIAN_ROW_KERNELS(KBR_GAUSSIAN_ROW)
#undef KBR_GAUSSIAN_ROW

}  // namespace kbr
