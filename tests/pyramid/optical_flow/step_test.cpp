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

#include "flow_support.h"
#include "pyramid/subpix.h"
#include "support/bits.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;

// ---------------------------------------------------------------------------
// Sums
// ---------------------------------------------------------------------------

// 16s: exact, each row's sum added to the total as a double.
kbr::LkSums exactSums(const std::vector<int16_t>& i, const std::vector<int16_t>& j, const std::vector<int16_t>& gx,
                      const std::vector<int16_t>& gy, int stride, int cols, int rows) {
    kbr::LkSums s{};
    for (int r = 0; r < rows; ++r) {
        int64_t xx = 0, xy = 0, yy = 0, bx = 0, by = 0;
        for (int c = 0; c < cols; ++c) {
            const std::size_t k = std::size_t(r) * stride + c;
            const int64_t d = int64_t(i[k]) - j[k];
            xx += int64_t(gx[k]) * gx[k], xy += int64_t(gx[k]) * gy[k], yy += int64_t(gy[k]) * gy[k];
            bx += d * gx[k], by += d * gy[k];
        }
        s.gxx += double(xx), s.gxy += double(xy), s.gyy += double(yy), s.bx += double(bx), s.by += double(by);
    }
    return s;
}

// 32f: two lanes, even and odd columns, added at the end.
kbr::LkSums laneSums(const std::vector<float>& i, const std::vector<float>& j, const std::vector<float>& gx,
                     const std::vector<float>& gy, int stride, int cols, int rows) {
    double lane[5][2] = {};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const std::size_t k = std::size_t(r) * stride + c;
            const double d = double(i[k] - j[k]), x = gx[k], y = gy[k];
            const double v[5] = {x * x, x * y, y * y, d * x, d * y};
            for (int s = 0; s < 5; ++s) lane[s][c & 1] += v[s];
        }
    return {lane[0][0] + lane[0][1], lane[1][0] + lane[1][1], lane[2][0] + lane[2][1], lane[3][0] + lane[3][1],
            lane[4][0] + lane[4][1]};
}

double exactSquares(const std::vector<int16_t>& i, const std::vector<int16_t>& j, int stride, int cols, int rows) {
    double e = 0;
    for (int r = 0; r < rows; ++r) {
        int64_t s = 0;
        for (int c = 0; c < cols; ++c) {
            const int64_t d = int64_t(i[std::size_t(r) * stride + c]) - j[std::size_t(r) * stride + c];
            s += d * d;
        }
        e += double(s);
    }
    return e;
}

double laneSquares(const std::vector<float>& i, const std::vector<float>& j, int stride, int cols, int rows) {
    double lane[2] = {};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const double d = double(i[std::size_t(r) * stride + c] - j[std::size_t(r) * stride + c]);
            lane[c & 1] += d * d;
        }
    return lane[0] + lane[1];
}

bool sameSums(const kbr::LkSums& a, const kbr::LkSums& b) {
    return kbrtest::sameBits(a.gxx, b.gxx) && kbrtest::sameBits(a.gxy, b.gxy) && kbrtest::sameBits(a.gyy, b.gyy) &&
           kbrtest::sameBits(a.bx, b.bx) && kbrtest::sameBits(a.by, b.by);
}

