// 8-bit column kinds: exact 16-bit sums against their formulas, and the two
// box means over every sum they can meet.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "filter/fixed/fixed_kernels.h"
#include "fixed_reference.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using fixedref::align8;
using fixedref::GuardedRow;
using kbrtest::Rng;
using kbrtest::TestImage;

// Window rows of `len` 16-bit elements, 16-byte aligned.
struct Window {
    // Owns the guarded rows; ptrs is the pointer array the column kernels read, one entry per
    // window row.
    std::vector<GuardedRow<int16_t>> rows;
    std::vector<const int16_t*> ptrs;
    // value(i, x) is called once per element, row by row, so a generator drawing from an Rng sees
    // a fixed order.
    template <class Value>
    Window(int count, int64_t len, Value&& value) {
        for (int i = 0; i < count; ++i) rows.emplace_back(std::size_t(len));
        // Pointers are recorded only after every row has been emplaced, so no reallocation of rows
        // can move a row afterwards.
        for (int i = 0; i < count; ++i) {
            for (int64_t x = 0; x < len; ++x) rows[std::size_t(i)][std::size_t(x)] = int16_t(value(i, x));
            ptrs.push_back(rows[std::size_t(i)].data());
        }
    }
};

// R[j]: window row j at the column (the centre row's plane B for the
// Laplacian); d the destination before the call.
struct Kind16s {
    const char* name;
    kbr::FixedColumnKernel<int16_t, int16_t> fn;
    int K;
    bool planeB;
    int range;  // ring values within +-range keep every sum in 16 bits
    int (*f)(const int* R, int d);
};

// Worked bounds from each formula: SecondDeriv5 reaches 4 x 4080 = 16320, Laplace3 2 x 4080 + 2040
// = 10200, Deriv5 3 x 1530 = 4590, and AddBinomial5 16 x 510 = 8160 before a destination of up to
// 8160 is added, giving 16320.
const Kind16s kKinds[] = {
    {"Deriv3", kbr::fixedColumnDeriv3_16s_C1R, 3, false, 255, [](const int* R, int) { return R[2] - R[0]; }},
    {"Deriv5", kbr::fixedColumnDeriv5_16s_C1R, 5, false, 765,
     [](const int* R, int) { return 2 * (R[3] - R[1]) + (R[4] - R[0]); }},
    {"SecondDeriv5", kbr::fixedColumnSecondDeriv5_16s_C1R, 5, false, 4080,
     [](const int* R, int) { return (R[0] + R[4]) - 2 * R[2]; }},
    {"Laplace3", kbr::fixedColumnLaplace3_16s_C1R, 3, true, 2040,
     [](const int* R, int) { return 2 * (R[0] + R[2]) - R[1]; }},
    {"AddBinomial5", kbr::fixedColumnAddBinomial5_16s_C1R, 5, false, 510,
     [](const int* R, int d) { return d + R[0] + 4 * R[1] + 6 * R[2] + 4 * R[3] + R[4]; }},
};

