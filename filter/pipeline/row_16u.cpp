// 16u row stage: unsigned taps, single-precision sums, the result times
// 1/divisor clamped to 0..65535 and truncated; nothing rounds.
//
// The 3- and 5-tap passes add in tap order, the general passes in the
// lane-split order of the general float passes. Vector lanes run the exact
// per-output arithmetic over a float copy of the row, so the vector split
// never changes a value.
#include "core/element.h"
#include "core/simd_tier.h"
#include "filter/pipeline/row_avx2.h"
#include "filter/pipeline/row_pass.h"

namespace kbr {
namespace {

using namespace rowpass;

inline __m128 scaleClamp(__m128 v, __m128 r) {
    return _mm_min_ps(_mm_max_ps(_mm_mul_ps(v, r), _mm_setzero_ps()), _mm_set1_ps(65535.0f));
}

// Clamped lanes truncated and stored as uint16 (SSE2 packs signed only,
// hence the bias): four, or eight from two vectors.
inline __m128i truncBiased(__m128 v) { return _mm_sub_epi32(_mm_cvttps_epi32(v), _mm_set1_epi32(32768)); }
inline void store4u16(uint16_t* p, __m128 v) {
    const __m128i i = truncBiased(v);
    const __m128i packed = _mm_xor_si128(_mm_packs_epi32(i, i), _mm_set1_epi16(int16_t(0x8000)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), packed);
}
inline void store8u16(uint16_t* p, __m128 lo, __m128 hi) {
    const __m128i packed =
        _mm_xor_si128(_mm_packs_epi32(truncBiased(lo), truncBiased(hi)), _mm_set1_epi16(int16_t(0x8000)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), packed);
}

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
    __m128* bt = reinterpret_cast<__m128*>(t + 4 * k);
    for (int j = 0; j < k; ++j) t[j] = float(pKernel[j]);
    broadcastTaps(reinterpret_cast<float*>(bt), t, k);
    auto pixel = [&](const uint16_t* win, uint16_t* out) {
        for (int c = 0; c < CH; ++c) {
            auto get = [&](int j) { return float(loadElement(win + CH * j + c)); };
            storeElement(out + c, finish(General ? laneSplitSum(t, k, get) : tapOrderSum(t, k, get), r));
        }
    };
    // G lane vectors of sums from the float copy, over `taps` taps.
    auto sums = [](const __m128* taps, int count, auto&& load, auto& v) {
        if constexpr (General) laneSplitSumG(taps, count, load, v);
        else tapOrderSumG(taps, count, load, v);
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
            auto run = [&](auto L) {
                overFloatRow<CH>(row, blocks, k, [bt, k, r, out, sums, L](auto load, std::ptrdiff_t p0,
                                                                          std::ptrdiff_t np) {
                    const int taps = K ? K : L ? int(L) : k;
                    const __m128 rv = _mm_set1_ps(r);
                    uint16_t* o = out + CH * p0;
                    std::ptrdiff_t p = 0;
                    if constexpr (CH == 1) {
                        for (; p + 8 <= np; p += 8) {
                            __m128 v[2];
                            sums(bt, taps, [&](int j, int g) { return load(p + 4 * g + j); }, v);
                            store8u16(o + p, scaleClamp(v[0], rv), scaleClamp(v[1], rv));
                        }
                        if (p < np) {
                            __m128 v[1];
                            sums(bt, taps, [&](int j, int) { return load(p + j); }, v);
                            store4u16(o + p, scaleClamp(v[0], rv));
                        }
                    } else {
                        for (; p < np; p += 4) {
                            __m128 v[3];
                            sums(bt, taps, [&](int j, int g) { return load(3 * (p + j) + 4 * g); }, v);
                            store8u16(o + 3 * p, scaleClamp(v[0], rv), scaleClamp(v[1], rv));
                            store4u16(o + 3 * p + 8, scaleClamp(v[2], rv));
                        }
                    }
                });
            };
            constexpr auto order = General ? avx2::RowSumOrder::LaneSplit : avx2::RowSumOrder::TapOrder;
            if (useAvx2()) avx2::rowSums_16u(row, out, blocks, CH, reinterpret_cast<const float*>(bt), k, order, r);
            else if constexpr (!General) run(std::integral_constant<int, 0>{});
            else withTapCount(k, run);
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
