// The column passes on eight lanes: the engine of column_engine.h with the
// AVX2 lanes, eight, four and one output(s) a step, and the 256-bit stores;
// and the AVX2 tier's kernel set.
#include <immintrin.h>

#include <cstdint>
#include <type_traits>

#include "core/lanes256_avx2.h"
#include "filter/separable/column_engine.h"
#include "filter/separable/separable_avx2.h"
#include "filter/separable/separable_lanes_avx2.h"
#include "filter/separable/separable_tier.h"

namespace kbr::avx2 {
namespace {

using W = Lanes256;

// 16-bit results of eight finished lanes (truncated; 16u through the signed
// pack shifted by 32768).
template <class Out>
__m128i pack8(__m256 v) {
    W::I i = W::cvtt(v);
    if constexpr (std::is_same_v<Out, uint16_t>) i = W::sub32(i, W::set1i32(32768));
    __m128i r = W::Narrow::packs32(W::lo(i), W::hi(i));
    if constexpr (std::is_same_v<Out, uint16_t>) r = W::Narrow::xorSi(r, W::Narrow::set1i16(int16_t(0x8000)));
    return r;
}

// The AVX2 tier of the column engine: eight lanes, four, then one; taps
// broadcast from memory as they are used.
struct AvxColumns {
    using Wide = V8;
    template <class F>
    static void lanes(F&& f) {
        f(V8{});
        f(V4{});
        f(V1{});
    }
    using TapSlot = float;
    static TapSlot tapSlot(float t) { return t; }
    template <class L>
    static typename L::F tapLanes(TapSlot t) {
        return L::set1(t);
    }
    // Thirty-two outputs a block.
    template <bool Constant>
    static constexpr int kBlockVectors = 4;

    using Narrow = W::Narrow;

    template <class Out>
    static void storeWide(Out* p, __m256 v) {
        if constexpr (std::is_same_v<Out, float>) {
            W::storeU(p, v);
        } else {
            const __m128i r = pack8<Out>(v);
            if constexpr (sizeof(Out) == 1) Narrow::storeLow64(p, Narrow::packus16(r, r));
            else Narrow::storeU(p, r);
        }
    }

    // Thirty-two outputs from four registers: the integer forms pack them
    // together and put the 128-bit lanes back in order.
    template <class Out>
    static void storeFour(Out* p, const __m256 v[4]) {
        if constexpr (std::is_same_v<Out, float>) {
            for (int i = 0; i < 4; ++i) W::storeU(p + 8 * i, v[i]);
        } else {
            W::I i[4];
            for (int k = 0; k < 4; ++k) {
                i[k] = W::cvtt(v[k]);
                if constexpr (std::is_same_v<Out, uint16_t>) i[k] = W::sub32(i[k], W::set1i32(32768));
            }
            if constexpr (sizeof(Out) == 1) {
                // Per 128-bit lane: (a0..3 b0..3 c0..3 d0..3 | a4..7 ...), the
                // dwords put back in order by one permute.
                const W::I bytes = W::packus16(W::packs32(i[0], i[1]), W::packs32(i[2], i[3]));
                const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
                W::storeU(p, _mm256_permutevar8x32_epi32(bytes, order));
            } else {
                W::I ab = W::packs32Seq(i[0], i[1]), cd = W::packs32Seq(i[2], i[3]);
                if constexpr (std::is_same_v<Out, uint16_t>) {
                    ab = W::xorSi(ab, W::set1i16(int16_t(0x8000)));
                    cd = W::xorSi(cd, W::set1i16(int16_t(0x8000)));
                }
                W::storeU(p, ab);
                W::storeU(p + 16, cd);
            }
        }
    }

    // No flush-to-zero.
    static bool fold() { return (_mm_getcsr() & 0x8000u) == 0; }
};

template <class>
using AvxColumnsFor = AvxColumns;

constexpr SepRowRuns kRowRuns = {
    {sepFloatTapRun<1, uint16_t>, sepFloatTapRun<3, uint16_t>, sepFloatTapRun<4, uint16_t>},
    {sepFloatTapRun<1, float>, sepFloatTapRun<3, float>, sepFloatTapRun<4, float>},
    {sepIntTapRun<1, int16_t>, sepIntTapRun<3, int16_t>, sepIntTapRun<4, int16_t>},
    {sepIntTapRun<1, uint8_t>, sepIntTapRun<3, uint8_t>, sepIntTapRun<4, uint8_t>},
    {sepExactRun<1, int16_t>, sepExactRun<3, int16_t>, sepExactRun<4, int16_t>},
    {sepExactRun<1, uint8_t>, sepExactRun<3, uint8_t>, sepExactRun<4, uint8_t>},
};

}  // namespace

// The AVX2 set: the column passes above and the row runs of row_avx2.cpp.
const SepKernelSet sepKernelSet = {
    sep::columnKernels<AvxColumnsFor, int16_t, int16_t>(), sep::columnKernels<AvxColumnsFor, uint8_t, int16_t>(),
    sep::columnKernels<AvxColumnsFor, uint16_t, float>(), sep::columnKernels<AvxColumnsFor, float, float>(),
    &kRowRuns,
};

}  // namespace kbr::avx2
