// One tier's morphology kernels from the engines written once over a lane
// type: the extremum passes and engine kernels (extremum_engine.h), the
// binary word loops (binary_words_engine.h) and the grey-scale rows
// (gray_morph_engine.h). L is the tier's widest morphology lane type
// (morph_lanes.h); the SSE3 unit instantiates MorphTier with its 16-byte
// form, the AVX2 unit with its 32-byte form.
#pragma once

#include <cstdint>

#include "morphology/binary_words_engine.h"
#include "morphology/extremum_engine.h"
#include "morphology/gray_morph_engine.h"
#include "morphology/morph_kernels.h"
#include "morphology/morph_lanes.h"

namespace kbr::morph {

template <class L>
struct MorphTier {
    using Extremum = ExtremumTier<L>;

    static void copyShifted(uint8_t* dst, const uint8_t* src, int shift, int64_t words) {
        binary_words::shiftedWords<L, binary_words::Copy>(dst, src, shift, words);
    }
    static void combineShifted(uint8_t* acc, const uint8_t* band, int64_t j, int64_t words, bool dilate) {
        binary_words::combineShifted<L>(acc, band, j, words, dilate);
    }
    static void andNotShifted(uint8_t* dst, const uint8_t* a, int aShift, const uint8_t* b, int bShift,
                              int64_t words) {
        binary_words::andNotShiftedWords<L>(dst, a, aShift, b, bShift, words);
    }
    static void combineRows(uint8_t* acc, const uint8_t* row, int64_t words, bool dilate) {
        binary_words::combineRows<L>(acc, row, words, dilate);
    }

    template <bool IsMax>
    static void gray8u(const GrayRowsCall& c, uint8_t start) {
        grayRows<GraySums8u<L, IsMax>>(c, start);
    }
    template <bool IsMax>
    static void gray32f(const GrayRowsCall& c, float start) {
        withPickMode([&](auto mode) { grayRows<GraySums32f<L, IsMax, decltype(mode)::kSelect>>(c, start); });
    }

    static constexpr MorphKernelSet kSet = {
        Extremum::kSet,
        Extremum::kTable,
        {copyShifted, combineShifted, andNotShifted, combineRows},
        {gray8u<true>, gray8u<false>, gray32f<true>, gray32f<false>},
    };
};

}  // namespace kbr::morph
