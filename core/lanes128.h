// The lane vocabulary of the kernels: one set of names for the operations a
// vector kernel needs, on every register width and instruction tier, so that
// an engine written once over a lane type compiles for each of them.
//
// The forms
// - Lanes128<Tier>: four float lanes (F = __m128) or 128 integer bits
//   (I = __m128i). The SSE3 tier's widest form (simd::Sse3Lanes) and the
//   AVX2 tier's narrow form (core/lanes256_avx2.h).
// - Lane1<Tier>: one float lane (F = float, I = int32_t) computing the same
//   single-precision operations as the vector forms, for the single outputs
//   before and after the vector blocks, so that an output has the same bits
//   whichever form computes it.
// - avx2::Lanes256 (core/lanes256_avx2.h): eight float lanes or 256 bits.
// Every form names its siblings of the same tier: L::Narrow (the 128-bit
// form; the form itself for Lanes128) and L::One (the one-lane form). An
// engine takes the tier's widest form and reaches the others from it:
//
//   template <class L>
//   void scaleRow(const float* s, float* d, int64_t n, float k) {
//       using One = typename L::One;
//       const auto kv = L::set1(k);
//       int64_t i = 0;
//       for (; i + L::N <= n; i += L::N) L::storeU(d + i, L::mul(kv, L::loadU(s + i)));
//       for (; i < n; ++i) One::storeU(d + i, One::mul(k, One::loadU(s + i)));
//   }
//
// The SSE3 unit instantiates scaleRow<simd::Sse3Lanes>, the AVX2 unit
// scaleRow<avx2::Lanes256>; neither shares a compiled function with the
// other (see Tier below).
//
// The tier tag
// Tier is an empty type of the instantiating tier: simd::Sse3Tier here,
// avx2::Avx2Tier in core/lanes256_avx2.h. The same template compiled in an
// AVX2 unit gives VEX-encoded code; the tag puts that copy under a name of
// its own (with kbr::avx2 in it), so the linker never lets one tier's copy
// stand in for the other's (core/simd_tier.h). Every operation is always
// inlined for the same reason. Tier::kVex selects the encoding of the few
// operations written as instructions (the in-order sums and products).
//
// Semantics, equal on every width
// - Loads and stores are overloaded on the pointer: a float pointer moves F,
//   any other pointer moves I. loadU/storeU take any address, loadA/storeA
//   an address on the form's own boundary (kBytes); loadA16/storeA16 an
//   address known to be on a 16-byte boundary (aligned instructions on 128
//   bits, unaligned ones on wider forms). stream is the non-temporal store
//   (kBytes boundary; the caller fences, core/platform.h).
//   loadHalf/storeHalf move the lower half of a register, loadLow32/
//   storeLow32 and loadLow64/storeLow64 the lowest 4 or 8 bytes (the rest
//   of a loaded register is zero). lo gives the lower 128 bits as the
//   Narrow form (on Lanes256 hi the upper ones, both a 128-bit register in
//   both halves).
// - blend, blendF: mask ? a : b, for masks whose lanes are all ones or all
//   zeros (comparison results).
// - add and mul keep their operands in the written order: where both are
//   NaN, x86 returns the first, and a compiler free to commute would let the
//   payload vary with the build and the path (core/ordered_float.h).
//   addFree and mulFree leave the order to the compiler, for sums that no
//   NaN reaches (integer samples, finite taps): the same values, and the
//   compiler may fold a load into the instruction. addA16(a, p) is add(a,
//   loadA16(p)) with the load taken as the instruction's memory operand.
// - min(a, b) and max(a, b) are the instructions: a < b ? a : b and
//   a > b ? a : b, the second operand on NaN and on equal zeros.
// - round converts in the caller's current rounding mode, cvtt truncates,
//   cvt converts int32 to float; castF and castI reinterpret bits.
// - Integer operations carry the element size in their name (add16, srai32,
//   cmpgt8); packs32 saturates int32 to int16, packs16 int16 to int8,
//   packus16 int16 to uint8, packus32 int32 to uint16 (on 128 bits, for
//   values above INT32_MIN + 32767). storeU16Half stores the int32 lanes
//   as uint16 (through packus32 on 128 bits) and storeU8Half the int16
//   lanes as uint8, each saturated, into half the register's bytes.
// - sra16 and sra32 shift right arithmetically by a count known only at run
//   time: an int, or the count in the low 64 bits of a 128-bit register on
//   every width, as the instructions take it (made once, before a loop).
// - pickEven(a, b) gives a0 a2 b0 b2, pickOdd(a, b) a1 a3 b1 b3.
// - Unpacks, packs and byte shifts work within each 128-bit half, as the
//   instructions do: on Lanes256 an unpack followed by the matching pack
//   keeps the element order, anything else permutes. The *Seq packs give
//   the element order across the whole register on every width.
//
// Adding operations
// A family's own operations (its widening loads, packs with a special
// saturation, folds, its choice of store) stay beside the family, in a lane
// type derived from the core one of each tier:
//
//   template <class Tier> struct MyLanes : simd::Lanes128<Tier> { ... };  // 128-bit, both tiers
//   struct MyWide : avx2::Lanes256 { ... };                               // in the family's *_avx2.cpp
//
// written with these operations where they reach, with intrinsics where
// they do not, and always inlined (KBR_LANE).
//
// A third tier
// One core file with its widest form (as core/lanes256_avx2.h; its narrower
// forms instantiate Lanes128 and Lane1 with the new tier's tag), and one
// file per family that instantiates the family's engines with it and adds
// the family's own operations; the family's dispatch picks the new kernel
// set at its one place.
#pragma once

