// Harris corner response: against the whole-image tensor reference over
// small and large ROIs, every derivative type, window, border word and
// source type; the cut into strips and tiles; the buffer size against every
// block a call forms; the argument checks in their order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "feature/harris.h"
#include "filter/derivative/derivative.h"
#include "feature/harris/tensor_reference.h"
#include "support/caller_block.h"
#include "kbrcv.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using WorkBuffer = kbrtest::CallerBlock;
using kbrtest::Rng;
using kbrtest::TestImage;

// Parameters of one call: the derivative filter with its mask code, the window side c, and the
// border word. As randomConfig builds it, the border word holds the kind in the low four bits and
// the read flags from bit 4. The last two fields are the k of det - k trace^2 and the factor the
// whole response is multiplied by.
struct Config {
    int filter, mask, c, border;
    float k, scale;
};

// Builds the label every failure message starts with. The border word is printed in hexadecimal so
// the flag bits and the kind read off separate digits: FixedValue | 0x50 shows 5 as its second
// digit.
std::string describe(const Config& g, int w, int h, bool is8u) {
    return std::string(is8u ? "8u " : "32f ") + std::to_string(w) + "x" + std::to_string(h) + " filter " +
           std::to_string(g.filter) + " mask " + std::to_string(g.mask) + " c " + std::to_string(g.c) +
           " border 0x" + [&] {
               char b[16];
               std::snprintf(b, sizeof b, "%X", g.border);
               return std::string(b);
           }();
}

// Overloads on the source type so check() and the other tests can reach either exported entry with
// one call. The border value has the source's pixel type, and the ROI is always the source image's
// full width and height.
StatusCode call(const TestImage<uint8_t>& src, TestImage<float>& dst, const Config& g, uint8_t value, uint8_t* buf) {
    return kbriHarrisCorner_8u32f_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(),
                                      ImageSize{src.width(), src.height()}, g.filter, g.mask, g.c, g.k, g.scale,
                                      g.border, value, buf);
}
StatusCode call(const TestImage<float>& src, TestImage<float>& dst, const Config& g, float value, uint8_t* buf) {
    return kbriHarrisCorner_32f_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(),
                                    ImageSize{src.width(), src.height()}, g.filter, g.mask, g.c, g.k, g.scale,
                                    g.border, value, buf);
}

// Runs one call with an exact-size buffer and compares with the reference
// within the tolerance of the running sums. Returns false after the first
// reported failure.
template <class S>
bool check(const TestImage<S>& src, const Config& g, S value, int bufferOffset = 0) {
    const int w = src.width(), h = src.height();
    const bool is8u = sizeof(S) == 1;
    const std::string what = describe(g, w, h, is8u);
    int size = 0;
    EXPECT_EQ(kbriHarrisCornerGetBufferSize(ImageSize{w, h}, g.mask, g.c, is8u ? PixelType8u : PixelType32f, 1, &size),
              StatusOk)
        << what;
    // The buffer is exactly the reported size, placed bufferOffset bytes into the caller block.
    // buf.guardsIntact() below then reports any write past the reported size.
    WorkBuffer buf(size, bufferOffset);
    TestImage<float> dst(w, h, 1, 0, 12, 4);
    // Every destination pixel starts at 1234.5. A pixel the call never writes keeps that value and
    // fails the comparison unless the reference happens to equal it.
    dst.fill([](int, int, int) { return 1234.5f; });
    const StatusCode st = call(src, dst, g, value, buf.data());
    if (st != StatusOk) {
        ADD_FAILURE() << what << ": status " << st;
        return false;
    }
    // Guards are checked before any value, so an overrun is reported as an overrun and not as a
    // wrong pixel somewhere later.
    if (!dst.guardsIntact() || !buf.guardsIntact()) {
        ADD_FAILURE() << what << ": write outside the destination or the work buffer";
        return false;
    }
    // The double-precision reference uses the same filter, mask, window, border word and value.
    // Its largest sums over the image feed every pixel's tolerance.
    const tensortest::Sums ref = tensortest::tensorSums(src, g.filter, g.mask, g.c, g.border, value);
    const tensortest::Bounds top = tensortest::bounds(ref);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double A = ref.a.at(x, y), B = ref.b.at(x, y), C = ref.c.at(x, y), T = A + C;
            // R = (det - k trace^2) times scale, taken from the reference window sums. For
            // example, A 4, B 1, C 2 and k 0.04 give det 8 - 1 = 7, T 6 and k T^2 1.44, so R is
            // 5.56 times scale.
            const double expect = ((A * C - B * B) - g.k * T * T) * g.scale;
            // The error bound grows with |scale| just as the response does. The added 1e-30 keeps
            // the tolerance above zero even where all sums are 0.
            const double tol = tensortest::tolerance(top, A, B, C, g.k) * std::fabs(g.scale) + 1e-30;
            const double got = dst.at(x, y);
            // The comparison is written negated so that a NaN result, which fails every
            // comparison, is still reported as a failure.
            if (!(std::fabs(got - expect) <= tol)) {
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") " << got << " expected " << expect
                              << " (tolerance " << tol << ")";
                return false;
            }
        }
    return true;
}

