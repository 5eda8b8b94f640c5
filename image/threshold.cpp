// Region thresholds: clamping against a constant, and replacement of the
// pixels above a threshold by a value.
#include "core/platform.h"
#include "core/rows.h"
#include "core/vector.h"
#include "image/arith_kernels.h"

namespace kbr {

namespace {

// The common checks of the region thresholds, in their order.
template <class T>
StatusCode thresholdChecks(const T* pSrc, int32_t srcStep, const T* pDst, int32_t dstStep, ImageSize roi) {
    if (const StatusCode st = checkRegion(pSrc, pDst, roi); st != StatusOk) return st;
    if (srcStep <= 0 || dstStep <= 0) return StatusBadStep;
    return StatusOk;
}

}  // namespace

StatusCode threshold_32f_C1R(const float* pSrc, int32_t srcStep, float* pDst, int32_t dstStep, ImageSize roi,
                             float threshold, CompareOp op) {
    if (const StatusCode st = thresholdChecks(pSrc, srcStep, pDst, dstStep, roi); st != StatusOk) return st;
    if (op != CompareOpLess && op != CompareOpGreater) return StatusUnsupportedMode;
    thresholdClampKernel_32f_C1R(pSrc, srcStep, pDst, dstStep, roi.width, roi.height, &threshold,
                                 op == CompareOpGreater ? ThresholdGreater : ThresholdLess);
    return StatusOk;
}

StatusCode thresholdBelow_32f_C1R(const float* pSrc, int32_t srcStep, float* pDst, int32_t dstStep, ImageSize roi,
                                  float threshold) {
    return threshold_32f_C1R(pSrc, srcStep, pDst, dstStep, roi, threshold, CompareOpLess);
}

StatusCode thresholdBelow_16s_C1R(const int16_t* pSrc, int32_t srcStep, int16_t* pDst, int32_t dstStep, ImageSize roi,
                                  int16_t threshold) {
    if (const StatusCode st = thresholdChecks(pSrc, srcStep, pDst, dstStep, roi); st != StatusOk) return st;
    thresholdClampKernel_16s_C1R(pSrc, srcStep, pDst, dstStep, roi.width, roi.height, threshold, ThresholdLess);
    return StatusOk;
}

StatusCode thresholdBelow_32f(const float* pSrc, float* pDst, int32_t len, float threshold) {
    return threshold_32f(pSrc, pDst, len, threshold, CompareOpLess);
}

StatusCode thresholdAboveToValue_8u_C1R(const uint8_t* pSrc, int32_t srcStep, uint8_t* pDst, int32_t dstStep,
                                        ImageSize roi, uint8_t threshold, uint8_t value) {
    if (const StatusCode st = thresholdChecks(pSrc, srcStep, pDst, dstStep, roi); st != StatusOk) return st;
    thresholdToValueKernel_8u_C1R(pSrc, srcStep, pDst, dstStep, roi.width, roi.height, threshold, value,
                                  ThresholdGreater);
    return StatusOk;
}

StatusCode thresholdAboveToValue_16u_C1R(const uint16_t* pSrc, int32_t srcStep, uint16_t* pDst, int32_t dstStep,
                                         ImageSize roi, uint16_t threshold, uint16_t value) {
    if (const StatusCode st = thresholdChecks(pSrc, srcStep, pDst, dstStep, roi); st != StatusOk) return st;
    // Large regions bypass the cache when they exceed half of it; regions of
    // 256 KiB or less never ask, and in-place calls never stream. The byte
    // count is formed in 64 bits, so no region wraps it.
    const int64_t bytes = int64_t(2) * roi.width * roi.height;
    int stream = 0;
    int32_t cacheSize = 0;
    if (bytes > 0x40000 && queryCacheSize(cacheSize)) stream = bytes > (cacheSize >> 1) && pSrc != pDst ? 1 : 0;
    thresholdToValueKernel_16u_C1R(pSrc, srcStep, pDst, dstStep, roi.width, roi.height, threshold, value,
                                   ThresholdGreater, stream);
    return StatusOk;
}

}  // namespace kbr
