// Bordered Canny detector: every path (pipelines, bordered copy, small
// heights) against the reference bit for bit over a grid of sizes, masks,
// filters, norms and border words with exact-size work buffers; the pinned
// steps; a stack fuller than half the edge map; sizes and statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feature/canny_border/canny_border_reference.h"
#include "filter/derivative/derivative.h"
#include "support/caller_block.h"
#include "kbrcv.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using WorkBuffer = kbrtest::CallerBlock;
using kbrtest::Rng;
using kbrtest::TestImage;

struct Config {
    int filter, mask, norm, border;
    uint8_t value;
    float low, high;
};

// Builds the label that every failure message in this file starts with, so a failing case can be
// rebuilt from the log; 160 bytes leave room for the ten fields at their widest.
std::string describe(const Config& g, int w, int h) {
    char b[160];
    std::snprintf(b, sizeof b, "%dx%d filter %d mask %d norm %d border 0x%X value %d low %g high %g", w, h, g.filter,
                  g.mask, g.norm, g.border, g.value, double(g.low), double(g.high));
    return b;
}

// Asks for the work buffer size with only the ROI and mask set. An EXPECT rather than an ASSERT
// lets the test go on and report the later call's failure as well.
int sizeFor(int w, int h, int mask) {
    int size = 0;
    EXPECT_EQ(kbriCannyBorderGetSize(ImageSize{w, h}, 0, mask, 0, &size), StatusOk);
    return size;
}

// One call with an exact-size buffer against the reference, bit for bit.
bool check(const TestImage<uint8_t>& src, const Config& g, int offset) {
    // The work buffer is exactly the reported size at the given offset, so any write past the
    // reported size hits the buffer's guards.
    const int w = src.width(), h = src.height();
    const std::string what = describe(g, w, h);
    WorkBuffer buf(sizeFor(w, h, g.mask), offset);
    TestImage<uint8_t> dst(w, h, 1, 0, 7, 3);
    // The destination is pre-filled with 77, so a pixel that the call never writes shows up in the
    // pixel comparison.
    dst.fill([](int, int, int) { return 77; });
    const StatusCode st = kbriCannyBorder_8u_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), ImageSize{w, h},
                                                 g.filter, g.mask, g.border, g.value, g.low, g.high, g.norm,
                                                 buf.data());
    // The status is checked first, so a refused call's untouched destination is not compared
    // against the reference.
    if (st != StatusOk) {
        ADD_FAILURE() << what << ": status " << st;
        return false;
    }
    // The guards are checked before the pixels, because a stray write is reported as such even
    // when the map itself matches.
    if (!dst.guardsIntact() || !buf.guardsIntact()) {
        ADD_FAILURE() << what << ": write outside the destination or the work buffer";
        return false;
    }
    const cannytest::Result ref = cannytest::reference(src, g.filter, g.mask, g.border, g.value, g.low, g.high, g.norm);
    // Only the first differing pixel is reported, and the function returns false, which makes the
    // calling test stop its loop.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (dst.at(x, y) != ref.at(x, y)) {
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") " << int(dst.at(x, y)) << " expected "
                              << int(ref.at(x, y));
                return false;
            }
    return true;
}

// Blocks of random grey with noise: edges in all directions, plateaus too.
void fillScene(TestImage<uint8_t>& img, Rng& rng) {
    // Each block of equal level is 1 to 4 pixels wide, and each pixel adds uniform noise of up to
    // plus or minus 0 to 30.
    const int block = int(rng.uniformInt(1, 4)), noise = int(rng.uniformInt(0, 30));
    std::vector<int> level(64 * 64);
    for (int& v : level) v = int(rng.uniformInt(0, 255));
    img.fill([&](int x, int y, int) {
        // The level grid wraps every 64 blocks. The +8 keeps both indices non-negative for
        // coordinates down to -8. For example, with block 3 and x = 10, the column index is 18 / 3
        // = 6.
        const int base = level[size_t(((y + 8) / block) % 64) * 64 + size_t(((x + 8) / block) % 64)];
        const int v = base + int(rng.uniformInt(-noise, noise));
        // Clamps to the 8-bit range, since base plus noise can leave 0..255.
        return v < 0 ? 0 : v > 255 ? 255 : v;
    });
}

