// 8u-to-16s row stage: exact integer sums of byte samples times int16 taps,
// one single-precision multiplication by r = 1/divisor per output. The taps,
// like the rows, may lie at an odd address.
//
// The leading interior outputs of a row, up to a whole number of vector
// blocks, round in the current mode; every other output (edges and the rest
// of the interior) truncates. Both saturate to int16. Up to 257 taps a sum
// fits 32 bits; longer kernels sum in 64 bits so that the result still
// saturates instead of wrapping.
#include <cmath>

#include "core/element.h"
#include "filter/pipeline/pipeline_kernels.h"
#include "filter/pipeline/row_pass.h"

namespace kbr {
namespace {

using namespace rowpass;

constexpr int kMaxTaps32 = 257;

inline float scaled(int64_t s, float r) { return clampf(float(s) * r, -32768.0f, 32767.0f); }

template <int CH>
inline int64_t exactSum(const uint8_t* win, const int16_t* kernel, int k, int c) {
    int64_t s = 0;
    for (int j = 0; j < k; ++j) s += int32_t(loadElement(kernel + j)) * int32_t(win[CH * j + c]);
    return s;
}

// K is 3, 5, or 0 for the general passes (k given).
template <int CH, int K, class Build>
StatusCode rowPass8u16s(const uint8_t* pSrc, int srcStep, int16_t* const* ppDst, void* pBuffer, ImageSize roi,
                        const int16_t* pKernel, int kernelSize, int anchor, int divisor, Build&& build) {
    constexpr bool Fixed = K != 0;
    const int k = Fixed ? K : kernelSize;
    const float r = 1.0f / float(divisor);
    const bool unit = divisor == 1;
    uint8_t* seg = static_cast<uint8_t*>(pBuffer);
    __m128i* pairs = alignUp<__m128i>(pBuffer, 4 * CH * std::size_t(k));  // behind the segments
    for (int j = 0; j < k; j += 2) {
        const int16_t a = loadElement(pKernel + j), b = j + 1 < k ? loadElement(pKernel + j + 1) : int16_t(0);
        _mm_store_si128(pairs + j / 2, _mm_set1_epi32(int32_t(uint16_t(a)) | int32_t(uint32_t(uint16_t(b)) << 16)));
    }
    const bool vector = k <= kMaxTaps32;
    double absTaps = 0;
    for (int j = 0; j < k; ++j) absTaps += std::abs(double(loadElement(pKernel + j)));
    // No rounded value can reach 2^31 in magnitude: convert without the clamp.
    const bool clamp = absTaps * 255.0 * std::abs(double(r)) >= 0x1p30;
    auto truncPixel = [&](const uint8_t* win, int16_t* out) {
        for (int c = 0; c < CH; ++c)
            storeElement(out + c, int16_t(truncToInt(scaled(exactSum<CH>(win, pKernel, k, c), r))));
    };
    auto roundPixel = [&](const uint8_t* win, int16_t* out) {
        for (int c = 0; c < CH; ++c)
            storeElement(out + c, int16_t(roundToInt(scaled(exactSum<CH>(win, pKernel, k, c), r))));
    };
    return forEachRow<CH>(
        pSrc, srcStep, ppDst, seg, roi, k, anchor, [&](const uint8_t* row) { return build(row, seg); }, truncPixel,
        [&](const uint8_t* row, int16_t* out, int n) {
            // Rounded outputs: whole blocks of eight one-channel outputs (of
            // n - 1 for the 3- and 5-tap passes, which always leave the last
            // interior output to truncation) or of four three-channel pixels.
            const int rounded = CH == 1 ? ((Fixed ? n - 1 : n) / 8) * 8 : (n / 4) * 4;
            std::ptrdiff_t p = 0;
            if (vector) {
                pipelineKernels().rowRounded8u16s(row, out, CH * rounded, CH, pairs, k, r, unit, clamp);
                p = rounded;
            } else {
                for (; p < rounded; ++p) roundPixel(row + CH * p, out + CH * p);
            }
            for (; p < n; ++p) truncPixel(row + CH * p, out + CH * p);
        });
}

}  // namespace

StatusCode rowPipeline3_8u16s_C1R(const uint8_t* pSrc, int srcStep, int16_t* const* ppDst, void* pBuffer,
                                  ImageSize roiSize, const int16_t* pKernel, int anchor, int borderWord, int borderValue,
                                  int divisor) {
    return rowPass8u16s<1, 3>(pSrc, srcStep, ppDst, pBuffer, roiSize, pKernel, 3, anchor, divisor,
                                 [&](const uint8_t* row, uint8_t* seg) {
                                     return borderedRowEdges3_8u_C1(row, seg, roiSize.width, 3, anchor, borderWord,
                                                                    borderValue);
                                 });
}

StatusCode rowPipeline5_8u16s_C1R(const uint8_t* pSrc, int srcStep, int16_t* const* ppDst, void* pBuffer,
                                  ImageSize roiSize, const int16_t* pKernel, int anchor, int borderWord, int borderValue,
                                  int divisor) {
    return rowPass8u16s<1, 5>(pSrc, srcStep, ppDst, pBuffer, roiSize, pKernel, 5, anchor, divisor,
                                 [&](const uint8_t* row, uint8_t* seg) {
                                     return borderedRowEdges5_8u_C1(row, seg, roiSize.width, 5, anchor, borderWord,
                                                                    borderValue);
                                 });
}

StatusCode rowPipelineN_8u16s_C1R(const uint8_t* pSrc, int srcStep, int16_t* const* ppDst, void* pBuffer,
                                  ImageSize roiSize, const int16_t* pKernel, int kernelSize, int anchor, int borderWord,
                                  int borderValue, int divisor) {
    return rowPass8u16s<1, 0>(pSrc, srcStep, ppDst, pBuffer, roiSize, pKernel, kernelSize, anchor, divisor,
                                  [&](const uint8_t* row, uint8_t* seg) {
                                      return borderedRowEdgesN_8u_C1(row, seg, roiSize.width, kernelSize, anchor,
                                                                     borderWord, borderValue);
                                  });
}

StatusCode rowPipeline3_8u16s_C3R(const uint8_t* pSrc, int srcStep, int16_t* const* ppDst, void* pBuffer,
                                  ImageSize roiSize, const int16_t* pKernel, int anchor, int borderWord,
                                  const uint8_t* pBorderValue, int divisor) {
    return rowPass8u16s<3, 3>(pSrc, srcStep, ppDst, pBuffer, roiSize, pKernel, 3, anchor, divisor,
                                 [&](const uint8_t* row, uint8_t* seg) {
                                     return borderedRowEdges3_8u_C3(row, seg, roiSize.width, 3, anchor, borderWord,
                                                                    pBorderValue);
                                 });
}

StatusCode rowPipeline5_8u16s_C3R(const uint8_t* pSrc, int srcStep, int16_t* const* ppDst, void* pBuffer,
                                  ImageSize roiSize, const int16_t* pKernel, int anchor, int borderWord,
                                  const uint8_t* pBorderValue, int divisor) {
    return rowPass8u16s<3, 5>(pSrc, srcStep, ppDst, pBuffer, roiSize, pKernel, 5, anchor, divisor,
                                 [&](const uint8_t* row, uint8_t* seg) {
                                     return borderedRowEdges5_8u_C3(row, seg, roiSize.width, 5, anchor, borderWord,
                                                                    pBorderValue);
                                 });
}

StatusCode rowPipelineN_8u16s_C3R(const uint8_t* pSrc, int srcStep, int16_t* const* ppDst, void* pBuffer,
                                  ImageSize roiSize, const int16_t* pKernel, int kernelSize, int anchor, int borderWord,
                                  const uint8_t* pBorderValue, int divisor) {
    return rowPass8u16s<3, 0>(pSrc, srcStep, ppDst, pBuffer, roiSize, pKernel, kernelSize, anchor, divisor,
                                  [&](const uint8_t* row, uint8_t* seg) {
                                      return borderedRowEdgesN_8u_C3(row, seg, roiSize.width, kernelSize, anchor,
                                                                     borderWord, pBorderValue);
                                  });
}

}  // namespace kbr
