// Hough line transforms: the standard and region transforms against the
// full-accumulator reference (random sparse images, several steps, every
// rounding mode), known lines, ties, list limits, the region bounds; the
// probabilistic transform against its reference, segment for segment; the
// sizes and the step checks of all six functions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "hough_reference.h"
#include "kbrcv.h"
#include "support/random.h"
#include "support/rounding.h"

namespace {

using houghref::Image;
using kbrtest::Rng;

// One degree in float.
constexpr float kPi180 = 3.14159265f / 180.0f;

// The image in a buffer with a row step, and the call.
struct Src {
    // The image, row by row, at step w + pad. The padding bytes are 0xFF, which is nonzero, so any
    // pad byte taken as image data would change the result.
    std::vector<uint8_t> bytes;
    int step;
    Src(const Image& img, int pad) : bytes(size_t((img.w + pad) * img.h), 0xFF), step(img.w + pad) {
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x) bytes[size_t(y * step + x)] = img.at(x, y);
    }
};

// The work buffer has exactly the reported size but starts one byte into its vector, so it is
// misaligned by one. The line list has one extra sentinel slot.
houghref::Result runStandard(const Image& img, PolarLine d, int threshold, int maxLines, int pad = 3) {
    int size = 0;
    EXPECT_EQ(kbriHoughLineGetSize_8u_C1R(ImageSize{img.w, img.h}, d, maxLines, &size), StatusOk);
    std::vector<uint8_t> buffer(size_t(size) + 1);
    Src src(img, pad);
    houghref::Result r;
    r.lines.assign(size_t(maxLines) + 1, PolarLine{-99.0f, -99.0f});
    int count = -1;
    r.status = kbriHoughLine_8u32f_C1R(src.bytes.data(), src.step, ImageSize{img.w, img.h}, d, threshold,
                                       r.lines.data(), maxLines, &count, buffer.data() + 1);
    EXPECT_EQ(r.lines[size_t(maxLines)].rho, -99.0f);  // nothing beyond the list
    // A count left negative is treated as no lines.
    r.lines.resize(size_t(count < 0 ? 0 : count));
    return r;
}

// Lines must match bit for bit, in order. A status or length mismatch stops the comparison.
void expectSame(const houghref::Result& got, const houghref::Result& expect, const std::string& what) {
    ASSERT_EQ(got.status, expect.status) << what;
    ASSERT_EQ(got.lines.size(), expect.lines.size()) << what;
    for (size_t j = 0; j < got.lines.size(); ++j) {
        EXPECT_EQ(got.lines[j].rho, expect.lines[j].rho) << what << " line " << j;
        EXPECT_EQ(got.lines[j].theta, expect.lines[j].theta) << what << " line " << j;
    }
}

// Line pixels are 255. Noise takes random values 1..255. The distance may be negative or large, so
// some lines miss the image entirely.
Image sparseImage(Rng& rng, int w, int h, int lines, int noise) {
    Image img{w, h, std::vector<uint8_t>(size_t(w * h), 0)};
    for (int k = 0; k < lines; ++k) {
        const double t = rng.uniformReal(0, 3.14159), c = std::cos(t), s = std::sin(t);
        const double rho = rng.uniformReal(-w / 2.0, double(w + h) / 1.5);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (std::fabs(x * c + y * s - rho) < 0.5) img.px[size_t(y * w + x)] = 255;
    }
    for (int k = 0; k < noise; ++k) img.px[size_t(rng.uniformInt(0, w * h - 1))] = uint8_t(rng.uniformInt(1, 255));
    return img;
}

// Declared here because the rounding-mode test below calls these before they are defined.
houghref::Result runRegion(const Image& img, PolarLine d, int threshold, int maxLines, PolarLine roi[2]);
houghref::ProbResult runProb(const Image& img, PolarLine d, int threshold, int lineLength, int lineGap, int maxLines,
                             int offset = 1);
void expectSame(const houghref::ProbResult& got, const houghref::ProbResult& expect, const std::string& what);

// ---------------------------------------------------------------------------
// Standard transform
// ---------------------------------------------------------------------------

TEST(HoughStandard, AgainstReference) {
    Rng rng(81);
    // Includes fractional distance steps and a coarse 1.5 rad angle step, for which nTheta = 2 and
    // there are three rows.
    const PolarLine steps[] = {{1.0f, kPi180}, {2.0f, 2 * kPi180}, {0.7f, 0.05f}, {3.5f, 0.3f}, {1.0f, 1.5f}};
    for (const PolarLine& d : steps)
        for (int trial = 0; trial < 6; ++trial) {
            const int w = int(rng.uniformInt(3, 60)), h = int(rng.uniformInt(3, 50));
            const Image img = sparseImage(rng, w, h, int(rng.uniformInt(0, 4)), int(rng.uniformInt(0, 40)));
            const int threshold = int(rng.uniformInt(1, 8)), maxLines = int(rng.uniformInt(1, 30));
            const std::string what = "w " + std::to_string(w) + " h " + std::to_string(h) + " rho " +
                                     std::to_string(d.rho) + " theta " + std::to_string(d.theta);
            // The padding varies with the trial, from 0 to 5 bytes.
            expectSame(runStandard(img, d, threshold, maxLines, trial), houghref::standard(img, d, threshold, maxLines),
                       what);
        }
}

