// Column pipeline over 32f rows: bit-exact against a reference that adds the
// products in the order of each kernel and part of the row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "filter/pipeline/column_rows.h"
#include "kbrcv.h"
#include "support/bits.h"
#include "support/image.h"
#include "support/random.h"
#include "support/rounding.h"

namespace {

using kbrtest::Rng;
using kbrtest::SourceRows;
using kbrtest::TestImage;

float reference(const float* const* r, int x, int w, const std::vector<float>& k) {
    const int n = int(k.size());
    auto p = [&](int j) { return k[std::size_t(j)] * r[j][x]; };
    if (n == 3) {
        if (k[0] == k[2]) return k[1] * r[1][x] + k[0] * (r[0][x] + r[2][x]);
        return (p(0) + p(1)) + p(2);
    }
    if (n == 5) {
        const bool block = x < (w & ~3);
        if (k[0] == k[4] && k[1] == k[3]) {
            const float outer = k[0] * (r[0][x] + r[4][x]), inner = k[1] * (r[1][x] + r[3][x]);
            return block ? inner + (p(2) + outer) : (p(2) + inner) + outer;
        }
        return block ? (p(2) + p(3)) + (p(4) + (p(0) + p(1))) : (((p(0) + p(1)) + p(2)) + p(3)) + p(4);
    }
    if (x < (w & ~7)) {
        float acc = p(0);
        for (int j = 1; j < n; ++j) acc += p(j);
        return acc;
    }
    const int q = n / 8;
    float total = 0.0f;
    if (q >= 1) {
        float part[8] = {};
        for (int g = 0; g < q; ++g)
            for (int m = 0; m < 8; ++m) part[m] += p(8 * g + m);
        total = part[0];
        for (int m = 1; m < 8; ++m) total += part[m];
    }
    for (int j = n - 1; j >= 8 * q; --j) total += p(j);
    return total;
}

using kbrtest::sameBits;

// Runs the one-channel export and compares every element bit for bit.
::testing::AssertionResult runAndCompare(SourceRows<float>& rows, const std::vector<float>& k, int width, int height,
                                         int dstOffset, int padBytes) {
    TestImage<float> dst(width, height, 1, 0, padBytes, dstOffset);
    uint8_t buffer[32];
    const StatusCode st = kbriFilterColumnPipeline_32f_C1R(rows.pointers(), dst.roi(), dst.stepInt(), {width, height},
                                                           k.data(), int(k.size()), buffer);
    if (st != StatusOk) return ::testing::AssertionFailure() << "status " << st;
    if (!dst.guardsIntact()) return ::testing::AssertionFailure() << "wrote outside the rows";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float want = reference(rows.pointers() + y, x, width, k);
            if (!sameBits(dst.at(x, y), want))
                return ::testing::AssertionFailure() << "x " << x << " y " << y << " got " << dst.at(x, y)
                                                     << " want " << want;
        }
    return ::testing::AssertionSuccess();
}

// Sweep case i: random taps (symmetric ones every fourth case), rows at the
// case's offsets, destination rows aligned or not.
::testing::AssertionResult randomCase(Rng& rng, int i, int n, int width, int height) {
    std::vector<float> k;
    for (int j = 0; j < n; ++j) k.push_back(float(rng.uniformReal(-2, 2)));
    if (i % 4 == 1) {  // symmetric forms
        k[std::size_t(n - 1)] = k[0];
        if (n == 5) k[3] = k[1];
    }
    SourceRows<float> rows(height + n - 1, width, kbrtest::sweepRowOffsets(i, 4));
    rows.fill([&](int, int) { return float(rng.uniformReal(-1000, 1000)); });
    const int rowBytes = width * 4;
    const int pad = i % 2 == 0 ? (16 - rowBytes % 16) % 16 + 16 : 4 * (1 + i % 3);
    return runAndCompare(rows, k, width, height, (i * 4) % 16, pad) << " (w " << width << " h " << height << " n "
                                                                      << n << ")";
}

TEST(ColumnPipeline32f, MatchesReference) {
    Rng rng(31);
    const int generalLengths[] = {1, 2, 4, 6, 7, 8, 9, 16};
    int i = 0;
    for (const int width : kbrtest::sweepWidths()) {
        for (const int n : {3, 5, generalLengths[i % 8]}) {
            ASSERT_TRUE(randomCase(rng, i, n, width, 1 + i % 9));
            ++i;
        }
    }
}

