// Chamfer distance transforms with float results, bit for bit against the
// reference that reproduces the kernels' grouping and every rounded
// addition: every width 1-40 and 61-70 with every height 1-12 (zero share
// and weights drawn per case), the worked numbers, the weight tests of the
// 5x5 mask, and the statuses. Run in the default rounding mode, where the
// results are defined.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "chamfer_cases.h"
#include "chamfer_reference.h"
#include "kbrcv.h"
#include "support/bits.h"
#include "support/rounding.h"

namespace {

using namespace chamfertest;
using kbrtest::bits;
using kbrtest::Rng;
using kbrtest::TestImage;

constexpr uint32_t kCapBits = 0x7F7FFFFF;

struct Metrics3 {
    float a, b;
};
struct Metrics5 {
    float a, b, c;
};

// Diagonal (b < 2a, with a > b the detour), equal, orthogonal-only weights
// (0.3, 0.7: orthogonal with sums that round).
constexpr Metrics3 kMetrics3[] = {{1.0f, 1.4142135f}, {0.955f, 1.3693f}, {1.5f, 1.5f}, {1.0f, 2.5f},
                                  {1.0f, 2.0f},       {1.3f, 0.7f},       {0.1f, 0.13f}, {7.25f, 9.0f},
                                  {3.0f, 1.0f},       {1e-3f, 1.7e-3f}, {0.3f, 0.7f}};
// Regular, irregular (b1 = a, c = 2a, c = 1.5 b1 among them) and falling
// back (c = a + b1).
constexpr Metrics5 kMetrics5[] = {{1.0f, 1.4f, 2.1969f}, {3.0f, 4.0f, 5.0f},  {1.0f, 1.5f, 2.0f},  {1.0f, 2.0f, 3.0f},
                                  {1.0f, 1.0f, 2.0f},    {1.0f, 1.0f, 1.5f},  {1.0f, 1.3f, 2.0f},  {1.0f, 1.4f, 2.1f},
                                  {0.9f, 1.3f, 2.0f},    {2.0f, 3.0f, 4.5f},  {1.0f, 5.0f, 2.9f},  {10.0f, 14.0f, 6.0f},
                                  {0.3f, 0.41f, 0.65f},  {1.0f, 1.41f, 2.23f}};

::testing::AssertionResult sameAs(const TestImage<float>& im, const Grid<float>& want) {
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x)
            if (bits(im.at(x, y)) != bits(want.at(x, y)))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << "): " << im.at(x, y) << " ("
                                                     << std::hex << bits(im.at(x, y)) << "), want " << want.at(x, y)
                                                     << " (" << bits(want.at(x, y)) << ")";
    if (!im.guardsIntact()) return ::testing::AssertionFailure() << "a byte outside the ROI was written";
    return ::testing::AssertionSuccess();
}

void checkBoth(const TestImage<uint8_t>& src, Metrics3 m3, Metrics5 m5, Rng& rng) {
    const int w = src.width(), h = src.height();
    const Grid<uint8_t> S = gridOf(src);
    SCOPED_TRACE(testing::Message() << w << "x" << h << " 3x3 (" << m3.a << ", " << m3.b << ") 5x5 (" << m5.a << ", "
                                    << m5.b << ", " << m5.c << ")");
    const float w3[2] = {m3.a, m3.b}, w5[3] = {m5.a, m5.b, m5.c};
    auto d3 = makeDestination<float>(w, h, rng);
    auto d5 = makeDestination<float>(w, h, rng);
    ASSERT_EQ(kbriDistanceTransform_3x3_8u32f_C1R(src.roi(), src.stepInt(), d3.roi(), d3.stepInt(), {w, h}, w3),
              StatusOk);
    ASSERT_EQ(kbriDistanceTransform_5x5_8u32f_C1R(src.roi(), src.stepInt(), d5.roi(), d5.stepInt(), {w, h}, w5),
              StatusOk);
    EXPECT_TRUE(sameAs(d3, transform3x3Float(S, m3.a, m3.b))) << "3x3";
    EXPECT_TRUE(sameAs(d5, transform5x5Float(S, m5.a, m5.b, m5.c))) << "5x5";
    EXPECT_TRUE(src.guardsIntact());
}

TEST(ChamferFloat, EverySizeAgainstReference) {
    Rng rng(0x63686d33);
    std::vector<int> widths;
    for (int w = 1; w <= 40; ++w) widths.push_back(w);
    for (int w = 61; w <= 70; ++w) widths.push_back(w);
    int i = 0;
    for (int w : widths)
        for (int h = 1; h <= 12; ++h, ++i) {
            const Zeros z = kAllZeros[rng.uniformInt(0, 3)];
            checkBoth(makeSource(w, h, z, rng), kMetrics3[i % std::size(kMetrics3)],
                      kMetrics5[rng.uniformInt(0, std::size(kMetrics5) - 1)], rng);
            if (HasFailure()) return;
        }
}

