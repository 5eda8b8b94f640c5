// Segment boundaries: both exports against a direct raster-order loop over
// random label images with the boundary value among the labels, guarded
// and padded rows with margins; the row procedures run in pieces; the
// worked cases and the check order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kbrcv.h"
#include "segmentation/bound_segments.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;

// These overloads let the templated checks reach the 8u or 16u export by element type alone. In
// both, the step s is counted in bytes.
StatusCode bound(uint8_t* p, int s, ImageSize r, uint8_t b, NormCode n) { return kbriBoundSegments_8u_C1IR(p, s, r, b, n); }
StatusCode bound(uint16_t* p, int s, ImageSize r, uint16_t b, NormCode n) {
    return kbriBoundSegments_16u_C1IR(p, s, r, b, n);
}

// Raster order; each pixel tests its earlier neighbours inside the ROI as
// they hold now.
template <class T>
std::vector<T> reference(std::vector<T> m, int w, int h, T B, bool eight) {
    // Rows are packed with stride w. Because m is taken by value, the marks go into the returned
    // copy.
    auto at = [&](int x, int y) -> T& { return m[std::size_t(y) * w + x]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const T v = at(x, y);
            bool mark = false;
            auto test = [&](int nx, int ny) {
                // Only the left, up, up-left and up-right neighbours are ever tested, so ny never
                // exceeds y and no test against h is needed. A column outside the ROI, such as x+1
                // on the last column, is skipped.
                if (nx < 0 || ny < 0 || nx >= w) return;
                const T n = at(nx, ny);
                // The pixel is marked when a neighbour holds a label that is neither B nor its
                // own. For "A A C C" under L1, x=2 sees A on its left and becomes 9. x=3 then sees
                // that 9, which is B, so it keeps C.
                if (n != B && n != v) mark = true;
            };
            test(x - 1, y);
            test(x, y - 1);
            if (eight) test(x - 1, y - 1), test(x + 1, y - 1);
            // The pixel is written in place, so every later pixel tests the marked value and not
            // the original label.
            if (mark) at(x, y) = B;
        }
    return m;
}

// Labels drawn as blocks of random sizes (long runs as in segment images)
// or as noise, with B among them.
template <class T>
std::vector<T> randomLabels(Rng& rng, int w, int h, T B) {
    std::vector<T> m(std::size_t(w) * h);
    // Kind 0 draws noise among labels 0 to 3. The other kinds draw blocks bw pixels wide and bh
    // rows high.
    const int kind = int(rng.uniformInt(0, 2));
    const int bw = int(rng.uniformInt(1, 40)), bh = int(rng.uniformInt(1, 6));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            T v;
            if (kind == 0) v = T(rng.uniformInt(0, 3));
            else v = T((x / bw) * 7 + (y / bh) * 3 + (rng.uniformInt(0, 30) == 0 ? 1 : 0));
            // B is scattered among the labels, so pixels that already hold B are tested as
            // neighbours that never cause a mark.
            if (rng.uniformInt(0, 20) == 0) v = B;
            m[std::size_t(y) * w + x] = v;
        }
    return m;
}

template <class T>
void checkBound(const std::vector<T>& m, int w, int h, T B, NormCode norm, Rng& rng) {
    SCOPED_TRACE(testing::Message() << w << "x" << h << " B " << int(B) << " norm " << norm);
    // A margin of 0 or 1 pixel surrounds the ROI. The last two arguments are byte counts in whole
    // pixels.
    const int margin = int(rng.uniformInt(0, 1));
    TestImage<T> im(w, h, 1, margin, int(rng.uniformInt(0, 9)) * int(sizeof(T)), int(rng.uniformInt(0, 3)) * int(sizeof(T)));
    // Margin and padding get small values that can match labels or B. The ROI rows are then
    // overwritten from m, so only the margin keeps these values, and a correct result shows they
    // were never read as neighbours.
    im.fill([&](int, int, int) { return T(rng.uniformInt(0, 5)); });
    for (int y = 0; y < h; ++y) std::memcpy(im.row(y), m.data() + std::size_t(y) * w, std::size_t(w) * sizeof(T));
    const TestImage<T> before = im;
    ASSERT_EQ(bound(im.roi(), im.stepInt(), {w, h}, B, norm), StatusOk);
    // NormInf selects the eight-neighbour test; NormL1 selects the four-neighbour one.
    const std::vector<T> want = reference(m, w, h, B, norm == NormInf);
    for (int y = 0; y < h; ++y)
        ASSERT_EQ(std::memcmp(im.row(y), want.data() + std::size_t(y) * w, std::size_t(w) * sizeof(T)), 0) << "row " << y;
    // The loop walks the margin ring only and requires every pixel there to be unchanged.
    for (int y = -margin; y < h + margin; ++y)
        for (int x = -margin; x < w + margin; ++x)
            if (x < 0 || y < 0 || x >= w || y >= h) {
                ASSERT_EQ(im.at(x, y), before.at(x, y));
            }
    EXPECT_TRUE(im.guardsIntact());
}

