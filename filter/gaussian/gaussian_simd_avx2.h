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

#include "core/inline.h"
#include "core/lanes256_avx2.h"

namespace kbr::avx2::gauss {

// The current rounding mode, then the clamp to D's range (the out-of-range
// conversion 0x80000000 clamps to D's minimum, as the vector packs do).
template <class D>
[[gnu::always_inline]] inline D convertOne(float v) {
    const int32_t i = simd::Lane1<Avx2Tier>::round(v);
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

// The vector operations of the engines (V) on N float lanes: the core
// 256-bit form (8 lanes) or the tier's 128-bit form (4), with the Gaussian
// loads, conversions and stores beside it. Nothing relies on alignment:
// loadAt and storeAt are the unaligned forms.
template <class Base>
struct Lanes : Base {
    using typename Base::F;
    using typename Base::I;
    using Base::N;
    static constexpr bool kWide = N == 8;
    using Base::cvt;
    using Base::loadU;
    using Base::storeU;

    KBR_LANE F tap(__m256 t) {
        if constexpr (kWide) return t;
        else return _mm256_castps256_ps128(t);
    }
    KBR_LANE F loadAt(const float* p) { return loadU(p); }
    KBR_LANE void storeAt(float* p, F v) { storeU(p, v); }

    // N elements widened to 32-bit integers (8u and 16u zero-, 16s
    // sign-extended); exactly N elements are read.
    template <class T>
    KBR_LANE I ints(const T* p) {
        using Narrow = typename Base::Narrow;
        __m128i v;
        if constexpr (sizeof(T) * N == 4) v = Narrow::loadLow32(p);
        else if constexpr (sizeof(T) * N == 8) v = Narrow::loadLow64(p);
        else v = Narrow::loadU(static_cast<const void*>(p));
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
    // The sums of G * N pairs as floats: integer sums are exact in 32 bits
    // and converted once, 32f sums one rounded addition.
    template <class T, int G>
    KBR_LANE void pairs(const T* a, const T* b, F* out) {
        for (int g = 0; g < G; ++g) {
            if constexpr (std::is_same_v<T, float>) out[g] = Base::add(loadU(a + N * g), loadU(b + N * g));
            else out[g] = cvt(Base::add32(ints(a + N * g), ints(b + N * g)));
        }
    }
    // G * N elements as floats.
    template <class T, int G>
    KBR_LANE void centre(const T* p, F* out) {
        for (int g = 0; g < G; ++g) {
            if constexpr (std::is_same_v<T, float>) out[g] = loadU(p + N * g);
            else out[g] = cvt(ints(p + N * g));
        }
    }

    // N * G converted values into the destination: unaligned, or
    // non-temporal (16s, two vectors, on a boundary of their width).
    template <class D, int G, bool Stream>
    KBR_LANE void storeConverted(D* p, const I* v) {
        if constexpr (Stream) {
            static_assert(std::is_same_v<D, int16_t> && G == 2);
            Base::stream(static_cast<void*>(p), pack16<D>(v[0], v[1]));
        } else if constexpr (!kWide) {
            static_assert(G == 1);
            const __m128i w = pack16<D>(v[0], v[0]);
            if constexpr (std::is_same_v<D, uint8_t>) Base::storeLow32(p, Base::packus16(w, w));
            else Base::storeLow64(p, w);
        } else if constexpr (std::is_same_v<D, uint8_t> && G % 4 == 0) {
            for (int g = 0; g < G; g += 4) {
                const __m256i b = Base::packus16(Base::packs32(v[g], v[g + 1]), Base::packs32(v[g + 2], v[g + 3]));
                storeU(static_cast<void*>(p + 8 * g),
                       _mm256_permutevar8x32_epi32(b, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
            }
        } else if constexpr (std::is_same_v<D, uint8_t>) {
            using Narrow = typename Base::Narrow;
            for (int g = 0; g < G; ++g) {
                const __m128i w = Narrow::packs32(Base::lo(v[g]), Base::hi(v[g]));
                Narrow::storeLow64(p + 8 * g, Narrow::packus16(w, w));
            }
        } else if constexpr (G % 2 == 0) {
            for (int g = 0; g < G; g += 2) storeU(static_cast<void*>(p + 8 * g), pack16<D>(v[g], v[g + 1]));
        } else {
            using Narrow = typename Base::Narrow;
            for (int g = 0; g < G; ++g)
                Narrow::storeU(static_cast<void*>(p + 8 * g), pack16<D>(Base::lo(v[g]), Base::hi(v[g])));
        }
    }
};

using Lanes8 = Lanes<Lanes256>;
using Lanes4 = Lanes<simd::Lanes128<Avx2Tier>>;

// The SSE3 split's first streamed element: single elements until dst
// reaches a 16-byte boundary, none streamed on a row too short for one
// vector of `vector` elements after them (or not on an element boundary).
[[gnu::always_inline]] inline int64_t streamHead(const void* dst, std::size_t elemBytes, int64_t n, int64_t vector) {
    const auto a = reinterpret_cast<std::uintptr_t>(dst);
    int64_t head = (a % elemBytes) != 0 ? n : (a & 15) != 0 ? int64_t((16 - (a & 15)) / elemBytes) : 0;
    return head + vector > n ? n : head;
}

// The AVX2 lane traits (L of the engines): the widest vector form (set1
// gives the broadcast taps, One the single elements) and the pass split.
struct Avx2 : Lanes8 {
    using Tap = F;
    using Wide = Lanes8;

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
        for (; e + 8 * G <= n; e += 8 * G) block.template operator()<Lanes8, G>(e);
        for (; e + 8 <= n; e += 8) block.template operator()<Lanes8, 1>(e);
        if (e + 4 <= n) {
            block.template operator()<Lanes4, 1>(e);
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
            block.template operator()<Lanes4, U>(x);
            x += step;
        }
        for (; x + 2 * G * step <= n; x += 2 * G * step) block.template operator()<Lanes8, G * U>(x);
        for (; x + 2 * step <= n; x += 2 * step) block.template operator()<Lanes8, U>(x);
        if (x + step <= n) {
            block.template operator()<Lanes4, U>(x);
            x += step;
        }
        for (; x < n; ++x) one(x);
        sfence();
    }

    template <class D>
    KBR_LANE D convertOne(float v) {
        return gauss::convertOne<D>(v);
    }
};

}  // namespace kbr::avx2::gauss
