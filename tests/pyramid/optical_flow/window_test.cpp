// The tracker's window routines against references written from their
// formulas, bit for bit: second windows of 1 to 12 pixels a side centred
// over, around and far outside sources (written in their valid range only,
// guards around), the worked ranges and weights, the statuses; window
// derivatives of every small block under each rounding mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "pyramid/optical_flow.h"
#include "pyramid/subpix/subpix_reference.h"
#include "support/bits.h"
#include "support/image.h"
#include "support/random.h"
#include "support/rounding.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;
using subpixref::Kind;
using subpixref::Source;

// Forwards to one of three routines by form; only the 8u-to-16u form takes the scale factor, and
// the other two ignore sf.
template <Kind K>
StatusCode cut(const subpixref::SrcOf<K>* s, int ss, ImageSize srcSize, subpixref::DstOf<K>* d, int ds,
               ImageSize win, PointF c, Point* mn, Point* mx, int sf) {
    if constexpr (K == Kind::U8U16) return kbr::copySubpixWindow_8u16u_C1R_Sfs(s, ss, srcSize, d, ds, win, c, mn, mx, sf);
    else if constexpr (K == Kind::U16F32) return kbr::copySubpixWindow_16u32f_C1R(s, ss, srcSize, d, ds, win, c, mn, mx);
    else return kbr::copySubpixWindow_32f_C1R(s, ss, srcSize, d, ds, win, c, mn, mx);
}

// A floor on the vertical fraction used by the float reference weights: 1e-9 for 16u-to-32f and
// 1e-6 for 32f. A centre exactly on a row therefore still mixes in a small part of the next row.
// The 8u16u form does not use it, because it takes the Q14 branch.
template <Kind K>
constexpr float kLowerFy = K == Kind::U16F32 ? 1e-9f : K == Kind::F32 ? 1e-6f : 0.0f;

// Fills the window with a sentinel and runs the routine. It then checks the guards and the
// reported range against placeAxis. Inside that range every pixel must equal the interior formula
// bit for bit, and outside it the sentinel must survive. Mismatches go into the shared failures
// counter.
template <Kind K>
void checkWindow(const Source<subpixref::SrcOf<K>>& src, Rng& rng, int w, int h, PointF c, int sf, int& failures) {
    using D = subpixref::DstOf<K>;
    // The last size argument is redrawn on each call as a random multiple of the element size plus
    // 4. This varies the destination layout from one window to the next.
    TestImage<D> dst(w, h, 1, 0, int(rng.uniformInt(0, 3) * sizeof(D) + 4));
    const D sentinel = D(91);
    dst.fill([&](int, int, int) { return sentinel; });
    // Set to -99 so that a routine which never writes the points shows up in the range check.
    Point mn{-99, -99}, mx{-99, -99};
    const ImageSize srcSize{src.width(), src.height()};
    ASSERT_EQ(cut<K>(src.data(), src.step(), srcSize, dst.roi(), dst.stepInt(), ImageSize{w, h}, c, &mn, &mx, sf),
              StatusOk);
    ASSERT_TRUE(dst.guardsIntact());
    // placeAxis gives, for each axis, the first and last valid window index (lo, hi), the integer
    // corner i and the fraction f.
    const auto ax = subpixref::placeAxis(c.x, w, src.width()), ay = subpixref::placeAxis(c.y, h, src.height());
    EXPECT_TRUE(mn.x == ax.lo && mn.y == ay.lo && mx.x == ax.hi && mx.y == ay.hi);
    subpixref::Weights<K> wt;
    // The 8u16u form is checked with Q14 fixed-point weights and a scale taken from sf. The float
    // forms use float weights with the vertical fraction raised to kLowerFy.
    if constexpr (K == Kind::U8U16) {
        wt.q = subpixref::q14Weights(subpixref::q14(ax.f), subpixref::q14(ay.f));
        wt.sc = subpixref::scaleOf(sf);
    } else {
        wt.f = subpixref::floatWeights(ax.f, std::max(ay.f, kLowerFy<K>));
    }
    for (int l = 0; l < h; ++l)
        for (int k = 0; k < w; ++k) {
            D want = sentinel;
            // Only pixels in both ranges are written. Every other pixel keeps the sentinel, which
            // is how "written in their valid range only" is checked.
            if (k >= ax.lo && k <= ax.hi && l >= ay.lo && l <= ay.hi) {
                // For window pixel (k, l), the source upper-left neighbour is the corner's integer
                // part plus the offset. The interior formula reads the 2x2 block that starts
                // there.
                const int i = int(ax.i + k), r = int(ay.i + l);
                want = subpixref::interior<K>(src.at(i, r), src.at(i + 1, r), src.at(i, r + 1), src.at(i + 1, r + 1), wt);
            }
            // Comparing bits rather than values also catches differing NaNs and signed zeros.
            // Because failures is pre-incremented against 6, at most five messages are printed
            // however many pixels differ.
            if (kbrtest::bitsOf(dst.at(k, l)) != kbrtest::bitsOf(want) && ++failures < 6)
                ADD_FAILURE() << "form " << int(K) << " window " << w << "x" << h << " centre (" << c.x << ", " << c.y
                              << ") at (" << k << ", " << l << "): got " << double(dst.at(k, l)) << ", want "
                              << double(want);
        }
}

