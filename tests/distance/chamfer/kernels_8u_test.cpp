// The 8-bit raster-pass kernels against references of their formulas, with
// arbitrary bytes in the rows above (not only forward-pass output), weights
// 1-300 and counts 8-200; the builders' blocks; reads that end with the
// allocation (the sanitizer catches one byte more); and the worked cases.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "chamfer_reference.h"
#include "distance/chamfer_kernels.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using namespace chamfertest;
using namespace kbr;
using kbrtest::Rng;

// An image whose last row ends its heap block (16-byte aligned): step =
// width, `lead` bytes before the first row (to place the rows on the
// alignment a test needs).
struct AlignedDelete {
    // Releases the block with the same 16-byte alignment it was allocated with; operator delete[]
    // must be given the alignment that the matching aligned operator new[] was given.
    void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t(16)); }
};
// Rows are packed at step w after `lead` bytes, and the allocation holds exactly lead + w*h bytes,
// so the last pixel of row h-1 is the final byte of the heap block.
struct TightImage {
    int w, h;
    int lead;
    std::unique_ptr<uint8_t[], AlignedDelete> block;
    // The bytes start uninitialized; each test fills them with fillRandom or memset before
    // reading.
    TightImage(int width, int height, int leadBytes = 0)
        : w(width), h(height), lead(leadBytes),
          block(static_cast<uint8_t*>(
              ::operator new[](size_t(leadBytes) + size_t(width) * size_t(height), std::align_val_t(16)))) {}
    // The offset is formed in 64 bits so that y * w cannot overflow int.
    uint8_t* row(int y) { return block.get() + lead + int64_t(y) * w; }
    uint8_t& at(int x, int y) { return row(y)[x]; }
    // Copies the pixels into a separate Grid, so the reference can work on its own copy while the
    // kernel writes into the block.
    Grid<uint8_t> grid() {
        Grid<uint8_t> g(w, h, 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) g.at(x, y) = at(x, y);
        return g;
    }
    // Scans row by row and stops at the first differing pixel, writing its position, the kernel's
    // value and the expected value into `where` for the failure message.
    bool same(const Grid<uint8_t>& g, std::string& where) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (at(x, y) != g.at(x, y)) {
                    where = (testing::Message() << "(" << x << ", " << y << "): " << int(at(x, y)) << ", want "
                                                << int(g.at(x, y)))
                                .GetString();
                    return false;
                }
        return true;
    }
};

// The do/while(0) makes the macro one statement, so it is safe after an unbraced if, and it scopes
// `where` to each use.
#define EXPECT_SAME_BYTES(im, g)                   \
    do {                                           \
        std::string where;                         \
        EXPECT_TRUE((im).same(g, where)) << where; \
    } while (0)

// Each pixel is 0 when a draw from 0-99 falls below zeroPercent, so zeroPercent 60 makes about 60%
// zeros; otherwise it is a byte from 1 to 255.
void fillRandom(TightImage& im, Rng& rng, int zeroPercent) {
    for (int y = 0; y < im.h; ++y)
        for (int x = 0; x < im.w; ++x)
            im.at(x, y) = rng.uniformInt(0, 99) < zeroPercent ? 0 : uint8_t(rng.uniformInt(1, 255));
}

// Weights 1-300: equal, b below 2a, b from 2a, beyond 255.
struct Pair {
    int64_t a, b;
};
Pair weights(Rng& rng) {
    // Three times in four a is drawn from 1-40, and once in four from 1-300.
    const int64_t a = rng.uniformInt(1, rng.uniformInt(0, 3) == 0 ? 300 : 40);
    switch (rng.uniformInt(0, 3)) {
        case 0: return {a, a};
        // The range is [1, 2a - 1], so a = 1 always gives b = 1.
        case 1: return {a, rng.uniformInt(1, 2 * a - 1)};
        case 2: return {a, rng.uniformInt(2 * a, 2 * a + 50)};
        default: return {a, rng.uniformInt(1, 300)};
    }
}

