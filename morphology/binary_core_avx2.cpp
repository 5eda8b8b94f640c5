// The word loops of the binary evaluation and the shifted row copy on 256-bit
// registers: the loops of binary_words_engine.h with four 64-bit words a
// step, a last pair of words on 128-bit registers, then one word at a time.
// Each word is the same OR / AND (or copy) of the same pixels as on the SSE3
// tier.
#include "morphology/binary_core_avx2.h"

#include <immintrin.h>

#include "morphology/binary_words_engine.h"

namespace kbr::avx2 {
namespace {

struct Avx2Tier;
using Lanes128 = binary_words::Lanes128<Avx2Tier>;

struct Lanes256 {
    using V = __m256i;
    using Half = Lanes128;
    static constexpr int64_t kWords = 4;
    [[gnu::always_inline]] static V load(const uint8_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const V*>(p));
    }
    [[gnu::always_inline]] static void store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
    [[gnu::always_inline]] static V orV(V a, V b) { return _mm256_or_si256(a, b); }
    [[gnu::always_inline]] static V andV(V a, V b) { return _mm256_and_si256(a, b); }
    [[gnu::always_inline]] static V andNot(V a, V b) { return _mm256_andnot_si256(b, a); }
    [[gnu::always_inline]] static V down(V v, int n) { return _mm256_srl_epi64(v, _mm_cvtsi32_si128(n)); }
    [[gnu::always_inline]] static V up(V v, int n) { return _mm256_sll_epi64(v, _mm_cvtsi32_si128(n)); }
};

}  // namespace

void binaryCombineShifted(uint8_t* acc, const uint8_t* band, int64_t j, int64_t words, bool dilate) {
    binary_words::combineShifted<Lanes256>(acc, band, j, words, dilate);
}

void binaryCopyShifted(uint8_t* dst, const uint8_t* src, int shift, int64_t words) {
    binary_words::shiftedWords<Lanes256, binary_words::Copy>(dst, src, shift, words);
}

void binaryAndNotShifted(uint8_t* dst, const uint8_t* a, int aShift, const uint8_t* b, int bShift, int64_t words) {
    binary_words::andNotShiftedWords<Lanes256>(dst, a, aShift, b, bShift, words);
}

void binaryCombineWords(uint8_t* acc, const uint8_t* row, int64_t words, bool dilate) {
    binary_words::combineRows<Lanes256>(acc, row, words, dilate);
}

}  // namespace kbr::avx2
