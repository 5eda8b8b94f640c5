// The interpolating up-sampling method's own pieces, shared by its files:
// - layer_up_general.cpp: the method (layout of the work area, the choice of
//   path, the order in which rows of R are made and destination rows
//   written) and the six entries of layer_up.h;
// - layer_up_copy.cpp: the mirrored copy of the source, four rows
//   interleaved;
// - layer_up_rows.cpp: the row pass, the copy's rows into rows of R;
// - layer_up_phases.cpp: the phases of both passes at integer rates and
//   the plan of 8u sums in 16-bit words (layer_up_phases.h);
// - layer_up_columns.cpp: the column pass's choice of kernel per
//   destination row;
// - layer_up_engine.h: the kernels of both instruction tiers, as the set
//   of layer_up_tier.h (layer_up_kernels.cpp, layer_up_kernels_avx2.cpp),
//   gathered from one header per pass (layer_up_*_engine.h).
// Each file instantiates its templates for the six forms below.
//
// Work area, each piece on a 16-byte boundary: the taps as floats (integer
// layers), the mirrored copy of the source, the row values R, the table T
// and, in the rest, the plans (per position, the samples reaching it and
// their weights).
//
// Rows of R are made as the column pass comes to need them, into a ring of
// the few rows one destination row reads, so R stays in the cache:
// - at integer rates every sample lands on the grid and each phase of the
//   positions is a plain convolution along a row of the copy: at rate 2
//   both phases at once, interleaved in registers
//   (layer_up_rate2_engine.h), at other rates phase by phase; the
//   destination rows follow the phases of the column pass the same way;
// - at other rates the copy keeps four rows interleaved (element j of rows
//   4g..4g+3 side by side) and the row pass resamples four rows at once with
//   one load per sample, transposing its results back into rows of R.
// The column pass runs along the rows of R, several destination pixels at
// once. Every output keeps its own sum: the float sums add their samples in
// increasing order, the integer sums (8u) are exact, so their order is free.
//
// 8u sums run in 32-bit integers with 16-bit row values where a bound on the
// plan proves them exact (kernels without negative taps always); otherwise
// (sharpening kernels) in 64-bit integers on the scalar path, which makes all
// rows of R first. At rate 2 with taps and table of powers of two (the
// binomial kernel among them) both passes are exact in 16-bit words
// (WordPlan8u, layer_up_phases.h).
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/inline.h"
#include "image/border.h"
#include "pyramid/layer_up.h"
#include "pyramid/layer_up_phases.h"
#include "pyramid/layer_up_tier.h"

