// Upright and tilted integral tables against exact sums, the rounding order
// of the float tables and brute-force wedge and 45-degree rectangle sums;
// the worked tables, wrapping 32s tables and the status orders.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstring>

#include "integral_reference.h"
#include "kbrcv.h"
#include "support/random.h"
#include "support/rounding.h"

namespace {

using namespace integraltest;
using kbrtest::Rng;

template <class T>
TestImage<T> table(int w, int h, int align) {
    // Every table passes 16 in the layout's fifth field; align sets the start offset, so entries
    // may be unaligned.
    return TestImage<T>(kbrtest::Layout{w, h, 1, 0, 16, align});
}

// Bitwise comparison of a table with a reference grid.
template <class T, class R>
::testing::AssertionResult sameTable(const TestImage<T>& t, const Grid<R>& g) {
    // The loop runs over the reference's dimensions, so the grid fixes which entries are compared.
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            T want;
            // Takes the low 32 bits of the reference as two's complement, so both int64 exact sums
            // and uint32 wrapped sums compare with the table; int64 -1 becomes 0xFFFFFFFF, which
            // is -1.
            if constexpr (std::is_same_v<T, int32_t>) want = int32_t(uint32_t(uint64_t(g.at(x, y))));
            else want = T(g.at(x, y));
            T got;
            // memcpy reads entries that the align offset may leave unaligned.
            std::memcpy(&got, t.pixel(x, y), sizeof got);
            // Compares bytes, so -0.0 against +0.0 or a NaN payload counts as different.
            if (std::memcmp(&got, &want, sizeof got) != 0)
                return ::testing::AssertionFailure() << "entry (" << x << ", " << y << "): " << got << " != " << want;
        }
    // Checks that the function wrote nothing outside the table.
    if (!t.guardsIntact()) return ::testing::AssertionFailure() << "write outside the table";
    return ::testing::AssertionSuccess();
}

// An entry of a table that may lie at any byte.
template <class T>
T entryOf(const TestImage<T>& t, int x, int y) {
    T v;
    std::memcpy(&v, t.pixel(x, y), sizeof v);
    return v;
}

// Exact sums plus a start value, modulo 2^32.
Grid<uint32_t> shifted(const Grid<int64_t>& g, int32_t v) {
    Grid<uint32_t> r(g.w, g.h);
    // The start value is added modulo 2^32: v = -1 becomes 0xFFFFFFFF, so an exact sum of 5 gives
    // 4.
    for (std::size_t i = 0; i < g.v.size(); ++i) r.v[i] = uint32_t(uint64_t(g.v[i]) + uint32_t(v));
    return r;
}

struct Shape {
    int w, h, align;
};

// Every width and height of 1 to 40 at least once, with sampled partners.
std::vector<Shape> shapes() {
    // A fixed seed, so each call returns the same shapes.
    Rng rng(0x1e7a);
    std::vector<Shape> s;
    for (int i = 1; i <= 40; ++i) {
        // The first entry of each pair gets align 0, 4, 8 or 12, and the second gets 1, 5, 9 or
        // 13, one past a multiple of 4.
        s.push_back({i, int(rng.uniformInt(1, 40)), int(rng.uniformInt(0, 3)) * 4});
        s.push_back({int(rng.uniformInt(1, 40)), i, int(rng.uniformInt(0, 3)) * 4 + 1});
    }
    return s;
}

