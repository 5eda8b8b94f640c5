// The SSE3 tier's kernel set of the up-sampling layer, and the one place
// that picks the set of the process's tier.
#include "core/simd_tier.h"
#include "pyramid/layer_up_engine.h"
#include "pyramid/layer_up_lanes.h"
#include "pyramid/layer_up_tier.h"

namespace kbr::upgeneral {

const LayerUpKernels& layerUpKernels() {
    return useAvx2() ? avx2::layerUpKernels : UpTier<UpLanes<simd::Sse3Tier>>::kSet;
}

}  // namespace kbr::upgeneral
