// Region copy and fill.
//
// A region is (pointer to its first pixel, row step in bytes, ImageSize).
// Checks, first failure deciding: a null source, then a null destination
// (StatusNullPointer); width <= 0, then height <= 0 (StatusBadSize). Steps
// and overlap are not checked; row i starts at the pointer plus i x step, so
// zero and negative steps are accepted. Nothing is written on failure.
//
// The 16-bit functions move 16-bit elements as bits (16s and 16u alike), the
// 32f functions move 32-bit patterns (NaN payloads and signed zeros survive).
#pragma once

#include <cstdint>

#include "kbrcv/types.h"

namespace kbr {

StatusCode set_8u_C1R(uint8_t value, uint8_t* pDst, int32_t dstStep, ImageSize roi);
StatusCode set_16s_C1R(int16_t value, int16_t* pDst, int32_t dstStep, ImageSize roi);

StatusCode copy_8u_C1R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, ImageSize roi);
StatusCode copy_8u_C3R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, ImageSize roi);
StatusCode copy_8u_C4R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, ImageSize roi);

StatusCode copy_16s_C1R(const int16_t* pSrc, int32_t srcStep, int16_t* pDst, int32_t dstStep, ImageSize roi);
StatusCode copy_16u_C1R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep, ImageSize roi);
StatusCode copy_16s_C3R(const int16_t* pSrc, int32_t srcStep, int16_t* pDst, int32_t dstStep, ImageSize roi);
StatusCode copy_16s_C4R(const int16_t* pSrc, int32_t srcStep, int16_t* pDst, int32_t dstStep, ImageSize roi);

StatusCode copy_32f_C1R(const float* pSrc, int32_t srcStep, float* pDst, int32_t dstStep, ImageSize roi);
StatusCode copy_32f_C3R(const float* pSrc, int32_t srcStep, float* pDst, int32_t dstStep, ImageSize roi);
StatusCode copy_32f_C4R(const float* pSrc, int32_t srcStep, float* pDst, int32_t dstStep, ImageSize roi);

// Copy channels 1 to 3 of four-channel pixels; channel 4 of the destination
// keeps its value.
StatusCode copyFirst3_8u_C4R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, ImageSize roi);
StatusCode copyFirst3_16s_C4R(const int16_t* pSrc, int32_t srcStep, int16_t* pDst, int32_t dstStep, ImageSize roi);
StatusCode copyFirst3_32f_C4R(const float* pSrc, int32_t srcStep, float* pDst, int32_t dstStep, ImageSize roi);

}  // namespace kbr
