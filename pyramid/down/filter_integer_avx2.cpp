// The AVX2 twins of the integer pyramid-down kernels, 8u and 16u: the
// templates of engine_integer.h on 32-byte registers (what is left of a row
// on 16-byte ones), every element made by the operations of the SSE3
// kernels, so the same bits.
#include <cstdint>

#include "pyramid/down/engine_integer.h"
#include "pyramid/down/lanes_avx2.h"
#include "pyramid/down/tier_integer.h"

namespace kbr::avx2 {

const PyramidDown8uKernels pyramidDown8uKernels = PyramidDownIntegerTier<PyramidDownWide, uint8_t>::kSet;
const PyramidDown16uKernels pyramidDown16uKernels = PyramidDownIntegerTier<PyramidDownWide, uint16_t>::kSet;

}  // namespace kbr::avx2
