// The 16u pyramid-down kernels, one and three channels: the integer template
// for 3 and 5 taps, the any-size template for the rest, with 16-bit samples,
// Q12 taps, rows shifted by 10 into Q2 and int32 buffer elements in Q3
// (eight times the smoothed sample).
#include <cstdint>

#include "pyramid/down/any_size.h"
#include "pyramid/down/integer.h"

namespace kbr {
namespace {

constexpr int kRowShift16u = 10;

template <int Channels, int Radius>
using Kernel16u = IntegerKernel<uint16_t, Channels, Radius, kRowShift16u, int32_t>;

template <int Channels>
using AnySizeKernel16u = AnySizeKernel<uint16_t, Channels, kRowShift16u, int32_t>;

}  // namespace

KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter3_16u_C1, Kernel16u<1, 1>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter5_16u_C1, Kernel16u<1, 2>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter3_16u_C3, Kernel16u<3, 1>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter5_16u_C3, Kernel16u<3, 2>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilterN_16u_C1, AnySizeKernel16u<1>)
KBR_PYRAMID_DOWN_KERNEL(pyrDownFilterN_16u_C3, AnySizeKernel16u<3>)

}  // namespace kbr
