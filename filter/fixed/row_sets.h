// The row filters of the fixed-kernel family as templates over the element
// lanes and the coefficient set:
//
// - Lanes: float rows on a tier's lane form (as many outputs per block as
//   the register has floats) or unsigned bytes widened to exact 16-bit sums
//   (sixteen outputs per block, two registers).
// - A coefficient set: one formula, written once for a single output and for
//   a register of outputs, so that a pixel has the same bits whichever path
//   computes it. Float sums are rounded after every step in the order the
//   formula is written; integer sums are exact (16-bit lanes wrap, and a
//   single output cast to 16 bits wraps the same way).
// - narrowRows: the end outputs from edge segments that an edge builder
//   writes per row, the interior straight from the source row.
// - wideRows: the border built per row from the slot's rule (or read beside
//   the row where a side flag says so), no scratch.
#pragma once

#include <emmintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/element.h"
#include "core/inline.h"
#include "kbrcv/types.h"

namespace kbr::fixedrow {

// ---------------------------------------------------------------------------
// Arithmetic: an arithmetic type A supplies the value type V (one output or a
// register of outputs) and add, sub and times<C> on it. The float ones are
// the tier's lane forms (core/lanes128.h), whose add keeps the written
// operand order, so that a NaN pair gives the same NaN on every path and
// tier; the integer ones wrap in 16 bits (a single output computes in int
// and is cast to 16 bits, which wraps the same way).
// ---------------------------------------------------------------------------
template <class L>
struct FloatArith : L {
    using V = typename L::F;
    // C x v, the factor an exact constant (a multiplication, one rounding;
    // no NaN comes from the constant, so the operand order is free).
    template <int C>
    KBR_LANE V times(V v) {
        return L::mulFree(L::set1(float(C)), v);
    }
};

// Sixteen-bit lanes, wrapping.
struct Int16Arith {
    using V = __m128i;
    KBR_LANE V add(V a, V b) { return _mm_add_epi16(a, b); }
    KBR_LANE V sub(V a, V b) { return _mm_sub_epi16(a, b); }
    template <int C>
    KBR_LANE V times(V v) {
        if constexpr (C > 0 && (C & (C - 1)) == 0) return _mm_slli_epi16(v, std::countr_zero(unsigned(C)));
        else return _mm_mullo_epi16(_mm_set1_epi16(int16_t(C)), v);
    }
};

// One integer output.
struct IntArith {
    using V = int;
    KBR_LANE V add(V a, V b) { return a + b; }
    KBR_LANE V sub(V a, V b) { return a - b; }
    template <int C>
    KBR_LANE V times(V v) {
        return C * v;
    }
};

// Twice a value is the value added to itself.
template <class A>
KBR_INLINE typename A::V twice(typename A::V v) {
    return A::add(v, v);
}

// ---------------------------------------------------------------------------
// Coefficient sets. b[0 .. 2P] is the window of one output (b[0] the leftmost
// pixel); out() gives the output, planeA()/planeB() the two planes of the
// Laplacian set. Each sum's operands stand in the order that fixes which NaN
// a NaN pair gives (the first one's). ZeroLastOnReflect: the Reflect wide kernel stores exactly 0
// as a row's last output (the mirrored pixel minus itself).
// ---------------------------------------------------------------------------
struct SetBase {
    static constexpr bool kPlanes = false;
    static constexpr bool kZeroLastOnReflect = false;
};

// 1 0 -1
struct Deriv3 : SetBase {
    static constexpr int P = 1;
    static constexpr bool kZeroLastOnReflect = true;
    template <class A, class V = typename A::V>
    KBR_LANE V out(const V* b) { return A::sub(b[0], b[2]); }
};
// 1 2 0 -2 -1: 2 (b1 - b3) + (b0 - b4)
struct Deriv5 : SetBase {
    static constexpr int P = 2;
    template <class A, class V = typename A::V>
    KBR_LANE V out(const V* b) { return A::add(twice<A>(A::sub(b[1], b[3])), A::sub(b[0], b[4])); }
};
// 1 0 -2 0 1, wide order: (b0 + b4) - 2 b2
struct SecondDeriv5 : SetBase {
    static constexpr int P = 2;
    template <class A, class V = typename A::V>
    KBR_LANE V out(const V* b) { return A::sub(A::add(b[0], b[4]), twice<A>(b[2])); }
};
// 1 4 6 4 1, wide order: 4 (b1 + b3) + (6 b2 + (b0 + b4))
struct Binomial5 : SetBase {
    static constexpr int P = 2;
    template <class A, class V = typename A::V>
    KBR_LANE V out(const V* b) {
        return A::add(A::template times<4>(A::add(b[1], b[3])), A::add(A::template times<6>(b[2]), A::add(b[0], b[4])));
    }
};
// 1 1 1, wide order: (b0 + b2) + b1
struct Box3 : SetBase {
    static constexpr int P = 1;
    template <class A, class V = typename A::V>
    KBR_LANE V out(const V* b) { return A::add(A::add(b[0], b[2]), b[1]); }
};
// 1 1 1 1 1, wide order: (b1 + b3) + ((b0 + b4) + b2), at the right end too
// (the operand order fixes which NaN a NaN pair gives)
struct Box5 : SetBase {
    static constexpr int P = 2;
    template <class A, class V = typename A::V>
    KBR_LANE V out(const V* b) { return A::add(A::add(b[1], b[3]), A::add(A::add(b[0], b[4]), b[2])); }
};
// A = b0 + b2, B = 8 b1
struct LaplacePlanes : SetBase {
    static constexpr int P = 1;
    static constexpr bool kPlanes = true;
    template <class A, class V = typename A::V>
    KBR_LANE V planeA(const V* b) { return A::add(b[0], b[2]); }
    template <class A, class V = typename A::V>
    KBR_LANE V planeB(const V* b) { return A::template times<8>(b[1]); }
};
// -1 0 1
struct NegDeriv3 : SetBase {
    static constexpr int P = 1;
    static constexpr bool kZeroLastOnReflect = true;
    template <class A, class V = typename A::V>
    KBR_LANE V out(const V* b) { return A::sub(b[2], b[0]); }
};
// 3 10 3: 3 (b0 + b2) + 10 b1
struct Symmetric3 : SetBase {
    static constexpr int P = 1;
    template <class A, class V = typename A::V>
    KBR_LANE V out(const V* b) { return A::add(A::template times<3>(A::add(b[0], b[2])), A::template times<10>(b[1])); }
};
// 1 2 1: (b0 + b2) + 2 b1
struct Smooth3 : SetBase {
    static constexpr int P = 1;
    template <class A, class V = typename A::V>
    KBR_LANE V out(const V* b) { return A::add(A::add(b[0], b[2]), twice<A>(b[1])); }
};
// 1 -2 1: (b0 + b2) - 2 b1
struct SecondDeriv3 : SetBase {
    static constexpr int P = 1;
    template <class A, class V = typename A::V>
    KBR_LANE V out(const V* b) { return A::sub(A::add(b[0], b[2]), twice<A>(b[1])); }
};

// The orders of the float narrow path where they differ from the wide ones.
// 1 0 -2 0 1: (b0 - 2 b2) + b4
struct SecondDeriv5Narrow : SecondDeriv5 {
    template <class A, class V = typename A::V>
    KBR_LANE V out(const V* b) { return A::add(A::sub(b[0], twice<A>(b[2])), b[4]); }
};
// 1 4 6 4 1: (6 b2 + (b0 + 4 (b1 + b3))) + b4
struct Binomial5Narrow : Binomial5 {
    template <class A, class V = typename A::V>
    KBR_LANE V out(const V* b) {
        return A::add(A::add(A::template times<6>(b[2]), A::add(b[0], A::template times<4>(A::add(b[1], b[3])))), b[4]);
    }
};
// 1 1 1: (b0 + b1) + b2
struct Box3Narrow : Box3 {
    template <class A, class V = typename A::V>
    KBR_LANE V out(const V* b) { return A::add(A::add(b[0], b[1]), b[2]); }
};
// 1 1 1 1 1: (((b0 + b1) + b2) + b3) + b4
struct Box5Narrow : Box5 {
    template <class A, class V = typename A::V>
    KBR_LANE V out(const V* b) { return A::add(A::add(A::add(A::add(b[0], b[1]), b[2]), b[3]), b[4]); }
};

// ---------------------------------------------------------------------------
// Lanes: element types, the arithmetic of a block (Vec) and of one output
// (One), outputs per block and the destination boundary of aligned blocks.
// ---------------------------------------------------------------------------

// Float rows on the tier's widest lane form L: L::N outputs per block.
template <class L>
struct FloatRows {
    using Src = float;
    using Dst = float;
    using ValueArg = const float*;
    using Vec = FloatArith<L>;
    using One = FloatArith<typename L::One>;
    static constexpr int kBlock = L::N;
    static constexpr int kAlign = L::kBytes;
    KBR_LANE float widen(float v) { return v; }
    KBR_LANE float narrow(float v) { return v; }
    KBR_LANE float value(ValueArg p) { return *p; }

