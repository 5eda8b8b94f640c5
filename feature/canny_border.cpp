// Exported Canny edge detector with built-in derivatives and border.
//
// Heights of four rows and more run a pipeline: each image row's integer
// derivatives, kept magnitude and direction codes go into a ring of four
// magnitude rows and the edge map; each row is suppressed as soon as the
// row below it exists, and the strong pixels go on a stack; edge tracing
// grows the edges through the candidates at the end. Heights of one to three
// rows take their derivatives from the gradient-vector filter and their
// direction codes from the arc tangent, then share the suppression and the
// tracing. A ROI narrower or lower than the mask (and not read from memory
// all round) is first copied with its border into the work buffer.
//
// No step is checked: the pipelines read rows at any step. The bordered copy
// and the gradient filter of the small heights refuse a source step of 0 or
// below; their status is returned (StatusBadStep) before the destination is
// touched, never success over derivatives that were not computed.
//
// The stack holds one 32-bit edge-map offset per entry and every pixel is
// pushed at most once, so the region of 4 d bytes (d >= w h) never
// overflows, whatever the number of candidates.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/align.h"
#include "core/element.h"
#include "core/export.h"
#include "core/memory.h"
#include "core/rows.h"
#include "feature/canny_border.h"
#include "filter/derivative/derivative.h"
#include "image/border.h"
#include "kbrcv/feature.h"

