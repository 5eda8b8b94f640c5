// Bordered box filter: the two running-sum kernels bit for bit against a
// replay of their order of additions, the whole filter against a
// double-precision window mean over every path, border kind and flag set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "derivative_support.h"
#include "filter/derivative/derivative.h"
#include "filter/derivative/mean_kernels.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using dertest::bits;
using dertest::WorkBuffer;
using kbrtest::Rng;
using kbrtest::TestImage;

// The row-sum kernel's order: horizontal running values per source row,
// then the vertical accumulator A = H0 + ... + H(mh-2), S = A + H(y+mh-1),
// A = S - H(y).
std::vector<float> rowSumsReference(const TestImage<float>& src, int W, int H, int mw, int mh) {
    // Builds the expected output of meanFilterRowSums_32f_C1R, replaying its float operations in
    // the same order, so the test can compare bit for bit rather than within a tolerance. The
    // source must hold W + mw - 1 columns and H + mh - 1 rows, and each output (x, y) averages the
    // window whose top-left corner is (x, y).
    std::vector<float> out(size_t(W) * H);
    // A 1 x 1 mask copies the pixels unscaled, so no multiply by f = 1 touches them; the kernel's
    // result is held to the same bits.
    if (mw == 1 && mh == 1) {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) out[size_t(y) * W + x] = src.at(x, y);
        return out;
    }
    // Scale made as the product of two floats, matching the row-sum kernel; the column-sum
    // reference below converts the integer product instead.
    const float f = 1.0f / (float(mw) * float(mh));
    // One horizontal running-sum row for every source row, H + mh - 1 in all, so the vertical pass
    // can reach row y + mh - 1 for the last output.
    std::vector<std::vector<float>> hs(size_t(H + mh - 1), std::vector<float>(W));
    for (int r = 0; r < H + mh - 1; ++r) {
        if (mw == 1) {
            for (int x = 0; x < W; ++x) hs[r][x] = src.at(x, r);
            continue;
        }
        // Seeds v with the first mw - 1 pixels, so each step adds one entering pixel, stores, then
        // removes the leaving one. With mw = 2, v starts as pixel 0, becomes p0 + p1 at x = 0,
        // then p1 after removing p0.
        float v = src.at(0, r);
        for (int i = 1; i < mw - 1; ++i) v = v + src.at(i, r);
        for (int x = 0; x < W; ++x) {
            v = v + src.at(x + mw - 1, r);
            hs[r][x] = v;
            // The removal comes after the store, so any rounding lost on the add stays in v for
            // every later column; the drift pinned below relies on this.
            v = v - src.at(x, r);
        }
    }
    // Vertical pass, one column at a time, over the stored horizontal sums.
    for (int x = 0; x < W; ++x) {
        if (mh == 1) {
            for (int y = 0; y < H; ++y) out[size_t(y) * W + x] = f * hs[y][x];
            continue;
        }
        // Seeds a with mh - 1 rows; each step adds the entering row into s, which is the window
        // sum, and removes the leaving row to get the next a.
        float a = hs[0][x];
        for (int r = 1; r <= mh - 2; ++r) a = a + hs[r][x];
        for (int y = 0; y < H; ++y) {
            // s covers rows y ... y + mh - 1, for example rows 0 ... 2 at y = 0 with mh = 3.
            const float s = a + hs[y + mh - 1][x];
            a = s - hs[y][x];
            out[size_t(y) * W + x] = f * s;
        }
    }
    return out;
}

