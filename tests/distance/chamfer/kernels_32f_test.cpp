// The float raster-pass kernels, bit for bit against order-exact references
// (one-pixel rules, the group evaluation and its column split): random
// widths, heights, zero shares and weights, padded rows on and off 16-byte
// boundaries; the builders' blocks; and the kernels' worked cases.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "chamfer_cases.h"
#include "chamfer_reference.h"
#include "distance/chamfer_kernels.h"
#include "kbrcv.h"
#include "support/bits.h"
#include "support/rounding.h"

namespace {

using namespace chamfertest;
using namespace kbr;
using kbrtest::bits;
using kbrtest::Rng;
using kbrtest::TestImage;

// Views a weight record as a flat float array, so the checks can compare it element by element (80
// floats of a pass table, 24 of the general 5x5 weights) with the reference vectors.
const float* floats(const void* record) { return static_cast<const float*>(record); }

// A source with about `zeroPercent` zero bytes.
TestImage<uint8_t> source(int w, int h, int zeroPercent, Rng& rng) {
    // Padding of 0 to 7 bytes and a start offset of 0 to 15 bytes let source rows begin at any
    // byte, on or off a 16-byte boundary.
    kbrtest::Layout l;
    l.width = w;
    l.height = h;
    l.padBytes = int(rng.uniformInt(0, 7));
    l.alignOffset = int(rng.uniformInt(0, 15));
    TestImage<uint8_t> im(l);
    // Each pixel is zero when a draw from 0..99 falls below zeroPercent; for example, 60 zeroes
    // about 60 of every 100 pixels. Other pixels take any value from 1 to 255.
    im.fill([&](int, int, int) { return rng.uniformInt(0, 99) < zeroPercent ? 0 : int(rng.uniformInt(1, 255)); });
    return im;
}

// A destination whose rows start on a 16-byte boundary or 4, 8, 12 bytes
// after one, filled with distances (some at FLT_MAX).
TestImage<float> destination(int w, int h, Rng& rng) {
    kbrtest::Layout l;
    l.width = w;
    l.height = h;
    // Padding and offset stay multiples of 4 bytes, so floats keep their 4-byte alignment while
    // rows fall 0, 4, 8 or 12 bytes past a 16-byte boundary.
    l.padBytes = int(4 * rng.uniformInt(0, 4));
    l.alignOffset = int(4 * rng.uniformInt(0, 3));
    TestImage<float> im(l);
    im.fill([&](int, int, int) {
        // One draw in ten gives FLT_MAX, one gives 0, and the rest are real distances in [0, 60).
        const int64_t r = rng.uniformInt(0, 9);
        return r == 0 ? FLT_MAX : r == 1 ? 0.0f : float(rng.uniformReal(0.0, 60.0));
    });
    return im;
}

// Compares bit patterns, not values, so +0 against -0 counts as a difference. It reports the first
// mismatching pixel, and otherwise fails with "guards" when the test image's guard check reports
// damage. It returns true only when every pixel matches and the guards are intact.
bool sameBits(const TestImage<float>& im, const Grid<float>& g, std::string& where) {
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (bits(im.at(x, y)) != bits(g.at(x, y))) {
                where = (testing::Message() << "(" << x << ", " << y << "): " << im.at(x, y) << ", want " << g.at(x, y))
                            .GetString();
                return false;
            }
    where = im.guardsIntact() ? "" : "guards";
    return where.empty();
}

// The do-while makes the macro one statement. On failure it prints the pixel or "guards" message
// from sameBits.
#define EXPECT_SAME_BITS(im, g)                      \
    do {                                             \
        std::string where;                           \
        EXPECT_TRUE(sameBits(im, g, where)) << where; \
    } while (0)

// Weights: a in [0.1, 10); b = a, b below 2a, or b at least 2a.
struct Pair {
    float a, b;
};
// Kind 0 gives b = a. Kind 1 draws b from [0.5a, 1.99a), which stays below 2a. Any other kind
// draws b from [2a, 5a).
Pair weights(Rng& rng, int kind) {
    const float a = float(rng.uniformReal(0.1, 10.0));
    if (kind == 0) return {a, a};
    if (kind == 1) return {a, float(rng.uniformReal(0.5 * a, 1.99 * a))};
    return {a, float(rng.uniformReal(2.0 * a, 5.0 * a))};
}

TEST(ChamferKernels32f, PassTableBuilder) {
    // Builds the table both without and with the third weight c, and compares all 80 floats bit
    // for bit with the reference table.
    for (const float c : {0.0f, 2.1969f}) {
        ChamferPassTable32f t;
        buildChamferPassTable32f(t, 0.955f, 1.3693f, c);
        const std::vector<float> want = passTable(0.955f, 1.3693f, c);
        for (int i = 0; i < 80; ++i) EXPECT_EQ(bits(floats(&t)[i]), bits(want[size_t(i)])) << i;
    }
    ChamferPassTable32f t;
    buildChamferPassTable32f(t, 0.1f, 0.2f, 0.0f);
    // The multiples are summed left to right, so entry 2 must match (a + a) + a exactly rather
    // than 3 * a.
    EXPECT_EQ(bits(t.multiples[2]), bits((0.1f + 0.1f) + 0.1f));
    // These checks read bit i of the zeroRun index as a zero at lane i. Entry j holds the run from
    // the last zero at or before lane j: mask 0101 gives 0 at lane 2 and a at lane 3, mask 0010
    // gives a + a at lane 3, and lanes before any zero hold FLT_MAX (0x7F7FFFFF).
    EXPECT_EQ(bits(t.zeroRun[0][3]), 0x7F7FFFFFu);
    EXPECT_EQ(t.zeroRun[0b0101][2], 0.0f);
    EXPECT_EQ(t.zeroRun[0b0101][3], 0.1f);
    EXPECT_EQ(t.zeroRun[0b0010][3], 0.1f + 0.1f);
    EXPECT_EQ(bits(t.zeroRun[0b1000][2]), 0x7F7FFFFFu);

    // The zero runs are sums from 0, the multiples start at a: under
    // flush-to-zero a subnormal a gives runs of 0.
    {
        // Sets MXCSR bit 0x8000, flush-to-zero, for this scope only. The reference is built under
        // the same mode, so it must match bit for bit.
        const kbrtest::ScopedMxcsr ftz(_mm_getcsr() | 0x8000u);
        // Through a volatile: the sums must be formed under this MXCSR, not
        // by the compiler.
        volatile float subnormal = std::numeric_limits<float>::denorm_min();
        const float tiny = subnormal;
        buildChamferPassTable32f(t, tiny, 1.0f, 0.0f);
        const std::vector<float> want = passTable(tiny, 1.0f, 0.0f);
        for (int i = 0; i < 80; ++i) EXPECT_EQ(bits(floats(&t)[i]), bits(want[size_t(i)])) << i;
    }
    // After the scope, the run entry 0 + a was formed under flush-to-zero and is +0. multiples[0]
    // is a itself, so it keeps denorm_min's bit pattern 1.
    EXPECT_EQ(bits(t.zeroRun[0b0001][1]), 0u);
    EXPECT_EQ(bits(t.multiples[0]), 1u);
    ChamferGeneralWeights5x5 g;
    // Elements 12 to 15 are skipped because the general backward kernel may write them (see the
    // General5x5 test).
    buildChamferGeneralWeights5x5(g, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f);  // A, B, c, T2, W22, threshold
    const float layout[24] = {3, 2, 1, 2, 5, 3, 4, 3, 1, 4, 6, 1, 0, 0, 0, 0, 2, 1, 2, 3, 3, 4, 3, 5};
    for (int i = 0; i < 24; ++i) EXPECT_TRUE((i >= 12 && i < 16) || floats(&g)[i] == layout[i]) << i;
    ChamferBackwardWeights5x5 b;
    buildChamferBackwardWeights5x5(b, 1.0f, 2.0f, 3.0f, 0.5f);
    // Only elements 0-4, 8 and 12 are checked; element 8 holds the threshold 0.5.
    const float back[13] = {3, 2, 1, 2, 3, 0, 0, 0, 0.5f, 0, 0, 0, 1};
    for (int i : {0, 1, 2, 3, 4, 8, 12}) EXPECT_EQ(floats(&b)[i], back[i]) << i;
}

TEST(ChamferKernels32f, Forward3x3) {
    Rng rng(0x66773378);
    for (int i = 0; i < 600; ++i) {
        const int w = int(rng.uniformInt(2, 40)), h = int(rng.uniformInt(1, 8));
        const int kind = int(rng.uniformInt(0, 3));  // general, equal, general with a = b, cross
        // The cross kernel gets b of at least 2a, the general kernel b below 2a, and the equal
        // kernel and kind 2 get b = a.
        const Pair p = weights(rng, kind == 3 ? 2 : kind == 0 ? 1 : 0);
        const Kind3 k = kind == 1 ? Kind3::Equal : kind == 3 ? Kind3::Cross : Kind3::General;
        // The cross kernel always runs h - 1 rows, at least 1. The other kernels take 0 to h - 1
        // rows, so a zero-row call is covered too.
        const int rows = k == Kind3::Cross ? std::max(h - 1, 1) : int(rng.uniformInt(0, h - 1));
        // The image needs rows + 1 rows because the kernel starts at row 1. A 1-row cross case
        // therefore grows to 2 rows.
        const int hh = std::max(h, rows + 1);
        auto src = source(w, hh, int(rng.uniformInt(0, 60)), rng);
        auto dst = destination(w, hh, rng);
        Grid<float> want = gridOf(dst);
        ChamferPassTable32f t;
        buildChamferPassTable32f(t, p.a, p.b, 0.0f);
        // The reference runs on its own copy `want`, over w - 1 columns, with the same row count
        // the kernel gets.
        forward3x3(gridOf(src), want, floats(&t), w - 1, rows, k);
        auto fn = k == Kind3::Equal ? chamferForward3x3Equal_8u32f_C1R
                  : k == Kind3::Cross ? chamferForward3x3Cross_8u32f_C1R
                                      : chamferForward3x3_8u32f_C1R;
        // Pixel (0, 1) also when the image has one row (the kernel then
        // only completes row 0).
        fn(src.row(1), dst.row(1), &t, src.step(), dst.step(), w - 1, rows);
        SCOPED_TRACE(testing::Message() << w << "x" << hh << " kind " << kind << " rows " << rows);
        EXPECT_SAME_BITS(dst, want);
        // Stops at the first failing case, so one fault does not report hundreds of failures.
        if (HasFailure()) return;
    }
}

TEST(ChamferKernels32f, Backward3x3) {
    Rng rng(0x62773378);
    for (int i = 0; i < 600; ++i) {
        const int w = int(rng.uniformInt(2, 40)), h = int(rng.uniformInt(2, 8));
        const bool equal = rng.uniformInt(0, 1) == 1;
        const Pair p = weights(rng, equal ? 0 : int(rng.uniformInt(1, 2)));
        auto dst = destination(w, h, rng);
        Grid<float> want = gridOf(dst);
        ChamferPassTable32f t;
        buildChamferPassTable32f(t, p.a, p.b, 0.0f);
        // The backward 3x3 reference and kernel both work on w - 2 columns and h - 2 rows, with
        // the kernel handed row 0 and running in place.
        backward3x3(want, floats(&t), w - 2, h - 2, equal);
        (equal ? chamferBackward3x3Equal_32f_C1IR : chamferBackward3x3_32f_C1IR)(dst.row(0), &t, dst.step(), w - 2,
                                                                                  h - 2);
        SCOPED_TRACE(testing::Message() << w << "x" << h << (equal ? " equal" : ""));
        EXPECT_SAME_BITS(dst, want);
        if (HasFailure()) return;
    }
}

TEST(ChamferKernels32f, Forward5x5) {
    Rng rng(0x66773578);
    for (int i = 0; i < 500; ++i) {
        const int w = int(rng.uniformInt(5, 40)), h = int(rng.uniformInt(3, 9));
        const float a = float(rng.uniformReal(0.2, 5.0));
        // The 5x5 weights keep a ≤ b1 < 2a and 2a ≤ c < 3a.
        const float b1 = float(rng.uniformReal(a, 2.0 * a)), c = float(rng.uniformReal(2.0 * a, 3.0 * a));
        auto src = source(w, h, int(rng.uniformInt(0, 60)), rng);
        auto dst = destination(w, h, rng);
        Grid<float> want = gridOf(dst);
        ChamferPassTable32f t;
        buildChamferPassTable32f(t, a, b1, c);
        forward5x5(gridOf(src), want, floats(&t), w - 4, h - 2);
        // The source pointer is two rows below the destination pointer, and the kernel covers w -
        // 4 columns over h - 2 rows.
        chamferForward5x5_8u32f_C1R(src.row(2), dst.row(0), &t, src.step(), dst.step(), w - 4, h - 2);
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        EXPECT_SAME_BITS(dst, want);
        if (HasFailure()) return;
    }
}

TEST(ChamferKernels32f, Backward5x5) {
    Rng rng(0x62773578);
    for (int i = 0; i < 500; ++i) {
        const int w = int(rng.uniformInt(5, 40)), h = int(rng.uniformInt(3, 9));
        const float a = float(rng.uniformReal(0.2, 5.0));
        const float b1 = float(rng.uniformReal(a, 2.0 * a)), c = float(rng.uniformReal(2.0 * a, 3.0 * a));
        auto dst = destination(w, h, rng);
        // Thresholds from none to most pixels, some exactly a pixel's value.
        const int64_t pick = rng.uniformInt(0, 3);
        // The threshold is a itself, 0, a value taken exactly from row 0 of the destination, or a
        // random real in [0, 40).
        const float threshold = pick == 0 ? a : pick == 1 ? 0.0f : pick == 2 ? dst.at(int(rng.uniformInt(0, w - 1)), 0)
                                                                             : float(rng.uniformReal(0.0, 40.0));
        ChamferBackwardWeights5x5 bw;
        buildChamferBackwardWeights5x5(bw, a, b1, c, threshold);
        Grid<float> want = gridOf(dst);
        // The pass starts at row h - 3 and covers 1 to h - 2 rows. The kernel is handed the pixel
        // in column w - 5 of that row.
        const int r0 = h - 3, rows = int(rng.uniformInt(1, h - 2));
        backward5x5(want, floats(&bw), r0, rows);
        chamferBackward5x5_32f_C1IR(dst.row(r0) + (w - 5), &bw, dst.step(), w - 4, rows);
        SCOPED_TRACE(testing::Message() << w << "x" << h << " rows " << rows);
        EXPECT_SAME_BITS(dst, want);
        if (HasFailure()) return;
    }
}

ChamferGeneralWeights5x5 randomGeneral(Rng& rng) {
    ChamferGeneralWeights5x5 g;
    auto r = [&] { return float(rng.uniformReal(0.2, 9.0)); };
    // C++ leaves the order of the six draws unspecified. The test is unaffected because the
    // reference and the kernel read the same record.
    buildChamferGeneralWeights5x5(g, r(), r(), r(), r(), r(), float(rng.uniformReal(0.0, 20.0)));
    return g;
}

TEST(ChamferKernels32f, General5x5) {
    Rng rng(0x67773578);
    for (int i = 0; i < 500; ++i) {
        const int w = int(rng.uniformInt(5, 40)), h = int(rng.uniformInt(3, 9));
        auto src = source(w, h, int(rng.uniformInt(0, 60)), rng);
        auto dst = destination(w, h, rng);
        ChamferGeneralWeights5x5 g = randomGeneral(rng);
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        // Forward: one row, y >= 2.
        const int y = int(rng.uniformInt(2, h - 1));
        Grid<float> want = gridOf(dst);
        forwardRow5x5General(gridOf(src), want, floats(&g), w - 4, y);
        chamferForwardRow5x5General_8u32f_C1R(src.row(y) + 2, dst.row(y - 2), &g, src.step(), dst.step(), w - 4, 0);
        EXPECT_SAME_BITS(dst, want);
        // Backward from row h - 3 up; elements 12-15 alone may change.
        const ChamferGeneralWeights5x5 before = g;
        const int rows = int(rng.uniformInt(1, h - 2));
        backward5x5General(want, floats(&g), h - 3, rows);
        chamferBackward5x5General_32f_C1IR(dst.row(h - 3) + (w - 5), &g, dst.step(), w - 4, rows);
        EXPECT_SAME_BITS(dst, want);
        for (int k = 0; k < 24; ++k)
            EXPECT_TRUE((k >= 12 && k < 16) || bits(floats(&g)[k]) == bits(floats(&before)[k])) << "element " << k;
        if (HasFailure()) return;
    }
}

// ---------------------------------------------------------------------------
// Worked cases
// ---------------------------------------------------------------------------

TEST(ChamferKernels32f, ZeroAndFullSources) {
    Rng rng(3);
    for (int w : {2, 5, 9, 17}) {
        const int h = 6;
        // The test expects all-zero results from `zeros`, so it relies on a freshly made TestImage
        // reading as zero. `ones` holds 200 everywhere and so has no zero pixel.
        TestImage<uint8_t> zeros(w, h), ones(w, h);
        ones.fill([](int, int, int) { return uint8_t(200); });
        ChamferPassTable32f t;
        buildChamferPassTable32f(t, 1.0f, 1.5f, 2.2f);
        auto d = destination(w, h, rng);
        // Only pixel (0, 0) of row 0 is set to 0. Every other value in row 0 is random, so an
        // all-zero result shows the kernel completed row 0 from that pixel.
        d.at(0, 0) = 0.0f;
        chamferForward3x3_8u32f_C1R(zeros.row(1), d.row(1), &t, zeros.step(), d.step(), w - 1, h - 1);
        for (float v : gridOf(d).data) EXPECT_EQ(bits(v), 0u);
        auto c = destination(w, h, rng);
        // The cross kernel is given all of row 0 as zeros; the 5x5 kernel below is given rows 0
        // and 1.
        for (int x = 0; x < w; ++x) c.at(x, 0) = 0.0f;
        chamferForward3x3Cross_8u32f_C1R(zeros.row(1), c.row(1), &t, zeros.step(), c.step(), w - 1, h - 1);
        for (float v : gridOf(c).data) EXPECT_EQ(bits(v), 0u);
        if (w >= 5) {
            auto f = destination(w, h, rng);
            for (int x = 0; x < w; ++x) f.at(x, 0) = f.at(x, 1) = 0.0f;
            chamferForward5x5_8u32f_C1R(zeros.row(2), f.row(0), &t, zeros.step(), f.step(), w - 4, h - 2);
            for (float v : gridOf(f).data) EXPECT_EQ(bits(v), 0u);
        }
        // No zero: FLT_MAX plus a weight rounds back to FLT_MAX.
        auto m = destination(w, h, rng);
        // With no zero in the source and FLT_MAX at (0, 0), the forward pass followed by the
        // backward pass must leave every pixel at FLT_MAX.
        m.at(0, 0) = FLT_MAX;
        chamferForward3x3_8u32f_C1R(ones.row(1), m.row(1), &t, ones.step(), m.step(), w - 1, h - 1);
        chamferBackward3x3_32f_C1IR(m.row(0), &t, m.step(), w - 2, h - 2);
        for (float v : gridOf(m).data) EXPECT_EQ(bits(v), 0x7F7FFFFFu);
    }
}

// A zero inside a group gives 0, a, a + a, (a + a) + a after it, though the
// row above is far.
TEST(ChamferKernels32f, ZeroInsideAGroup) {
    const float a = 0.3f;
    // The only zero is at (4, 1). Row 0 starts with FLT_MAX at (0, 0), and the kernel runs over 12
    // columns on 1 row.
    TestImage<uint8_t> src(13, 2);
    src.fill([](int x, int y, int) { return uint8_t(y == 1 && x == 4 ? 0 : 9); });
    TestImage<float> dst(13, 2);
    dst.at(0, 0) = FLT_MAX;
    ChamferPassTable32f t;
    buildChamferPassTable32f(t, a, 0.4f, 0.0f);
    chamferForward3x3_8u32f_C1R(src.row(1), dst.row(1), &t, src.step(), dst.step(), 12, 1);
    // The pixel just left of the zero sees no zero, so it stays at FLT_MAX.
    EXPECT_EQ(bits(dst.at(3, 1)), 0x7F7FFFFFu);
    EXPECT_EQ(dst.at(4, 1), 0.0f);
    EXPECT_EQ(bits(dst.at(5, 1)), bits(a));
    EXPECT_EQ(bits(dst.at(6, 1)), bits(a + a));
    EXPECT_EQ(bits(dst.at(7, 1)), bits((a + a) + a));
}

// City-block (1, 2) and chessboard (1, 1) distances come out exact through
// the kernels, wherever the zero falls relative to the groups.
TEST(ChamferKernels32f, IntegerWeightsGiveExactDistances) {
    // Covers every zero position in 5-row images of widths 7 and 13, with both weight pairs.
    for (int w : {7, 13})
        for (int zy = 0; zy < 5; ++zy)
            for (int zx = 0; zx < w; ++zx)
                for (bool chess : {false, true}) {
                    TestImage<uint8_t> src(w, 5);
                    src.fill([&](int x, int y, int) { return uint8_t(x == zx && y == zy ? 0 : 1); });
                    TestImage<float> dst(w, 5);
                    const float m[2] = {1.0f, chess ? 1.0f : 2.0f};
                    // Runs the whole 3x3 transform through the public entry point rather than a
                    // single kernel.
                    ASSERT_EQ(kbriDistanceTransform_3x3_8u32f_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(),
                                                                  {w, 5}, m),
                              StatusOk);
                    for (int y = 0; y < 5; ++y)
                        for (int x = 0; x < w; ++x) {
                            // For example, a zero at (2, 1) and a pixel at (5, 3) give dx 3 and dy
                            // 2, so city-block expects 5 and chessboard expects 3.
                            const int dx = std::abs(x - zx), dy = std::abs(y - zy);
                            EXPECT_EQ(dst.at(x, y), float(chess ? std::max(dx, dy) : dx + dy))
                                << w << " zero (" << zx << ", " << zy << ") at (" << x << ", " << y << ")";
                        }
                }
}

