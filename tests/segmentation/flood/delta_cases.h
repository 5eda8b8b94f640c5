// What the gradient and range tests share: their reference tests written
// from the definitions, one call of either fill on a guarded copy of a grid
// against the search, and random images of both kinds.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "flood_exports.h"
#include "flood_reference.h"
#include "kbrcv.h"
#include "segmentation/flood_fill.h"

namespace floodtest {

enum class Kind { Gradient, Range };

// A step from a pixel of value r to one of value n passes: 8u and 16u when
// -lower <= n - r <= upper; 32f when |(n - r) + f| <= e with e and f the
// half sum and half difference of the deltas, in single precision.
template <class T>
bool gradientPasses(T n, T r, T lower, T upper) {
    if constexpr (std::is_floating_point_v<T>) {
        const float e = (lower + upper) * 0.5f, f = (lower - upper) * 0.5f;
        return std::fabs((n - r) + f) <= e;
    } else {
        const int64_t d = int64_t(n) - int64_t(r);
        return -int64_t(lower) <= d && d <= int64_t(upper);
    }
}

// The range around a seed value s: integers saturated to the type, floats
// as they come.
template <class T>
void rangeAround(T s, T lower, T upper, T& lo, T& hi) {
    if constexpr (std::is_floating_point_v<T>) {
        lo = s - lower;
        hi = s + upper;
    } else {
        const int64_t top = std::numeric_limits<T>::max();
        lo = T(std::max<int64_t>(int64_t(s) - lower, 0));
        hi = T(std::min<int64_t>(int64_t(s) + upper, top));
    }
}

template <class T, int C>
Region deltaRegion(Kind kind, const Grid<T, C>& g, Point seed, const T* lower, const T* upper, bool eight) {
    T lo[C], hi[C];
    for (int c = 0; c < C; ++c) rangeAround(g.at(seed.x, seed.y)[c], lower[c], upper[c], lo[c], hi[c]);
    return regionFrom<T, C>(g, seed, eight, [&](const T* from, const T* to) {
        for (int c = 0; c < C; ++c)
            if (kind == Kind::Gradient ? !gradientPasses(to[c], from[c], lower[c], upper[c])
                                       : !(lo[c] <= to[c] && to[c] <= hi[c]))
                return false;
        return true;
    });
}

// The fill through its export or, with a stack limit, through the internal
// entry that caps the stack.
template <class T, int C>
StatusCode callDelta(Kind kind, bool eight, T* im, int step, ImageSize roi, Point seed, const T* fill, const T* lo,
                     const T* hi, FilledRegion* r, uint8_t* buf, int64_t stackLimit) {
    namespace f = kbr::flood;
    if (stackLimit < 0)
        return kind == Kind::Gradient ? Exports<T, C>::gradient(eight, im, step, roi, seed, fill, lo, hi, r, buf)
                                      : Exports<T, C>::range(eight, im, step, roi, seed, fill, lo, hi, r, buf);
    if (kind == Kind::Gradient)
        return eight ? f::fillGradient<T, C, true>(im, step, roi, seed, fill, lo, hi, r, buf, stackLimit)
                     : f::fillGradient<T, C, false>(im, step, roi, seed, fill, lo, hi, r, buf, stackLimit);
    return eight ? f::fillRange<T, C, true>(im, step, roi, seed, fill, lo, hi, r, buf, stackLimit)
                 : f::fillRange<T, C, false>(im, step, roi, seed, fill, lo, hi, r, buf, stackLimit);
}

// One call on a guarded copy of g (margin of other pixels, padded steps,
// an exact-size buffer at an odd address) against the search.
template <class T, int C>
void checkDelta(Kind kind, const Grid<T, C>& g, Point seed, const T* fill, const T* lower, const T* upper, bool eight,
                Rng& rng, int64_t stackLimit) {
    SCOPED_TRACE(testing::Message() << (kind == Kind::Gradient ? "gradient " : "range ") << g.w << "x" << g.h
                                    << " seed (" << seed.x << "," << seed.y << ") " << (eight ? "8Con" : "4Con")
                                    << " stack " << stackLimit << " lower " << +lower[0] << " upper " << +upper[0]);
    TestImage<T> im = toImage(g, rng, int(rng.uniformInt(0, 2)), int(rng.uniformInt(0, 5)) * int(sizeof(T)));
    WorkBuffer buf(gradBufferSize(g.w, g.h), int(rng.uniformInt(0, 7)));
    FilledRegion region = untouchedRegion();
    const StatusCode status = callDelta<T, C>(kind, eight, im.roi(), im.stepInt(), {g.w, g.h}, seed, fill, lower,
                                              upper, &region, buf.data(), stackLimit);
    ASSERT_EQ(status, StatusOk);
    ASSERT_TRUE(im.guardsIntact());
    ASSERT_TRUE(buf.canaryIntact());
    const Region want = deltaRegion<T, C>(kind, g, seed, lower, upper, eight);
    EXPECT_TRUE(sameGrid(fromImage<T, C>(im), filled(g, want, fill)));
    expectRegion<T, C>(region, want, fill);
}

// Random images: a ramp with noise (long regions) or noise alone, deltas
// of 0, small or large, seeds anywhere, fill values anywhere.
template <class T, int C>
void compareDelta(Kind kind, uint64_t seed, int64_t stackLimit, int trials, int widest = 40) {
    Rng rng(seed);
    for (int trial = 0; trial < trials; ++trial) {
        const int w = trial < 40 ? trial + 1 : int(rng.uniformInt(1, widest));
        const int h = int(rng.uniformInt(1, 16));
        const bool smooth = trial % 2 == 0;
        Grid<T, C> g(w, h);
        const double slope = rng.uniformReal(-3, 3), noise = smooth ? 2 : 40, base = 100;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < C; ++c) {
                    const double v = base + slope * (x + y) + c + rng.uniformReal(-noise, noise);
                    if constexpr (std::is_floating_point_v<T>) g.at(x, y)[c] = T(std::round(v * 4) / 4);
                    else if constexpr (std::is_same_v<T, uint16_t>) g.at(x, y)[c] = T(std::clamp(v * 300, 0.0, 65535.0));
                    else g.at(x, y)[c] = T(std::clamp(v, 0.0, 255.0));
                }
        const double scale = std::is_same_v<T, uint16_t> ? 300 : 1;
        T lower[C], upper[C], fill[C];
        for (int c = 0; c < C; ++c) {
            const int pick = int(rng.uniformInt(0, 3));
            auto delta = [&]() {
                const double d = pick == 0 ? 0 : pick == 3 ? rng.uniformReal(0, 120) : rng.uniformReal(0, 6);
                if constexpr (std::is_floating_point_v<T>) return T(std::round(d * 4) / 4);
                else return T(std::min(d * scale, double(std::numeric_limits<T>::max())));
            };
            lower[c] = delta();
            upper[c] = delta();
            fill[c] = T(rng.uniformInt(0, 255));
        }
        const Point s{int(rng.uniformInt(0, w - 1)), int(rng.uniformInt(0, h - 1))};
        for (bool eight : {false, true}) checkDelta<T, C>(kind, g, s, fill, lower, upper, eight, rng, stackLimit);
    }
}

