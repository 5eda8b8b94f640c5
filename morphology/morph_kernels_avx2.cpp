// The AVX2 twins of the morphology kernels: the engines of morph_tier.h on
// 32-byte registers, with the family's operations below added to the core
// 32-byte lanes (their 16-byte form is MorphLanes128 under the AVX2 tag).
//
// Every sample meets its taps, slots, cells or words in the order of the
// SSE3 kernels, so the results are the same bits: integer extrema and the
// bit-run words do not depend on the width, and the 32f operations are the
// same instructions on more lanes (max/min with the running value first, or
// the compare-and-blend under denormals-are-zero; in-order sums). Rows
// shorter than a 32-byte register run on 16-byte registers; every load lies
// inside the samples the SSE3 kernel reads (the last register of a row ends
// at the row's end).
#include <immintrin.h>

#include "core/lanes256_avx2.h"
#include "morphology/morph_kernels.h"
#include "morphology/morph_lanes.h"
#include "morphology/morph_tier.h"

namespace kbr::avx2 {
namespace {

struct MorphLanes256 : Lanes256 {
    using Narrow = morph::MorphLanes128<Avx2Tier>;

    // AVX2 has the unsigned 16-bit extrema.
    static constexpr bool kBiased16u = false;
    KBR_LANE I maxU16(I a, I b) { return _mm256_max_epu16(a, b); }
    KBR_LANE I minU16(I a, I b) { return _mm256_min_epu16(a, b); }

    template <bool IsMax, bool Select>
    KBR_LANE F pick(F running, F tap) {
        if constexpr (!Select) return IsMax ? max(running, tap) : min(running, tap);
        else return blendF(IsMax ? cmpgt(running, tap) : cmplt(running, tap), running, tap);
    }
    template <bool IsMax, bool Select>
    KBR_LANE float pickOne(float running, float tap) {
        return Narrow::pickOne<IsMax, Select>(running, tap);
    }

    KBR_LANE I down64(I v, int n) { return _mm256_srl_epi64(v, _mm_cvtsi32_si128(n)); }
    KBR_LANE I up64(I v, int n) { return _mm256_sll_epi64(v, _mm_cvtsi32_si128(n)); }
};

}  // namespace

const MorphKernelSet morphKernelSet = morph::MorphTier<MorphLanes256>::kSet;

}  // namespace kbr::avx2