// The column-sum kernel's order: C = 0 + O[0] + ... + O[mh-1] per column,
// s = C[0] + ... + C[mw-1], output f s, s = s + (C[x+mw] - C[x]);
// C = (O[j+mh] - O[j]) + C.
std::vector<float> columnSumsReference(const TestImage<float>& src, int W, int H, int mw, int mh) {
    // Replays meanFilterColumnSums_32f_C1IR: c holds per-column vertical sums over the current mh
    // rows. It has one more slot than the W + mw - 1 columns that are filled; that last slot stays
    // 0 and is read only after the row's last output.
    std::vector<float> out(size_t(W) * H), c(size_t(W + mw), 0.0f);
    const float f = 1.0f / float(mw * mh);
    // Each sum starts from 0 and adds rows 0 ... mh - 1 in order, as the kernel does.
    for (int x = 0; x < W + mw - 1; ++x)
        for (int r = 0; r < mh; ++r) c[x] = c[x] + src.at(x, r);
    for (int j = 0; j < H; ++j) {
        // The horizontal sum is rebuilt from the column sums at the start of every row, so
        // horizontal drift does not carry from one row to the next.
        float s = c[0];
        for (int i = 1; i < mw; ++i) s = s + c[i];
        for (int x = 0; x < W; ++x) {
            out[size_t(j) * W + x] = f * s;
            // The difference of the entering and leaving column is formed first and then added,
            // and this grouping is part of the order compared bit for bit.
            s = s + (c[x + mw] - c[x]);
        }
        // Row j + mh exists only while j < H - 1, because the source has H + mh - 1 rows; the last
        // row therefore skips the update.
        if (j < H - 1)
            for (int x = 0; x < W + mw - 1; ++x) c[x] = (src.at(x, j + mh) - src.at(x, j)) + c[x];
    }
    return out;
}

// Sweeps masks up to 7 x 7 and regions up to 9 x 9, with strides that depend on the loop values so
// the combinations thin out without leaving fixed gaps. Each case checks the kernel bit for bit
// against rowSumsReference and checks that nothing outside the destination region was written.
TEST(MeanFilterKernels, RowSumsReplayTheirOrder) {
    Rng rng(31);
    for (int mh = 1; mh <= 7; ++mh)
        for (int mw = 1; mw <= 7; ++mw)
            for (int H = 1; H <= 9; H += 1 + (mh + mw) % 2)
                for (int W = 1; W <= 9; W += 1 + (mh * mw + H) % 3) {
                    // The source is exactly the region grown by the mask. The last constructor
                    // argument varies with the sizes, so the row stride changes between cases.
                    TestImage<float> src(W + mw - 1, H + mh - 1, 1, 0, 12, 4 * ((W + H) % 4));
                    src.fillRandom(rng, -100.0, 100.0);
                    TestImage<float> dst(W, H, 1, 0, 8, 4 * (W % 3));
                    ASSERT_NO_FATAL_FAILURE(kbr::meanFilterRowSums_32f_C1R(src.roi(), src.stepInt(), dst.roi(),
                                                                           dst.stepInt(), {W, H}, {mw, mh}));
                    // Guards around dst catch any write past the W x H region or into the row
                    // padding.
                    ASSERT_TRUE(dst.guardsIntact());
                    const auto want = rowSumsReference(src, W, H, mw, mh);
                    for (int y = 0; y < H; ++y)
                        for (int x = 0; x < W; ++x)
                            ASSERT_EQ(bits(dst.at(x, y)), bits(want[size_t(y) * W + x]))
                                << W << "x" << H << " mask " << mw << "x" << mh << " at " << x << "," << y;
                }
}

// The column-sum kernel works in place: it reads the bordered image and writes the means back into
// it, shifted by the anchor (ax, ay). Every pixel outside that block must keep its original bits.
TEST(MeanFilterKernels, ColumnSumsReplayTheirOrderInPlace) {
    Rng rng(310);
    for (int mh = 1; mh <= 7; ++mh)
        for (int mw = 1; mw <= 7; ++mw)
            for (int H = 1; H <= 9; H += 2)
                for (int W = 1; W <= 9; W += 1 + (mw + H) % 2) {
                    TestImage<float> img(W + mw - 1, H + mh - 1, 1, 0, 8, 4);
                    img.fillRandom(rng, -100.0, 100.0);
                    // Untouched copy, since img itself is overwritten.
                    TestImage<float> orig(W + mw - 1, H + mh - 1, 1, 0, 8, 4);
                    dertest::cloneInto(img, orig);
                    // The anchors use the same rounding as windowMean: an even mask puts more of
                    // the window after the pixel than before it.
                    const int ax = (mw - 1) / 2, ay = (mh - 1) / 2;
                    // The scratch areas are sized for the kernel's arguments: column sums for W +
                    // mw columns plus slack, a ring of ay + 1 rows of W floats, and ay + 1
                    // pointers.
                    std::vector<float> sums(W + mw + 4), ring(size_t(W) * (ay + 1) + 4);
                    std::vector<uint8_t> pointers(8 * (ay + 1) + 1);
                    // The step is passed in floats, not bytes, and the pointer array starts one
                    // byte past the start of its vector.
                    kbr::meanFilterColumnSums_32f_C1IR(img.roi(), img.stepInt() / 4, {W, H}, {mw, mh}, {ax, ay},
                                                       sums.data(), ring.data(),
                                                       reinterpret_cast<float**>(pointers.data() + 1));
                    ASSERT_TRUE(img.guardsIntact());
                    const auto want = columnSumsReference(orig, W, H, mw, mh);
                    for (int y = 0; y < H + mh - 1; ++y)
                        for (int x = 0; x < W + mw - 1; ++x) {
                            // An output pixel sits at (x - ax, y - ay) of the reference; any other
                            // pixel of the block must equal the original.
                            const bool output = x >= ax && x < ax + W && y >= ay && y < ay + H;
                            const float expect = output ? want[size_t(y - ay) * W + (x - ax)] : orig.at(x, y);
                            ASSERT_EQ(bits(img.at(x, y)), bits(expect))
                                << W << "x" << H << " mask " << mw << "x" << mh << " at " << x << "," << y;
                        }
                }
}

