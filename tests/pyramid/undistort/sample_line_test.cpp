// Line sampling, all six forms: random lines against a walk written from the
// rule, with a guard after the n + 1 pixels; the worked lines; statuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <vector>

#include "kbrcv.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;

// The shared signature of the six forms: source, its step in bytes, the region size, the output,
// then the two end points; the output is packed, one pixel of all channels after another.
template <class T>
using Sample = StatusCode (*)(const T*, int, ImageSize, T*, Point, Point);

// The pixels of the line from a to b: along the major axis (x when
// |dx| > |dy|) one step per pixel; e starts at n, loses 2m per pixel and,
// when negative, the minor axis steps too and e gains 2n.
std::vector<Point> walk(Point a, Point b) {
    const int dx = b.x - a.x, dy = b.y - a.y;
    // Ties go to y: when |dx| equals |dy|, y is the major axis and m equals n, so e drops below
    // zero at every step and both axes move, giving a true diagonal.
    const bool alongX = std::abs(dx) > std::abs(dy);
    const int n = alongX ? std::abs(dx) : std::abs(dy), m = alongX ? std::abs(dy) : std::abs(dx);
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    std::vector<Point> out;
    Point p = a;
    int e = n;
    for (int k = 0; k <= n; ++k) {
        out.push_back(p);
        e -= 2 * m;
        // The test is a strict < 0, so the minor step comes late. For a = (0,0), b = (2,1): n = 2,
        // m = 1, e goes 2 → 0 with no y step, then 0 → -2 → 2 with one, giving (0,0), (1,0),
        // (2,1).
        if (e < 0) {
            (alongX ? p.y : p.x) += alongX ? sy : sx;
            e += 2 * n;
        }
        (alongX ? p.x : p.y) += alongX ? sx : sy;
    }
    // Holds n + 1 points, the last of which is b.
    return out;
}

template <class T>
void randomLines(Sample<T> f, int channels, uint64_t seed) {
    Rng rng(seed);
    // 300 random lines per form, on images 1 to 60 pixels a side, with both ends anywhere inside
    // the image.
    for (int i = 0; i < 300; ++i) {
        const int w = int(rng.uniformInt(1, 60)), h = int(rng.uniformInt(1, 60));
        // The last two arguments are random whole numbers of elements, 0 to 3, so each seed meets
        // the function with a different image layout.
        TestImage<T> src(w, h, channels, 0, int(rng.uniformInt(0, 3) * sizeof(T)), int(rng.uniformInt(0, 3) * sizeof(T)));
        // For 16u and 32f each pixel and channel gets its own value, at most 63 + 64·59 + 4096·2 =
        // 12031. For 8u the value wraps modulo 256, so equal values can repeat.
        src.fill([](int x, int y, int c) { return T(x + 64 * y + 4096 * c); });
        const Point a{int(rng.uniformInt(0, w - 1)), int(rng.uniformInt(0, h - 1))};
        const Point b{int(rng.uniformInt(0, w - 1)), int(rng.uniformInt(0, h - 1))};
        const std::vector<Point> want = walk(a, b);
        // A failure here lies in walk itself, not in the function under test.
        ASSERT_EQ(want.back().x, b.x);
        ASSERT_EQ(want.back().y, b.y);
        // Four spare pixels past the n + 1 expected ones are preset to 77.
        std::vector<T> out((want.size() + 4) * channels, T(77));
        ASSERT_EQ(f(src.roi(), src.stepInt(), {w, h}, out.data(), a, b), StatusOk);
        for (std::size_t k = 0; k < want.size(); ++k)
            for (int c = 0; c < channels; ++c)
                ASSERT_EQ(out[k * channels + c], src.at(want[k].x, want[k].y, c)) << k;
        // The spare pixels must still hold 77, so the function writes exactly n + 1 pixels.
        for (std::size_t k = want.size() * channels; k < out.size(); ++k) ASSERT_EQ(out[k], T(77)) << "guard";
    }
}

TEST(SampleLine, RandomLinesMatchTheWalk) {
    randomLines<uint8_t>(kbriSampleLine_8u_C1R, 1, 1);
    randomLines<uint8_t>(kbriSampleLine_8u_C3R, 3, 2);
    randomLines<uint16_t>(kbriSampleLine_16u_C1R, 1, 3);
    randomLines<uint16_t>(kbriSampleLine_16u_C3R, 3, 4);
    randomLines<float>(kbriSampleLine_32f_C1R, 1, 5);
    randomLines<float>(kbriSampleLine_32f_C3R, 3, 6);
}

