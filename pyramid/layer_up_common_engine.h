// What the up-sampling layer's kernels share, written over a tier's lane
// type L: whether the tier has registers wider than its 16-byte ones, the
// choice of a kernel by a count known only at run time, the float sum of one
// phase at an element of a row, and the 8u row values of 32-bit sums. The
// headers of the passes (layer_up_*_engine.h) build on them.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "core/element.h"
#include "core/inline.h"
#include "pyramid/layer_up_general.h"
#include "pyramid/layer_up_phases.h"

namespace kbr::upgeneral {

template <class L>
constexpr bool kWider = !std::is_same_v<typename L::Narrow, L>;

// Calls body(std::integral_constant<int, n>) for the n of 0..Max equal to
// count; returns false when count is above Max.
template <int Max, class Body>
KBR_INLINE bool withCount(int count, Body&& body) {
    return [&]<int... N>(std::integer_sequence<int, N...>) {
        return ((count == N ? (body(std::integral_constant<int, N>{}), true) : false) || ...);
    }(std::make_integer_sequence<int, Max + 1>{});
}

// The taps of one phase held in locals: element offsets and weights as
// registers of L.
template <class L, int N>
struct HeldTaps {
    int64_t off[N > 0 ? N : 1];
    typename L::F w[N > 0 ? N : 1];
    KBR_INLINE explicit HeldTaps(const Phase& ph) {
        for (int j = 0; j < N; ++j) {
            off[j] = ph.offset[j];
            w[j] = L::set1(ph.weight[j]);
        }
    }
};

// The float sum of one phase at element q of a row: the products of the
// samples and weights added to 0 in increasing sample order; on one value,
// from the first product where FromFirst (the rows at rate 2,
// layer_up_rate2_engine.h).
template <class L, int N>
KBR_INLINE typename L::F phaseSum(const float* b, int64_t q, const HeldTaps<L, N>& k) {
    typename L::F a = L::zeroF();
    for (int j = 0; j < N; ++j) a = L::add(a, L::mul(L::loadU(b + q + k.off[j]), k.w[j]));
    return a;
}
template <class One, bool FromFirst>
KBR_INLINE float phaseSumOne(const float* b, int64_t q, const Phase& ph) {
    float a = FromFirst && ph.count > 0 ? One::mul(loadElement(b + q + ph.offset[0]), ph.weight[0]) : 0.0f;
    for (int32_t j = FromFirst ? 1 : 0; j < ph.count; ++j)
        a = One::add(a, One::mul(loadElement(b + q + ph.offset[j]), ph.weight[j]));
    return a;
}

// 8u row values of 32-bit sums: float(acc) * t + 128, truncated, shifted by 8.
template <class L>
KBR_INLINE typename L::I rowValues8u(typename L::I acc, typename L::F t) {
    const auto v = L::add(L::mul(L::cvt(acc), t), L::set1(kRowRound8u));
    return L::template srai32<kRowShift8u>(L::cvtt(v));
}

}  // namespace kbr::upgeneral
