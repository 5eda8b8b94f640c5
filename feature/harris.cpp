// Exported Harris corner response: for every pixel,
// ((A * C - B * B) - T * (k * T)) * f with A, B, C the window means of
// dx * dx, dx * dy, dy * dy, T = A + C and f = c^4 * scale, so that R is the
// Harris measure det - k * trace^2 of the window sums, times scale.
//
// The ROI is cut into border strips and interior tiles (feature/harris.h);
// each block computes its tensor planes in the work buffer and writes its
// response rows. One evaluation order for every pixel, vector lanes and
// single pixels alike, so results do not depend on where blocks start.
#include <cstdint>

#include <emmintrin.h>

#include "core/element.h"
#include "core/export.h"
#include "core/rows.h"
#include "feature/harris.h"
#include "kbrcv/feature.h"

namespace kbr {

void harrisResponseRow_32f(const float* a, const float* b, const float* c, float* dst, int64_t width, float k,
                           float f) {
    const __m128 vk = _mm_set1_ps(k), vf = _mm_set1_ps(f);
    int64_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128 A = _mm_loadu_ps(a + x), B = _mm_loadu_ps(b + x), C = _mm_loadu_ps(c + x);
        const __m128 T = _mm_add_ps(A, C);
        const __m128 det = _mm_sub_ps(_mm_mul_ps(A, C), _mm_mul_ps(B, B));
        _mm_storeu_ps(dst + x, _mm_mul_ps(_mm_sub_ps(det, _mm_mul_ps(T, _mm_mul_ps(vk, T))), vf));
    }
    for (; x < width; ++x) {
        const float A = a[x], B = b[x], C = c[x], T = A + C;
        storeElement(dst + x, ((A * C - B * B) - T * (k * T)) * f);
    }
}