// ---------------------------------------------------------------------------
// The whole filter.
// ---------------------------------------------------------------------------

// Index of the extended image along one axis of n pixels: flagged sides read
// memory; repeated edges clamp; reflection mirrors about the ends of the
// copied span [lo, hi] (which includes the pixels beyond flagged sides),
// periodically when the span is short.
bool extend(int64_t i, int64_t n, int kind, bool before, bool after, int64_t reachBefore, int64_t reachAfter,
            int64_t& out) {
    // Inside the axis, or beyond a side whose read flag is set, the index is used as is, so the
    // pixel comes from memory next to the region.
    if ((i >= 0 && i < n) || (i < 0 && before) || (i >= n && after)) {
        out = i;
        return true;
    }
    // false tells windowMean to use the caller's fixed value for this tap.
    if (kind == BorderFixedValue) return false;
    if (kind == BorderRepeatEdge) {
        out = i < 0 ? 0 : n - 1;
        return true;
    }
    // The mirror span takes in the flagged reach, so reflection happens about the farthest pixel
    // that may be read. With n = 5 and only the before flag set at reach 2, the span is [-2, 4].
    const int64_t lo = before ? -reachBefore : 0, hi = after ? n - 1 + reachAfter : n - 1, span = hi - lo + 1;
    // A span of one pixel has period 0; this case returns it directly and so avoids a modulo by
    // zero.
    if (span == 1) {
        out = lo;
        return true;
    }
    // Mirroring without repeating the end pixel has period 2 * span - 2. With n = 5 and no flags,
    // period 8: i = -2 gives k = 6 and index 2, and i = 5 gives k = 5 and index 3.
    const int64_t period = 2 * span - 2;
    // The double modulo keeps k in [0, period) for negative offsets. When the span is shorter than
    // the reach, it folds repeatedly; with n = 2, i = 4 maps to 0.
    const int64_t k = (((i - lo) % period) + period) % period;
    out = lo + (k < span ? k : period - k);
    return true;
}

// Expected filter output in double precision: sums the mw x mh window anchored at (x, y), taking
// each tap from memory, from a reflected or clamped index, or from the fixed value.
double windowMean(const TestImage<float>& src, int x, int y, int mw, int mh, int border, float value) {
    // The window covers x - ax ... x + rx and y - ay ... y + by. A width of 4 gives ax = 1 and rx
    // = 2.
    const int ax = (mw - 1) / 2, ay = (mh - 1) / 2, rx = mw - 1 - ax, by = mh - 1 - ay;
    // With all four read flags set, every tap reads memory at its own coordinates, and the border
    // kind is never consulted.
    const bool all = (border & BorderReadAll) == BorderReadAll;
    const int kind = border & 0xF;
    double sum = 0;
    for (int dy = -ay; dy <= by; ++dy)
        for (int dx = -ax; dx <= rx; ++dx) {
            int64_t sx = x + dx, sy = y + dy;
            // Both axes must succeed. If either is fixed-value out of range, the whole tap takes
            // value, even when the other axis is inside.
            bool real = all;
            if (!all)
                real = extend(y + dy, src.height(), kind, border & BorderReadTop, border & BorderReadBottom, ay, by,
                              sy) &&
                       extend(x + dx, src.width(), kind, border & BorderReadLeft, border & BorderReadRight, ax, rx,
                              sx);
            sum += real ? src.at(int(sx), int(sy)) : value;
        }
    return sum / (mw * mh);
}

