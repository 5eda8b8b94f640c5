// Sub-pixel windows with edge replication, all six forms: windows of 1 to 12
// pixels a side centred over, around and far outside images (1-pixel-wide and
// -high ones too) against the reference bit for bit; the intersection's
// invariants; the worked cases; the 16u band rule under each rounding mode;
// and the status table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kbrcv.h"
#include "pyramid/subpix.h"
#include "subpix_reference.h"
#include "support/bits.h"
#include "support/image.h"
#include "support/random.h"
#include "support/rounding.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;
using subpixref::Kind;
using subpixref::Source;

using subpixref::DstOf;
using subpixref::randomPixel;
using subpixref::SrcOf;

// Forwards to the six edge-replicating routines by form; only the 8u16u form takes the scale
// factor.
template <Kind K>
StatusCode window(const SrcOf<K>* s, int ss, ImageSize srcSize, DstOf<K>* d, int ds, ImageSize dstSize, PointF c,
                  Point* mn, Point* mx, int sf) {
    if constexpr (K == Kind::U8) return kbriCopySubpixIntersect_8u_C1R(s, ss, srcSize, d, ds, dstSize, c, mn, mx);
    else if constexpr (K == Kind::U8U16)
        return kbriCopySubpixIntersect_8u16u_C1R_Sfs(s, ss, srcSize, d, ds, dstSize, c, mn, mx, sf);
    else if constexpr (K == Kind::U8F32) return kbriCopySubpixIntersect_8u32f_C1R(s, ss, srcSize, d, ds, dstSize, c, mn, mx);
    else if constexpr (K == Kind::U16) return kbriCopySubpixIntersect_16u_C1R(s, ss, srcSize, d, ds, dstSize, c, mn, mx);
    else if constexpr (K == Kind::U16F32)
        return kbriCopySubpixIntersect_16u32f_C1R(s, ss, srcSize, d, ds, dstSize, c, mn, mx);
    else return kbriCopySubpixIntersect_32f_C1R(s, ss, srcSize, d, ds, dstSize, c, mn, mx);
}

// Fills every pixel in its valid range with a random value of the source type.
template <class S>
void fillSource(Source<S>& src, Rng& rng) {
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) src.set(x, y, randomPixel<S>(rng));
}

// One window against the reference; returns the reported rectangle.
template <Kind K>
void checkWindow(const Source<SrcOf<K>>& src, Rng& rng, int dstW, int dstH, PointF c, int sf, int& failures) {
    using D = DstOf<K>;
    // The sixth argument is a random 0 to 15 rounded down to a whole number of elements. For a
    // float that is 15 / 4 * 4 = 12.
    TestImage<D> dst(dstW, dstH, 1, 0, int(rng.uniformInt(0, 3) * sizeof(D) + 4),
                     int(rng.uniformInt(0, 15) / sizeof(D) * sizeof(D)));
    // The whole window is compared with the reference, so any pixel left at 91 is an error.
    dst.fill([](int, int, int) { return D(91); });
    Point mn{-99, -99}, mx{-99, -99};
    const ImageSize srcSize{src.width(), src.height()}, dstSize{dstW, dstH};
    ASSERT_EQ(window<K>(src.data(), src.step(), srcSize, dst.roi(), dst.stepInt(), dstSize, c, &mn, &mx, sf), StatusOk);
    ASSERT_TRUE(dst.guardsIntact());
    Point wantMin, wantMax;
    // The reference returns the full window together with its own rectangle, for comparison with
    // the routine's points.
    const auto want = subpixref::window<K>(src, dstW, dstH, c, sf, wantMin, wantMax);
    EXPECT_TRUE(mn.x == wantMin.x && mn.y == wantMin.y && mx.x == wantMax.x && mx.y == wantMax.y)
        << "centre (" << c.x << ", " << c.y << ")";
    for (int l = 0; l < dstH; ++l)
        for (int k = 0; k < dstW; ++k) {
            const D got = dst.at(k, l), w = want[std::size_t(l) * dstW + k];
            // At most five messages are printed, as with the other counters.
            if (kbrtest::bitsOf(got) != kbrtest::bitsOf(w) && ++failures < 6)
                ADD_FAILURE() << "form " << int(K) << " src " << src.width() << "x" << src.height() << " window "
                              << dstW << "x" << dstH << " centre (" << c.x << ", " << c.y << ") at (" << k << ", "
                              << l << "): got " << double(got) << ", want " << double(w);
        }
}

