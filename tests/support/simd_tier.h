// Runs library calls under a chosen instruction tier: tests, fuzz targets and
// benchmarks link the library's objects, so they can set the tier that the
// library otherwise fixes once per process. Never part of the library.
//
//   kbrtest::forEachSimdTier([&](kbr::SimdTier tier) { ... });   // SSE3, then AVX2 where available
//   { kbrtest::SimdTierScope sse3(kbr::SimdTier::Sse3); ... }    // restores the tier on exit
#pragma once

#include "core/simd_tier.h"

namespace kbrtest {

inline bool avx2Available() { return kbr::bestSimdTier() == kbr::SimdTier::Avx2; }

// Sets the tier; AVX2 only where the processor has it. Returns the tier set.
inline kbr::SimdTier setSimdTier(kbr::SimdTier tier) {
    kbr::detail::simdTier = tier == kbr::SimdTier::Avx2 && !avx2Available() ? kbr::SimdTier::Sse3 : tier;
    return kbr::detail::simdTier;
}

class SimdTierScope {
public:
    explicit SimdTierScope(kbr::SimdTier tier) : saved_(kbr::detail::simdTier) { setSimdTier(tier); }
    ~SimdTierScope() { kbr::detail::simdTier = saved_; }
    SimdTierScope(const SimdTierScope&) = delete;
    SimdTierScope& operator=(const SimdTierScope&) = delete;

private:
    kbr::SimdTier saved_;
};

// f(tier) under the SSE3 tier, then under the AVX2 tier where the processor
// has it; the tier in force before is restored afterwards.
template <class F>
void forEachSimdTier(F&& f) {
    for (const kbr::SimdTier tier : {kbr::SimdTier::Sse3, kbr::SimdTier::Avx2}) {
        if (tier == kbr::SimdTier::Avx2 && !avx2Available()) break;
        SimdTierScope scope(tier);
        f(tier);
    }
}

inline const char* simdTierName(kbr::SimdTier tier) { return tier == kbr::SimdTier::Avx2 ? "AVX2" : "SSE3"; }

}  // namespace kbrtest
