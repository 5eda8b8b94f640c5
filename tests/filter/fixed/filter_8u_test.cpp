// The exported 8-bit fixed-kernel filters against an exact integer 2-D
// correlation over the explicitly bordered image, bit for bit; buffer sizes
// and the checks that differ from the float filters.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "filter/fixed/fixed_kernels.h"
#include "fixed_reference.h"
#include "kbrcv.h"
#include "support/cache_double.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;

using SizeFn = StatusCode(KBR_CALL*)(ImageSize, MaskCode, int*);

template <class Dst>
using Filter = StatusCode(KBR_CALL*)(const uint8_t*, int, Dst*, int, ImageSize, MaskCode, BorderWord, uint8_t,
                                     uint8_t*);

// The 8u mean of a window sum S.
int mean8u(int n, int64_t S) { return n == 3 ? int(((S + 5) * 7280) >> 16) : int((S * 2621) >> 16); }

template <class Dst>
void checkFilter(Filter<Dst> fn, SizeFn size, std::vector<int> (*kernel)(int), bool mean, int n, int word, int width,
                 int height, Rng& rng) {
    SCOPED_TRACE("n " + std::to_string(n) + " word " + std::to_string(word) + " size " + std::to_string(width) + "x" +
                 std::to_string(height));
    // The source gets random layout parameters and margin 2, so the rows read beside flagged sides
    // exist.
    TestImage<uint8_t> src(width, height, 1, 2, int(rng.uniformInt(0, 5)), int(rng.uniformInt(0, 15)));
    // Mostly extremes, so that the sums reach the ends of their ranges.
    src.fill([&](int, int, int) { return rng.uniformInt(0, 3) == 0 ? rng.uniformInt(0, 255) : 255 * rng.uniformInt(0, 1); });
    const uint8_t value = uint8_t(rng.uniformInt(0, 255));
    TestImage<Dst> dst(width, height, 1, 0, int(rng.uniformInt(0, 3)) * 2, int(rng.uniformInt(0, 7)) * 2);
    dst.fillRandom(rng);
    const MaskCode mask = n == 3 ? MaskCode3x3 : MaskCode5x5;
    int bytes = 0;
    ASSERT_EQ(size({width, height}, mask, &bytes), StatusOk);
    // The buffer starts 0..15 bytes into its vector, with exactly the reported size after that
    // start.
    const int shift = int(rng.uniformInt(0, 15));
    std::vector<uint8_t> buffer(std::size_t(bytes + shift));
    ASSERT_EQ(fn(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {width, height}, mask, word, value,
                 buffer.data() + shift),
              StatusOk);
    ASSERT_TRUE(dst.guardsIntact());
    const std::vector<int> K = kernel(n);
    // The reference sums in integers, so every output, including the mean's rounding, must match
    // bit for bit.
    const auto sums =
        kbrtest::correlateExact(fixedref::borderedFor(src, word, value, n), K.data(), n, n, n / 2, n / 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int64_t sum = sums.at(x, y);
            const int64_t want = mean ? mean8u(n, sum) : sum;
            ASSERT_EQ(int64_t(dst.at(x, y)), want) << "x " << x << " y " << y;
        }
}

TEST(FixedFilter8u, EveryFilterMaskBorderAndSizeIsExact) {
    Rng rng(2805);
    const int words[] = {0x01, 0x03, 0x06, 0x13, 0x36, 0xC6, 0xF0, 0xF1, 0x23, 0x83};
    // Unlike the float sizes, 33x34 replaces 13x34.
    const int sizes[][2] = {{1, 1}, {2, 1}, {2, 5}, {7, 2}, {11, 17}, {21, 18}, {20, 19}, {33, 34}, {64, 300}};
    for (int n : {3, 5})
        for (int word : words)
            for (const auto& s : sizes) {
                checkFilter<int16_t>(kbriFilterLaplacianBorder_8u16s_C1R, kbriFilterLaplacianGetBufferSize_8u16s_C1R,
                                     fixedref::laplacianKernel, false, n, word, s[0], s[1], rng);
                checkFilter<int16_t>(kbriFilterSobelCrossBorder_8u16s_C1R,
                                     kbriFilterSobelCrossGetBufferSize_8u16s_C1R, fixedref::sobelCrossKernel, false, n, word,
                                     s[0], s[1], rng);
                checkFilter<uint8_t>(kbriFilterLowpassBorder_8u_C1R, kbriFilterLowpassGetBufferSize_8u_C1R,
                                     fixedref::boxKernel, true, n, word, s[0], s[1], rng);
                if (::testing::Test::HasFatalFailure()) return;
            }
}

template <class Dst, class Pixel>
std::vector<int> run(Filter<Dst> fn, SizeFn size, int n, int word, uint8_t value, int w, int h, Pixel&& pixel) {
    TestImage<uint8_t> src(w, h, 1, 2);
    src.fill([&](int x, int y, int) { return pixel(x, y); });
    TestImage<Dst> dst(w, h);
    const MaskCode mask = n == 3 ? MaskCode3x3 : MaskCode5x5;
    int bytes = 0;
    EXPECT_EQ(size({w, h}, mask, &bytes), StatusOk);
    std::vector<uint8_t> buffer(static_cast<std::size_t>(bytes));
    EXPECT_EQ(fn(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {w, h}, mask, word, value, buffer.data()),
              StatusOk);
    std::vector<int> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back(dst.at(x, y));
    return out;
}