// Centres over, around and far outside a w x h image.
PointF randomCentre(Rng& rng, int w, int h) {
    auto coordinate = [&](int extent) -> float {
        // Case 1 draws an infinite centre of either sign, beyond the far-off finite case. The
        // other cases follow the comments beside them.
        switch (rng.uniformInt(0, 9)) {
        case 0: return float(rng.uniformReal(-1e9, 1e9));
        case 1: return rng.uniformInt(0, 1) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        case 2: return float(rng.uniformInt(-20, extent + 20));                  // whole pixels
        case 3: return float(rng.uniformInt(-20, extent + 20)) + 0.5f;           // halves
        default: return float(rng.uniformReal(-15.0, extent + 15.0));
        }
    };
    return PointF{coordinate(w), coordinate(h)};
}

// Covers seven source sizes, including 1-pixel-wide and 1-pixel-high ones, with every window size
// from 1x1 to 12x12.
template <Kind K>
void everyWindow(uint64_t seed) {
    using S = SrcOf<K>;
    Rng rng(seed);
    int failures = 0;
    const ImageSize sources[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {5, 7}, {17, 11}, {40, 23}};
    for (const ImageSize& s : sources) {
        Source<S> src(s.width, s.height, int((s.width + rng.uniformInt(0, 4)) * sizeof(S)), int(sizeof(S)));
        fillSource(src, rng);
        for (int dstH = 1; dstH <= 12; ++dstH)
            for (int dstW = 1; dstW <= 12; ++dstW) {
                // Only 8u16u varies the scale factor, drawing it from -8 to 17 for each window.
                // The other forms pass 0.
                const int sf = K == Kind::U8U16 ? int(rng.uniformInt(-8, 17)) : 0;
                checkWindow<K>(src, rng, dstW, dstH, randomCentre(rng, s.width, s.height), sf, failures);
            }
    }
    EXPECT_EQ(failures, 0);
}

// Each form has its own fixed seed.
TEST(CopySubpixIntersect, EveryWindowMatchesReference8u) { everyWindow<Kind::U8>(21); }
TEST(CopySubpixIntersect, EveryWindowMatchesReference8u16u) { everyWindow<Kind::U8U16>(22); }
TEST(CopySubpixIntersect, EveryWindowMatchesReference8u32f) { everyWindow<Kind::U8F32>(23); }
TEST(CopySubpixIntersect, EveryWindowMatchesReference16u) { everyWindow<Kind::U16>(24); }
TEST(CopySubpixIntersect, EveryWindowMatchesReference16u32f) { everyWindow<Kind::U16F32>(25); }
TEST(CopySubpixIntersect, EveryWindowMatchesReference32f) { everyWindow<Kind::F32>(26); }

// Centres past 2048 just below an integer: where window side + X0 rounds up
// to an integer, ix is one above floor(X0) and the fraction slightly
// negative. The float forms keep it; Q14 counts it as 0.
template <Kind K>
void pastColumn2048(uint64_t seed) {
    using S = SrcOf<K>;
    Rng rng(seed);
    int failures = 0, negative = 0;
    // The wide source is 2100 columns and the tall one 2100 rows, so the centres near 2048 lie
    // inside both. Their steps are tight.
    Source<S> wide(2100, 9, int(2100 * sizeof(S)));
    fillSource(wide, rng);
    Source<S> tall(9, 2100, int(9 * sizeof(S)));
    fillSource(tall, rng);
    for (int side : {2, 3, 5, 8, 12})
        for (int k = 2036; k <= 2060; ++k) {
            // The float just below k. Past 2048 floats are 2^-12 apart, so for k = 2050 this is
            // 2050 - 2^-12.
            const float c = std::nextafter(float(k), 0.0f);
            kbr::SubpixWindowPlacement p;
            // Placement must succeed for these finite centres. p.fx is read to count how often the
            // fraction came out negative.
            ASSERT_TRUE(kbr::placeSubpixWindow(PointF{c, 4.0f}, {side, 3}, {2100, 9}, p));
            negative += p.fx < 0.0f;
            // The same coordinate is tried along x in the wide image and along y in the tall one.
            checkWindow<K>(wide, rng, side, 3, PointF{c, 4.0f}, 0, failures);
            checkWindow<K>(tall, rng, 3, side, PointF{4.0f, c}, 0, failures);
        }
    EXPECT_EQ(failures, 0);
    // Guards the test itself: without a negative fraction the case would go untested.
    EXPECT_GT(negative, 0) << "no centre gave a negative fraction";
}