TEST(IterationSums, MatchReferences) {
    Rng rng(61);
    for (int rows = 1; rows <= 9; ++rows)
        for (int cols = 1; cols <= 37; cols += 1 + cols / 6) {
            const int stride = cols + int(rng.uniformInt(0, 3));
            const std::size_t n = std::size_t(stride) * rows;
            std::vector<int16_t> i(n), j(n), gx(n), gy(n);
            std::vector<float> fi(n), fj(n), fx(n), fy(n);
            for (std::size_t k = 0; k < n; ++k) {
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
            EXPECT_TRUE(sameSums(f, laneSums(fi, fj, fx, fy, stride, cols, rows))) << rows << "x" << cols;
            const double e16 = kbr::lkSquaredDifference_16s(i.data(), j.data(), stride * 2, cols, rows);
            EXPECT_EQ(e16, exactSquares(i, j, stride, cols, rows));
            const double e32 = kbr::lkSquaredDifference_32f(fi.data(), fj.data(), stride * 4, cols, rows);
            EXPECT_TRUE(kbrtest::sameBits(e32, laneSquares(fi, fj, stride, cols, rows)));
        }
}

// Columns 0, 0, 255, 255 repeated in Q7, with their window derivatives, in a
// window of 9 to 31 columns: 32-bit row sums would wrap; these are exact.
TEST(IterationSums, StripeRowsAreExact) {
    for (int cols = 9; cols <= 31; ++cols) {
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
                i[std::size_t(r) * stride + c] = p[std::size_t(r + 1) * stride + c + 1];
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
        EXPECT_NE(double(wrapped) * rows, want.gxx) << cols;
    }
}

// ---------------------------------------------------------------------------
// The one-level step, composed
// ---------------------------------------------------------------------------

template <class T>
struct Ops;
template <>
struct Ops<uint8_t> {
    using W = int16_t;
    static StatusCode first(const uint8_t* s, int ss, ImageSize sz, W* d, int ds, ImageSize w, PointF p, Point* a, Point* b) {
        return kbriCopySubpixIntersect_8u16u_C1R_Sfs(s, ss, sz, reinterpret_cast<uint16_t*>(d), ds, w, p, a, b, -7);
    }
    static StatusCode second(const uint8_t* s, int ss, ImageSize sz, W* d, int ds, ImageSize w, PointF p, Point* a, Point* b) {
        return kbr::copySubpixWindow_8u16u_C1R_Sfs(s, ss, sz, reinterpret_cast<uint16_t*>(d), ds, w, p, a, b, -7);
    }
    static constexpr auto deriv = kbr::windowDerivatives_16s_C1R;
    static constexpr double kScale = 0.0078125;
};
template <>
struct Ops<uint16_t> {
    using W = float;
    static constexpr auto first = kbriCopySubpixIntersect_16u32f_C1R;
    static constexpr auto second = kbr::copySubpixWindow_16u32f_C1R;
    static constexpr auto deriv = kbr::windowDerivatives_32f_C1R;
    static constexpr double kScale = 1.0;
};
template <>
struct Ops<float> {
    using W = float;
    static constexpr auto first = kbriCopySubpixIntersect_32f_C1R;
    static constexpr auto second = kbr::copySubpixWindow_32f_C1R;
    static constexpr auto deriv = kbr::windowDerivatives_32f_C1R;
    static constexpr double kScale = 1.0;
};

// Whole-level samples of the reference: Q15 from the formulas (8u), the
// exported shifted copy (16u, 32f).
void referenceSample(const int16_t* level, int64_t step, float cx, float cy, int64_t col, int64_t row, int16_t* d,
                     int64_t ds, int cols, int rows) {
    auto frac = [](float v) {
        const float f = v - std::trunc(v);
        return f < 0.0f ? 1.0f + f : f;
    };
    const uint32_t fx = uint16_t(int(frac(cx) * 32768.0f + 0.5f)), fy = uint16_t(int(frac(cy) * 32768.0f + 0.5f));
    const int32_t w00 = int32_t(((32768 - fx) * (32768 - fy) + 16384) >> 15), w01 = int32_t((fx * (32768 - fy) + 16384) >> 15);
    const int32_t w10 = int32_t(((32768 - fx) * fy + 16384) >> 15), w11 = int32_t((fx * fy + 16384) >> 15);
    auto at = [&](int64_t r, int64_t c) {
        int16_t v;
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(level) + r * step + c * 2, 2);
        return int32_t(v);
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            d[r * ds / 2 + c] = int16_t((w00 * at(row + r, col + c) + w01 * at(row + r, col + c + 1) +
                                         w10 * at(row + r + 1, col + c) + w11 * at(row + r + 1, col + c + 1) + 16384) >> 15);
}
void referenceSample(const float* level, int64_t step, float cx, float cy, int64_t col, int64_t row, float* d,
                     int64_t ds, int cols, int rows) {
    kbriCopySubpix_32f_C1R(reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(level) + row * step) + col,
                           int(step), d, int(ds), ImageSize{cols, rows}, cx, cy);
}