TEST(HoughStandard, EveryRoundingModeGivesTheSameLines) {
    // Columns up to 6000 with a quarter-pixel distance step: the products
    // x * cosQ pass 2^24 and round, in whatever mode the caller has set
    // unless the transform sets its own.
    Rng rng(82);
    // With rho 0.25, the Q10 scale is 4096. x up to 6000 makes products near 2.5e7, above 2^24
    // (about 1.68e7).
    Image img{6000, 3, std::vector<uint8_t>(6000 * 3, 0)};
    for (int k = 0; k < 300; ++k) img.px[size_t(rng.uniformInt(0, 6000 * 3 - 1))] = 1;
    // A 100-pixel run in row 1, at x 4000..4099, gives a strong peak where the products are large.
    for (int x = 4000; x < 4100; ++x) img.px[size_t(6000 + x)] = 1;
    const PolarLine d{0.25f, 0.1f};
    // The references are computed once, before forEachRoundingMode sets any mode. Every mode's
    // result must equal them.
    const houghref::Result expect = houghref::standard(img, d, 2, 40);
    ASSERT_FALSE(expect.lines.empty());
    // The region and probabilistic transforms (and the latter's Init) do
    // not follow the caller's mode either.
    const PolarLine regionD{0.25f, 0.05f};
    const houghref::Grid g = houghref::grid(6000, 3, regionD);
    // The distance bounds are cells off - 2000 through off + 20000, with angles from 0.2 to 2.5.
    const houghref::Region region{true, 0.2f, 2.5f, g.off - 2000, g.off + 20000};
    const houghref::Result expectRegion = houghref::standard(img, regionD, 2, 40, region);
    // Probabilistic reference: threshold 2, lineLength 3, lineGap 1, room for 50 segments.
    const houghref::ProbResult expectProb = houghref::probabilistic(img, PolarLine{0.7f, 0.013f}, 2, 3, 1, 50);
    kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode& m) {
        // _mm_getcsr reads the SSE control and status word, which holds the rounding mode and the
        // exception flags.
        const uint32_t before = _mm_getcsr();
        expectSame(runStandard(img, d, 2, 40), expect, m.name);
        EXPECT_EQ(_mm_getcsr(), before) << m.name;  // the caller's word, flags included
        // The bounds in distance units: -2000 and 20000 cells times the 0.25 step, matching the
        // reference region above.
        PolarLine roi[2] = {{-2000 * 0.25f, 0.2f}, {20000 * 0.25f, 2.5f}};
        expectSame(runRegion(img, regionD, 2, 40, roi), expectRegion, std::string("region ") + m.name);
        expectSame(runProb(img, PolarLine{0.7f, 0.013f}, 2, 3, 1, 50), expectProb, std::string("prob ") + m.name);
        // Checked again after the region and probabilistic calls.
        EXPECT_EQ(_mm_getcsr(), before) << m.name;
    });
}

TEST(HoughStandard, KnownLinesStrongestFirst) {
    // A horizontal line y = 10 of 40 pixels and a vertical line x = 7 of 25.
    Image img{50, 30, std::vector<uint8_t>(50 * 30, 0)};
    for (int x = 5; x < 45; ++x) img.px[size_t(10 * 50 + x)] = 1;
    for (int y = 2; y < 27; ++y) img.px[size_t(y * 50 + 7)] = 1;
    const PolarLine d{1.0f, kPi180};
    // Threshold 20, room for 10 lines.
    const houghref::Result r = runStandard(img, d, 20, 10);
    ASSERT_GE(r.lines.size(), 2u);
    // The 40-point line first; the 25-point line among the rest (nearby
    // angles of the long line also gather more than 20 votes).
    // A line is (rho cell - offset) x rho step and angle index x theta step.
    EXPECT_EQ(r.lines[0].rho, 10.0f);
    // The horizontal line's normal points along y, at angle index 90.
    EXPECT_EQ(r.lines[0].theta, 90.0f * d.theta);
    bool vertical = false;
    // The vertical line at x = 7 has its normal along x: angle 0, rho 7.
    for (const PolarLine& l : r.lines) vertical = vertical || (l.rho == 7.0f && l.theta == 0.0f);
    EXPECT_TRUE(vertical);
    expectSame(r, houghref::standard(img, d, 20, 10), "known lines");
}

TEST(HoughStandard, ListLimitsTiesAndThreshold) {
    // Three vertical lines of 12, 12 and 9 points: peaks at angle 0.
    Image img{30, 12, std::vector<uint8_t>(30 * 12, 0)};
    // Columns 3 and 20 have 12 points each, and column 11 has 9.
    for (int y = 0; y < 12; ++y) img.px[size_t(y * 30 + 3)] = img.px[size_t(y * 30 + 20)] = 1;
    for (int y = 0; y < 9; ++y) img.px[size_t(y * 30 + 11)] = 1;
    // A 0.5 rad angle step gives nTheta = 6.
    const PolarLine d{1.0f, 0.5f};
    // Room for 50 is enough to collect every peak.
    const houghref::Result all = houghref::standard(img, d, 5, 50);
    const int peaks = int(all.lines.size());
    ASSERT_GE(peaks, 3);
    // Exactly maxLineCount peaks: StatusOk; one fewer room: the warning
    // with the strongest.
    houghref::Result r = runStandard(img, d, 5, peaks);
    EXPECT_EQ(r.status, StatusOk);
    expectSame(r, all, "exact");
    r = runStandard(img, d, 5, peaks - 1);
    EXPECT_EQ(r.status, StatusOutputFullWarning);
    expectSame(r, houghref::standard(img, d, 5, peaks - 1), "one short");
    // Equal votes in the order found: x = 3 before x = 20.
    EXPECT_EQ(all.lines[0].rho, 3.0f);
    EXPECT_EQ(all.lines[1].rho, 20.0f);
    // A count equal to the threshold is no peak: 12 votes, threshold 12.
    r = runStandard(img, d, 12, 10);
    for (const PolarLine& l : r.lines) EXPECT_NE(l.rho, 3.0f);
    expectSame(r, houghref::standard(img, d, 12, 10), "threshold");
    // With threshold 11, 12 votes clear it. Column 3 comes first among the equal 12s because it is
    // found first.
    r = runStandard(img, d, 11, 10);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines[0].rho, 3.0f);
}