// Runs one 8u16u, two single-type integer forms and the 32f form.
TEST(CopySubpixIntersect, SlightlyNegativeFractionPastColumn2048) {
    pastColumn2048<Kind::U8>(31);
    pastColumn2048<Kind::U8U16>(32);
    pastColumn2048<Kind::U16>(33);
    pastColumn2048<Kind::F32>(34);
}

// The rectangle holds exactly the window pixels whose 2x2 source
// neighbourhood lies in the image, and min <= max + 1 on each axis, so the
// three bands (and the three column runs) cover every row once.
TEST(CopySubpixIntersect, RectangleIsTheInsideOfTheImage) {
    // 4000 random source sizes, window sizes and centres, drawn from the same centre mix,
    // infinities included.
    Rng rng(41);
    for (int i = 0; i < 4000; ++i) {
        const ImageSize src{int(rng.uniformInt(1, 30)), int(rng.uniformInt(1, 30))};
        const ImageSize win{int(rng.uniformInt(1, 15)), int(rng.uniformInt(1, 15))};
        const PointF c = randomCentre(rng, src.width, src.height);
        kbr::SubpixWindowPlacement p;
        ASSERT_TRUE(kbr::placeSubpixWindow(c, win, src, p));
        // An empty range is allowed only as min = max + 1; min is never more than one past max.
        ASSERT_LE(p.min.x, p.max.x + 1);
        ASSERT_LE(p.min.y, p.max.y + 1);
        ASSERT_TRUE(p.min.x >= 0 && p.min.x <= win.width && p.max.x >= -1 && p.max.x < win.width);
        ASSERT_TRUE(p.min.y >= 0 && p.min.y <= win.height && p.max.y >= -1 && p.max.y < win.height);
        for (int k = 0; k < win.width; ++k) {
            // A column is inside when both ix + k and ix + k + 1 fall in 0 .. width - 1. It must
            // be inside exactly when k is in the reported range.
            const bool inside = p.ix + k >= 0 && p.ix + k + 1 <= src.width - 1;
            ASSERT_EQ(inside, k >= p.min.x && k <= p.max.x) << "column " << k << " centre " << c.x;
        }
        for (int l = 0; l < win.height; ++l) {
            const bool inside = p.iy + l >= 0 && p.iy + l + 1 <= src.height - 1;
            ASSERT_EQ(inside, l >= p.min.y && l <= p.max.y) << "row " << l << " centre " << c.y;
        }
        // The fill column is the upper-left pixel of the first interior
        // sample, inside the image.
        ASSERT_TRUE(p.xs >= 0 && p.xs < src.width && p.ys >= 0 && p.ys < src.height);
        // When the range is empty no interior sample exists, and only the in-image bounds above
        // apply.
        if (p.max.x >= p.min.x) {
            ASSERT_EQ(p.xs, p.ix + p.min.x);
        }
    }
}

