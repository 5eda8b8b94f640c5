// The sums of one iteration against exact and ordered references (a stripe
// pattern that wraps 32-bit row sums among them), and the one-level step
// against a reference composed from the tested copies and derivatives with
// the iteration written out: outcome, estimate and error bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "flow_reference.h"
#include "flow_support.h"
#include "kbrcv.h"
#include "pyramid/subpix.h"
#include "support/bits.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;
using namespace flowref;

// ---------------------------------------------------------------------------
// Sums
// ---------------------------------------------------------------------------

bool sameSums(const kbr::LkSums& a, const kbr::LkSums& b) {
    // Bitwise equality, stricter than ==: results must agree in every bit of every field.
    return kbrtest::sameBits(a.gxx, b.gxx) && kbrtest::sameBits(a.gxy, b.gxy) && kbrtest::sameBits(a.gyy, b.gyy) &&
           kbrtest::sameBits(a.bx, b.bx) && kbrtest::sameBits(a.by, b.by);
}

TEST(IterationSums, MatchReferences) {
    Rng rng(61);
    // Columns go 1 to 6, then 8, 10, 12, 15, 18, 22, 26, 31 and 37. The step grows with cols / 6.
    for (int rows = 1; rows <= 9; ++rows)
        for (int cols = 1; cols <= 37; cols += 1 + cols / 6) {
            // Up to 3 elements of row padding, so the sums must follow the stride rather than
            // treating the rows as packed. Strides are passed in bytes: times 2 for 16s, times 4
            // for 32f.
            const int stride = cols + int(rng.uniformInt(0, 3));
            const std::size_t n = std::size_t(stride) * rows;
            std::vector<int16_t> i(n), j(n), gx(n), gy(n);
            std::vector<float> fi(n), fj(n), fx(n), fy(n);
            for (std::size_t k = 0; k < n; ++k) {
                // Intensities span 0 to 32640, which is 255 * 128, the Q7 range that the stripe
                // test also uses; gradients span half of that either way.
                i[k] = int16_t(rng.uniformInt(0, 32640)), j[k] = int16_t(rng.uniformInt(0, 32640));
                gx[k] = int16_t(rng.uniformInt(-16320, 16320)), gy[k] = int16_t(rng.uniformInt(-16320, 16320));
                fi[k] = float(rng.uniformReal(0, 255)), fj[k] = float(rng.uniformReal(0, 255));
                fx[k] = float(rng.uniformReal(-50, 50)), fy[k] = float(rng.uniformReal(-50, 50));
            }
            kbr::LkSums s{};
            kbr::lkSums_16s(i.data(), j.data(), gx.data(), gy.data(), stride * 2, cols, rows, true, s);
            EXPECT_TRUE(sameSums(s, exactSums(i, j, gx, gy, stride, cols, rows))) << rows << "x" << cols;
            // Without the gradient only bx and by change.
            kbr::LkSums keep{1, 2, 3, 4, 5};
            kbr::lkSums_16s(i.data(), j.data(), gx.data(), gy.data(), stride * 2, cols, rows, false, keep);
            EXPECT_TRUE(keep.gxx == 1 && keep.gxy == 2 && keep.gyy == 3 && keep.bx == s.bx && keep.by == s.by);
            kbr::LkSums f{};
            kbr::lkSums_32f(fi.data(), fj.data(), fx.data(), fy.data(), stride * 4, cols, rows, true, f);
            // The float sums must equal a reference that adds in a fixed lane order, since float
            // addition in another order would differ in the last bits.
            EXPECT_TRUE(sameSums(f, laneSums(fi, fj, fx, fy, stride, cols, rows))) << rows << "x" << cols;
            const double e16 = kbr::lkSquaredDifference_16s(i.data(), j.data(), stride * 2, cols, rows);
            // The 16s squared difference is compared exactly with ==, so it must not lose
            // precision.
            EXPECT_EQ(e16, exactSquares(i, j, stride, cols, rows));
            const double e32 = kbr::lkSquaredDifference_32f(fi.data(), fj.data(), stride * 4, cols, rows);
            EXPECT_TRUE(kbrtest::sameBits(e32, laneSquares(fi, fj, stride, cols, rows)));
        }
}