TEST(HoughStandard, PlateauTies) {
    // Two points vote for the same cells at angle 0 when adjacent in y; a
    // 2-pixel-wide line makes adjacent rho cells equal: only the lower one
    // can be reported.
    Image img{20, 10, std::vector<uint8_t>(20 * 10, 0)};
    // Columns 6 and 7, ten rows each. At angle 0, cells 6 and 7 both hold 10, and only the lower
    // one meets the strict lower-neighbour test.
    for (int y = 0; y < 10; ++y) img.px[size_t(y * 20 + 6)] = img.px[size_t(y * 20 + 7)] = 1;
    const PolarLine d{1.0f, 0.3f};
    // Threshold 3, room for 10.
    const houghref::Result r = runStandard(img, d, 3, 10);
    expectSame(r, houghref::standard(img, d, 3, 10), "plateau");
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines[0].rho, 6.0f);
    for (const PolarLine& l : r.lines) EXPECT_FALSE(l.rho == 7.0f && l.theta == 0.0f);
}

TEST(HoughStandard, EmptyImage) {
    // With no nonzero pixel nothing votes, so no peaks and Ok.
    const Image img{9, 9, std::vector<uint8_t>(81, 0)};
    const houghref::Result r = runStandard(img, PolarLine{1, 0.1f}, 1, 4);
    EXPECT_EQ(r.status, StatusOk);
    EXPECT_TRUE(r.lines.empty());
}

// ---------------------------------------------------------------------------
// Region
// ---------------------------------------------------------------------------

houghref::Result runRegion(const Image& img, PolarLine d, int threshold, int maxLines, PolarLine roi[2]) {
    int size = 0;
    EXPECT_EQ(kbriHoughLineGetSize_8u_C1R(ImageSize{img.w, img.h}, d, maxLines, &size), StatusOk);
    // The buffer has exactly the reported size, with no slack and no offset.
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    Src src(img, 5);
    houghref::Result r;
    // No sentinel slot here.
    r.lines.assign(size_t(maxLines), PolarLine{-99.0f, -99.0f});
    int count = -1;
    r.status = kbriHoughLine_Region_8u32f_C1R(src.bytes.data(), src.step, ImageSize{img.w, img.h}, r.lines.data(), roi,
                                              maxLines, &count, d, threshold, buffer.data());
    r.lines.resize(size_t(count < 0 ? 0 : count));
    return r;
}

TEST(HoughRegion, AgainstReference) {
    Rng rng(83);
    for (int trial = 0; trial < 30; ++trial) {
        const int w = int(rng.uniformInt(3, 50)), h = int(rng.uniformInt(3, 40));
        const Image img = sparseImage(rng, w, h, int(rng.uniformInt(1, 4)), int(rng.uniformInt(0, 30)));
        // Integer distance steps 1..3 and angle steps 0.01..0.4.
        const PolarLine d{float(rng.uniformInt(1, 3)), float(rng.uniformReal(0.01, 0.4))};
        // Angle bounds can fall below 0 or above 3.14159. The lower bound can even exceed the
        // upper.
        PolarLine roi[2] = {{float(rng.uniformReal(-30, 20)), float(rng.uniformReal(-0.5, 2))},
                            {float(rng.uniformReal(20, 60)), float(rng.uniformReal(1.5, 4))}};
        // The expected clamp: min against 3.14159 in double, convert to float, then max with 0.
        const float t1 = std::max(0.0f, float(std::min(double(roi[1].theta), 3.14159)));
        const float t0 = std::max(0.0f, float(std::min(double(roi[0].theta), 3.14159)));
        const houghref::Grid g = houghref::grid(w, h, d);
        // The expected distance cell: rho / step + off, clamped to [-1, nRho] and truncated toward
        // zero. For 10 x 10 with step 1 (nRho 41, off 20), -30 maps to -10 and 25 maps to 45,
        // which clamps to 41.
        auto cell = [&](float rho) {
            float c = rho / d.rho + float(g.off);
            c = c < -1.0f ? -1.0f : c > float(g.nRho) ? float(g.nRho) : c;
            return int(c);
        };
        houghref::Region region{true, t0, t1, cell(roi[0].rho), cell(roi[1].rho)};
        const int threshold = int(rng.uniformInt(1, 6)), maxLines = int(rng.uniformInt(1, 20));
        const houghref::Result expect = houghref::standard(img, d, threshold, maxLines, region);
        expectSame(runRegion(img, d, threshold, maxLines, roi), expect, "region trial " + std::to_string(trial));
        // The call writes the clamped angles back into roi.
        EXPECT_EQ(roi[0].theta, t0);
        EXPECT_EQ(roi[1].theta, t1);
    }
}

