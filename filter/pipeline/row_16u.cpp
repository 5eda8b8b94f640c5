// 16u row stage: unsigned taps, single-precision sums, the result times
// 1/divisor clamped to 0..65535 and truncated; nothing rounds.
//
// The 3- and 5-tap passes add in tap order, the general passes in the
// lane-split order of the general float passes. Vector lanes run the exact
// per-output arithmetic (row_sums_engine.h), so the vector split never
// changes a value.
#include "core/element.h"
#include "filter/pipeline/pipeline_kernels.h"
#include "filter/pipeline/row_pass.h"

namespace kbr {
namespace {

using namespace rowpass;

inline uint16_t finish(float v, float r) { return uint16_t(truncToInt(clampf(v * r, 0.0f, 65535.0f))); }

// K is 3, 5, or 0 for the general passes; the general passes add in the
// lane-split order, the others in tap order.
template <int CH, int K>
StatusCode rowPass16u(const uint16_t* pSrc, int srcStepElements, uint16_t* const* ppDst, ImageSize roi,
                      const uint16_t* pKernel, int kernelSize, int anchor, int borderWord,
                      const uint16_t* pBorderValue, int divisor, void* pBuffer) {
    constexpr bool General = K == 0;
    const int k = General ? kernelSize : K;
    const int w = roi.width;
    const float r = 1.0f / float(divisor);
    uint16_t* seg = segments<uint16_t>(pBuffer);
    float* t = alignUp<float>(pBuffer, 6 * CH * std::size_t(k));  // behind the segments
    float* bt = t + 4 * k;
    for (int j = 0; j < k; ++j) t[j] = float(pKernel[j]);
    broadcastTaps(bt, t, k);
    auto pixel = [&](const uint16_t* win, uint16_t* out) {
        for (int c = 0; c < CH; ++c) {
            auto get = [&](int j) { return float(loadElement(win + CH * j + c)); };
            storeElement(out + c, finish(General ? laneSplitSum(t, k, get) : tapOrderSum(t, k, get), r));
        }
    };
    return forEachRow<CH>(
        pSrc, srcStepElements, ppDst, seg, roi, k, anchor,
        [&](const uint16_t* row) {
            // The 3- and 5-tap passes build the same segments as the general
            // builders, so they share them.
            return CH == 1 ? borderedRowEdgesN_16u_C1(row, seg, w, k, anchor, borderWord, pBorderValue[0])
                           : borderedRowEdgesN_16u_C3(row, seg, w, k, anchor, borderWord, pBorderValue);
        },
        pixel,
        [&](const uint16_t* row, uint16_t* out, int n) {
            // Whole blocks of four pixels go in vectors, the rest one at a time.
            const std::ptrdiff_t blocks = n & ~3;
            constexpr auto order = General ? RowSumOrder::LaneSplit : RowSumOrder::TapOrder;
            pipelineKernels().rowSums16u(row, out, blocks, CH, bt, k, order, r);
            for (std::ptrdiff_t p = blocks; p < n; ++p) pixel(row + CH * p, out + CH * p);
        });
}

}  // namespace

// The one-channel border value arrives as an int; its low 16 bits count.
#define KBR_16U_C1(name, K, Length, kArg)                                                                           \
    StatusCode name(const uint16_t* pSrc, int srcStepElements, uint16_t* const* ppDst, ImageSize roiSize,             \
                    const uint16_t* pKernel, kArg int anchor, int borderWord, int borderValue, int divisor,           \
                    void* pBuffer) {                                                                                  \
        const uint16_t value = uint16_t(borderValue);                                                                 \
        return rowPass16u<1, Length>(pSrc, srcStepElements, ppDst, roiSize, pKernel, K, anchor, borderWord, &value, \
                                      divisor, pBuffer);                                                              \
    }
#define KBR_16U_C3(name, K, Length, kArg)                                                                          \
    StatusCode name(const uint16_t* pSrc, int srcStepElements, uint16_t* const* ppDst, ImageSize roiSize,            \
                    const uint16_t* pKernel, kArg int anchor, int borderWord, const uint16_t* pBorderValue,          \
                    int divisor, void* pBuffer) {                                                                    \
        return rowPass16u<3, Length>(pSrc, srcStepElements, ppDst, roiSize, pKernel, K, anchor, borderWord,        \
                                      pBorderValue, divisor, pBuffer);                                               \
    }
#define KBR_NO_K
#define KBR_K int kernelSize,

KBR_16U_C1(rowPipeline3_16u_C1R, 3, 3, KBR_NO_K)
KBR_16U_C1(rowPipeline5_16u_C1R, 5, 5, KBR_NO_K)
KBR_16U_C1(rowPipelineN_16u_C1R, kernelSize, 0, KBR_K)
KBR_16U_C3(rowPipeline3_16u_C3R, 3, 3, KBR_NO_K)
KBR_16U_C3(rowPipeline5_16u_C3R, 5, 5, KBR_NO_K)
KBR_16U_C3(rowPipelineN_16u_C3R, kernelSize, 0, KBR_K)

#undef KBR_16U_C1
#undef KBR_16U_C3
#undef KBR_NO_K
#undef KBR_K

}  // namespace kbr
