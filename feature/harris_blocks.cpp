// Structure-tensor blocks of the Harris response and line suppression: the
// cut of the ROI, one block's derivatives, products and window means, and
// the work-buffer size that covers every block.
//
// Layout of the work buffer during one block (derivative region N x P):
// from its first 64-byte boundary the dx and dy planes (rows of
// align32(e * N) bytes, e = 2 for 16-bit and 4 for float derivatives), the
// three product planes dx * dx, dx * dy, dy * dy (rows of align32(4 * N)
// bytes), then the scratch area: the derivative filter's work buffer, or a
// bordered copy of the product plane being averaged followed by the box
// filter's work buffer. A tile's means go to planes already consumed (the
// mean of dx * dx over the derivative planes, that of dx * dy over the
// dx * dx plane, that of dy * dy over the dx * dy plane); a strip's means go
// back into their own product planes, which the bordered copy has freed.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/align.h"
#include "core/rows.h"
#include "feature/eigen.h"
#include "feature/harris.h"
#include "filter/derivative/derivative.h"
#include "image/border.h"
#include "kbrcv/feature.h"

namespace kbr {
namespace {

constexpr int64_t align32(int64_t v) { return (v + 31) & ~int64_t(31); }

constexpr bool readsAll(int32_t border) { return (border & BorderReadAll) == BorderReadAll; }

// The block extended by M before and L after on every side read from memory.
struct Region {
    int64_t left, top, width, height;
};
Region derivativeRegion(int64_t bw, int64_t bh, int32_t border, const HarrisWindow& g) {
    const int64_t left = border & BorderReadLeft ? g.M : 0, top = border & BorderReadTop ? g.M : 0;
    return Region{left, top, bw + left + (border & BorderReadRight ? g.L : 0),
                  bh + top + (border & BorderReadBottom ? g.L : 0)};
}

// A source type: its derivative element, its two gradient filters and its
// central differences, and the products of its derivative planes.
template <class S>
struct TensorSource;

template <>
struct TensorSource<float> {
    using D = float;
    static constexpr int64_t kDerivBytes = 4;
    static constexpr auto kSobel = gradientComponentsSobel_32f_C1R;
    static constexpr auto kScharr = gradientComponentsScharr_32f_C1R;
    static constexpr auto kCentralDiff = gradientComponentsCentralDiff_32f_C1R;
    // The derivative and product planes share their row pitch.
    static void products(const float* dx, const float* dy, int64_t, float* xx, float* xy, float* yy,
                         int64_t pitch, int64_t w, int64_t h) {
        gradientProducts_32f(dx, dy, xx, yy, xy, pitch - 4 * w, h, w);
    }
};

template <>
struct TensorSource<uint8_t> {
    using D = int16_t;
    static constexpr int64_t kDerivBytes = 2;
    static constexpr auto kSobel = gradientComponentsSobel_8u16s_C1R;
    static constexpr auto kScharr = gradientComponentsScharr_8u16s_C1R;
    static constexpr auto kCentralDiff = gradientComponentsCentralDiff_8u16s_C1R;
    // 16-bit rows are half as wide as the float rows but their pitches are
    // each rounded to 32 bytes, so the rows go one call each.
    static void products(const int16_t* dx, const int16_t* dy, int64_t dPitch, float* xx, float* xy, float* yy,
                         int64_t pitch, int64_t w, int64_t h) {
        for (int64_t r = 0; r < h; ++r)
            gradientProducts_16s32f(rowAt(dx, r, dPitch), rowAt(dy, r, dPitch), rowAt(xx, r, pitch),
                                    rowAt(yy, r, pitch), rowAt(xy, r, pitch), 0, 1, w);
    }
};

// A product plane (w x h, row pitch in bytes) into a c - 1 larger image with
// the frame on the sides whose flag is clear: the nearest product repeated,
// mirrored, or 0.0.
void framedCopy(int32_t kind, const float* plane, int64_t pitch, int64_t w, int64_t h, float* copy,
                int64_t copyPitch, int64_t cw, int64_t ch, int64_t top, int64_t left) {
    const ImageSize s{int32_t(w), int32_t(h)}, d{int32_t(cw), int32_t(ch)};
    if (kind == BorderRepeatEdge)
        copyWithEdgeFrame_32f_C1R(plane, int32_t(pitch), s, copy, int32_t(copyPitch), d, int32_t(top),
                                  int32_t(left));
    else if (kind == BorderReflect)
        copyWithMirrorFrame_32f_C1R(plane, int32_t(pitch), s, copy, int32_t(copyPitch), d, int32_t(top),
                                    int32_t(left));
    else
        copyWithConstFrame_32f_C1R(plane, int32_t(pitch), s, copy, int32_t(copyPitch), d, int32_t(top),
                                   int32_t(left), 0.0f);
}

template <class S>
StatusCode tensorBlock(const S* src, int32_t srcStep, ImageSize block, int32_t filterType, int32_t mask, int32_t c,
                       int32_t border, S value, uint8_t* buffer, TensorPlanes* out) {
    using Source = TensorSource<S>;
    using D = typename Source::D;
    const HarrisWindow g = harrisWindow(mask, c);
    const int64_t bw = block.width, bh = block.height;
    const Region r = derivativeRegion(bw, bh, border, g);
    const int64_t N = r.width, P = r.height;
    const int64_t dPitch = align32(Source::kDerivBytes * N), pPitch = align32(4 * N);
    uint8_t* const base = alignUp<uint8_t>(buffer, 0, 64);
    D* const dx = reinterpret_cast<D*>(base);
    D* const dy = reinterpret_cast<D*>(base + P * dPitch);
    float* const xx = reinterpret_cast<float*>(base + 2 * P * dPitch);
    float* const xy = reinterpret_cast<float*>(base + 2 * P * dPitch + P * pPitch);
    float* const yy = reinterpret_cast<float*>(base + 2 * P * dPitch + 2 * P * pPitch);
    uint8_t* const scratch = base + 2 * P * dPitch + 3 * P * pPitch;

    const S* origin = rowAt(src, -r.top, srcStep) - r.left;
    const ImageSize region{int32_t(N), int32_t(P)};
    const int32_t step = int32_t(dPitch);
    if (filterType == DerivativeFilterCentralDiff) {
        Source::kCentralDiff(origin, srcStep, dx, step, dy, step, region, border, value);
    } else {
        const auto filter = filterType == DerivativeFilterScharr ? Source::kScharr : Source::kSobel;
        if (const StatusCode st = filter(origin, srcStep, dx, step, dy, step, nullptr, 0, nullptr, 0, region, mask,
                                         GradientNormL1, border, value, scratch))
            return st;
    }
    Source::products(dx, dy, dPitch, xx, xy, yy, pPitch, N, P);
    if (c == 1) {
        *out = TensorPlanes{xx, xy, yy, pPitch / 4};
        return StatusOk;
    }

    static const float kZero = 0.0f;
    const ImageSize size{int32_t(bw), int32_t(bh)}, window{c, c};
    const int64_t aPitch = align32(4 * bw);
    if (readsAll(border)) {
        // Every window lies in the planes: the means straight from them.
        float* const means[3] = {reinterpret_cast<float*>(base), xx, xy};
        const float* const planes[3] = {xx, xy, yy};
        for (int i = 0; i < 3; ++i) {
            const float* at = rowAt(planes[i], r.top, pPitch) + r.left;
            if (const StatusCode st = meanFilterBorder_32f_C1R(at, int32_t(pPitch), means[i], int32_t(aPitch), size,
                                                               window, BorderReadAll, &kZero, scratch))
                return st;
        }
        *out = TensorPlanes{means[0], means[1], means[2], aPitch / 4};
        return StatusOk;
    }
    // The products beyond the built sides come from a bordered copy.
    const int64_t cw = bw + c - 1, ch = bh + c - 1, cPitch = align32(4 * cw);
    const int64_t top = border & BorderReadTop ? 0 : g.M, left = border & BorderReadLeft ? 0 : g.M;
    float* const copy = reinterpret_cast<float*>(scratch);
    uint8_t* const meanBuffer = scratch + ch * cPitch;
    for (float* plane : {xx, xy, yy}) {
        framedCopy(border & 0xF, plane, pPitch, N, P, copy, cPitch, cw, ch, top, left);
        if (const StatusCode st = meanFilterBorder_32f_C1R(rowAt(copy, g.M, cPitch) + g.M, int32_t(cPitch), plane,
                                                           int32_t(aPitch), size, window, BorderReadAll, &kZero,
                                                           meanBuffer))
            return st;
    }
    *out = TensorPlanes{xx, xy, yy, aPitch / 4};
    return StatusOk;
}

// ---------------------------------------------------------------------------
// Sizes.
// ---------------------------------------------------------------------------

struct SizeQuery {
    int32_t mask;
    int64_t c;
    PixelTypeCode type;
    int64_t e;  // derivative element bytes
};

StatusCode gradientSize(const SizeQuery& q, int64_t w, int64_t h, int64_t* size) {
    if (w > INT32_MAX || h > INT32_MAX) return StatusSizeTooLarge;
    int32_t s = 0;
    if (const StatusCode st =
            gradientComponentsGetBufferSize(ImageSize{int32_t(w), int32_t(h)}, q.mask, q.type, 1, &s))
        return st;
    *size = s;
    return StatusOk;
}

StatusCode meanSize(const SizeQuery& q, int64_t bw, int64_t bh, int64_t* size) {
    int32_t s = 0;
    if (const StatusCode st = meanFilterBorderGetBufferSize(ImageSize{int32_t(bw), int32_t(bh)},
                                                            ImageSize{int32_t(q.c), int32_t(q.c)}, PixelType32f, 1,
                                                            &s))
        return st;
    *size = s;
    return StatusOk;
}

int64_t planesSize(const SizeQuery& q, int64_t n, int64_t p) {
    return p * (2 * align32(q.e * n) + 3 * align32(4 * n));
}

// The planned figure of a bw x bh block: its padded size pw x ph, the
// gradient filter's need for it, the box filter's for the block, and for a
// strip the bordered product copy (or, one pixel across, a bordered source
// copy of S1 bytes).
StatusCode plannedSize(const SizeQuery& q, int64_t bw, int64_t bh, bool strip, int64_t* size) {
    const int64_t pw = bw + q.c - 1, ph = bh + q.c - 1;
    int64_t G = 0, X = 0;
    if (const StatusCode st = gradientSize(q, pw, ph, &G)) return st;
    if (const StatusCode st = meanSize(q, bw, bh, &X)) return st;
    int64_t scratch = std::max(G, X);
    if (strip) {
        const int64_t S1 = (bw == 1 || bh == 1) ? (bw + 2) * (bh + 2) * (q.type == PixelType32f ? 4 : 1) : 0;
        scratch = std::max({G, S1, ph * align32(4 * pw) + X});
    }
    *size = scratch + planesSize(q, pw, ph) + 64;
    return StatusOk;
}

// What tensorBlock uses for a block with its border word.
StatusCode usedSize(const SizeQuery& q, const HarrisBlock& b, int64_t* size) {
    const HarrisWindow g = harrisWindow(q.mask, q.c);
    const Region r = derivativeRegion(b.width, b.height, b.border, g);
    int64_t G = 0, X = 0;
    if (const StatusCode st = gradientSize(q, r.width, r.height, &G)) return st;
    if (const StatusCode st = meanSize(q, b.width, b.height, &X)) return st;
    int64_t scratch = std::max(G, X);
    if (!readsAll(b.border) && q.c > 1) scratch = std::max(G, (b.height + q.c - 1) * align32(4 * (b.width + q.c - 1)) + X);
    *size = scratch + planesSize(q, r.width, r.height) + 64;
    return StatusOk;
}

}  // namespace

// ---------------------------------------------------------------------------
// Geometry.
// ---------------------------------------------------------------------------

HarrisTile harrisTileSize(int64_t budget, int64_t c) {
    const int64_t s = int64_t(std::sqrt(float(budget)));
    const int64_t e0 = (std::max<int64_t>(0, s - (c - 1)) + 15) & ~int64_t(15);
    const int64_t t0 = budget / (e0 + c - 1) - (c - 1);
    return HarrisTile{std::max(8 * c, e0), std::max(8 * c, t0)};
}

HarrisCut harrisCut(ImageSize roi, int32_t border, int32_t mask, int64_t c, int64_t budget) {
    const HarrisWindow g = harrisWindow(mask, c);
    const int64_t w = roi.width, h = roi.height;
    HarrisCut cut{};
    if (w <= g.m + g.o || h <= g.m + g.o) {
        cut.whole = true;
        cut.strips[0] = HarrisBlock{0, 0, w, h, border};
        cut.stripCount = 1;
        return cut;
    }
    const int64_t top = border & BorderReadTop ? 0 : g.m, bottom = border & BorderReadBottom ? 0 : g.o;
    const int64_t left = border & BorderReadLeft ? 0 : g.m, right = border & BorderReadRight ? 0 : g.o;
    const int64_t rows = h - top - bottom;
    if (top) cut.strips[cut.stripCount++] = HarrisBlock{0, 0, w, top, border | BorderReadBottom};
    if (left) cut.strips[cut.stripCount++] = HarrisBlock{0, top, left, rows, border | 0xB0};
    if (right) cut.strips[cut.stripCount++] = HarrisBlock{w - right, top, right, rows, border | 0x70};
    if (bottom) cut.strips[cut.stripCount++] = HarrisBlock{0, h - bottom, w, bottom, border | BorderReadTop};
    const HarrisTile t = harrisTileSize(budget, c);
    cut.ix = left, cut.iy = top, cut.iw = w - left - right, cut.ih = rows;
    cut.tw = std::min(t.width, cut.iw), cut.th = std::min(t.height, cut.ih);
    return cut;
}

StatusCode harrisBufferSize(ImageSize roi, int32_t mask, int64_t c, PixelTypeCode type, int64_t* pSize) {
    const SizeQuery q{mask, c, type, type == PixelType8u ? 2 : 4};
    const HarrisWindow g = harrisWindow(mask, c);
    const int64_t w = roi.width, h = roi.height, budget = type == PixelType8u ? kHarrisTileBudget8u : kHarrisTileBudget32f;
    int64_t total = 0;
    auto take = [&total](int64_t v) { total = std::max(total, v); };
    int64_t v = 0;
    // The planned figure: one strip for a small ROI, else the tiles of the
    // whole ROI (the interior's tiles are no larger) and the four strips.
    if (w <= g.m + g.o || h <= g.m + g.o) {
        if (const StatusCode st = plannedSize(q, w, h, true, &v)) return st;
        take(v);
    } else {
        const HarrisTile t = harrisTileSize(budget, c);
        const int64_t tw = std::min(t.width, w), th = std::min(t.height, h);
        const int64_t tiles[4][2] = {{tw, th}, {tw, h % th}, {w % tw, th}, {w % tw, h % th}};
        for (const auto& s : tiles) {
            if (s[0] == 0 || s[1] == 0) continue;
            if (const StatusCode st = plannedSize(q, s[0], s[1], false, &v)) return st;
            take(v);
        }
        const int64_t strips[4][2] = {{w, g.m}, {g.m, h}, {g.o, h}, {w, g.o}};
        for (const auto& s : strips) {
            if (const StatusCode st = plannedSize(q, s[0], s[1], true, &v)) return st;
            take(v);
        }
    }
    // What the blocks really use, for every set of read flags: a derivative
    // region narrower than the padded block can need a larger gradient
    // buffer (the gradient filter copies regions below 4 or 8 pixels whole).
    for (int32_t flags = 0; flags < 16; ++flags) {
        const HarrisCut cut = harrisCut(roi, flags << 4, mask, c, budget);
        for (int32_t i = 0; i < cut.stripCount; ++i) {
            if (const StatusCode st = usedSize(q, cut.strips[i], &v)) return st;
            take(v);
        }
        if (cut.whole) continue;
        const int64_t shapes[4][2] = {
            {cut.tw, cut.th}, {cut.tw, cut.ih % cut.th}, {cut.iw % cut.tw, cut.th}, {cut.iw % cut.tw, cut.ih % cut.th}};
        for (const auto& s : shapes) {
            if (s[0] == 0 || s[1] == 0) continue;
            if (const StatusCode st = usedSize(q, HarrisBlock{0, 0, s[0], s[1], BorderReadAll}, &v)) return st;
            take(v);
        }
    }
    if (total > INT32_MAX) return StatusSizeTooLarge;
    *pSize = total;
    return StatusOk;
}

// ---------------------------------------------------------------------------
// Blocks.
// ---------------------------------------------------------------------------

StatusCode harrisTensorBlock_32f(const float* pSrc, int32_t srcStep, ImageSize block, int32_t filterType,
                                 int32_t mask, int32_t c, int32_t border, float borderValue, uint8_t* pBuffer,
                                 TensorPlanes* pPlanes) {
    return tensorBlock(pSrc, srcStep, block, filterType, mask, c, border, borderValue, pBuffer, pPlanes);
}

StatusCode harrisTensorBlock_8u(const uint8_t* pSrc, int32_t srcStep, ImageSize block, int32_t filterType,
                                int32_t mask, int32_t c, int32_t border, uint8_t borderValue, uint8_t* pBuffer,
                                TensorPlanes* pPlanes) {
    return tensorBlock(pSrc, srcStep, block, filterType, mask, c, border, borderValue, pBuffer, pPlanes);
}

}  // namespace kbr
