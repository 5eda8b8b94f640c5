// The AVX2 lane traits of the Gaussian row and column engines
// (gaussian_row_engine.h, gaussian_column_engine.h); included only by the
// *_avx2.cpp units of this folder, so that everything here is compiled for
// AVX2 alone and sits in kbr::avx2.
//
// The engines compute every output with the same operations in the same
// order on either tier, so values never depend on how a pass is split into
// single elements and vectors: the split only matters where a pass streams,
// and there these traits stream exactly the elements the SSE3 traits stream.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include <immintrin.h>

#include "core/element.h"
#include "core/ordered_float_avx2.h"

namespace kbr::avx2::gauss {

// The current rounding mode, then the clamp to D's range (the out-of-range
// conversion 0x80000000 clamps to D's minimum, as the vector packs do).
template <class D>
[[gnu::always_inline]] inline D convertOne(float v) {
    const int32_t i = _mm_cvtss_si32(_mm_set_ss(v));
    if constexpr (std::is_same_v<D, uint8_t>) return D(i < 0 ? 0 : i > 255 ? 255 : i);
    else if constexpr (std::is_same_v<D, uint16_t>) return D(i < 0 ? 0 : i > 65535 ? 65535 : i);
    else return D(i < -32768 ? -32768 : i > 32767 ? 32767 : i);
}

// Eight converted values into 16-bit lanes, saturated as the SSE3 packs do:
// unsigned for 16u, signed for 16s (and 8u before its byte pack).
template <class D>
[[gnu::always_inline]] inline __m128i pack16(__m128i a, __m128i b) {
    if constexpr (std::is_same_v<D, uint16_t>) return _mm_packus_epi32(a, b);
    else return _mm_packs_epi32(a, b);
}
template <class D>
[[gnu::always_inline]] inline __m256i pack16(__m256i a, __m256i b) {
    // The packs work per 128-bit lane: put the four quarters back in order.
    if constexpr (std::is_same_v<D, uint16_t>) return _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
    else return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
}

// The vector operations of the engines (V) on W float lanes: 8 in a 256-bit
// register, 4 in a 128-bit one. Nothing relies on alignment: loadA and
// storeA are the unaligned forms.
template <int W>
struct Registers;
template <>
struct Registers<8> {
    using F = __m256;
    using I = __m256i;
};
template <>
struct Registers<4> {
    using F = __m128;
    using I = __m128i;
};

template <int Width>
struct Lanes {
    static constexpr int W = Width;
    static constexpr bool kWide = W == 8;
    using F = typename Registers<W>::F;
    using I = typename Registers<W>::I;

    static F tap(__m256 t) {
        if constexpr (kWide) return t;
        else return _mm256_castps256_ps128(t);
    }
    static F load(const float* p) {
        if constexpr (kWide) return _mm256_loadu_ps(p);
        else return _mm_loadu_ps(p);
    }
    static void store(float* p, F v) {
        if constexpr (kWide) _mm256_storeu_ps(p, v);
        else _mm_storeu_ps(p, v);
    }
    static F loadA(const float* p) { return load(p); }
    static void storeA(float* p, F v) { store(p, v); }
    static void stream(float* p, F v) {
        if constexpr (kWide) _mm256_stream_ps(p, v);
        else _mm_stream_ps(p, v);
    }
    static F add(F a, F b) { return inorder::add(a, b); }
    static F mul(F a, F b) {
        if constexpr (kWide) return _mm256_mul_ps(a, b);
        else return _mm_mul_ps(a, b);
    }
    static I toInt(F v) {
        if constexpr (kWide) return _mm256_cvtps_epi32(v);
        else return _mm_cvtps_epi32(v);
    }
    static F toFloat(I v) {
        if constexpr (kWide) return _mm256_cvtepi32_ps(v);
        else return _mm_cvtepi32_ps(v);
    }

    // W elements widened to 32-bit integers (8u and 16u zero-, 16s
    // sign-extended); exactly W elements are read.
    template <class T>
    static I ints(const T* p) {
        __m128i v;
        if constexpr (sizeof(T) * W == 4) v = _mm_cvtsi32_si128(loadElement(reinterpret_cast<const int32_t*>(p)));
        else if constexpr (sizeof(T) * W == 8) v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        else v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if constexpr (kWide) {
            if constexpr (std::is_same_v<T, uint8_t>) return _mm256_cvtepu8_epi32(v);
            else if constexpr (std::is_same_v<T, uint16_t>) return _mm256_cvtepu16_epi32(v);
            else return _mm256_cvtepi16_epi32(v);
        } else {
            if constexpr (std::is_same_v<T, uint8_t>) return _mm_cvtepu8_epi32(v);
            else if constexpr (std::is_same_v<T, uint16_t>) return _mm_cvtepu16_epi32(v);
            else return _mm_cvtepi16_epi32(v);
        }
    }
    // The sums of G * W pairs as floats: integer sums are exact in 32 bits
    // and converted once, 32f sums one rounded addition.
    template <class T, int G>
    static void pairs(const T* a, const T* b, F* out) {
        for (int g = 0; g < G; ++g) {
            if constexpr (std::is_same_v<T, float>) {
                out[g] = add(load(a + W * g), load(b + W * g));
            } else {
                const I x = ints(a + W * g), y = ints(b + W * g);
                if constexpr (kWide) out[g] = toFloat(_mm256_add_epi32(x, y));
                else out[g] = toFloat(_mm_add_epi32(x, y));
            }
        }
    }
    // G * W elements as floats.
    template <class T, int G>
    static void centre(const T* p, F* out) {
        for (int g = 0; g < G; ++g) {
            if constexpr (std::is_same_v<T, float>) out[g] = load(p + W * g);
            else out[g] = toFloat(ints(p + W * g));
        }
    }