namespace {

// The single-precision rounding of c^4 * scale (c^4 exact in double for
// every window a work buffer can hold).
float responseFactor(int32_t c, float scale) {
    const double c2 = double(int64_t(c) * c);
    return float(c2 * c2 * double(scale));
}

template <class S>
StatusCode tensorOf(const S* src, int32_t srcStep, ImageSize block, int32_t filterType, int32_t mask, int32_t c,
                    int32_t border, S value, uint8_t* buffer, TensorPlanes* planes) {
    if constexpr (sizeof(S) == 1)
        return harrisTensorBlock_8u(src, srcStep, block, filterType, mask, c, border, value, buffer, planes);
    else
        return harrisTensorBlock_32f(src, srcStep, block, filterType, mask, c, border, value, buffer, planes);
}

template <class S>
StatusCode harrisBlock(const S* src, int32_t srcStep, float* dst, int32_t dstStep, ImageSize block,
                       int32_t filterType, int32_t mask, int32_t c, float k, float scale, int32_t border, S value,
                       uint8_t* buffer) {
    TensorPlanes t{};
    if (const StatusCode st = tensorOf(src, srcStep, block, filterType, mask, c, border, value, buffer, &t))
        return st;
    const float f = responseFactor(c, scale);
    for (int64_t y = 0; y < block.height; ++y)
        harrisResponseRow_32f(t.a + y * t.pitch, t.b + y * t.pitch, t.c + y * t.pitch, rowAt(dst, y, dstStep),
                              block.width, k, f);
    return StatusOk;
}

// Source forms: the pixel type, its tile budget, and whether the source step
// must be a multiple of 4.
struct Harris32f {
    using S = float;
    static constexpr int64_t kBudget = kHarrisTileBudget32f;
    static constexpr bool kCheckSrcStep = true;
};
struct Harris8u {
    using S = uint8_t;
    static constexpr int64_t kBudget = kHarrisTileBudget8u;
    static constexpr bool kCheckSrcStep = false;
};

template <class Form>
StatusCode harrisCorner(const typename Form::S* pSrc, int32_t srcStep, float* pDst, int32_t dstStep, ImageSize roi,
                        int32_t filterType, int32_t mask, int32_t c, float k, float scale, int32_t border,
                        typename Form::S borderValue, uint8_t* pBuffer) {
    if (pSrc == nullptr || pDst == nullptr || pBuffer == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    if ((Form::kCheckSrcStep && srcStep % 4 != 0) || dstStep % 4 != 0) return StatusMisalignedStep;
    if (filterType == DerivativeFilterSobel) {
        if (mask != MaskCode3x3 && mask != MaskCode5x5) return StatusBadMaskCode;
    } else if (filterType == DerivativeFilterScharr || filterType == DerivativeFilterCentralDiff) {
        if (mask != MaskCode3x3) return StatusBadMaskCode;
    } else {
        return StatusBadFilterType;
    }
    const uint32_t word = uint32_t(border);
    if (word > 0xFF) return StatusBadBorder;
    const uint32_t kind = word & 0xF;
    if (word != BorderReadAll && kind != BorderRepeatEdge && kind != BorderReflect && kind != BorderFixedValue)
        return StatusBadBorder;
    if (c <= 0) return StatusBadSize;
    // A source step of 0 would read one row for all and leave the gradient
    // filters' planes unwritten: refused with the negative steps.
    if (srcStep <= 0 || dstStep < 0) return StatusBadStep;
    // Later blocks read source pixels that earlier blocks have overwritten.
    if (static_cast<const void*>(pSrc) == static_cast<const void*>(pDst)) return StatusInPlaceNotSupported;

    const HarrisCut cut = harrisCut(roi, border, mask, c, Form::kBudget);
    harrisForEachBlock(cut, [&](const HarrisBlock& b) {
        const typename Form::S* src = rowAt(pSrc, b.y, srcStep) + b.x;
        float* dst = rowAt(pDst, b.y, dstStep) + b.x;
        const ImageSize size{int32_t(b.width), int32_t(b.height)};
        return harrisBlock(src, srcStep, dst, dstStep, size, filterType, mask, c, k, scale, b.border,
                           b.border == BorderReadAll ? typename Form::S(0) : borderValue, pBuffer);
    });
    return StatusOk;
}

}  // namespace

StatusCode harrisCornerBorderBlock_32f_C1R(const float* pSrc, int32_t srcStep, float* pDst, int32_t dstStep,
                                           ImageSize block, int32_t filterType, int32_t mask, int32_t c, float k,
                                           float scale, int32_t border, float borderValue, uint8_t* pBuffer) {
    return harrisBlock(pSrc, srcStep, pDst, dstStep, block, filterType, mask, c, k, scale, border, borderValue,
                       pBuffer);
}

StatusCode harrisCornerBorderBlock_8u32f_C1R(const uint8_t* pSrc, int32_t srcStep, float* pDst, int32_t dstStep,
                                             ImageSize block, int32_t filterType, int32_t mask, int32_t c, float k,
                                             float scale, int32_t border, uint8_t borderValue, uint8_t* pBuffer) {
    return harrisBlock(pSrc, srcStep, pDst, dstStep, block, filterType, mask, c, k, scale, border, borderValue,
                       pBuffer);
}

StatusCode harrisCornerTile_32f_C1R(const float* pSrc, int32_t srcStep, float* pDst, int32_t dstStep,
                                    ImageSize tile, int32_t filterType, int32_t mask, int32_t c, float k, float scale,
                                    uint8_t* pBuffer) {
    return harrisBlock(pSrc, srcStep, pDst, dstStep, tile, filterType, mask, c, k, scale, BorderReadAll, 0.0f,
                       pBuffer);
}

StatusCode harrisCornerTile_8u32f_C1R(const uint8_t* pSrc, int32_t srcStep, float* pDst, int32_t dstStep,
                                      ImageSize tile, int32_t filterType, int32_t mask, int32_t c, float k,
                                      float scale, uint8_t* pBuffer) {
    return harrisBlock(pSrc, srcStep, pDst, dstStep, tile, filterType, mask, c, k, scale, BorderReadAll,
                       uint8_t(0), pBuffer);
}

StatusCode harrisCornerBufferSize(ImageSize roi, int32_t mask, int32_t window, int32_t dataType,
                                  int32_t numChannels, int* pBufferSize) {
    if (pBufferSize == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    if (mask != MaskCode3x3 && mask != MaskCode5x5) return StatusBadMaskCode;
    if (dataType != PixelType8u && dataType != PixelType32f) return StatusBadPixelType;
    if (numChannels != 1) return StatusUnsupportedChannels;
    if (window <= 0) return StatusBadSize;
    int64_t size = 0;
    if (const StatusCode st = harrisBufferSize(roi, mask, window, dataType, &size)) return st;
    *pBufferSize = int(size);
    return StatusOk;
}

}  // namespace kbr

#define KBR_HARRIS_EXPORT(NAME, FORM)                                                                            \
    KBR_API StatusCode KBR_CALL NAME(const kbr::FORM::S* pSrc, int srcStep, float* pDst, int dstStep,            \
                                     ImageSize roiSize, DerivativeFilterType filterType, MaskCode mask,          \
                                     int avgWndSize, float k, float scale, BorderWord border,                    \
                                     kbr::FORM::S borderValue, uint8_t* pBuffer) {                               \
        return kbr::harrisCorner<kbr::FORM>(pSrc, srcStep, pDst, dstStep, roiSize, filterType, mask, avgWndSize, \
                                            k, scale, border, borderValue, pBuffer);                             \
    }

KBR_HARRIS_EXPORT(kbriHarrisCorner_32f_C1R, Harris32f)
KBR_HARRIS_EXPORT(kbriHarrisCorner_8u32f_C1R, Harris8u)

#undef KBR_HARRIS_EXPORT

// One size serves the three derivative types; it covers every block that
// the response functions form for the ROI, mask, window and source type.
KBR_API StatusCode KBR_CALL kbriHarrisCornerGetBufferSize(ImageSize roiSize, MaskCode mask, int avgWndSize, PixelTypeCode dataType, int numChannels, int* pBufferSize) { return kbr::harrisCornerBufferSize(roiSize, mask, avgWndSize, dataType, numChannels, pBufferSize); }
