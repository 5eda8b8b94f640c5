// The up-sampling layer's kernels of one instruction tier, as one set: the
// SSE3 tier's in layer_up_kernels.cpp, the AVX2 tier's in
// layer_up_kernels_avx2.cpp, both from the templates of layer_up_engine.h.
// The layer reads the set of the process's tier at one place,
// layerUpKernels(); both sets give the same bits on every input.
#pragma once

#include <cstdint>
#include <type_traits>

#include "pyramid/layer_up_phases.h"

namespace kbr::upgeneral {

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

// Rows of the copy side by side (element j of rows 4g..4g+3): a group, the
// rows one call of the row pass's kernels at any rate resamples at once.
constexpr int64_t kLanes = 4;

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

}  // namespace kbr::upgeneral

namespace kbr::avx2 {
extern const upgeneral::LayerUpKernels layerUpKernels;
}  // namespace kbr::avx2
