// Worked values of the float one-channel kernels: the 5-tap kernel's own
// grouping of its end columns, the windows of the smallest heights, where
// the any-size kernel's middle blocks start and stop, its edge sums with
// and without partial sums, and the right end's order by the phase a row
// enters in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "harness.h"
#include "pyramid/down/kernels.h"

namespace {

using namespace kbrtest;

using Pin32f = Pin<float, float>;

const float kTwoToMinus23 = std::ldexp(1.0f, -23), kTwoToMinus25 = std::ldexp(1.0f, -25);

Pin32f pinC1(int w, int h, const std::vector<float>& taps, const std::function<float(int, int)>& value) {
    const int k = 2 * int(taps.size()) - 1;
    const kbr::PyramidDownKernel<float, float> kernel =
        k == 3 ? kbr::pyrDownFilter3_32f_C1 : (k == 5 ? kbr::pyrDownFilter5_32f_C1 : kbr::pyrDownFilterN_32f_C1);
    // The margin around the region, which mirrored calls never read, holds 0.
    return Pin32f(kernel, 1, w, h, taps, 0, [&](int x, int y, int) {
        return x < 0 || y < 0 || x >= w || y >= h ? 0.0f : value(x, y);
    });
}

// Rows 0.1 0.1 0.2 0 0 0 with 1 4 6 4 1 / 16: column 0 adds the outer pair
// before the inner one and gives 0.112499997; the inner pair first would
// give the next float up. The buffer rows equal the rows of the ring.
TEST(PyramidDown32fC1Pins, FiveTapEndColumnsKeepTheirGrouping) {
    const std::vector<float> taps{0.375f, 0.25f, 0.0625f};
    const float row[] = {0.1f, 0.1f, 0.2f, 0.0f, 0.0f, 0.0f};
    const Pin32f p = pinC1(6, 6, taps, [&](int x, int) { return row[x]; });
    const float expected[] = {0.112499997f, 0.118750006f, 0.106250003f, 0.0562500022f, 0.0125000011f, 0.0f};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(p.at(y, x), expected[x]) << "row " << y << " column " << x;
    const float insideGrouping = (taps[0] * row[0] + taps[1] * (row[1] + row[1])) + taps[2] * (row[2] + row[2]);
    EXPECT_EQ(insideGrouping, 0.112500004f);
}

// Row y holding 10^y, dyadic taps: every sum is exact, and each row's
// weight stands in its own decimal digit, so buffer row y is the sum over
// the window the mirror makes: (1, 0, 1), (0, 1, 2), (1, 2, 3), (2, 3, 2)
// for 3 taps at height 4; (2, 1, 0, 1, 2), (1, 0, 1, 2, 3), (0, 1, 2, 3, 4),
// (1, 2, 3, 4, 5), (2, 3, 4, 5, 4), (3, 4, 5, 4, 3) for 5 taps at height 6.
TEST(PyramidDown32fC1Pins, WindowsOfTheSmallestHeights) {
    const auto value = [](int, int y) { return std::pow(10.0f, float(y)); };
    const std::vector<std::vector<int>> windows3{{1, 0, 1}, {0, 1, 2}, {1, 2, 3}, {2, 3, 2}};
    const Pin32f p3 = pinC1(7, 4, {0.5f, 0.25f}, value);
    for (int y = 0; y < 4; ++y) {
        const auto& win = windows3[std::size_t(y)];
        const double expected = 0.5 * std::pow(10.0, win[1]) + 0.25 * (std::pow(10.0, win[0]) + std::pow(10.0, win[2]));
        for (int x = 0; x < 7; ++x) EXPECT_EQ(p3.at(y, x), float(expected)) << "3 taps, row " << y;
    }
    const std::vector<std::vector<int>> windows5{{2, 1, 0, 1, 2}, {1, 0, 1, 2, 3}, {0, 1, 2, 3, 4},
                                                 {1, 2, 3, 4, 5}, {2, 3, 4, 5, 4}, {3, 4, 5, 4, 3}};
    const Pin32f p5 = pinC1(9, 6, {0.375f, 0.25f, 0.0625f}, value);
    for (int y = 0; y < 6; ++y) {
        const auto& win = windows5[std::size_t(y)];
        const auto v = [&](int i) { return std::pow(10.0, win[std::size_t(i)]); };
        const double expected = 0.375 * v(2) + 0.25 * (v(1) + v(3)) + 0.0625 * (v(0) + v(4));
        for (int x = 0; x < 9; ++x) EXPECT_EQ(p5.at(y, x), float(expected)) << "5 taps, row " << y;
    }
}

// Rows of 1, taps c 1, t1 = t2 = t3 = 2^-25 and 0 beyond (pair products
// of 2^-24): the blocks of four add m1 to the centre first and lose it to
// the tie, ((m1 + m0) + m3) + m2 = 1; the single middle columns pair the
// small terms first, (m1 + m3) + (m0 + m2) = 1 + 2^-23; the edge sums give
// 1. So the ring shows which middle column took which sum.
TEST(PyramidDown32fC1Pins, MiddleBlocksOfFour) {
    struct Case {
        int k, w, firstSingle;  // the blocks cover r .. firstSingle - 1
    };
    for (const Case& c : {Case{7, 8, 3}, Case{7, 10, 7}, Case{9, 12, 8}, Case{21, 40, 22}}) {
        const int r = c.k / 2;
        std::vector<float> taps(std::size_t(r) + 1, 0.0f);
        taps[0] = 1.0f;
        taps[1] = taps[2] = taps[3] = kTwoToMinus25;
        const Pin32f p = pinC1(c.w, c.k + 1, taps, [](int, int) { return 1.0f; });
        for (int x = 0; x < c.w; ++x) {
            const bool single = x >= c.firstSingle && x < c.w - r;
            EXPECT_EQ(p.ring<float>(0, x), single ? 1.0f + kTwoToMinus23 : 1.0f) << "k " << c.k << " w " << c.w << " column " << x;
        }
    }
}

// The edge sums on rows of 1 with m0 = 1, m1 = 2^-24, mr = -1 and every
// other term 0 (taps c 1, t1 2^-25, tr -0.5), seen in buffer row y0 of an
// image that is 0 elsewhere. The left end and the right end of a row of
// the first window (y0 = 0) take the outer order, the right end of a later
// row (y0 = r + 1) the inner one:
// - r 7, no partial sums: outer m0 + m1 + .. + m7 = 0, inner m0 + m7 + ..
//   + m1 = 2^-24;
// - r 8, every pair in the partial sums: outer (m0 + m8) + m7 + .. + m1 =
//   2^-24, inner (m0 + m1) + m2 + .. + m8 = 0;
// - r 9, one pair left after them: outer ((m0 + m9) + m8 + .. + m2) + m1 =
//   2^-24, inner ((m0 + m1) + m2 + .. + m8) + m9 = 0.
TEST(PyramidDown32fC1Pins, EdgeSumsByPhase) {
    struct Case {
        int k;
        float outer, inner;
    };
    const float tiny = std::ldexp(1.0f, -24);
    for (const Case& c : {Case{15, 0.0f, tiny}, Case{17, tiny, 0.0f}, Case{19, tiny, 0.0f}}) {
        const int r = c.k / 2, w = c.k + 5, h = 2 * c.k;
        std::vector<float> taps(std::size_t(r) + 1, 0.0f);
        taps[0] = 1.0f;
        taps[1] = kTwoToMinus25;
        taps[std::size_t(r)] = -0.5f;
        for (int y0 : {0, r + 1}) {
            const Pin32f p = pinC1(w, h, taps, [&](int, int y) { return y == y0 ? 1.0f : 0.0f; });
            for (int x = 0; x < r; ++x) EXPECT_EQ(p.at(y0, x), c.outer) << "k " << c.k << " row " << y0 << " column " << x;
            for (int x = w - r; x < w; ++x)
                EXPECT_EQ(p.at(y0, x), y0 == 0 ? c.outer : c.inner) << "k " << c.k << " row " << y0 << " column " << x;
        }
    }
}

// A row that enters as itself in the steady phase and again as a bottom
// mirror takes the inner order at its right end both times: the last
// window's entries r - 1 (row h - 2) and r + 1 (its mirror) are equal.
TEST(PyramidDown32fC1Pins, BottomMirrorsTakeTheSteadyOrder) {
    for (int k : {7, 17, 19}) {
        const int r = k / 2, w = k + 6;
        std::vector<float> taps;
        for (int j = 0; j <= r; ++j) taps.push_back(1.0f / float(j + 3));
        const Pin32f p = pinC1(w, k + 3, taps, [](int x, int y) { return std::sin(float(7 * x + 3 * y)); });
        for (int x = 0; x < w; ++x) EXPECT_EQ(p.ring<float>(r - 1, x), p.ring<float>(r + 1, x)) << "k " << k << " column " << x;
    }
}

// A NaN at column 3 of the last row: in its ring row the 5-tap kernel makes
// columns 1 to 5 NaN (column 0 reads columns 0 to 2 only), the any-size
// kernel of 7 taps columns 0 to 6 (column 0 reads column 3).
TEST(PyramidDown32fC1Pins, NaNReachesItsNeighbourhoodInTheRing) {
    for (int k : {5, 7}) {
        const int r = k / 2, w = 10, h = k + 2;
        std::vector<float> taps{0.5f};
        for (int j = 1; j <= r; ++j) taps.push_back(0.25f / float(r));
        const Pin32f p = pinC1(w, h, taps, [&](int x, int y) { return x == 3 && y == h - 1 ? NAN : 0.5f; });
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(std::isnan(p.ring<float>(r, x)), x >= 3 - r && x <= 3 + r) << "k " << k << " column " << x;
    }
}

}  // namespace
