// Copies of an image into a larger one with a frame around it: a constant
// value, the edge pixels repeated, or the image reflected about its edge
// pixels (the edge pixel itself not repeated, periodic for wide frames).
// Internal primitives with 32-bit and 64-bit sizes; the filters,
// morphology, segmentation and distance transforms build their bordered
// sources with them.
//
// Geometry: the source (srcSize) lands at row top, column left of the
// destination (dstSize); pDst is the destination's first pixel, frame
// included. Checks, the first failure deciding and nothing written before:
// (replicated and mirrored kinds) pSrc == pDst hands the call to the
// in-place form; null pointers; steps <= 0; sizes (non-positive sizes,
// negative top/left, source and frame not fitting); last a null constant
// value pointer. The in-place forms take the source region's first pixel,
// already inside the destination, and use one step for both.
//
// Pixels move as bit patterns: the 16s forms serve 16u images, the 32f forms
// any 4-byte element.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kbrcv/types.h"

namespace kbr {

// ---------------------------------------------------------------------------
// Constant frame, 32-bit sizes.
// ---------------------------------------------------------------------------
StatusCode copyWithConstFrame_8u_C1R(const uint8_t* pSrc, int32_t srcStep, ImageSize srcSize, uint8_t* pDst,
                                     int32_t dstStep, ImageSize dstSize, int32_t top, int32_t left, uint8_t value);
// The frame pixel here is the three bytes at pValue, one per channel. Example: a 4x3 source at top
// 1, left 2 of an 8x6 destination leaves one frame row above, 6 - 3 - 1 = 2 rows below, two frame
// columns on the left and 8 - 4 - 2 = 2 on the right. Each of those frame pixels gets the value.
StatusCode copyWithConstFrame_8u_C3R(const uint8_t* pSrc, int32_t srcStep, ImageSize srcSize, uint8_t* pDst,
                                     int32_t dstStep, ImageSize dstSize, int32_t top, int32_t left,
                                     const uint8_t* pValue);
// Four channels make each frame pixel a 4-byte group. A fill of the pattern therefore always
// covers whole pixels, and the fourth channel gets pValue's fourth element like the other three.
StatusCode copyWithConstFrame_8u_C4R(const uint8_t* pSrc, int32_t srcStep, ImageSize srcSize, uint8_t* pDst,
                                     int32_t dstStep, ImageSize dstSize, int32_t top, int32_t left,
                                     const uint8_t* pValue);
// The value is passed by value, so the last check, a null value pointer, applies only to the
// multi-channel forms. A C1 call fails only on pointers, steps or sizes.
StatusCode copyWithConstFrame_16s_C1R(const int16_t* pSrc, int32_t srcStep, ImageSize srcSize, int16_t* pDst,
                                      int32_t dstStep, ImageSize dstSize, int32_t top, int32_t left, int16_t value);
// This is the one 16u entry among the 32-bit constant forms. It has the same 2-byte pixels as the
// 16s form, but the value arrives as a uint16_t, so 16u callers pass their fill level without a
// sign cast.
StatusCode copyWithConstFrame_16u_C1R(const uint16_t* pSrc, int32_t srcStep, ImageSize srcSize, uint16_t* pDst,
                                      int32_t dstStep, ImageSize dstSize, int32_t top, int32_t left, uint16_t value);
// Three 2-byte channels make a 6-byte frame pixel, so one frame row of w pixels spans 6 * w bytes
// of the destination.
StatusCode copyWithConstFrame_16s_C3R(const int16_t* pSrc, int32_t srcStep, ImageSize srcSize, int16_t* pDst,
                                      int32_t dstStep, ImageSize dstSize, int32_t top, int32_t left,
                                      const int16_t* pValue);
// Four 2-byte channels give 8-byte pixels. A 16-byte vector holds exactly two of them, so the
// doubled pattern block needs no odd tail for this size.
StatusCode copyWithConstFrame_16s_C4R(const int16_t* pSrc, int32_t srcStep, ImageSize srcSize, int16_t* pDst,
                                      int32_t dstStep, ImageSize dstSize, int32_t top, int32_t left,
                                      const int16_t* pValue);
// A float value is written as the four bytes it holds. The same call therefore frames any 4-byte
// element whose bits the caller hands over as a float.
StatusCode copyWithConstFrame_32f_C1R(const float* pSrc, int32_t srcStep, ImageSize srcSize, float* pDst,
                                      int32_t dstStep, ImageSize dstSize, int32_t top, int32_t left, float value);
// Three floats make a 12-byte pixel. The row fill's 96-byte pattern block holds eight of them
// whole.
StatusCode copyWithConstFrame_32f_C3R(const float* pSrc, int32_t srcStep, ImageSize srcSize, float* pDst,
                                      int32_t dstStep, ImageSize dstSize, int32_t top, int32_t left,
                                      const float* pValue);
// Four floats make a 16-byte pixel, exactly one vector. The frame pixel is the 16 bytes starting
// at pValue.
StatusCode copyWithConstFrame_32f_C4R(const float* pSrc, int32_t srcStep, ImageSize srcSize, float* pDst,
                                      int32_t dstStep, ImageSize dstSize, int32_t top, int32_t left,
                                      const float* pValue);

// Row kernels of the 8u forms: no checks, arguments that passed them.
void constFrameRows_8u_C1(const uint8_t* pSrc, int32_t srcStep, int32_t srcWidth, int32_t srcHeight, uint8_t* pDst,
                          int32_t dstStep, int32_t dstWidth, int32_t dstHeight, int32_t top, int32_t left,
                          uint8_t value);
// No checks are made here, so the arguments must already have passed checkFrameCopy. With srcWidth
// 4, left 2 and dstWidth 8, each source row becomes 2 value pixels, 4 copied pixels and 2 value
// pixels. The top rows above and the rows below are value pixels only.
void constFrameRows_8u_C3(const uint8_t* pSrc, int32_t srcStep, int32_t srcWidth, int32_t srcHeight, uint8_t* pDst,
                          int32_t dstStep, int32_t dstWidth, int32_t dstHeight, int32_t top, int32_t left,
                          const uint8_t* pValue);
// This is the four-channel row kernel. It has the same layout as the three-channel one, with
// 4-byte pixels, and it trusts its sizes just as blindly: a top or left that does not fit writes
// outside the destination.
void constFrameRows_8u_C4(const uint8_t* pSrc, int32_t srcStep, int32_t srcWidth, int32_t srcHeight, uint8_t* pDst,
                          int32_t dstStep, int32_t dstWidth, int32_t dstHeight, int32_t top, int32_t left,
                          const uint8_t* pValue);

// ---------------------------------------------------------------------------
// Replicated frame, 32-bit sizes.
// ---------------------------------------------------------------------------
StatusCode copyWithEdgeFrame_8u_C1R(const uint8_t* pSrc, int32_t srcStep, ImageSize srcSize, uint8_t* pDst,
                                    int32_t dstStep, ImageSize dstSize, int32_t top, int32_t left);
// The source region stays where it is. Only the frame around it is written, so the buffer must
// reach top rows above pSrcDst and left pixels to its left at dstStep, and dstSize must cover
// both.
StatusCode copyWithEdgeFrame_8u_C1IR(uint8_t* pSrcDst, int32_t dstStep, ImageSize srcSize, ImageSize dstSize,
                                     int32_t top, int32_t left);
// In the replicated kind each frame column repeats the nearest edge pixel of its row. The source
// row a b c d with left 2 and one column on the right becomes a a a b c d d. Rows above and below
// repeat the first and last framed rows.
StatusCode copyWithEdgeFrame_8u_C3R(const uint8_t* pSrc, int32_t srcStep, ImageSize srcSize, uint8_t* pDst,
                                    int32_t dstStep, ImageSize dstSize, int32_t top, int32_t left);
// Despite its name, dstStep is the only step here. It serves as the source region's step as well,
// since that region lies inside the destination.
StatusCode copyWithEdgeFrame_8u_C3IR(uint8_t* pSrcDst, int32_t dstStep, ImageSize srcSize, ImageSize dstSize,
                                     int32_t top, int32_t left);
StatusCode copyWithEdgeFrame_8u_C4R(const uint8_t* pSrc, int32_t srcStep, ImageSize srcSize, uint8_t* pDst,
                                    int32_t dstStep, ImageSize dstSize, int32_t top, int32_t left);
StatusCode copyWithEdgeFrame_8u_C4IR(uint8_t* pSrcDst, int32_t dstStep, ImageSize srcSize, ImageSize dstSize,
                                     int32_t top, int32_t left);
// The 16s replicated forms copy 2-byte patterns, so a 16u image framed through them keeps its
// values unchanged.
StatusCode copyWithEdgeFrame_16s_C1R(const int16_t* pSrc, int32_t srcStep, ImageSize srcSize, int16_t* pDst,
                                     int32_t dstStep, ImageSize dstSize, int32_t top, int32_t left);
// With the 16s in-place form, the top and left frames are written into the same buffer that holds
// the source pixels. The checks run before any of those writes, so a failing call leaves the
// buffer as it was.
StatusCode copyWithEdgeFrame_16s_C1IR(int16_t* pSrcDst, int32_t dstStep, ImageSize srcSize, ImageSize dstSize,
                                      int32_t top, int32_t left);
StatusCode copyWithEdgeFrame_16s_C3R(const int16_t* pSrc, int32_t srcStep, ImageSize srcSize, int16_t* pDst,
                                     int32_t dstStep, ImageSize dstSize, int32_t top, int32_t left);
StatusCode copyWithEdgeFrame_16s_C3IR(int16_t* pSrcDst, int32_t dstStep, ImageSize srcSize, ImageSize dstSize,
                                      int32_t top, int32_t left);
StatusCode copyWithEdgeFrame_16s_C4R(const int16_t* pSrc, int32_t srcStep, ImageSize srcSize, int16_t* pDst,
                                     int32_t dstStep, ImageSize dstSize, int32_t top, int32_t left);
StatusCode copyWithEdgeFrame_16s_C4IR(int16_t* pSrcDst, int32_t dstStep, ImageSize srcSize, ImageSize dstSize,
                                      int32_t top, int32_t left);
// Float pixels are copied, not computed with, so an int32 image framed through this call keeps
// every bit, NaN patterns included.
StatusCode copyWithEdgeFrame_32f_C1R(const float* pSrc, int32_t srcStep, ImageSize srcSize, float* pDst,
                                     int32_t dstStep, ImageSize dstSize, int32_t top, int32_t left);
StatusCode copyWithEdgeFrame_32f_C1IR(float* pSrcDst, int32_t dstStep, ImageSize srcSize, ImageSize dstSize,
                                      int32_t top, int32_t left);
StatusCode copyWithEdgeFrame_32f_C3R(const float* pSrc, int32_t srcStep, ImageSize srcSize, float* pDst,
                                     int32_t dstStep, ImageSize dstSize, int32_t top, int32_t left);
StatusCode copyWithEdgeFrame_32f_C3IR(float* pSrcDst, int32_t dstStep, ImageSize srcSize, ImageSize dstSize,
                                      int32_t top, int32_t left);
// A 16-byte pixel fills one vector register, so repeating an edge pixel is the same 16 bytes
// stored again and again.
StatusCode copyWithEdgeFrame_32f_C4R(const float* pSrc, int32_t srcStep, ImageSize srcSize, float* pDst,
                                     int32_t dstStep, ImageSize dstSize, int32_t top, int32_t left);
StatusCode copyWithEdgeFrame_32f_C4IR(float* pSrcDst, int32_t dstStep, ImageSize srcSize, ImageSize dstSize,
                                      int32_t top, int32_t left);

// ---------------------------------------------------------------------------
// Mirrored frame, 32-bit sizes.
// ---------------------------------------------------------------------------
StatusCode copyWithMirrorFrame_8u_C1R(const void* pSrc, int32_t srcStep, ImageSize srcSize, void* pDst, int32_t dstStep,
                                      ImageSize dstSize, int32_t top, int32_t left);
// In-place mirrored framing reflects pixels that already sit in the buffer into the frame around
// them. step is both the source region's step and the destination's.
StatusCode copyWithMirrorFrame_8u_C1IR(void* pSrcDst, int32_t step, ImageSize srcSize, ImageSize dstSize, int32_t top,
                                       int32_t left);
// The mirror reflects about the edge pixel without repeating it. The source row a b c d with left
// 2 and right 2 becomes c b a b c d c b.
StatusCode copyWithMirrorFrame_8u_C3R(const void* pSrc, int32_t srcStep, ImageSize srcSize, void* pDst, int32_t dstStep,
                                      ImageSize dstSize, int32_t top, int32_t left);
// Frames wider than the source repeat with period 2 * (width - 1). For the row a b c with left 5,
// indices -1..-5 read 1, 2, 1, 0, 1, so the row becomes b a b c b a b c.
StatusCode copyWithMirrorFrame_8u_C3IR(void* pSrcDst, int32_t step, ImageSize srcSize, ImageSize dstSize, int32_t top,
                                       int32_t left);
StatusCode copyWithMirrorFrame_8u_C4R(const void* pSrc, int32_t srcStep, ImageSize srcSize, void* pDst, int32_t dstStep,
                                      ImageSize dstSize, int32_t top, int32_t left);
StatusCode copyWithMirrorFrame_8u_C4IR(void* pSrcDst, int32_t step, ImageSize srcSize, ImageSize dstSize, int32_t top,
                                       int32_t left);
// The mirrored forms take void pointers, so 16u and other 2-byte images reach the 16s entries
// without a cast. Only the element size in the name matters.
StatusCode copyWithMirrorFrame_16s_C1R(const void* pSrc, int32_t srcStep, ImageSize srcSize, void* pDst,
                                       int32_t dstStep, ImageSize dstSize, int32_t top, int32_t left);
StatusCode copyWithMirrorFrame_16s_C1IR(void* pSrcDst, int32_t step, ImageSize srcSize, ImageSize dstSize, int32_t top,
                                        int32_t left);
StatusCode copyWithMirrorFrame_16s_C3R(const void* pSrc, int32_t srcStep, ImageSize srcSize, void* pDst,
                                       int32_t dstStep, ImageSize dstSize, int32_t top, int32_t left);
StatusCode copyWithMirrorFrame_16s_C3IR(void* pSrcDst, int32_t step, ImageSize srcSize, ImageSize dstSize, int32_t top,
                                        int32_t left);
StatusCode copyWithMirrorFrame_16s_C4R(const void* pSrc, int32_t srcStep, ImageSize srcSize, void* pDst,
                                       int32_t dstStep, ImageSize dstSize, int32_t top, int32_t left);
StatusCode copyWithMirrorFrame_16s_C4IR(void* pSrcDst, int32_t step, ImageSize srcSize, ImageSize dstSize, int32_t top,
                                        int32_t left);
// The 32f mirrored form serves any 4-byte element, int32 and uint32 included, because pixels move
// as bit patterns.
StatusCode copyWithMirrorFrame_32f_C1R(const void* pSrc, int32_t srcStep, ImageSize srcSize, void* pDst,
                                       int32_t dstStep, ImageSize dstSize, int32_t top, int32_t left);
StatusCode copyWithMirrorFrame_32f_C1IR(void* pSrcDst, int32_t step, ImageSize srcSize, ImageSize dstSize, int32_t top,
                                        int32_t left);
StatusCode copyWithMirrorFrame_32f_C3R(const void* pSrc, int32_t srcStep, ImageSize srcSize, void* pDst,
                                       int32_t dstStep, ImageSize dstSize, int32_t top, int32_t left);
StatusCode copyWithMirrorFrame_32f_C3IR(void* pSrcDst, int32_t step, ImageSize srcSize, ImageSize dstSize, int32_t top,
                                        int32_t left);
StatusCode copyWithMirrorFrame_32f_C4R(const void* pSrc, int32_t srcStep, ImageSize srcSize, void* pDst,
                                       int32_t dstStep, ImageSize dstSize, int32_t top, int32_t left);
StatusCode copyWithMirrorFrame_32f_C4IR(void* pSrcDst, int32_t step, ImageSize srcSize, ImageSize dstSize, int32_t top,
                                        int32_t left);

// ---------------------------------------------------------------------------
// 64-bit sizes: steps, sizes, top and left in 64 bits; long rows are moved
// in pieces. No 16u entries: the 16s forms serve both.
// ---------------------------------------------------------------------------
StatusCode copyWithConstFrame_8u_C1R_L(const uint8_t* pSrc, int64_t srcStep, ImageSizeL srcSize, uint8_t* pDst,
                                       int64_t dstStep, ImageSizeL dstSize, int64_t top, int64_t left, uint8_t value);
// The 64-bit constant forms take the same arguments and make the same checks with int64_t sizes,
// steps, top and left. Rows longer than one copy can handle are moved in pieces.
StatusCode copyWithConstFrame_8u_C3R_L(const uint8_t* pSrc, int64_t srcStep, ImageSizeL srcSize, uint8_t* pDst,
                                       int64_t dstStep, ImageSizeL dstSize, int64_t top, int64_t left,
                                       const uint8_t* pValue);
StatusCode copyWithConstFrame_8u_C4R_L(const uint8_t* pSrc, int64_t srcStep, ImageSizeL srcSize, uint8_t* pDst,
                                       int64_t dstStep, ImageSizeL dstSize, int64_t top, int64_t left,
                                       const uint8_t* pValue);
StatusCode copyWithConstFrame_16s_C1R_L(const int16_t* pSrc, int64_t srcStep, ImageSizeL srcSize, int16_t* pDst,
                                        int64_t dstStep, ImageSizeL dstSize, int64_t top, int64_t left, int16_t value);
StatusCode copyWithConstFrame_16s_C3R_L(const int16_t* pSrc, int64_t srcStep, ImageSizeL srcSize, int16_t* pDst,
                                        int64_t dstStep, ImageSizeL dstSize, int64_t top, int64_t left,
                                        const int16_t* pValue);
StatusCode copyWithConstFrame_16s_C4R_L(const int16_t* pSrc, int64_t srcStep, ImageSizeL srcSize, int16_t* pDst,
                                        int64_t dstStep, ImageSizeL dstSize, int64_t top, int64_t left,
                                        const int16_t* pValue);
// Like the 32-bit form, the float value is passed by value, so no null-value check applies to it.
StatusCode copyWithConstFrame_32f_C1R_L(const float* pSrc, int64_t srcStep, ImageSizeL srcSize, float* pDst,
                                        int64_t dstStep, ImageSizeL dstSize, int64_t top, int64_t left, float value);
StatusCode copyWithConstFrame_32f_C3R_L(const float* pSrc, int64_t srcStep, ImageSizeL srcSize, float* pDst,
                                        int64_t dstStep, ImageSizeL dstSize, int64_t top, int64_t left,
                                        const float* pValue);
StatusCode copyWithConstFrame_32f_C4R_L(const float* pSrc, int64_t srcStep, ImageSizeL srcSize, float* pDst,
                                        int64_t dstStep, ImageSizeL dstSize, int64_t top, int64_t left,
                                        const float* pValue);

// This 64-bit row kernel has no checks, like its 32-bit counterpart. Its widths and offsets are
// int64_t, so a row of more than 2^31 bytes can be framed once checkFrameCopy has accepted it.
void constFrameRows_8u_C1_L(const uint8_t* pSrc, int64_t srcStep, int64_t srcWidth, int64_t srcHeight, uint8_t* pDst,
                            int64_t dstStep, int64_t dstWidth, int64_t dstHeight, int64_t top, int64_t left,
                            uint8_t value);
void constFrameRows_8u_C3_L(const uint8_t* pSrc, int64_t srcStep, int64_t srcWidth, int64_t srcHeight, uint8_t* pDst,
                            int64_t dstStep, int64_t dstWidth, int64_t dstHeight, int64_t top, int64_t left,
                            const uint8_t* pValue);
void constFrameRows_8u_C4_L(const uint8_t* pSrc, int64_t srcStep, int64_t srcWidth, int64_t srcHeight, uint8_t* pDst,
                            int64_t dstStep, int64_t dstWidth, int64_t dstHeight, int64_t top, int64_t left,
                            const uint8_t* pValue);

// The 64-bit mirrored forms follow the same reflection rule as the 32-bit ones. Only the integer
// widths of the geometry change.
StatusCode copyWithMirrorFrame_8u_C1R_L(const void* pSrc, int64_t srcStep, ImageSizeL srcSize, void* pDst,
                                        int64_t dstStep, ImageSizeL dstSize, int64_t top, int64_t left);
// The in-place 64-bit mirror uses one int64_t step for both the source region and the frame, as in
// the 32-bit in-place form.
StatusCode copyWithMirrorFrame_8u_C1IR_L(void* pSrcDst, int64_t step, ImageSizeL srcSize, ImageSizeL dstSize,
                                         int64_t top, int64_t left);
StatusCode copyWithMirrorFrame_8u_C3R_L(const void* pSrc, int64_t srcStep, ImageSizeL srcSize, void* pDst,
                                        int64_t dstStep, ImageSizeL dstSize, int64_t top, int64_t left);
StatusCode copyWithMirrorFrame_8u_C3IR_L(void* pSrcDst, int64_t step, ImageSizeL srcSize, ImageSizeL dstSize,
                                         int64_t top, int64_t left);
StatusCode copyWithMirrorFrame_8u_C4R_L(const void* pSrc, int64_t srcStep, ImageSizeL srcSize, void* pDst,
                                        int64_t dstStep, ImageSizeL dstSize, int64_t top, int64_t left);
StatusCode copyWithMirrorFrame_8u_C4IR_L(void* pSrcDst, int64_t step, ImageSizeL srcSize, ImageSizeL dstSize,
                                         int64_t top, int64_t left);
StatusCode copyWithMirrorFrame_16s_C1R_L(const void* pSrc, int64_t srcStep, ImageSizeL srcSize, void* pDst,
                                         int64_t dstStep, ImageSizeL dstSize, int64_t top, int64_t left);
StatusCode copyWithMirrorFrame_16s_C1IR_L(void* pSrcDst, int64_t step, ImageSizeL srcSize, ImageSizeL dstSize,
                                          int64_t top, int64_t left);
StatusCode copyWithMirrorFrame_16s_C3R_L(const void* pSrc, int64_t srcStep, ImageSizeL srcSize, void* pDst,
                                         int64_t dstStep, ImageSizeL dstSize, int64_t top, int64_t left);
StatusCode copyWithMirrorFrame_16s_C3IR_L(void* pSrcDst, int64_t step, ImageSizeL srcSize, ImageSizeL dstSize,
                                          int64_t top, int64_t left);
StatusCode copyWithMirrorFrame_16s_C4R_L(const void* pSrc, int64_t srcStep, ImageSizeL srcSize, void* pDst,
                                         int64_t dstStep, ImageSizeL dstSize, int64_t top, int64_t left);
StatusCode copyWithMirrorFrame_16s_C4IR_L(void* pSrcDst, int64_t step, ImageSizeL srcSize, ImageSizeL dstSize,
                                          int64_t top, int64_t left);
StatusCode copyWithMirrorFrame_32f_C1R_L(const void* pSrc, int64_t srcStep, ImageSizeL srcSize, void* pDst,
                                         int64_t dstStep, ImageSizeL dstSize, int64_t top, int64_t left);
StatusCode copyWithMirrorFrame_32f_C1IR_L(void* pSrcDst, int64_t step, ImageSizeL srcSize, ImageSizeL dstSize,
                                          int64_t top, int64_t left);
StatusCode copyWithMirrorFrame_32f_C3R_L(const void* pSrc, int64_t srcStep, ImageSizeL srcSize, void* pDst,
                                         int64_t dstStep, ImageSizeL dstSize, int64_t top, int64_t left);
StatusCode copyWithMirrorFrame_32f_C3IR_L(void* pSrcDst, int64_t step, ImageSizeL srcSize, ImageSizeL dstSize,
                                          int64_t top, int64_t left);
StatusCode copyWithMirrorFrame_32f_C4R_L(const void* pSrc, int64_t srcStep, ImageSizeL srcSize, void* pDst,
                                         int64_t dstStep, ImageSizeL dstSize, int64_t top, int64_t left);
StatusCode copyWithMirrorFrame_32f_C4IR_L(void* pSrcDst, int64_t step, ImageSizeL srcSize, ImageSizeL dstSize,
                                          int64_t top, int64_t left);

// The 64-bit replicated forms, like the other 64-bit groups, have no 16u entries; 16u images use
// the 16s entries. The repeated edge pixels are the same as in the 32-bit forms.
StatusCode copyWithEdgeFrame_8u_C1R_L(const uint8_t* pSrc, int64_t srcStep, ImageSizeL srcSize, uint8_t* pDst,
                                      int64_t dstStep, ImageSizeL dstSize, int64_t top, int64_t left);
StatusCode copyWithEdgeFrame_8u_C1IR_L(uint8_t* pSrcDst, int64_t step, ImageSizeL srcSize, ImageSizeL dstSize,
                                       int64_t top, int64_t left);
StatusCode copyWithEdgeFrame_8u_C3R_L(const uint8_t* pSrc, int64_t srcStep, ImageSizeL srcSize, uint8_t* pDst,
                                      int64_t dstStep, ImageSizeL dstSize, int64_t top, int64_t left);
StatusCode copyWithEdgeFrame_8u_C3IR_L(uint8_t* pSrcDst, int64_t step, ImageSizeL srcSize, ImageSizeL dstSize,
                                       int64_t top, int64_t left);
StatusCode copyWithEdgeFrame_8u_C4R_L(const uint8_t* pSrc, int64_t srcStep, ImageSizeL srcSize, uint8_t* pDst,
                                      int64_t dstStep, ImageSizeL dstSize, int64_t top, int64_t left);
StatusCode copyWithEdgeFrame_8u_C4IR_L(uint8_t* pSrcDst, int64_t step, ImageSizeL srcSize, ImageSizeL dstSize,
                                       int64_t top, int64_t left);
StatusCode copyWithEdgeFrame_16s_C1R_L(const int16_t* pSrc, int64_t srcStep, ImageSizeL srcSize, int16_t* pDst,
                                       int64_t dstStep, ImageSizeL dstSize, int64_t top, int64_t left);
// The in-place 16s form, 64-bit, writes only the frame around pSrcDst. Its checks are made before
// any store.
StatusCode copyWithEdgeFrame_16s_C1IR_L(int16_t* pSrcDst, int64_t step, ImageSizeL srcSize, ImageSizeL dstSize,
                                        int64_t top, int64_t left);
StatusCode copyWithEdgeFrame_16s_C3R_L(const int16_t* pSrc, int64_t srcStep, ImageSizeL srcSize, int16_t* pDst,
                                       int64_t dstStep, ImageSizeL dstSize, int64_t top, int64_t left);
StatusCode copyWithEdgeFrame_16s_C3IR_L(int16_t* pSrcDst, int64_t step, ImageSizeL srcSize, ImageSizeL dstSize,
                                        int64_t top, int64_t left);
StatusCode copyWithEdgeFrame_16s_C4R_L(const int16_t* pSrc, int64_t srcStep, ImageSizeL srcSize, int16_t* pDst,
                                       int64_t dstStep, ImageSizeL dstSize, int64_t top, int64_t left);
StatusCode copyWithEdgeFrame_16s_C4IR_L(int16_t* pSrcDst, int64_t step, ImageSizeL srcSize, ImageSizeL dstSize,
                                        int64_t top, int64_t left);
StatusCode copyWithEdgeFrame_32f_C1R_L(const float* pSrc, int64_t srcStep, ImageSizeL srcSize, float* pDst,
                                       int64_t dstStep, ImageSizeL dstSize, int64_t top, int64_t left);
StatusCode copyWithEdgeFrame_32f_C1IR_L(float* pSrcDst, int64_t step, ImageSizeL srcSize, ImageSizeL dstSize,
                                        int64_t top, int64_t left);
StatusCode copyWithEdgeFrame_32f_C3R_L(const float* pSrc, int64_t srcStep, ImageSizeL srcSize, float* pDst,
                                       int64_t dstStep, ImageSizeL dstSize, int64_t top, int64_t left);
StatusCode copyWithEdgeFrame_32f_C3IR_L(float* pSrcDst, int64_t step, ImageSizeL srcSize, ImageSizeL dstSize,
                                        int64_t top, int64_t left);
StatusCode copyWithEdgeFrame_32f_C4R_L(const float* pSrc, int64_t srcStep, ImageSizeL srcSize, float* pDst,
                                       int64_t dstStep, ImageSizeL dstSize, int64_t top, int64_t left);
StatusCode copyWithEdgeFrame_32f_C4IR_L(float* pSrcDst, int64_t step, ImageSizeL srcSize, ImageSizeL dstSize,
                                        int64_t top, int64_t left);

// Copies roiSize.height rows of roiSize.width bytes; steps are used as given
// (any value). Rows above 2^30 bytes go in pieces of 2^30 bytes.
StatusCode copy_8u_C1R_L(const uint8_t* pSrc, int64_t srcStep, uint8_t* pDst, int64_t dstStep, ImageSizeL roiSize);

// ---------------------------------------------------------------------------
// Row helpers shared by the border copies.
// ---------------------------------------------------------------------------

// One pixel (1, 2, 3, 4, 6, 8, 12 or 16 bytes) laid out as the doubled
// pattern block of the row fills, with the fill of its size.
class PixelPattern {
public:
    using Fill = void (*)(const void* pBlock, void* pDst, uint64_t nBytes, int32_t streamFlag);
    // The constructor lays the pixelBytes bytes at pPixel out as the doubled pattern block and
    // chooses the fill for that size. pixelBytes must be one of the listed sizes.
    PixelPattern(const void* pPixel, int32_t pixelBytes);
    // Writes the pixel over nBytes (a multiple of the pixel size) from pDst,
    // ordinary stores; nothing for 0.
    void fill(void* pDst, int64_t nBytes) const;

private:
    // 96 bytes is twice 48, the least common multiple of 16 and every listed pixel size. The block
    // therefore holds whole pixels and whole 16-byte vectors for each size, and alignas(16) lets
    // it be read with aligned 16-byte loads.
    alignas(16) uint8_t bytes_[96];
    // This is the fill chosen for the pixel size. It takes a stream flag, which fill() sets for
    // ordinary stores, and an unsigned byte count, into which fill() converts its int64_t count.
    Fill fill_;
};

// A forward row copy of nBytes bytes (0 copies nothing).
using RowCopy = void (*)(const void* pSrc, void* pDst, int64_t nBytes);

// Forward copy through the block copier with ordinary stores.
void copyBytesPlain(const void* pSrc, void* pDst, int64_t nBytes);

// n copies of one pixel of pixelBytes bytes from pDst on.
void repeatPixel(void* pDst, int64_t n, const void* pPixel, int32_t pixelBytes);

// This widens the 32-bit size exactly, since int32 fits in int64. The 32-bit entries can then hand
// their sizes to checkFrameCopy and checkFrameInPlace, which take only ImageSizeL.
inline ImageSizeL wideSize(ImageSize s) { return ImageSizeL{s.width, s.height}; }

// Forward byte copy through the vector copy copy_8u, in pieces that fit its
// 32-bit count (at most 2^30 bytes each).
void copyBytesL(const void* pSrc, void* pDst, int64_t nBytes);

// The argument checks of the frame copies (pointers, steps, sizes) and of
// their in-place forms. pixelBytes guards the destination row's byte count.
StatusCode checkFrameCopy(const void* pSrc, int64_t srcStep, ImageSizeL srcSize, const void* pDst, int64_t dstStep,
                          ImageSizeL dstSize, int64_t top, int64_t left, int32_t pixelBytes);
// This is the in-place form of the checks. It takes one step and a single region pointer, so the
// null-pointer and step checks cover that pointer and that step. pixelBytes bounds the row's byte
// count: a 32f C4 row 2^28 pixels wide would span 2^32 bytes.
StatusCode checkFrameInPlace(const void* pSrcDst, int64_t step, ImageSizeL srcSize, ImageSizeL dstSize, int64_t top,
                             int64_t left, int32_t pixelBytes);

}  // namespace kbr
