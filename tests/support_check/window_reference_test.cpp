// The shared window minimum and maximum: the worked cases of dilation and
// erosion, and the stated rules for ties, NaNs and empty masks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "kbrcv.h"
#include "support/border_reference.h"
#include "support/image.h"
#include "support/window_reference.h"

namespace {

using kbrtest::borderedCopy;
using kbrtest::extentFor;
using kbrtest::Plane;
using kbrtest::TestImage;

TEST(WindowReference, DilationAndErosionCases) {
    const uint8_t ones3x3[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    // A 3 x 3 mask of ones on a 2 x 2 region with repeated edges: every output
    // is the maximum (minimum) of the four pixels.
    TestImage<uint8_t> img(2, 2);
    img.fill([](int x, int y, int) { return 10 + 7 * x + 3 * y; });
    const auto b = borderedCopy<uint8_t>(kbrtest::viewOf(img), BorderRepeatEdge, nullptr, extentFor(3, 3, 1, 1));
    const Plane<uint8_t> hi = kbrtest::windowMax(b, ones3x3, 3, 3, 1, 1);
    const Plane<uint8_t> lo = kbrtest::windowMin(b, ones3x3, 3, 3, 1, 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(hi.at(x, y), 20);
            EXPECT_EQ(lo.at(x, y), 10);
        }
    // A 1 x 1 region with a constant border: the larger of value and pixel.
    TestImage<uint8_t> one(1, 1);
    one.fill([](int, int, int) { return 40; });
    for (const uint8_t v : {uint8_t(30), uint8_t(90)}) {
        const auto bf = borderedCopy<uint8_t>(kbrtest::viewOf(one), BorderFixedValue, &v, extentFor(3, 3, 1, 1));
        EXPECT_EQ(kbrtest::windowMax(bf, ones3x3, 3, 3, 1, 1).at(0, 0), v > 40 ? v : 40);
    }
    // An even 2 x 2 mask anchored at (0, 0) takes each pixel with its right,
    // lower and lower-right neighbours.
    TestImage<uint8_t> big(4, 3);
    big.fill([](int x, int y, int) { return (x * 37 + y * 91) % 101; });
    const uint8_t ones2x2[4] = {1, 1, 1, 1};
    const auto b2 = borderedCopy<uint8_t>(kbrtest::viewOf(big), BorderRepeatEdge, nullptr, extentFor(2, 2, 0, 0));
    const Plane<uint8_t> d = kbrtest::windowMax(b2, ones2x2, 2, 2, 0, 0);
    for (int y = 0; y + 1 < 3; ++y)
        for (int x = 0; x + 1 < 4; ++x)
            EXPECT_EQ(d.at(x, y), std::max({big.at(x, y), big.at(x + 1, y), big.at(x, y + 1), big.at(x + 1, y + 1)}));
    // Reflect: the cell up and left of the first pixel is pixel (1, 1).
    const uint8_t corner[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    const auto br = borderedCopy<uint8_t>(kbrtest::viewOf(big), BorderReflect, nullptr, extentFor(3, 3, 1, 1));
    EXPECT_EQ(kbrtest::windowMax(br, corner, 3, 3, 1, 1).at(0, 0), big.at(1, 1));
}

TEST(WindowReference, TiesNaNsAndEmptyMasks) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TestImage<float> img(3, 1);
    const float row[] = {2.0f, nan, -1.0f};
    img.fill([&](int x, int, int) { return row[x]; });
    const auto b = borderedCopy<float>(kbrtest::viewOf(img), BorderRepeatEdge, nullptr, extentFor(3, 1, 1, 0));
    const uint8_t self[3] = {0, 1, 1}, ones[3] = {1, 1, 1};
    // Pixel 0 sees 2 then NaN: a later NaN is passed over.
    EXPECT_EQ(kbrtest::windowMax(b, self, 3, 1, 1, 0).at(0, 0), 2.0f);
    EXPECT_EQ(kbrtest::windowMin(b, self, 3, 1, 1, 0).at(0, 0), 2.0f);
    // Pixel 1 sees NaN first: it stays.
    EXPECT_TRUE(std::isnan(kbrtest::windowMax(b, self, 3, 1, 1, 0).at(1, 0)));
    EXPECT_TRUE(std::isnan(kbrtest::windowMin(b, self, 3, 1, 1, 0).at(1, 0)));
    // Pixel 2 sees -1, -1 (repeated edge); with all three cells NaN, -1, -1.
    EXPECT_EQ(kbrtest::windowMax(b, self, 3, 1, 1, 0).at(2, 0), -1.0f);
    EXPECT_TRUE(std::isnan(kbrtest::windowMin(b, ones, 3, 1, 1, 0).at(2, 0)));
    // Equal values keep the first: +0 before -0.
    TestImage<float> zeros(2, 1);
    zeros.fill([](int x, int, int) { return x == 0 ? 0.0f : -0.0f; });
    const auto bz = borderedCopy<float>(kbrtest::viewOf(zeros), BorderRepeatEdge, nullptr, extentFor(2, 1, 0, 0));
    const uint8_t pair[2] = {1, 1};
    EXPECT_FALSE(std::signbit(kbrtest::windowMax(bz, pair, 2, 1, 0, 0).at(0, 0)));
    EXPECT_FALSE(std::signbit(kbrtest::windowMin(bz, pair, 2, 1, 0, 0).at(0, 0)));
    // No selected cell: the pixel itself.
    const uint8_t none[3] = {0, 0, 0};
    EXPECT_EQ(kbrtest::windowMax(b, none, 3, 1, 1, 0).at(2, 0), -1.0f);
    EXPECT_THROW(kbrtest::windowMax(b, ones, 3, 1, 2, 0), std::invalid_argument);
}

}  // namespace