// Packs the first entry of each row of the 3x3 table into the reference's Table8, passing 0 where
// a knight weight would go.
Table8 table8(const ChamferPassTable8u3x3& t) {
    return {&t.zeroRun[0][0], t.orthogonal[0], t.diagonal[0], 0, t.threshold, t.multiples};
}
// The 5x5 table passes its knight entries and 0 in the threshold slot.
Table8 table8(const ChamferPassTable8u5x5& t) {
    return {&t.zeroRun[0][0], t.orthogonal[0], t.diagonal[0], t.knight[0], 0, t.multiples};
}

TEST(ChamferKernels8u, Builders) {
    // Weights of 255, 256 and 2^31 check that every table entry saturates at 255.
    for (int64_t a : {int64_t(1), int64_t(3), int64_t(40), int64_t(255), int64_t(256), int64_t(1) << 31}) {
        ChamferPassTable8u3x3 t;
        buildChamferPassTable8u3x3(t, a, 2 * a + 7, a + 1);
        ChamferPassTable8u5x5 u;
        buildChamferPassTable8u5x5(u, a, a + 1, 3 * a);
        auto cap = [](int64_t v) { return int(std::min<int64_t>(v, 255)); };
        // Expected zeroRun[m][k]: take the highest set bit j of m at or below k, giving cap((k -
        // j) * a), or 255 if there is none. For example, m = 0b101, k = 4 and a = 3 give j = 2 and
        // an entry of 6.
        for (int m = 0; m < 256; ++m)
            for (int k = 0; k < 8; ++k) {
                int want = 255;
                for (int j = k; j >= 0; --j)
                    if (m >> j & 1) {
                        want = cap(int64_t(k - j) * a);
                        break;
                    }
                ASSERT_EQ(t.zeroRun[m][k], want) << a << " " << m << " " << k;
                ASSERT_EQ(u.zeroRun[m][k], want);
            }
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(t.orthogonal[k], cap(a));
            EXPECT_EQ(t.diagonal[k], cap(2 * a + 7));
            // multiples[k] is (k + 1) * a capped, so a = 40 gives 255 from k = 6 on (280, 320).
            EXPECT_EQ(t.multiples[k], cap((k + 1) * a));
            EXPECT_EQ(u.diagonal[k], cap(a + 1));
            EXPECT_EQ(u.knight[k], cap(3 * a));
            EXPECT_EQ(u.multiples[k], cap((k + 1) * a));
        }
        EXPECT_EQ(t.threshold, cap(a + 1));
    }
    ChamferGeneralWeights8u5x5 g;
    // The arguments land in knight, diagonal, orthogonal, double2 and corner in that order, and
    // 300 and 2^32 both saturate to 255 in all 16 entries.
    buildChamferGeneralWeights8u5x5(g, 1, 2, 300, 4, int64_t(1) << 32);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(g.knight[k], 1);
        EXPECT_EQ(g.diagonal[k], 2);
        EXPECT_EQ(g.orthogonal[k], 255);
        EXPECT_EQ(g.double2[k], 4);
        EXPECT_EQ(g.corner[k], 255);
    }
}

TEST(ChamferKernels8u, Forward3x3) {
    Rng rng(0x38753366);
    for (int i = 0; i < 800; ++i) {
        const bool diagonal = rng.uniformInt(0, 1) == 1;
        // Height 2-4 keeps a row above row y, which is the last row.
        const int w = int(rng.uniformInt(10, 210)), h = int(rng.uniformInt(2, 4));
        // The kernel starts at column 1, so the cross variant may run up to column w-1 and the
        // diagonal variant one column less. For example, w = 10 allows only count 8 for both,
        // while w = 17 lets cross reach 16.
        const int limit = diagonal ? w - 2 : w - 1;
        const int count = 8 * int(rng.uniformInt(1, limit / 8));
        const Pair p = weights(rng);
        TightImage src(w, h), dst(w, h);
        fillRandom(src, rng, int(rng.uniformInt(0, 60)));
        fillRandom(dst, rng, 10);
        ChamferPassTable8u3x3 t;
        buildChamferPassTable8u3x3(t, p.a, p.b, p.a);
        // The copy is taken before either pass writes, so the reference and the kernel start from
        // the same destination bytes.
        Grid<uint8_t> want = dst.grid();
        // The last row, so a read past its end leaves the block.
        const int y = h - 1;
        // The reference runs first on its copy; the kernel then gets the source at column 1 of row
        // y, the destination row above, and the width as the step.
        forward3x3_8u(src.grid(), want, table8(t), y, count, diagonal);
        (diagonal ? chamferForward3x3_8u_C1R : chamferForward3x3Cross_8u_C1R)(src.row(y) + 1, dst.row(y - 1), &t, w,
                                                                               count);
        SCOPED_TRACE(testing::Message() << "width " << w << " count " << count << " a " << p.a << " b " << p.b);
        EXPECT_SAME_BYTES(dst, want);
        // Stops at the first failing case so that 800 iterations do not flood the report.
        if (HasFailure()) return;
    }
}

