// Image arithmetic, conversion and threshold primitives.
//
// What other areas call. Region functions follow the conventions of the
// exported functions (pointer to the first ROI pixel, row step in bytes,
// ImageSize by value, a StatusCode result) but are internal: morphology,
// optical flow, flood fill, inpainting and the statistics call them. The
// conversion row kernels check nothing and return nothing. The family's own
// row and region kernels are in arith_kernels.h.
//
// In every subtraction the image named second is the minuend:
// dst = src2 - src1.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "core/align.h"
#include "core/element.h"
#include "core/rows.h"
#include "core/saturate.h"
#include "kbrcv/types.h"

namespace kbr {

// Form flag of the clamp and replacement kernels: ThresholdLess raises what
// lies below the threshold (or replaces it); any other value is the greater
// form, for which callers pass ThresholdGreater.
using ThresholdForm = int32_t;
constexpr ThresholdForm ThresholdLess = 0;
constexpr ThresholdForm ThresholdGreater = 1;

// ---------------------------------------------------------------------------
// Subtraction with a scale factor (8u, 16s, 16u) and plain 32f subtraction
// ---------------------------------------------------------------------------

StatusCode sub_8u_C1RSfs(const uint8_t* pSrc1, int32_t src1Step, const uint8_t* pSrc2, int32_t src2Step, uint8_t* pDst,
                         int32_t dstStep, ImageSize roiSize, int32_t scaleFactor);
StatusCode sub_16s_C1RSfs(const int16_t* pSrc1, int32_t src1Step, const int16_t* pSrc2, int32_t src2Step, int16_t* pDst,
                          int32_t dstStep, ImageSize roiSize, int32_t scaleFactor);
StatusCode sub_16u_C1RSfs(const uint16_t* pSrc1, int32_t src1Step, const uint16_t* pSrc2, int32_t src2Step,
                          uint16_t* pDst, int32_t dstStep, ImageSize roiSize, int32_t scaleFactor);
StatusCode sub_32f_C1R(const float* pSrc1, int32_t src1Step, const float* pSrc2, int32_t src2Step, float* pDst,
                       int32_t dstStep, ImageSize roiSize);
// These two test the width before the pointers.
StatusCode sub_32f_C3R(const float* pSrc1, int32_t src1Step, const float* pSrc2, int32_t src2Step, float* pDst,
                       int32_t dstStep, ImageSize roiSize);
StatusCode sub_32f_C4R(const float* pSrc1, int32_t src1Step, const float* pSrc2, int32_t src2Step, float* pDst,
                       int32_t dstStep, ImageSize roiSize);

// ---------------------------------------------------------------------------
// Subtraction with 64-bit sizes, and the one-dimensional subtractions
// ---------------------------------------------------------------------------

StatusCode sub_16s_C1RSfs_L(const int16_t* pSrc1, int64_t src1Step, const int16_t* pSrc2, int64_t src2Step,
                            int16_t* pDst, int64_t dstStep, ImageSizeL roiSize, int32_t scaleFactor);
StatusCode sub_16u_C1RSfs_L(const uint16_t* pSrc1, int64_t src1Step, const uint16_t* pSrc2, int64_t src2Step,
                            uint16_t* pDst, int64_t dstStep, ImageSizeL roiSize, int32_t scaleFactor);
StatusCode sub_32f_C1R_L(const float* pSrc1, int64_t src1Step, const float* pSrc2, int64_t src2Step, float* pDst,
                         int64_t dstStep, ImageSizeL roiSize);
StatusCode sub_32f_C3R_L(const float* pSrc1, int64_t src1Step, const float* pSrc2, int64_t src2Step, float* pDst,
                         int64_t dstStep, ImageSizeL roiSize);
StatusCode sub_32f_C4R_L(const float* pSrc1, int64_t src1Step, const float* pSrc2, int64_t src2Step, float* pDst,
                         int64_t dstStep, ImageSizeL roiSize);

StatusCode sub_16s_Sfs(const int16_t* pSrc1, const int16_t* pSrc2, int16_t* pDst, int32_t len, int32_t scaleFactor);
StatusCode sub_16u_Sfs(const uint16_t* pSrc1, const uint16_t* pSrc2, uint16_t* pDst, int32_t len, int32_t scaleFactor);
StatusCode sub_32f(const float* pSrc1, const float* pSrc2, float* pDst, int32_t len);

// ---------------------------------------------------------------------------
// Conversion to float, and the conversion row kernels
// ---------------------------------------------------------------------------

StatusCode convert_8u32f_C1R(const uint8_t* pSrc, int32_t srcStep, float* pDst, int32_t dstStep, ImageSize roiSize);
// Tests the width before the pointers.
StatusCode convert_8u32f_C3R(const uint8_t* pSrc, int32_t srcStep, float* pDst, int32_t dstStep, ImageSize roiSize);
StatusCode convert_16u32f_C1R(const uint16_t* pSrc, int32_t srcStep, float* pDst, int32_t dstStep, ImageSize roiSize);

// Widening one-channel kernels: a non-zero stream flag writes the vector body
// with non-temporal stores and ends with a store fence.
void convertRow_8u32f_C1(const uint8_t* pSrc, float* pDst, uint32_t n, uint32_t stream);
void convertRow_8s32f_C1(const int8_t* pSrc, float* pDst, uint32_t n, uint32_t stream);
void convertRow_16u32f_C1(const uint16_t* pSrc, float* pDst, uint32_t n, uint32_t stream);
void convertRow_16s32f_C1(const int16_t* pSrc, float* pDst, uint32_t n, uint32_t stream);
void convertRow_8u32s_C1(const uint8_t* pSrc, int32_t* pDst, uint32_t n, uint32_t stream);
void convertRow_8s32s_C1(const int8_t* pSrc, int32_t* pDst, uint32_t n, uint32_t stream);
void convertRow_8u16u_C1(const uint8_t* pSrc, uint16_t* pDst, uint32_t n, uint32_t stream);

// Narrowing one-channel kernels. Float sources are clamped to the destination
// range (NaN gives the upper bound) and rounded in the current MXCSR mode.
void convertRow_32f8u_C1(const float* pSrc, uint8_t* pDst, uint32_t n);
void convertRow_32f8s_C1(const float* pSrc, int8_t* pDst, uint32_t n);
void convertRow_32f16u_C1(const float* pSrc, uint16_t* pDst, uint32_t n);
void convertRow_32f16s_C1(const float* pSrc, int16_t* pDst, uint32_t n);
void convertRow_32s8u_C1(const int32_t* pSrc, uint8_t* pDst, uint32_t n);
void convertRow_32s8s_C1(const int32_t* pSrc, int8_t* pDst, uint32_t n);
void convertRow_16s8u_C1(const int16_t* pSrc, uint8_t* pDst, uint32_t n);

// Four-channel kernels: n counts elements (4 x pixels); element 3 of every
// destination pixel keeps its value.
void convertFirst3Row_8u32f_C4(const uint8_t* pSrc, float* pDst, uint32_t n);
void convertFirst3Row_8s32f_C4(const int8_t* pSrc, float* pDst, uint32_t n);
void convertFirst3Row_16u32f_C4(const uint16_t* pSrc, float* pDst, uint32_t n);
void convertFirst3Row_16s32f_C4(const int16_t* pSrc, float* pDst, uint32_t n);
void convertFirst3Row_8u32s_C4(const uint8_t* pSrc, int32_t* pDst, uint32_t n);
void convertFirst3Row_8s32s_C4(const int8_t* pSrc, int32_t* pDst, uint32_t n);
void convertFirst3Row_32f8u_C4(const float* pSrc, uint8_t* pDst, uint32_t n);
void convertFirst3Row_32f8s_C4(const float* pSrc, int8_t* pDst, uint32_t n);
void convertFirst3Row_32f16u_C4(const float* pSrc, uint16_t* pDst, uint32_t n);
void convertFirst3Row_32f16s_C4(const float* pSrc, int16_t* pDst, uint32_t n);
void convertFirst3Row_32s8u_C4(const int32_t* pSrc, uint8_t* pDst, uint32_t n);
void convertFirst3Row_32s8s_C4(const int32_t* pSrc, int8_t* pDst, uint32_t n);

// ---------------------------------------------------------------------------
// Multiplication by a constant
// ---------------------------------------------------------------------------

StatusCode mulByConst_32f_C1R(const float* pSrc, int32_t srcStep, float value, float* pDst, int32_t dstStep,
                              ImageSize roiSize);
StatusCode mulByConst_16s_C1RSfs(const int16_t* pSrc, int32_t srcStep, int16_t value, int16_t* pDst, int32_t dstStep,
                                 ImageSize roiSize, int32_t scaleFactor);

// ---------------------------------------------------------------------------
// Thresholds against a constant and to a value
// ---------------------------------------------------------------------------

StatusCode threshold_32f_C1R(const float* pSrc, int32_t srcStep, float* pDst, int32_t dstStep, ImageSize roiSize,
                             float threshold, CompareOp op);
StatusCode thresholdBelow_32f_C1R(const float* pSrc, int32_t srcStep, float* pDst, int32_t dstStep, ImageSize roiSize,
                                  float threshold);
StatusCode thresholdBelow_16s_C1R(const int16_t* pSrc, int32_t srcStep, int16_t* pDst, int32_t dstStep,
                                  ImageSize roiSize, int16_t threshold);
StatusCode thresholdBelow_32f(const float* pSrc, float* pDst, int32_t len, float threshold);

StatusCode thresholdAboveToValue_8u_C1R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep,
                                        ImageSize roiSize, uint8_t threshold, uint8_t value);
StatusCode thresholdAboveToValue_16u_C1R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep,
                                         ImageSize roiSize, uint16_t threshold, uint16_t value);

}  // namespace kbr
