// The shared direct-correlation reference: a worked example, the stated
// summation orders, and agreement with row pipelines whose order the
// reference states (an independent computation of the same sums).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "kbrcv.h"
#include "support/border_reference.h"
#include "support/correlation_reference.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::BorderExtent;
using kbrtest::BorderOptions;
using kbrtest::borderedCopy;
using kbrtest::extentFor;
using kbrtest::Plane;
using kbrtest::Rng;
using kbrtest::SumOrder;
using kbrtest::TestImage;

TEST(CorrelationReference, WorkedExample) {
    // 3 x 2 image, 2 x 2 kernel anchored at (0, 0), edges repeated.
    TestImage<uint8_t> img(3, 2);
    img.fill([](int x, int y, int) { return 1 + x + 3 * y; });  // 1 2 3 / 4 5 6
    const int16_t kernel[] = {1, 2, 3, 4};
    const auto b = borderedCopy<uint8_t>(kbrtest::viewOf(img), BorderRepeatEdge, nullptr, extentFor(2, 2, 0, 0));
    const Plane<int64_t> out = kbrtest::correlateExact(b, kernel, 2, 2, 0, 0);
    // (0,0): 1*1 + 2*2 + 3*4 + 4*5 = 37; (2,0): 3 + 2*3 + 3*6 + 4*6 = 51; (1,1): 5 + 12 + 15 + 24 = 56.
    EXPECT_EQ(out.at(0, 0), 37);
    EXPECT_EQ(out.at(2, 0), 51);
    EXPECT_EQ(out.at(1, 1), 56);
    EXPECT_EQ(out.at(2, 1), 6 * 10);
    // A convolution is the correlation with the reversed kernel.
    const std::vector<int16_t> reversed = kbrtest::reversedKernel(kernel, 2, 2);
    EXPECT_EQ(reversed, (std::vector<int16_t>{4, 3, 2, 1}));
    const int16_t row[] = {1, -2, 1}, column[] = {1, 2};
    EXPECT_EQ(kbrtest::outerKernel(row, 3, column, 2), (std::vector<int16_t>{1, -2, 1, 2, -4, 2}));
    // The reach is checked.
    EXPECT_THROW(kbrtest::correlateExact(b, kernel, 2, 2, 1, 0), std::invalid_argument);
}

TEST(CorrelationReference, FloatSumsInTheStatedOrder) {
    // One pixel, 2 x 2 window 1e8, 1 / -1e8, 1 with unit taps: row-major adds
    // ((1e8 + 1) + -1e8) + 1 = 1, column-major ((1e8 + -1e8) + 1) + 1 = 2.
    TestImage<float> img(2, 2);
    const float v[] = {1e8f, 1.0f, -1e8f, 1.0f};
    img.fill([&](int x, int y, int) { return v[2 * y + x]; });
    const float ones[] = {1, 1, 1, 1};
    const auto b = borderedCopy<float>(kbrtest::viewOf(img), BorderRepeatEdge, nullptr, extentFor(2, 2, 0, 0));
    EXPECT_EQ(kbrtest::correlateFloat(b, ones, 2, 2, 0, 0, SumOrder::RowMajor).at(0, 0), 1.0f);
    EXPECT_EQ(kbrtest::correlateFloat(b, ones, 2, 2, 0, 0, SumOrder::ColumnMajor).at(0, 0), 2.0f);
    EXPECT_EQ(kbrtest::correlateDouble(b, ones, 2, 2, 0, 0).at(0, 0), 2.0);
    // The sum starts with the first product: -0.0 stays -0.0.
    const float negZero[] = {-0.0f};
    TestImage<float> z(1, 1);
    z.fill([](int, int, int) { return 1.0f; });
    const auto bz = borderedCopy<float>(kbrtest::viewOf(z), BorderRepeatEdge, nullptr, BorderExtent{});
    EXPECT_TRUE(std::signbit(kbrtest::correlateFloat(bz, negZero, 1, 1, 0, 0).at(0, 0)));
}

