// The AVX2 instance of the FAST engine: thirty-two centres a register, the
// tier's 16-byte form for the rest of a run. Every step is a byte-wise
// operation of the SSE3 kernels, so each pixel gets the same bytes on either
// tier; a run's last pixels go sixteen at a time, the very last sixteen as
// one register ending at the run's end, so that nothing is read beyond what
// the SSE3 kernels read.
#include "feature/fast_kernels_avx2.h"

#include <immintrin.h>

#include <cstdint>

#include "core/lanes256_avx2.h"
#include "feature/fast_engine.h"

namespace kbr::avx2 {
namespace {

struct FastLanes256 : Lanes256 {
    using Half = FastLanes128<Avx2Tier>;
    static constexpr int kPixels = 32;
    static constexpr uint32_t kAll = 0xFFFFFFFFu;
    KBR_LANE int popcount(uint32_t m) { return __builtin_popcount(m); }
    KBR_LANE uint32_t bits(I v) { return uint32_t(movemask8(v)); }
};

}  // namespace

const FastKernelSet fastKernels = FastEngine<FastLanes256>::kSet;

}  // namespace kbr::avx2