Config randomConfig(Rng& rng) {
    // Only these three filter and mask pairs are drawn, so the Scharr filter is never paired with
    // the 5x5 mask.
    static const int kOps[3][2] = {{DerivativeFilterSobel, MaskCode3x3},
                                   {DerivativeFilterSobel, MaskCode5x5},
                                   {DerivativeFilterScharr, MaskCode3x3}};
    const auto& op = kOps[rng.uniformInt(0, 2)];
    Config g{};
    g.filter = op[0], g.mask = op[1];
    g.norm = rng.uniformInt(0, 1) ? GradientNormL2 : GradientNormL1;
    // Draws pick from 0..32. 32 gives BorderReadAll, 0..15 gives RepeatEdge and 16..31 gives
    // FixedValue, with pick % 16 placed in bits 4..7. For example, pick 21 gives BorderFixedValue
    // | 0x50.
    const int pick = int(rng.uniformInt(0, 32));
    g.border = pick == 32 ? BorderReadAll : (pick < 16 ? BorderRepeatEdge : BorderFixedValue) | ((pick % 16) << 4);
    g.value = uint8_t(rng.uniformInt(0, 255));
    // The thresholds are drawn in steps of the scale, so high is never below low. For Sobel 3x3,
    // low is at most 240 and high at most 240 + 480 = 720.
    const float scale = op[1] == MaskCode5x5 ? 16.0f : op[0] == DerivativeFilterScharr ? 16.0f : 4.0f;
    g.low = float(rng.uniformInt(0, 60)) * scale;
    g.high = g.low + float(rng.uniformInt(0, 120)) * scale;
    return g;
}

// Covers heights 1..6, widths 1..80 and 268..272, with three random scenes, configurations and
// buffer offsets (0..31) each. The test ends at the first failing call.
TEST(CannyBorder, GridAgainstReference) {
    Rng rng(3501);
    std::vector<int> widths;
    for (int w = 1; w <= 80; ++w) widths.push_back(w);
    for (int w : {268, 269, 270, 271, 272}) widths.push_back(w);
    for (int h = 1; h <= 6; ++h)
        for (int w : widths)
            for (int k = 0; k < 3; ++k) {
                TestImage<uint8_t> src(w, h, 1, 2, int(rng.uniformInt(0, 5)));
                fillScene(src, rng);
                if (!check(src, randomConfig(rng), int(rng.uniformInt(0, 31)))) return;
            }
}

// Larger images through the pipelines with every word.
TEST(CannyBorder, LargerImagesEveryWord) {
    // Covers 33 border words: each of the 16 flag nibbles with RepeatEdge and with FixedValue,
    // plus BorderReadAll.
    Rng rng(3502);
    std::vector<int> words;
    for (int kind : {BorderRepeatEdge, BorderFixedValue})
        for (int flags = 0; flags < 16; ++flags) words.push_back(kind | (flags << 4));
    words.push_back(BorderReadAll);
    int n = 0;
    for (int word : words) {
        // Sizes start at 7 wide and 4 high.
        const int w = int(rng.uniformInt(7, 120)), h = int(rng.uniformInt(4, 90));
        TestImage<uint8_t> src(w, h, 1, 2, 1);
        fillScene(src, rng);
        Config g = randomConfig(rng);
        g.border = word;
        // Each word gets the next buffer offset, cycling through 0..31.
        if (!check(src, g, n++ % 32)) return;
    }
}

// Exact-size buffers of the small heights for many widths: the small path's
// derivatives, work area and maps fit, and the bordered copy survives the
// gradient filter.
TEST(CannyBorder, SmallHeightsFitTheirBuffer) {
    // Widths advance by a random 1..9 up to 700, for each of heights 1..3.
    Rng rng(3503);
    for (int h = 1; h <= 3; ++h)
        for (int w = 1; w <= 700; w += int(rng.uniformInt(1, 9))) {
            TestImage<uint8_t> src(w, h, 1, 2);
            fillScene(src, rng);
            Config g = randomConfig(rng);
            if (!check(src, g, int(rng.uniformInt(0, 31)))) return;
        }
}