    // Outputs i .. i + N - 1, window of output i starting at s.
    template <class Set, bool Aligned>
    KBR_LANE void block(const Src* s, Dst* d, Dst* e) {
        constexpr int K = 2 * Set::P + 1;
        typename L::F b[K];
        for (int j = 0; j < K; ++j) b[j] = L::loadU(s + j);
        // Plane B is only as aligned as its 16-byte offset from plane A.
        auto put = [](Dst* p, typename L::F v) __attribute__((always_inline)) {
            if constexpr (Aligned) L::storeA16(p, v);
            else L::storeU(p, v);
        };
        if constexpr (Set::kPlanes) {
            put(d, Set::template planeA<Vec>(b));
            put(e, Set::template planeB<Vec>(b));
        } else {
            put(d, Set::template out<Vec>(b));
        }
    }
};

// Unsigned bytes into 16-bit sums: sixteen outputs per block, one 16-byte
// load per tap widened into two registers of eight lanes.
struct ByteLanes {
    using Src = uint8_t;
    using Dst = int16_t;
    using ValueArg = int;
    using Vec = Int16Arith;
    using One = IntArith;
    static constexpr int kBlock = 16;
    static constexpr int kAlign = 16;
    KBR_LANE int widen(Src v) { return v; }
    KBR_LANE Dst narrow(int v) { return Dst(uint16_t(unsigned(v))); }  // 16-bit wrap, as the lanes
    KBR_LANE Src value(ValueArg v) { return Src(v); }