TEST(FixedFilter8u, FlatImagesAndExtremes) {
    // The flat 255 image: 255 from the 3x3 mean, 254 from the 5x5 one.
    for (int word : {BorderRepeatEdge, BorderReflect, BorderFixedValue})
        for (int w : {5, 40}) {
            for (int v : run<uint8_t>(kbriFilterLowpassBorder_8u_C1R, kbriFilterLowpassGetBufferSize_8u_C1R, 3, word,
                                      255, w, 6, [](int, int) { return 255; }))
                ASSERT_EQ(v, 255);
            for (int v : run<uint8_t>(kbriFilterLowpassBorder_8u_C1R, kbriFilterLowpassGetBufferSize_8u_C1R, 5, word,
                                      255, w, 6, [](int, int) { return 255; }))
                ASSERT_EQ(v, 254);
        }
    // The 5x5 Laplacian at +-14280: 255 under every positive tap, 0 under the
    // negative ones (and the reverse).
    const std::vector<int> K = fixedref::laplacianKernel(5);
    // The positive taps of the 5x5 Laplacian sum to 56 and the negative ones to -56, so 56 x 255 =
    // 14280.
    for (bool positive : {true, false}) {
        const auto out =
            run<int16_t>(kbriFilterLaplacianBorder_8u16s_C1R, kbriFilterLaplacianGetBufferSize_8u16s_C1R, 5,
                         BorderRepeatEdge, 0, 5, 5, [&](int x, int y) {
                             const bool inside = x >= 0 && y >= 0 && x < 5 && y < 5;  // the margin is not read
                             return inside && (K[std::size_t(y * 5 + x)] > 0) == positive ? 255 : 0;
                         });
        // Index 12 is the centre (2, 2) of the 5x5 image, whose window covers exactly the image
        // and reads no border.
        EXPECT_EQ(out[12], positive ? 14280 : -14280);
    }
}

// The constant row of BorderFixedValue is value x (sum of the row taps) as
// an integer: 255 x 16 = 4080 for the first pass of the 5x5 Laplacian, which
// a zero image shows in its two top and bottom rows (away from the left and
// right ends, where the row kernel adds the value too).
TEST(FixedFilter8u, ConstantRowOfTheFirstLaplacianPass) {
    TestImage<uint8_t> src(12, 7);
    TestImage<int16_t> dst(12, 7);
    int bytes = 0;
    ASSERT_EQ(kbriFilterLaplacianGetBufferSize_8u16s_C1R({12, 7}, MaskCode5x5, &bytes), StatusOk);
    std::vector<uint8_t> buffer(static_cast<std::size_t>(bytes));
    // The taps sum to 16, hence 255 x 16 = 4080.
    const int16_t taps[5] = {1, 4, 6, 4, 1};
    ASSERT_EQ(kbr::fixedFilterDriver_8u16s_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {12, 7}, taps, 5,
                                               BorderFixedValue, 255, buffer.data(), 3, 2),
              StatusOk);
    for (int y = 0; y < 7; ++y)
        for (int x = 2; x < 10; ++x) EXPECT_EQ(dst.at(x, y), y < 2 || y >= 5 ? 4080 : 0) << x << " " << y;
}

TEST(FixedFilter8u, CacheSizeChangesOnlyTheStoreKind) {
    auto pixel = [](int x, int y) { return (x * 37 + y * 91) & 255; };
    for (int n : {3, 5}) {
        std::vector<int> a, b, c, d;
        {
            // A 16-byte cache size against a failing query: both must give identical outputs for
            // the cross filter and the 8u lowpass.
            kbrtest::ScopedCacheSize tiny(16);
            a = run<int16_t>(kbriFilterSobelCrossBorder_8u16s_C1R, kbriFilterSobelCrossGetBufferSize_8u16s_C1R, n,
                             BorderReflect, 0, 64, 40, pixel);
            c = run<uint8_t>(kbriFilterLowpassBorder_8u_C1R, kbriFilterLowpassGetBufferSize_8u_C1R, n, BorderReflect, 0,
                             64, 40, pixel);
        }
        {
            kbrtest::ScopedCacheQueryFailure failing;
            b = run<int16_t>(kbriFilterSobelCrossBorder_8u16s_C1R, kbriFilterSobelCrossGetBufferSize_8u16s_C1R, n,
                             BorderReflect, 0, 64, 40, pixel);
            d = run<uint8_t>(kbriFilterLowpassBorder_8u_C1R, kbriFilterLowpassGetBufferSize_8u_C1R, n, BorderReflect, 0,
                             64, 40, pixel);
        }
        EXPECT_EQ(a, b);
        EXPECT_EQ(c, d);
    }
}

