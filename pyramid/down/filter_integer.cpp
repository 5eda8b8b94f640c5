// The integer pyramid-down smoothing kernels, 16u and 8u, one and three
// channels: the integer template for 3 and 5 taps, the any-size template for
// the rest, and the fused 8u decimating kernel.
//
// 16u: Q12 taps (summing to about 4096), rows shifted by 10 into Q2, int32
// buffer elements in Q3 (shift 11). 8u: Q13 taps (about 8192), rows shifted
// by 8 into 32 times the sample, int16 buffer elements of 8 times the
// smoothed sample (shift 15). Either way eight times the smoothed sample.
// Each named kernel runs the member of the kernel set of the process's tier
// (engine_integer.h), chosen in pyramidDownSet().
#include <cstdint>

#include "core/simd_tier.h"
#include "pyramid/down/engine_integer.h"
#include "pyramid/down/lanes.h"
#include "pyramid/down/tier_integer.h"

namespace kbr {
namespace {

using Sse3 = PyramidDownLanes<simd::Sse3Tier>;

template <class Sample>
const auto& pyramidDownSet() {
    using Tier = PyramidDownIntegerTier<Sse3, Sample>;
    if constexpr (std::is_same_v<Sample, uint8_t>) return useAvx2() ? avx2::pyramidDown8uKernels : Tier::kSet;
    else return useAvx2() ? avx2::pyramidDown16uKernels : Tier::kSet;
}

}  // namespace

// The kernel `name`, the member of the tier's set of the same name.
#define KBR_PYRAMID_DOWN_SET(name, member, Sample, Out)                                                            \
    void name(const Sample* src, int32_t srcStep, Out* buffer, PyramidDownKernelRecord* record, int32_t rowLength,  \
              ImageSize roi, int32_t kSize, int32_t shift, int32_t sliceBorderFlags, int32_t sliceIndex) {          \
        pyramidDownSet<Sample>().member(src, srcStep, buffer, record, rowLength, roi, kSize, shift,                \
                                        sliceBorderFlags, sliceIndex);                                             \
    }

KBR_PYRAMID_DOWN_SET(pyrDownFilter3_16u_C1, filter3C1, uint16_t, int32_t)
KBR_PYRAMID_DOWN_SET(pyrDownFilter5_16u_C1, filter5C1, uint16_t, int32_t)
KBR_PYRAMID_DOWN_SET(pyrDownFilter3_16u_C3, filter3C3, uint16_t, int32_t)
KBR_PYRAMID_DOWN_SET(pyrDownFilter5_16u_C3, filter5C3, uint16_t, int32_t)
KBR_PYRAMID_DOWN_SET(pyrDownFilterN_16u_C1, filterNC1, uint16_t, int32_t)
KBR_PYRAMID_DOWN_SET(pyrDownFilterN_16u_C3, filterNC3, uint16_t, int32_t)

KBR_PYRAMID_DOWN_SET(pyrDownFilter3HalvePixels_16u_C1, pixels3C1, uint16_t, uint16_t)
KBR_PYRAMID_DOWN_SET(pyrDownFilter5HalvePixels_16u_C1, pixels5C1, uint16_t, uint16_t)
KBR_PYRAMID_DOWN_SET(pyrDownFilterNHalvePixels_16u_C1, pixelsNC1, uint16_t, uint16_t)
KBR_PYRAMID_DOWN_SET(pyrDownFilter3HalvePixels_16u_C3, pixels3C3, uint16_t, uint16_t)
KBR_PYRAMID_DOWN_SET(pyrDownFilter5HalvePixels_16u_C3, pixels5C3, uint16_t, uint16_t)
KBR_PYRAMID_DOWN_SET(pyrDownFilterNHalvePixels_16u_C3, pixelsNC3, uint16_t, uint16_t)

KBR_PYRAMID_DOWN_SET(pyrDownFilter3_8u_C1, filter3C1, uint8_t, int16_t)
KBR_PYRAMID_DOWN_SET(pyrDownFilter5_8u_C1, filter5C1, uint8_t, int16_t)
KBR_PYRAMID_DOWN_SET(pyrDownFilter3_8u_C3, filter3C3, uint8_t, int16_t)
KBR_PYRAMID_DOWN_SET(pyrDownFilter5_8u_C3, filter5C3, uint8_t, int16_t)
KBR_PYRAMID_DOWN_SET(pyrDownFilterN_8u_C1, filterNC1, uint8_t, int16_t)
KBR_PYRAMID_DOWN_SET(pyrDownFilterN_8u_C3, filterNC3, uint8_t, int16_t)

KBR_PYRAMID_DOWN_SET(pyrDownFilter3HalvePixels_8u_C1, pixels3C1, uint8_t, uint8_t)
KBR_PYRAMID_DOWN_SET(pyrDownFilter5HalvePixels_8u_C1, pixels5C1, uint8_t, uint8_t)
KBR_PYRAMID_DOWN_SET(pyrDownFilterNHalvePixels_8u_C1, pixelsNC1, uint8_t, uint8_t)
KBR_PYRAMID_DOWN_SET(pyrDownFilter3HalvePixels_8u_C3, pixels3C3, uint8_t, uint8_t)
KBR_PYRAMID_DOWN_SET(pyrDownFilter5HalvePixels_8u_C3, pixels5C3, uint8_t, uint8_t)
KBR_PYRAMID_DOWN_SET(pyrDownFilterNHalvePixels_8u_C3, pixelsNC3, uint8_t, uint8_t)

KBR_PYRAMID_DOWN_SET(pyrDownFilter5Decimate2_8u_C1, decimate5C1, uint8_t, uint8_t)

#undef KBR_PYRAMID_DOWN_SET

}  // namespace kbr