// A case-0 draw sends the coordinate far off (up to ±1e9). Case 1 gives a whole pixel and case 2 a
// half pixel, both up to 20 beyond either edge. The remaining cases draw uniformly up to 15 beyond
// either edge.
PointF randomCentre(Rng& rng, int w, int h) {
    auto coordinate = [&](int extent) -> float {
        switch (rng.uniformInt(0, 7)) {
        case 0: return float(rng.uniformReal(-1e9, 1e9));
        case 1: return float(rng.uniformInt(-20, extent + 20));
        case 2: return float(rng.uniformInt(-20, extent + 20)) + 0.5f;
        default: return float(rng.uniformReal(-15.0, extent + 15.0));
        }
    };
    return PointF{coordinate(w), coordinate(h)};
}

// Covers seven source sizes, including 1-pixel-wide and 1-pixel-high ones, each with its step
// padded by a random 0 to 4 elements. For every window from 1x1 to 12x12 it uses a fresh random
// centre; the 8u16u form is run at scale factor -7.
template <Kind K>
void everyWindow(uint64_t seed) {
    using S = subpixref::SrcOf<K>;
    Rng rng(seed);
    int failures = 0;
    const ImageSize sources[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {5, 7}, {17, 11}, {40, 23}};
    for (const ImageSize& s : sources) {
        Source<S> src(s.width, s.height, int((s.width + rng.uniformInt(0, 4)) * sizeof(S)), int(sizeof(S)));
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) src.set(x, y, subpixref::randomPixel<S>(rng));
        for (int h = 1; h <= 12; ++h)
            for (int w = 1; w <= 12; ++w)
                checkWindow<K>(src, rng, w, h, randomCentre(rng, s.width, s.height), K == Kind::U8U16 ? -7 : 0,
                               failures);
        // Centres on pixels: fy = 0 still mixes in the next row (float forms).
        for (int w = 1; w <= 6; ++w) checkWindow<K>(src, rng, w, w, PointF{float(w % 3), float(w % 2)}, -7, failures);
    }
    // A single assertion per form, so a systematic error does not flood the log.
    EXPECT_EQ(failures, 0);
}

// The seeds are fixed, so every run draws the same sources, centres and steps.
TEST(SecondWindow, MatchesReference8u16u) { everyWindow<Kind::U8U16>(41); }
TEST(SecondWindow, MatchesReference16u32f) { everyWindow<Kind::U16F32>(42); }
TEST(SecondWindow, MatchesReference32f) { everyWindow<Kind::F32>(43); }