TEST(FixedFilter8u, BufferSizes) {
    for (int w : {1, 9, 100, 1920})
        for (int k : {3, 5}) {
            const MaskCode mask = k == 3 ? MaskCode3x3 : MaskCode5x5;
            // W rounds the width up to 16 and V up to 4; e.g. width 9 gives W = 16 and V = 12.
            const int W = (w + 15) / 16 * 16, V = (w + 3) / 4 * 4;
            int laplacian = 0, lowpass = 0, cross = -1;
            ASSERT_EQ(kbriFilterLaplacianGetBufferSize_8u16s_C1R({w, 7}, mask, &laplacian), StatusOk);
            EXPECT_EQ(laplacian, 4 * W * (2 * k + 15) + 84 * k + 784 + 12 * V);
            ASSERT_EQ(kbriFilterLowpassGetBufferSize_8u_C1R({w, 7}, mask, &lowpass), StatusOk);
            EXPECT_EQ(lowpass, 2 * W * (2 * k + 15) + 60 * k + 576 + 12 * V);
            // Height 99 against the lowpass's 7 shows the size does not depend on height, and the
            // cross filter needs the same bytes as the lowpass.
            ASSERT_EQ(kbriFilterSobelCrossGetBufferSize_8u16s_C1R({w, 99}, mask, &cross), StatusOk);
            EXPECT_EQ(cross, lowpass);
        }
    int size = -1;
    // W = 21474848 here, and 100 x W alone exceeds 2^31 - 1.
    EXPECT_EQ(kbriFilterLaplacianGetBufferSize_8u16s_C1R({21474836, 1}, MaskCode5x5, &size), StatusSizeTooLarge);
    EXPECT_EQ(size, -1);
    for (SizeFn fn : {kbriFilterLaplacianGetBufferSize_8u16s_C1R, kbriFilterLowpassGetBufferSize_8u_C1R,
                      kbriFilterSobelCrossGetBufferSize_8u16s_C1R}) {
        EXPECT_EQ(fn({0, 0}, 3, nullptr), StatusNullPointer);
        EXPECT_EQ(fn({-1, 5}, 3, &size), StatusBadSize);
        EXPECT_EQ(fn({5, 5}, 35, &size), StatusBadMaskCode);
    }
}

TEST(FixedFilter8u, StatusesInTheirOrder) {
    // Room for the rows and columns that side flags read around the ROI.
    uint8_t memory[128] = {}, buf[8192];
    const uint8_t* src = memory + 48;
    int16_t dst16[64] = {};
    uint8_t dst8[64] = {};
    const ImageSize roi{4, 4};
    for (Filter<int16_t> fn : {kbriFilterLaplacianBorder_8u16s_C1R, kbriFilterSobelCrossBorder_8u16s_C1R}) {
        // A null buffer is reported before the bad size {0, 4}.
        EXPECT_EQ(fn(src, 4, dst16, 8, {0, 4}, 3, 0, 0, nullptr), StatusNullPointer);
        EXPECT_EQ(fn(src, 4, dst16, 8, {4, 0}, 3, 0, 0, buf), StatusBadSize);
        // The source row needs 4 bytes and the int16 destination row 8, so 3 or 7 is too short.
        EXPECT_EQ(fn(src, 3, dst16, 7, roi, 3, 0, 0, buf), StatusBadStep);
        EXPECT_EQ(fn(src, 4, dst16, 7, roi, 3, 0, 0, buf), StatusBadStep);
        // A destination step of 9 is long enough but not a multiple of 2.
        EXPECT_EQ(fn(src, 5, dst16, 9, roi, 3, 0, 0, buf), StatusMisalignedStep);
        EXPECT_EQ(fn(src, 5, dst16, 8, roi, 3, 0, 0, buf), StatusBadBorder);  // an odd source step passes
        // Border 1 passes, so the raw mask 3 is what fails.
        EXPECT_EQ(fn(src, 5, dst16, 10, roi, 3, 1, 0, buf), StatusBadMaskCode);
        EXPECT_EQ(fn(src, 5, dst16, 10, roi, MaskCode5x5, 1, 0, buf), StatusOk);
    }
    const Filter<uint8_t> lowpass = kbriFilterLowpassBorder_8u_C1R;
    // The 8u lowpass needs 4 bytes per row on both sides.
    EXPECT_EQ(lowpass(src, 3, dst8, 4, roi, 3, 0, 0, buf), StatusBadStep);
    EXPECT_EQ(lowpass(src, 4, dst8, 3, roi, 3, 0, 0, buf), StatusBadStep);
    EXPECT_EQ(lowpass(src, 5, dst8, 7, roi, 3, 0x10, 0, buf), StatusBadBorder);  // no step multiple to test
    // 0x36 is a valid border here, so the raw mask 3 is what fails.
    EXPECT_EQ(lowpass(src, 5, dst8, 7, roi, 3, 0x36, 0, buf), StatusBadMaskCode);
    EXPECT_EQ(lowpass(src, 5, dst8, 7, roi, MaskCode3x3, 0x36, 0, buf), StatusOk);
}

}  // namespace
