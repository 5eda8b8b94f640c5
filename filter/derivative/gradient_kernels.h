// Row kernels, drivers and block builders of the gradient-vector filters
// (private to the derivative family and its tests).
#pragma once

#include <cstdint>

#include "filter/derivative/derivative.h"
#include "kbrcv/types.h"

namespace kbr {

// Which outputs a call writes (bit set: the output's pointer is not null).
enum GradientOutputMask : int32_t {
    GradientOutputDx = 1,
    GradientOutputDy = 2,
    GradientOutputMagnitude = 4,
    GradientOutputAngle = 8,
};

// A row kernel computes, row by row over `size` outputs, dx and dy with its
// operator, then the magnitude and the angle from them. Steps are in
// elements. The source points at the pixel of the first output and r rows
// and columns around the outputs are read. A dx (dy) that is not wanted goes
// to the dx (dy) scratch row at the start of the buffer (size.width
// elements each, the dy row right after the dx row), and its step is 0.
// The derivative element D is int16_t (8u source) or float.
template <class S, class D>
using GradientRowKernel = void (*)(int32_t outputs, const S* src, int64_t srcStep, D* dx, int64_t dxStep, D* dy,
                                   int64_t dyStep, D* mag, int64_t magStep, float* angle, int64_t angleStep,
                                   ImageSize size, int32_t mask, int32_t norm, uint8_t* buffer);

// 8u source, exact 16-bit results. Sobel: 3x3 for MaskCode3x3, 5x5 for any
// other code; Scharr: 3x3 always.
void gradientRowsSobel_8u16s_C1R(int32_t outputs, const uint8_t* src, int64_t srcStep, int16_t* dx, int64_t dxStep,
                                 int16_t* dy, int64_t dyStep, int16_t* mag, int64_t magStep, float* angle,
                                 int64_t angleStep, ImageSize size, int32_t mask, int32_t norm, uint8_t* buffer);
void gradientRowsScharr_8u16s_C1R(int32_t outputs, const uint8_t* src, int64_t srcStep, int16_t* dx, int64_t dxStep,
                                  int16_t* dy, int64_t dyStep, int16_t* mag, int64_t magStep, float* angle,
                                  int64_t angleStep, ImageSize size, int32_t mask, int32_t norm, uint8_t* buffer);

// Float source, single precision in a fixed order: column sums and
// differences first, then the horizontal combination. The Sobel kernel forms
// the first two column sums of each row (columns -1 and 0 of the call, 3x3)
// as (c * 2 + d) + u instead of (c * 2 + u) + d, and the first two column
// differences (columns -2 and -1, 5x5) as ((r+1 - r-1) * 2 + r+2) - r-2
// instead of ((r+1 - r-1) * 2 - r-2) + r+2.
void gradientRowsSobel_32f_C1R(int32_t outputs, const float* src, int64_t srcStep, float* dx, int64_t dxStep,
                               float* dy, int64_t dyStep, float* mag, int64_t magStep, float* angle,
                               int64_t angleStep, ImageSize size, int32_t mask, int32_t norm, uint8_t* buffer);
void gradientRowsScharr_32f_C1R(int32_t outputs, const float* src, int64_t srcStep, float* dx, int64_t dxStep,
                                float* dy, int64_t dyStep, float* mag, int64_t magStep, float* angle,
                                int64_t angleStep, ImageSize size, int32_t mask, int32_t norm, uint8_t* buffer);

// |dx[i]| + |dy[i]| for i < n (nothing for n < 1). 16s: the 32-bit sum's
// low 16 bits; 32f: one rounding.
void magnitudeL1_16s(const int16_t* dx, const int16_t* dy, int16_t* magnitude, int32_t n);
void magnitudeL1_32f(const float* dx, const float* dy, float* magnitude, int32_t n);

// atan2(dy[i], dx[i]) of 16-bit rows through the float arc tangent, in
// chunks of 64 (nothing for n < 1).
void gradientAngle_16s32f(const int16_t* dy, const int16_t* dx, float* angle, int32_t n);

// The shared checks of the four entry points (the mask code excepted);
// srcType and derivType are pixel-type codes giving the element sizes.
StatusCode gradientComponentsCheckArgs(PixelTypeCode srcType, PixelTypeCode derivType, const void* pSrc,
                                       int32_t srcStep, const void* pDx, int32_t dxStep, const void* pDy,
                                       int32_t dyStep, const void* pMag, int32_t magStep, const void* pAngle,
                                       int32_t angleStep, ImageSize roi, int32_t norm, int32_t border,
                                       const uint8_t* pBuffer);

// Fill a block (blockStep elements per row) with the pixels of `rect` (ROI
// coordinates, at most k / 2 beyond any side) of the ROI extended by the
// border word: BorderReflect by one mirrored frame copy of the part of the
// rectangle that is not mirrored, the other kinds row by row. Source step
// in elements.
void gradientBorderBlock_8u_C1R(const uint8_t* src, int64_t srcStep, ImageSize roi, uint8_t* block,
                                int64_t blockStep, const Rect* rect, int32_t border, uint8_t value, int32_t k);
void gradientBorderBlock_32f_C1R(const float* src, int64_t srcStep, ImageSize roi, float* block, int64_t blockStep,
                                 const Rect* rect, int32_t border, float value, int32_t k);

// Drivers: the entry's arguments after its checks, and the row kernel.
StatusCode gradientComponentsBorder_8u16s_C1R(const uint8_t* pSrc, int32_t srcStep, int16_t* pDx, int32_t dxStep,
                                              int16_t* pDy, int32_t dyStep, int16_t* pMag, int32_t magStep,
                                              float* pAngle, int32_t angleStep, ImageSize roi, int32_t mask,
                                              int32_t norm, int32_t border, uint8_t borderValue, uint8_t* pBuffer,
                                              GradientRowKernel<uint8_t, int16_t> kernel);
StatusCode gradientComponentsSobelBorder_32f_C1R(const float* pSrc, int32_t srcStep, float* pDx, int32_t dxStep,
                                                 float* pDy, int32_t dyStep, float* pMag, int32_t magStep,
                                                 float* pAngle, int32_t angleStep, ImageSize roi, int32_t mask,
                                                 int32_t norm, int32_t border, float borderValue, uint8_t* pBuffer,
                                                 GradientRowKernel<float, float> kernel);
// The row kernel carries the operator, so the Scharr driver is the Sobel one.
inline constexpr auto gradientComponentsScharrBorder_32f_C1R = gradientComponentsSobelBorder_32f_C1R;

}  // namespace kbr
