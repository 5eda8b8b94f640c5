// The kernel sets of the accumulation exports: one kernel per form, in the
// order of the forms of accumulate_engine.h, for each instruction tier. The
// SSE3 set lives in accumulate.cpp, its AVX2 twin in accumulate_avx2.cpp;
// accumulate.cpp picks one of them at its one dispatch point.
#pragma once

#include <cstdint>

namespace kbr {

// Rows [0, height) of the region: sources at pSrc1 and pSrc2 (pSrc2 unread by
// one-source forms), the mask at pMask (masked forms only), the accumulator
// or destination at pAcc. stream asks for non-temporal stores on the rows
// whose starts allow them; the kernel fences when it streamed.
using AccumulateKernel = void (*)(const void* pSrc1, int64_t step1, const void* pSrc2, int64_t step2,
                                  const uint8_t* pMask, int64_t maskStep, float* pAcc, int64_t accStep,
                                  int64_t width, int64_t height, float alpha, bool stream);

inline constexpr int kAccumulateForms = 24;

struct AccumulateKernelSet {
    AccumulateKernel form[kAccumulateForms];
};

namespace avx2 {
extern const AccumulateKernelSet accumulateKernels;
}  // namespace avx2

}  // namespace kbr
