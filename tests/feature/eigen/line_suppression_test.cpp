// Line suppression against the whole-image tensor reference (decisions may
// differ only where trace^2 and threshold * det lie within the rounding of
// the running sums), over ROIs around the strip widths and with several
// tiles, windows 1 to 8, the three derivative filters and the side flags;
// the pinned images and the statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "feature/harris/tensor_reference.h"
#include "support/caller_block.h"
#include "kbrcv.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using WorkBuffer = kbrtest::CallerBlock;
using kbrtest::Rng;
using kbrtest::TestImage;

struct Config {
    int filter, mask, n, border;
    uint8_t value;
    float threshold;
};

// Builds the label that prefixes every failure message of a case; snprintf cuts text longer than
// the 128-byte buffer instead of writing past it.
std::string describe(const Config& g, int w, int h) {
    char b[128];
    std::snprintf(b, sizeof b, "%dx%d filter %d mask %d N %d border 0x%X threshold %g", w, h, g.filter, g.mask, g.n,
                  g.border, double(g.threshold));
    return b;
}

// Passes every Config field in the order the library takes them. The source's width and height are
// used as the image size, so feature and dst must be at least that large.
StatusCode call(const TestImage<uint8_t>& src, const TestImage<uint8_t>& feature, TestImage<uint8_t>& dst,
                const Config& g, uint8_t* buf) {
    return kbriLineSuppression_8u_C1R(src.roi(), src.stepInt(), feature.roi(), feature.stepInt(), dst.roi(),
                                      dst.stepInt(), ImageSize{src.width(), src.height()}, g.filter, g.mask, g.n,
                                      g.threshold, g.border, g.value, buf);
}

// Returns the number of pixels suppressed, or -1 after a reported failure.
int check(const TestImage<uint8_t>& src, const TestImage<uint8_t>& feature, const Config& g, int offset) {
    // The size query uses EXPECT, not ASSERT, so a failed query is reported and the case still
    // runs with whatever size came back. The work buffer is placed `offset` bytes into a caller
    // block, and its guard bytes are checked after the call. The destination is filled with 1
    // first.
    const int w = src.width(), h = src.height();
    const std::string what = describe(g, w, h);
    int size = 0;
    EXPECT_EQ(kbriLineSuppressionGetBufferSize(ImageSize{w, h}, g.mask, g.n, PixelType8u, 1, &size), StatusOk);
    WorkBuffer buf(size, offset);
    TestImage<uint8_t> dst(w, h, 1, 0, 5, 1);
    dst.fill([](int, int, int) { return 1; });
    const StatusCode st = call(src, feature, dst, g, buf.data());
    // A status other than StatusOk ends the case with -1, so the test stops at the first broken
    // configuration.
    if (st != StatusOk) {
        ADD_FAILURE() << what << ": status " << st;
        return -1;
    }
    // The guards are checked before any pixel, because a stray write can also spoil the values
    // compared below.
    if (!dst.guardsIntact() || !buf.guardsIntact()) {
        ADD_FAILURE() << what << ": write outside the destination or the buffer";
        return -1;
    }
    // The reference builds the tensor sums A, B, C over the whole image with the same filter,
    // mask, N, border word and value. bounds() gives magnitudes (top.a, top.b, top.c, top.t) that
    // scale the rounding margin below.
    const tensortest::Sums ref = tensortest::tensorSums(src, g.filter, g.mask, g.n, g.border, g.value);
    const tensortest::Bounds top = tensortest::bounds(ref);
    int suppressed = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The suppression rule is tr^2 > det * threshold. Example: A = 4, B = 2, C = 1 gives
            // tr 5 and det 0, so 25 > 0 suppresses. A = C = 3, B = 0 with threshold 10 gives 36 >
            // 90, which is false, so the pixel is kept.
            const double A = ref.a.at(x, y), B = ref.b.at(x, y), C = ref.c.at(x, y);
            const double tr = A + C, det = A * C - B * B, thr = g.threshold;
            const bool suppress = tr * tr > det * thr;
            // A suppressed pixel must become 0; any other pixel must carry the feature value
            // unchanged.
            const uint8_t expect = suppress ? 0 : feature.at(x, y);
            // Feature values are drawn from 1 to 255, so a 0 in dst under a non-zero feature pixel
            // can only be a suppression. The count comes from the library's output, not from the
            // reference.
            suppressed += dst.at(x, y) == 0 && feature.at(x, y) != 0;
            if (dst.at(x, y) == expect) continue;
            // The first term carries a relative error of 2e-5 in the sums through both sides:
            // 2|tr|·top.t for tr^2, and |thr|·(top.a|C| + |A|·top.c + 2|B|·top.b) for det·thr. The
            // second term allows a relative 1e-6 on the two final products.
            const double margin = 2e-5 * (2 * std::fabs(tr) * top.t + std::fabs(thr) * (top.a * std::fabs(C) +
                                                                                         std::fabs(A) * top.c +
                                                                                         2 * std::fabs(B) * top.b)) +
                                  1e-6 * (tr * tr + std::fabs(det * thr));
            // A mismatch is excused only near the decision boundary, and only if dst holds one of
            // the two legal outcomes (0 or the feature value). Any other byte fails even there.
            if (std::fabs(tr * tr - det * thr) <= margin && (dst.at(x, y) == 0 || dst.at(x, y) == feature.at(x, y)))
                continue;
            ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") " << int(dst.at(x, y)) << " expected "
                          << int(expect) << " (tr^2 " << tr * tr << ", det * threshold " << det * thr << ")";
            // Returning at the first bad pixel keeps one broken case to one failure message.
            return -1;
        }
    return suppressed;
}