// More candidates than the d / 2 pairs of (row, column) that the stack
// region would hold: small random tiles repeated with a period of 3 or 4
// pixels, searched with the reference. The stack keeps one entry per pixel.
TEST(CannyBorder, MoreCandidatesThanHalfTheMap) {
    Rng rng(3504);
    for (int attempt = 0; attempt < 2000; ++attempt) {
        // The tile index adds 4 so it stays non-negative for coordinates down to -4.
        const int w = int(rng.uniformInt(20, 40)), h = int(rng.uniformInt(10, 40)), period = int(rng.uniformInt(3, 4));
        std::vector<int> tile(size_t(period * period));
        for (int& t : tile) t = int(rng.uniformInt(0, 255));
        TestImage<uint8_t> src(w, h, 1, 1);
        src.fill([&](int x, int y, int) { return tile[size_t(((y + 4) % period) * period + (x + 4) % period)]; });
        // With both thresholds at zero, every candidate the reference counts is kept as an edge.
        const Config g{DerivativeFilterSobel, MaskCode3x3, GradientNormL1, BorderRepeatEdge, 0, 0.0f, 0.0f};
        const cannytest::Result ref = cannytest::reference(src, g.filter, g.mask, g.border, 0, 0.0f, 0.0f, g.norm);
        // d is the edge map of the 3x3 mask: the ROI plus a one-pixel ring. For example, 20x10
        // gives d = 22 * 12 = 264, and an image qualifies with more than 132 candidates.
        const int64_t d = int64_t(w + 2) * (h + 2);
        if (ref.candidates <= d / 2) continue;
        // Only the first image that qualifies is checked; the test then returns.
        EXPECT_TRUE(check(src, g, 0));
        return;
    }
    // Reached only when all 2000 random images stay at or below d / 2 candidates.
    FAIL() << "no image with more candidates than d / 2 found";
}

TEST(CannyBorder, PinnedSteps) {
    // 0 | 100 vertical step, RepeatEdge, Sobel 3x3: dx = 400 on the two
    // columns beside the step, code 1; the left one survives.
    for (int h : {2, 10}) {
        TestImage<uint8_t> src(20, h, 1, 0);
        src.fill([](int x, int, int) { return x < 10 ? 0 : 100; });
        for (int filter : {DerivativeFilterSobel, DerivativeFilterScharr}) {
            // Scharr's thresholds are four times Sobel's, and the expected map is the same single
            // column.
            const int scale = filter == DerivativeFilterSobel ? 1 : 4;
            const Config g{filter, MaskCode3x3, GradientNormL1, BorderRepeatEdge, 0, 100.0f * scale, 300.0f * scale};
            WorkBuffer buf(sizeFor(20, h, MaskCode3x3), 0);
            TestImage<uint8_t> dst(20, h);
            ASSERT_EQ(kbriCannyBorder_8u_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), ImageSize{20, h},
                                             g.filter, g.mask, g.border, 0, g.low, g.high, g.norm, buf.data()),
                      StatusOk);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < 20; ++x) EXPECT_EQ(dst.at(x, y), x == 9 ? 255 : 0) << x << ", " << y;
            // The same call is also compared bit for bit with the reference.
            EXPECT_TRUE(check(src, g, 0));
        }
    }
    // A horizontal step keeps the upper row, with either mask.
    for (int mask : {MaskCode3x3, MaskCode5x5}) {
        TestImage<uint8_t> src(16, 12, 1, 0);
        // Rows 0..5 hold 30 and rows 6..11 hold 200, so the step lies between rows 5 and 6 and row
        // 5 is expected.
        src.fill([](int, int y, int) { return y < 6 ? 30 : 200; });
        WorkBuffer buf(sizeFor(16, 12, mask), 0);
        TestImage<uint8_t> dst(16, 12);
        ASSERT_EQ(kbriCannyBorder_8u_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), ImageSize{16, 12},
                                         DerivativeFilterSobel, mask, BorderRepeatEdge, 0, 10.0f, 20.0f,
                                         GradientNormL2, buf.data()),
                  StatusOk);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) EXPECT_EQ(dst.at(x, y), y == 5 ? 255 : 0) << mask << " " << x << ", " << y;
    }
    // A uniform image is all zero on every path: small heights, bordered
    // copies, pipelines; repeated edges or the image's own value.
    for (int mask : {MaskCode3x3, MaskCode5x5})
        for (int word : {int(BorderRepeatEdge), int(BorderFixedValue), BorderFixedValue | 0x90})
            for (auto [w, h] : {std::pair{1, 10}, std::pair{30, 2}, std::pair{3, 3}, std::pair{25, 17}}) {
                TestImage<uint8_t> src(w, h, 1, 2);
                src.fill([](int, int, int) { return 90; });
                WorkBuffer buf(sizeFor(w, h, mask), 5);
                TestImage<uint8_t> dst(w, h);
                // Pre-filled with 1, so each expected 0 must actually be written.
                dst.fill([](int, int, int) { return 1; });
                ASSERT_EQ(kbriCannyBorder_8u_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), ImageSize{w, h},
                                                 DerivativeFilterSobel, mask, word, 90, 0.0f, 0.0f, GradientNormL1,
                                                 buf.data()),
                          StatusOk);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) ASSERT_EQ(dst.at(x, y), 0) << w << "x" << h << " word " << word;
            }
}

