// Four outputs in a register and one in a scalar, for the separable passes
// of either tier: the same single-precision operations as the wider lanes,
// so that a vector body and its narrow tails give each output the same bits.
// Order supplies the tier (Order::Tier, whose core lanes of core/lanes128.h
// the forms derive from) and its sums and products (in order, or free where
// no NaN's payload can show); each tier's units compile them for their own
// instruction set.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "core/lanes128.h"

namespace kbr::sep {

// The core forms of Order::Tier under the names the separable orders use;
// add and mul as Order makes them.
template <class Order>
struct FourLanes : simd::Lanes128<typename Order::Tier> {
    using Core = simd::Lanes128<typename Order::Tier>;
    using F = typename Core::F;
    [[gnu::always_inline]] static F zero() { return Core::zeroF(); }
    [[gnu::always_inline]] static F add(F a, F b) { return Order::add(a, b); }
    [[gnu::always_inline]] static F mul(F a, F b) { return Order::mul(a, b); }
    [[gnu::always_inline]] static F load(const float* p) { return Core::loadU(p); }
    [[gnu::always_inline]] static void store(float* p, F v) { Core::storeU(p, v); }
    [[gnu::always_inline]] static F fromInt(__m128i v) { return Core::cvt(v); }
};

template <class Order>
struct OneLane : simd::Lane1<typename Order::Tier> {
    using Core = simd::Lane1<typename Order::Tier>;
    using F = float;
    [[gnu::always_inline]] static F zero() { return Core::zeroF(); }
    [[gnu::always_inline]] static F add(F a, F b) { return Order::add(a, b); }
    [[gnu::always_inline]] static F mul(F a, F b) { return Order::mul(a, b); }
    [[gnu::always_inline]] static F load(const float* p) { return Core::loadU(p); }
    [[gnu::always_inline]] static void store(float* p, F v) { Core::storeU(p, v); }
    [[gnu::always_inline]] static F fromInt(int32_t v) { return Core::cvt(v); }
};

}  // namespace kbr::sep
