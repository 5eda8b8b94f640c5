// Kernels and drivers of the derivative filters with border (private to the
// derivative family and its tests).
//
// A kernel computes its derivative over a rectangle whose r rows and r
// columns of neighbours (r = 1 for a 3x3 mask, 2 for 5x5) are all readable:
// the caller's image, or a bordered block that the driver built. Kernels
// with two mask sizes take the 3x3 form for MaskCode3x3 and the 5x5 form for
// any other code; a width or height below 1 writes nothing.
#pragma once

#include <cstdint>

#include "filter/derivative/derivative.h"
#include "kbrcv/types.h"

namespace kbr {

// ---------------------------------------------------------------------------
// 32f kernels: (src, srcStep, dst, dstStep, roi, maskCode, scratch). Steps
// in bytes, multiples of 4. scratch: 2r rows of A(4 * width) bytes, 32-byte
// aligned (A rounds up to 32). Source row y + r is read before destination
// row y is written, so dst may be src with the same step. Every output is
// the formula of its slot, one single-precision operation at a time in the
// caller's rounding mode, in the order the slot gives.
// ---------------------------------------------------------------------------
using DerivativeKernel32f = void (*)(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi,
                                     int32_t maskCode, float* scratch);

void derivSobelX_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi,
                         int32_t maskCode, float* scratch);
void derivSobelY_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi,
                         int32_t maskCode, float* scratch);
void derivScharrX_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi,
                          int32_t maskCode, float* scratch);
void derivScharrY_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi,
                          int32_t maskCode, float* scratch);
void derivPrewittX_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi,
                           int32_t maskCode, float* scratch);
void derivPrewittY_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi,
                           int32_t maskCode, float* scratch);
void derivDiagUpLeft_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi,
                             int32_t maskCode, float* scratch);
void derivDiagUpRight_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi,
                              int32_t maskCode, float* scratch);
void derivSobelXX_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi,
                          int32_t maskCode, float* scratch);
void derivSobelYY_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi,
                          int32_t maskCode, float* scratch);
void derivSobelXRev_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi,
                            int32_t maskCode, float* scratch);

// Indexed by DerivativeKernelIndex; slots 4 to 9 are selected by no entry
// point.
extern const DerivativeKernel32f derivKernelTable_32f[11];

// ---------------------------------------------------------------------------
// 8u to 16s kernels: (src, srcStep, dst, dstStep, roi, maskCode). Exact
// integer results, no rounding or saturation (the largest magnitude is
// 12240). The diagonal kernels (slots 6, 7) read rows y - 1 and y only.
// ---------------------------------------------------------------------------
using DerivativeKernel8u16s = void (*)(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep,
                                       ImageSize roi, int32_t maskCode);

void derivSobelX_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, ImageSize roi,
                           int32_t maskCode);
void derivSobelY_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, ImageSize roi,
                           int32_t maskCode);
void derivScharrX_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, ImageSize roi,
                            int32_t maskCode);
void derivScharrY_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, ImageSize roi,
                            int32_t maskCode);
void derivPrewittX_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, ImageSize roi,
                             int32_t maskCode);
void derivPrewittY_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, ImageSize roi,
                             int32_t maskCode);
void derivDiagUpLeft_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, ImageSize roi,
                               int32_t maskCode);
void derivDiagUpRight_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, ImageSize roi,
                                int32_t maskCode);
void derivSobelXX_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, ImageSize roi,
                            int32_t maskCode);
void derivSobelYY_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, ImageSize roi,
                            int32_t maskCode);
void derivSobelXRev_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, ImageSize roi,
                              int32_t maskCode);

extern const DerivativeKernel8u16s derivKernelTable_8u16s[11];

// ---------------------------------------------------------------------------
// Drivers: the arguments of the entry points (already checked) and the slot
// to run. They build bordered copies of the bands along the sides that are
// not read from memory in the work buffer and filter the interior in place
// from the caller's image.
// ---------------------------------------------------------------------------
void derivFilterBorder_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi,
                               int32_t maskCode, int32_t border, float borderValue, uint8_t* buffer,
                               DerivativeKernelIndex index);
void derivFilterBorder_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, ImageSize roi,
                                 int32_t maskCode, int32_t border, uint8_t borderValue, uint8_t* buffer,
                                 DerivativeKernelIndex index);

// ---------------------------------------------------------------------------
// Bordered blocks, shared with the gradient filters.
//
// Fills `rows` x `cols` pixels (row step `cols` elements) with the pixels of
// rows row0 ... and columns col0 ... of the image that the ROI (w x h at src,
// srcStep bytes) extended by the border word gives. Along an axis of n
// pixels an index beyond a side whose read flag is set stays and is read
// from memory; otherwise BorderRepeatEdge takes the edge pixel, BorderReflect
// mirrors about it (-i, 2n - 2 - i; a one-pixel axis repeats its pixel, a
// two-pixel one alternates, while the opposite side is not readable) and
// BorderFixedValue gives the value. The row is mapped first, then the column
// within that row; a row beyond an unreadable side with BorderFixedValue is
// the value over its whole width.
// ---------------------------------------------------------------------------
void derivBorderBlock_8u_C1R(const uint8_t* src, int64_t srcStep, int64_t w, int64_t h, int32_t border,
                             uint8_t value, int64_t row0, int64_t col0, int64_t rows, int64_t cols, uint8_t* block);
void derivBorderBlock_32f_C1R(const float* src, int64_t srcStep, int64_t w, int64_t h, int32_t border, float value,
                              int64_t row0, int64_t col0, int64_t rows, int64_t cols, float* block);

}  // namespace kbr