TEST(ChamferFloat, EveryWeightOnWideImages) {
    Rng rng(0x63686d34);
    for (const Metrics3& m3 : kMetrics3)
        for (const Metrics5& m5 : kMetrics5) {
            const int w = int(rng.uniformInt(5, 90)), h = int(rng.uniformInt(4, 10));
            checkBoth(makeSource(w, h, rng.uniformInt(0, 1) ? Zeros::Sparse : Zeros::Dense, rng), m3, m5, rng);
            if (HasFailure()) return;
        }
}

// ---------------------------------------------------------------------------
// Worked numbers
// ---------------------------------------------------------------------------

TestImage<uint8_t> sourceOf(int w, int h, std::initializer_list<std::pair<int, int>> zeros) {
    TestImage<uint8_t> im(w, h);
    im.fill([](int, int, int) { return uint8_t(1); });
    for (auto [x, y] : zeros) im.at(x, y) = 0;
    return im;
}

template <class F>
Grid<float> run(F fn, const TestImage<uint8_t>& src, const float* metrics) {
    TestImage<float> dst(src.width(), src.height());
    EXPECT_EQ(fn(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), ImageSize{src.width(), src.height()}, metrics),
              StatusOk);
    return gridOf(dst);
}

// 35 additions of a give 33.4250031; the candidate two to the left with
// 2a (last row), and the group's 4a (rows the kernel computes), give the
// nearest float to 33.425.
TEST(ChamferFloat, RoundingOfTheRowChain) {
    const float m[2] = {0.955f, 1.3693f};
    const float want = 33.425f;
    EXPECT_EQ(bits(want), bits(33.4249992f));
    float chain = 0.0f;
    for (int i = 0; i < 35; ++i) chain += m[0];
    EXPECT_EQ(chain, 33.4250031f);
    EXPECT_EQ(bits(run(kbriDistanceTransform_3x3_8u32f_C1R, sourceOf(40, 2, {{0, 1}}), m).at(35, 1)), bits(want));
    EXPECT_EQ(bits(run(kbriDistanceTransform_3x3_8u32f_C1R, sourceOf(64, 3, {{0, 1}}), m).at(35, 1)), bits(want));
}

// Orthogonal steps only (b >= 2a): the forward kernel's groups of four run
// while four columns remain up to the last one, so in an 8-wide row pixels
// 4 to 7 are one group, each the value of pixel 3 plus a precomputed
// multiple of a. With a = 0.3 that fixes the last bit: (6, 1) is
// D(3, 1) + 3a, and (6, 0) above it 2.10000014, where single additions
// along the row give 2.0999999.
TEST(ChamferFloat, CrossGroupsReachTheLastColumn) {
    const float m[2] = {0.3f, 0.7f};
    const Grid<float> g = run(kbriDistanceTransform_3x3_8u32f_C1R, sourceOf(8, 2, {{0, 1}}), m);
    EXPECT_EQ(bits(g.at(6, 0)), bits(2.10000014f));
    EXPECT_NE(bits(2.10000014f), bits(2.0999999f));
    const float three = (0.3f + 0.3f) + 0.3f;
    const float multiples[4] = {0.3f, 0.3f + 0.3f, (0.3f + 0.3f) + 0.3f, ((0.3f + 0.3f) + 0.3f) + 0.3f};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(bits(g.at(4 + k, 1)), bits(three + multiples[k])) << 4 + k;
    EXPECT_EQ(bits(g.at(6, 0)), bits((three + multiples[2]) + 0.3f));
    // A width of 9 leaves column 8 to itself after the group 4..7.
    const Grid<float> nine = run(kbriDistanceTransform_3x3_8u32f_C1R, sourceOf(9, 2, {{0, 1}}), m);
    EXPECT_EQ(bits(nine.at(8, 1)), bits((three + multiples[3]) + 0.3f));
}

TEST(ChamferFloat, CapAndSmallImages) {
    const float m3[2] = {1.0f, 1.4f}, m5[3] = {1.0f, 1.4f, 2.1969f};
    for (int w : {1, 3, 9, 33})
        for (int h : {1, 4, 6}) {
            const auto none = sourceOf(w, h, {});
            for (const Grid<float>& g : {run(kbriDistanceTransform_3x3_8u32f_C1R, none, m3),
                                         run(kbriDistanceTransform_5x5_8u32f_C1R, none, m5)})
                for (float v : g.data) EXPECT_EQ(bits(v), kCapBits) << w << "x" << h;
        }
    const auto zero = sourceOf(1, 1, {{0, 0}});
    EXPECT_EQ(bits(run(kbriDistanceTransform_3x3_8u32f_C1R, zero, m3).at(0, 0)), 0u);
    EXPECT_EQ(bits(run(kbriDistanceTransform_5x5_8u32f_C1R, zero, m5).at(0, 0)), 0u);
    // Width 1: successive additions of a, whatever b is.
    const float column[2] = {0.7f, 0.1f};
    const Grid<float> g = run(kbriDistanceTransform_3x3_8u32f_C1R, sourceOf(1, 9, {{0, 2}}), column);
    float up = 0.0f, down = 0.0f;
    for (int y = 3; y < 9; ++y) EXPECT_EQ(bits(g.at(0, y)), bits(up += 0.7f)) << y;
    for (int y = 1; y >= 0; --y) EXPECT_EQ(bits(g.at(0, y)), bits(down += 0.7f)) << y;
}

