// The low-precision 16s row blocks, written once for every instruction tier
// (pipeline_engine.h builds each tier's set): S summed in wrapping 16-bit
// arithmetic, the exact 32-bit S16 * Q shifted right arithmetically by 14 and
// saturated (divisor 1 stores S16 directly).
//
// L, the widest lanes of one tier (core/lanes128.h), steps over 2 * L::N
// outputs; L::Narrow over eight. Everything here depends on L or is always
// inlined, so each tier's code stays under its own names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/element.h"
#include "core/inline.h"
#include "core/lanes128.h"
#include "filter/pipeline/column_low_engine.h"
#include "filter/pipeline/row_kernels.h"

namespace kbr::rowlow {

// A tap vector from its 16-byte aligned eight-fold copy at p.
template <class V>
KBR_INLINE typename V::I tapAt(const __m128i* p) {
    if constexpr (V::N == 4) return V::loadA(p);
    else return V::both(V::Narrow::loadA(p));
}

// The store the destination row's alignment and the stream rule call for
// (a streamed store sits on V's boundary).
template <class V>
KBR_INLINE void put(int16_t* p, typename V::I v, bool aligned, int stream) {
    if (!aligned) V::storeU(p, v);
    else if (stream) V::stream(p, v);
    else V::storeA16(p, v);
}

// 2 * V::N block outputs from element e: the wrapping sum of the taps in order,
// then the scaling.
template <class V>
[[gnu::always_inline]] inline void lowStep(const int16_t* row, int16_t* out, std::ptrdiff_t e, int channels,
                                           const __m128i* kv, int k, typename V::I qv, bool unit) {
    const int16_t* s = row + e;
    auto acc = V::mullo16(tapAt<V>(kv), V::loadU(s));
    for (int j = 1; j < k; ++j) acc = V::add16(acc, V::mullo16(tapAt<V>(kv + j), V::loadU(s + channels * j)));
    V::storeU(out + e, unit ? acc : columnlow::scaleBlock<V>(acc, qv));
}

// `elements` outputs (a multiple of eight) of a row of `channels`-channel
// pixels: output e sums row[e + channels * j] * k_j; kv[j] holds k_j eight
// times.
template <class L>
void lowBlocks(const int16_t* row, int16_t* out, int64_t elements, int channels, const __m128i* kv, int k, int q,
               bool unit) {
    using NL = typename L::Narrow;
    std::ptrdiff_t e = 0;
    if constexpr ((2 * L::N) > 8) {
        const typename L::I qw = L::set1i16(int16_t(q));
        for (; e + (2 * L::N) <= elements; e += (2 * L::N)) lowStep<L>(row, out, e, channels, kv, k, qw, unit);
    }
    const typename NL::I qn = NL::set1i16(int16_t(q));
    for (; e < elements; e += 8) lowStep<NL>(row, out, e, channels, kv, k, qn, unit);
}

// lowBlocks with the arguments of the kernel set's rowLowBlocks16s entry.
template <class L>
void lowBlocks16s(const int16_t* row, int16_t* out, int64_t elements, int channels, const void* taps, int k, int q,
                  int unit) {
    lowBlocks<L>(row, out, elements, channels, static_cast<const __m128i*>(taps), k, q, unit != 0);
}

// The symmetric 5-tap sum with divisor 16 of 2 * V::N outputs from x, inside the
// row: (k0 (a + e) + k1 (b + d)) + k2 c, shifted right by 4.
template <class V>
[[gnu::always_inline]] inline typename V::I sym16Sum(typename V::I k0, typename V::I k1, typename V::I k2,
                                                     typename V::I a, typename V::I b, typename V::I c,
                                                     typename V::I d, typename V::I e) {
    auto sum = V::mullo16(k0, V::add16(a, e));
    sum = V::add16(sum, V::mullo16(k1, V::add16(b, d)));
    sum = V::add16(sum, V::mullo16(k2, c));
    return V::template srai16<4>(sum);
}

// The whole-image symmetric 5-tap kernel with divisor 16 and repeated
// edges (row_kernels.h): blocks of eight (of 2 * L::N inside the row where the
// tier has them), the first taking the repeated left edge; the rest from the
// 32-bit sum, floor-divided by 16 and cut to 16 bits. Returns 1 at a null
// destination row (fenced like every call).
template <class L>
int kernel5Sym16(const int16_t* pSrc, int16_t* const* ppDst, int64_t count, int64_t height, int64_t srcGap,
                 const RowKernel5Sym16Taps* taps, int stream) {
    using NL = typename L::Narrow;
    const int64_t w = count + 2;
    const int64_t blocks = count / 8;
    const int16_t* k = taps->v;
    const __m128i* kv = reinterpret_cast<const __m128i*>(k + 8);
    const typename NL::I k0 = NL::loadA(kv), k1 = NL::loadA(kv + 1), k2 = NL::loadA(kv + 2);
    const int16_t* s = pSrc;
    int status = 0;
    for (int64_t y = 0; y < height; ++y) {
        int16_t* d = ppDst[y];
        if (d == nullptr) {
            status = 1;
            break;
        }
        const bool aligned = simd::at16(d);
        auto block8 = [&](int64_t x) {
            const auto c = NL::loadU(s + x);
            typename NL::I a, b;
            if (x == 0) {
                const auto first = NL::set1i16(loadElement(s));
                b = NL::orSi(NL::template bytesLeft<2>(c), NL::template bytesRight<14>(NL::template bytesLeft<14>(first)));
                a = NL::orSi(NL::template bytesLeft<4>(c), NL::template bytesRight<12>(NL::template bytesLeft<12>(first)));
            } else {
                a = NL::loadU(s + x - 2);
                b = NL::loadU(s + x - 1);
            }
            put<NL>(d + x, sym16Sum<NL>(k0, k1, k2, a, b, c, NL::loadU(s + x + 1), NL::loadU(s + x + 2)), aligned,
                    stream);
        };
        int64_t bl = 0;
        if (blocks > 0) block8(0), bl = 1;
        if constexpr ((2 * L::N) > 8) {
            const typename L::I k0w = tapAt<L>(kv), k1w = tapAt<L>(kv + 1), k2w = tapAt<L>(kv + 2);
            // Non-temporal stores of 2 * L::N need their own boundary.
            if (aligned && stream && bl < blocks && !L::aligned(d + 8 * bl)) block8(8 * bl++);
            constexpr int64_t kStep = (2 * L::N) / 8;
            for (; bl + kStep <= blocks; bl += kStep) {
                const int64_t x = 8 * bl;
                put<L>(d + x,
                       sym16Sum<L>(k0w, k1w, k2w, L::loadU(s + x - 2), L::loadU(s + x - 1), L::loadU(s + x),
                                   L::loadU(s + x + 1), L::loadU(s + x + 2)),
                       aligned, stream);
            }
        }
        for (; bl < blocks; ++bl) block8(8 * bl);
        for (int64_t x = 8 * blocks; x < w; ++x) {
            uint32_t sum = 0;
            for (int j = 0; j < 5; ++j) {
                int64_t i = x - 2 + j;
                i = i < 0 ? 0 : i > w - 1 ? w - 1 : i;
                sum += uint32_t(int32_t(k[j])) * uint32_t(int32_t(loadElement(s + i)));
            }
            storeElement(d + x, int16_t(int32_t(sum) >> 4));
        }
        s = reinterpret_cast<const int16_t*>(reinterpret_cast<const char*>(s + w) + srcGap);
    }
    L::sfence();
    return status;
}

}  // namespace kbr::rowlow
