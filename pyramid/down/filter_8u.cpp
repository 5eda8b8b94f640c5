// The 8u pyramid-down smoothing kernels that write the int16 buffer: the
// integer template with 8-bit samples for 3 and 5 taps, the any-size
// template for the rest. Taps sum to about 8192 (Q13), rows are shifted by 8
// into ring values of 32 times the sample, and the column sums are scaled by
// 2^-15 into buffer elements of 8 times the smoothed sample, limited to the
// int16 range.
#include <cstdint>

#include "pyramid/down/any_size.h"
#include "pyramid/down/integer.h"

namespace kbr {
namespace {

constexpr int kRowShift8u = 8;

template <int Channels, int Radius>
using Kernel8u = IntegerKernel<uint8_t, Channels, Radius, kRowShift8u, int16_t>;

template <int Channels>
using AnySizeKernel8u = AnySizeKernel<uint8_t, Channels, kRowShift8u, int16_t>;

}  // namespace

KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter3_8u_C1, Kernel8u<1, 1>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter5_8u_C1, Kernel8u<1, 2>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter3_8u_C3, Kernel8u<3, 1>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter5_8u_C3, Kernel8u<3, 2>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilterN_8u_C1, AnySizeKernel8u<1>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilterN_8u_C3, AnySizeKernel8u<3>)

}  // namespace kbr
