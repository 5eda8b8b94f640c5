// Float column kinds: bit for bit against their formulas, with ordinary and
// non-temporal stores, aligned and unaligned destination rows.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "filter/fixed/fixed_kernels.h"
#include "fixed_reference.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using fixedref::GuardedRow;
using fixedref::sameBits;
using kbrtest::Rng;
using kbrtest::TestImage;

// Built from fixed bit patterns, so the Mean3 and Mean5 formulas multiply by exactly these
// single-precision values; MeansOfOnesAreExactlyOne requires 9 times c9, and 25 times c25, to come
// out as exactly 1.0f.
const float c9 = std::bit_cast<float>(0x3DE38E39u);
const float c25 = std::bit_cast<float>(0x3D23D70Au);

// R[j] is window row j at the output's column (R[1] the centre row's plane
// B for the Laplacian); d the destination's value before the call.
using Formula = float (*)(const float* R, float d);

// One column kernel plus what the reference needs: K window rows feed each output row, planeB
// makes the centre row read its second plane, adds marks a formula that uses the destination's
// prior value, and f builds the expected value in a fixed single-precision order so results can be
// compared bit for bit.
struct ColumnKind {
    const char* name;
    kbr::FixedColumnKernel<float, float> fn;
    int K;
    bool planeB, adds;
    Formula f;
};

const ColumnKind kKinds[] = {
    {"Deriv3", kbr::fixedColumnDeriv3_32f_C1R, 3, false, false, [](const float* R, float) { return R[2] - R[0]; }},
    {"Deriv5", kbr::fixedColumnDeriv5_32f_C1R, 5, false, false,
     [](const float* R, float) { return (R[4] - R[0]) + 2.0f * (R[3] - R[1]); }},
    {"SecondDeriv5", kbr::fixedColumnSecondDeriv5_32f_C1R, 5, false, false,
     [](const float* R, float) { return (R[0] + R[4]) - 2.0f * R[2]; }},
    {"Laplace3", kbr::fixedColumnLaplace3_32f_C1R, 3, true, false,
     [](const float* R, float) { return 2.0f * (R[0] + R[2]) - R[1]; }},
    {"AddBinomial5", kbr::fixedColumnAddBinomial5_32f_C1R, 5, false, true,
     [](const float* R, float d) { return ((R[0] + R[4]) + (6.0f * R[2] + 4.0f * (R[1] + R[3]))) + d; }},
    {"Mean3", kbr::fixedColumnMean3_32f_C1R, 3, false, false,
     [](const float* R, float) { return ((R[0] + R[1]) + R[2]) * c9; }},
    {"Mean5", kbr::fixedColumnMean5_32f_C1R, 5, false, false,
     [](const float* R, float) { return (R[0] + ((R[1] + R[2]) + (R[3] + R[4]))) * c25; }},
};

// Rounds up to a multiple of 4 floats, the offset of plane B in a Laplacian row: width 5 gives 8,
// width 70 gives 72.
int64_t align4(int64_t n) { return (n + 3) & ~int64_t(3); }

// Owns the outRows + K - 1 guarded input rows that a column kernel reads through an array of row
// pointers; output row y uses pointers y through y + K - 1.
struct Window {
    std::vector<GuardedRow<float>> rows;
    std::vector<const float*> ptrs;
    // constant != 0 fills every row with it instead of random values.
    Window(int width, int outRows, int K, bool planes, Rng& rng, float constant = 0.0f) {
        // A Laplacian row holds two planes, each padded to align4(width).
        const int64_t len = planes ? 2 * align4(width) : width;
        for (int i = 0; i < outRows + K - 1; ++i) rows.emplace_back(std::size_t(len));
        // Pointers are taken only once every row is in place, so no later emplace_back can move a
        // row whose address was already recorded.
        for (auto& r : rows) {
            for (int64_t x = 0; x < len; ++x) r[std::size_t(x)] = constant != 0.0f ? constant : float(rng.uniformReal(-100, 100));
            ptrs.push_back(r.data());
        }
    }
};