TEST(HoughRegion, BoundsWrittenBackAndBadRange) {
    const Image img{10, 10, std::vector<uint8_t>(100, 1)};
    // The angles -1 and 4 are out of range on both sides.
    PolarLine roi[2] = {{-5.0f, -1.0f}, {5.0f, 4.0f}};
    houghref::Result r = runRegion(img, PolarLine{1, 0.5f}, 3, 5, roi);
    // Ok or the warning.
    EXPECT_GE(r.status, 0);
    EXPECT_EQ(roi[0].theta, 0.0f);
    EXPECT_EQ(roi[1].theta, 3.14159f);
    // A lower distance bound above the upper one is refused and count becomes 0.
    PolarLine bad[2] = {{6.0f, 0.0f}, {5.0f, 1.0f}};
    std::vector<uint8_t> buffer(1 << 16);
    PolarLine lines[5];
    int count = -1;
    EXPECT_EQ(kbriHoughLine_Region_8u32f_C1R(img.px.data(), 10, ImageSize{10, 10}, lines, bad, 5, &count,
                                             PolarLine{1, 0.5f}, 3, buffer.data()),
              StatusBadRange);
    EXPECT_EQ(count, 0);
    // A NaN angle bound is refused the same way.
    PolarLine nan[2] = {{0.0f, std::nanf("")}, {5.0f, 1.0f}};
    count = -1;
    EXPECT_EQ(kbriHoughLine_Region_8u32f_C1R(img.px.data(), 10, ImageSize{10, 10}, lines, nan, 5, &count,
                                             PolarLine{1, 0.5f}, 3, buffer.data()),
              StatusBadRange);
    EXPECT_EQ(count, 0);
    // A null bounds pointer gives the null-pointer status.
    EXPECT_EQ(kbriHoughLine_Region_8u32f_C1R(img.px.data(), 10, ImageSize{10, 10}, lines, nullptr, 5, &count,
                                             PolarLine{1, 0.5f}, 3, buffer.data()),
              StatusNullPointer);
}

// ---------------------------------------------------------------------------
// Sizes and step checks
// ---------------------------------------------------------------------------

TEST(HoughSizes, FormulasOverflowAndSteps) {
    int size = 0, spec = 0;
    const ImageSize roi{100, 50};
    const PolarLine d{1.0f, kPi180};
    ASSERT_EQ(kbriHoughLineGetSize_8u_C1R(roi, d, 10, &size), StatusOk);
    const houghref::Grid g = houghref::grid(100, 50, d);
    EXPECT_EQ(g.nTheta, 179);  // 3.14159, not pi: 180 angle rows
    EXPECT_EQ(g.nRho, 301);
    // 4816 + 1432 + 23200 + 160 + 296 = 29904 bytes for 100 x 50 with 10 lines.
    EXPECT_EQ(size, 16 * g.nRho + 8 * g.nTheta + 50 * (4 * 100 + 64) + 16 * 10 + 296);
    ASSERT_EQ(kbriHoughProbLineGetSize_8u_C1R(roi, d, &spec, &size), StatusOk);
    // 45000 + 4 * 301 * 180 = 261720 bytes.
    EXPECT_EQ(size, 9 * 100 * 50 + 4 * g.nRho * (g.nTheta + 1));
    // 8 * 179 + 24 = 1456 bytes.
    EXPECT_EQ(spec, 8 * g.nTheta + 24);
    // Sizes beyond int32: refused with nothing written.
    size = -5;
    // Here 20000 * (4 * 30000 + 64) alone is about 2.4e9, past 2^31.
    EXPECT_EQ(kbriHoughLineGetSize_8u_C1R(ImageSize{30000, 20000}, d, 10, &size), StatusSizeTooLarge);
    // 16 * (INT32_MAX / 8) is about 2^32.
    EXPECT_EQ(kbriHoughLineGetSize_8u_C1R(roi, d, INT32_MAX / 8, &size), StatusSizeTooLarge);
    // 9 * 16000 * 16000 is about 2.3e9.
    EXPECT_EQ(kbriHoughProbLineGetSize_8u_C1R(ImageSize{16000, 16000}, d, &spec, &size), StatusSizeTooLarge);
    // Even where the products pass 2^63.
    const ImageSize huge{INT32_MAX, INT32_MAX};
    EXPECT_EQ(kbriHoughLineGetSize_8u_C1R(huge, PolarLine{8192.0f, 0.1f}, 10, &size), StatusSizeTooLarge);
    EXPECT_EQ(kbriHoughProbLineGetSize_8u_C1R(huge, PolarLine{8192.0f, 0.1f}, &spec, &size), StatusSizeTooLarge);
    // None of the refusals above touched size, which still holds -5.
    EXPECT_EQ(size, -5);
    // The list size enters as given, but never into a negative total.
    const int rest = 16 * g.nRho + 8 * g.nTheta + 50 * (4 * 100 + 64) + 296;
    EXPECT_EQ(kbriHoughLineGetSize_8u_C1R(roi, d, -rest / 16 - 1, &size), StatusBadSize);
    // INT32_MIN is refused as well, though 16 * INT32_MIN does not fit in 32 bits.
    EXPECT_EQ(kbriHoughLineGetSize_8u_C1R(roi, d, INT32_MIN, &size), StatusBadSize);
    EXPECT_EQ(size, -5);
    ASSERT_EQ(kbriHoughLineGetSize_8u_C1R(roi, d, -rest / 16, &size), StatusOk);
    EXPECT_EQ(size, rest % 16);
    // Steps: not positive, NaN, tiny rho, tiny theta.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const PolarLine bad[] = {{0.0f, 0.1f}, {1.0f, 0.0f}, {-1.0f, 0.1f}, {nan, 0.1f},      {1.0f, nan},
                             {1e-5f, 0.1f}, {1.0f, 1e-12f}, {150.0f * 0x1p-21f, 0.1f}};
    for (const PolarLine& b : bad) {
        EXPECT_EQ(kbriHoughLineGetSize_8u_C1R(roi, b, 10, &size), StatusBadArgument) << b.rho << " " << b.theta;
        EXPECT_EQ(kbriHoughProbLineGetSize_8u_C1R(roi, b, &spec, &size), StatusBadArgument);
        // Init applies the same step checks.
        std::vector<uint8_t> s(64);
        EXPECT_EQ(kbriHoughProbLineInit_8u32f_C1R(roi, b, 5, reinterpret_cast<HoughProbLineSpec*>(s.data())),
                  StatusBadArgument);
    }
    EXPECT_EQ(kbriHoughLineGetSize_8u_C1R(roi, PolarLine{150.0f * 0x1p-20f, 0.1f}, 10, &size), StatusOk);
    // The standard size does not bound rho; the probabilistic ones do.
    EXPECT_EQ(kbriHoughLineGetSize_8u_C1R(roi, PolarLine{400.0f, 0.1f}, 10, &size), StatusOk);
    // 150 is w + h for this ROI.
    EXPECT_EQ(kbriHoughProbLineGetSize_8u_C1R(roi, PolarLine{151.0f, 0.1f}, &spec, &size), StatusBadArgument);
    EXPECT_EQ(kbriHoughProbLineGetSize_8u_C1R(roi, PolarLine{150.0f, 0.1f}, &spec, &size), StatusOk);
    // Order.
    EXPECT_EQ(kbriHoughLineGetSize_8u_C1R(ImageSize{0, 0}, PolarLine{0, 0}, 1, nullptr), StatusNullPointer);
    // A zero width is reported before the zero steps.
    EXPECT_EQ(kbriHoughLineGetSize_8u_C1R(ImageSize{0, 5}, PolarLine{0, 0}, 1, &size), StatusBadSize);
    EXPECT_EQ(kbriHoughProbLineGetSize_8u_C1R(roi, d, nullptr, &size), StatusNullPointer);
    EXPECT_EQ(kbriHoughProbLineGetSize_8u_C1R(roi, d, &spec, nullptr), StatusNullPointer);
    EXPECT_EQ(kbriHoughProbLineGetSize_8u_C1R(ImageSize{5, 0}, PolarLine{0, 0}, &spec, &size), StatusBadSize);
    // Init checks size, then steps, then the spec pointer. This is the reverse of the size
    // functions, which check the pointer first.
    EXPECT_EQ(kbriHoughProbLineInit_8u32f_C1R(ImageSize{0, 5}, d, 1, nullptr), StatusBadSize);
    EXPECT_EQ(kbriHoughProbLineInit_8u32f_C1R(roi, PolarLine{0, 1}, 1, nullptr), StatusBadArgument);
    EXPECT_EQ(kbriHoughProbLineInit_8u32f_C1R(roi, d, 1, nullptr), StatusNullPointer);
}

