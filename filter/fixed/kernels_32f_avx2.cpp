// The AVX2 twins of the float kernels of the fixed-kernel filters: the
// templates of fixed_engine.h on eight-lane registers. Every output is the
// same formula in the same order as in the SSE3 kernels, with no fused
// multiply-add, so both tiers give the same bits.
#include "core/lanes256_avx2.h"
#include "filter/fixed/fixed_engine.h"

namespace kbr::avx2 {

const FixedKernelSet32f fixedKernels_32f = fixedeng::FixedTier32f<Lanes256>::kSet;

}  // namespace kbr::avx2
