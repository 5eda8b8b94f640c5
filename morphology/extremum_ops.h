// The SSE3 lane types of the extremum loops (extremum_engine.h): the
// extremum of each element type as a vector and a scalar operation.
//
// 16u has no unsigned 16-bit maximum in SSE2: its lanes are compared as
// signed after flipping the top bit (x ^ 0x8000 keeps the order), and flipped
// back when stored. The 32f operations keep the running value only where it
// is strictly greater (smaller) than the tap: maxps/minps with the running
// value first compute exactly that, and under denormals-are-zero the
// compare-and-blend of core/vector_select.h keeps the chosen operand's bits.
#pragma once

#include <emmintrin.h>

#include <cfloat>
#include <cstdint>
#include <type_traits>

#include "core/vector_select.h"

namespace kbr::morph {

template <bool IsMax>
struct Ext8u {
    using Narrow = Ext8u;  // no narrower register
    using T = uint8_t;
    static constexpr int64_t kLanes = 16;
    static constexpr T kStart = IsMax ? 0 : 255;
    [[gnu::always_inline]] static __m128i load(const T* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    [[gnu::always_inline]] static void store(T* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    [[gnu::always_inline]] static __m128i start() { return _mm_set1_epi8(char(kStart)); }
    [[gnu::always_inline]] static __m128i vec(__m128i a, __m128i b) {
        return IsMax ? _mm_max_epu8(a, b) : _mm_min_epu8(a, b);
    }
    [[gnu::always_inline]] static T one(T a, T b) { return IsMax ? (b > a ? b : a) : (b < a ? b : a); }
};

template <bool IsMax>
struct Ext16s {
    using Narrow = Ext16s;  // no narrower register
    using T = int16_t;
    static constexpr int64_t kLanes = 8;
    static constexpr T kStart = IsMax ? INT16_MIN : INT16_MAX;
    [[gnu::always_inline]] static __m128i load(const T* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    [[gnu::always_inline]] static void store(T* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    [[gnu::always_inline]] static __m128i start() { return _mm_set1_epi16(kStart); }
    [[gnu::always_inline]] static __m128i vec(__m128i a, __m128i b) {
        return IsMax ? _mm_max_epi16(a, b) : _mm_min_epi16(a, b);
    }
    [[gnu::always_inline]] static T one(T a, T b) { return IsMax ? (b > a ? b : a) : (b < a ? b : a); }
};

template <bool IsMax>
struct Ext16u {
    using Narrow = Ext16u;  // no narrower register
    using T = uint16_t;
    static constexpr int64_t kLanes = 8;
    static constexpr T kStart = IsMax ? 0 : UINT16_MAX;
    [[gnu::always_inline]] static __m128i bias() { return _mm_set1_epi16(INT16_MIN); }
    [[gnu::always_inline]] static __m128i load(const T* p) {
        return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), bias());
    }
    [[gnu::always_inline]] static void store(T* p, __m128i v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_xor_si128(v, bias()));
    }
    [[gnu::always_inline]] static __m128i start() { return _mm_set1_epi16(int16_t(kStart ^ 0x8000)); }
    [[gnu::always_inline]] static __m128i vec(__m128i a, __m128i b) {
        return IsMax ? _mm_max_epi16(a, b) : _mm_min_epi16(a, b);
    }
    [[gnu::always_inline]] static T one(T a, T b) { return IsMax ? (b > a ? b : a) : (b < a ? b : a); }
};

// Instr is simd::MaxInstr or simd::PickGreaterOp (maximum), simd::MinInstr
// or simd::PickLessOp (minimum); vec(a, b) is a > b ? a : b (a < b ? a : b).
template <bool IsMax, class Instr>
struct Ext32f {
    using Narrow = Ext32f;
    using T = float;
    static constexpr int64_t kLanes = 4;
    static constexpr T kStart = IsMax ? -FLT_MAX : FLT_MAX;
    [[gnu::always_inline]] static __m128 load(const T* p) { return _mm_loadu_ps(p); }
    [[gnu::always_inline]] static void store(T* p, __m128 v) { _mm_storeu_ps(p, v); }
    [[gnu::always_inline]] static __m128 start() { return _mm_set1_ps(kStart); }
    [[gnu::always_inline]] static __m128 vec(__m128 running, __m128 tap) { return Instr::vec(running, tap); }
    [[gnu::always_inline]] static T one(T running, T tap) { return Instr::one(running, tap); }
};

// The SSE3 tier of the loops of extremum_engine.h.
struct Sse3Tier {
    template <class T, bool IsMax>
    using Ext = std::conditional_t<std::is_same_v<T, uint8_t>, Ext8u<IsMax>,
                                   std::conditional_t<std::is_same_v<T, int16_t>, Ext16s<IsMax>, Ext16u<IsMax>>>;
    template <bool IsMax, class F>
    [[gnu::always_inline]] static void with32f(F&& f) {
        if constexpr (IsMax)
            simd::withGreater([&](auto instr) { f(Ext32f<true, decltype(instr)>{}); });
        else
            simd::withLess([&](auto instr) { f(Ext32f<false, decltype(instr)>{}); });
    }
};

}  // namespace kbr::morph
