// The word loops of the binary evaluation and the shifted row copy on 256-bit
// registers: four 64-bit words a step, each word the same OR / AND (or copy)
// of the same pixels as the 64-bit loop; the last words (fewer than four) two
// at a time, then one.
#include "morphology/binary_core_avx2.h"

#include <immintrin.h>

#include <cstring>

namespace kbr::avx2 {
namespace {

inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }
inline __m256i load256(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void store256(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline __m128i load128(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store128(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

template <bool Dilate>
void combineShifted(uint8_t* acc, const uint8_t* band, int64_t j, int64_t words) {
    const uint8_t* p = band + (j >> 3);
    const int shift = int(j & 7);
    // Word k: the 8 bytes from p + 8k shifted down, topped up from the byte
    // after them; the copy one byte further on, shifted up by 8 - shift,
    // supplies exactly those top bits (and agrees on the others).
    const __m128i down = _mm_cvtsi32_si128(shift), up = _mm_cvtsi32_si128(8 - shift);
    int64_t k = 0;
    for (; k + 4 <= words; k += 4) {
        const __m256i lo = load256(p + 8 * k), hi = load256(p + 8 * k + 1);
        const __m256i bits = _mm256_or_si256(_mm256_srl_epi64(lo, down), _mm256_sll_epi64(hi, up));
        const __m256i a = load256(acc + 8 * k);
        store256(acc + 8 * k, Dilate ? _mm256_or_si256(a, bits) : _mm256_and_si256(a, bits));
    }
    if (k + 2 <= words) {
        const __m128i lo = load128(p + 8 * k), hi = load128(p + 8 * k + 1);
        const __m128i bits = _mm_or_si128(_mm_srl_epi64(lo, down), _mm_sll_epi64(hi, up));
        const __m128i a = load128(acc + 8 * k);
        store128(acc + 8 * k, Dilate ? _mm_or_si128(a, bits) : _mm_and_si128(a, bits));
        k += 2;
    }
    for (; k < words; ++k) {
        const uint64_t bits = (load64(p + 8 * k) >> shift) | ((uint64_t(p[8 * k + 8]) << 1) << (63 - shift));
        const uint64_t a = load64(acc + 8 * k);
        store64(acc + 8 * k, Dilate ? (a | bits) : (a & bits));
    }
}

void copyShifted(uint8_t* dst, const uint8_t* src, int shift, int64_t words) {
    const __m128i down = _mm_cvtsi32_si128(shift), up = _mm_cvtsi32_si128(8 - shift);
    int64_t k = 0;
    for (; k + 4 <= words; k += 4) {
        const __m256i lo = load256(src + 8 * k), hi = load256(src + 8 * k + 1);
        store256(dst + 8 * k, _mm256_or_si256(_mm256_srl_epi64(lo, down), _mm256_sll_epi64(hi, up)));
    }
    if (k + 2 <= words) {
        const __m128i lo = load128(src + 8 * k), hi = load128(src + 8 * k + 1);
        store128(dst + 8 * k, _mm_or_si128(_mm_srl_epi64(lo, down), _mm_sll_epi64(hi, up)));
        k += 2;
    }
    if (k < words)
        store64(dst + 8 * k, (load64(src + 8 * k) >> shift) | ((uint64_t(src[8 * k + 8]) << 1) << (63 - shift)));
}

template <bool Dilate>
void combineWords(uint8_t* acc, const uint8_t* row, int64_t words) {
    int64_t k = 0;
    for (; k + 4 <= words; k += 4) {
        const __m256i a = load256(acc + 8 * k), b = load256(row + 8 * k);
        store256(acc + 8 * k, Dilate ? _mm256_or_si256(a, b) : _mm256_and_si256(a, b));
    }
    if (k + 2 <= words) {
        const __m128i a = load128(acc + 8 * k), b = load128(row + 8 * k);
        store128(acc + 8 * k, Dilate ? _mm_or_si128(a, b) : _mm_and_si128(a, b));
        k += 2;
    }
    for (; k < words; ++k) {
        const uint64_t a = load64(acc + 8 * k), b = load64(row + 8 * k);
        store64(acc + 8 * k, Dilate ? (a | b) : (a & b));
    }
}

}  // namespace

void binaryCombineShifted(uint8_t* acc, const uint8_t* band, int64_t j, int64_t words, bool dilate) {
    if (dilate) combineShifted<true>(acc, band, j, words);
    else combineShifted<false>(acc, band, j, words);
}

void binaryCopyShifted(uint8_t* dst, const uint8_t* src, int shift, int64_t words) {
    copyShifted(dst, src, shift, words);
}

void binaryCombineWords(uint8_t* acc, const uint8_t* row, int64_t words, bool dilate) {
    if (dilate) combineWords<true>(acc, row, words);
    else combineWords<false>(acc, row, words);
}

}  // namespace kbr::avx2
