// Worked values of the 8u kernels of 3 and 5 taps: flat images, exact halves
// by rounding rule, doubled edge taps beyond the int16 range, negative taps
// whose row sums round toward minus infinity, column sums beyond 2^31, the
// mirror at both edges, channels apart and the ring's rotation.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include "harness.h"
#include "pyramid/down/kernels.h"
#include "support/random.h"

namespace {

using namespace kbrtest;

using Kernel = kbr::PyramidDownKernel<uint8_t, int16_t>;
using Pin8u = Pin<uint8_t, int16_t>;
constexpr int kShift = 15;

Kernel kernelFor(int channels, int kSize) {
    if (channels == 1) return kSize == 3 ? kbr::pyrDownFilter3_8u_C1 : kbr::pyrDownFilter5_8u_C1;
    return kSize == 3 ? kbr::pyrDownFilter3_8u_C3 : kbr::pyrDownFilter5_8u_C3;
}

template <class Value>
Pin8u pin(int channels, int w, int h, const std::vector<int16_t>& taps, Value&& value) {
    return Pin8u(kernelFor(channels, 2 * int(taps.size()) - 1), channels, w, h, taps, kShift, value);
}

const std::vector<int16_t> kBinomial3{4096, 2048}, kBinomial5{3072, 2048, 512};

// Taps summing to 8192: 32 times the value in the ring, 8 times in the buffer.
TEST(PyramidDown8uPins, FlatImagesGiveEightTimesTheValue) {
    for (int channels : {1, 3})
        for (int w : {4, 6, 9, 17})
            for (const auto& taps : {kBinomial3, kBinomial5})
                for (int v : {200, 255}) {
                    if (w <= 2 * int(taps.size()) - 1) continue;
                    const Pin8u p = pin(channels, w, w, taps, [v](int, int, int) { return v; });
                    for (int y = 0; y < w; ++y)
                        for (int64_t e = 0; e < p.call.n(); ++e) ASSERT_EQ(p.at(y, e), 8 * v) << w << " " << e;
                    for (int64_t e = 0; e < p.call.n(); ++e) ASSERT_EQ(p.ring(0, e), 32 * v);
                }
}

// 1 2 1 on a 10 x 4 region, ones at row 1, columns 2 and 9: buffer row 2
// holds the exact halves 0.5 at columns 1 and 3 (body: 0) and at column 8
// (tail: 1).
TEST(PyramidDown8uPins, HalvesOfThreeTaps) {
    const Pin8u p = pin(1, 10, 4, kBinomial3, [](int x, int y, int) { return y == 1 && (x == 2 || x == 9) ? 1 : 0; });
    const int16_t expected[] = {0, 0, 1, 0, 0, 0, 0, 0, 1, 1};
    for (int x = 0; x < 10; ++x) EXPECT_EQ(p.at(2, x), expected[x]) << x;
}

// 1 4 6 4 1, width 13: ones at row 2, columns 4 and 10. Buffer row 3 has
// v = 16384 (a half) at columns 3, 5 (body: 0), 9 and 11 (tail: 1), and
// 24576 at 4 and 10 (1 by both rules).
TEST(PyramidDown8uPins, HalvesOfFiveTaps) {
    const Pin8u p = pin(1, 13, 8, kBinomial5, [](int x, int y, int) { return y == 2 && (x == 4 || x == 10) ? 1 : 0; });
    const std::vector<std::pair<int, int>> values{{3, 0}, {5, 0}, {4, 1}, {9, 1}, {10, 1}, {11, 1}};
    for (const auto& [x, v] : values) EXPECT_EQ(p.at(3, x), v) << x;
}

// Three channels: with 1 2 1 on width 10 (n 30), a one in row y - 1 at
// element 27 gives element 24 of row y a half in the tail (1); at element 6,
// element 3 a half in the body (0).
TEST(PyramidDown8uPins, HalvesOfThreeChannels) {
    for (const auto& [impulse, at, v] : {std::tuple{27, 24, 1}, std::tuple{6, 3, 0}}) {
        const Pin8u p = pin(3, 10, 6, kBinomial3, [impulse = impulse](int x, int y, int c) { return y == 2 && 3 * x + c == impulse ? 1 : 0; });
        EXPECT_EQ(p.at(3, at), v) << impulse;
    }
    // 1 4 6 4 1 on width 12 (n 36): a one at element 29 of row 2 gives rows 1
    // and 3 halves at elements 26 (body: 0) and 32 (tail: 1), 24576 at 29.
    const Pin8u p = pin(3, 12, 8, kBinomial5, [](int x, int y, int c) { return y == 2 && 3 * x + c == 29 ? 1 : 0; });
    for (int y : {1, 3}) {
        EXPECT_EQ(p.at(y, 26), 0);
        EXPECT_EQ(p.at(y, 29), 1);
        EXPECT_EQ(p.at(y, 32), 1);
    }
}

// Kernel 2 -3 2 (16384, -24576 centre): the edge doubles t1 to 32768, which
// no int16 lane holds: f[0] = (-24576 x0 + 32768 x1) >> 8 exactly. On a
// checkerboard of 255 and 0 the column sums pass the int16 range, 51000 and
// -48960 after scaling: 32767 and -32768 by both rules.
TEST(PyramidDown8uPins, DoubledEdgeTapsAndInt16Limits) {
    const std::vector<int16_t> taps{-24576, 16384};
    for (int channels : {1, 3})
        for (int w : {17, 40}) {
            const Pin8u p = pin(channels, w, 6, taps, [](int x, int y, int) { return (x + y) % 2 == 0 ? 255 : 0; });
            for (int y = 0; y < 6; ++y)
                for (int64_t e = 0; e < p.call.n(); ++e)
                    ASSERT_EQ(p.at(y, e), (e / channels + y) % 2 == 0 ? 32767 : -32768) << w << " " << e << " " << y;
            Rng rng(5910);
            KernelCall<uint8_t, int16_t> call(CallShape{w, 5, channels, 3, 3, 0, 0, 0, 0, kShift}, taps);
            call.image().fillRandom(rng, 0, 255);
            call.run(kernelFor(channels, 3));
            for (int i = 0; i < 3; ++i) {
                const int y = int(referenceSourceRow(5 - 2 + i, 5, 3));  // the last window: rows 3, 4, 3
                const uint8_t* x = call.image().row(y);
                for (int c = 0; c < channels; ++c)
                    EXPECT_EQ(call.fixture().ring(i)[c], floorDivPow2(-24576 * x[c] + 32768 * x[channels + c], 8));
            }
        }
}

// Every element whose mirrored same-channel neighbourhood is `pattern` (the
// samples at distances 0, 1, 2 from it) in a region whose rows are all
// alike, against its ring and buffer values.
void expectWherePattern(const Pin8u& p, int channels, int w, const std::vector<int>& pattern,
                        const std::function<int(int, int)>& sample, int32_t ring, int16_t buffer, int& seen) {
    const auto at = [&](int x, int c) { return sample(x < 0 ? -x : x > w - 1 ? 2 * (w - 1) - x : x, c); };
    for (int x = 0; x < w; ++x)
        for (int c = 0; c < channels; ++c) {
            bool match = at(x, c) == pattern[0];
            for (int d = 1; d < int(pattern.size()); ++d)
                match = match && at(x - d, c) == pattern[std::size_t(d)] && at(x + d, c) == pattern[std::size_t(d)];
            if (!match) continue;
            ++seen;
            const int64_t e = int64_t(x) * channels + c;
            ASSERT_EQ(p.ring(0, e), ring) << "w " << w << " pixel " << x << " channel " << c;
            for (int y = 0; y < 7; ++y) ASSERT_EQ(p.at(y, e), buffer) << "w " << w << " pixel " << x << " row " << y;
        }
}

// -1 3 7 3 -1 (5213, 2234, -745): 255 at distance 2 on both sides and 0
// nearer gives the row sum -379950 and the ring value -1485 (not -1484), in
// every place of the row; every row alike, the buffer holds -371.
TEST(PyramidDown8uPins, NegativeTapsRoundRowsDown) {
    const std::vector<int16_t> taps{5213, 2234, -745};
    for (int channels : {1, 3})
        for (int w : {6, 13, 21, 30}) {
            int seen = 0;
            for (int phase = 0; phase < 4; ++phase) {
                const auto sample = [&](int x, int c) { return (x + phase + c) % 4 == 0 ? 255 : 0; };
                const Pin8u p = pin(channels, w, 7, taps, [&](int x, int, int c) { return sample(x, c); });
                expectWherePattern(p, channels, w, {0, 0, 255}, sample, -1485, -371, seen);
            }
            EXPECT_GE(seen, w / 2);
        }
    // Three taps with -2731 beside the centre: the row sum -2731 gives -11.
    const Pin8u p = pin(3, 9, 5, {4096, -2731}, [](int x, int, int c) { return x == 5 && c == 1 ? 1 : 0; });
    EXPECT_EQ(p.ring(0, 3 * 4 + 1), -11);
    EXPECT_EQ(p.ring(0, 3 * 6 + 1), -11);
}

// 8192, 16384, -16384: 255 at pixels i - 1 .. i + 1 and 0 at i +- 2 in rows
// y - 1 .. y + 1, the reverse in rows y +- 2: ring values 40800 and -32640,
// v = 2740715520, beyond 2^31: 32767 in body and tail elements alike.
TEST(PyramidDown8uPins, ColumnSumsBeyond2To31) {
    const std::vector<int16_t> taps{8192, 16384, -16384};
    for (int channels : {1, 3})
        for (int i : {4, 10}) {  // body, tail
            const int w = 13, y0 = 3;
            const Pin8u p = pin(channels, w, 7, taps, [&](int x, int y, int c) {
                if (c != channels - 1 || std::abs(x - i) > 2 || std::abs(y - y0) > 2) return 0;
                return (std::abs(x - i) <= 1) == (std::abs(y - y0) <= 1) ? 255 : 0;
            });
            EXPECT_EQ(p.at(y0, int64_t(i) * channels + channels - 1), 32767) << "C" << channels << " pixel " << i;
        }
}

// A sample at pixel 1 (2) meets its mirror image at pixel 0: twice t1 (t2)
// there; pixel 1 of 5 taps sees itself at distance 2 through the mirror. The
// same at the right edge. Every row alike: the buffer holds the ring / 4.
TEST(PyramidDown8uPins, MirroredSamplesCountTwice) {
    struct Case {
        std::vector<int16_t> taps;
        int pixel;                // distance of the sample from the edge
        std::vector<int32_t> ring;  // at distances 0, 1, 2, ... from the edge
    };
    const Case cases[] = {
        {kBinomial3, 1, {2048, 2048, 1024, 0}},
        {kBinomial5, 1, {2048, 1792, 1024, 256, 0}},
        {kBinomial5, 2, {512, 1024, 1536, 1024, 256}},
    };
    for (const Case& k : cases)
        for (int channels : {1, 3})
            for (int w : {9, 14})
                for (bool right : {false, true})
                    for (int ch = 0; ch < channels; ++ch) {
                        const int at = right ? w - 1 - k.pixel : k.pixel;
                        const Pin8u p = pin(channels, w, 6, k.taps, [&](int x, int, int c) { return x == at && c == ch ? 128 : 0; });
                        for (int x = 0; x < w; ++x)
                            for (int c = 0; c < channels; ++c) {
                                const int fromEdge = right ? w - 1 - x : x;
                                const int32_t ring =
                                    c == ch && fromEdge < int(k.ring.size()) ? k.ring[std::size_t(fromEdge)] : 0;
                                const int64_t e = int64_t(x) * channels + c;
                                ASSERT_EQ(p.ring(0, e), ring) << "pixel " << x << " channel " << c << " w " << w;
                                ASSERT_EQ(p.at(2, e), ring / 4) << "pixel " << x << " channel " << c << " w " << w;
                            }
                    }
}

// Channels never mix: a source that is non-zero in one channel only leaves
// the other two 0 everywhere.
TEST(PyramidDown8uPins, ChannelsStayApart) {
    Rng rng(5911);
    for (int kSize : {3, 5})
        for (int ch = 0; ch < 3; ++ch) {
            std::vector<int16_t> taps;
            for (int j = 0; j <= kSize / 2; ++j) taps.push_back(int16_t(rng.uniformInt(-32768, 32767)));
            const Pin8u p = pin(3, 19, 8, taps, [&](int, int, int c) { return c == ch ? int(rng.uniformInt(0, 255)) : 0; });
            for (int y = 0; y < 8; ++y)
                for (int64_t e = 0; e < p.call.n(); ++e)
                    ASSERT_TRUE(e % 3 == ch || p.at(y, e) == 0) << "k " << kSize << " element " << e;
        }
}

// The ring ends rotated by (h - 1) mod k steps.
TEST(PyramidDown8uPins, RingRotatesByTheHeight) {
    for (int channels : {1, 3})
        for (int kSize : {3, 5})
            for (int h = kSize + 1; h <= 2 * kSize + 3; ++h) {
                KernelCall<uint8_t, int16_t> call(CallShape{9, h, channels, kSize, 3, 0, 0, 0, 0, kShift},
                                                  std::vector<int16_t>(std::size_t(kSize / 2 + 1), 100));
                call.fixture().scramble(uint64_t(h));
                const std::vector<void*> before(call.fixture().record()->ringRows,
                                                call.fixture().record()->ringRows + kSize);
                call.run(kernelFor(channels, kSize));
                for (int i = 0; i < kSize; ++i)
                    EXPECT_EQ(call.fixture().record()->ringRows[i], before[std::size_t((i + h - 1) % kSize)]);
            }
}

}  // namespace
