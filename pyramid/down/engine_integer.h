// The integer pyramid-down kernels of a tier from its lane type L (lanes.h,
// lanes_avx2.h), for one sample type: the 3- and 5-tap and any-size
// templates, whole and halving into pixels, and for 8u the fused
// decimating kernel, as the set of tier_integer.h.
#pragma once

#include <cstdint>
#include <type_traits>

#include "pyramid/down/any_size.h"
#include "pyramid/down/decimate_8u.h"
#include "pyramid/down/driver.h"
#include "pyramid/down/integer.h"
#include "pyramid/down/tier_integer.h"

namespace kbr {

// 8u: Q13 taps (about 8192), rows shifted by 8 into 32 times the sample,
// int16 buffer elements of 8 times the smoothed sample (shift 15).
// 16u: Q12 taps (about 4096), rows shifted by 10 into Q2, int32 buffer
// elements in Q3 (shift 11).
template <class L, class Sample>
struct PyramidDownIntegerTier {
    static constexpr bool k8u = std::is_same_v<Sample, uint8_t>;
    static constexpr int kRowShift = k8u ? 8 : 10;
    using Buffer = std::conditional_t<k8u, int16_t, int32_t>;

    template <int C, int R, class Out = Buffer, bool Halves = false>
    using Fixed = IntegerKernel<L, Sample, C, R, kRowShift, Out, Halves>;
    template <int C, class Out = Buffer, bool Halves = false>
    using AnySize = AnySizeKernel<L, Sample, C, kRowShift, Out, Halves>;

    static constexpr PyramidDownKernel<Sample, Sample> decimate5() {
        if constexpr (k8u) return pyramidDownKernel<Decimate5Kernel<L>>;
        else return nullptr;
    }

    static constexpr PyramidDownIntegerKernels<Sample, Buffer> kSet = {
        pyramidDownKernel<Fixed<1, 1>>,
        pyramidDownKernel<Fixed<1, 2>>,
        pyramidDownKernel<Fixed<3, 1>>,
        pyramidDownKernel<Fixed<3, 2>>,
        pyramidDownKernel<AnySize<1>>,
        pyramidDownKernel<AnySize<3>>,
        pyramidDownKernel<Fixed<1, 1, Sample, true>>,
        pyramidDownKernel<Fixed<1, 2, Sample, true>>,
        pyramidDownKernel<AnySize<1, Sample, true>>,
        pyramidDownKernel<Fixed<3, 1, Sample, true>>,
        pyramidDownKernel<Fixed<3, 2, Sample, true>>,
        pyramidDownKernel<AnySize<3, Sample, true>>,
        decimate5(),
    };
};

}  // namespace kbr
