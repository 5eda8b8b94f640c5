// The fused 8u 5-tap kernel that smooths and decimates by two, against the
// reference of decimate_reference.h: random images, every width from 6 to 40
// and 1920, 1921, heights 6 to 13, source and destination offsets, each
// border flag word, destination rows between guard bytes; and the worked
// values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "decimate_reference.h"
#include "harness.h"
#include "pyramid/down/kernels.h"
#include "support/random.h"

namespace {

using namespace kbrtest;

constexpr int kShift = 18;  // the layer's

using Taps = DecimateTaps;
const Taps kBinomial{3072, 2048, 512};

// ---------------------------------------------------------------------------
// One call
// ---------------------------------------------------------------------------

struct DecimateShape {
    int width = 6, height = 6, flags = 3;
    int srcOffset = 0, dstOffset = 0, srcPad = 16, dstPad = 16;
    int shift = kShift;
};

class DecimateCall {
public:
    DecimateCall(const DecimateShape& s, const Taps& taps)
        : shape_(s),
          taps_(taps),
          source_(Layout{s.width, s.height, 1, 2, s.srcPad, s.srcOffset}),
          dst_(Layout{(s.width + 1) / 2, (s.height + 1) / 2, 1, 0, s.dstPad, s.dstOffset}),
          fixture_(RecordShape{5, ((s.width + 1) / 2 + 1) / 2, 0, 16}, taps.list()) {}

    TestImage<uint8_t>& source() { return source_; }
    RecordFixture& fixture() { return fixture_; }
    int kept() const { return (shape_.width + 1) / 2; }

    std::vector<uint8_t> run() {
        poisonUnread(source_, 2, shape_.flags, shape_.width, true);
        kbr::pyrDownFilter5Decimate2_8u_C1(source_.roi(), source_.stepInt(), dst_.roi(), fixture_.record(),
                                           dst_.stepInt(), ImageSize{shape_.width, shape_.height}, 5, shape_.shift,
                                           shape_.flags, 0);
        poisonUnread(source_, 2, shape_.flags, shape_.width, false);
        std::vector<uint8_t> out;
        for (int i = 0; i < dst_.height(); ++i) out.insert(out.end(), dst_.row(i), dst_.row(i) + kept());
        return out;
    }

