// One-dimensional numeric primitives: arc tangent, masked set and copy,
// channel scatter and gather, element type conversions, square roots and
// magnitudes.
//
// The checked entry functions return a StatusCode; the kernels validate
// nothing and rely on their callers for valid pointers and a positive count.
#pragma once

#include <cstdint>

#include "core/platform.h"
#include "kbrcv/types.h"

namespace kbr {

// ---------------------------------------------------------------------------
// Arc tangent: atan2(y, x) in radians, element by element. y comes first.
// ---------------------------------------------------------------------------

using Atan2Variant = StatusCode (*)(const float* pY, const float* pX, float* pDst, int32_t len);

// Runs the variant that the first entry of atan2VariantTable designates.
StatusCode atan2_32f(const float* pY, const float* pX, float* pDst, int32_t len);
StatusCode atan2Standard_32f(const float* pY, const float* pX, float* pDst, int32_t len);
StatusCode atan2Accurate_32f(const float* pY, const float* pX, float* pDst, int32_t len);
StatusCode atan2Fast_32f(const float* pY, const float* pX, float* pDst, int32_t len);

// Standard, accurate, fast; the first entry is the variant atan2_32f runs.
extern const Atan2Variant atan2VariantTable[3];

// Double-precision arc tangent of one element; the variants send it the
// lanes with extreme or special inputs. Always returns 0.
int32_t atan2Scalar_32f(const float* y, const float* x, float* result);

// Called with a non-zero code of atan2Scalar_32f; does nothing.
void atan2ErrorHook(int32_t code, int32_t index, const float* pY, const float* pX, float* pDst, float* pDst2,
                    int32_t* pZero);

// (head, tail) pairs whose sum is atan(H_k), H_k the midpoint of half-binade k.
constexpr int kAtanMidpointCount = 114;
extern const double atanMidpointTable[kAtanMidpointCount][2];

// ---------------------------------------------------------------------------
// Channel scatter and gather between a one-channel and a four-channel 8u row.
// The four-channel pointer addresses the chosen channel's byte of the first
// pixel; the other three channels are neither read nor written.
// ---------------------------------------------------------------------------

void copyToChannel_8u_C1C4(const uint8_t* pSrc, uint8_t* pDst, int32_t len);
void copyFromChannel_8u_C4C1(const uint8_t* pSrc, uint8_t* pDst, int32_t len);

// ---------------------------------------------------------------------------
// Masked set and copy: element i is written where pMask[i] != 0. The set
// kernels read a value pattern from pValue (see masked.cpp for its size).
// ---------------------------------------------------------------------------

void setMaskedRow_8u_C1(const void* pValue, void* pDst, uint32_t len, const uint8_t* pMask);
void setMaskedRow_16u_C1(const void* pValue, void* pDst, uint32_t len, const uint8_t* pMask);
void setMaskedRow_8u_C3(const void* pValue, void* pDst, uint32_t len, const uint8_t* pMask);
void setMaskedRow_32s_C1(const void* pValue, void* pDst, uint32_t len, const uint8_t* pMask);
void setMaskedRow_16u_C3(const void* pValue, void* pDst, uint32_t len, const uint8_t* pMask);
void setMaskedRow_32s_C3(const void* pValue, void* pDst, uint32_t len, const uint8_t* pMask);

void copyMaskedRow_8u_C1(const void* pSrc, void* pDst, uint32_t len, const uint8_t* pMask);
void copyMaskedRow_16u_C1(const void* pSrc, void* pDst, uint32_t len, const uint8_t* pMask);
void copyMaskedRow_8u_C3(const void* pSrc, void* pDst, uint32_t len, const uint8_t* pMask);
void copyMaskedRow_32s_C1(const void* pSrc, void* pDst, uint32_t len, const uint8_t* pMask);
void copyMaskedRow_16u_C3(const void* pSrc, void* pDst, uint32_t len, const uint8_t* pMask);
void copyMaskedRow_32s_C3(const void* pSrc, void* pDst, uint32_t len, const uint8_t* pMask);

// ---------------------------------------------------------------------------
// Conversions. rule: RoundTowardZero 0, RoundToNearestEven 1, anything else
// rounds half away from zero. The value converted is the element times
// 2^-scaleFactor.
// ---------------------------------------------------------------------------

StatusCode convert_32f16u_Sfs(const float* pSrc, uint16_t* pDst, int32_t len, int32_t rule, int32_t scaleFactor);
StatusCode convert_32f8u_Sfs(const float* pSrc, uint8_t* pDst, int32_t len, int32_t rule, int32_t scaleFactor);

// rule 0 truncates, rule 1 rounds to nearest even.
void convertKernel_32f16u_Sfs(const float* pSrc, uint16_t* pDst, int32_t len, int32_t rule, int32_t scaleFactor);
void convertKernel_32f8u_Sfs(const float* pSrc, uint8_t* pDst, int32_t len, int32_t rule, int32_t scaleFactor);
void convertKernel_32f8s_Sfs(const float* pSrc, int8_t* pDst, int32_t len, int32_t rule, int32_t scaleFactor);
void convertKernel_32f16s_Sfs(const float* pSrc, int16_t* pDst, int32_t len, int32_t rule, int32_t scaleFactor);
void convertKernel_32f32s_Sfs(const float* pSrc, int32_t* pDst, int32_t len, int32_t rule, int32_t scaleFactor);
void convertKernel_64f32s_Sfs(const double* pSrc, int32_t* pDst, int32_t len, int32_t rule, int32_t scaleFactor);

// Half away from zero. All but the 32s one expect the caller to have set the
// toward-zero rounding mode.
void convertHalfAwayKernel_32f16u_Sfs(const float* pSrc, uint16_t* pDst, int32_t len, int32_t scaleFactor);
void convertHalfAwayKernel_32f8u_Sfs(const float* pSrc, uint8_t* pDst, int32_t len, int32_t scaleFactor);
void convertHalfAwayKernel_32f8s_Sfs(const float* pSrc, int8_t* pDst, int32_t len, int32_t scaleFactor);
void convertHalfAwayKernel_32f16s_Sfs(const float* pSrc, int16_t* pDst, int32_t len, int32_t scaleFactor);
void convertHalfAwayKernel_32f32s_Sfs(const float* pSrc, int32_t* pDst, int32_t len, int32_t scaleFactor);
void convertHalfAwayKernel_64f32s_Sfs(const double* pSrc, int32_t* pDst, int32_t len, int32_t scaleFactor);

// Integers to floats.
void convertKernel_8s32f(const int8_t* pSrc, float* pDst, int32_t len);
void convertKernel_8u32f(const uint8_t* pSrc, float* pDst, int32_t len);
void convertKernel_16s32f(const int16_t* pSrc, float* pDst, int32_t len);
void convertKernel_16u32f(const uint16_t* pSrc, float* pDst, int32_t len);
void convertKernel_32s64f(const int32_t* pSrc, double* pDst, int32_t len);
void convertKernel_32s32f(const int32_t* pSrc, float* pDst, int32_t len);

// Half precision (binary16 held in 16-bit words).
void convertKernel_16s16f(const int16_t* pSrc, uint16_t* pDst, int32_t len, int32_t rule);
void convertKernel_16f32f(const uint16_t* pSrc, float* pDst, int32_t len);
void convertKernel_32f16f(const float* pSrc, uint16_t* pDst, int32_t len, int32_t rule);
void convertKernel_16f16s_Sfs(const uint16_t* pSrc, int16_t* pDst, int32_t len, int32_t rule, int32_t scaleFactor);

// 64s to 32s, shifted right by scaleFactor (1 to 32) with rounding half away
// from zero.
void convertKernel_64s32s_Sfs(const int64_t* pSrc, int32_t* pDst, int32_t len, int32_t scaleFactor);

// 2^-sf as a float: exact while representable, 0 from sf 150 up, +infinity
// from sf -128 down.
float scaleFactorToFloat(int32_t sf);

// ---------------------------------------------------------------------------
// Square roots. The flag-returning kernels return non-zero when an element
// was below zero.
// ---------------------------------------------------------------------------

StatusCode sqrt_32f_I(float* pSrcDst, int32_t len);
StatusCode sqrt_32f(const float* pSrc, float* pDst, int32_t len);
int32_t sqrtKernel_32f_I(float* pSrcDst, int32_t len);
int32_t sqrtKernel_32f(const float* pSrc, float* pDst, int32_t len);

int32_t sqrtKernel_64f(const double* pSrc, double* pDst, int32_t len);
void sqrtKernel_32fc(const float* pSrc, float* pDst, int32_t len);    // len complex values
void sqrtKernel_64fc(const double* pSrc, double* pDst, int32_t len);  // len complex values
int32_t sqrtKernel_16s_Sfs(const int16_t* pSrc, int16_t* pDst, int32_t len, int32_t scaleFactor);
void sqrtKernel_16u_Sfs(const uint16_t* pSrc, uint16_t* pDst, int32_t len, int32_t scaleFactor);
int32_t sqrtKernel_32s16s_Sfs(const int32_t* pSrc, int16_t* pDst, int32_t len, int32_t scaleFactor);
void sqrtKernel_16sc(const int16_t* pSrc, int16_t* pDst, int32_t len);
void sqrtKernel_16sc_Sfs(const int16_t* pSrc, int16_t* pDst, int32_t len, int32_t scaleFactor);
void sqrtKernelDivide_16sc_Sfs(const int16_t* pSrc, int16_t* pDst, int32_t len, int32_t scaleFactor);
void tableLookup_8u(const uint8_t* pSrc, uint8_t* pDst, int32_t len, const uint8_t* table);

// ---------------------------------------------------------------------------
// Magnitudes sqrt(a^2 + b^2). The destination may be either source array.
// ---------------------------------------------------------------------------

StatusCode magnitude_32f(const float* srcRe, const float* srcIm, float* dst, int32_t len);
StatusCode magnitude_16s_Sfs(const int16_t* srcRe, const int16_t* srcIm, int16_t* dst, int32_t len,
                             int32_t scaleFactor);
void magnitudeKernel_32f(const float* srcRe, const float* srcIm, float* dst, int32_t len);
void magnitudeCore_16s_Sfs(const int16_t* srcRe, const int16_t* srcIm, int16_t* dst, int32_t len,
                           int32_t scaleFactor);
// scaleFactor -14 to 15.
void magnitudeKernel_16s_Sfs(const int16_t* srcRe, const int16_t* srcIm, int16_t* dst, int32_t len,
                             int32_t scaleFactor);
void magnitudeKernel_64f(const double* srcRe, const double* srcIm, double* dst, int32_t len);

// Interleaved pairs a, b, a, b, ... (2 * len elements in, len results out).
void magnitudeInterleaved_32f(const float* src, float* dst, int32_t len);
void magnitudeInterleaved_16s32f(const int16_t* src, float* dst, int32_t len);
// scaleFactor -14 to 15.
void magnitudeInterleaved_16s_Sfs(const int16_t* src, int16_t* dst, int32_t len, int32_t scaleFactor);
// scaleFactor -1023 to 1022.
void magnitudeInterleaved_32s_Sfs(const int32_t* src, int32_t* dst, int32_t len, int32_t scaleFactor);

namespace detail {

// min(maxValue, N(sqrt(s) * 2^-sf)) with N rounding to nearest, ties to even;
// exact for every s up to 2^33 and every sf. Shared by the integer square
// root and magnitude members.
uint32_t roundedScaledSqrt(uint64_t s, int32_t sf, uint32_t maxValue);
}  // namespace detail

}  // namespace kbr