TEST(Upright, EightBitTablesMatchExactSumsAndRoundingOrder) {
    Rng rng(7);
    for (const Shape& sh : shapes()) {
        SCOPED_TRACE(::testing::Message() << sh.w << "x" << sh.h << " align " << sh.align);
        TestImage<uint8_t> src(kbrtest::Layout{sh.w, sh.h, 1, 0, int(rng.uniformInt(0, 9)), sh.align});
        src.fillRandom(rng);
        // Full-range 32-bit start values, so the 32s tables may wrap.
        const int32_t vi = int32_t(rng.next32());
        const int32_t vq = int32_t(rng.next32());
        const float vf = float(rng.uniformReal(-1000.0, 1000.0));
        const double vd = rng.uniformReal(-1e6, 1e6);
        const Grid<int64_t> sums = exactUpright(src, false), squares = exactUpright(src, true);

        auto t32s = table<int32_t>(sh.w + 1, sh.h + 1, sh.align);
        ASSERT_EQ(kbriIntegral_8u32s_C1R(src.roi(), src.stepInt(), t32s.roi(), t32s.stepInt(), {sh.w, sh.h}, vi),
                  StatusOk);
        EXPECT_TRUE(sameTable(t32s, shifted(sums, vi)));

        auto s32s = table<int32_t>(sh.w + 1, sh.h + 1, sh.align);
        // align 0 becomes 4 and align 1 becomes 3, so the sum and square tables never share an
        // offset.
        auto q32s = table<int32_t>(sh.w + 1, sh.h + 1, 4 - sh.align % 4);
        ASSERT_EQ(kbriSqrIntegral_8u32s_C1R(src.roi(), src.stepInt(), s32s.roi(), s32s.stepInt(), q32s.roi(),
                                            q32s.stepInt(), {sh.w, sh.h}, vi, vq),
                  StatusOk);
        EXPECT_TRUE(sameTable(s32s, shifted(sums, vi)));
        EXPECT_TRUE(sameTable(q32s, shifted(squares, vq)));

        auto s32s64 = table<int32_t>(sh.w + 1, sh.h + 1, sh.align);
        auto q64 = table<double>(sh.w + 1, sh.h + 1, sh.align);
        ASSERT_EQ(kbriSqrIntegral_8u32s64f_C1R(src.roi(), src.stepInt(), s32s64.roi(), s32s64.stepInt(), q64.roi(),
                                               q64.stepInt(), {sh.w, sh.h}, vi, vd),
                  StatusOk);
        EXPECT_TRUE(sameTable(s32s64, shifted(sums, vi)));
        // The 64f squares of the 32s64f form equal each entry above plus the exact row prefix in
        // double.
        EXPECT_TRUE(sameTable(q64, doubleSquares(src, vd)));

        // The float references follow the current rounding mode, so each mode is checked against
        // its own rounding.
        kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode& m) {
            SCOPED_TRACE(m.name);
            auto t32f = table<float>(sh.w + 1, sh.h + 1, sh.align);
            ASSERT_EQ(kbriIntegral_8u32f_C1R(src.roi(), src.stepInt(), t32f.roi(), t32f.stepInt(), {sh.w, sh.h}, vf),
                      StatusOk);
            EXPECT_TRUE(sameTable(t32f, floatUpright(src, vf)));
            auto s32f = table<float>(sh.w + 1, sh.h + 1, sh.align);
            auto q64f = table<double>(sh.w + 1, sh.h + 1, sh.align);
            ASSERT_EQ(kbriSqrIntegral_8u32f64f_C1R(src.roi(), src.stepInt(), s32f.roi(), s32f.stepInt(), q64f.roi(),
                                                   q64f.stepInt(), {sh.w, sh.h}, vf, vd),
                      StatusOk);
            EXPECT_TRUE(sameTable(s32f, floatUpright(src, vf)));
            EXPECT_TRUE(sameTable(q64f, doubleSquares(src, vd)));
        });
    }
}

TEST(Upright, FloatTableFollowsSinglePrecisionRunningSums) {
    Rng rng(11);
    for (const Shape& sh : shapes()) {
        SCOPED_TRACE(::testing::Message() << sh.w << "x" << sh.h);
        // A float source gets a layout offset of 0 or 4 bytes, so its pixels stay 4-byte aligned.
        TestImage<float> src(kbrtest::Layout{sh.w, sh.h, 1, 0, 4 * int(rng.uniformInt(0, 3)), 4 * (sh.align % 2)});
        src.fillRandom(rng, -1000.0, 1000.0);
        kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode& m) {
            SCOPED_TRACE(m.name);
            auto t = table<float>(sh.w + 1, sh.h + 1, sh.align);
            ASSERT_EQ(kbriIntegral_32f_C1R(src.roi(), src.stepInt(), t.roi(), t.stepInt(), {sh.w, sh.h}), StatusOk);
            EXPECT_TRUE(sameTable(t, floatUpright32f(src)));
        });
    }
}

