// The AVX2 twins of the FilterGaussian row and column kernels: the names
// and signatures of the kernels of gaussian_kernels.h in kbr::avx2, the same
// arithmetic per output and the same bits, eight float lanes a vector. The kernel table holds
// them in its second column (gaussian_table.cpp); they run only where
// useAvx2() says so.
#pragma once

#include <cstdint>

#include "filter/gaussian/gaussian_kernel_list.h"

namespace kbr::avx2 {

KBR_GAUSSIAN_ROW_KERNELS(KBR_GAUSSIAN_ROW_DECL)
KBR_GAUSSIAN_COLUMN_KERNELS(KBR_GAUSSIAN_COLUMN_DECL)

}  // namespace kbr::avx2