// A constant source of 200 on a 20x10 image with a 24-byte step. The 5x5 16u window has a 10-byte
// step, which is exactly 5 elements.
TEST(SecondWindow, WorkedRangesAndWeights) {
    Source<uint8_t> src(20, 10, 24);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) src.set(x, y, 200);
    std::vector<uint16_t> win(5 * 5, 7);
    Point mn, mx;
    auto run = [&](PointF c) {
        // Refilled with 7 before each call, so each case sees only its own writes.
        std::fill(win.begin(), win.end(), uint16_t(7));
        return kbr::copySubpixWindow_8u16u_C1R_Sfs(src.data(), 24, {20, 10}, win.data(), 10, {5, 5}, c, &mn, &mx, -7);
    };
    // Wholly left of the image: empty, nothing written.
    ASSERT_EQ(run(PointF{-10.0f, 4.0f}), StatusOk);
    // An empty range shows as min one past max; here 5 and 4, so no column qualifies.
    EXPECT_EQ(mn.x, 5);
    EXPECT_EQ(mx.x, 4);
    EXPECT_TRUE(std::all_of(win.begin(), win.end(), [](uint16_t v) { return v == 7; }));
    // Wholly right of it.
    ASSERT_EQ(run(PointF{30.0f, 4.0f}), StatusOk);
    // Empty from the other side: 0 and -1.
    EXPECT_EQ(mn.x, 0);
    EXPECT_EQ(mx.x, -1);
    // Overhanging the left edge by 2.5 pixels: ix = -3, the range starts at 3.
    ASSERT_EQ(run(PointF{-0.5f, 4.0f}), StatusOk);
    EXPECT_EQ(mn.x, 3);
    EXPECT_EQ(mx.x, 4);
    EXPECT_EQ(win[2 * 5 + 3], 200 * 128);  // a constant image in Q7, whatever the weights
    // Column 2 lies left of the valid range, so it keeps the fill value 7.
    EXPECT_EQ(win[2 * 5 + 2], 7);
    // A source one pixel wide has no valid column.
    ASSERT_EQ(kbr::copySubpixWindow_8u16u_C1R_Sfs(src.data(), 24, {1, 10}, win.data(), 10, {5, 5}, PointF{2, 4}, &mn,
                                                  &mx, -7),
              StatusOk);
    // A valid column needs both i and i + 1 inside the image. With width 1 no column has that, so
    // the range is empty (0 to -1) wherever the centre lies.
    EXPECT_EQ(mn.x, 0);
    EXPECT_EQ(mx.x, -1);
}

