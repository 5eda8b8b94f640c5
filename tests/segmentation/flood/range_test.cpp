// Flood fills by range: the twelve exports against a search over pixels
// tested against the seed's bounds, the fill with a stack of a few entries,
// the worked cases, fills whose fill value lies within the bounds, and the
// check order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "delta_cases.h"
#include "flood_reference.h"
#include "kbrcv.h"

namespace {

using namespace floodtest;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr Kind kRange = Kind::Range;

TEST(FloodFillRange, Search) { searchEveryForm(kRange); }

// A stack of a few entries: most runs are taken without a push and found
// on from by the rescans.
TEST(FloodFillRange, SmallStacks) { searchSmallStacks(kRange); }

// Negative float deltas: the range may leave the seed's value out, or be
// empty; the seed is filled all the same.
TEST(FloodFillRange, NegativeFloatDeltas) {
    Rng rng(40);
    for (int trial = 0; trial < 80; ++trial) {
        const int w = int(rng.uniformInt(1, 40)), h = int(rng.uniformInt(1, 10));
        Grid<float, 1> g(w, h);
        for (auto& v : g.v) v = float(rng.uniformInt(0, 8)) * 0.5f;
        const Point s{int(rng.uniformInt(0, w - 1)), int(rng.uniformInt(0, h - 1))};
        const float fill = float(rng.uniformInt(0, 8)) * 0.5f;
        const float lower = float(rng.uniformInt(-4, 4)) * 0.5f, upper = float(rng.uniformInt(-4, 4)) * 0.5f;
        for (bool eight : {false, true}) checkDelta<float, 1>(kRange, g, s, &fill, &lower, &upper, eight, rng, -1);
    }
}

// Fill values within the bounds (8u: any value of the seed's) on rings,
// combs and random images: every call ends with the connected set.
TEST(FloodFillRange, FillValueWithinTheBounds) {
    Rng rng(41);
    for (int trial = 0; trial < 120; ++trial) {
        const int w = int(rng.uniformInt(1, 40)), h = int(rng.uniformInt(1, 16));
        Grid<uint8_t, 1> g(w, h);
        for (auto& v : g.v) v = rng.uniformInt(0, 2) == 0 ? 200 : uint8_t(rng.uniformInt(10, 12));
        const Point s{int(rng.uniformInt(0, w - 1)), int(rng.uniformInt(0, h - 1))};
        const uint8_t fill = uint8_t(rng.uniformInt(10, 12)), lower = 2, upper = 2;
        for (bool eight : {false, true})
            for (int64_t stack : {int64_t(-1), int64_t(1), int64_t(2)})
                checkDelta<uint8_t, 1>(kRange, g, s, &fill, &lower, &upper, eight, rng, stack);
    }
}

// ---------------------------------------------------------------------------
// Worked cases
// ---------------------------------------------------------------------------

// Seed 100, deltas 30 and 200: 70..255.
TEST(FloodFillRange, SaturatedBounds) {
    Grid<uint8_t, 1> g(6, 1);
    g.v = {100, 70, 255, 69, 100, 100};
    const uint8_t fill = 1, lower = 30, upper = 200;
    EXPECT_EQ(deltaFill(kRange, g, {0, 0}, &fill, &lower, &upper, false).region.area, 3.0);
    // Seed 10, lower 30: from 0.
    g.v = {10, 0, 0, 11, 12, 13};
    const uint8_t up1 = 1;
    EXPECT_EQ(deltaFill(kRange, g, {0, 0}, &fill, &lower, &up1, false).image.v,
              (std::vector<uint8_t>{1, 1, 1, 1, 12, 13}));
    // 16u: 65000 + 1000 is 65535.
    Grid<uint16_t, 1> s(3, 1);
    s.v = {65000, 65535, 64999};
    const uint16_t f16 = 7, zero = 0, thousand = 1000;
    EXPECT_EQ(deltaFill(kRange, s, {0, 0}, &f16, &zero, &thousand, false).image.v,
              (std::vector<uint16_t>{7, 7, 64999}));
}

TEST(FloodFillRange, OnePixel) {
    Grid<uint8_t, 1> g(1, 1);
    g.v = {5};
    const uint8_t fill = 9, d = 0;
    const auto r = deltaFill(kRange, g, {0, 0}, &fill, &d, &d, true);
    EXPECT_EQ(r.region.area, 1.0);
    EXPECT_EQ(r.region.value[0], 9.0);
    EXPECT_EQ(r.region.value[1], 0.0);
    EXPECT_EQ(r.region.rect.width, 1);
    EXPECT_EQ(r.region.rect.height, 1);
    EXPECT_TRUE(r.bufferUntouched);
}

TEST(FloodFillRange, EqualBlockFilledWhole) {
    Grid<uint8_t, 1> g(4, 3);
    for (auto& v : g.v) v = 50;
    const uint8_t fill = 200, d = 5;
    const auto r = deltaFill(kRange, g, {1, 1}, &fill, &d, &d, false);
    EXPECT_EQ(r.region.area, 12.0);
    EXPECT_EQ(r.region.rect.x, 0);
    EXPECT_EQ(r.region.rect.y, 0);
    EXPECT_EQ(r.region.rect.width, 4);
    EXPECT_EQ(r.region.rect.height, 3);
    // 2 x 2 of equal values, the fill value within the bounds too.
    Grid<uint8_t, 1> small(2, 2);
    for (auto& v : small.v) v = 50;
    const uint8_t inside = 50;
    for (bool eight : {false, true}) {
        EXPECT_EQ(deltaFill(kRange, small, {0, 0}, &fill, &d, &d, eight).region.area, 4.0);
        EXPECT_EQ(deltaFill(kRange, small, {1, 1}, &inside, &d, &d, eight).region.area, 4.0);
    }
}

TEST(FloodFillRange, TwentyByTwo) {
    Grid<uint8_t, 1> g(20, 2);
    for (int x = 0; x < 20; ++x) {
        *g.at(x, 0) = 120;
        *g.at(x, 1) = x < 2 ? 130 : 0;
    }
    const uint8_t fill = 7, d = 20;
    const auto r = deltaFill(kRange, g, {0, 0}, &fill, &d, &d, false);
    EXPECT_EQ(r.region.area, 22.0);
    EXPECT_EQ(r.region.rect.x, 0);
    EXPECT_EQ(r.region.rect.y, 0);
    EXPECT_EQ(r.region.rect.width, 20);
    EXPECT_EQ(r.region.rect.height, 2);
    EXPECT_EQ(*r.image.at(1, 1), 7);
}

TEST(FloodFillRange, FloatBounds) {
    Grid<float, 1> g(3, 1);
    g.v = {kNaN, 1, kNaN};
    const float fill = 2, d = 100;
    EXPECT_EQ(deltaFill(kRange, g, {0, 0}, &fill, &d, &d, true).region.area, 1.0);
    // Around 5 with lower -1, upper 2: 6..7; the seed is filled, the 5s not.
    Grid<float, 1> h(6, 1);
    h.v = {5, 6, 7, 5, 6.5f, 8};
    const float lower = -1, upper = 2;
    const auto r = deltaFill(kRange, h, {0, 0}, &fill, &lower, &upper, false);
    EXPECT_EQ(r.image.v, (std::vector<float>{2, 2, 2, 5, 6.5f, 8}));
    EXPECT_EQ(r.region.area, 3.0);
}

TEST(FloodFillRange, ThreeChannelsEachInRange) {
    Grid<uint8_t, 3> g(3, 1);
    g.v = {10, 20, 30, 11, 19, 33, 12, 21, 31};
    const uint8_t fill[3] = {0, 0, 0}, lower[3] = {2, 2, 2}, upper[3] = {2, 2, 2};
    EXPECT_EQ(deltaFill(kRange, g, {0, 0}, fill, lower, upper, false).region.area, 1.0);  // 33 is out
    const uint8_t wider[3] = {2, 2, 3};
    EXPECT_EQ(deltaFill(kRange, g, {0, 0}, fill, lower, wider, false).region.area, 3.0);
}

// A ring around a hole, filled with the seed's own value: the fill ends,
// with the ring.
TEST(FloodFillRange, RingWithTheSeedsValue) {
    Grid<uint8_t, 1> g(5, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) *g.at(x, y) = (x == 0 || y == 0 || x == 4 || y == 4) ? 40 : 0;
    *g.at(2, 2) = 40;  // inside the hole, not connected
    const uint8_t fill = 40, zero = 0;
    for (bool eight : {false, true}) {
        const auto r = deltaFill(kRange, g, {2, 4}, &fill, &zero, &zero, eight);
        EXPECT_EQ(r.region.area, 16.0);
    }
}

// ---------------------------------------------------------------------------
// Checks
// ---------------------------------------------------------------------------

TEST(FloodFillRange, CheckOrder) {
    std::vector<uint8_t> buf(4096), b(256);
    std::vector<uint16_t> s(256);
    std::vector<float> f(256);
    FilledRegion r{};
    const uint8_t b3[3] = {1, 1, 1};
    const float f3[3] = {1, 1, 1};
    EXPECT_EQ(kbriFloodFill_Range4Con_8u_C3IR(b.data(), 12, {4, 4}, {0, 0}, b3, b3, b3, &r, buf.data()), StatusOk);
    EXPECT_EQ(kbriFloodFill_Range4Con_8u_C3IR(b.data(), 11, {4, 4}, {0, 0}, b3, b3, b3, &r, buf.data()),
              StatusBadStep);
    EXPECT_EQ(kbriFloodFill_Range8Con_32f_C3IR(f.data(), 44, {4, 4}, {0, 0}, f3, f3, f3, &r, buf.data()),
              StatusBadStep);
    EXPECT_EQ(kbriFloodFill_Range4Con_16u_C1IR(s.data(), 9, {4, 4}, {0, 0}, 1, 1, 1, &r, buf.data()),
              StatusMisalignedStep);
    EXPECT_EQ(kbriFloodFill_Range8Con_32f_C1IR(f.data(), 18, {4, 4}, {0, 0}, 1, 1, 1, &r, buf.data()),
              StatusMisalignedStep);
    EXPECT_EQ(kbriFloodFill_Range4Con_32f_C3IR(f.data(), 48, {0, 4}, {0, 0}, f3, nullptr, f3, &r, buf.data()),
              StatusNullPointer);
    EXPECT_EQ(kbriFloodFill_Range4Con_8u_C1IR(b.data(), 2, {0, 4}, {0, 0}, 1, 1, 1, &r, buf.data()), StatusBadSize);
    EXPECT_EQ(kbriFloodFill_Range8Con_8u_C1IR(b.data(), 4, {4, 4}, {0, 4}, 1, 1, 1, &r, buf.data()),
              StatusOutOfRange);
    // The deltas are not checked.
    EXPECT_EQ(kbriFloodFill_Range4Con_32f_C1IR(f.data(), 16, {4, 4}, {0, 0}, 1, -1, kNaN, &r, buf.data()), StatusOk);
    FilledRegion before = untouchedRegion(), after = before;
    EXPECT_EQ(kbriFloodFill_Range8Con_8u_C1IR(b.data(), 63161684, {63161684, 2}, {0, 0}, 1, 1, 1, &after, buf.data()),
              StatusSizeTooLarge);
    EXPECT_TRUE(sameRegion(before, after));
}

}  // namespace
