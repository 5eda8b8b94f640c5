// 8u-to-16s row stage: exact integer sums of byte samples times int16 taps,
// one single-precision multiplication by r = 1/divisor per output. The taps,
// like the rows, may lie at an odd address.
//
// The leading interior outputs of a row, up to a whole number of vector
// blocks, round in the current mode; every other output (edges and the rest
// of the interior) truncates. Both saturate to int16. Up to 257 taps a sum
// fits 32 bits; longer kernels sum in 64 bits so that the result still
// saturates instead of wrapping.
#include "core/element.h"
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

// Eight 32-bit sums (two vectors) of unsigned bytes times broadcast taps.
struct Sums8 {
    __m128i lo, hi;
};
inline void accumulate(Sums8& acc, __m128i bytes8, __m128i tap) {
    const __m128i x = _mm_unpacklo_epi8(bytes8, _mm_setzero_si128());
    const __m128i pl = _mm_mullo_epi16(x, tap), ph = _mm_mulhi_epi16(x, tap);
    acc.lo = _mm_add_epi32(acc.lo, _mm_unpacklo_epi16(pl, ph));
    acc.hi = _mm_add_epi32(acc.hi, _mm_unpackhi_epi16(pl, ph));
}

// Rounds (or, for divisor 1, saturates directly) eight sums into int16s.
inline __m128i roundPack(const Sums8& s, __m128 r, bool unit) {
    if (unit) return _mm_packs_epi32(s.lo, s.hi);
    const __m128 lo = _mm_mul_ps(_mm_cvtepi32_ps(s.lo), r), hi = _mm_mul_ps(_mm_cvtepi32_ps(s.hi), r);
    const __m128 mn = _mm_set1_ps(-32768.0f), mx = _mm_set1_ps(32767.0f);
    return _mm_packs_epi32(_mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(lo, mn), mx)),
                           _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(hi, mn), mx)));
}

template <int CH, bool Fixed, class Build>
StatusCode rowPass8u16s(const uint8_t* pSrc, int srcStep, int16_t* const* ppDst, void* pBuffer, ImageSize roi,
                        const int16_t* pKernel, int k, int anchor, int divisor, Build&& build) {
    const float r = 1.0f / float(divisor);
    const bool unit = divisor == 1;
    const __m128 rv = _mm_set1_ps(r);
    uint8_t* seg = static_cast<uint8_t*>(pBuffer);
    __m128i* kv = alignUp<__m128i>(pBuffer, 4 * CH * std::size_t(k));  // behind the segments
    for (int j = 0; j < k; ++j) _mm_store_si128(kv + j, _mm_set1_epi16(loadElement(pKernel + j)));
    const bool vector = k <= kMaxTaps32;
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
                for (; p < rounded; p += CH == 1 ? 8 : 4) {
                    if (CH == 1) {
                        Sums8 s{_mm_setzero_si128(), _mm_setzero_si128()};
                        for (int j = 0; j < k; ++j)
                            accumulate(s, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + p + j)), kv[j]);
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + p), roundPack(s, rv, unit));
                    } else {
                        // Four pixels: twelve bytes per tap, as 8 + 4.
                        Sums8 a{_mm_setzero_si128(), _mm_setzero_si128()}, b = a;
                        for (int j = 0; j < k; ++j) {
                            const uint8_t* s = row + 3 * (p + j);
                            int32_t tail;
                            __builtin_memcpy(&tail, s + 8, 4);
                            accumulate(a, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), kv[j]);
                            accumulate(b, _mm_cvtsi32_si128(tail), kv[j]);
                        }
                        int16_t* o = out + 3 * p;
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), roundPack(a, rv, unit));
                        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 8), roundPack(b, rv, unit));
                    }
                }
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
    return rowPass8u16s<1, true>(pSrc, srcStep, ppDst, pBuffer, roiSize, pKernel, 3, anchor, divisor,
                                 [&](const uint8_t* row, uint8_t* seg) {
                                     return borderedRowEdges3_8u_C1(row, seg, roiSize.width, 3, anchor, borderWord,
                                                                    borderValue);
                                 });
}

StatusCode rowPipeline5_8u16s_C1R(const uint8_t* pSrc, int srcStep, int16_t* const* ppDst, void* pBuffer,
                                  ImageSize roiSize, const int16_t* pKernel, int anchor, int borderWord, int borderValue,
                                  int divisor) {
    return rowPass8u16s<1, true>(pSrc, srcStep, ppDst, pBuffer, roiSize, pKernel, 5, anchor, divisor,
                                 [&](const uint8_t* row, uint8_t* seg) {
                                     return borderedRowEdges5_8u_C1(row, seg, roiSize.width, 5, anchor, borderWord,
                                                                    borderValue);
                                 });
}

StatusCode rowPipelineN_8u16s_C1R(const uint8_t* pSrc, int srcStep, int16_t* const* ppDst, void* pBuffer,
                                  ImageSize roiSize, const int16_t* pKernel, int kernelSize, int anchor, int borderWord,
                                  int borderValue, int divisor) {
    return rowPass8u16s<1, false>(pSrc, srcStep, ppDst, pBuffer, roiSize, pKernel, kernelSize, anchor, divisor,
                                  [&](const uint8_t* row, uint8_t* seg) {
                                      return borderedRowEdgesN_8u_C1(row, seg, roiSize.width, kernelSize, anchor,
                                                                     borderWord, borderValue);
                                  });
}

StatusCode rowPipeline3_8u16s_C3R(const uint8_t* pSrc, int srcStep, int16_t* const* ppDst, void* pBuffer,
                                  ImageSize roiSize, const int16_t* pKernel, int anchor, int borderWord,
                                  const uint8_t* pBorderValue, int divisor) {
    return rowPass8u16s<3, true>(pSrc, srcStep, ppDst, pBuffer, roiSize, pKernel, 3, anchor, divisor,
                                 [&](const uint8_t* row, uint8_t* seg) {
                                     return borderedRowEdges3_8u_C3(row, seg, roiSize.width, 3, anchor, borderWord,
                                                                    pBorderValue);
                                 });
}

StatusCode rowPipeline5_8u16s_C3R(const uint8_t* pSrc, int srcStep, int16_t* const* ppDst, void* pBuffer,
                                  ImageSize roiSize, const int16_t* pKernel, int anchor, int borderWord,
                                  const uint8_t* pBorderValue, int divisor) {
    return rowPass8u16s<3, true>(pSrc, srcStep, ppDst, pBuffer, roiSize, pKernel, 5, anchor, divisor,
                                 [&](const uint8_t* row, uint8_t* seg) {
                                     return borderedRowEdges5_8u_C3(row, seg, roiSize.width, 5, anchor, borderWord,
                                                                    pBorderValue);
                                 });
}

StatusCode rowPipelineN_8u16s_C3R(const uint8_t* pSrc, int srcStep, int16_t* const* ppDst, void* pBuffer,
                                  ImageSize roiSize, const int16_t* pKernel, int kernelSize, int anchor, int borderWord,
                                  const uint8_t* pBorderValue, int divisor) {
    return rowPass8u16s<3, false>(pSrc, srcStep, ppDst, pBuffer, roiSize, pKernel, kernelSize, anchor, divisor,
                                  [&](const uint8_t* row, uint8_t* seg) {
                                      return borderedRowEdgesN_8u_C3(row, seg, roiSize.width, kernelSize, anchor,
                                                                     borderWord, pBorderValue);
                                  });
}

}  // namespace kbr