#include <emmintrin.h>
#include <pmmintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/inline.h"
#include "core/ordered_float.h"
#include "core/ordered_float_avx2.h"

namespace kbr::simd {

[[gnu::always_inline]] inline bool at16(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) & 15) == 0; }

// The SSE3 tier's tag.
struct Sse3Tier {
    static constexpr bool kVex = false;
};

template <class Tier>
struct Lane1;

template <class Tier>
struct Lanes128 {
    using F = __m128;
    using I = __m128i;
    using Narrow = Lanes128;
    using One = Lane1<Tier>;
    static constexpr int N = 4;  // float or int32 lanes
    static constexpr int kBytes = 16;

    KBR_LANE bool aligned(const void* p) { return at16(p); }
    // The lower 128 bits as the Narrow form (the register itself here).
    KBR_LANE F lo(F v) { return v; }
    KBR_LANE I lo(I v) { return v; }
    // The fence that ends a sequence of non-temporal stores.
    KBR_LANE void sfence() { _mm_sfence(); }

    // -- float lanes --------------------------------------------------------
    KBR_LANE F zeroF() { return _mm_setzero_ps(); }
    KBR_LANE F set1(float v) { return _mm_set1_ps(v); }
    KBR_LANE F loadU(const float* p) { return _mm_loadu_ps(p); }
    KBR_LANE F loadA(const float* p) { return _mm_load_ps(p); }
    KBR_LANE F loadA16(const float* p) { return _mm_load_ps(p); }
    KBR_LANE void storeU(float* p, F v) { _mm_storeu_ps(p, v); }
    KBR_LANE void storeA(float* p, F v) { _mm_store_ps(p, v); }
    KBR_LANE void storeA16(float* p, F v) { _mm_store_ps(p, v); }
    KBR_LANE void stream(float* p, F v) { _mm_stream_ps(p, v); }

