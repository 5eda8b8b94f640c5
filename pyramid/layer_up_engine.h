// The kernels of the up-sampling layer, written once over a tier's lane
// type L (layer_up_lanes.h, layer_up_lanes_avx2.h), gathered into the kernel
// set of layer_up_tier.h: the interpolating method's row pass at rate 2
// (layer_up_rate2_engine.h), at other integer rates
// (layer_up_phase_rows_engine.h) and at any rate (layer_up_groups_engine.h),
// its column pass (layer_up_columns_engine.h), and the binomial doubling's
// two passes (layer_up_binomial_engine.h). The SSE3 unit instantiates UpTier
// with its 16-byte lanes, the AVX2 unit with its 32-byte ones; rows shorter
// than a register go on to the tier's 16-byte lanes and then to single
// lanes (L::One), which compute the same operations on one value.
//
// Every output keeps its own sum: the float sums add their products in
// increasing sample order with the operands in the written order
// (core/ordered_float.h), the integer sums are exact, so whichever width
// makes a value makes the same bits.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/element.h"
#include "core/inline.h"
#include "pyramid/layer_up_binomial_engine.h"
#include "pyramid/layer_up_columns_engine.h"
#include "pyramid/layer_up_common_engine.h"
#include "pyramid/layer_up_general.h"
#include "pyramid/layer_up_groups_engine.h"
#include "pyramid/layer_up_phase_rows_engine.h"
#include "pyramid/layer_up_phases.h"
#include "pyramid/layer_up_rate2_engine.h"
#include "pyramid/layer_up_tier.h"

namespace kbr::upgeneral {

// The kernel set of the tier of L.
template <class L>
struct UpTier {
    using One = typename L::One;

    // ----- Row pass at integer rates -----

    // Rate 2 with a half kernel of 1 to kFusedHalfKernels, fused: body(e)
    // with e as a constant; false where no fused kernel fits.
    template <class Body>
    KBR_INLINE static bool withFusedRate2(const Phases& ph, Body&& body) {
        if (!fusedRate2(ph)) return false;
        withCount<kFusedHalfKernels>(ph.e, body);
        return true;
    }

    template <class F>
    static void phaseRow(const PhaseRowCall& c) {
        using T = typename F::Pixel;
        using R = RowValue<F>;
        constexpr int C = int(F::channels);
        const Phases& ph = *c.phases;
        R* out = static_cast<R*>(c.out);
        const T* b = static_cast<const T*>(c.row);
        if constexpr (std::is_same_v<T, uint8_t>) {
            if (c.words != nullptr && withFusedRate2(ph, [&](auto e) __attribute__((always_inline)) {
                    if constexpr (decltype(e)::value > 0)
                        rate2Row<L, WordRate2, C, decltype(e)::value>(b, out, c.pixels, ph, *c.words);
                }))
                return;
            phasesThenInterleave<C>(b, c);
        } else {
            // 16u samples are widened to floats once per row rather than once per tap.
            const float* row;
            if constexpr (std::is_same_v<T, uint16_t>) {
                widenRow<L>(b, c.converted, c.rowElements);
                row = c.converted;
            } else {
                row = b;
            }
            if (withFusedRate2(ph, [&](auto e) __attribute__((always_inline)) {
                    constexpr int E = decltype(e)::value;
                    if constexpr (E > 0) {
                        if (c.folded) rate2Row<L, FoldedRate2, C, E>(row, out, c.pixels, ph);
                        else rate2Row<L, FloatRate2, C, E>(row, out, c.pixels, ph);
                    }
                }))
                return;
            phasesThenInterleave<C>(row, c);
        }
    }

    // Each phase a convolution along the row into its line, then the lines
    // interleaved into the row of R.
    template <int C, class T>
    static void phasesThenInterleave(const T* b, const PhaseRowCall& c) {
        using R = std::conditional_t<std::is_same_v<T, uint8_t>, int16_t, float>;
        const Phases& ph = *c.phases;
        R* lines = static_cast<R*>(c.lines);
        for (int64_t phi = 0; phi < ph.rate; ++phi)
            upgeneral::phaseRow<L>(b, ph.phase[phi], lines + phi * c.lineStride, ph.phase[phi].elements);
        interleavePhases<L, C>(lines, c.lineStride, ph.rate, static_cast<R*>(c.out), c.pixels);
    }

