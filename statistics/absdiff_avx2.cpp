// The AVX2 twins of the absolute-difference kernels: the row loop of
// absdiff_engine.h on 32-byte registers (the 16-byte form for the rest of a
// row). The same saturating differences and the same float difference with
// its sign bit cleared, per element, so the same bits as the SSE3 kernels.
#include <immintrin.h>

#include "core/lanes256_avx2.h"
#include "statistics/absdiff_engine.h"
#include "statistics/absdiff_kernels.h"

namespace kbr::avx2 {

const AbsDiffKernelSet absDiffKernels = absdiff::AbsDiffTier<Lanes256>::kSet;

}  // namespace kbr::avx2
