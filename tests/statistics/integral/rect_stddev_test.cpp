// Rectangle deviations against a direct window reference (exact window sums
// from the image, then each form's precision mix), the worked values, the
// Sfs conversion at its limits and the status order.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <limits>

#include "integral_reference.h"
#include "kbrcv.h"
#include "support/random.h"

namespace {

using namespace integraltest;
using kbrtest::Rng;

// Passed as the fifth layout field of every table that tableImage builds; the tests in the other
// files pass 16 in that field.
constexpr int kPad = 128;  // the step checks count the window's reach beyond the ROI

// Clamps a variance before its square root. Negative values and -0.0 become +0.0, and NaN passes
// through unchanged. The float results are compared bit for bit, so the sign of a zero matters;
// -1e-7 gives +0.0.
double nonNeg(double v) { return v > 0.0 || std::isnan(v) ? v : 0.0; }
float nonNeg(float v) { return v > 0.0f || std::isnan(v) ? v : 0.0f; }

// Divides r by 2^sf through ldexp, adds 0.5 and truncates, which rounds halves up for r >= 0. For
// r = 3: sf = 1 gives 1.5 + 0.5 = 2, sf = -1 gives 6, and sf = -30 gives 3 * 2^30 >= 2^31, which
// saturates to INT32_MAX.
int32_t scaledRef(double r, int sf) {
    // Zero returns before scaling, so 0 stays 0 even where ldexp(1, -sf) is infinite and the
    // product would be NaN.
    if (r == 0.0) return 0;
    const double v = r * std::ldexp(1.0, -sf) + 0.5;
    return v >= 2147483648.0 ? INT32_MAX : int32_t(std::trunc(v));
}

// The forms' formulas on exact window sums S, Q of n pixels.
float rect32f(int64_t S, int64_t Q, int64_t n) {
    // The upright 32f form takes k = 1 / n with n first rounded to float. It multiplies both sums
    // by k in double, rounds the clamped variance to float and takes the root in float.
    const double k = 1.0 / double(float(n)), m = double(S) * k;
    return std::sqrt(float(nonNeg(double(Q) * k - m * m)));
}
// Unlike rect32f, this divides by n in double instead of multiplying by a reciprocal, so the last
// bit can differ between the two forms.
float tilted32f(int64_t S, int64_t Q, int64_t n) {
    const double m = double(S) / double(n);
    return std::sqrt(float(nonNeg(double(Q) / double(n) - m * m)));
}
// The mean is a float quotient that is then widened. The mean of squares is a double quotient by
// the float-rounded count.
float mixed32s32f(int64_t S, int64_t Q, int64_t n) {
    const float nf = float(n);
    const double m = double(float(S) / nf);
    return std::sqrt(float(nonNeg(double(Q) / double(nf) - m * m)));
}
// The whole variance is computed in float. The root is taken in double and scaled from there
// without rounding to float.
int32_t rectSfs(int64_t S, int64_t Q, int64_t n, int sf) {
    const float nf = float(n), m = float(S) / nf;
    const float var = float(Q) / nf - m * m;
    return scaledRef(std::sqrt(double(nonNeg(var))), sf);
}
// Q is rounded to float and divided in float, then widened. The mean square is subtracted in
// double, and the clamped variance is rounded to float. The double root is rounded to float before
// scaling.
int32_t tiltedSfs(int64_t S, int64_t Q, int64_t n, int sf) {
    const float nf = float(n);
    const double m = double(float(S) / nf);
    const float v = float(nonNeg(double(float(Q) / nf) - m * m));
    return scaledRef(double(float(std::sqrt(double(v)))), sf);
}

template <class T>
TestImage<T> tableImage(int w, int h, int align = 0) {
    return TestImage<T>(kbrtest::Layout{w, h, 1, 0, kPad, align});
}

// A pointer to table entry (x, y). The deviations can then start inside a table, and the window's
// offsets count from there.
template <class T>
T* entry(TestImage<T>& t, int x, int y) { return t.pixel(x, y); }

// The tables of one image, upright or tilted, of every type the deviations
// read (the 32s tables from a start value, which window sums cancel).
struct Tables {
    // Paired as they are produced: f with fq by the 32f64f call, s with q64 by 32s64f, and s2 with
    // q32 by 32s.
    TestImage<float> f;
    TestImage<int32_t> s, s2, q32;
    TestImage<double> fq, q64;
};

// Upright (Integral) or tilted tables of src.
Tables makeTables(const TestImage<uint8_t>& src, int32_t v, bool tilted) {
    // Tilted tables have two more rows and columns than the source, upright tables one.
    const int extra = tilted ? 2 : 1;
    const int W = src.width() + extra, H = src.height() + extra;
    // The aggregate order is f, s, s2, q32, fq, q64. Only q32 and fq get the align value 4, so the
    // tables of a pair differ in that layout field.
    Tables t{tableImage<float>(W, H), tableImage<int32_t>(W, H), tableImage<int32_t>(W, H),
             tableImage<int32_t>(W, H, 4), tableImage<double>(W, H, 4), tableImage<double>(W, H)};
    // Both branches of each conditional must have one function type. The upright and tilted calls
    // therefore take identical arguments below.
    const auto sqr32f64f = tilted ? kbriTiltedSqrIntegral_8u32f64f_C1R : kbriSqrIntegral_8u32f64f_C1R;
    const auto sqr32s64f = tilted ? kbriTiltedSqrIntegral_8u32s64f_C1R : kbriSqrIntegral_8u32s64f_C1R;
    const auto sqr32s = tilted ? kbriTiltedSqrIntegral_8u32s_C1R : kbriSqrIntegral_8u32s_C1R;
    const ImageSize sz{src.width(), src.height()};
    // The float pair starts at 0. The 32s64f sums start at v with squares at 0, and the 32s pair
    // starts at v and -v. Each 32s start value cancels in the four-corner differences.
    EXPECT_EQ(sqr32f64f(src.roi(), src.stepInt(), t.f.roi(), t.f.stepInt(), t.fq.roi(), t.fq.stepInt(), sz, 0.0f, 0.0),
              StatusOk);
    EXPECT_EQ(sqr32s64f(src.roi(), src.stepInt(), t.s.roi(), t.s.stepInt(), t.q64.roi(), t.q64.stepInt(), sz, v, 0.0),
              StatusOk);
    EXPECT_EQ(sqr32s(src.roi(), src.stepInt(), t.s2.roi(), t.s2.stepInt(), t.q32.roi(), t.q32.stepInt(), sz, v, -v),
              StatusOk);
    return t;
}
Tables uprightTables(const TestImage<uint8_t>& src, int32_t v) { return makeTables(src, v, false); }
Tables tiltedTables(const TestImage<uint8_t>& src, int32_t v) { return makeTables(src, v, true); }

// Runs the three forms of one window kind with the tables' pointers at
// table entry (ox, oy) and compares every destination pixel with the
// reference built from window(x, y) -> {S, Q}.
template <class Window>
void checkForms(bool tilted, Tables& t, int ox, int oy, ImageSize roi, Rect rc, int sf, Window window) {
    // A tilted rw x rh window covers 2 * rw * rh pixels; a tilted 1 x 1 window covers 2, as
    // WorkedValues checks.
    const int64_t n = int64_t(rc.width) * rc.height * (tilted ? 2 : 1);
    TestImage<float> d1(roi.width, roi.height), d2(roi.width, roi.height);
    TestImage<int32_t> d3(roi.width, roi.height);
    if (tilted) {
        ASSERT_EQ(kbriTiltedRectStdDev_32f_C1R(entry(t.f, ox, oy), t.f.stepInt(), entry(t.fq, ox, oy), t.fq.stepInt(),
                                               d1.roi(), d1.stepInt(), roi, rc),
                  StatusOk);
        ASSERT_EQ(kbriTiltedRectStdDev_32s32f_C1R(entry(t.s, ox, oy), t.s.stepInt(), entry(t.q64, ox, oy),
                                                  t.q64.stepInt(), d2.roi(), d2.stepInt(), roi, rc),
                  StatusOk);
        ASSERT_EQ(kbriTiltedRectStdDev_32s_C1RSfs(entry(t.s2, ox, oy), t.s2.stepInt(), entry(t.q32, ox, oy),
                                                  t.q32.stepInt(), d3.roi(), d3.stepInt(), roi, rc, sf),
                  StatusOk);
    } else {
        ASSERT_EQ(kbriRectStdDev_32f_C1R(entry(t.f, ox, oy), t.f.stepInt(), entry(t.fq, ox, oy), t.fq.stepInt(),
                                         d1.roi(), d1.stepInt(), roi, rc),
                  StatusOk);
        ASSERT_EQ(kbriRectStdDev_32s32f_C1R(entry(t.s, ox, oy), t.s.stepInt(), entry(t.q64, ox, oy), t.q64.stepInt(),
                                            d2.roi(), d2.stepInt(), roi, rc),
                  StatusOk);
        ASSERT_EQ(kbriRectStdDev_32s_C1RSfs(entry(t.s2, ox, oy), t.s2.stepInt(), entry(t.q32, ox, oy),
                                            t.q32.stepInt(), d3.roi(), d3.stepInt(), roi, rc, sf),
                  StatusOk);
    }
    // The two float outputs are compared by bit pattern, so a -0.0 or a differently rounded last
    // bit fails. The Sfs output is compared by value.
    for (int y = 0; y < roi.height; ++y)
        for (int x = 0; x < roi.width; ++x) {
            // The window callback returns exact 64-bit sums of values and squares. The only
            // rounding in the reference is therefore the form's own precision mix.
            const auto [S, Q] = window(x, y);
            const float want1 = tilted ? tilted32f(S, Q, n) : rect32f(S, Q, n);
            ASSERT_EQ(std::bit_cast<uint32_t>(d1.at(x, y)), std::bit_cast<uint32_t>(want1)) << x << "," << y;
            ASSERT_EQ(std::bit_cast<uint32_t>(d2.at(x, y)), std::bit_cast<uint32_t>(mixed32s32f(S, Q, n)))
                << x << "," << y;
            ASSERT_EQ(d3.at(x, y), tilted ? tiltedSfs(S, Q, n, sf) : rectSfs(S, Q, n, sf)) << x << "," << y;
        }
    // Checks that no form wrote outside its destination ROI.
    EXPECT_TRUE(d1.guardsIntact() && d2.guardsIntact() && d3.guardsIntact());
}

TEST(RectStdDev, UprightWindowsMatchDirectReference) {
    Rng rng(41);
    for (int round = 0; round < 60; ++round) {
        const int W = int(rng.uniformInt(1, 40)), H = int(rng.uniformInt(1, 40));
        // The random last argument varies the source layout from round to round.
        TestImage<uint8_t> src(W, H, 1, 0, int(rng.uniformInt(0, 7)));
        // Narrow ranges too, where the variance is small against the mean.
        const int lo = int(rng.uniformInt(0, 255)), hi = int(rng.uniformInt(lo, 255));
        // Every third round fills with lo only, so every window is constant and its variance
        // should come out as exactly zero after the clamp.
        src.fillRandom(rng, lo, round % 3 == 0 ? lo : hi);
        // A random full-range start value for the 32s tables, which window differences must cancel
        // even when entries wrap.
        Tables t = uprightTables(src, int32_t(rng.next32()));
        const Rect rc{int(rng.uniformInt(0, 3)), int(rng.uniformInt(0, 3)), int(rng.uniformInt(1, W)),
                      int(rng.uniformInt(1, H))};
        const int ox = int(rng.uniformInt(0, 2)), oy = int(rng.uniformInt(0, 2));
        // The widest ROI whose window edge, table column ox + x + rc.x + rc.width, stays <= W. For
        // W = 10, ox = 1, rc.x = 2 and rc.width = 3, wMax = 5, and x = 4 reads column 10.
        const int wMax = W - ox - rc.x - rc.width + 1, hMax = H - oy - rc.y - rc.height + 1;
        // A round without any fitting ROI is skipped but still counts toward the 60.
        if (wMax < 1 || hMax < 1) continue;
        const ImageSize roi{int(rng.uniformInt(1, wMax)), int(rng.uniformInt(1, hMax))};
        const int sf = int(rng.uniformInt(-4, 4));
        SCOPED_TRACE(::testing::Message() << W << "x" << H << " rect " << rc.x << "," << rc.y << "," << rc.width
                                          << "," << rc.height << " sf " << sf);
        checkForms(false, t, ox, oy, roi, rc, sf, [&](int x, int y) {
            int64_t S = 0, Q = 0;
            for (int r = 0; r < rc.height; ++r)
                for (int c = 0; c < rc.width; ++c) {
                    // Upright table entry (x, y) sums the pixels above and left of it. So window
                    // pixel (c, r) sits at source (x + ox + rc.x + c, y + oy + rc.y + r).
                    const int64_t p = src.at(x + ox + rc.x + c, y + oy + rc.y + r);
                    S += p;
                    Q += p * p;
                }
            return std::pair{S, Q};
        });
    }
}

TEST(RectStdDev, TiltedWindowsMatchDirectReference) {
    Rng rng(43);
    int done = 0;
    // Only rounds whose ROI fits count, so exactly 60 cases run.
    while (done < 60) {
        const int W = int(rng.uniformInt(4, 40)), H = int(rng.uniformInt(4, 40));
        const Rect rc{int(rng.uniformInt(0, 4)), int(rng.uniformInt(0, 4)), int(rng.uniformInt(1, 6)),
                      int(rng.uniformInt(1, 6))};
        // The left corner must lie in the table: ox >= ry + rh - rx.
        const int ox = std::max(0, rc.y + rc.height - rc.x) + int(rng.uniformInt(0, 2));
        // The top corner is at table row oy + y + rc.x + rc.y, which cannot be negative because
        // every term is >= 0.
        const int oy = int(rng.uniformInt(0, 2));
        // From the right corner bx = X + rx - ry + rw <= W + 1 at X = ox + roi.width - 1.
        const int wMax = W + 2 - ox - rc.x + rc.y - rc.width;
        // From the bottom corner cy = Y + rx + ry + rw + rh <= H + 1 at Y = oy + roi.height - 1.
        const int hMax = H + 2 - oy - rc.x - rc.y - rc.width - rc.height;
        if (wMax < 1 || hMax < 1) continue;
        ++done;
        TestImage<uint8_t> src(W, H, 1, 0, int(rng.uniformInt(0, 7)));
        const int lo = int(rng.uniformInt(0, 255)), hi = int(rng.uniformInt(lo, 255));
        src.fillRandom(rng, lo, done % 3 == 0 ? lo : hi);
        Tables t = tiltedTables(src, int32_t(rng.next32()));
        const ImageSize roi{int(rng.uniformInt(1, wMax)), int(rng.uniformInt(1, hMax))};
        const int sf = int(rng.uniformInt(-4, 4));
        SCOPED_TRACE(::testing::Message() << W << "x" << H << " rect " << rc.x << "," << rc.y << "," << rc.width
                                          << "," << rc.height << " at " << ox << "," << oy);
        checkForms(true, t, ox, oy, roi, rc, sf, [&](int x, int y) {
            // The reference sums the source pixels inside the 45-degree rectangle at table
            // position (x + ox, y + oy), so it is independent of the tables.
            return std::pair{tiltedRectSum(src, x + ox, y + oy, rc, false), tiltedRectSum(src, x + ox, y + oy, rc, true)};
        });
    }
}

// Worked values: constant windows and 1 x 1 windows give 0, a 2 x 1 window
// over 0 and 2 gives 1, a tilted 1 x 1 window covers 2 pixels.
TEST(RectStdDev, WorkedValues) {
    TestImage<uint8_t> src(6, 4);
    // Row 0 alternates 0 and 2, and rows 1 to 3 are all 77.
    src.fill([](int x, int y, int) { return y == 0 ? (x % 2) * 2 : 77; });
    Tables t = uprightTables(src, 5);
    TestImage<float> d(5, 1);
    // Every 2 x 1 window in row 0 holds one 0 and one 2. The mean is 1 and the mean of squares 2,
    // so the variance is 1 and the deviation exactly 1.
    ASSERT_EQ(kbriRectStdDev_32f_C1R(t.f.roi(), t.f.stepInt(), t.fq.roi(), t.fq.stepInt(), d.roi(), d.stepInt(), {5, 1},
                                     {0, 0, 2, 1}),
              StatusOk);
    for (int x = 0; x < 5; ++x) EXPECT_EQ(d.at(x, 0), 1.0f) << x;
    // Rows 1 to 3 of the table's window lie in the constant rows, so 77^2 - 77^2 = 0 for every x.
    ASSERT_EQ(kbriRectStdDev_32s32f_C1R(t.s.roi(), t.s.stepInt(), t.q64.roi(), t.q64.stepInt(), d.roi(), d.stepInt(),
                                        {5, 1}, {0, 1, 2, 3}),
              StatusOk);  // the constant rows below
    for (int x = 0; x < 5; ++x) EXPECT_EQ(d.at(x, 0), 0.0f) << x;
    TestImage<int32_t> di(6, 4);
    // A 1 x 1 window has variance 0 everywhere, also over the alternating row 0.
    ASSERT_EQ(kbriRectStdDev_32s_C1RSfs(t.s2.roi(), t.s2.stepInt(), t.q32.roi(), t.q32.stepInt(), di.roi(),
                                        di.stepInt(), {6, 4}, {0, 0, 1, 1}, 0),
              StatusOk);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(di.at(x, y), 0) << x << "," << y;

    // Tilted 1 x 1 at table column 1: source pixels (0, 0) and (1, 0).
    Tables tt = tiltedTables(src, -9);
    TestImage<float> dt(1, 1);
    // With X = 1, Y = 0 and a 1 x 1 rectangle, u = v = c - 1 in row 0 must lie in [-1, 0], so
    // pixels 0 and 2 give a deviation of 1. Row 1 gives no pixel because u >= -1 and v <= 0 cannot
    // both hold.
    ASSERT_EQ(kbriTiltedRectStdDev_32f_C1R(tt.f.pixel(1, 0), tt.f.stepInt(), tt.fq.pixel(1, 0), tt.fq.stepInt(),
                                           dt.roi(), dt.stepInt(), {1, 1}, {0, 0, 1, 1}),
              StatusOk);
    EXPECT_EQ(dt.at(0, 0), 1.0f);
    TestImage<int32_t> dts(1, 1);
    // The same two pixels give a deviation of 1, and scale factor -1 doubles it to 2.
    ASSERT_EQ(kbriTiltedRectStdDev_32s_C1RSfs(tt.s2.pixel(1, 0), tt.s2.stepInt(), tt.q32.pixel(1, 0), tt.q32.stepInt(),
                                              dts.roi(), dts.stepInt(), {1, 1}, {0, 0, 1, 1}, -1),
              StatusOk);
    EXPECT_EQ(dts.at(0, 0), 2);
}

// Sfs: a deviation of 3 (window over 0 and 6) with scale factors 1, -1 and
// -30; 0 stays 0 at any scale; a saturated result.
TEST(RectStdDev, ScaledConversion) {
    // Rows of four pixels and more take the vector path, one pixel the
    // scalar one.
    TestImage<uint8_t> src(7, 2);
    // Row 0 alternates 0 and 6, and row 1 is all 9.
    src.fill([](int x, int y, int) { return y == 0 ? (x % 2) * 6 : 9; });
    Tables up = uprightTables(src, 0);
    Tables ti = tiltedTables(src, 0);
    // A scale factor and the scaled result expected for a deviation of 3.
    struct Case {
        int sf;
        int32_t dev3;
    };
    // 3 / 2 = 1.5 rounds up to 2, and 3 * 2 = 6. 3 * 2^30 passes 2^31 and saturates. With sf =
    // 2000, 3 * 2^-2000 is 0 in double, so the result truncates to 0.
    for (const Case c : {Case{0, 3}, Case{1, 2}, Case{-1, 6}, Case{-30, INT32_MAX}, Case{2000, 0},
                         Case{-2000, INT32_MAX}, Case{INT_MIN, INT32_MAX}, Case{INT_MAX, 0}}) {
        SCOPED_TRACE(c.sf);
        for (int w : {1, 6}) {
            TestImage<int32_t> d(w, 2);
            // The 2 x 1 window over 0 and 6 has mean 3 and mean of squares 18, so the variance is
            // 9 and the deviation 3. Destination row 1 reads the constant row of 9s.
            ASSERT_EQ(kbriRectStdDev_32s_C1RSfs(up.s2.roi(), up.s2.stepInt(), up.q32.roi(), up.q32.stepInt(), d.roi(),
                                                d.stepInt(), {w, 2}, {0, 0, 2, 1}, c.sf),
                      StatusOk);
            for (int x = 0; x < w; ++x) {
                EXPECT_EQ(d.at(x, 0), c.dev3) << x;
                EXPECT_EQ(d.at(x, 1), 0) << x;  // a deviation of 0, at every scale
            }
            TestImage<int32_t> dt(w, 1);
            // Table column 1 of row 0 plus x covers source pixels x and x + 1 of row 0, as in
            // WorkedValues, so the pair is 0 and 6 again.
            ASSERT_EQ(kbriTiltedRectStdDev_32s_C1RSfs(ti.s2.pixel(1, 0), ti.s2.stepInt(), ti.q32.pixel(1, 0),
                                                      ti.q32.stepInt(), dt.roi(), dt.stepInt(), {w, 1},
                                                      {0, 0, 1, 1}, c.sf),
                      StatusOk);
            for (int x = 0; x < w; ++x) EXPECT_EQ(dt.at(x, 0), c.dev3) << x;
        }
    }
}

// A NaN variance passes through the clamp to zero.
TEST(RectStdDev, NanVarianceGivesNan) {
    for (int w : {1, 4}) {  // the scalar and the vector path
        // A 2 x (w + 1) sum table of zeros, so every mean is 0.
        std::vector<float> sums(2 * std::size_t(w + 1), 0.0f);
        std::vector<double> squares(sums.size(), 0.0);
        // The last pixel's 1 x 1 window reads entries (w - 1, 0), (w, 0), (w - 1, 1) and (w, 1).
        // Only its bottom-right entry is NaN.
        squares.back() = std::numeric_limits<double>::quiet_NaN();  // BR of the last pixel
        std::vector<float> out(std::size_t(w), 1.0f);
        // Steps are in bytes: 4 per float entry, 8 per double entry and 4 per output pixel.
        ASSERT_EQ(kbriRectStdDev_32f_C1R(sums.data(), 4 * (w + 1), squares.data(), 8 * (w + 1), out.data(), 4 * w,
                                         {w, 1}, {0, 0, 1, 1}),
                  StatusOk);
        // The other pixels see zero sums, so their output is +0.0, with the sign bit clear.
        for (int x = 0; x + 1 < w; ++x) EXPECT_EQ(std::bit_cast<uint32_t>(out[std::size_t(x)]), 0u) << x;
        // nonNeg keeps NaN, so the root of the NaN variance stays NaN.
        EXPECT_TRUE(std::isnan(out.back())) << w;
    }
}

TEST(RectStdDev, StatusOrder) {
    std::vector<float> f(256);
    std::vector<int32_t> s(256);
    std::vector<double> q(256);
    float* d = f.data() + 128;
    const ImageSize sz{4, 2};
    // The sum step must be at least 4e = 28 bytes and the square step 8e = 56. The destination
    // needs 4w = 16.
    const Rect rc{1, 0, 2, 2};  // e = 4 + 1 + 2 = 7
    // Each of the three pointers is checked before the size and the steps.
    EXPECT_EQ(kbriRectStdDev_32f_C1R(nullptr, 28, q.data(), 56, d, 16, sz, rc), StatusNullPointer);
    EXPECT_EQ(kbriRectStdDev_32f_C1R(f.data(), 28, nullptr, 56, d, 16, sz, rc), StatusNullPointer);
    EXPECT_EQ(kbriRectStdDev_32f_C1R(f.data(), 28, q.data(), 56, nullptr, 16, sz, rc), StatusNullPointer);
    // A zero width gives BadSize even though all the steps are too small, so the size is checked
    // before the steps.
    EXPECT_EQ(kbriRectStdDev_32f_C1R(f.data(), 0, q.data(), 0, d, 0, {0, 2}, rc), StatusBadSize);
    // Steps below their minimum give BadStep before any misalignment is reported.
    EXPECT_EQ(kbriRectStdDev_32f_C1R(f.data(), 27, q.data(), 0, d, 0, sz, rc), StatusBadStep);
    EXPECT_EQ(kbriRectStdDev_32f_C1R(f.data(), 28, q.data(), 0, d, 15, sz, rc), StatusBadStep);
    EXPECT_EQ(kbriRectStdDev_32f_C1R(f.data(), 28, q.data(), 55, d, 16, sz, rc), StatusBadStep);
    // These steps are all large enough, but none is a multiple of its element size.
    EXPECT_EQ(kbriRectStdDev_32f_C1R(f.data(), 30, q.data(), 60, d, 18, sz, rc), StatusMisalignedStep);
    EXPECT_EQ(kbriRectStdDev_32f_C1R(f.data(), 28, q.data(), 60, d, 18, sz, rc), StatusMisalignedStep);
    EXPECT_EQ(kbriRectStdDev_32f_C1R(f.data(), 28, q.data(), 60, d, 16, sz, rc), StatusMisalignedStep);
    // Exactly the minimum steps pass.
    EXPECT_EQ(kbriRectStdDev_32f_C1R(f.data(), 28, q.data(), 56, d, 16, sz, rc), StatusOk);
    // The Sfs squares are 4-byte entries, so their minimum is 28 and a multiple of 4 is required.
    EXPECT_EQ(kbriRectStdDev_32s_C1RSfs(s.data(), 28, s.data(), 27, s.data() + 128, 16, sz, rc, 0), StatusBadStep);
    EXPECT_EQ(kbriRectStdDev_32s_C1RSfs(s.data(), 28, s.data(), 30, s.data() + 128, 16, sz, rc, 0),
              StatusMisalignedStep);
    // rect.x = -1: BadSize only after the steps, which count it (e = 5).
    const Rect bad{-1, 0, 2, 2};
    // With rect.x = -1, e = 4 - 1 + 2 = 5, so 19 < 20 fails first. At 20 and 40 the steps pass and
    // the negative offset gives BadSize.
    EXPECT_EQ(kbriRectStdDev_32f_C1R(f.data(), 19, q.data(), 40, d, 16, sz, bad), StatusBadStep);
    EXPECT_EQ(kbriRectStdDev_32f_C1R(f.data(), 20, q.data(), 40, d, 16, sz, bad), StatusBadSize);
    // With x = 0, e = 6, so the steps 24 and 48 pass. The negative rect.y then gives BadSize.
    EXPECT_EQ(kbriRectStdDev_32f_C1R(f.data(), 24, q.data(), 48, d, 16, sz, {0, -1, 2, 2}), StatusBadSize);
    // A zero-height rectangle is rejected like a negative offset.
    EXPECT_EQ(kbriRectStdDev_32f_C1R(f.data(), 28, q.data(), 56, d, 16, sz, {0, 0, 2, 0}), StatusBadSize);
    // Tilted: e = w + rw + rx + ry + rh - 1 = 4 + 2 + 1 + 1 + 2 - 1 = 9.
    const Rect tr{1, 1, 2, 2};
    // The minimums are 4 * 9 = 36 for the 32s sums and 8 * 9 = 72 for the double squares.
    EXPECT_EQ(kbriTiltedRectStdDev_32s32f_C1R(s.data(), 35, q.data(), 72, d, 16, sz, tr), StatusBadStep);
    EXPECT_EQ(kbriTiltedRectStdDev_32s32f_C1R(s.data(), 36, q.data(), 71, d, 16, sz, tr), StatusBadStep);
    // 76 is large enough but not a multiple of 8.
    EXPECT_EQ(kbriTiltedRectStdDev_32s32f_C1R(s.data(), 36, q.data(), 76, d, 16, sz, tr), StatusMisalignedStep);
    // With ry = -1, e = 7, so both steps pass. The negative offset gives BadSize.
    EXPECT_EQ(kbriTiltedRectStdDev_32s32f_C1R(s.data(), 36, q.data(), 72, d, 16, sz, {1, -1, 2, 2}), StatusBadSize);
    // Nothing written on failure.
    std::vector<float> out(8, 42.0f);
    // Fails after the step checks; the 42s show that no output pixel was written.
    EXPECT_EQ(kbriRectStdDev_32f_C1R(f.data(), 28, q.data(), 56, out.data(), 16, sz, bad), StatusBadSize);
    for (float v : out) EXPECT_EQ(v, 42.0f);
}

}  // namespace
