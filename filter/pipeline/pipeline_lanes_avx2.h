// The lanes of the AVX2 kernel set: core's eight float lanes with the
// pipelines' own operations (pipeline_lanes.h), and four-lane steps on the
// tier's 128-bit lanes where a row leaves fewer. Included only by the
// AVX2 units of this folder, which share the set's instances by this name.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "core/inline.h"
#include "core/lanes256_avx2.h"
#include "filter/pipeline/pipeline_lanes.h"

namespace kbr::avx2 {

struct PipelineLanes8 : Lanes256 {
    using Narrow = pipeline::Lanes4<Avx2Tier>;
    static constexpr int C = 16;  // 16-bit lanes

    KBR_LANE F floats(const float* p) { return loadU(p); }
    KBR_LANE F floats(const int16_t* p) { return cvt(_mm256_cvtepi16_epi32(Narrow::loadU(p))); }
    KBR_LANE F floats(const uint16_t* p) { return cvt(_mm256_cvtepu16_epi32(Narrow::loadU(p))); }

    KBR_LANE I widen(const uint8_t* p) { return _mm256_cvtepu8_epi16(Narrow::loadU(p)); }

    KBR_LANE F scaled1(const int16_t* p) { return cvt(slli32<16>(_mm256_cvtepi16_epi32(Narrow::loadU(p)))); }
    KBR_LANE void scaled2(const int16_t* p, F& lo, F& hi) {
        lo = scaled1(p);
        hi = scaled1(p + 8);
    }
};

}  // namespace kbr::avx2
