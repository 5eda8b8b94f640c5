// The AVX2 tier's lanes (core/lanes128.h describes the vocabulary): eight
// float lanes or 256 integer bits under the names of the 128-bit form, and
// the tier's own 128-bit and one-lane forms, compiled with VEX encoding in
// the AVX2 units under the tag avx2::Avx2Tier.
//
// Unpacks, packs and byte shifts work within each 128-bit half; the *Seq
// packs restore the element order across the register with a permute.
// Included by *_avx2.cpp units only; everything here sits in kbr::avx2.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "core/inline.h"
#include "core/lanes128.h"

namespace kbr::avx2 {

// The AVX2 tier's tag: its Lanes128 and Lane1 are VEX-encoded copies under
// names of their own.
struct Avx2Tier {
    // True selects the avx2::inorder branch in Lanes128<Avx2Tier> and Lane1<Avx2Tier>, so this
    // tier's narrow and one-lane sums and products carry the same VEX encoding as the wide form
    // and get names of their own.
    static constexpr bool kVex = true;
};

// Has no Tier parameter: it lives only in kbr::avx2 and is already distinct by name from every
// SSE3 instantiation. Engines take this form and reach the narrow and one-lane forms through
// Narrow and One.
struct Lanes256 {
    using F = __m256;
    using I = __m256i;
    using Narrow = simd::Lanes128<Avx2Tier>;
    using One = simd::Lane1<Avx2Tier>;
    // A row of 20 floats takes two vector steps (16 elements) and four One steps for the tail.
    static constexpr int N = 8;  // float or int32 lanes
    static constexpr int kBytes = 32;