// With b >= 2a only orthogonal steps count.
TEST(ChamferFloat, DiagonalOfTwiceOrMoreIsNotRead) {
    Rng rng(5);
    const auto src = makeSource(37, 9, Zeros::Sparse, rng);
    const float m2[2] = {0.8f, 1.6f}, m9[2] = {0.8f, 9.0f}, mInf[2] = {0.8f, 1e30f};
    const Grid<float> g = run(kbriDistanceTransform_3x3_8u32f_C1R, src, m2);
    for (const float* m : {m9, mInf}) {
        const Grid<float> other = run(kbriDistanceTransform_3x3_8u32f_C1R, src, m);
        for (size_t i = 0; i < g.data.size(); ++i) ASSERT_EQ(bits(other.data[i]), bits(g.data[i])) << i;
    }
}

// (c - a) - b1 above -1e-7 (a + b1) falls back to the 3x3 transform (with
// the caller's b); b1 = a, c = 2a and c = 1.5 b1 are irregular.
TEST(ChamferFloat, WeightClasses) {
    Rng rng(11);
    const auto src = makeSource(29, 11, Zeros::Sparse, rng);
    const Grid<uint8_t> S = gridOf(src);
    auto same = [&](const Grid<float>& a, const Grid<float>& b) {
        for (size_t i = 0; i < a.data.size(); ++i)
            if (bits(a.data[i]) != bits(b.data[i])) return false;
        return true;
    };
    const float justAbove = std::nextafter(2.5f, 0.0f);                  // (c - 1) - 1.5 = -2.4e-7
    const float justBelow = std::nextafter(justAbove, 0.0f);             // -4.8e-7
    for (const Metrics5 m : {Metrics5{1, 2, 3}, Metrics5{1, 1, 2}, Metrics5{1, 1.5f, justAbove}, Metrics5{1, 7, 3.5f}}) {
        const float w5[3] = {m.a, m.b, m.c}, w3[2] = {m.a, m.b};
        EXPECT_TRUE(same(run(kbriDistanceTransform_5x5_8u32f_C1R, src, w5),
                         run(kbriDistanceTransform_3x3_8u32f_C1R, src, w3)))
            << m.a << " " << m.b << " " << m.c;
    }
    const float below[3] = {1, 1.5f, justBelow};
    EXPECT_FALSE(same(run(kbriDistanceTransform_5x5_8u32f_C1R, src, below), transform3x3Float(S, 1, 1.5f)));
    for (const Metrics5 m : {Metrics5{1, 1, 1.9f}, Metrics5{1, 1.9f, 2}, Metrics5{1, 1.4f, 2.1f}, Metrics5{1, 1.4f, 2.2f}})
        for (int h : {4, 5, 6, 7}) {
            const auto s = makeSource(23, h, Zeros::Sparse, rng);
            const float w5[3] = {m.a, m.b, m.c};
            EXPECT_TRUE(same(run(kbriDistanceTransform_5x5_8u32f_C1R, s, w5), transform5x5Float(gridOf(s), m.a, m.b, m.c)))
                << m.c << " height " << h;
        }
}

