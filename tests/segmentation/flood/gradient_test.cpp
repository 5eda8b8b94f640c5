// Flood fills by gradient: the twelve exports against a search over steps
// on random smooth and noisy images, the fill with a stack of a few
// entries, the worked cases and the check order.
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

// A quiet NaN serves both as pixel values and as bounds the checks must reject.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr Kind kGrad = Kind::Gradient;

// kGrad makes the shared search run the gradient exports of every form.
TEST(FloodFillGradient, Search) { searchEveryForm(kGrad); }

// A stack of a few entries: most runs are left pending and pushed again
// later.
TEST(FloodFillGradient, SmallStacks) { searchSmallStacks(kGrad); }

// NaN pixels fail every step, the seed row's included; a NaN seed fills
// only itself.
TEST(FloodFillGradient, NanPixels) {
    Rng rng(40);
    for (int trial = 0; trial < 60; ++trial) {
        const int w = int(rng.uniformInt(1, 40)), h = int(rng.uniformInt(1, 10));
        Grid<float, 1> g(w, h);
        // About one pixel in ten is NaN; the rest take values 0 to 3, so steps of one pass the
        // bounds of 1 and larger jumps fail.
        for (auto& v : g.v) v = rng.uniformInt(0, 9) == 0 ? kNaN : float(rng.uniformInt(0, 3));
        const Point s{int(rng.uniformInt(0, w - 1)), int(rng.uniformInt(0, h - 1))};
        const float fill = 9, lower = 1, upper = 1;
        for (bool eight : {false, true}) checkDelta<float, 1>(kGrad, g, s, &fill, &lower, &upper, eight, rng, -1);
    }
    // The seed (1,0) is the NaN; even with 8-connectivity none of its five neighbours holding 1
    // joins, so only that pixel becomes 9.
    Grid<float, 1> g(3, 2);
    g.v = {1, kNaN, 1, 1, 1, 1};
    const float fill = 9, zero = 0;
    const auto d = deltaFill(kGrad, g, {1, 0}, &fill, &zero, &zero, true);
    EXPECT_EQ(d.region.area, 1.0);
    EXPECT_EQ(d.image.v, (std::vector<float>{1, 9, 1, 1, 1, 1}));
}

// ---------------------------------------------------------------------------
// Worked cases
// ---------------------------------------------------------------------------

TEST(FloodFillGradient, ZeroDeltasFillThePlateau) {
    // Zero bounds make each step need equal values, so the fill takes the connected 4s around the
    // seed.
    Grid<uint8_t, 1> g(5, 3);
    g.v = {4, 4, 5, 4, 4,  //
           4, 5, 4, 5, 4,  //
           4, 4, 4, 4, 5};
    const uint8_t fill = 9, zero = 0;
    const auto four = deltaFill(kGrad, g, {0, 0}, &fill, &zero, &zero, false);
    // The eight pixels are (0,0), (1,0), the left column, the bottom row up to x=3, and (2,1)
    // above it.
    EXPECT_EQ(four.region.area, 8.0);
    EXPECT_EQ(four.image.v, (std::vector<uint8_t>{9, 9, 5, 4, 4, 9, 5, 9, 5, 4, 9, 9, 9, 9, 5}));
    const auto eight = deltaFill(kGrad, g, {0, 0}, &fill, &zero, &zero, true);
    // The diagonal step from (2,1) to (3,0) opens the top-right 4s: (3,0), (4,0) and (4,1) add
    // three to the eight.
    EXPECT_EQ(eight.region.area, 11.0);
}

TEST(FloodFillGradient, RampOneWay) {
    Grid<uint16_t, 1> g(40, 1);
    for (int x = 0; x < 40; ++x) g.v[std::size_t(x)] = uint16_t(x);
    // With lower 0 and upper 1, a step to a value one higher passes and a step to one lower fails.
    const uint16_t fill = 500, lower = 0, upper = 1;
    // From 0 every step rises by one, so the fill runs the whole row of 40.
    const auto up = deltaFill(kGrad, g, {0, 0}, &fill, &lower, &upper, false);
    EXPECT_EQ(up.region.area, 40.0);
    EXPECT_EQ(up.region.rect.width, 40);
    // From 39 every step falls by one, so even 8-connectivity leaves only the seed.
    const auto down = deltaFill(kGrad, g, {39, 0}, &fill, &lower, &upper, true);
    EXPECT_EQ(down.region.area, 1.0);
    EXPECT_EQ(down.region.rect.x, 39);
    EXPECT_TRUE(up.bufferUntouched);
}

