// The AVX2 twins of the up-sampling layer's kernels: the
// templates of layer_up_engine.h on 32-byte registers (what is left of a row
// on 16-byte ones, then single lanes), every value made by the operations of
// the SSE3 kernels in the same order, so the same bits.
#include "pyramid/layer_up_engine.h"
#include "pyramid/layer_up_lanes_avx2.h"
#include "pyramid/layer_up_tier.h"

namespace kbr::avx2 {

const upgeneral::LayerUpKernels layerUpKernels = upgeneral::UpTier<UpWide>::kSet;

}  // namespace kbr::avx2
