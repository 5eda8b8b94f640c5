#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/platform.h"
#include "core/vector_math.h"
#include "support/bit_mismatches.h"
#include "support/bits.h"
#include "support/estimate_bounds.h"
#include "support/random.h"
#include "support/rounding.h"

namespace {

using kbrtest::ScopedMxcsr;

constexpr float kInf = std::numeric_limits<float>::infinity();
using kbrtest::bits;
float fromBits(uint32_t b) { return std::bit_cast<float>(b); }

float atan2One(float y, float x, kbr::Atan2Variant f = kbr::atan2_32f) {
    float r;
    EXPECT_EQ(f(&y, &x, &r, 1), StatusOk);
    return r;
}

const kbr::Atan2Variant kVariants[] = {kbr::atan2Standard_32f, kbr::atan2Accurate_32f, kbr::atan2Fast_32f};

// r in [0, pi/2] to the full circle: mirrored for negative x (-r + pi),
// then y's sign.
float toFullCircle(float r, float y, float x) {
    if (std::signbit(x)) r = -r;
    if (x <= 0.0f) r = r + fromBits(0x40490FDB);
    return std::copysign(r, y);
}

// The standard vector formula, written out in single precision.
float refStandard(float y, float x) {
    const float ay = std::fabs(y), ax = std::fabs(x);
    float n, d, k;
    if (ay < ax) n = ay, d = ax, k = 0.0f;
    else n = -ax, d = ay, k = fromBits(0x3FC90FDB);
    const float t = n / d, s = t * t, q = s * s;
    const float e = q * (((fromBits(0x3B322CC0) * q + fromBits(0x3D2BC384)) * q + fromBits(0x3DD96474)) * q +
                         fromBits(0x3E4CB79F)) +
                    fromBits(0x3F800000);
    const float o = ((fromBits(0xBC7F2631) * q + fromBits(0xBD987629)) * q + fromBits(0xBE1161F8)) * q + fromBits(0xBEAAAA49);
    const float p = e + s * o;
    return toFullCircle(t * p + k, y, x);
}

// The fast variant's formula: the ratio through the processor's reciprocal
// estimate of d with one Newton step, then its short polynomial.
float refFast(float y, float x) {
    namespace est = kbrtest::estimate;
    const float ay = std::fabs(y), ax = std::fabs(x);
    const bool below = ay < ax;
    const float n = below ? ay : -ax, d = below ? ax : ay, k = below ? 0.0f : fromBits(0x3FC90FDB);
    const float t = est::atanRatio(n, d, est::rcpEstimate(d));
    const float s = t * t, q = s * s;
    const float p = (0.999775231f + 0.154571936f * q) + s * (-0.325505346f + -0.0435258150f * q);
    return toFullCircle(t * p + k, y, x);
}

bool special(float v) {
    const uint32_t m = bits(v) & 0x7FFFFFFF;
    return m < 0x01000000 || m >= 0x7D000000;
}

float correctlyRounded(float y, float x) { return float(std::atan2((long double)y, (long double)x)); }

TEST(Atan2, PinnedBitPatterns) {
    EXPECT_EQ(bits(atan2One(1, 1)), 0x3F490FDAu);
    EXPECT_EQ(bits(atan2One(kInf, kInf)), 0x3F490FDBu);
    EXPECT_EQ(bits(atan2One(1, -1)), 0x4016CBE4u);
    EXPECT_EQ(bits(atan2One(kInf, -kInf)), 0x4016CBE4u);
    EXPECT_EQ(bits(atan2One(1, 2)), 0x3EED6339u);
    EXPECT_EQ(bits(atan2One(1e38f, 2e38f)), 0x3EED6338u);
    EXPECT_EQ(bits(atan2One(-1, -1)), 0xC016CBE4u);
}

struct SpecialCase {
    float y, x;
    uint32_t expect;
};

TEST(Atan2, ZerosInfinitiesAndNansInEveryVariant) {
    const float tiny = fromBits(0x00000005);  // subnormal
    const SpecialCase cases[] = {
        {0.0f, 0.0f, 0x00000000},     {-0.0f, 0.0f, 0x80000000},    {0.0f, -0.0f, 0x40490FDB},
        {-0.0f, -0.0f, 0xC0490FDB},   {0.0f, -5.0f, 0x40490FDB},    {-0.0f, -5.0f, 0xC0490FDB},
        {0.0f, 5.0f, 0x00000000},     {-0.0f, 5.0f, 0x80000000},    {3.0f, 0.0f, 0x3FC90FDB},
        {3.0f, -0.0f, 0x3FC90FDB},    {-3.0f, 0.0f, 0xBFC90FDB},    {kInf, -0.0f, 0x3FC90FDB},
        {tiny, 0.0f, 0x3FC90FDB},     {7.0f, kInf, 0x00000000},     {-7.0f, kInf, 0x80000000},
        {7.0f, -kInf, 0x40490FDB},    {-7.0f, -kInf, 0xC0490FDB},   {kInf, 7.0f, 0x3FC90FDB},
        {-kInf, -7.0f, 0xBFC90FDB},   {0.0f, kInf, 0x00000000},     {-0.0f, -kInf, 0xC0490FDB},
        {tiny, 1.0f, bits(tiny)},     {-tiny, 1.0f, bits(-tiny)},   {tiny, -1.0f, 0x40490FDB},
        {-tiny, -1.0f, 0xC0490FDB},   {kInf, kInf, 0x3F490FDB},     {-kInf, -kInf, 0xC016CBE4},
        {fromBits(0x7F800001), 1.0f, 0x7FC00001}, {2.0f, fromBits(0xFF812345), 0xFFC12345},
        {fromBits(0x7FC00007), fromBits(0x7FC00009), 0x7FC00007},
    };
    for (kbr::Atan2Variant v : kVariants) {
        for (const SpecialCase& c : cases) {
            // Alone, and as one lane among ordinary ones.
            EXPECT_EQ(bits(atan2One(c.y, c.x, v)), c.expect) << c.y << ", " << c.x;
            float ys[7] = {1, 2, 3, c.y, 5, 6, 7}, xs[7] = {1, 1, 1, c.x, 1, 1, 1}, r[7];
            ASSERT_EQ(v(ys, xs, r, 7), StatusOk);
            EXPECT_EQ(bits(r[3]), c.expect);
        }
    }
}

// Random ordinary inputs follow the vector formula bit for bit; extreme
// ones are rounded once from a far more accurate value.
TEST(Atan2, VectorFormulaAndFallback) {
    kbrtest::Rng rng(31);
    std::vector<float> y(4000), x(4000), r(4000);
    for (size_t i = 0; i < y.size(); ++i) {
        const int range = int(i % 4);
        auto pick = [&] {
            const double m = rng.uniformReal(-1.0, 1.0);
            return float(range == 0 ? m * 100 : range == 1 ? std::ldexp(m, int(rng.uniformInt(-140, 127))) : m);
        };
        y[i] = pick();
        x[i] = pick();
    }
    ASSERT_EQ(kbr::atan2_32f(y.data(), x.data(), r.data(), int32_t(y.size())), StatusOk);
    int64_t worst = 0;
    for (size_t i = 0; i < y.size(); ++i) {
        if (special(y[i]) || special(x[i])) {
            ASSERT_EQ(bits(r[i]), bits(correctlyRounded(y[i], x[i]))) << y[i] << ", " << x[i];
        } else {
            ASSERT_EQ(bits(r[i]), bits(refStandard(y[i], x[i]))) << y[i] << ", " << x[i];
            worst = std::max<int64_t>(worst, std::llabs(int64_t(bits(r[i])) - int64_t(bits(correctlyRounded(y[i], x[i])))));
        }
    }
    EXPECT_LE(worst, 4);
}

// The fast variant bit for bit: its formula on this processor's reciprocal
// estimate, extreme inputs through the fallback. A rounding changed in the
// formula shows only here; the tolerance below, what its form allows of the
// true angle with any processor's estimate, would let it pass.
TEST(Atan2, FurtherVariantsAccuracy) {
    kbrtest::Rng rng(37);
    constexpr int n = 4001;
    std::vector<float> y(n), x(n), acc(n), fast(n);
    for (size_t i = 0; i < y.size(); ++i) {
        y[i] = float(rng.uniformReal(-50, 50) * (i % 5 == 0 ? 1e-30 : 1));
        x[i] = float(rng.uniformReal(-50, 50));
    }
    // Equal magnitudes (t = -1), the axes, tiny quotients on both sides of
    // the diagonal, and lanes for the fallback.
    const float pinned[][2] = {{1, 1}, {-1, 1}, {1, -1}, {-3, -3}, {0, 2}, {0, -2},
                               {2, 0}, {-2, -0.0f}, {3e-30f, 40}, {40, -3e-30f}, {1e38f, 2e38f}, {1e-40f, 1}};
    for (size_t i = 0; i < std::size(pinned); ++i) y[7 * i + 3] = pinned[i][0], x[7 * i + 3] = pinned[i][1];
    // From the second element on: a head of three up to the 16-byte
    // boundary, blocks of 16, whole groups of four and a last group of one.
    ASSERT_EQ(kbr::atan2Accurate_32f(y.data() + 1, x.data() + 1, acc.data() + 1, n - 1), StatusOk);
    ASSERT_EQ(kbr::atan2Fast_32f(y.data() + 1, x.data() + 1, fast.data() + 1, n - 1), StatusOk);
    // Both divide through the processor's reciprocal estimate. The accurate
    // form refines it in double to 1/d (1 - e^4) and a few double roundings,
    // some 2^-45 of the ratio: far below a unit of the float result, which
    // stays within the form's one unit. The fast form's ratio n / d (|n| <=
    // |d|) carries the ratio's bound, moving the angle by at most that much
    // on top of its short polynomial's own error.
    namespace est = kbrtest::estimate;
    ASSERT_LT(std::pow(est::kEstimateError, 4), 0x1p-45);
    const double fastRatio = est::atanRatioBound();
    kbrtest::BitMismatches off;
    for (size_t i = 1; i < y.size(); ++i) {
        const float want = correctlyRounded(y[i], x[i]);
        EXPECT_LE(std::llabs(int64_t(bits(acc[i])) - int64_t(bits(want))), 1) << y[i] << ", " << x[i];
        EXPECT_NEAR(fast[i], want, 1.7e-4 + 2.3e-4 * std::fabs(want) + fastRatio) << y[i] << ", " << x[i];
        const float formula = special(y[i]) || special(x[i]) ? want : refFast(y[i], x[i]);
        off.check(fast[i], formula, [&](auto& m) { m << y[i] << ", " << x[i]; });
    }
    EXPECT_TRUE(off.none()) << "the fast variant";
    EXPECT_EQ(kbr::atan2VariantTable[0], kbr::atan2Standard_32f);
    EXPECT_EQ(kbr::atan2VariantTable[1], kbr::atan2Accurate_32f);
    EXPECT_EQ(kbr::atan2VariantTable[2], kbr::atan2Fast_32f);
}

// Independent of the caller's rounding, flush-to-zero and denormals-are-zero
// settings, of the alignment, the position and the destination aliasing.
TEST(Atan2, ResultsIndependentOfModesAlignmentAndPosition) {
    kbrtest::Rng rng(41);
    std::vector<float> py(80), px(80);
    for (size_t i = 0; i < 80; ++i) {
        py[i] = float(rng.uniformReal(-10, 10));
        px[i] = float(rng.uniformReal(-10, 10));
    }
    py[9] = fromBits(0x00001234), px[9] = 3.0f;  // subnormal, flushed under DAZ
    px[50] = 0.0f;
    std::vector<float> alone(80);
    for (size_t i = 0; i < 80; ++i) alone[i] = atan2One(py[i], px[i]);
    for (uint32_t word : {0x1F80u, 0x1F80u | 0x6000u | 0x8040u, 0x1F80u | 0x2000u, 0x1F80u | 0x4000u | 0x0040u}) {
        ScopedMxcsr scope(word);
        for (int off = 0; off < 4; ++off) {
            for (int len = 1; len <= 70; ++len) {
                alignas(16) float y[84], x[84], d[84];
                std::memcpy(y + off, py.data(), size_t(len) * 4);
                std::memcpy(x + (3 - off), px.data(), size_t(len) * 4);
                std::memset(d, 0x5A, sizeof d);
                ASSERT_EQ(kbr::atan2_32f(y + off, x + (3 - off), d + 1, len), StatusOk);
                for (int i = 0; i < 84; ++i) {
                    if (i < 1 || i > len) ASSERT_EQ(bits(d[i]), 0x5A5A5A5Au);
                    else ASSERT_EQ(bits(d[i]), bits(alone[size_t(i - 1)])) << std::hex << word << std::dec << " " << i;
                }
                kbr::atan2_32f(y + off, x + (3 - off), y + off, len);  // into the y array
                for (int i = 0; i < len; ++i) ASSERT_EQ(bits(y[off + i]), bits(alone[size_t(i)]));
                std::memcpy(y + off, py.data(), size_t(len) * 4);
                kbr::atan2_32f(y + off, x + (3 - off), x + (3 - off), len);  // into the x array
                for (int i = 0; i < len; ++i) ASSERT_EQ(bits(x[3 - off + i]), bits(alone[size_t(i)]));
            }
        }
    }
}

// A non-default SSE word reads back exactly; a default one keeps the
// caller's flags and gains at most the inexact flag. The x87 control word
// comes back as it was.
TEST(Atan2, FloatingPointStateRestored) {
    const float y[] = {1, 0, kInf, std::numeric_limits<float>::quiet_NaN(), 1e-42f, 3};
    const float x[] = {2, 0, 1, 1, 1e30f, -kInf};
    float r[6];
    for (uint32_t word : {0x1F80u, 0x1F80u | 0x13u, 0x1F80u | 0x6000u | 0x3Fu, 0x1F80u | 0x8040u, 0x1F00u | 0x4000u}) {
        uint32_t after;
        {
            ScopedMxcsr scope(word);
            ASSERT_EQ(kbr::atan2_32f(y, x, r, 6), StatusOk);
            after = _mm_getcsr();
        }
        if ((word & 0xFFC0) == 0x1F80) EXPECT_EQ(after & ~0x20u, word) << std::hex << word;
        else EXPECT_EQ(after, word) << std::hex << word;
    }
    const uint16_t cw = kbr::getX87ControlWord();
    kbr::setX87ControlWord(uint16_t((cw & ~0x3Fu) | 0x3E));  // invalid operation unmasked
    ASSERT_EQ(kbr::atan2_32f(y, x, r, 6), StatusOk);
    const uint16_t during = kbr::getX87ControlWord();
    kbr::setX87ControlWord(cw);
    EXPECT_EQ(during, uint16_t((cw & ~0x3Fu) | 0x3E));
}

TEST(Atan2, StatusOrderLengthFirst) {
    float v[2] = {1, 1}, d[2] = {9, 9};
    const uint32_t before = _mm_getcsr();
    for (kbr::Atan2Variant f : kVariants) {
        EXPECT_EQ(f(nullptr, nullptr, nullptr, 0), StatusBadSize);
        EXPECT_EQ(f(v, v, d, -4), StatusBadSize);
        EXPECT_EQ(f(nullptr, v, d, 2), StatusNullPointer);
        EXPECT_EQ(f(v, nullptr, d, 2), StatusNullPointer);
        EXPECT_EQ(f(v, v, nullptr, 2), StatusNullPointer);
    }
    EXPECT_EQ(d[0], 9.0f);
    EXPECT_EQ(_mm_getcsr(), before);
}

TEST(Atan2, MidpointTable) {
    for (int k = 0; k < kbr::kAtanMidpointCount; ++k) {
        const long double h = std::ldexp(1.25L + 0.5L * (k % 2), k / 2 - 3);
        const double head = kbr::atanMidpointTable[k][0], tail = kbr::atanMidpointTable[k][1];
        int e;
        const double m = std::frexp(head, &e);
        EXPECT_EQ(std::ldexp(m, 26), std::trunc(std::ldexp(m, 26))) << k;  // 26 significant bits
        const long double want = std::atan(h);
        EXPECT_LE(std::fabs((long double)head + (long double)tail - want), std::ldexp(want, -62)) << k;
        EXPECT_LE(std::fabs(tail), std::ldexp(head, -25)) << k;
    }
}

}  // namespace
