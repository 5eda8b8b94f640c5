// Sobel kernel generation and colour gradient to grey (exported).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "derivative_support.h"
#include "kbrcv.h"
#include "support/estimate_bounds.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using dertest::bits;
using kbrtest::Rng;
using kbrtest::TestImage;

// Coefficients of (1 + x)^(n - 1 - d) (x - 1)^d, exact.
std::vector<int64_t> sobelCoefficients(int n, int d) {
    std::vector<int64_t> p{1};
    auto multiply = [&](int64_t c0, int64_t c1) {  // by (c0 + c1 x)
        std::vector<int64_t> q(p.size() + 1, 0);
        for (size_t i = 0; i < p.size(); ++i) q[i] += c0 * p[i], q[i + 1] += c1 * p[i];
        p = q;
    };
    for (int i = 0; i < n - 1 - d; ++i) multiply(1, 1);
    for (int i = 0; i < d; ++i) multiply(-1, 1);
    return p;
}

TEST(GenSobelKernel, EveryOrderAgainstExactCoefficients) {
    for (int n = 1; n <= 31; n += 2)
        for (int d = 0; d < n; ++d)
            for (int sign : {1, 0, -1}) {
                const auto want = sobelCoefficients(n, d);
                std::vector<int16_t> k16(n + 2, 0x5A5A);
                ASSERT_EQ(kbriGenSobelKernel_16s(k16.data() + 1, n, d, sign), StatusOk);
                EXPECT_EQ(k16[0], 0x5A5A);
                EXPECT_EQ(k16[n + 1], 0x5A5A);
                for (int j = 0; j < n; ++j) {
                    const int64_t v = sign < 0 ? -want[j] : want[j];
                    ASSERT_EQ(k16[j + 1], int16_t(uint16_t(uint64_t(v) & 0xFFFF))) << n << " " << d << " " << j;
                }
                if (n > 25) continue;
                std::vector<float> k32(n);
                ASSERT_EQ(kbriGenSobelKernel_32f(k32.data(), n, d, sign), StatusOk);
                for (int j = 0; j < n; ++j) {
                    float v = float(want[j]);
                    if (sign < 0) v = -v;  // flips the sign of a zero as well
                    ASSERT_EQ(bits(k32[j]), bits(v)) << n << " " << d << " " << j;
                }
            }
}

TEST(GenSobelKernel, TableAndEdgeCases) {
    struct Row {
        int n, d;
        std::vector<int> k;
    };
    const Row table[] = {{1, 0, {1}},         {3, 0, {1, 2, 1}},           {3, 1, {-1, 0, 1}},
                         {3, 2, {1, -2, 1}},  {5, 1, {-1, -2, 0, 2, 1}},   {5, 2, {1, 0, -2, 0, 1}},
                         {5, 4, {1, -4, 6, -4, 1}}, {7, 1, {-1, -4, -5, 0, 5, 4, 1}}};
    for (const Row& r : table) {
        std::vector<int16_t> k(r.n);
        std::vector<float> f(r.n);
        ASSERT_EQ(kbriGenSobelKernel_16s(k.data(), r.n, r.d, 0), StatusOk);
        ASSERT_EQ(kbriGenSobelKernel_32f(f.data(), r.n, r.d, 5), StatusOk);
        for (int j = 0; j < r.n; ++j) {
            EXPECT_EQ(k[j], r.k[j]);
            EXPECT_EQ(f[j], float(r.k[j]));
        }
    }
    int16_t one;
    ASSERT_EQ(kbriGenSobelKernel_16s(&one, 1, 0, -1), StatusOk);
    EXPECT_EQ(one, -1);
    float f3[3];
    ASSERT_EQ(kbriGenSobelKernel_32f(f3, 3, 1, -1), StatusOk);
    EXPECT_EQ(bits(f3[0]), bits(1.0f));
    EXPECT_EQ(bits(f3[1]), bits(-0.0f));
    EXPECT_EQ(bits(f3[2]), bits(-1.0f));
    // n = 19, order 0: the centre C(18, 9) = 48620 wraps to 48620 - 65536.
    int16_t k19[19];
    ASSERT_EQ(kbriGenSobelKernel_16s(k19, 19, 0, 1), StatusOk);
    EXPECT_EQ(k19[9], 48620 - 65536);
    // Checks: a null pointer first, then the sizes.
    EXPECT_EQ(kbriGenSobelKernel_16s(nullptr, 4, -1, 0), StatusNullPointer);
    EXPECT_EQ(kbriGenSobelKernel_32f(nullptr, 0, 9, 0), StatusNullPointer);
    for (auto [n, d] : {std::pair{4, 1}, std::pair{0, 0}, std::pair{-3, 0}, std::pair{5, 5}, std::pair{5, -1}}) {
        int16_t k[8] = {7, 7, 7, 7, 7, 7, 7, 7};
        EXPECT_EQ(kbriGenSobelKernel_16s(k, n, d, 0), StatusBadSize) << n << " " << d;
        EXPECT_EQ(kbriGenSobelKernel_32f(reinterpret_cast<float*>(k), n, d, 0), StatusBadSize);
        EXPECT_EQ(k[0], 7);
    }
}