// The three border kinds that randomConfig combines with read flags. BorderReadAll is picked
// separately.
const int kKinds[3] = {BorderRepeatEdge, BorderReflect, BorderFixedValue};
// Each filter is paired with the mask it is tested under. Only Sobel appears with both masks.
const int kFilters[4][2] = {{DerivativeFilterSobel, MaskCode3x3},
                            {DerivativeFilterSobel, MaskCode5x5},
                            {DerivativeFilterScharr, MaskCode3x3},
                            {DerivativeFilterCentralDiff, MaskCode3x3}};

// Draws one random configuration. The window side is 1 to 7, k is 0.02 to 0.2, and scale is 0.5 to
// 2 in magnitude with either sign, so negative responses are covered too.
Config randomConfig(Rng& rng) {
    Config g{};
    const auto& f = kFilters[rng.uniformInt(0, 3)];
    g.filter = f[0], g.mask = f[1];
    g.c = int(rng.uniformInt(1, 7));
    const int pick = int(rng.uniformInt(0, 48));
    // pick runs over 49 values. Value 48 gives BorderReadAll; the other 48 give each kind with
    // each of the 16 flag sets. For example, pick 37 gives kind index 37 / 16 = 2 (FixedValue) and
    // flags 37 % 16 = 5, which is FixedValue | 0x50.
    g.border = pick == 48 ? BorderReadAll : kKinds[pick / 16] | ((pick % 16) << 4);
    g.k = float(rng.uniformReal(0.02, 0.2));
    g.scale = float(rng.uniformReal(0.5, 2.0)) * (rng.uniformInt(0, 1) ? 1.0f : -1.0f);
    return g;
}

template <class S>
void fillSource(TestImage<S>& img, Rng& rng) {
    if constexpr (sizeof(S) == 1) img.fillRandom(rng, 0, 255);
    else img.fillRandom(rng, -100.0, 100.0);
}

// Every ROI of 1 to 30 by 1 to 30 pixels with a random configuration for
// each type; the grid covers each filter, window and border word many times.
TEST(HarrisCorner, SmallRoisAgainstReference) {
    Rng rng(3201);
    for (int h = 1; h <= 30; ++h)
        for (int w = 1; w <= 30; ++w) {
            TestImage<uint8_t> s8(w, h, 1, 8, int(rng.uniformInt(0, 5)));
            TestImage<float> s32(w, h, 1, 8, 4 * int(rng.uniformInt(0, 3)));
            fillSource(s8, rng);
            fillSource(s32, rng);
            // The 8u buffer may start at any offset from 0 to 63. The 32f buffer starts at
            // multiples of 4 up to 60. The test stops at the first failing ROI so one fault does
            // not flood the log with 900 reports.
            if (!check(s8, randomConfig(rng), uint8_t(rng.uniformInt(0, 255)), int(rng.uniformInt(0, 63)))) return;
            if (!check(s32, randomConfig(rng), float(rng.uniformReal(-100, 100)), int(rng.uniformInt(0, 15) * 4)))
                return;
        }
}

// Large ROIs with several bands of tiles, every filter, windows 1 to 7 and
// the three kinds with and without flags.
TEST(HarrisCorner, LargeRoisAgainstReference) {
    // Three large sizes times four filters make 12 rounds. n counts the rounds and chooses both
    // the border word and the window sides.
    Rng rng(3202);
    const int sizes[3][2] = {{211, 190}, {97, 301}, {260, 93}};
    int n = 0;
    for (const auto& sz : sizes)
        for (const auto& f : kFilters) {
            TestImage<uint8_t> s8(sz[0], sz[1], 1, 8, 3);
            TestImage<float> s32(sz[0], sz[1], 1, 8, 8);
            fillSource(s8, rng);
            fillSource(s32, rng);
            // The words cover the three kinds without flags, Reflect with one read flag,
            // FixedValue with flags 0x50, and BorderReadAll.
            const int words[4] = {BorderRepeatEdge, BorderReflect | BorderReadTop, BorderFixedValue | 0x50,
                                  BorderReadAll};
            // n % 4 equals the filter's index among the four filters, so each filter meets the
            // same border word at every size. The window side still changes: round 0 runs 8u with
            // c 1.
            Config g{f[0], f[1], 1 + (n % 7), words[n % 4], 0.04f, 1.0f};
            ++n;
            if (!check(s8, g, uint8_t(17))) return;
            // After the increment, the 32f run gets a different window. In round 0, n is 1 here,
            // so c = 1 + 3 % 7 = 4 while the border word stays the same.
            g.c = 1 + (n * 3 % 7);
            if (!check(s32, g, -3.5f)) return;
        }
}

