// Worked numbers of the row passes: where outputs round or truncate, wrap or
// saturate, and the row-pointer handling of the passes.
#include <gtest/gtest.h>

#include <vector>

#include "filter/pipeline/row_kernels.h"

namespace {

using Row16 = std::vector<int16_t>;

// Work buffer handed to every kbr pass in this file except the 32f test, which uses its own. It is
// 64 KiB, 32-byte aligned, and reused one call at a time.
alignas(32) uint8_t gBuffer[1 << 16];

// One row through an 8u-to-16s pass.
Row16 pass8u(int k, const std::vector<int16_t>& kernel, int divisor, const std::vector<uint8_t>& src, int anchor,
             int word = BorderRepeatEdge, int value = 0, int channels = 1) {
    // Width in pixels: for three channels src holds 3 * w bytes. The output starts as -1
    // everywhere, so any output a pass skips shows up as -1 in the comparison.
    const int w = int(src.size()) / channels;
    Row16 out(src.size(), -1);
    int16_t* rows[1] = {out.data()};
    const ImageSize roi{w, 1};
    // Per-channel fill value for the three-channel pass, which takes an array instead of the
    // scalar value.
    const uint8_t v3[3] = {uint8_t(value), uint8_t(value), uint8_t(value)};
    StatusCode s;
    // Single-channel rows choose the 3-tap, 5-tap or general pass by k. Three-channel rows always
    // go to the 3-tap C3 pass whatever k is, with a step of 3 * w.
    if (channels == 1)
        s = k == 3   ? kbr::rowPipeline3_8u16s_C1R(src.data(), w, rows, gBuffer, roi, kernel.data(), anchor, word, value, divisor)
            : k == 5 ? kbr::rowPipeline5_8u16s_C1R(src.data(), w, rows, gBuffer, roi, kernel.data(), anchor, word, value, divisor)
                     : kbr::rowPipelineN_8u16s_C1R(src.data(), w, rows, gBuffer, roi, kernel.data(), int(kernel.size()),
                                                   anchor, word, value, divisor);
    else
        s = kbr::rowPipeline3_8u16s_C3R(src.data(), 3 * w, rows, gBuffer, roi, kernel.data(), anchor, word, v3, divisor);
    EXPECT_EQ(s, StatusOk);
    return out;
}

// Builds a row from (count, value) runs in order. For example {{1, 1}, {8, 2}, {3, 1}} is twelve
// values: one 1, eight 2s, three 1s.
Row16 repeat(std::initializer_list<std::pair<int, int16_t>> runs) {
    Row16 r;
    for (auto [n, v] : runs) r.insert(r.end(), size_t(n), v);
    return r;
}

TEST(RowPinned8u16s, RoundedBlocksAndTruncatedRest) {
    // Width 12 with 3 taps gives ten interior outputs, pixels 1 to 10. Only the first eight form a
    // rounded block, so pixels 9 and 10 truncate along with the right edge pixel 11.
    const std::vector<uint8_t> ones(12, 1);
    // 1.5: the block rounds to 2, everything else truncates to 1
    EXPECT_EQ(pass8u(3, {1, 1, 1}, 2, ones, 1), repeat({{1, 1}, {8, 2}, {3, 1}}));
    // 7 / 2 = 3.5: the block rounds to 4 and the rest truncates to 3.
    EXPECT_EQ(pass8u(3, {7, 0, 0}, 2, ones, 1), repeat({{1, 3}, {8, 4}, {3, 3}}));
    // 5 / 2 = 2.5 rounds to the even value 2, the same as truncation, so the whole row is 2.
    EXPECT_EQ(pass8u(3, {5, 0, 0}, 2, ones, 1), repeat({{12, 2}}));
    // -27 / 10 = -2.7: rounding gives -3 and truncation toward zero gives -2.
    EXPECT_EQ(pass8u(3, {-27, 0, 0}, 10, ones, 1), repeat({{1, -2}, {8, -3}, {3, -2}}));
    // With a negative divisor, 5 / -2 = -2.5 rounds to the even -2 and also truncates to -2.
    EXPECT_EQ(pass8u(3, {5, 0, 0}, -2, ones, 1), repeat({{12, -2}}));
    // three channels: one block covers all four interior pixels at width 6
    EXPECT_EQ(pass8u(3, {1, 1, 1}, 2, std::vector<uint8_t>(18, 1), 1, 1, 0, 3), repeat({{3, 1}, {12, 2}, {3, 1}}));
    // Width 7 has five interior pixels. One block of four rounds pixels 1 to 4; interior pixel 5
    // truncates with edge pixel 6, giving six truncated values.
    EXPECT_EQ(pass8u(3, {1, 1, 1}, 2, std::vector<uint8_t>(21, 1), 1, 1, 0, 3), repeat({{3, 1}, {12, 2}, {6, 1}}));
    // general pass, one tap
    EXPECT_EQ(pass8u(1, {1}, 2, std::vector<uint8_t>(10, 3), 0), repeat({{8, 2}, {2, 1}}));
    // Seven outputs are fewer than one block of eight, so all of them truncate.
    EXPECT_EQ(pass8u(1, {1}, 2, std::vector<uint8_t>(7, 3), 0), repeat({{7, 1}}));
}

TEST(RowPinned8u16s, SaturationAndExactScaling) {
    const std::vector<uint8_t> white(20, 255);
    // 5 * 32767 * 255 = 41777925. Even divided by 1000 that is 41777, above 32767, so both
    // divisors saturate; the negative kernel saturates the other way.
    for (int divisor : {1, 1000}) {
        EXPECT_EQ(pass8u(5, std::vector<int16_t>(5, 32767), divisor, white, 2), repeat({{20, 32767}}));
        EXPECT_EQ(pass8u(5, std::vector<int16_t>(5, -32768), divisor, white, 2), repeat({{20, -32768}}));
    }
    // Taps summing to the divisor 4096 leave a constant row of 100 unchanged: 100 * 4096 / 4096 =
    // 100 on every output, edges included.
    EXPECT_EQ(pass8u(3, {1106, 1884, 1106}, 4096, std::vector<uint8_t>(30, 100), 1), repeat({{30, 100}}));
    // Width 1, anchor 1, fixed border 50: the window is 50, 10, 50, so 1 * 50 + 2 * 10 + 3 * 50 =
    // 220.
    EXPECT_EQ(pass8u(3, {1, 2, 3}, 1, {10}, 1, BorderFixedValue, 50), repeat({{1, 220}}));
    // More than 257 taps: the sum would wrap in 32 bits; it saturates.
    EXPECT_EQ(pass8u(300, std::vector<int16_t>(300, 32767), 1, std::vector<uint8_t>(320, 255), 150),
              repeat({{320, 32767}}));
    // 300 * -32768 * 255 = -2506752000; divided by 3 it is still far below -32768, which is the
    // expected output.
    EXPECT_EQ(pass8u(300, std::vector<int16_t>(300, -32768), 3, std::vector<uint8_t>(320, 255), 150),
              repeat({{320, -32768}}));
}

TEST(RowPinnedPasses, HeightZeroAndNullRow) {
    // Row 1 of the three is null. Rows start at -1 to show which ones a pass wrote.
    Row16 r0(8, -1), r2(8, -1);
    int16_t* rows[3] = {r0.data(), nullptr, r2.data()};
    const std::vector<uint8_t> src(3 * 8, 4);
    const int16_t k3[3] = {1, 1, 1};
    // Height 0 returns StatusOk and leaves row 0 untouched.
    EXPECT_EQ(kbr::rowPipeline3_8u16s_C1R(src.data(), 8, rows, gBuffer, {8, 0}, k3, 1, 1, 0, 1), StatusOk);
    EXPECT_EQ(r0, Row16(8, -1));
    // Height 3: row 0 is written (4 + 4 + 4 = 12), the null row 1 stops the pass with
    // StatusNullPointer, and row 2 keeps -1.
    EXPECT_EQ(kbr::rowPipeline3_8u16s_C1R(src.data(), 8, rows, gBuffer, {8, 3}, k3, 1, 1, 0, 1), StatusNullPointer);
    EXPECT_EQ(r0, Row16(8, 12));
    EXPECT_EQ(r2, Row16(8, -1));

    const std::vector<int16_t> s16(3 * 8, 4);
    r0.assign(8, -1);
    // The 16s 3-tap pass shows the same order: row 0 is written, then the pass returns
    // StatusNullPointer at the null row.
    EXPECT_EQ(kbr::rowPipeline3_16s_C1R(s16.data(), 8, rows, gBuffer, {8, 3}, k3, 1, 1, 0, 1), StatusNullPointer);
    EXPECT_EQ(r0, Row16(8, 12));
    r0.assign(8, -1);
    // The low-precision general pass with the two taps 1, 1 writes 4 + 4 = 8 to row 0 before
    // stopping at row 1.
    EXPECT_EQ(kbr::rowPipelineN_Low_16s_C1R(s16.data(), 8, rows, gBuffer, {8, 3}, k3, 2, 1, 1, 0, 1),
              StatusNullPointer);
    EXPECT_EQ(r0, Row16(8, 8));
}

// ---------------------------------------------------------------------------
// 16s
// ---------------------------------------------------------------------------
Row16 pass16s(const std::vector<int16_t>& kernel, int divisor, const Row16& src, int anchor, int word = 1,
              int value = 0, int channels = 1) {
    // Same layout as pass8u for 16-bit samples: -1 prefill, the 3-tap pass for k = 3 and the
    // general pass otherwise on one channel, and the 3-tap C3 pass for three channels.
    const int w = int(src.size()) / channels;
    Row16 out(src.size(), -1);
    int16_t* rows[1] = {out.data()};
    const int16_t v3[3] = {int16_t(value), int16_t(value), int16_t(value)};
    const int k = int(kernel.size());
    StatusCode s;
    if (channels == 1)
        s = k == 3 ? kbr::rowPipeline3_16s_C1R(src.data(), w, rows, gBuffer, {w, 1}, kernel.data(), anchor, word, value, divisor)
                   : kbr::rowPipelineN_16s_C1R(src.data(), w, rows, gBuffer, {w, 1}, kernel.data(), k, anchor, word, value, divisor);
    else s = kbr::rowPipeline3_16s_C3R(src.data(), 3 * w, rows, gBuffer, {w, 1}, kernel.data(), anchor, word, v3, divisor);
    EXPECT_EQ(s, StatusOk);
    return out;
}

TEST(RowPinned16s, EdgesTruncateInteriorRounds) {
    const Row16 ones(12, 1);
    // 5 / 2 = 2.5: rounding to even and truncation both give 2.
    EXPECT_EQ(pass16s({5, 0, 0}, 2, ones, 1), repeat({{12, 2}}));
    // Unlike the 8u pass, every interior output rounds here. The ten interior pixels give 4 and
    // only the two edge pixels truncate to 3.
    EXPECT_EQ(pass16s({7, 0, 0}, 2, ones, 1), repeat({{1, 3}, {10, 4}, {1, 3}}));
    EXPECT_EQ(pass16s({-27, 0, 0}, 10, ones, 1), repeat({{1, -2}, {10, -3}, {1, -2}}));
    // three channels, width 10: pixels 0..3 of the interior round, 4..7 truncate
    EXPECT_EQ(pass16s({7, 0, 0}, 2, Row16(30, 1), 1, 1, 0, 3), repeat({{3, 3}, {12, 4}, {15, 3}}));
    // general pass: width - k = 15 truncates everything, 16 rounds the interior
    EXPECT_EQ(pass16s({7}, 2, Row16(16, 1), 0), repeat({{16, 3}}));
    EXPECT_EQ(pass16s({7}, 2, Row16(17, 1), 0), repeat({{17, 4}}));
    // a constant row stays constant; a zero border truncates 9/4 to 2
    EXPECT_EQ(pass16s({1, 2, 1}, 4, Row16(9, 3), 1), repeat({{9, 3}}));
    EXPECT_EQ(pass16s({1, 2, 1}, 4, Row16(9, 3), 1, BorderFixedValue, 0), repeat({{1, 2}, {7, 3}, {1, 2}}));
}

// 3 * 30000 * 32767 = 2949030000 lies outside the signed 32-bit range. Each output still equals
// the saturated input extreme, on one and on three channels.
TEST(RowPinned16s, LargeTapsSaturate) {
    for (int16_t v : {int16_t(32767), int16_t(-32768)}) {
        EXPECT_EQ(pass16s({30000, 30000, 30000}, 1, Row16(20, v), 1), Row16(20, v));
        EXPECT_EQ(pass16s({30000, 30000, 30000}, 1, Row16(60, v), 1, 1, 0, 3), Row16(60, v));
    }
}

// ---------------------------------------------------------------------------
// Low precision
// ---------------------------------------------------------------------------
Row16 passLow(const std::vector<int16_t>& kernel, int divisor, const Row16& src, int anchor, int word = 1,
              int16_t* dstOverride = nullptr) {
    // Single channel only. When dstOverride is given it replaces the destination row, and the
    // result is copied back from it, so callers compare the same way either way.
    const int w = int(src.size());
    Row16 out(src.size(), -1);
    int16_t* rows[1] = {dstOverride ? dstOverride : out.data()};
    const int k = int(kernel.size());
    // Chooses the 3-tap, 5-tap or general low-precision pass by kernel length, always with fill
    // value 0.
    const StatusCode s =
        k == 3   ? kbr::rowPipeline3_Low_16s_C1R(src.data(), w, rows, gBuffer, {w, 1}, kernel.data(), anchor, word, 0, divisor)
        : k == 5 ? kbr::rowPipeline5_Low_16s_C1R(src.data(), w, rows, gBuffer, {w, 1}, kernel.data(), anchor, word, 0, divisor)
                 : kbr::rowPipelineN_Low_16s_C1R(src.data(), w, rows, gBuffer, {w, 1}, kernel.data(), k, anchor, word,
                                                 0, divisor);
    EXPECT_EQ(s, StatusOk);
    if (dstOverride) out.assign(dstOverride, dstOverride + w);
    return out;
}

TEST(RowPinnedLow, FixedPointReciprocal) {
    // The fixed-point scale is trunc(16384 / 3) = 5461, applied with a shift of 14: 300 * 5461 =
    // 1638300, and 1638300 >> 14 = 99, not 100.
    EXPECT_EQ(passLow({1, 1, 1}, 3, Row16(40, 100), 1), Row16(40, 99));
    // The shift rounds down: -1638300 >> 14 = -100.
    EXPECT_EQ(passLow({1, 1, 1}, 3, Row16(40, -100), 1), Row16(40, -100));
    // Divisor 16 gives scale 1024: -1 * 1024 >> 14 = -1, because the shift floors, while 15 * 1024
    // >> 14 = 0.
    EXPECT_EQ(passLow({1, 0, 0}, 16, Row16(40, -1), 1), Row16(40, -1));
    EXPECT_EQ(passLow({1, 0, 0}, 16, Row16(40, 15), 1), Row16(40, 0));
    // 16384 / 16385 truncates to a scale of 0, so every output is 0 even for 30000.
    EXPECT_EQ(passLow({1, 0, 0}, 16385, Row16(40, 30000), 1), Row16(40, 0));
    // Divisor 1: the sum 40000 does not fit in 16 bits and comes out as 40000 - 65536 = -25536.
    EXPECT_EQ(passLow({20000, 20000, 0}, 1, Row16(40, 1), 1), Row16(40, int16_t(40000 - 65536)));
}

TEST(RowPinnedLow, BlocksSaturateScalarsWrap) {
    // Divisor -1 with S = -32768: blocks saturate to 32767, scalars keep -32768.
    // Width 27 gives the 3-tap pass one block of sixteen interior outputs.
    const Row16 out = passLow({-32768, 0, 0}, -1, Row16(27, 1), 1);
    EXPECT_EQ(out, repeat({{1, -32768}, {16, 32767}, {10, -32768}}));
    // Width 26 has no block, so every output takes the scalar path and keeps -32768.
    EXPECT_EQ(passLow({-32768, 0, 0}, -1, Row16(26, 1), 1), Row16(26, -32768));
}

TEST(RowPinnedLow, FivetapWholeImagePath) {
    // Sum 32768 wraps in the vector part; the tail keeps 32 bits.
    const Row16 out = passLow({1, 4, 6, 4, 1}, 16, Row16(11, 2048), 2);
    EXPECT_EQ(out, repeat({{8, -2048}, {3, 2048}}));
    Row16 src(11, 100);
    src[3] = 3000;
    src[8] = 3000;
    // A single centre tap of 16: at pixel 3, in the vector part, 3000 * 16 = 48000 wraps to
    // -17536, giving -1096. At pixel 8, in the tail, 48000 >> 4 = 3000. Pixel 0 gives 1600 >> 4 =
    // 100.
    const Row16 tap = passLow({0, 0, 16, 0, 0}, 16, src, 2);
    EXPECT_EQ(tap[3], -1096);
    EXPECT_EQ(tap[8], 3000);
    EXPECT_EQ(tap[0], 100);
    // A side flag keeps the general path: the real left neighbours count.
    std::vector<int16_t> mem(22, 160);
    for (int i = 2; i < 22; ++i) mem[i] = 16;
    Row16 general(20, -1);
    int16_t* rows[1] = {general.data()};
    const int16_t k[5] = {1, 1, 1, 1, 1};
    ASSERT_EQ(kbr::rowPipeline5_Low_16s_C1R(mem.data() + 2, 20, rows, gBuffer, {20, 1}, k, 2, 0x41, 0, 16), StatusOk);
    EXPECT_EQ(general[0], (160 + 160 + 48) / 16);
    // Output 5 sees only row pixels: 5 * 16 / 16 = 5.
    EXPECT_EQ(general[5], 5);
    // A null row at 3 of 5: three rows written.
    Row16 r[5];
    int16_t* five[5];
    for (int i = 0; i < 5; ++i) {
        r[i].assign(11, -1);
        five[i] = r[i].data();
    }
    five[3] = nullptr;
    const Row16 img(55, 16);
    // Height 5 with row 3 null: rows 0 to 2 get 5 * 16 / 16 = 5, the call returns
    // StatusNullPointer, and row 4 keeps -1.
    EXPECT_EQ(kbr::rowPipeline5_Low_16s_C1R(img.data(), 11, five, gBuffer, {11, 5}, k, 2, 1, 0, 16), StatusNullPointer);
    EXPECT_EQ(r[2], Row16(11, 5));
    EXPECT_EQ(r[4], Row16(11, -1));
}

// ---------------------------------------------------------------------------
// 16u and 32f
// ---------------------------------------------------------------------------
TEST(RowPinned16u, TruncationAndLargeTaps) {
    const uint16_t k[3] = {1, 1, 1};
    // The 16u pass takes the work buffer last. With anchor 0, word 1 and value 0, output 0 is
    // src[0] + src[1] + src[2] over the divisor.
    auto run = [&](const std::vector<uint16_t>& src, const uint16_t* kernel, int divisor) {
        std::vector<uint16_t> out(src.size());
        uint16_t* rows[1] = {out.data()};
        EXPECT_EQ(kbr::rowPipeline3_16u_C1R(src.data(), int(src.size()), rows, {int(src.size()), 1}, kernel, 0, 1, 0,
                                            divisor, gBuffer),
                  StatusOk);
        return out;
    };
    // (1 + 1 + 2) / 2 = 2; 3 / 2 = 1.5 truncates to 1, and 1 / 2 truncates to 0.
    EXPECT_EQ(run({1, 1, 2}, k, 2)[0], 2);
    EXPECT_EQ(run({1, 1, 1}, k, 2)[0], 1);
    EXPECT_EQ(run({0, 0, 1}, k, 2)[0], 0);
    const uint16_t big[3] = {65535, 65535, 65535};
    // 3 * 65535 * 65535 exceeds 32 bits; the output saturates at 65535.
    EXPECT_EQ(run(std::vector<uint16_t>(9, 65535), big, 1), std::vector<uint16_t>(9, 65535));
}

TEST(RowPinned32f, OneTapAndNarrowRows) {
    std::vector<float> src{1, 2, 3, 4, 5, 6, 7};
    std::vector<float> out(7);
    float* rows[1] = {out.data()};
    const float k1[1] = {0.5f};
    alignas(32) static uint8_t buf[4096];
    // One tap of 0.5 through the general pass halves every pixel.
    ASSERT_EQ(kbr::rowPipelineN_32f_C1R(src.data(), 7, rows, buf, {7, 1}, k1, 1, 0, 1, 0.0f), StatusOk);
    EXPECT_EQ(out, (std::vector<float>{0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f}));
    // width 1, anchor 1: the single output from the left segment
    const float k3[3] = {1, 10, 100};
    // The window is fill 2, src[0] = 1, fill 2, so 2 * 1 + 1 * 10 + 2 * 100 = 212.
    ASSERT_EQ(kbr::rowPipeline3_32f_C1R(src.data(), 1, rows, buf, {1, 1}, k3, 1, BorderFixedValue, 2.0f), StatusOk);
    EXPECT_EQ(out[0], 2 + 10 + 200);
    // With anchor 0 the window is src[0] = 1 followed by two fill values: 1 + 10 * 2 + 100 * 2 =
    // 221.
    ASSERT_EQ(kbr::rowPipeline3_32f_C1R(src.data(), 1, rows, buf, {1, 1}, k3, 0, BorderFixedValue, 2.0f), StatusOk);
    EXPECT_EQ(out[0], 1 + 20 + 200);
}

}  // namespace
