// Gradient vectors with border: entry points, their checks, the work-buffer
// size, the drivers and the block builders.
//
// The driver runs its row kernel once on the caller's image when every side
// is readable; on one bordered copy of the whole ROI when the image is small
// (below 4 pixels for 3x3, 8 for 5x5, in either direction); otherwise on a
// bordered block per side that is not read from memory, then on the
// interior in place. Work buffer: the dx and dy scratch rows, then one block
// area reused by every block.
#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "core/border_word.h"
#include "filter/derivative/bands.h"
#include "filter/derivative/deriv_kernels.h"
#include "filter/derivative/gradient_kernels.h"
#include "image/border.h"

namespace kbr {
namespace {

// Element size in bytes for a pixel type: 1 for 8u, 2 for 16u and 16s, and 4 for every other code,
// including 32f. Step checks and the buffer size both use it.
int elementBytes(PixelTypeCode type) {
    switch (type) {
    case PixelType8u: return 1;
    case PixelType16u:
    case PixelType16s: return 2;
    default: return 4;
    }
}

// A given output's step: positive and a multiple of its element.
StatusCode checkOutputStep(int32_t step, int bytes) {
    // A zero or negative step is reported as StatusBadStep before alignment is tested, so step 0
    // never gives StatusMisalignedStep. For 16s elements, a step of 10 passes and 11 gives
    // StatusMisalignedStep. The source step goes through the same test.
    if (step <= 0) return StatusBadStep;
    if (step % bytes != 0) return StatusMisalignedStep;
    return StatusOk;
}

// The part of `rect` that is not mirrored: r rows (columns) less on every
// side where the rectangle reaches beyond the ROI and the side is not read
// from memory.
struct MirrorSource {
    // x, y, width and height give the source part that is copied as it is. top and left count the
    // block rows and columns that are mirrored before that part begins.
    int64_t x, y, width, height, top, left;
};

// Example with r = 1 and no read flags: rect (-1, -1, W + 2, H + 2) on a W x H ROI becomes (0, 0,
// W, H) with top = left = 1. On the bottom and right sides only the size shrinks, because their
// mirrored cells come after the copied part. The sums are taken in 64 bits.
MirrorSource mirrorSource(const Rect& rect, ImageSize roi, int32_t border, int r) {
    MirrorSource m{rect.x, rect.y, rect.width, rect.height, 0, 0};
    if (rect.y < 0 && !(border & BorderReadTop)) m.y += r, m.height -= r, m.top = r;
    if (int64_t(rect.y) + rect.height > roi.height && !(border & BorderReadBottom)) m.height -= r;
    if (rect.x < 0 && !(border & BorderReadLeft)) m.x += r, m.width -= r, m.left = r;
    if (int64_t(rect.x) + rect.width > roi.width && !(border & BorderReadRight)) m.width -= r;
    return m;
}

// Builds one bordered source block of rect.width x rect.height. Steps arrive in elements and are
// converted to bytes for both helpers. k is the kernel side, so r = (k - 1) / 2 is 1 for 3x3 and 2
// for 5x5.
template <class T, class Mirror, class Rows>
void borderBlock(const T* src, int64_t srcStep, ImageSize roi, T* block, int64_t blockStep, const Rect& rect,
                 int32_t border, T value, int32_t k, Mirror&& mirror, Rows&& rows) {
    // The low four bits of the border word are the kind. Only BorderReflect takes the mirror-copy
    // path.
    if ((border & 0xF) == BorderReflect) {
        const MirrorSource m = mirrorSource(rect, roi, border, (k - 1) / 2);
        const int64_t e = sizeof(T);
        mirror(src + m.y * srcStep + m.x, int32_t(srcStep * e), ImageSize{int32_t(m.width), int32_t(m.height)}, block,
               int32_t(blockStep * e), ImageSize{rect.width, rect.height}, int32_t(m.top), int32_t(m.left));
        return;
    }
    // The other kinds (repeat edge and fixed value) go to the row builder. It gets the whole ROI
    // size and the rect position, so it can tell which cells fall outside the image and fill them
    // from the kind and value.
    rows(src, srcStep * int64_t(sizeof(T)), int64_t(roi.width), int64_t(roi.height), border, value, int64_t(rect.y),
         int64_t(rect.x), int64_t(rect.height), int64_t(rect.width), block);
}

// The driver shared by both source types: steps from bytes to elements,
// then the direct, small-image or banded path.
template <class S, class D, class Block>
StatusCode gradientDriver(const S* pSrc, int32_t srcStep, D* pDx, int32_t dxStep, D* pDy, int32_t dyStep, D* pMag,
                          int32_t magStep, float* pAngle, int32_t angleStep, ImageSize roi, int32_t mask,
                          int32_t norm, int32_t border, S borderValue, uint8_t* pBuffer,
                          GradientRowKernel<S, D> kernel, Block&& buildBlock) {
    // The output mask comes only from the non-null pointers, so the row kernel computes and writes
    // only the outputs that were asked for.
    const int32_t outputs = (pDx ? GradientOutputDx : 0) | (pDy ? GradientOutputDy : 0) |
                            (pMag ? GradientOutputMagnitude : 0) | (pAngle ? GradientOutputAngle : 0);
    const int64_t e = sizeof(D);
    // Byte steps become element steps. The checks have already made them exact multiples. The
    // angle is always float, so its step is divided by 4. A null dx or dy gets step 0; the
    // magnitude and angle steps are used only behind their non-null pointers.
    const int64_t dxs = pDx ? dxStep / e : 0, dys = pDy ? dyStep / e : 0;
    const int64_t mags = magStep / e, angles = angleStep / 4, ss = srcStep / int64_t(sizeof(S));
    // Runs the kernel on a w x h source region whose first pixel maps to output (y0, x0), shifting
    // each wanted output pointer to that position. The kernel gets pBuffer as scratch; the dx and
    // dy rows at its start do not overlap the block area.
    auto run = [&](const S* s, int64_t sStep, int64_t w, int64_t h, int64_t y0, int64_t x0) {
        kernel(outputs, s, sStep, pDx ? pDx + y0 * dxs + x0 : nullptr, dxs, pDy ? pDy + y0 * dys + x0 : nullptr, dys,
               pMag ? pMag + y0 * mags + x0 : nullptr, mags, pAngle ? pAngle + y0 * angles + x0 : nullptr, angles,
               ImageSize{int32_t(w), int32_t(h)}, mask, norm, pBuffer);
    };
    // When all four read flags are set, the kernel runs once over the caller's image with no block
    // built.
    if (readsAllSides(border)) {
        run(pSrc, ss, roi.width, roi.height, 0, 0);
        return StatusOk;
    }
    // Mask radius. Any code other than 3x3 is treated as 5x5, but gradientEntry has already
    // refused every other code.
    const int r = mask == MaskCode3x3 ? 1 : 2;
    // The block area starts after two scratch rows of roi.width derivatives each. This matches the
    // 2 * w * e term of gradientComponentsGetBufferSize, where e is 2 for 8u and 4 for 32f.
    S* const block = reinterpret_cast<S*>(pBuffer + 2 * int64_t(roi.width) * e);
    // Every block is written into the same area with its step equal to its column count, so rows
    // are packed tightly. The kernel side passed on is 2r + 1.
    auto build = [&](int64_t row0, int64_t col0, int64_t rows, int64_t cols, S* out) {
        const Rect rect{int32_t(col0), int32_t(row0), int32_t(cols), int32_t(rows)};
        buildBlock(pSrc, ss, roi, out, cols, &rect, border, borderValue, 2 * r + 1);
    };
    // The 4 * r argument gives 4 for 3x3 and 8 for 5x5, the same limits the buffer size uses for
    // the small-image case. The band callback turns its byte step into elements and does not use
    // the Band value.
    bandedPass(pSrc, srcStep, roi, r, 4 * r, border, block, build,
               [&](Band, const S* s, int64_t sStepBytes, int64_t w, int64_t h, int64_t y0, int64_t x0) {
                   run(s, sStepBytes / int64_t(sizeof(S)), w, h, y0, x0);
               });
    return StatusOk;
}

// These map the template types to the codes the checks use: float sources and outputs are 32f,
// others are 8u sources and 16s outputs. So an 8u source step may be any positive value, while a
// 16s output step must be even.
template <class S>
constexpr PixelTypeCode pixelTypeOf = std::is_same_v<S, float> ? PixelType32f : PixelType8u;
template <class D>
constexpr PixelTypeCode derivTypeOf = std::is_same_v<D, float> ? PixelType32f : PixelType16s;

// An entry point: the shared checks, the mask code (Scharr: 3x3 only), then
// the driver with the operator's row kernel.
template <bool Scharr, class S, class D, class Driver>
StatusCode gradientEntry(const S* pSrc, int32_t srcStep, D* pDx, int32_t dxStep, D* pDy, int32_t dyStep, D* pMag,
                         int32_t magStep, float* pAngle, int32_t angleStep, ImageSize roi, int32_t mask, int32_t norm,
                         int32_t border, S borderValue, uint8_t* pBuffer, Driver driver,
                         GradientRowKernel<S, D> kernel) {
    // The shared checks run before the mask test, so a bad mask code is reported only when every
    // other argument passes.
    if (const StatusCode st = gradientComponentsCheckArgs(pixelTypeOf<S>, derivTypeOf<D>, pSrc, srcStep, pDx, dxStep,
                                                          pDy, dyStep, pMag, magStep, pAngle, angleStep, roi, norm,
                                                          border, pBuffer))
        return st;
    // 3x3 is always accepted and 5x5 only for Sobel. Example: Scharr with MaskCode5x5 fails the
    // first clause, and Scharr being true makes the result StatusBadMaskCode.
    if (mask != MaskCode3x3 && (Scharr || mask != MaskCode5x5)) return StatusBadMaskCode;
    return driver(pSrc, srcStep, pDx, dxStep, pDy, dyStep, pMag, magStep, pAngle, angleStep, roi, mask, norm, border,
                  borderValue, pBuffer, kernel);
}

}  // namespace

// ---------------------------------------------------------------------------
// Checks and size.
// ---------------------------------------------------------------------------

StatusCode gradientComponentsCheckArgs(PixelTypeCode srcType, PixelTypeCode derivType, const void* pSrc,
                                       int32_t srcStep, const void* pDx, int32_t dxStep, const void* pDy,
                                       int32_t dyStep, const void* pMag, int32_t magStep, const void* pAngle,
                                       int32_t angleStep, ImageSize roi, int32_t norm, int32_t border,
                                       const uint8_t* pBuffer) {
    // The border word is checked first: a bad border together with a null source gives
    // StatusBadBorder.
    if (!isFilterBorderWord(border)) return StatusBadBorder;
    if (pSrc == nullptr) return StatusNullPointer;
    if (const StatusCode st = checkOutputStep(srcStep, elementBytes(srcType))) return st;
    if (pBuffer == nullptr) return StatusNullPointer;
    // dx, dy and magnitude share the derivative element size. The angle step below is checked
    // against 4 bytes whatever the types are.
    const int e = elementBytes(derivType);
    if (pDx != nullptr)
        if (const StatusCode st = checkOutputStep(dxStep, e)) return st;
    if (pDy != nullptr)
        if (const StatusCode st = checkOutputStep(dyStep, e)) return st;
    if (pMag != nullptr) {
        if (const StatusCode st = checkOutputStep(magStep, e)) return st;
        // The norm is checked only when a magnitude is requested; with pMag null, any norm value
        // passes.
        if (norm != GradientNormL1 && norm != GradientNormL2) return StatusBadArgument;
    }
    if (pAngle != nullptr)
        if (const StatusCode st = checkOutputStep(angleStep, 4)) return st;
    // The size test comes last, so a zero-sized ROI with a bad step reports the step.
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    return StatusOk;
}

// Two scratch rows of derivatives, then a block of (M + k - 1) x rows source
// pixels per channel: rows = k - 1 + m (a whole bordered copy) below the
// small-image limit, else 3r (one band). Computed in 64 bits.
StatusCode gradientComponentsGetBufferSize(ImageSize roi, int32_t mask, PixelTypeCode dataType, int32_t numChannels,
                                           int32_t* pBufferSize) {
    if (pBufferSize == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    if (mask != MaskCode3x3 && mask != MaskCode5x5) return StatusBadMaskCode;
    if (dataType != PixelType8u && dataType != PixelType16u && dataType != PixelType16s && dataType != PixelType32f)
        return StatusBadPixelType;
    if (numChannels != 1 && numChannels != 3) return StatusUnsupportedChannels;
    // k is the kernel side. limit is the small-image bound on the shorter ROI side: 4 for 3x3 and
    // 8 for 5x5.
    const int64_t k = mask == MaskCode3x3 ? 3 : 5, limit = mask == MaskCode3x3 ? 4 : 8;
    const int64_t w = roi.width, m = std::min(roi.width, roi.height), big = std::max(roi.width, roi.height);
    // A small image needs a whole bordered copy of k - 1 + m rows. Otherwise one band of k - 1 + r
    // rows is enough, which is 3 for 3x3 and 6 for 5x5.
    const int64_t rows = m < limit ? k - 1 + m : k - 1 + (k - 1) / 2;
    const int64_t s = elementBytes(dataType), e = dataType == PixelType8u ? 2 : 4;
    // Example: 3x3, 8u, 1 channel, 100 x 50. rows = 3, so size = 2 * 100 * 2 + (100 + 2) * 3 * 1 =
    // 706. For 3x3, 32f, 3 x 10: m = 3 < 4 gives rows = 5, so size = 2 * 3 * 4 + (10 + 2) * 5 * 4
    // = 264.
    const int64_t size = 2 * w * e + numChannels * (big + k - 1) * rows * s;
    // The total is formed in 64 bits, so this comparison sees it before any narrowing.
    if (size > INT32_MAX) return StatusSizeTooLarge;
    *pBufferSize = int32_t(size);
    return StatusOk;
}

// ---------------------------------------------------------------------------
// Block builders and drivers.
// ---------------------------------------------------------------------------

void gradientBorderBlock_8u_C1R(const uint8_t* src, int64_t srcStep, ImageSize roi, uint8_t* block,
                                int64_t blockStep, const Rect* rect, int32_t border, uint8_t value, int32_t k) {
    // The signature matches the Block callable that gradientDriver invokes with a Rect pointer.
    // Reflect borders use the mirror copy; other kinds use the derivative block builder.
    borderBlock(src, srcStep, roi, block, blockStep, *rect, border, value, k, copyWithMirrorFrame_8u_C1R,
                derivBorderBlock_8u_C1R);
}

void gradientBorderBlock_32f_C1R(const float* src, int64_t srcStep, ImageSize roi, float* block, int64_t blockStep,
                                 const Rect* rect, int32_t border, float value, int32_t k) {
    borderBlock(src, srcStep, roi, block, blockStep, *rect, border, value, k, copyWithMirrorFrame_32f_C1R,
                derivBorderBlock_32f_C1R);
}

// The 8u-to-16s driver is shared by Sobel and Scharr; the row kernel passed in decides the
// operator.
StatusCode gradientComponentsBorder_8u16s_C1R(const uint8_t* pSrc, int32_t srcStep, int16_t* pDx, int32_t dxStep,
                                              int16_t* pDy, int32_t dyStep, int16_t* pMag, int32_t magStep,
                                              float* pAngle, int32_t angleStep, ImageSize roi, int32_t mask,
                                              int32_t norm, int32_t border, uint8_t borderValue, uint8_t* pBuffer,
                                              GradientRowKernel<uint8_t, int16_t> kernel) {
    return gradientDriver(pSrc, srcStep, pDx, dxStep, pDy, dyStep, pMag, magStep, pAngle, angleStep, roi, mask, norm,
                          border, borderValue, pBuffer, kernel, gradientBorderBlock_8u_C1R);
}

// The 32f driver runs whichever 32f row kernel is passed in, with the 32f block builder.
StatusCode gradientComponentsSobelBorder_32f_C1R(const float* pSrc, int32_t srcStep, float* pDx, int32_t dxStep,
                                                 float* pDy, int32_t dyStep, float* pMag, int32_t magStep,
                                                 float* pAngle, int32_t angleStep, ImageSize roi, int32_t mask,
                                                 int32_t norm, int32_t border, float borderValue, uint8_t* pBuffer,
                                                 GradientRowKernel<float, float> kernel) {
    return gradientDriver(pSrc, srcStep, pDx, dxStep, pDy, dyStep, pMag, magStep, pAngle, angleStep, roi, mask, norm,
                          border, borderValue, pBuffer, kernel, gradientBorderBlock_32f_C1R);
}

// ---------------------------------------------------------------------------
// Entry points.
// ---------------------------------------------------------------------------

StatusCode gradientComponentsSobel_8u16s_C1R(const uint8_t* pSrc, int32_t srcStep, int16_t* pDx, int32_t dxStep,
                                             int16_t* pDy, int32_t dyStep, int16_t* pMag, int32_t magStep,
                                             float* pAngle, int32_t angleStep, ImageSize roi, int32_t mask,
                                             int32_t norm, int32_t border, uint8_t borderValue, uint8_t* pBuffer) {
    // The template flag false allows both mask codes. The Sobel row kernel runs through the 8u16s
    // driver.
    return gradientEntry<false>(pSrc, srcStep, pDx, dxStep, pDy, dyStep, pMag, magStep, pAngle, angleStep, roi, mask,
                                norm, border, borderValue, pBuffer, gradientComponentsBorder_8u16s_C1R,
                                gradientRowsSobel_8u16s_C1R);
}

StatusCode gradientComponentsScharr_8u16s_C1R(const uint8_t* pSrc, int32_t srcStep, int16_t* pDx, int32_t dxStep,
                                              int16_t* pDy, int32_t dyStep, int16_t* pMag, int32_t magStep,
                                              float* pAngle, int32_t angleStep, ImageSize roi, int32_t mask,
                                              int32_t norm, int32_t border, uint8_t borderValue, uint8_t* pBuffer) {
    // The template flag true limits the mask to 3x3. The Scharr row kernel shares the 8u16s driver
    // with Sobel.
    return gradientEntry<true>(pSrc, srcStep, pDx, dxStep, pDy, dyStep, pMag, magStep, pAngle, angleStep, roi, mask,
                               norm, border, borderValue, pBuffer, gradientComponentsBorder_8u16s_C1R,
                               gradientRowsScharr_8u16s_C1R);
}

StatusCode gradientComponentsSobel_32f_C1R(const float* pSrc, int32_t srcStep, float* pDx, int32_t dxStep,
                                           float* pDy, int32_t dyStep, float* pMag, int32_t magStep, float* pAngle,
                                           int32_t angleStep, ImageSize roi, int32_t mask, int32_t norm,
                                           int32_t border, float borderValue, uint8_t* pBuffer) {
    // The 32f Sobel form: both mask codes are allowed, with the Sobel 32f row kernel.
    return gradientEntry<false>(pSrc, srcStep, pDx, dxStep, pDy, dyStep, pMag, magStep, pAngle, angleStep, roi, mask,
                                norm, border, borderValue, pBuffer, gradientComponentsSobelBorder_32f_C1R,
                                gradientRowsSobel_32f_C1R);
}

StatusCode gradientComponentsScharr_32f_C1R(const float* pSrc, int32_t srcStep, float* pDx, int32_t dxStep,
                                            float* pDy, int32_t dyStep, float* pMag, int32_t magStep, float* pAngle,
                                            int32_t angleStep, ImageSize roi, int32_t mask, int32_t norm,
                                            int32_t border, float borderValue, uint8_t* pBuffer) {
    // The 32f Scharr form: 3x3 only, with its own driver and the Scharr 32f row kernel.
    return gradientEntry<true>(pSrc, srcStep, pDx, dxStep, pDy, dyStep, pMag, magStep, pAngle, angleStep, roi, mask,
                               norm, border, borderValue, pBuffer, gradientComponentsScharrBorder_32f_C1R,
                               gradientRowsScharr_32f_C1R);
}

}  // namespace kbr
