// Sums and products of the row stage's AVX2 units with their operands in the
// written order. Where both operands are NaN the first one's payload comes
// out, and a compiler is free to swap the operands of _mm256_add_ps or a
// float `+`; written as instructions, every build gives the NaN the SSE3
// passes give (row_pass.h pins theirs the same way). V is __m256 or __m128.
#pragma once

#include <immintrin.h>

namespace kbr::avx2::roworder {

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

}  // namespace kbr::avx2::roworder
