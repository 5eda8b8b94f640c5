// The SSE3 morphology kernels and the table of both tiers' sets.
#include "morphology/morph_kernels.h"

#include "core/lanes128.h"
#include "morphology/morph_lanes.h"
#include "morphology/morph_tier.h"

namespace kbr {
namespace {

using Sse3 = morph::MorphTier<morph::MorphLanes128<simd::Sse3Tier>>;

}  // namespace

const MorphKernelSet* const morphKernelSets[2] = {&Sse3::kSet, &avx2::morphKernelSet};

}  // namespace kbr
