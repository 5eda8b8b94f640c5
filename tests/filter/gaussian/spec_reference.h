// Gaussian taps computed the way the spec formats define them, step by step
// in single precision, as the references of the spec and legacy tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "kbrcv.h"
#include "support/bits.h"

namespace gaussref {

// The single-precision exponential of the taps: exp in double, rounded once.
inline float expf1(float x) { return float(std::exp(double(x))); }

// exp(-(d * d) / c) with d converted to float, squared, negated and divided
// by c = sigma * (sigma + sigma).
inline float weight(int d, float sigma) {
    const float c = sigma * (sigma + sigma);
    const float f = float(d);
    const float num = -(f * f);
    return expf1(num / c);
}

// Unnormalised full kernel, distance -r first.
inline std::vector<float> fullWeights(int k, float sigma) {
    std::vector<float> g;
    for (int j = 0; j < k; ++j) g.push_back(weight(j - k / 2, sigma));
    return g;
}

inline float sumInOrder(const std::vector<float>& g) {
    float s = 0.0f;
    for (float v : g) s = s + v;
    return s;
}

inline int shiftOf(int type) { return type == PixelType8u ? 12 : type == PixelType32f ? 0 : 15; }

// Legacy 16-bit taps as the integers the rounding rule gives (before the 16s
// centre is limited to 32767).
inline std::vector<int32_t> legacyIntTaps(int k, float sigma, int type) {
    const std::vector<float> g = fullWeights(k, sigma);
    const float S = sumInOrder(g);
    const float scale = float(1 << shiftOf(type));
    std::vector<int32_t> t;
    for (float v : g) {
        const float q = v / S;
        const float p = q * scale;
        t.push_back(int32_t(std::trunc(double(p) + 0.5)));
    }
    return t;
}

// The half kernel of a GaussianSpecL, outermost first.
inline std::vector<float> halfTaps(int k, float sigma) {
    const int r = k / 2;
    std::vector<float> e(r + 1);
    float s = 0.0f;
    for (int i = 0; i < r; ++i) {
        e[i] = weight(r - i, sigma);
        s = s + (e[i] + e[i]);
    }
    e[r] = 1.0f;
    const float S = 1.0f + s;
    const float m = 1.0f / S;
    for (float& v : e) v = v * m;
    return e;
}

using kbrtest::field;

// Bytes from p to the first `align`-byte boundary at or after p + from.
inline std::ptrdiff_t offsetToBoundary(const void* p, std::ptrdiff_t from, std::uintptr_t align) {
    const auto a = reinterpret_cast<std::uintptr_t>(p) + std::uintptr_t(from);
    return std::ptrdiff_t((a + align - 1) / align * align - reinterpret_cast<std::uintptr_t>(p));
}

}  // namespace gaussref