template <class T>
void randomCases(uint64_t seed) {
    Rng rng(seed);
    for (int round = 0; round < 200; ++round) {
        const int w = int(rng.uniformInt(1, 70)), h = int(rng.uniformInt(1, 9));
        // Rounds cycle B through 0, 2 and the type's maximum. Paired with the norm alternation,
        // B=0 always meets NormInf and B=2 always meets NormL1.
        const T B = T(round % 4 == 0 ? 0 : round % 4 == 1 ? 2 : sizeof(T) == 1 ? 255 : 65535);
        checkBound(randomLabels<T>(rng, w, h, B), w, h, B, round % 2 ? NormL1 : NormInf, rng);
    }
}

TEST(BoundSegments, MatchesRasterReference) {
    randomCases<uint8_t>(11);
    randomCases<uint16_t>(12);
}

// The row procedures from a later first row read the row above it: two
// pieces give the whole pass.
TEST(BoundSegments, RowProceduresInPieces) {
    Rng rng(5);
    using Rows8u = void (*)(uint8_t*, int64_t, int64_t, uint8_t, int64_t, int64_t);
    using Rows16u = void (*)(uint16_t*, int64_t, int64_t, uint16_t, int64_t, int64_t);
    const Rows8u rows8u[] = {kbr::bound::boundSegmentRows4_8u_C1IR, kbr::bound::boundSegmentRows8_8u_C1IR};
    const Rows16u rows16u[] = {kbr::bound::boundSegmentRows4_16u_C1IR, kbr::bound::boundSegmentRows8_16u_C1IR};
    for (int round = 0; round < 20; ++round) {
        // split is at least 1 and at most h-1, so each piece holds rows. The second piece's first
        // row reads row split-1, which the first call has already processed.
        const int w = int(rng.uniformInt(2, 50)), h = int(rng.uniformInt(2, 9)), split = int(rng.uniformInt(1, h - 1));
        // eight indexes the arrays: index 0 is the four-neighbour procedure, index 1 the
        // eight-neighbour one.
        const bool eight = round % 2;
        std::vector<uint8_t> a = randomLabels<uint8_t>(rng, w, h, 9);
        const std::vector<uint8_t> want8 = reference(a, w, h, uint8_t(9), eight);
        // The rows are packed, so w serves as both step and width, counted in pixels. The calls
        // cover rows [0, split) and then [split, h).
        rows8u[eight](a.data(), w, w, 9, 0, split);
        rows8u[eight](a.data(), w, w, 9, split, h);
        EXPECT_EQ(a, want8);
        std::vector<uint16_t> b = randomLabels<uint16_t>(rng, w, h, 9);
        const std::vector<uint16_t> want16 = reference(b, w, h, uint16_t(9), eight);
        rows16u[eight](b.data(), w, w, 9, 0, split);
        rows16u[eight](b.data(), w, w, 9, split, h);
        EXPECT_EQ(b, want16);
    }
}

// ---------------------------------------------------------------------------
// Worked cases (A = 1, C = 3, D = 4, B = 9)
// ---------------------------------------------------------------------------

struct Pin {
    const char* name;
    int w, h;
    NormCode norm;
    // in and out are row-major, with w*h values each.
    std::vector<uint8_t> in, out;
};