// The reported size: the pipelines' figure, raised for the small heights
// to the small path's own need where that is larger.
TEST(CannyBorder, Size) {
    // Rounds up to a multiple of 32. For example, 100 becomes 128 and 96 stays 96.
    auto a32 = [](int64_t v) { return (v + 31) & ~int64_t(31); };
    for (int mask : {MaskCode3x3, MaskCode5x5})
        for (int h = 1; h <= 8; ++h)
            for (int w = 1; w <= 400; ++w) {
                // c is the mask side. For 10x4 with 3x3, d = 12 * 6 = 72.
                const int64_t c = mask == MaskCode5x5 ? 5 : 3, d = (w + c - 1) * (h + c - 1);
                // Gives 192 + 96 + 288 + 0 + 64 = 640 for 10x4 with 3x3. The extra a32(d) term is
                // added only when the width or height is under c.
                int64_t expect = a32(16 * (w + c - 1)) + a32(d) + a32(4 * d) + (std::min(w, h) < c ? a32(d) : 0) + 64;
                // For heights up to 3, the size is raised to the largest of the pipeline figure
                // and the small path's two figures.
                if (h <= 3) {
                    int g = 0;
                    ASSERT_EQ(kbr::gradientComponentsGetBufferSize(ImageSize{w, h}, mask, PixelType8u, 1, &g), StatusOk);
                    expect = std::max({expect, 13 * int64_t(w) * h + 4 * int64_t(w + 2) * (h + 2), 4 * int64_t(w) * h + g});
                }
                ASSERT_EQ(sizeFor(w, h, mask), expect) << w << "x" << h << " mask " << mask;
            }
    // Where the small path's need is the larger one.
    auto part = [&](int w, int h, int mask) {
        const int64_t c = mask == MaskCode5x5 ? 5 : 3, d = (w + c - 1) * (h + c - 1);
        return a32(16 * (w + c - 1)) + a32(d) + a32(4 * d) + (std::min(w, h) < c ? a32(d) : 0) + 64;
    };
    // For 61x2 with 3x3, the pipeline figure is 1024 + 256 + 1024 + 256 + 64 = 2624, and 13 * 122
    // + 4 * 63 * 4 = 2594 is smaller. For 62x2 the same term gives 1612 + 1024 = 2636, which is
    // larger than 2624.
    EXPECT_EQ(sizeFor(61, 2, MaskCode3x3), part(61, 2, MaskCode3x3));
    EXPECT_GT(sizeFor(62, 2, MaskCode3x3), part(62, 2, MaskCode3x3));
    EXPECT_EQ(sizeFor(8, 3, MaskCode3x3), part(8, 3, MaskCode3x3));
    EXPECT_GT(sizeFor(9, 3, MaskCode3x3), part(9, 3, MaskCode3x3));
    EXPECT_EQ(sizeFor(269, 3, MaskCode5x5), part(269, 3, MaskCode5x5));
    EXPECT_GT(sizeFor(270, 3, MaskCode5x5), part(270, 3, MaskCode5x5));

    // The size starts at -1 so the last line can confirm that no failing call wrote it.
    int size = -1;
    // A null size pointer is reported even though mask 44 is also invalid.
    EXPECT_EQ(kbriCannyBorderGetSize(ImageSize{10, 10}, 0, 44, 0, nullptr), StatusNullPointer);
    // A bad size is reported before the invalid mask 44.
    EXPECT_EQ(kbriCannyBorderGetSize(ImageSize{0, 10}, 0, 44, 0, &size), StatusBadSize);
    EXPECT_EQ(kbriCannyBorderGetSize(ImageSize{10, -1}, 0, MaskCode3x3, 0, &size), StatusBadSize);
    EXPECT_EQ(kbriCannyBorderGetSize(ImageSize{10, 10}, 0, 44, 0, &size), StatusBadMaskCode);
    // Rejects 30000x30000 even though the result would fit in int64.
    EXPECT_EQ(kbriCannyBorderGetSize(ImageSize{30000, 30000}, 0, MaskCode3x3, 0, &size), StatusSizeTooLarge);
    // The largest sizes too, with no overflow on the way.
    EXPECT_EQ(kbriCannyBorderGetSize(ImageSize{INT32_MAX, INT32_MAX}, 0, MaskCode5x5, 0, &size), StatusSizeTooLarge);
    EXPECT_EQ(kbriCannyBorderGetSize(ImageSize{INT32_MAX, 1}, 0, MaskCode3x3, 0, &size), StatusSizeTooLarge);
    EXPECT_EQ(size, -1);
}