TEST(Upright, WorkedTables) {
    TestImage<uint8_t> one(1, 1);
    one.at(0, 0) = 7;
    auto s = table<int32_t>(2, 2, 0);
    auto q = table<double>(2, 2, 0);
    // A single pixel 7 leaves row 0 and column 0 at the start value 0, and entry (1, 1) holds 7
    // and 49.
    ASSERT_EQ(kbriSqrIntegral_8u32s64f_C1R(one.roi(), one.stepInt(), s.roi(), s.stepInt(), q.roi(), q.stepInt(), {1, 1},
                                           0, 0.0),
              StatusOk);
    EXPECT_EQ(s.at(0, 0), 0);
    EXPECT_EQ(s.at(1, 0), 0);
    EXPECT_EQ(s.at(0, 1), 0);
    EXPECT_EQ(s.at(1, 1), 7);
    EXPECT_EQ(q.at(1, 1), 49.0);
    EXPECT_EQ(q.at(0, 1), 0.0);

    // The 32f table starts at +0.0 in row 0 and column 0.
    TestImage<float> f(3, 2);
    // The pixels are -1.5 times 1 to 6, so the total at (3, 2) is -1.5 * 21 = -31.5, and every
    // partial sum is exact in float.
    f.fill([](int x, int y, int) { return -1.5f * float(x + 3 * y + 1); });
    auto t = table<float>(4, 3, 0);
    ASSERT_EQ(kbriIntegral_32f_C1R(f.roi(), f.stepInt(), t.roi(), t.stepInt(), {3, 2}), StatusOk);
    // Checks the bit pattern, so a -0.0 in the border row or column fails.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(std::bit_cast<uint32_t>(t.at(i, 0)), 0u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(std::bit_cast<uint32_t>(t.at(0, i)), 0u);
    EXPECT_EQ(t.at(3, 2), -1.5f * 21.0f);
}

// A start value near 2^31 wraps the 32s tables; window differences stay
// exact.
TEST(Upright, WrappingTablesKeepWindowSumsExact) {
    Rng rng(3);
    TestImage<uint8_t> src(37, 23);
    src.fill([](int, int, int) { return 255; });
    // The total 255 * 37 * 23 = 216945 added to v passes INT32_MAX, so the bottom-right entry
    // wraps negative.
    const int32_t v = INT32_MAX - 1000;
    auto s = table<int32_t>(38, 24, 0);
    auto q = table<int32_t>(38, 24, 0);
    ASSERT_EQ(kbriSqrIntegral_8u32s_C1R(src.roi(), src.stepInt(), s.roi(), s.stepInt(), q.roi(), q.stepInt(), {37, 23},
                                        v, v),
              StatusOk);
    EXPECT_LT(s.at(37, 23), 0);  // wrapped
    EXPECT_TRUE(sameTable(s, shifted(exactUpright(src, false), v)));
    for (int i = 0; i < 50; ++i) {
        const int x0 = int(rng.uniformInt(0, 36)), y0 = int(rng.uniformInt(0, 22));
        const int x1 = int(rng.uniformInt(x0 + 1, 37)), y1 = int(rng.uniformInt(y0 + 1, 23));
        // Uint32 arithmetic: the four start values cancel and any wrap cancels modulo 2^32. The
        // largest square sum, 65025 * 37 * 23, still fits.
        const uint32_t sum = uint32_t(s.at(x1, y1)) - uint32_t(s.at(x0, y1)) - uint32_t(s.at(x1, y0)) + uint32_t(s.at(x0, y0));
        const uint32_t sq = uint32_t(q.at(x1, y1)) - uint32_t(q.at(x0, y1)) - uint32_t(q.at(x1, y0)) + uint32_t(q.at(x0, y0));
        EXPECT_EQ(sum, uint32_t(255 * (x1 - x0) * (y1 - y0)));
        EXPECT_EQ(sq, uint32_t(255 * 255 * (x1 - x0) * (y1 - y0)));
    }
}

// A float table's row prefix stays exact past 2^31 (255 x 8421505 pixels).
TEST(Upright, FloatTablePrefixBeyondThirtyOneBits) {
    // 255 * 8421504 = 2147483520 is below 2^31, and 255 * 8421505 = 2147483775 passes it by 127.
    const int w = 8421504 + 21;
    std::vector<uint8_t> src(std::size_t(w), 255);
    // Two table rows are filled with -1, so any entry of row 1 left unwritten fails.
    std::vector<float> t(2 * std::size_t(w + 1), -1.0f);
    ASSERT_EQ(kbriIntegral_8u32f_C1R(src.data(), w, t.data(), 4 * (w + 1), {w, 1}, 0.0f), StatusOk);
    for (int x : {1, 8421504, 8421505, w - 1, w})
        EXPECT_EQ(t[std::size_t(w + 1) + x], float(int64_t(255) * x)) << x;
}

