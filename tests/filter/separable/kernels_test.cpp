// Row and column passes: their summation orders on data where the orders
// differ (with the tap array at chosen addresses), the finishes of each
// destination type, the divisor's reciprocal, and the null ring row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "filter/separable/separable_kernels.h"
#include "sep_reference.h"
#include "support/random.h"
#include "support/rounding.h"

namespace {

using septest::Order;
using septest::RowOrderSpec;

// Taps placed at a chosen address modulo 16 inside an aligned block.
template <class Tap>
struct PlacedTaps {
    // Aligning the block to 64 bytes makes block + 64 a multiple of 16, so the taps' address
    // modulo 16 is exactly offsetMod16; the 4096 bytes behind it hold far more than the 150 taps
    // the longest kernel here places.
    alignas(64) uint8_t block[64 + 4096];
    // Points into this object's own block, so a copy of a PlacedTaps would still point at the
    // original's bytes; the tests use each object in place while the pass runs.
    Tap* taps;
    PlacedTaps(const std::vector<Tap>& values, int offsetMod16) {
        taps = reinterpret_cast<Tap*>(block + 64 + offsetMod16);
        // The copy goes byte by byte, so an odd offset, such as 1 for int16 taps, needs no
        // alignment of the source values.
        std::memcpy(static_cast<void*>(taps), values.data(), values.size() * sizeof(Tap));
    }
};

// One row of width w through a one- or three-channel row pass; the interior
// outputs (those whose window lies in the row) are compared with
// the reference order. Returns how many outputs that order puts apart from
// the plain ascending sum, so that a test can tell its data separates them.
template <class Src, class Tap>
int checkInterior(int ch, int kw, const std::vector<Src>& row, const Tap* taps, int divisor,
                   const std::function<StatusCode(const Src*, float* const*, const ImageSizeL*, const Tap*, Src*)>& pass,
                   RowOrderSpec order, const char* what) {
    // Pixels in the row; row.size() is expected to be a multiple of ch, with channels interleaved.
    const int w = int(row.size()) / ch;
    std::vector<float> ring(std::size_t(w * ch));
    float* rows[1] = {ring.data()};
    // Scratch for the edge line the pass builds: three kernel widths per channel plus slack.
    std::vector<Src> line(std::size_t(3 * kw * ch + 8));
    // A single row, so the pass writes only rows[0].
    const ImageSizeL size{w, 1};
    EXPECT_EQ(pass(row.data(), rows, &size, taps, line.data()), StatusOk);
    // Anchor: kw 8 gives 3, kw 5 gives 2, so output x reads pixels x - a through x - a + kw - 1.
    const int a = (kw - 1) / 2;
    int differs = 0;
    // Only windows wholly inside the row, so the border word never matters here: for w 40 and kw
    // 8, x runs 3..35, windows 0..7 through 32..39, 33 outputs per channel.
    for (int x = a; x <= w - kw + a; ++x)
        for (int c = 0; c < ch; ++c) {
            std::vector<Src> b(static_cast<std::size_t>(kw));
            // Gathers channel c of the window from the interleaved row, stride ch.
            for (int j = 0; j < kw; ++j) b[std::size_t(j)] = row[std::size_t((x - a + j) * ch + c)];
            const float want = septest::windowValue(b, taps, kw, order, divisor);
            // The same window summed in plain ascending order with the same divisor, as the
            // baseline the expected order is counted against.
            const float plain = septest::windowValue(b, taps, kw, RowOrderSpec{Order::Ascending, 0}, divisor);
            differs += want != plain;
            // EXPECT_EQ compares floats with ==, so +0 and -0 count as equal here; the sign of
            // zero is checked with std::signbit elsewhere.
            EXPECT_EQ(ring[std::size_t(x * ch + c)], want) << what << " x " << x << " c " << c;
        }
    return differs;
}

// Uniform doubles in [lo, hi) rounded to float; the Rng's seed fixes each test's data.
std::vector<float> randomFloats(kbrtest::Rng& rng, int n, double lo, double hi) {
    std::vector<float> v(static_cast<std::size_t>(n));
    for (auto& x : v) x = float(rng.uniformReal(lo, hi));
    return v;
}

TEST(SeparableRowPass, OneChannelFloatOrderFollowsTheTapAddress) {
    // A fixed seed, so a failing case repeats run after run.
    kbrtest::Rng rng(5);
    int differs = 0;
    // (byte offset mod 16, kw, expected order)
    const struct {
        int offset, kw;
        // In the table the second value equals the floats from the tap address to the next 16-byte
        // boundary (3 at offset 4, 2 at 8, 1 at 12), and EightLanes appears only where kw reaches
        // that count plus 8: offset 4 gives Ascending for kw 8 to 10 and EightLanes from 11;
        // offsets 2 and 6 stay Ascending.
        RowOrderSpec order;
    } cases[] = {
        {0, 8, {Order::EightLanes, 0}},  {0, 13, {Order::EightLanes, 0}}, {4, 8, {Order::Ascending, 0}},
        {4, 9, {Order::Ascending, 0}},   {4, 10, {Order::Ascending, 0}},  {4, 11, {Order::EightLanes, 3}},
        {8, 12, {Order::EightLanes, 2}}, {8, 9, {Order::Ascending, 0}},   {12, 9, {Order::EightLanes, 1}},
        {2, 12, {Order::Ascending, 0}},  {6, 20, {Order::Ascending, 0}},  {0, 7, {Order::Ascending, 0}},
    };
    for (const auto& c : cases) {
        const std::vector<float> tapValues = randomFloats(rng, c.kw, -3, 3);
        PlacedTaps<float> placed(tapValues, c.offset);
        // Pixels up to 1e4 against taps up to 3 give sums whose rounding depends on the order, so
        // the orders can be told apart.
        const std::vector<float> row32 = randomFloats(rng, 40, -1e4, 1e4);
        differs += checkInterior<float, float>(
            1, c.kw, row32, placed.taps, 1,
            [&](const float* s, float* const* r, const ImageSizeL* z, const float* t, float* l) {
                return kbr::sepFilterRowN_32f_C1(s, 0, r, z, t, c.kw, 0x03, 0.0f, l);
            },
            c.order, "32f C1");
        std::vector<uint16_t> row16(40);
        for (auto& v : row16) v = uint16_t(rng.uniformInt(0, 65535));
        // The 16u pass receives the same tap array at the same address and is expected to follow
        // the same order as the 32f pass.
        differs += checkInterior<uint16_t, float>(
            1, c.kw, row16, placed.taps, 1,
            [&](const uint16_t* s, float* const* r, const ImageSizeL* z, const float* t, uint16_t* l) {
                return kbr::sepFilterRowN_16u_C1(s, 0, r, z, t, c.kw, 0x03, 0, l);
            },
            c.order, "16u C1");
    }
    // Ascending cases add nothing to the count, so the EightLanes cases must show at least one
    // output where the orders differ.
    EXPECT_GT(differs, 0) << "the data does not tell the orders apart";
}

TEST(SeparableRowPass, ThreeChannelFloatOrders) {
    kbrtest::Rng rng(6);
    int differs = 0;
    for (int kw : {7, 9, 16, 19})
        for (int offset : {0, 4, 8}) {
            PlacedTaps<float> placed(randomFloats(rng, kw, -3, 3), offset);
            // Thirty interleaved three-channel pixels, so w is 30 inside checkInterior.
            const std::vector<float> row = randomFloats(rng, 3 * 30, -1e4, 1e4);
            differs += checkInterior<float, float>(
                3, kw, row, placed.taps, 1,
                [&](const float* s, float* const* r, const ImageSizeL* z, const float* t, float* l) {
                    return kbr::sepFilterRowN_32f_C3(s, 0, r, z, t, kw, 0x03, nullptr, l);
                },
                {Order::EightDescend, 0}, "32f C3");
            std::vector<uint16_t> row16(3 * 30);
            for (auto& v : row16) v = uint16_t(rng.uniformInt(0, 65535));
            differs += checkInterior<uint16_t, float>(
                3, kw, row16, placed.taps, 1,
                [&](const uint16_t* s, float* const* r, const ImageSizeL* z, const float* t, uint16_t* l) {
                    return kbr::sepFilterRowN_16u_C3(s, 0, r, z, t, kw, 0x03, nullptr, l);
                },
                {Order::Ascending, 0}, "16u C3");
        }
    EXPECT_GT(differs, 0) << "the data does not tell the orders apart";
}

TEST(SeparableRowPass, IntTapOrders) {
    kbrtest::Rng rng(7);
    int differs = 0;
    // Full-range int16 taps make products up to 2^30, well beyond float's 24-bit exact range, so
    // grouping changes the rounded sums.
    auto bigTaps = [&](int kw) {
        std::vector<int16_t> t(static_cast<std::size_t>(kw));
        for (auto& v : t) v = int16_t(rng.uniformInt(-32768, 32767));
        return t;
    };
    // Offset 1 puts the int16 taps at an odd address.
    for (int offset : {0, 2, 4, 6, 8, 10, 12, 14, 1}) {
        // 16s: the grouping depends on kw only.
        for (int kw : {7, 8, 9, 17}) {
            PlacedTaps<int16_t> placed(bigTaps(kw), offset);
            std::vector<int16_t> row(40);
            for (auto& v : row) v = int16_t(rng.uniformInt(-32768, 32767));
            differs += checkInterior<int16_t, int16_t>(
                1, kw, row, placed.taps, 3,
                [&](const int16_t* s, float* const* r, const ImageSizeL* z, const int16_t* t, int16_t* l) {
                    // The divisor 3 is passed both to the pass and to the reference, whose result
                    // includes the reciprocal.
                    return kbr::sepFilterRowN_16s_C1(s, 0, r, z, t, kw, 0x03, 0, 3, l);
                },
                kw < 8 ? RowOrderSpec{Order::Ascending, 0} : RowOrderSpec{Order::EightLanes, 0}, "16s C1");
        }
        for (int kw : {3, 5, 6, 9}) {
            PlacedTaps<int16_t> placed(bigTaps(kw), offset);
            std::vector<int16_t> row(3 * 20);
            for (auto& v : row) v = int16_t(rng.uniformInt(-32768, 32767));
            // A negative divisor is passed straight through; the reference gets the same -7.
            differs += checkInterior<int16_t, int16_t>(
                3, kw, row, placed.taps, -7,
                [&](const int16_t* s, float* const* r, const ImageSizeL* z, const int16_t* t, int16_t* l) {
                    return kbr::sepFilterRowN_16s_C3(s, 0, r, z, t, kw, 0x03, nullptr, -7, l);
                },
                {Order::FourLanes, 0}, "16s C3");
        }
        // 8u: one channel groups from tap 0; three channels after the
        // alignment prefix, sequential at an odd address.
        for (int kw : {7, 9, 12, 16}) {
            PlacedTaps<int16_t> placed(bigTaps(kw), offset);
            // The same 90 bytes serve as 90 one-channel pixels and as 30 three-channel pixels,
            // since checkInterior divides the size by ch.
            std::vector<uint8_t> row(3 * 30);
            for (auto& v : row) v = uint8_t(rng.uniformInt(0, 255));
            differs += checkInterior<uint8_t, int16_t>(
                1, kw, row, placed.taps, 5,
                [&](const uint8_t* s, float* const* r, const ImageSizeL* z, const int16_t* t, uint8_t* l) {
                    return kbr::sepFilterRowN_8u_C1(s, 0, r, z, t, kw, 0x03, 0, 5, l);
                },
                kw < 8 ? RowOrderSpec{Order::Ascending, 0} : RowOrderSpec{Order::EightLanes, 0}, "8u C1");
            differs += checkInterior<uint8_t, int16_t>(
                3, kw, row, placed.taps, 5,
                [&](const uint8_t* s, float* const* r, const ImageSizeL* z, const int16_t* t, uint8_t* l) {
                    return kbr::sepFilterRowN_8u_C3(s, 0, r, z, t, kw, 0x03, nullptr, 5, l);
                },
                septest::alignedEight(placed.taps, 2, kw), "8u C3");
        }
    }
    EXPECT_GT(differs, 0) << "the data does not tell the orders apart";
}

TEST(SeparableRowPass, PinnedOrders) {
    // 16s kw 8 at any address: ((P0 + P4) + (P2 + P6)) + ((P1 + P5) + (P3 + P7)).
    kbrtest::Rng rng(8);
    // Even offsets, both 16-byte-aligned and not; the pinned grouping must hold at each.
    for (int offset : {0, 2, 6, 10}) {
        std::vector<int16_t> t(8);
        for (auto& v : t) v = int16_t(rng.uniformInt(-32768, 32767));
        PlacedTaps<int16_t> placed(t, offset);
        std::vector<int16_t> s(8);
        for (auto& v : s) v = int16_t(rng.uniformInt(-32768, 32767));
        float ring[8] = {}, *rows[1] = {ring};
        int16_t line[32];
        const ImageSizeL size{8, 1};
        ASSERT_EQ(kbr::sepFilterRowN_16s_C1(s.data(), 0, rows, &size, placed.taps, 8, 0x03, 0, 1, line), StatusOk);
        float P[8];
        // The product is formed in int32, where int16 times int16 always fits (at most 2^30), then
        // rounded once to float as the pass does.
        for (int j = 0; j < 8; ++j) P[j] = float(int32_t(t[std::size_t(j)]) * s[std::size_t(j)]);
        const float want = ((P[0] + P[4]) + (P[2] + P[6])) + ((P[1] + P[5]) + (P[3] + P[7]));
        EXPECT_EQ(ring[3], want);  // output 3 = anchor: the window is the row itself
    }
    // 16s three channels kw 5: ((P0 + P2) + (P1 + P3)) + P4.
    {
        const int16_t t[5] = {30001, -29999, 31007, 32001, -30011};
        int16_t s[15];
        for (int i = 0; i < 15; ++i) s[i] = int16_t(rng.uniformInt(-32768, 32767));
        float ring[15] = {}, *rows[1] = {ring};
        int16_t line[64];
        // Five pixels and kw 5 leave one interior output, x = 2, whose three channels sit at ring
        // indices 6, 7 and 8.
        const ImageSizeL size{5, 1};
        ASSERT_EQ(kbr::sepFilterRowN_16s_C3(s, 0, rows, &size, t, 5, 0x03, nullptr, 1, line), StatusOk);
        for (int c = 0; c < 3; ++c) {
            float P[5];
            for (int j = 0; j < 5; ++j) P[j] = float(int32_t(t[j]) * s[3 * j + c]);
            EXPECT_EQ(ring[6 + c], ((P[0] + P[2]) + (P[1] + P[3])) + P[4]);
        }
    }
}

TEST(SeparableRowPass, EightBitOrdersAgreeBelowTheBound) {
    // Taps whose magnitudes sum to 65793: every order is the exact sum
    // rounded once, at any address and width.
    kbrtest::Rng rng(9);
    for (int kw : {7, 9, 12, 16, 33})
        for (int offset : {0, 4, 1}) {
            // Magnitudes summing to exactly 65793, signs alternating.
            std::vector<int16_t> t(static_cast<std::size_t>(kw));
            for (int j = 0; j < kw; ++j) {
                // Spreads 65793 over kw taps, the first 65793 % kw getting one extra: kw 9 gives
                // 7310 with the first three at 7311; each magnitude fits int16.
                const int m = 65793 / kw + (j < 65793 % kw ? 1 : 0);
                // Every partial sum of products is at most 255 x 65793 = 16777215 < 2^24 in
                // magnitude, an integer float holds exactly, so the grouping cannot change any
                // sum.
                t[std::size_t(j)] = int16_t((j & 1) ? -m : m);
            }
            PlacedTaps<int16_t> placed(t, offset);
            std::vector<uint8_t> row(3 * 40);
            for (auto& v : row) v = uint8_t(rng.uniformInt(0, 255));
            for (int ch : {1, 3}) {
                std::vector<float> ring(row.size());
                float* rows[1] = {ring.data()};
                std::vector<uint8_t> line(std::size_t(9 * kw));
                // 120 one-channel pixels or 40 three-channel pixels from the same bytes.
                const ImageSizeL size{int64_t(row.size()) / ch, 1};
                if (ch == 1) kbr::sepFilterRowN_8u_C1(row.data(), 0, rows, &size, placed.taps, kw, 3, 0, 7, line.data());
                else kbr::sepFilterRowN_8u_C3(row.data(), 0, rows, &size, placed.taps, kw, 3, nullptr, 7, line.data());
                const int a = (kw - 1) / 2;
                for (int x = a; x <= int(size.width) - kw + a; ++x)
                    for (int c = 0; c < ch; ++c) {
                        int32_t S = 0;
                        // The exact window sum, which fits int32 by the bound above.
                        for (int j = 0; j < kw; ++j) S += int32_t(t[std::size_t(j)]) * row[std::size_t((x - a + j) * ch + c)];
                        // float(S) is exact below 2^24, so the only rounding left is the product
                        // with the float reciprocal of 7.
                        ASSERT_EQ(ring[std::size_t(x * ch + c)], float(S) * (1.0f / 7.0f)) << kw << " " << ch;
                    }
            }
        }
}

TEST(SeparableRowPass, ReciprocalAndProducts) {
    // Divisor 3, window sum 5: 5 x 0.333333343 = 1.66666675.
    const int16_t t1 = 1;
    int16_t s16 = 5;
    float out = 0, *rows[1] = {&out};
    int16_t line16[8];
    const ImageSizeL one{1, 1};
    // kw 1 over a one-pixel ROI: the output is the pixel times the tap times float(1/3), 5 x
    // 0.333333343.
    kbr::sepFilterRowN_16s_C1(&s16, 0, rows, &one, &t1, 1, 0x03, 0, 3, line16);
    EXPECT_EQ(out, 1.66666675f);
    // Divisor -1 has the exact reciprocal -1, so the output is the plain negated sum.
    kbr::sepFilterRowN_16s_C1(&s16, 0, rows, &one, &t1, 1, 0x03, 0, -1, line16);
    EXPECT_EQ(out, -5.0f);
    // Divisor 10, sum 9: 0.90000004.
    const uint8_t s8 = 9;
    uint8_t line8[8];
    // 9 x float(1/10) = 9 x 0.100000001 rounds to 0.90000004, not 0.9.
    kbr::sepFilterRowN_8u_C1(&s8, 0, rows, &one, &t1, 1, 0x03, 0, 10, line8);
    EXPECT_EQ(out, 0.90000004f);
    // Taps and pixels of -32768: the product is 2^30 exactly.
    const int16_t tMin = -32768;
    s16 = -32768;
    kbr::sepFilterRowN_16s_C1(&s16, 0, rows, &one, &tMin, 1, 0x03, 0, 1, line16);
    EXPECT_EQ(out, 1073741824.0f);
    std::vector<int16_t> wide(16, -32768);
    std::vector<float> ringWide(16);
    float* wr[1] = {ringWide.data()};
    const ImageSizeL w16{16, 1};
    // The four-channel pass takes its size by value: width 4 covers the 16 int16 values.
    kbr::sepFilterRowN_16s_C4(wide.data(), 0, wr, ImageSizeL{4, 1}, &tMin, 1, 0x03, nullptr, 1, line16);
    for (float v : ringWide) EXPECT_EQ(v, 1073741824.0f);
    // The same 16 values as 16 one-channel pixels must give the same exact 2^30 in every lane.
    kbr::sepFilterRowN_16s_C1(wide.data(), 0, wr, &w16, &tMin, 1, 0x03, 0, 1, line16);
    for (float v : ringWide) EXPECT_EQ(v, 1073741824.0f);
    // One-channel constant -32768 in the border products; 8u reads the low
    // byte of its border value (0x1FF is 255).
    const int16_t taps3[3] = {1, 1, 1};
    s16 = 0;
    // A one-pixel row with constant borders: the window is constant, pixel, constant, so -32768 +
    // 0 - 32768 = -65536.
    kbr::sepFilterRow3_16s_C1(&s16, 0, rows, &one, taps3, 0x06, -32768, 1, line16);
    EXPECT_EQ(out, -65536.0f);
    const uint8_t zero8 = 0;
    // 255 + 0 + 255 = 510 shows only the low byte of 0x1FF is used as the constant.
    kbr::sepFilterRow3_8u_C1(&zero8, 0, rows, &one, taps3, 0x06, 0x1FF, 1, line8);
    EXPECT_EQ(out, 510.0f);
    const float ft[3] = {1, 1, 1};
    const uint16_t zero16 = 0;
    uint16_t lineU[8];
    // The 16u three-tap pass takes float taps and no divisor: 65535 + 0 + 65535 = 131070.
    kbr::sepFilterRow3_16u_C1(&zero16, 0, rows, &one, ft, 0x06, 65535, lineU);
    EXPECT_EQ(out, 131070.0f);
}

// Under rounding toward minus infinity an exact cancellation in an ordered
// sum is -0; the pass keeps that bit (its exact-sum shortcut would give +0).
TEST(SeparableRowPass, CancellationUnderRoundingDown) {
    // 0x1F80 masks all six SSE exceptions, and 0x2000 selects rounding toward minus infinity in
    // MXCSR's rounding-control field.
    const kbrtest::ScopedMxcsr down(0x1F80 | 0x2000);
    // Each window of 5s sums 15 - 15, and IEEE rounding down makes that exact cancellation -0.
    const int16_t taps[2] = {3, -3};
    const std::vector<int16_t> s16(12, 5);
    const std::vector<uint8_t> s8(12, 5);
    // Prefilled with 1.0, so any entry the pass leaves unwritten fails the zero check.
    std::vector<float> ring(12, 1.0f);
    float* rows[1] = {ring.data()};
    int16_t line16[16];
    uint8_t line8[16];
    // Word 0x01 repeats edge pixels, so border outputs also see two 5s and all twelve outputs are
    // -0.
    const ImageSizeL size{12, 1};
    kbr::sepFilterRowN_16s_C1(s16.data(), 0, rows, &size, taps, 2, 0x01, 0, 1, line16);
    for (float v : ring) EXPECT_TRUE(v == 0.0f && std::signbit(v));
    kbr::sepFilterRowN_8u_C1(s8.data(), 0, rows, &size, taps, 2, 0x01, 0, 1, line8);
    for (float v : ring) EXPECT_TRUE(v == 0.0f && std::signbit(v));
    // The fixed 8u passes are defined as the exact sum rounded once: +0.
    const int16_t taps3[3] = {3, 0, -3};
    kbr::sepFilterRow3_8u_C1(s8.data(), 0, rows, &size, taps3, 0x01, 0, 1, line8);
    for (float v : ring) EXPECT_TRUE(v == 0.0f && !std::signbit(v));
}

// The divisor's reciprocal, every product and every sum round in the
// caller's mode; only a column pass's conversion truncates. For divisor 3 the
// reciprocal is 0.333333343 to nearest or up and 0.333333313 down or toward
// zero, so 5/3 and 3/3 part by mode, and 41 x (1/41) reaches 1 only when
// rounding up. The reference is pinned alongside with divisors the compiler
// can see: evaluated while building, 1/3 would be the nearest one in every
// mode.
TEST(SeparableRounding, ReciprocalInTheCallersMode) {
    struct Pin {
        uint32_t mode;
        uint32_t fiveThirds;   // bits of 5 x (1/3)
        uint32_t threeThirds;  // bits of 3 x (1/3)
        int fortyOne;          // 41 x (1/41) truncated
    };
    // The rounding-control field: 0x0000 to nearest, 0x2000 down, 0x4000 up, 0x6000 toward zero;
    // only rounding up lifts 41 x (1/41) to 1 before truncation.
    const Pin pins[] = {
        {0x0000, 0x3FD55556, 0x3F800000, 0},  // 1.66666675, 1
        {0x2000, 0x3FD55554, 0x3F7FFFFF, 0},  // 1.66666651, 0.99999994
        {0x4000, 0x3FD55556, 0x3F800001, 1},  // 1.66666675, 1.00000012
        {0x6000, 0x3FD55554, 0x3F7FFFFF, 0},  // 1.66666651, 0.99999994
    };
    // Compares bit patterns, so results one ulp apart, or zeros of different sign, are never taken
    // as equal.
    auto bitsOf = [](float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return u;
    };
    // Rows long enough for the vector bodies and a scalar tail.
    constexpr int kW = 21;
    const std::vector<int16_t> fives(std::size_t(4 * kW), 5);
    const std::vector<uint8_t> ones(std::size_t(4 * kW), 1);
    // The middle-only three-tap kernels make the fixed-length passes act as one tap of 1 or 3: 5 x
    // 1 / 3 and 1 x 3 / 3.
    const int16_t one = 1, three = 3, middle1[3] = {0, 1, 0}, middle3[3] = {0, 3, 0};
    for (const Pin& p : pins) {
        const kbrtest::ScopedMxcsr mode(0x1F80 | p.mode);
        // Refilled per mode with -1.0, so values left from an earlier mode cannot pass.
        std::vector<float> ring(std::size_t(4 * kW), -1.0f);
        float* rows[1] = {ring.data()};
        int16_t line16[64];
        uint8_t line8[64];
        const ImageSizeL size{kW, 1};
        // Checks the first n ring entries bitwise against the pinned pattern.
        auto expectAll = [&](int n, uint32_t want, const char* what) {
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(bitsOf(ring[std::size_t(i)]), want) << what << " mode " << std::hex << p.mode << " i " << i;
        };
        // 16s any width (the ordered sum, or the exact one where it agrees).
        kbr::sepFilterRowN_16s_C1(fives.data(), 0, rows, &size, &one, 1, 0x01, 0, 3, line16);
        expectAll(kW, p.fiveThirds, "16s N C1");
        kbr::sepFilterRow3_16s_C3(fives.data(), 0, rows, &size, middle1, 0x01, nullptr, 3, line16);
        expectAll(3 * kW, p.fiveThirds, "16s 3 C3");
        // 8u fixed length (the exact sum, 16-bit lanes) and four channels.
        kbr::sepFilterRow3_8u_C1(ones.data(), 0, rows, &size, middle3, 0x01, 0, 3, line8);
        expectAll(kW, p.threeThirds, "8u 3 C1");
        kbr::sepFilterRowN_8u_C4(ones.data(), 0, rows, size, &three, 1, 0x01, nullptr, 3, line8);
        expectAll(4 * kW, p.threeThirds, "8u N C4");
        // Column passes: a sum of exactly 41, divisor 41.
        std::vector<float> sums(std::size_t(kW), 41.0f);
        float* column[1] = {sums.data()};
        std::vector<uint8_t> o8(std::size_t(kW), 9);
        std::vector<int16_t> o16(std::size_t(kW), 9);
        // The arguments after the destination are step, size, taps, divisor, ring start 0 and a
        // null extra pointer, the same shape as the other integer column calls.
        kbr::sepFilterColumnN_8u(column, o8.data(), 0, &size, &one, 41, 0, nullptr);
        kbr::sepFilterColumnN_16s(column, o16.data(), 0, &size, &one, 41, 0, nullptr);
        for (int i = 0; i < kW; ++i) {
            EXPECT_EQ(o8[std::size_t(i)], p.fortyOne) << std::hex << p.mode;
            EXPECT_EQ(o16[std::size_t(i)], p.fortyOne) << std::hex << p.mode;
        }
        // The reference, with literal divisors.
        EXPECT_EQ(bitsOf(septest::windowValue(std::vector<int16_t>{5}, &one, 1, {Order::Ascending, 0}, 3)),
                  p.fiveThirds);
        EXPECT_EQ(bitsOf(septest::windowValue(std::vector<uint8_t>{1}, &three, 1, {Order::Exact, 0}, 3)),
                  p.threeThirds);
        // The reference column finish must truncate the same product to the same 0 or 1 in each
        // mode.
        EXPECT_EQ(septest::finishColumn<uint8_t>(41.0f, 41, true), p.fortyOne);
        EXPECT_EQ(septest::finishColumn<int16_t>(41.0f, 41, true), p.fortyOne);
    }
}

TEST(SeparableRowPass, NullRingRowStopsThere) {
    // Three rows of four floats; the step of 16 bytes is one row.
    const float src[3 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    float r0[4] = {-1, -1, -1, -1}, r2[4] = {-1, -1, -1, -1};
    // Ring row 1 is null, so the pass fails on its second row.
    float* rows[3] = {r0, nullptr, r2};
    float line[16];
    const float taps[3] = {1, 2, 1};
    const ImageSizeL three{4, 3}, none{4, 0};
    // Expects StatusNullPointer after ring row 0 is filled and before anything reaches row 2.
    EXPECT_EQ(kbr::sepFilterRow3_32f_C1(src, 16, rows, &three, taps, 0x01, 0.0f, line), StatusNullPointer);
    // Output x = 1 reads pixels 1, 2, 3 with taps 1, 2, 1: 1 + 4 + 3 = 8.
    EXPECT_EQ(r0[1], 8.0f);
    for (float v : r2) EXPECT_EQ(v, -1.0f);
    // With height 0 no ring row is read, so the null entry is never met and the call succeeds.
    EXPECT_EQ(kbr::sepFilterRow3_32f_C1(src, 16, rows, &none, taps, 0x01, 0.0f, line), StatusOk);
    const int16_t t16[3] = {1, 1, 1};
    const int16_t s16[12] = {};
    // Three rows of one four-channel pixel, 8 bytes each; the four-channel pass stops at the null
    // row in the same way.
    EXPECT_EQ(kbr::sepFilterRowN_16s_C4(s16, 8, rows, ImageSizeL{1, 3}, t16, 3, 0x01, nullptr, 1, line),
              StatusNullPointer);
}

// ---------------------------------------------------------------------------
// Column passes
// ---------------------------------------------------------------------------

struct Ring {
    int kh;
    int64_t n;
    // kh ring rows of n floats each, filled with values up to 3e4 in magnitude so products with
    // taps up to 5 round differently by order.
    std::vector<std::vector<float>> rows;
    // Raw pointers into this object's rows, taken after all rows exist, in the float* const* form
    // the column passes take.
    std::vector<float*> ptrs;
    Ring(int k, int64_t values, kbrtest::Rng& rng) : kh(k), n(values) {
        for (int i = 0; i < kh; ++i) {
            std::vector<float> r(static_cast<std::size_t>(n));
            for (auto& v : r) v = float(rng.uniformReal(-3e4, 3e4));
            rows.push_back(r);
        }
        for (auto& r : rows) ptrs.push_back(r.data());
    }
    // The reference: tap j weights ring row (rs + j) mod kh.
    float sum(const float* taps, int64_t x, int rs) const {
        std::vector<float> T(static_cast<std::size_t>(kh));
        // Tap j weights ring row (rs + j) mod kh: kh 3 and rs 1 put tap 0 on row 1, tap 1 on row
        // 2, tap 2 on row 0.
        for (int j = 0; j < kh; ++j) T[std::size_t(j)] = taps[j] * rows[std::size_t((rs + j) % kh)][std::size_t(x)];
        // The reference grouping depends on the ring start as well as the products.
        return septest::columnOrderSum(T, rs);
    }
};

TEST(SeparableColumnPass, OrdersFollowTheRingStart) {
    kbrtest::Rng rng(10);
    for (int kh : {1, 3, 5, 8, 9, 10, 17})
        for (int rs = 0; rs < kh; ++rs) {
            Ring ring(kh, 23, rng);
            const std::vector<float> taps = randomFloats(rng, kh, -5, 5);
            std::vector<float> dst(23);
            const ImageSizeL size{23, kh};
            // The dispatcher takes kh explicitly and chooses the pass from it; each output must
            // match the reference bit for bit.
            kbr::sepColumnDispatch_32f(ring.ptrs.data(), dst.data(), 0, size, taps.data(), kh, rs, nullptr);
            for (int64_t x = 0; x < 23; ++x) ASSERT_EQ(dst[std::size_t(x)], ring.sum(taps.data(), x, rs)) << kh << " " << rs;
        }
    // Pinned: kh 3, ringStart 1: ((0 + t1 R2) + t0 R1) + t2 R0.
    const float r0 = 1e8f, r1 = -1e8f, r2 = 3.0f;
    const float* rows[3] = {&r0, &r1, &r2};
    const float taps[3] = {1.0f, 1.0f, 1.0f};
    float out = 0;
    const ImageSizeL one{1, 3};
    kbr::sepFilterColumn3_32f(const_cast<float* const*>(rows), &out, 0, &one, taps, 1, nullptr);
    EXPECT_EQ(out, ((0.0f + r2) + r1) + r0);
    // Ring start 0 is pinned to the same order and result over these rows.
    kbr::sepFilterColumn3_32f(const_cast<float* const*>(rows), &out, 0, &one, taps, 0, nullptr);
    EXPECT_EQ(out, ((0.0f + r2) + r1) + r0);
}

TEST(SeparableColumnPass, FinishesOfEachType) {
    // Truncation toward zero with saturation: 0.99 gives 0, 70000 gives 65535, and NaN gives 65535
    // and -inf 0 for 16u.
    const float in16u[] = {-0.7f, 0.99f, 1234.99f, 65535.9f, 70000.0f, NAN, -INFINITY};
    const uint16_t want16u[] = {0, 0, 1234, 65535, 65535, 65535, 0};
    const float in16s[] = {-0.7f, -1.5f, 1234.99f, 32767.9f, -32768.9f, 40000.0f, -40000.0f, NAN, -INFINITY};
    // For 16s, -1.5 truncates to -1, out-of-range values clamp to 32767 or -32768, NaN gives 32767
    // and -inf -32768.
    const int16_t want16s[] = {0, -1, 1234, 32767, -32768, 32767, -32768, 32767, -32768};
    const float in8u[] = {-3.5f, 300.7f, 254.999f, 0.5f};
    // 8u truncates 254.999 to 254 and 0.5 to 0, and clamps 300.7 to 255 and -3.5 to 0.
    const uint8_t want8u[] = {0, 255, 254, 0};
    // Through every lane of a vector and the scalar tail: n values in a row.
    auto run = [](const float* in, int n, auto* out, auto pass) {
        std::vector<float> row(in, in + n);
        float* rows[1] = {row.data()};
        const ImageSizeL size{n, 1};
        pass(rows, out, &size);
    };
    for (int rep = 0; rep < 2; ++rep) {
        uint16_t o16u[7];
        run(in16u, 7, o16u, [](float* const* r, uint16_t* o, const ImageSizeL* s) {
            const float tap = 1.0f;
            // A tap of 1.0 and ring start 0 leave each input unchanged before the conversion.
            kbr::sepFilterColumnN_16u(r, o, 0, s, &tap, 0, nullptr);
        });
        for (int i = 0; i < 7; ++i) EXPECT_EQ(o16u[i], want16u[i]) << i;
        int16_t o16s[9];
        run(in16s, 9, o16s, [](float* const* r, int16_t* o, const ImageSizeL* s) {
            const int16_t tap = 1;
            // Tap 1 and divisor 1, so the reciprocal multiplies by exactly 1.
            kbr::sepFilterColumnN_16s(r, o, 0, s, &tap, 1, 0, nullptr);
        });
        for (int i = 0; i < 9; ++i) EXPECT_EQ(o16s[i], want16s[i]) << i;
        uint8_t o8u[4];
        run(in8u, 4, o8u, [](float* const* r, uint8_t* o, const ImageSizeL* s) {
            const int16_t tap = 1;
            kbr::sepFilterColumnN_8u(r, o, 0, s, &tap, 1, 0, nullptr);
        });
        for (int i = 0; i < 4; ++i) EXPECT_EQ(o8u[i], want8u[i]) << i;
    }
    // Divisor 41 and a column sum of exactly 41: 41 x (1/41) = 0.99999994 -> 0.
    float one = 1.0f;
    float* rows[1] = {&one};
    const int16_t tap41 = 41;
    uint8_t o = 9;
    int16_t o16 = 9;
    const ImageSizeL size{1, 1};
    // Tap 41 times the row value 1.0 gives the column sum 41.
    kbr::sepFilterColumnN_8u(rows, &o, 0, &size, &tap41, 41, 0, nullptr);
    EXPECT_EQ(o, 0);
    kbr::sepFilterColumnN_16s(rows, &o16, 0, &size, &tap41, 41, 0, nullptr);
    EXPECT_EQ(o16, 0);
}

}  // namespace

namespace {

// Kernels longer than the passes' local tap tables take the taps from the
// caller's array as they go; the sums are the same.
TEST(SeparableLongKernels, RowsAndColumnsBeyondTheTables) {
    kbrtest::Rng rng(12);
    for (int kw : {129, 150}) {
        // Offset 8 and the 4-byte tap size are handed to the order helper, as in the three-channel
        // 8u case.
        PlacedTaps<float> placed(randomFloats(rng, kw, -2, 2), 8);
        // kw + 40 pixels leave 41 interior outputs.
        const std::vector<float> row = randomFloats(rng, kw + 40, -1e3, 1e3);
        checkInterior<float, float>(
            1, kw, row, placed.taps, 1,
            [&](const float* s, float* const* r, const ImageSizeL* z, const float* t, float* l) {
                return kbr::sepFilterRowN_32f_C1(s, 0, r, z, t, kw, 0x03, 0.0f, l);
            },
            septest::alignedEight(placed.taps, 4, kw), "32f C1 long");
        // With taps in -1..1 the products are at most 32768 and a 150-tap sum stays far below
        // 2^24, so any order is exact; the full-range taps make the EightLanes grouping matter.
        for (bool small : {true, false}) {
            std::vector<int16_t> t(static_cast<std::size_t>(kw));
            for (auto& v : t) v = int16_t(small ? rng.uniformInt(-1, 1) : rng.uniformInt(-32768, 32767));
            // Offset 2 keeps the int16 taps even but off a 16-byte boundary.
            PlacedTaps<int16_t> p16(t, 2);
            std::vector<int16_t> row16(std::size_t(kw + 40));
            for (auto& v : row16) v = int16_t(rng.uniformInt(-32768, 32767));
            checkInterior<int16_t, int16_t>(
                1, kw, row16, p16.taps, 9,
                [&](const int16_t* s, float* const* r, const ImageSizeL* z, const int16_t* tp, int16_t* l) {
                    return kbr::sepFilterRowN_16s_C1(s, 0, r, z, tp, kw, 0x03, 0, 9, l);
                },
                {Order::EightLanes, 0}, "16s C1 long");
        }
    }
    // Heights from 64 up, with ring starts at both ends and inside.
    for (int kh : {64, 65, 70})
        for (int rs : {0, 1, 9, kh - 1}) {
            Ring ring(kh, 13, rng);
            const std::vector<float> taps = randomFloats(rng, kh, -5, 5);
            std::vector<float> dst(13);
            const ImageSizeL size{13, kh};
            // This column pass takes no separate height; the kernel height kh is passed as the
            // size's height.
            kbr::sepFilterColumnN_32f(ring.ptrs.data(), dst.data(), 0, &size, taps.data(), rs, nullptr);
            for (int64_t x = 0; x < 13; ++x) ASSERT_EQ(dst[std::size_t(x)], ring.sum(taps.data(), x, rs)) << kh << " " << rs;
        }
}

}  // namespace
