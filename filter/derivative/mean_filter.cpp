// Bordered box filter, 32f: entry, buffer layout and size, and the three
// paths (direct, in place, bordered copy).
//
// Out of place the interior is filtered straight from the source with the
// running-sum kernel, and each side that is not read from memory gets a band
// filtered from a small bordered block. In place the blocks are saved first,
// the interior is filtered where it lies (or from a copy when the mask is
// more than half the region), then the bands. A mask as wide or as tall as
// the region goes through one bordered copy of the whole region.
#include <algorithm>
#include <cstdint>

#include "core/border_word.h"
#include "core/element.h"
#include "core/rows.h"
#include "filter/derivative/derivative.h"
#include "filter/derivative/mean_kernels.h"
#include "image/border.h"
#include "image/copy.h"

namespace kbr {
namespace {

// The region, the mask and the band extents that both banded paths share.
struct Geometry {
    int64_t w, h, mw, mh, ax, ay, rx, by, BW, BH, u, t;
    bool T, B, L, R, reflect;
    int32_t kind;
    float value;
    // Interior X x Y; bottom band height V, right band width Rw (the direct
    // path's table). J: first row of the side bands; Vp: rows they leave at
    // the bottom; F: region columns of the right block; P: side block rows.
    int64_t X, Y, V, Rw, J, Vp, F, P;
    bool topBlock, bottomBlock;
};

Geometry geometry(ImageSize roi, ImageSize mask, int32_t border, float value) {
    Geometry g{};
    g.w = roi.width, g.h = roi.height, g.mw = mask.width, g.mh = mask.height;
    g.ax = (g.mw - 1) >> 1, g.ay = (g.mh - 1) >> 1, g.rx = g.mw - 1 - g.ax, g.by = g.mh - 1 - g.ay;
    g.BW = g.w + g.mw - 1, g.BH = g.h + g.mh - 1, g.u = g.w - g.mw + 1, g.t = g.h - g.mh + 1;
    g.T = border & BorderReadTop, g.B = border & BorderReadBottom;
    g.L = border & BorderReadLeft, g.R = border & BorderReadRight;
    g.kind = border & 0xF, g.reflect = g.kind == BorderReflect, g.value = value;
    g.X = g.u, g.Y = g.t, g.V = g.by, g.Rw = g.rx;
    // A reflected band needs two region columns (rows) to mirror from.
    if (g.reflect && g.mw == 2 && !g.R) g.X = g.w - 2, g.Rw = 2;
    if (g.reflect && g.mh == 2 && !g.B) g.Y = g.h - 2, g.V = 2;
    g.topBlock = g.ay > 0 && !g.T;
    g.bottomBlock = g.by > 0 && !g.B;
    g.J = g.topBlock ? g.ay : 0;
    g.Vp = g.bottomBlock ? g.V : 0;
    g.F = (g.reflect && g.mw == 2) ? 2 : g.mw - 1;
    g.P = (g.h - g.J - g.Vp) + g.mh - 1;
    return g;
}

// The frame copy of the border kind: src (sw x sh) lands at (top, left) of
// the dw x dh block (row step dw floats); the rest of the block is built.
void frameCopy(const Geometry& g, const float* src, int32_t srcStep, int64_t sw, int64_t sh, float* block,
               int64_t dw, int64_t dh, int64_t top, int64_t left) {
    const ImageSize s{int32_t(sw), int32_t(sh)}, d{int32_t(dw), int32_t(dh)};
    const int32_t step = int32_t(dw * 4);
    if (g.kind == BorderRepeatEdge) copyWithEdgeFrame_32f_C1R(src, srcStep, s, block, step, d, int32_t(top), int32_t(left));
    else if (g.kind == BorderReflect) copyWithMirrorFrame_32f_C1R(src, srcStep, s, block, step, d, int32_t(top), int32_t(left));
    else copyWithConstFrame_32f_C1R(src, srcStep, s, block, step, d, int32_t(top), int32_t(left), g.value);
}

// The four band blocks, built into `block`; each returns its row width in
// floats (the window origin is the block's first pixel).
int64_t buildTop(const Geometry& g, const float* src, int32_t srcStep, float* block) {
    const float* s = src - (g.L ? g.ax : 0);
    const int64_t sw = g.w + (g.L ? g.ax : 0) + (g.R ? g.rx : 0);
    frameCopy(g, s, srcStep, sw, g.mh - 1, block, g.BW, g.mh - 1 + g.ay, g.ay, g.L ? 0 : g.ax);
    return g.BW;
}

int64_t buildBottom(const Geometry& g, const float* src, int32_t srcStep, float* block) {
    const bool two = g.reflect && g.mh == 2;
    const float* s = rowAt(src, two ? g.h - 2 : g.t, srcStep) - (g.L ? g.ax : 0);
    const int64_t sw = g.w + (g.L ? g.ax : 0) + (g.R ? g.rx : 0), sh = two ? 2 : g.mh - 1;
    frameCopy(g, s, srcStep, sw, sh, block, g.BW, sh + g.by, 0, g.L ? 0 : g.ax);
    return g.BW;
}

int64_t buildLeft(const Geometry& g, const float* src, int32_t srcStep, float* block) {
    frameCopy(g, rowAt(src, g.J - g.ay, srcStep), srcStep, g.mw - 1, g.P, block, g.mw - 1 + g.ax, g.P, 0, g.ax);
    return g.mw - 1 + g.ax;
}

int64_t buildRight(const Geometry& g, const float* src, int32_t srcStep, float* block) {
    frameCopy(g, rowAt(src, g.J - g.ay, srcStep) + (g.w - g.F), srcStep, g.F, g.P, block, g.F + g.rx, g.P, 0, 0);
    return g.F + g.rx;
}

enum class Side { Top, Bottom, Left, Right };
constexpr Side kSides[] = {Side::Top, Side::Bottom, Side::Left, Side::Right};

// A band exists where the window reaches beyond that side.
bool hasBand(const Geometry& g, Side side) {
    switch (side) {
    case Side::Top: return g.ay > 0;
    case Side::Bottom: return g.by > 0;
    case Side::Left: return g.ax > 0;
    default: return g.rx > 0;
    }
}

bool readFromMemory(const Geometry& g, Side side) {
    switch (side) {
    case Side::Top: return g.T;
    case Side::Bottom: return g.B;
    case Side::Left: return g.L;
    default: return g.R;
    }
}

// Output rectangle of a band (the direct path's table).
struct Part {
    int64_t x, y, w, h;
};
Part bandPart(const Geometry& g, Side side) {
    switch (side) {
    case Side::Top: return g.T ? Part{g.ax, 0, g.u, g.ay} : Part{0, 0, g.w, g.ay};
    case Side::Bottom: return g.B ? Part{g.ax, g.h - g.by, g.u, g.by} : Part{0, g.h - g.V, g.w, g.V};
    case Side::Left: return Part{0, g.J, g.ax, g.h - g.J - g.Vp};
    default: {
        const int64_t rw = g.R ? g.rx : g.Rw;
        return Part{g.w - rw, g.J, rw, g.h - g.J - g.Vp};
    }
    }
}

// Window origin of a band read from memory (flagged side).
const float* memoryOrigin(const Geometry& g, Side side, const float* src, int32_t step) {
    switch (side) {
    case Side::Top: return rowAt(src, -g.ay, step);
    case Side::Bottom: return rowAt(src, g.t, step);
    case Side::Left: return rowAt(src, g.J - g.ay, step) - g.ax;
    default: return rowAt(src, g.J - g.ay, step) + g.u;
    }
}

// Columns and rows of the pixels a flagged band reads, as the in-place path
// saves them from its window origin.
ImageSize savedPixels(const Geometry& g, Side side) {
    const int64_t sideRows = g.h + (g.T ? g.ay : 0) + (g.B ? g.by : 0);
    switch (side) {
    case Side::Top: return ImageSize{int32_t(g.w), int32_t(g.ay + g.mh - 1)};
    case Side::Bottom: return ImageSize{int32_t(g.w), int32_t(2 * g.mh - g.ay - 2)};
    case Side::Left: return ImageSize{int32_t(g.mw + g.ax - 1), int32_t(sideRows)};
    default: return ImageSize{int32_t(2 * g.mw - g.ax - 2), int32_t(sideRows)};
    }
}

int64_t buildBand(const Geometry& g, Side side, const float* src, int32_t srcStep, float* block) {
    switch (side) {
    case Side::Top: return buildTop(g, src, srcStep, block);
    case Side::Bottom: return buildBottom(g, src, srcStep, block);
    case Side::Left: return buildLeft(g, src, srcStep, block);
    default: return buildRight(g, src, srcStep, block);
    }
}

void rowSums(const float* origin, int64_t step, float* dst, int32_t dstStep, const Part& p, const Geometry& g) {
    meanFilterRowSums_32f_C1R(origin, int32_t(step), rowAt(dst, p.y, dstStep) + p.x, dstStep,
                              ImageSize{int32_t(p.w), int32_t(p.h)}, ImageSize{int32_t(g.mw), int32_t(g.mh)});
}

// Areas of the work buffer.
struct Areas {
    float* edge;
    float* columnSums;
    float* rows;
    float** rowPointers;
};

Areas areas(ImageSize roi, ImageSize mask, uint8_t* pBuffer) {
    int64_t bytes[4];
    meanFilterBufferLayout(roi, mask, PixelType32f, 1, bytes);
    return Areas{reinterpret_cast<float*>(pBuffer), reinterpret_cast<float*>(pBuffer + bytes[0]),
                 reinterpret_cast<float*>(pBuffer + bytes[0] + bytes[1]),
                 reinterpret_cast<float**>(pBuffer + bytes[0] + bytes[1] + bytes[2])};
}

void borderedCopy(const float* pSrc, int32_t srcStep, float* pDst, int32_t dstStep, ImageSize roi, ImageSize mask,
                  int32_t border, float value, uint8_t* pBuffer) {
    const Geometry g = geometry(roi, mask, border, value);
    float* const image = areas(roi, mask, pBuffer).rows;
    const float* s = rowAt(pSrc, g.T ? -g.ay : 0, srcStep) - (g.L ? g.ax : 0);
    const int64_t sw = g.w + (g.L ? g.ax : 0) + (g.R ? g.rx : 0), sh = g.h + (g.T ? g.ay : 0) + (g.B ? g.by : 0);
    frameCopy(g, s, srcStep, sw, sh, image, g.BW, g.BH, g.T ? 0 : g.ay, g.L ? 0 : g.ax);
    meanFilterRowSums_32f_C1R(image, int32_t(g.BW * 4), pDst, dstStep, roi, mask);
}

}  // namespace

void meanFilterBufferLayout(ImageSize roiSize, ImageSize maskSize, PixelTypeCode dataType, int32_t numChannels,
                            int64_t areaBytes[4]) {
    const int64_t w = roiSize.width, h = roiSize.height, mw = maskSize.width, mh = maskSize.height;
    const int64_t ax = (mw - 1) >> 1, ay = (mh - 1) >> 1;
    const int64_t BW = w + mw - 1, BH = h + mh - 1, u = w - mw + 1, t = h - mh + 1;
    const int64_t e = dataType == PixelType32f ? 4 : (dataType == PixelType16u || dataType == PixelType16s) ? 2 : 1;
    const int64_t ch = numChannels;
    areaBytes[0] = 4 * ch *
                   (2 * BW * (2 * mh - ay - 2) + 2 * BH * (2 * mw - ax - 2) + (mh == 2 ? BW : 0) + (mw == 2 ? BH : 0));
    areaBytes[1] = (ch == 1 ? 4 : 16) * (BW + 4);
    int64_t rowArea = 64 + ch * w * (ay + 1) * e;
    if (u <= mw || t <= mh) rowArea = std::max(rowArea, e * ch * BW * BH);
    areaBytes[2] = rowArea;
    areaBytes[3] = 8 * (ay + 1);
}

void meanFilterDirect_32f_C1R(const float* pSrc, int32_t srcStep, float* pDst, int32_t dstStep, ImageSize roiSize,
                              ImageSize maskSize, int32_t borderType, float value, uint8_t* pBuffer) {
    const Geometry g = geometry(roiSize, maskSize, borderType, value);
    if (readsAllSides(borderType)) {
        meanFilterRowSums_32f_C1R(rowAt(pSrc, -g.ay, srcStep) - g.ax, srcStep, pDst, dstStep, roiSize, maskSize);
        return;
    }
    float* const block = reinterpret_cast<float*>(pBuffer);
    rowSums(pSrc, srcStep, pDst, dstStep, Part{g.ax, g.ay, g.X, g.Y}, g);
    for (const Side side : kSides) {
        if (!hasBand(g, side)) continue;
        if (readFromMemory(g, side))
            rowSums(memoryOrigin(g, side, pSrc, srcStep), srcStep, pDst, dstStep, bandPart(g, side), g);
        else
            rowSums(block, 4 * buildBand(g, side, pSrc, srcStep, block), pDst, dstStep, bandPart(g, side), g);
    }
}

void meanFilterInPlace_32f_C1IR(float* pSrcDst, int32_t step, ImageSize roiSize, ImageSize maskSize,
                                int32_t borderType, float value, uint8_t* pBuffer) {
    const Geometry g = geometry(roiSize, maskSize, borderType, value);
    const Areas a = areas(roiSize, maskSize, pBuffer);
    const Point anchor{int32_t(g.ax), int32_t(g.ay)};
    if (readsAllSides(borderType)) {
        meanFilterColumnSums_32f_C1IR(rowAt(pSrcDst, -g.ay, step) - g.ax, step / 4, roiSize, maskSize, anchor,
                                      a.columnSums, a.rows, a.rowPointers);
        return;
    }
    // Every block is saved before anything is written, at fixed places of
    // the edge-block area; the bands along the flagged sides as plain copies
    // of the pixels they read.
    float* saved[4];
    saved[0] = a.edge;
    saved[1] = saved[0] + (2 * g.mh - g.ay - 2) * g.BW;
    saved[2] = saved[1] + ((g.reflect && g.mh == 2) ? 3 * g.BW : (2 * g.mh - g.ay - 2) * g.BW);
    saved[3] = saved[2] + (2 * g.mw - g.ax - 2) * g.BH;
    int64_t widths[4] = {};
    for (const Side side : kSides) {
        const int i = int(side);
        if (!hasBand(g, side)) continue;
        if (readFromMemory(g, side)) {
            const ImageSize size = savedPixels(g, side);
            copy_32f_C1R(memoryOrigin(g, side, pSrcDst, step), step, saved[i], size.width * 4, size);
            widths[i] = size.width;
        } else {
            widths[i] = buildBand(g, side, pSrcDst, step, saved[i]);
        }
    }
    // The interior, u x t outputs at (ax, ay).
    const ImageSize inner{int32_t(g.u), int32_t(g.t)};
    if (g.u > g.mw && g.t > g.mh) {
        meanFilterColumnSums_32f_C1IR(pSrcDst, step / 4, inner, maskSize, anchor, a.columnSums, a.rows, a.rowPointers);
    } else {
        copy_32f_C1R(pSrcDst, step, a.rows, int32_t(g.w * 4), roiSize);
        rowSums(a.rows, 4 * g.w, pSrcDst, step, Part{g.ax, g.ay, g.u, g.t}, g);
    }
    for (const Side side : kSides)
        if (hasBand(g, side)) rowSums(saved[int(side)], 4 * widths[int(side)], pSrcDst, step, bandPart(g, side), g);
}

StatusCode meanFilterBorder_32f_C1R(const float* pSrc, int32_t srcStep, float* pDst, int32_t dstStep,
                                    ImageSize roiSize, ImageSize maskSize, int32_t borderType,
                                    const float* pBorderValue, uint8_t* pBuffer) {
    if (pSrc == nullptr || pDst == nullptr || pBuffer == nullptr) return StatusNullPointer;
    if (srcStep <= 0 || dstStep <= 0) return StatusBadStep;
    if (roiSize.width <= 0 || roiSize.height <= 0) return StatusBadSize;
    if (maskSize.width <= 0 || maskSize.height <= 0) return StatusBadMaskCode;
    if (uint32_t(borderType) > 0xFF) return StatusBadBorder;
    float value = 0.0f;
    if (borderType != BorderReadAll) {
        const int32_t kind = borderType & 0xF;
        if (kind == BorderFixedValue) {
            if (pBorderValue == nullptr) return StatusNullPointer;
            value = loadElement(pBorderValue);
        } else if (kind != BorderRepeatEdge && kind != BorderReflect) {
            return StatusBadBorder;
        }
    }
    const bool allRead = readsAllSides(borderType);
    if ((roiSize.width > maskSize.width && roiSize.height > maskSize.height) || allRead) {
        if (pSrc == pDst) meanFilterInPlace_32f_C1IR(pDst, dstStep, roiSize, maskSize, borderType, value, pBuffer);
        else meanFilterDirect_32f_C1R(pSrc, srcStep, pDst, dstStep, roiSize, maskSize, borderType, value, pBuffer);
    } else {
        borderedCopy(pSrc, srcStep, pDst, dstStep, roiSize, maskSize, borderType, value, pBuffer);
    }
    return StatusOk;
}

StatusCode meanFilterBorderGetBufferSize(ImageSize roiSize, ImageSize maskSize, PixelTypeCode dataType,
                                         int32_t numChannels, int32_t* pBufferSize) {
    if (pBufferSize == nullptr) return StatusNullPointer;
    if (roiSize.width <= 0 || roiSize.height <= 0) return StatusBadSize;
    if (maskSize.width <= 0 || maskSize.height <= 0) return StatusBadMaskCode;
    if (dataType != PixelType8u && dataType != PixelType16u && dataType != PixelType16s && dataType != PixelType32f)
        return StatusBadPixelType;
    if (numChannels != 1 && numChannels != 3 && numChannels != 4) return StatusUnsupportedChannels;
    int64_t bytes[4];
    meanFilterBufferLayout(roiSize, maskSize, dataType, numChannels, bytes);
    const int64_t total = bytes[0] + bytes[1] + bytes[2] + bytes[3];
    if (total > INT32_MAX) return StatusSizeTooLarge;
    *pBufferSize = int32_t(total);
    return StatusOk;
}

}  // namespace kbr
