// Exported line suppression: the feature pixel where the averaged gradient
// structure tensor of the source is not dominated by one direction, 0 where
// trace^2 > threshold * determinant (a comparison with a NaN keeps the
// feature). The ROI is cut into strips and tiles as for the Harris response
// of an 8-bit source (feature/harris.h); each block computes its tensor and
// writes its decisions.
#include <cstdint>

#include <emmintrin.h>

#include "core/export.h"
#include "core/rows.h"
#include "feature/harris.h"
#include "kbrcv/feature.h"

namespace kbr {
namespace {

// One row of decisions in single precision: tr = A + C, det = A C - B B.
void decideRow(const float* a, const float* b, const float* c, const uint8_t* feature, uint8_t* dst, int64_t width,
               float threshold) {
    const __m128 t = _mm_set1_ps(threshold);
    auto suppress = [&](int64_t x) {
        const __m128 A = _mm_loadu_ps(a + x), B = _mm_loadu_ps(b + x), C = _mm_loadu_ps(c + x);
        const __m128 tr = _mm_add_ps(A, C), det = _mm_sub_ps(_mm_mul_ps(A, C), _mm_mul_ps(B, B));
        return _mm_castps_si128(_mm_cmpgt_ps(_mm_mul_ps(tr, tr), _mm_mul_ps(det, t)));
    };
    int64_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i mask = _mm_packs_epi16(_mm_packs_epi32(suppress(x), suppress(x + 4)),
                                             _mm_packs_epi32(suppress(x + 8), suppress(x + 12)));
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(feature + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_andnot_si128(mask, f));
    }
    for (; x < width; ++x) {
        const float A = a[x], B = b[x], C = c[x], tr = A + C, det = A * C - B * B;
        dst[x] = tr * tr > det * threshold ? 0 : feature[x];
    }
}

StatusCode lineSuppression(const uint8_t* pSrc, int32_t srcStep, const uint8_t* pFeature, int32_t featureStep,
                           uint8_t* pDst, int32_t dstStep, ImageSize roi, int32_t filterType, int32_t mask,
                           int32_t window, float threshold, int32_t border, uint8_t borderValue, uint8_t* pBuffer) {
    if (pSrc == nullptr || pDst == nullptr || pFeature == nullptr || pBuffer == nullptr) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    if (filterType != DerivativeFilterSobel && filterType != DerivativeFilterScharr &&
        filterType != DerivativeFilterCentralDiff)
        return StatusBadFilterType;
    if (mask != MaskCode3x3 && (filterType != DerivativeFilterSobel || mask != MaskCode5x5)) return StatusBadMaskCode;
    const uint32_t word = uint32_t(border);
    if (word > 0xFF) return StatusBadBorder;
    if (word != BorderReadAll && (word & 0xF) != BorderRepeatEdge && (word & 0xF) != BorderFixedValue)
        return StatusBadBorder;
    if (window <= 0) return StatusBadSize;
    if (srcStep < 0 || featureStep < 0 || dstStep < 0) return StatusBadStep;
    if (pFeature == pDst) return StatusInPlaceNotSupported;
    // Later regions would read source pixels that earlier ones overwrote.
    if (pSrc == pDst) return StatusInPlaceNotSupported;

    const HarrisCut cut = harrisCut(roi, border, mask, window, kHarrisTileBudget8u);
    return harrisForEachBlock(cut, [&](const HarrisBlock& b) -> StatusCode {
        TensorPlanes t{};
        const ImageSize size{int32_t(b.width), int32_t(b.height)};
        if (const StatusCode st = harrisTensorBlock_8u(rowAt(pSrc, b.y, srcStep) + b.x, srcStep, size, filterType,
                                                       mask, window, b.border, borderValue, pBuffer, &t))
            return st;
        for (int64_t y = 0; y < b.height; ++y)
            decideRow(t.a + y * t.pitch, t.b + y * t.pitch, t.c + y * t.pitch,
                      rowAt(pFeature, b.y + y, featureStep) + b.x, rowAt(pDst, b.y + y, dstStep) + b.x, b.width,
                      threshold);
        return StatusOk;
    });
}

}  // namespace
}  // namespace kbr

KBR_API StatusCode KBR_CALL kbriLineSuppression_8u_C1R(const uint8_t* pSrc, int srcStep, const uint8_t* pFeature, int featureStep, uint8_t* pDst, int dstStep, ImageSize roiSize, DerivativeFilterType filterType, MaskCode mask, int avgWndSize, float threshold, BorderWord border, uint8_t borderValue, uint8_t* pBuffer) { return kbr::lineSuppression(pSrc, srcStep, pFeature, featureStep, pDst, dstStep, roiSize, filterType, mask, avgWndSize, threshold, border, borderValue, pBuffer); }
// The Harris size: the same cut and the same blocks.
KBR_API StatusCode KBR_CALL kbriLineSuppressionGetBufferSize(ImageSize roiSize, MaskCode mask, int avgWndSize, PixelTypeCode dataType, int numChannels, int* pBufferSize) { return kbr::harrisCornerBufferSize(roiSize, mask, avgWndSize, dataType, numChannels, pBufferSize); }