// ---------------------------------------------------------------------------
// Colour gradient to grey.
// ---------------------------------------------------------------------------

using Fn8u = StatusCode (*)(const uint8_t*, int, uint8_t*, int, ImageSize, int);

TEST(GradientColorToGray, EveryIntegerL1Sum) {
    // 8u: every sum 0 ... 765 is the rounded third.
    std::vector<uint8_t> src, dst(766);
    for (int s = 0; s <= 765; ++s) {
        const int a = std::min(s, 255), b = std::min(s - a, 255), c = s - a - b;
        src.insert(src.end(), {uint8_t(a), uint8_t(b), uint8_t(c)});
    }
    ASSERT_EQ(kbriGradientColorToGray_8u_C3C1R(src.data(), 3 * 766, dst.data(), 766, {766, 1}, NormL1), StatusOk);
    for (int s = 0; s <= 765; ++s) ASSERT_EQ(dst[s], (2 * s + 3) / 6) << s;
    // 16u: every sum 0 ... 3 x 65535, the fixed-point form; it stays within
    // 4 below the rounded third and equals it below 8195.
    const int n = 3 * 65535 + 1;
    std::vector<uint16_t> s16, d16(n);
    for (int s = 0; s < n; ++s) {
        const int a = std::min(s, 65535), b = std::min(s - a, 65535), c = s - a - b;
        s16.insert(s16.end(), {uint16_t(a), uint16_t(b), uint16_t(c)});
    }
    ASSERT_EQ(kbriGradientColorToGray_16u_C3C1R(s16.data(), 6 * n, d16.data(), 2 * n, {n, 1}, NormL1), StatusOk);
    for (int s = 0; s < n; ++s) {
        ASSERT_EQ(d16[s], (uint32_t(s) * 5461u + 8192u) >> 14) << s;
        const int rounded = (2 * s + 3) / 6;
        ASSERT_LE(rounded - d16[s], s < 8195 ? 0 : 4) << s;
        ASSERT_GE(rounded - d16[s], 0) << s;
    }
    EXPECT_EQ(d16[n - 1], 65535 - 4);
}

TEST(GradientColorToGray, PinnedValues) {
    const uint8_t a[] = {1, 0, 0, 1, 1, 0, 255, 255, 255, 255, 0, 0};
    uint8_t d[4];
    ASSERT_EQ(kbriGradientColorToGray_8u_C3C1R(a, 12, d, 4, {4, 1}, NormL1), StatusOk);
    EXPECT_EQ(d[0], 0);
    EXPECT_EQ(d[1], 1);
    EXPECT_EQ(d[2], 255);
    ASSERT_EQ(kbriGradientColorToGray_8u_C3C1R(a, 12, d, 4, {4, 1}, NormL2), StatusOk);
    EXPECT_EQ(d[3], 147);
    EXPECT_EQ(d[2], 255);
    ASSERT_EQ(kbriGradientColorToGray_8u_C3C1R(a, 12, d, 4, {4, 1}, NormInf), StatusOk);
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(d[3], 255);
    const uint16_t w[] = {65535, 65535, 65535};
    uint16_t dw;
    ASSERT_EQ(kbriGradientColorToGray_16u_C3C1R(w, 6, &dw, 2, {1, 1}, NormL2), StatusOk);
    EXPECT_EQ(dw, 65535);
}

