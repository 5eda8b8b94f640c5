// AVX2 twin of the rounded 8u-to-16s row blocks: sixteen outputs per step
// where the SSE3 blocks take eight. The sums are exact integers (pairs of
// widened bytes times pairs of taps), so only the set of outputs and their
// one conversion matter, and both are the SSE3 blocks' own.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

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

// The exact sums of the outputs whose tap-j samples win(j) yields: lo holds
// the outputs of the lower four 16-bit lanes of each 128-bit half, hi those
// of the upper four.
template <int K, class V, class Win, class Pair>
inline void pairSums(int k, Win&& win, Pair&& pair, V& lo, V& hi, V zero) {
    const int taps = K ? K : k;
    lo = zero;
    hi = zero;
    const int full = taps / 2;
    for (int q = 0; q < full; ++q) {
        const V a = win(2 * q), b = win(2 * q + 1), pr = pair(q);
        if constexpr (sizeof(V) == 32) {
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), pr));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), pr));
        } else {
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), pr));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), pr));
        }
    }
    if (taps & 1) {
        const V a = win(taps - 1), pr = pair(full);
        if constexpr (sizeof(V) == 32) {
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, zero), pr));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, zero), pr));
        } else {
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, zero), pr));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, zero), pr));
        }
    }
}

// Sums times r, clamped where asked, rounded in the current mode; packed
// with signed saturation (lane by lane: lo's four outputs, then hi's).
template <bool Clamp>
inline __m256i roundPack(__m256i lo, __m256i hi, __m256 r, bool unit) {
    if (unit) return _mm256_packs_epi32(lo, hi);
    __m256 a = _mm256_mul_ps(_mm256_cvtepi32_ps(lo), r), b = _mm256_mul_ps(_mm256_cvtepi32_ps(hi), r);
    if (Clamp) {
        const __m256 mn = _mm256_set1_ps(-32768.0f), mx = _mm256_set1_ps(32767.0f);
        a = _mm256_min_ps(_mm256_max_ps(a, mn), mx);
        b = _mm256_min_ps(_mm256_max_ps(b, mn), mx);
    }
    return _mm256_packs_epi32(_mm256_cvtps_epi32(a), _mm256_cvtps_epi32(b));
}
template <bool Clamp>
inline __m128i roundPack(__m128i lo, __m128i hi, __m128 r, bool unit) {
    if (unit) return _mm_packs_epi32(lo, hi);
    __m128 a = _mm_mul_ps(_mm_cvtepi32_ps(lo), r), b = _mm_mul_ps(_mm_cvtepi32_ps(hi), r);
    if (Clamp) {
        const __m128 mn = _mm_set1_ps(-32768.0f), mx = _mm_set1_ps(32767.0f);
        a = _mm_min_ps(_mm_max_ps(a, mn), mx);
        b = _mm_min_ps(_mm_max_ps(b, mn), mx);
    }
    return _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b));
}

// Outputs [0, elements): sixteen per step, then eight, then four.
template <int K, bool Clamp>
void rounded(const uint8_t* row, int16_t* out, std::ptrdiff_t elements, int ch, const __m128i* pairs, int k,
             float r, bool unit) {
    const __m256 r8 = _mm256_set1_ps(r);
    const __m128 r4 = _mm_set1_ps(r);
    std::ptrdiff_t e = 0;
    for (; e + 16 <= elements; e += 16) {
        __m256i lo, hi;
        pairSums<K>(
            k, [&](int j) { return widen16(row + e + ch * j); },
            [&](int q) { return _mm256_broadcastsi128_si256(_mm_load_si128(pairs + q)); }, lo, hi,
            _mm256_setzero_si256());
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + e), roundPack<Clamp>(lo, hi, r8, unit));
    }
    auto pair4 = [&](int q) { return _mm_load_si128(pairs + q); };
    if (e + 8 <= elements) {
        __m128i lo, hi;
        pairSums<K>(k, [&](int j) { return widen8(row + e + ch * j); }, pair4, lo, hi, _mm_setzero_si128());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + e), roundPack<Clamp>(lo, hi, r4, unit));
        e += 8;
    }
    if (e < elements) {
        __m128i lo, hi;
        pairSums<K>(k, [&](int j) { return widen4(row + e + ch * j); }, pair4, lo, hi, _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + e), roundPack<Clamp>(lo, lo, r4, unit));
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