TEST(SampleLine, WorkedLines) {
    TestImage<uint8_t> src(3, 2);
    src.fill([](int x, int y, int) { return uint8_t(10 * y + x); });
    uint8_t out[3];
    // Traced through walk above: pixels (0,0), (1,0), (2,1), whose values under 10·y + x are 0, 1
    // and 12.
    ASSERT_EQ(kbriSampleLine_8u_C1R(src.roi(), src.stepInt(), {3, 2}, out, {0, 0}, {2, 1}), StatusOk);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 12);
    // Reversed, the line is not the mirror image. With sx = sy = -1 the late minor step gives
    // (2,1), (1,1), (0,0), so the middle value is 11 and not 1.
    ASSERT_EQ(kbriSampleLine_8u_C1R(src.roi(), src.stepInt(), {3, 2}, out, {2, 1}, {0, 0}), StatusOk);
    EXPECT_EQ(out[0], 12);
    EXPECT_EQ(out[1], 11);
    EXPECT_EQ(out[2], 0);
    // One point, a row, a column, a diagonal.
    TestImage<float> img(5, 5, 3);
    img.fill([](int x, int y, int c) { return float(100 * y + 10 * x + c); });
    std::vector<float> line(3 * 5);
    // When a equals b, n = 0 and only (3,3) is read, all three channels: 330, 331, 332.
    ASSERT_EQ(kbriSampleLine_32f_C3R(img.roi(), img.stepInt(), {5, 5}, line.data(), {3, 3}, {3, 3}), StatusOk);
    EXPECT_EQ(line[0], 330.0f);
    EXPECT_EQ(line[2], 332.0f);
    // A row walked leftward: pixel k is (4 - k, 2), and channel 0 holds 200 + 10·(4 - k).
    ASSERT_EQ(kbriSampleLine_32f_C3R(img.roi(), img.stepInt(), {5, 5}, line.data(), {4, 2}, {0, 2}), StatusOk);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(line[3 * k], float(200 + 10 * (4 - k)));
    // A column walked upward: pixel k is (1, 4 - k), and channel 1 holds 100·(4 - k) + 10 + 1.
    ASSERT_EQ(kbriSampleLine_32f_C3R(img.roi(), img.stepInt(), {5, 5}, line.data(), {1, 4}, {1, 0}), StatusOk);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(line[3 * k + 1], float(100 * (4 - k) + 11));
    // |dx| = |dy| = 4, so both axes move every step: pixel k is (k, 4 - k).
    ASSERT_EQ(kbriSampleLine_32f_C3R(img.roi(), img.stepInt(), {5, 5}, line.data(), {0, 4}, {4, 0}), StatusOk);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(line[3 * k], float(100 * (4 - k) + 10 * k));
}

template <class T>
void statusTable(Sample<T> f, int channels) {
    constexpr int e = sizeof(T);
    std::vector<T> src(256, T(1)), dst(64, T(9));
    // The smallest valid step in bytes for a region 6 pixels wide.
    const int row = 6 * channels * e;
    struct Case {
        const T* s;
        T* d;
        int step;
        ImageSize roi;
        Point a, b;
        StatusCode want;
    };
    // The cases follow the order in which the checks run. Several cases break more than one rule
    // and must report only the earliest: the first has a null source, a zero region and an
    // out-of-range a, and still expects the null pointer status.
    std::vector<Case> cases = {
        {nullptr, dst.data(), row, {0, 0}, {9, 9}, {0, 0}, StatusNullPointer},
        {src.data(), nullptr, row, {6, 4}, {0, 0}, {0, 0}, StatusNullPointer},
        {src.data(), dst.data(), row, {0, 4}, {9, 0}, {0, 0}, StatusBadSize},
        {src.data(), dst.data(), row, {6, 0}, {0, 0}, {0, 0}, StatusBadSize},
        {src.data(), dst.data(), row - 1, {6, 4}, {9, 0}, {0, 0}, StatusBadStep},
        {src.data(), dst.data(), row, {6, 4}, {6, 0}, {0, 0}, StatusOutOfRange},
        {src.data(), dst.data(), row, {6, 4}, {0, 4}, {0, 0}, StatusOutOfRange},
        {src.data(), dst.data(), row, {6, 4}, {0, 0}, {-1, 0}, StatusOutOfRange},
        {src.data(), dst.data(), row, {6, 4}, {0, 0}, {0, -1}, StatusOutOfRange},
        {src.data(), dst.data(), row, {6, 4}, {0, 0}, {5, 4}, StatusOutOfRange},
        {src.data(), dst.data(), row, {6, 4}, {5, 3}, {0, 0}, StatusOk},
    };
    // One byte over the minimum. For 16u and 32f that step is misaligned. For 8u it is valid, so
    // the check falls through to a = (9,0), which lies outside.
    cases.push_back({src.data(), dst.data(), row + 1, {6, 4}, {9, 0}, {0, 0}, e > 1 ? StatusMisalignedStep : StatusOutOfRange});
    for (const Case& c : cases) {
        // Refilled before every case, so the count below sees only what that case wrote.
        std::fill(dst.begin(), dst.end(), T(9));
        EXPECT_EQ(f(c.s, c.step, c.roi, c.d, c.a, c.b), c.want);
        if (c.want != StatusOk) {
            // An error leaves all 64 destination elements untouched.
            EXPECT_EQ(std::count(dst.begin(), dst.end(), T(9)), 64);
        }
    }
}

TEST(SampleLine, StatusTable) {
    statusTable<uint8_t>(kbriSampleLine_8u_C1R, 1);
    statusTable<uint8_t>(kbriSampleLine_8u_C3R, 3);
    statusTable<uint16_t>(kbriSampleLine_16u_C1R, 1);
    statusTable<uint16_t>(kbriSampleLine_16u_C3R, 3);
    statusTable<float>(kbriSampleLine_32f_C1R, 1);
    statusTable<float>(kbriSampleLine_32f_C3R, 3);
}

}  // namespace