// Window 1: no averaging. A C and B B are the same product of integers, so
// A C - B B is exactly 0 and R = (0 - T (k T)) f with T = dx^2 + dy^2 exact,
// in single precision.
TEST(HarrisCorner, WindowOneAndConstantImages) {
    Rng rng(3203);
    TestImage<uint8_t> src(23, 17, 1, 4);
    src.fillRandom(rng, 0, 255);
    int size = 0;
    ASSERT_EQ(kbriHarrisCornerGetBufferSize(ImageSize{23, 17}, MaskCode3x3, 1, PixelType8u, 1, &size), StatusOk);
    WorkBuffer buf(size, 0);
    TestImage<float> dst(23, 17);
    const float k = 0.05f, scale = 0.25f;
    // With window 1 there is no averaging, so each output depends only on the derivatives at that
    // same pixel.
    ASSERT_EQ(call(src, dst, Config{DerivativeFilterSobel, MaskCode3x3, 1, BorderRepeatEdge, k, scale}, 0, buf.data()),
              StatusOk);
    // Reference derivatives with the same filter, border and value 0. With c 1, M and L are both
    // 0, so the derivative domain is exactly the ROI.
    const tensortest::Derivatives d =
        tensortest::derivatives(src, DerivativeFilterSobel, MaskCode3x3, 1, BorderRepeatEdge, uint8_t(0));
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 23; ++x) {
            const double gx = d.px(d.dx, x, y), gy = d.px(d.dy, x, y);
            // t is rounded to float before it is squared. The expectation below then takes the
            // same single-precision steps as the response, which is why an exact comparison is
            // made.
            const float t = float(gx * gx + gy * gy);
            EXPECT_EQ(dst.at(x, y), (0.0f - t * (k * t)) * scale) << x << ", " << y;
        }

    // A constant image (margin included): 0 under RepeatEdge, Reflect,
    // ReadAll and FixedValue with the image's value; the fixed value 0 gives
    // responses near the edges.
    for (int type = 0; type < 2; ++type)
        for (const auto& f : kFilters)
            for (int word : {int(BorderRepeatEdge), int(BorderReflect), int(BorderReadAll), int(BorderFixedValue), BorderFixedValue | 0x30}) {
                // The image and its 8-pixel margin all hold 77. Sides read from memory, repeated
                // edges, reflections and the fixed value 77 therefore all see a flat image, and
                // every derivative is 0. Word 0x30 adds two read flags to FixedValue.
                const int w = 37, h = 29, c = 5;
                TestImage<uint8_t> s8(w, h, 1, 8);
                TestImage<float> s32(w, h, 1, 8);
                s8.fill([](int, int, int) { return 77; });
                s32.fill([](int, int, int) { return 77.0f; });
                ASSERT_EQ(kbriHarrisCornerGetBufferSize(ImageSize{w, h}, f[1], c, type ? PixelType32f : PixelType8u, 1,
                                                        &size),
                          StatusOk);
                // The buffer starts 8 bytes past the boundary, which is a multiple of 4 and so
                // suits both source types.
                WorkBuffer b(size, 8);
                TestImage<float> out(w, h);
                const Config g{f[0], f[1], c, word, 0.04f, 1.0f};
                ASSERT_EQ(type ? call(s32, out, g, 77.0f, b.data()) : call(s8, out, g, uint8_t(77), b.data()),
                          StatusOk);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) ASSERT_EQ(out.at(x, y), 0.0f) << f[0] << " " << word;
            }
    // A 12 x 12 image of 50 with no margin, under FixedValue with value 0. The jump from 50 to 0
    // at the edge gives a nonzero response at the corner.
    TestImage<uint8_t> flat(12, 12, 1, 0);
    flat.fill([](int, int, int) { return 50; });
    TestImage<float> out(12, 12);
    ASSERT_EQ(kbriHarrisCornerGetBufferSize(ImageSize{12, 12}, MaskCode3x3, 3, PixelType8u, 1, &size), StatusOk);
    WorkBuffer b(size, 0);
    ASSERT_EQ(call(flat, out, Config{DerivativeFilterSobel, MaskCode3x3, 3, BorderFixedValue, 0.04f, 1.0f}, 0,
                   b.data()),
              StatusOk);
    EXPECT_NE(out.at(0, 0), 0.0f);
    // Sobel reaches one pixel and the window one more. A pixel 2 or more from every edge, such as
    // (6, 6), therefore sees only 50s and gives exactly 0.
    EXPECT_EQ(out.at(6, 6), 0.0f);
}