// One case of the full-filter sweep: region size and mask size.
struct Relation {
    ImageSize roi, mask;
};

// Region larger than the mask, one pixel larger, equal, smaller; odd, even
// and non-square masks.
const Relation kRelations[] = {
    {{9, 8}, {3, 3}}, {{11, 7}, {4, 2}}, {{8, 9}, {2, 5}}, {{10, 10}, {5, 5}}, {{9, 6}, {1, 3}}, {{7, 9}, {3, 1}},
    {{4, 4}, {3, 3}}, {{5, 3}, {4, 2}},  {{3, 6}, {2, 5}}, {{3, 3}, {3, 3}},   {{4, 2}, {4, 2}}, {{5, 5}, {7, 7}},
    {{2, 6}, {4, 3}}, {{6, 1}, {3, 3}},  {{1, 1}, {2, 2}}, {{9, 9}, {2, 2}},   {{3, 3}, {2, 2}}, {{8, 3}, {1, 1}},
};

// Crosses every relation with every border word the helper accepts, both out of place and in
// place. Each result is compared within a tolerance to windowMean, and the test checks that
// margins, guards and the work buffer's guard are untouched.
TEST(MeanFilter, EveryRelationBorderAndPathAgainstWindowMean) {
    Rng rng(3131);
    int failures = 0;
    for (const Relation& rel : kRelations)
        for (int border : dertest::acceptedBorderWords())
            for (bool inPlace : {false, true}) {
                const ImageSize roi = rel.roi, mask = rel.mask;
                // The source has a 4-pixel margin of random data that flagged sides read and that
                // the loop below visits at x, y down to -4.
                TestImage<float> src(roi.width, roi.height, 1, 4, 8, 4);
                src.fillRandom(rng, -1.0, 1.0);
                TestImage<float> dst(roi.width, roi.height, 1, 0, 12, 8);
                int size = 0;
                ASSERT_EQ(kbr::meanFilterBorderGetBufferSize(roi, mask, PixelType32f, 1, &size), StatusOk);
                // The buffer is exactly the size reported, placed at a random multiple of 4 bytes
                // from its start, and its guard detects writes past that size.
                WorkBuffer buf(size, int(rng.uniformInt(0, 3)) * 4);
                const float value = float(rng.uniformReal(-1, 1));
                // In place: a copy filtered onto itself (its margin is read,
                // never written).
                TestImage<float> same(roi.width, roi.height, 1, 4, 8, 4);
                // Same layout as src, so its margin can be compared bit for bit with src's
                // afterwards.
                dertest::cloneInto(src, same);
                const StatusCode st =
                    inPlace ? kbr::meanFilterBorder_32f_C1R(same.roi(), same.stepInt(), same.roi(), same.stepInt(),
                                                            roi, mask, border, &value, buf.data())
                            : kbr::meanFilterBorder_32f_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), roi,
                                                            mask, border, &value, buf.data());
                ASSERT_EQ(st, StatusOk);
                // The streamed message attaches only to this assertion; the loop reports its own
                // context.
                ASSERT_TRUE(dst.guardsIntact() && same.guardsIntact() && buf.guardIntact())
                    << roi.width << "x" << roi.height << " mask " << mask.width << "x" << mask.height << " border "
                    << border << (inPlace ? " in place" : "");
                // Running sums along the rows and down the columns: a rounding
                // per addition and removal, each a few 2^-24 of the window.
                const double tol = 4e-7 * (roi.width + roi.height + mask.width + mask.height) + 1e-6;
                // Visits the 4-pixel ring around the region as well. Out of place only the inside
                // is checked; in place the ring must still match src.
                for (int y = -4; y < roi.height + 4; ++y)
                    for (int x = -4; x < roi.width + 4; ++x) {
                        const bool inside = x >= 0 && y >= 0 && x < roi.width && y < roi.height;
                        if (!inside) {
                            // Only the first four failures are reported, to keep the output short;
                            // failures keeps counting past that.
                            if (inPlace && bits(same.at(x, y)) != bits(src.at(x, y)) && ++failures < 5)
                                ADD_FAILURE() << "in place wrote outside the region at " << x << "," << y;
                            continue;
                        }
                        const double want = windowMean(src, x, y, mask.width, mask.height, border, value);
                        const float got = inPlace ? same.at(x, y) : dst.at(x, y);
                        // The negated comparison also counts a NaN result as a failure. With a 9 x
                        // 8 region and a 3 x 3 mask, the tolerance is 4e-7 * 23 + 1e-6, about
                        // 1.0e-5.
                        if (!(std::fabs(got - want) <= tol) && ++failures < 5)
                            ADD_FAILURE() << roi.width << "x" << roi.height << " mask " << mask.width << "x"
                                          << mask.height << " border 0x" << std::hex << border << std::dec
                                          << (inPlace ? " in place" : "") << " at (" << x << ", " << y << "): " << got
                                          << " want " << want;
                    }
            }
    // Catches failures beyond the four that were printed.
    EXPECT_EQ(failures, 0);
}

