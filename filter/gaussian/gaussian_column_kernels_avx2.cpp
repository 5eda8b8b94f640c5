// The AVX2 twins of the FilterGaussian column kernels: the column engine
// (gaussian_column_engine.h) on eight float lanes, the same bits and the
// same non-temporal stores as the SSE3 kernels.
#include <cstdint>

#include "filter/gaussian/gaussian_column_engine.h"
#include "filter/gaussian/gaussian_kernels_avx2.h"
#include "filter/gaussian/gaussian_simd_avx2.h"

namespace kbr::avx2 {

#define KBR_GAUSSIAN_COLUMN(name, D, R)                                                                         \
    void name(float* ringBase, int64_t ringPitch, int centreSlot, void* dst, int64_t count, const float* taps, \
              int kernelSize, int streaming) {                                                                \
        kbr::gauss::columnKernel<gauss::Avx2, D, R>(ringBase, ringPitch, centreSlot, dst, count, taps,         \
                                                    kernelSize, streaming);                                   \
    }
KBR_GAUSSIAN_COLUMN_KERNELS(KBR_GAUSSIAN_COLUMN)
#undef KBR_GAUSSIAN_COLUMN

}  // namespace kbr::avx2