// The tile sizes of both budgets, and the cut of small ROIs.
TEST(HarrisCorner, CutterPins) {
    // Pins of (window side, tile width, tile height) under the 32f budget. A change to the budget
    // or to the tiling rule shows up here first.
    const int c32[5][3] = {{1, 96, 74}, {3, 96, 70}, {5, 80, 80}, {7, 80, 76}, {11, 88, 88}};
    for (const auto& p : c32) {
        const kbr::HarrisTile t = kbr::harrisTileSize(kbr::kHarrisTileBudget32f, p[0]);
        EXPECT_EQ(t.width, p[1]) << p[0];
        EXPECT_EQ(t.height, p[2]) << p[0];
    }
    // The same pins under the 8u budget.
    const int c8[3][3] = {{1, 96, 91}, {3, 96, 88}, {5, 96, 84}};
    for (const auto& p : c8) {
        const kbr::HarrisTile t = kbr::harrisTileSize(kbr::kHarrisTileBudget8u, p[0]);
        EXPECT_EQ(t.width, p[1]) << p[0];
        EXPECT_EQ(t.height, p[2]) << p[0];
    }
    // Sobel 3x3, window 3: a 5 x 5 ROI has 5 x 2 and 2 x 1 strips and a 1 x 1
    // tile; 4 pixels across is one block.
    const kbr::HarrisCut cut = kbr::harrisCut(ImageSize{5, 5}, BorderRepeatEdge, MaskCode3x3, 3, kbr::kHarrisTileBudget32f);
    ASSERT_FALSE(cut.whole);
    // The four strips and the tile cover the 25 pixels exactly once. The rows are 5 x 2 on top, 2
    // x 1 left and right of the tile in row 2, and 5 x 2 from row 3: 10 + 2 + 2 + 10 + 1.
    ASSERT_EQ(cut.stripCount, 4);
    const int64_t strips[4][5] = {
        {0, 0, 5, 2, 0x21}, {0, 2, 2, 1, 0xB1}, {3, 2, 2, 1, 0x71}, {0, 3, 5, 2, 0x11}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cut.strips[i].x, strips[i][0]);
        EXPECT_EQ(cut.strips[i].y, strips[i][1]);
        EXPECT_EQ(cut.strips[i].width, strips[i][2]);
        EXPECT_EQ(cut.strips[i].height, strips[i][3]);
        EXPECT_EQ(cut.strips[i].border, strips[i][4]);
    }
    // The interior is the single pixel (2, 2), and a tile of 1 x 1 covers it.
    EXPECT_EQ(cut.ix, 2);
    EXPECT_EQ(cut.iy, 2);
    EXPECT_EQ(cut.iw, 1);
    EXPECT_EQ(cut.ih, 1);
    EXPECT_EQ(cut.tw, 1);
    EXPECT_EQ(cut.th, 1);
    EXPECT_TRUE(kbr::harrisCut(ImageSize{4, 50}, BorderReflect, MaskCode3x3, 3, kbr::kHarrisTileBudget8u).whole);
    // BorderReadAll: no strips, the whole ROI in tiles, in bands from the top.
    const kbr::HarrisCut all = kbr::harrisCut(ImageSize{200, 100}, BorderReadAll, MaskCode3x3, 3, kbr::kHarrisTileBudget8u);
    EXPECT_EQ(all.stripCount, 0);
    EXPECT_EQ(all.iw, 200);
    EXPECT_EQ(all.tw, 96);
    EXPECT_EQ(all.th, 88);
    std::vector<kbr::HarrisBlock> tiles;
    kbr::harrisForEachBlock(all, [&](const kbr::HarrisBlock& b) {
        tiles.push_back(b);
        return StatusOk;
    });
    // The tiles come left to right within a band, then band by band. Tile 2 is the last of the
    // first band, at x 192 with width 200 - 192 = 8. Tile 3 opens the second band, at y 88 with
    // height 100 - 88 = 12.
    ASSERT_EQ(tiles.size(), 6u);
    EXPECT_EQ(tiles[2].x, 192);
    EXPECT_EQ(tiles[2].width, 8);
    EXPECT_EQ(tiles[3].y, 88);
    EXPECT_EQ(tiles[3].height, 12);
}

