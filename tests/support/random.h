// Deterministic random numbers for tests: the same sequence on every
// platform and standard library (no std::uniform_*_distribution).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace kbrtest {

class Rng {
public:
    explicit Rng(uint64_t seed = 0x6b627263765f7435ull) : state_(seed) {}

    uint64_t next() {  // splitmix64
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t next32() { return uint32_t(next() >> 32); }

    // Uniform integer in [lo, hi].
    int64_t uniformInt(int64_t lo, int64_t hi) {
        const uint64_t span = uint64_t(hi) - uint64_t(lo) + 1;
        return span == 0 ? int64_t(next()) : int64_t(uint64_t(lo) + next() % span);
    }
    // Uniform float in [lo, hi).
    double uniformReal(double lo, double hi) { return lo + (hi - lo) * double(next() >> 11) * 0x1.0p-53; }

    // Any bit pattern, NaNs and infinities included.
    float anyFloat() {
        uint32_t bits = next32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }

private:
    uint64_t state_;
};

// A positive float with a random significand and an exponent in [lo, hi].
inline float randomPositive(Rng& rng, int lo, int hi) {
    return std::ldexp(float(rng.uniformReal(1.0, 2.0)), int(rng.uniformInt(lo, hi)));
}

}  // namespace kbrtest
