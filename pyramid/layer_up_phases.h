// The interpolating method at integer rates (layer_up_phases.cpp): the
// phases of both passes, and the plans that run both 8u passes in 16-bit
// words or fold the tables into the 16u taps. The method chooses its path by
// them and hands them to the kernels (layer_up_tier.h); they rest on the
// layer's own pieces (layer_up.h) alone, so that both can include them.
#pragma once

#include <cstdint>

#include "core/inline.h"
#include "pyramid/layer_up.h"

namespace kbr::upgeneral {

// ---------------------------------------------------------------------------
// Phases
// ---------------------------------------------------------------------------

// At an integer rate r every sample lands on the grid (while s * r and
// 100 + s * r stay exact in single precision): position m r + phi takes the
// samples m + o for the offsets o of its phase phi, in increasing order, with
// taps that depend on phi alone, and the table repeats with period r. Each
// phase is then a convolution along a row of the copy, vectorised over
// consecutive elements of that phase; the phases are interleaved into R.
constexpr int32_t kPhaseTaps = 16;
// Elements of slack behind each phase line, for the wide moves of the
// interleave.
constexpr int64_t kLinePad = 8;

struct Phase {
    int32_t count;
    int64_t offset[kPhaseTaps];  // element offset of sample m + o from element m of the copy's row
    float weight[kPhaseTaps];
    float t;
    int64_t elements;  // elements of R of this phase: positions m r + phi below dstWidth, times C
};
struct Phases {
    int32_t rate;
    int32_t e;  // the half kernel: phase phi takes o from -floor((e - phi) / r) to floor((e + phi) / r)
    Phase phase[10];
};

// The phases of a pass over `positions` positions (channels elements each),
// where its rate is an integer that they serve exactly and the table repeats
// with it; false otherwise. The column pass takes them too (one channel: the
// offsets are then rows of the copy).
bool phasesOf(const UpPass& pass, const float* table, int64_t positions, int64_t channels, Phases& out);

// The most samples a position of these phases sums.
int32_t mostSamples(const Phases& phases);

// ---------------------------------------------------------------------------
// 8u sums in 16-bit words
// ---------------------------------------------------------------------------

// Where every tap of both passes is a multiple of a power of two, the table
// a power of two and the sums small, the 8u arithmetic is exact in 16 bits.
// Row phase phi: acc = sum of samples times taps k = k' 2^z, R = (float(acc)
// T + 128, truncated) >> 8 with T = 2^tau; the sum of the samples times k'
// (the row's words) fits 15 bits, so float(acc) and float(acc) T are exact,
// T acc + 128 is exact as long as z + tau <= 15, and with z + tau = 8 + s
// (s >= 0) the truncation and shift give R = words << s. Column phase: acc =
// sum of R times taps c = c' 2^z', pixel = (float(acc) T' + 2^21) >> 22 with
// T' = 2^tau'; with u = s + z' + tau' in 0..21 and S = sum of the row words
// times c' within 16 bits, this is exactly (S + 2^(21 - u)) >> (22 - u).
//
// Both passes then run on the words: the row pass keeps them instead of R.
struct WordPlan8u {
    int16_t rowTaps[2][kPhaseTaps];  // k' of the two phases of rate 2
};
// One destination row of the column pass in words.
struct WordColumn {
    int16_t taps[kPhaseTaps];  // c'
    int16_t round;             // 2^(21 - u)
    int32_t shift;             // 22 - u
};

// The plan of both 8u passes in words where the conditions above hold for
// these phases (rows at rate 2, fused), with one WordColumn per column
// phase; false otherwise.
bool wordPlanOf(const Phases& rows, const Phases& columns, WordPlan8u& plan, WordColumn* columnPlans);

// 16u at rate 2 with taps and table of powers of two: every product and sum
// of both passes is exact in single precision, so the tables' factors can
// go into the taps (a power of two moves no bit) and the sums need no
// scaling. The phases with the taps times T and T = 1 where the bounds of
// foldedPhasesOf (layer_up_phases.cpp) show every value exact; false
// otherwise.
bool foldedPhasesOf(const Phases& rows, const Phases& columns, Phases& rowsOut, Phases& columnsOut);

// The fused row kernels of rate 2 take the kernels of 3 to 9 taps (e = 1 to
// 4): the even phase then sums the samples m + o for o from -floor(e / 2)
// to floor(e / 2), the odd one those from -floor((e - 1) / 2) to
// floor((e + 1) / 2).
constexpr int32_t kFusedHalfKernels = 4;
KBR_INLINE bool fusedRate2(const Phases& ph) { return ph.rate == 2 && ph.e >= 1 && ph.e <= kFusedHalfKernels; }

}  // namespace kbr::upgeneral
