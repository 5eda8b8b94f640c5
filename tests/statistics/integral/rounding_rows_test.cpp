// Float and double tables whose entries round: long rows whose 8u prefix
// passes 2^24 and start values that leave no exact entry, at every width
// of a few vector blocks and at several table offsets, so that every entry
// meets the rounding of its own operations whichever part of a row (vector
// block, narrower block, single entry) forms it.
#include <gtest/gtest.h>

#include <cstring>

#include "integral_reference.h"
#include "kbrcv.h"
#include "support/random.h"
#include "support/rounding.h"

namespace {

using namespace integraltest;
using kbrtest::Rng;

template <class T>
TestImage<T> table(int w, int h, int align) {
    return TestImage<T>(kbrtest::Layout{w, h, 1, 0, 16, align});
}

template <class T>
::testing::AssertionResult sameBits(const TestImage<T>& t, const Grid<T>& g) {
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            const T want = g.at(x, y);
            T got;
            std::memcpy(&got, t.pixel(x, y), sizeof got);
            if (std::memcmp(&got, &want, sizeof got) != 0)
                return ::testing::AssertionFailure() << "entry (" << x << ", " << y << "): " << got << " != " << want;
        }
    if (!t.guardsIntact()) return ::testing::AssertionFailure() << "write outside the table";
    return ::testing::AssertionSuccess();
}

// Rows past 65793 bright pixels: the exact prefix exceeds 2^24 and rounds
// when converted to single, in the caller's mode.
TEST(RoundingRows, LongRowsConvertTheExactPrefixOnce) {
    Rng rng(0x5e17);
    for (int w : {70001, 70016, 70031}) {
        SCOPED_TRACE(w);
        TestImage<uint8_t> src(kbrtest::Layout{w, 3, 1, 0, 3, int(w % 7)});
        src.fillRandom(rng, 200, 255);
        const float vf = float(rng.uniformReal(-1e6, 1e6));
        const double vd = rng.uniformReal(-1e16, 1e16);
        kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode& m) {
            SCOPED_TRACE(m.name);
            auto t = table<float>(w + 1, 4, w % 4);
            ASSERT_EQ(kbriIntegral_8u32f_C1R(src.roi(), src.stepInt(), t.roi(), t.stepInt(), {w, 3}, vf), StatusOk);
            EXPECT_TRUE(sameBits(t, floatUpright(src, vf)));
            auto s = table<float>(w + 1, 4, 0);
            auto q = table<double>(w + 1, 4, 8 - w % 8);
            ASSERT_EQ(kbriSqrIntegral_8u32f64f_C1R(src.roi(), src.stepInt(), s.roi(), s.stepInt(), q.roi(),
                                                   q.stepInt(), {w, 3}, vf, vd),
                      StatusOk);
            EXPECT_TRUE(sameBits(s, floatUpright(src, vf)));
            EXPECT_TRUE(sameBits(q, doubleSquares(src, vd)));
        });
    }
}

// Start values far above the sums: every entry is rounded, upright ones once
// from the entry above and the exact prefix, tilted ones once from their
// double evaluation.
TEST(RoundingRows, LargeStartValuesRoundEveryEntry) {
    Rng rng(0x57a7);
    for (int w = 1; w <= 72; ++w) {
        const int h = int(rng.uniformInt(1, 9)), align = int(rng.uniformInt(0, 15));
        SCOPED_TRACE(::testing::Message() << w << "x" << h << " align " << align);
        TestImage<uint8_t> src(kbrtest::Layout{w, h, 1, 0, int(rng.uniformInt(0, 9)), align});
        src.fillRandom(rng);
        const float vf = float(rng.uniformReal(-4e8, 4e8));
        const double vd = rng.uniformReal(-1e20, 1e20);
        kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode& m) {
            SCOPED_TRACE(m.name);
            auto s = table<float>(w + 1, h + 1, align);
            auto q = table<double>(w + 1, h + 1, 15 - align);
            ASSERT_EQ(kbriSqrIntegral_8u32f64f_C1R(src.roi(), src.stepInt(), s.roi(), s.stepInt(), q.roi(),
                                                   q.stepInt(), {w, h}, vf, vd),
                      StatusOk);
            EXPECT_TRUE(sameBits(s, floatUpright(src, vf)));
            EXPECT_TRUE(sameBits(q, doubleSquares(src, vd)));

            auto ts = table<float>(w + 2, h + 2, align);
            auto tq = table<double>(w + 2, h + 2, 15 - align);
            ASSERT_EQ(kbriTiltedSqrIntegral_8u32f64f_C1R(src.roi(), src.stepInt(), ts.roi(), ts.stepInt(), tq.roi(),
                                                         tq.stepInt(), {w, h}, vf, vd),
                      StatusOk);
            EXPECT_TRUE(sameBits(ts, tiltedFloat(src, vf)));
            EXPECT_TRUE(sameBits(tq, tiltedDouble(src, vd)));
            auto t = table<float>(w + 2, h + 2, 15 - align);
            ASSERT_EQ(kbriTiltedIntegral_8u32f_C1R(src.roi(), src.stepInt(), t.roi(), t.stepInt(), {w, h}, vf),
                      StatusOk);
            EXPECT_TRUE(sameBits(t, tiltedFloat(src, vf)));
        });
    }
}

}  // namespace