TEST(BoundSegments, WorkedCases) {
    // In "CA/AA 8", pixel (1,1) sees B on its left and above but 3 at its upper left, so it
    // becomes 9. Under NormL1 only the left and up neighbours count, so the same pixel stays 1.
    const Pin pins[] = {
        {"one label", 3, 2, NormInf, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}},
        {"A A C C", 4, 1, NormL1, {1, 1, 3, 3}, {1, 1, 9, 3}},
        {"A C D", 3, 1, NormInf, {1, 3, 4}, {1, 9, 4}},
        {"AAA/CCC", 3, 2, NormL1, {1, 1, 1, 3, 3, 3}, {1, 1, 1, 9, 9, 9}},
        {"AC/CA 4", 2, 2, NormL1, {1, 3, 3, 1}, {1, 9, 9, 1}},
        {"AC/CA 8", 2, 2, NormInf, {1, 3, 3, 1}, {1, 9, 9, 1}},
        {"AA/AC 4", 2, 2, NormL1, {1, 1, 1, 3}, {1, 1, 1, 9}},
        {"AA/AC 8", 2, 2, NormInf, {1, 1, 1, 3}, {1, 1, 1, 9}},
        {"CA/AA 4", 2, 2, NormL1, {3, 1, 1, 1}, {3, 9, 9, 1}},
        {"CA/AA 8", 2, 2, NormInf, {3, 1, 1, 1}, {3, 9, 9, 9}},
        {"ACA/CCC/CCC", 3, 3, NormL1, {1, 3, 1, 3, 3, 3, 3, 3, 3}, {1, 9, 1, 9, 3, 9, 3, 3, 3}},
        {"A B C", 3, 1, NormL1, {1, 9, 3}, {1, 9, 3}},
        {"AC/CC 8", 2, 2, NormInf, {1, 3, 3, 3}, {1, 9, 9, 9}},
        {"AC/CC 4", 2, 2, NormL1, {1, 3, 3, 3}, {1, 9, 9, 3}},
        {"column 8", 1, 4, NormInf, {1, 3, 9, 3}, {1, 9, 9, 3}},
        {"column 4", 1, 4, NormL1, {1, 3, 9, 3}, {1, 9, 9, 3}},
    };
    for (const Pin& p : pins) {
        std::vector<uint8_t> m = p.in;
        EXPECT_EQ(kbriBoundSegments_8u_C1IR(m.data(), p.w, {p.w, p.h}, 9, p.norm), StatusOk) << p.name;
        EXPECT_EQ(m, p.out) << p.name;
        std::vector<uint16_t> m16(p.in.begin(), p.in.end());
        // The 16u export takes its step in bytes, so the packed width doubles to 2w.
        EXPECT_EQ(kbriBoundSegments_16u_C1IR(m16.data(), 2 * p.w, {p.w, p.h}, 9, p.norm), StatusOk) << p.name;
        EXPECT_EQ(m16, std::vector<uint16_t>(p.out.begin(), p.out.end())) << p.name;
    }
}

TEST(BoundSegments, CheckOrder) {
    std::vector<uint16_t> m(12, 1);
    m[5] = 2;
    // Every case below must fail before writing, which the comparison with this snapshot checks.
    const auto before = m;
    struct Case {
        uint16_t* markers;
        int step;
        ImageSize roi;
        NormCode norm;
        StatusCode want;
    };
    // The order of checks is pointer, size, step, step alignment, then norm. The first case has
    // height 0 yet returns NullPointer. Step 0 with width 0 returns BadSize. Steps 5 and -6 are
    // below the 6 bytes of three 16u pixels, while 7 is large enough but odd. Only NormL1 and
    // NormInf pass the last check.
    const Case cases[] = {
        {nullptr, 0, {3, 0}, NormCode(2), StatusNullPointer},
        {m.data(), 0, {0, 2}, NormCode(2), StatusBadSize},
        {m.data(), 0, {3, -1}, NormCode(2), StatusBadSize},
        {m.data(), 5, {3, 2}, NormCode(2), StatusBadStep},
        {m.data(), -6, {3, 2}, NormCode(2), StatusBadStep},
        {m.data(), 7, {3, 2}, NormCode(2), StatusMisalignedStep},
        {m.data(), 6, {3, 2}, NormCode(2), StatusBadArgument},
        {m.data(), 6, {3, 2}, NormL2, StatusBadArgument},
        {m.data(), 6, {3, 2}, NormCode(-1), StatusBadArgument},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kbriBoundSegments_16u_C1IR(c.markers, c.step, c.roi, 9, c.norm), c.want);
        EXPECT_EQ(m, before);
    }
    std::vector<uint8_t> b(12, 1);
    // A step of 2 bytes is less than the width of 3.
    EXPECT_EQ(kbriBoundSegments_8u_C1IR(b.data(), 2, {3, 2}, 9, NormL1), StatusBadStep);
    EXPECT_EQ(kbriBoundSegments_8u_C1IR(b.data(), 5, {3, 2}, 9, NormCode(2)), StatusBadArgument);  // any step for bytes
    // With bytes any step from the width up passes, so step 5 runs and covers bytes 0 to 7 of the
    // 12.
    EXPECT_EQ(kbriBoundSegments_8u_C1IR(b.data(), 5, {3, 2}, 9, NormL1), StatusOk);
}

}  // namespace
