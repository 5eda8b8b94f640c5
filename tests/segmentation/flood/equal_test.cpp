// Flood fills by equal value: the fourteen exports against a breadth-first
// search on random images, the fill with a stack of a few entries, patterns
// whose stack outgrows the buffer, the worked cases, the check order and the
// two size queries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "flood_exports.h"
#include "flood_reference.h"
#include "kbrcv.h"
#include "segmentation/flood_fill.h"
#include "support/rounding.h"

namespace {

using namespace floodtest;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A few values per type; the fills see two or three of them (and 32f both
// zeros, which are equal, and a NaN now and then).
template <class T>
std::vector<T> valuesOf() {
    if constexpr (std::is_same_v<T, uint8_t>) return {3, 200, 7};
    else if constexpr (std::is_same_v<T, uint16_t>) return {1000, 0x8000, 65535};
    else if constexpr (std::is_same_v<T, int32_t>) return {-5, 1 << 30, 7};
    else return {1.5f, 0.0f, -0.0f, -2.25f};
}

// Equal channel by channel, by IEEE comparison.
template <class T, int C>
bool equalPixels(const T* a, const T* b) {
    for (int c = 0; c < C; ++c)
        if (!(a[c] == b[c])) return false;
    return true;
}

// The library's fill, through the export or, with a stack limit, through
// the internal entry that caps the stack.
template <class T, int C>
StatusCode callEqual(bool eight, T* im, int step, ImageSize roi, Point seed, const T* fill, FilledRegion* r,
                     uint8_t* buf, int64_t stackLimit) {
    if (stackLimit < 0) return Exports<T, C>::equal(eight, im, step, roi, seed, fill, r, buf);
    return eight ? kbr::flood::fillEqual<T, C, true>(im, step, roi, seed, fill, r, buf, stackLimit)
                 : kbr::flood::fillEqual<T, C, false>(im, step, roi, seed, fill, r, buf, stackLimit);
}

// One call on a guarded copy of g against the search. A seed that already
// holds the fill value must leave everything as it was.
template <class T, int C>
void checkOne(const Grid<T, C>& g, Point seed, const T* fill, bool eight, Rng& rng, int64_t stackLimit,
              const char* what) {
    SCOPED_TRACE(testing::Message() << what << ": " << g.w << "x" << g.h << " seed (" << seed.x << "," << seed.y
                                    << ") " << (eight ? "8Con" : "4Con") << " stack " << stackLimit);
    TestImage<T> im = toImage(g, rng, int(rng.uniformInt(0, 2)), int(rng.uniformInt(0, 5)) * int(sizeof(T)));
    WorkBuffer buf(equalBufferSize(g.w, g.h), int(rng.uniformInt(0, 7)));
    FilledRegion region = untouchedRegion();
    const FilledRegion before = region;
    const StatusCode status =
        callEqual<T, C>(eight, im.roi(), im.stepInt(), {g.w, g.h}, seed, fill, &region, buf.data(), stackLimit);
    ASSERT_EQ(status, StatusOk);
    ASSERT_TRUE(im.guardsIntact());
    ASSERT_TRUE(buf.canaryIntact());
    const T* seedValue = g.at(seed.x, seed.y);
    if (equalPixels<T, C>(seedValue, fill)) {
        EXPECT_TRUE(sameGrid(fromImage<T, C>(im), g));
        EXPECT_TRUE(sameRegion(region, before));
        EXPECT_TRUE(buf.untouched());
        return;
    }
    const Region want =
        regionFrom<T, C>(g, seed, eight, [&](const T*, const T* to) { return equalPixels<T, C>(to, seedValue); });
    EXPECT_TRUE(sameGrid(fromImage<T, C>(im), filled(g, want, fill)));
    expectRegion<T, C>(region, want, fill);
    if (g.h == 1) {
        EXPECT_TRUE(buf.untouched());
    }
}

// Random images of two or three values, every width to 40, heights to 20,
// seeds anywhere, fill values from the image's values (pixels that held the
// fill value before are no part of the region) or new ones.
template <class T, int C>
void compareWithSearch(uint64_t seed, int64_t stackLimit, int trials, int widest = 40) {
    Rng rng(seed);
    const std::vector<T> values = valuesOf<T>();
    for (int trial = 0; trial < trials; ++trial) {
        const int w = trial < 40 ? trial + 1 : int(rng.uniformInt(1, widest));
        const int h = int(rng.uniformInt(1, 20));
        const int kinds = int(rng.uniformInt(2, 3));
        Grid<T, C> g(w, h);
        // Three channels: each channel one of two values, so pixels equal
        // in some channels only are common.
        for (std::size_t i = 0; i < g.v.size(); ++i)
            g.v[i] = values[std::size_t(rng.uniformInt(0, C == 3 ? 1 : kinds - 1))];
        if constexpr (std::is_floating_point_v<T>)
            if (trial % 7 == 0) g.v[std::size_t(rng.uniformInt(0, int64_t(g.v.size()) - 1))] = kNaN;
        const Point s{int(rng.uniformInt(0, w - 1)), int(rng.uniformInt(0, h - 1))};
        T fill[C];
        for (int c = 0; c < C; ++c)
            fill[c] = rng.uniformInt(0, 3) == 0 ? T(42) : values[std::size_t(rng.uniformInt(0, kinds - 1))];
        for (bool eight : {false, true}) checkOne<T, C>(g, s, fill, eight, rng, stackLimit, "random");
    }
}

TEST(FloodFillEqual, Search8u) {
    compareWithSearch<uint8_t, 1>(1, kbr::flood::kBufferCapacity, 160);
    compareWithSearch<uint8_t, 3>(2, kbr::flood::kBufferCapacity, 100);
    compareWithSearch<uint8_t, 3>(8, kbr::flood::kBufferCapacity, 50, 120);  // blocks of 16 pixels
}
TEST(FloodFillEqual, Search16u) {
    compareWithSearch<uint16_t, 1>(3, kbr::flood::kBufferCapacity, 100);
    compareWithSearch<uint16_t, 3>(4, kbr::flood::kBufferCapacity, 80);
}
TEST(FloodFillEqual, Search32s) { compareWithSearch<int32_t, 1>(5, kbr::flood::kBufferCapacity, 100); }
TEST(FloodFillEqual, Search32f) {
    compareWithSearch<float, 1>(6, kbr::flood::kBufferCapacity, 120);
    compareWithSearch<float, 3>(7, kbr::flood::kBufferCapacity, 80);
    compareWithSearch<uint16_t, 3>(9, kbr::flood::kBufferCapacity, 50, 120);
}

// A stack of one, two, three and five entries: most runs find it full and
// are found on from by the rescans.
TEST(FloodFillEqual, SmallStacks) {
    for (int64_t entries : {1, 2, 3, 5}) {
        compareWithSearch<uint8_t, 1>(10 + uint64_t(entries), entries, 80);
        compareWithSearch<uint16_t, 3>(20 + uint64_t(entries), entries, 30);
        compareWithSearch<float, 1>(30 + uint64_t(entries), entries, 40);
        compareWithSearch<int32_t, 1>(40 + uint64_t(entries), entries, 30);
    }
}

// A stack that holds nothing: every run is found by a rescan, also across
// the 64-pixel words of wide rows.
TEST(FloodFillEqual, NoStackAtAll) {
    compareWithSearch<uint8_t, 1>(50, 0, 80);
    compareWithSearch<uint16_t, 1>(51, 0, 60, 200);
    compareWithSearch<float, 1>(52, 1, 60, 200);
}

// ---------------------------------------------------------------------------
// Stacks that outgrow the buffer in the fill's own order
// ---------------------------------------------------------------------------

// The most entries the stack holds at once when nothing limits it, in the
// order the fill pushes them: onward-row runs left to right, then back-row
// runs left of the parent range, then right of it.
int deepestStack(Grid<uint8_t, 1> g, Point seed, bool eight, uint8_t fill) {
    const uint8_t v = *g.at(seed.x, seed.y);
    auto match = [&](int x, int y) { return *g.at(x, y) == v; };
    struct Seg {
        int row, left, right, parentLeft, parentRight, direction;
    };
    std::vector<Seg> stack;
    std::size_t deepest = 0;
    auto runAt = [&](int y, int x, int& l, int& r) {
        l = r = x;
        while (l > 0 && match(l - 1, y)) --l;
        while (r + 1 < g.w && match(r + 1, y)) ++r;
        for (int i = l; i <= r; ++i) *g.at(i, y) = fill;
    };
    auto scan = [&](int y, int a, int b, const Seg& s, int direction) {
        for (int x = a; x <= b; ++x) {
            if (!match(x, y)) continue;
            int l, r;
            runAt(y, x, l, r);
            stack.push_back({y, l, r, s.left, s.right, direction});
            deepest = std::max(deepest, stack.size());
            x = r + 1;
        }
    };
    int l, r;
    runAt(seed.y, seed.x, l, r);
    if (g.h == 1) return 0;
    stack.push_back({seed.y, l, r, r + 1, r, seed.y == g.h - 1 ? 1 : -1});
    deepest = 1;
    while (!stack.empty()) {
        const Seg s = stack.back();
        stack.pop_back();
        const int a = eight ? std::max(s.left - 1, 0) : s.left, b = eight ? std::min(s.right + 1, g.w - 1) : s.right;
        const int onward = s.row + s.direction, back = s.row - s.direction;
        if (onward >= 0 && onward < g.h) scan(onward, a, b, s, s.direction);
        scan(back, a, s.parentLeft - 1, s, -s.direction);
        scan(back, s.parentRight + 1, b, s, -s.direction);
    }
    return int(deepest);
}

// Two-valued images from 12 x 8 on, of full rows, combs and random rows,
// whose stack needs more than wh / 4 + 1 entries (what a buffer of the
// reported size holds) from some seed: the exports fill them whole within
// the exact buffer.
TEST(FloodFillEqual, StacksBeyondTheBuffer) {
    Rng rng(61);
    int found = 0;
    for (int trial = 0; trial < 400000 && found < 8; ++trial) {
        const int w = int(rng.uniformInt(12, 16)), h = int(rng.uniformInt(8, 9));
        Grid<uint8_t, 1> g(w, h);
        const int full = int(rng.uniformInt(0, 49));
        for (int y = 0; y < h; ++y) {
            const int kind = int(rng.uniformInt(0, 99)), phase = int(rng.uniformInt(0, 1));
            for (int x = 0; x < w; ++x)
                *g.at(x, y) = kind < full ? 1 : kind < 80 ? uint8_t((x + phase) & 1) : uint8_t(rng.uniformInt(0, 99) < 60);
        }
        const Point s{int(rng.uniformInt(0, w - 1)), int(rng.uniformInt(0, h - 1))};
        if (*g.at(s.x, s.y) != 1 || deepestStack(g, s, true, 2) <= w * h / 4 + 1) continue;
        ++found;
        const uint8_t fill = 2;
        checkOne<uint8_t, 1>(g, s, &fill, true, rng, kbr::flood::kBufferCapacity, "deep");
    }
    EXPECT_GE(found, 8);
}

// A 1920 x 1080 checkerboard: the eight-connected fill takes one colour
// (half the image, in runs of one pixel) within the exact buffer.
TEST(FloodFillEqual, FullHdCheckerboard) {
    const int w = 1920, h = 1080;
    std::vector<uint8_t> im(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) im[std::size_t(y) * w + x] = uint8_t((x + y) & 1);
    WorkBuffer buf(equalBufferSize(w, h));
    FilledRegion r{};
    ASSERT_EQ(kbriFloodFill_8Con_8u_C1IR(im.data(), w, {w, h}, {5, 3}, 7, &r, buf.data()), StatusOk);
    EXPECT_TRUE(buf.canaryIntact());
    EXPECT_EQ(r.area, double(w) * h / 2);
    EXPECT_EQ(r.rect.x, 0);
    EXPECT_EQ(r.rect.y, 0);
    EXPECT_EQ(r.rect.width, w);
    EXPECT_EQ(r.rect.height, h);
    bool ok = true;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ok = ok && im[std::size_t(y) * w + x] == ((x + y) & 1 ? 1 : 7);
    EXPECT_TRUE(ok);
}

// ---------------------------------------------------------------------------
// Worked cases
// ---------------------------------------------------------------------------

template <class T, int C>
struct Run {
    StatusCode status;
    Grid<T, C> image;
    FilledRegion region;
    bool bufferUntouched;
};
template <class T, int C>
Run<T, C> fillGrid(Grid<T, C> g, Point seed, const T* fill, bool eight) {
    WorkBuffer buf(equalBufferSize(g.w, g.h));
    Run<T, C> r{StatusOk, {}, untouchedRegion(), false};
    r.status = Exports<T, C>::equal(eight, g.v.data(), g.w * C * int(sizeof(T)), {g.w, g.h}, seed, fill, &r.region,
                                    buf.data());
    r.image = g;
    r.bufferUntouched = buf.untouched();
    return r;
}
Grid<uint8_t, 1> gridOf(int w, int h, const char* rows) {  // '#' 1, '.' 0
    Grid<uint8_t, 1> g(w, h);
    for (int i = 0; i < w * h; ++i) g.v[std::size_t(i)] = rows[i] == '#' ? 1 : 0;
    return g;
}

TEST(FloodFillEqual, SeedHoldingTheFillValue) {
    Grid<uint8_t, 1> g = gridOf(4, 3, "##..#.#.####");
    const uint8_t fill = 1;
    for (bool eight : {false, true}) {
        const auto r = fillGrid(g, {0, 0}, &fill, eight);
        EXPECT_EQ(r.status, StatusOk);
        EXPECT_TRUE(sameGrid(r.image, g));
        EXPECT_TRUE(sameRegion(r.region, untouchedRegion()));
        EXPECT_TRUE(r.bufferUntouched);
    }
}

TEST(FloodFillEqual, OnePixel) {
    Grid<uint16_t, 1> g(1, 1);
    g.v[0] = 4;
    const uint16_t fill = 9;
    const auto r = fillGrid(g, {0, 0}, &fill, false);
    EXPECT_EQ(r.status, StatusOk);
    EXPECT_EQ(r.image.v[0], 9);
    EXPECT_EQ(r.region.area, 1.0);
    EXPECT_EQ(r.region.value[0], 9.0);
    EXPECT_EQ(r.region.value[1], 0.0);
    EXPECT_EQ(r.region.value[2], 0.0);
    EXPECT_EQ(r.region.rect.x, 0);
    EXPECT_EQ(r.region.rect.y, 0);
    EXPECT_EQ(r.region.rect.width, 1);
    EXPECT_EQ(r.region.rect.height, 1);
    EXPECT_TRUE(r.bufferUntouched);
}

TEST(FloodFillEqual, OneRowTakesTheSeedRun) {
    const auto r = fillGrid(gridOf(9, 1, "#.###.###"), {3, 0}, std::vector<uint8_t>{5}.data(), true);
    EXPECT_EQ(r.image.v, (std::vector<uint8_t>{1, 0, 5, 5, 5, 0, 1, 1, 1}));
    EXPECT_EQ(r.region.area, 3.0);
    EXPECT_EQ(r.region.rect.x, 2);
    EXPECT_EQ(r.region.rect.width, 3);
    EXPECT_TRUE(r.bufferUntouched);
}

TEST(FloodFillEqual, Checkerboard) {
    Grid<uint8_t, 1> g(7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) *g.at(x, y) = uint8_t((x + y) & 1);
    const uint8_t fill = 9;
    const auto four = fillGrid(g, {2, 2}, &fill, false);
    EXPECT_EQ(four.region.area, 1.0);
    const auto eight = fillGrid(g, {2, 2}, &fill, true);
    EXPECT_EQ(eight.region.area, 18.0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(*eight.image.at(x, y), (x + y) & 1 ? 1 : 9);
}

// A U entered at the end of one arm, from the last row and from row 0.
TEST(FloodFillEqual, UShapes) {
    const char* u = "#...#"
                    "#...#"
                    "#...#"
                    "#####";
    const uint8_t fill = 3;
    for (bool eight : {false, true}) {
        const auto r = fillGrid(gridOf(5, 4, u), {4, 0}, &fill, eight);
        EXPECT_EQ(r.region.area, 11.0);
        EXPECT_EQ(*r.image.at(0, 0), 3);
        const auto up = fillGrid(gridOf(5, 4, "#####" "#...#" "#...#" "#...#"), {0, 3}, &fill, eight);
        EXPECT_EQ(up.region.area, 11.0);
        EXPECT_EQ(*up.image.at(4, 3), 3);
        EXPECT_EQ(up.region.rect.height, 4);
    }
}

TEST(FloodFillEqual, FloatEquality) {
    Grid<float, 1> g(3, 2);
    g.v = {kNaN, kNaN, 1.0f, 0.0f, -0.0f, 0.0f};
    const float fill = 5.0f;
    const auto nan = fillGrid(g, {0, 0}, &fill, true);
    EXPECT_EQ(nan.region.area, 1.0);
    EXPECT_EQ(nan.image.v[0], 5.0f);
    EXPECT_TRUE(std::isnan(nan.image.v[1]));
    const auto zeros = fillGrid(g, {1, 1}, &fill, false);
    EXPECT_EQ(zeros.region.area, 3.0);
    // -0 seed, +0 fill: equal, so nothing happens.
    const float plusZero = 0.0f;
    const auto none = fillGrid(g, {1, 1}, &plusZero, false);
    EXPECT_EQ(none.status, StatusOk);
    EXPECT_TRUE(sameRegion(none.region, untouchedRegion()));
    EXPECT_TRUE(sameBits(none.image.v[4], -0.0f));
}

// The region's value is the fill value exactly, a denormal one under
// denormals-are-zero too (a fuzz finding).
TEST(FloodFillEqual, RegionValueExactUnderDenormalsAreZero) {
    kbrtest::ScopedMxcsr daz(_mm_getcsr() | 0x0040);
    const float tiny = 0x1p-147f, fill3[3] = {-0x1p-149f, 1.0f, 0x1.8p-130f};
    Grid<float, 1> g(2, 1);
    g.v = {3, 3};
    const auto r = fillGrid(g, {0, 0}, &tiny, false);
    EXPECT_EQ(r.region.value[0], 0x1p-147);
    Grid<float, 3> g3(1, 1);
    g3.v = {3, 3, 3};
    const auto r3 = fillGrid(g3, {0, 0}, fill3, true);
    EXPECT_EQ(r3.region.value[0], -0x1p-149);
    EXPECT_EQ(r3.region.value[1], 1.0);
    EXPECT_EQ(r3.region.value[2], 0x1.8p-130);
    EXPECT_TRUE(sameBits(r3.image.v[2], 0x1.8p-130f));
}

TEST(FloodFillEqual, ThreeChannels) {
    Grid<uint8_t, 3> g(3, 1);
    g.v = {1, 2, 3, 1, 2, 3, 1, 2, 4};
    const uint8_t fill[3] = {1, 2, 9};  // differs from the seed in one channel only
    const auto r = fillGrid(g, {0, 0}, fill, false);
    EXPECT_EQ(r.region.area, 2.0);
    EXPECT_EQ(r.image.v, (std::vector<uint8_t>{1, 2, 9, 1, 2, 9, 1, 2, 4}));
    EXPECT_EQ(r.region.value[2], 9.0);
}

// ---------------------------------------------------------------------------
// Checks and sizes
// ---------------------------------------------------------------------------

TEST(FloodFillEqual, CheckOrder) {
    std::vector<uint8_t> im(64 * 64), buf(100000);
    FilledRegion r{};
    const uint8_t fill3[3] = {1, 2, 3};
    EXPECT_EQ(kbriFloodFill_4Con_8u_C1IR(im.data(), 4, {0, 4}, {0, 0}, 1, nullptr, buf.data()), StatusNullPointer);
    EXPECT_EQ(kbriFloodFill_4Con_8u_C1IR(nullptr, 4, {4, 4}, {0, 0}, 1, &r, buf.data()), StatusNullPointer);
    EXPECT_EQ(kbriFloodFill_8Con_8u_C1IR(im.data(), 4, {4, 4}, {0, 0}, 1, &r, nullptr), StatusNullPointer);
    EXPECT_EQ(kbriFloodFill_8Con_8u_C3IR(im.data(), 12, {4, 4}, {0, 0}, nullptr, &r, buf.data()), StatusNullPointer);
    EXPECT_EQ(kbriFloodFill_4Con_8u_C1IR(im.data(), 0, {0, 4}, {0, 0}, 1, &r, buf.data()), StatusBadSize);
    EXPECT_EQ(kbriFloodFill_4Con_8u_C1IR(im.data(), 4, {4, -1}, {0, 0}, 1, &r, buf.data()), StatusBadSize);
    EXPECT_EQ(kbriFloodFill_4Con_8u_C3IR(im.data(), 12, {4, 4}, {0, 0}, fill3, &r, buf.data()), StatusOk);
    EXPECT_EQ(kbriFloodFill_4Con_8u_C3IR(im.data(), 11, {4, 4}, {0, 0}, fill3, &r, buf.data()), StatusBadStep);
    std::vector<float> f(64 * 64);
    const float ff[3] = {1, 2, 3};
    EXPECT_EQ(kbriFloodFill_8Con_32f_C3IR(f.data(), 48, {4, 4}, {0, 0}, ff, &r, buf.data()), StatusOk);
    EXPECT_EQ(kbriFloodFill_8Con_32f_C3IR(f.data(), 44, {4, 4}, {0, 0}, ff, &r, buf.data()), StatusBadStep);
    EXPECT_EQ(kbriFloodFill_4Con_32f_C1IR(f.data(), 18, {4, 4}, {0, 0}, 1.0f, &r, buf.data()), StatusMisalignedStep);
    std::vector<uint16_t> s(64 * 64);
    EXPECT_EQ(kbriFloodFill_4Con_16u_C1IR(s.data(), 9, {4, 4}, {0, 0}, 1, &r, buf.data()), StatusMisalignedStep);
    std::vector<int32_t> i32(64 * 64);
    EXPECT_EQ(kbriFloodFill_8Con_32s_C1IR(i32.data(), 18, {4, 4}, {0, 0}, 1, &r, buf.data()), StatusMisalignedStep);
    EXPECT_EQ(kbriFloodFill_4Con_8u_C1IR(im.data(), 4, {4, 4}, {4, 0}, 1, &r, buf.data()), StatusOutOfRange);
    EXPECT_EQ(kbriFloodFill_4Con_8u_C1IR(im.data(), 4, {4, 4}, {0, -1}, 1, &r, buf.data()), StatusOutOfRange);
    EXPECT_EQ(kbriFloodFill_4Con_8u_C1IR(im.data(), 4, {4, 4}, {-1, 0}, 1, &r, buf.data()), StatusOutOfRange);
    EXPECT_EQ(kbriFloodFill_4Con_8u_C1IR(im.data(), 4, {4, 4}, {0, 4}, 1, &r, buf.data()), StatusOutOfRange);
}

// Nothing is written on an error, and a ROI of two rows whose buffer no size
// query reports is refused without a look at the image.
TEST(FloodFillEqual, ErrorsWriteNothing) {
    std::vector<uint8_t> im(16, 9), buf(64, 0xC3);
    FilledRegion r = untouchedRegion();
    EXPECT_EQ(kbriFloodFill_8Con_8u_C1IR(im.data(), 178956968, {178956968, 2}, {0, 0}, 1, &r, buf.data()),
              StatusSizeTooLarge);
    EXPECT_EQ(kbriFloodFill_4Con_8u_C1IR(im.data(), 4, {4, 4}, {0, 4}, 1, &r, buf.data()), StatusOutOfRange);
    EXPECT_EQ(im, std::vector<uint8_t>(16, 9));
    EXPECT_EQ(buf, std::vector<uint8_t>(64, 0xC3));
    EXPECT_TRUE(sameRegion(r, untouchedRegion()));
    // One column fewer has a reported size.
    EXPECT_NE(equalBufferSize(178956967, 2), 0);
}

TEST(FloodFillSize, Queries) {
    int size = -1;
    EXPECT_EQ(kbriFloodFillGetSize({3, 2}, &size), StatusOk);
    EXPECT_EQ(size, 68);
    EXPECT_EQ(kbriFloodFillGetSize_Grad({3, 2}, &size), StatusOk);
    EXPECT_EQ(size, 180);
    EXPECT_EQ(kbriFloodFillGetSize({357913935, 1}, &size), StatusOk);
    EXPECT_EQ(size, 2147483642);
    EXPECT_EQ(kbriFloodFillGetSize_Grad({113025451, 1}, &size), StatusOk);
    EXPECT_EQ(size, 2147483639);
    size = -1;
    EXPECT_EQ(kbriFloodFillGetSize({357913936, 1}, &size), StatusSizeTooLarge);
    EXPECT_EQ(kbriFloodFillGetSize_Grad({113025452, 1}, &size), StatusSizeTooLarge);
    EXPECT_EQ(kbriFloodFillGetSize({65536, 65536}, &size), StatusSizeTooLarge);
    EXPECT_EQ(kbriFloodFillGetSize_Grad({INT32_MAX, INT32_MAX}, &size), StatusSizeTooLarge);
    EXPECT_EQ(kbriFloodFillGetSize({0, 1}, nullptr), StatusNullPointer);
    EXPECT_EQ(kbriFloodFillGetSize_Grad({0, 1}, nullptr), StatusNullPointer);
    EXPECT_EQ(kbriFloodFillGetSize({0, 1}, &size), StatusBadSize);
    EXPECT_EQ(kbriFloodFillGetSize_Grad({1, -1}, &size), StatusBadSize);
    EXPECT_EQ(size, -1);
}

}  // namespace
