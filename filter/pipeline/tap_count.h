// The general-length kernels of the pipelines loop over their taps; for the
// lengths that smoothing kernels commonly have, a fixed count lets the
// compiler unroll that loop completely: a loop over a handful of taps costs
// as much in control as in arithmetic.
#pragma once

#include <type_traits>

namespace kbr {

// Calls f(std::integral_constant<int, K>{}) with K = k for the odd lengths 7
// to 15, K = 0 for every other length. A body takes K ? K : k as its tap
// count; every K gives the same values.
template <class F>
inline decltype(auto) withTapCount(int k, F&& f) {
    switch (k) {
        case 7: return f(std::integral_constant<int, 7>{});
        case 9: return f(std::integral_constant<int, 9>{});
        case 11: return f(std::integral_constant<int, 11>{});
        case 13: return f(std::integral_constant<int, 13>{});
        case 15: return f(std::integral_constant<int, 15>{});
        default: return f(std::integral_constant<int, 0>{});
    }
}

}  // namespace kbr
