// Helpers shared by the vector primitive tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "support/bits.h"
#include "support/random.h"

namespace kbrtest {

template <class T>
T fromBits(uint64_t b) {
    using U = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
    const U u = U(b);
    T v;
    std::memcpy(&v, &u, sizeof(T));
    return v;
}

// Mostly ordinary values, with a good share of the ones that decide
// comparison rules: zeros of both signs, infinities, NaNs with payloads,
// denormals and repeats.
template <class T>
T specialValue(Rng& rng) {
    using L = std::numeric_limits<T>;
    switch (rng.next() % 16) {
        case 0: return T(0);
        case 1: return -T(0);
        case 2: return L::infinity();
        case 3: return -L::infinity();
        case 4: return rng.next() % 2 ? L::quiet_NaN() : -L::quiet_NaN();
        case 5: return L::denorm_min() * T(int(rng.uniformInt(1, 1000)));
        case 6: return -L::denorm_min() * T(int(rng.uniformInt(1, 1000)));
        case 7: return T(1.5);
        default: return T(rng.uniformReal(-100.0, 100.0));
    }
}

}  // namespace kbrtest