// Under flush-to-zero a sum with a subnormal weight can fall to 0, below
// the skip threshold: the passes keep their skip tests as they are, so the
// results follow the rules in every MXCSR setting (here against the
// reference computed in the same setting). The first image is the fuzzer's
// finding: the pixel after a zero pair holds a (the zero-run entry) and the
// next one a + a, flushed to 0; the orthogonal backward pass must skip the
// first, not lower it through the second.
TEST(ChamferFloat, SubnormalWeightsUnderFlushToZero) {
    Rng rng(0x66747a);
    std::vector<TestImage<uint8_t>> sources;
    sources.push_back(sourceOf(16, 3, {{5, 1}, {6, 1}}));
    sources.push_back(makeSource(38, 12, Zeros::Dense, rng));
    // Through a volatile: the references' sums must be formed under each
    // MXCSR setting, not by the compiler.
    volatile float subnormal = std::numeric_limits<float>::denorm_min();
    const float tiny = subnormal;
    std::vector<Metrics5> weights = {{tiny, 0x1.aap-134f, 3.0f}, {tiny, tiny, tiny}, {0x1p-130f, 0x1p-129f, 0x1p-128f},
                                     {1.0f, 1.4f, 2.1969f}};
    for (Metrics5& m : weights) {
        volatile float v[3] = {m.a, m.b, m.c};
        m = {v[0], v[1], v[2]};
    }
    for (const TestImage<uint8_t>& src : sources)
        for (uint32_t mode : {0x0000u, 0x2000u, 0x4000u, 0x6000u})
            for (uint32_t ftz : {0u, 0x8000u}) {
                const kbrtest::ScopedMxcsr scope((_mm_getcsr() & ~0xE000u) | mode | ftz);
                const Grid<uint8_t> S = gridOf(src);
                const int w = src.width(), h = src.height();
                for (const Metrics5& m : weights) {
                    const float w3[2] = {m.a, m.b}, w5[3] = {m.a, m.b, m.c};
                    SCOPED_TRACE(testing::Message() << w << "x" << h << " MXCSR " << std::hex << _mm_getcsr()
                                                    << " weights " << m.a << " " << m.b << " " << m.c);
                    TestImage<float> d3(w, h), d5(w, h);
                    ASSERT_EQ(kbriDistanceTransform_3x3_8u32f_C1R(src.roi(), src.stepInt(), d3.roi(), d3.stepInt(),
                                                                  {w, h}, w3),
                              StatusOk);
                    ASSERT_EQ(kbriDistanceTransform_5x5_8u32f_C1R(src.roi(), src.stepInt(), d5.roi(), d5.stepInt(),
                                                                  {w, h}, w5),
                              StatusOk);
                    EXPECT_TRUE(sameAs(d3, transform3x3Float(S, m.a, m.b)));
                    EXPECT_TRUE(sameAs(d5, transform5x5Float(S, m.a, m.b, m.c)));
                }
            }
}

TEST(ChamferFloat, StatusOrder) {
    TestImage<uint8_t> src(6, 4);
    TestImage<float> dst(6, 4);
    const int s = src.stepInt(), d = dst.stepInt();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        ImageSize roi;
        int srcStep, dstStep;
        float a, b, c;
        StatusCode want;
    };
    const Case kCases[] = {
        {"width", {0, 4}, s, d, 1, 1, 1, StatusBadSize},
        {"height", {6, 0}, s, d, 1, 1, 1, StatusBadSize},
        {"source step", {6, 4}, 5, d, 0, 0, 0, StatusBadStep},
        {"destination step", {6, 4}, s, 23, 1, 1, 1, StatusBadStep},
        {"step 4w + 2", {6, 4}, s, 26, 0, 1, 1, StatusMisalignedStep},
        {"step 4w", {6, 4}, s, 24, 1, 1, 1, StatusOk},
        {"+0.0", {6, 4}, s, d, 0.0f, 1, 1, StatusBadDistanceMetric},
        {"-0.0", {6, 4}, s, d, 1, -0.0f, 1, StatusBadDistanceMetric},
        {"negative", {6, 4}, s, d, -1, 1, 1, StatusBadDistanceMetric},
        {"NaN", {6, 4}, s, d, 1, nan, 1, StatusBadDistanceMetric},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const float m[3] = {c.a, c.b, c.c};
        dst.fill([](int, int, int) { return 5.0f; });
        EXPECT_EQ(kbriDistanceTransform_3x3_8u32f_C1R(src.roi(), c.srcStep, dst.roi(), c.dstStep, c.roi, m), c.want);
        EXPECT_EQ(kbriDistanceTransform_5x5_8u32f_C1R(src.roi(), c.srcStep, dst.roi(), c.dstStep, c.roi, m), c.want);
        for (float v : gridOf(dst).data) EXPECT_TRUE(c.want == StatusOk || v == 5.0f) << "written on failure";
    }
    const float good[3] = {1, 1, 1}, noKnight[3] = {1, 1, nan};
    EXPECT_EQ(kbriDistanceTransform_3x3_8u32f_C1R(nullptr, s, dst.roi(), d, {6, 4}, good), StatusNullPointer);
    EXPECT_EQ(kbriDistanceTransform_5x5_8u32f_C1R(src.roi(), s, nullptr, d, {6, 4}, good), StatusNullPointer);
    EXPECT_EQ(kbriDistanceTransform_5x5_8u32f_C1R(src.roi(), s, dst.roi(), d, {0, 4}, nullptr), StatusNullPointer);
    EXPECT_EQ(kbriDistanceTransform_5x5_8u32f_C1R(src.roi(), s, dst.roi(), d, {6, 4}, noKnight),
              StatusBadDistanceMetric);
}

}  // namespace
