// The word loops of the binary evaluation and the shifted bit-row copy,
// written once over a morphology lane type L (morph_lanes.h): each tier
// instantiates them with its widest form, whose Narrow form takes a last
// pair of words. From L they use the unaligned loads and stores, or, and,
// and-not, and the 64-bit lane shifts down64 and up64 by a bit count.
//
// Every word is the same OR, AND or copy of the same pixels at every width,
// so the results do not depend on L, and the bytes read are those of the
// one-word loop: word k of a shifted run reads its 8 bytes and the byte after
// them. Everything here depends on L or is always inlined, so no shared
// out-of-line copy carries either tier's instructions.
#pragma once

#include <cstdint>
#include <cstring>

namespace kbr::binary_words {

template <class L>
constexpr int64_t kWords = L::kBytes / 8;  // 64-bit words per register

// How a word of the run meets the destination word.
struct Copy {
    static constexpr bool kReadsDst = false;
    template <class L>
    [[gnu::always_inline]] static typename L::I vec(typename L::I, typename L::I bits) {
        return bits;
    }
    [[gnu::always_inline]] static uint64_t one(uint64_t, uint64_t bits) { return bits; }
};
struct Or {
    static constexpr bool kReadsDst = true;
    template <class L>
    [[gnu::always_inline]] static typename L::I vec(typename L::I d, typename L::I bits) {
        return L::orSi(d, bits);
    }
    [[gnu::always_inline]] static uint64_t one(uint64_t d, uint64_t bits) { return d | bits; }
};
struct And {
    static constexpr bool kReadsDst = true;
    template <class L>
    [[gnu::always_inline]] static typename L::I vec(typename L::I d, typename L::I bits) {
        return L::andSi(d, bits);
    }
    [[gnu::always_inline]] static uint64_t one(uint64_t d, uint64_t bits) { return d & bits; }
};

template <class L, class Op>
[[gnu::always_inline]] inline void put(uint8_t* dst, typename L::I bits) {
    if constexpr (Op::kReadsDst) bits = Op::template vec<L>(L::loadU(dst), bits);
    L::storeU(dst, bits);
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
[[gnu::always_inline]] inline typename L::I shiftedVector(const uint8_t* src, int shift) {
    return L::orSi(L::down64(L::loadU(src), shift), L::up64(L::loadU(src + 1), 8 - shift));
}
[[gnu::always_inline]] inline uint64_t shiftedWord(const uint8_t* src, int shift) {
    return (word(src) >> shift) | ((uint64_t(src[8]) << 1) << (63 - shift));
}

// dst word k = Op(dst word k, word k of the run from bit shift of src), k < words.
template <class L, class Op>
[[gnu::always_inline]] inline void shiftedWords(uint8_t* dst, const uint8_t* src, int shift, int64_t words) {
    int64_t k = 0;
    for (; k + kWords<L> <= words; k += kWords<L>) put<L, Op>(dst + 8 * k, shiftedVector<L>(src + 8 * k, shift));
    if constexpr (kWords<L> > 2) {
        using H = typename L::Narrow;
        if (k + kWords<H> <= words) {
            put<H, Op>(dst + 8 * k, shiftedVector<H>(src + 8 * k, shift));
            k += kWords<H>;
        }
    }
    for (; k < words; ++k) putWord<Op>(dst + 8 * k, shiftedWord(src + 8 * k, shift));
}

// dst word k = Op(dst word k, row word k), k < words.
template <class L, class Op>
[[gnu::always_inline]] inline void combineWords(uint8_t* dst, const uint8_t* row, int64_t words) {
    int64_t k = 0;
    for (; k + kWords<L> <= words; k += kWords<L>) put<L, Op>(dst + 8 * k, L::loadU(row + 8 * k));
    if constexpr (kWords<L> > 2) {
        using H = typename L::Narrow;
        if (k + kWords<H> <= words) {
            put<H, Op>(dst + 8 * k, H::loadU(row + 8 * k));
            k += kWords<H>;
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
    for (; k + kWords<L> <= words; k += kWords<L>)
        L::storeU(dst + 8 * k, L::andNotSi(shiftedVector<L>(a + 8 * k, aShift), shiftedVector<L>(b + 8 * k, bShift)));
    if constexpr (kWords<L> > 2) {
        using H = typename L::Narrow;
        if (k + kWords<H> <= words) {
            H::storeU(dst + 8 * k,
                     H::andNotSi(shiftedVector<H>(a + 8 * k, aShift), shiftedVector<H>(b + 8 * k, bShift)));
            k += kWords<H>;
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
