// The AVX2 twin of the down-sampling layer's interpolation: the engine of
// layer_down_resample_engine.h on eight lanes (the samples at the table's
// indices loaded into both halves, or picked from a window by permutes),
// every value made by the operations of the SSE3 kernels, so the same bits.
#include "pyramid/layer_down_resample_engine.h"
#include "pyramid/layer_down_resample_lanes_avx2.h"

namespace kbr::avx2 {

const DownResampleKernels downResampleKernels = kDownResampleKernels<DownResampleWide>;

}  // namespace kbr::avx2