// Exact-size buffers: every ROI of 1 to 40 by 1 to 40 pixels with random
// configurations (every kind and flag set, windows 1 to 7, both masks and
// types), and a few large ROIs with every flag set.
TEST(HarrisCorner, BufferSizeCoversEveryBlock) {
    Rng rng(3204);
    // Runs one call with an exact-size buffer and checks only the status and the guards, not the
    // values. The border value is 9 for both types.
    auto run = [&](int w, int h, const Config& g, bool is8u) {
        int size = 0;
        ASSERT_EQ(kbriHarrisCornerGetBufferSize(ImageSize{w, h}, g.mask, g.c, is8u ? PixelType8u : PixelType32f, 1,
                                                &size),
                  StatusOk);
        // The 8u buffer may start at any offset from 0 to 63. For 32f the mask 60 clears the low
        // two bits, so 37 becomes 36 and the offset stays a multiple of 4.
        WorkBuffer buf(size, int(rng.uniformInt(0, 63)) & (is8u ? 63 : 60));
        TestImage<float> dst(w, h, 1, 0, 4);
        StatusCode st;
        if (is8u) {
            TestImage<uint8_t> src(w, h, 1, 8);
            src.fillRandom(rng, 0, 255);
            st = call(src, dst, g, 9, buf.data());
        } else {
            TestImage<float> src(w, h, 1, 8);
            src.fillRandom(rng, -10, 10);
            st = call(src, dst, g, 9.0f, buf.data());
        }
        ASSERT_EQ(st, StatusOk) << describe(g, w, h, is8u);
        ASSERT_TRUE(buf.guardsIntact()) << describe(g, w, h, is8u);
        ASSERT_TRUE(dst.guardsIntact()) << describe(g, w, h, is8u);
    };
    for (int h = 1; h <= 40; ++h)
        for (int w = 1; w <= 40; ++w) {
            const bool is8u = rng.uniformInt(0, 1);
            run(w, h, randomConfig(rng), is8u);
            // An ASSERT inside the lambda returns only from the lambda. This check is what ends
            // the test after the first fatal failure.
            if (HasFatalFailure()) return;
        }
    // One large size and two elongated ones, each with all 16 flag sets and both source types. The
    // kind cycles with flags % 3, so each kind meets several flag sets.
    for (const auto& sz : {std::pair{333, 211}, std::pair{1100, 9}, std::pair{7, 700}})
        for (int flags = 0; flags < 16; ++flags)
            for (bool is8u : {false, true}) {
                Config g = randomConfig(rng);
                // This overrides the random word so that every flag set is certain to appear at
                // each size.
                g.border = kKinds[flags % 3] | (flags << 4);
                run(sz.first, sz.second, g, is8u);
                if (HasFatalFailure()) return;
            }
}

// The reported size is never less than the planned per-block figure, and a
// size that cannot be stored in an int is refused.
TEST(HarrisCorner, BufferSizeStatuses) {
    int size = -1;
    // Every argument here is invalid. The null result pointer is reported first.
    EXPECT_EQ(kbriHarrisCornerGetBufferSize(ImageSize{0, 0}, 44, 0, PixelType16u, 3, nullptr), StatusNullPointer);
    // Each of the following calls changes one argument from a valid query, so each status comes
    // from that argument alone.
    EXPECT_EQ(kbriHarrisCornerGetBufferSize(ImageSize{0, 5}, MaskCode3x3, 3, PixelType8u, 1, &size), StatusBadSize);
    EXPECT_EQ(kbriHarrisCornerGetBufferSize(ImageSize{5, 5}, 44, 3, PixelType8u, 1, &size), StatusBadMaskCode);
    EXPECT_EQ(kbriHarrisCornerGetBufferSize(ImageSize{5, 5}, MaskCode3x3, 3, PixelType16u, 1, &size),
              StatusBadPixelType);
    EXPECT_EQ(kbriHarrisCornerGetBufferSize(ImageSize{5, 5}, MaskCode3x3, 3, PixelType8u, 3, &size),
              StatusUnsupportedChannels);
    EXPECT_EQ(kbriHarrisCornerGetBufferSize(ImageSize{5, 5}, MaskCode3x3, 0, PixelType8u, 1, &size), StatusBadSize);
    EXPECT_EQ(kbriHarrisCornerGetBufferSize(ImageSize{5, 5}, MaskCode3x3, -3, PixelType8u, 1, &size), StatusBadSize);
    EXPECT_EQ(size, -1);
    // A width of 2^26 with 100 rows needs a buffer that an int cannot hold. It is refused, not
    // wrapped.
    EXPECT_EQ(kbriHarrisCornerGetBufferSize(ImageSize{1 << 26, 100}, MaskCode5x5, 3, PixelType32f, 1, &size),
              StatusSizeTooLarge);
    // A huge window on a tiny ROI is also refused: the window alone makes the planned buffer too
    // big for an int.
    EXPECT_EQ(kbriHarrisCornerGetBufferSize(ImageSize{3, 3}, MaskCode5x5, 100000, PixelType32f, 1, &size),
              StatusSizeTooLarge);
    EXPECT_EQ(size, -1);
    ASSERT_EQ(kbriHarrisCornerGetBufferSize(ImageSize{5, 5}, MaskCode5x5, 3, PixelType8u, 1, &size), StatusOk);
    EXPECT_GT(size, 0);
    // One block of a ROI no wider than m + o: the planned strip figure.
    for (int type : {PixelType8u, PixelType32f})
        for (int mask : {MaskCode3x3, MaskCode5x5})
            for (int c = 1; c <= 7; ++c) {
                // The padded block is pw x ph = w + c - 1 by h + c - 1. e is 2 for 8u and 4 for
                // 32f.
                const int w = 3, h = 50, pw = w + c - 1, ph = h + c - 1, e = type == PixelType8u ? 2 : 4;
                int G = 0, X = 0;
                ASSERT_EQ(kbr::gradientComponentsGetBufferSize(ImageSize{pw, ph}, mask, type, 1, &G), StatusOk);
                ASSERT_EQ(kbr::meanFilterBorderGetBufferSize(ImageSize{w, h}, ImageSize{c, c}, PixelType32f, 1, &X),
                          StatusOk);
                auto a32 = [](int v) { return (v + 31) & ~31; };
                // a32 rounds a row's byte count up to a multiple of 32. For example, with c 3 on
                // 8u, pw 5 and ph 52: 2 a32(10) + 3 a32(20) = 64 + 96 = 160 bytes per row, times
                // 52 rows. To this is added the larger of the gradient buffer and a float plane
                // plus the mean filter's buffer, and 64 bytes for reaching a 64-byte boundary.
                const int planned = std::max(G, ph * a32(4 * pw) + X) + ph * (2 * a32(e * pw) + 3 * a32(4 * pw)) + 64;
                ASSERT_EQ(kbriHarrisCornerGetBufferSize(ImageSize{w, h}, mask, c, type, 1, &size), StatusOk);
                EXPECT_GE(size, planned) << type << " " << mask << " " << c;
            }
}

