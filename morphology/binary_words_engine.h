// The word loops of the binary evaluation and the shifted bit-row copy,
// written once over a lane-traits type L: binary_core.cpp instantiates them
// with 16-byte lanes, binary_core_avx2.cpp with 32-byte lanes, whose traits
// name 16-byte ones (Half) for a last pair of words. L supplies the vector
// type V, kWords (64-bit words per vector), unaligned load and store, or,
// and, and-not, and the 64-bit lane shifts down and up by a bit count.
//
// Every word is the same OR, AND or copy of the same pixels at every width,
// so the results do not depend on L, and the bytes read are those of the
// one-word loop: word k of a shifted run reads its 8 bytes and the byte after
// them. Everything here depends on L or is always inlined, so no shared
// out-of-line copy carries either tier's instructions.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace kbr::binary_words {

// The 16-byte lanes of both tiers. Tier is a type declared by the unit that
// uses them (in kbr::avx2 for the AVX2 unit), so that each tier's copy of
// these functions carries its own name and the AVX2 unit's VEX forms never
// stand in for the SSE3 ones.
template <class Tier>
struct Lanes128 {
    using V = __m128i;
    static constexpr int64_t kWords = 2;
    [[gnu::always_inline]] static V load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
    [[gnu::always_inline]] static void store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
    [[gnu::always_inline]] static V orV(V a, V b) { return _mm_or_si128(a, b); }
    [[gnu::always_inline]] static V andV(V a, V b) { return _mm_and_si128(a, b); }
    [[gnu::always_inline]] static V andNot(V a, V b) { return _mm_andnot_si128(b, a); }
    [[gnu::always_inline]] static V down(V v, int n) { return _mm_srl_epi64(v, _mm_cvtsi32_si128(n)); }
    [[gnu::always_inline]] static V up(V v, int n) { return _mm_sll_epi64(v, _mm_cvtsi32_si128(n)); }
};

// How a word of the run meets the destination word.
struct Copy {
    static constexpr bool kReadsDst = false;
    template <class L>
    [[gnu::always_inline]] static typename L::V vec(typename L::V, typename L::V bits) {
        return bits;
    }
    [[gnu::always_inline]] static uint64_t one(uint64_t, uint64_t bits) { return bits; }
};
struct Or {
    static constexpr bool kReadsDst = true;
    template <class L>
    [[gnu::always_inline]] static typename L::V vec(typename L::V d, typename L::V bits) {
        return L::orV(d, bits);
    }
    [[gnu::always_inline]] static uint64_t one(uint64_t d, uint64_t bits) { return d | bits; }
};
struct And {
    static constexpr bool kReadsDst = true;
    template <class L>
    [[gnu::always_inline]] static typename L::V vec(typename L::V d, typename L::V bits) {
        return L::andV(d, bits);
    }
    [[gnu::always_inline]] static uint64_t one(uint64_t d, uint64_t bits) { return d & bits; }
};

template <class L, class Op>
[[gnu::always_inline]] inline void put(uint8_t* dst, typename L::V bits) {
    if constexpr (Op::kReadsDst) bits = Op::template vec<L>(L::load(dst), bits);
    L::store(dst, bits);
}

[[gnu::always_inline]] inline uint64_t word(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

template <class Op>
[[gnu::always_inline]] inline void putWord(uint8_t* dst, uint64_t bits) {
    if constexpr (Op::kReadsDst) bits = Op::one(word(dst), bits);
    std::memcpy(dst, &bits, 8);
}

// Word k of the run from bit `shift` (0..7) of src + 8k: its 8 bytes shifted
// down, topped up from the byte after them. For vectors, the copy one byte
// further on, shifted up by 8 - shift, supplies exactly those top bits and
// agrees on the others.
template <class L>
[[gnu::always_inline]] inline typename L::V shiftedVector(const uint8_t* src, int shift) {
    return L::orV(L::down(L::load(src), shift), L::up(L::load(src + 1), 8 - shift));
}
[[gnu::always_inline]] inline uint64_t shiftedWord(const uint8_t* src, int shift) {
    return (word(src) >> shift) | ((uint64_t(src[8]) << 1) << (63 - shift));
}

// dst word k = Op(dst word k, word k of the run from bit shift of src), k < words.
template <class L, class Op>
[[gnu::always_inline]] inline void shiftedWords(uint8_t* dst, const uint8_t* src, int shift, int64_t words) {
    int64_t k = 0;
    for (; k + L::kWords <= words; k += L::kWords) put<L, Op>(dst + 8 * k, shiftedVector<L>(src + 8 * k, shift));
    if constexpr (L::kWords > 2) {
        using H = typename L::Half;
        if (k + H::kWords <= words) {
            put<H, Op>(dst + 8 * k, shiftedVector<H>(src + 8 * k, shift));
            k += H::kWords;
        }
    }
    for (; k < words; ++k) putWord<Op>(dst + 8 * k, shiftedWord(src + 8 * k, shift));
}

// dst word k = Op(dst word k, row word k), k < words.
template <class L, class Op>
[[gnu::always_inline]] inline void combineWords(uint8_t* dst, const uint8_t* row, int64_t words) {
    int64_t k = 0;
    for (; k + L::kWords <= words; k += L::kWords) put<L, Op>(dst + 8 * k, L::load(row + 8 * k));
    if constexpr (L::kWords > 2) {
        using H = typename L::Half;
        if (k + H::kWords <= words) {
            put<H, Op>(dst + 8 * k, H::load(row + 8 * k));
            k += H::kWords;
        }
    }
    for (; k < words; ++k) putWord<Op>(dst + 8 * k, word(row + 8 * k));
}

// dst word k = (word k of the run from bit aShift of a) AND NOT (word k of
// the run from bit bShift of b), k < words. Each step reads its sources
// before it stores, so dst may be a at the same bit (shift 0 then) or b.
template <class L>
[[gnu::always_inline]] inline void andNotShiftedWords(uint8_t* dst, const uint8_t* a, int aShift, const uint8_t* b,
                                                      int bShift, int64_t words) {
    int64_t k = 0;
    for (; k + L::kWords <= words; k += L::kWords)
        L::store(dst + 8 * k, L::andNot(shiftedVector<L>(a + 8 * k, aShift), shiftedVector<L>(b + 8 * k, bShift)));
    if constexpr (L::kWords > 2) {
        using H = typename L::Half;
        if (k + H::kWords <= words) {
            H::store(dst + 8 * k,
                     H::andNot(shiftedVector<H>(a + 8 * k, aShift), shiftedVector<H>(b + 8 * k, bShift)));
            k += H::kWords;
        }
    }
    for (; k < words; ++k) {
        const uint64_t v = shiftedWord(a + 8 * k, aShift) & ~shiftedWord(b + 8 * k, bShift);
        std::memcpy(dst + 8 * k, &v, 8);
    }
}

// The evaluation's entries: the combination by dilate (OR) or erosion (AND).
template <class L>
[[gnu::always_inline]] inline void combineShifted(uint8_t* acc, const uint8_t* band, int64_t j, int64_t words,
                                                  bool dilate) {
    if (dilate) shiftedWords<L, Or>(acc, band + (j >> 3), int(j & 7), words);
    else shiftedWords<L, And>(acc, band + (j >> 3), int(j & 7), words);
}
template <class L>
[[gnu::always_inline]] inline void combineRows(uint8_t* acc, const uint8_t* row, int64_t words, bool dilate) {
    if (dilate) combineWords<L, Or>(acc, row, words);
    else combineWords<L, And>(acc, row, words);
}

}  // namespace kbr::binary_words