    template <class Set, bool Aligned>
    KBR_LANE void block(const Src* s, Dst* d, Dst* e) {
        constexpr int K = 2 * Set::P + 1;
        const __m128i zero = _mm_setzero_si128();
        __m128i lo[K], hi[K];
        for (int j = 0; j < K; ++j) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j));
            lo[j] = _mm_unpacklo_epi8(v, zero);
            hi[j] = _mm_unpackhi_epi8(v, zero);
        }
        auto put = [](Dst* p, __m128i v) {
            if constexpr (Aligned) _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
            else _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
        };
        if constexpr (Set::kPlanes) {
            put(d, Set::template planeA<Vec>(lo));
            put(d + 8, Set::template planeA<Vec>(hi));
            put(e, Set::template planeB<Vec>(lo));
            put(e + 8, Set::template planeB<Vec>(hi));
        } else {
            put(d, Set::template out<Vec>(lo));
            put(d + 8, Set::template out<Vec>(hi));
        }
    }
};

// One output from the window at w (2P + 1 source elements).
template <class Lanes, class Set>
KBR_INLINE void single(const typename Lanes::Src* w, typename Lanes::Dst* d, typename Lanes::Dst* e) {
    using One = typename Lanes::One;
    constexpr int K = 2 * Set::P + 1;
    typename One::V b[K];
    for (int j = 0; j < K; ++j) b[j] = Lanes::widen(loadElement(w + j));
    if constexpr (Set::kPlanes) {
        storeElement(d, Lanes::narrow(Set::template planeA<One>(b)));
        storeElement(e, Lanes::narrow(Set::template planeB<One>(b)));
    } else {
        storeElement(d, Lanes::narrow(Set::template out<One>(b)));
    }
}