// The calls run in the routine's check order: null pointers, then sizes, then steps too small,
// then misaligned steps, then a NaN centre.
TEST(SecondWindow, Statuses) {
    uint16_t s16[64] = {};
    float s32[64] = {}, d32[64] = {};
    uint8_t s8[64] = {};
    uint16_t d16[64] = {};
    Point mn{5, 5}, mx{6, 6};
    const ImageSize src{4, 4}, win{3, 3};
    const PointF c{1.5f, 1.5f};
    // 8u16u: pointers, sizes, steps; an odd destination step; the source step is any.
    EXPECT_EQ(kbr::copySubpixWindow_8u16u_C1R_Sfs(nullptr, 4, {0, 0}, d16, 6, win, c, &mn, &mx, -7), StatusNullPointer);
    EXPECT_EQ(kbr::copySubpixWindow_8u16u_C1R_Sfs(s8, 4, src, nullptr, 6, win, c, &mn, &mx, -7), StatusNullPointer);
    EXPECT_EQ(kbr::copySubpixWindow_8u16u_C1R_Sfs(s8, 4, src, d16, 6, win, c, nullptr, &mx, -7), StatusNullPointer);
    EXPECT_EQ(kbr::copySubpixWindow_8u16u_C1R_Sfs(s8, 4, src, d16, 6, win, c, &mn, nullptr, -7), StatusNullPointer);
    // Both the source and the window sizes are bad here; the source height of 0 alone would
    // already fail.
    EXPECT_EQ(kbr::copySubpixWindow_8u16u_C1R_Sfs(s8, 4, {4, 0}, d16, 6, {0, 0}, c, &mn, &mx, -7), StatusBadSize);
    EXPECT_EQ(kbr::copySubpixWindow_8u16u_C1R_Sfs(s8, 4, {0, 4}, d16, 6, win, c, &mn, &mx, -7), StatusBadSize);
    EXPECT_EQ(kbr::copySubpixWindow_8u16u_C1R_Sfs(s8, 4, src, d16, 6, {3, 0}, c, &mn, &mx, -7), StatusBadSize);
    EXPECT_EQ(kbr::copySubpixWindow_8u16u_C1R_Sfs(s8, 4, src, d16, 6, {0, 3}, c, &mn, &mx, -7), StatusBadSize);
    // A source step of 3 is below the 4-byte width, and it is reported before the odd destination
    // step.
    EXPECT_EQ(kbr::copySubpixWindow_8u16u_C1R_Sfs(s8, 3, src, d16, 5, win, c, &mn, &mx, -7), StatusBadStep);
    // A destination step of 5 bytes is below 3 elements of 2 bytes (6). It is reported as too
    // small, not as odd.
    EXPECT_EQ(kbr::copySubpixWindow_8u16u_C1R_Sfs(s8, 4, src, d16, 5, win, c, &mn, &mx, -7), StatusBadStep);
    // A step of 7 is large enough but odd for 16-bit elements, so it is misaligned. The 8-bit
    // source step of 5 is accepted.
    EXPECT_EQ(kbr::copySubpixWindow_8u16u_C1R_Sfs(s8, 5, src, d16, 7, win, c, &mn, &mx, -7), StatusMisalignedStep);
    // Valid steps and sizes, so only the NaN centre is left to reject.
    EXPECT_EQ(kbr::copySubpixWindow_8u16u_C1R_Sfs(s8, 5, src, d16, 6, win, PointF{NAN, 1.0f}, &mn, &mx, -7),
              StatusBadArgument);
    EXPECT_TRUE(mn.x == 5 && mx.x == 6);  // nothing written on failure
    EXPECT_EQ(kbr::copySubpixWindow_8u16u_C1R_Sfs(s8, 5, src, d16, 6, win, c, &mn, &mx, -7), StatusOk);
    // 16u32f: an odd source step, then a destination step not a multiple of 4.
    EXPECT_EQ(kbr::copySubpixWindow_16u32f_C1R(s16, 9, src, d32, 14, win, c, &mn, &mx), StatusMisalignedStep);
    // The source step of 10 is now fine. A destination step of 14 covers 3 floats (12 bytes) but
    // is not a multiple of 4.
    EXPECT_EQ(kbr::copySubpixWindow_16u32f_C1R(s16, 10, src, d32, 14, win, c, &mn, &mx), StatusMisalignedStep);
    // A source step of 7 is below 8, and that is reported ahead of the misaligned destination step
    // of 11.
    EXPECT_EQ(kbr::copySubpixWindow_16u32f_C1R(s16, 7, src, d32, 11, win, c, &mn, &mx), StatusBadStep);
    EXPECT_EQ(kbr::copySubpixWindow_16u32f_C1R(s16, 10, src, d32, 16, win, c, &mn, &mx), StatusOk);
    // 32f: either step not a multiple of 4.
    EXPECT_EQ(kbr::copySubpixWindow_32f_C1R(s32, 18, src, d32, 14, win, c, &mn, &mx), StatusMisalignedStep);
    EXPECT_EQ(kbr::copySubpixWindow_32f_C1R(s32, 16, src, d32, 14, win, c, &mn, &mx), StatusMisalignedStep);
    // A destination step of 11 bytes is below 3 floats (12 bytes), so it is too small.
    EXPECT_EQ(kbr::copySubpixWindow_32f_C1R(s32, 16, src, d32, 11, win, c, &mn, &mx), StatusBadStep);
    EXPECT_EQ(kbr::copySubpixWindow_32f_C1R(s32, 16, src, d32, 12, win, c, &mn, &mx), StatusOk);
}

// ---------------------------------------------------------------------------
// Window derivatives
// ---------------------------------------------------------------------------

