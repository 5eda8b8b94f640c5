// The main program of every test executable. CTest runs each program twice:
// once on the tier the library chose for this processor, and once with
// KBR_TEST_SIMD_TIER=sse3, which forces the SSE3 kernels, so both columns of
// every kernel table pass the same tests. Where the processor has no AVX2 the
// first run already was the SSE3 one, and the second is skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/simd_tier.h"

namespace {
// CTest's SKIP_RETURN_CODE for the forced run on a processor without AVX2.
constexpr int kSkipped = 77;
}  // namespace

int main(int argc, char** argv) {
    const char* tier = std::getenv("KBR_TEST_SIMD_TIER");
    if (tier != nullptr && std::strcmp(tier, "sse3") == 0) {
        if (!kbrtest::avx2Available()) {
            std::printf("No AVX2 on this processor: the default run used the SSE3 tier; skipped.\n");
            return kSkipped;
        }
        kbrtest::setSimdTier(kbr::SimdTier::Sse3);
    }
    std::printf("SIMD tier: %s\n", kbrtest::simdTierName(kbr::detail::simdTier));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
