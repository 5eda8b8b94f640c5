// Grey-scale dilation and erosion rows (8u) on 32-byte registers: the rows of
// gray_morph_engine.h with the sums and folds below (in kbr::avx2, so no
// compiled row shares a name with the SSE3 rows). Each output is computed on
// its own, from the same clamped sums (saturating add and subtract) folded in
// the same row-major cell order as the SSE3 rows, so the way a row is split
// into registers does not show in the result.
//
// The 32f rows have no twin: a sum of two NaNs takes the payload of the
// operand the compiler happens to put first, and the SSE3 rows' register
// blocks do not all put the same one first, so no wider loop could promise
// their bits.
#include "morphology/gray_morph_avx2.h"

#include <immintrin.h>

#include <cstdint>

#include "morphology/morph_reg_avx2.h"

namespace kbr::avx2 {
namespace {

// 16 (Bytes 16) or 32 pixels a register; rows with fewer than 32 outputs
// left end on the 16-byte form.
template <int Bytes>
struct Sums8u {
    static constexpr bool kWide = Bytes == 32;
    using Narrow = Sums8u<16>;
    using T = uint8_t;
    using Value = int32_t;
    using V = typename MorphReg<Bytes>::I;
    static constexpr int kLanes = Bytes;
    struct Cell {
        V add, sub;
    };
    [[gnu::always_inline]] static V set1(T v) {
        if constexpr (kWide) return _mm256_set1_epi8(char(v));
        else return _mm_set1_epi8(char(v));
    }
    [[gnu::always_inline]] static Cell cell(int32_t m) {
        const int64_t up = m < 0 ? 0 : (m > 255 ? 255 : m);
        const int64_t down = m >= 0 ? 0 : (-int64_t(m) > 255 ? 255 : -int64_t(m));
        return {set1(T(up)), set1(T(down))};
    }
    [[gnu::always_inline]] static V sum(V s, const Cell& c) {
        if constexpr (kWide) return _mm256_subs_epu8(_mm256_adds_epu8(s, c.add), c.sub);
        else return _mm_subs_epu8(_mm_adds_epu8(s, c.add), c.sub);
    }
    [[gnu::always_inline]] static uint8_t sum(uint8_t s, int32_t m) {
        const int64_t v = int64_t(s) + m;
        return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
    [[gnu::always_inline]] static V load(const T* p) { return MorphReg<Bytes>::loadBits(p); }
    [[gnu::always_inline]] static void store(T* p, V v) { MorphReg<Bytes>::storeBits(p, v); }
};

template <bool IsMax>
struct Fold8u {
    [[gnu::always_inline]] static __m256i vec(__m256i a, __m256i b) {
        return IsMax ? _mm256_max_epu8(a, b) : _mm256_min_epu8(a, b);
    }
    [[gnu::always_inline]] static __m128i vec(__m128i a, __m128i b) {
        return IsMax ? _mm_max_epu8(a, b) : _mm_min_epu8(a, b);
    }
    [[gnu::always_inline]] static uint8_t one(uint8_t a, uint8_t b) {
        return IsMax ? (a > b ? a : b) : (a < b ? a : b);
    }
};

}  // namespace

void grayDilateRows_8u(const morph::GrayRowsCall& c) { morph::grayRows<Sums8u<32>, Fold8u<true>>(c, 0); }
void grayErodeRows_8u(const morph::GrayRowsCall& c) { morph::grayRows<Sums8u<32>, Fold8u<false>>(c, 255); }

}  // namespace kbr::avx2