// The argument checks in their order.
TEST(HarrisCorner, Statuses) {
    TestImage<float> src(8, 8, 1, 0);
    TestImage<uint8_t> src8(8, 8, 1, 0, 3);
    TestImage<float> dst(8, 8);
    // 64 zero bytes serve every call expected to be refused. The one call expected to succeed uses
    // a buffer sized by the query.
    uint8_t buf[64] = {};
    const ImageSize roi{8, 8};
    auto f32 = [&](const float* s, int ss, float* d, int ds, ImageSize r, int type, int mask, int c, int border,
                   uint8_t* b) {
        return kbriHarrisCorner_32f_C1R(s, ss, d, ds, r, type, mask, c, 0.04f, 1.0f, border, 0.0f, b);
    };
    auto f8 = [&](const uint8_t* s, int ss, float* d, int ds, ImageSize r, int type, int mask, int c, int border,
                  uint8_t* b) {
        return kbriHarrisCorner_8u32f_C1R(s, ss, d, ds, r, type, mask, c, 0.04f, 1.0f, border, 0, b);
    };
    const int ss = src.stepInt(), ds = dst.stepInt();
    // Everything here is invalid, yet the null source is reported first. The next call shows that
    // a null work buffer is refused too.
    EXPECT_EQ(f32(nullptr, ss, dst.roi(), ds, ImageSize{0, 0}, 7, 44, 0, 0x101, buf), StatusNullPointer);
    EXPECT_EQ(f32(src.roi(), ss, dst.roi(), ds, roi, 2, 33, 3, 1, nullptr), StatusNullPointer);
    // A zero height is reported before the misaligned step and the bad filter, mask and border
    // tested next.
    EXPECT_EQ(f32(src.roi(), ss, dst.roi(), ds, ImageSize{8, 0}, 7, 44, 0, 0x101, buf), StatusBadSize);
    // For a float source, a step of 6 bytes is not a multiple of 4. The alignment check comes
    // before the filter-type check.
    EXPECT_EQ(f32(src.roi(), 6, dst.roi(), ds, roi, 7, 44, 0, 0x101, buf), StatusMisalignedStep);
    EXPECT_EQ(f32(src.roi(), ss, dst.roi(), 6, roi, 7, 44, 0, 0x101, buf), StatusMisalignedStep);
    // Filter type 7 is refused outright. The following calls show that a mask's validity depends
    // on the filter: 55 fails with types 8 and 5 but passes with 2.
    EXPECT_EQ(f32(src.roi(), ss, dst.roi(), ds, roi, 7, 44, 0, 0x101, buf), StatusBadFilterType);
    EXPECT_EQ(f32(src.roi(), ss, dst.roi(), ds, roi, 8, 55, 0, 0x101, buf), StatusBadMaskCode);
    EXPECT_EQ(f32(src.roi(), ss, dst.roi(), ds, roi, 5, 55, 0, 0x101, buf), StatusBadMaskCode);
    EXPECT_EQ(f32(src.roi(), ss, dst.roi(), ds, roi, 2, 44, 0, 0x101, buf), StatusBadMaskCode);
    EXPECT_EQ(f32(src.roi(), ss, dst.roi(), ds, roi, 2, 55, 0, 0x101, buf), StatusBadBorder);
    for (int word : {2, 4, 5, 0, 0x10, -15, 0xF2})
        EXPECT_EQ(f32(src.roi(), ss, dst.roi(), ds, roi, 2, 33, 0, word, buf), StatusBadBorder) << word;
    // A window of 0 or below is refused with BadSize before the step's sign is looked at, so a
    // negative step still reports BadSize here.
    EXPECT_EQ(f32(src.roi(), -ss, dst.roi(), ds, roi, 2, 33, 0, 1, buf), StatusBadSize);
    EXPECT_EQ(f32(src.roi(), ss, dst.roi(), ds, roi, 2, 33, -1, 1, buf), StatusBadSize);
    // With c valid, a negative source or destination step is refused.
    EXPECT_EQ(f32(src.roi(), -ss, dst.roi(), ds, roi, 2, 33, 3, 1, buf), StatusBadStep);
    EXPECT_EQ(f32(src.roi(), ss, dst.roi(), -ds, roi, 2, 33, 3, 1, buf), StatusBadStep);
    EXPECT_EQ(f32(dst.roi(), -ss, dst.roi(), ds, roi, 2, 33, 3, 1, buf), StatusBadStep);
    EXPECT_EQ(f32(dst.roi(), ss, dst.roi(), ds, roi, 2, 33, 3, 1, buf), StatusInPlaceNotSupported);
    // A source step of 0 is refused with the negative steps, in both forms.
    EXPECT_EQ(f32(src.roi(), 0, dst.roi(), ds, roi, 2, 33, 3, 1, buf), StatusBadStep);
    EXPECT_EQ(f8(src8.roi(), 0, dst.roi(), ds, roi, 8, 33, 3, 1, buf), StatusBadStep);

    // 8u: only the destination step must be a multiple of 4; the same
    // address for source and destination is refused (later blocks read
    // what earlier ones wrote).
    EXPECT_EQ(f8(src8.roi(), src8.stepInt(), dst.roi(), 6, roi, 7, 44, 0, 0x101, buf), StatusMisalignedStep);
    EXPECT_EQ(f8(src8.roi(), src8.stepInt(), dst.roi(), ds, roi, 7, 44, 0, 0x101, buf), StatusBadFilterType);
    EXPECT_EQ(f8(reinterpret_cast<uint8_t*>(dst.roi()), ds, dst.roi(), ds, roi, 2, 33, 3, 1, buf),
              StatusInPlaceNotSupported);
    int size = 0;
    ASSERT_EQ(kbriHarrisCornerGetBufferSize(roi, MaskCode3x3, 3, PixelType8u, 1, &size), StatusOk);
    // A work buffer larger than the reported size is accepted.
    std::vector<uint8_t> work(size_t(size) + 64);
    // The 8u source step is odd, which shows that only the destination step must be a multiple of
    // 4.
    EXPECT_EQ(src8.stepInt() % 2, 1);
    EXPECT_EQ(f8(src8.roi(), src8.stepInt(), dst.roi(), ds, roi, 2, 33, 3, 1, work.data()), StatusOk);
}