// Exact single cases: bit copies, the reach of an even mask, reflection at the far edge, and band
// columns summed afresh against drift.
TEST(MeanFilter, PinnedCases) {
    // A 1 x 1 mask out of place copies the bits, NaN payloads included.
    TestImage<float> src(5, 3), dst(5, 3);
    // Each pixel gets a distinct bit pattern, so a copy that altered or reordered pixels would
    // show.
    uint32_t payload = 0x7FC01234u;
    src.fill([&](int x, int y, int) {
        float v;
        uint32_t b = payload + uint32_t(x + 7 * y);
        std::memcpy(&v, &b, 4);
        return v;
    });
    std::vector<uint8_t> buf(1 << 16);
    // Repeat-edge with no fixed value pointer is accepted. The 64 KiB buffer is not sized by the
    // query but covers these small cases.
    ASSERT_EQ(kbr::meanFilterBorder_32f_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {5, 3}, {1, 1},
                                            BorderRepeatEdge, nullptr, buf.data()),
              StatusOk);
    EXPECT_TRUE(src.sameRoi(dst));
    // A 4 x 2 mask spans columns x - 1 ... x + 2 and rows y ... y + 1: an
    // impulse at (5, 4) reaches the outputs at columns 3 ... 6, rows 3 ... 4.
    TestImage<float> impulse(10, 8), out(10, 8);
    impulse.fill([](int x, int y, int) { return x == 5 && y == 4 ? 8.0f : 0.0f; });
    // The impulse value 8 over an 8-tap window gives exactly 1, so the comparison can be exact.
    ASSERT_EQ(kbr::meanFilterBorder_32f_C1R(impulse.roi(), impulse.stepInt(), out.roi(), out.stepInt(), {10, 8},
                                            {4, 2}, BorderRepeatEdge, nullptr, buf.data()),
              StatusOk);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(out.at(x, y), (x >= 3 && x <= 6 && y >= 3 && y <= 4) ? 1.0f : 0.0f) << x << "," << y;
    // Reflection with a mask width of 2: the last column averages itself
    // with its mirror, column w - 2; in place the right band overwrites the
    // interior's last column with the same mean.
    TestImage<float> ramp(6, 5, 1, 0, 4, 0), r2(6, 5);
    // Integer values keep every sum exact, so the expected means can be compared with ==.
    ramp.fill([](int x, int y, int) { return float(x * x + y); });
    for (bool inPlace : {false, true}) {
        float* d = inPlace ? ramp.roi() : r2.roi();
        const int ds = inPlace ? ramp.stepInt() : r2.stepInt();
        TestImage<float> copy(6, 5, 1, 0, 4, 0);
        dertest::cloneInto(ramp, copy);
        ASSERT_EQ(kbr::meanFilterBorder_32f_C1R(ramp.roi(), ramp.stepInt(), d, ds, {6, 5}, {2, 2}, BorderReflect,
                                                nullptr, buf.data()),
                  StatusOk);
        const TestImage<float>& result = inPlace ? ramp : r2;
        // With a 2 x 2 mask the window is x ... x + 1 and y ... y + 1. Column 6 reflects to 4 (n =
        // 6, period 10, k = 6, giving 10 - 6), so (5, 0) averages 25, 16, 26 and 17 to 21.
        EXPECT_EQ(result.at(5, 0), (copy.at(5, 0) + copy.at(4, 0) + copy.at(5, 1) + copy.at(4, 1)) / 4);
        // Row 5 reflects to 3 in the same way.
        EXPECT_EQ(result.at(4, 4), (copy.at(4, 4) + copy.at(5, 4) + copy.at(4, 3) + copy.at(5, 3)) / 4);
        // Restores the ramp so the next pass starts from the same data.
        if (inPlace) dertest::cloneInto(copy, ramp);
    }
    // The two band columns (rows) are summed afresh from the bordered block,
    // not by the interior's running value, which has lost the 1 beside 1e8
    // (float spacing 8 there): output 4 is (7 + 9) / 2 = 8 on both paths,
    // where the running sum would give 7.5 (out of place) or 6 (in place).
    for (bool vertical : {false, true})
        for (bool inPlace : {false, true}) {
            const int w = vertical ? 2 : 6, h = vertical ? 6 : 2;
            TestImage<float> drift(w, h), out(w, h);
            drift.fill([&](int x, int y, int) {
                const int i = vertical ? y : x;
                // Along the line the values are 1e8, 1, 3, 5, 7, 9. 1e8 is exact in float, and
                // adding 1 to it rounds back to 1e8.
                return i == 0 ? 1e8f : float(2 * i - 1);
            });
            float* d = inPlace ? drift.roi() : out.roi();
            const int ds = inPlace ? drift.stepInt() : out.stepInt();
            const ImageSize mask = vertical ? ImageSize{1, 2} : ImageSize{2, 1};
            // A two-tap mask along one axis only, with reflection. Output 5 reads pixel 6, which
            // reflects to 4, so it is (9 + 7) / 2 = 8 as well.
            ASSERT_EQ(kbr::meanFilterBorder_32f_C1R(drift.roi(), drift.stepInt(), d, ds, {w, h}, mask, BorderReflect,
                                                    nullptr, buf.data()),
                      StatusOk);
            const TestImage<float>& result = inPlace ? drift : out;
            auto at = [&](int i, int j) { return vertical ? result.at(j, i) : result.at(i, j); };
            for (int j = 0; j < 2; ++j) {
                EXPECT_EQ(at(4, j), 8.0f) << "vertical " << vertical << " in place " << inPlace << " line " << j;
                EXPECT_EQ(at(5, j), 8.0f) << "vertical " << vertical << " in place " << inPlace << " line " << j;
            }
            if (!inPlace) {
                // Running value after the lost 1: 0, then 3, 2, 7, 4, 11. That gives outputs 1.5,
                // 3.5 and 5.5 at 1 ... 3 instead of 2, 4 and 6.
                EXPECT_EQ(at(3, 0), 5.5f) << "vertical " << vertical;  // the running value's own drift
            }
        }
}