// The sizes come from the grid the transforms use, whatever the caller's
// rounding mode: with rho = 0.9f + 1 ulp and w + h = 4 the distance count
// 9 / rho is 10 when rounded to nearest but 9.999999 (9 cells) when rounded
// down or toward zero. The probabilistic buffer has no slack, so a
// size from the smaller grid lets the transform write past its end.
TEST(HoughSizes, SameGridInEveryRoundingMode) {
    const ImageSize roi{2, 2};
    const PolarLine d{0x1.cccccep-1f, 0.5f};
    // The reference grid, computed in the starting mode, has 10 distance cells.
    ASSERT_EQ(houghref::grid(2, 2, d).nRho, 10);
    int line = 0, spec = 0, buffer = 0;
    ASSERT_EQ(kbriHoughLineGetSize_8u_C1R(roi, d, 4, &line), StatusOk);
    ASSERT_EQ(kbriHoughProbLineGetSize_8u_C1R(roi, d, &spec, &buffer), StatusOk);
    // nTheta = int(3.14159 / 0.5) = 6, so 7 rows: 36 + 280 = 316 bytes.
    EXPECT_EQ(buffer, 9 * 4 + 4 * 10 * 7);
    const Image img{2, 2, std::vector<uint8_t>(4, 1)};
    // Threshold 1, lineLength 0, lineGap 0, room for 8 segments.
    const houghref::ProbResult expect = houghref::probabilistic(img, d, 1, 0, 0, 8);
    kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode& m) {
        int l = 0, s = 0, b = 0;
        EXPECT_EQ(kbriHoughLineGetSize_8u_C1R(roi, d, 4, &l), StatusOk);
        EXPECT_EQ(kbriHoughProbLineGetSize_8u_C1R(roi, d, &s, &b), StatusOk);
        EXPECT_EQ(l, line) << m.name;
        EXPECT_EQ(s, spec) << m.name;
        EXPECT_EQ(b, buffer) << m.name;
        // Every pixel an edge: the point list fills the buffer to its end.
        std::vector<uint8_t> specBlock(size_t(s) + 16, 0xA5), work(size_t(b) + 16, 0xA5);
        HoughProbLineSpec* ps = reinterpret_cast<HoughProbLineSpec*>(specBlock.data());
        ASSERT_EQ(kbriHoughProbLineInit_8u32f_C1R(roi, d, 1, ps), StatusOk);
        Point out[16];
        int count = -1;
        // out holds 16 points, which is 8 segments.
        const StatusCode st = kbriHoughProbLine_8u32f_C1R(img.px.data(), 2, roi, 1, 0, 0, out, 8, &count, work.data(), ps);
        for (size_t k = 0; k < 16; ++k) {
            EXPECT_EQ(specBlock[size_t(s) + k], 0xA5) << m.name << " spec guard " << k;
            EXPECT_EQ(work[size_t(b) + k], 0xA5) << m.name << " buffer guard " << k;
        }
        houghref::ProbResult got;
        got.status = st;
        // A count left negative adds no segments.
        for (int j = 0; j < count; ++j)
            got.segments.push_back({out[2 * j].x, out[2 * j].y, out[2 * j + 1].x, out[2 * j + 1].y});
        expectSame(got, expect, m.name);
    });
}

