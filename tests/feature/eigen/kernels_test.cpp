// The per-pixel kernels of the eigenvalue-based measures against scalar
// loops of their formulas, bit for bit, and the decomposition's worked
// cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "feature/eigen.h"
#include "feature/eigen/eigen_reference.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;

// Copying the bytes makes each comparison bit-exact, so -0 and +0 count as different.
uint32_t bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

// Products of rows with a pad, widths around the eight-pixel steps.
TEST(EigenKernels, Products) {
    Rng rng(3601);
    for (int w = 1; w <= 37; ++w) {
        // The pad is in bytes, a multiple of 4 from 0 to 20. The row stride in floats is w + pad /
        // 4; w = 5 with pad 8 gives 7.
        const int h = 3, pad = 4 * int(rng.uniformInt(0, 5));
        const int stride = w + pad / 4;
        std::vector<float> dx(size_t(stride) * h), dy(dx.size()), xx(dx.size(), -1), yy(xx), xy(xx);
        for (size_t i = 0; i < dx.size(); ++i) dx[i] = float(rng.uniformReal(-3000, 3000)), dy[i] = float(rng.uniformReal(-3000, 3000));
        kbr::gradientProducts_32f(dx.data(), dy.data(), xx.data(), yy.data(), xy.data(), pad, h, w);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < stride; ++x) {
                const size_t i = size_t(y) * stride + x;
                // Only xx's pad floats are checked to still hold -1, showing nothing is written
                // past w.
                if (x >= w) {
                    ASSERT_EQ(xx[i], -1.0f);
                    continue;
                }
                ASSERT_EQ(bits(xx[i]), bits(dx[i] * dx[i]));
                ASSERT_EQ(bits(yy[i]), bits(dy[i] * dy[i]));
                ASSERT_EQ(bits(xy[i]), bits(dx[i] * dy[i]));
            }
        // 16-bit derivatives: the float rows advance twice as far.
        const int pad16 = 2 * int(rng.uniformInt(0, 5)), s16 = w + pad16 / 2;
        std::vector<int16_t> ix(size_t(s16) * h), iy(ix.size());
        for (size_t i = 0; i < ix.size(); ++i)
            ix[i] = int16_t(rng.uniformInt(-32768, 32767)), iy[i] = int16_t(rng.uniformInt(-32768, 32767));
        std::vector<float> fx(size_t(s16) * h, -1), fy(fx), fxy(fx);
        kbr::gradientProducts_16s32f(ix.data(), iy.data(), fx.data(), fy.data(), fxy.data(), pad16, h, w);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Converting int16 to float is exact. Products up to 2^30 exceed the 24-bit
                // significand, so the kernel must round exactly as a float multiply does.
                const float a = float(ix[size_t(y) * s16 + x]), b = float(iy[size_t(y) * s16 + x]);
                const size_t o = size_t(y) * s16 + x;  // float rows: 2 * (2 w + pad16) bytes = s16 floats
                ASSERT_EQ(bits(fx[o]), bits(a * a)) << w << " " << x << "," << y;
                ASSERT_EQ(bits(fy[o]), bits(b * b));
                ASSERT_EQ(bits(fxy[o]), bits(a * b));
            }
    }
}

TEST(EigenKernels, MinEigenValue) {
    Rng rng(3602);
    for (int w = 1; w <= 29; ++w) {
        const int h = 2, gap = 4 * int(rng.uniformInt(0, 3)), dgap = 4 * int(rng.uniformInt(0, 3));
        // gap and dgap are bytes; in and out are the row strides in floats.
        const int in = w + gap / 4, out = w + dgap / 4;
        std::vector<float> a(size_t(in) * h), b(a.size()), c(a.size()), dst(size_t(out) * h, 7.0f);
        for (size_t i = 0; i < a.size(); ++i) {
            a[i] = float(rng.uniformReal(0, 1e6)), c[i] = float(rng.uniformReal(0, 1e6));
            b[i] = float(rng.uniformReal(-1e6, 1e6));
        }
        const float s = float(rng.uniformReal(1e-5, 1e-3)), k = 4.0f;
        // The argument order is a, c, b, with s and k passed by pointer; the reference receives
        // the same values.
        kbr::minEigenValFromProducts_32f(a.data(), c.data(), b.data(), gap, dst.data(), dgap, h, w, &s, &k);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < out; ++x) {
                const float got = dst[size_t(y) * out + x];
                if (x >= w) {
                    // Destination floats past w keep their preset 7.
                    ASSERT_EQ(got, 7.0f);
                    continue;
                }
                const size_t i = size_t(y) * in + x;
                ASSERT_EQ(bits(got), bits(eigentest::minEigen(a[i], c[i], b[i], s, k))) << w << " " << x;
            }
    }
}

