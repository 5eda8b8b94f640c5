// Internal interface of the derivative and gradient filters, for the corner
// measures, the edge detectors, line suppression and the optical flow:
//
// - Sobel and Scharr derivatives with a border, 32f to 32f and 8u to 16s,
//   and the sizes of their work buffers;
// - gradient vectors (any of dx, dy, magnitude and angle in one call) with a
//   border, and the size of their work buffer;
// - the bordered box filter with running sums, and its work-buffer size.
//
// They follow the conventions of the exported functions: arguments checked in
// a fixed order, a StatusCode, caller-owned memory. Steps are in bytes. A
// border word's low four bits are its kind (BorderRepeatEdge, BorderReflect,
// BorderFixedValue); its read flags (BorderReadTop ... BorderReadRight) say
// which sides continue in the caller's memory and are read, not built.
#pragma once

#include <cstdint>

#include "kbrcv/types.h"

namespace kbr {

// ---------------------------------------------------------------------------
// Derivative filters with border.
//
// Signs: the Sobel x-derivative is left minus right, the reversed Sobel and
// the Scharr x-derivatives right minus left; every y-derivative is the row
// below minus the row above. Mask codes: MaskCode3x3 or MaskCode5x5 (Sobel),
// MaskCode3x3 only (Scharr).
//
// Checks, the first failure deciding and nothing written: src, dst or buffer
// null (StatusNullPointer); a width or height below 1 (StatusBadSize); 32f: a
// step not a multiple of 4, 8u16s: an odd dstStep (StatusMisalignedStep); the
// mask code (StatusBadMaskCode); the border word, read as unsigned: above
// 255, or neither BorderReadAll nor a word of kind 1, 3 or 6
// (StatusBadBorder). Steps are not compared with the row length.
//
// The 32f forms give the same result in place (dst equal to src, same
// step). The 8u16s forms pass the low 8 bits of borderValue on. The buffer
// holds at least the size the matching size function reports; like the
// buffers of the gradient vectors and the box filter below, it may start at
// any byte, holds nothing between calls and sets no result by its address.
// ---------------------------------------------------------------------------

// Slots of the derivative kernel tables; the entry points select these five.
enum DerivativeKernelIndex : int32_t {
    DerivativeKernelIndexSobelX = 0,
    DerivativeKernelIndexSobelY = 1,
    DerivativeKernelIndexScharrX = 2,
    DerivativeKernelIndexScharrY = 3,
    DerivativeKernelIndexSobelXRev = 10,
};

StatusCode derivSobelXBorder_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi,
                                     int32_t maskCode, int32_t border, float borderValue, uint8_t* buffer);
StatusCode derivSobelYBorder_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi,
                                     int32_t maskCode, int32_t border, float borderValue, uint8_t* buffer);
StatusCode derivSobelXRevBorder_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep,
                                        ImageSize roi, int32_t maskCode, int32_t border, float borderValue,
                                        uint8_t* buffer);
StatusCode derivScharrXBorder_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi,
                                      int32_t maskCode, int32_t border, float borderValue, uint8_t* buffer);
StatusCode derivScharrYBorder_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi,
                                      int32_t maskCode, int32_t border, float borderValue, uint8_t* buffer);

StatusCode derivSobelXBorder_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep,
                                       ImageSize roi, int32_t maskCode, int32_t border, int32_t borderValue,
                                       uint8_t* buffer);
StatusCode derivSobelYBorder_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep,
                                       ImageSize roi, int32_t maskCode, int32_t border, int32_t borderValue,
                                       uint8_t* buffer);
StatusCode derivSobelXRevBorder_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep,
                                          ImageSize roi, int32_t maskCode, int32_t border, int32_t borderValue,
                                          uint8_t* buffer);
StatusCode derivScharrXBorder_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep,
                                        ImageSize roi, int32_t maskCode, int32_t border, int32_t borderValue,
                                        uint8_t* buffer);
StatusCode derivScharrYBorder_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep,
                                        ImageSize roi, int32_t maskCode, int32_t border, int32_t borderValue,
                                        uint8_t* buffer);

// Work-buffer sizes. derivSobelXGetBufferSize is the common core: pBufferSize
// null (StatusNullPointer), a width or height below 1 (StatusBadSize), a mask
// code other than 33 or 55 (StatusBadMaskCode), a type pair other than (8u,
// 16s), (16s, 16s) or (32f, 32f) (StatusBadPixelType), numChannels other
// than 1 (StatusUnsupportedChannels). derivSobelYGetBufferSize first refuses
// a 16s source (StatusBadPixelType); derivScharrGetBufferSize first refuses a
// mask code other than 33 (StatusBadMaskCode). A size above 2^31 - 1 gives
// StatusSizeTooLarge; nothing is written on failure.
StatusCode derivSobelXGetBufferSize(ImageSize roi, int32_t maskCode, PixelTypeCode srcType, PixelTypeCode dstType,
                                    int32_t numChannels, int32_t* pBufferSize);
StatusCode derivSobelYGetBufferSize(ImageSize roi, int32_t maskCode, PixelTypeCode srcType, PixelTypeCode dstType,
                                    int32_t numChannels, int32_t* pBufferSize);
StatusCode derivSobelXRevGetBufferSize(ImageSize roi, int32_t maskCode, PixelTypeCode srcType,
                                       PixelTypeCode dstType, int32_t numChannels, int32_t* pBufferSize);
