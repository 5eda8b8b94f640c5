// The row filters of the fixed-kernel family as templates over the element
// lanes and the coefficient set:
//
// - Lanes: float rows (four outputs per register) or unsigned bytes widened
//   to exact 16-bit sums (sixteen outputs per block, two registers).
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

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/element.h"
#include "kbrcv/types.h"

namespace kbr::fixedrow {

// ---------------------------------------------------------------------------
// Arithmetic on one output (float or int) and on a register of outputs.
// ---------------------------------------------------------------------------
inline float add(float a, float b) { return a + b; }
inline int add(int a, int b) { return a + b; }
inline __m128 add(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
inline __m128i add(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
inline float sub(float a, float b) { return a - b; }
inline int sub(int a, int b) { return a - b; }
inline __m128 sub(__m128 a, __m128 b) { return _mm_sub_ps(a, b); }
inline __m128i sub(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }

// C x v, the factor an exact constant (a multiplication, one rounding).
template <int C>
inline float times(float v) { return float(C) * v; }
template <int C>
inline int times(int v) { return C * v; }
template <int C>
inline __m128 times(__m128 v) { return _mm_mul_ps(_mm_set1_ps(float(C)), v); }
template <int C>
inline __m128i times(__m128i v) {
    if constexpr (C > 0 && (C & (C - 1)) == 0) return _mm_slli_epi16(v, std::countr_zero(unsigned(C)));
    else return _mm_mullo_epi16(_mm_set1_epi16(int16_t(C)), v);
}

// Twice a value is the value added to itself.
template <class V>
inline V twice(V v) {
    return add(v, v);
}

// ---------------------------------------------------------------------------
// Coefficient sets. b[0 .. 2P] is the window of one output (b[0] the leftmost
// pixel); out() gives the output, planeA()/planeB() the two planes of the
// Laplacian set. ZeroLastOnReflect: the Reflect wide kernel stores exactly 0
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
    template <class V>
    static V out(const V* b) { return sub(b[0], b[2]); }
};
// 1 2 0 -2 -1: (b0 - b4) + 2 (b1 - b3)
struct Deriv5 : SetBase {
    static constexpr int P = 2;
    template <class V>
    static V out(const V* b) { return add(sub(b[0], b[4]), twice(sub(b[1], b[3]))); }
};
// 1 0 -2 0 1, wide order: (b0 + b4) - 2 b2
struct SecondDeriv5 : SetBase {
    static constexpr int P = 2;
    template <class V>
    static V out(const V* b) { return sub(add(b[0], b[4]), twice(b[2])); }
};
// 1 4 6 4 1, wide order: ((b0 + b4) + 6 b2) + 4 (b1 + b3)
struct Binomial5 : SetBase {
    static constexpr int P = 2;
    template <class V>
    static V out(const V* b) { return add(add(add(b[0], b[4]), times<6>(b[2])), times<4>(add(b[1], b[3]))); }
};
// 1 1 1, wide order: (b0 + b2) + b1
struct Box3 : SetBase {
    static constexpr int P = 1;
    template <class V>
    static V out(const V* b) { return add(add(b[0], b[2]), b[1]); }
};
// 1 1 1 1 1, wide order: ((b0 + b4) + b2) + (b1 + b3), at the right end too
struct Box5 : SetBase {
    static constexpr int P = 2;
    template <class V>
    static V out(const V* b) { return add(add(add(b[0], b[4]), b[2]), add(b[1], b[3])); }
};
// A = b0 + b2, B = 8 b1
struct LaplacePlanes : SetBase {
    static constexpr int P = 1;
    static constexpr bool kPlanes = true;
    template <class V>
    static V planeA(const V* b) { return add(b[0], b[2]); }
    template <class V>
    static V planeB(const V* b) { return times<8>(b[1]); }
};
// -1 0 1
struct NegDeriv3 : SetBase {
    static constexpr int P = 1;
    static constexpr bool kZeroLastOnReflect = true;
    template <class V>
    static V out(const V* b) { return sub(b[2], b[0]); }
};
// 3 10 3: 3 (b0 + b2) + 10 b1
struct Symmetric3 : SetBase {
    static constexpr int P = 1;
    template <class V>
    static V out(const V* b) { return add(times<3>(add(b[0], b[2])), times<10>(b[1])); }
};
// 1 2 1: (b0 + b2) + 2 b1
struct Smooth3 : SetBase {
    static constexpr int P = 1;
    template <class V>
    static V out(const V* b) { return add(add(b[0], b[2]), twice(b[1])); }
};
// 1 -2 1: (b0 + b2) - 2 b1
struct SecondDeriv3 : SetBase {
    static constexpr int P = 1;
    template <class V>
    static V out(const V* b) { return sub(add(b[0], b[2]), twice(b[1])); }
};

// The orders of the float narrow path where they differ from the wide ones.
// 1 0 -2 0 1: (b0 - 2 b2) + b4
struct SecondDeriv5Narrow : SecondDeriv5 {
    template <class V>
    static V out(const V* b) { return add(sub(b[0], twice(b[2])), b[4]); }
};
// 1 4 6 4 1: ((4 (b1 + b3) + b0) + 6 b2) + b4
struct Binomial5Narrow : Binomial5 {
    template <class V>
    static V out(const V* b) { return add(add(add(times<4>(add(b[1], b[3])), b[0]), times<6>(b[2])), b[4]); }
};
// 1 1 1: (b0 + b1) + b2
struct Box3Narrow : Box3 {
    template <class V>
    static V out(const V* b) { return add(add(b[0], b[1]), b[2]); }
};
// 1 1 1 1 1: (((b0 + b1) + b2) + b3) + b4
struct Box5Narrow : Box5 {
    template <class V>
    static V out(const V* b) { return add(add(add(add(b[0], b[1]), b[2]), b[3]), b[4]); }
};

// ---------------------------------------------------------------------------
// Lanes
// ---------------------------------------------------------------------------

// Float rows: four outputs per block.
struct FloatLanes {
    using Src = float;
    using Dst = float;
    using Acc = float;
    using ValueArg = const float*;
    static constexpr int kBlock = 4;
    static Acc widen(Src v) { return v; }
    static Dst narrow(Acc v) { return v; }
    static Src value(ValueArg p) { return *p; }

    // Outputs i .. i + 3, window of output i starting at s.
    template <class Set, bool Aligned>
    static void block(const Src* s, Dst* d, Dst* e) {
        constexpr int K = 2 * Set::P + 1;
        __m128 b[K];
        for (int j = 0; j < K; ++j) b[j] = _mm_loadu_ps(s + j);
        auto put = [](Dst* p, __m128 v) {
            if constexpr (Aligned) _mm_store_ps(p, v);
            else _mm_storeu_ps(p, v);
        };
        if constexpr (Set::kPlanes) {
            put(d, Set::planeA(b));
            put(e, Set::planeB(b));
        } else {
            put(d, Set::out(b));
        }
    }
};

// Unsigned bytes into 16-bit sums: sixteen outputs per block, one 16-byte
// load per tap widened into two registers of eight lanes.
struct ByteLanes {
    using Src = uint8_t;
    using Dst = int16_t;
    using Acc = int;
    using ValueArg = int;
    static constexpr int kBlock = 16;
    static Acc widen(Src v) { return v; }
    static Dst narrow(Acc v) { return Dst(uint16_t(unsigned(v))); }  // 16-bit wrap, as the lanes
    static Src value(ValueArg v) { return Src(v); }

    template <class Set, bool Aligned>
    static void block(const Src* s, Dst* d, Dst* e) {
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
            put(d, Set::planeA(lo));
            put(d + 8, Set::planeA(hi));
            put(e, Set::planeB(lo));
            put(e + 8, Set::planeB(hi));
        } else {
            put(d, Set::out(lo));
            put(d + 8, Set::out(hi));
        }
    }
};

// One output from the window at w (2P + 1 source elements).
template <class Lanes, class Set>
inline void single(const typename Lanes::Src* w, typename Lanes::Dst* d, typename Lanes::Dst* e) {
    constexpr int K = 2 * Set::P + 1;
    typename Lanes::Acc b[K];
    for (int j = 0; j < K; ++j) b[j] = Lanes::widen(loadElement(w + j));
    if constexpr (Set::kPlanes) {
        storeElement(d, Lanes::narrow(Set::planeA(b)));
        storeElement(e, Lanes::narrow(Set::planeB(b)));
    } else {
        storeElement(d, Lanes::narrow(Set::out(b)));
    }
}

// n outputs whose windows lie inside the source row: output i from s + i.
// Single outputs until the destination reaches a 16-byte boundary, whole
// blocks with aligned stores, then one more block ending at the last output
// (it recomputes a few outputs with the same bits); rows shorter than that
// one at a time. e (the second plane, aligned like d) only for plane sets.
template <class Lanes, class Set>
inline void interior(const typename Lanes::Src* s, typename Lanes::Dst* d, typename Lanes::Dst* e, int64_t n) {
    using Dst = typename Lanes::Dst;
    constexpr int64_t B = Lanes::kBlock;
    auto plane = [e](int64_t i) { return Set::kPlanes ? e + i : nullptr; };
    const std::uintptr_t mis = reinterpret_cast<std::uintptr_t>(d) & 15;
    const bool canAlign = mis % sizeof(Dst) == 0;
    const int64_t head = canAlign ? int64_t((16 - mis) & 15) / int64_t(sizeof(Dst)) : 0;
    if (n < head + B) {
        for (int64_t i = 0; i < n; ++i) single<Lanes, Set>(s + i, d + i, plane(i));
        return;
    }
    int64_t i = 0;
    for (; i < head; ++i) single<Lanes, Set>(s + i, d + i, plane(i));
    if (canAlign)
        for (; i + B <= n; i += B) Lanes::template block<Set, true>(s + i, d + i, plane(i));
    else
        for (; i + B <= n; i += B) Lanes::template block<Set, false>(s + i, d + i, plane(i));
    if (i < n) Lanes::template block<Set, false>(s + n - B, d + n - B, plane(n - B));
}

template <class T>
inline T* byteOffset(T* p, int64_t bytes) {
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
    const int nl = std::min(P, width);
    const int n = std::max(width - K + 1, 0);
    const int nr = std::min(P, width - P);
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