TEST(HoughStandard, TransformChecks) {
    const Image img{10, 10, std::vector<uint8_t>(100, 1)};
    std::vector<uint8_t> buffer(1 << 16);
    PolarLine lines[4];
    int count = -1;
    // A thin wrapper that keeps the checks short.
    auto t = [&](const uint8_t* s, int step, ImageSize r, PolarLine d, int thr, PolarLine* l, int max, int* c,
                 uint8_t* b) { return kbriHoughLine_8u32f_C1R(s, step, r, d, thr, l, max, c, b); };
    const ImageSize roi{10, 10};
    const PolarLine d{1, 0.5f};
    // Each of the four pointers is checked for null in turn.
    EXPECT_EQ(t(nullptr, 10, roi, d, 1, lines, 4, &count, buffer.data()), StatusNullPointer);
    EXPECT_EQ(t(img.px.data(), 10, roi, d, 1, nullptr, 4, &count, buffer.data()), StatusNullPointer);
    EXPECT_EQ(t(img.px.data(), 10, roi, d, 1, lines, 4, nullptr, buffer.data()), StatusNullPointer);
    EXPECT_EQ(t(img.px.data(), 10, roi, d, 1, lines, 4, &count, nullptr), StatusNullPointer);
    // A zero step is reported before the zero size and zero steps.
    EXPECT_EQ(t(img.px.data(), 0, ImageSize{0, 0}, PolarLine{0, 0}, 0, lines, 0, &count, buffer.data()), StatusBadStep);
    // A step smaller than the width (3 < 10) is accepted.
    EXPECT_GE(t(img.px.data(), 3, roi, d, 1, lines, 4, &count, buffer.data()), 0);  // a short step passes
    EXPECT_EQ(t(img.px.data(), 10, ImageSize{10, 0}, PolarLine{0, 0}, 0, lines, 4, &count, buffer.data()), StatusBadSize);
    // maxLines 0 gives the size status, even with zero steps.
    EXPECT_EQ(t(img.px.data(), 10, roi, PolarLine{0, 0}, 0, lines, 0, &count, buffer.data()), StatusBadSize);
    // Threshold 0 is refused.
    EXPECT_EQ(t(img.px.data(), 10, roi, d, 0, lines, 4, &count, buffer.data()), StatusBadArgument);
    // For 10 x 10, w + h = 20, so 20.5 is refused and 20 passes.
    EXPECT_EQ(t(img.px.data(), 10, roi, PolarLine{20.5f, 0.5f}, 1, lines, 4, &count, buffer.data()), StatusBadArgument);
    EXPECT_GE(t(img.px.data(), 10, roi, PolarLine{20.0f, 0.5f}, 1, lines, 4, &count, buffer.data()),
              0);  // rho = w + h accepted
    // The float nearest 3.14159 exceeds it as a double: refused.
    EXPECT_EQ(t(img.px.data(), 10, roi, PolarLine{1, 3.14159f}, 1, lines, 4, &count, buffer.data()), StatusBadArgument);
    // One float below passes.
    EXPECT_EQ(t(img.px.data(), 10, roi, PolarLine{1, std::nextafter(3.14159f, 0.0f)}, 1, lines, 4, &count,
                buffer.data()) >= 0,
              true);
    // A NaN or tiny distance step is refused.
    EXPECT_EQ(t(img.px.data(), 10, roi, PolarLine{std::nanf(""), 0.5f}, 1, lines, 4, &count, buffer.data()),
              StatusBadArgument);
    EXPECT_EQ(t(img.px.data(), 10, roi, PolarLine{1e-6f, 0.5f}, 1, lines, 4, &count, buffer.data()), StatusBadArgument);
}

// ---------------------------------------------------------------------------
// Probabilistic transform
// ---------------------------------------------------------------------------

houghref::ProbResult runProb(const Image& img, PolarLine d, int threshold, int lineLength, int lineGap, int maxLines,
                             int offset) {
    int specSize = 0, bufSize = 0;
    EXPECT_EQ(kbriHoughProbLineGetSize_8u_C1R(ImageSize{img.w, img.h}, d, &specSize, &bufSize), StatusOk);
    // Each vector is offset bytes longer, and the spec and buffer both start offset bytes in. The
    // blocks keep their exact reported sizes.
    std::vector<uint8_t> spec(size_t(specSize + offset)), buffer(size_t(bufSize + offset));
    HoughProbLineSpec* s = reinterpret_cast<HoughProbLineSpec*>(spec.data() + offset);
    // Init stores 777, yet the expected segments come from the threshold passed to the transform.
    EXPECT_EQ(kbriHoughProbLineInit_8u32f_C1R(ImageSize{img.w, img.h}, d, 777, s), StatusOk);
    Src src(img, 2);
    // Room for 2 * max(maxLines, 0) points plus a -9 sentinel pair, so writes past the list can be
    // seen.
    std::vector<Point> out(size_t(std::max(maxLines, 0)) * 2 + 2, Point{-9, -9});
    int count = -1;
    houghref::ProbResult r;
    r.status = kbriHoughProbLine_8u32f_C1R(src.bytes.data(), src.step, ImageSize{img.w, img.h}, threshold, lineLength,
                                           lineGap, out.data(), maxLines, &count, buffer.data() + offset, s);
    EXPECT_EQ(out[size_t(std::max(maxLines, 0)) * 2].x, -9);
    for (int j = 0; j < count; ++j)
        r.segments.push_back({out[size_t(2 * j)].x, out[size_t(2 * j)].y, out[size_t(2 * j + 1)].x,
                              out[size_t(2 * j + 1)].y});
    return r;
}

