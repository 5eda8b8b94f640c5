// The AVX2 twins of the extremum kernels of extremum_kernels.h: the same
// functions with the same results, 32 bytes a step. Chosen at the dispatch
// points of the SSE3 kernels when useAvx2() holds.
#pragma once

#include <cstdint>

#include "kbrcv.h"
#include "morphology/extremum_kernels.h"

namespace kbr::avx2 {

void morphRowMax_8u(const uint8_t* src, uint8_t* dst, int64_t count, int64_t taps, int64_t channels);
void morphRowMin_8u(const uint8_t* src, uint8_t* dst, int64_t count, int64_t taps, int64_t channels);
void morphRowMax_16s(const int16_t* src, int16_t* dst, int64_t count, int64_t taps, int64_t channels);
void morphRowMin_16s(const int16_t* src, int16_t* dst, int64_t count, int64_t taps, int64_t channels);
void morphRowMax_16u(const uint16_t* src, uint16_t* dst, int64_t count, int64_t taps, int64_t channels);
void morphRowMin_16u(const uint16_t* src, uint16_t* dst, int64_t count, int64_t taps, int64_t channels);
void morphRowMax_32f(const float* src, float* dst, int64_t count, int64_t taps, int64_t channels);
void morphRowMin_32f(const float* src, float* dst, int64_t count, int64_t taps, int64_t channels);

void morphColumnMax_8u(const uint8_t* ring, int64_t slotStride, uint8_t* dst, int64_t count, int64_t slots);
void morphColumnMin_8u(const uint8_t* ring, int64_t slotStride, uint8_t* dst, int64_t count, int64_t slots);
void morphColumnMax_16s(const int16_t* ring, int64_t slotStride, int16_t* dst, int64_t count, int64_t slots);
void morphColumnMin_16s(const int16_t* ring, int64_t slotStride, int16_t* dst, int64_t count, int64_t slots);
void morphColumnMax_16u(const uint16_t* ring, int64_t slotStride, uint16_t* dst, int64_t count, int64_t slots);
void morphColumnMin_16u(const uint16_t* ring, int64_t slotStride, uint16_t* dst, int64_t count, int64_t slots);
void morphColumnMax_32f(const float* ring, int64_t slotStride, float* dst, int64_t count, int64_t slots);
void morphColumnMin_32f(const float* ring, int64_t slotStride, float* dst, int64_t count, int64_t slots);

void morphMaskedMax_32f(const float* src, int64_t srcStep, float* dst, int64_t dstStep, int64_t count, int64_t rows,
                        int64_t maskWidth, int64_t maskHeight, const uint8_t* mask, int32_t channels);
void morphMaskedMin_32f(const float* src, int64_t srcStep, float* dst, int64_t dstStep, int64_t count, int64_t rows,
                        int64_t maskWidth, int64_t maskHeight, const uint8_t* mask, int32_t channels);

// The engine kernels, in the layout of kbr::morphBorderKernelTable.
extern const MorphKernel morphBorderKernelTable[32];

}  // namespace kbr::avx2
