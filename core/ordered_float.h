// Single-precision sums and products whose operands keep the written order.
//
// Where both operands are NaN, an x86 addition or multiplication returns the
// first operand's payload, and a compiler, which takes both operations as
// commutative, may swap the operands of _mm_add_ps or a float `+` per
// instruction: which NaN came out would then vary with the build, the
// position in a block and the alignment. Written as instructions, every path
// of a kernel and its AVX2 twin (core/ordered_float_avx2.h) gives the NaN of
// its order of operations. Register operands only: a legacy-encoded memory
// operand would have to be aligned.
#pragma once

#include <immintrin.h>

namespace kbr::inorder {

[[gnu::always_inline]] inline __m128 add(__m128 a, __m128 b) {
    __asm__("addps %1, %0" : "+x"(a) : "x"(b));
    return a;
}
[[gnu::always_inline]] inline __m128 mul(__m128 a, __m128 b) {
    __asm__("mulps %1, %0" : "+x"(a) : "x"(b));
    return a;
}
[[gnu::always_inline]] inline float add(float a, float b) {
    __asm__("addss %1, %0" : "+x"(a) : "x"(b));
    return a;
}
[[gnu::always_inline]] inline float mul(float a, float b) {
    __asm__("mulss %1, %0" : "+x"(a) : "x"(b));
    return a;
}

}  // namespace kbr::inorder