// No early return: a seed that holds the fill value is filled and counted.
TEST(FloodFillGradient, SeedHoldingTheFillValue) {
    // The 7s at (0,0), (1,0) and (0,1) join under zero bounds; their box spans 2 by 2.
    Grid<uint8_t, 1> g(3, 3);
    g.v = {7, 7, 0, 7, 0, 0, 0, 0, 0};
    const uint8_t fill = 7, zero = 0;
    const auto d = deltaFill(kGrad, g, {0, 0}, &fill, &zero, &zero, false);
    EXPECT_EQ(d.status, StatusOk);
    EXPECT_EQ(d.region.area, 3.0);
    EXPECT_EQ(d.region.rect.width, 2);
    EXPECT_EQ(d.region.rect.height, 2);
}

TEST(FloodFillGradient, OnePixel) {
    Grid<float, 3> g(1, 1);
    g.v = {1, 2, 3};
    const float fill[3] = {4, 5, 6}, d3[3] = {1, 1, 1};
    const auto d = deltaFill(kGrad, g, {0, 0}, fill, d3, d3, true);
    EXPECT_EQ(d.region.area, 1.0);
    EXPECT_EQ(d.region.rect.x, 0);
    EXPECT_EQ(d.region.rect.y, 0);
    EXPECT_EQ(d.region.rect.width, 1);
    EXPECT_EQ(d.region.rect.height, 1);
    EXPECT_EQ(d.region.value[2], 6.0);
    EXPECT_EQ(d.image.v, (std::vector<float>{4, 5, 6}));
}

// Pixels that touch at a corner: 4Con never steps across, 8Con does when
// the step passes.
TEST(FloodFillGradient, CornerSteps) {
    // The seed's orthogonal neighbours differ by 190 and never join; the diagonal pixel is 2 above
    // it.
    Grid<uint8_t, 1> g(2, 2);
    g.v = {10, 200, 200, 12};
    const uint8_t fill = 1, lower = 0;
    for (uint8_t upper : {1, 2}) {
        EXPECT_EQ(deltaFill(kGrad, g, {0, 0}, &fill, &lower, &upper, false).region.area, 1.0);
        // Upper 2 lets the 8-connected fill take the diagonal 12; upper 1 stops it.
        EXPECT_EQ(deltaFill(kGrad, g, {0, 0}, &fill, &lower, &upper, true).region.area, upper == 2 ? 2.0 : 1.0);
    }
}

// The tests see the values from before the call: a fill value within the
// deltas of the border pixels spreads nothing.
TEST(FloodFillGradient, FillValueSpreadsNothing) {
    Grid<uint8_t, 1> g(4, 1);
    g.v = {50, 50, 60, 61};
    const uint8_t fill = 59, delta = 1;
    // Only the two 50s fill. Had the written 59 been compared, 59 to 60 and 60 to 61 would each
    // pass with bounds of 1.
    const auto d = deltaFill(kGrad, g, {0, 0}, &fill, &delta, &delta, false);
    EXPECT_EQ(d.image.v, (std::vector<uint8_t>{59, 59, 60, 61}));
}

TEST(FloodFillGradient, ThreeChannelsPassInAll) {
    Grid<uint16_t, 3> g(2, 1);
    // The second pixel is one above in channels 0 and 1 and three above in channel 2.
    g.v = {100, 100, 100, 101, 101, 103};
    const uint16_t fill[3] = {0, 0, 0}, lower[3] = {0, 0, 0}, upper[3] = {1, 1, 2};
    // Channel 2 rises by 3 against an upper of 2, so the step fails even though the other two
    // channels pass.
    EXPECT_EQ(deltaFill(kGrad, g, {0, 0}, fill, lower, upper, false).region.area, 1.0);
    const uint16_t wider[3] = {1, 1, 3};
    EXPECT_EQ(deltaFill(kGrad, g, {0, 0}, fill, lower, wider, false).region.area, 2.0);
}

// ---------------------------------------------------------------------------
// Checks
// ---------------------------------------------------------------------------