// The centred 3-tap 32f row pipeline adds (k0 b0 + k1 b1) + k2 b2 for every
// output: the row-major order of the reference, bit for bit.
TEST(CorrelationReference, MatchesTheThreeTap32fRowPipeline) {
    Rng rng(0x636f7272);
    for (const int w : {11, 12, 29})
        for (const int word : {BorderRepeatEdge, BorderReflect, BorderFixedValue}) {
            TestImage<float> img(w, 3);
            img.fillRandom(rng);
            const float kernel[] = {float(rng.uniformReal(-2, 2)), float(rng.uniformReal(-2, 2)),
                                    float(rng.uniformReal(-2, 2))};
            const float value = float(rng.uniformReal(-100, 100));
            Plane<float> dst(w, 3, 1);
            float* rows[3] = {&dst.at(0, 0), &dst.at(0, 1), &dst.at(0, 2)};
            int size = 0;
            ASSERT_EQ(kbriFilterRowBorderPipelineGetBufferSize_32f_C1R({w, 3}, 3, &size), StatusOk);
            std::vector<uint8_t> buffer(static_cast<std::size_t>(size));
            ASSERT_EQ(kbriFilterRowBorderPipeline_32f_C1R(img.roi(), img.stepInt(), rows, {w, 3}, kernel, 3, 1, word,
                                                          value, buffer.data()),
                      StatusOk);
            const auto b = borderedCopy<float>(kbrtest::viewOf(img), word, &value, extentFor(3, 1, 1, 0));
            const Plane<float> want = kbrtest::correlateFloat(b, kernel, 3, 1, 1, 0);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(dst.at(x, y), want.at(x, y)) << "w " << w << " word " << word << " at " << x;
        }
}

// The low-precision 16s row pipeline with divisor 1 keeps exact sums while
// they fit 16 bits: the exact reference, for every length, anchor and
// accepted border word, side flags included.
TEST(CorrelationReference, MatchesTheExactLowPrecisionRowPipeline) {
    Rng rng(0x65786163);
    BorderOptions reach;  // the row stage reads flagged sides only within its reach
    reach.flaggedReadsWithinExtent = true;
    for (const int w : {1, 2, 5, 13, 40})
        for (int k = 1; k <= 9; ++k)
            for (const int word : {int(BorderRepeatEdge), int(BorderReflect), int(BorderFixedValue),
                                   BorderReflect | BorderReadLeft, BorderFixedValue | BorderReadRight,
                                   int(BorderReadAll)}) {
                const int a = int(rng.uniformInt(0, k - 1));
                TestImage<int16_t> img(w, 2, 1, 10);
                img.fillRandom(rng, -100, 100);
                std::vector<int16_t> kernel(static_cast<std::size_t>(k));
                for (auto& t : kernel) t = int16_t(rng.uniformInt(-10, 10));
                const int16_t value = int16_t(rng.uniformInt(-100, 100));
                Plane<int16_t> dst(w, 2, 1);
                int16_t* rows[2] = {&dst.at(0, 0), &dst.at(0, 1)};
                int size = 0;
                ASSERT_EQ(kbriFilterRowBorderPipelineGetBufferSize_Low_16s_C1R({w, 2}, k, &size), StatusOk);
                std::vector<uint8_t> buffer(static_cast<std::size_t>(size));
                ASSERT_EQ(kbriFilterRowBorderPipeline_Low_16s_C1R(img.roi(), img.stepInt(), rows, {w, 2},
                                                                  kernel.data(), k, a, word, value, 1, buffer.data()),
                          StatusOk);
                const auto b = borderedCopy<int16_t>(kbrtest::viewOf(img), word, &value, extentFor(k, 1, a, 0), reach);
                const Plane<int64_t> want = kbrtest::correlateExact(b, kernel.data(), k, 1, a, 0);
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ(dst.at(x, y), want.at(x, y))
                            << "w " << w << " k " << k << " a " << a << " word 0x" << std::hex << word;
            }
}

}  // namespace
