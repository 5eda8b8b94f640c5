// Column pipeline over 16u rows: exact unsigned sums, one conversion to
// single precision, scaled, clamped and truncated, in every column and path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "filter/pipeline/column_rows.h"
#include "kbrcv.h"
#include "support/image.h"
#include "support/random.h"
#include "support/rounding.h"

namespace {

using kbrtest::Rng;
using kbrtest::SourceRows;
using kbrtest::TestImage;

uint16_t reference(const uint16_t* const* rows, int x, const std::vector<uint16_t>& k, int divisor) {
    uint64_t s = 0;
    for (std::size_t j = 0; j < k.size(); ++j) s += uint64_t(rows[j][x]) * k[j];
    float v = float(int64_t(s)) * (1.0f / float(divisor));
    v = std::min(std::max(v, 0.0f), 65535.0f);
    return uint16_t(v);
}

// Runs the one-channel export; returns the destination as a flat vector and
// checks that nothing outside the rows changed.
std::vector<uint16_t> run(SourceRows<uint16_t>& rows, const std::vector<uint16_t>& k, int divisor, int width,
                          int height, int dstOffset = 0, int padBytes = 16) {
    TestImage<uint16_t> dst(width, height, 1, 0, padBytes, dstOffset);
    uint8_t buffer[32];
    EXPECT_EQ(kbriFilterColumnPipeline_16u_C1R(rows.pointers(), dst.roi(), dst.stepInt(), {width, height}, k.data(),
                                               int(k.size()), divisor, buffer),
              StatusOk);
    EXPECT_TRUE(dst.guardsIntact());
    std::vector<uint16_t> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out.push_back(dst.at(x, y));
    return out;
}

// Runs case i with taps and samples drawn from [lo, 65535] and compares every
// element with the reference.
void checkCase(Rng& rng, int i, const std::vector<uint16_t>& k, int divisor, int width, int height, int lo) {
    SourceRows<uint16_t> rows(height + int(k.size()) - 1, width, kbrtest::sweepRowOffsets(i, 2));
    rows.fillRandomInt(rng, lo, 65535);
    const std::vector<uint16_t> got = run(rows, k, divisor, width, height, (i * 6) % 16, 2 * (1 + i % 9));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(got[std::size_t(y * width + x)], reference(rows.pointers() + y, x, k, divisor))
                << "w " << width << " h " << height << " n " << k.size() << " x " << x << " y " << y;
}

TEST(ColumnPipeline16u, MatchesReference) {
    Rng rng(21);
    const int generalLengths[] = {1, 2, 4, 6, 7, 8, 9, 16};
    const int divisors[] = {1, 2, 3, 5, 16, 255, 65535, 100000, -1};
    int i = 0;
    for (const int width : kbrtest::sweepWidths()) {
        for (const int n : {3, 5, generalLengths[i % 8]}) {
            std::vector<uint16_t> k;
            const bool full = i % 3 == 0;
            for (int j = 0; j < n; ++j) k.push_back(uint16_t(rng.uniformInt(0, full ? 65535 : 300)));
            const int divisor = divisors[rng.uniformInt(0, 8)];
            checkCase(rng, i, k, divisor, width, 1 + i % 9, 0);
            if (::testing::Test::HasFatalFailure()) return;
            ++i;
        }
    }
}

// Every length is summed in vectors up to 256 taps (the high and low halves
// of the products in 32-bit lanes), longer kernels one column at a time:
// the lengths with unrolled tap loops, both sides of 256, full-range taps
// and samples, every tail of eight columns.
TEST(ColumnPipeline16u, LongAndUnrolledKernels) {
    Rng rng(23);
    int i = 0;
    for (const int n : {7, 9, 11, 13, 15, 17, 64, 255, 256, 257})
        for (const int width : {8, 13, 40, 61}) {
            const int lo = i % 2 ? 60000 : 0;
            std::vector<uint16_t> k;
            for (int j = 0; j < n; ++j) k.push_back(uint16_t(rng.uniformInt(lo, 65535)));
            const int divisor = i % 3 == 0 ? 1 : int(rng.uniformInt(1, 1 << 30));
            checkCase(rng, i, k, divisor, width, 1 + i % 4, lo);
            if (::testing::Test::HasFatalFailure()) return;
            ++i;
        }
}

// The sum is converted, and scaled, in the caller's rounding mode on every
// path. Columns of equal rows with taps 65535 and divisor 3 x 65535 make
// sums beyond 2^24 whose exact quotient is the row value, so the mode
// decides between it and the next lower integer.
TEST(ColumnPipeline16u, FollowsTheCurrentRoundingMode) {
    kbrtest::forEachRoundingMode([](const kbrtest::RoundingMode& mode) {
        Rng rng(6);
        for (const int n : {3, 5, 9})
            for (const int width : {7, 40})
                for (const int dstOffset : {0, 6}) {
                    const std::vector<uint16_t> k(static_cast<std::size_t>(n), 65535);
                    SourceRows<uint16_t> rows(3 + n - 1, width);
                    std::vector<uint16_t> column(static_cast<std::size_t>(width));
                    for (uint16_t& v : column) v = uint16_t(rng.uniformInt(0, 65535));
                    rows.fill([&](int, int x) { return column[std::size_t(x)]; });
                    const std::vector<uint16_t> got = run(rows, k, n * 65535, width, 3, dstOffset);
                    for (int y = 0; y < 3; ++y)
                        for (int x = 0; x < width; ++x)
                            ASSERT_EQ(got[std::size_t(y * width + x)], reference(rows.pointers() + y, x, k, n * 65535))
                                << mode.name << " n " << n << " w " << width << " x " << x << " y " << y;
                }
    });
}

std::vector<uint16_t> runFlat(const std::vector<uint16_t>& k, int divisor, const std::vector<uint16_t>& values,
                              int width) {
    SourceRows<uint16_t> rows(int(values.size()), width);
    rows.fill([&](int j, int) { return values[std::size_t(j)]; });
    return run(rows, k, divisor, width, int(values.size() - k.size() + 1));
}

TEST(ColumnPipeline16u, PinnedValues) {
    for (const int width : {7, 8, 9, 100}) {
        EXPECT_EQ(runFlat({1, 2, 1}, 4, {65535, 65535, 65535}, width), std::vector<uint16_t>(width, 65535));
        EXPECT_EQ(runFlat({1, 1, 1}, 2, {1, 1, 1}, width), std::vector<uint16_t>(width, 1));  // 1.5 truncates
        EXPECT_EQ(runFlat({1, 1, 1}, 3, {200, 200, 201}, width), std::vector<uint16_t>(width, 200));
        EXPECT_EQ(runFlat({1, 1, 1}, 3, {1, 1, 1}, width), std::vector<uint16_t>(width, 1));  // 3 x (1/3) is 1.0
        EXPECT_EQ(runFlat({5, 5, 5}, -1, {9, 9, 9}, width), std::vector<uint16_t>(width, 0));
        EXPECT_EQ(runFlat({1, 1, 1, 1, 1}, -3, {9, 9, 9, 9, 9}, width), std::vector<uint16_t>(width, 0));
    }
    // Taps are unsigned: 0x8000 weighs 32768, not -32768.
    EXPECT_EQ(runFlat({0x8000, 0, 0}, 65536, {2, 0, 0}, 9), std::vector<uint16_t>(9, 1));
}

TEST(ColumnPipeline16u, NarrowAndOddlyPlacedRowsGiveTheSameValues) {
    Rng rng(5);
    SourceRows<uint16_t> rows(3, 100);
    rows.fillRandomInt(rng, 0, 65535);
    const std::vector<uint16_t> k{300, 65535, 7};
    const std::vector<uint16_t> wide = run(rows, k, 77, 100, 1);
    for (const int width : {7, 8, 9, 23})
        for (const int offset : {0, 2, 6, 14}) {
            const std::vector<uint16_t> narrow = run(rows, k, 77, width, 1, offset);
            EXPECT_TRUE(std::equal(narrow.begin(), narrow.end(), wide.begin())) << width << " " << offset;
        }
}

}  // namespace
