// 16u row stage: unsigned taps, single-precision sums, the result times
// 1/divisor clamped to 0..65535 and truncated; nothing rounds.
//
// The 3- and 5-tap passes add in tap order, the general passes in the
// lane-split order of the general float passes. Four outputs share a vector
// with exactly the per-output arithmetic, so the vector split never changes
// a value.
#include "core/element.h"
#include "filter/pipeline/row_pass.h"

namespace kbr {
namespace {

using namespace rowpass;

inline __m128 load4u16(const uint16_t* p) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, _mm_setzero_si128()));
}

inline __m128 scaleClamp(__m128 v, __m128 r) {
    return _mm_min_ps(_mm_max_ps(_mm_mul_ps(v, r), _mm_setzero_ps()), _mm_set1_ps(65535.0f));
}

// Four clamped lanes truncated and stored as uint16 (SSE2 packs signed
// only, hence the bias).
inline void store4u16(uint16_t* p, __m128 v) {
    const __m128i bias = _mm_set1_epi32(32768);
    const __m128i i = _mm_sub_epi32(_mm_cvttps_epi32(v), bias);
    const __m128i packed = _mm_xor_si128(_mm_packs_epi32(i, i), _mm_set1_epi16(int16_t(0x8000)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), packed);
}

inline uint16_t finish(float v, float r) { return uint16_t(truncToInt(clampf(v * r, 0.0f, 65535.0f))); }

template <int CH, bool General>
StatusCode rowPass16u(const uint16_t* pSrc, int srcStepElements, uint16_t* const* ppDst, ImageSize roi,
                      const uint16_t* pKernel, int k, int anchor, int borderWord, const uint16_t* pBorderValue,
                      int divisor, void* pBuffer) {
    const int w = roi.width;
    const float r = 1.0f / float(divisor);
    uint16_t* seg = segments<uint16_t>(pBuffer);
    float* t = alignUp<float>(pBuffer, 6 * CH * std::size_t(k));  // behind the segments
    __m128* bt = reinterpret_cast<__m128*>(t + 4 * k);
    for (int j = 0; j < k; ++j) t[j] = float(pKernel[j]);
    broadcastTaps(reinterpret_cast<float*>(bt), t, k);
    const __m128 rv = _mm_set1_ps(r);
    auto sum = [&](auto&& get) { return General ? laneSplitSum(t, k, get) : tapOrderSum(t, k, get); };
    auto sumV = [&](auto&& get) {
        __m128 v[1];
        auto load = [&](int j, int) { return get(j); };
        if (General) laneSplitSumG<1>(bt, k, load, v);
        else tapOrderSumG<1>(bt, k, load, v);
        return v[0];
    };
    auto pixel = [&](const uint16_t* win, uint16_t* out) {
        for (int c = 0; c < CH; ++c)
            storeElement(out + c, finish(sum([&](int j) { return float(loadElement(win + CH * j + c)); }), r));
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
            std::ptrdiff_t p = 0;
            for (; p + 4 <= n; p += 4)
                for (int v = 0; v < CH; ++v) {
                    const uint16_t* s = row + CH * p + 4 * v;
                    store4u16(out + CH * p + 4 * v, scaleClamp(sumV([&](int j) { return load4u16(s + CH * j); }), rv));
                }
            for (; p < n; ++p) pixel(row + CH * p, out + CH * p);
        });
}

}  // namespace

// The one-channel border value arrives as an int; its low 16 bits count.
#define KBR_16U_C1(name, K, General, kArg)                                                                           \
    StatusCode name(const uint16_t* pSrc, int srcStepElements, uint16_t* const* ppDst, ImageSize roiSize,             \
                    const uint16_t* pKernel, kArg int anchor, int borderWord, int borderValue, int divisor,           \
                    void* pBuffer) {                                                                                  \
        const uint16_t value = uint16_t(borderValue);                                                                 \
        return rowPass16u<1, General>(pSrc, srcStepElements, ppDst, roiSize, pKernel, K, anchor, borderWord, &value, \
                                      divisor, pBuffer);                                                              \
    }
#define KBR_16U_C3(name, K, General, kArg)                                                                          \
    StatusCode name(const uint16_t* pSrc, int srcStepElements, uint16_t* const* ppDst, ImageSize roiSize,            \
                    const uint16_t* pKernel, kArg int anchor, int borderWord, const uint16_t* pBorderValue,          \
                    int divisor, void* pBuffer) {                                                                    \
        return rowPass16u<3, General>(pSrc, srcStepElements, ppDst, roiSize, pKernel, K, anchor, borderWord,        \
                                      pBorderValue, divisor, pBuffer);                                               \
    }
#define KBR_NO_K
#define KBR_K int kernelSize,

KBR_16U_C1(rowPipeline3_16u_C1R, 3, false, KBR_NO_K)
KBR_16U_C1(rowPipeline5_16u_C1R, 5, false, KBR_NO_K)
KBR_16U_C1(rowPipelineN_16u_C1R, kernelSize, true, KBR_K)
KBR_16U_C3(rowPipeline3_16u_C3R, 3, false, KBR_NO_K)
KBR_16U_C3(rowPipeline5_16u_C3R, 5, false, KBR_NO_K)
KBR_16U_C3(rowPipelineN_16u_C3R, kernelSize, true, KBR_K)

#undef KBR_16U_C1
#undef KBR_16U_C3
#undef KBR_NO_K
#undef KBR_K

}  // namespace kbr