// The 8u border value is an 8-bit pixel value.
TEST(HarrisCorner, BorderValueOf8uSource) {
    Rng rng(3205);
    TestImage<uint8_t> src(20, 20, 1, 0);
    src.fillRandom(rng, 0, 255);
    // Value 255 at the top of the 8-bit range must be taken as pixel value 255 along the fixed
    // border, or the reference comparison fails near the edges.
    EXPECT_TRUE(check(src, Config{DerivativeFilterCentralDiff, MaskCode3x3, 3, BorderFixedValue, 0.04f, 1.0f},
                      uint8_t(255)));
}

// The block functions that the response runs over its cut: on a ROI the
// cut leaves whole (one block with the caller's word), the bordered block
// gives the exported response bit for bit, and the interior tile that of
// BorderReadAll; a failing stage's status comes back.
template <class S>
void checkBlocks(Rng& rng) {
    constexpr bool is8u = sizeof(S) == 1;
    const Config configs[] = {{DerivativeFilterSobel, MaskCode3x3, 3, BorderRepeatEdge, 0.04f, 1.0f},
                              {DerivativeFilterSobel, MaskCode5x5, 5, BorderReflect | BorderReadTop, 0.05f, 0.5f},
                              {DerivativeFilterScharr, MaskCode3x3, 2, BorderFixedValue | BorderReadLeft, 0.04f, 2.0f},
                              {DerivativeFilterCentralDiff, MaskCode3x3, 4, BorderReadAll, 0.06f, 1.0f}};
    for (const Config& g : configs) {
        // Sides up to m + o leave the ROI whole.
        const kbr::HarrisWindow hw = kbr::harrisWindow(g.mask, g.c);
        const int32_t side = int32_t(hw.m + hw.o);
        // One side at that limit and the other longer, in both orientations, so each axis is
        // tested at the bound.
        for (const ImageSize roi : {ImageSize{side, 19}, ImageSize{23, side}}) {
            const std::string what = describe(g, roi.width, roi.height, is8u);
            ASSERT_TRUE(kbr::harrisCut(roi, g.border, g.mask, g.c, is8u ? kbr::kHarrisTileBudget8u
                                                                         : kbr::kHarrisTileBudget32f)
                            .whole)
                << what;
            TestImage<S> src(roi.width, roi.height, 1, 6);
            if constexpr (is8u) src.fillRandom(rng, 0, 255);
            else src.fillRandom(rng, -100.0, 100.0);
            const S value = is8u ? S(rng.uniformInt(0, 255)) : S(rng.uniformReal(-100.0, 100.0));
            int size = 0;
            ASSERT_EQ(kbriHarrisCornerGetBufferSize(roi, g.mask, g.c, is8u ? PixelType8u : PixelType32f, 1, &size),
                      StatusOk);
            WorkBuffer buf(size, 0);
            TestImage<float> exported(roi.width, roi.height), block(roi.width, roi.height);
            // Two passes per ROI. With the caller's word, the bordered block must match the
            // exported call. With BorderReadAll, the interior tile must match the exported
            // BorderReadAll result.
            for (const int word : {g.border, int(BorderReadAll)}) {
                // The exported call and the block call share one buffer, so the block functions
                // run on memory the exported call has already written.
                ASSERT_EQ(call(src, exported, Config{g.filter, g.mask, g.c, word, g.k, g.scale}, value, buf.data()),
                          StatusOk)
                    << what;
                StatusCode st;
                if constexpr (is8u) {
                    st = word == BorderReadAll
                             ? kbr::harrisCornerTile_8u32f_C1R(src.roi(), src.stepInt(), block.roi(), block.stepInt(),
                                                               roi, g.filter, g.mask, g.c, g.k, g.scale, buf.data())
                             : kbr::harrisCornerBorderBlock_8u32f_C1R(src.roi(), src.stepInt(), block.roi(),
                                                                      block.stepInt(), roi, g.filter, g.mask, g.c,
                                                                      g.k, g.scale, word, value, buf.data());
                } else {
                    st = word == BorderReadAll
                             ? kbr::harrisCornerTile_32f_C1R(src.roi(), src.stepInt(), block.roi(), block.stepInt(),
                                                             roi, g.filter, g.mask, g.c, g.k, g.scale, buf.data())
                             : kbr::harrisCornerBorderBlock_32f_C1R(src.roi(), src.stepInt(), block.roi(),
                                                                    block.stepInt(), roi, g.filter, g.mask, g.c, g.k,
                                                                    g.scale, word, value, buf.data());
                }
                ASSERT_EQ(st, StatusOk) << what;
                ASSERT_TRUE(block.guardsIntact() && buf.guardsIntact()) << what;
                // sameRoi demands equal bits, not closeness. The whole-ROI block must take the
                // same arithmetic path as the exported entry.
                ASSERT_TRUE(block.sameRoi(exported)) << what << (word == BorderReadAll ? " (tile)" : " (block)");
            }
        }
    }
    // A stage that fails: the derivative filter refuses the mask.
    TestImage<S> src(5, 5, 1, 2);
    TestImage<float> dst(5, 5);
    // Since the call is expected to fail, the buffer is a fixed 65536 bytes, not a queried size.
    std::vector<uint8_t> buf(1 << 16);
    if constexpr (is8u) {
        // The 8u pass tests the tile function and the 32f pass tests the bordered block. Each must
        // return the derivative stage's BadMaskCode unchanged.
        EXPECT_EQ(kbr::harrisCornerTile_8u32f_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {5, 5},
                                                  DerivativeFilterSobel, 77, 3, 0.04f, 1.0f, buf.data()),
                  StatusBadMaskCode);
    } else {
        EXPECT_EQ(kbr::harrisCornerBorderBlock_32f_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {5, 5},
                                                       DerivativeFilterSobel, 77, 3, 0.04f, 1.0f, BorderRepeatEdge,
                                                       0.0f, buf.data()),
                  StatusBadMaskCode);
    }
}

// Both source types draw from one random stream, so the 32f values depend on how much the 8u pass
// consumed.
TEST(HarrisCorner, BlockAndTileFunctions) {
    Rng rng(3206);
    checkBlocks<uint8_t>(rng);
    checkBlocks<float>(rng);
}

}  // namespace
