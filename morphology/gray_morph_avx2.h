// The AVX2 twins of the 8u grey-scale dilation and erosion rows
// (gray_morph.cpp): the same outputs, 32 bytes of them a step.
#pragma once

#include "morphology/gray_morph_engine.h"

namespace kbr::avx2 {

void grayDilateRows_8u(const morph::GrayRowsCall& call);
void grayErodeRows_8u(const morph::GrayRowsCall& call);

}  // namespace kbr::avx2
