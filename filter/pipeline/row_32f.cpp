// 32f row stage: the one-channel vector kernels (interior and whole-image)
// and the six 32f row passes.
//
// Summation orders are part of the results: every product and sum is rounded
// to single precision on its own, and each path adds in the order written at
// it, so that the same inputs always give the same bits.
#include "core/element.h"
#include "core/platform.h"
#include "filter/pipeline/pipeline_kernels.h"
#include "filter/pipeline/row_pass.h"

namespace kbr {

// The interior and whole-image kernels of the tier in use.
void rowKernel3_32f_C1(const float* pSrc, float* pDst, int64_t n, const float* taps, int64_t cacheFits) {
    pipelineKernels().rowKernel3_32f(pSrc, pDst, n, taps, cacheFits);
}
void rowKernel5_32f_C1(const float* pSrc, float* pDst, int64_t n, const float* taps, int64_t cacheFits) {
    pipelineKernels().rowKernel5_32f(pSrc, pDst, n, taps, cacheFits);
}
void rowKernel5Sym_32f_C1(const float* pSrc, float* pDst, int64_t n, const float* taps, int64_t cacheFits) {
    pipelineKernels().rowKernel5Sym_32f(pSrc, pDst, n, taps, cacheFits);
}

RowImageKernel_32f rowImageKernel_32f_C1(int k, bool sym, int slot) {
    const PipelineKernels& kernels = pipelineKernels();
    return (k == 3 ? kernels.rowImage3 : sym ? kernels.rowImage5Sym : kernels.rowImage5)[slot];
}

// ---------------------------------------------------------------------------
// Row passes
// ---------------------------------------------------------------------------
namespace {

using namespace rowpass;

int borderSlot(int borderWord) {
    const int kind = borderWord & 0xF;
    return kind >= 1 && kind <= 4 ? kind : 0;
}

bool anyNull(float* const* ppDst, int height) {
    for (int i = 0; i < height; ++i)
        if (ppDst[i] == nullptr) return true;
    return false;
}

// One output pixel of CH channels in tap order from a window of k pixels.
template <int CH>
inline void tapOrderPixel(const float* win, float* out, const float* taps, int k) {
    for (int c = 0; c < CH; ++c)
        storeElement(out + c, tapOrderSum(taps, k, [&](int j) { return loadElement(win + j * CH + c); }));
}

// The fixed-length one-channel passes: whole image at once when the kernel is
// centred, the row long enough and no side flag set; otherwise row by row
// with the interior from the vector kernel (or, for short 5-tap rows, in tap
// order) and the edges in tap order.
template <int K>
StatusCode rowPipelineFixed_32f_C1R(const float* pSrc, int srcStepElements, float* const* ppDst, void* pBuffer,
                                    ImageSize roi, const float* pKernel, int anchor, int borderWord,
                                    float borderValue) {
    const int w = roi.width, h = roi.height;
    if (h <= 0) return StatusOk;
    alignas(16) float block[4 * 5];
    broadcastTaps(block, pKernel, K);
    const int64_t imageBytes = int64_t(8) * w * h;
    const bool sym = K == 5 && pKernel[0] == pKernel[4] && pKernel[1] == pKernel[3];
    if (w >= (K == 3 ? 11 : 17) && anchor == K / 2 && (borderWord & 0xF0) == 0) {
        if (anyNull(ppDst, h)) return StatusNullPointer;
        const int64_t fits = fitsInCache(imageBytes) ? 1 : 0;
        const int64_t gap = (int64_t(srcStepElements) - w) * 4;
        // The kernels leave the fence to their caller so that a band of calls
        // could share one; this pass ends its own streaming.
        const StreamFence fence(!fits);
        rowImageKernel_32f_C1(K, sym, borderSlot(borderWord))(pSrc, ppDst, K == 3 ? w - 1 : w - 2, h, gap, &borderValue,
                                      K == 3 ? pKernel : block, fits);
        return StatusOk;
    }
    float* seg = segments<float>(pBuffer);
    StreamFence fence;  // the interior kernels stream on large images
    return forEachRow<1>(
        pSrc, srcStepElements, ppDst, seg, roi, K, anchor,
        [&](const float* row) {
            return K == 3 ? borderedRowEdges3_32f_C1(row, seg, w, K, anchor, borderWord, borderValue)
                          : borderedRowEdges5_32f_C1(row, seg, w, K, anchor, borderWord, borderValue);
        },
        [&](const float* win, float* out) { tapOrderPixel<1>(win, out, pKernel, K); },
        [&](const float* row, float* out, int n) {
            if (K == 5 && w <= 16) {
                for (int p = 0; p < n; ++p) tapOrderPixel<1>(row + p, out + p, pKernel, K);
                return;
            }
            const int64_t fits = fitsInCache(imageBytes) ? 1 : 0;
            fence.streamed(!fits);
            const PipelineKernels& kernels = pipelineKernels();
            if (K == 3) kernels.rowKernel3_32f(row, out, n, pKernel, fits);
            else if (sym) kernels.rowKernel5Sym_32f(row, out, n, block, fits);
            else kernels.rowKernel5_32f(row, out, n, block, fits);
        });
}

// The three-channel passes. Interior pixels go one at a time until the
// destination is 16-byte aligned, then in blocks of four pixels (twelve
// floats) with aligned stores, then one at a time again; the last interior
// pixel is never in a block. Blocks and single pixels add in tap order, so
// the split never changes a value. K is 3, 5, or 0 for the general pass; a
// fixed K lets the tap loop unroll. The blocks are the float-sum blocks of
// the kernel set (row_sums_engine.h), which read a copy of the row on the
// stack: every sample serves k windows, and the copy reads the caller's row
// once, in order.
template <int K>
StatusCode rowPipeline_32f_C3R(const float* pSrc, int srcStepElements, float* const* ppDst, void* pBuffer,
                               ImageSize roi, const float* pKernel, int kernelSize, int anchor, int borderWord,
                               const float* pBorderValue) {
    constexpr bool General = K == 0;
    const int k = General ? kernelSize : K;
    const int w = roi.width, h = roi.height;
    if (h <= 0) return StatusOk;
    float* seg = segments<float>(pBuffer);
    float* bt = alignUp<float>(pBuffer, 48 * std::size_t(k), 16);
    broadcastTaps(bt, pKernel, k);
    const bool stream = !General && !fitsInCache(int64_t(24) * w * h);
    const StreamFence fence(stream);
    auto single = [&](const float* win, float* out) { tapOrderPixel<3>(win, out, pKernel, k); };
    return forEachRow<3>(
        pSrc, srcStepElements, ppDst, seg, roi, k, anchor,
        [&](const float* row) {
            switch (K) {
                case 3: return borderedRowEdges3_32f_C3(row, seg, w, k, anchor, borderWord, pBorderValue);
                case 5: return borderedRowEdges5_32f_C3(row, seg, w, k, anchor, borderWord, pBorderValue);
                default: return borderedRowEdgesN_32f_C3(row, seg, w, k, anchor, borderWord, pBorderValue);
            }
        },
        single,
        [&](const float* row, float* out, int n) {
            std::ptrdiff_t p = 0;
            while (p < n && !isAligned16(out + 3 * p)) {
                single(row + 3 * p, out + 3 * p);
                ++p;
            }
            if (p < n - 4) {
                const std::ptrdiff_t p0 = p, blocks = (n - 1 - p) / 4 * 4;
                float* const base = out + 3 * p0;
                pipelineKernels().rowSums32f(row + 3 * p0, base, blocks, 3, bt, k,
                                             RowSumOrder::TapOrder, stream);
                p += blocks;
            }
            for (; p < n; ++p) single(row + 3 * p, out + 3 * p);
        });
}

}  // namespace

StatusCode rowPipeline3_32f_C1R(const float* pSrc, int srcStepElements, float* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const float* pKernel, int anchor, int borderWord,
                                float borderValue) {
    return rowPipelineFixed_32f_C1R<3>(pSrc, srcStepElements, ppDst, pBuffer, roiSize, pKernel, anchor, borderWord,
                                       borderValue);
}

StatusCode rowPipeline5_32f_C1R(const float* pSrc, int srcStepElements, float* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const float* pKernel, int anchor, int borderWord,
                                float borderValue) {
    return rowPipelineFixed_32f_C1R<5>(pSrc, srcStepElements, ppDst, pBuffer, roiSize, pKernel, anchor, borderWord,
                                       borderValue);
}

// Every pixel, edges included, is the lane-split sum of the general passes;
// the interior goes eight pixels (two vectors) per step with ordinary stores.
StatusCode rowPipelineN_32f_C1R(const float* pSrc, int srcStepElements, float* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const float* pKernel, int kernelSize, int anchor, int borderWord,
                                float borderValue) {
    const int w = roiSize.width, k = kernelSize;
    if (roiSize.height <= 0) return StatusOk;
    float* seg = segments<float>(pBuffer);
    // Broadcast taps behind the largest segment layout (3 * (k - 1) floats).
    float* bt = alignUp<float>(pBuffer, 12 * std::size_t(k), 16);
    broadcastTaps(bt, pKernel, k);
    auto pixel = [&](const float* win, float* out) {
        storeElement(out, laneSplitSum(pKernel, k, [&](int j) { return loadElement(win + j); }));
    };
    return forEachRow<1>(
        pSrc, srcStepElements, ppDst, seg, roiSize, k, anchor,
        [&](const float* row) { return borderedRowEdgesN_32f_C1(row, seg, w, k, anchor, borderWord, borderValue); },
        pixel,
        [&](const float* row, float* out, int n) {
            // The vector sums run over a copy of the row on the stack: the
            // windows read every sample k times, and the copy reads it from
            // the caller's row once, in order.
            const std::ptrdiff_t blocks = n & ~3;
            pipelineKernels().rowSums32f(row, out, blocks, 1, bt, k,
                                         RowSumOrder::LaneSplit, 0);
            for (std::ptrdiff_t p = blocks; p < n; ++p) pixel(row + p, out + p);
        });
}

StatusCode rowPipeline3_32f_C3R(const float* pSrc, int srcStepElements, float* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const float* pKernel, int anchor, int borderWord,
                                const float* pBorderValue) {
    return rowPipeline_32f_C3R<3>(pSrc, srcStepElements, ppDst, pBuffer, roiSize, pKernel, 3, anchor, borderWord,
                                  pBorderValue);
}

StatusCode rowPipeline5_32f_C3R(const float* pSrc, int srcStepElements, float* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const float* pKernel, int anchor, int borderWord,
                                const float* pBorderValue) {
    return rowPipeline_32f_C3R<5>(pSrc, srcStepElements, ppDst, pBuffer, roiSize, pKernel, 5, anchor, borderWord,
                                  pBorderValue);
}

StatusCode rowPipelineN_32f_C3R(const float* pSrc, int srcStepElements, float* const* ppDst, void* pBuffer,
                                ImageSize roiSize, const float* pKernel, int kernelSize, int anchor, int borderWord,
                                const float* pBorderValue) {
    return rowPipeline_32f_C3R<0>(pSrc, srcStepElements, ppDst, pBuffer, roiSize, pKernel, kernelSize, anchor,
                                  borderWord, pBorderValue);
}

}  // namespace kbr