// In exact arithmetic a float window is the bilinear interpolation of the
// image extended by repeating its edge pixels.
TEST(CopySubpixIntersect, FloatWindowIsTheEdgeReplicatedInterpolation) {
    Rng rng(42);
    // A 13x9 float source with a 60-byte step, which is 15 floats.
    Source<float> src(13, 9, 60);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 13; ++x) src.set(x, y, float(rng.uniformReal(0.0, 100.0)));
    // Coordinates clamped to the image: the edge-replicated extension.
    auto pixel = [&](int64_t x, int64_t y) {
        return double(src.at(int(std::clamp<int64_t>(x, 0, 12)), int(std::clamp<int64_t>(y, 0, 8))));
    };
    for (int i = 0; i < 500; ++i) {
        const int w = int(rng.uniformInt(1, 12)), h = int(rng.uniformInt(1, 12));
        // Centres reach 20 beyond each edge, so many windows lie partly or wholly outside.
        const PointF c{float(rng.uniformReal(-20, 33)), float(rng.uniformReal(-20, 29))};
        std::vector<float> out(std::size_t(w) * h);
        Point mn, mx;
        ASSERT_EQ(kbriCopySubpixIntersect_32f_C1R(src.data(), 60, {13, 9}, out.data(), 4 * w, {w, h}, c, &mn, &mx),
                  StatusOk);
        // The corner placed in single precision, as the window defines it:
        // X0 = x - (w - 1) / 2, its integer part through X0 + w.
        const float x0 = c.x - 0.5f * float(w - 1), y0 = c.y - 0.5f * float(h - 1);
        // Mirrors the routine's integer part: truncate X0 + w, then subtract w. For example, w = 3
        // and x = -0.3 give X0 = -1.3; trunc(1.7) = 1, and 1 - 3 = -2.
        const int64_t ix0 = int64_t(std::trunc(x0 + float(w))) - w, iy0 = int64_t(std::trunc(y0 + float(h))) - h;
        // Each fraction is taken in single precision from that integer part, as the window defines
        // it.
        const double fx = double(x0 - float(ix0)), fy = double(y0 - float(iy0));
        for (int l = 0; l < h; ++l)
            for (int k = 0; k < w; ++k) {
                const int64_t ix = ix0 + k, iy = iy0 + l;
                const double want = (1 - fy) * ((1 - fx) * pixel(ix, iy) + fx * pixel(ix + 1, iy)) +
                                    fy * ((1 - fx) * pixel(ix, iy + 1) + fx * pixel(ix + 1, iy + 1));
                // Values below 100: four single-precision weights, each off by
                // up to three half units of 1, and seven roundings of values
                // below 100 (products and sums, half a unit being 2^-18).
                const double bound = 100.0 * 4 * 3 * 0x1p-25 + 7 * 0x1p-18;
                EXPECT_NEAR(out[std::size_t(l) * w + k], want, bound) << k << ", " << l;
            }
    }
}

TEST(CopySubpixIntersect, WorkedCases) {
    Rng rng(43);
    // 20x20 with an 80-byte step, exactly 20 floats.
    Source<float> src(20, 20, 80);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) src.set(x, y, float(rng.uniformInt(0, 255)));
    Point mn, mx;
    std::vector<float> out(25);
    // 5x5 at (0, 0): X0 = Y0 = -2, the rectangle (2, 2) ... (4, 4); rows 0
    // and 1 repeat source row 0 and columns 0 and 1 source column 0.
    ASSERT_EQ(kbriCopySubpixIntersect_32f_C1R(src.data(), 80, {20, 20}, out.data(), 20, {5, 5}, {0, 0}, &mn, &mx),
              StatusOk);
    EXPECT_TRUE(mn.x == 2 && mn.y == 2 && mx.x == 4 && mx.y == 4);
    for (int l = 0; l < 5; ++l)
        for (int k = 0; k < 5; ++k) EXPECT_EQ(out[l * 5 + k], src.at(std::max(k - 2, 0), std::max(l - 2, 0)));
    // Wholly inside: the whole window.
    ASSERT_EQ(kbriCopySubpixIntersect_32f_C1R(src.data(), 80, {20, 20}, out.data(), 16, {4, 4}, {10, 10}, &mn, &mx),
              StatusOk);
    // At centre (10, 10) with a 4x4 window, X0 = 10 - 1.5 = 8.5. The integer part is 8 and the
    // fraction 0.5 on both axes.
    EXPECT_TRUE(mn.x == 0 && mn.y == 0 && mx.x == 3 && mx.y == 3);
    kbr::SubpixWindowPlacement p;
    ASSERT_TRUE(kbr::placeSubpixWindow({10, 10}, {4, 4}, {20, 20}, p));
    EXPECT_TRUE(p.ix == 8 && p.iy == 8 && p.fx == 0.5f && p.fy == 0.5f);
    // Far right, far left, wholly above.
    ASSERT_EQ(kbriCopySubpixIntersect_32f_C1R(src.data(), 80, {20, 20}, out.data(), 20, {5, 5}, {1e6f, 10}, &mn, &mx),
              StatusOk);
    // Far right: the range is empty from that side, 0 to -1.
    EXPECT_TRUE(mn.x == 0 && mx.x == -1);
    // Every column copies the replicated last source column, so each row starts and ends on the
    // same value.
    for (int l = 0; l < 5; ++l) EXPECT_EQ(out[l * 5], out[l * 5 + 4]);
    ASSERT_EQ(kbriCopySubpixIntersect_32f_C1R(src.data(), 80, {20, 20}, out.data(), 20, {5, 5}, {-1e6f, 10}, &mn, &mx),
              StatusOk);
    EXPECT_TRUE(mn.x == 5 && mx.x == 4);
    ASSERT_EQ(kbriCopySubpixIntersect_32f_C1R(src.data(), 80, {20, 20}, out.data(), 20, {5, 5}, {7.5f, -40}, &mn, &mx),
              StatusOk);
    // Far above: the rows are empty, 5 to 4.
    EXPECT_TRUE(mn.y == 5 && mx.y == 4);
    // Every row replicates source row 0, so each row equals the first.
    for (int l = 1; l < 5; ++l)
        for (int k = 0; k < 5; ++k) EXPECT_EQ(out[l * 5 + k], out[k]);
    // The band rows interpolate source row 0.
    EXPECT_EQ(out[2], src.at(7, 0) * 0.5f + src.at(8, 0) * 0.5f);
}