// The four area sizes written from the layout rules.
int64_t layoutTotal(int64_t w, int64_t h, int64_t mw, int64_t mh, int64_t e, int64_t ch) {
    // Expected buffer size in bytes, where e is the element size and ch the channel count. BW and
    // BH are the region grown by the mask.
    const int64_t ax = (mw - 1) / 2, ay = (mh - 1) / 2, BW = w + mw - 1, BH = h + mh - 1;
    // For a 20 x 10 region, a 3 x 5 mask, 4-byte elements and one channel: ax = 1, ay = 2, BW =
    // 22, BH = 14, so the edge area is 4 * (44 * 6 + 28 * 3) = 1392.
    const int64_t edge = 4 * ch * (2 * BW * (2 * mh - ay - 2) + 2 * BH * (2 * mw - ax - 2) + (mh == 2 ? BW : 0) +
                                   (mw == 2 ? BH : 0));
    // 64 plus ay + 1 rows of the region's width. For the same case, 64 + 20 * 3 * 4 = 304.
    int64_t rows = 64 + ch * w * (ay + 1) * e;
    // When the region is no more than one mask past the mask in either direction, the area grows
    // to the whole bordered block if that is larger.
    if ((w - mw + 1 <= mw || h - mh + 1 <= mh) && e * ch * BW * BH > rows) rows = e * ch * BW * BH;
    // Adds the column-sum area (4 bytes per column for one channel, else 16) and 8 bytes per
    // pointer. The same case totals 1392 + 104 + 304 + 24 = 1824.
    return edge + (ch == 1 ? 4 : 16) * (BW + 4) + rows + 8 * (ay + 1);
}

