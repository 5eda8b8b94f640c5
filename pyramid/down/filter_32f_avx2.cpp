// The AVX2 twins of the float pyramid-down kernels: the templates of
// engine_32f.h on eight float lanes (what is left of a span on four, then
// one), every element made by the operations of the SSE3 kernels, so the
// same bits.
#include "pyramid/down/engine_32f.h"
#include "pyramid/down/lanes_32f_avx2.h"
#include "pyramid/down/tier_32f.h"

namespace kbr::avx2 {

const PyramidDown32fKernels pyramidDown32fKernels = PyramidDown32fTier<pyrdown32f::Floats<PyramidDownFloats>>::kSet;

}  // namespace kbr::avx2
