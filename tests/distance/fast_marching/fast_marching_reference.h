// The reference of the fast-marching distance map: the two row passes, then
// full sweeps over every pixel in all four directions (upward, then
// downward) until no value changes. Written from the update rules alone: no
// flags, no carry. Used by the tests and, as the plain loop, the benchmark.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fmmtest {

constexpr float kFar = 999999.0f;
constexpr float kEdge = -1e-10f;

inline float U(float u, float v) {
    const float d = u - v;
    if (std::fabs(d) >= 1.0f) return std::fmin(u, v) + 1.0f;
    const float sum = u + v;
    return (sum + std::sqrt(2.0f - d * d)) * 0.5f;
}

inline float V(float u, float v) {
    if (u == 0.0f || v == 0.0f) return std::fmin(u, v) - 1.0f;
    const float d = u - v;
    if (std::fabs(d) >= 1.0f) return std::fmax(u, v) - 1.0f;
    const float sum = u + v;
    return (sum - std::sqrt(2.0f - d * d)) * 0.5f;
}

inline float clamp0(float x) { return x > 0.0f ? x : 0.0f; }

struct Rules {
    bool banded;
    float negLimit;

    // A pixel's first value: u the row neighbour, v the column neighbour
    // (absent at the row's first pixel and in row 0).
    float first(uint8_t s, float u, const float* v) const {
        if (!banded) return s == 0 ? 0.0f : v ? U(u, *v) : u + 1.0f;
        if (s != 0) return v ? U(clamp0(u), clamp0(*v)) : clamp0(u) + 1.0f;
        if (u > 0.0f || (v && *v > 0.0f)) return kEdge;
        if (u < 0.0f || (v && *v < 0.0f)) {
            const float c = v ? V(u, *v) : u - 1.0f;
            return c >= negLimit ? c : 0.0f;
        }
        return 0.0f;
    }
    // The value after one more look at the neighbours.
    float relax(float d, uint8_t s, float u, const float* v) const {
        if (!banded) {
            if (s == 0) return d;
            const float c = v ? U(u, *v) : u + 1.0f;
            return c < d ? c : d;
        }
        if (s != 0) {
            const float c = v ? U(clamp0(u), clamp0(*v)) : clamp0(u) + 1.0f;
            return c < d ? c : d;
        }
        if (u > 0.0f || (v && *v > 0.0f)) return kEdge;
        if (u < 0.0f || (v && *v < 0.0f)) {
            const float c = v ? V(u, *v) : u - 1.0f;
            if (c >= negLimit && (d == 0.0f || d < c)) return c;
        }
        return d;
    }
};

// The distance map of the w x h mask at src (rows step bytes apart), and
// the number of rounds of sweeps (up and down) it took.
inline std::vector<float> reference(const uint8_t* src, std::ptrdiff_t step, int w, int h, float radius,
                                    int* sweeps = nullptr) {
    const Rules r{radius != 0.0f, -(radius + 1e-5f)};
    std::vector<float> D(std::size_t(w) * h);
    auto at = [&](int x, int y) -> float& { return D[std::size_t(y) * w + x]; };
    auto S = [&](int x, int y) { return src[y * step + x]; };
    at(0, 0) = S(0, 0) != 0 ? kFar : 0.0f;
    for (int x = 1; x < w; ++x) at(x, 0) = r.first(S(x, 0), at(x - 1, 0), nullptr);
    for (int x = w - 2; x >= 0; --x) at(x, 0) = r.relax(at(x, 0), S(x, 0), at(x + 1, 0), nullptr);
    for (int y = 1; y < h; ++y) {
        at(0, y) = r.first(S(0, y), at(0, y - 1), nullptr);
        for (int x = 1; x < w; ++x) at(x, y) = r.first(S(x, y), at(x, y - 1), &at(x - 1, y));
        for (int x = w - 2; x >= 0; --x) at(x, y) = r.relax(at(x, y), S(x, y), at(x, y - 1), &at(x + 1, y));
    }
    bool changed = true;
    int n = 0;
    auto look = [&](int x, int y, float u, const float* v) {
        const float before = at(x, y);
        at(x, y) = r.relax(before, S(x, y), u, v);
        changed |= std::bit_cast<uint32_t>(before) != std::bit_cast<uint32_t>(at(x, y));
    };
    auto sweepRow = [&](int y, int yu) {
        look(0, y, at(0, yu), nullptr);
        for (int x = 1; x < w; ++x) look(x, y, at(x, yu), &at(x - 1, y));
        for (int x = w - 2; x >= 0; --x) look(x, y, at(x, yu), &at(x + 1, y));
    };
    while (changed) {
        changed = false;
        for (int y = h - 2; y >= 0; --y) sweepRow(y, y + 1);
        for (int y = 1; y < h; ++y) sweepRow(y, y - 1);
        ++n;
    }
    if (sweeps) *sweeps = n;
    return D;
}

}  // namespace fmmtest
