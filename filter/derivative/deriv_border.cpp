// Derivative filters with border: entry points, work-buffer sizes, the
// bordered-block builder and the two drivers.
//
// A driver hands every kernel call a source in which the r rows and columns
// around its outputs exist: the caller's image where they lie inside the ROI
// or beyond a side the border word declares readable, a small bordered copy
// in the work buffer where they do not. Only bands 3r pixels thick are
// copied (one block at a time, from the start of the block area); the
// interior, nearly all of the image, is filtered in place.
#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "core/align.h"
#include "core/border_word.h"
#include "core/element.h"
#include "core/memory.h"
#include "core/rows.h"
#include "filter/derivative/bands.h"
#include "filter/derivative/deriv_kernels.h"
#include "image/copy.h"

namespace kbr {
namespace {

inline int64_t roundUp32(int64_t x) { return (x + 31) & ~int64_t(31); }

// Where a pixel of one axis comes from: memory at `index`, or the border
// value.
struct AxisSource {
    bool fixed;
    int64_t index;
};

inline AxisSource mapAxis(int64_t i, int64_t n, uint32_t kind, bool readBefore, bool readAfter) {
    if (i >= 0 && i < n) return {false, i};
    const bool before = i < 0;
    if (before ? readBefore : readAfter) return {false, i};
    if (kind == BorderFixedValue) return {true, 0};
    if (kind == BorderRepeatEdge) return {false, before ? 0 : n - 1};
    // Reflection about the edge pixel. An axis of one or two pixels whose
    // opposite side is not in memory repeats or alternates its pixels;
    // otherwise the mirror may land in the readable memory beyond the
    // opposite side.
    const bool oppositeReadable = before ? readAfter : readBefore;
    if (n <= 2 && !oppositeReadable) return {false, n == 1 ? 0 : ((i % 2) + 2) % 2};
    return {false, before ? -i : 2 * n - 2 - i};
}

template <class T, auto Copy, auto Set>
void borderBlock(const T* src, int64_t srcStep, int64_t w, int64_t h, int32_t border, T value, int64_t row0,
                 int64_t col0, int64_t rows, int64_t cols, T* block) {
    const uint32_t kind = uint32_t(border) & 0xF;
    const bool readTop = border & BorderReadTop, readBottom = border & BorderReadBottom;
    const bool readLeft = border & BorderReadLeft, readRight = border & BorderReadRight;
    const int64_t end = col0 + cols;
    // Columns read straight from the mapped row: [lo, hi).
    const int64_t lo = std::clamp<int64_t>(readLeft ? col0 : 0, col0, end);
    const int64_t hi = std::clamp<int64_t>(readRight ? end : w, lo, end);
    for (int64_t i = 0; i < rows; ++i) {
        T* out = block + i * cols - col0;
        const AxisSource row = mapAxis(row0 + i, h, kind, readTop, readBottom);
        if (row.fixed) {
            Set(value, out + col0, int(cols));
            continue;
        }
        const T* s = rowAt(src, row.index, srcStep);
        auto edge = [&](int64_t j) {
            const AxisSource c = mapAxis(j, w, kind, readLeft, readRight);
            storeElement(out + j, c.fixed ? value : loadElement(s + c.index));
        };
        for (int64_t j = col0; j < lo; ++j) edge(j);
        if (hi > lo) Copy(s + lo, out + lo, int(hi - lo));
        for (int64_t j = hi; j < end; ++j) edge(j);
    }
}

// The block builder of one call, bound to its image and border.
template <class T, void (*Builder)(const T*, int64_t, int64_t, int64_t, int32_t, T, int64_t, int64_t, int64_t,
                                   int64_t, T*)>
struct BlockBuilder {
    const T* src;
    int64_t srcStep, w, h;
    int32_t border;
    T value;
    void operator()(int64_t row0, int64_t col0, int64_t rows, int64_t cols, T* block) const {
        Builder(src, srcStep, w, h, border, value, row0, col0, rows, cols, block);
    }
};

int radiusOf(int32_t maskCode) { return maskCode == MaskCode3x3 ? 1 : 2; }

// Floats of the block area: (max(w, h) + 2r) x 3 for r = 1, x 7 for r = 2.
int64_t blockElements(ImageSize roi, int r) {
    return (int64_t(std::max(roi.width, roi.height)) + 2 * r) * (r == 1 ? 3 : 7);
}

// ---------------------------------------------------------------------------
// Entry points.
// ---------------------------------------------------------------------------

inline bool maskAccepted(bool scharr, int32_t maskCode) {
    return maskCode == MaskCode3x3 || (!scharr && maskCode == MaskCode5x5);
}

template <DerivativeKernelIndex Index>
constexpr bool isScharr = Index == DerivativeKernelIndexScharrX || Index == DerivativeKernelIndexScharrY;

// The entry of both forms: every step a whole number of its elements (the
// 8u source step any number), then the driver of the form.
template <DerivativeKernelIndex Index, class S, class D, class V>
StatusCode derivBorder(const S* src, int32_t srcStep, D* dst, int32_t dstStep, ImageSize roi, int32_t maskCode,
                       int32_t border, V borderValue, uint8_t* buffer) {
    if (src == nullptr || dst == nullptr || buffer == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    if (srcStep % int32_t(sizeof(S)) != 0 || dstStep % int32_t(sizeof(D)) != 0) return StatusMisalignedStep;
    if (!maskAccepted(isScharr<Index>, maskCode)) return StatusBadMaskCode;
    if (!isFilterBorderWord(border)) return StatusBadBorder;
    const int32_t mask = isScharr<Index> ? MaskCode3x3 : maskCode;
    if constexpr (std::is_same_v<S, float>)
        derivFilterBorder_32f_C1R(src, srcStep, dst, dstStep, roi, mask, border, borderValue, buffer, Index);
    else
        derivFilterBorder_8u16s_C1R(src, srcStep, dst, dstStep, roi, mask, border, S(borderValue), buffer, Index);
    return StatusOk;
}

// The common core of the four size functions; computed in 64 bits.
StatusCode derivBufferSizeCore(ImageSize roi, int32_t maskCode, PixelTypeCode srcType, PixelTypeCode dstType,
                               int32_t numChannels, int32_t* pBufferSize) {
    if (pBufferSize == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    if (maskCode != MaskCode3x3 && maskCode != MaskCode5x5) return StatusBadMaskCode;
    const bool pairOk = (srcType == PixelType8u && dstType == PixelType16s) ||
                        (srcType == PixelType16s && dstType == PixelType16s) ||
                        (srcType == PixelType32f && dstType == PixelType32f);
    if (!pairOk) return StatusBadPixelType;
    if (numChannels != 1) return StatusUnsupportedChannels;
    const int r = radiusOf(maskCode);
    const int64_t d = blockElements(roi, r), w = roi.width, h = roi.height;
    int64_t size;
    if (srcType == PixelType8u) {
        size = roundUp32(d) + 32;
    } else {
        const int64_t e = srcType == PixelType16s ? 2 : 4;
        size = roundUp32(e * d) + 2 * r * roundUp32(4 * w) + roundUp32(e * r * (2 * w + 2 * h)) + 32;
    }
    if (size > INT32_MAX) return StatusSizeTooLarge;
    *pBufferSize = int32_t(size);
    return StatusOk;
}

}  // namespace

// ---------------------------------------------------------------------------
// Bordered blocks.
// ---------------------------------------------------------------------------

void derivBorderBlock_8u_C1R(const uint8_t* src, int64_t srcStep, int64_t w, int64_t h, int32_t border,
                             uint8_t value, int64_t row0, int64_t col0, int64_t rows, int64_t cols, uint8_t* block) {
    borderBlock<uint8_t, copy_8u, set_8u>(src, srcStep, w, h, border, value, row0, col0, rows, cols, block);
}

void derivBorderBlock_32f_C1R(const float* src, int64_t srcStep, int64_t w, int64_t h, int32_t border, float value,
                              int64_t row0, int64_t col0, int64_t rows, int64_t cols, float* block) {
    borderBlock<float, copy_32f, set_32f>(src, srcStep, w, h, border, value, row0, col0, rows, cols, block);
}

// ---------------------------------------------------------------------------
// Drivers.
// ---------------------------------------------------------------------------

// Work buffer from its first 32-byte boundary: the block area (A(4d)
// bytes), four result strips (top and bottom r x w, left and right up to
// h x r; A(4r(2w + 2h)) bytes) and the kernel scratch (2r rows of A(4w)).
// The bands' results wait in the strips until the interior is done, because
// in place the interior call reads the pixels next to them.
void derivFilterBorder_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi,
                               int32_t maskCode, int32_t border, float borderValue, uint8_t* buffer,
                               DerivativeKernelIndex index) {
    const DerivativeKernel32f kernel = derivKernelTable_32f[index];
    const int r = radiusOf(maskCode);
    const int64_t w = roi.width, h = roi.height;
    float* const block = alignUp<float>(buffer, 0, 32);
    float* const strips = block + roundUp32(4 * blockElements(roi, r)) / 4;
    float* const scratch = strips + roundUp32(4 * r * (2 * w + 2 * h)) / 4;
    if (readsAllSides(border)) {
        kernel(src, srcStep, dst, dstStep, roi, maskCode, scratch);
        return;
    }
    float* const topStrip = strips;
    float* const bottomStrip = topStrip + r * w;
    float* const leftStrip = bottomStrip + r * w;
    float* const rightStrip = leftStrip + r * h;
    bool ran[6] = {};
    int64_t sideRows = 0, sideTop = 0;
    const BlockBuilder<float, derivBorderBlock_32f_C1R> build{src, srcStep, w, h, border, borderValue};
    auto run = [&](Band band, const float* s, int64_t sStep, int64_t bw, int64_t bh, int64_t y0, int64_t x0) {
        const ImageSize size{int32_t(bw), int32_t(bh)};
        ran[int(band)] = true;
        switch (band) {
        case Band::Top: kernel(s, int32_t(sStep), topStrip, int32_t(4 * w), size, maskCode, scratch); break;
        case Band::Bottom: kernel(s, int32_t(sStep), bottomStrip, int32_t(4 * w), size, maskCode, scratch); break;
        case Band::Left:
            kernel(s, int32_t(sStep), leftStrip, 4 * r, size, maskCode, scratch);
            sideRows = bh, sideTop = y0;
            break;
        case Band::Right:
            kernel(s, int32_t(sStep), rightStrip, 4 * r, size, maskCode, scratch);
            sideRows = bh, sideTop = y0;
            break;
        default: kernel(s, int32_t(sStep), rowAt(dst, y0, dstStep) + x0, dstStep, size, maskCode, scratch); break;
        }
    };
    bandedPass(src, srcStep, roi, r, 2 * r, border, block, build, run);
    const ImageSize band{int32_t(w), r}, side{r, int32_t(sideRows)};
    if (ran[int(Band::Top)]) copy_32f_C1R(topStrip, int32_t(4 * w), dst, dstStep, band);
    if (ran[int(Band::Bottom)]) copy_32f_C1R(bottomStrip, int32_t(4 * w), rowAt(dst, h - r, dstStep), dstStep, band);
    if (sideRows > 0) {
        float* first = rowAt(dst, sideTop, dstStep);
        if (ran[int(Band::Left)]) copy_32f_C1R(leftStrip, 4 * r, first, dstStep, side);
        if (ran[int(Band::Right)]) copy_32f_C1R(rightStrip, 4 * r, first + (w - r), dstStep, side);
    }
}

// 8u to 16s: the source is never the destination, so every band writes its
// results straight into place. Work buffer: one block area from the first
// 32-byte boundary.
void derivFilterBorder_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, ImageSize roi,
                                 int32_t maskCode, int32_t border, uint8_t borderValue, uint8_t* buffer,
                                 DerivativeKernelIndex index) {
    const DerivativeKernel8u16s kernel = derivKernelTable_8u16s[index];
    if (readsAllSides(border)) {
        kernel(src, srcStep, dst, dstStep, roi, maskCode);
        return;
    }
    const int r = radiusOf(maskCode);
    uint8_t* const block = alignUp<uint8_t>(buffer, 0, 32);
    const BlockBuilder<uint8_t, derivBorderBlock_8u_C1R> build{src, srcStep, roi.width, roi.height, border,
                                                               borderValue};
    bandedPass(src, srcStep, roi, r, 2 * r, border, block, build,
               [&](Band, const uint8_t* s, int64_t sStep, int64_t bw, int64_t bh, int64_t y0, int64_t x0) {
                   kernel(s, int32_t(sStep), rowAt(dst, y0, dstStep) + x0, dstStep,
                          ImageSize{int32_t(bw), int32_t(bh)}, maskCode);
               });
}

// ---------------------------------------------------------------------------
// Entry points and sizes.
// ---------------------------------------------------------------------------

StatusCode derivSobelXBorder_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi,
                                     int32_t maskCode, int32_t border, float borderValue, uint8_t* buffer) {
    return derivBorder<DerivativeKernelIndexSobelX>(src, srcStep, dst, dstStep, roi, maskCode, border, borderValue,
                                                    buffer);
}
StatusCode derivSobelYBorder_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi,
                                     int32_t maskCode, int32_t border, float borderValue, uint8_t* buffer) {
    return derivBorder<DerivativeKernelIndexSobelY>(src, srcStep, dst, dstStep, roi, maskCode, border, borderValue,
                                                    buffer);
}
StatusCode derivSobelXRevBorder_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep,
                                        ImageSize roi, int32_t maskCode, int32_t border, float borderValue,
                                        uint8_t* buffer) {
    return derivBorder<DerivativeKernelIndexSobelXRev>(src, srcStep, dst, dstStep, roi, maskCode, border, borderValue,
                                                       buffer);
}
StatusCode derivScharrXBorder_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi,
                                      int32_t maskCode, int32_t border, float borderValue, uint8_t* buffer) {
    return derivBorder<DerivativeKernelIndexScharrX>(src, srcStep, dst, dstStep, roi, maskCode, border, borderValue,
                                                     buffer);
}
StatusCode derivScharrYBorder_32f_C1R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize roi,
                                      int32_t maskCode, int32_t border, float borderValue, uint8_t* buffer) {
    return derivBorder<DerivativeKernelIndexScharrY>(src, srcStep, dst, dstStep, roi, maskCode, border, borderValue,
                                                     buffer);
}