// Status orders: pointers, sizes, steps (source, sum, squares), alignment.
TEST(Upright, StatusOrder) {
    TestImage<uint8_t> src(5, 3);
    std::vector<int32_t> s(64 * 4), q(64 * 4);
    std::vector<float> f(64 * 4);
    std::vector<double> d(64 * 4);
    const ImageSize sz{5, 3};
    EXPECT_EQ(kbriIntegral_8u32s_C1R(nullptr, 8, s.data(), 24, sz, 0), StatusNullPointer);
    EXPECT_EQ(kbriIntegral_8u32s_C1R(src.roi(), 8, nullptr, 24, sz, 0), StatusNullPointer);
    // The null squares pointer is reported even with a zero width, so pointers are checked before
    // the size.
    EXPECT_EQ(kbriSqrIntegral_8u32s_C1R(src.roi(), 8, s.data(), 24, nullptr, 24, {0, 3}, 0, 0), StatusNullPointer);
    // The table step 3 is also too small, but BadSize comes first.
    EXPECT_EQ(kbriIntegral_8u32s_C1R(src.roi(), 8, s.data(), 3, {0, 3}, 0), StatusBadSize);
    EXPECT_EQ(kbriIntegral_8u32s_C1R(src.roi(), 8, s.data(), 3, {5, -1}, 0), StatusBadSize);
    // Both steps are too small; the source step is reported.
    EXPECT_EQ(kbriIntegral_8u32s_C1R(src.roi(), 4, s.data(), 3, sz, 0), StatusBadStep);  // source first
    // The minimum sum step is 4(w + 1) = 24 bytes.
    EXPECT_EQ(kbriIntegral_8u32s_C1R(src.roi(), 5, s.data(), 24, sz, 0), StatusOk);      // 4w + 4
    EXPECT_EQ(kbriIntegral_8u32s_C1R(src.roi(), 5, s.data(), 23, sz, 0), StatusBadStep);  // 4w + 3
    EXPECT_EQ(kbriIntegral_8u32s_C1R(src.roi(), 5, s.data(), 26, sz, 0), StatusMisalignedStep);  // 4w + 6
    EXPECT_EQ(kbriIntegral_8u32f_C1R(src.roi(), 5, f.data(), 26, sz, 0.0f), StatusMisalignedStep);
    // The sum step 26 is misaligned, but the square step 47 < 48 is too small, so BadStep takes
    // precedence over misalignment.
    EXPECT_EQ(kbriSqrIntegral_8u32s64f_C1R(src.roi(), 5, s.data(), 26, d.data(), 47, sz, 0, 0.0), StatusBadStep);
    EXPECT_EQ(kbriSqrIntegral_8u32s64f_C1R(src.roi(), 5, s.data(), 26, d.data(), 52, sz, 0, 0.0),
              StatusMisalignedStep);  // the sum step before the square step
    EXPECT_EQ(kbriSqrIntegral_8u32s64f_C1R(src.roi(), 5, s.data(), 24, d.data(), 52, sz, 0, 0.0),
              StatusMisalignedStep);
    EXPECT_EQ(kbriSqrIntegral_8u32s64f_C1R(src.roi(), 5, s.data(), 24, d.data(), 48, sz, 0, 0.0), StatusOk);
    // The 32s squares need the same 24 bytes as the sums.
    EXPECT_EQ(kbriSqrIntegral_8u32s_C1R(src.roi(), 5, s.data(), 24, q.data(), 23, sz, 0, 0), StatusBadStep);
    EXPECT_EQ(kbriSqrIntegral_8u32s_C1R(src.roi(), 5, s.data(), 24, q.data(), 26, sz, 0, 0), StatusMisalignedStep);
    EXPECT_EQ(kbriSqrIntegral_8u32f64f_C1R(src.roi(), 5, f.data(), 24, d.data(), 48, sz, 0.0f, 0.0), StatusOk);
    // 32f: source step below 4w, then not a multiple of 4.
    std::vector<float> fs(64);
    EXPECT_EQ(kbriIntegral_32f_C1R(fs.data(), 19, f.data(), 3, sz), StatusBadStep);
    // The source step 21 is misaligned, but the table step 3 is too small, so BadStep is reported
    // before misalignment.
    EXPECT_EQ(kbriIntegral_32f_C1R(fs.data(), 21, f.data(), 3, sz), StatusBadStep);
    EXPECT_EQ(kbriIntegral_32f_C1R(fs.data(), 21, f.data(), 24, sz), StatusMisalignedStep);
    EXPECT_EQ(kbriIntegral_32f_C1R(fs.data(), 20, f.data(), 26, sz), StatusMisalignedStep);
    // Nothing written on failure.
    std::vector<int32_t> untouched(64, 99);
    // Nothing was written: every entry keeps 99.
    EXPECT_EQ(kbriIntegral_8u32s_C1R(src.roi(), 5, untouched.data(), 23, sz, 0), StatusBadStep);
    for (int32_t e : untouched) EXPECT_EQ(e, 99);
}

