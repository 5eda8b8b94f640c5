// Low-precision 16s row stage: integer arithmetic only, the divisor applied
// as a 14-bit fixed-point reciprocal Q = trunc(16384 / divisor).
//
// Two forms, each a defined result:
// - scalar (edges, lead-ins, leftovers): S summed in wrapping 32-bit
//   arithmetic, P = S * Q wrapping, stored as bits 14..29 of P;
// - block (vector blocks): S summed in wrapping 16-bit arithmetic, the exact
//   32-bit S16 * Q shifted right arithmetically by 14 and saturated (divisor
//   1 stores S16 directly).
// They agree while S stays inside the int16 range.
#include "core/element.h"
#include "filter/pipeline/pipeline_kernels.h"
#include "filter/pipeline/row_pass.h"

namespace kbr {
namespace {

using namespace rowpass;

// Truncated toward zero: divisor 16 gives 1024, 3 gives 5461, 1 gives 16384 and -3 gives -5461,
// and the result of any nonzero divisor fits int16.
inline int16_t reciprocalQ14(int divisor) { return int16_t(truncToInt(16384.0f / float(divisor))); }

// Tap j of channel c reads win[CH * j + c], and unsigned arithmetic makes the wrapping sum and
// product well defined. For taps {1, 2, 1} on 10, 20, 30 with divisor 4: S = 80, P = 80 * 4096 =
// 327680, and 327680 >> 14 = 20. The shift floors, so S = -7 with divisor 3 gives -38227 >> 14 =
// -3.
template <int CH>
inline void scalarPixel(const int16_t* win, int16_t* out, const int16_t* kernel, int k, int32_t q) {
    for (int c = 0; c < CH; ++c) {
        uint32_t s = 0;
        for (int j = 0; j < k; ++j)
            s += uint32_t(int32_t(kernel[j])) * uint32_t(int32_t(loadElement(win + CH * j + c)));
        storeElement(out + c, int16_t(int32_t(s * uint32_t(q)) >> 14));
    }
}

// How a member splits its interior between scalar pixels and blocks.
enum class Split {
    Sixteen,   // one-channel 3 taps: blocks of sixteen from output 0, no lead-in
    LeadIn,    // lead-in to an aligned destination, then blocks of eight
    WideLead,  // the same, the lead-in only on rows wider than 64 pixels
};

// Each row gets its edge segments from build, its edge and leftover pixels from scalarPixel and
// its interior from the kernel set's blocks, split as the caller's Split says. Q and the unit flag
// are fixed once per call.
template <int CH>
StatusCode lowPass(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst, void* pBuffer, ImageSize roi,
                   const int16_t* pKernel, int k, int anchor, int divisor, Split split,
                   int (*build)(const int16_t*, int16_t*, int, int, int, int, const void*), int borderWord,
                   const void* borderValue) {
    const int w = roi.width;
    const int32_t q = reciprocalQ14(divisor);
    const bool unit = divisor == 1;
    __m128i* kv = alignUp<__m128i>(pBuffer, 8 * CH * std::size_t(k));
    // Each tap is broadcast into eight lanes once per call. One kv[j] serves all channels because
    // element e takes tap j from element e + CH * j.
    for (int j = 0; j < k; ++j) _mm_store_si128(kv + j, _mm_set1_epi16(pKernel[j]));
    int16_t* seg = segments<int16_t>(pBuffer);
    auto scalar = [&](const int16_t* win, int16_t* out) { scalarPixel<CH>(win, out, pKernel, k, q); };
    return forEachRow<CH>(
        pSrc, srcStepElements, ppDst, seg, roi, k, anchor,
        [&](const int16_t* row) { return build(row, seg, w, k, anchor, borderWord, borderValue); }, scalar,
        [&](const int16_t* row, int16_t* out, int n) {
            std::ptrdiff_t j = 0;
            auto blocks = [&](std::ptrdiff_t count) {  // `count` blocks of eight pixels from pixel j on
                // count blocks cover 8 * CH * count elements, which is eight whole pixels per
                // block.
                pipelineKernels().rowLowBlocks16s(row + CH * j, out + CH * j, 8 * CH * count, CH, kv, k, q, unit);
                j += 8 * count;
            };
            if (split == Split::Sixteen) {
                // An even number of eight-blocks runs from output 0, whatever the destination
                // alignment. Width 27 gives 2 blocks, covering 16 of the 25 interior pixels; width
                // 43 gives 4 blocks, covering 32 of 41.
                blocks(w >= 27 ? 2 * ((w - 11) / 16) : 0);
            } else {
                // For an int16-aligned destination the lead-in takes at most seven scalar pixels
                // to reach a 16-byte boundary, and j < n bounds it on short rows.
                if (split == Split::LeadIn || w > 64)
                    for (; j < n && !isAligned16(out + CH * j); ++j) scalar(row + CH * j, out + CH * j);
                // Blocks need eight interior pixels from j on, that is j + 8 <= w - k + 1. Width
                // 40 with k 5 and a lead-in of 3 leaves 33 pixels, so 4 blocks end at j = 35 and
                // one pixel stays scalar.
                if (j <= w - k - 7) blocks((w - k + 1 - j) / 8);
            }
            for (; j < n; ++j) scalar(row + CH * j, out + CH * j);
        });
}

// The builders under one signature for lowPass.
template <int (*B)(const int16_t*, int16_t*, int, int, int, int, int)>
int buildC1(const int16_t* row, int16_t* seg, int w, int k, int a, int word, const void* value) {
    return B(row, seg, w, k, a, word, *static_cast<const int*>(value));
}
template <int (*B)(const int16_t*, int16_t*, int, int, int, int, const int16_t*)>
int buildC3(const int16_t* row, int16_t* seg, int w, int k, int a, int word, const void* value) {
    return B(row, seg, w, k, a, word, static_cast<const int16_t*>(value));
}
// Hands the rows and the border value, as uint16 views of the same bits, to the 16u three-channel
// N-tap builder.
int buildNC3(const int16_t* row, int16_t* seg, int w, int k, int a, int word, const void* value) {
    return borderedRowEdgesN_16u_C3(reinterpret_cast<const uint16_t*>(row), reinterpret_cast<uint16_t*>(seg), w, k, a,
                                    word, static_cast<const uint16_t*>(value));
}

}  // namespace

// Forwards to the kernel set that pipelineKernels returns; the caller reports a nonzero result as
// StatusNullPointer.
int rowKernel5Sym16_Low_16s(const int16_t* pSrc, int16_t* const* ppDst, int64_t count, int64_t height, int64_t srcGap,
                            const RowKernel5Sym16Taps* taps, int stream) {
    return pipelineKernels().rowKernel5Sym16Low(pSrc, ppDst, count, height, srcGap, taps, stream);
}

// The 3-tap one-channel pass is the only user of the Sixteen split.
StatusCode rowPipeline3_Low_16s_C1R(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst, void* pBuffer,
                                    ImageSize roiSize, const int16_t* pKernel, int anchor, int borderWord,
                                    int borderValue, int divisor) {
    return lowPass<1>(pSrc, srcStepElements, ppDst, pBuffer, roiSize, pKernel, 3, anchor, divisor, Split::Sixteen,
                      buildC1<borderedRowEdges3_16s_C1>, borderWord, &borderValue);
}

StatusCode rowPipeline5_Low_16s_C1R(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst, void* pBuffer,
                                    ImageSize roiSize, const int16_t* pKernel, int anchor, int borderWord,
                                    int borderValue, int divisor) {
    const int w = roiSize.width, h = roiSize.height;
    const bool sym = pKernel[0] == pKernel[4] && pKernel[1] == pKernel[3];
    // Only a repeat-edge border, a centred anchor, a symmetric kernel, divisor 16 and a width of
    // at least 11 take the whole-image kernel; anything else runs the generic pass.
    if (borderWord == BorderRepeatEdge && anchor == 2 && sym && w - 2 > 8 && divisor == 16 && h >= 1) {
        // v[0..4] holds the taps for the scalar tail, and v[8..31] holds k0, k1 and k2 eight times
        // each for the vectors kernel5Sym16 reads from v + 8. The tail's >> 4 keeps the same low
        // 16 bits as the generic path's S * 1024 >> 14.
        RowKernel5Sym16Taps taps{};
        for (int j = 0; j < 5; ++j) taps.v[j] = pKernel[j];
        for (int l = 0; l < 8; ++l) {
            taps.v[8 + l] = pKernel[0];
            taps.v[16 + l] = pKernel[1];
            taps.v[24 + l] = pKernel[2];
        }
        // The pixel count as a 32-bit product, as the streaming rule counts it.
        const int stream = int32_t(uint32_t(w) * uint32_t(h)) > 524288 ? 1 : 0;
        // The kernel steps w elements and then srcGap bytes, so a step of 1040 elements at width
        // 1024 gives 32 bytes.
        const int64_t gap = (int64_t(srcStepElements) - w) * 2;
        // count is the interior width, from which the kernel rebuilds w.
        return rowKernel5Sym16_Low_16s(pSrc, ppDst, w - 2, h, gap, &taps, stream) ? StatusNullPointer : StatusOk;
    }
    return rowPipeline5Generic_Low_16s_C1R(pSrc, srcStepElements, ppDst, pBuffer, roiSize, pKernel, anchor, borderWord,
                                           borderValue, divisor);
}

StatusCode rowPipeline5Generic_Low_16s_C1R(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst,
                                           void* pBuffer, ImageSize roiSize, const int16_t* pKernel, int anchor,
                                           int borderWord, int borderValue, int divisor) {
    return lowPass<1>(pSrc, srcStepElements, ppDst, pBuffer, roiSize, pKernel, 5, anchor, divisor, Split::LeadIn,
                      buildC1<borderedRowEdges5_16s_C1>, borderWord, &borderValue);
}

StatusCode rowPipelineN_Low_16s_C1R(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst, void* pBuffer,
                                    ImageSize roiSize, const int16_t* pKernel, int kernelSize, int anchor,
                                    int borderWord, int borderValue, int divisor) {
    return lowPass<1>(pSrc, srcStepElements, ppDst, pBuffer, roiSize, pKernel, kernelSize, anchor, divisor,
                      Split::LeadIn, buildC1<borderedRowEdgesN_16s_C1>, borderWord, &borderValue);
}

StatusCode rowPipeline3_Low_16s_C3R(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst, void* pBuffer,
                                    ImageSize roiSize, const int16_t* pKernel, int anchor, int borderWord,
                                    const int16_t* pBorderValue, int divisor) {
    return lowPass<3>(pSrc, srcStepElements, ppDst, pBuffer, roiSize, pKernel, 3, anchor, divisor, Split::LeadIn,
                      buildC3<borderedRowEdges3_16s_C3>, borderWord, pBorderValue);
}

StatusCode rowPipeline5_Low_16s_C3R(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst, void* pBuffer,
                                    ImageSize roiSize, const int16_t* pKernel, int anchor, int borderWord,
                                    const int16_t* pBorderValue, int divisor) {
    return lowPass<3>(pSrc, srcStepElements, ppDst, pBuffer, roiSize, pKernel, 5, anchor, divisor, Split::WideLead,
                      buildC3<borderedRowEdges5_16s_C3>, borderWord, pBorderValue);
}

StatusCode rowPipelineN_Low_16s_C3R(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst, void* pBuffer,
                                    ImageSize roiSize, const int16_t* pKernel, int kernelSize, int anchor,
                                    int borderWord, const int16_t* pBorderValue, int divisor) {
    return lowPass<3>(pSrc, srcStepElements, ppDst, pBuffer, roiSize, pKernel, kernelSize, anchor, divisor,
                      Split::WideLead, buildNC3, borderWord, pBorderValue);
}

}  // namespace kbr