namespace kbr::upgeneral {

constexpr float kRowScale8u = 32768.0f;
constexpr float kRowRound8u = 128.0f;  // half of the row values' shift
constexpr int kRowShift8u = 8;         // row values: 1/128 of a pixel step
// The last floats whose truncation fits an int32 (2^31 is one step above).
constexpr float kInt32Low = -2147483648.0f;
constexpr float kInt32High = 2147483520.0f;
// Relative slack for the roundings of a product and of a conversion.
constexpr double kSlack = 1.0 + 0x1p-20;

// Truncation toward zero into an int32, saturating beyond it; a NaN gives the
// lowest int32. Always inlined, as the helpers below: the AVX2 kernels use
// them too.
KBR_INLINE int32_t clampTrunc(float v) {
    const __m128 x = _mm_min_ss(_mm_max_ss(_mm_set_ss(v), _mm_set_ss(kInt32Low)), _mm_set_ss(kInt32High));
    return _mm_cvttss_si32(x);
}
// 8u destination pixels: (float(acc) t + 2^21, truncated) >> 22, clamped.
constexpr float kColumnRound8u = 2097152.0f;
constexpr int kColumnShift8u = 22;
constexpr float kColumnScale8u = 0x1p-22f;  // 2^-kColumnShift8u
KBR_INLINE uint8_t pixelOf8u(int64_t acc, float t) {
    const int32_t v = clampTrunc(float(acc) * t + kColumnRound8u) >> kColumnShift8u;
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}
// 16u destination pixels: the float clamped to 0..65535, truncated.
KBR_INLINE uint16_t pixelOf16u(float v) {
    return uint16_t(_mm_cvttss_si32(_mm_min_ss(_mm_max_ss(_mm_set_ss(v), _mm_setzero_ps()), _mm_set_ss(65535.0f))));
}

// ---------------------------------------------------------------------------
// Forms
// ---------------------------------------------------------------------------

using MirrorCopy = StatusCode (*)(const void*, int64_t, ImageSizeL, void*, int64_t, ImageSizeL, int64_t, int64_t);

template <class T, int C, MirrorCopy Copy>
struct Form {
    using Pixel = T;
    static constexpr int64_t channels = C;
    static constexpr bool integer = std::is_same_v<T, uint8_t>;
    static constexpr float tableScale = integer ? kRowScale8u : 1.0f;
    // The source with a mirrored frame, rows one after another.
    static constexpr MirrorCopy mirrorCopy = Copy;
};

// 16u pixels move as 16-bit patterns through the 16s copies.
using Form8uC1 = Form<uint8_t, 1, copyWithMirrorFrame_8u_C1R_L>;
using Form8uC3 = Form<uint8_t, 3, copyWithMirrorFrame_8u_C3R_L>;
using Form16uC1 = Form<uint16_t, 1, copyWithMirrorFrame_16s_C1R_L>;
using Form16uC3 = Form<uint16_t, 3, copyWithMirrorFrame_16s_C3R_L>;
using Form32fC1 = Form<float, 1, copyWithMirrorFrame_32f_C1R_L>;
using Form32fC3 = Form<float, 3, copyWithMirrorFrame_32f_C3R_L>;

// Applies X to each form: the explicit instantiations of the pieces' templates.
#define KBR_UP_GENERAL_FORMS(X) X(Form8uC1) X(Form8uC3) X(Form16uC1) X(Form16uC3) X(Form32fC1) X(Form32fC3)

// Row values of R on the 32-bit paths: 16 bits for 8u, floats otherwise (the
// 64-bit 8u path keeps them in int32).
template <class F>
using RowValue = std::conditional_t<F::integer, int16_t, float>;

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------

struct Geometry {
    int64_t e, rowsOfCopy, groups, nc;  // nc: elements per row of the copy
    int64_t rowElements;                // elements of a row of R (and of the destination)
    int64_t tableLength;                // max(dstWidth, dstHeight)
};

// Rows of R by their index in the copy: all of them, or a ring of the last
// `slots` rows where the column pass asks for rows as it goes down.
template <class R>
struct RowRing {
    R* base;
    int64_t stride;
    int64_t slots;
    R* at(int64_t row) const { return base + row % slots * stride; }
};

// Where the four lanes of a group go: the rows of R (null past the last row).
template <class R>
struct RowTargets {
    R* rows[kLanes];
};

// Where the rows of group gi of the copy go.
template <class R>
RowTargets<R> groupTargets(const RowRing<R>& rows, const Geometry& g, int64_t gi) {
    RowTargets<R> to{};
    for (int64_t i = 0; i < kLanes; ++i) {
        const int64_t row = gi * kLanes + i;
        to.rows[i] = row < g.rowsOfCopy ? rows.at(row) : nullptr;
    }
    return to;
}

// ---------------------------------------------------------------------------
// Samples of a position
// ---------------------------------------------------------------------------

// The samples of one position: from a plan, or computed where no plan fits.
struct PlannedSamples {
    const UpPlanEntry* entries;
    UpPlanHead head;
    template <class Visit>
    void forEach(Visit&& visit) const {
        for (int32_t j = 0; j < head.count; ++j) visit(entries[j].offset, entries[j].weight, j < head.exactCount);
    }
};
struct ComputedSamples {
    const UpPass* pass;
    int64_t pos, first, last, stride;
    template <class Visit>
    void forEach(Visit&& visit) const {
        for (int64_t s = first; s <= last; ++s) {
            const UpSample at = upSample(*pass, s);
            visit((s - pass->sampleLo) * stride, upWeight(*pass, at, pos), at.exact);
        }
    }
};

// The plan of one position at p; moves p to the next one.
inline PlannedSamples plannedAt(const uint8_t*& p) {
    PlannedSamples samples{reinterpret_cast<const UpPlanEntry*>(p + sizeof(UpPlanHead)), {}};
    std::memcpy(&samples.head, p, sizeof samples.head);
    p += sizeof(UpPlanHead) + samples.head.count * sizeof(UpPlanEntry);
    return samples;
}

// ---------------------------------------------------------------------------
// The mirrored copy (layer_up_copy.cpp)
// ---------------------------------------------------------------------------

// The source with e mirrored pixels on every side (rows and columns mirrored
// about the edge pixel, again and again where e exceeds the image, a single
// row or column repeated), four rows interleaved; lanes beyond the last row
// repeat it and are never stored.
template <class F>
void buildCopy(const UpImage& im, int64_t e, typename F::Pixel* b4, int64_t groups, int64_t nc);

// Row t of the copy (not interleaved; t from 0, e rows above the source) into
// out: the same elements as the mirrored copy's row.
template <class F>
void borderedRow(const UpImage& im, int64_t t, int64_t e, typename F::Pixel* out);

// ---------------------------------------------------------------------------
// Row pass (layer_up_rows.cpp)
// ---------------------------------------------------------------------------

// The rows of R of group gi of the copy (four rows interleaved, from b4),
// and of group gi + 1 too where both are whole, over the planned positions
// first..first+count-1; returns how many groups it made. The groups made
// together do not depend on the tier (whose kernel takes one or two at
// once), so that both tiers leave the same bytes in the work area.
constexpr int64_t kGroupsAtOnce = 2;
template <class F>
int64_t groupRows(const typename F::Pixel* b4, const Geometry& g, int64_t gi, const RowRing<RowValue<F>>& rows,
                  const uint8_t* plan, int64_t first, int64_t count, const float* table);

// Row values of every row of the copy (four rows interleaved) into rowArea
// through plans of as many positions as fit, position by position where none
// does; `wide`: the 64-bit 8u path, on the scalar sums.
template <class F>
void rowsByPlan(const typename F::Pixel* b4, const Geometry& g, const UpPass& rowPass, const float* table,
                uint8_t* plan, int64_t planBytes, bool wide, uint8_t* rowArea);

// ---------------------------------------------------------------------------
// Column pass (layer_up_columns.cpp)
// ---------------------------------------------------------------------------

// The largest sum of |weight| * |T| over the positions of a pass, or
// infinity where a position has more than 2^13 samples: the bound on the 16u
// row values that lets the column pass skip its clamp.
double passGain(const UpPass& pass, const float* table, int64_t count);
// The same of the phases of an integer rate.
double phasesGain(const Phases& phases);

// One destination row of n elements of the 8u path from 16-bit row values.
void columnRow8u(const RowRing<int16_t>& rows, const UpPlanEntry* entries, UpPlanHead head, float t, uint8_t* d,
                 int64_t n);

// One 8u destination row of n elements from the rows of words of its
// `count` samples.
void columnRowWords(const RowRing<int16_t>& rows, const UpPlanEntry* entries, int32_t count, const WordColumn& plan,
                    uint8_t* d, int64_t n);

// One destination row of the 16u and 32f paths, its sums scaled by t unless
// the weights carry it; rowGain from passGain.
template <class T>
void columnRowFloat(const RowRing<float>& rows, const UpPlanEntry* entries, UpPlanHead head, float t, bool scaled,
                    T* d, int64_t n, double rowGain);

// One destination row, scalar: the 64-bit 8u sums and positions without a plan.
template <class F, class R, class Samples>
void columnRowScalar(const RowRing<R>& rows, const Samples& samples, float t, typename F::Pixel* d, int64_t n);

}  // namespace kbr::upgeneral