// The formulas, one output at a time, in the order the routine names.
template <class T>
void referenceDerivatives(const std::vector<T>& p, int rows, int cols, std::vector<T>& dx, std::vector<T>& dy) {
    // The kernel weights a, b, a sum to 0.5: 0.09375 + 0.3125 + 0.09375.
    const float a = 0.09375f, b = 0.3125f;
    // The block is row-major with stride cols, and it is read as float for both element types.
    auto at = [&](int r, int c) { return float(p[std::size_t(r) * cols + c]); };
    // Horizontal difference across two columns, centred on c + 1.
    auto diff = [&](int r, int c) { return at(r, c + 2) - at(r, c); };
    // The parentheses fix the order of the float additions, so the sum rounds exactly as the
    // routine's does. Any other order could change the last bit.
    auto smooth = [&](int r, int c) { return (a * at(r, c) + b * at(r, c + 1)) + a * at(r, c + 2); };
    // float results pass through. 16-bit results are rounded to an integer under the current
    // rounding mode, which is what varies across forEachRoundingMode.
    auto out = [](float v) {
        if constexpr (std::is_same_v<T, float>) return v;
        else return T(subpixref::currentModeInt(v));
    };
    // An output exists only where a full 3x3 neighbourhood fits below and to the right. A block of
    // rows x cols gives (rows - 2) x (cols - 2) outputs, anchored at the top left.
    for (int r = 0; r + 2 < rows; ++r)
        for (int c = 0; c + 2 < cols; ++c) {
            // dx smooths the column differences of three rows vertically with a, b, a.
            dx[std::size_t(r) * cols + c] = out((a * diff(r, c) + b * diff(r + 1, c)) + a * diff(r + 2, c));
            // dy is the difference between horizontally smoothed rows two apart.
            dy[std::size_t(r) * cols + c] = out(smooth(r + 2, c) - smooth(r, c));
        }
}

// Dispatches by element type; sd and ss are passed straight through.
template <class T>
void derivatives(const T* p, int64_t ps, int64_t rows, int64_t cols, T* dx, int64_t dxs, T* dy, int64_t dys, float* sd,
                 float* ss) {
    if constexpr (std::is_same_v<T, float>) kbr::windowDerivatives_32f_C1R(p, ps, rows, cols, dx, dxs, dy, dys, sd, ss);
    else kbr::windowDerivatives_16s_C1R(p, ps, rows, cols, dx, dxs, dy, dys, sd, ss);
}

// Runs every block from 1x1 to 14x14 under each rounding mode, comparing both outputs bit for bit
// with the reference.
template <class T>
void everyBlock(uint64_t seed) {
    Rng rng(seed);
    int failures = 0;
    kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode& mode) {
        for (int rows = 1; rows <= 14; ++rows)
            for (int cols = 1; cols <= 14; ++cols) {
                // Q7 window values (8u) or floats of any sign.
                std::vector<T> p(std::size_t(rows) * cols);
                // The 16-bit inputs span 0 to 32640 = 255 * 128, the range of 8-bit pixels in Q7.
                for (T& v : p) v = std::is_same_v<T, float> ? T(rng.uniformReal(-300.0, 300.0)) : T(rng.uniformInt(0, 32640));
                // Prefilled with 77, matching the fill of dx and dy, so cells outside the output
                // area must stay 77 on both sides.
                std::vector<T> want(p.size(), T(77)), wantY(p.size(), T(77));
                referenceDerivatives(p, rows, cols, want, wantY);
                // The layout argument differs between dx and dy (3 versus 5 elements), so the two
                // output steps are not the same.
                TestImage<T> dx(cols, rows, 1, 0, 3 * int(sizeof(T))), dy(cols, rows, 1, 0, 5 * int(sizeof(T)));
                dx.fill([](int, int, int) { return 77; });
                dy.fill([](int, int, int) { return 77; });
                // One element more than the block holds.
                std::vector<float> sd(std::size_t(rows * cols) + 1), ss(std::size_t(rows * cols) + 1);
                // The input is packed tightly, with step cols times the element size.
                derivatives(p.data(), cols * int64_t(sizeof(T)), rows, cols, dx.roi(), dx.step(), dy.roi(), dy.step(),
                            sd.data(), ss.data());
                ASSERT_TRUE(dx.guardsIntact() && dy.guardsIntact());
                for (int r = 0; r < rows; ++r)
                    for (int c = 0; c < cols; ++c) {
                        const std::size_t i = std::size_t(r) * cols + c;
                        // Each output cell passes only if both dx and dy match. The counter shares
                        // the five-message cap across all modes.
                        if ((kbrtest::bitsOf(dx.at(c, r)) != kbrtest::bitsOf(want[i]) ||
                             kbrtest::bitsOf(dy.at(c, r)) != kbrtest::bitsOf(wantY[i])) &&
                            ++failures < 6)
                            ADD_FAILURE() << mode.name << " block " << rows << "x" << cols << " at " << r << ", " << c
                                          << ": " << double(dx.at(c, r)) << " " << double(want[i]) << " / "
                                          << double(dy.at(c, r)) << " " << double(wantY[i]);
                    }
            }
    });
    EXPECT_EQ(failures, 0);
}