// Paints square blocks of one random grey, 2 to 6 pixels on a side, chosen from a 64 x 64 table
// that wraps. The grid is shifted by 16 pixels, and noise of ±8 is clamped to 0..255. Example:
// block 4 at x = 0 reads table column (16 / 4) % 64 = 4. The block edges give both suppressed and
// kept pixels.
void fillScene(TestImage<uint8_t>& img, Rng& rng) {
    const int block = int(rng.uniformInt(2, 6));
    std::vector<int> level(64 * 64);
    for (int& v : level) v = int(rng.uniformInt(0, 255));
    img.fill([&](int x, int y, int) {
        const int v = level[size_t(((y + 16) / block) % 64) * 64 + size_t(((x + 16) / block) % 64)] +
                      int(rng.uniformInt(-8, 8));
        return v < 0 ? 0 : v > 255 ? 255 : v;
    });
}

// Pairs of derivative filter and mask code; Sobel is the only filter tried with the 5x5 mask.
const int kFilters[4][2] = {{DerivativeFilterSobel, MaskCode3x3},
                            {DerivativeFilterSobel, MaskCode5x5},
                            {DerivativeFilterScharr, MaskCode3x3},
                            {DerivativeFilterCentralDiff, MaskCode3x3}};

TEST(LineSuppression, AgainstReference) {
    Rng rng(3621);
    int cases = 0;
    int64_t suppressed = 0, pixels = 0;
    for (int n : {1, 2, 3, 4, 5, 8})
        for (const auto& f : kFilters) {
            // k is the derivative mask's reach (1 for 3x3, 2 for 5x5). bt and bb are the rows the
            // window plus the mask reaches above and below; an even window reaches one row less
            // above. Example: n = 4 with 3x3 gives bt = 1 + 1 = 2, bb = 2 + 1 = 3, so sizes sit
            // around 5.
            const int k = f[1] == MaskCode5x5 ? 2 : 1, bt = (n % 2 ? n / 2 : n / 2 - 1) + k, bb = n / 2 + k;
            // ROIs around bt + bb both ways, and one with several tiles.
            const int sizes[5][2] = {{bt + bb - 1, bt + bb + 3}, {bt + bb, bt + bb}, {bt + bb + 1, bt + bb + 2},
                                     {bt + bb + 4, 3 * (bt + bb)}, {230 + n, 200 - n}};
            for (const auto& sz : sizes) {
                // std::max keeps every ROI side at least 1.
                const int w = std::max(1, sz[0]), h = std::max(1, sz[1]);
                TestImage<uint8_t> src(w, h, 1, 8, int(rng.uniformInt(0, 9)));
                TestImage<uint8_t> feature(w, h, 1, 0, 3);
                fillScene(src, rng);
                feature.fillRandom(rng, 1, 255);
                // Draws 0..16. The value 16 selects BorderReadAll. Any other value goes into bits
                // 4-7 as side flags, on a border kind that alternates between fixed value and
                // repeat edge from case to case. | binds tighter than ?:, so the flags join only
                // the alternating kind.
                const int flags = int(rng.uniformInt(0, 16));
                Config g{f[0], f[1], n, flags == 16 ? BorderReadAll : (cases % 2 ? BorderFixedValue : BorderRepeatEdge) | (flags << 4),
                         uint8_t(rng.uniformInt(0, 255)), float(rng.uniformReal(1.0, 30.0))};
                ++cases;
                // The buffer offset from 0 to 63 moves the work area across alignments.
                const int count = check(src, feature, g, int(rng.uniformInt(0, 63)));
                // One failing case ends the whole test, so its first failure is the only report.
                if (count < 0) return;
                suppressed += count, pixels += int64_t(w) * h;
            }
        }
    // Both decisions occur often.
    EXPECT_GT(suppressed, pixels / 10);
    // Both bounds are checked on the totals over all cases, so each decision has to occur on more
    // than a tenth of all pixels.
    EXPECT_LT(suppressed, pixels * 9 / 10);
}

