// FAST corners on both instruction tiers: the AVX2 twins of the segment
// test, the score and the suppression give the SSE3 tier's bytes, byte for
// byte, on every radius, N and flag set, widths 1 to 80 and 1920, every
// source and destination alignment, whole and clipped regions. Guard bytes
// around the destinations must survive on both tiers.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kbrcv.h"
#include "support/image.h"
#include "support/random.h"
#include "support/simd_tier.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;

// Radii and circle lengths are paired by index: every test takes kRadii[k] with kLens[k], so
// radius 3 always runs with a 16-pixel circle and radius 9 with a 52-pixel one.
constexpr int kRadii[] = {1, 2, 3, 5, 7, 9};
constexpr int kLens[] = {8, 12, 16, 28, 40, 52};
// Every set includes FastNCornerMap; the others add score, suppression and orientation in growing
// combinations, plus orientation without the score.
constexpr int kFlagSets[] = {
    FastNCornerMap,
    FastNCornerMap | FastNScore,
    FastNCornerMap | FastNScore | FastNSuppression,
    FastNCornerMap | FastNScore | FastNSuppression | FastNOrientation,
    FastNCornerMap | FastNOrientation,
};

// One comparison: detector settings, region size, alignments and picture; compareTiers derives the
// image size from these.
struct Case {
    int radius, n, flags;
    float threshold;
    int width, height;          // of the region; the image is 2 * radius larger (less when clipped)
    int srcAlign, dstAlign;     // bytes off a 64-byte boundary
    int kind;                   // the picture: 0 uniform noise, 1 spots, 2 blocks
    bool clipped;               // the region reaches past the image's right and bottom edges
};

// Pictures that have many corners of both kinds and every arc length.
void paint(TestImage<uint8_t>& img, Rng& rng, int kind) {
    const int64_t base = rng.uniformInt(30, 220);
    // An 8 by 8 table of random levels for the block picture, drawn before fill so every pixel of
    // kind 2 reads the same table.
    std::vector<int> tile(64);
    for (int& v : tile) v = int(rng.uniformInt(0, 255));
    img.fill([&](int x, int y, int) {
        if (kind == 0) return int(rng.uniformInt(0, 255));
        if (kind == 1) {
            const int64_t r = rng.uniformInt(0, 19);
            // r runs over 0 to 19, so about one pixel in twenty is a white spot, one in twenty a
            // black spot, and the rest sit within 3 of the common base level.
            return r == 0 ? 255 : r == 1 ? 0 : int(base + rng.uniformInt(-3, 3));
        }
        // Each table cell covers 3 columns by 2 rows, so the pattern repeats every 24 by 16
        // pixels; the XOR with 0 to 3 jitters only the two low bits.
        return tile[size_t(((x / 3) & 7) + 8 * ((y / 2) & 7))] ^ int(rng.uniformInt(0, 3));
    });
}

struct Outputs {
    TestImage<uint8_t> corner, score;
    // -1 shows whether the call wrote the count at all; both tiers must agree on it.
    int count = -1;
    StatusCode status = StatusOk;
};

Outputs runOnce(const Case& c, const TestImage<uint8_t>& img, int W, int H) {
    int size = 0;
    // The spec is sized and built for the whole W by H image, while the work buffer is sized for
    // the region only.
    EXPECT_EQ(kbriFastNGetSize(ImageSize{W, H}, c.radius, c.n, 8, c.flags, PixelType8u, 1, &size), StatusOk);
    std::vector<uint8_t> spec(size_t(size) + 8);
    EXPECT_EQ(kbriFastNInit(ImageSize{W, H}, c.radius, c.n, 8, c.flags, c.threshold, PixelType8u, 1, spec.data()),
              StatusOk);
    const ImageSize roi{c.width, c.height};
    int bufSize = 0;
    EXPECT_EQ(kbriFastNGetBufferSize(spec.data(), roi, &bufSize), StatusOk);
    std::vector<uint8_t> buffer(static_cast<size_t>(bufSize));
    // The score image gets its own alignment, (dstAlign * 7 + 3) % 32; e.g. dstAlign 5 gives 38 %
    // 32 = 6, so the two destinations usually sit at different offsets.
    Outputs o{TestImage<uint8_t>(kbrtest::Layout{c.width, c.height, 1, 0, 5, c.dstAlign}),
              TestImage<uint8_t>(kbrtest::Layout{c.width, c.height, 1, 0, 9, (c.dstAlign * 7 + 3) % 32})};
    // (x * 5 + y * 3) | 1 is always odd, so any byte a tier leaves unwritten keeps a known value
    // and shows up if the other tier writes it.
    o.corner.fill([](int x, int y, int) { return (x * 5 + y * 3) | 1; });
    o.score.fill([](int x, int y, int) { return (x * 3 + y * 7) | 1; });
    // A whole region starts radius pixels in, so the circle stays inside the image; a clipped
    // region starts at the origin and runs past the right and bottom edges.
    const Point offset = c.clipped ? Point{0, 0} : Point{c.radius, c.radius};
    o.status = kbriFastN_8u_C1R(img.roi(), img.stepInt(), o.corner.roi(), o.corner.stepInt(), o.score.roi(),
                                o.score.stepInt(), &o.count, offset, roi, spec.data(), buffer.data());
    EXPECT_TRUE(o.corner.guardsIntact());
    EXPECT_TRUE(o.score.guardsIntact());
    return o;
}