// Integer L2 roots on both sides of a half, far enough from it that no
// square-root estimate can cross it: nearest, not truncated or raised.
TEST(GradientColorToGray, IntegerL2RoundsToNearest) {
    struct Case {
        uint16_t c[3];
        double root;  // sqrt(float(sum of squares) / 3)
        int want;
    };
    const Case cases8u[] = {
        {{10, 0, 0}, 5.7735, 6},     // truncation would give 5
        {{39, 33, 31}, 34.5012, 35}, // just above a half
        {{37, 34, 29}, 33.4963, 33}, // just below a half: raising would give 34
        {{9, 0, 0}, 5.1962, 5},
    };
    for (const Case& k : cases8u) {
        const uint8_t src[3] = {uint8_t(k.c[0]), uint8_t(k.c[1]), uint8_t(k.c[2])};
        uint8_t d = 0xA5;
        ASSERT_EQ(kbriGradientColorToGray_8u_C3C1R(src, 3, &d, 1, {1, 1}, NormL2), StatusOk);
        EXPECT_EQ(d, k.want) << k.root;
    }
    const Case cases16u[] = {
        {{60013, 0, 0}, 34648.5234, 34649},
        {{60174, 0, 0}, 34741.4766, 34741},
        {{10, 0, 0}, 5.7735, 6},
    };
    for (const Case& k : cases16u) {
        uint16_t d = 0xA5A5;
        ASSERT_EQ(kbriGradientColorToGray_16u_C3C1R(k.c, 6, &d, 2, {1, 1}, NormL2), StatusOk);
        EXPECT_EQ(d, k.want) << k.root;
    }
    // The same pixels through the vector blocks of a wide row.
    std::vector<uint8_t> row;
    for (int i = 0; i < 300; ++i) {
        const Case& k = cases8u[i % 4];
        row.insert(row.end(), {uint8_t(k.c[0]), uint8_t(k.c[1]), uint8_t(k.c[2])});
    }
    std::vector<uint8_t> out(300);
    ASSERT_EQ(kbriGradientColorToGray_8u_C3C1R(row.data(), 900, out.data(), 300, {300, 1}, NormL2), StatusOk);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(out[i], cases8u[i % 4].want) << i;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float f[] = {-1, 2, -3, -5, 3, 4, 1, nan, 2, nan, 1, 2};
    float g[4];
    ASSERT_EQ(kbriGradientColorToGray_32f_C3C1R(f, 48, g, 16, {4, 1}, NormL1), StatusOk);
    EXPECT_EQ(g[0], 6.0f);
    ASSERT_EQ(kbriGradientColorToGray_32f_C3C1R(f, 48, g, 16, {4, 1}, NormInf), StatusOk);
    EXPECT_EQ(g[1], 5.0f);
    EXPECT_EQ(g[2], 2.0f);
    EXPECT_TRUE(std::isnan(g[3]));
}

// The integer L2 result as defined: m = float(c0^2 + c1^2 + c2^2) / 3 in
// single precision, its square root rounded to nearest (ties to even) and
// saturated. The library's square root refines the processor's estimate once
// and lands within the root step's bound of the exact root of m; only where
// that reach holds a half-integer may either neighbour be the result (never
// for 8u: a root there is at least 1.6e-4 from every half).
template <class T>
bool integerL2Matches(double got, int64_t sumOfSquares) {
    const float m = float(sumOfSquares) / 3.0f;
    const double root = std::sqrt(double(m));
    const double reach = kbrtest::estimate::rootStepBound() * root;
    const double top = double(std::numeric_limits<T>::max());
    auto rounded = [top](double r) { return std::min(double(std::nearbyint(r)), top); };
    return got == rounded(root) || got == rounded(root - reach) || got == rounded(root + reach);
}

