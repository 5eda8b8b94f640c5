// The SSE3 tier's kernels of the down-sampling layer's interpolation: the
// engine of layer_down_resample_engine.h on 128-bit lanes; and the table of
// both tiers' sets.
#include "core/lanes128.h"
#include "pyramid/layer_down_resample.h"
#include "pyramid/layer_down_resample_engine.h"
#include "pyramid/layer_down_resample_lanes.h"

namespace kbr {

const DownResampleKernels* const downResampleKernelSets[2] = {
    &kDownResampleKernels<DownResampleLanes<simd::Sse3Tier>>, &avx2::downResampleKernels};

}  // namespace kbr
