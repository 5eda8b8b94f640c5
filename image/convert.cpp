// Conversion of 8u and 16u images to single-precision float images.
#include "core/platform.h"
#include "core/rows.h"
#include "core/stream_decision.h"
#include "image/arith.h"

namespace kbr {

namespace {


// Regions up to this many bytes read and written never stream and never ask
// for the cache size.
constexpr int64_t kStreamFloor = 0x80000;

// width is the element count per row (pixels x channels), formed in 64 bits
// by the caller; a row the 32-bit kernels cannot count is refused.
template <class S, class Row>
StatusCode convertRegion(const S* pSrc, int32_t srcStep, float* pDst, int32_t dstStep, int64_t width, int32_t height,
                         Row row) {
    if (!pSrc || !pDst) return StatusNullPointer;
    if (width <= 0 || height <= 0 || width > INT32_MAX) return StatusBadSize;
    if (srcStep <= 0 || dstStep <= 0) return StatusBadStep;

    // Bytes read and written, in 128 bits so no region can wrap the count.
    const __int128 bytes = __int128(sizeof(S) + sizeof(float)) * width * height;
    const uint32_t stream = reachesCacheSize(bytes, kStreamFloor) ? 1 : 0;

    // Rows without gaps on either side are one run, as long as the kernel can
    // count it.
    const int64_t total = width * height;
    if (srcStep == int64_t(sizeof(S)) * width && dstStep == int64_t(sizeof(float)) * width && total <= UINT32_MAX) {
        row(pSrc, pDst, uint32_t(total), stream);
        return StatusOk;
    }
    for (int64_t i = 0; i < height; ++i) row(rowAt(pSrc, i, srcStep), rowAt(pDst, i, dstStep), uint32_t(width), stream);
    return StatusOk;
}

}  // namespace

StatusCode convert_8u32f_C1R(const uint8_t* pSrc, int32_t srcStep, float* pDst, int32_t dstStep, ImageSize roi) {
    return convertRegion(pSrc, srcStep, pDst, dstStep, roi.width, roi.height, convertRow_8u32f_C1);
}

StatusCode convert_8u32f_C3R(const uint8_t* pSrc, int32_t srcStep, float* pDst, int32_t dstStep, ImageSize roi) {
    // A bad width is refused before the pointers are looked at.
    if (roi.width <= 0) return StatusBadSize;
    return convertRegion(pSrc, srcStep, pDst, dstStep, int64_t(roi.width) * 3, roi.height, convertRow_8u32f_C1);
}

StatusCode convert_16u32f_C1R(const uint16_t* pSrc, int32_t srcStep, float* pDst, int32_t dstStep, ImageSize roi) {
    return convertRegion(pSrc, srcStep, pDst, dstStep, roi.width, roi.height, convertRow_16u32f_C1);
}

}  // namespace kbr