// Random images with odd widths, padded steps and guard bytes against a
// scalar reference; the float L2 within the square-root estimate's reach.
template <class T, class Fn>
void randomCheck(Fn fn, uint64_t seed) {
    Rng rng(seed);
    for (int w : {1, 3, 17, 255, 257, 601})
        for (int norm : {NormInf, NormL1, NormL2}) {
            const int h = 3;
            TestImage<T> src(w, h, 3, 0, 3 * int(sizeof(T)), int(sizeof(T)));
            if constexpr (std::is_same_v<T, float>) src.fillRandom(rng, -300.0, 300.0);
            else src.fillRandom(rng);
            TestImage<T> dst(w, h, 1, 0, 5 * int(sizeof(T)), 2 * int(sizeof(T)));
            ASSERT_EQ(fn(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {w, h}, norm), StatusOk);
            ASSERT_TRUE(dst.guardsIntact());
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const double c0 = src.at(x, y, 0), c1 = src.at(x, y, 1), c2 = src.at(x, y, 2);
                    const double got = dst.at(x, y);
                    if constexpr (std::is_same_v<T, float>) {
                        const float a = std::fabs(float(c0)), b = std::fabs(float(c1)), c = std::fabs(float(c2));
                        if (norm == NormInf) {
                            ASSERT_EQ(got, std::max(std::max(a, b), c));
                        } else if (norm == NormL1) {
                            ASSERT_EQ(bits(float(got)), bits((a + b) + c));
                        } else {
                            // The vector square root refines an estimate once:
                            // within the root step's bound of the exact root.
                            const float m = ((float(c0) * float(c0) + float(c1) * float(c1)) + float(c2) * float(c2)) / 3.0f;
                            ASSERT_TRUE(kbrtest::estimate::withinRelative(got, std::sqrt(double(m)),
                                                                          kbrtest::estimate::rootStepBound()))
                                << w << " at " << x;
                        }
                    } else {
                        const double sum = c0 + c1 + c2;
                        if (norm == NormInf) {
                            ASSERT_EQ(got, std::max(std::max(c0, c1), c2));
                        } else if (norm == NormL1) {
                            ASSERT_EQ(got, sizeof(T) == 1 ? std::floor(sum / 3 + 0.5)
                                                          : double((uint32_t(sum) * 5461u + 8192u) >> 14));
                        } else {
                            ASSERT_TRUE(integerL2Matches<T>(got, int64_t(c0 * c0 + c1 * c1 + c2 * c2)))
                                << w << " at " << x << ": " << got;
                        }
                    }
                }
        }
}

TEST(GradientColorToGray, RandomImagesAgainstReference) {
    randomCheck<uint8_t>(kbriGradientColorToGray_8u_C3C1R, 42);
    randomCheck<uint16_t>(kbriGradientColorToGray_16u_C3C1R, 420);
    randomCheck<float>(kbriGradientColorToGray_32f_C3C1R, 4200);
}

// The float L2 result bit for bit: ((c0 c0 + c1 c1) + c2 c2) / 3 in single
// precision, in that order, then the root the library's vector square root
// takes of each destination row: correctly rounded up to the row's first
// 16-byte boundary and for the last fewer than 16 values; in between, blocks
// of 16 from the processor's reciprocal-square-root estimate r with one
// Newton step, (x r r - 3)(-0.5 x r), unless one of the block's 16 values
// makes -0.5 x r infinite or NaN (a zero does), when the whole block is
// correctly rounded. The estimate is the processor's own instruction here
// too, so the comparison is exact on any processor.
float estimatedRoot(float x) { return kbrtest::estimate::rootStep(x, kbrtest::estimate::rsqrtEstimate(x)); }

bool estimateFails(float x) { return !std::isfinite(-0.5f * (x * kbrtest::estimate::rsqrtEstimate(x))); }

// The roots of one destination row starting at `row`, in place.
void referenceRowRoots(float* v, int n, const float* row) {
    const auto misalign = reinterpret_cast<uintptr_t>(row) % 16;
    int i = std::min(n, misalign == 0 ? 0 : int(16 - misalign) / 4);
    for (int k = 0; k < i; ++k) v[k] = std::sqrt(v[k]);
    for (; n - i >= 16; i += 16) {
        bool fails = false;
        for (int k = i; k < i + 16; ++k) fails = fails || estimateFails(v[k]);
        for (int k = i; k < i + 16; ++k) v[k] = fails ? std::sqrt(v[k]) : estimatedRoot(v[k]);
    }
    for (; i < n; ++i) v[i] = std::sqrt(v[i]);
}

