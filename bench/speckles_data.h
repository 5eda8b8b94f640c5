// The images of the speckle and segment-boundary benchmarks (ours beside
// scalar loops, and beside OpenCV): 1920x1080.
// - Disparity-like: surfaces of ~200x200 pixels, each a base level plus a
//   gentle slope (neighbours differ by 0 or 1), with 2% of the pixels
//   replaced by random values (speckles of one or a few pixels).
// - Labels: ~1,000 segments of about 48x43 pixels with wavy edges, random
//   labels (the boundary value absent).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/bench_support.h"

namespace kbrbench {

template <class T>
std::vector<T> disparityImage(int maxLevel) {
    std::vector<T> img(static_cast<std::size_t>(kPixels));
    uint32_t state = 0x5bec;
    std::vector<int> base(12 * 6);
    for (int& b : base) b = int(nextRandom(state) >> 8) % (maxLevel - 40) + 10;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int surface = (y * 6 / kH) * 12 + x * 12 / kW;
            int v = base[std::size_t(surface)] + (x % 160 + y % 180) / 16;
            if ((nextRandom(state) >> 8) % 100 < 2) v = int(nextRandom(state) >> 8) % maxLevel;
            img[std::size_t(y) * kW + x] = T(v);
        }
    return img;
}

template <class T>
std::vector<T> segmentLabels(int labels) {
    std::vector<int> cellLabel(64 * 64);
    uint32_t state = 0x1abe1;
    for (int& l : cellLabel) l = int(nextRandom(state) >> 8) % labels + 1;
    std::vector<T> img(static_cast<std::size_t>(kPixels));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int cx = int((x + 9.0 * std::sin(y / 13.0)) / 48.0 + 1);
            const int cy = int((y + 7.0 * std::sin(x / 17.0)) / 43.0 + 1);
            img[std::size_t(y) * kW + x] = T(cellLabel[std::size_t(cy * 64 + cx)]);
        }
    return img;
}

}  // namespace kbrbench
