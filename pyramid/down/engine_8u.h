// The 8u pyramid-down kernels of a tier from its lane type L (lanes.h,
// lanes_avx2.h): the 3- and 5-tap and any-size templates, whole and halving,
// and the fused decimating kernel, as the set of tier_8u.h.
#pragma once

#include <cstdint>

#include "pyramid/down/any_size.h"
#include "pyramid/down/decimate_8u.h"
#include "pyramid/down/driver.h"
#include "pyramid/down/integer.h"
#include "pyramid/down/tier_8u.h"

namespace kbr {

// 8u: Q13 taps (about 8192), rows shifted by 8 into 32 times the sample,
// int16 buffer elements of 8 times the smoothed sample (shift 15).
template <class L>
struct PyramidDown8uTier {
    static constexpr int kRowShift = 8;
    template <int C, int R, bool Halves = false>
    using Fixed = IntegerKernel<L, uint8_t, C, R, kRowShift, int16_t, Halves>;
    template <int C, bool Halves = false>
    using AnySize = AnySizeKernel<L, uint8_t, C, kRowShift, int16_t, Halves>;

    static constexpr PyramidDown8uKernels kSet = {
        pyramidDownKernel<Fixed<1, 1>>,
        pyramidDownKernel<Fixed<1, 2>>,
        pyramidDownKernel<Fixed<3, 1>>,
        pyramidDownKernel<Fixed<3, 2>>,
        pyramidDownKernel<AnySize<1>>,
        pyramidDownKernel<AnySize<3>>,
        pyramidDownKernel<Fixed<1, 1, true>>,
        pyramidDownKernel<Fixed<1, 2, true>>,
        pyramidDownKernel<AnySize<1, true>>,
        pyramidDownKernel<Fixed<3, 1, true>>,
        pyramidDownKernel<Fixed<3, 2, true>>,
        pyramidDownKernel<AnySize<3, true>>,
        pyramidDownKernel<Decimate5Kernel<L>>,
    };
};

}  // namespace kbr