TEST(ChamferKernels8u, Backward3x3) {
    Rng rng(0x38756233);
    for (int i = 0; i < 800; ++i) {
        const int w = int(rng.uniformInt(18, 210)), h = int(rng.uniformInt(2, 4));
        // The row below y is the last row in the block.
        const int y = h - 2;
        // The row below, the last one, loaded aligned from p - 16 leftwards:
        // p + 1 is its last column at lead 16 - (w * (y + 1) + w - 18) % 16.
        const int p = w - 2;
        // The lead makes lead + w*(y+1) + p - 16 a multiple of 16. For example, w = 18 and y = 0
        // give 18 % 16 = 2, so the lead is 14 and the offset is 32; the outer % 16 turns an
        // already aligned 16 into 0.
        const int lead = int((16 - (int64_t(w) * (y + 1) + p - 16) % 16) % 16);
        TightImage dst(w, h, lead);
        fillRandom(dst, rng, 15);
        // A multiple of 16 that does not exceed p, so the processed span p - count + 1 .. p never
        // goes below column 0.
        const int count = 16 * int(rng.uniformInt(1, p / 16));
        const Pair q = weights(rng);
        // One time in three the threshold equals the leftmost processed pixel, which exercises the
        // equal-to-threshold case; otherwise it is drawn from 0-300.
        const int64_t threshold = rng.uniformInt(0, 2) == 0 ? dst.at(p - count + 1, y) : rng.uniformInt(0, 300);
        ChamferPassTable8u3x3 t;
        buildChamferPassTable8u3x3(t, q.a, q.b, threshold);
        Grid<uint8_t> want = dst.grid();
        backward3x3_8u(want, table8(t), p, y, count);
        chamferBackward3x3_8u_C1IR(dst.row(y) + p, &t, w, count);
        SCOPED_TRACE(testing::Message() << "width " << w << " count " << count << " a " << q.a << " b " << q.b);
        EXPECT_SAME_BYTES(dst, want);
        if (HasFailure()) return;
    }
}

TEST(ChamferKernels8u, ForwardRows5x5) {
    Rng rng(0x38753566);
    for (int i = 0; i < 800; ++i) {
        const bool general = rng.uniformInt(0, 1) == 1;
        // count = w - 6 starting at column 2, so the general kernel is tested from width 18 and
        // the regular one from width 14.
        const int w = int(rng.uniformInt(general ? 18 : 14, 210)), h = int(rng.uniformInt(3, 5));
        const int y = h - 1, count = w - 6;
        TightImage src(w, h), dst(w, h);
        fillRandom(src, rng, int(rng.uniformInt(0, 60)));
        fillRandom(dst, rng, 10);
        Grid<uint8_t> want = dst.grid();
        int64_t left, wantLeft;
        if (general) {
            int wt[5];
            for (int& v : wt) v = int(rng.uniformInt(1, 300));
            ChamferGeneralWeights8u5x5 g;
            buildChamferGeneralWeights8u5x5(g, wt[0], wt[1], wt[2], wt[3], wt[4]);
            // The builder saturates at 255, so the reference is given the same capped weights.
            for (int& v : wt) v = std::min(v, 255);
            wantLeft = forwardRow5x5General_8u(src.grid(), want, wt, y, count);
            left = chamferForwardRow5x5General_8u_C1R(src.row(y) + 2, dst.row(y) + 2, &g, w, count);
        } else {
            const int64_t a = rng.uniformInt(1, 300);
            ChamferPassTable8u5x5 t;
            buildChamferPassTable8u5x5(t, a, rng.uniformInt(1, 300), rng.uniformInt(1, 300));
            wantLeft = forwardRow5x5_8u(src.grid(), want, table8(t), y, count);
            left = chamferForwardRow5x5_8u_C1R(src.row(y) + 2, dst.row(y) + 2, &t, w, count);
        }
        SCOPED_TRACE(testing::Message() << (general ? "general" : "regular") << " width " << w);
        // The returned value must match the reference as well as the pixels.
        EXPECT_EQ(left, wantLeft);
        EXPECT_SAME_BYTES(dst, want);
        if (HasFailure()) return;
    }
}

