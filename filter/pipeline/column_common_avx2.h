// Helpers of the AVX2 column units, compiled here so that no AVX2 code lands
// under a name the SSE3 units share (see core/simd_tier.h); the element
// access they share with the SSE3 units is always inlined (lanes128.h).
// Only *_avx2.cpp units include this header.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "filter/pipeline/column_avx2.h"
#include "filter/pipeline/lanes128.h"

namespace kbr::avx2 {
namespace column {

inline bool aligned32(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) & 31) == 0; }

// f(std::integral_constant<int, K>{}) for the tap counts whose loops the
// SSE3 kernels unroll (7 to 15, odd), K = 0 otherwise.
template <int K>
struct Taps {
    static constexpr int value = K;
};
template <class F>
inline decltype(auto) withTaps(int k, F&& f) {
    switch (k) {
        case 7: return f(Taps<7>{});
        case 9: return f(Taps<9>{});
        case 11: return f(Taps<11>{});
        case 13: return f(Taps<13>{});
        case 15: return f(Taps<15>{});
        default: return f(Taps<0>{});
    }
}

}  // namespace column
}  // namespace kbr::avx2
