// Worked values of the float three-channel kernels: which elements of a row
// take which order of the sums, for 3, 5 and any number of taps, the column
// orders, the right end's order by phase, and signed zeros.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "harness.h"
#include "pyramid/down/kernels.h"

namespace {

using namespace kbrtest;

using Pin32f = Pin<float, float>;

float twoTo(int e) { return std::ldexp(1.0f, e); }

// value(element, row): the same for every row unless it reads the row.
Pin32f pinC3(int w, int h, const std::vector<float>& taps, const std::function<float(int, int)>& value) {
    const int k = 2 * int(taps.size()) - 1;
    const kbr::PyramidDownKernel<float, float> kernel =
        k == 3 ? kbr::pyrDownFilter3_32f_C3 : (k == 5 ? kbr::pyrDownFilter5_32f_C3 : kbr::pyrDownFilterN_32f_C3);
    // The margin around the region, which mirrored calls never read, holds 0.
    return Pin32f(kernel, 3, w, h, taps, 0, [&](int x, int y, int c) {
        return x < 0 || y < 0 || x >= w || y >= h ? 0.0f : value(3 * x + c, y);
    });
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every buffer element of a uniform region is the value itself, edges and
// corners included: exact sums on every path.
TEST(PyramidDown32fC3Pins, UniformRegionsKeepTheirValue) {
    struct Case {
        std::vector<float> taps;
        std::vector<float> values;
        std::vector<int> widths;
    };
    const std::vector<Case> cases{
        {{0.5f, 0.25f}, {1.0f, 3.0f, -0.1f, twoTo(-123), -1.5f * twoTo(-124), 1.9f * twoTo(125)}, {4, 8, 9, 12, 16, 40}},
        {{0.5f, 0.125f, 0.125f}, {1.0f, 3.0f}, {6, 7, 10, 40}},
        {{0.5f, 0.125f, 0.0625f, 0.0625f}, {1.0f, 3.0f}, {8, 9, 10, 40}}};
    for (const Case& c : cases)
        for (float v : c.values)
            for (int w : c.widths) {
                const int h = 2 * int(c.taps.size()) + 1;
                const Pin32f p = pinC3(w, h, c.taps, [&](int, int) { return v; });
                for (int y = 0; y < h; ++y)
                    for (int64_t e = 0; e < 3 * w; ++e)
                        ASSERT_TRUE(sameBits(p.at(y, e), v)) << "k " << 2 * c.taps.size() - 1 << " v " << v << " w " << w
                                                             << " row " << y << " element " << e;
            }
}

// 3 taps 0.5, 0.25, equal rows. x[4] = 2 between neighbours of 2^-22: from
// width 9 element 4 adds the neighbours' products one at a time and loses
// each to a tie, 1; at width 8 it pairs them first, 1 + 2^-23. Element 3
// (pixel 1) pairs them at every width.
TEST(PyramidDown32fC3Pins, ThreeTapsThreeProductsFromWidthNine) {
    const std::vector<float> taps{0.5f, 0.25f};
    const auto spike = [](int centre) {
        return [centre](int e, int) { return e == centre ? 2.0f : (e == centre - 3 || e == centre + 3 ? twoTo(-22) : 0.0f); };
    };
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(pinC3(9, 4, taps, spike(4)).at(y, 4), 1.0f) << "row " << y;
        EXPECT_EQ(pinC3(9, 4, taps, spike(3)).at(y, 3), 1.0f + twoTo(-23)) << "row " << y;
        EXPECT_EQ(pinC3(8, 4, taps, spike(4)).at(y, 4), 1.0f + twoTo(-23)) << "row " << y;
    }
}

// 5 taps 0.5, 0.125, 0.125, row 3 alone: x[3] = 2, x[0] = x[6] = x[9] =
// 2^-22. From width 7 pixel 1 adds the centre first, so element 3 of
// buffer row 3 is 0.625; at width 6 it adds it last, 0.625 + 2^-24.
TEST(PyramidDown32fC3Pins, FiveTapsPixelOneFromWidthSeven) {
    const std::vector<float> taps{0.5f, 0.125f, 0.125f};
    const auto value = [](int e, int y) {
        if (y != 3) return 0.0f;
        return e == 3 ? 2.0f : (e == 0 || e == 6 || e == 9 ? twoTo(-22) : 0.0f);
    };
    for (int w = 6; w <= 12; ++w)
        EXPECT_EQ(pinC3(w, 8, taps, value).at(3, 3), w == 6 ? 0.625f + twoTo(-24) : 0.625f) << "w " << w;
}

// The columns add the centre first. 5 taps 0.5, 0.125, 0.125, rows constant
// along the row: row 4 holds 2, rows 2, 3, 5, 6 hold 2^-22; buffer row 4 is
// exactly 1 (the pairs first would give 1 + 2^-23). Any size, k 7 with 0.5,
// 0.125, 0.0625, 0.0625: row 5 holds 2, rows 2 .. 4 and 6 .. 8 hold 2^-21;
// ((t2 Q2 + t3 Q3) + t1 Q1) + c F0 makes buffer row 5 exactly 1 + 2^-22.
TEST(PyramidDown32fC3Pins, ColumnOrders) {
    const Pin32f p5 = pinC3(8, 9, {0.5f, 0.125f, 0.125f}, [](int, int y) {
        return y == 4 ? 2.0f : (y >= 2 && y <= 6 ? twoTo(-22) : 0.0f);
    });
    const Pin32f p7 = pinC3(10, 12, {0.5f, 0.125f, 0.0625f, 0.0625f}, [](int, int y) {
        return y == 5 ? 2.0f : (y >= 2 && y <= 8 ? twoTo(-21) : 0.0f);
    });
    for (int64_t e = 0; e < 24; ++e) EXPECT_EQ(p5.at(4, e), 1.0f) << "5 taps, element " << e;
    for (int64_t e = 0; e < 30; ++e) EXPECT_EQ(p7.at(5, e), 1.0f + twoTo(-22)) << "k 7, element " << e;
}

// k 7, taps 0.5, 0.125, 0.0625, 0.0625, w 10, h 12, one row y0 non-zero:
// element e is 2, the same channel 1 to 3 pixels away 2^-21.
// - e = 27, the last pixel: descending in the first window's rows (0.5 +
//   2^-24 at y0 = 0), ascending in the steady phase (0.5 + 2^-23 at y0 = 5);
// - at y0 = 5: from width 10 (3r + 1) elements 9 .. 18 pair the two nearest
//   distances first, 0.5 + 2^-23; the two elements after, 19 and 20, and
//   element 9 at width 9 take the descending split sum, 0.5 + 2^-24.
TEST(PyramidDown32fC3Pins, AnySizeRulesByPlaceAndPhase) {
    const std::vector<float> taps{0.5f, 0.125f, 0.0625f, 0.0625f};
    const auto spike = [](int centre, int row) {
        return [centre, row](int e, int y) {
            if (y != row) return 0.0f;
            const int d = e > centre ? e - centre : centre - e;
            return d == 0 ? 2.0f : (d % 3 == 0 && d <= 9 ? twoTo(-21) : 0.0f);
        };
    };
    EXPECT_EQ(pinC3(10, 12, taps, spike(27, 0)).at(0, 27), 0.5f + twoTo(-24));
    EXPECT_EQ(pinC3(10, 12, taps, spike(27, 5)).at(5, 27), 0.5f + twoTo(-23));
    for (int e : {9, 18}) EXPECT_EQ(pinC3(10, 12, taps, spike(e, 5)).at(5, e), 0.5f + twoTo(-23)) << "element " << e;
    for (int e : {19, 20}) EXPECT_EQ(pinC3(10, 12, taps, spike(e, 5)).at(5, e), 0.5f + twoTo(-24)) << "element " << e;
    EXPECT_EQ(pinC3(9, 12, taps, spike(9, 5)).at(5, 9), 0.5f + twoTo(-24));
}

// k 17, w 30, every sample -0, positive taps: only the split sum (elements
// 64 and 65, the two before the right end) starts partial sums at +0; every
// other element stays -0, in every row.
TEST(PyramidDown32fC3Pins, SplitSumsTurnNegativeZeroPositive) {
    std::vector<float> taps{0.25f};
    for (int j = 1; j <= 8; ++j) taps.push_back(0.375f / 8.0f);
    const Pin32f p = pinC3(30, 18, taps, [](int, int) { return -0.0f; });
    for (int y = 0; y < 18; ++y)
        for (int64_t e = 0; e < 90; ++e) {
            ASSERT_EQ(p.at(y, e), 0.0f);
            ASSERT_EQ(std::signbit(p.at(y, e)), e != 64 && e != 65) << "row " << y << " element " << e;
        }
}

// A row near the bottom enters twice, as itself in the steady phase and as a
// mirror: the last window's entries r - 1 (row h - 2) and r + 1 (its
// mirror) agree up to the last r pixels, which are summed ascending in the
// one and descending in the other; the reference test pins each value.
TEST(PyramidDown32fC3Pins, BottomMirrorsDifferAtTheRightEnd) {
    for (int k : {7, 17, 19}) {
        const int r = k / 2, w = 3 * r + 4;
        std::vector<float> taps;
        for (int j = 0; j <= r; ++j) taps.push_back(1.0f / float(j + 3));
        const Pin32f p = pinC3(w, k + 3, taps, [](int e, int y) { return std::sin(float(7 * e + 3 * y)); });
        bool differ = false;
        for (int64_t e = 0; e < 3 * w; ++e) {
            const float steady = p.ring<float>(r - 1, e), mirror = p.ring<float>(r + 1, e);
            if (e < 3 * (w - r)) EXPECT_TRUE(sameBits(steady, mirror)) << "k " << k << " element " << e;
            else differ = differ || !sameBits(steady, mirror);
        }
        EXPECT_TRUE(differ) << "k " << k;
    }
}

}  // namespace