// The general kernel's blocks go 32 columns at a time where the row has them,
// then 8 at a time; the lengths 7 to 15 run unrolled, kernels longer than 64
// taps without the broadcast table: every block boundary, both sides of 64.
TEST(ColumnPipeline32f, WideBlocksAndLongKernels) {
    Rng rng(37);
    int i = 0;
    for (const int n : {7, 9, 11, 13, 15, 17, 64, 65, 70})
        for (const int width : {31, 32, 33, 40, 63, 64, 65, 71, 100}) {
            ASSERT_TRUE(randomCase(rng, i, n, width, 1 + i % 5));
            ++i;
        }
}

TEST(ColumnPipeline32f, FollowsTheCurrentRoundingMode) {
    kbrtest::forEachRoundingMode([](const kbrtest::RoundingMode& mode) {
        Rng rng(3);
        for (const int n : {3, 5, 9})
            for (const int width : {10, 33}) {
                std::vector<float> k;
                for (int j = 0; j < n; ++j) k.push_back(float(rng.uniformReal(-2, 2)));
                SourceRows<float> rows(3 + n - 1, width);
                rows.fill([&](int, int) { return float(rng.uniformReal(-1000, 1000)); });
                EXPECT_TRUE(runAndCompare(rows, k, width, 3, 0, 16)) << mode.name;
            }
    });
}

TEST(ColumnPipeline32f, LargeOutputsStreamWithTheSameValues) {
    // 512 x 256 = 131072 floats: aligned rows take the streaming stores.
    Rng rng(8);
    for (const int n : {3, 5, 7}) {
        std::vector<float> k;
        for (int j = 0; j < n; ++j) k.push_back(float(rng.uniformReal(-2, 2)));
        SourceRows<float> rows(256 + n - 1, 512);
        rows.fill([&](int, int) { return float(rng.uniformReal(-10, 10)); });
        EXPECT_TRUE(runAndCompare(rows, k, 512, 256, 0, 0)) << n;
    }
}

float single(const std::vector<float>& k, const std::vector<float>& values, int width, int x) {
    SourceRows<float> rows(int(values.size()), width);
    rows.fill([&](int j, int) { return values[std::size_t(j)]; });
    std::vector<float> dst(static_cast<std::size_t>(width));
    uint8_t buffer[32];
    EXPECT_EQ(kbriFilterColumnPipeline_32f_C1R(rows.pointers(), dst.data(), width * 4, {width, 1}, k.data(),
                                               int(k.size()), buffer),
              StatusOk);
    return dst[std::size_t(x)];
}

TEST(ColumnPipeline32f, PinnedOrders) {
    // One tap: block columns give k0 r0 (-0 here), single columns 0 + k0 r0.
    EXPECT_TRUE(std::signbit(single({-1.0f}, {0.0f}, 9, 0)));
    EXPECT_FALSE(std::signbit(single({-1.0f}, {0.0f}, 9, 8)));
    // Taps {+0, 1, -0} compare equal and take the symmetric form: -0 + 0 * 0 = +0,
    // where the general order would give -0.
    EXPECT_FALSE(std::signbit(single({0.0f, 1.0f, -0.0f}, {-1.0f, -0.0f, 1.0f}, 5, 0)));
    EXPECT_FALSE(std::signbit(single({0.0f, 1.0f, -0.0f}, {-1.0f, -0.0f, 1.0f}, 5, 4)));
    EXPECT_TRUE(std::signbit(single({0.0f, 1.0f, -0.5f}, {-1.0f, -0.0f, 0.0f}, 5, 4)));
    // Five general taps, width 6: columns 0-3 add in block order, 4-5 in
    // column order, and cancellation shows the difference.
    const std::vector<float> k5{1.0f, 1.0f, 1.0f, 2.0f, 1.0f}, v5{1e8f, 1.0f, -1e8f, 1.0f, 1.0f};
    EXPECT_EQ(single(k5, v5, 6, 0), 0.0f);  // (-1e8 + 2) + (1 + (1e8 + 1))
    EXPECT_EQ(single(k5, v5, 6, 4), 3.0f);  // (((1e8 + 1) - 1e8) + 2) + 1
    // Sixteen taps: blocks add in ascending order, single columns keep one
    // partial sum per tap index modulo 8.
    std::vector<float> k16(16, 1.0f), v16(16, 0.0f);
    v16[0] = 1e8f;
    v16[1] = 1.0f;
    v16[8] = -1e8f;
    EXPECT_EQ(single(k16, v16, 17, 0), 0.0f);
    EXPECT_EQ(single(k16, v16, 17, 16), 1.0f);
}

}  // namespace