// Checks the reported size against layoutTotal for three type and channel mixes, probes the 2^31 -
// 1 limit, and checks the argument errors.
TEST(MeanFilter, BufferSizesAndTheirLimit) {
    int size = 0;
    ASSERT_EQ(kbr::meanFilterBorderGetBufferSize({20, 10}, {3, 5}, PixelType32f, 1, &size), StatusOk);
    EXPECT_EQ(size, layoutTotal(20, 10, 3, 5, 4, 1));
    ASSERT_EQ(kbr::meanFilterBorderGetBufferSize({7, 3}, {4, 4}, PixelType16u, 3, &size), StatusOk);
    EXPECT_EQ(size, layoutTotal(7, 3, 4, 4, 2, 3));
    ASSERT_EQ(kbr::meanFilterBorderGetBufferSize({7, 30}, {2, 2}, PixelType8u, 4, &size), StatusOk);
    EXPECT_EQ(size, layoutTotal(7, 30, 2, 2, 1, 4));
    // Find a size of exactly 2^31 - 1 and one of 2^31 (8u, one channel,
    // 1 x 1 mask and one row: 5w + 88 bytes; height 2, mask 1 x 2: 25w + 88
    // plus the raised row area ...): search the widths near the limit.
    bool foundEdge = false, foundOver = false;
    // Widens the search over mask heights and heights until both an exact hit and an overflow are
    // found; the loop then stops.
    for (int mh = 1; mh <= 4 && !(foundEdge && foundOver); ++mh)
        for (int h = 1; h <= 40 && !(foundEdge && foundOver); ++h) {
            const int64_t t1 = layoutTotal(1000, h, 1, mh, 1, 1), t2 = layoutTotal(1001, h, 1, mh, 1, 1);
            // layoutTotal is taken as linear in w for fixed h and mh: the slope comes from two
            // widths and the intercept is projected back to w = 0.
            const int64_t slope = t2 - t1, base = t1 - 1000 * slope;
            for (int64_t target : {int64_t(INT32_MAX), int64_t(INT32_MAX) + 1}) {
                // Only whole widths can hit the target exactly.
                if ((target - base) % slope != 0) continue;
                const int64_t w = (target - base) / slope;
                // Rejects widths that overflow int and widths where the raised row area breaks
                // linearity; the direct recomputation must equal the target.
                if (w > INT32_MAX || layoutTotal(w, h, 1, mh, 1, 1) != target) continue;
                // Preset so the overflow case can show the output is left untouched.
                size = -1;
                const StatusCode st = kbr::meanFilterBorderGetBufferSize({int(w), h}, {1, mh}, PixelType8u, 1, &size);
                if (target == INT32_MAX) {
                    EXPECT_EQ(st, StatusOk);
                    EXPECT_EQ(size, INT32_MAX);
                    foundEdge = true;
                } else {
                    // A total of 2^31 must fail rather than wrap into a negative int.
                    EXPECT_EQ(st, StatusSizeTooLarge);
                    EXPECT_EQ(size, -1);
                    foundOver = true;
                }
            }
        }
    // Fails if no height gave a width that hits either target.
    EXPECT_TRUE(foundEdge && foundOver);
    // Argument errors: a null result pointer, zero width, zero mask height, an unsupported pixel
    // type, and two channels.
    EXPECT_EQ(kbr::meanFilterBorderGetBufferSize({7, 3}, {4, 4}, PixelType32f, 1, nullptr), StatusNullPointer);
    EXPECT_EQ(kbr::meanFilterBorderGetBufferSize({0, 3}, {4, 4}, PixelType32f, 1, &size), StatusBadSize);
    EXPECT_EQ(kbr::meanFilterBorderGetBufferSize({7, 3}, {4, 0}, PixelType32f, 1, &size), StatusBadMaskCode);
    EXPECT_EQ(kbr::meanFilterBorderGetBufferSize({7, 3}, {4, 4}, PixelType32s, 1, &size), StatusBadPixelType);
    EXPECT_EQ(kbr::meanFilterBorderGetBufferSize({7, 3}, {4, 4}, PixelType32f, 2, &size), StatusUnsupportedChannels);
}