TEST(FixedColumn8u, SixteenBitKindsMatchTheirFormulas) {
    Rng rng(2803);
    for (const Kind16s& k : kKinds)
        for (int width = 1; width <= 70; ++width)
            for (int offset : {0, 2, 6, 8})
                for (int rows : {0, 1, 2, 17}) {
                    SCOPED_TRACE(std::string(k.name) + " width " + std::to_string(width) + " offset " +
                                 std::to_string(offset) + " rows " + std::to_string(rows));
                    // Laplacian rows carry plane B at align8(width), after plane A, hence the
                    // longer row.
                    const int64_t len = k.planeB ? align8(width) + width : width;
                    const Window win(rows + k.K - 1, len,
                                     [&](int, int64_t) { return rng.uniformInt(-k.range, k.range); });
                    TestImage<int16_t> dst(width, rows > 0 ? rows : 1, 1, 0, 10, offset);
                    // Only AddBinomial5 reads these prior values; the other kinds must overwrite
                    // them, and with zero rows every value must survive.
                    dst.fillRandom(rng, -8160, 8160);
                    std::vector<int> before;
                    for (int y = 0; y < dst.height(); ++y)
                        for (int x = 0; x < width; ++x) before.push_back(dst.at(x, y));
                    // The step goes in as a count of 16-bit elements; the store kind is drawn at
                    // random for each case.
                    k.fn(win.ptrs.data(), dst.roi(), dst.stepInt() / 2, {width, rows}, nullptr,
                         int(rng.uniformInt(0, 1)));
                    ASSERT_TRUE(dst.guardsIntact());
                    for (int y = 0; y < dst.height(); ++y)
                        for (int x = 0; x < width; ++x) {
                            int R[5] = {};
                            // With zero output rows the window has only K - 1 rows, so the rows >
                            // 0 guard keeps R from reading ptrs[K - 1]; R stays zero and the
                            // expected value is then the old one.
                            for (int j = 0; j < k.K && rows > 0; ++j)
                                R[j] = win.ptrs[std::size_t(y + j)][(k.planeB && j == 1 ? align8(width) : 0) + x];
                            const int old = before[std::size_t(y * width + x)];
                            ASSERT_EQ(dst.at(x, y), rows == 0 ? old : k.f(R, old)) << "x " << x << " y " << y;
                        }
                }
}

TEST(FixedColumn8u, ExtremesNeedNoSaturation) {
    // Column kind 4 on a destination of +-8160: up to +-2 x 8160.
    for (int sign : {1, -1}) {
        // Every row holds 510, so the binomial sum is 16 x 510 = 8160; with a destination of 8160
        // the result 16320 still fits in int16_t.
        const Window win(5, 9, [&](int, int64_t) { return sign * 510; });
        TestImage<int16_t> dst(9, 1);
        dst.fill([&](int, int, int) { return sign * 8160; });
        kbr::fixedColumnAddBinomial5_16s_C1R(win.ptrs.data(), dst.roi(), dst.stepInt() / 2, {9, 1}, nullptr, 0);
        for (int x = 0; x < 9; ++x) EXPECT_EQ(dst.at(x, 0), sign * 16320);
    }
    // Kind 0 at +-510.
    const Window win(3, 9, [&](int i, int64_t) { return i == 0 ? -255 : 255; });
    // Row 0 holds -255 and row 2 holds 255, so R[2] - R[0] = 510; x = 8 is the row's last column.
    TestImage<int16_t> dst(9, 1);
    kbr::fixedColumnDeriv3_16s_C1R(win.ptrs.data(), dst.roi(), dst.stepInt() / 2, {9, 1}, nullptr, 1);
    EXPECT_EQ(dst.at(8, 0), 510);
}

// Runs a mean kernel on window rows whose column x sums to sums[x], the sum
// spread over the rows, at a destination offset; returns the bytes.
std::vector<uint8_t> means(kbr::FixedColumnKernel<int16_t, uint8_t> fn, int K, const std::vector<int>& sums,
                           int offset, int temporal) {
    const int width = int(sums.size());
    // Splits S into K row values: part = S / K in every row but row 0, which takes the rest; for K
    // = 3 and S = 5 the rows are 3, 1, 1.
    const Window win(K, width, [&](int i, int64_t x) {
        const int part = sums[std::size_t(x)] / K;
        return i == 0 ? sums[std::size_t(x)] - (K - 1) * part : part;
    });
    TestImage<uint8_t> dst(width, 1, 1, 0, 16, offset);
    // An 8-bit destination, so the byte step is also the element step.
    fn(win.ptrs.data(), dst.roi(), dst.stepInt(), {width, 1}, nullptr, temporal);
    EXPECT_TRUE(dst.guardsIntact());
    return std::vector<uint8_t>(dst.roi(), dst.roi() + width);
}

