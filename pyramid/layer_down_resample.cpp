// The down-sampling layer's interpolation: the one place that picks the
// kernel set of the process's tier for it, and the form's kernel there.
#include "pyramid/layer_down_resample.h"

#include <cstdint>
#include <type_traits>

#include "core/simd_tier.h"

namespace kbr {

template <class Pixel, int Channels>
void interpolateDown(DownResampleCall<Pixel>& call, int64_t readyRows) {
    const DownResampleKernels& set = *downResampleKernelSets[useAvx2() ? 1 : 0];
    DownResampleKernel<Pixel> kernel;
    if constexpr (std::is_same_v<Pixel, uint8_t>) kernel = Channels == 1 ? set.u8C1 : set.u8C3;
    else if constexpr (std::is_same_v<Pixel, uint16_t>) kernel = Channels == 1 ? set.u16C1 : set.u16C3;
    else kernel = Channels == 1 ? set.f32C1 : set.f32C3;
    kernel(call, readyRows);
}

template void interpolateDown<uint8_t, 1>(DownResampleCall<uint8_t>&, int64_t);
template void interpolateDown<uint8_t, 3>(DownResampleCall<uint8_t>&, int64_t);
template void interpolateDown<uint16_t, 1>(DownResampleCall<uint16_t>&, int64_t);
template void interpolateDown<uint16_t, 3>(DownResampleCall<uint16_t>&, int64_t);
template void interpolateDown<float, 1>(DownResampleCall<float>&, int64_t);
template void interpolateDown<float, 3>(DownResampleCall<float>&, int64_t);

}  // namespace kbr
