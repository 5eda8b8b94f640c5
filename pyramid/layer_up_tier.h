// The up-sampling layer's kernels of one instruction tier, as one set: the
// SSE3 tier's in layer_up_kernels.cpp, the AVX2 tier's in
// layer_up_kernels_avx2.cpp, both from the templates of layer_up_engine.h.
// The layer reads the set of the process's tier at one place,
// layerUpKernels(); both sets give the same bits on every input.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/inline.h"
#include "pyramid/layer_up_general.h"

namespace kbr::upgeneral {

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

// ---------------------------------------------------------------------------
// The set
// ---------------------------------------------------------------------------

// One row of the copy (not interleaved) into one row of R at an integer rate.
struct PhaseRowCall {
    const void* row;          // the copy's row, its mirrored border included
    int64_t rowElements;      // its elements
    const Phases* phases;
    const WordPlan8u* words;  // 8u: the row in 16-bit words (rate 2 fused only), or null
    bool folded;              // 16u: the phases' taps carry T (foldedPhasesOf)
    void* out;                // the row of R: int16 for 8u, float otherwise
    int64_t pixels;           // destination width
    // Scratch: one line per phase (lineStride elements each), a 16u row as floats.
    void* lines;
    int64_t lineStride;
    float* converted;
};

// One group of four rows of the interleaved copy (rows 4g..4g+3), or two,
// into their rows of R over the planned positions first..first+count-1.
struct GroupRowsCall {
    const void* groups[2];  // the second null: one group
    void* rows[2][kLanes];  // each group's rows of R (null past the copy's last row)
    bool whole;             // every row there
    const uint8_t* plan;
    int64_t first, count;
    const float* table;
};

// The rows of R one destination row sums, with their weights, in sample
// order: up to kHeldRows on the vector paths, kPhaseTaps in words.
constexpr int32_t kHeldRows = 12;
template <class R>
struct ColumnRows {
    const R* rows[kPhaseTaps > kHeldRows ? kPhaseTaps : kHeldRows];
    float weights[kPhaseTaps > kHeldRows ? kPhaseTaps : kHeldRows];
    int32_t count;
};

// The samples of one 8u destination row for the 32-bit vector path: pairs of
// rows on the grid (one multiply-add each, a lone one paired with a zero
// tap; the taps as two int16 in an int32) and interpolated rows, the scale
// t / 2^22.
struct Column8u {
    const int16_t* pairRows[4][2];
    int32_t pairTaps[4];
    const int16_t* lerpRows[4];
    float lerpWeights[4];
    float t;
    int pairs, lerps;
};

// The binomial doubling (layer_up_binomial.cpp): the horizontal pass of one
// source row (extended by one sample each side) into h, and the vertical
// pass of three rows of h into an even and an odd destination row (odd null
// past the destination's last row).
struct BinomialKernels {
    void (*row8u)(const uint8_t* xe, int64_t w, int16_t* h);
    void (*columns8u)(const int16_t* a, const int16_t* b, const int16_t* c, uint8_t* even, uint8_t* odd, int64_t n);
    void (*row32f)(const float* xe, int64_t w, float* h);
    void (*columns32f)(const float* a, const float* b, const float* c, float* even, float* odd, int64_t n);
};

struct LayerUpKernels {
    // By form: 8u C1, 8u C3, 16u C1, 16u C3, 32f C1, 32f C3.
    void (*phaseRow[6])(const PhaseRowCall&);
    // Groups of rows at any rate, by form, and how many groups a call takes
    // at once where there are that many.
    void (*groupRows[6])(const GroupRowsCall&);
    int64_t groupsAtOnce;
    // One destination row of n elements; `vector` where the sums may use the
    // vector blocks (16u: results shown within +-2^30); `scaled` where the
    // sums are multiplied by t (not when the weights carry it).
    void (*column16u)(const ColumnRows<float>&, float t, uint16_t* d, int64_t n, bool vector, bool scaled);
    void (*column32f)(const ColumnRows<float>&, float t, float* d, int64_t n, bool vector, bool scaled);
    // The vector blocks of an 8u row; returns where they stop.
    int64_t (*column8u)(const Column8u&, uint8_t* d, int64_t n);
    void (*columnWords)(const ColumnRows<int16_t>&, const WordColumn&, uint8_t* d, int64_t n);
    BinomialKernels binomial;
};

template <class F>
constexpr int formIndex() {
    return (F::integer ? 0 : std::is_same_v<typename F::Pixel, uint16_t> ? 2 : 4) + (F::channels == 3 ? 1 : 0);
}

// The set of the process's tier.
const LayerUpKernels& layerUpKernels();

// One 8u destination row of n elements from the rows of words of its
// `count` samples (layer_up_columns.cpp).
void columnRowWords(const RowRing<int16_t>& rows, const UpPlanEntry* entries, int32_t count, const WordColumn& plan,
                    uint8_t* d, int64_t n);

}  // namespace kbr::upgeneral

namespace kbr::avx2 {
extern const upgeneral::LayerUpKernels layerUpKernels;
}  // namespace kbr::avx2
