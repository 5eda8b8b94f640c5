// The AVX2 twins of the 32f subtraction row kernel and the 32f one-channel
// clamp of arith_kernels.h: the same results, 32 bytes a step. Chosen at the
// entry of the SSE3 kernels when useAvx2() holds.
#pragma once

#include <cstdint>

#include "image/arith.h"

namespace kbr::avx2 {

void subRow_32f(const float* pSrc1Row, const float* pSrc2Row, float* pDstRow, int32_t n);

void thresholdClampKernel_32f_C1R(const float* pSrc, int srcStep, float* pDst, int dstStep, int width, int height,
                                  const float* pThreshold, ThresholdForm form);

}  // namespace kbr::avx2
