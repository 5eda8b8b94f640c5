// The kernel table of the FilterGaussian ring path, shared by the drivers of
// every pixel type and by the ring-row builders: the SSE3 kernels and, in the
// second column, their AVX2 twins.
#include "filter/gaussian/gaussian_kernels.h"
#include "filter/gaussian/gaussian_kernels_avx2.h"

namespace kbr {

#define KBR_SSE3_ENTRY(name, ...) name,
#define KBR_AVX2_ENTRY(name, ...) avx2::name,
const GaussianKernelTable gaussianKernelTables[2] = {
    {{KBR_GAUSSIAN_ROW_KERNELS(KBR_SSE3_ENTRY)}, {KBR_GAUSSIAN_COLUMN_KERNELS(KBR_SSE3_ENTRY)}},
    {{KBR_GAUSSIAN_ROW_KERNELS(KBR_AVX2_ENTRY)}, {KBR_GAUSSIAN_COLUMN_KERNELS(KBR_AVX2_ENTRY)}},
};
#undef KBR_SSE3_ENTRY
#undef KBR_AVX2_ENTRY

}  // namespace kbr
