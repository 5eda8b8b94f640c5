// Copies with a constant frame, 32-bit and 64-bit sizes.
#include "image/border.h"
#include "image/mirror.h"

namespace kbr {
namespace {

// Every layout alike, row by row from the top: whole value rows above, then
// each middle row left to right (value, source pixels, value), then whole
// value rows below. Nothing streams: the caller is about to read it back.
void constFrame(const uint8_t* pSrc, int64_t srcStep, int64_t srcWidth, int64_t srcHeight, uint8_t* pDst,
                int64_t dstStep, int64_t dstWidth, int64_t dstHeight, int64_t top, int64_t left, const void* pValue,
                int32_t pixelBytes) {
    // The pixel value is wrapped once per call and reused for every frame run; each fill below
    // takes a byte count rather than a pixel count, so widths are converted to bytes first.
    const PixelPattern value(pValue, pixelBytes);
    // Byte widths. For 16s with 3 channels (6 bytes per pixel), dstWidth 10 and left 2 give
    // rowBytes 60 and leftBytes 12, and srcWidth 5 gives srcBytes 30.
    const int64_t rowBytes = dstWidth * pixelBytes, leftBytes = left * pixelBytes, srcBytes = srcWidth * pixelBytes;
    // The right part is not passed in but is whatever the row has left: in the example 60 - 12 -
    // 30 = 18 bytes, 3 pixels. It is zero when the image reaches the right edge.
    const int64_t rightBytes = rowBytes - leftBytes - srcBytes;
    // Top rows. Row y starts at pDst + y * dstStep with dstStep in bytes; any padding past
    // rowBytes in a row is left untouched.
    for (int64_t y = 0; y < top; ++y) value.fill(pDst + y * dstStep, rowBytes);
    // Middle rows: source row i lands in destination row top + i.
    for (int64_t i = 0; i < srcHeight; ++i) {
        uint8_t* row = pDst + (top + i) * dstStep;
        // Left part, zero bytes when left is 0.
        value.fill(row, leftBytes);
        // The source pixels follow the left part directly; srcStep, like dstStep, is a byte step.
        copyBlockL(pSrc + i * srcStep, row + leftBytes, srcBytes, 0);
        // Right part, from the end of the copied pixels to the end of the row.
        value.fill(row + leftBytes + srcBytes, rightBytes);
    }
    // Bottom rows run from just below the last middle row to dstHeight; with dstHeight equal to
    // top + srcHeight nothing is written here.
    for (int64_t y = top + srcHeight; y < dstHeight; ++y) value.fill(pDst + y * dstStep, rowBytes);
}

// T is the channel type and C the channels per pixel. Arguments are checked first, then everything
// is handed to constFrame as bytes.
template <class T, int C>
StatusCode constFrameCopy(const T* pSrc, int64_t srcStep, ImageSizeL srcSize, T* pDst, int64_t dstStep,
                          ImageSizeL dstSize, int64_t top, int64_t left, const T* pValue) {
    // Pixel size in bytes, known at compile time: float with 3 channels gives 12.
    constexpr int32_t P = C * int32_t(sizeof(T));
    // The geometry and image pointers are checked before the value pointer, so a bad geometry
    // reports its own status even when pValue is also null.
    const StatusCode status = checkFrameCopy(pSrc, srcStep, srcSize, pDst, dstStep, dstSize, top, left, P);
    if (status != StatusOk) return status;
    if (pValue == nullptr) return StatusNullPointer;
    // From here on only bytes matter, so the steps, already in bytes, add directly to uint8_t
    // pointers.
    constFrame(reinterpret_cast<const uint8_t*>(pSrc), srcStep, srcSize.width, srcSize.height,
               reinterpret_cast<uint8_t*>(pDst), dstStep, dstSize.width, dstSize.height, top, left, pValue, P);
    return StatusOk;
}

// The two overloads let one macro body accept either a single-channel value or a pointer to a
// multichannel pixel.
template <class V>
inline const V* valueAddress(const V& value) {
    // Address of the wrapper's own parameter, which lives until constFrameCopy has returned.
    return &value;
}
template <class V>
inline const V* valueAddress(const V* pValue) {
    // The pointer passes through unchanged; for the copy entry points a null is rejected in
    // constFrameCopy.
    return pValue;
}

}  // namespace

// One channel passes the value by value, three and four by pointer; both end
// as the address of the pixel's bytes.
#define KBR_CONST_FRAME(NAME, T, C, VALUE)                                                                     \
    StatusCode NAME(const T* pSrc, int32_t srcStep, ImageSize srcSize, T* pDst, int32_t dstStep, ImageSize dstSize, \
                    int32_t top, int32_t left, VALUE value) {                                                     \
        return constFrameCopy<T, C>(pSrc, srcStep, wideSize(srcSize), pDst, dstStep, wideSize(dstSize), top, left, \
                                    valueAddress(value));                                                          \
    }
// 64-bit form: sizes go straight through, with no widening.
#define KBR_CONST_FRAME_L(NAME, T, C, VALUE)                                                                        \
    StatusCode NAME(const T* pSrc, int64_t srcStep, ImageSizeL srcSize, T* pDst, int64_t dstStep, ImageSizeL dstSize, \
                    int64_t top, int64_t left, VALUE value) {                                                       \
        return constFrameCopy<T, C>(pSrc, srcStep, srcSize, pDst, dstStep, dstSize, top, left, valueAddress(value)); \
    }
// For C3 and C4 the value pointer must reach C channel values.
KBR_CONST_FRAME(copyWithConstFrame_8u_C1R, uint8_t, 1, uint8_t)
KBR_CONST_FRAME_L(copyWithConstFrame_8u_C1R_L, uint8_t, 1, uint8_t)
KBR_CONST_FRAME(copyWithConstFrame_8u_C3R, uint8_t, 3, const uint8_t*)
KBR_CONST_FRAME_L(copyWithConstFrame_8u_C3R_L, uint8_t, 3, const uint8_t*)
KBR_CONST_FRAME(copyWithConstFrame_8u_C4R, uint8_t, 4, const uint8_t*)
KBR_CONST_FRAME_L(copyWithConstFrame_8u_C4R_L, uint8_t, 4, const uint8_t*)
KBR_CONST_FRAME(copyWithConstFrame_16s_C1R, int16_t, 1, int16_t)
KBR_CONST_FRAME_L(copyWithConstFrame_16s_C1R_L, int16_t, 1, int16_t)
KBR_CONST_FRAME(copyWithConstFrame_16s_C3R, int16_t, 3, const int16_t*)
KBR_CONST_FRAME_L(copyWithConstFrame_16s_C3R_L, int16_t, 3, const int16_t*)
KBR_CONST_FRAME(copyWithConstFrame_16s_C4R, int16_t, 4, const int16_t*)
KBR_CONST_FRAME_L(copyWithConstFrame_16s_C4R_L, int16_t, 4, const int16_t*)
KBR_CONST_FRAME(copyWithConstFrame_32f_C1R, float, 1, float)
KBR_CONST_FRAME_L(copyWithConstFrame_32f_C1R_L, float, 1, float)
KBR_CONST_FRAME(copyWithConstFrame_32f_C3R, float, 3, const float*)
KBR_CONST_FRAME_L(copyWithConstFrame_32f_C3R_L, float, 3, const float*)
KBR_CONST_FRAME(copyWithConstFrame_32f_C4R, float, 4, const float*)
KBR_CONST_FRAME_L(copyWithConstFrame_32f_C4R_L, float, 4, const float*)
#undef KBR_CONST_FRAME
#undef KBR_CONST_FRAME_L

StatusCode copyWithConstFrame_16u_C1R(const uint16_t* pSrc, int32_t srcStep, ImageSize srcSize, uint16_t* pDst,
                                      int32_t dstStep, ImageSize dstSize, int32_t top, int32_t left, uint16_t value) {
    // 16u reuses the 16s routine because the element size is the same and the copy is bytewise;
    // the int16_t cast keeps the 16-bit pattern, so 65535 is written as the same two bytes.
    return copyWithConstFrame_16s_C1R(reinterpret_cast<const int16_t*>(pSrc), srcStep, srcSize,
                                      reinterpret_cast<int16_t*>(pDst), dstStep, dstSize, top, left, int16_t(value));
}

// The 8u row kernels: one body serves the 32-bit and the 64-bit counts.
#define KBR_CONST_ROWS(NAME, C, VALUE, WIDTH)                                                                   \
    void NAME(const uint8_t* pSrc, WIDTH srcStep, WIDTH srcWidth, WIDTH srcHeight, uint8_t* pDst, WIDTH dstStep,  \
              WIDTH dstWidth, WIDTH dstHeight, WIDTH top, WIDTH left, VALUE value) {                              \
        constFrame(pSrc, srcStep, srcWidth, srcHeight, pDst, dstStep, dstWidth, dstHeight, top, left,             \
                   valueAddress(value), C);                                                                       \
    }
// These call constFrame directly, with no check at all, so the caller must supply valid pointers,
// a non-null value and a frame that fits the destination.
KBR_CONST_ROWS(constFrameRows_8u_C1, 1, uint8_t, int32_t)
KBR_CONST_ROWS(constFrameRows_8u_C3, 3, const uint8_t*, int32_t)
KBR_CONST_ROWS(constFrameRows_8u_C4, 4, const uint8_t*, int32_t)
KBR_CONST_ROWS(constFrameRows_8u_C1_L, 1, uint8_t, int64_t)
KBR_CONST_ROWS(constFrameRows_8u_C3_L, 3, const uint8_t*, int64_t)
KBR_CONST_ROWS(constFrameRows_8u_C4_L, 4, const uint8_t*, int64_t)
#undef KBR_CONST_ROWS

}  // namespace kbr
