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
#include "core/simd_tier.h"
#include "filter/pipeline/row_avx2.h"
#include "filter/pipeline/row_pass.h"

namespace kbr {
namespace {

using namespace rowpass;

inline int16_t reciprocalQ14(int divisor) { return int16_t(truncToInt(16384.0f / float(divisor))); }

template <int CH>
inline void scalarPixel(const int16_t* win, int16_t* out, const int16_t* kernel, int k, int32_t q) {
    for (int c = 0; c < CH; ++c) {
        uint32_t s = 0;
        for (int j = 0; j < k; ++j)
            s += uint32_t(int32_t(kernel[j])) * uint32_t(int32_t(loadElement(win + CH * j + c)));
        storeElement(out + c, int16_t(int32_t(s * uint32_t(q)) >> 14));
    }
}

// Eight block outputs from the 16-bit sum.
inline void storeBlock(int16_t* out, __m128i s16, __m128i qv, bool unitDivisor) {
    if (!unitDivisor) {
        const __m128i lo = _mm_mullo_epi16(s16, qv), hi = _mm_mulhi_epi16(s16, qv);
        const __m128i p0 = _mm_srai_epi32(_mm_unpacklo_epi16(lo, hi), 14);
        const __m128i p1 = _mm_srai_epi32(_mm_unpackhi_epi16(lo, hi), 14);
        s16 = _mm_packs_epi32(p0, p1);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), s16);
}

// Eight consecutive outputs (elements) of one vector: window pointer s, tap j
// at s + stride * j.
inline __m128i sum16(const int16_t* s, const __m128i* kv, int k, int stride) {
    __m128i acc = _mm_mullo_epi16(kv[0], _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    for (int j = 1; j < k; ++j)
        acc = _mm_add_epi16(acc, _mm_mullo_epi16(kv[j], _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + stride * j))));
    return acc;
}

// How a member splits its interior between scalar pixels and blocks.
enum class Split {
    Sixteen,   // one-channel 3 taps: blocks of sixteen from output 0, no lead-in
    LeadIn,    // lead-in to an aligned destination, then blocks of eight
    WideLead,  // the same, the lead-in only on rows wider than 64 pixels
};

