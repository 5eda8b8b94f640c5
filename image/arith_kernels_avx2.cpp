// The AVX2 twins of the kernels of arith_engine.h: the same loops on 32-byte
// registers, a last 16-byte register, then single elements, with the same
// bits (arith_engine.h says why).
#include <immintrin.h>

#include "core/lanes256_avx2.h"
#include "image/arith_engine.h"
#include "image/arith_kernels.h"

namespace kbr::avx2 {
namespace {

struct ArithLanes256 : Lanes256 {
    using Narrow = arith_detail::ArithLanes128<Avx2Tier>;
    KBR_LANE F select(F mask, F a, F b) { return blendF(mask, a, b); }
};

}  // namespace

const ArithKernelSet arithKernelSet = arith_detail::ArithTier<ArithLanes256>::kSet;

}  // namespace kbr::avx2