// Source steps of 0 and below: the pipelines read the rows where the step
// puts them; the bordered copy and the small heights refuse the step with
// StatusBadStep and leave the destination as it was.
TEST(CannyBorder, NonPositiveSourceSteps) {
    Rng rng(52);
    // Each call gets its own exact-size buffer at offset 3, fixed value 7 and thresholds 20 and
    // 60.
    auto run = [](const uint8_t* s, int step, int w, int h, int mask, int word, uint8_t* d, int dStep) {
        WorkBuffer buf(sizeFor(w, h, mask), 3);
        return kbriCannyBorder_8u_C1R(s, step, d, dStep, ImageSize{w, h}, DerivativeFilterSobel, mask, word, 7, 20.0f,
                                      60.0f, GradientNormL1, buf.data());
    };
    // Pipelines: rows stored bottom-up (negative step) or one row for all.
    for (int mask : {MaskCode3x3, MaskCode5x5})
        for (int word : {int(BorderRepeatEdge), int(BorderReadAll)}) {
            // m margin rows and columns surround the ROI, so border words that read outside it
            // find data there.
            const int w = 23, h = 11, m = 2, stride = w + 2 * m;
            std::vector<uint8_t> rows(size_t(stride) * (h + 2 * m));
            for (uint8_t& v : rows) v = uint8_t(rng.uniformInt(0, 255));
            for (int step : {-stride, 0}) {
                // Memory row of ROI row y (margin rows included).
                auto memoryRow = [&](int y) { return step < 0 ? h - 1 - y + m : m; };
                const uint8_t* origin = rows.data() + size_t(memoryRow(0)) * stride + m;
                // Copies the same rows, margins included, into an ordinary positive-step image to
                // get the expected map.
                TestImage<uint8_t> same(w, h, 1, m);
                for (int y = -m; y < h + m; ++y)
                    for (int x = -m; x < w + m; ++x) same.pixel(x, y)[0] = rows[size_t(memoryRow(y)) * stride + x + m];
                TestImage<uint8_t> got(w, h), want(w, h);
                // The map from the unusual step must match the one from the ordinary layout pixel
                // for pixel.
                ASSERT_EQ(run(origin, step, w, h, mask, word, got.roi(), got.stepInt()), StatusOk);
                ASSERT_EQ(run(same.roi(), same.stepInt(), w, h, mask, word, want.roi(), want.stepInt()), StatusOk);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) ASSERT_EQ(got.at(x, y), want.at(x, y)) << step << " " << x << ", " << y;
            }
        }
    // The bordered copy (a ROI narrower than the mask) and the small heights.
    struct Case {
        int w, h, mask, word;
    };
    // Widths 1 and 4 are narrower than their masks, which takes the bordered copy; heights 2 and 3
    // take the small path.
    for (const Case& k : {Case{1, 10, MaskCode3x3, BorderRepeatEdge}, Case{4, 12, MaskCode5x5, BorderFixedValue},
                          Case{20, 3, MaskCode3x3, BorderRepeatEdge}, Case{20, 2, MaskCode3x3, BorderReadAll},
                          Case{9, 3, MaskCode5x5, BorderReadAll}, Case{9, 2, MaskCode5x5, BorderRepeatEdge}}) {
        TestImage<uint8_t> src(k.w, k.h, 1, 2), dst(k.w, k.h);
        src.fill([&](int, int, int) { return int(rng.uniformInt(0, 255)); });
        dst.fill([](int, int, int) { return 77; });
        for (int step : {0, -src.stepInt()}) {
            // Each refused step must leave the 77 fill everywhere.
            EXPECT_EQ(run(src.roi(), step, k.w, k.h, k.mask, k.word, dst.roi(), dst.stepInt()), StatusBadStep)
                << k.w << "x" << k.h << " step " << step;
            for (int y = 0; y < k.h; ++y)
                for (int x = 0; x < k.w; ++x) ASSERT_EQ(dst.at(x, y), 77);
        }
    }
}