StatusCode derivScharrGetBufferSize(ImageSize roi, int32_t maskCode, PixelTypeCode srcType, PixelTypeCode dstType,
                                    int32_t numChannels, int32_t* pBufferSize);

// ---------------------------------------------------------------------------
// Gradient vectors with border.
//
// One call writes any subset of dx, dy, magnitude (norm GradientNormL1 or
// GradientNormL2) and angle (atan2(dy, dx), radians); a null pointer means
// the output is not wanted. Sobel dx is left minus right, Scharr dx right
// minus left, dy is the row below minus the row above. 8u sources give 16s
// dx, dy and magnitude; 32f sources give floats. The angle is always float.
//
// Checks, the first failure deciding and nothing written: the border word
// (StatusBadBorder, as above); pSrc null (StatusNullPointer); srcStep below 1
// (StatusBadStep), not a multiple of the element (StatusMisalignedStep);
// pBuffer null (StatusNullPointer); for each given output in the order dx,
// dy, magnitude, angle its step below 1 (StatusBadStep) or not a multiple of
// its element (StatusMisalignedStep), the norm right after the magnitude
// step (StatusBadArgument); a width, then a height below 1 (StatusBadSize);
// last the mask code (StatusBadMaskCode). No pointer or step needs any
// alignment beyond its element.
// ---------------------------------------------------------------------------

StatusCode gradientComponentsSobel_8u16s_C1R(const uint8_t* pSrc, int32_t srcStep, int16_t* pDx, int32_t dxStep,
                                             int16_t* pDy, int32_t dyStep, int16_t* pMag, int32_t magStep,
                                             float* pAngle, int32_t angleStep, ImageSize roi, int32_t mask,
                                             int32_t norm, int32_t border, uint8_t borderValue, uint8_t* pBuffer);
StatusCode gradientComponentsScharr_8u16s_C1R(const uint8_t* pSrc, int32_t srcStep, int16_t* pDx, int32_t dxStep,
                                              int16_t* pDy, int32_t dyStep, int16_t* pMag, int32_t magStep,
                                              float* pAngle, int32_t angleStep, ImageSize roi, int32_t mask,
                                              int32_t norm, int32_t border, uint8_t borderValue, uint8_t* pBuffer);
StatusCode gradientComponentsSobel_32f_C1R(const float* pSrc, int32_t srcStep, float* pDx, int32_t dxStep,
                                           float* pDy, int32_t dyStep, float* pMag, int32_t magStep, float* pAngle,
                                           int32_t angleStep, ImageSize roi, int32_t mask, int32_t norm,
                                           int32_t border, float borderValue, uint8_t* pBuffer);
StatusCode gradientComponentsScharr_32f_C1R(const float* pSrc, int32_t srcStep, float* pDx, int32_t dxStep,
                                            float* pDy, int32_t dyStep, float* pMag, int32_t magStep, float* pAngle,
                                            int32_t angleStep, ImageSize roi, int32_t mask, int32_t norm,
                                            int32_t border, float borderValue, uint8_t* pBuffer);

// Work-buffer size for a source type (8u, 16u, 16s or 32f) and 1 or 3
// channels. Checks: pBufferSize null (StatusNullPointer), a width or height
// below 1 (StatusBadSize), a mask other than 33 or 55 (StatusBadMaskCode),
// the type (StatusBadPixelType), the channels (StatusUnsupportedChannels); a
// size above 2^31 - 1 gives StatusSizeTooLarge. Nothing written on failure.
StatusCode gradientComponentsGetBufferSize(ImageSize roi, int32_t mask, PixelTypeCode dataType, int32_t numChannels,
                                           int32_t* pBufferSize);

// ---------------------------------------------------------------------------
// Box filter with border, 32f.
//
// Output (x, y) is the sum of the maskSize window over source columns
// x - ax ... x + rx and rows y - ay ... y + by (ax = (mw - 1) / 2,
// rx = mw - 1 - ax, likewise for rows) times 1 / (mw * mh), as running
// sums. pSrc == pDst asks for in-place work; other overlaps are not allowed.
// The border value is read (only for BorderFixedValue) through
// pBorderValue.
//
// Checks, the first failure deciding and nothing written: pSrc, pDst or
// pBuffer null (StatusNullPointer); srcStep, then dstStep below 1
// (StatusBadStep); a width or height below 1 (StatusBadSize); a mask width or
// height below 1 (StatusBadMaskCode); the border word above 255, or a kind
// other than 1, 3 or 6 unless the word is BorderReadAll (StatusBadBorder);
// kind 6 with pBorderValue null (StatusNullPointer). Steps must be multiples
// of 4 (not checked).
// ---------------------------------------------------------------------------

StatusCode meanFilterBorder_32f_C1R(const float* pSrc, int32_t srcStep, float* pDst, int32_t dstStep,
                                    ImageSize roiSize, ImageSize maskSize, int32_t borderType,
                                    const float* pBorderValue, uint8_t* pBuffer);

// Work-buffer size for a data type (8u, 16u, 16s or 32f) and 1, 3 or 4
// channels. Checks: pBufferSize null (StatusNullPointer), a width, then a
// height below 1 (StatusBadSize), a mask side below 1 (StatusBadMaskCode),
// the type (StatusBadPixelType), the channels (StatusUnsupportedChannels); a
// total above 2^31 - 1 gives StatusSizeTooLarge. Nothing written on failure.
StatusCode meanFilterBorderGetBufferSize(ImageSize roiSize, ImageSize maskSize, PixelTypeCode dataType,
                                         int32_t numChannels, int32_t* pBufferSize);

}  // namespace kbr
