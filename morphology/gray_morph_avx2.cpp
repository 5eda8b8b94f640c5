// Grey-scale dilation and erosion rows on 32-byte registers: the rows of
// gray_morph_engine.h with the sums and folds below (in kbr::avx2, so no
// compiled row shares a name with the SSE3 rows). Each output is computed on
// its own, from the same sums folded in the same row-major cell order as the
// SSE3 rows, so the way a row is split into registers does not show in the
// result: 8u sums clamp with a saturating add and subtract; 32f sums are
// written as instructions with the source first, as in the SSE3 rows, so even
// a sum of two NaNs gives the same payload; the 32f folds are the SSE3 rows'
// selections on more lanes.
#include "morphology/gray_morph_avx2.h"

#include <immintrin.h>

#include <cstdint>

#include "core/ordered_float_avx2.h"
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

template <int Bytes>
struct Sums32f {
    static constexpr bool kWide = Bytes == 32;
    using Narrow = Sums32f<16>;
    using T = float;
    using Value = float;
    using V = typename MorphReg<Bytes>::F;
    static constexpr int kLanes = Bytes / int(sizeof(float));
    using Cell = V;
    [[gnu::always_inline]] static V set1(T v) {
        if constexpr (kWide) return _mm256_set1_ps(v);
        else return _mm_set1_ps(v);
    }
    [[gnu::always_inline]] static Cell cell(float m) { return set1(m); }
    [[gnu::always_inline]] static V sum(V s, const Cell& c) { return inorder::add(s, c); }
    [[gnu::always_inline]] static float sum(float s, float m) { return inorder::add(s, m); }
    [[gnu::always_inline]] static V load(const T* p) { return MorphReg<Bytes>::loadFloats(p); }
    [[gnu::always_inline]] static void store(T* p, V v) { MorphReg<Bytes>::storeFloats(p, v); }
};

}  // namespace

void grayDilateRows_8u(const morph::GrayRowsCall& c, uint8_t start) {
    morph::grayRows<Sums8u<32>, Fold8u<true>>(c, start);
}
void grayErodeRows_8u(const morph::GrayRowsCall& c, uint8_t start) {
    morph::grayRows<Sums8u<32>, Fold8u<false>>(c, start);
}
void grayDilateRows_32f(const morph::GrayRowsCall& c, float start) {
    withMorphPick<true>([&](auto pick) { morph::grayRows<Sums32f<32>, decltype(pick)>(c, start); });
}
void grayErodeRows_32f(const morph::GrayRowsCall& c, float start) {
    withMorphPick<false>([&](auto pick) { morph::grayRows<Sums32f<32>, decltype(pick)>(c, start); });
}

}  // namespace kbr::avx2
