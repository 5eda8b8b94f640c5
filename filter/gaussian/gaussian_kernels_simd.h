// The SSE3 lane traits of the Gaussian row and column engines
// (gaussian_row_engine.h, gaussian_column_engine.h): the core 128-bit form
// (core/lanes128.h) with the Gaussian operations beside it: the split of a
// pass into a scalar head, aligned vector blocks and a scalar tail, the loads
// that turn source elements into four float lanes and the conversions of the
// sums. Included by the SSE3 units only.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/inline.h"
#include "core/lanes128.h"
#include "core/platform.h"
#include "core/saturate.h"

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

// The vector operations of the engines (V) on four float lanes: the core
// 128-bit form and the Gaussian loads, conversions and stores. loadAt and
// storeAt touch the element blocks that the split aligned on 16 bytes.
struct Sse3Vector : simd::Sse3Lanes {
    KBR_LANE F tap(F t) { return t; }
    KBR_LANE F loadAt(const float* p) { return loadA(p); }
    KBR_LANE void storeAt(float* p, F v) { storeA(p, v); }

    // Elements as 32-bit integers (8u and 16u zero-extended, 16s
    // sign-extended), four lanes a group.
    template <class T>
    KBR_LANE I extend(I lo16x4) {
        if constexpr (std::is_same_v<T, int16_t>) return srai32<16>(unpacklo16(lo16x4, lo16x4));
        else return unpacklo16(lo16x4, zeroI());
    }
    template <class T>
    KBR_LANE I extendHigh(I v) {
        if constexpr (std::is_same_v<T, int16_t>) return srai32<16>(unpackhi16(v, v));
        else return unpackhi16(v, zeroI());
    }
    template <class T, int G>
    KBR_LANE void widen(const T* p, I* out) {
        if constexpr (std::is_same_v<T, uint8_t>) {
            const I z = zeroI();
            if constexpr (G == 1) {
                out[0] = unpacklo16(unpacklo8(loadLow32(p), z), z);
            } else if constexpr (G == 2) {
                const I w = unpacklo8(loadLow64(p), z);
                out[0] = unpacklo16(w, z);
                out[1] = unpackhi16(w, z);
            } else {
                static_assert(G == 4);
                const I v = loadU(static_cast<const void*>(p));
                const I lo = unpacklo8(v, z), hi = unpackhi8(v, z);
                out[0] = unpacklo16(lo, z);
                out[1] = unpackhi16(lo, z);
                out[2] = unpacklo16(hi, z);
                out[3] = unpackhi16(hi, z);
            }
        } else {
            for (int g = 0; g + 1 < G; g += 2) {
                const I v = loadU(static_cast<const void*>(p + 4 * g));
                out[g] = extend<T>(v);
                out[g + 1] = extendHigh<T>(v);
            }
            if constexpr (G % 2 == 1) out[G - 1] = extend<T>(loadLow64(p + 4 * (G - 1)));
        }
    }