// The backward 5x5 row kernels on the row whose two rows below end the
// block, from the column whose steps reach the last one.
TEST(ChamferKernels8u, BackwardRows5x5) {
    Rng rng(0x38756235);
    for (int i = 0; i < 800; ++i) {
        const bool general = rng.uniformInt(0, 1) == 1;
        const int w = int(rng.uniformInt(19, 210)), h = int(rng.uniformInt(3, 5));
        // Row y is followed by exactly two rows, and steps from column p = w - 3 reach column w -
        // 1. count lies between 1 and p - 1.
        const int y = h - 3, p = w - 3, count = int(rng.uniformInt(1, p - 1));
        TightImage dst(w, h);
        fillRandom(dst, rng, 10);
        Grid<uint8_t> want = dst.grid();
        int64_t left, wantLeft;
        if (general) {
            int wt[5];  // c, B, A, T2, W22
            for (int& v : wt) v = int(rng.uniformInt(1, 300));
            ChamferGeneralWeights8u5x5 g;
            buildChamferGeneralWeights8u5x5(g, wt[0], wt[1], wt[2], wt[3], wt[4]);
            for (int& v : wt) v = std::min(v, 255);
            // below1 and below2 are the weights for column offsets -2..+2 in the first and second
            // row below, and along holds the two in-row weights.
            const int below1[5] = {wt[0], wt[1], wt[2], wt[1], wt[0]}, below2[5] = {wt[4], wt[0], wt[3], wt[0], wt[4]};
            const int along[2] = {wt[2], wt[3]};
            wantLeft = backwardRow5x5_8u(want, below1, below2, along, p, y, count);
            left = chamferBackwardRow5x5General_8u_C1IR(dst.row(y) + p, &g, w, count);
        } else {
            int wt[3];  // a, b1, c
            for (int& v : wt) v = int(rng.uniformInt(1, 300));
            ChamferPassTable8u5x5 t;
            buildChamferPassTable8u5x5(t, wt[0], wt[1], wt[2]);
            for (int& v : wt) v = std::min(v, 255);
            // The regular table has only a, b1 and c, so 255 fills the positions that have no
            // weight of their own.
            const int below1[5] = {wt[2], wt[1], wt[0], wt[1], wt[2]}, below2[5] = {255, wt[2], 255, wt[2], 255};
            const int along[2] = {wt[0], 255};
            wantLeft = backwardRow5x5_8u(want, below1, below2, along, p, y, count);
            left = chamferBackwardRow5x5_8u_C1IR(dst.row(y) + p, &t, w, count);
        }
        SCOPED_TRACE(testing::Message() << (general ? "general" : "regular") << " width " << w << " count " << count);
        EXPECT_EQ(left, wantLeft);
        EXPECT_SAME_BYTES(dst, want);
        if (HasFailure()) return;
    }
}

// ---------------------------------------------------------------------------
// Worked cases
// ---------------------------------------------------------------------------

