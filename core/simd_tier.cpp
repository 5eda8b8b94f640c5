// The process's instruction tier: decided from the processor when the
// library loads, before any caller can reach a kernel.
#include "core/simd_tier.h"

#include "core/cpu.h"

namespace kbr {

SimdTier bestSimdTier() { return hasAvx2Enabled() ? SimdTier::Avx2 : SimdTier::Sse3; }

namespace detail {
SimdTier simdTier = bestSimdTier();
}  // namespace detail

}  // namespace kbr
