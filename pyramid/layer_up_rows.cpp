// The interpolating method's row pass at any rate: rows of the copy,
// resampled along the row into rows of R. Four rows of the interleaved copy
// at once (one load per sample for all four), through the plans of the
// positions; the 64-bit 8u sums and positions without a plan one row at a
// time on the scalar path.
#include <emmintrin.h>

#include <cstring>
#include <type_traits>

#include "core/element.h"
#include "pyramid/layer_up_general.h"

namespace kbr::upgeneral {

namespace {

// Four lanes (rows) of the interleaved copy at element j.
inline __m128i lanes32(const uint8_t* b4, int64_t j) {
    const __m128i v = _mm_cvtsi32_si128(loadElement(reinterpret_cast<const int32_t*>(b4 + j * kLanes)));
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(v, _mm_setzero_si128()), _mm_setzero_si128());
}
inline __m128 lanesFloat(const uint16_t* b4, int64_t j) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b4 + j * kLanes));
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, _mm_setzero_si128()));
}
inline __m128 lanesFloat(const float* b4, int64_t j) { return _mm_load_ps(b4 + j * kLanes); }

// Stores `filled` results of four lanes each (elements at..at+filled-1).
template <class R>
void storeLanes(const RowTargets<R>& to, __m128* slot, int filled, int64_t at) {
    if (filled == 4 && to.rows[3] != nullptr) {
        _MM_TRANSPOSE4_PS(slot[0], slot[1], slot[2], slot[3]);
        for (int64_t i = 0; i < kLanes; ++i) {
            if constexpr (std::is_same_v<R, float>) {
                _mm_storeu_ps(to.rows[i] + at, slot[i]);
            } else {
                const __m128i v = _mm_castps_si128(slot[i]);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(to.rows[i] + at), _mm_packs_epi32(v, v));
            }
        }
        return;
    }
    for (int j = 0; j < filled; ++j) {
        alignas(16) float lane[kLanes];
        _mm_store_ps(lane, slot[j]);
        for (int64_t i = 0; i < kLanes; ++i) {
            if (to.rows[i] == nullptr) continue;
            if constexpr (std::is_same_v<R, float>) {
                to.rows[i][at + j] = lane[i];
            } else {
                int32_t v;
                std::memcpy(&v, &lane[i], 4);
                to.rows[i][at + j] = int16_t(v);
            }
        }
    }
}

}  // namespace

template <class F>
void rowsPlanned(const typename F::Pixel* b4g, const uint8_t* plan, int64_t first, int64_t count,
                 const float* table, const RowTargets<RowValue<F>>& to) {
    constexpr int64_t C = F::channels;
    __m128 slot[4];
    int filled = 0;
    int64_t at = first * C;
    for (int64_t p = 0; p < count; ++p) {
        const PlannedSamples planned = plannedAt(plan);
        const UpPlanHead head = planned.head;
        const UpPlanEntry* entries = planned.entries;
        const __m128 t = _mm_set1_ps(table[first + p]);
        for (int64_t c = 0; c < C; ++c) {
            if constexpr (F::integer) {
                __m128i acc = _mm_setzero_si128();
                for (int32_t j = 0; j < head.exactCount; ++j) {
                    const __m128i k = _mm_set1_epi32(int32_t(entries[j].weight) & 0xFFFF);
                    acc = _mm_add_epi32(acc, _mm_madd_epi16(lanes32(b4g, entries[j].offset + c), k));
                }
                for (int32_t j = head.exactCount; j < head.count; ++j) {
                    const __m128 v = _mm_mul_ps(_mm_cvtepi32_ps(lanes32(b4g, entries[j].offset + c)),
                                                _mm_set1_ps(entries[j].weight));
                    const __m128d half = _mm_set1_pd(0.5);
                    const __m128i lo = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(v), half));
                    const __m128i hi = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), half));
                    acc = _mm_add_epi32(acc, _mm_unpacklo_epi64(lo, hi));
                }
                slot[filled++] = _mm_castsi128_ps(rowValue8u(acc, t));
            } else {
                __m128 acc = _mm_setzero_ps();
                for (int32_t j = 0; j < head.count; ++j)
                    acc = _mm_add_ps(acc, _mm_mul_ps(lanesFloat(b4g, entries[j].offset + c),
                                                     _mm_set1_ps(entries[j].weight)));
                slot[filled++] = _mm_mul_ps(acc, t);
            }
            if (filled == 4) {
                storeLanes(to, slot, filled, at);
                at += filled;
                filled = 0;
            }
        }
    }
    if (filled > 0) storeLanes(to, slot, filled, at);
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
            for (int64_t gi = 0; gi < g.groups; ++gi)
                rowsPlanned<F>(b4 + gi * kLanes * g.nc, plan, x, built, table, groupTargets(rows, g, gi));
        }
        x += built;
    }
}

#define KBR_UP_ROWS(F)                                                                                   \
    template void rowsPlanned<F>(const F::Pixel*, const uint8_t*, int64_t, int64_t, const float*,         \
                                 const RowTargets<RowValue<F>>&);                                         \
    template void rowsByPlan<F>(const F::Pixel*, const Geometry&, const UpPass&, const float*, uint8_t*, \
                                int64_t, bool, uint8_t*);
KBR_UP_GENERAL_FORMS(KBR_UP_ROWS)
#undef KBR_UP_ROWS

}  // namespace kbr::upgeneral
