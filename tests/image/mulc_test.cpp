// Multiplication of an image by a constant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/saturate.h"
#include "image/arith_kernels.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;

// The exact product scaled by 2^-sf, nearest with ties to even, saturated.
int16_t scaledProduct(int value, int src, int sf) {
    // The product fits in int64; its magnitude is at most 32768² = 2^30.
    const int64_t p = int64_t(value) * src;
    int64_t r;
    if (sf > 0) {
        const int s = std::min(sf, 40);
        // Adding 2^(s-1) - 1 plus the lowest kept bit rounds halves to even. For p = 6, s = 2: (6
        // + 1 + 1) >> 2 = 2. For p = 10: (10 + 1 + 0) >> 2 = 2. Shifts are capped at 40, where any
        // |p| ≤ 2^30 already gives 0.
        r = (p + (int64_t(1) << (s - 1)) - 1 + ((p >> s) & 1)) >> s;
    } else {
        // Capping at 2^20 keeps the product within 2^50, well inside int64.
        r = p * (int64_t(1) << std::min(-sf, 20));  // saturates alike for any larger shift
    }
    return int16_t(std::clamp<int64_t>(r, -32768, 32767));
}

TEST(MulByConst16s, RandomRegionsEveryClass) {
    Rng rng(16);
    // The scale factors run from far negative, where every nonzero product saturates, through 0 to
    // shifts past 31, where every product rounds to 0.
    for (int sf : {-100, -15, -14, -9, -1, 0, 1, 2, 7, 15, 16, 30, 31, 50}) {
        for (int value : {-32768, -3, -1, 0, 1, 3, 4, 1000, 32767}) {
            const int w = int(rng.uniformInt(1, 45)), h = 3;
            TestImage<int16_t> src(w, h, 1, 0, 6, 2), dst(w, h, 1, 0, 4, int(rng.uniformInt(0, 7)) * 2);
            src.fillRandom(rng);
            // Forces the most negative value and a zero into every source.
            src.at(0, 0) = -32768;
            src.at(w - 1, h - 1) = 0;
            ASSERT_EQ(kbr::mulByConst_16s_C1RSfs(src.roi(), src.stepInt(), int16_t(value), dst.roi(), dst.stepInt(),
                                                 {w, h}, sf),
                      StatusOk);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(dst.at(x, y), scaledProduct(value, src.at(x, y), sf))
                        << "value " << value << " sf " << sf << " src " << src.at(x, y);
            ASSERT_TRUE(dst.guardsIntact());
            // In place gives the same image.
            ASSERT_EQ(kbr::mulByConst_16s_C1RSfs(src.roi(), src.stepInt(), int16_t(value), src.roi(), src.stepInt(),
                                                 {w, h}, sf),
                      StatusOk);
            // The in-place run overwrites src, which must then equal the out-of-place result held
            // in dst.
            ASSERT_TRUE(src.sameRoi(dst)) << "in place, value " << value << " sf " << sf;
        }
    }
}

