// Copies with a replicated frame (the edge pixels repeated), 32-bit and
// 64-bit sizes, out of place and in place.
#include <cstring>

#include "image/border.h"
#include "image/mirror.h"

namespace kbr {
namespace {

// Frame geometry in pixels, shared by the helpers below; only pixelBytes turns pixel counts into
// byte offsets.
struct Frame {
    int64_t srcWidth, srcHeight, dstWidth, dstHeight, top, left;
    int32_t pixelBytes;
    // Right part width in pixels: dstWidth 10, left 2 and srcWidth 5 give 3.
    int64_t right() const { return dstWidth - left - srcWidth; }
    int64_t rowBytes() const { return dstWidth * pixelBytes; }
};

// Packs the sizes and offsets once, so the helpers take a single argument instead of seven.
Frame frameOf(ImageSizeL srcSize, ImageSizeL dstSize, int64_t top, int64_t left, int32_t pixelBytes) {
    return Frame{srcSize.width, srcSize.height, dstSize.width, dstSize.height, top, left, pixelBytes};
}

// Side parts of one middle row from the source row's first and last pixel.
void fillSides(uint8_t* row, const uint8_t* srcRow, const Frame& f) {
    const int32_t p = f.pixelBytes;
    // Left part: f.left copies of the source row's first pixel.
    repeatPixel(row, f.left, srcRow, p);
    // The right part starts after left + srcWidth pixels and repeats the last source pixel, which
    // sits at byte (srcWidth - 1) * p of the source row. With srcWidth 5 and 3-byte pixels that is
    // byte 12.
    repeatPixel(row + (f.left + f.srcWidth) * p, f.right(), srcRow + (f.srcWidth - 1) * p, p);
}

// Rows below and above copy the finished last and first middle rows.
void fillTopAndBottom(uint8_t* pDst, int64_t dstStep, const Frame& f, RowCopy copyRow) {
    // Bottom rows copy the finished last middle row, so this must run after every middle row,
    // sides included, is written; the corners then come out as the corner pixel repeated.
    const uint8_t* last = pDst + (f.top + f.srcHeight - 1) * dstStep;
    for (int64_t y = f.top + f.srcHeight; y < f.dstHeight; ++y) copyRow(last, pDst + y * dstStep, f.rowBytes());
    // Top rows likewise copy the finished first middle row.
    const uint8_t* first = pDst + f.top * dstStep;
    for (int64_t y = 0; y < f.top; ++y) copyRow(first, pDst + y * dstStep, f.rowBytes());
}

// The image already sits inside the larger buffer, with pSrcDst pointing at its first pixel. One
// step serves both the image and the frame.
StatusCode edgeFrameInPlace(void* pSrcDst, int64_t step, ImageSizeL srcSize, ImageSizeL dstSize, int64_t top,
                            int64_t left, int32_t pixelBytes) {
    const StatusCode status = checkFrameInPlace(pSrcDst, step, srcSize, dstSize, top, left, pixelBytes);
    if (status != StatusOk) return status;
    const Frame f = frameOf(srcSize, dstSize, top, left, pixelBytes);
    // The source pixels stay; only the frame around them is written.
    uint8_t* pDst = static_cast<uint8_t*>(pSrcDst) - top * step - left * pixelBytes;
    for (int64_t i = 0; i < f.srcHeight; ++i) {
        uint8_t* row = pDst + (top + i) * step;
        // The source row is the middle of this same destination row. The left part ends before it
        // and the right part starts after it, so fillSides never overwrites the pixels it reads.
        fillSides(row, row + left * pixelBytes, f);
    }
    // The in-place path always uses copyBytesPlain, whichever size width the caller used.
    fillTopAndBottom(pDst, step, f, copyBytesPlain);
    return StatusOk;
}

StatusCode edgeFrameCopy(const void* pSrc, int64_t srcStep, ImageSizeL srcSize, void* pDst, int64_t dstStep,
                         ImageSizeL dstSize, int64_t top, int64_t left, int32_t pixelBytes, RowCopy copyRow) {
    // The same pointer for source and destination is taken as the in-place layout: pDst is then
    // the image's first pixel rather than the frame's, and srcStep is not used.
    if (pSrc == pDst) return edgeFrameInPlace(pDst, dstStep, srcSize, dstSize, top, left, pixelBytes);
    const StatusCode status = checkFrameCopy(pSrc, srcStep, srcSize, pDst, dstStep, dstSize, top, left, pixelBytes);
    if (status != StatusOk) return status;
    const Frame f = frameOf(srcSize, dstSize, top, left, pixelBytes);
    const auto* s = static_cast<const uint8_t*>(pSrc);
    auto* d = static_cast<uint8_t*>(pDst);
    // Each middle row gets its sides read from the source row and its middle copied with the
    // caller's copyRow; the order within a row does not matter, since nothing reads the
    // destination row yet.
    for (int64_t i = 0; i < f.srcHeight; ++i) {
        const uint8_t* srcRow = s + i * srcStep;
        uint8_t* row = d + (top + i) * dstStep;
        fillSides(row, srcRow, f);
        copyRow(srcRow, row + left * pixelBytes, f.srcWidth * pixelBytes);
    }
    // Top and bottom rows are copied with the same copyRow as the middles.
    fillTopAndBottom(d, dstStep, f, copyRow);
    return StatusOk;
}

}  // namespace

// The 32-bit entries widen their sizes and copy rows with copyBytesPlain.
#define KBR_EDGE_FRAME(NAME, T, C)                                                                              \
    StatusCode NAME(const T* pSrc, int32_t srcStep, ImageSize srcSize, T* pDst, int32_t dstStep, ImageSize dstSize, \
                    int32_t top, int32_t left) {                                                                  \
        return edgeFrameCopy(pSrc, srcStep, wideSize(srcSize), pDst, dstStep, wideSize(dstSize), top, left,       \
                             C * int32_t(sizeof(T)), copyBytesPlain);                                             \
    }
#define KBR_EDGE_FRAME_IN_PLACE(NAME, T, C)                                                                     \
    StatusCode NAME(T* pSrcDst, int32_t dstStep, ImageSize srcSize, ImageSize dstSize, int32_t top, int32_t left) { \
        return edgeFrameInPlace(pSrcDst, dstStep, wideSize(srcSize), wideSize(dstSize), top, left,                \
                                C * int32_t(sizeof(T)));                                                          \
    }
// The 64-bit entries pass their sizes straight through and copy rows with copyBytesL.
#define KBR_EDGE_FRAME_L(NAME, T, C)                                                                                \
    StatusCode NAME(const T* pSrc, int64_t srcStep, ImageSizeL srcSize, T* pDst, int64_t dstStep, ImageSizeL dstSize, \
                    int64_t top, int64_t left) {                                                                    \
        return edgeFrameCopy(pSrc, srcStep, srcSize, pDst, dstStep, dstSize, top, left, C * int32_t(sizeof(T)),     \
                             copyBytesL);                                                                           \
    }
#define KBR_EDGE_FRAME_IN_PLACE_L(NAME, T, C)                                                                      \
    StatusCode NAME(T* pSrcDst, int64_t step, ImageSizeL srcSize, ImageSizeL dstSize, int64_t top, int64_t left) { \
        return edgeFrameInPlace(pSrcDst, step, srcSize, dstSize, top, left, C * int32_t(sizeof(T)));               \
    }
// Pixel bytes are C times the element size: 4 for 8u C4, 6 for 16s C3 and 16 for 32f C4.
KBR_EDGE_FRAME(copyWithEdgeFrame_8u_C1R, uint8_t, 1)
KBR_EDGE_FRAME_IN_PLACE(copyWithEdgeFrame_8u_C1IR, uint8_t, 1)
KBR_EDGE_FRAME_L(copyWithEdgeFrame_8u_C1R_L, uint8_t, 1)
KBR_EDGE_FRAME_IN_PLACE_L(copyWithEdgeFrame_8u_C1IR_L, uint8_t, 1)
KBR_EDGE_FRAME(copyWithEdgeFrame_8u_C3R, uint8_t, 3)
KBR_EDGE_FRAME_IN_PLACE(copyWithEdgeFrame_8u_C3IR, uint8_t, 3)
KBR_EDGE_FRAME_L(copyWithEdgeFrame_8u_C3R_L, uint8_t, 3)
KBR_EDGE_FRAME_IN_PLACE_L(copyWithEdgeFrame_8u_C3IR_L, uint8_t, 3)
KBR_EDGE_FRAME(copyWithEdgeFrame_8u_C4R, uint8_t, 4)
KBR_EDGE_FRAME_IN_PLACE(copyWithEdgeFrame_8u_C4IR, uint8_t, 4)
KBR_EDGE_FRAME_L(copyWithEdgeFrame_8u_C4R_L, uint8_t, 4)
KBR_EDGE_FRAME_IN_PLACE_L(copyWithEdgeFrame_8u_C4IR_L, uint8_t, 4)
KBR_EDGE_FRAME(copyWithEdgeFrame_16s_C1R, int16_t, 1)
KBR_EDGE_FRAME_IN_PLACE(copyWithEdgeFrame_16s_C1IR, int16_t, 1)
KBR_EDGE_FRAME_L(copyWithEdgeFrame_16s_C1R_L, int16_t, 1)
KBR_EDGE_FRAME_IN_PLACE_L(copyWithEdgeFrame_16s_C1IR_L, int16_t, 1)
KBR_EDGE_FRAME(copyWithEdgeFrame_16s_C3R, int16_t, 3)
KBR_EDGE_FRAME_IN_PLACE(copyWithEdgeFrame_16s_C3IR, int16_t, 3)
KBR_EDGE_FRAME_L(copyWithEdgeFrame_16s_C3R_L, int16_t, 3)
KBR_EDGE_FRAME_IN_PLACE_L(copyWithEdgeFrame_16s_C3IR_L, int16_t, 3)
KBR_EDGE_FRAME(copyWithEdgeFrame_16s_C4R, int16_t, 4)
KBR_EDGE_FRAME_IN_PLACE(copyWithEdgeFrame_16s_C4IR, int16_t, 4)
KBR_EDGE_FRAME_L(copyWithEdgeFrame_16s_C4R_L, int16_t, 4)
KBR_EDGE_FRAME_IN_PLACE_L(copyWithEdgeFrame_16s_C4IR_L, int16_t, 4)
KBR_EDGE_FRAME(copyWithEdgeFrame_32f_C1R, float, 1)
KBR_EDGE_FRAME_IN_PLACE(copyWithEdgeFrame_32f_C1IR, float, 1)
KBR_EDGE_FRAME_L(copyWithEdgeFrame_32f_C1R_L, float, 1)
KBR_EDGE_FRAME_IN_PLACE_L(copyWithEdgeFrame_32f_C1IR_L, float, 1)
KBR_EDGE_FRAME(copyWithEdgeFrame_32f_C3R, float, 3)
KBR_EDGE_FRAME_IN_PLACE(copyWithEdgeFrame_32f_C3IR, float, 3)
KBR_EDGE_FRAME_L(copyWithEdgeFrame_32f_C3R_L, float, 3)
KBR_EDGE_FRAME_IN_PLACE_L(copyWithEdgeFrame_32f_C3IR_L, float, 3)
KBR_EDGE_FRAME(copyWithEdgeFrame_32f_C4R, float, 4)
KBR_EDGE_FRAME_IN_PLACE(copyWithEdgeFrame_32f_C4IR, float, 4)
KBR_EDGE_FRAME_L(copyWithEdgeFrame_32f_C4R_L, float, 4)
KBR_EDGE_FRAME_IN_PLACE_L(copyWithEdgeFrame_32f_C4IR_L, float, 4)
#undef KBR_EDGE_FRAME
#undef KBR_EDGE_FRAME_IN_PLACE
#undef KBR_EDGE_FRAME_L
#undef KBR_EDGE_FRAME_IN_PLACE_L

}  // namespace kbr
