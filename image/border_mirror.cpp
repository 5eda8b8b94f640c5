// Copies with a mirrored frame: the image reflected about its edge pixels,
// the edge pixel not repeated, periodic for frames wider than the image.
// 32-bit and 64-bit sizes, out of place and in place.
//
// Every frame is walked as runs of the reflection: ascending runs are block
// copies of the source row, descending runs reversed copies. A frame
// narrower than the image is then one reversed strip per side, and a wide
// frame costs one run per half period, never a division per pixel.
#include <cstring>

#include "image/border.h"
#include "image/mirror.h"

namespace kbr {
namespace {

// Writes n pixels of the walk over source row srcRow (width w >= 2) into out,
// starting with the run at column col, ascending (towards w-1) or descending
// (towards 1). Ascending runs end at w-1 and are followed by a descending run
// from w-2; descending runs end at 1 and are followed by an ascending run
// from 0.
void walkReflection(const uint8_t* srcRow, uint8_t* out, int64_t n, int64_t w, int32_t pixelBytes, int64_t col,
                    bool ascending) {
    while (n > 0) {
        if (ascending) {
            const int64_t len = n < w - col ? n : w - col;
            copyBlockL(srcRow + col * pixelBytes, out, len * pixelBytes, 0);
            out += len * pixelBytes;
            n -= len;
            col = w - 2;
        } else {
            const int64_t len = n < col ? n : col;
            reversePixels(srcRow + (col - len + 1) * pixelBytes, out + len * pixelBytes, len, pixelBytes);
            out += len * pixelBytes;
            n -= len;
            col = 0;
        }
        ascending = !ascending;
    }
}

struct MirrorGeometry {
    const uint8_t* src;
    int64_t srcStep, w, h;
    uint8_t* dst;
    int64_t dstStep, dstWidth, dstHeight, top, left;
    int32_t pixelBytes;
    bool inPlace;  // the source rows already sit in the destination
};

void mirrorFrame(const MirrorGeometry& g, RowCopy copyRow) {
    const int32_t p = g.pixelBytes;
    const int64_t right = g.dstWidth - g.left - g.w;
    // Phase of the left part: the column read at destination column 0.
    const int64_t periodW = 2 * g.w - 2;
    const int64_t d = g.w == 1 ? 0 : g.left % periodW;
    const bool leftAscending = d == 0 || d >= g.w;
    const int64_t leftCol = d == 0 ? 0 : (d < g.w ? d : periodW - d);
    // Source row of destination row 0 and the direction of the row walk.
    int64_t s = 0, dir = 1;
    if (g.h > 1) {
        const int64_t t = g.top % (2 * g.h - 2);
        s = t < g.h ? t : 2 * g.h - 2 - t;
        dir = (t > 0 && t < g.h) ? -1 : 1;
    }
    for (int64_t y = 0; y < g.dstHeight; ++y) {
        const uint8_t* srcRow = g.src + s * g.srcStep;
        uint8_t* row = g.dst + y * g.dstStep;
        uint8_t* copyAt = row + g.left * p;
        uint8_t* rightAt = copyAt + g.w * p;
        if (g.w == 1) {
            repeatPixel(row, g.left, srcRow, p);
            repeatPixel(rightAt, right, srcRow, p);
        } else {
            walkReflection(srcRow, row, g.left, g.w, p, leftCol, leftAscending);
            walkReflection(srcRow, rightAt, right, g.w, p, g.w - 2, false);
        }
        const bool sourceRow = y >= g.top && y < g.top + g.h;
        if (!(g.inPlace && sourceRow)) copyRow(srcRow, copyAt, g.w * p);
        if (g.h > 1) {
            s += dir;
            if (s == 0 || s == g.h - 1) dir = -dir;
        }
    }
}

StatusCode mirrorFrameInPlace(void* pSrcDst, int64_t step, ImageSizeL srcSize, ImageSizeL dstSize, int64_t top,
                              int64_t left, int32_t pixelBytes) {
    const StatusCode status = checkFrameInPlace(pSrcDst, step, srcSize, dstSize, top, left, pixelBytes);
    if (status != StatusOk) return status;
    auto* p = static_cast<uint8_t*>(pSrcDst);
    mirrorFrame(MirrorGeometry{p, step, srcSize.width, srcSize.height, p - top * step - left * pixelBytes, step,
                               dstSize.width, dstSize.height, top, left, pixelBytes, true},
                copyBytesPlain);
    return StatusOk;
}

StatusCode mirrorFrameCopy(const void* pSrc, int64_t srcStep, ImageSizeL srcSize, void* pDst, int64_t dstStep,
                           ImageSizeL dstSize, int64_t top, int64_t left, int32_t pixelBytes, RowCopy copyRow) {
    if (pSrc == pDst) return mirrorFrameInPlace(pDst, dstStep, srcSize, dstSize, top, left, pixelBytes);
    const StatusCode status = checkFrameCopy(pSrc, srcStep, srcSize, pDst, dstStep, dstSize, top, left, pixelBytes);
    if (status != StatusOk) return status;
    mirrorFrame(MirrorGeometry{static_cast<const uint8_t*>(pSrc), srcStep, srcSize.width, srcSize.height,
                               static_cast<uint8_t*>(pDst), dstStep, dstSize.width, dstSize.height, top, left,
                               pixelBytes, false},
                copyRow);
    return StatusOk;
}

}  // namespace

// The 32-bit forms copy the source row with the vector copy, the 64-bit
// forms with ordinary stores.
#define KBR_MIRROR_FRAME(NAME, PIXEL_BYTES)                                                                    \
    StatusCode NAME(const void* pSrc, int32_t srcStep, ImageSize srcSize, void* pDst, int32_t dstStep,           \
                    ImageSize dstSize, int32_t top, int32_t left) {                                              \
        return mirrorFrameCopy(pSrc, srcStep, wideSize(srcSize), pDst, dstStep, wideSize(dstSize), top, left,    \
                               PIXEL_BYTES, copyBytesL);                                                         \
    }
#define KBR_MIRROR_FRAME_IN_PLACE(NAME, PIXEL_BYTES)                                                          \
    StatusCode NAME(void* pSrcDst, int32_t step, ImageSize srcSize, ImageSize dstSize, int32_t top, int32_t left) { \
        return mirrorFrameInPlace(pSrcDst, step, wideSize(srcSize), wideSize(dstSize), top, left, PIXEL_BYTES);   \
    }
#define KBR_MIRROR_FRAME_L(NAME, PIXEL_BYTES)                                                                   \
    StatusCode NAME(const void* pSrc, int64_t srcStep, ImageSizeL srcSize, void* pDst, int64_t dstStep,         \
                    ImageSizeL dstSize, int64_t top, int64_t left) {                                            \
        return mirrorFrameCopy(pSrc, srcStep, srcSize, pDst, dstStep, dstSize, top, left, PIXEL_BYTES,          \
                               copyBytesPlain);                                                                 \
    }
#define KBR_MIRROR_FRAME_IN_PLACE_L(NAME, PIXEL_BYTES)                                                           \
    StatusCode NAME(void* pSrcDst, int64_t step, ImageSizeL srcSize, ImageSizeL dstSize, int64_t top, int64_t left) { \
        return mirrorFrameInPlace(pSrcDst, step, srcSize, dstSize, top, left, PIXEL_BYTES);                        \
    }
KBR_MIRROR_FRAME(copyWithMirrorFrame_8u_C1R, 1 * 1)
KBR_MIRROR_FRAME_IN_PLACE(copyWithMirrorFrame_8u_C1IR, 1 * 1)
KBR_MIRROR_FRAME_L(copyWithMirrorFrame_8u_C1R_L, 1 * 1)
KBR_MIRROR_FRAME_IN_PLACE_L(copyWithMirrorFrame_8u_C1IR_L, 1 * 1)
KBR_MIRROR_FRAME(copyWithMirrorFrame_8u_C3R, 1 * 3)
KBR_MIRROR_FRAME_IN_PLACE(copyWithMirrorFrame_8u_C3IR, 1 * 3)
KBR_MIRROR_FRAME_L(copyWithMirrorFrame_8u_C3R_L, 1 * 3)
KBR_MIRROR_FRAME_IN_PLACE_L(copyWithMirrorFrame_8u_C3IR_L, 1 * 3)
KBR_MIRROR_FRAME(copyWithMirrorFrame_8u_C4R, 1 * 4)
KBR_MIRROR_FRAME_IN_PLACE(copyWithMirrorFrame_8u_C4IR, 1 * 4)
KBR_MIRROR_FRAME_L(copyWithMirrorFrame_8u_C4R_L, 1 * 4)
KBR_MIRROR_FRAME_IN_PLACE_L(copyWithMirrorFrame_8u_C4IR_L, 1 * 4)
KBR_MIRROR_FRAME(copyWithMirrorFrame_16s_C1R, 2 * 1)
KBR_MIRROR_FRAME_IN_PLACE(copyWithMirrorFrame_16s_C1IR, 2 * 1)
KBR_MIRROR_FRAME_L(copyWithMirrorFrame_16s_C1R_L, 2 * 1)
KBR_MIRROR_FRAME_IN_PLACE_L(copyWithMirrorFrame_16s_C1IR_L, 2 * 1)
KBR_MIRROR_FRAME(copyWithMirrorFrame_16s_C3R, 2 * 3)
KBR_MIRROR_FRAME_IN_PLACE(copyWithMirrorFrame_16s_C3IR, 2 * 3)
KBR_MIRROR_FRAME_L(copyWithMirrorFrame_16s_C3R_L, 2 * 3)
KBR_MIRROR_FRAME_IN_PLACE_L(copyWithMirrorFrame_16s_C3IR_L, 2 * 3)
KBR_MIRROR_FRAME(copyWithMirrorFrame_16s_C4R, 2 * 4)
KBR_MIRROR_FRAME_IN_PLACE(copyWithMirrorFrame_16s_C4IR, 2 * 4)
KBR_MIRROR_FRAME_L(copyWithMirrorFrame_16s_C4R_L, 2 * 4)
KBR_MIRROR_FRAME_IN_PLACE_L(copyWithMirrorFrame_16s_C4IR_L, 2 * 4)
KBR_MIRROR_FRAME(copyWithMirrorFrame_32f_C1R, 4 * 1)
KBR_MIRROR_FRAME_IN_PLACE(copyWithMirrorFrame_32f_C1IR, 4 * 1)
KBR_MIRROR_FRAME_L(copyWithMirrorFrame_32f_C1R_L, 4 * 1)
KBR_MIRROR_FRAME_IN_PLACE_L(copyWithMirrorFrame_32f_C1IR_L, 4 * 1)
KBR_MIRROR_FRAME(copyWithMirrorFrame_32f_C3R, 4 * 3)
KBR_MIRROR_FRAME_IN_PLACE(copyWithMirrorFrame_32f_C3IR, 4 * 3)
KBR_MIRROR_FRAME_L(copyWithMirrorFrame_32f_C3R_L, 4 * 3)
KBR_MIRROR_FRAME_IN_PLACE_L(copyWithMirrorFrame_32f_C3IR_L, 4 * 3)
KBR_MIRROR_FRAME(copyWithMirrorFrame_32f_C4R, 4 * 4)
KBR_MIRROR_FRAME_IN_PLACE(copyWithMirrorFrame_32f_C4IR, 4 * 4)
KBR_MIRROR_FRAME_L(copyWithMirrorFrame_32f_C4R_L, 4 * 4)
KBR_MIRROR_FRAME_IN_PLACE_L(copyWithMirrorFrame_32f_C4IR_L, 4 * 4)
#undef KBR_MIRROR_FRAME
#undef KBR_MIRROR_FRAME_IN_PLACE
#undef KBR_MIRROR_FRAME_L
#undef KBR_MIRROR_FRAME_IN_PLACE_L

}  // namespace kbr