TEST(CannyBorder, Statuses) {
    TestImage<uint8_t> src(10, 10), dst(10, 10);
    // These 16 bytes are never big enough for a real call, so they serve only for calls that must
    // fail before the work buffer is needed.
    uint8_t buf[16];
    auto call = [&](const uint8_t* s, uint8_t* d, ImageSize roi, int filter, int mask, int border, float low,
                    float high, int norm, uint8_t* b) {
        return kbriCannyBorder_8u_C1R(s, src.stepInt(), d, dst.stepInt(), roi, filter, mask, border, 0, low, high, norm,
                                      b);
    };
    const ImageSize roi{10, 10};
    // The mask code is judged before the null source: Scharr with 5x5 is a mask error here.
    EXPECT_EQ(call(nullptr, dst.roi(), roi, DerivativeFilterScharr, MaskCode5x5, 0x13, -1, -2, 9, buf),
              StatusBadMaskCode);
    // An unknown mask 44 is also reported before the null source.
    EXPECT_EQ(call(nullptr, dst.roi(), roi, 2, 44, 0x13, -1, -2, 9, buf), StatusBadMaskCode);
    // A null source is reported before the zero ROI size.
    EXPECT_EQ(call(nullptr, dst.roi(), ImageSize{0, 0}, 3, 33, 0x13, -1, -2, 9, buf), StatusNullPointer);
    EXPECT_EQ(call(src.roi(), nullptr, roi, 3, 33, 0x13, -1, -2, 9, buf), StatusNullPointer);
    EXPECT_EQ(call(src.roi(), dst.roi(), roi, 3, 33, 0x13, -1, -2, 9, nullptr), StatusNullPointer);
    EXPECT_EQ(call(src.roi(), dst.roi(), ImageSize{0, 5}, 3, 33, 0x13, -1, -2, 9, buf), StatusBadSize);
    EXPECT_EQ(call(src.roi(), dst.roi(), ImageSize{5, 0}, 3, 33, 0x13, -1, -2, 9, buf), StatusBadSize);
    // Each line changes one argument from an otherwise accepted call: the filter 8, the norm 3, a
    // negative low, and low 3 above high 2.
    EXPECT_EQ(call(src.roi(), dst.roi(), roi, 8, 33, 0x13, 1, 2, 2, buf), StatusBadArgument);
    EXPECT_EQ(call(src.roi(), dst.roi(), roi, 2, 33, 0x13, 1, 2, 3, buf), StatusBadArgument);
    EXPECT_EQ(call(src.roi(), dst.roi(), roi, 2, 33, 0x13, -1, 2, 2, buf), StatusBadArgument);
    EXPECT_EQ(call(src.roi(), dst.roi(), roi, 2, 33, 0x13, 3, 2, 2, buf), StatusBadArgument);
    // Each of these words is rejected with status BorderBadBorder, including the negative word -15
    // and the 0x13 used in the calls above.
    for (int word : {0x13, 0x100, 0x03, 0x05, 0x00, 0x10, -15})
        EXPECT_EQ(call(src.roi(), dst.roi(), roi, 2, 33, word, 2, 2, 2, buf), StatusBadBorder) << word;
    // Accepted: 0xF0, 0x16, and low equal to high.
    for (int word : {int(BorderReadAll), 0x16, 0x01}) {
        TestImage<uint8_t> s(10, 10, 1, 2);
        // This vector is sized from the 3x3 query but has no guards; only the status is checked.
        std::vector<uint8_t> work(size_t(sizeFor(10, 10, MaskCode3x3)));
        EXPECT_EQ(kbriCannyBorder_8u_C1R(s.roi(), s.stepInt(), dst.roi(), dst.stepInt(), roi, 2, 33, word, 0, 5.0f,
                                         5.0f, 2, work.data()),
                  StatusOk)
            << word;
    }
}

}  // namespace
