// Building blocks of the Gaussian row and column kernels: the split of a pass
// into a scalar head, aligned vector blocks and a scalar tail, and the loads
// that turn source elements into four float lanes.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include <emmintrin.h>

#include "core/element.h"
#include "core/ordered_float.h"

namespace kbr::gauss {

// Runs one pass over n elements of a row whose stores go to `aligner`
// (elements of elemBytes): one(e) for single elements until `aligner` reaches
// a 16-byte boundary, block<G>(e) for blocks of 4 * G elements, then, when
// Tail4, block<1>(e) for groups of four, then one(e) for the rest. A row not on
// an element boundary, or one with fewer than MinVector elements after the
// head, is done one element at a time. The two forms compute identical
// values, so the split only moves work between them (and decides which
// stores a streaming pass makes non-temporal).
template <int G, bool Tail4, int MinVector = 4 * G, class Block, class One>
[[gnu::always_inline]] inline void splitPass(const void* aligner, std::size_t elemBytes, int64_t n, Block&& block,
                                             One&& one) {
    constexpr int64_t B = 4 * G;
    const auto a = reinterpret_cast<std::uintptr_t>(aligner);
    int64_t head = (a % elemBytes) != 0 ? n : (a & 15) != 0 ? int64_t((16 - (a & 15)) / elemBytes) : 0;
    if (head + MinVector > n) head = n;
    int64_t e = 0;
    for (; e < head; ++e) one(e);
    for (; e + B <= n; e += B) block.template operator()<G>(e);
    if constexpr (Tail4 && G > 1)
        for (; e + 4 <= n; e += 4) block.template operator()<1>(e);
    for (; e < n; ++e) one(e);
}

// Float additions keep their operands in the order written
// (core/ordered_float.h): every element's NaN follows its order of operations
// on every path and on both instruction tiers.

// Elements as 32-bit integers (8u and 16u zero-extended, 16s sign-extended)
// or floats, four lanes a group.
template <class T>
struct Lanes;

template <>
struct Lanes<uint8_t> {
    template <int G>
    static void widen(const uint8_t* p, __m128i* out) {
        const __m128i z = _mm_setzero_si128();
        if constexpr (G == 1) {
            int32_t v;
            std::memcpy(&v, p, 4);
            out[0] = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v), z), z);
        } else if constexpr (G == 2) {
            const __m128i w = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), z);
            out[0] = _mm_unpacklo_epi16(w, z);
            out[1] = _mm_unpackhi_epi16(w, z);
        } else {
            static_assert(G == 4);
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i lo = _mm_unpacklo_epi8(v, z), hi = _mm_unpackhi_epi8(v, z);
            out[0] = _mm_unpacklo_epi16(lo, z);
            out[1] = _mm_unpackhi_epi16(lo, z);
            out[2] = _mm_unpacklo_epi16(hi, z);
            out[3] = _mm_unpackhi_epi16(hi, z);
        }
    }
    // Byte pairs summed in 16-bit lanes (at most 510), then widened.
    template <int G>
    static void pairs(const uint8_t* a, const uint8_t* b, __m128* out) {
        const __m128i z = _mm_setzero_si128();
        if constexpr (G == 4) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
            const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(x, z), _mm_unpacklo_epi8(y, z));
            const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(x, z), _mm_unpackhi_epi8(y, z));
            out[0] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, z));
            out[1] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, z));
            out[2] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, z));
            out[3] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, z));
        } else {
            __m128i x[G], y[G];
            widen<G>(a, x);
            widen<G>(b, y);
            for (int g = 0; g < G; ++g) out[g] = _mm_cvtepi32_ps(_mm_add_epi32(x[g], y[g]));
        }
    }
};

template <class T>
    requires(std::is_same_v<T, uint16_t> || std::is_same_v<T, int16_t>)
struct Lanes<T> {
    static __m128i extend(__m128i lo16x4) {
        if constexpr (std::is_same_v<T, int16_t>) return _mm_srai_epi32(_mm_unpacklo_epi16(lo16x4, lo16x4), 16);
        else return _mm_unpacklo_epi16(lo16x4, _mm_setzero_si128());
    }
    static __m128i extendHigh(__m128i v) {
        if constexpr (std::is_same_v<T, int16_t>) return _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
        else return _mm_unpackhi_epi16(v, _mm_setzero_si128());
    }
    template <int G>
    static void widen(const T* p, __m128i* out) {
        for (int g = 0; g + 1 < G; g += 2) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * g));
            out[g] = extend(v);
            out[g + 1] = extendHigh(v);
        }
        if constexpr (G % 2 == 1) out[G - 1] = extend(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 4 * (G - 1))));
    }
    // Widened to 32 bits before the sum: a 16u pair of 65535 is 131070. A
    // 16s pair is one multiply-add of the interleaved samples by ones, which
    // sums the two sign-extended products exactly in 32 bits.
    template <int G>
    static void pairs(const T* a, const T* b, __m128* out) {
        if constexpr (std::is_same_v<T, int16_t>) {
            const __m128i ones = _mm_set1_epi16(1);
            for (int g = 0; g + 1 < G; g += 2) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4 * g));
                const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 4 * g));
                out[g] = _mm_cvtepi32_ps(_mm_madd_epi16(_mm_unpacklo_epi16(x, y), ones));
                out[g + 1] = _mm_cvtepi32_ps(_mm_madd_epi16(_mm_unpackhi_epi16(x, y), ones));
            }
            if constexpr (G % 2 == 1) {
                const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + 4 * (G - 1)));
                const __m128i y = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + 4 * (G - 1)));
                out[G - 1] = _mm_cvtepi32_ps(_mm_madd_epi16(_mm_unpacklo_epi16(x, y), ones));
            }
        } else {
            __m128i x[G], y[G];
            widen<G>(a, x);
            widen<G>(b, y);
            for (int g = 0; g < G; ++g) out[g] = _mm_cvtepi32_ps(_mm_add_epi32(x[g], y[g]));
        }
    }
};

template <>
struct Lanes<float> {
    template <int G>
    static void pairs(const float* a, const float* b, __m128* out) {
        for (int g = 0; g < G; ++g) out[g] = inorder::add(_mm_loadu_ps(a + 4 * g), _mm_loadu_ps(b + 4 * g));
    }
};

// Centre elements as floats.
template <class T, int G>
inline void centreLanes(const T* p, __m128* out) {
    if constexpr (std::is_same_v<T, float>) {
        for (int g = 0; g < G; ++g) out[g] = _mm_loadu_ps(p + 4 * g);
    } else {
        __m128i x[G];
        Lanes<T>::template widen<G>(p, x);
        for (int g = 0; g < G; ++g) out[g] = _mm_cvtepi32_ps(x[g]);
    }
}

// One element as a float, and the sum of two elements as a float: integer
// sums are exact in 32 bits, 32f sums one rounded addition.
template <class T>
inline float centreValue(const T* p) {
    return float(loadElement(p));
}
template <class T>
inline float pairValue(const T* a, const T* b) {
    if constexpr (std::is_same_v<T, float>) return inorder::add(loadElement(a), loadElement(b));
    else return float(int32_t(loadElement(a)) + int32_t(loadElement(b)));
}

}  // namespace kbr::gauss
