// The instruction tier of the hot kernels, chosen once per process.
//
// Every kernel has an SSE3 form. Some also have an AVX2 twin, which computes
// the same bits with twice the lanes; a family's kernel table holds both and
// picks the twin where useAvx2() says so. The decision is made when the
// library is loaded (the processor reports AVX2 and the operating system
// saves the YMM state) and never changes afterwards: callers see one tier
// for the life of the process, and identical results on either.
//
// Twins live in their own translation units, named *_avx2.cpp: only those are
// compiled with -mavx2 (never with FMA, which would change bits). Everything
// in such a unit sits in namespace kbr::avx2, and it calls no out-of-line
// inline function of a shared header: an inline function compiled there
// would carry AVX2 code under a name the SSE3 units share, and the linker
// may keep that copy for everyone. scripts/check-avx2-isolation.sh fails the
// build's tests when any function outside kbr::avx2 holds a VEX instruction.
#pragma once

namespace kbr {

enum class SimdTier : int { Sse3 = 0, Avx2 = 1 };

namespace detail {
// Written once while the library loads; tests and benchmarks may set it
// between calls to run both tiers (tests/support/simd_tier.h). Not exported.
extern SimdTier simdTier;
}  // namespace detail

inline bool useAvx2() { return detail::simdTier == SimdTier::Avx2; }

// What the processor and the operating system allow.
SimdTier bestSimdTier();

}  // namespace kbr
