// The smoothing kernels of the down-sampling pyramid layer, and the
// power-of-two scale the integer kernels share.
//
// A kernel smooths the whole region separably with the record's symmetric
// taps, mirroring the image at its edges without repeating the edge pixel,
// and writes the smoothed region at full resolution into the layer's buffer
// (row y at buffer + y * rowLength, elements 0 .. channels * width - 1, the
// rest of the row untouched). The layer calls the kernel of its sample
// type, channel count and kernel size (3, 5, any other odd size) only for a
// region larger than the kernel in both directions, with a record its Init
// built for that kernel size and a region at least as large. The kernels
// check nothing and report nothing.
//
// Arguments, the same for every kernel (driver.h runs them):
//   src, srcStep        the region's first sample; the row step in elements
//   buffer, record      the layer's buffer and its PyramidDownKernelRecord
//   rowLength           the buffer's row pitch in elements
//   roi                 width and height in pixels
//   kSize               the odd kernel size the record was built for
//   shift               the vertical scale 2^-shift of the integer kernels
//                       (16u 11, 8u 15); the float kernels ignore it
//   sliceBorderFlags    SliceBorderFlags: the edges mirrored by this call
//   sliceIndex          the slice record whose work rows the call uses
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/inline.h"
#include "kbrcv/types.h"
#include "pyramid/down/record.h"

namespace kbr {

// The layer's pixel of a smoothed element: the integer buffers hold 8
// times the smoothed sample, and the pixel is (v + 4) >> 3 limited to its
// range, the addition wrapping in 32 bits as the vector lanes' does; a
// float element is the pixel itself.
constexpr int32_t kDownPixelShift = 3;
template <class Pixel, class Element>
KBR_INLINE Pixel downPixel(Element v) {
    if constexpr (std::is_same_v<Pixel, float>) {
        return v;
    } else {
        constexpr int32_t hi = std::is_same_v<Pixel, uint8_t> ? 255 : 65535;
        const int32_t t = int32_t(uint32_t(int32_t(v)) + (1u << (kDownPixelShift - 1))) >> kDownPixelShift;
        return Pixel(t < 0 ? 0 : t > hi ? hi : t);
    }
}

// 2^-n as a float: n is clamped to -128 .. 150; -128 gives +infinity, 127 to
// 149 the subnormal powers, 150 gives +0.
float pow2Neg_32f(int32_t n);

// The signature of the kernels that smooth Src samples into an Out buffer.
template <class Src, class Out>
using PyramidDownKernel = void (*)(const Src* src, int32_t srcStep, Out* buffer, PyramidDownKernelRecord* record,
                                   int32_t rowLength, ImageSize roi, int32_t kSize, int32_t shift,
                                   int32_t sliceBorderFlags, int32_t sliceIndex);

#define KBR_PYRAMID_DOWN_KERNEL_DECL(name, Src, Out)                                                                  \
    void name(const Src* src, int32_t srcStep, Out* buffer, PyramidDownKernelRecord* record, int32_t rowLength,       \
              ImageSize roi, int32_t kSize, int32_t shift, int32_t sliceBorderFlags, int32_t sliceIndex);

// ---------------------------------------------------------------------------
// 16u, 3 and 5 taps, one and three channels: int32 buffer elements holding 8
// times the smoothed sample (Q12 taps, ring rows in Q2, shift 11). The first
// 8 * floor(n / 8) elements of a row (n = channels * width) round F * 2^-11
// in the caller's MXCSR mode, the last n mod 8 take floor((F + 1024) / 2048):
// the two differ where F lies halfway.
// ---------------------------------------------------------------------------
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilter3_16u_C1, uint16_t, int32_t)
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilter5_16u_C1, uint16_t, int32_t)
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilter3_16u_C3, uint16_t, int32_t)
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilter5_16u_C3, uint16_t, int32_t)

// ---------------------------------------------------------------------------
// 16u and 8u, any size, one and three channels: the buffers of the 3- and
// 5-tap kernels of the same sample type (16u int32, shift 11; 8u int16,
// shift 15). The window rows' mirrored ends go through the record's edge
// rows (the first 3r pixels of each are written). The column sums add the
// centre product first, then the pairs outward; the last n mod 8 elements
// round the exact integer sum half up, the others the float sum in the
// caller's MXCSR mode, so the two also differ by one where the float sum
// passed 2^24 and lost bits near a half.
// ---------------------------------------------------------------------------
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilterN_16u_C1, uint16_t, int32_t)
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilterN_16u_C3, uint16_t, int32_t)
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilterN_8u_C1, uint8_t, int16_t)
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilterN_8u_C3, uint8_t, int16_t)

// ---------------------------------------------------------------------------
// 8u, 3 and 5 taps, one and three channels: int16 buffer elements holding 8
// times the smoothed sample (Q13 taps, ring rows 32 times the sample, shift
// 15), limited to the int16 range by the sign of the column sum under both
// rounding rules. The body and tail rules are those of the 16u kernels.
// ---------------------------------------------------------------------------
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilter3_8u_C1, uint8_t, int16_t)
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilter5_8u_C1, uint8_t, int16_t)
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilter3_8u_C3, uint8_t, int16_t)
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilter5_8u_C3, uint8_t, int16_t)