// Columns alternating 1, 2 at fx = 0.5: 1.5 truncates to 1 in the bands
// above and below and rounds to 2 in the band of the rectangle.
TEST(CopySubpixIntersect, SixteenBitBandsTruncateRectangleRounds) {
    // 12x6 with a 24-byte step, which is 12 elements. The values alternate 1, 2 along each row.
    Source<uint16_t> src(12, 6, 24);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x) src.set(x, y, uint16_t(1 + x % 2));
    // The 4x8 window has an 8-byte step, exactly 4 uint16.
    uint16_t out[4 * 8];
    Point mn, mx;
    // A 4-wide window at x = 6: X0 = 4.5; 8 rows at y = 2.5: Y0 = -1.
    ASSERT_EQ(kbriCopySubpixIntersect_16u_C1R(src.data(), 24, {12, 6}, out, 8, {4, 8}, {6.0f, 2.5f}, &mn, &mx),
              StatusOk);
    // Y0 = -1 puts row 0 above the image and the lower rows past row 5. The rectangle must
    // therefore leave band rows on both sides.
    ASSERT_TRUE(mn.y > 0 && mx.y < 7) << mn.y << " " << mx.y;
    for (int l = 0; l < 8; ++l)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(out[l * 4 + k], l >= mn.y && l <= mx.y ? 2 : 1) << k << ", " << l;
}

// The three integer-output forms are checked under every rounding mode, 60 random windows each.
TEST(CopySubpixIntersect, SixteenBitUnderEachRoundingMode) {
    Rng rng(44);
    int failures = 0;
    Source<uint16_t> src(15, 10, 40);
    fillSource(src, rng);
    Source<uint8_t> src8(15, 10, 17);
    fillSource(src8, rng);
    kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode&) {
        for (int i = 0; i < 60; ++i) {
            const int w = int(rng.uniformInt(1, 12)), h = int(rng.uniformInt(1, 12));
            checkWindow<Kind::U16>(src, rng, w, h, randomCentre(rng, 15, 10), 0, failures);
            checkWindow<Kind::U8U16>(src8, rng, w, h, randomCentre(rng, 15, 10), -7, failures);
            checkWindow<Kind::U16F32>(src, rng, w, h, randomCentre(rng, 15, 10), 0, failures);
        }
    });
    EXPECT_EQ(failures, 0);
}

// Centres 30 pixels past opposite corners place the whole window outside. Every pixel then
// replicates the corner, scaled by 128 at scale factor -7.
TEST(CopySubpixIntersect, ScaleFactorMinusSevenEdgesAre128Times) {
    Source<uint8_t> src(4, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) src.set(x, y, uint8_t(10 * x + y));
    uint16_t out[6 * 6];
    Point mn, mx;
    ASSERT_EQ(kbriCopySubpixIntersect_8u16u_C1R_Sfs(src.data(), 4, {4, 4}, out, 12, {6, 6}, {-30, -30}, &mn, &mx, -7),
              StatusOk);
    for (uint16_t v : out) EXPECT_EQ(v, 128 * src.at(0, 0));
    ASSERT_EQ(kbriCopySubpixIntersect_8u16u_C1R_Sfs(src.data(), 4, {4, 4}, out, 12, {6, 6}, {30, 30}, &mn, &mx, -7),
              StatusOk);
    for (uint16_t v : out) EXPECT_EQ(v, 128 * src.at(3, 3));
}

// ---------------------------------------------------------------------------
// Statuses, in check order; nothing (points included) written on an error.
// ---------------------------------------------------------------------------

