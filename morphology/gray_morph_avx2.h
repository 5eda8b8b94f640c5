// The AVX2 twins of the grey-scale dilation and erosion rows
// (gray_morph.cpp): the same outputs, 32 bytes of them a step. start is the
// running value's start.
#pragma once

#include <cstdint>

#include "morphology/gray_morph_engine.h"

namespace kbr::avx2 {

void grayDilateRows_8u(const morph::GrayRowsCall& call, uint8_t start);
void grayErodeRows_8u(const morph::GrayRowsCall& call, uint8_t start);
void grayDilateRows_32f(const morph::GrayRowsCall& call, float start);
void grayErodeRows_32f(const morph::GrayRowsCall& call, float start);

}  // namespace kbr::avx2
