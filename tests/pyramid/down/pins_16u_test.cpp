// Worked values of the 16u kernels of 3 and 5 taps: flat images, impulses
// through positive and negative taps, the mirror at the left edge, the
// columns that take each rounding rule, and the exact half under each
// rounding mode.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "harness.h"
#include "pyramid/down/kernels.h"
#include "support/rounding.h"

namespace {

using namespace kbrtest;

using Kernel = kbr::PyramidDownKernel<uint16_t, int32_t>;
using PinCall16u = kbrtest::Pin<uint16_t, int32_t>;

Kernel kernelFor(int channels, int kSize) {
    if (channels == 1) return kSize == 3 ? kbr::pyrDownFilter3_16u_C1 : kbr::pyrDownFilter5_16u_C1;
    return kSize == 3 ? kbr::pyrDownFilter3_16u_C3 : kbr::pyrDownFilter5_16u_C3;
}

// A mirrored call of the kernel of the taps' size.
struct Pin : PinCall16u {
    Pin(int channels, int w, int h, const std::vector<int16_t>& taps, const std::function<int(int, int, int)>& value)
        : PinCall16u(kernelFor(channels, 2 * int(taps.size()) - 1), channels, w, h, taps, 11, value) {}
};

const std::vector<int16_t> kBinomial3{2048, 1024}, kBinomial5{1536, 1024, 256};

TEST(PyramidDown16uPins, FlatImagesGiveEightTimesTheValue) {
    for (int channels : {1, 3})
        for (int w : {6, 9, 17})
            for (const auto& [taps, v] : {std::pair{kBinomial3, 65535}, std::pair{kBinomial5, 65535},
                                          std::pair{kBinomial5, 40000}}) {
                const Pin pin(channels, w, 7, taps, [v = v](int, int, int) { return v; });
                for (int y = 0; y < 7; ++y)
                    for (int64_t e = 0; e < pin.call.n(); ++e) ASSERT_EQ(pin.at(y, e), 8 * v) << w << " " << e;
                for (int64_t e = 0; e < pin.call.n(); ++e) ASSERT_EQ(pin.ring(0, e), 4 * v);
            }
}

// 1 2 1 on an impulse of 1: F = 1024 at the four diagonal neighbours, an
// exact half: 0 below 8 * floor(w / 8), 1 from there on (at width 9 column 8
// is the edge, whose mirrored pair doubles F to 2048: 1 as well).
TEST(PyramidDown16uPins, BinomialImpulseDiagonalsFollowTheirColumnsRule) {
    for (const auto& [w, x0] : {std::pair{8, 4}, std::pair{9, 7}, std::pair{15, 8}, std::pair{15, 12}}) {
        const int y0 = 3, body = w / 8 * 8;
        const Pin pin(1, w, 7, kBinomial3, [x0 = x0](int x, int y, int) { return x == x0 && y == y0 ? 1 : 0; });
        EXPECT_EQ(pin.at(y0, x0), 2);
        for (int y : {y0 - 1, y0 + 1})
            for (int x : {x0 - 1, x0 + 1}) EXPECT_EQ(pin.at(y, x), x < body ? 0 : 1) << "w " << w << " x " << x;
        for (int y : {0, 1, 5, 6})
            for (int x = 0; x < w; ++x) EXPECT_EQ(pin.at(y, x), 0) << "w " << w << " x " << x << " y " << y;
    }
}

// An impulse of 65535 through an interior element e (neighbours `step`
// elements apart along the row) and row y0, with taps centre c and tj at
// distance j: the values at distances (dx, dy) in tap steps.
void expectImpulse(const Pin& pin, int64_t e0, int y0, int step, const std::map<std::pair<int, int>, int32_t>& values,
                   int h) {
    for (int y = 0; y < h; ++y)
        for (int64_t e = 0; e < pin.call.n(); ++e) {
            int32_t expected = 0;
            const int64_t d = e - e0;
            if (d % step == 0) {
                const auto it = values.find({int(std::abs(d / step)), std::abs(y - y0)});
                if (it != values.end()) expected = it->second;
            }
            ASSERT_EQ(pin.at(y, e), expected) << "element " << e << " row " << y << " impulse at " << e0;
        }
}

// -1 4 -1 (c 8192, t -2048): F = 4294901760 at the sample, beyond the int32
// range before scaling, stores 32 * 65535 by both rules, in every column.
TEST(PyramidDown16uPins, LargeResultsOfNegativeTapsInEveryColumn) {
    const std::vector<int16_t> taps{8192, -2048};
    const std::map<std::pair<int, int>, int32_t> values{
        {{0, 0}, 2097120}, {{1, 0}, -524280}, {{0, 1}, -524280}, {{1, 1}, 131070}};
    for (int channels : {1, 3}) {
        const int w = channels == 1 ? 13 : 7, h = 7, y0 = 3;
        for (int64_t e0 = 2 * channels; e0 < int64_t(channels) * (w - 2); ++e0) {
            const Pin pin(channels, w, h, taps, [&](int x, int y, int c) {
                return int64_t(x) * channels + c == e0 && y == y0 ? 65535 : 0;
            });
            expectImpulse(pin, e0, y0, channels, values, h);
        }
        // The sample in the last row: its ring row is the centre of the last window.
        const int64_t e0 = 2 * channels + 1;
        const Pin pin(channels, w, h, taps, [&](int x, int y, int c) {
            return int64_t(x) * channels + c == e0 && y == h - 1 ? 65535 : 0;
        });
        for (int64_t e = 0; e < pin.call.n(); ++e)
            ASSERT_EQ(pin.ring(1, e), e == e0 ? 524280 : (e == e0 - channels || e == e0 + channels) ? -131070 : 0);
    }
}

// -1 0 4 0 -1 (c 8192, t2 -2048): 2097120 at the sample under both rules.
TEST(PyramidDown16uPins, LargeResultsOfFiveNegativeTapsUnderBothRules) {
    const std::vector<int16_t> taps{8192, 0, -2048};
    const std::map<std::pair<int, int>, int32_t> values{
        {{0, 0}, 2097120}, {{2, 0}, -524280}, {{0, 2}, -524280}, {{2, 2}, 131070}};
    for (int x0 : {4, 10}) {  // columns 0 .. 7 take the body rule, 8 .. 13 the tail rule
        const Pin pin(1, 14, 9, taps, [&](int x, int y, int) { return x == x0 && y == 4 ? 65535 : 0; });
        expectImpulse(pin, x0, 4, 1, values, 9);
    }
}

// The first element that takes the half-up rule, by width, for three
// channels: 8 * floor(3w / 8).
const std::map<int, int> kFirstTailElementC3{{4, 8}, {5, 8}, {6, 16}, {7, 16}, {8, 24}, {9, 24}, {10, 24}, {11, 32}};

// Taps c 1024 and 0 elsewhere on a row of ones: F = 1024 in every element of
// that row, an exact half. The body rounds it in the caller's mode (to even,
// down, toward zero: 0; up: 1), the tail always up.
TEST(PyramidDown16uPins, ExactHalvesByRuleAndRoundingMode) {
    forEachRoundingMode([&](const RoundingMode& mode) {
        const int bodyHalf = mode.field == 0x4000 ? 1 : 0;
        for (int kSize : {3, 5})
            for (int channels : {1, 3})
                for (int w = kSize + 1; w <= (channels == 1 ? 17 : 11); ++w) {
                    std::vector<int16_t> taps(std::size_t(kSize / 2 + 1), 0);
                    taps[0] = 1024;
                    const int h = kSize + 2, y0 = 2;
                    const Pin pin(channels, w, h, taps, [&](int, int y, int) { return y == y0 ? 1 : 0; });
                    const int64_t firstTail = channels == 1 ? w / 8 * 8 : kFirstTailElementC3.at(w);
                    for (int y = 0; y < h; ++y)
                        for (int64_t e = 0; e < pin.call.n(); ++e)
                            ASSERT_EQ(pin.at(y, e), y != y0 ? 0 : e < firstTail ? bodyHalf : 1)
                                << mode.name << " k " << kSize << " C" << channels << " w " << w << " element " << e;
                }
    });
}

// 1 4 6 4 1, three channels, 1024 in channel ch of pixel 1 of every row: the
// pixel meets its own mirror image at pixel 0 and itself two places left.
TEST(PyramidDown16uPins, MirrorAtTheLeftEdgeByChannel) {
    for (int w = 6; w <= 11; ++w)
        for (int ch = 0; ch < 3; ++ch) {
            const Pin pin(3, w, 6, kBinomial5, [&](int x, int, int c) { return x == 1 && c == ch ? 1024 : 0; });
            const int32_t ring[] = {2048, 1792, 1024, 256};
            for (int y = 0; y < 6; ++y)
                for (int64_t e = 0; e < pin.call.n(); ++e) {
                    const int64_t pixel = e / 3;
                    const int32_t expected = e % 3 == ch && pixel < 4 ? 2 * ring[pixel] : 0;
                    ASSERT_EQ(pin.at(y, e), expected) << "w " << w << " channel " << ch << " element " << e;
                    ASSERT_EQ(pin.ring(0, e), expected / 2);
                }
        }
}

// Negative taps round their row sums toward minus infinity, and stored values
// may be negative; the other channels stay 0.
TEST(PyramidDown16uPins, NegativeTapsOnOneSample) {
    struct Case {
        int channels;
        std::vector<int16_t> taps;
        int w, pixel;
        std::map<int, int32_t> ring;  // by pixel
    };
    const Case cases[] = {
        {1, {2560, 1024, -256}, 12, 6, {{4, -251}, {5, 1001}, {6, 2502}, {7, 1001}, {8, -251}}},
        {3, {5120, -512}, 9, 4, {{3, -501}, {4, 5005}, {5, -501}}},
        {3, {3072, 1024, -512}, 10, 5, {{3, -501}, {4, 1001}, {5, 3003}, {6, 1001}, {7, -501}}},
        {3, {3072, 1024, -512}, 10, 2, {{0, -1001}, {1, 1001}, {2, 3003}, {3, 1001}, {4, -501}}},
    };
    for (const Case& c : cases) {
        // Every row alike: each stored value is twice its ring value.
        const Pin pin(c.channels, c.w, 7, c.taps,
                      [&](int x, int, int ch) { return x == c.pixel && ch == 0 ? 1001 : 0; });
        for (int64_t e = 0; e < pin.call.n(); ++e) {
            const auto it = c.ring.find(int(e / c.channels));
            const int32_t ring = e % c.channels == 0 && it != c.ring.end() ? it->second : 0;
            ASSERT_EQ(pin.ring(0, e), ring) << "element " << e;
            for (int y = 0; y < 7; ++y) ASSERT_EQ(pin.at(y, e), 2 * ring) << "element " << e;
        }
    }
}

// The int32 limits: out of reach with the layer's shift of 11, reached here
// with a shift of 1. A checkerboard of 65535 and 0 with a positive centre tap
// and negative outer taps gives F = +-2^34 and beyond: 2^31 - 1 and -2^31 by
// both rules (the conversion alone would give -2^31 for the positive ones).
TEST(PyramidDown16uPins, Int32LimitsByBothRules) {
    for (int channels : {1, 3})
        for (const std::vector<int16_t>& taps : {std::vector<int16_t>{16384, -8192}, std::vector<int16_t>{16384, -4096, -4096}}) {
            const int kSize = 2 * int(taps.size()) - 1, w = 13, h = 8;
            KernelCall<uint16_t, int32_t> call(CallShape{w, h, channels, kSize, 3, 0, 0, 1, 0, 1}, taps);
            call.image().fill([](int x, int y, int) { return (x + y) % 2 == 0 ? 65535 : 0; });
            const std::vector<int32_t> out = call.run(kernelFor(channels, kSize));
            for (int y = 0; y < h; ++y)
                for (int64_t e = 0; e < call.n(); ++e)
                    ASSERT_EQ(out[std::size_t(y * call.n() + e)], (e / channels + y) % 2 == 0 ? INT32_MAX : INT32_MIN)
                        << "k " << kSize << " C" << channels << " element " << e << " row " << y;
            call.check(kernelFor(channels, kSize), call.reference(10), 1);
        }
}

}  // namespace
