// The integer pyramid-down smoothing kernels that write the buffer, 16u and
// 8u, one and three channels: the integer template for 3 and 5 taps, the
// any-size template for the rest.
//
// 16u: Q12 taps (summing to about 4096), rows shifted by 10 into Q2, int32
// buffer elements in Q3 (shift 11). 8u: Q13 taps (about 8192), rows shifted
// by 8 into 32 times the sample, int16 buffer elements of 8 times the
// smoothed sample (shift 15). Either way eight times the smoothed sample.
#include <cstdint>

#include "pyramid/down/any_size.h"
#include "pyramid/down/integer.h"

namespace kbr {
namespace {

struct Form16u {
    using Sample = uint16_t;
    using Out = int32_t;
    static constexpr int kRowShift = 10;
};

struct Form8u {
    using Sample = uint8_t;
    using Out = int16_t;
    static constexpr int kRowShift = 8;
};

template <class Form, int Channels, int Radius, bool Halves = false>
using Kernel = IntegerKernel<typename Form::Sample, Channels, Radius, Form::kRowShift, typename Form::Out, Halves>;

template <class Form, int Channels, bool Halves = false>
using AnySize = AnySizeKernel<typename Form::Sample, Channels, Form::kRowShift, typename Form::Out, Halves>;

}  // namespace

KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter3_16u_C1, Kernel<Form16u, 1, 1>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter5_16u_C1, Kernel<Form16u, 1, 2>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter3_16u_C3, Kernel<Form16u, 3, 1>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter5_16u_C3, Kernel<Form16u, 3, 2>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilterN_16u_C1, AnySize<Form16u, 1>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilterN_16u_C3, AnySize<Form16u, 3>)

KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter3_8u_C1, Kernel<Form8u, 1, 1>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter5_8u_C1, Kernel<Form8u, 1, 2>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter3_8u_C3, Kernel<Form8u, 3, 1>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter5_8u_C3, Kernel<Form8u, 3, 2>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilterN_8u_C1, AnySize<Form8u, 1>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilterN_8u_C3, AnySize<Form8u, 3>)

KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter3Halve_16u_C1, Kernel<Form16u, 1, 1, true>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter5Halve_16u_C1, Kernel<Form16u, 1, 2, true>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilterNHalve_16u_C1, AnySize<Form16u, 1, true>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter3Halve_16u_C3, Kernel<Form16u, 3, 1, true>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter5Halve_16u_C3, Kernel<Form16u, 3, 2, true>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilterNHalve_16u_C3, AnySize<Form16u, 3, true>)

KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter3Halve_8u_C1, Kernel<Form8u, 1, 1, true>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter5Halve_8u_C1, Kernel<Form8u, 1, 2, true>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilterNHalve_8u_C1, AnySize<Form8u, 1, true>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter3Halve_8u_C3, Kernel<Form8u, 3, 1, true>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter5Halve_8u_C3, Kernel<Form8u, 3, 2, true>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilterNHalve_8u_C3, AnySize<Form8u, 3, true>)

}  // namespace kbr
