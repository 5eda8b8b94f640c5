// The column passes on eight lanes: the engine of column_engine.h with the
// AVX2 lanes, eight, four and one output(s) a step, and the 256-bit stores.
#include <immintrin.h>

#include <cstdint>
#include <type_traits>

#include "filter/separable/column_engine.h"
#include "filter/separable/separable_avx2.h"
#include "filter/separable/separable_lanes_avx2.h"

namespace kbr::avx2 {
namespace {

// 16-bit results of eight finished lanes (truncated; 16u through the signed
// pack shifted by 32768).
template <class Out>
__m128i pack8(__m256 v) {
    __m256i i = _mm256_cvttps_epi32(v);
    if constexpr (std::is_same_v<Out, uint16_t>) i = _mm256_sub_epi32(i, _mm256_set1_epi32(32768));
    __m128i r = _mm_packs_epi32(_mm256_castsi256_si128(i), _mm256_extracti128_si256(i, 1));
    if constexpr (std::is_same_v<Out, uint16_t>) r = _mm_xor_si128(r, _mm_set1_epi16(int16_t(0x8000)));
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

    template <class Out>
    static void storeWide(Out* p, __m256 v) {
        if constexpr (std::is_same_v<Out, float>) {
            _mm256_storeu_ps(p, v);
        } else {
            const __m128i r = pack8<Out>(v);
            if constexpr (sizeof(Out) == 1) _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(r, r));
            else _mm_storeu_si128(reinterpret_cast<__m128i*>(p), r);
        }
    }

    // Thirty-two outputs from four registers: the integer forms pack them
    // together and put the 128-bit lanes back in order.
    template <class Out>
    static void storeFour(Out* p, const __m256 v[4]) {
        if constexpr (std::is_same_v<Out, float>) {
            for (int i = 0; i < 4; ++i) _mm256_storeu_ps(p + 8 * i, v[i]);
        } else {
            __m256i i[4];
            for (int k = 0; k < 4; ++k) {
                i[k] = _mm256_cvttps_epi32(v[k]);
                if constexpr (std::is_same_v<Out, uint16_t>) i[k] = _mm256_sub_epi32(i[k], _mm256_set1_epi32(32768));
            }
            // Per 128-bit lane: (a0..3 b0..3 | a4..7 b4..7).
            __m256i ab = _mm256_packs_epi32(i[0], i[1]), cd = _mm256_packs_epi32(i[2], i[3]);
            if constexpr (sizeof(Out) == 1) {
                const __m256i bytes = _mm256_packus_epi16(ab, cd);
                const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_permutevar8x32_epi32(bytes, order));
            } else {
                ab = _mm256_permute4x64_epi64(ab, 0xD8);
                cd = _mm256_permute4x64_epi64(cd, 0xD8);
                if constexpr (std::is_same_v<Out, uint16_t>) {
                    ab = _mm256_xor_si256(ab, _mm256_set1_epi16(int16_t(0x8000)));
                    cd = _mm256_xor_si256(cd, _mm256_set1_epi16(int16_t(0x8000)));
                }
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), ab);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 16), cd);
            }
        }
    }

    // No flush-to-zero.
    static bool fold() { return (_mm_getcsr() & 0x8000u) == 0; }
};

}  // namespace

template <class Out, class Tap>
void sepColumnPass(float* const* ppRing, Out* pDst, int64_t width, const Tap* pTaps, int kh, int divisor,
                   int ringStart, const SourcePrefetch* next) {
    sep::columnRow<AvxColumns>(ppRing, pDst, width, pTaps, kh, divisor, ringStart, next);
}

template void sepColumnPass<int16_t, int16_t>(float* const*, int16_t*, int64_t, const int16_t*, int, int, int,
                                                    const SourcePrefetch*);
template void sepColumnPass<uint8_t, int16_t>(float* const*, uint8_t*, int64_t, const int16_t*, int, int, int,
                                                    const SourcePrefetch*);
template void sepColumnPass<uint16_t, float>(float* const*, uint16_t*, int64_t, const float*, int, int, int,
                                             const SourcePrefetch*);
template void sepColumnPass<float, float>(float* const*, float*, int64_t, const float*, int, int, int,
                                          const SourcePrefetch*);

}  // namespace kbr::avx2