StatusCode derivSobelXBorder_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep,
                                       ImageSize roi, int32_t maskCode, int32_t border, int32_t borderValue,
                                       uint8_t* buffer) {
    return derivBorder<DerivativeKernelIndexSobelX>(src, srcStep, dst, dstStep, roi, maskCode, border, borderValue,
                                                    buffer);
}
StatusCode derivSobelYBorder_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep,
                                       ImageSize roi, int32_t maskCode, int32_t border, int32_t borderValue,
                                       uint8_t* buffer) {
    return derivBorder<DerivativeKernelIndexSobelY>(src, srcStep, dst, dstStep, roi, maskCode, border, borderValue,
                                                    buffer);
}
StatusCode derivSobelXRevBorder_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep,
                                          ImageSize roi, int32_t maskCode, int32_t border, int32_t borderValue,
                                          uint8_t* buffer) {
    return derivBorder<DerivativeKernelIndexSobelXRev>(src, srcStep, dst, dstStep, roi, maskCode, border, borderValue,
                                                       buffer);
}
StatusCode derivScharrXBorder_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep,
                                        ImageSize roi, int32_t maskCode, int32_t border, int32_t borderValue,
                                        uint8_t* buffer) {
    return derivBorder<DerivativeKernelIndexScharrX>(src, srcStep, dst, dstStep, roi, maskCode, border, borderValue,
                                                     buffer);
}
StatusCode derivScharrYBorder_8u16s_C1R(const uint8_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep,
                                        ImageSize roi, int32_t maskCode, int32_t border, int32_t borderValue,
                                        uint8_t* buffer) {
    return derivBorder<DerivativeKernelIndexScharrY>(src, srcStep, dst, dstStep, roi, maskCode, border, borderValue,
                                                     buffer);
}