    // Runs twice over garbage in the record; both times the expected bytes,
    // the guards intact.
    void check(const std::vector<uint8_t>& expected, uint64_t seed) {
        const std::string what = "w " + std::to_string(shape_.width) + " h " + std::to_string(shape_.height) +
                                 " flags " + std::to_string(shape_.flags);
        for (int pass = 0; pass < 2; ++pass) {
            fixture_.scramble(seed + uint64_t(pass));
            const std::vector<uint8_t> got = run();
            ASSERT_TRUE(fixture_.intact()) << what;
            ASSERT_TRUE(dst_.guardsIntact()) << what;
            ASSERT_TRUE(source_.guardsIntact()) << what;
            ASSERT_EQ(got.size(), expected.size());
            for (std::size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(int(got[i]), int(expected[i]))
                    << what << " row " << int64_t(i) / kept() << " column " << int64_t(i) % kept();
        }
    }
    void checkReference(uint64_t seed) { check(referenceDecimate(source_, taps_, shape_.flags, shape_.shift), seed); }

private:
    DecimateShape shape_;
    Taps taps_;
    TestImage<uint8_t> source_, dst_;
    RecordFixture fixture_;
};

// The binomial taps, non-negative ones summing to at most 8192, signed ones,
// or any int16 taps (row values beyond int16 saturate).
Taps randomTaps(Rng& rng) {
    const auto tap = [&](int64_t lo, int64_t hi) { return int16_t(rng.uniformInt(lo, hi)); };
    switch (rng.uniformInt(0, 3)) {
        case 0: return kBinomial;
        case 1: {
            const int16_t c = tap(0, 8192), t1 = tap(0, (8192 - c) / 2);
            return {c, t1, tap(0, (8192 - c - 2 * t1) / 2)};
        }
        case 2: return {tap(0, 12000), tap(-4000, 6000), tap(-3000, 3000)};
        default: return {tap(-32768, 32767), tap(-32768, 32767), tap(-32768, 32767)};
    }
}

TEST(PyramidDownDecimate, MatchesTheReference) {
    Rng rng(6001);
    int combo = 0;
    for (int w = 6; w <= 40; ++w)
        for (int h = 6; h <= 13; ++h, ++combo) {
            const DecimateShape shape{w, h, combo % 4, combo % 16, combo / 4 % 16, int(rng.uniformInt(0, 9)),
                                      int(rng.uniformInt(0, 9))};
            DecimateCall call(shape, randomTaps(rng));
            fillSamples(call.source(), rng);
            call.checkReference(rng.next());
            if (HasFatalFailure()) return;
        }
    for (int w : {1920, 1921, 333})
        for (int flags = 0; flags < 4; ++flags) {
            DecimateCall call(DecimateShape{w, 7 + flags, flags, 5 * flags, 3 * flags, 0, 3}, randomTaps(rng));
            fillSamples(call.source(), rng);
            call.checkReference(rng.next());
            if (HasFatalFailure()) return;
        }
}

// The layer's shift is 18. From 18 on the low halves never reach a body
// column's result; below it they do, through D + R in 32 bits.
TEST(PyramidDownDecimate, OtherShifts) {
    Rng rng(6004);
    for (int shift : {2, 9, 16, 17, 19, 24, 31})
        for (int w : {16, 33, 40}) {
            DecimateShape shape{w, 9, 3, 1, 2, 3, 4};
            shape.shift = shift;
            DecimateCall call(shape, randomTaps(rng));
            fillSamples(call.source(), rng);
            call.checkReference(rng.next());
            if (HasFatalFailure()) return;
        }
}

// With both flags cleared the call reads two rows above and below: it gives
// the destination of a mirrored call on the region grown by two rows on each
// side, without its first row (and, for an odd grown height, its last).
TEST(PyramidDownDecimate, ClearedFlagsEqualTheGrownRegion) {
    Rng rng(6002);
    for (int w : {6, 17, 35})
        for (int h : {6, 7, 10, 11}) {
            const Taps taps = randomTaps(rng);
            DecimateCall inner(DecimateShape{w, h, 0, 3, 1, 5, 2}, taps);
            fillSamples(inner.source(), rng);
            DecimateCall grown(DecimateShape{w, h + 4, 3, 0, 0, 0, 0}, taps);
            for (int y = 0; y < h + 4; ++y)
                for (int x = 0; x < w; ++x) grown.source().at(x, y) = inner.source().at(x, y - 2);
            const std::vector<uint8_t> all = grown.run();
            const std::size_t k = std::size_t(inner.kept());
            inner.check(std::vector<uint8_t>(all.begin() + std::ptrdiff_t(k), all.begin() + std::ptrdiff_t(k * ((h + 3) / 2))),
                        rng.next());
            if (HasFatalFailure()) return;
        }
}

// ---------------------------------------------------------------------------
// Worked values
// ---------------------------------------------------------------------------

// A call on rows that are each constant, row y holding rowValue[y].
std::vector<uint8_t> constantRows(int w, const std::vector<int>& rowValue, const Taps& taps) {
    DecimateCall call(DecimateShape{w, int(rowValue.size()), 3, 0, 0, 1, 1}, taps);
    call.source().fill([&](int, int y, int) { return rowValue[std::size_t(std::clamp(y, 0, int(rowValue.size()) - 1))]; });
    return call.run();
}

// Rows 3 5 1 1 1 2 1 4 0 with 1 4 6 4 1: destination row 2 has the sum 20 /
// 16 = 1.25: the tail rounds v = 2^19 to 2, the body loses the low halves'
// carry and gives 1. The body is 8 * floor(floor(w / 2) / 8) columns.
TEST(PyramidDownDecimate, WorkedRowsAndTheBodyTailSplit) {
    const std::vector<int> rows{3, 5, 1, 1, 1, 2, 1, 4, 0};
    for (const auto& [w, body] : {std::pair{17, 8}, std::pair{15, 0}, std::pair{16, 8}, std::pair{31, 8},
                                  std::pair{32, 16}, std::pair{6, 0}}) {
        const std::vector<uint8_t> out = constantRows(w, rows, kBinomial);
        const int kept = (w + 1) / 2;
        ASSERT_EQ(out.size(), std::size_t(5 * kept));
        for (int k = 0; k < kept; ++k) {
            EXPECT_EQ(out[std::size_t(k)], 4) << "w " << w;
            EXPECT_EQ(out[std::size_t(kept + k)], 2) << "w " << w;
            EXPECT_EQ(out[std::size_t(2 * kept + k)], k < body ? 1 : 2) << "w " << w << " column " << k;
            EXPECT_EQ(out[std::size_t(3 * kept + k)], 2) << "w " << w;
            EXPECT_EQ(out[std::size_t(4 * kept + k)], 2) << "w " << w;
        }
    }
    // The smallest region: 3 x 3, all tail; its row 1 has the sum 20 / 16 too.
    const std::vector<uint8_t> small = constantRows(6, {1, 1, 1, 2, 1, 4}, kBinomial);
    EXPECT_EQ(small, (std::vector<uint8_t>{1, 1, 1, 2, 2, 2, 2, 2, 2}));
}

// Width 7: destination column 3 (source column 6) takes x[5] for both
// neighbours at distance 1 and x[4] for both at distance 2; height 7 does
// the same with rows. Every row alike: the column sum is 8192 times the row
// value.
TEST(PyramidDownDecimate, MirrorAtTheLastColumnAndRow) {
    for (const auto& [x0, expected] : {std::pair{5, 32}, std::pair{4, 8}}) {
        DecimateCall call(DecimateShape{7, 7, 3, 0, 0, 1, 1}, kBinomial);
        call.source().fill([x0 = x0](int x, int, int) { return x == x0 ? 64 : 0; });
        const std::vector<uint8_t> out = call.run();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[std::size_t(4 * i + 3)], expected) << "x " << x0 << " row " << i;
    }
    // One bright row 5 (then row 4): destination row 3 (source row 6) sees it twice.
    for (const auto& [y0, expected] : {std::pair{5, 32}, std::pair{4, 8}}) {
        DecimateCall call(DecimateShape{7, 7, 3, 0, 0, 1, 1}, kBinomial);
        call.source().fill([y0 = y0](int, int y, int) { return y == y0 ? 64 : 0; });
        const std::vector<uint8_t> out = call.run();
        for (int k = 0; k < 4; ++k) EXPECT_EQ(out[std::size_t(12 + k)], expected) << "y " << y0 << " column " << k;
    }
}

// -1 4 10 4 -1 (5120, 2048, -512): bright columns 2 mod 4 give the kept
// columns 0 mod 4 negative row values, and those columns negative sums: 0
// in body and tail alike.
TEST(PyramidDownDecimate, NegativeSumsGiveZero) {
    for (int w : {20, 40, 41}) {
        DecimateCall call(DecimateShape{w, 9, 3, 0, 0, 1, 1}, Taps{5120, 2048, -512});
        call.source().fill([](int x, int, int) { return x % 4 == 2 ? 255 : 0; });
        const std::vector<uint8_t> out = call.run();
        const int kept = (w + 1) / 2;
        for (int i = 0; i < 5; ++i)
            for (int k = 0; k < kept; k += 2) EXPECT_EQ(out[std::size_t(i * kept + k)], 0) << "w " << w << " k " << k;
    }
}

// Non-negative taps summing to 8192 give a constant image back, body and
// tail alike. With a negative tap the high halves of a body column carry:
// -1 4 10 4 -1 on 128 gives the high halves 320, 256 and -64 in 16 bits,
// whose carry the even column hands to the odd one: 129 there.
TEST(PyramidDownDecimate, ConstantImages) {
    for (const Taps& taps : {kBinomial, Taps{8192, 0, 0}, Taps{2048, 1024, 2048}})
        for (int v : {0, 1, 77, 128, 255})
            for (int w : {6, 16, 33, 50}) {
                const std::vector<uint8_t> out = constantRows(w, std::vector<int>(9, v), taps);
                for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], v) << "w " << w << " index " << i;
            }
    const std::vector<uint8_t> out = constantRows(33, std::vector<int>(9, 128), Taps{5120, 2048, -512});
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 17; ++k) EXPECT_EQ(out[std::size_t(i * 17 + k)], k < 16 && k % 2 == 1 ? 129 : 128) << k;
}