// Segments must match in order, end points included.
void expectSame(const houghref::ProbResult& got, const houghref::ProbResult& expect, const std::string& what) {
    EXPECT_EQ(got.status, expect.status) << what;
    ASSERT_EQ(got.segments.size(), expect.segments.size()) << what;
    for (size_t j = 0; j < got.segments.size(); ++j)
        EXPECT_TRUE(got.segments[j] == expect.segments[j]) << what << " segment " << j;
}

TEST(HoughProb, GeneratorValues) {
    // From all ones: G <- (G mod 2^32) * 4164903690 + (G div 2^32); the
    // draws from 1000, 999, 998 and 997 points.
    const uint64_t expect[4] = {17888125139669785845ull, 541702392564106140ull, 13050138477980449676ull,
                                10738575017352060741ull};
    const uint32_t draws[4] = {605, 499, 970, 506};
    uint64_t g = ~uint64_t(0);
    for (int i = 0; i < 4; ++i) {
        g = houghref::nextGenerator(g);
        EXPECT_EQ(g, expect[i]);
        EXPECT_EQ(uint32_t(g) % uint32_t(1000 - i), draws[i]);
    }
    // The library draws the same: 1000 isolated points, threshold 1 and
    // lineLength 0 turn every draw into a single-point segment, in order.
    Image img{1000, 1, std::vector<uint8_t>(1000, 1)};
    // Clearing the odd columns leaves every edge pixel with no edge neighbour in its row.
    for (int x = 1; x < 1000; x += 2) img.px[size_t(x)] = 0;
    // Threshold 1, lineLength 0 and room for 3, so each of the first draws becomes a one-point
    // segment, in draw order.
    const houghref::ProbResult r = runProb(img, PolarLine{1.0f, 0.5f}, 1, 0, 0, 3);
    expectSame(r, houghref::probabilistic(img, PolarLine{1.0f, 0.5f}, 1, 0, 0, 3), "draws");
}

TEST(HoughProb, AgainstReference) {
    Rng rng(84);
    // maxLines can be 0. The block offset cycles through 0..6.
    for (int trial = 0; trial < 40; ++trial) {
        const int w = int(rng.uniformInt(4, 60)), h = int(rng.uniformInt(4, 50));
        const Image img = sparseImage(rng, w, h, int(rng.uniformInt(1, 5)), int(rng.uniformInt(0, 30)));
        const PolarLine d{float(rng.uniformInt(1, 2)), float(rng.uniformReal(0.01, 0.2))};
        const int threshold = int(rng.uniformInt(1, 8)), length = int(rng.uniformInt(0, 12)),
                  gap = int(rng.uniformInt(0, 4)), maxLines = int(rng.uniformInt(0, 15));
        const std::string what = "trial " + std::to_string(trial);
        expectSame(runProb(img, d, threshold, length, gap, maxLines, trial % 7),
                   houghref::probabilistic(img, d, threshold, length, gap, maxLines), what);
    }
}

TEST(HoughProb, PinnedBehaviour) {
    Image img{40, 30, std::vector<uint8_t>(40 * 30, 0)};
    for (int x = 5; x < 35; ++x) img.px[size_t(12 * 40 + x)] = 1;  // a horizontal edge
    for (int y = 3; y < 27; ++y) img.px[size_t(y * 40 + 30)] = 1;  // a vertical one
    const PolarLine d{1.0f, kPi180};
    // Two calls, identical segments.
    const houghref::ProbResult a = runProb(img, d, 10, 10, 2, 10), b = runProb(img, d, 10, 10, 2, 10);
    expectSame(a, b, "twice");
    expectSame(a, houghref::probabilistic(img, d, 10, 10, 2, 10), "reference");
    ASSERT_FALSE(a.segments.empty());
    // A horizontal edge alone walks x-major, first towards smaller x: its
    // first end point is the left one.
    Image edge{40, 30, std::vector<uint8_t>(40 * 30, 0)};
    for (int x = 5; x < 35; ++x) edge.px[size_t(12 * 40 + x)] = 1;
    // Threshold 10, lineLength 10, lineGap 2.
    const houghref::ProbResult e = runProb(edge, d, 10, 10, 2, 10);
    ASSERT_EQ(e.segments.size(), 1u);
    // The edge covers x 5..34 in row 12. The walk toward smaller x ends first, at 5.
    EXPECT_TRUE(e.segments[0] == (houghref::Segment{5, 12, 34, 12}));
    // lineLength 0: single points (x, y, x, y) are segments too.
    Image dot{10, 10, std::vector<uint8_t>(100, 0)};
    dot.px[size_t(4 * 10 + 6)] = 1;
    // A single pixel at (6, 4), threshold 1, lineLength 0.
    const houghref::ProbResult p = runProb(dot, d, 1, 0, 0, 5);
    ASSERT_EQ(p.segments.size(), 1u);
    EXPECT_TRUE(p.segments[0] == (houghref::Segment{6, 4, 6, 4}));
    // maxLineCount 0: the first long-enough segment gives the warning.
    const houghref::ProbResult none = runProb(img, d, 10, 10, 2, 0);
    EXPECT_EQ(none.status, StatusOutputFullWarning);
    EXPECT_TRUE(none.segments.empty());
    // lineGap 0 stops at the first hole.
    Image holed = img;
    // A hole at x = 20 in the horizontal edge.
    holed.px[size_t(12 * 40 + 20)] = 0;
    expectSame(runProb(holed, d, 10, 3, 0, 10), houghref::probabilistic(holed, d, 10, 3, 0, 10), "gap 0");
    // No edge pixel.
    const Image empty{8, 8, std::vector<uint8_t>(64, 0)};
    EXPECT_EQ(runProb(empty, d, 1, 0, 0, 5).status, StatusOk);
}

