// The AVX2 tier's eight-lane form of the float pyramid-down rules
// (filter_32f.h): the operations of lanes::Float4 on 256 bits, and the
// few a wide lane type adds there. Included by filter_32f_avx2.cpp only.
#pragma once

#include <immintrin.h>

namespace kbr::avx2 {

struct Float8 {
    using V = __m256;
    static constexpr int kLanes = 8;
    static V load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, V v) { _mm256_storeu_ps(p, v); }
    static V add(V a, V b) { return _mm256_add_ps(a, b); }
    static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static V zero() { return _mm256_setzero_ps(); }
    // The tap of a record group (four copies) in every lane.
    static V tap(const float* group) { return _mm256_broadcast_ss(group); }
    // p[0], p[2], ..., p[14] in the order of the in-lane shuffle: p[0, 2, 8,
    // 10 | 4, 6, 12, 14]. Lanes computed alike from such registers come out
    // in that order; inOrder() puts them back, once per result.
    static V evensShuffled(const float* p) { return _mm256_shuffle_ps(load(p), load(p + 8), _MM_SHUFFLE(2, 0, 2, 0)); }
    static V inOrder(V v) {
        return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(v), _MM_SHUFFLE(3, 1, 2, 0)));
    }
};

}  // namespace kbr::avx2