template <int CH>
StatusCode lowPass(const int16_t* pSrc, int srcStepElements, int16_t* const* ppDst, void* pBuffer, ImageSize roi,
                   const int16_t* pKernel, int k, int anchor, int divisor, Split split,
                   int (*build)(const int16_t*, int16_t*, int, int, int, int, const void*), int borderWord,
                   const void* borderValue) {
    const int w = roi.width;
    const int32_t q = reciprocalQ14(divisor);
    const bool unit = divisor == 1;
    __m128i* kv = alignUp<__m128i>(pBuffer, 8 * CH * std::size_t(k));
    for (int j = 0; j < k; ++j) _mm_store_si128(kv + j, _mm_set1_epi16(pKernel[j]));
    const __m128i qv = _mm_set1_epi16(int16_t(q));
    int16_t* seg = segments<int16_t>(pBuffer);
    auto scalar = [&](const int16_t* win, int16_t* out) { scalarPixel<CH>(win, out, pKernel, k, q); };
    return forEachRow<CH>(
        pSrc, srcStepElements, ppDst, seg, roi, k, anchor,
        [&](const int16_t* row) { return build(row, seg, w, k, anchor, borderWord, borderValue); }, scalar,
        [&](const int16_t* row, int16_t* out, int n) {
            std::ptrdiff_t j = 0;
            auto block = [&](std::ptrdiff_t p) {  // eight pixels from interior pixel p
                for (int v = 0; v < CH; ++v)
                    storeBlock(out + CH * p + 8 * v, sum16(row + CH * p + 8 * v, kv, k, CH), qv, unit);
            };
            auto blocks = [&](std::ptrdiff_t count) {  // `count` blocks from pixel j on
                if (useAvx2()) avx2::rowLowBlocks_16s(row + CH * j, out + CH * j, 8 * CH * count, CH, kv, k, q, unit);
                else
                    for (std::ptrdiff_t b = 0; b < count; ++b) block(j + 8 * b);
                j += 8 * count;
            };
            if (split == Split::Sixteen) {
                blocks(w >= 27 ? 2 * ((w - 11) / 16) : 0);
            } else {
                if (split == Split::LeadIn || w > 64)
                    for (; j < n && !isAligned16(out + CH * j); ++j) scalar(row + CH * j, out + CH * j);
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
int buildNC3(const int16_t* row, int16_t* seg, int w, int k, int a, int word, const void* value) {
    return borderedRowEdgesN_16u_C3(reinterpret_cast<const uint16_t*>(row), reinterpret_cast<uint16_t*>(seg), w, k, a,
                                    word, static_cast<const uint16_t*>(value));
}

}  // namespace

int rowKernel5Sym16_Low_16s(const int16_t* pSrc, int16_t* const* ppDst, int64_t count, int64_t height, int64_t srcGap,
                            const RowKernel5Sym16Taps* taps, int stream) {
    const int64_t w = count + 2;
    const int64_t blocks = count / 8;
    const int16_t* k = taps->v;
    const __m128i k0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k + 8));
    const __m128i k1 = _mm_load_si128(reinterpret_cast<const __m128i*>(k + 16));
    const __m128i k2 = _mm_load_si128(reinterpret_cast<const __m128i*>(k + 24));
    const int16_t* s = pSrc;
    // A fence ends every call, the early return at a null row included.
    const StreamFence fence(true);
    for (int64_t y = 0; y < height; ++y) {
        int16_t* d = ppDst[y];
        if (d == nullptr) return 1;
        const bool aligned = isAligned16(d);
        for (int64_t b = 0; b < blocks; ++b) {
            const int64_t x = 8 * b;
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
            __m128i a, bb;
            if (x == 0) {
                // The repeated left edge enters the first block.
                const __m128i first = _mm_set1_epi16(loadElement(s));
                bb = _mm_or_si128(_mm_slli_si128(c, 2), _mm_srli_si128(_mm_slli_si128(first, 14), 14));
                a = _mm_or_si128(_mm_slli_si128(c, 4), _mm_srli_si128(_mm_slli_si128(first, 12), 12));
            } else {
                a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x - 2));
                bb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x - 1));
            }
            const __m128i dd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x + 1));
            const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x + 2));
            __m128i sum = _mm_mullo_epi16(k0, _mm_add_epi16(a, e));
            sum = _mm_add_epi16(sum, _mm_mullo_epi16(k1, _mm_add_epi16(bb, dd)));
            sum = _mm_add_epi16(sum, _mm_mullo_epi16(k2, c));
            const __m128i out = _mm_srai_epi16(sum, 4);
            __m128i* p = reinterpret_cast<__m128i*>(d + x);
            if (!aligned) _mm_storeu_si128(p, out);
            else if (stream) streamStore(p, out);
            else _mm_store_si128(p, out);
        }
        // Tail: the 32-bit sum, floor-divided by 16, cut to 16 bits.
        for (int64_t x = 8 * blocks; x < w; ++x) {
            uint32_t sum = 0;
            for (int j = 0; j < 5; ++j) {
                const int64_t i = std::min(std::max(x - 2 + j, int64_t(0)), w - 1);
                sum += uint32_t(int32_t(k[j])) * uint32_t(int32_t(loadElement(s + i)));
            }
            storeElement(d + x, int16_t(int32_t(sum) >> 4));
        }
        s = reinterpret_cast<const int16_t*>(reinterpret_cast<const char*>(s + w) + srcGap);
    }
    return 0;
}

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
    if (borderWord == BorderRepeatEdge && anchor == 2 && sym && w - 2 > 8 && divisor == 16 && h >= 1) {
        RowKernel5Sym16Taps taps{};
        for (int j = 0; j < 5; ++j) taps.v[j] = pKernel[j];
        for (int l = 0; l < 8; ++l) {
            taps.v[8 + l] = pKernel[0];
            taps.v[16 + l] = pKernel[1];
            taps.v[24 + l] = pKernel[2];
        }
        // The pixel count as a 32-bit product, as the streaming rule counts it.
        const int stream = int32_t(uint32_t(w) * uint32_t(h)) > 524288 ? 1 : 0;
        const int64_t gap = (int64_t(srcStepElements) - w) * 2;
        const auto kernel = useAvx2() ? avx2::rowKernel5Sym16_Low_16s : rowKernel5Sym16_Low_16s;
        return kernel(pSrc, ppDst, w - 2, h, gap, &taps, stream) ? StatusNullPointer : StatusOk;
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
