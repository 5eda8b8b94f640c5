// The AVX2 twins of the extremum kernels: the loops of extremum_engine.h on
// 32-byte registers, with the lane types below (in kbr::avx2, so no compiled
// loop shares a name with the SSE3 kernels).
//
// Every sample meets its taps, slots or cells in the order of the SSE3
// kernels, so the results are the same bits: integer maxima and minima do
// not depend on the order anyway, and the 32f operations are the same
// instructions on more lanes (max/min with the running value first, or the
// compare-and-blend under denormals-are-zero). Rows shorter than a 32-byte
// register run on 16-byte registers, as the SSE3 kernels do; every load lies
// inside the samples the SSE3 kernel reads (the last register of a row ends
// at the row's end).
#include "morphology/extremum_kernels_avx2.h"

#include <immintrin.h>

#include <cfloat>
#include <cstdint>
#include <type_traits>

#include "morphology/extremum_engine.h"
#include "morphology/morph_reg_avx2.h"

namespace kbr::avx2 {
namespace {

// ---------------------------------------------------------------------------
// Element operations: V is __m256i / __m256, or the 16-byte register of the
// rows shorter than 32 bytes (Narrow).
// ---------------------------------------------------------------------------

template <class T>
struct IntLanes;
template <>
struct IntLanes<uint8_t> {
    [[gnu::always_inline]] static __m256i max(__m256i a, __m256i b) { return _mm256_max_epu8(a, b); }
    [[gnu::always_inline]] static __m256i min(__m256i a, __m256i b) { return _mm256_min_epu8(a, b); }
    [[gnu::always_inline]] static __m128i max(__m128i a, __m128i b) { return _mm_max_epu8(a, b); }
    [[gnu::always_inline]] static __m128i min(__m128i a, __m128i b) { return _mm_min_epu8(a, b); }
    [[gnu::always_inline]] static __m256i splat256(uint8_t v) { return _mm256_set1_epi8(char(v)); }
    [[gnu::always_inline]] static __m128i splat128(uint8_t v) { return _mm_set1_epi8(char(v)); }
    static constexpr uint8_t kLow = 0, kHigh = UINT8_MAX;
};
template <>
struct IntLanes<int16_t> {
    [[gnu::always_inline]] static __m256i max(__m256i a, __m256i b) { return _mm256_max_epi16(a, b); }
    [[gnu::always_inline]] static __m256i min(__m256i a, __m256i b) { return _mm256_min_epi16(a, b); }
    [[gnu::always_inline]] static __m128i max(__m128i a, __m128i b) { return _mm_max_epi16(a, b); }
    [[gnu::always_inline]] static __m128i min(__m128i a, __m128i b) { return _mm_min_epi16(a, b); }
    [[gnu::always_inline]] static __m256i splat256(int16_t v) { return _mm256_set1_epi16(v); }
    [[gnu::always_inline]] static __m128i splat128(int16_t v) { return _mm_set1_epi16(v); }
    static constexpr int16_t kLow = INT16_MIN, kHigh = INT16_MAX;
};
// 16u has unsigned 16-bit maxima here: no sign flip as in the SSE2 kernels.
template <>
struct IntLanes<uint16_t> {
    [[gnu::always_inline]] static __m256i max(__m256i a, __m256i b) { return _mm256_max_epu16(a, b); }
    [[gnu::always_inline]] static __m256i min(__m256i a, __m256i b) { return _mm256_min_epu16(a, b); }
    [[gnu::always_inline]] static __m128i max(__m128i a, __m128i b) { return _mm_max_epu16(a, b); }
    [[gnu::always_inline]] static __m128i min(__m128i a, __m128i b) { return _mm_min_epu16(a, b); }
    [[gnu::always_inline]] static __m256i splat256(uint16_t v) { return _mm256_set1_epi16(int16_t(v)); }
    [[gnu::always_inline]] static __m128i splat128(uint16_t v) { return _mm_set1_epi16(int16_t(v)); }
    static constexpr uint16_t kLow = 0, kHigh = UINT16_MAX;
};

template <class U, bool IsMax, int Bytes>
struct ExtInt {
    using T = U;
    using V = typename MorphReg<Bytes>::I;
    static constexpr bool kWide = Bytes == 32;
    static constexpr int64_t kLanes = int64_t(sizeof(V) / sizeof(T));
    static constexpr T kStart = IsMax ? IntLanes<T>::kLow : IntLanes<T>::kHigh;
    using Narrow = ExtInt<U, IsMax, 16>;
    [[gnu::always_inline]] static V load(const T* p) { return MorphReg<Bytes>::loadBits(p); }
    [[gnu::always_inline]] static void store(T* p, V v) { MorphReg<Bytes>::storeBits(p, v); }
    [[gnu::always_inline]] static V start() {
        if constexpr (kWide) return IntLanes<T>::splat256(kStart);
        else return IntLanes<T>::splat128(kStart);
    }
    [[gnu::always_inline]] static V vec(V a, V b) { return IsMax ? IntLanes<T>::max(a, b) : IntLanes<T>::min(a, b); }
    [[gnu::always_inline]] static T one(T a, T b) { return IsMax ? (b > a ? b : a) : (b < a ? b : a); }
};

// vec(running, tap): running > tap ? running : tap (maximum), running < tap
// ? running : tap (minimum). Select: the compare-and-blend, which keeps the
// chosen operand's bits under denormals-are-zero; else maxps / minps, which
// compute the same with the running value first.
template <bool IsMax, bool Select, int Bytes>
struct ExtFloat {
    using T = float;
    using V = typename MorphReg<Bytes>::F;
    static constexpr bool kWide = Bytes == 32;
    static constexpr int64_t kLanes = int64_t(sizeof(V) / sizeof(T));
    static constexpr T kStart = IsMax ? -FLT_MAX : FLT_MAX;
    using Narrow = ExtFloat<IsMax, Select, 16>;
    [[gnu::always_inline]] static V load(const T* p) { return MorphReg<Bytes>::loadFloats(p); }
    [[gnu::always_inline]] static void store(T* p, V v) { MorphReg<Bytes>::storeFloats(p, v); }
    [[gnu::always_inline]] static V start() {
        if constexpr (kWide) return _mm256_set1_ps(kStart);
        else return _mm_set1_ps(kStart);
    }
    [[gnu::always_inline]] static V vec(V running, V tap) { return MorphPick<IsMax, Select>::vec(running, tap); }
    [[gnu::always_inline]] static T one(T running, T tap) { return MorphPick<IsMax, Select>::one(running, tap); }
};

// The AVX2 tier of the loops of extremum_engine.h.
struct Tier {
    template <class T, bool IsMax>
    using Ext = ExtInt<T, IsMax, 32>;
    // Runs f with the 32f operation that is exact under the caller's MXCSR.
    template <bool IsMax, class F>
    [[gnu::always_inline]] static void with32f(F&& f) {
        withMorphPick<IsMax>([&](auto pick) { f(ExtFloat<IsMax, decltype(pick)::kSelect, 32>{}); });
    }
};

using Engine = morph::ExtremumTier<Tier>;

}  // namespace

const ExtremumKernelSet extremumKernels = Engine::kSet;
const MorphKernel (&morphBorderKernelTable)[32] = Engine::kTable;

}  // namespace kbr::avx2
