// The AVX2 twins of the 8u pyramid-down kernels: the templates of
// engine_8u.h on 32-byte registers (what is left of a row on 16-byte ones),
// every element made by the operations of the SSE3 kernels, so the same
// bits.
#include <cstdint>

#include "pyramid/down/engine_8u.h"
#include "pyramid/down/lanes_avx2.h"
#include "pyramid/down/tier_8u.h"

namespace kbr::avx2 {

const PyramidDown8uKernels pyramidDown8uKernels = PyramidDown8uTier<PyramidDownWide>::kSet;

}  // namespace kbr::avx2
