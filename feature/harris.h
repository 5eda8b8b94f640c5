// The structure-tensor blocks shared by the Harris corner response and line
// suppression (private to those two families and their tests).
//
// Both cut the ROI the same way: border strips along the sides whose pixels
// are not in memory, each built with the caller's border rule plus the read
// flags of its inner sides, and interior tiles that read every neighbour from
// the image. A block (strip, tile, or the whole ROI when it is too small to
// cut) computes derivatives over its derivative region (the block, extended
// by the window's reach on the sides it reads from memory), the products
// dx * dx, dx * dy and dy * dy there, and their c x c window means over the
// block; products beyond a built side repeat the nearest computed one
// (BorderRepeatEdge), mirror (BorderReflect) or are 0.0 (BorderFixedValue).
//
// Window c: it reaches M = (c - 1) / 2 pixels left and up and L = c / 2 right
// and down. Derivative radius d: 1 (MaskCode3x3) or 2 (MaskCode5x5). A pixel
// within m = d + M of the left or top edge, or o = d + L of the right or
// bottom edge, reads beyond the ROI.
#pragma once

#include <algorithm>
#include <cstdint>

#include "kbrcv/types.h"

namespace kbr {

// ---------------------------------------------------------------------------
// Geometry.
// ---------------------------------------------------------------------------

// Tile budgets in padded pixels: 256000 / 36 for a float source, 256000 / 29
// for an 8-bit one (their 16-bit derivative planes are half as large).
constexpr int64_t kHarrisTileBudget32f = 7111;
constexpr int64_t kHarrisTileBudget8u = 8827;

struct HarrisWindow {
    int64_t c, M, L, d, m, o;
};
inline HarrisWindow harrisWindow(int32_t mask, int64_t c) {
    const int64_t d = mask == MaskCode5x5 ? 2 : 1, M = (c - 1) / 2, L = c / 2;
    return HarrisWindow{c, M, L, d, d + M, d + L};
}

// Tile width and height before the clamp to the interior: the side s of the
// square budget less the window's margins, rounded up to 16 columns, and the
// rows the budget leaves for it; never below eight windows.
struct HarrisTile {
    int64_t width, height;
};
HarrisTile harrisTileSize(int64_t budget, int64_t c);

// One block of the cut: bw x bh pixels from ROI column x, row y, with its
// border word (BorderReadAll for an interior tile).
struct HarrisBlock {
    int64_t x, y, width, height;
    int32_t border;
};

// The cut of a w x h ROI: the blocks in their order of computation. The
// whole ROI is one block with the caller's word when w <= m + o or
// h <= m + o. Otherwise the strips come first (top, left, right, bottom,
// each only where its side flag is clear), then tiles of at most tw x th
// over the interior, in bands from the top and from the left within a band.
// visit(block) returns a status; the first negative one ends the walk and
// is returned.
struct HarrisCut {
    bool whole;
    HarrisBlock strips[4];
    int32_t stripCount;
    int64_t ix, iy, iw, ih, tw, th;  // interior and tile size (clamped)
};
HarrisCut harrisCut(ImageSize roi, int32_t border, int32_t mask, int64_t c, int64_t budget);

template <class Visit>
StatusCode harrisForEachBlock(const HarrisCut& cut, Visit&& visit) {
    for (int32_t i = 0; i < cut.stripCount; ++i)
        if (const StatusCode st = visit(cut.strips[i]); st < 0) return st;
    if (cut.whole) return StatusOk;
    for (int64_t y = 0; y < cut.ih; y += cut.th)
        for (int64_t x = 0; x < cut.iw; x += cut.tw) {
            const HarrisBlock tile{cut.ix + x, cut.iy + y, std::min(cut.tw, cut.iw - x), std::min(cut.th, cut.ih - y),
                                   BorderReadAll};
            if (const StatusCode st = visit(tile); st < 0) return st;
        }
    return StatusOk;
}

// Work-buffer size that covers every block the cut forms for a ROI, mask,
// window and source type (PixelType8u or PixelType32f), whatever the border
// word: the larger of the planned per-block figure and what the blocks of
// each of the sixteen flag sets really use. A size query of a called filter
// that fails is returned; a total above 2^31 - 1 gives StatusSizeTooLarge.
StatusCode harrisBufferSize(ImageSize roi, int32_t mask, int64_t c, PixelTypeCode type, int64_t* pSize);

// ---------------------------------------------------------------------------
// Derivatives and the averaged products of one block.
// ---------------------------------------------------------------------------

// Central differences of a w x h region, dx = p(x + 1, y) - p(x - 1, y) and
// dy = p(x, y - 1) - p(x, y + 1), unscaled. A neighbour beyond a side whose
// read flag is set comes from memory; beyond a clear side BorderRepeatEdge
// gives the edge pixel, BorderReflect the mirror image (the pixel itself
// when the region is one pixel across with both sides clear) and
// BorderFixedValue the border value. Steps in bytes.
void gradientComponentsCentralDiff_32f_C1R(const float* pSrc, int32_t srcStep, float* pDx, int32_t dxStep,
                                           float* pDy, int32_t dyStep, ImageSize roi, int32_t border,
                                           float borderValue);
void gradientComponentsCentralDiff_8u16s_C1R(const uint8_t* pSrc, int32_t srcStep, int16_t* pDx, int32_t dxStep,
                                             int16_t* pDy, int32_t dyStep, ImageSize roi, int32_t border,
                                             uint8_t borderValue);

// The averaged products A = mean(dx * dx), B = mean(dx * dy),
// C = mean(dy * dy) of a block's pixels, in the work buffer, rows of
// `pitch` floats.
struct TensorPlanes {
    const float* a;
    const float* b;
    const float* c;
    int64_t pitch;
};

// One block of bw x bh pixels at pSrc (its first pixel) with its border
// word: derivatives of the filter type (DerivativeFilterSobel, Scharr or
// CentralDiff; the mask must suit it), products, and for c > 1 the window
// means. The status of the first failing filter is returned.
StatusCode harrisTensorBlock_32f(const float* pSrc, int32_t srcStep, ImageSize block, int32_t filterType,
                                 int32_t mask, int32_t c, int32_t border, float borderValue, uint8_t* pBuffer,
                                 TensorPlanes* pPlanes);
StatusCode harrisTensorBlock_8u(const uint8_t* pSrc, int32_t srcStep, ImageSize block, int32_t filterType,
                                int32_t mask, int32_t c, int32_t border, uint8_t borderValue, uint8_t* pBuffer,
                                TensorPlanes* pPlanes);

// ---------------------------------------------------------------------------
// The Harris blocks: the tensor, then the response
// R = ((A * C - B * B) - T * (k * T)) * f with T = A + C, in single
// precision, f the float rounding of c^4 * scale.
// ---------------------------------------------------------------------------

StatusCode harrisCornerBorderBlock_32f_C1R(const float* pSrc, int32_t srcStep, float* pDst, int32_t dstStep,
                                           ImageSize block, int32_t filterType, int32_t mask, int32_t c, float k,
                                           float scale, int32_t border, float borderValue, uint8_t* pBuffer);
StatusCode harrisCornerBorderBlock_8u32f_C1R(const uint8_t* pSrc, int32_t srcStep, float* pDst, int32_t dstStep,
                                             ImageSize block, int32_t filterType, int32_t mask, int32_t c, float k,
                                             float scale, int32_t border, uint8_t borderValue, uint8_t* pBuffer);
StatusCode harrisCornerTile_32f_C1R(const float* pSrc, int32_t srcStep, float* pDst, int32_t dstStep,
                                    ImageSize tile, int32_t filterType, int32_t mask, int32_t c, float k, float scale,
                                    uint8_t* pBuffer);
StatusCode harrisCornerTile_8u32f_C1R(const uint8_t* pSrc, int32_t srcStep, float* pDst, int32_t dstStep,
                                      ImageSize tile, int32_t filterType, int32_t mask, int32_t c, float k,
                                      float scale, uint8_t* pBuffer);

// The size query of the Harris response, which line suppression shares (the
// same cut, the same blocks): checks in the order a null output, the ROI,
// the mask, the pixel type (PixelType8u or PixelType32f), one channel, the
// window; then the size of the largest block, refused when beyond an int.
StatusCode harrisCornerBufferSize(ImageSize roi, int32_t mask, int32_t window, int32_t dataType,
                                  int32_t numChannels, int* pBufferSize);

// The response of `width` pixels from rows of A, B and C into dst.
void harrisResponseRow_32f(const float* a, const float* b, const float* c, float* dst, int64_t width, float k,
                           float f);

}  // namespace kbr