// Runs the case on both tiers and compares status, count and every byte.
void compareTiers(const Case& c, Rng& rng) {
    // Whole: the image adds a radius-wide border, e.g. width 10 and radius 3 give W = 16. Clipped:
    // the image is smaller than the region, e.g. width 10 gives W = 7, and height 1 gives H = 0,
    // which skips the case.
    const int W = c.clipped ? c.width - c.width / 3 : c.width + 2 * c.radius;
    const int H = c.clipped ? c.height - 1 : c.height + 2 * c.radius;
    if (W <= 0 || H <= 0) return;
    TestImage<uint8_t> img(kbrtest::Layout{W, H, 1, 0, 11, c.srcAlign});
    paint(img, rng, c.kind);
    std::vector<Outputs> out;
    // The lambda runs once per tier on the same painted image, so any difference comes from the
    // tier alone.
    kbrtest::forEachSimdTier([&](kbr::SimdTier) { out.push_back(runOnce(c, img, W, H)); });
    ASSERT_EQ(out.size(), 2u);
    // Labels the comparisons that follow with every setting, so a failure names its case.
    SCOPED_TRACE(testing::Message() << "radius " << c.radius << " n " << c.n << " flags " << c.flags << " t "
                                    << c.threshold << " " << c.width << "x" << c.height << " align " << c.srcAlign
                                    << "/" << c.dstAlign << " kind " << c.kind << (c.clipped ? " clipped" : ""));
    EXPECT_EQ(out[0].status, out[1].status);
    EXPECT_EQ(out[0].count, out[1].count);
    EXPECT_TRUE(out[0].corner.sameRoi(out[1].corner));
    EXPECT_TRUE(out[0].score.sameRoi(out[1].score));
}

Case randomCase(Rng& rng, int width, int height) {
    const int k = int(rng.uniformInt(0, 5));
    const int len = kLens[k];
    const float thresholds[] = {0.0f, 3.0f, 10.5f, 25.0f, 80.0f, 254.0f};
    Case c{};
    c.radius = kRadii[k];
    // n is drawn from just over half the circle to all of it, e.g. len 16 gives 9 to 16.
    c.n = int(rng.uniformInt(len / 2 + 1, len));
    c.flags = kFlagSets[rng.uniformInt(0, 4)];
    c.threshold = thresholds[rng.uniformInt(0, 5)];
    c.width = width;
    c.height = height;
    c.srcAlign = int(rng.uniformInt(0, 31));
    c.dstAlign = int(rng.uniformInt(0, 31));
    c.kind = int(rng.uniformInt(0, 2));
    // About one case in six is clipped.
    c.clipped = rng.uniformInt(0, 5) == 0;
    return c;
}

class FastTiers : public testing::Test {
protected:
    void SetUp() override {
        // Without AVX2 only one tier would run and compareTiers' check for two results would fail,
        // so the tests skip.
        if (!kbrtest::avx2Available()) GTEST_SKIP() << "the processor lacks AVX2: only the SSE3 tier runs";
    }
};

TEST_F(FastTiers, EveryWidthRadiusAndFlagSet) {
    Rng rng(0x46415354);
    for (int width = 1; width <= 80; ++width)
        for (int radius = 0; radius < 6; ++radius)
            for (const int flags : kFlagSets) {
                // The height, 1 to 6, is drawn first; the radius, n and flags from the loops then
                // replace the random ones.
                Case c = randomCase(rng, width, int(rng.uniformInt(1, 6)));
                c.radius = kRadii[radius];
                c.n = int(rng.uniformInt(kLens[radius] / 2 + 1, kLens[radius]));
                c.flags = flags;
                compareTiers(c, rng);
            }
}

TEST_F(FastTiers, EveryAlignment) {
    Rng rng(0x616C6967);
    for (int srcAlign = 0; srcAlign < 32; ++srcAlign)
        for (int dstAlign = 0; dstAlign < 32; ++dstAlign) {
            // Widths 33 to 80 at height 3 cover each pair of source and destination offsets from 0
            // to 31.
            Case c = randomCase(rng, int(rng.uniformInt(33, 80)), 3);
            c.srcAlign = srcAlign;
            c.dstAlign = dstAlign;
            compareTiers(c, rng);
        }
}

TEST_F(FastTiers, FullHdRows) {
    Rng rng(0x31393230);
    for (int radius = 0; radius < 6; ++radius)
        for (const int flags : kFlagSets)
            for (int kind = 0; kind < 3; ++kind) {
                Case c = randomCase(rng, 1920, 3);
                c.radius = kRadii[radius];
                // n sits just above half the circle, e.g. radius 3 (len 16) gives 9, 10 and 11 for
                // kinds 0, 1 and 2.
                c.n = kLens[radius] / 2 + 1 + kind;
                c.flags = flags;
                c.kind = kind;
                // The noise picture uses threshold 3; spots and blocks use 20.
                c.threshold = kind == 0 ? 3.0f : 20.0f;
                compareTiers(c, rng);
            }
}

}  // namespace