// ---------------------------------------------------------------------------
// Tilted tables
// ---------------------------------------------------------------------------

TEST(Tilted, WorkedTables) {
    TestImage<uint8_t> src(3, 2);
    // Powers of two, so each table entry's sum identifies the pixels it holds.
    const uint8_t px[2][3] = {{1, 2, 4}, {8, 16, 32}};
    src.fill([&](int x, int y, int) { return px[y][x]; });
    auto t = table<int32_t>(5, 4, 0);
    ASSERT_EQ(kbriTiltedIntegral_8u32s_C1R(src.roi(), src.stepInt(), t.roi(), t.stepInt(), {3, 2}, 0), StatusOk);
    // Entry (2, 3) holds 16 + 32 from row 1 and 1 + 2 + 4 from row 0, giving 55. By the
    // recurrence, entry (1, 3) = 0 - 0 + 6 + 8 + 16 = 30, because column 0 copies the row above.
    // Entry (4, y) copies entry (3, y - 1).
    const int32_t row2[5] = {0, 3, 6, 4, 0}, row3[5] = {3, 30, 55, 38, 4};
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(t.at(x, 0), 0);
        EXPECT_EQ(t.at(x, 1), 0);
        EXPECT_EQ(t.at(x, 2), row2[x]) << x;
        EXPECT_EQ(t.at(x, 3), row3[x]) << x;
    }
    // The same with a start value: every entry v larger.
    auto tv = table<float>(5, 4, 0);
    // The sums stay below 2^24 and 0.25 is exact, so each entry is the integer entry plus 0.25
    // with no rounding.
    ASSERT_EQ(kbriTiltedIntegral_8u32f_C1R(src.roi(), src.stepInt(), tv.roi(), tv.stepInt(), {3, 2}, 0.25f), StatusOk);
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(tv.at(x, 2), float(row2[x]) + 0.25f) << x;
        EXPECT_EQ(tv.at(x, 3), float(row3[x]) + 0.25f) << x;
    }

    TestImage<uint8_t> five(1, 1);
    five.at(0, 0) = 5;
    auto s = table<int32_t>(3, 3, 0);
    auto q = table<double>(3, 3, 0);
    // With w = 1 the interior loop is empty, and entry (1, 2) = px(0, 0) - 0 + 0 + 0 = 5. Every
    // other entry keeps the start value 0.
    ASSERT_EQ(kbriTiltedSqrIntegral_8u32s64f_C1R(five.roi(), five.stepInt(), s.roi(), s.stepInt(), q.roi(),
                                                 q.stepInt(), {1, 1}, 0, 0.0),
              StatusOk);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(s.at(x, y), x == 1 && y == 2 ? 5 : 0) << x << "," << y;
            EXPECT_EQ(q.at(x, y), x == 1 && y == 2 ? 25.0 : 0.0) << x << "," << y;
        }
}

// Adds the start value modulo 2^32 to a copy of the grid.
Grid<uint32_t> plus(Grid<uint32_t> g, uint32_t v) {
    for (uint32_t& e : g.v) e += v;
    return g;
}