TEST(ChamferKernels8u, ZeroRunOfAGroup) {
    TightImage src(10, 2), dst(10, 2);
    // Each memset of 20 bytes covers both rows, because the lead is 0 and the step is 10.
    std::memset(src.block.get(), 9, 20);
    src.at(3, 1) = 0;  // pixel 2 of the group at columns 1..8
    std::memset(dst.block.get(), 255, 20);
    ChamferPassTable8u3x3 t;
    buildChamferPassTable8u3x3(t, 1, 1, 1);
    chamferForward3x3_8u_C1R(src.row(1) + 1, dst.row(0), &t, 10, 8);
    // Columns 1..8: 1 and 2 have no zero before them and 255 above, so they stay 255; column 3 is
    // 0, and each later column adds a = 1.
    const uint8_t want[8] = {255, 255, 0, 1, 2, 3, 4, 5};
    EXPECT_EQ(std::memcmp(dst.row(1) + 1, want, 8), 0);
}

// Weights of 256 and more act as 255, also right after a zero.
TEST(ChamferKernels8u, LargeWeightsSaturate) {
    TightImage src(18, 2), dst(18, 2);
    std::memset(src.block.get(), 1, 36);
    src.at(3, 1) = 0;
    src.at(12, 1) = 0;
    // A destination of 0 in the row above still yields 255, because 0 + 255 saturates there as
    // well.
    std::memset(dst.block.get(), 0, 36);
    ChamferPassTable8u3x3 t;
    buildChamferPassTable8u3x3(t, 256, 300, 256);
    for (bool diagonal : {false, true}) {
        (diagonal ? chamferForward3x3_8u_C1R : chamferForward3x3Cross_8u_C1R)(src.row(1) + 1, dst.row(0), &t, 18, 16);
        // Both the diagonal and cross kernels write the same all-or-nothing row across columns
        // 1..16.
        for (int x = 1; x <= 16; ++x) EXPECT_EQ(dst.at(x, 1), src.at(x, 1) == 0 ? 0 : 255) << x;
    }
}

// Groups that end at column 1 leave column 0; a leftmost pixel at the
// threshold keeps its value.
TEST(ChamferKernels8u, BackwardEdges) {
    // Row 1 is all zeros below a row of 200, so every processed pixel has a zero-distance
    // neighbour below.
    alignas(16) uint8_t rows[2][64];
    std::memset(rows[0], 200, 64);
    std::memset(rows[1], 0, 64);
    rows[0][0] = 222;
    rows[0][17] = 5;  // leftmost of the group at 17..32
    ChamferPassTable8u3x3 t;
    buildChamferPassTable8u3x3(t, 1, 1, 5);
    // p = 32: the row-below loads start at column 16.
    chamferBackward3x3_8u_C1IR(rows[0] + 32, &t, 64, 32);
    // Column 0 lies outside columns 1..32, which is the span of count 32 ending at p = 32.
    EXPECT_EQ(rows[0][0], 222);
    EXPECT_EQ(rows[0][17], 5);
    // Columns 1 and 18 drop to 0 + a = 1 from the zero row below.
    EXPECT_EQ(rows[0][1], 1);
    EXPECT_EQ(rows[0][18], 1);
}

TEST(ChamferKernels8u, RowKernelsReturnTheRest) {
    TightImage src(19, 3), dst(19, 3);
    // 57 = 19 * 3, so these fill the whole block with no zero pixels.
    std::memset(src.block.get(), 7, 57);
    std::memset(dst.block.get(), 9, 57);
    ChamferPassTable8u5x5 t;
    buildChamferPassTable8u5x5(t, 1, 1, 2);
    ChamferGeneralWeights8u5x5 g;
    buildChamferGeneralWeights8u5x5(g, 2, 1, 1, 2, 2);
    // count 13 = w - 6. The second call reads the destination already rewritten by the first.
    EXPECT_EQ(chamferForwardRow5x5_8u_C1R(src.row(2) + 2, dst.row(2) + 2, &t, 19, 13), 5);
    EXPECT_EQ(chamferForwardRow5x5General_8u_C1R(src.row(2) + 2, dst.row(2) + 2, &g, 19, 13), 1);
}

}  // namespace
