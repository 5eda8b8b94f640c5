// Column kernels of the FilterGaussian ring path on the SSE3 tier: the column
// engine (gaussian_column_engine.h) on four float lanes.
#include <cstdint>

#include "filter/gaussian/gaussian_column_engine.h"
#include "filter/gaussian/gaussian_kernels.h"
#include "filter/gaussian/gaussian_kernels_simd.h"

namespace kbr {

#define KBR_GAUSSIAN_COLUMN(name, D, R)                                                                         \
    void name(float* ringBase, int64_t ringPitch, int centreSlot, void* dst, int64_t count, const float* taps, \
              int kernelSize, int streaming) {                                                                \
        gauss::columnKernel<gauss::Sse3, D, R>(ringBase, ringPitch, centreSlot, dst, count, taps, kernelSize,  \
                                               streaming);                                                    \
    }
KBR_GAUSSIAN_COLUMN_KERNELS(KBR_GAUSSIAN_COLUMN)
#undef KBR_GAUSSIAN_COLUMN

}  // namespace kbr