// Each row kernel over the lengths that switch between its paths, at every
// even and odd destination offset, in place and out of place.
TEST(MulByConst16s, RowKernelPaths) {
    Rng rng(17);
    struct Kernel {
        int sf;
        void (*call)(const int16_t*, int32_t, int16_t*, int32_t, int32_t);
    };
    // Each row kernel is paired with the scale factor whose reference it must match, and the
    // lambdas bring all of them to one signature. The shift-left kernel receives -sf. The
    // sign-saturating kernel is checked at sf -15, where any nonzero product times 2^15 reaches
    // 32768 in magnitude, so only zero and the sign survive.
    const Kernel kernels[] = {
        {0, [](const int16_t* s, int32_t v, int16_t* d, int32_t n, int32_t) { kbr::mulByConstRow_16s(s, v, d, n); }},
        {1,
         [](const int16_t* s, int32_t v, int16_t* d, int32_t n, int32_t) { kbr::mulByConstRowHalve_16s(s, v, d, n); }},
        {5, [](const int16_t* s, int32_t v, int16_t* d, int32_t n,
               int32_t sf) { kbr::mulByConstRowShiftRight_16s(s, v, d, n, sf); }},
        {29, [](const int16_t* s, int32_t v, int16_t* d, int32_t n,
                int32_t sf) { kbr::mulByConstRowShiftRight_16s(s, v, d, n, sf); }},
        {-3, [](const int16_t* s, int32_t v, int16_t* d, int32_t n,
                int32_t sf) { kbr::mulByConstRowShiftLeft_16s(s, v, d, n, -sf); }},
        {-14, [](const int16_t* s, int32_t v, int16_t* d, int32_t n,
                 int32_t sf) { kbr::mulByConstRowShiftLeft_16s(s, v, d, n, -sf); }},
        {-15, [](const int16_t* s, int32_t v, int16_t* d, int32_t n,
                 int32_t) { kbr::mulByConstRowSignSaturate_16s(s, v, d, n); }},
    };
    for (const Kernel& k : kernels) {
        for (int value : {-32768, -7, 3, 32767}) {
            for (int n : {1, 6, 7, 8, 14, 15, 16, 22, 23, 24, 40, 71}) {
                std::vector<int16_t> src(static_cast<size_t>(n));
                for (auto& v : src) v = int16_t(rng.uniformInt(-32768, 32767));
                std::vector<int16_t> expected(static_cast<size_t>(n));
                for (int i = 0; i < n; ++i) expected[size_t(i)] = scaledProduct(value, src[size_t(i)], k.sf);
                // The largest case, offset 15 plus 2 × 71 bytes, stays inside the 192-byte buffer.
                // The byte just past the output must keep the 0xA5 fill, and in place is tried
                // only at even offsets.
                alignas(16) uint8_t buffer[16 + 2 * 80 + 16];
                for (int offset = 0; offset < 16; ++offset) {
                    std::memset(buffer, 0xA5, sizeof(buffer));
                    auto* d = reinterpret_cast<int16_t*>(buffer + offset);
                    k.call(src.data(), value, d, n, k.sf);
                    ASSERT_EQ(std::memcmp(d, expected.data(), size_t(n) * 2), 0)
                        << "sf " << k.sf << " value " << value << " n " << n << " offset " << offset;
                    ASSERT_EQ(buffer[offset + 2 * n], 0xA5);
                    if (offset % 2) continue;
                    std::memcpy(d, src.data(), size_t(n) * 2);
                    k.call(d, value, d, n, k.sf);
                    ASSERT_EQ(std::memcmp(d, expected.data(), size_t(n) * 2), 0) << "in place, n " << n;
                }
            }
        }
    }
}

TEST(MulByConst16s, WorkedValues) {
    struct Case {
        int value, sf, src, expected;
    } cases[] = {{4, 0, 100, 400},
                 {4, 0, 8192, 32767},
                 {4, 0, -8192, -32768},
                 {4, 0, -32768, -32768},
                 {1, 2, 2, 0},
                 {1, 2, 6, 2},
                 {1, 2, 10, 2},
                 {1, 2, -6, -2},
                 {3, 1, 1, 2},
                 {3, 1, -1, -2},
                 {3, 1, 3, 4},
                 {1, 1, 5, 2},
                 {1, 1, 7, 4},
                 {1, 1, -32768, -16384},
                 {-32768, 0, -32768, 32767},
                 {-32768, 15, -32768, 32767},
                 {-32768, 16, -32768, 16384},
                 {-32768, 30, -32768, 1},
                 {-32768, 31, -32768, 0},
                 {1, -14, 1, 16384},
                 {1, -14, 2, 32767},
                 {1, -14, -2, -32768},
                 {1, -15, 1, 32767},
                 {1, -15, -1, -32768},
                 {1, -15, 0, 0},
                 {-1, -20, 1, -32768},
                 {0, -20, 5, 0},
                 {1, 0, -1234, -1234}};
    for (const Case& c : cases) {
        const int16_t s = int16_t(c.src);
        // Starts at 77, so a call that never writes the pixel fails the comparison.
        int16_t d = 77;
        ASSERT_EQ(kbr::mulByConst_16s_C1RSfs(&s, 2, int16_t(c.value), &d, 2, {1, 1}, c.sf), StatusOk);
        EXPECT_EQ(d, c.expected) << c.value << " x " << c.src << " sf " << c.sf;
    }
}