TEST(LineSuppression, PinnedImages) {
    Rng rng(3622);
    const int w = 40, h = 30;
    TestImage<uint8_t> feature(w, h);
    feature.fillRandom(rng, 1, 255);
    // A flat source keeps every feature pixel (trace 0): repeated edges, or
    // the fixed value equal to the pixels.
    TestImage<uint8_t> flat(w, h, 1, 4);
    // With every pixel 80 all derivatives are 0, so tr = 0 and 0 > det * threshold cannot hold.
    flat.fill([](int, int, int) { return 80; });
    // The words tried are repeat edge, fixed value (the Config value 80 equals the pixels), repeat
    // edge with side flags 0x30, and read-all.
    for (int word : {int(BorderRepeatEdge), int(BorderFixedValue), BorderRepeatEdge | 0x30, int(BorderReadAll)})
        for (const auto& f : kFilters) {
            int size = 0;
            ASSERT_EQ(kbriLineSuppressionGetBufferSize(ImageSize{w, h}, f[1], 3, PixelType8u, 1, &size), StatusOk);
            WorkBuffer buf(size, 0);
            TestImage<uint8_t> dst(w, h);
            // N = 3 here matches the N given to the size query above.
            ASSERT_EQ(call(flat, feature, dst, Config{f[0], f[1], 3, word, 80, 10.0f}, buf.data()), StatusOk);
            EXPECT_TRUE(dst.sameRoi(feature)) << word << " " << f[0];
        }
    // A straight step edge: det = 0 wherever the window sees only the edge,
    // which suppresses those pixels for any finite threshold; far from the
    // edge the feature stays.
    TestImage<uint8_t> step(w, h, 1, 4);
    // A vertical step: columns 0..19 hold 10 and columns 20 onward hold 200, so every row is the
    // same.
    step.fill([](int x, int, int) { return x < 20 ? 10 : 200; });
    int size = 0;
    ASSERT_EQ(kbriLineSuppressionGetBufferSize(ImageSize{w, h}, MaskCode3x3, 3, PixelType8u, 1, &size), StatusOk);
    WorkBuffer buf(size, 0);
    TestImage<uint8_t> dst(w, h);
    // The threshold 1e6 keeps pixels away from the edge only because there tr = 0 and det = 0, so
    // 0 > 0 is false.
    ASSERT_EQ(call(step, feature, dst, Config{DerivativeFilterSobel, MaskCode3x3, 3, BorderRepeatEdge, 0, 1e6f},
                   buf.data()),
              StatusOk);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A 3x3 Sobel at column 19 or 20 spans the step; the window of 3 widens that by one
            // column on each side, to 18..21. Rows differ in nothing, so y plays no part.
            const bool sees = x >= 18 && x <= 21;  // gradients at 19 and 20, window reach 1
            EXPECT_EQ(dst.at(x, y), sees ? 0 : feature.at(x, y)) << x << ", " << y;
        }
    // A NaN threshold keeps everything.
    TestImage<uint8_t> noisy(w, h, 1, 4);
    noisy.fillRandom(rng, 0, 255);
    // Every comparison with NaN is false, so the test expects no pixel to meet tr^2 > det *
    // threshold.
    ASSERT_EQ(call(noisy, feature, dst,
                   Config{DerivativeFilterScharr, MaskCode3x3, 3, BorderRepeatEdge, 0,
                          std::numeric_limits<float>::quiet_NaN()},
                   buf.data()),
              StatusOk);
    EXPECT_TRUE(dst.sameRoi(feature));
}

