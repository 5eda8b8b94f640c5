// The AVX2 units' single-precision sums and products with their operands in
// the written order, VEX-encoded: the NaN the SSE3 kernels give
// (core/ordered_float.h says why the order is pinned). V is __m256 or __m128.
// Included by *_avx2.cpp units only.
#pragma once

#include <immintrin.h>

namespace kbr::avx2::inorder {

template <class V>
[[gnu::always_inline]] inline V add(V a, V b) {
    V r;
    __asm__("vaddps %2, %1, %0" : "=x"(r) : "x"(a), "xm"(b));
    return r;
}
template <class V>
[[gnu::always_inline]] inline V mul(V a, V b) {
    V r;
    __asm__("vmulps %2, %1, %0" : "=x"(r) : "x"(a), "xm"(b));
    return r;
}
[[gnu::always_inline]] inline float add(float a, float b) {
    float r;
    __asm__("vaddss %2, %1, %0" : "=x"(r) : "x"(a), "xm"(b));
    return r;
}
[[gnu::always_inline]] inline float mul(float a, float b) {
    float r;
    __asm__("vmulss %2, %1, %0" : "=x"(r) : "x"(a), "xm"(b));
    return r;
}

}  // namespace kbr::avx2::inorder