// Columns 0, 0, 255, 255 repeated in Q7, with their window derivatives, in a
// window of 9 to 31 columns: 32-bit row sums would wrap; these are exact.
TEST(IterationSums, StripeRowsAreExact) {
    for (int cols = 9; cols <= 31; ++cols) {
        // Two extra rows and two extra columns give the derivative step a one-pixel border around
        // the window.
        const int rows = 5, stride = cols + 2;
        std::vector<int16_t> p(std::size_t(stride) * (rows + 2));
        for (int r = 0; r < rows + 2; ++r)
            for (int c = 0; c < stride; ++c) p[std::size_t(r) * stride + c] = int16_t((c / 2) % 2 ? 255 * 128 : 0);
        std::vector<int16_t> gx(std::size_t(stride) * rows), gy(gx.size()), j(gx.size()), i(gx.size());
        std::vector<float> sd(std::size_t(stride) * (rows + 2)), ss(sd.size());
        kbr::windowDerivatives_16s_C1R(p.data(), stride * 2, rows + 2, stride, gx.data(), stride * 2, gy.data(),
                                       stride * 2, sd.data(), ss.data());
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                // i is p shifted by one row and one column, so it lines up with the interior where
                // the derivatives are defined.
                i[std::size_t(r) * stride + c] = p[std::size_t(r + 1) * stride + c + 1];
                // j is the inverse of i, 32640 - i, which makes every difference as large as the
                // range allows.
                j[std::size_t(r) * stride + c] = int16_t(255 * 128 - i[std::size_t(r) * stride + c]);
            }
        kbr::LkSums s{};
        kbr::lkSums_16s(i.data(), j.data(), gx.data(), gy.data(), stride * 2, cols, rows, true, s);
        const kbr::LkSums want = exactSums(i, j, gx, gy, stride, cols, rows);
        EXPECT_TRUE(sameSums(s, want)) << cols;
        // The test bites: a 32-bit row sum of gxx wraps from 9 columns on.
        int32_t wrapped = 0;
        for (int c = 0; c < cols; ++c)
            wrapped = int32_t(uint32_t(wrapped) + uint32_t(int32_t(gx[std::size_t(c)]) * gx[std::size_t(c)]));
        // All rows are equal, so the exact gxx is one row sum times rows; a wrapped row sum must
        // differ from it, proving the stripes really reach the wrap.
        EXPECT_NE(double(wrapped) * rows, want.gxx) << cols;
    }
}