namespace kbr {
namespace {

constexpr int64_t align32(int64_t v) { return (v + 31) & ~int64_t(31); }

// The work buffer of the pipelines, from the first 32-byte boundary: the
// edge map ((w + 2) x (h + 2) bytes in a region of d), the magnitude ring
// (four rows of w + 2 floats), the edge stack (4 d bytes) and, for a small
// ROI, the bordered copy (W x H bytes, W = w + c - 1, H = h + c - 1).
struct Layout {
    int64_t c, d, map, ring, stack, copy, end;
    bool copied;
};

Layout layoutOf(int64_t w, int64_t h, int32_t mask, bool copied) {
    Layout l{};
    l.c = mask == MaskCode5x5 ? 5 : 3;
    l.d = (w + l.c - 1) * (h + l.c - 1);
    l.map = 0;
    l.ring = align32(l.d);
    l.stack = l.ring + align32(16 * (w + l.c - 1));
    l.copy = l.stack + align32(4 * l.d);
    l.copied = copied;
    l.end = l.copy + (copied ? align32(l.d) : 0);
    return l;
}

// The small-height path, from the caller's buffer pointer: dx and dy (int16,
// w h each), the gradient filter's work area behind them; once the
// derivatives are read, the float magnitude map ((w + 2) x (h + 2) with a
// zero frame, from the next 4-byte boundary), the stack (w h entries) and
// the edge map ((w + 2) x (h + 2) bytes).
struct SmallLayout {
    int64_t dy, work, magnitudes, stack, map, end;
};

SmallLayout smallLayoutOf(const uint8_t* buffer, int64_t w, int64_t h) {
    SmallLayout l{};
    const int64_t frame = (w + 2) * (h + 2);
    l.dy = 2 * w * h;
    l.work = 4 * w * h;
    l.magnitudes = alignUp<uint8_t>(const_cast<uint8_t*>(buffer), size_t(4 * w * h), 4) - buffer;
    l.stack = l.magnitudes + 4 * frame;
    l.map = l.stack + 4 * w * h;
    l.end = l.map + frame;
    return l;
}

// The reported size: the pipelines' need, and for heights of 1 to 3 the
// small path's (its own figures, 13 w h + 4 (w + 2)(h + 2), and the
// derivatives with the gradient filter's work area).
StatusCode sizeOf(ImageSize roi, int32_t mask, int64_t* size) {
    const int64_t w = roi.width, h = roi.height;
    const int64_t c = mask == MaskCode5x5 ? 5 : 3;
    // The edge map alone passes the limit: refused before the layout, whose
    // sums would not fit 64 bits for the largest sizes.
    if ((w + c - 1) * (h + c - 1) > INT32_MAX) return StatusSizeTooLarge;
    const Layout l = layoutOf(w, h, mask, std::min(w, h) < c);
    int64_t total = l.end + 64;
    if (h <= 3) {
        int32_t g = 0;
        if (const StatusCode st = gradientComponentsGetBufferSize(roi, mask, PixelType8u, 1, &g)) return st;
        total = std::max({total, 13 * w * h + 4 * (w + 2) * (h + 2), 4 * w * h + int64_t(g)});
    }
    if (total > INT32_MAX) return StatusSizeTooLarge;
    *size = total;
    return StatusOk;
}

// Source row y of the ROI extended by the border: rows beyond a flagged
// side from memory, else the edge row (BorderRepeatEdge) or a row of the
// value (BorderFixedValue).
CannySourceRow sourceRow(const uint8_t* src, int64_t srcStep, int64_t h, int32_t border, int64_t y) {
    const bool fixed = (border & 0xF) == BorderFixedValue;
    if (y < 0 && !(border & BorderReadTop)) {
        if (fixed) return {nullptr, true};
        y = 0;
    } else if (y >= h && !(border & BorderReadBottom)) {
        if (fixed) return {nullptr, true};
        y = h - 1;
    }
    return {rowAt(src, y, srcStep), false};
}

template <int R>
void cannyPipeline(const uint8_t* src, int64_t srcStep, ImageSize roi, const CannyRowSettings& s, float high,
                   uint8_t* map, float* ring, uint32_t* stack, uint8_t* pDst, int32_t dstStep) {
    const int64_t w = roi.width, h = roi.height, stride = w + 2;
    // Image row y lives in ring row (y + 1) mod 4; ring row 0 starts as the
    // zero row above the image.
    auto slot = [&](int64_t y) { return ring + ((y + 1) & 3) * stride + 1; };
    auto codes = [&](int64_t y) { return map + (y + 1) * stride + 1; };
    int64_t count = 0;
    for (int64_t y = 0; y < h; ++y) {
        CannySourceRow rows[2 * R + 1];
        for (int j = 0; j <= 2 * R; ++j) rows[j] = sourceRow(src, srcStep, h, s.border, y - R + j);
        if constexpr (R == 1) cannyBorderRow3x3_8u(rows, s, slot(y), codes(y));
        else cannyBorderRow5x5_8u(rows, s, slot(y), codes(y));
        if (y >= 1)
            count = cannySuppressRow(slot(y - 1), slot(y - 2), slot(y), codes(y - 1), w, high, y * stride + 1, stack,
                                     count);
    }
    // The row below the last one is a zero row.
    zeroBytes(slot(h) - 1, 4 * stride);
    count = cannySuppressRow(slot(h - 1), slot(h - 2), slot(h), codes(h - 1), w, high, h * stride + 1, stack, count);
    cannyTraceEdges_8u_C1R(map, roi, stack, count, pDst, dstStep);
}

// Heights 1 to 3: derivatives from the gradient filter (its Sobel dx negated
// to right minus left), codes from the angle atan2(dy, dx) taken in double,
// folded into 0 ... pi in float and cut at the sector limits.
StatusCode cannySmall(const uint8_t* src, int32_t srcStep, ImageSize roi, int32_t filterType, int32_t mask,
                      const CannyRowSettings& s, float high, uint8_t* buffer, uint8_t* pDst, int32_t dstStep) {
    const int64_t w = roi.width, h = roi.height, stride = w + 2;
    const SmallLayout l = smallLayoutOf(buffer, w, h);
    int16_t* const dx = reinterpret_cast<int16_t*>(buffer);
    int16_t* const dy = reinterpret_cast<int16_t*>(buffer + l.dy);
    const auto gradient =
        filterType == DerivativeFilterScharr ? gradientComponentsScharr_8u16s_C1R : gradientComponentsSobel_8u16s_C1R;
    if (const StatusCode st = gradient(src, srcStep, dx, int32_t(2 * w), dy, int32_t(2 * w), nullptr, int32_t(2 * w),
                                       nullptr, int32_t(2 * w), roi, mask, s.l2 ? GradientNormL2 : GradientNormL1,
                                       s.border, s.value, buffer + l.work))
        return st;
    float* const mags = reinterpret_cast<float*>(buffer + l.magnitudes);
    uint8_t* const map = buffer + l.map;
    // The maps lie over the gradient filter's work area: cleared only now.
    zeroBytes(mags, 4 * stride * (h + 2));
    zeroBytes(map, stride * (h + 2));
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const int64_t i = y * w + x;
            int32_t gx = loadElement(dx + i);
            const int32_t gy = loadElement(dy + i);
            if (filterType == DerivativeFilterSobel) gx = int16_t(-gx);
            // The magnitude as the pipelines take it; the code from the angle.
            const float m = cannyKeptMagnitude(gx, gy, s);
            float theta = float(std::atan2(double(gy), double(gx)));
            if (theta < 0.0f) theta = theta + 3.1415927f;
            uint8_t code = CannyDirectionHorizontal;
            if (theta < 0.3926991f) code = CannyDirectionHorizontal;
            else if (theta <= 1.1780972f) code = CannyDirectionDiagonal;
            else if (theta < 1.9634955f) code = CannyDirectionVertical;
            else if (theta <= 2.7488937f) code = CannyDirectionAntiDiagonal;
            mags[(y + 1) * stride + x + 1] = m;
            map[(y + 1) * stride + x + 1] = code;
        }
    uint32_t* const stack = reinterpret_cast<uint32_t*>(buffer + l.stack);
    int64_t count = 0;
    for (int64_t y = 0; y < h; ++y) {
        const float* row = mags + (y + 1) * stride + 1;
        count = cannySuppressRow(row, row - stride, row + stride, map + (y + 1) * stride + 1, w, high,
                                 (y + 1) * stride + 1, stack, count);
    }
    cannyTraceEdges_8u_C1R(map, roi, stack, count, pDst, dstStep);
    return StatusOk;
}

StatusCode cannyBorder(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep, ImageSize roi,
                       int32_t filterType, int32_t mask, int32_t border, uint8_t borderValue, float low, float high,
                       int32_t norm, uint8_t* pBuffer) {
    if (filterType == DerivativeFilterScharr && mask == MaskCode5x5) return StatusBadMaskCode;
    if (mask != MaskCode3x3 && mask != MaskCode5x5) return StatusBadMaskCode;
    if (pSrc == nullptr || pDst == nullptr || pBuffer == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    if (filterType != DerivativeFilterSobel && filterType != DerivativeFilterScharr) return StatusBadArgument;
    if (norm != GradientNormL1 && norm != GradientNormL2) return StatusBadArgument;
    if (low < 0.0f || low > high) return StatusBadArgument;
    const uint32_t word = uint32_t(border);
    if (word > 0xFF) return StatusBadBorder;
    if (word != BorderReadAll && (word & 0xF) != BorderRepeatEdge && (word & 0xF) != BorderFixedValue)
        return StatusBadBorder;

    const int64_t w = roi.width, h = roi.height;
    const int64_t c = mask == MaskCode5x5 ? 5 : 3, r = c / 2;
    const bool copied = std::min(w, h) < c && word != BorderReadAll;
    uint8_t* const g = alignUp<uint8_t>(pBuffer, 0, 32);
    const Layout l = layoutOf(w, h, mask, copied);
    const uint8_t* src = pSrc;
    int32_t step = srcStep;
    if (copied) {
        // The ROI with its border: sides read from memory come with the
        // source region, the others are built around it.
        const bool top = border & BorderReadTop, bottom = border & BorderReadBottom;
        const bool left = border & BorderReadLeft, right = border & BorderReadRight;
        const int64_t W = w + c - 1, H = h + c - 1;
        const uint8_t* from = rowAt(pSrc, top ? -r : 0, srcStep) - (left ? r : 0);
        const ImageSize size{int32_t(w + (left ? r : 0) + (right ? r : 0)), int32_t(h + (top ? r : 0) + (bottom ? r : 0))};
        uint8_t* const copy = g + l.copy;
        const StatusCode st =
            (border & 0xF) == BorderFixedValue
                ? copyWithConstFrame_8u_C1R(from, srcStep, size, copy, int32_t(W), ImageSize{int32_t(W), int32_t(H)},
                                            top ? 0 : int32_t(r), left ? 0 : int32_t(r), borderValue)
                : copyWithEdgeFrame_8u_C1R(from, srcStep, size, copy, int32_t(W), ImageSize{int32_t(W), int32_t(H)},
                                           top ? 0 : int32_t(r), left ? 0 : int32_t(r));
        if (st != StatusOk) return st;
        src = copy + r * W + r;
        step = int32_t(W);
        border = BorderReadAll;
    }
    const CannyRowSettings s{w, border, borderValue, filterType == DerivativeFilterScharr, norm == GradientNormL2, low};
    if (h <= 3) return cannySmall(src, step, roi, filterType, mask, s, high, pBuffer, pDst, dstStep);
    zeroBytes(g, l.stack);  // the edge map and the magnitude ring
    uint8_t* const map = g + l.map;
    float* const ring = reinterpret_cast<float*>(g + l.ring);
    uint32_t* const stack = reinterpret_cast<uint32_t*>(g + l.stack);
    if (c == 3) cannyPipeline<1>(src, step, roi, s, high, map, ring, stack, pDst, dstStep);
    else cannyPipeline<2>(src, step, roi, s, high, map, ring, stack, pDst, dstStep);
    return StatusOk;
}

// The filter type and the norm of the detector call do not change the size.
StatusCode getSize(ImageSize roi, int filterType, int mask, int norm, int* pBufferSize) {
    (void)filterType, (void)norm;
    if (pBufferSize == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    if (mask != MaskCode3x3 && mask != MaskCode5x5) return StatusBadMaskCode;
    int64_t size = 0;
    if (const StatusCode st = sizeOf(roi, mask, &size)) return st;
    *pBufferSize = int(size);
    return StatusOk;
}

}  // namespace
}  // namespace kbr

KBR_API StatusCode KBR_CALL kbriCannyBorder_8u_C1R(const uint8_t* pSrc, int srcStep, uint8_t* pDst, int dstStep, ImageSize roiSize, DerivativeFilterType filterType, MaskCode mask, BorderWord border, uint8_t borderValue, float lowThreshold, float highThreshold, GradientNorm norm, uint8_t* pBuffer) { return kbr::cannyBorder(pSrc, srcStep, pDst, dstStep, roiSize, filterType, mask, border, borderValue, lowThreshold, highThreshold, norm, pBuffer); }
KBR_API StatusCode KBR_CALL kbriCannyBorderGetSize(ImageSize roiSize, DerivativeFilterType filterType, MaskCode mask, GradientNorm norm, int* pBufferSize) { return kbr::getSize(roiSize, filterType, mask, norm, pBufferSize); }
