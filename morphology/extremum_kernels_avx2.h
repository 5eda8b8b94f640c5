// The AVX2 twins of the extremum kernels of extremum_kernels.h: the same
// functions with the same results, 32 bytes a step. Chosen at the dispatch
// points of the SSE3 kernels when useAvx2() holds.
#pragma once

#include "morphology/extremum_kernels.h"

namespace kbr::avx2 {

extern const ExtremumKernelSet extremumKernels;

// The engine kernels, in the layout of kbr::morphBorderKernelTable.
extern const MorphKernel (&morphBorderKernelTable)[32];

}  // namespace kbr::avx2