template <class T>
void composedStep(uint64_t seed) {
    using W = typename Ops<T>::W;
    Rng rng(seed);
    // Counts each outcome so the test can require that all three occurred.
    int failures = 0, outcomes[4] = {};
    for (int trial = 0; trial < 400; ++trial) {
        // Images up to 48x40 and windows 1 to 15 per trial.
        const int w = int(rng.uniformInt(1, 48)), h = int(rng.uniformInt(1, 40)), n = int(rng.uniformInt(1, 15));
        // Two trials in three use the smooth texture; the rest use per-pixel noise.
        const bool smooth = rng.uniformInt(0, 2) != 0;
        const double grey = flowtest::Form<T>::kGrey;
        const float sx = float(rng.uniformReal(-2.5, 2.5)), sy = float(rng.uniformReal(-2.5, 2.5));
        // Each image gets 0 to 3 elements of row padding.
        kbrtest::TestImage<T> a(w, h, 1, 0, int(sizeof(T)) * int(rng.uniformInt(0, 3))),
            b(w, h, 1, 0, int(sizeof(T)) * int(rng.uniformInt(0, 3)));
        auto value = [&](double x, double y) {
            const double v = smooth ? flowtest::texture(3 * x, 3 * y) * grey : rng.uniformReal(0, 255) * grey;
            // Floating images keep fractional values; integer images are floored so the fill
            // receives whole numbers.
            if constexpr (std::is_floating_point_v<T>) return v;
            else return std::floor(v);
        };
        a.fill([&](int x, int y, int) { return value(x, y); });
        // In smooth trials b is a moved by (sx, sy). In noise trials the rng gives fresh values,
        // so b is unrelated to a.
        b.fill([&](int x, int y, int) { return value(x - sx, y - sy); });
        // Whole-level derivative images of any content, in their ranges.
        const int64_t ls = (w + 5) * int64_t(sizeof(W));
        std::vector<W> dx(std::size_t(w + 5) * (h + 5)), dy(dx.size());
        for (std::size_t k = 0; k < dx.size(); ++k) {
            // The step only reads these derivative images, so random contents within the working
            // ranges are enough.
            if constexpr (std::is_same_v<W, float>) dx[k] = float(rng.uniformReal(-40, 40)), dy[k] = float(rng.uniformReal(-40, 40));
            else dx[k] = int16_t(rng.uniformInt(-16320, 16320)), dy[k] = int16_t(rng.uniformInt(-16320, 16320));
        }
        // Half the trials pass whole-level derivatives and half pass null pointers, so both paths
        // are compared.
        const bool whole = rng.uniformInt(0, 1) != 0;
        kbr::LevelStepInput in{a.roi(), a.step(), b.roi(), b.step(), {w, h}, whole ? dx.data() : nullptr,
                               whole ? dy.data() : nullptr, ls, n, int(rng.uniformInt(1, 12)), 0.0f};
        const float thr = std::array<float, 4>{0.0f, 0.001f, 0.01f, 0.3f}[std::size_t(rng.uniformInt(0, 3))];
        // The step takes the squared threshold; 0.01 becomes 0.0001.
        in.threshold2 = thr * thr;
        std::vector<uint8_t> block;
        int size = 0;
        // The size for a 1x1 region and window n covers the window buffers this layout needs.
        ASSERT_EQ(kbriOpticalFlowPyrLKGetSize(n, {1, 1}, flowtest::Form<T>::kType, 0, &size), StatusOk);
        block.assign(std::size_t(size) + 16, 0);
        // Rounded up to 16 bytes, the same way Init places its work area.
        auto* area = reinterpret_cast<uint8_t*>((reinterpret_cast<std::uintptr_t>(block.data()) + 15) & ~std::uintptr_t(15));
        // A room of {0, 0} and a Scharr size of 0: no whole-level area is laid out.
        const kbr::OpticalFlowWork work = kbr::layoutOpticalFlowWork(area, n, flowtest::Form<T>::kType, {0, 0}, 0);
        // Points range up to 6 pixels past each edge, so some windows leave the image.
        const PointF p{float(rng.uniformReal(-6, w + 6)), float(rng.uniformReal(-6, h + 6))};
        // The estimate is the true shift plus up to 1 pixel of error on each axis.
        const PointF q{p.x + sx + float(rng.uniformReal(-1, 1)), p.y + sy + float(rng.uniformReal(-1, 1))};
        const kbr::LevelStepResult got = flowtest::Form<T>::step(in, work, p, q);
        const kbr::LevelStepResult want = referenceStep<T>(in, p, q);
        ++outcomes[got.outcome];
        // Every mismatch counts toward failures, but only the first five are printed.
        if ((got.outcome != want.outcome || !kbrtest::sameBits(got.estimate.x, want.estimate.x) ||
             !kbrtest::sameBits(got.estimate.y, want.estimate.y) || !kbrtest::sameBits(got.error, want.error)) &&
            ++failures < 6)
            ADD_FAILURE() << "trial " << trial << ": outcome " << got.outcome << " / " << want.outcome << ", estimate ("
                          << got.estimate.x << ", " << got.estimate.y << ") / (" << want.estimate.x << ", "
                          << want.estimate.y << "), error " << got.error << " / " << want.error;
    }
    EXPECT_EQ(failures, 0);
    // Each outcome must occur often enough that the comparison covered it.
    EXPECT_GT(outcomes[kbr::LevelStepDone], 100);
    EXPECT_GT(outcomes[kbr::LevelStepLeftImage], 3);
    EXPECT_GT(outcomes[kbr::LevelStepLost], 3);
}

TEST(LevelStep, MatchesComposedReference8u) { composedStep<uint8_t>(71); }
TEST(LevelStep, MatchesComposedReference16u) { composedStep<uint16_t>(72); }
TEST(LevelStep, MatchesComposedReference32f) { composedStep<float>(73); }

// Identical windows: a zero step, convergence at once, error 0.
TEST(LevelStep, IdenticalWindowsConvergeAtOnce) {
    kbrtest::TestImage<float> a(30, 30);
    // Float texture scaled by 1/255.
    a.fill([](int x, int y, int) { return flowtest::texture(4 * x, 5 * y) / 255.0; });
    std::vector<uint8_t> block(8192);
    auto* area = reinterpret_cast<uint8_t*>((reinterpret_cast<std::uintptr_t>(block.data()) + 15) & ~std::uintptr_t(15));
    const kbr::OpticalFlowWork work = kbr::layoutOpticalFlowWork(area, 7, PixelType32f, {0, 0}, 0);
    // Threshold 0.01, passed squared; up to 5 iterations.
    kbr::LevelStepInput in{a.roi(), a.step(), a.roi(), a.step(), {30, 30}, nullptr, nullptr, 0, 7, 5, 0.01f * 0.01f};
    const kbr::LevelStepResult r = kbr::lkLevelStep_32f(in, work, PointF{15.25f, 14.5f}, PointF{15.25f, 14.5f});
    EXPECT_EQ(r.outcome, kbr::LevelStepDone);
    // Compared exactly: with a zero step the estimate must come back unchanged.
    EXPECT_EQ(r.estimate.x, 15.25f);
    EXPECT_EQ(r.estimate.y, 14.5f);
    EXPECT_EQ(r.error, 0.0f);
}

}  // namespace
