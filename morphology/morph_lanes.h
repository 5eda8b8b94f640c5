// Morphology's own lane operations, on top of the core vocabulary
// (core/lanes128.h): MorphLanes128<Tier> is the 16-byte form of both tiers;
// the AVX2 tier's 32-byte form derives from avx2::Lanes256 in the AVX2 unit
// (morph_kernels_avx2.cpp) with the same names. Every form names its
// narrower sibling as Narrow (itself for the 16-byte form).
//
// The family's operations
// - kBiased16u: whether 16u extrema run on signed lanes with the top bit
//   flipped (SSE2 has no unsigned 16-bit maximum; x ^ 0x8000 keeps the
//   order), else maxU16 / minU16 exist.
// - pick<IsMax, Select>(running, tap): running > tap ? running : tap
//   (maximum), running < tap ? running : tap (minimum). Select: the
//   compare-and-blend, which keeps the chosen operand's bits under
//   denormals-are-zero; else maxps / minps, which compute the same with the
//   running value first. pickOne is the same on one float.
// - down64 / up64: the 64-bit lanes shifted by a bit count held in a
//   register (the shifted bit runs of the binary evaluation).
#pragma once

#include <emmintrin.h>
#include <immintrin.h>

#include <cstdint>

#include "core/inline.h"
#include "core/lanes128.h"
#include "core/platform.h"

namespace kbr::morph {

template <class Tier>
struct MorphLanes128 : simd::Lanes128<Tier> {
    using Base = simd::Lanes128<Tier>;
    using typename Base::F;
    using typename Base::I;
    using Narrow = MorphLanes128;

    static constexpr bool kBiased16u = !Tier::kVex;
    // Only the VEX tier reaches these (kBiased16u is false there).
    KBR_LANE I maxU16(I a, I b) { return _mm_max_epu16(a, b); }
    KBR_LANE I minU16(I a, I b) { return _mm_min_epu16(a, b); }

    template <bool IsMax, bool Select>
    KBR_LANE F pick(F running, F tap) {
        if constexpr (!Select) {
            return IsMax ? Base::max(running, tap) : Base::min(running, tap);
        } else {
            const F m = IsMax ? Base::cmpgt(running, tap) : Base::cmplt(running, tap);
            if constexpr (Tier::kVex) return _mm_blendv_ps(tap, running, m);
            else return Base::blendF(m, running, tap);
        }
    }
    template <bool IsMax, bool Select>
    KBR_LANE float pickOne(float running, float tap) {
        const F r = _mm_set_ss(running), t = _mm_set_ss(tap);
        if constexpr (Select) return _mm_cvtss_f32(pick<IsMax, true>(r, t));
        else return _mm_cvtss_f32(IsMax ? _mm_max_ss(r, t) : _mm_min_ss(r, t));
    }

    KBR_LANE I down64(I v, int n) { return _mm_srl_epi64(v, _mm_cvtsi32_si128(n)); }
    KBR_LANE I up64(I v, int n) { return _mm_sll_epi64(v, _mm_cvtsi32_si128(n)); }
};

// The selection of a 32f call: the compare-and-blend where the caller's
// MXCSR reads denormals as zero, else the cheaper packed extremum.
template <bool S>
struct PickMode {
    static constexpr bool kSelect = S;
};
template <class Fn>
KBR_INLINE void withPickMode(Fn&& f) {
    if (_mm_getcsr() & kMxcsrDenormalsAreZero) f(PickMode<true>{});
    else f(PickMode<false>{});
}

}  // namespace kbr::morph