TEST(GradientColorToGray, FloatL2BitForBit) {
    Rng rng(977);
    int orderMatters = 0, estimated = 0;
    for (int w : {1, 3, 15, 16, 17, 31, 40, 67, 130})
        for (int dstOffset : {0, 4, 8, 12}) {
            const int h = 3;
            TestImage<float> src(w, h, 3, 0, 12, 4 * int(rng.uniformInt(0, 3)));
            // Magnitudes spread over many binades, so that the order of the
            // sum of squares shows; now and then a black pixel, whose zero
            // sends its block to the correctly rounded roots.
            src.fill([&](int, int, int) {
                if (rng.uniformInt(0, 60) == 0) return 0.0f;
                return float(rng.uniformReal(-1.0, 1.0) * std::ldexp(1.0, int(rng.uniformInt(-24, 24))));
            });
            // A step that is not a multiple of 16 moves each row's boundary.
            TestImage<float> dst(w, h, 1, 0, 4 + 4 * int(rng.uniformInt(0, 3)), dstOffset);
            ASSERT_EQ(kbriGradientColorToGray_32f_C3C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {w, h},
                                                        NormL2),
                      StatusOk);
            ASSERT_TRUE(dst.guardsIntact());
            for (int y = 0; y < h; ++y) {
                std::vector<float> want(static_cast<std::size_t>(w));
                for (int x = 0; x < w; ++x) {
                    const float a = src.at(x, y, 0), b = src.at(x, y, 1), c = src.at(x, y, 2);
                    want[std::size_t(x)] = ((a * a + b * b) + c * c) / 3.0f;
                    orderMatters += want[std::size_t(x)] != (a * a + (b * b + c * c)) / 3.0f;
                }
                const std::vector<float> squares = want;
                referenceRowRoots(want.data(), w, dst.row(y));
                for (int x = 0; x < w; ++x) {
                    estimated += want[std::size_t(x)] != std::sqrt(squares[std::size_t(x)]);
                    ASSERT_EQ(bits(dst.at(x, y)), bits(want[std::size_t(x)]))
                        << "width " << w << ", row " << y << ", x " << x << ", offset " << dstOffset;
                }
            }
        }
    // The data tells the orders of the sum apart, and the estimate from the
    // correctly rounded root.
    EXPECT_GT(orderMatters, 0);
    EXPECT_GT(estimated, 0);
}

TEST(GradientColorToGray, StatusOrder) {
    uint8_t a[64] = {}, d[64] = {};
    uint16_t a16[64] = {}, d16[64] = {};
    float f[64] = {}, g[64] = {};
    EXPECT_EQ(kbriGradientColorToGray_8u_C3C1R(nullptr, 0, d, 0, {0, 0}, 9), StatusNullPointer);
    EXPECT_EQ(kbriGradientColorToGray_8u_C3C1R(a, 0, nullptr, 0, {0, 0}, 9), StatusNullPointer);
    EXPECT_EQ(kbriGradientColorToGray_8u_C3C1R(a, 0, d, 0, {0, 1}, 9), StatusBadSize);
    EXPECT_EQ(kbriGradientColorToGray_8u_C3C1R(a, 0, d, 0, {1, 0}, 9), StatusBadSize);
    EXPECT_EQ(kbriGradientColorToGray_8u_C3C1R(a, 3 * 4 - 1, d, 4, {4, 2}, 9), StatusBadStep);
    EXPECT_EQ(kbriGradientColorToGray_8u_C3C1R(a, 13, d, 3, {4, 2}, 9), StatusBadStep);
    EXPECT_EQ(kbriGradientColorToGray_8u_C3C1R(a, 13, d, 5, {4, 2}, 9), StatusBadArgument);
    EXPECT_EQ(kbriGradientColorToGray_16u_C3C1R(a16, 24, d16, 2 * 4 + 1, {4, 2}, 9), StatusMisalignedStep);
    EXPECT_EQ(kbriGradientColorToGray_16u_C3C1R(a16, 25, d16, 8, {4, 2}, 9), StatusMisalignedStep);
    EXPECT_EQ(kbriGradientColorToGray_16u_C3C1R(a16, 24, d16, 8, {4, 2}, 3), StatusBadArgument);
    EXPECT_EQ(kbriGradientColorToGray_32f_C3C1R(f, 50, g, 16, {4, 2}, 3), StatusMisalignedStep);
    EXPECT_EQ(kbriGradientColorToGray_32f_C3C1R(f, 48, g, 16, {4, 2}, -1), StatusBadArgument);
    EXPECT_EQ(kbriGradientColorToGray_32f_C3C1R(f, 48, g, 16, {4, 2}, NormL2), StatusOk);
}

}  // namespace