template <class W>
kbr::LkSums referenceSums(const std::vector<W>& I, const std::vector<W>& J, const std::vector<W>& X,
                          const std::vector<W>& Y, int m, int x0, int y0, int cols, int rows) {
    auto cut = [&](const std::vector<W>& v) {
        std::vector<W> o(std::size_t(cols) * rows);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) o[std::size_t(r) * cols + c] = v[std::size_t(y0 + r) * m + x0 + c];
        return o;
    };
    if constexpr (std::is_same_v<W, float>) return laneSums(cut(I), cut(J), cut(X), cut(Y), cols, cols, rows);
    else return exactSums(cut(I), cut(J), cut(X), cut(Y), cols, cols, rows);
}

template <class W>
double referenceSquares(const std::vector<W>& I, const std::vector<W>& J, int m, int x0, int y0, int cols, int rows) {
    std::vector<W> a(std::size_t(std::max(cols, 0)) * std::max(rows, 0)), b(a.size());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            a[std::size_t(r) * cols + c] = I[std::size_t(y0 + r) * m + x0 + c],
                                  b[std::size_t(r) * cols + c] = J[std::size_t(y0 + r) * m + x0 + c];
    if constexpr (std::is_same_v<W, float>) return laneSquares(a, b, cols, cols, rows);
    else return exactSquares(a, b, cols, cols, rows);
}

