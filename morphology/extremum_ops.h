// The element operations of the extremum loops (extremum_engine.h), written
// once over a morphology lane type L (morph_lanes.h): the extremum of each
// element type as a register and a scalar operation, on L's register and,
// through Narrow, on the next narrower one.
//
// 16u where the tier has no unsigned 16-bit maximum (L::kBiased16u): lanes
// are compared as signed after flipping the top bit, and flipped back when
// stored. The 32f operations keep the running value only where it is
// strictly greater (smaller) than the tap (L::pick).
#pragma once

#include <cfloat>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "core/inline.h"

namespace kbr::morph {

template <class L, class U, bool IsMax>
struct ExtInt {
    using T = U;
    using V = typename L::I;
    using Narrow = ExtInt<typename L::Narrow, U, IsMax>;
    static constexpr int64_t kLanes = L::kBytes / int64_t(sizeof(T));
    static constexpr T kStart = IsMax ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    static constexpr bool kByte = sizeof(T) == 1;
    static constexpr bool kBiased = std::is_same_v<T, uint16_t> && L::kBiased16u;
    static constexpr bool kSigned = std::is_same_v<T, int16_t> || kBiased;

    KBR_LANE V bias() { return L::set1i16(INT16_MIN); }
    KBR_LANE V load(const T* p) {
        if constexpr (kBiased) return L::xorSi(L::loadU(p), bias());
        else return L::loadU(p);
    }
    KBR_LANE void store(T* p, V v) {
        if constexpr (kBiased) L::storeU(p, L::xorSi(v, bias()));
        else L::storeU(p, v);
    }
    KBR_LANE V start() {
        if constexpr (kByte) return L::set1i8(int8_t(kStart));
        else if constexpr (kBiased) return L::set1i16(int16_t(kStart ^ 0x8000));
        else return L::set1i16(int16_t(kStart));
    }
    KBR_LANE V vec(V a, V b) {
        if constexpr (kByte) return IsMax ? L::maxU8(a, b) : L::minU8(a, b);
        else if constexpr (kSigned) return IsMax ? L::maxS16(a, b) : L::minS16(a, b);
        else return IsMax ? L::maxU16(a, b) : L::minU16(a, b);
    }
    KBR_LANE T one(T a, T b) { return IsMax ? (b > a ? b : a) : (b < a ? b : a); }
};

// vec(running, tap) and one(running, tap): L::pick with the running value first.
template <class L, bool IsMax, bool Select>
struct ExtFloat {
    using T = float;
    using V = typename L::F;
    using Narrow = ExtFloat<typename L::Narrow, IsMax, Select>;
    static constexpr int64_t kLanes = L::N;
    static constexpr T kStart = IsMax ? -FLT_MAX : FLT_MAX;
    KBR_LANE V load(const T* p) { return L::loadU(p); }
    KBR_LANE void store(T* p, V v) { L::storeU(p, v); }
    KBR_LANE V start() { return L::set1(kStart); }
    KBR_LANE V vec(V running, V tap) { return L::template pick<IsMax, Select>(running, tap); }
    KBR_LANE T one(T running, T tap) { return L::template pickOne<IsMax, Select>(running, tap); }
};

}  // namespace kbr::morph