TEST(Tilted, TablesMatchRecurrenceAndWedges) {
    Rng rng(19);
    for (const Shape& sh : shapes()) {
        SCOPED_TRACE(::testing::Message() << sh.w << "x" << sh.h << " align " << sh.align);
        TestImage<uint8_t> src(kbrtest::Layout{sh.w, sh.h, 1, 0, int(rng.uniformInt(0, 9)), sh.align});
        src.fillRandom(rng);
        const int32_t vi = int32_t(rng.next32()), vq = int32_t(rng.next32());
        const float vf = float(rng.uniformReal(-100.0, 100.0));
        const double vd = rng.uniformReal(-1e5, 1e5);
        const int tw = sh.w + 2, th = sh.h + 2;

        // Zero start: the entries whose wedge stays right of the left border
        // are the clipped wedge sums.
        auto t0 = table<int32_t>(tw, th, sh.align);
        ASSERT_EQ(kbriTiltedIntegral_8u32s_C1R(src.roi(), src.stepInt(), t0.roi(), t0.stepInt(), {sh.w, sh.h}, 0),
                  StatusOk);
        // The wedge of (x, y) reaches column x - 1 - (y - 2) in row 0, so only x >= y - 1 keeps it
        // inside the left border. The entries left of that follow the recurrence instead.
        for (int y = 0; y < th; ++y)
            for (int x = std::max(0, y - 1); x < tw; ++x)
                ASSERT_EQ(entryOf(t0, x, y), wedgeSum(src, x, y, false)) << x << "," << y;

        const Grid<uint32_t> sums = tiltedInt(src, 0, false), squares = tiltedInt(src, 0, true);
        auto s = table<int32_t>(tw, th, sh.align);
        // A different align value from s, so the sum and square tables start at different offsets.
        auto q = table<int32_t>(tw, th, 4 - sh.align % 4);
        ASSERT_EQ(kbriTiltedSqrIntegral_8u32s_C1R(src.roi(), src.stepInt(), s.roi(), s.stepInt(), q.roi(), q.stepInt(),
                                                  {sh.w, sh.h}, vi, vq),
                  StatusOk);
        EXPECT_TRUE(sameTable(s, plus(sums, uint32_t(vi))));
        EXPECT_TRUE(sameTable(q, plus(squares, uint32_t(vq))));

        auto s2 = table<int32_t>(tw, th, sh.align);
        auto q2 = table<double>(tw, th, sh.align);
        ASSERT_EQ(kbriTiltedSqrIntegral_8u32s64f_C1R(src.roi(), src.stepInt(), s2.roi(), s2.stepInt(), q2.roi(),
                                                     q2.stepInt(), {sh.w, sh.h}, vi, vd),
                  StatusOk);
        EXPECT_TRUE(sameTable(s2, plus(sums, uint32_t(vi))));
        // The 64f tilted squares must match the double recurrence bit for bit, including the start
        // value's rounding.
        EXPECT_TRUE(sameTable(q2, tiltedDouble(src, vd)));

        kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode& m) {
            SCOPED_TRACE(m.name);
            auto f = table<float>(tw, th, sh.align);
            ASSERT_EQ(kbriTiltedIntegral_8u32f_C1R(src.roi(), src.stepInt(), f.roi(), f.stepInt(), {sh.w, sh.h}, vf),
                      StatusOk);
            EXPECT_TRUE(sameTable(f, tiltedFloat(src, vf)));
            auto fs = table<float>(tw, th, sh.align);
            auto fq = table<double>(tw, th, sh.align);
            ASSERT_EQ(kbriTiltedSqrIntegral_8u32f64f_C1R(src.roi(), src.stepInt(), fs.roi(), fs.stepInt(), fq.roi(),
                                                         fq.stepInt(), {sh.w, sh.h}, vf, vd),
                      StatusOk);
            EXPECT_TRUE(sameTable(fs, tiltedFloat(src, vf)));
            EXPECT_TRUE(sameTable(fq, tiltedDouble(src, vd)));
        });
    }
}

