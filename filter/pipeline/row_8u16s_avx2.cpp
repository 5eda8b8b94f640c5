// AVX2 twin of the rounded 8u-to-16s row blocks: sixteen outputs per step
// where the SSE3 blocks take eight. The sums are exact integers (pairs of
// widened bytes times pairs of taps), so only the set of outputs and their
// one conversion matter, and both are the SSE3 blocks' own.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "filter/pipeline/lanes128.h"
#include "filter/pipeline/lanes256_avx2.h"
#include "filter/pipeline/row_8u16s_engine.h"
#include "filter/pipeline/row_avx2.h"

namespace kbr::avx2 {
namespace {

// Sixteen bytes widened to 16-bit lanes, eight, or four (lower lanes).
inline __m256i widen16(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
inline __m128i widen8(const uint8_t* p) {
    return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
inline __m128i widen4(const uint8_t* p) {
    int32_t v;
    __builtin_memcpy(&v, p, 4);
    return _mm_cvtepu8_epi16(_mm_cvtsi32_si128(v));
}

struct Tier {};
using Lanes4 = pipeline::Lanes128<Tier>;

// Outputs [0, elements): sixteen per step, then eight, then four.
template <int K, bool Clamp>
void rounded(const uint8_t* row, int16_t* out, std::ptrdiff_t elements, int ch, const __m128i* pairs, int k,
             float r, bool unit) {
    const __m256 r8 = _mm256_set1_ps(r);
    const __m128 r4 = _mm_set1_ps(r);
    if constexpr (K != 0) k = K;  // a fixed length unrolls the pair loop
    std::ptrdiff_t e = 0;
    for (; e + 16 <= elements; e += 16) {
        __m256i acc[2];
        row8u16s::pairSums<Lanes256, 1>(
            k, [&](int j, int) { return widen16(row + e + ch * j); },
            [&](int q) { return _mm256_broadcastsi128_si256(_mm_load_si128(pairs + q)); }, acc);
        Lanes256::storeU(out + e, row8u16s::roundPack<Lanes256, Clamp>(acc[0], acc[1], r8, unit));
    }
    auto pair4 = [&](int q) { return _mm_load_si128(pairs + q); };
    if (e + 8 <= elements) {
        __m128i acc[2];
        row8u16s::pairSums<Lanes4, 1>(k, [&](int j, int) { return widen8(row + e + ch * j); }, pair4, acc);
        Lanes4::storeU(out + e, row8u16s::roundPack<Lanes4, Clamp>(acc[0], acc[1], r4, unit));
        e += 8;
    }
    if (e < elements) {
        __m128i acc[2];
        row8u16s::pairSums<Lanes4, 1>(k, [&](int j, int) { return widen4(row + e + ch * j); }, pair4, acc);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + e), row8u16s::roundPack<Lanes4, Clamp>(acc[0], acc[0], r4, unit));
    }
}

template <bool Clamp>
void roundedAnyK(const uint8_t* row, int16_t* out, std::ptrdiff_t elements, int ch, const __m128i* pairs, int k,
                 float r, bool unit) {
    switch (k) {
        case 3: return rounded<3, Clamp>(row, out, elements, ch, pairs, k, r, unit);
        case 5: return rounded<5, Clamp>(row, out, elements, ch, pairs, k, r, unit);
        case 7: return rounded<7, Clamp>(row, out, elements, ch, pairs, k, r, unit);
        case 9: return rounded<9, Clamp>(row, out, elements, ch, pairs, k, r, unit);
        case 11: return rounded<11, Clamp>(row, out, elements, ch, pairs, k, r, unit);
        case 13: return rounded<13, Clamp>(row, out, elements, ch, pairs, k, r, unit);
        case 15: return rounded<15, Clamp>(row, out, elements, ch, pairs, k, r, unit);
        default: return rounded<0, Clamp>(row, out, elements, ch, pairs, k, r, unit);
    }
}

}  // namespace

void rowRounded_8u16s(const uint8_t* row, int16_t* out, int64_t elements, int channels, const void* pairs, int k,
                      float r, int unit, int clamp) {
    const __m128i* p = static_cast<const __m128i*>(pairs);
    if (clamp) roundedAnyK<true>(row, out, elements, channels, p, k, r, unit != 0);
    else roundedAnyK<false>(row, out, elements, channels, p, k, r, unit != 0);
}

}  // namespace kbr::avx2