    // Two groups on the tier's widest registers where it has 32-byte ones,
    // one group on 16-byte ones.
    template <class F>
    static void groupRows(const GroupRowsCall& c) {
        if constexpr (kWider<L>) {
            if (c.groups[1] != nullptr) return upgeneral::groupRows<L, F>(c);
            return upgeneral::groupRows<typename L::Narrow, F>(c);
        } else {
            upgeneral::groupRows<L, F>(c);
        }
    }

    // ----- Column pass -----

    template <class T>
    static void columnFloat(const ColumnRows<float>& rows, float t, T* d, int64_t n, bool vector, bool scaled) {
        int64_t x = 0;
        if (vector)
            withCount<kHeldRows>(rows.count, [&](auto count) __attribute__((always_inline)) {
                constexpr int N = decltype(count)::value;
                auto blocks = [&](auto scale) __attribute__((always_inline)) {
                    constexpr bool Scaled = decltype(scale)::value;
                    x = columnBlocksFloat<L, N, Scaled>(rows.rows, rows.weights, t, d, n, x);
                    if constexpr (kWider<L>)
                        x = columnBlocksFloat<typename L::Narrow, N, Scaled>(rows.rows, rows.weights, t, d, n, x);
                };
                if (scaled) blocks(std::true_type{});
                else blocks(std::false_type{});
            });
        for (; x < n; ++x) {
            float a = 0.0f;
            for (int32_t j = 0; j < rows.count; ++j) a = One::add(a, One::mul(loadElement(rows.rows[j] + x), rows.weights[j]));
            if (scaled) a = One::mul(a, t);
            if constexpr (std::is_same_v<T, float>) storeElement(d + x, a);
            else storeElement(d + x, pixelOf16u(a));
        }
    }

    static int64_t column8u(const Column8u& held, uint8_t* d, int64_t n) {
        int64_t x = 0;
        withCount<kHeldPairs>(held.pairs, [&](auto p) __attribute__((always_inline)) {
            withCount<kHeldLerps>(held.lerps, [&](auto lr) __attribute__((always_inline)) {
                constexpr int P = decltype(p)::value, Lr = decltype(lr)::value;
                x = columnBlocks8u<L, P, Lr>(held, d, n, x);
                if constexpr (kWider<L>) x = columnBlocks8u<typename L::Narrow, P, Lr>(held, d, n, x);
            });
        });
        return x;
    }

    static void columnWords(const ColumnRows<int16_t>& rows, const WordColumn& wc, uint8_t* d, int64_t n) {
        int64_t x = 0;
        withCount<kHeldRows>(rows.count, [&](auto count) __attribute__((always_inline)) {
            constexpr int N = decltype(count)::value;
            x = columnBlocksWords<L, N>(rows.rows, wc, d, n, x);
            if constexpr (kWider<L>) x = columnBlocksWords<typename L::Narrow, N>(rows.rows, wc, d, n, x);
        });
        for (; x < n; ++x) {
            int32_t a = wc.round;
            for (int32_t j = 0; j < rows.count; ++j) a += int32_t(rows.rows[j][x]) * wc.taps[j];
            const int32_t v = a >> wc.shift;
            d[x] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }

    static constexpr LayerUpKernels kSet = {
        {phaseRow<Form8uC1>, phaseRow<Form8uC3>, phaseRow<Form16uC1>, phaseRow<Form16uC3>, phaseRow<Form32fC1>,
         phaseRow<Form32fC3>},
        {groupRows<Form8uC1>, groupRows<Form8uC3>, groupRows<Form16uC1>, groupRows<Form16uC3>, groupRows<Form32fC1>,
         groupRows<Form32fC3>},
        L::N / 4,
        columnFloat<uint16_t>,
        columnFloat<float>,
        column8u,
        columnWords,
        {BinomialTier<L>::row8u, BinomialTier<L>::columns8u, BinomialTier<L>::row32f, BinomialTier<L>::columns32f},
    };
};

}  // namespace kbr::upgeneral
