// The SSE3 kernels of arith_engine.h and the table of both tiers' sets.
#include "image/arith_kernels.h"

#include "image/arith_engine.h"

namespace kbr {
namespace {

using Sse3 = arith_detail::ArithTier<arith_detail::ArithLanes128<simd::Sse3Tier>>;

}  // namespace

const ArithKernelSet* const arithKernelSets[2] = {&Sse3::kSet, &avx2::arithKernelSet};

}  // namespace kbr
