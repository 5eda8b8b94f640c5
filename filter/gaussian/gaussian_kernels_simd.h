// The SSE3 lane traits of the Gaussian row and column engines
// (gaussian_row_engine.h, gaussian_column_engine.h): the split of a pass into
// a scalar head, aligned vector blocks and a scalar tail, the loads that turn
// source elements into four float lanes, the conversions of the sums, and
// the scalar operations. Included by the SSE3 units only.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include <emmintrin.h>

#include "core/element.h"
#include "core/ordered_float.h"
#include "core/platform.h"
#include "core/saturate.h"
#include "core/vector_select.h"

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

// Eight 16u values from two groups of four converted integers, saturated
// exactly as the scalar clamp does, also for the out-of-range value
// 0x80000000 that a conversion of a NaN or a huge sum gives.
inline __m128i pack16u(__m128i a, __m128i b) {
    const __m128i hi = _mm_set1_epi32(65535);
    auto clamp = [&](__m128i v) {
        v = simd::blend(_mm_cmpgt_epi32(v, hi), hi, v);
        v = _mm_and_si128(v, _mm_cmpgt_epi32(v, _mm_setzero_si128()));
        // Bit 15 sign-extended, so that the signed pack keeps every pattern.
        return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
    };
    return _mm_packs_epi32(clamp(a), clamp(b));
}

// The vector operations on four float lanes (V of the engines). loadA and
// storeA touch the element blocks that the split aligned on 16 bytes.
struct Sse3Vector {
    static constexpr int W = 4;
    using F = __m128;
    using I = __m128i;
    static F tap(__m128 t) { return t; }
    static F load(const float* p) { return _mm_loadu_ps(p); }
    static F loadA(const float* p) { return _mm_load_ps(p); }
    static void store(float* p, F v) { _mm_storeu_ps(p, v); }
    static void storeA(float* p, F v) { _mm_store_ps(p, v); }
    static void stream(float* p, F v) { streamStore(p, v); }
    static F add(F a, F b) { return inorder::add(a, b); }
    static F mul(F a, F b) { return _mm_mul_ps(a, b); }
    static I toInt(F v) { return _mm_cvtps_epi32(v); }
    template <class T, int G>
    static void pairs(const T* a, const T* b, F* out) {
        Lanes<T>::template pairs<G>(a, b, out);
    }
    template <class T, int G>
    static void centre(const T* p, F* out) {
        centreLanes<T, G>(p, out);
    }
    // Converted values of G lane groups into the destination: unaligned, or
    // non-temporal (16s, two groups, on a 16-byte boundary).
    template <class D, int G, bool Stream>
    static void storeConverted(D* p, const I* v) {
        if constexpr (Stream) {
            static_assert(std::is_same_v<D, int16_t> && G == 2);
            streamStore(p, _mm_packs_epi32(v[0], v[1]));
        } else if constexpr (std::is_same_v<D, uint8_t>) {
            if constexpr (G == 4) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                                 _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3])));
            } else if constexpr (G == 2) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), v[0]));
            } else {
                static_assert(G == 1);
                const __m128i w = _mm_packus_epi16(_mm_packs_epi32(v[0], v[0]), v[0]);
                storeElement(reinterpret_cast<int32_t*>(p), _mm_cvtsi128_si32(w));
            }
        } else {
            auto pack = [](__m128i a, __m128i b) {
                if constexpr (std::is_same_v<D, uint16_t>) return pack16u(a, b);
                else return _mm_packs_epi32(a, b);
            };
            if constexpr (G == 1) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(p), pack(v[0], v[0]));
            } else {
                for (int g = 0; g < G; g += 2)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4 * g), pack(v[g], v[g + 1]));
            }
        }
    }
};

// The SSE3 lane traits (L of the engines).
struct Sse3 {
    using Tap = __m128;
    using Wide = Sse3Vector;  // the widest vector
    static Tap set1(float v) { return _mm_set1_ps(v); }

    // A pass of n elements aligned on `aligner`: blocks of G groups of four,
    // then groups of four, then single elements.
    template <int G, class Block, class One>
    [[gnu::always_inline]] static void sweep(const void* aligner, std::size_t elemBytes, int64_t n, Block&& block,
                                             One&& one) {
        splitPass<G, true>(
            aligner, elemBytes, n, [&]<int B>(int64_t e) { block.template operator()<Sse3Vector, B>(e); }, one);
    }
    // A pass that streams its vector blocks (G * U groups, then groups of
    // four when U is 1) on the destination's 16-byte boundaries, when at
    // least U groups follow its head; fenced before it returns.
    template <int G, int U, class Block, class One>
    [[gnu::always_inline]] static void streamSweep(const void* dst, std::size_t elemBytes, int64_t n, Block&& block,
                                                   One&& one) {
        const StreamFence fence(true);
        splitPass<G * U, U == 1, 4 * U>(
            dst, elemBytes, n, [&]<int B>(int64_t e) { block.template operator()<Sse3Vector, B>(e); }, one);
    }

    static float add1(float a, float b) { return inorder::add(a, b); }
    // One sum in the caller's current rounding mode, then saturated.
    template <class D>
    static D convertOne(float v) {
        return saturate<D>(roundToInt(v));
    }
};

}  // namespace kbr::gauss
