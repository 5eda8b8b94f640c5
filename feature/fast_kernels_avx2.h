// The AVX2 kernel set of FAST (fast_engine.h on 32-byte registers): the
// SSE3 set's bytes, thirty-two pixels a step. fast_kernels.cpp chooses it
// where useAvx2().
#pragma once

#include "feature/fast_kernels.h"

namespace kbr::avx2 {

extern const FastKernelSet fastKernels;

}  // namespace kbr::avx2