// n outputs whose windows lie inside the source row: output i from s + i.
// A first block at the start where the destination is off the lanes'
// boundary, whole blocks with aligned stores from the boundary on, then one
// more block ending at the last output (blocks that overlap recompute a few
// outputs with the same bits); rows shorter than that one at a time. e (the
// second plane, aligned like d) only for plane sets.
template <class Lanes, class Set>
inline void interior(const typename Lanes::Src* s, typename Lanes::Dst* d, typename Lanes::Dst* e, int64_t n) {
    using Dst = typename Lanes::Dst;
    constexpr int64_t B = Lanes::kBlock;
    constexpr std::uintptr_t A = Lanes::kAlign;
    auto plane = [e](int64_t i) __attribute__((always_inline)) { return Set::kPlanes ? e + i : nullptr; };
    const std::uintptr_t mis = reinterpret_cast<std::uintptr_t>(d) & (A - 1);
    const bool canAlign = mis % sizeof(Dst) == 0;
    const int64_t head = canAlign ? int64_t((A - mis) & (A - 1)) / int64_t(sizeof(Dst)) : 0;
    if (n < head + B) {
        for (int64_t i = 0; i < n; ++i) single<Lanes, Set>(s + i, d + i, plane(i));
        return;
    }
    int64_t i = 0;
    if (head > 0) {
        Lanes::template block<Set, false>(s, d, plane(0));
        i = head;
    }
    if (canAlign)
        for (; i + B <= n; i += B) Lanes::template block<Set, true>(s + i, d + i, plane(i));
    else
        for (; i + B <= n; i += B) Lanes::template block<Set, false>(s + i, d + i, plane(i));
    if (i < n) Lanes::template block<Set, false>(s + n - B, d + n - B, plane(n - B));
}

template <class T>
KBR_INLINE T* byteOffset(T* p, int64_t bytes) {
    using Byte = std::conditional_t<std::is_const_v<T>, const char, char>;
    return reinterpret_cast<T*>(reinterpret_cast<Byte*>(p) + bytes);
}

// ---------------------------------------------------------------------------
// Narrow rows: per row, build(row) writes the edge segments into seg and
// returns the offset J of the right segment (split form: left segment = P
// border pixels and the first 2P source pixels; joined form below 2P + 1
// pixels: the whole bordered row, J = P). Output x < min(P, w) reads the
// window seg + x, the interior reads the row, the last min(P, w - P) outputs
// read seg + J onwards. planeOffset: elements from plane A to plane B.
// ---------------------------------------------------------------------------
template <class Lanes, class Set, class Build>
void narrowRows(const typename Lanes::Src* pSrc, std::ptrdiff_t srcStep, typename Lanes::Dst* const* ppDst,
                const typename Lanes::Src* seg, int width, int rows, int64_t planeOffset, Build&& build) {
    using Src = typename Lanes::Src;
    using Dst = typename Lanes::Dst;
    constexpr int P = Set::P, K = 2 * P + 1;
    const int nl = P < width ? P : width;
    const int n = width - K + 1 > 0 ? width - K + 1 : 0;
    const int nr = P < width - P ? P : width - P;
    for (int r = 0; r < rows; ++r) {
        const Src* s = pSrc + std::ptrdiff_t(r) * srcStep;
        Dst* d = ppDst[r];
        Dst* e = Set::kPlanes ? d + planeOffset : nullptr;
        const int J = build(s);
        auto at = [&](int x) { return Set::kPlanes ? e + x : nullptr; };
        for (int x = 0; x < nl; ++x) single<Lanes, Set>(seg + x, d + x, at(x));
        if (n > 0) interior<Lanes, Set>(s, d + P, at(P), n);
        for (int q = 0; q < nr; ++q) single<Lanes, Set>(seg + J + q, d + P + n + q, at(P + n + q));
    }
}

