// The integer pyramid-down smoothing kernels, 16u and 8u, one and three
// channels: the integer template for 3 and 5 taps, the any-size template for
// the rest, and the fused 8u decimating kernel.
//
// 16u: Q12 taps (summing to about 4096), rows shifted by 10 into Q2, int32
// buffer elements in Q3 (shift 11). 8u: Q13 taps (about 8192), rows shifted
// by 8 into 32 times the sample, int16 buffer elements of 8 times the
// smoothed sample (shift 15). Either way eight times the smoothed sample.
// The 16u kernels run on the SSE3 lanes; the 8u ones on the kernel set of
// the process's tier (engine_8u.h), chosen in pyramidDown8u().
#include <cstdint>

#include "core/simd_tier.h"
#include "pyramid/down/any_size.h"
#include "pyramid/down/engine_8u.h"
#include "pyramid/down/integer.h"
#include "pyramid/down/lanes.h"
#include "pyramid/down/tier_8u.h"

namespace kbr {
namespace {

using Sse3 = PyramidDownLanes<simd::Sse3Tier>;
constexpr int kRowShift16u = 10;

template <int Channels, int Radius, bool Halves = false>
using Kernel16u = IntegerKernel<Sse3, uint16_t, Channels, Radius, kRowShift16u, int32_t, Halves>;

template <int Channels, bool Halves = false>
using AnySize16u = AnySizeKernel<Sse3, uint16_t, Channels, kRowShift16u, int32_t, Halves>;

const PyramidDown8uKernels& pyramidDown8u() {
    return useAvx2() ? avx2::pyramidDown8uKernels : PyramidDown8uTier<Sse3>::kSet;
}

}  // namespace

KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter3_16u_C1, Kernel16u<1, 1>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter5_16u_C1, Kernel16u<1, 2>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter3_16u_C3, Kernel16u<3, 1>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter5_16u_C3, Kernel16u<3, 2>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilterN_16u_C1, AnySize16u<1>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilterN_16u_C3, AnySize16u<3>)

KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter3Halve_16u_C1, Kernel16u<1, 1, true>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter5Halve_16u_C1, Kernel16u<1, 2, true>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilterNHalve_16u_C1, AnySize16u<1, true>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter3Halve_16u_C3, Kernel16u<3, 1, true>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter5Halve_16u_C3, Kernel16u<3, 2, true>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilterNHalve_16u_C3, AnySize16u<3, true>)

// The 8u kernels, each the member of the tier's set of the same name.
#define KBR_PYRAMID_DOWN_8U(name, member, Out)                                                                     \
    void name(const uint8_t* src, int32_t srcStep, Out* buffer, PyramidDownKernelRecord* record, int32_t rowLength, \
              ImageSize roi, int32_t kSize, int32_t shift, int32_t sliceBorderFlags, int32_t sliceIndex) {          \
        pyramidDown8u().member(src, srcStep, buffer, record, rowLength, roi, kSize, shift, sliceBorderFlags,       \
                               sliceIndex);                                                                        \
    }

KBR_PYRAMID_DOWN_8U(pyrDownFilter3_8u_C1, filter3C1, int16_t)
KBR_PYRAMID_DOWN_8U(pyrDownFilter5_8u_C1, filter5C1, int16_t)
KBR_PYRAMID_DOWN_8U(pyrDownFilter3_8u_C3, filter3C3, int16_t)
KBR_PYRAMID_DOWN_8U(pyrDownFilter5_8u_C3, filter5C3, int16_t)
KBR_PYRAMID_DOWN_8U(pyrDownFilterN_8u_C1, filterNC1, int16_t)
KBR_PYRAMID_DOWN_8U(pyrDownFilterN_8u_C3, filterNC3, int16_t)

KBR_PYRAMID_DOWN_8U(pyrDownFilter3Halve_8u_C1, filter3HalveC1, int16_t)
KBR_PYRAMID_DOWN_8U(pyrDownFilter5Halve_8u_C1, filter5HalveC1, int16_t)
KBR_PYRAMID_DOWN_8U(pyrDownFilterNHalve_8u_C1, filterNHalveC1, int16_t)
KBR_PYRAMID_DOWN_8U(pyrDownFilter3Halve_8u_C3, filter3HalveC3, int16_t)
KBR_PYRAMID_DOWN_8U(pyrDownFilter5Halve_8u_C3, filter5HalveC3, int16_t)
KBR_PYRAMID_DOWN_8U(pyrDownFilterNHalve_8u_C3, filterNHalveC3, int16_t)

KBR_PYRAMID_DOWN_8U(pyrDownFilter5Decimate2_8u_C1, decimate5C1, uint8_t)

}  // namespace kbr
