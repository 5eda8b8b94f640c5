// Image mirror: rows in reverse order, each row reversed, or both, into a
// second image or in place, and for one-channel images the reflections about
// either diagonal. Internal primitives; the mirrored-border copies use the
// row reversals for their frame strips.
//
// Pixels move as raw bytes: the 16u members serve every 16-bit image, the
// 32s members every 4-byte image (32f included, NaN payloads unchanged).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kbrcv/types.h"

namespace kbr {

// ---------------------------------------------------------------------------
// Mirrors. Axis 0 to 2 for every layout, 3 and 4 (the diagonals) for one
// channel; for those, roi is the destination's size and the source is
// roi.height wide and roi.width high. Equal pointers and equal steps mirror
// in place (axes 0 to 2).
// ---------------------------------------------------------------------------
StatusCode mirror_8u_C1R(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, ImageSize roi, int32_t axis);
StatusCode mirror_16u_C1R(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, ImageSize roi, int32_t axis);
StatusCode mirror_32s_C1R(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, ImageSize roi, int32_t axis);
StatusCode mirror_8u_C3R(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, ImageSize roi, int32_t axis);
StatusCode mirror_16u_C3R(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, ImageSize roi, int32_t axis);
StatusCode mirror_32s_C3R(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, ImageSize roi, int32_t axis);
StatusCode mirror_8u_C4R(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, ImageSize roi, int32_t axis);
StatusCode mirror_16u_C4R(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, ImageSize roi, int32_t axis);
StatusCode mirror_32s_C4R(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, ImageSize roi, int32_t axis);

StatusCode mirror_8u_C4IR(void* pSrcDst, int32_t step, ImageSize roi, int32_t axis);
StatusCode mirror_16u_C4IR(void* pSrcDst, int32_t step, ImageSize roi, int32_t axis);
StatusCode mirror_32s_C4IR(void* pSrcDst, int32_t step, ImageSize roi, int32_t axis);

// ---------------------------------------------------------------------------
// Kernels: no checks, no status. Widths and heights at least 1.
// ---------------------------------------------------------------------------

// Destination pixel j of the target row = source pixel width-1-j; the target
// of source row i is row i, or row height-1-i when bottomUp is non-zero.
// Non-temporal stores when the source, the end of the first destination row
// written and both steps are multiples of 16 and height * (srcStep + dstStep)
// exceeds 1 MiB (never for 8u C3).
void reverseRows_8u_C1(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, int32_t width,
                       int32_t height, int32_t bottomUp);
void reverseRows_16u_C1(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep, int32_t width,
                        int32_t height, int32_t bottomUp);
void reverseRows_32s_C1(const int32_t* pSrc, int32_t srcStep, int32_t* pDst, int32_t dstStep, int32_t width,
                        int32_t height, int32_t bottomUp);
void reverseRows_8u_C3(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, int32_t width,
                       int32_t height, int32_t bottomUp);
void reverseRows_16u_C3(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep, int32_t width,
                        int32_t height, int32_t bottomUp);
void reverseRows_32s_C3(const int32_t* pSrc, int32_t srcStep, int32_t* pDst, int32_t dstStep, int32_t width,
                        int32_t height, int32_t bottomUp);

// bothAxes 0: every row reversed in place. Otherwise pixel j of row i is
// exchanged with pixel width-1-j of row height-1-i, and an odd middle row is
// reversed within itself.
void reverseRowsInPlace_8u_C1(uint8_t* p, int32_t step, int32_t width, int32_t height, int32_t bothAxes);
void reverseRowsInPlace_16u_C1(uint16_t* p, int32_t step, int32_t width, int32_t height, int32_t bothAxes);
void reverseRowsInPlace_32s_C1(int32_t* p, int32_t step, int32_t width, int32_t height, int32_t bothAxes);
void reverseRowsInPlace_8u_C3(uint8_t* p, int32_t step, int32_t width, int32_t height, int32_t bothAxes);
void reverseRowsInPlace_16u_C3(uint16_t* p, int32_t step, int32_t width, int32_t height, int32_t bothAxes);
void reverseRowsInPlace_32s_C3(int32_t* p, int32_t step, int32_t width, int32_t height, int32_t bothAxes);

// Exchanges the rowBytes bytes of row i with those of row height-1-i.
void swapRows(void* p, int32_t step, int32_t rowBytes, int32_t height);
// Exchanges n bytes between two areas that do not overlap.
void swapBytes(void* pA, void* pB, uint32_t n);

// Writes n source pixels backwards from pDstEnd: source pixel k lands in the
// (k+1)-th pixel before pDstEnd. stream non-zero asks for non-temporal stores
// where the destination's alignment allows them (a fence follows).
void reverseCopy_8u_C4(const uint8_t* pSrc, uint8_t* pDstEnd, uint32_t n, uint32_t stream);
void reverseCopy_16u_C4(const uint16_t* pSrc, uint16_t* pDstEnd, uint32_t n, uint32_t stream);
void reverseCopy_32s_C4(const int32_t* pSrc, int32_t* pDstEnd, uint32_t n, uint32_t stream);

// Exchanges pixel i counted from pFront with pixel i counted backwards from
// pBackEnd, for i < n.
void swapReversed_8u_C4(uint8_t* pFront, uint8_t* pBackEnd, uint32_t n);
void swapReversed_16u_C4(uint16_t* pFront, uint16_t* pBackEnd, uint32_t n);
void swapReversed_32s_C4(int32_t* pFront, int32_t* pBackEnd, uint32_t n);

// width and height are the destination's. transpose: destination pixel
// (i, j) = element j of source row i. antiTranspose: element k of source row i
// goes to destination pixel (width-1-i, height-1-k). Steps are in bytes for
// 8u and in elements for the 16-bit and 4-byte kernels.
void transpose_8u_C1(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, int32_t width,
                     int32_t height);
void transpose_16u_C1(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep, int32_t width,
                      int32_t height);
void transpose_32s_C1(const int32_t* pSrc, int32_t srcStep, int32_t* pDst, int32_t dstStep, int32_t width,
                      int32_t height);
void antiTranspose_8u_C1(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, int32_t width,
                         int32_t height);
void antiTranspose_16u_C1(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep, int32_t width,
                          int32_t height);
void antiTranspose_32s_C1(const int32_t* pSrc, int32_t srcStep, int32_t* pDst, int32_t dstStep, int32_t width,
                          int32_t height);

// 1 when any byte of a row of image A is also a byte of a row of image B,
// else 0. The pixel type code gives the element size (8u 1, 16u/16s 2,
// 32s 4; any other code counts one byte per row).
int32_t imagesOverlap(int32_t pixelType, const void* pA, int32_t stepA, ImageSize sizeA, const void* pB, int32_t stepB,
                      ImageSize sizeB);

// ---------------------------------------------------------------------------
// 64-bit row helpers shared with the border copies.
// ---------------------------------------------------------------------------

// Copies nBytes forward with copyBlock, in pieces that fit its count;
// streamFlag as for copyBlock.
void copyBlockL(const void* pSrc, void* pDst, int64_t nBytes, int32_t streamFlag);

// n pixels of pixelBytes (1, 2, 3, 4, 6, 8, 12 or 16) from pSrc written in
// reverse order ending at pDstEnd, ordinary stores.
void reversePixels(const void* pSrc, void* pDstEnd, int64_t n, int32_t pixelBytes);

}  // namespace kbr