// ---------------------------------------------------------------------------
// Wide rows. Slot = the border kind for kinds 1 to 4, else 0 (Const). For
// i = 1 .. P the missing pixels are
//   Const: v | v;  Repeat: s[0] | s[w-1];  Wrap: s[w-i] | s[i-1];
//   Reflect: s[i] | s[w-1-i];  ReflectEdge: s[i-1] | s[w-i];
// unless BorderReadLeft / BorderReadRight read s[-i] / s[w-1+i] from memory.
// count = w - P >= 8 (so w >= 2P + 7 and the two ends never meet).
// ---------------------------------------------------------------------------
enum Slot { SlotConst = 0, SlotRepeat = 1, SlotWrap = 2, SlotReflect = 3, SlotReflectEdge = 4 };

template <class Lanes, class Set, int S>
void wideRows(const typename Lanes::Src* pSrc, typename Lanes::Dst* const* ppDst, int64_t count, int64_t rows,
              int64_t srcGap, int64_t planeOffsetBytes, typename Lanes::ValueArg value, int64_t borderWord) {
    using Src = typename Lanes::Src;
    using Dst = typename Lanes::Dst;
    constexpr int P = Set::P;
    const int64_t w = count + P;
    const bool readLeft = (borderWord & BorderReadLeft) != 0;
    const bool readRight = (borderWord & BorderReadRight) != 0;
    const Src* s = pSrc;
    for (int64_t r = 0; r < rows; ++r) {
        Dst* d = ppDst[r];
        Dst* e = Set::kPlanes ? byteOffset(d, planeOffsetBytes) : nullptr;
        // L: pixels -P .. 2P - 1; R: pixels w - 2P .. w + P - 1. Rows may
        // start at any byte.
        auto px = [s](int64_t x) { return loadElement(s + x); };
        Src L[3 * P], R[3 * P];
        for (int i = 1; i <= P; ++i) {
            Src left, right;
            if (S == SlotConst) left = right = readLeft && readRight ? Src() : Lanes::value(value);
            else if (S == SlotRepeat) left = px(0), right = px(w - 1);
            else if (S == SlotWrap) left = px(w - i), right = px(i - 1);
            else if (S == SlotReflect) left = px(i), right = px(w - 1 - i);
            else left = px(i - 1), right = px(w - i);
            L[P - i] = readLeft ? px(-i) : left;
            R[2 * P + i - 1] = readRight ? px(w - 1 + i) : right;
        }
        for (int j = 0; j < 2 * P; ++j) {
            L[P + j] = px(j);
            R[j] = px(w - 2 * P + j);
        }
        auto at = [&](int64_t x) { return Set::kPlanes ? e + x : nullptr; };
        for (int x = 0; x < P; ++x) single<Lanes, Set>(L + x, d + x, at(x));
        interior<Lanes, Set>(s, d + P, at(P), w - 2 * P);
        for (int x = 0; x < P; ++x) single<Lanes, Set>(R + x, d + w - P + x, at(w - P + x));
        if constexpr (Set::kZeroLastOnReflect && S == SlotReflect)
            if (!readRight) storeElement(d + w - 1, Dst(0));
        s = byteOffset(s + w, srcGap);
    }
}

}  // namespace kbr::fixedrow