TEST(MulByConst16s, ZeroFillAndCopyShortcuts) {
    TestImage<int16_t> dst(11, 4, 1, 0, 6, 2);
    const int16_t junk = 5;  // not read: a step of 0 stands for every row
    // Each pair gives 0 for every int16 source: value 0; 7 × 32768 = 229376, below half of 2^31;
    // and 32768 / 2^1000. So any source pixel read would make no difference.
    for (auto [value, sf] : {std::pair{0, 3}, {7, 31}, {-1, 1000}}) {
        dst.fill([](int, int, int) { return 9; });
        ASSERT_EQ(kbr::mulByConst_16s_C1RSfs(&junk, 0, int16_t(value), dst.roi(), dst.stepInt(), {11, 4}, sf),
                  StatusOk);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 11; ++x) ASSERT_EQ(dst.at(x, y), 0);
        ASSERT_TRUE(dst.guardsIntact());
    }
    Rng rng(3);
    TestImage<int16_t> src(11, 4, 1, 0, 2, 0);
    src.fillRandom(rng);
    // Value 1 with sf 0 must reproduce the source exactly.
    ASSERT_EQ(kbr::mulByConst_16s_C1RSfs(src.roi(), src.stepInt(), 1, dst.roi(), dst.stepInt(), {11, 4}, 0), StatusOk);
    EXPECT_TRUE(src.sameRoi(dst));
    EXPECT_TRUE(dst.guardsIntact());
}

TEST(MulByConst, CheckOrder) {
    int16_t s = 1;
    float f = 1;
    // A null pointer is reported even with a zero-width size, so the pointers are checked first.
    EXPECT_EQ(kbr::mulByConst_16s_C1RSfs(nullptr, 2, 3, &s, 2, {0, 1}, 0), StatusNullPointer);
    EXPECT_EQ(kbr::mulByConst_16s_C1RSfs(&s, 2, 3, nullptr, 2, {1, 1}, 0), StatusNullPointer);
    // Value 0 does not skip the size check.
    EXPECT_EQ(kbr::mulByConst_16s_C1RSfs(&s, 2, 0, &s, 2, {0, 1}, 0), StatusBadSize);
    EXPECT_EQ(kbr::mulByConst_16s_C1RSfs(&s, 2, 3, &s, 2, {1, -1}, 0), StatusBadSize);
    // With both steps 0 the three rows are the same pixel, multiplied in place three times: 1 × 3
    // = 3, then 9, then 27.
    EXPECT_EQ(kbr::mulByConst_16s_C1RSfs(&s, 0, 3, &s, 0, {1, 3}, 0), StatusOk);  // steps are never tested
    EXPECT_EQ(s, 27);
    EXPECT_EQ(kbr::mulByConst_32f_C1R(nullptr, 4, 2.0f, &f, 4, {0, 0}), StatusNullPointer);
    EXPECT_EQ(kbr::mulByConst_32f_C1R(&f, 4, 2.0f, nullptr, 4, {1, 1}), StatusNullPointer);
    EXPECT_EQ(kbr::mulByConst_32f_C1R(&f, 4, 2.0f, &f, 4, {1, 0}), StatusBadSize);
    EXPECT_EQ(kbr::mulByConst_32f_C1R(&f, 4, 2.0f, &f, 4, {0, 1}), StatusBadSize);
}

TEST(MulByConst32f, ProductsInPlaceAndOut) {
    Rng rng(32);
    for (int w : {1, 7, 29}) {
        TestImage<float> src(w, 5, 1, 0, 12, 4), dst(w, 5, 1, 0, 4, 8);
        src.fillRandom(rng);
        // 32 and 1 scaled by 2^-5 give the exact 1 and 0.03125, and the NaN must come out as NaN.
        // Rows 3 and 4 must equal the plain float product exactly.
        src.at(0, 0) = 32.0f;
        src.at(0, 1) = 1.0f;
        src.at(0, 2) = std::numeric_limits<float>::quiet_NaN();
        ASSERT_EQ(kbr::mulByConst_32f_C1R(src.roi(), src.stepInt(), 0.03125f, dst.roi(), dst.stepInt(), {w, 5}),
                  StatusOk);
        EXPECT_EQ(dst.at(0, 0), 1.0f);
        EXPECT_EQ(dst.at(0, 1), 0.03125f);
        EXPECT_TRUE(std::isnan(dst.at(0, 2)));
        for (int y = 3; y < 5; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(dst.at(x, y), src.at(x, y) * 0.03125f);
        ASSERT_TRUE(dst.guardsIntact());
        ASSERT_EQ(kbr::mulByConst_32f_C1R(src.roi(), src.stepInt(), 0.03125f, src.roi(), src.stepInt(), {w, 5}),
                  StatusOk);
        // Mirrors the in-place check of the 16-bit test: src after the in-place call must equal
        // dst.
        ASSERT_TRUE(src.sameRoi(dst));
    }
}

}  // namespace