template <class T>
kbr::LevelStepResult referenceStep(const kbr::LevelStepInput& in, PointF p, PointF q) {
    using O = Ops<T>;
    using W = typename O::W;
    const int n = in.windowSize, m = n + 2;
    std::vector<W> I(std::size_t(m) * m), J(I.size()), X(I.size()), Y(I.size());
    std::vector<float> sd(std::size_t(m) * m), ss(sd.size());
    Point mn, mx;
    if (O::first(static_cast<const T*>(in.first), int(in.firstStep), in.size, I.data(), m * int(sizeof(W)), {m, m}, p,
                 &mn, &mx) != StatusOk)
        return {kbr::LevelStepFirstWindowFailed, q, 0.0f};
    const int x0 = std::max(mn.x - 1, 0), y0 = std::max(mn.y - 1, 0), x1 = std::min(mx.x - 1, n - 1),
              y1 = std::min(mx.y - 1, n - 1);
    const int ws = m * int(sizeof(W));
    if (x0 <= x1 && y0 <= y1) {
        if (in.levelDx != nullptr) {
            const float cx = p.x - 0.5f * float(m - 1), cy = p.y - 0.5f * float(m - 1);
            const int64_t col = cx >= 0 ? int64_t(std::trunc(cx)) + 1 : 0, row = cy >= 0 ? int64_t(std::trunc(cy)) + 1 : 0;
            const std::size_t at = std::size_t(y0 + 1) * m + x0 + 1;
            referenceSample(static_cast<const W*>(in.levelDx), in.levelStep, cx, cy, col, row, X.data() + at, ws,
                            x1 - x0 + 1, y1 - y0 + 1);
            referenceSample(static_cast<const W*>(in.levelDy), in.levelStep, cx, cy, col, row, Y.data() + at, ws,
                            x1 - x0 + 1, y1 - y0 + 1);
        } else {
            O::deriv(I.data() + std::size_t(y0) * m + x0, ws, y1 - y0 + 3, x1 - x0 + 3,
                     X.data() + std::size_t(y0 + 1) * m + x0 + 1, ws, Y.data() + std::size_t(y0 + 1) * m + x0 + 1, ws,
                     sd.data(), ss.data());
        }
    }
    // Inner coordinates from here on: shift the buffers by one row and column.
    auto inner = [&](std::vector<W>& v) {
        std::vector<W> o(std::size_t(n) * n);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) o[std::size_t(r) * n + c] = v[std::size_t(r + 1) * m + c + 1];
        return o;
    };
    const std::vector<W> Ii = inner(I), Xi = inner(X), Yi = inner(Y);
    std::vector<W> Ji(std::size_t(n) * n);
    PointF est = q;
    double lx = double(in.size.width) + in.size.height, ly = lx;
    int X0 = 0, Y0 = 0, X1 = -1, Y1 = -1;
    for (int k = 0; k < in.maxIter; ++k) {
        Point a, b;
        if (O::second(static_cast<const T*>(in.second), int(in.secondStep), in.size, Ji.data(), n * int(sizeof(W)), {n, n},
                      est, &a, &b) != StatusOk)
            return {kbr::LevelStepLost, est, 0.0f};
        X0 = std::max(x0, a.x), Y0 = std::max(y0, a.y), X1 = std::min(x1, b.x), Y1 = std::min(y1, b.y);
        if (X0 > X1 || Y0 > Y1) return {kbr::LevelStepLeftImage, est, 0.0f};
        const kbr::LkSums s = referenceSums(Ii, Ji, Xi, Yi, n, X0, Y0, X1 - X0 + 1, Y1 - Y0 + 1);
        const double det = s.gxx * s.gyy - s.gxy * s.gxy;
        if (std::isnan(det) || det < 0x1p-52) return {kbr::LevelStepLost, est, 0.0f};
        const double dx = (s.gyy * s.bx - s.gxy * s.by) / det, dy = (s.gxx * s.by - s.gxy * s.bx) / det;
        const PointF nw{float(est.x + dx), float(est.y + dy)};
        est = nw;
        if (dx * dx + dy * dy < double(in.threshold2)) break;
        if (std::fabs(lx + dx) < double(0.00034526698f) && std::fabs(ly + dy) < double(0.00034526698f)) {
            est = PointF{float(nw.x - 0.5 * dx), float(nw.y - 0.5 * dy)};
            break;
        }
        lx = dx, ly = dy;
    }
    const double e = referenceSquares(Ii, Ji, n, X0, Y0, X1 - X0, Y1 - Y0);
    const double err = e > 0 ? std::sqrt(e / double((X1 - X0) * (Y1 - Y0))) * O::kScale : 0.0;
    return {kbr::LevelStepDone, est, float(err)};
}

