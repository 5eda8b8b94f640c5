// The AVX2 twins of the 8u integral tables: the row loops of
// integral_engine.h on 32-byte registers, with the results of the SSE3
// kernels. Chosen in integral.cpp when useAvx2() holds.
#pragma once

#include "statistics/integral_engine.h"

namespace kbr::avx2 {

extern const integral::IntegralKernelSet integralKernels;

}  // namespace kbr::avx2