TEST(LineSuppression, Statuses) {
    TestImage<uint8_t> src(10, 10, 1, 0), feature(10, 10), dst(10, 10);
    // The buffer only has to be non-null for the argument checks made here.
    uint8_t buf[64] = {};
    const ImageSize roi{10, 10};
    // Fixes the feature and destination steps, threshold 1.0 and value 0, leaving each argument
    // under test free.
    auto f = [&](const uint8_t* s, int ss, const uint8_t* fe, uint8_t* d, ImageSize r, int type, int mask, int n,
                 int border, uint8_t* b) {
        return kbriLineSuppression_8u_C1R(s, ss, fe, feature.stepInt(), d, dst.stepInt(), r, type, mask, n, 1.0f,
                                          border, 0, b);
    };
    const int ss = src.stepInt();
    // A null feature pointer is reported even though the size, filter type, mask, window and
    // border are all invalid too, so the pointer check comes first.
    EXPECT_EQ(f(src.roi(), ss, nullptr, dst.roi(), ImageSize{0, 0}, 1, 44, 0, 256, buf), StatusNullPointer);
    EXPECT_EQ(f(src.roi(), ss, feature.roi(), dst.roi(), roi, 2, 33, 3, 1, nullptr), StatusNullPointer);
    // A zero width is reported before the invalid filter type 1, the mask 44 and the window 0.
    EXPECT_EQ(f(src.roi(), ss, feature.roi(), dst.roi(), ImageSize{0, 3}, 1, 44, 0, 256, buf), StatusBadSize);
    // Types 2, 5 and 8 get past the filter type check and type 1 does not. Mask 55 is refused with
    // types 5 and 8 but accepted with type 2, and mask 44 is refused with type 2.
    EXPECT_EQ(f(src.roi(), ss, feature.roi(), dst.roi(), roi, 1, 44, 0, 256, buf), StatusBadFilterType);
    EXPECT_EQ(f(src.roi(), ss, feature.roi(), dst.roi(), roi, 5, 55, 0, 256, buf), StatusBadMaskCode);
    EXPECT_EQ(f(src.roi(), ss, feature.roi(), dst.roi(), roi, 8, 55, 0, 256, buf), StatusBadMaskCode);
    EXPECT_EQ(f(src.roi(), ss, feature.roi(), dst.roi(), roi, 2, 44, 0, 256, buf), StatusBadMaskCode);
    // Reflect and neutral kinds, 256, side flags on kind 0 (0x10) and a negative word are all
    // refused.
    for (int word : {int(BorderReflect), int(BorderNeutral), 256, 0x10, -15})
        EXPECT_EQ(f(src.roi(), ss, feature.roi(), dst.roi(), roi, 2, 55, 0, word, buf), StatusBadBorder) << word;
    // With a negative source step, window 0 still gives StatusBadSize and window 3 gives
    // StatusBadStep, so the window is checked before the step.
    EXPECT_EQ(f(src.roi(), -ss, feature.roi(), dst.roi(), roi, 2, 33, 0, 1, buf), StatusBadSize);
    EXPECT_EQ(f(src.roi(), -ss, feature.roi(), dst.roi(), roi, 2, 33, 3, 1, buf), StatusBadStep);
    // A feature or source pointer equal to the destination is refused.
    EXPECT_EQ(f(src.roi(), ss, dst.roi(), dst.roi(), roi, 2, 33, 3, 1, buf), StatusInPlaceNotSupported);
    EXPECT_EQ(f(dst.roi(), ss, feature.roi(), dst.roi(), roi, 2, 33, 3, 1, buf), StatusInPlaceNotSupported);
    // A source step of 0: the gradient filter's refusal is returned.
    int size = 0;
    ASSERT_EQ(kbriLineSuppressionGetBufferSize(roi, MaskCode3x3, 3, PixelType8u, 1, &size), StatusOk);
    std::vector<uint8_t> work(size_t(size) + 64);
    // Step 0 is refused by the gradient filter of type 2, while type 8 runs with it.
    EXPECT_EQ(f(src.roi(), 0, feature.roi(), dst.roi(), roi, 2, 33, 3, 1, work.data()), StatusBadStep);
    EXPECT_EQ(f(src.roi(), 0, feature.roi(), dst.roi(), roi, 8, 33, 3, 1, work.data()), StatusOk);
    // The size is the Harris size.
    int harris = 0;
    // The same ROI, mask, window and pixel type go to both queries, so their sizes can be compared
    // directly.
    ASSERT_EQ(kbriHarrisCornerGetBufferSize(ImageSize{77, 51}, MaskCode5x5, 4, PixelType8u, 1, &harris), StatusOk);
    ASSERT_EQ(kbriLineSuppressionGetBufferSize(ImageSize{77, 51}, MaskCode5x5, 4, PixelType8u, 1, &size), StatusOk);
    EXPECT_EQ(size, harris);
    // Three channels are refused by the line suppression size query.
    EXPECT_EQ(kbriLineSuppressionGetBufferSize(ImageSize{77, 51}, MaskCode5x5, 4, PixelType8u, 3, &size),
              StatusUnsupportedChannels);
}

}  // namespace