    KBR_LANE F add(F a, F b) {
        if constexpr (Tier::kVex) return avx2::inorder::add(a, b);
        else return inorder::add(a, b);
    }
    KBR_LANE F mul(F a, F b) {
        if constexpr (Tier::kVex) return avx2::inorder::mul(a, b);
        else return inorder::mul(a, b);
    }
    // a + the register at p (on a 16-byte boundary), operands in that order:
    // the written-order add with its second operand read from memory, where
    // add, on registers only, would spend a move on the load.
    KBR_LANE F addA16(F a, const float* p) {
        if constexpr (Tier::kVex) {
            return avx2::inorder::add(a, loadA16(p));
        } else {
            __asm__("addps %1, %0" : "+x"(a) : "m"(*reinterpret_cast<const __m128*>(p)));
            return a;
        }
    }
    KBR_LANE F addFree(F a, F b) { return _mm_add_ps(a, b); }
    KBR_LANE F mulFree(F a, F b) { return _mm_mul_ps(a, b); }
    KBR_LANE F sub(F a, F b) { return _mm_sub_ps(a, b); }
    KBR_LANE F div(F a, F b) { return _mm_div_ps(a, b); }
    KBR_LANE F min(F a, F b) { return _mm_min_ps(a, b); }
    KBR_LANE F max(F a, F b) { return _mm_max_ps(a, b); }
    KBR_LANE F andF(F a, F b) { return _mm_and_ps(a, b); }
    KBR_LANE F orF(F a, F b) { return _mm_or_ps(a, b); }
    KBR_LANE F xorF(F a, F b) { return _mm_xor_ps(a, b); }
    KBR_LANE F andNotF(F a, F b) { return _mm_andnot_ps(b, a); }  // a & ~b
    KBR_LANE F blendF(F mask, F a, F b) { return orF(andF(mask, a), andNotF(b, mask)); }  // mask ? a : b
    KBR_LANE F cmpeq(F a, F b) { return _mm_cmpeq_ps(a, b); }
    KBR_LANE F cmplt(F a, F b) { return _mm_cmplt_ps(a, b); }
    KBR_LANE F cmple(F a, F b) { return _mm_cmple_ps(a, b); }
    KBR_LANE F cmpgt(F a, F b) { return _mm_cmpgt_ps(a, b); }
    KBR_LANE F cmpunord(F a, F b) { return _mm_cmpunord_ps(a, b); }
    KBR_LANE int movemaskF(F v) { return _mm_movemask_ps(v); }
    KBR_LANE F pickEven(F a, F b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)); }
    KBR_LANE F pickOdd(F a, F b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)); }

    KBR_LANE I round(F v) { return _mm_cvtps_epi32(v); }  // current mode
    KBR_LANE I cvtt(F v) { return _mm_cvttps_epi32(v); }
    KBR_LANE F cvt(I v) { return _mm_cvtepi32_ps(v); }
    KBR_LANE F castF(I v) { return _mm_castsi128_ps(v); }
    KBR_LANE I castI(F v) { return _mm_castps_si128(v); }

    // -- integer lanes ------------------------------------------------------
    KBR_LANE I zeroI() { return _mm_setzero_si128(); }
    KBR_LANE I set1i8(int8_t v) { return _mm_set1_epi8(v); }
    KBR_LANE I set1i16(int16_t v) { return _mm_set1_epi16(v); }
    KBR_LANE I set1i32(int32_t v) { return _mm_set1_epi32(v); }
    KBR_LANE I loadU(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    KBR_LANE I loadA(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }
    KBR_LANE I loadA16(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }
    KBR_LANE void storeU(void* p, I v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
    KBR_LANE void storeA(void* p, I v) { _mm_store_si128(static_cast<__m128i*>(p), v); }
    KBR_LANE void storeA16(void* p, I v) { _mm_store_si128(static_cast<__m128i*>(p), v); }
    KBR_LANE void stream(void* p, I v) { _mm_stream_si128(static_cast<__m128i*>(p), v); }
    KBR_LANE I loadHalf(const void* p) { return loadLow64(p); }
    KBR_LANE void storeHalf(void* p, I v) { storeLow64(p, v); }
    KBR_LANE I loadLow64(const void* p) { return _mm_loadl_epi64(static_cast<const __m128i*>(p)); }
    KBR_LANE void storeLow64(void* p, I v) { _mm_storel_epi64(static_cast<__m128i*>(p), v); }
    KBR_LANE I loadLow32(const void* p) {
        int32_t v;
        std::memcpy(&v, p, 4);
        return _mm_cvtsi32_si128(v);
    }
    KBR_LANE void storeLow32(void* p, I v) {
        const int32_t four = _mm_cvtsi128_si32(v);
        std::memcpy(p, &four, 4);
    }

    KBR_LANE I add8(I a, I b) { return _mm_add_epi8(a, b); }
    KBR_LANE I add16(I a, I b) { return _mm_add_epi16(a, b); }
    KBR_LANE I add32(I a, I b) { return _mm_add_epi32(a, b); }
    KBR_LANE I add64(I a, I b) { return _mm_add_epi64(a, b); }
    KBR_LANE I sub8(I a, I b) { return _mm_sub_epi8(a, b); }
    KBR_LANE I sub16(I a, I b) { return _mm_sub_epi16(a, b); }
    KBR_LANE I sub32(I a, I b) { return _mm_sub_epi32(a, b); }
    KBR_LANE I adds16(I a, I b) { return _mm_adds_epi16(a, b); }
    KBR_LANE I addsU8(I a, I b) { return _mm_adds_epu8(a, b); }
    KBR_LANE I addsU16(I a, I b) { return _mm_adds_epu16(a, b); }
    KBR_LANE I subsU8(I a, I b) { return _mm_subs_epu8(a, b); }
    KBR_LANE I subsU16(I a, I b) { return _mm_subs_epu16(a, b); }
    KBR_LANE I mullo16(I a, I b) { return _mm_mullo_epi16(a, b); }
    KBR_LANE I mulhiS16(I a, I b) { return _mm_mulhi_epi16(a, b); }
    KBR_LANE I mulhiU16(I a, I b) { return _mm_mulhi_epu16(a, b); }
    KBR_LANE I madd16(I a, I b) { return _mm_madd_epi16(a, b); }
    KBR_LANE I andSi(I a, I b) { return _mm_and_si128(a, b); }
    KBR_LANE I orSi(I a, I b) { return _mm_or_si128(a, b); }
    KBR_LANE I xorSi(I a, I b) { return _mm_xor_si128(a, b); }
    KBR_LANE I andNotSi(I a, I b) { return _mm_andnot_si128(b, a); }  // a & ~b
    KBR_LANE I blend(I mask, I a, I b) { return orSi(andSi(mask, a), andNotSi(b, mask)); }  // mask ? a : b
    KBR_LANE I cmpeq8(I a, I b) { return _mm_cmpeq_epi8(a, b); }
    KBR_LANE I cmpeq16(I a, I b) { return _mm_cmpeq_epi16(a, b); }
    KBR_LANE I cmpeq32(I a, I b) { return _mm_cmpeq_epi32(a, b); }
    KBR_LANE I cmpgt8(I a, I b) { return _mm_cmpgt_epi8(a, b); }
    KBR_LANE I cmpgt16(I a, I b) { return _mm_cmpgt_epi16(a, b); }
    KBR_LANE I cmpgt32(I a, I b) { return _mm_cmpgt_epi32(a, b); }
    KBR_LANE I minU8(I a, I b) { return _mm_min_epu8(a, b); }
    KBR_LANE I maxU8(I a, I b) { return _mm_max_epu8(a, b); }
    KBR_LANE I minS16(I a, I b) { return _mm_min_epi16(a, b); }
    KBR_LANE I maxS16(I a, I b) { return _mm_max_epi16(a, b); }
    KBR_LANE int movemask8(I v) { return _mm_movemask_epi8(v); }

    template <int S>
    KBR_LANE I slli16(I a) {
        return _mm_slli_epi16(a, S);
    }
    template <int S>
    KBR_LANE I slli32(I a) {
        return _mm_slli_epi32(a, S);
    }
    template <int S>
    KBR_LANE I slli64(I a) {
        return _mm_slli_epi64(a, S);
    }
    template <int S>
    KBR_LANE I srli16(I a) {
        return _mm_srli_epi16(a, S);
    }
    template <int S>
    KBR_LANE I srli32(I a) {
        return _mm_srli_epi32(a, S);
    }
    template <int S>
    KBR_LANE I srli64(I a) {
        return _mm_srli_epi64(a, S);
    }
    template <int S>
    KBR_LANE I srai16(I a) {
        return _mm_srai_epi16(a, S);
    }
    template <int S>
    KBR_LANE I srai32(I a) {
        return _mm_srai_epi32(a, S);
    }
    KBR_LANE I sra16(I a, __m128i count) { return _mm_sra_epi16(a, count); }
    KBR_LANE I sra32(I a, __m128i count) { return _mm_sra_epi32(a, count); }
    KBR_LANE I sra16(I a, int count) { return sra16(a, _mm_cvtsi32_si128(count)); }
    // Whole-register byte shifts (within each 128-bit half on wider forms).
    template <int B>
    KBR_LANE I bytesLeft(I a) {
        return _mm_slli_si128(a, B);
    }
    template <int B>
    KBR_LANE I bytesRight(I a) {
        return _mm_srli_si128(a, B);
    }

    KBR_LANE I unpacklo8(I a, I b) { return _mm_unpacklo_epi8(a, b); }
    KBR_LANE I unpackhi8(I a, I b) { return _mm_unpackhi_epi8(a, b); }
    KBR_LANE I unpacklo16(I a, I b) { return _mm_unpacklo_epi16(a, b); }
    KBR_LANE I unpackhi16(I a, I b) { return _mm_unpackhi_epi16(a, b); }
    KBR_LANE I unpacklo32(I a, I b) { return _mm_unpacklo_epi32(a, b); }
    KBR_LANE I unpackhi32(I a, I b) { return _mm_unpackhi_epi32(a, b); }
    KBR_LANE I unpacklo64(I a, I b) { return _mm_unpacklo_epi64(a, b); }
    KBR_LANE I unpackhi64(I a, I b) { return _mm_unpackhi_epi64(a, b); }
    KBR_LANE I packs32(I a, I b) { return _mm_packs_epi32(a, b); }
    KBR_LANE I packs16(I a, I b) { return _mm_packs_epi16(a, b); }
    KBR_LANE I packus16(I a, I b) { return _mm_packus_epi16(a, b); }
    // Through the signed pack (no unsigned one below SSE4.1): moved down by
    // 2^15 into the int16 range, saturated there, moved back.
    KBR_LANE I packus32(I a, I b) {
        const I bias = set1i32(0x8000);
        return xorSi(packs32(sub32(a, bias), sub32(b, bias)), set1i16(int16_t(0x8000)));
    }
    KBR_LANE I packs32Seq(I a, I b) { return packs32(a, b); }
    KBR_LANE I packs16Seq(I a, I b) { return packs16(a, b); }
    KBR_LANE I packus16Seq(I a, I b) { return packus16(a, b); }
    KBR_LANE void storeU16Half(uint16_t* p, I v) { storeLow64(p, packus32(v, v)); }
    KBR_LANE void storeU8Half(uint8_t* p, I v) { storeLow64(p, packus16(v, v)); }
};

// One float lane: the single-precision operations of the vector forms on a
// float, each rounded once, so that a single output and a vector lane give
// the same bits.
template <class Tier>
struct Lane1 {
    using F = float;
    using I = int32_t;
    using Narrow = Lanes128<Tier>;
    using One = Lane1;
    static constexpr int N = 1;

    KBR_LANE F zeroF() { return 0.0f; }
    KBR_LANE F set1(float v) { return v; }
    KBR_LANE F loadU(const float* p) {
        F v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    KBR_LANE void storeU(float* p, F v) { std::memcpy(p, &v, sizeof v); }

    KBR_LANE F add(F a, F b) {
        if constexpr (Tier::kVex) return avx2::inorder::add(a, b);
        else return inorder::add(a, b);
    }
    KBR_LANE F mul(F a, F b) {
        if constexpr (Tier::kVex) return avx2::inorder::mul(a, b);
        else return inorder::mul(a, b);
    }
    KBR_LANE F addFree(F a, F b) { return a + b; }
    KBR_LANE F mulFree(F a, F b) { return a * b; }
    KBR_LANE F sub(F a, F b) { return a - b; }
    KBR_LANE F div(F a, F b) { return a / b; }
    KBR_LANE F min(F a, F b) { return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(a), _mm_set_ss(b))); }
    KBR_LANE F max(F a, F b) { return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(a), _mm_set_ss(b))); }

    KBR_LANE I round(F v) { return _mm_cvtss_si32(_mm_set_ss(v)); }  // current mode
    KBR_LANE I cvtt(F v) { return _mm_cvttss_si32(_mm_set_ss(v)); }
    KBR_LANE F cvt(I v) { return float(v); }
};

// The SSE3 tier's lanes: its widest form, which names the others.
using Sse3Lanes = Lanes128<Sse3Tier>;

}  // namespace kbr::simd
