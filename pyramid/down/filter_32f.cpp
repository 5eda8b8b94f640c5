// The float pyramid-down smoothing kernels, one and three channels, whole
// and halving: each named kernel runs the member of the kernel set of the
// process's tier (engine_32f.h), chosen in pyramidDown32f().
#include "core/simd_tier.h"
#include "pyramid/down/engine_32f.h"
#include "pyramid/down/tier_32f.h"

namespace kbr {
namespace {

const PyramidDown32fKernels& pyramidDown32f() {
    return useAvx2() ? avx2::pyramidDown32fKernels : PyramidDown32fTier<pyrdown32f::Floats<simd::Sse3Lanes>>::kSet;
}

}  // namespace

// The kernel `name`, the member of the tier's set of the same name.
#define KBR_PYRAMID_DOWN_32F(name, member)                                                                         \
    void name(const float* src, int32_t srcStep, float* buffer, PyramidDownKernelRecord* record, int32_t rowLength, \
              ImageSize roi, int32_t kSize, int32_t shift, int32_t sliceBorderFlags, int32_t sliceIndex) {          \
        pyramidDown32f().member(src, srcStep, buffer, record, rowLength, roi, kSize, shift, sliceBorderFlags,      \
                                sliceIndex);                                                                       \
    }

KBR_PYRAMID_DOWN_32F(pyrDownFilter3_32f_C1, filter3C1)
KBR_PYRAMID_DOWN_32F(pyrDownFilter5_32f_C1, filter5C1)
KBR_PYRAMID_DOWN_32F(pyrDownFilterN_32f_C1, filterNC1)
KBR_PYRAMID_DOWN_32F(pyrDownFilter3Halve_32f_C1, filter3HalveC1)
KBR_PYRAMID_DOWN_32F(pyrDownFilter5Halve_32f_C1, filter5HalveC1)
KBR_PYRAMID_DOWN_32F(pyrDownFilterNHalve_32f_C1, filterNHalveC1)
KBR_PYRAMID_DOWN_32F(pyrDownFilter3_32f_C3, filter3C3)
KBR_PYRAMID_DOWN_32F(pyrDownFilter5_32f_C3, filter5C3)
KBR_PYRAMID_DOWN_32F(pyrDownFilterN_32f_C3, filterNC3)
KBR_PYRAMID_DOWN_32F(pyrDownFilter3Halve_32f_C3, filter3HalveC3)
KBR_PYRAMID_DOWN_32F(pyrDownFilter5Halve_32f_C3, filter5HalveC3)
KBR_PYRAMID_DOWN_32F(pyrDownFilterNHalve_32f_C3, filterNHalveC3)

#undef KBR_PYRAMID_DOWN_32F

}  // namespace kbr