// The 5x5 backward kernels update a pixel at the threshold, not one below.
TEST(ChamferKernels32f, BackwardThreshold) {
    TestImage<float> dst(6, 3);
    // Row 0 holds 5 and rows 1 and 2 hold 0, so a pixel that is updated takes the one-step weight
    // from the zero row below.
    dst.fill([](int, int y, int) { return y == 0 ? 5.0f : 0.0f; });
    // The largest float below 2.0, one step under the threshold.
    const float below = std::nextafter(2.0f, 0.0f);
    dst.at(2, 0) = 2.0f;
    dst.at(3, 0) = below;
    ChamferBackwardWeights5x5 bw;
    buildChamferBackwardWeights5x5(bw, 1.0f, 1.5f, 2.5f, 2.0f);
    chamferBackward5x5_32f_C1IR(dst.row(0) + 1, &bw, dst.step(), 2, 1);
    // The pixel at exactly the threshold 2.0 drops to 1.0, the weight a from the zero below. The
    // pixel one step under the threshold keeps its value.
    EXPECT_EQ(dst.at(2, 0), 1.0f);
    EXPECT_EQ(dst.at(3, 0), below);
    // Both pixels are reset so the general kernel, with the same threshold of 2.0 as its last
    // argument, faces the same two cases.
    dst.at(2, 0) = 2.0f;
    dst.at(3, 0) = below;
    ChamferGeneralWeights5x5 g;
    buildChamferGeneralWeights5x5(g, 1.0f, 1.5f, 2.5f, 2.0f, 3.0f, 2.0f);
    chamferBackward5x5General_32f_C1IR(dst.row(0) + 1, &g, dst.step(), 2, 1);
    EXPECT_EQ(dst.at(2, 0), 1.0f);
    EXPECT_EQ(dst.at(3, 0), below);
}

}  // namespace
