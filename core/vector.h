// One-dimensional vector primitives shared by the image families: minimum and
// maximum, sorting, the threshold other areas call, and scaling by a
// constant. The other threshold kernels of the family are in
// vector_kernels.h.
//
// Wrappers that check their arguments return a StatusCode; the kernels check
// nothing and rely on their callers for valid pointers and positive lengths.
// Complex vectors are interleaved pairs (re, im, re, im, ...): a length counts
// pairs and the pointer addresses the first real part.
#pragma once

#include <cstdint>

#include "kbrcv/types.h"

namespace kbr {

// ---------------------------------------------------------------------------
// Element-wise minimum and maximum
// ---------------------------------------------------------------------------
// dst[i] = larger (smaller) of src1[i] and src2[i]. The float forms take
// src1[i] only when the comparison holds, so NaNs and equal zeros yield
// src2[i]. Any overlap of dst with a source gives the result of an ascending
// element-by-element loop.
StatusCode maxElementwise_8u(const uint8_t* pSrc1, const uint8_t* pSrc2, uint8_t* pDst, uint32_t len);
StatusCode maxElementwise_16u(const uint16_t* pSrc1, const uint16_t* pSrc2, uint16_t* pDst, uint32_t len);
StatusCode maxElementwise_32f(const float* pSrc1, const float* pSrc2, float* pDst, uint32_t len);
StatusCode maxElementwise_64f(const double* pSrc1, const double* pSrc2, double* pDst, uint32_t len);
StatusCode minElementwise_8u(const uint8_t* pSrc1, const uint8_t* pSrc2, uint8_t* pDst, uint32_t len);
StatusCode minElementwise_16u(const uint16_t* pSrc1, const uint16_t* pSrc2, uint16_t* pDst, uint32_t len);
StatusCode minElementwise_32f(const float* pSrc1, const float* pSrc2, float* pDst, uint32_t len);
StatusCode minElementwise_64f(const double* pSrc1, const double* pSrc2, double* pDst, uint32_t len);

// ---------------------------------------------------------------------------
// Vector maximum and index search
// ---------------------------------------------------------------------------
StatusCode max_32f(const float* pSrc, int32_t len, float* pMax);
void maxKernel_32f(const float* pSrc, int64_t len, float* pMax);  // len >= 1

// Block kernels of the maximum-with-index search. pSrc is 16-byte aligned and
// len a multiple of 8 (at least 8). The value written is always bit for bit
// one of the elements, also when the caller runs with denormals-are-zero.
void maxChunk_32f(const float* pSrc, uint32_t len, float* pMax);
void minChunk_32f(const float* pSrc, uint32_t len, float* pMin);
// Smallest i < len whose bit pattern equals that of *pValue; -1 when none.
// Reads nothing beyond the len elements.
int32_t indexOf_32f(const float* pSrc, uint32_t len, const float* pValue);

// 16-bit block kernels: pSrc 16-byte aligned, len a multiple of 16 (>= 16).
int32_t maxChunk_16s(const int16_t* pSrc, uint32_t len);
int32_t minChunk_16s(const int16_t* pSrc, uint32_t len);
// Smallest i < len with pSrc[i] == value; -1 when none.
int32_t indexOf_16s(const int16_t* pSrc, uint32_t len, int16_t value);

// Extremes of doubles with the smallest index holding the result's pattern.
void maxIndx_64f(const double* pSrc, uint32_t len, double* pMax, int32_t* pIndex);
void minIndx_64f(const double* pSrc, uint32_t len, double* pMin, int32_t* pIndex);
void maxKernel_64f(const double* pSrc, int64_t len, double* pMax);    // len >= 1
void maxKernel_16s(const int16_t* pSrc, int64_t len, int16_t* pMax);  // len >= 1

// ---------------------------------------------------------------------------
// Sorting
// ---------------------------------------------------------------------------
// Ascending in-place sort of doubles (-0.0 and +0.0 equal). Terminates on any
// input; NaNs end up before (negative sign) or after (positive sign) the
// numbers.
StatusCode sortAscending_64f_I(double* pSrcDst, int32_t len);

// ---------------------------------------------------------------------------
// Thresholds
// ---------------------------------------------------------------------------
// cmpOp CompareOpLess raises elements below the threshold to it,
// CompareOpGreater lowers elements above it; NaN elements become the threshold.
StatusCode threshold_32f(const float* pSrc, float* pDst, int32_t len, float threshold, int32_t cmpOp);

// ---------------------------------------------------------------------------
// Scaling by a constant
// ---------------------------------------------------------------------------
// Division multiplies by the single-precision reciprocal of the divisor.
StatusCode divByConst_32f_I(float value, float* pSrcDst, int32_t len);
StatusCode divByConst_32f(const float* pSrc, float value, float* pDst, int32_t len);
// Factor 1 copies, factor 0 (either sign) writes +0.0 without reading pSrc.
StatusCode mulByConstChecked_32f(const float* pSrc, float value, float* pDst, int32_t len);
// dst[i] = src[i] * value; pSrc may equal pDst; len >= 0.
void mulByConst_32f(const float* pSrc, float value, float* pDst, int32_t len);

}  // namespace kbr
