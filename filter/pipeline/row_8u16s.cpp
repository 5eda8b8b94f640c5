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
#include <cstring>

#include "core/element.h"
#include "core/simd_tier.h"
#include "filter/pipeline/lanes128.h"
#include "filter/pipeline/row_8u16s_engine.h"
#include "filter/pipeline/row_avx2.h"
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

struct Sse3Tier {};
using Lanes = pipeline::Lanes128<Sse3Tier>;

// Bytes at p widened to eight 16-bit lanes; four bytes to the lower four.
inline __m128i widenBytes8(const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}
inline __m128i widenBytes4(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), _mm_setzero_si128());
}

// Sums of V windows of eight outputs each (2V vectors of four), from the
// widened windows win(j, v) of tap j; pairs[q] holds (k_2q, k_2q+1) four
// times.
template <int V, class Win>
inline void pairSums(const __m128i* pairs, int k, Win&& win, __m128i (&acc)[2 * V]) {
    row8u16s::pairSums<Lanes, V>(k, win, [&](int q) { return _mm_load_si128(pairs + q); }, acc);
}

template <bool Clamp>
inline __m128i roundPack(__m128i lo, __m128i hi, __m128 r, bool unit) {
    return row8u16s::roundPack<Lanes, Clamp>(lo, hi, r, unit);
}

// The rounded outputs of one row: blocks of eight one-channel outputs or of
// four three-channel pixels (twelve outputs) over pixels [0, count).
template <int CH, int K, bool Clamp>
void roundedBlocks(const uint8_t* row, int16_t* out, std::ptrdiff_t count, const __m128i* pairs, int k, __m128 r,
                   bool unit) {
    if constexpr (K != 0) k = K;  // a fixed length unrolls the pair loop
    if constexpr (CH == 1) {
        std::ptrdiff_t p = 0;
        for (; p + 16 <= count; p += 16) {
            __m128i acc[4];
            pairSums<2>(pairs, k, [&](int j, int v) { return widenBytes8(row + p + 8 * v + j); }, acc);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + p), roundPack<Clamp>(acc[0], acc[1], r, unit));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + p + 8), roundPack<Clamp>(acc[2], acc[3], r, unit));
        }
        if (p < count) {
            __m128i acc[2];
            pairSums<1>(pairs, k, [&](int j, int) { return widenBytes8(row + p + j); }, acc);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + p), roundPack<Clamp>(acc[0], acc[1], r, unit));
        }
    } else {
        // Eight pixels (three vectors of eight outputs) per step, then a
        // block of four pixels if one is left.
        std::ptrdiff_t p = 0;
        for (; p + 8 <= count; p += 8) {
            const uint8_t* s = row + 3 * p;
            __m128i acc[6];
            pairSums<3>(pairs, k, [&](int j, int v) { return widenBytes8(s + 3 * j + 8 * v); }, acc);
            int16_t* o = out + 3 * p;
            for (int v = 0; v < 3; ++v)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8 * v),
                                 roundPack<Clamp>(acc[2 * v], acc[2 * v + 1], r, unit));
        }
        if (p < count) {
            const uint8_t* s = row + 3 * p;
            __m128i acc[4];
            pairSums<2>(
                pairs, k, [&](int j, int v) { return v == 0 ? widenBytes8(s + 3 * j) : widenBytes4(s + 3 * j + 8); },
                acc);
            int16_t* o = out + 3 * p;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), roundPack<Clamp>(acc[0], acc[1], r, unit));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 8), roundPack<Clamp>(acc[2], acc[3], r, unit));
        }
    }
}

// K is 3, 5, or 0 for the general passes (k given).
template <int CH, int K, class Build>
StatusCode rowPass8u16s(const uint8_t* pSrc, int srcStep, int16_t* const* ppDst, void* pBuffer, ImageSize roi,
                        const int16_t* pKernel, int kernelSize, int anchor, int divisor, Build&& build) {
    constexpr bool Fixed = K != 0;
    const int k = Fixed ? K : kernelSize;
    const float r = 1.0f / float(divisor);
    const bool unit = divisor == 1;
    const __m128 rv = _mm_set1_ps(r);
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
                auto blocks = [&](auto L) {
                    constexpr int Length = K != 0 ? K : decltype(L)::value;
                    if (clamp) roundedBlocks<CH, Length, true>(row, out, rounded, pairs, k, rv, unit);
                    else roundedBlocks<CH, Length, false>(row, out, rounded, pairs, k, rv, unit);
                };
                if (useAvx2()) avx2::rowRounded_8u16s(row, out, CH * rounded, CH, pairs, k, r, unit, clamp);
                else if constexpr (Fixed) blocks(std::integral_constant<int, 0>{});
                else withTapCount(k, blocks);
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