// ---------------------------------------------------------------------------
// 8u, 5 taps, smoothing with decimation by two: writes the smoothed even
// rows and even columns straight into the destination, (w + 1) / 2 bytes of
// (h + 1) / 2 rows, `rowLength` bytes apart (`shift` 18 from the layer, any
// of 2 .. 31 works). The ring holds int16 row values of the even columns
// only, saturated. Destination columns below 8 * floor(floor(w / 2) / 8)
// add neighbouring columns' 16-bit halves as 32-bit words (carries cross or
// are lost) with the rounding term 3 * 2^(shift - 2); the others round the
// exact sum with the same term. Both are limited to 0 .. 255.
// ---------------------------------------------------------------------------
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilter5Decimate2_8u_C1, uint8_t, uint8_t)

// ---------------------------------------------------------------------------
// 32f, one channel: float buffer elements, the smoothed value itself (the
// record's taps as they are, `shift` not read). Single precision in the
// caller's MXCSR mode (rounding, flush-to-zero, denormals-are-zero; never
// changed), each product rounded before it is added, no fused multiply-add.
// Every sum and product takes its operands in one fixed order, the same in
// every 32f kernel, whole and halving, on both tiers: the sample or pair
// sum before the tap (x * t), the left sample before the right one, the
// running sum or the earlier term before the term added. Where both
// operands are NaN the first one's NaN comes out, so a NaN sample or pair
// sum wins over a NaN tap, and a NaN sum over a NaN term added to it.
// The grouping of the sums is fixed by column, so neighbourhoods alike can
// differ in the last bit: 5 taps add the outer pair before the inner one in
// the two columns at each end; the any-size kernel orders its r end columns
// each side and its middle differently, and the right end of the rows of
// the first window unlike that of the rows entering later. The any-size
// kernel writes the first 3r floats of the record's edge rows.
// ---------------------------------------------------------------------------
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilter3_32f_C1, float, float)
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilter5_32f_C1, float, float)
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilterN_32f_C1, float, float)

// ---------------------------------------------------------------------------
// 32f, three channels: the same buffer and arithmetic, element by element
// of the 3w interleaved ones. The grouping is fixed by element: 3 taps from
// width 9 add the neighbours' products one at a time in elements 4 .. 12m +
// 3 (m = floor((3w - 10) / 12)); 5 taps order pixel 1 from width 7 unlike
// the rest; the any-size kernel orders its r end pixels each side, its
// middle from width 3r + 1 and the two elements before its right end
// differently, and the right end of the rows entering in the steady phase
// unlike the others. The any-size kernel writes the first 9r floats of the
// record's edge rows.
// ---------------------------------------------------------------------------
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilter3_32f_C3, float, float)
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilter5_32f_C3, float, float)
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilterN_32f_C3, float, float)

// ---------------------------------------------------------------------------
// Halving, 32f: the kernels above, each keeping only pixels 0, 2, 4, ... of
// rows 0, 2, 4, ...: (w + 1) / 2 pixels of (h + 1) / 2 rows, kept row i at
// buffer + i * rowLength. Each kept element is bit for bit the element (2i,
// 2j) of the kernel of the same name without Halve; the dropped ones are
// never made. Row pass and record use as there. The layer at rate 2 passes
// its destination as the buffer: the kept elements are its pixels.
// ---------------------------------------------------------------------------
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilter3Halve_32f_C1, float, float)
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilter5Halve_32f_C1, float, float)
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilterNHalve_32f_C1, float, float)
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilter3Halve_32f_C3, float, float)
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilter5Halve_32f_C3, float, float)
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilterNHalve_32f_C3, float, float)

// ---------------------------------------------------------------------------
// Halving into pixels, 16u and 8u: the kernels above, each keeping only
// pixels 0, 2, 4, ... of rows 0, 2, 4, ... and writing them as the
// destination's pixels: (w + 1) / 2 pixels of (h + 1) / 2 rows, `buffer`
// the destination's first pixel, `rowLength` its row step in elements. Each
// is the element (2i, 2j) of the kernel of the same name without
// HalvePixels, rounding rule included (an element takes the body rule when
// its place in the whole row does), converted as the layer's decimation at
// rate 2 converts it: (v + 4) >> 3 limited to the pixel's range (the 32-bit
// addition wrapping). The dropped elements are never made, and no other
// element of a destination row is written. Row pass and record use as
// there.
// ---------------------------------------------------------------------------
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilter3HalvePixels_16u_C1, uint16_t, uint16_t)
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilter5HalvePixels_16u_C1, uint16_t, uint16_t)
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilterNHalvePixels_16u_C1, uint16_t, uint16_t)
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilter3HalvePixels_16u_C3, uint16_t, uint16_t)
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilter5HalvePixels_16u_C3, uint16_t, uint16_t)
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilterNHalvePixels_16u_C3, uint16_t, uint16_t)
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilter3HalvePixels_8u_C1, uint8_t, uint8_t)
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilter5HalvePixels_8u_C1, uint8_t, uint8_t)
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilterNHalvePixels_8u_C1, uint8_t, uint8_t)
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilter3HalvePixels_8u_C3, uint8_t, uint8_t)
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilter5HalvePixels_8u_C3, uint8_t, uint8_t)
KBR_PYRAMID_DOWN_KERNEL_DECL(pyrDownFilterNHalvePixels_8u_C3, uint8_t, uint8_t)

}  // namespace kbr
