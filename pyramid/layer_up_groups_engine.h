// The interpolating method's row pass at any rate, written over a tier's
// lane type X: the four rows of a group of the interleaved copy at once, or
// two groups on 32-byte registers, through the plans of the positions, with
// one load per sample for all the rows of a group.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "pyramid/layer_up_common_engine.h"
#include "pyramid/layer_up_general.h"
#include "pyramid/layer_up_tier.h"

namespace kbr::upgeneral {

// Positions first..first+count-1 of every row of one group (X of 16 bytes)
// or two (X of 32 bytes, the second group in the upper halves) through the
// plans of the positions: one load per sample for the four rows of a group,
// the results transposed back into the rows of R four positions at a time.
template <class X, class F>
void groupRows(const GroupRowsCall& c) {
    using T = typename F::Pixel;
    using R = RowValue<F>;
    using V = typename X::F;
    constexpr int64_t C = F::channels;
    const T* g0 = static_cast<const T*>(c.groups[0]);
    const bool two = c.groups[1] != nullptr;
    const T* g1 = static_cast<const T*>(two ? c.groups[1] : c.groups[0]);
    auto row = [&](int64_t group, int64_t i) __attribute__((always_inline)) {
        return static_cast<R*>(c.rows[two ? group : 0][i]);
    };
    V slot[4];
    int filled = 0;
    int64_t at = c.first * C;
    // Stores the `filled` slots (elements at..at+filled-1 of every row).
    auto store = [&]() __attribute__((always_inline)) {
        if (filled == 4 && c.whole) {
            X::transpose4(slot[0], slot[1], slot[2], slot[3]);
            for (int64_t i = 0; i < kLanes; ++i) X::storeGroupRow(row(0, i) + at, row(1, i) + at, slot[i]);
        } else {
            for (int j = 0; j < filled; ++j) {
                alignas(32) float lane[X::N];
                X::storeU(lane, slot[j]);
                for (int64_t i = 0; i < X::N; ++i) {
                    R* r = row(i / kLanes, i % kLanes);
                    if (r == nullptr) continue;
                    if constexpr (std::is_same_v<R, float>) {
                        r[at + j] = lane[i];
                    } else {
                        int32_t v;
                        std::memcpy(&v, &lane[i], 4);
                        r[at + j] = int16_t(v);
                    }
                }
            }
        }
        at += filled;
        filled = 0;
    };
    const uint8_t* plan = c.plan;
    for (int64_t p = 0; p < c.count; ++p) {
        const PlannedSamples planned = plannedAt(plan);
        const UpPlanHead head = planned.head;
        const UpPlanEntry* entries = planned.entries;
        const V t = X::set1(c.table[c.first + p]);
        for (int64_t ch = 0; ch < C; ++ch) {
            if constexpr (F::integer) {
                auto acc = X::zeroI();
                for (int32_t j = 0; j < head.exactCount; ++j) {
                    const auto k = X::set1i32(int32_t(entries[j].weight) & 0xFFFF);
                    acc = X::add32(acc, X::madd16(X::groupLanes(g0, g1, entries[j].offset + ch), k));
                }
                for (int32_t j = head.exactCount; j < head.count; ++j) {
                    const V v = X::mulFree(X::cvt(X::groupLanes(g0, g1, entries[j].offset + ch)),
                                           X::set1(entries[j].weight));
                    acc = X::add32(acc, X::halfUp(v));
                }
                slot[filled++] = X::castF(rowValues8u<X>(acc, t));
            } else {
                V acc = X::zeroF();
                for (int32_t j = 0; j < head.count; ++j)
                    acc = X::add(acc, X::mul(X::groupLanes(g0, g1, entries[j].offset + ch), X::set1(entries[j].weight)));
                slot[filled++] = X::mul(acc, t);
            }
            if (filled == 4) store();
        }
    }
    if (filled > 0) store();
}

}  // namespace kbr::upgeneral