template <Kind K>
void statusTable() {
    using S = SrcOf<K>;
    using D = DstOf<K>;
    // Element sizes in bytes: they make the step cases hold for every form.
    constexpr int es = sizeof(S), ed = sizeof(D);
    // The destination is prefilled with 0x3C, so any byte written on an error shows in the count.
    std::vector<uint8_t> srcMem(4096, 0), dstMem(4096, 0x3C);
    const S* s = reinterpret_cast<const S*>(srcMem.data());
    D* d = reinterpret_cast<D*>(dstMem.data());
    Point mn{-7, -7}, mx{-7, -7};
    const ImageSize src{9, 4}, win{5, 3};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One call's arguments and the status it must return.
    struct Case {
        const S* s;
        D* d;
        Point *mn, *mx;
        int ss, ds;
        ImageSize src, win;
        PointF c;
        StatusCode want;
    };
    // The cases run in check order, each with one error ahead of any later ones. A null source
    // beats a bad size, a step that is too small beats a NaN centre, and a NaN centre in either
    // coordinate is reported last.
    std::vector<Case> cases = {
        {nullptr, d, &mn, &mx, 9 * es, 5 * ed, {-1, 0}, win, {1, 1}, StatusNullPointer},
        {s, nullptr, &mn, &mx, 9 * es, 5 * ed, src, win, {1, 1}, StatusNullPointer},
        {s, d, nullptr, &mx, 9 * es, 5 * ed, src, win, {1, 1}, StatusNullPointer},
        {s, d, &mn, nullptr, 9 * es, 5 * ed, src, win, {1, 1}, StatusNullPointer},
        {s, d, &mn, &mx, 9 * es, 5 * ed, {9, 0}, {0, 0}, {1, 1}, StatusBadSize},
        {s, d, &mn, &mx, 9 * es, 5 * ed, {0, 4}, win, {1, 1}, StatusBadSize},
        {s, d, &mn, &mx, 9 * es, 5 * ed, src, {5, 0}, {1, 1}, StatusBadSize},
        {s, d, &mn, &mx, 9 * es, 5 * ed, src, {0, 3}, {1, 1}, StatusBadSize},
        {s, d, &mn, &mx, 9 * es - 1, 1, src, win, {1, 1}, StatusBadStep},
        {s, d, &mn, &mx, 9 * es, 5 * ed - 1, src, win, {nan, 1}, StatusBadStep},
        {s, d, &mn, &mx, 9 * es, 5 * ed, src, win, {nan, 1}, StatusBadArgument},
        {s, d, &mn, &mx, 9 * es, 5 * ed, src, win, {1, nan}, StatusBadArgument},
        {s, d, &mn, &mx, 9 * es, 5 * ed, src, win, {1, 1}, StatusOk},
    };
    // A source step one byte over is misaligned for multi-byte sources. For 8-bit sources any step
    // is aligned, so the call succeeds.
    cases.push_back({s, d, &mn, &mx, 9 * es + 1, 5 * ed, src, win, {1, 1}, es > 1 ? StatusMisalignedStep : StatusOk});
    // Added only for multi-byte destinations. A misaligned destination step must be reported
    // before the NaN centre.
    if (ed > 1) cases.push_back({s, d, &mn, &mx, 9 * es, 5 * ed + 1, src, win, {nan, 1}, StatusMisalignedStep});
    for (const Case& c : cases) {
        std::fill(dstMem.begin(), dstMem.end(), uint8_t(0x3C));
        // The points are reset before each case so a write on an error can be seen.
        mn = mx = Point{-7, -7};
        EXPECT_EQ(window<K>(c.s, c.ss, c.src, c.d, c.ds, c.win, c.c, c.mn, c.mx, 0), c.want) << "form " << int(K);
        if (c.want != StatusOk) {
            // All 4096 bytes must still hold 0x3C after a failing call.
            EXPECT_EQ(std::count(dstMem.begin(), dstMem.end(), uint8_t(0x3C)), 4096) << "written on an error";
            EXPECT_TRUE(mn.x == -7 && mn.y == -7 && mx.x == -7 && mx.y == -7);
        }
    }
}

// Every form shares one table, adjusted only by its element sizes.
TEST(CopySubpixIntersect, StatusTable) {
    statusTable<Kind::U8>();
    statusTable<Kind::U8U16>();
    statusTable<Kind::U8F32>();
    statusTable<Kind::U16>();
    statusTable<Kind::U16F32>();
    statusTable<Kind::F32>();
}

}  // namespace