    // Checks the form's own kBytes boundary, which loadA, storeA and stream need. An address that
    // is only 16-byte aligned fails here.
    KBR_LANE bool aligned(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) & 31) == 0; }

    // The halves of a register and a 128-bit register in both halves.
    KBR_LANE Narrow::F lo(F v) { return _mm256_castps256_ps128(v); }
    // lo is a free cast, while hi needs an extract instruction.
    KBR_LANE Narrow::F hi(F v) { return _mm256_extractf128_ps(v, 1); }
    KBR_LANE Narrow::I lo(I v) { return _mm256_castsi256_si128(v); }
    KBR_LANE Narrow::I hi(I v) { return _mm256_extracti128_si256(v, 1); }
    // Copies v into both halves. This suits per-half operations such as unpacks and byte shifts,
    // which then see the same 128-bit operand in each half.
    KBR_LANE I both(Narrow::I v) { return _mm256_broadcastsi128_si256(v); }
    // One register from its two halves.
    KBR_LANE F join(Narrow::F low, Narrow::F high) {
        // The cast leaves the upper half unspecified. The insert then overwrites it with high, so
        // none of those bits reach the result.
        return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
    }
    KBR_LANE I join(Narrow::I low, Narrow::I high) {
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    }
    KBR_LANE void sfence() { _mm_sfence(); }

    // -- float lanes --------------------------------------------------------
    KBR_LANE F zeroF() { return _mm256_setzero_ps(); }
    KBR_LANE F set1(float v) { return _mm256_set1_ps(v); }
    KBR_LANE F loadU(const float* p) { return _mm256_loadu_ps(p); }
    KBR_LANE F loadA(const float* p) { return _mm256_load_ps(p); }
    // A 16-byte boundary can sit 16 bytes past a 32-byte one, where the aligned 256-bit load would
    // fault. For that reason the A16 forms use unaligned instructions on this width.
    KBR_LANE F loadA16(const float* p) { return _mm256_loadu_ps(p); }
    KBR_LANE void storeU(float* p, F v) { _mm256_storeu_ps(p, v); }
    KBR_LANE void storeA(float* p, F v) { _mm256_store_ps(p, v); }
    KBR_LANE void storeA16(float* p, F v) { _mm256_storeu_ps(p, v); }
    // Needs a 32-byte boundary. The caller ends a run of these stores with sfence.
    KBR_LANE void stream(float* p, F v) { _mm256_stream_ps(p, v); }

    // Unqualified inorder resolves to avx2::inorder from inside kbr::avx2. That keeps the written
    // operand order, so when both lanes are NaN the payload comes from a.
    KBR_LANE F add(F a, F b) { return inorder::add(a, b); }
    KBR_LANE F mul(F a, F b) { return inorder::mul(a, b); }
    // a + the register at p (on a 16-byte boundary), operands in that order.
    KBR_LANE F addA16(F a, const float* p) { return inorder::add(a, loadA16(p)); }
    KBR_LANE F addFree(F a, F b) { return _mm256_add_ps(a, b); }
    KBR_LANE F mulFree(F a, F b) { return _mm256_mul_ps(a, b); }
    KBR_LANE F sub(F a, F b) { return _mm256_sub_ps(a, b); }
    KBR_LANE F div(F a, F b) { return _mm256_div_ps(a, b); }
    // As on every width, the result is the second operand on NaN and on equal zeros. For example,
    // min(NaN, 1) gives 1, and min(1, NaN) gives NaN.
    KBR_LANE F min(F a, F b) { return _mm256_min_ps(a, b); }
    KBR_LANE F max(F a, F b) { return _mm256_max_ps(a, b); }
    KBR_LANE F andF(F a, F b) { return _mm256_and_ps(a, b); }
    KBR_LANE F orF(F a, F b) { return _mm256_or_ps(a, b); }
    KBR_LANE F xorF(F a, F b) { return _mm256_xor_ps(a, b); }
    KBR_LANE F andNotF(F a, F b) { return _mm256_andnot_ps(b, a); }  // a & ~b
    // blendv decides on each lane's top bit only. For comparison masks this gives the same result
    // as the and/or blend of the 128-bit form. Its first operand is the value where the mask is
    // clear.
    KBR_LANE F blendF(F mask, F a, F b) { return _mm256_blendv_ps(b, a, mask); }  // mask ? a : b
    // These predicates are the ones the SSE compares use: quiet for equal and unordered,
    // signalling for lt, le and gt. Results and raised flags therefore agree across tiers.
    KBR_LANE F cmpeq(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
    KBR_LANE F cmplt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OS); }
    KBR_LANE F cmple(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LE_OS); }
    KBR_LANE F cmpgt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OS); }
    KBR_LANE F cmpunord(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_UNORD_Q); }
    KBR_LANE int movemaskF(F v) { return _mm256_movemask_ps(v); }
    // Works within each half, so the result is a0 a2 b0 b2 a4 a6 b4 b6.
    KBR_LANE F pickEven(F a, F b) { return _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)); }
    KBR_LANE F pickOdd(F a, F b) { return _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)); }

    // Uses the rounding mode in MXCSR. A lane out of int32 range gives 0x80000000.
    KBR_LANE I round(F v) { return _mm256_cvtps_epi32(v); }  // current mode
    KBR_LANE I cvtt(F v) { return _mm256_cvttps_epi32(v); }
    KBR_LANE F cvt(I v) { return _mm256_cvtepi32_ps(v); }
    KBR_LANE F castF(I v) { return _mm256_castsi256_ps(v); }
    KBR_LANE I castI(F v) { return _mm256_castps_si256(v); }

    // -- integer lanes ------------------------------------------------------
    KBR_LANE I zeroI() { return _mm256_setzero_si256(); }
    KBR_LANE I set1i8(int8_t v) { return _mm256_set1_epi8(v); }
    KBR_LANE I set1i16(int16_t v) { return _mm256_set1_epi16(v); }
    KBR_LANE I set1i32(int32_t v) { return _mm256_set1_epi32(v); }
    KBR_LANE I loadU(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    KBR_LANE I loadA(const void* p) { return _mm256_load_si256(static_cast<const __m256i*>(p)); }
    // The same reasoning as the float loadA16: only 16 bytes of alignment are promised.
    KBR_LANE I loadA16(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    KBR_LANE void storeU(void* p, I v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
    KBR_LANE void storeA(void* p, I v) { _mm256_store_si256(static_cast<__m256i*>(p), v); }
    KBR_LANE void storeA16(void* p, I v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
    KBR_LANE void stream(void* p, I v) { _mm256_stream_si256(static_cast<__m256i*>(p), v); }
    // On this width the half is 16 bytes rather than 8. The upper 128 bits come out zero.
    KBR_LANE I loadHalf(const void* p) { return _mm256_zextsi128_si256(Narrow::loadU(p)); }
    KBR_LANE void storeHalf(void* p, I v) { Narrow::storeU(p, lo(v)); }
    KBR_LANE I loadLow64(const void* p) { return _mm256_zextsi128_si256(Narrow::loadLow64(p)); }
    // Stores the lowest 8 bytes through the narrow form.
    KBR_LANE void storeLow64(void* p, I v) { Narrow::storeLow64(p, lo(v)); }
    // Loads 4 bytes at any address, and every other byte of the register is zero.
    KBR_LANE I loadLow32(const void* p) { return _mm256_zextsi128_si256(Narrow::loadLow32(p)); }
    KBR_LANE void storeLow32(void* p, I v) { Narrow::storeLow32(p, lo(v)); }

    KBR_LANE I add8(I a, I b) { return _mm256_add_epi8(a, b); }
    KBR_LANE I add16(I a, I b) { return _mm256_add_epi16(a, b); }
    KBR_LANE I add32(I a, I b) { return _mm256_add_epi32(a, b); }
    KBR_LANE I add64(I a, I b) { return _mm256_add_epi64(a, b); }
    KBR_LANE I sub8(I a, I b) { return _mm256_sub_epi8(a, b); }
    KBR_LANE I sub16(I a, I b) { return _mm256_sub_epi16(a, b); }
    KBR_LANE I sub32(I a, I b) { return _mm256_sub_epi32(a, b); }
    KBR_LANE I adds16(I a, I b) { return _mm256_adds_epi16(a, b); }
    KBR_LANE I addsU8(I a, I b) { return _mm256_adds_epu8(a, b); }
    KBR_LANE I addsU16(I a, I b) { return _mm256_adds_epu16(a, b); }
    KBR_LANE I subsU8(I a, I b) { return _mm256_subs_epu8(a, b); }
    KBR_LANE I subsU16(I a, I b) { return _mm256_subs_epu16(a, b); }
    KBR_LANE I mullo16(I a, I b) { return _mm256_mullo_epi16(a, b); }
    KBR_LANE I mulhiS16(I a, I b) { return _mm256_mulhi_epi16(a, b); }
    KBR_LANE I mulhiU16(I a, I b) { return _mm256_mulhi_epu16(a, b); }
    // Multiplies int16 pairs and adds each adjacent pair of products into one int32. For example,
    // lanes (1, 2) times (3, 4) give 11.
    KBR_LANE I madd16(I a, I b) { return _mm256_madd_epi16(a, b); }
    KBR_LANE I andSi(I a, I b) { return _mm256_and_si256(a, b); }
    KBR_LANE I orSi(I a, I b) { return _mm256_or_si256(a, b); }
    KBR_LANE I xorSi(I a, I b) { return _mm256_xor_si256(a, b); }
    KBR_LANE I andNotSi(I a, I b) { return _mm256_andnot_si256(b, a); }  // a & ~b
    // Selects per byte, which is correct for any element size as long as each mask lane is all
    // ones or all zeros.
    KBR_LANE I blend(I mask, I a, I b) { return _mm256_blendv_epi8(b, a, mask); }  // mask ? a : b (per byte)
    KBR_LANE I cmpeq8(I a, I b) { return _mm256_cmpeq_epi8(a, b); }
    KBR_LANE I cmpeq16(I a, I b) { return _mm256_cmpeq_epi16(a, b); }
    KBR_LANE I cmpeq32(I a, I b) { return _mm256_cmpeq_epi32(a, b); }
    KBR_LANE I cmpgt8(I a, I b) { return _mm256_cmpgt_epi8(a, b); }
    KBR_LANE I cmpgt16(I a, I b) { return _mm256_cmpgt_epi16(a, b); }
    KBR_LANE I cmpgt32(I a, I b) { return _mm256_cmpgt_epi32(a, b); }
    KBR_LANE I minU8(I a, I b) { return _mm256_min_epu8(a, b); }
    KBR_LANE I maxU8(I a, I b) { return _mm256_max_epu8(a, b); }
    KBR_LANE I minS16(I a, I b) { return _mm256_min_epi16(a, b); }
    KBR_LANE I maxS16(I a, I b) { return _mm256_max_epi16(a, b); }
    KBR_LANE int movemask8(I v) { return _mm256_movemask_epi8(v); }

    template <int S>
    KBR_LANE I slli16(I a) {
        return _mm256_slli_epi16(a, S);
    }
    template <int S>
    KBR_LANE I slli32(I a) {
        return _mm256_slli_epi32(a, S);
    }
    template <int S>
    KBR_LANE I slli64(I a) {
        return _mm256_slli_epi64(a, S);
    }
    template <int S>
    KBR_LANE I srli16(I a) {
        return _mm256_srli_epi16(a, S);
    }
    template <int S>
    KBR_LANE I srli32(I a) {
        return _mm256_srli_epi32(a, S);
    }
    template <int S>
    KBR_LANE I srli64(I a) {
        return _mm256_srli_epi64(a, S);
    }
    template <int S>
    KBR_LANE I srai16(I a) {
        return _mm256_srai_epi16(a, S);
    }
    template <int S>
    KBR_LANE I srai32(I a) {
        return _mm256_srai_epi32(a, S);
    }
    // Every lane shifts by the count held in the low 64 bits. A count above the element width
    // minus one fills each lane with its sign bit.
    KBR_LANE I sra16(I a, __m128i count) { return _mm256_sra_epi16(a, count); }
    KBR_LANE I sra32(I a, __m128i count) { return _mm256_sra_epi32(a, count); }
    // The int count is first moved into the low bits of a 128-bit register, as on the narrow form.
    KBR_LANE I sra16(I a, int count) { return sra16(a, _mm_cvtsi32_si128(count)); }
    template <int B>
    KBR_LANE I bytesLeft(I a) {
        // Shifts each 128-bit half on its own: no byte crosses from the lower half into the upper
        // one.
        return _mm256_slli_si256(a, B);
    }
    template <int B>
    KBR_LANE I bytesRight(I a) {
        return _mm256_srli_si256(a, B);
    }

    // Works per half: unpacklo8 interleaves bytes 0-7 of each operand in the lower half and bytes
    // 16-23 in the upper half.
    KBR_LANE I unpacklo8(I a, I b) { return _mm256_unpacklo_epi8(a, b); }
    KBR_LANE I unpackhi8(I a, I b) { return _mm256_unpackhi_epi8(a, b); }
    KBR_LANE I unpacklo16(I a, I b) { return _mm256_unpacklo_epi16(a, b); }
    KBR_LANE I unpackhi16(I a, I b) { return _mm256_unpackhi_epi16(a, b); }
    KBR_LANE I unpacklo32(I a, I b) { return _mm256_unpacklo_epi32(a, b); }
    KBR_LANE I unpackhi32(I a, I b) { return _mm256_unpackhi_epi32(a, b); }
    KBR_LANE I unpacklo64(I a, I b) { return _mm256_unpacklo_epi64(a, b); }
    KBR_LANE I unpackhi64(I a, I b) { return _mm256_unpackhi_epi64(a, b); }
    // Works per half, so the int16 results come out in the order a0-3 b0-3 a4-7 b4-7.
    KBR_LANE I packs32(I a, I b) { return _mm256_packs_epi32(a, b); }
    KBR_LANE I packs16(I a, I b) { return _mm256_packs_epi16(a, b); }
    KBR_LANE I packus16(I a, I b) { return _mm256_packus_epi16(a, b); }
    // 0xD8 selects quadwords 0, 2, 1, 3. This moves b0-3 after a4-7, giving a0-7 followed by b0-7.
    KBR_LANE I packs32Seq(I a, I b) { return _mm256_permute4x64_epi64(packs32(a, b), 0xD8); }
    KBR_LANE I packs16Seq(I a, I b) { return _mm256_permute4x64_epi64(packs16(a, b), 0xD8); }
    KBR_LANE I packus16Seq(I a, I b) { return _mm256_permute4x64_epi64(packus16(a, b), 0xD8); }
    // The two halves narrowed side by side into one 128-bit store.
    KBR_LANE void storeU16Half(uint16_t* p, I v) { Narrow::storeU(p, _mm_packus_epi32(lo(v), hi(v))); }
    // It narrows all 16 int16 lanes into 16 uint8 bytes, half the register's width, in element
    // order.
    KBR_LANE void storeU8Half(uint8_t* p, I v) { Narrow::storeU(p, Narrow::packus16(lo(v), hi(v))); }
};

}  // namespace kbr::avx2