TEST(FloodFillGradient, CheckOrder) {
    // One 4096-byte buffer serves every call; each image is 4 by 4.
    std::vector<uint8_t> buf(4096);
    std::vector<uint8_t> b(256);
    std::vector<uint16_t> s(256);
    std::vector<float> f(256);
    FilledRegion r{};
    const uint8_t b3[3] = {1, 1, 1};
    const float f3[3] = {1, 1, 1};
    // Three 8-bit channels across 4 pixels need 12 bytes a row, so 12 passes and 11 is too short.
    EXPECT_EQ(kbriFloodFill_Grad4Con_8u_C3IR(b.data(), 12, {4, 4}, {0, 0}, b3, b3, b3, &r, buf.data()), StatusOk);
    EXPECT_EQ(kbriFloodFill_Grad4Con_8u_C3IR(b.data(), 11, {4, 4}, {0, 0}, b3, b3, b3, &r, buf.data()), StatusBadStep);
    // Three floats across 4 pixels need 48 bytes; 44 is short.
    EXPECT_EQ(kbriFloodFill_Grad8Con_32f_C3IR(f.data(), 48, {4, 4}, {0, 0}, f3, f3, f3, &r, buf.data()), StatusOk);
    EXPECT_EQ(kbriFloodFill_Grad8Con_32f_C3IR(f.data(), 44, {4, 4}, {0, 0}, f3, f3, f3, &r, buf.data()),
              StatusBadStep);
    // Step 9 covers the 8-byte row but is not a multiple of 2, so it is misaligned rather than too
    // short; 18 likewise is not a multiple of 4 for floats.
    EXPECT_EQ(kbriFloodFill_Grad4Con_16u_C1IR(s.data(), 9, {4, 4}, {0, 0}, 1, 1, 1, &r, buf.data()),
              StatusMisalignedStep);
    EXPECT_EQ(kbriFloodFill_Grad8Con_32f_C1IR(f.data(), 18, {4, 4}, {0, 0}, 1, 1, 1, &r, buf.data()),
              StatusMisalignedStep);
    // A negative lower bound and a NaN upper bound are both rejected.
    EXPECT_EQ(kbriFloodFill_Grad4Con_32f_C1IR(f.data(), 16, {4, 4}, {0, 0}, 1, -0.5f, 1, &r, buf.data()),
              StatusOutOfRange);
    EXPECT_EQ(kbriFloodFill_Grad4Con_32f_C1IR(f.data(), 16, {4, 4}, {0, 0}, 1, 1, kNaN, &r, buf.data()),
              StatusOutOfRange);
    // Only the third channel's bound is NaN, so every channel's bound is checked, not just the
    // first.
    const float lateNaN[3] = {1, 1, kNaN};
    EXPECT_EQ(kbriFloodFill_Grad4Con_32f_C3IR(f.data(), 48, {4, 4}, {0, 0}, f3, f3, lateNaN, &r, buf.data()),
              StatusOutOfRange);
    // Zero deltas pass, and the delta check follows the seed check.
    EXPECT_EQ(kbriFloodFill_Grad4Con_32f_C1IR(f.data(), 16, {4, 4}, {0, 0}, 1, -0.0f, 0, &r, buf.data()), StatusOk);
    EXPECT_EQ(kbriFloodFill_Grad4Con_32f_C1IR(f.data(), 16, {4, 4}, {4, 0}, 1, -1, 1, &r, buf.data()),
              StatusOutOfRange);
    // The empty ROI would fail its size check, yet the null bound is reported, so the null check
    // comes first.
    EXPECT_EQ(kbriFloodFill_Grad4Con_32f_C3IR(f.data(), 48, {0, 4}, {0, 0}, f3, nullptr, f3, &r, buf.data()),
              StatusNullPointer);
    EXPECT_EQ(kbriFloodFill_Grad4Con_8u_C1IR(b.data(), 4, {4, 4}, {0, 0}, 1, 1, 1, nullptr, buf.data()),
              StatusNullPointer);
    // A zero-width ROI gives StatusBadSize.
    EXPECT_EQ(kbriFloodFill_Grad4Con_8u_C1IR(b.data(), 2, {0, 4}, {0, 0}, 1, 1, 1, &r, buf.data()), StatusBadSize);
    // Seed y 4 lies one past the last row of a 4-row ROI.
    EXPECT_EQ(kbriFloodFill_Grad8Con_8u_C1IR(b.data(), 4, {4, 4}, {0, 4}, 1, 1, 1, &r, buf.data()), StatusOutOfRange);
    // Two rows whose buffer no size query reports.
    FilledRegion before = untouchedRegion(), after = before;
    EXPECT_EQ(kbriFloodFill_Grad8Con_8u_C1IR(b.data(), 63161684, {63161684, 2}, {0, 0}, 1, 1, 1, &after, buf.data()),
              StatusSizeTooLarge);
    // The record still holds its 0x7B pattern, so the size failure writes nothing to it.
    EXPECT_TRUE(sameRegion(before, after));
}

}  // namespace