// Random matrices of all three kinds (degenerate, nearly diagonal,
// general), both signs, against the formulas.
TEST(EigenKernels, Decomposition) {
    Rng rng(3603);
    for (int w = 1; w <= 23; ++w)
        for (int sign : {1, -1}) {
            // step and dstep are in bytes; dstep always holds at least 6 w floats. With w = 2 and
            // an extra 1, dstep is 52 bytes, i.e. 13 floats, of which 12 are written.
            const int h = 3, step = 4 * (w + int(rng.uniformInt(0, 3))), dstep = 4 * (6 * w + int(rng.uniformInt(0, 3)));
            std::vector<float> a(size_t(step / 4) * h), b(a.size()), c(a.size()), dst(size_t(dstep / 4) * h, 9.0f);
            for (size_t i = 0; i < a.size(); ++i) {
                // Kind 0 is general, kind 1 has an almost zero cross term, kind 2 is nearly
                // singular with b just under sqrt(a c), and kind 3 has a tiny c.
                const int kind = int(rng.uniformInt(0, 3));
                a[i] = float(rng.uniformReal(0, 1000)), c[i] = float(rng.uniformReal(0, 1000));
                b[i] = kind == 0 ? float(rng.uniformReal(-1000, 1000))
                       : kind == 1 ? float(rng.uniformReal(-0.01, 0.01))
                       : kind == 2 ? std::sqrt(a[i] * c[i]) * float(rng.uniformReal(0.999, 1.0))
                                   : float(rng.uniformReal(-300, 300));
                // c stays at most 0.002 a, either side of the 0.001 max(a, c) bound the end-to-end
                // test uses for its degenerate branch.
                if (kind == 3) c[i] = a[i] * float(rng.uniformReal(0, 0.002));
            }
            const float scale = float(rng.uniformReal(0.5, 2));
            kbr::eigenValsVecsFromProducts_32f(a.data(), c.data(), b.data(), step, dst.data(), dstep, ImageSize{w, h},
                                               scale, sign);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const size_t i = size_t(y) * (step / 4) + x;
                    const eigentest::SixValues e = eigentest::eigenSix(a[i], c[i], b[i], scale, sign);
                    for (int k = 0; k < 6; ++k)
                        ASSERT_EQ(bits(dst[size_t(y) * (dstep / 4) + 6 * x + k]), bits(e.v[k]))
                            << w << " " << x << "," << y << " output " << k << " a " << a[i] << " b " << b[i] << " c " << c[i];
                }
                // Guard floats beyond 6 w in each row must keep their 9.
                for (int x = 6 * w; x < dstep / 4; ++x) ASSERT_EQ(dst[size_t(y) * (dstep / 4) + x], 9.0f);
            }
        }
}

// The decomposition's worked cases, after scaling by 1.
TEST(EigenKernels, WorkedCases) {
    // One pixel, a 4-byte source step and a 24-byte destination step; the output starts at 5 so
    // any unwritten value shows.
    auto run = [](float a, float c, float b, int sign) {
        std::vector<float> out(6, 5.0f);
        kbr::eigenValsVecsFromProducts_32f(&a, &c, &b, 4, out.data(), 24, ImageSize{1, 1}, 1.0f, sign);
        return out;
    };
    EXPECT_EQ(run(0, 0, 0, 1), std::vector<float>({0, 0, 0, 0, 0, 0}));
    // Nearly diagonal with a > c: (1, 0) belongs to the larger eigenvalue.
    EXPECT_EQ(run(4, 1, 0, -1), std::vector<float>({4, 1, 1, 0, 0, 1}));
    // With c greater than a, (0, 1) goes with the larger eigenvalue.
    EXPECT_EQ(run(1, 4, 0, -1), std::vector<float>({4, 1, 0, 1, 1, 0}));
    // c = 0.0005 lies below 0.001 a, so the result is degenerate.
    EXPECT_EQ(run(1, 0.0005f, 0, 1), std::vector<float>({0, 0, 0, 0, 0, 0}));
    // A singular matrix with large diagonal entries.
    EXPECT_EQ(run(100, 100, 100, 1), std::vector<float>({0, 0, 0, 0, 0, 0}));
    const float r = 1.0f / std::sqrt(2.0f);
    for (int sign : {1, -1}) {
        // root = sqrt(0 + 4 * 1) = 2, so l1 = (4 + 2) / 2 = 3 and l2 = 1. The vectors are (sign b,
        // l - a) normalized: (sign, 1) / sqrt 2 and (sign, -1) / sqrt 2.
        const std::vector<float> v = run(2, 2, 1, sign);
        EXPECT_EQ(v[0], 3.0f);
        EXPECT_EQ(v[1], 1.0f);
        // t = u = sqrt(1 + 1) correctly rounded, p = q = 1 / t: exact.
        EXPECT_EQ(v[2], float(sign) * r);
        EXPECT_EQ(v[3], r);
        EXPECT_EQ(v[4], float(sign) * r);
        EXPECT_EQ(v[5], -r);
    }
    // Equal diagonal, no coupling: lambda1 = lambda2 and the axes.
    EXPECT_EQ(run(3, 3, 0, -1), std::vector<float>({3, 3, 0, 1, 1, 0}));
}

}  // namespace