// Non-negative taps summing to at most 8192 and the same five row values in
// every column: a body column is never above the tail and at most one below.
TEST(PyramidDownDecimate, BodyIsTheTailOrOneLess) {
    Rng rng(6003);
    int below = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const int16_t c = int16_t(rng.uniformInt(0, 8192)), t1 = int16_t(rng.uniformInt(0, (8192 - c) / 2));
        const Taps taps{c, t1, int16_t(rng.uniformInt(0, (8192 - c - 2 * t1) / 2))};
        std::vector<int> rows;
        for (int y = 0; y < 9; ++y) rows.push_back(int(rng.uniformInt(0, 255)));
        const int w = 34, kept = 17, body = 16;
        const std::vector<uint8_t> out = constantRows(w, rows, taps);
        for (int i = 0; i < 5; ++i) {
            const int tail = out[std::size_t(i * kept + body)];
            for (int k = 0; k < body; ++k) {
                const int diff = tail - out[std::size_t(i * kept + k)];
                ASSERT_TRUE(diff == 0 || diff == 1) << "trial " << trial << " row " << i << " column " << k;
                below += diff;
            }
        }
    }
    EXPECT_GT(below, 0);
}

// Row values beyond the int16 range saturate, in the ring's every column.
TEST(PyramidDownDecimate, RowValuesSaturate) {
    for (const auto& [taps, limit] : {std::pair{Taps{32767, 32767, 0}, int16_t(32767)},
                                      std::pair{Taps{-32768, -32768, 0}, int16_t(-32768)}}) {
        for (int w : {6, 21, 40}) {
            DecimateCall call(DecimateShape{w, 8, 3, 0, 0, 1, 1}, taps);
            call.source().fill([](int, int, int) { return 255; });
            call.checkReference(7);
            for (int i = 0; i < 5; ++i)
                for (int k = 0; k < call.kept(); ++k)
                    ASSERT_EQ(call.fixture().ring<int16_t>(i)[k], limit) << "w " << w << " column " << k;
        }
    }
}

// The ring ends rotated by h - 1 steps, like every kernel on the driver.
TEST(PyramidDownDecimate, RingRotatesByTheHeight) {
    for (int h = 6; h <= 12; ++h) {
        DecimateCall call(DecimateShape{9, h, 3, 0, 0, 1, 1}, kBinomial);
        call.fixture().scramble(uint64_t(h));
        const std::vector<void*> before(call.fixture().record()->ringRows, call.fixture().record()->ringRows + 5);
        call.run();
        for (int i = 0; i < 5; ++i) EXPECT_EQ(call.fixture().record()->ringRows[i], before[std::size_t((i + h - 1) % 5)]);
    }
}

}  // namespace
