// The AVX2 twins of the 8u grey-scale dilation and erosion rows
// (gray_morph.cpp): the same outputs, 32 bytes of them a step.
#pragma once

#include <cstdint>

namespace kbr::avx2 {

// One call's rows, after the exports' checks. Steps in bytes; the mask
// values (int32) row by row at any alignment.
struct GrayRowsCall {
    const uint8_t* src;
    int64_t srcStep;
    uint8_t* dst;
    int64_t dstStep;
    int32_t width, height;
    int32_t maskW, maskH, anchorX, anchorY;
    const uint8_t* values;
};

void grayDilateRows_8u(const GrayRowsCall& call);
void grayErodeRows_8u(const GrayRowsCall& call);

}  // namespace kbr::avx2