// Every sum meets the vector lanes in one call and the single columns at the
// row's end in another (the sums rotated by 8).
TEST(FixedColumn8u, MeansOverEverySum) {
    for (int K : {3, 5}) {
        const int maxSum = K * K * 255;  // rows hold sums of K bytes
        const auto fn = K == 3 ? kbr::fixedColumnMean3_16s8u_C1R : kbr::fixedColumnMean5_16s8u_C1R;
        for (int shift : {0, 8}) {
            std::vector<int> sums;
            // With shift 8, sums[x] = (x + 8) mod (maxSum + 1): the last eight columns hold sums 0
            // through 7, and the sums that sat in the first call's last columns move earlier in
            // the row.
            for (int x = 0; x <= maxSum; ++x) sums.push_back((x + shift) % (maxSum + 1));
            // The two calls also differ in destination offset (0 or 3 bytes) and store kind.
            const auto out = means(fn, K, sums, shift == 0 ? 0 : 3, shift == 0 ? 1 : 0);
            for (std::size_t x = 0; x < sums.size(); ++x) {
                const int S = sums[x];
                // The 5x5 reference is a fixed-point product: S = 25 gives 65525 >> 16 = 0, S = 26
                // gives 68146 >> 16 = 1, and S = 6375 gives 254, as the pins below expect.
                const int want = K == 3 ? int(std::floor(S / 9.0 + 0.5)) : (S * 2621) >> 16;
                ASSERT_EQ(out[x], want) << "K " << K << " S " << S;
            }
        }
    }
    // The 3x3 pins follow floor(S / 9 + 0.5): 4 gives 0, 5 gives 1, 13 gives 1, 14 gives 2, and
    // 2295 gives 255.
    const auto pins3 = means(kbr::fixedColumnMean3_16s8u_C1R, 3, {4, 5, 2295, 0, 13, 14}, 0, 1);
    EXPECT_EQ(pins3, (std::vector<uint8_t>{0, 1, 255, 0, 1, 2}));
    const auto pins5 = means(kbr::fixedColumnMean5_16s8u_C1R, 5, {24, 25, 26, 6375, 50, 0}, 0, 1);
    EXPECT_EQ(pins5, (std::vector<uint8_t>{0, 0, 1, 254, 1, 0}));
}

TEST(FixedColumn8u, StoreKindsGiveIdenticalBytes) {
    Rng rng(2804);
    for (int width : {16, 45, 64, 70}) {
        const Window win(7, width, [&](int, int64_t) { return rng.uniformInt(-255, 255); });
        // Sums stay within 0 to 765, inside the 3x3 mean's reach of 0 to 2295.
        const Window sums(7, width, [&](int, int64_t) { return rng.uniformInt(0, 765); });
        for (int offset : {0, 2}) {
            // Both images of a pair share size and offset and get the same window; only the store
            // kind differs between their calls.
            TestImage<int16_t> a(width, 5, 1, 0, 16, offset), b(width, 5, 1, 0, 16, offset);
            kbr::fixedColumnDeriv3_16s_C1R(win.ptrs.data(), a.roi(), a.stepInt() / 2, {width, 5}, nullptr, 1);
            kbr::fixedColumnDeriv3_16s_C1R(win.ptrs.data(), b.roi(), b.stepInt() / 2, {width, 5}, nullptr, 0);
            EXPECT_TRUE(a.sameRoi(b));
            TestImage<uint8_t> c(width, 5, 1, 0, 16, offset), d(width, 5, 1, 0, 16, offset);
            kbr::fixedColumnMean3_16s8u_C1R(sums.ptrs.data(), c.roi(), c.stepInt(), {width, 5}, nullptr, 1);
            kbr::fixedColumnMean3_16s8u_C1R(sums.ptrs.data(), d.roi(), d.stepInt(), {width, 5}, nullptr, 0);
            EXPECT_TRUE(c.sameRoi(d));
        }
    }
}

}  // namespace