// The 16-bit form is fed Q7 values.
TEST(WindowDerivatives, MatchReference16s) { everyBlock<int16_t>(51); }
TEST(WindowDerivatives, MatchReference32f) { everyBlock<float>(52); }

// A window rising by one per column: dx = 1, dy = 0 everywhere; 3 x 3 gives
// one output, 2 rows or columns none.
TEST(WindowDerivatives, RampAndSmallBlocks) {
    // A 9-column by 7-row ramp of c + 3. Each horizontal difference is 2, so dx = 2 * (a + b + a)
    // = 1. Every row is equal, so dy = 0.
    std::vector<float> p(9 * 7);
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 9; ++c) p[std::size_t(r) * 9 + c] = float(c) + 3.0f;
    std::vector<float> dx(9 * 7, -1.0f), dy(9 * 7, -1.0f), sd(100), ss(100);
    // Every step is 36 bytes, which is 9 floats.
    kbr::windowDerivatives_32f_C1R(p.data(), 36, 7, 9, dx.data(), 36, dy.data(), 36, sd.data(), ss.data());
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 9; ++c) {
            // With 7 rows and 9 columns, outputs cover r < 5 and c < 7. Everything else keeps -1.
            const bool out = r < 5 && c < 7;
            EXPECT_EQ(dx[std::size_t(r) * 9 + c], out ? 1.0f : -1.0f);
            EXPECT_EQ(dy[std::size_t(r) * 9 + c], out ? 0.0f : -1.0f);
        }
    // Three identical rows 0, 128, 256, with a 6-byte step of 3 int16.
    std::vector<int16_t> q{0, 128, 256, 0, 128, 256, 0, 128, 256}, qx(9, -1), qy(9, -1);
    // Two rows leave no room for a 3x3 neighbourhood, and so do two columns on the next call.
    // Neither call writes anything.
    kbr::windowDerivatives_16s_C1R(q.data(), 6, 2, 3, qx.data(), 6, qy.data(), 6, sd.data(), ss.data());
    kbr::windowDerivatives_16s_C1R(q.data(), 6, 3, 2, qx.data(), 6, qy.data(), 6, sd.data(), ss.data());
    EXPECT_TRUE(std::all_of(qx.begin(), qx.end(), [](int16_t v) { return v == -1; }));
    // A 3x3 block gives exactly one output. The difference is 256 on every row, so dx = 256 * 0.5
    // = 128 and dy = 0.
    kbr::windowDerivatives_16s_C1R(q.data(), 6, 3, 3, qx.data(), 6, qy.data(), 6, sd.data(), ss.data());
    EXPECT_EQ(qx[0], 128);
    EXPECT_EQ(qy[0], 0);
    EXPECT_EQ(qx[1], -1);
}

}  // namespace