// Runs one kernel over a random window into a destination whose rows start offsetBytes past
// alignment and compares every output with the formula; with outRows 0 the single destination row
// must keep its bits.
void check(const ColumnKind& k, int width, int outRows, int offsetBytes, int temporal, Rng& rng) {
    SCOPED_TRACE(std::string(k.name) + " width " + std::to_string(width) + " rows " + std::to_string(outRows) +
                 " offset " + std::to_string(offsetBytes) + " temporal " + std::to_string(temporal));
    const Window win(width, outRows, k.K, k.planeB, rng);
    TestImage<float> dst(width, outRows > 0 ? outRows : 1, 1, 0, 12, offsetBytes);
    dst.fillRandom(rng, -100, 100);
    std::vector<float> before;  // TestImage is not copyable (its pointers point into it)
    for (int y = 0; y < dst.height(); ++y)
        for (int x = 0; x < width; ++x) before.push_back(dst.at(x, y));
    // The step goes in as a count of floats, hence the byte step divided by 4.
    k.fn(win.ptrs.data(), dst.roi(), dst.stepInt() / 4, {width, outRows}, nullptr, temporal);
    ASSERT_TRUE(dst.guardsIntact());
    if (outRows == 0) {
        for (int x = 0; x < width; ++x) ASSERT_TRUE(sameBits(dst.at(x, 0), before[std::size_t(x)]));
        return;
    }
    for (int y = 0; y < outRows; ++y)
        for (int x = 0; x < width; ++x) {
            float R[5];
            for (int j = 0; j < k.K; ++j)
                R[j] = win.ptrs[std::size_t(y + j)][(k.planeB && j == 1 ? align4(width) : 0) + x];
            const float want = k.f(R, before[std::size_t(y * width + x)]);
            ASSERT_TRUE(sameBits(dst.at(x, y), want)) << "y " << y << " x " << x << ": " << dst.at(x, y) << " vs " << want;
        }
}

TEST(FixedColumn32f, EveryKindMatchesItsFormula) {
    Rng rng(2603);
    for (const ColumnKind& k : kKinds)
        for (int width = 1; width <= 70; ++width)
            for (int offset : {0, 4, 8, 12})
                for (int rows : {0, 1, 2, 17}) {
                    check(k, width, rows, offset, int(rng.uniformInt(0, 1)), rng);
                    // The ASSERTs inside check only leave check, so the sweep stops here at the
                    // first fatal failure.
                    if (::testing::Test::HasFatalFailure()) return;
                }
}

TEST(FixedColumn32f, StreamingAndOrdinaryStoresGiveIdenticalBytes) {
    for (const ColumnKind& k : kKinds)
        for (int offset : {0, 4})
            for (int width : {61, 64}) {
                Rng rng(2604);
                const Window win(width, 9, k.K, k.planeB, rng);
                // Both destinations are filled from generators with the same seed and start
                // identical, so any difference after the calls comes from the store kind alone.
                TestImage<float> a(width, 9, 1, 0, 16, offset), b(width, 9, 1, 0, 16, offset);
                Rng fill(7);
                a.fillRandom(fill, -5, 5);
                Rng fill2(7);
                b.fillRandom(fill2, -5, 5);
                k.fn(win.ptrs.data(), a.roi(), a.stepInt() / 4, {width, 9}, nullptr, 1);
                k.fn(win.ptrs.data(), b.roi(), b.stepInt() / 4, {width, 9}, nullptr, 0);
                EXPECT_TRUE(a.sameRoi(b)) << k.name << " offset " << offset << " width " << width;
            }
}

// The rows hold row sums of ones: 3 for the 3x3 mean, 5 for the 5x5 one.
TEST(FixedColumn32f, MeansOfOnesAreExactlyOne) {
    Rng rng(1);
    for (const ColumnKind* k : {&kKinds[5], &kKinds[6]}) {
        const Window win(37, 5, k->K, false, rng, float(k->K));
        TestImage<float> dst(37, 5);
        k->fn(win.ptrs.data(), dst.roi(), dst.stepInt() / 4, {37, 5}, nullptr, 1);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 37; ++x) ASSERT_EQ(dst.at(x, y), 1.0f) << k->name;
    }
}

TEST(FixedColumn32f, AddBinomialAddsToTheDestination) {
    Rng rng(2);
    const Window win(10, 1, 5, false, rng, 1.0f);  // 1 4 6 4 1 of ones = 16
    TestImage<float> dst(10, 1);
    // Distinct starting values show the kernel adds to each column rather than overwriting it:
    // column 3 must end at 19.
    for (int x = 0; x < 10; ++x) dst.at(x, 0) = float(x);
    kbr::fixedColumnAddBinomial5_32f_C1R(win.ptrs.data(), dst.roi(), dst.stepInt() / 4, {10, 1}, nullptr, 0);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(dst.at(x, 0), 16.0f + float(x));
}

}  // namespace