// Each call repairs the fault the previous call reported and leaves the later ones bad. The status
// seen therefore fixes the order of checks: null pointers (source, destination, buffer), then
// steps, size, mask, border word, and last the fixed value pointer.
TEST(MeanFilter, StatusOrder) {
    TestImage<float> a(6, 6, 1, 2);
    std::vector<uint8_t> buf(1 << 14);
    const float v = 1.0f;
    auto call = [&](const float* s, int ss, float* d, int ds, ImageSize roi, ImageSize mask, int border,
                    const float* pv, uint8_t* b) { return kbr::meanFilterBorder_32f_C1R(s, ss, d, ds, roi, mask, border, pv, b); };
    const int st = a.stepInt();
    EXPECT_EQ(call(nullptr, 0, a.roi(), 0, {0, 0}, {0, 0}, -1, nullptr, buf.data()), StatusNullPointer);
    EXPECT_EQ(call(a.roi(), 0, nullptr, 0, {0, 0}, {0, 0}, -1, nullptr, buf.data()), StatusNullPointer);
    EXPECT_EQ(call(a.roi(), 0, a.roi(), 0, {0, 0}, {0, 0}, -1, nullptr, nullptr), StatusNullPointer);
    // A zero source step is rejected once all pointers are present.
    EXPECT_EQ(call(a.roi(), 0, a.roi(), st, {0, 0}, {0, 0}, -1, nullptr, buf.data()), StatusBadStep);
    // A negative destination step is rejected as well.
    EXPECT_EQ(call(a.roi(), st, a.roi(), -4, {0, 0}, {0, 0}, -1, nullptr, buf.data()), StatusBadStep);
    // Zero height with a valid width is a size error, ahead of the still-zero mask.
    EXPECT_EQ(call(a.roi(), st, a.roi(), st, {6, 0}, {0, 0}, -1, nullptr, buf.data()), StatusBadSize);
    EXPECT_EQ(call(a.roi(), st, a.roi(), st, {6, 6}, {3, 0}, -1, nullptr, buf.data()), StatusBadMaskCode);
    EXPECT_EQ(call(a.roi(), st, a.roi(), st, {6, 6}, {3, 3}, 0x100, nullptr, buf.data()), StatusBadBorder);
    // Out-of-range border words, including -1 and values in the upper bits, fail before the value
    // pointer is checked.
    EXPECT_EQ(call(a.roi(), st, a.roi(), st, {6, 6}, {3, 3}, -1, nullptr, buf.data()), StatusBadBorder);
    EXPECT_EQ(call(a.roi(), st, a.roi(), st, {6, 6}, {3, 3}, 0x10, nullptr, buf.data()), StatusBadBorder);
    EXPECT_EQ(call(a.roi(), st, a.roi(), st, {6, 6}, {3, 3}, 2, nullptr, buf.data()), StatusBadBorder);
    // Fixed-value borders need the value pointer, and its absence is reported only after the
    // border word passes.
    EXPECT_EQ(call(a.roi(), st, a.roi(), st, {6, 6}, {3, 3}, BorderFixedValue, nullptr, buf.data()), StatusNullPointer);
    EXPECT_EQ(call(a.roi(), st, a.roi(), st, {6, 6}, {3, 3}, 0xF6, nullptr, buf.data()), StatusNullPointer);
    // A 4 x 4 region in the 6 x 6 image leaves pixels beyond its right and bottom edges for the
    // flagged sides to read.
    EXPECT_EQ(call(a.roi(), st, a.roi(), st, {4, 4}, {3, 3}, 0xF6, &v, buf.data()), StatusOk);
    EXPECT_EQ(call(a.roi(), st, a.roi(), st, {4, 4}, {3, 3}, BorderFixedValue, &v, buf.data()), StatusOk);
    // Reflection does not need the value pointer, so null is accepted.
    EXPECT_EQ(call(a.roi(), st, a.roi(), st, {6, 6}, {3, 3}, BorderReflect, nullptr, buf.data()), StatusOk);
}

}  // namespace