// Rows from 32768 on: the fixed-point walk needs more than 32 bits.
TEST(HoughProb, TallImage) {
    Image img{4, 40000, std::vector<uint8_t>(4 * 40000, 0)};
    // A 4-pixel run in row 39000, where the Q16 row coordinate passes 2^31.
    for (int x = 0; x < 4; ++x) img.px[size_t(39000 * 4 + x)] = 1;
    const PolarLine d{1.0f, 0.25f};
    // Threshold 3, lineLength 3, lineGap 0. The x span of 3 meets the length.
    const houghref::ProbResult r = runProb(img, d, 3, 3, 0, 4);
    ASSERT_EQ(r.segments.size(), 1u);
    EXPECT_EQ(r.segments[0].y0, 39000);
    EXPECT_EQ(r.segments[0].y1, 39000);
    EXPECT_EQ(std::abs(r.segments[0].x1 - r.segments[0].x0), 3);
}

TEST(HoughProb, Checks) {
    const Image img{10, 10, std::vector<uint8_t>(100, 1)};
    const PolarLine d{1, 0.3f};
    int specSize = 0, bufSize = 0;
    ASSERT_EQ(kbriHoughProbLineGetSize_8u_C1R(ImageSize{10, 10}, d, &specSize, &bufSize), StatusOk);
    // Both blocks have exactly the reported sizes.
    std::vector<uint8_t> spec(static_cast<size_t>(specSize)), buffer(static_cast<size_t>(bufSize));
    HoughProbLineSpec* s = reinterpret_cast<HoughProbLineSpec*>(spec.data());
    ASSERT_EQ(kbriHoughProbLineInit_8u32f_C1R(ImageSize{10, 10}, d, 5, s), StatusOk);
    Point out[8];
    int count = -1;
    auto t = [&](const uint8_t* src, Point* o, int* c, uint8_t* b, const HoughProbLineSpec* sp, ImageSize r, int thr,
                 int len, int gap) { return kbriHoughProbLine_8u32f_C1R(src, 10, r, thr, len, gap, o, 4, c, b, sp); };
    const ImageSize roi{10, 10};
    EXPECT_EQ(t(nullptr, out, &count, buffer.data(), s, roi, 1, 1, 1), StatusNullPointer);
    EXPECT_EQ(t(img.px.data(), nullptr, &count, buffer.data(), s, roi, 1, 1, 1), StatusNullPointer);
    EXPECT_EQ(t(img.px.data(), out, nullptr, buffer.data(), s, roi, 1, 1, 1), StatusNullPointer);
    EXPECT_EQ(t(img.px.data(), out, &count, nullptr, s, roi, 1, 1, 1), StatusNullPointer);
    EXPECT_EQ(t(img.px.data(), out, &count, buffer.data(), nullptr, roi, 1, 1, 1), StatusNullPointer);
    // A zero width is reported before the zero threshold and the negative length and gap.
    EXPECT_EQ(t(img.px.data(), out, &count, buffer.data(), s, ImageSize{0, 10}, 0, -1, -1), StatusBadSize);
    // Threshold 0, a negative lineLength and a negative lineGap are each refused. A length of 0 is
    // valid elsewhere.
    EXPECT_EQ(t(img.px.data(), out, &count, buffer.data(), s, roi, 0, 1, 1), StatusBadArgument);
    EXPECT_EQ(t(img.px.data(), out, &count, buffer.data(), s, roi, 1, -1, 1), StatusBadArgument);
    EXPECT_EQ(t(img.px.data(), out, &count, buffer.data(), s, roi, 1, 1, -1), StatusBadArgument);
    // A spec whose steps do not suit the ROI: refused.
    std::vector<uint8_t> bad(spec);
    const float tiny = 1e-7f;
    std::memcpy(bad.data(), &tiny, 4);
    EXPECT_EQ(t(img.px.data(), out, &count, buffer.data(), reinterpret_cast<HoughProbLineSpec*>(bad.data()), roi, 1, 1,
                1),
              StatusBadArgument);
    const float wide = 21.0f;
    // 21 exceeds w + h = 20, so the spec is checked against the ROI at call time.
    std::memcpy(bad.data(), &wide, 4);
    EXPECT_EQ(t(img.px.data(), out, &count, buffer.data(), reinterpret_cast<HoughProbLineSpec*>(bad.data()), roi, 1, 1,
                1),
              StatusBadArgument);
    // The spec: the steps, the stored threshold and the table.
    float f[2];
    int32_t thr;
    // Bytes 0..7 hold the two steps, and bytes 8..11 hold the threshold given to Init.
    std::memcpy(f, spec.data(), 8);
    std::memcpy(&thr, spec.data() + 8, 4);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[1], 0.3f);
    EXPECT_EQ(thr, 5);
    float pair[2];
    // The table starts at byte 12 with 8 bytes per angle, so angle index 2 sits at 12 + 16.
    std::memcpy(pair, spec.data() + 12 + 8 * 2, 8);
    // The angle is accumulated by repeated float addition, as in the reference loop.
    const float angle2 = (0.0f + 0.3f) + 0.3f;
    // cos in double times the float 1 / rho, rounded to float, matching the reference's cs and sn.
    EXPECT_EQ(pair[0], float(std::cos(double(angle2)) * double(1.0f / 1.0f)));
    EXPECT_EQ(pair[1], float(std::sin(double(angle2)) * double(1.0f / 1.0f)));
}

}  // namespace
