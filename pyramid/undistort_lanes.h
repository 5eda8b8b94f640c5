// The arithmetic of the lens-correction kernels on four lanes or on lane 0
// alone: one formula, written once over these, gives the vector groups and
// the single pixels of a row tail the same operations in the same order.
#pragma once

#include <xmmintrin.h>

namespace kbr {

struct Packed {
    static constexpr int kLanes = 4;
    static __m128 add(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
    static __m128 sub(__m128 a, __m128 b) { return _mm_sub_ps(a, b); }
    static __m128 mul(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
};

struct Single {
    static constexpr int kLanes = 1;
    static __m128 add(__m128 a, __m128 b) { return _mm_add_ss(a, b); }
    static __m128 sub(__m128 a, __m128 b) { return _mm_sub_ss(a, b); }
    static __m128 mul(__m128 a, __m128 b) { return _mm_mul_ss(a, b); }
};

inline __m128 broadcast(__m128 v) { return _mm_shuffle_ps(v, v, 0); }

// The column counters: four lanes 0, 1, 2, 3 growing by 4, then one lane
// growing by 1.
inline __m128 firstColumns() { return _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f); }

}  // namespace kbr