StatusCode derivSobelXGetBufferSize(ImageSize roi, int32_t maskCode, PixelTypeCode srcType, PixelTypeCode dstType,
                                    int32_t numChannels, int32_t* pBufferSize) {
    return derivBufferSizeCore(roi, maskCode, srcType, dstType, numChannels, pBufferSize);
}
StatusCode derivSobelYGetBufferSize(ImageSize roi, int32_t maskCode, PixelTypeCode srcType, PixelTypeCode dstType,
                                    int32_t numChannels, int32_t* pBufferSize) {
    if (srcType == PixelType16s) return StatusBadPixelType;
    return derivBufferSizeCore(roi, maskCode, srcType, dstType, numChannels, pBufferSize);
}
StatusCode derivSobelXRevGetBufferSize(ImageSize roi, int32_t maskCode, PixelTypeCode srcType,
                                       PixelTypeCode dstType, int32_t numChannels, int32_t* pBufferSize) {
    return derivBufferSizeCore(roi, maskCode, srcType, dstType, numChannels, pBufferSize);
}
StatusCode derivScharrGetBufferSize(ImageSize roi, int32_t maskCode, PixelTypeCode srcType, PixelTypeCode dstType,
                                    int32_t numChannels, int32_t* pBufferSize) {
    if (maskCode != MaskCode3x3) return StatusBadMaskCode;
    return derivBufferSizeCore(roi, MaskCode3x3, srcType, dstType, numChannels, pBufferSize);
}

}  // namespace kbr