// Every form on random images with the buffer's stack, wide rows of the
// three-channel blocks among them.
inline void searchEveryForm(Kind kind) {
    constexpr int64_t full = kbr::flood::kBufferCapacity;
    compareDelta<uint8_t, 1>(kind, 1, full, 120);
    compareDelta<uint8_t, 3>(kind, 2, full, 60);
    compareDelta<uint16_t, 1>(kind, 3, full, 80);
    compareDelta<uint16_t, 3>(kind, 4, full, 60);
    compareDelta<float, 1>(kind, 5, full, 120);
    compareDelta<float, 3>(kind, 6, full, 60);
    compareDelta<uint8_t, 3>(kind, 7, full, 50, 120);
    compareDelta<uint16_t, 3>(kind, 8, full, 50, 120);
}

// A stack of one, two and three entries: most runs find it full.
inline void searchSmallStacks(Kind kind) {
    for (int64_t entries : {1, 2, 3}) {
        compareDelta<uint8_t, 1>(kind, 10 + uint64_t(entries), entries, 60);
        compareDelta<uint16_t, 3>(kind, 20 + uint64_t(entries), entries, 30);
        compareDelta<float, 1>(kind, 30 + uint64_t(entries), entries, 60);
    }
    compareDelta<uint8_t, 1>(kind, 35, 1, 60, 200);
}

template <class T, int C>
struct Delta {
    StatusCode status;
    Grid<T, C> image;
    FilledRegion region;
    bool bufferUntouched;
};

// A fill of a plain grid (step of the row's bytes) through the export.
template <class T, int C>
Delta<T, C> deltaFill(Kind kind, Grid<T, C> g, Point seed, const T* fill, const T* lower, const T* upper,
                      bool eight) {
    WorkBuffer buf(gradBufferSize(g.w, g.h));
    Delta<T, C> d{StatusOk, {}, untouchedRegion(), false};
    d.status = callDelta<T, C>(kind, eight, g.v.data(), g.w * C * int(sizeof(T)), {g.w, g.h}, seed, fill, lower,
                               upper, &d.region, buf.data(), kbr::flood::kBufferCapacity);
    d.image = g;
    d.bufferUntouched = buf.untouched();
    return d;
}

}  // namespace floodtest
