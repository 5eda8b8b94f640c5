// The AVX2 tier's eight-lane core form for the float pyramid-down rules
// (filter_32f.h's Floats): the core 256-bit vocabulary and the even-lane
// gather of the halving row pass. Included by filter_32f_avx2.cpp only.
#pragma once

#include <immintrin.h>

#include "core/inline.h"
#include "core/lanes256_avx2.h"

namespace kbr::avx2 {

struct PyramidDownFloats : Lanes256 {
    // p[0], p[2], ..., p[14] in the order of the in-lane shuffle: p[0, 2, 8,
    // 10 | 4, 6, 12, 14]. Lanes computed alike from such registers come out
    // in that order; inOrder() puts them back, once per result.
    KBR_LANE F evensShuffled(const float* p) { return pickEven(loadU(p), loadU(p + 8)); }
    KBR_LANE F inOrder(F v) {
        return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(v), _MM_SHUFFLE(3, 1, 2, 0)));
    }
};

}  // namespace kbr::avx2