template <class T>
void composedStep(uint64_t seed) {
    using W = typename Ops<T>::W;
    Rng rng(seed);
    int failures = 0, outcomes[4] = {};
    for (int trial = 0; trial < 400; ++trial) {
        const int w = int(rng.uniformInt(1, 48)), h = int(rng.uniformInt(1, 40)), n = int(rng.uniformInt(1, 15));
        const bool smooth = rng.uniformInt(0, 2) != 0;
        const double grey = flowtest::Form<T>::kGrey;
        const float sx = float(rng.uniformReal(-2.5, 2.5)), sy = float(rng.uniformReal(-2.5, 2.5));
        kbrtest::TestImage<T> a(w, h, 1, 0, int(sizeof(T)) * int(rng.uniformInt(0, 3))),
            b(w, h, 1, 0, int(sizeof(T)) * int(rng.uniformInt(0, 3)));
        auto value = [&](double x, double y) {
            const double v = smooth ? flowtest::texture(3 * x, 3 * y) * grey : rng.uniformReal(0, 255) * grey;
            if constexpr (std::is_floating_point_v<T>) return v;
            else return std::floor(v);
        };
        a.fill([&](int x, int y, int) { return value(x, y); });
        b.fill([&](int x, int y, int) { return value(x - sx, y - sy); });
        // Whole-level derivative images of any content, in their ranges.
        const int64_t ls = (w + 5) * int64_t(sizeof(W));
        std::vector<W> dx(std::size_t(w + 5) * (h + 5)), dy(dx.size());
        for (std::size_t k = 0; k < dx.size(); ++k) {
            if constexpr (std::is_same_v<W, float>) dx[k] = float(rng.uniformReal(-40, 40)), dy[k] = float(rng.uniformReal(-40, 40));
            else dx[k] = int16_t(rng.uniformInt(-16320, 16320)), dy[k] = int16_t(rng.uniformInt(-16320, 16320));
        }
        const bool whole = rng.uniformInt(0, 1) != 0;
        kbr::LevelStepInput in{a.roi(), a.step(), b.roi(), b.step(), {w, h}, whole ? dx.data() : nullptr,
                               whole ? dy.data() : nullptr, ls, n, int(rng.uniformInt(1, 12)), 0.0f};
        const float thr = std::array<float, 4>{0.0f, 0.001f, 0.01f, 0.3f}[std::size_t(rng.uniformInt(0, 3))];
        in.threshold2 = thr * thr;
        std::vector<uint8_t> block;
        int size = 0;
        ASSERT_EQ(kbriOpticalFlowPyrLKGetSize(n, {1, 1}, flowtest::Form<T>::kType, 0, &size), StatusOk);
        block.assign(std::size_t(size) + 16, 0);
        auto* area = reinterpret_cast<uint8_t*>((reinterpret_cast<std::uintptr_t>(block.data()) + 15) & ~std::uintptr_t(15));
        const kbr::OpticalFlowWork work = kbr::layoutOpticalFlowWork(area, n, flowtest::Form<T>::kType, {0, 0}, 0);
        const PointF p{float(rng.uniformReal(-6, w + 6)), float(rng.uniformReal(-6, h + 6))};
        const PointF q{p.x + sx + float(rng.uniformReal(-1, 1)), p.y + sy + float(rng.uniformReal(-1, 1))};
        const kbr::LevelStepResult got = flowtest::Form<T>::step(in, work, p, q);
        const kbr::LevelStepResult want = referenceStep<T>(in, p, q);
        ++outcomes[got.outcome];
        if ((got.outcome != want.outcome || !kbrtest::sameBits(got.estimate.x, want.estimate.x) ||
             !kbrtest::sameBits(got.estimate.y, want.estimate.y) || !kbrtest::sameBits(got.error, want.error)) &&
            ++failures < 6)
            ADD_FAILURE() << "trial " << trial << ": outcome " << got.outcome << " / " << want.outcome << ", estimate ("
                          << got.estimate.x << ", " << got.estimate.y << ") / (" << want.estimate.x << ", "
                          << want.estimate.y << "), error " << got.error << " / " << want.error;
    }
    EXPECT_EQ(failures, 0);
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
    a.fill([](int x, int y, int) { return flowtest::texture(4 * x, 5 * y) / 255.0; });
    std::vector<uint8_t> block(8192);
    auto* area = reinterpret_cast<uint8_t*>((reinterpret_cast<std::uintptr_t>(block.data()) + 15) & ~std::uintptr_t(15));
    const kbr::OpticalFlowWork work = kbr::layoutOpticalFlowWork(area, 7, PixelType32f, {0, 0}, 0);
    kbr::LevelStepInput in{a.roi(), a.step(), a.roi(), a.step(), {30, 30}, nullptr, nullptr, 0, 7, 5, 0.01f * 0.01f};
    const kbr::LevelStepResult r = kbr::lkLevelStep_32f(in, work, PointF{15.25f, 14.5f}, PointF{15.25f, 14.5f});
    EXPECT_EQ(r.outcome, kbr::LevelStepDone);
    EXPECT_EQ(r.estimate.x, 15.25f);
    EXPECT_EQ(r.estimate.y, 14.5f);
    EXPECT_EQ(r.error, 0.0f);
}

}  // namespace