// ((A - B) + C) - D equals the brute-force sum over the 45-degree rectangle
// wherever the four entries lie in the table.
TEST(Tilted, FourCornerSumsAreRectangleSums) {
    Rng rng(23);
    const int w = 31, h = 27;
    TestImage<uint8_t> src(w, h);
    src.fillRandom(rng);
    auto s = table<int32_t>(w + 2, h + 2, 0);
    auto q = table<int32_t>(w + 2, h + 2, 0);
    ASSERT_EQ(kbriTiltedSqrIntegral_8u32s_C1R(src.roi(), src.stepInt(), s.roi(), s.stepInt(), q.roi(), q.stepInt(),
                                              {w, h}, 12345, -7),
              StatusOk);
    int checked = 0;
    while (checked < 400) {
        const Rect rc{int(rng.uniformInt(0, 5)), int(rng.uniformInt(0, 5)), int(rng.uniformInt(1, 8)),
                      int(rng.uniformInt(1, 8))};
        const int X = int(rng.uniformInt(0, w + 1)), Y = int(rng.uniformInt(0, h + 1));
        // Corner A is the top at (ax, ay). B is rw steps down-right, D is rh steps down-left, and
        // C is the bottom, where both meet.
        const int ay = Y + rc.x + rc.y, ax = X + rc.x - rc.y;
        const int cy = ay + rc.width + rc.height, bx = ax + rc.width, dx = ax - rc.height;
        // Draws until 400 rectangles have all four corners in the table. ay is never negative, and
        // ax and C's column lie between dx and bx.
        if (dx < 0 || bx > w + 1 || cy > h + 1) continue;
        ++checked;
        auto corners = [&](const TestImage<int32_t>& t) {
            const uint32_t A = uint32_t(t.at(ax, ay)), B = uint32_t(t.at(bx, ay + rc.width));
            const uint32_t C = uint32_t(t.at(ax + rc.width - rc.height, cy)), D = uint32_t(t.at(dx, ay + rc.height));
            // Uint32 arithmetic wraps back to the exact non-negative rectangle sum before
            // widening.
            return int64_t(((A - B) + C) - D);
        };
        EXPECT_EQ(corners(s), tiltedRectSum(src, X, Y, rc, false)) << X << "," << Y;
        EXPECT_EQ(corners(q), tiltedRectSum(src, X, Y, rc, true)) << X << "," << Y;
    }
}

TEST(Tilted, StatusOrder) {
    TestImage<uint8_t> src(5, 3);
    std::vector<int32_t> s(64 * 4), q(64 * 4);
    std::vector<double> d(64 * 4);
    const ImageSize sz{5, 3};
    EXPECT_EQ(kbriTiltedIntegral_8u32s_C1R(nullptr, 5, s.data(), 28, sz, 0), StatusNullPointer);
    EXPECT_EQ(kbriTiltedSqrIntegral_8u32s64f_C1R(src.roi(), 5, s.data(), 28, nullptr, 56, sz, 0, 0.0),
              StatusNullPointer);
    // A zero height is rejected before the steps.
    EXPECT_EQ(kbriTiltedIntegral_8u32s_C1R(src.roi(), 5, s.data(), 28, {5, 0}, 0), StatusBadSize);
    // The source step 4 < 5 is reported before the table step 2.
    EXPECT_EQ(kbriTiltedIntegral_8u32s_C1R(src.roi(), 4, s.data(), 2, sz, 0), StatusBadStep);
    // Tilted tables are two entries wider, so the minimum step is 4(w + 2) = 28.
    EXPECT_EQ(kbriTiltedIntegral_8u32s_C1R(src.roi(), 5, s.data(), 28, sz, 0), StatusOk);  // 4w + 8
    EXPECT_EQ(kbriTiltedIntegral_8u32s_C1R(src.roi(), 5, s.data(), 24, sz, 0), StatusBadStep);  // 4w + 4
    EXPECT_EQ(kbriTiltedIntegral_8u32s_C1R(src.roi(), 5, s.data(), 30, sz, 0), StatusMisalignedStep);
    // The square step 55 < 56 is too small, so BadStep wins over the misaligned sum step 30.
    EXPECT_EQ(kbriTiltedSqrIntegral_8u32s64f_C1R(src.roi(), 5, s.data(), 30, d.data(), 55, sz, 0, 0.0),
              StatusBadStep);
    EXPECT_EQ(kbriTiltedSqrIntegral_8u32s64f_C1R(src.roi(), 5, s.data(), 30, d.data(), 60, sz, 0, 0.0),
              StatusMisalignedStep);
    EXPECT_EQ(kbriTiltedSqrIntegral_8u32s64f_C1R(src.roi(), 5, s.data(), 28, d.data(), 60, sz, 0, 0.0),
              StatusMisalignedStep);
    EXPECT_EQ(kbriTiltedSqrIntegral_8u32s64f_C1R(src.roi(), 5, s.data(), 28, d.data(), 56, sz, 0, 0.0), StatusOk);
    // The 32s tilted squares need 28 bytes and a multiple of 4.
    EXPECT_EQ(kbriTiltedSqrIntegral_8u32s_C1R(src.roi(), 5, s.data(), 28, q.data(), 27, sz, 0, 0), StatusBadStep);
    EXPECT_EQ(kbriTiltedSqrIntegral_8u32s_C1R(src.roi(), 5, s.data(), 28, q.data(), 30, sz, 0, 0),
              StatusMisalignedStep);
}

}  // namespace