    // W * G converted values into the destination: unaligned, or
    // non-temporal (16s, two vectors, on a boundary of their width).
    template <class D, int G, bool Stream>
    static void storeConverted(D* p, const I* v) {
        if constexpr (Stream) {
            static_assert(std::is_same_v<D, int16_t> && G == 2);
            if constexpr (W == 8) _mm256_stream_si256(reinterpret_cast<__m256i*>(p), pack16<D>(v[0], v[1]));
            else _mm_stream_si128(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(v[0], v[1]));
        } else if constexpr (W == 4) {
            static_assert(G == 1);
            const __m128i w = pack16<D>(v[0], v[0]);
            if constexpr (std::is_same_v<D, uint8_t>)
                storeElement(reinterpret_cast<int32_t*>(p), _mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
            else
                _mm_storel_epi64(reinterpret_cast<__m128i*>(p), w);
        } else if constexpr (std::is_same_v<D, uint8_t> && G % 4 == 0) {
            for (int g = 0; g < G; g += 4) {
                const __m256i b =
                    _mm256_packus_epi16(_mm256_packs_epi32(v[g], v[g + 1]), _mm256_packs_epi32(v[g + 2], v[g + 3]));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 8 * g),
                                    _mm256_permutevar8x32_epi32(b, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
            }
        } else if constexpr (std::is_same_v<D, uint8_t>) {
            for (int g = 0; g < G; ++g) {
                const __m128i w = _mm_packs_epi32(_mm256_castsi256_si128(v[g]), _mm256_extracti128_si256(v[g], 1));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 8 * g), _mm_packus_epi16(w, w));
            }
        } else if constexpr (G % 2 == 0) {
            for (int g = 0; g < G; g += 2)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 8 * g), pack16<D>(v[g], v[g + 1]));
        } else {
            for (int g = 0; g < G; ++g)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8 * g),
                                 pack16<D>(_mm256_castsi256_si128(v[g]), _mm256_extracti128_si256(v[g], 1)));
        }
    }
};

// The SSE3 split's first streamed element: single elements until dst
// reaches a 16-byte boundary, none streamed on a row too short for one
// vector of `vector` elements after them (or not on an element boundary).
[[gnu::always_inline]] inline int64_t streamHead(const void* dst, std::size_t elemBytes, int64_t n, int64_t vector) {
    const auto a = reinterpret_cast<std::uintptr_t>(dst);
    int64_t head = (a % elemBytes) != 0 ? n : (a & 15) != 0 ? int64_t((16 - (a & 15)) / elemBytes) : 0;
    return head + vector > n ? n : head;
}

// The AVX2 lane traits (L of the engines).
struct Avx2 {
    using Tap = __m256;
    using Wide = Lanes<8>;
    static Tap set1(float v) { return _mm256_set1_ps(v); }

    // A pass of n elements: single elements until `aligner` (elements of
    // elemBytes) reaches a 32-byte boundary, blocks of G vectors of eight,
    // then vectors of eight, one vector of four, and single elements.
    template <int G, class Block, class One>
    [[gnu::always_inline]] static void sweep(const void* aligner, std::size_t elemBytes, int64_t n, Block&& block,
                                             One&& one) {
        const auto a = reinterpret_cast<std::uintptr_t>(aligner);
        int64_t head = (a % elemBytes) != 0 ? 0 : int64_t(((32 - (a & 31)) & 31) / elemBytes);
        if (head + 8 * G > n) head = 0;
        int64_t e = 0;
        for (; e < head; ++e) one(e);
        for (; e + 8 * G <= n; e += 8 * G) block.template operator()<Lanes<8>, G>(e);
        for (; e + 8 <= n; e += 8) block.template operator()<Lanes<8>, 1>(e);
        if (e + 4 <= n) {
            block.template operator()<Lanes<4>, 1>(e);
            e += 4;
        }
        for (; e < n; ++e) one(e);
    }
    // A pass that streams exactly the elements the SSE3 traits stream (from
    // the first 16-byte boundary of dst, in steps of U vectors of four):
    // 128 bits up to a 32-byte boundary, then 256 bits (G * U vectors of
    // eight a block, then U), then 128; fenced before it returns.
    template <int G, int U, class Block, class One>
    [[gnu::always_inline]] static void streamSweep(const void* dst, std::size_t elemBytes, int64_t n, Block&& block,
                                                   One&& one) {
        const int64_t step = 4 * U;
        int64_t x = streamHead(dst, elemBytes, n, step);
        for (int64_t e = 0; e < x; ++e) one(e);
        if (x + step <= n && ((reinterpret_cast<std::uintptr_t>(dst) + x * elemBytes) & 31) != 0) {
            block.template operator()<Lanes<4>, U>(x);
            x += step;
        }
        for (; x + 2 * G * step <= n; x += 2 * G * step) block.template operator()<Lanes<8>, G * U>(x);
        for (; x + 2 * step <= n; x += 2 * step) block.template operator()<Lanes<8>, U>(x);
        if (x + step <= n) {
            block.template operator()<Lanes<4>, U>(x);
            x += step;
        }
        for (; x < n; ++x) one(x);
        _mm_sfence();
    }

    static float add1(float a, float b) { return inorder::add(a, b); }
    template <class D>
    static D convertOne(float v) {
        return gauss::convertOne<D>(v);
    }
};

}  // namespace kbr::avx2::gauss
