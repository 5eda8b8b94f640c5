// The interpolating method's row pass at any rate: rows of the copy,
// resampled along the row into rows of R. Groups of four rows of the
// interleaved copy at once (one load per sample for all four), one or two
// groups per call of the tier's kernel (layer_up_groups_engine.h), through
// the plans of the positions; the 64-bit 8u sums and positions without a
// plan one row at a time on the scalar path.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "core/element.h"
#include "pyramid/layer_up_general.h"
#include "pyramid/layer_up_tier.h"

namespace kbr::upgeneral {

template <class F>
int64_t groupRows(const typename F::Pixel* b4, const Geometry& g, int64_t gi, const RowRing<RowValue<F>>& rows,
                  const uint8_t* plan, int64_t first, int64_t count, const float* table) {
    const LayerUpKernels& kernels = layerUpKernels();
    const int64_t groups = (gi + kGroupsAtOnce) * kLanes <= g.rowsOfCopy ? kGroupsAtOnce : 1;
    for (int64_t k = 0; k < groups; k += kernels.groupsAtOnce) {
        const int64_t n = std::min(kernels.groupsAtOnce, groups - k);
        GroupRowsCall call{};
        for (int64_t j = 0; j < n; ++j) {
            call.groups[j] = b4 + (gi + k + j) * kLanes * g.nc;
            const RowTargets<RowValue<F>> to = groupTargets(rows, g, gi + k + j);
            for (int64_t i = 0; i < kLanes; ++i) call.rows[j][i] = to.rows[i];
        }
        call.whole = (gi + k + n) * kLanes <= g.rowsOfCopy;
        call.plan = plan;
        call.first = first;
        call.count = count;
        call.table = table;
        kernels.groupRows[formIndex<F>()](call);
    }
    return groups;
}

namespace {

// 8u sums in 64 bits: the scalar path of sharpening kernels.
inline int64_t rowContribution8u(uint8_t b, float weight, bool exact) {
    if (exact) return int64_t(b) * int64_t(weight);
    return _mm_cvttsd_si64(_mm_set_sd(double(float(b) * weight) + 0.5));
}

// Every row of R at the elements of one position (the scalar path).
template <class F, class R, class Samples>
void rowsScalar(const typename F::Pixel* b4, const Geometry& g, const Samples& samples, int64_t pos,
                float t, const RowRing<R>& rows) {
    constexpr int64_t C = F::channels;
    for (int64_t row = 0; row < g.rowsOfCopy; ++row) {
        const typename F::Pixel* lane = b4 + (row / kLanes) * kLanes * g.nc + row % kLanes;
        R* out = rows.at(row) + pos * C;
        for (int64_t c = 0; c < C; ++c) {
            if constexpr (F::integer) {
                int64_t acc = 0;
                samples.forEach([&](int64_t offset, float weight, bool exact) {
                    acc += rowContribution8u(lane[(offset + c) * kLanes], weight, exact);
                });
                out[c] = R(clampTrunc(float(acc) * t + kRowRound8u) >> kRowShift8u);
            } else {
                float acc = 0.0f;
                samples.forEach([&](int64_t offset, float weight, bool) {
                    acc = acc + float(lane[(offset + c) * kLanes]) * weight;
                });
                out[c] = acc * t;
            }
        }
    }
}

}  // namespace

template <class F>
void rowsByPlan(const typename F::Pixel* b4, const Geometry& g, const UpPass& rowPass, const float* table,
                uint8_t* plan, int64_t planBytes, bool wide, uint8_t* rowArea) {
    constexpr int64_t C = F::channels;
    const RowRing<RowValue<F>> rows{reinterpret_cast<RowValue<F>*>(rowArea), g.rowElements, g.rowsOfCopy};
    auto withRows = [&](auto&& run) {
        if constexpr (F::integer) {
            if (wide) return run(RowRing<int32_t>{reinterpret_cast<int32_t*>(rowArea), g.rowElements, g.rowsOfCopy});
        }
        run(rows);
    };
    const int64_t width = g.rowElements / C;
    // Row pass, position by position where a plan does not fit.
    UpCursor cursor{rowPass.sampleLo};
    for (int64_t x = 0; x < width;) {
        const int64_t built = buildUpPlan(rowPass, cursor, x, width, C, F::integer, plan, planBytes);
        if (built == 0) {
            const int64_t last = upSamplesAt(rowPass, cursor, x);
            withRows([&](const auto& r) {
                rowsScalar<F>(b4, g, ComputedSamples{&rowPass, x, cursor.s, last, C}, x, table[x], r);
            });
            ++x;
            continue;
        }
        if (wide) {
            const uint8_t* p = plan;
            for (int64_t i = 0; i < built; ++i) {
                const PlannedSamples samples = plannedAt(p);
                withRows([&](const auto& r) { rowsScalar<F>(b4, g, samples, x + i, table[x + i], r); });
            }
        } else {
            for (int64_t gi = 0; gi < g.groups;) gi += groupRows<F>(b4, g, gi, rows, plan, x, built, table);
        }
        x += built;
    }
}

#define KBR_UP_ROWS(F)                                                                                   \
    template int64_t groupRows<F>(const F::Pixel*, const Geometry&, int64_t, const RowRing<RowValue<F>>&,  \
                                  const uint8_t*, int64_t, int64_t, const float*);                        \
    template void rowsByPlan<F>(const F::Pixel*, const Geometry&, const UpPass&, const float*, uint8_t*, \
                                int64_t, bool, uint8_t*);
KBR_UP_GENERAL_FORMS(KBR_UP_ROWS)
#undef KBR_UP_ROWS

}  // namespace kbr::upgeneral
