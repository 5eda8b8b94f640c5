// The input of the watershed benchmarks (ours and the OpenCV peer): a smooth
// random relief, noise blurred by three box passes each way and stretched
// to 0-255, and seeds at distinct random pixels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kbrwatershed {

inline uint32_t nextRandom(uint32_t& state) { return state = state * 1664525u + 1013904223u; }

// One box pass of radius r along rows (step 1) or columns (step w), edges
// repeated.
inline void boxPass(std::vector<int>& v, int w, int h, int r, bool rows) {
    std::vector<int> line(size_t(rows ? w : h)), out(line.size());
    const int n = int(line.size());
    for (int k = 0; k < (rows ? h : w); ++k) {
        for (int i = 0; i < n; ++i) line[size_t(i)] = v[rows ? size_t(k) * w + i : size_t(i) * w + k];
        for (int i = 0; i < n; ++i) {
            int s = 0;
            for (int d = -r; d <= r; ++d) s += line[size_t(std::clamp(i + d, 0, n - 1))];
            out[size_t(i)] = s / (2 * r + 1);
        }
        for (int i = 0; i < n; ++i) v[rows ? size_t(k) * w + i : size_t(i) * w + k] = out[size_t(i)];
    }
}

inline std::vector<uint8_t> relief(int w, int h, uint32_t seed = 2024) {
    std::vector<int> v(size_t(w) * h);
    for (int& x : v) x = int(nextRandom(seed) >> 24);
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(v, w, h, 6, true);
        boxPass(v, w, h, 6, false);
    }
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    std::vector<uint8_t> out(v.size());
    for (size_t i = 0; i < v.size(); ++i) out[i] = uint8_t((v[i] - *lo) * 255 / std::max(*hi - *lo, 1));
    return out;
}

// `count` distinct pixel indices.
inline std::vector<int> seedPixels(int w, int h, int count, uint32_t seed = 77) {
    std::vector<int> at;
    while (int(at.size()) < count) {
        const int i = int(nextRandom(seed) % uint32_t(w * h));
        if (std::find(at.begin(), at.end(), i) == at.end()) at.push_back(i);
    }
    return at;
}

// A marker image of labels 1, 2, ... at the seeds (labels wrap below
// maxLabel), 0 elsewhere.
template <class T>
std::vector<T> markers(int w, int h, const std::vector<int>& seeds, int maxLabel) {
    std::vector<T> m(size_t(w) * h, 0);
    for (size_t k = 0; k < seeds.size(); ++k) m[size_t(seeds[k])] = T(1 + int(k) % (maxLabel - 1));
    return m;
}

}  // namespace kbrwatershed
