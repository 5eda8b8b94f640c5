// Test cases that both reconstructions run, by direction: the exports
// against the oracle on random images, the serpentine path, and NaN.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

#include "kbrcv.h"
#include "recon_reference.h"

namespace recontest {

using kbrtest::Rng;
using kbrtest::TestImage;

// Level i of a few grey levels of each type (16u around the sign bit).
template <class T>
T levelAt(int64_t i, int levels) {
    if constexpr (std::is_same_v<T, uint8_t>) return T(i * 255 / (levels - 1));
    else if constexpr (std::is_same_v<T, uint16_t>) {
        const uint16_t v[] = {0, 1000, 0x7FFF, 0x8000, 40000, 0xFFFF};
        return v[i % 6];
    } else {
        return T(i) * T(1.5) - T(3);
    }
}
template <class T>
T level(Rng& rng, int levels) {
    return levelAt<T>(rng.uniformInt(0, levels - 1), levels);
}

// The exports on images with a margin of other values around the ROI and
// guard bytes behind every row, against the oracle.
template <class T>
void compareWithOracle(bool dilate, uint64_t seed) {
    Rng rng(seed);
    for (int trial = 0; trial < 160; ++trial) {
        // Every width to 20, then some wide enough for several vectors.
        const int w = trial < 20 ? trial + 1 : int(rng.uniformInt(1, trial % 4 == 0 ? 70 : 20));
        const int h = trial < 20 ? int(rng.uniformInt(1, 20)) : (trial < 40 ? trial - 19 : int(rng.uniformInt(1, 20)));
        const int levels = int(rng.uniformInt(2, 6));
        Grid<T> mask(w, h), marker(w, h);
        for (auto& v : mask.v) v = level<T>(rng, levels);
        for (auto& v : marker.v) v = level<T>(rng, levels);
        // Sparse markers (most elements at the far extreme) make long
        // propagations.
        if (trial % 3 == 0)
            for (auto& v : marker.v)
                if (rng.uniformInt(0, 9) != 0) v = levelAt<T>(dilate ? 0 : levels - 1, levels);
        for (NormCode norm : {NormL1, NormInf}) {
            const int e = int(sizeof(T));
            TestImage<T> m =
                recontest::toImage(mask, 1, e * int(rng.uniformInt(0, 3)), e * int(rng.uniformInt(0, 5)), rng);
            TestImage<T> k =
                recontest::toImage(marker, 2, e * int(rng.uniformInt(0, 3)), e * int(rng.uniformInt(0, 5)), rng);
            recontest::WorkBuffer buf({w, h}, recontest::pixelTypeOf<T>(), int(rng.uniformInt(0, 31)));
            ASSERT_EQ(recontest::reconstruct(dilate, m.roi(), m.stepInt(), k.roi(), k.stepInt(), {w, h}, buf.p, norm),
                      StatusOk);
            ASSERT_TRUE(k.guardsIntact());
            ASSERT_TRUE(buf.guardsIntact());
            ASSERT_TRUE(recontest::fromImage(k) == oracle(mask, marker, norm == NormInf, dilate))
                << w << "x" << h << " norm " << norm << " trial " << trial;
        }
    }
}

// A path that winds through the whole image: the worst case of the passes.
template <class T>
void serpentineCase(bool dilate) {
    for (auto [w, h] : {std::pair{20, 20}, std::pair{7, 31}, std::pair{33, 9}})
        for (NormCode norm : {NormL1, NormInf}) {
            const T high = T(200);
            Grid<T> mask = recontest::serpentine<T>(w, h, high);
            Grid<T> marker(w, h);
            // A value at the far end of the path runs back to its start.
            const auto [ex, ey] = recontest::serpentineEnd(w, h);
            if (dilate) {
                marker.at(ex, ey) = high;
            } else {
                // Erosion: the mask is low along the path and high off it.
                for (auto& v : mask.v) v = v == high ? T(0) : high;
                for (auto& v : marker.v) v = high;
                marker.at(ex, ey) = T(0);
            }
            Grid<T> got = marker;
            ASSERT_EQ(recontest::reconstructGrid(dilate, mask, got, norm), StatusOk);
            const Grid<T> want = oracle(mask, marker, norm == NormInf, dilate);
            ASSERT_TRUE(got == want) << w << "x" << h;
            EXPECT_EQ(got.at(0, 0), dilate ? high : T(0));  // the path was followed to its start
        }
}

// A NaN marker or mask anywhere: every call ends.
template <class T>
void nanEnds(uint64_t seed) {
    Rng rng(seed);
    const T nan = std::numeric_limits<T>::quiet_NaN();
    for (int trial = 0; trial < 60; ++trial) {
        const int w = int(rng.uniformInt(1, 16)), h = int(rng.uniformInt(1, 16));
        Grid<T> mask(w, h), marker(w, h);
        for (auto& v : mask.v) v = rng.uniformInt(0, 12) == 0 ? nan : level<T>(rng, 5);
        for (auto& v : marker.v) v = rng.uniformInt(0, 6) == 0 ? nan : level<T>(rng, 5);
        for (bool dilate : {true, false})
            for (NormCode norm : {NormL1, NormInf}) {
                Grid<T> k = marker;
                ASSERT_EQ(recontest::reconstructGrid(dilate, mask, k, norm), StatusOk);
            }
    }
    // A whole NaN marker returns at once.
    Grid<T> mask(5, 4), marker(5, 4);
    for (auto& v : mask.v) v = T(9);
    for (auto& v : marker.v) v = nan;
    for (bool dilate : {true, false})
        for (NormCode norm : {NormL1, NormInf}) {
            Grid<T> k = marker;
            ASSERT_EQ(recontest::reconstructGrid(dilate, mask, k, norm), StatusOk);
            for (T v : k.v) EXPECT_TRUE(std::isnan(v));
        }
}

// Mask and marker the same image: each combination with a neighbour row is
// done in place, so it moves the mask with the marker, and the sweeps then
// change nothing. So the forward raster pass takes every element to the
// extreme of itself and its upper neighbours (three with NormInf) as already
// updated, the backward pass the same upwards from the second row from the
// bottom; the propagation passes, which combine into a row of their own, then
// change nothing. (Only a propagation pass alone leaves such an image as it
// was.)
template <class T>
void maskIsMarker(bool dilate, int w, int h, uint64_t seed) {
    Rng rng(seed);
    for (NormCode norm : {NormL1, NormInf}) {
        Grid<T> g(w, h);
        for (auto& v : g.v) v = T(rng.uniformInt(0, std::numeric_limits<T>::max()));
        Grid<T> want = g;
        auto take = [&](int y, int from) {
            for (int x = 0; x < w; ++x)
                for (int dx = -1; dx <= 1; ++dx) {
                    if ((norm == NormL1 && dx != 0) || x + dx < 0 || x + dx >= w) continue;
                    const T n = want.at(x + dx, from);
                    T& v = want.at(x, y);
                    v = dilate ? (n > v ? n : v) : (n < v ? n : v);
                }
        };
        for (int y = 1; y < h; ++y) take(y, y - 1);
        for (int y = h - 2; y >= 0; --y) take(y, y + 1);
        WorkBuffer buf({w, h}, pixelTypeOf<T>());
        const int step = w * int(sizeof(T));
        ASSERT_EQ(reconstruct(dilate, g.v.data(), step, g.v.data(), step, {w, h}, buf.p, norm), StatusOk);
        EXPECT_TRUE(g == want) << norm;
    }
}

// One row with a barrier (a mask element that stops every value) at each
// position and the value entering from either end: the vector sweeps of the
// integer types must not carry it past the barrier, wherever it lies in a
// vector.
template <class T>
void barrierRows(bool dilate) {
    const T high = T(200), low = T(0);
    for (int w : {8, 9, 15, 16, 17, 31, 32, 33, 47})
        for (int barrier = 0; barrier < w; ++barrier)
            for (bool fromLeft : {true, false}) {
                Grid<T> mask(w, 1), marker(w, 1);
                for (int x = 0; x < w; ++x) {
                    mask.at(x, 0) = (x == barrier) == dilate ? low : high;
                    marker.at(x, 0) = dilate ? low : high;
                }
                marker.at(fromLeft ? 0 : w - 1, 0) = dilate ? high : low;
                Grid<T> got = marker;
                ASSERT_EQ(reconstructGrid(dilate, mask, got, NormL1), StatusOk);
                ASSERT_TRUE(got == oracle(mask, marker, false, dilate)) << w << " barrier " << barrier;
            }
}

}  // namespace recontest