    // The sums of G groups of pairs as floats. 8u byte pairs are summed in
    // 16-bit lanes (at most 510), then widened. 16u pairs are widened to 32
    // bits before the sum: a pair of 65535 is 131070. A 16s pair is one
    // multiply-add of the interleaved samples by ones, which sums the two
    // sign-extended products exactly in 32 bits. 32f pairs are one rounded
    // addition.
    template <class T, int G>
    KBR_LANE void pairs(const T* a, const T* b, F* out) {
        if constexpr (std::is_same_v<T, float>) {
            for (int g = 0; g < G; ++g) out[g] = add(loadU(a + 4 * g), loadU(b + 4 * g));
        } else if constexpr (std::is_same_v<T, uint8_t> && G == 4) {
            const I z = zeroI();
            const I x = loadU(static_cast<const void*>(a));
            const I y = loadU(static_cast<const void*>(b));
            const I lo = add16(unpacklo8(x, z), unpacklo8(y, z));
            const I hi = add16(unpackhi8(x, z), unpackhi8(y, z));
            out[0] = cvt(unpacklo16(lo, z));
            out[1] = cvt(unpackhi16(lo, z));
            out[2] = cvt(unpacklo16(hi, z));
            out[3] = cvt(unpackhi16(hi, z));
        } else if constexpr (std::is_same_v<T, int16_t>) {
            const I ones = set1i16(1);
            for (int g = 0; g + 1 < G; g += 2) {
                const I x = loadU(static_cast<const void*>(a + 4 * g));
                const I y = loadU(static_cast<const void*>(b + 4 * g));
                out[g] = cvt(madd16(unpacklo16(x, y), ones));
                out[g + 1] = cvt(madd16(unpackhi16(x, y), ones));
            }
            if constexpr (G % 2 == 1) {
                const I x = loadLow64(a + 4 * (G - 1));
                const I y = loadLow64(b + 4 * (G - 1));
                out[G - 1] = cvt(madd16(unpacklo16(x, y), ones));
            }
        } else {
            I x[G], y[G];
            widen<T, G>(a, x);
            widen<T, G>(b, y);
            for (int g = 0; g < G; ++g) out[g] = cvt(add32(x[g], y[g]));
        }
    }
    // Centre elements as floats.
    template <class T, int G>
    KBR_LANE void centre(const T* p, F* out) {
        if constexpr (std::is_same_v<T, float>) {
            for (int g = 0; g < G; ++g) out[g] = loadU(p + 4 * g);
        } else {
            I x[G];
            widen<T, G>(p, x);
            for (int g = 0; g < G; ++g) out[g] = cvt(x[g]);
        }
    }

    // Eight 16u values from two groups of four converted integers, saturated
    // exactly as the scalar clamp does, also for the out-of-range value
    // 0x80000000 that a conversion of a NaN or a huge sum gives.
    KBR_LANE I pack16u(I a, I b) {
        const I hi = set1i32(65535);
        auto clamp = [&](I v) {
            v = blend(cmpgt32(v, hi), hi, v);
            v = andSi(v, cmpgt32(v, zeroI()));
            // Bit 15 sign-extended, so that the signed pack keeps every pattern.
            return srai32<16>(slli32<16>(v));
        };
        return packs32(clamp(a), clamp(b));
    }

    // Converted values of G lane groups into the destination: unaligned, or
    // non-temporal (16s, two groups, on a 16-byte boundary).
    template <class D, int G, bool Stream>
    KBR_LANE void storeConverted(D* p, const I* v) {
        if constexpr (Stream) {
            static_assert(std::is_same_v<D, int16_t> && G == 2);
            stream(static_cast<void*>(p), packs32(v[0], v[1]));
        } else if constexpr (std::is_same_v<D, uint8_t>) {
            if constexpr (G == 4) {
                storeU(static_cast<void*>(p), packus16(packs32(v[0], v[1]), packs32(v[2], v[3])));
            } else if constexpr (G == 2) {
                storeLow64(p, packus16(packs32(v[0], v[1]), v[0]));
            } else {
                static_assert(G == 1);
                storeLow32(p, packus16(packs32(v[0], v[0]), v[0]));
            }
        } else {
            auto pack = [](I a, I b) {
                if constexpr (std::is_same_v<D, uint16_t>) return pack16u(a, b);
                else return packs32(a, b);
            };
            if constexpr (G == 1) {
                storeLow64(p, pack(v[0], v[0]));
            } else {
                for (int g = 0; g < G; g += 2) storeU(static_cast<void*>(p + 4 * g), pack(v[g], v[g + 1]));
            }
        }
    }
};

// The SSE3 lane traits (L of the engines): the widest vector form (set1
// gives the broadcast taps, One the single elements) and the pass split.
struct Sse3 : Sse3Vector {
    using Tap = F;
    using Wide = Sse3Vector;  // the widest vector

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

    // One sum in the caller's current rounding mode, then saturated.
    template <class D>
    KBR_LANE D convertOne(float v) {
        return saturate<D>(One::round(v));
    }
};

}  // namespace kbr::gauss
