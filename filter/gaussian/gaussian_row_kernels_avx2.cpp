// The AVX2 twins of the FilterGaussian row kernels: the row engine
// (gaussian_row_engine.h) on eight float lanes, the same bits as the SSE3
// kernels.
#include <cstdint>

#include "filter/gaussian/gaussian_kernels_avx2.h"
#include "filter/gaussian/gaussian_row_engine.h"
#include "filter/gaussian/gaussian_simd_avx2.h"

namespace kbr::avx2 {

#define KBR_GAUSSIAN_ROW(name, T, C, R)                                                        \
    void name(const void* src, float* dst, int64_t width, const float* taps, int kernelSize) { \
        kbr::gauss::rowKernel<gauss::Avx2, T, C, R>(src, dst, width, taps, kernelSize);        \
    }
KBR_GAUSSIAN_ROW_KERNELS(KBR_GAUSSIAN_ROW)
#undef KBR_GAUSSIAN_ROW

}  // namespace kbr::avx2
