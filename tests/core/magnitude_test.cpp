#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/vector_math.h"
#include "support/bit_mismatches.h"
#include "support/bits.h"
#include "support/estimate_bounds.h"
#include "support/random.h"
#include "support/rounding.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
using kbrtest::bits;
namespace est = kbrtest::estimate;

// --- 16-bit reference: min(32767, N(sqrt(a^2 + b^2) 2^-sf)), ties to even ----

int16_t refMagnitude16(int a, int b, int64_t sf) {
    const uint64_t s = uint64_t(int64_t(a) * a + int64_t(b) * b);
    if (s == 0) return 0;
    if (sf <= -15) return 32767;
    if (sf >= 17) return 0;
    // Compare x^2 = s 4^-sf with (p/2)^2 exactly, p = 2n + 1.
    auto cmp = [&](uint64_t p) {
        unsigned __int128 l = (unsigned __int128)s << 2, r = (unsigned __int128)p * p;
        if (sf >= 0) r <<= 2 * sf;
        else l <<= -2 * sf;
        return l > r ? 1 : l < r ? -1 : 0;
    };
    const long double x = std::sqrt((long double)s) * std::ldexp(1.0L, int(-sf));
    if (x > 40000.0L) return 32767;
    int64_t n = int64_t(x);
    while (n > 0 && cmp(uint64_t(2 * n)) < 0) --n;  // settle the floor exactly
    while (cmp(uint64_t(2 * n + 2)) >= 0) ++n;
    const int c = cmp(uint64_t(2 * n + 1));
    if (c > 0 || (c == 0 && (n & 1))) ++n;
    return int16_t(std::min<int64_t>(n, 32767));
}

struct Pair16 {
    int a, b, sf, expect;
};

TEST(Magnitude16s, PinnedValues) {
    const Pair16 cases[] = {
        {3, 4, 0, 5},           {3, 4, 1, 2},           {3, 4, -1, 10},          {3, 4, 2, 1},
        {3, 4, 3, 1},           {1, 0, 1, 0},           {3, 0, 1, 2},            {5, 0, 1, 2},
        {7, 0, 1, 4},           {1, 1, 0, 1},           {1, 2, 0, 2},            {2, 3, 0, 4},
        {181, 181, 0, 256},     {-32768, -32767, 0, 32767}, {-32768, -32768, 0, 32767}, {-32768, -32768, 1, 23170},
        {-32768, -32768, 15, 1}, {-32768, -32768, 16, 1}, {-32768, -32768, 17, 0}, {-32768, 0, 16, 0},
        {-32768, 1, 16, 1},     {-32768, 0, 15, 1},     {1, 0, -14, 16384},      {1, 1, -14, 23170},
        {2, 0, -14, 32767},     {0, 0, -15, 0},         {0, 1, -15, 32767},      {0, 0, INT32_MIN, 0},
        {-5, 3, INT32_MIN, 32767}, {-32768, -32768, INT32_MAX, 0}, {1, 1, 17, 0},
    };
    for (const Pair16& c : cases) {
        for (int len : {1, 11}) {  // alone and inside a block
            std::vector<int16_t> a(size_t(len), int16_t(c.a)), b(size_t(len), int16_t(c.b)), d(static_cast<size_t>(len));
            ASSERT_EQ(kbr::magnitude_16s_Sfs(a.data(), b.data(), d.data(), len, c.sf), StatusOk);
            for (int16_t v : d) EXPECT_EQ(v, c.expect) << c.a << "," << c.b << " sf " << c.sf;
            ASSERT_EQ(refMagnitude16(c.a, c.b, c.sf), c.expect) << c.a << "," << c.b << " sf " << c.sf;
        }
    }
}

// Every scale factor the kernel serves, with all values of a against a
// spread of b values, and random pairs; the results are exact.
TEST(Magnitude16s, ExactForEveryScaleFactor) {
    kbrtest::Rng rng(17);
    std::vector<int16_t> a(65536), b(65536), d(65536);
    for (int sf = -16; sf <= 18; ++sf) {
        for (int variant = 0; variant < 4; ++variant) {
            for (int i = 0; i < 65536; ++i) {
                a[size_t(i)] = int16_t(i - 32768);
                const int pick[] = {0, i - 32768, int(rng.next32() & 0xFFFF) - 32768, int(rng.next32() % 400) - 200};
                b[size_t(i)] = int16_t(pick[variant]);
            }
            kbr::magnitude_16s_Sfs(a.data(), b.data(), d.data(), 65536, sf);
            for (int i = 0; i < 65536; ++i)
                ASSERT_EQ(d[size_t(i)], refMagnitude16(a[size_t(i)], b[size_t(i)], sf))
                    << a[size_t(i)] << "," << b[size_t(i)] << " sf " << sf;
        }
    }
}

TEST(Magnitude16s, TailsAndInPlaceAtEveryAlignment) {
    kbrtest::Rng rng(19);
    std::vector<int16_t> pa(80), pb(80);
    for (size_t i = 0; i < 80; ++i) pa[i] = int16_t(rng.next32()), pb[i] = int16_t(rng.next32());
    pa[5] = pb[5] = 0;
    pa[30] = pb[30] = -32768;
    for (int off = 0; off < 8; ++off) {
        for (int len = 1; len <= 70; ++len) {
            alignas(16) int16_t a[88], b[88], d[88];
            std::memcpy(a + off, pa.data(), size_t(len) * 2);
            std::memcpy(b + (7 - off), pb.data(), size_t(len) * 2);
            std::memset(d, 0x5A, sizeof d);
            kbr::magnitude_16s_Sfs(a + off, b + (7 - off), d + (off ^ 3), len, 0);
            for (int i = 0; i < 88; ++i) {
                const int k = i - (off ^ 3);
                if (k < 0 || k >= len) ASSERT_EQ(uint16_t(d[i]), 0x5A5A);
                else ASSERT_EQ(d[i], refMagnitude16(pa[size_t(k)], pb[size_t(k)], 0));
            }
            // The destination may be the first source.
            kbr::magnitude_16s_Sfs(a + off, b + (7 - off), a + off, len, 1);
            for (int k = 0; k < len; ++k) ASSERT_EQ(a[off + k], refMagnitude16(pa[size_t(k)], pb[size_t(k)], 1));
        }
    }
}

// --- float ---------------------------------------------------------------------

// Sums from 2^-126 up take the estimate and one Newton step; smaller sums and
// infinite or NaN sums the exact root.
using est::magnitudeOf;

TEST(Magnitude32f, PinnedValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float a[] = {0.0f, -0.0f, nan, 1.0f, 1e-20f, 1e-23f, 3.0f, kInf};
    const float b[] = {0.0f, -0.0f, 1.0f, nan, 0.0f, 0.0f, 4.0f, 1.0f};
    float d[8];
    ASSERT_EQ(kbr::magnitude_32f(a, b, d, 8), StatusOk);
    EXPECT_EQ(bits(d[0]), 0u);
    EXPECT_EQ(bits(d[1]), 0u);
    EXPECT_TRUE(std::isnan(d[2]));
    EXPECT_TRUE(std::isnan(d[3]));
    EXPECT_EQ(d[4], std::sqrt(1e-20f * 1e-20f));  // correctly rounded root of the subnormal square
    EXPECT_EQ(bits(d[5]), 0u);                    // the square underflows to 0
    EXPECT_EQ(bits(d[6]), bits(magnitudeOf(3.0f, 4.0f)));
    // The estimate is the processor's: near 5 within the step's bound on any.
    EXPECT_TRUE(est::withinRelative(d[6], 5.0, est::magnitudeStepBound()));
    EXPECT_EQ(d[7], kInf);
}

// Ordinary and zero components leave the caller's status flags as they were
// (inexact apart): no invalid operation is raised on the way, neither for a
// short row nor for a zero vector.
TEST(Magnitude32f, RaisesNoInvalidFlag) {
    const float a[] = {3.0f, 0.0f, -0.0f, 1.0f, 0.0f, 2.0f, 5.0f, 0.0f, 7.0f, 1.5f, 0.0f};
    const float b[] = {4.0f, 0.0f, 0.0f, 2.0f, -0.0f, 3.0f, 5.0f, 0.0f, 1.0f, 2.5f, 0.0f};
    for (int len : {1, 3, 8, 11}) {
        for (int first : {0, 1}) {
            float d[11];
            uint32_t after;
            {
                kbrtest::ScopedMxcsr scope(0x1F80);
                kbr::magnitude_32f(a + first, b + first, d, len - first);
                after = _mm_getcsr();
            }
            EXPECT_EQ(after & ~0x20u, 0x1F80u) << std::hex << after << " len " << len;
        }
    }
}

// Within the step's bound of the true root of the float sum (the processor's
// estimate differs between vendors), and bit for bit the formula's value on
// this processor, at every alignment and length.
TEST(Magnitude32f, EstimateToleranceAndTails) {
    kbrtest::Rng rng(23);
    std::vector<float> pa(80), pb(80);
    for (size_t i = 0; i < 80; ++i)
        pa[i] = float(rng.uniformReal(-1e3, 1e3)), pb[i] = float(rng.uniformReal(-1e3, 1e3) * (i % 3 ? 1 : 1e-30));
    pa[11] = pb[11] = 0.0f;
    for (int off = 0; off < 4; ++off) {
        for (int len = 1; len <= 70; ++len) {
            alignas(16) float a[84], b[84], d[84];
            std::memcpy(a + off, pa.data(), size_t(len) * 4);
            std::memcpy(b + (3 - off), pb.data(), size_t(len) * 4);
            std::memset(d, 0x5A, sizeof d);
            ASSERT_EQ(kbr::magnitude_32f(a + off, b + (3 - off), d + off, len), StatusOk);
            for (int i = 0; i < 84; ++i) {
                const int k = i - off;
                if (k < 0 || k >= len) {
                    ASSERT_EQ(bits(d[i]), 0x5A5A5A5Au);
                    continue;
                }
                ASSERT_EQ(bits(d[i]), bits(magnitudeOf(pa[size_t(k)], pb[size_t(k)])));
                const float s = pa[size_t(k)] * pa[size_t(k)] + pb[size_t(k)] * pb[size_t(k)];
                ASSERT_TRUE(est::withinRelative(d[i], std::sqrt(double(s)), est::magnitudeStepBound())) << k;
            }
            kbr::magnitude_32f(a + off, b + (3 - off), b + (3 - off), len);  // into the second source
            for (int k = 0; k < len; ++k)
                ASSERT_EQ(bits(b[3 - off + k]), bits(magnitudeOf(pa[size_t(k)], pb[size_t(k)])));
        }
    }
}

TEST(Magnitude, StatusOrderAndNothingWritten) {
    float f[2] = {1, 2}, fd[2] = {9, 9};
    int16_t s[2] = {1, 2}, sd[2] = {9, 9};
    EXPECT_EQ(kbr::magnitude_32f(nullptr, f, fd, 0), StatusNullPointer);
    EXPECT_EQ(kbr::magnitude_32f(f, nullptr, fd, 2), StatusNullPointer);
    EXPECT_EQ(kbr::magnitude_32f(f, f, nullptr, 2), StatusNullPointer);
    EXPECT_EQ(kbr::magnitude_32f(f, f, fd, 0), StatusBadSize);
    EXPECT_EQ(kbr::magnitude_32f(f, f, fd, -1), StatusBadSize);
    EXPECT_EQ(kbr::magnitude_16s_Sfs(nullptr, s, sd, 0, 0), StatusNullPointer);
    EXPECT_EQ(kbr::magnitude_16s_Sfs(s, nullptr, sd, 2, 0), StatusNullPointer);
    EXPECT_EQ(kbr::magnitude_16s_Sfs(s, s, nullptr, 2, 0), StatusNullPointer);
    EXPECT_EQ(kbr::magnitude_16s_Sfs(s, s, sd, 0, 0), StatusBadSize);
    EXPECT_EQ(kbr::magnitude_16s_Sfs(s, s, sd, -7, 99), StatusBadSize);
    EXPECT_EQ(fd[0], 9.0f);
    EXPECT_EQ(sd[0], 9);
}

// --- Further members -------------------------------------------------------------

// The interleaved 16-bit pairs to float: the sum of the squares formed exactly
// in integers and rounded to float once, then the magnitude's step on this
// processor's estimate of it; a zero sum gives +0.
float refInterleaved16sToFloat(int16_t a, int16_t b) {
    const uint32_t s = uint32_t(a * a) + uint32_t(b * b);
    if (s == 0) return 0.0f;
    const float f = float(s);
    return est::magnitudeStep(f, est::rsqrtEstimate(f));
}

// Bit for bit that formula, and within the step's bound (with the sum's one
// rounding) of the exact root for any estimate, under every rounding mode.
TEST(MagnitudeMembers, Interleaved16sToFloat) {
    kbrtest::Rng rng(30);
    constexpr int n = 4001;
    std::vector<int16_t> src(2 * n);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = int16_t(i % 4 == 0 ? rng.uniformInt(-300, 300) : rng.uniformInt(-32768, 32767));
    // The largest sum, 2^31; zero; single components; sums of 30 and 31
    // bits, rounded on their way to float.
    const int16_t pinned[][2] = {{-32768, -32768}, {0, 0}, {-32768, 0}, {0, 1}, {3, 4}, {32767, -32767}, {32767, 1}};
    for (size_t j = 0; j < std::size(pinned); ++j) src[2 * (5 * j)] = pinned[j][0], src[2 * (5 * j) + 1] = pinned[j][1];
    std::vector<float> dst(n);
    kbrtest::BitMismatches off;
    kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode& mode) {
        const est::Rounding rounding = mode.field == 0 ? est::Rounding::Nearest : est::Rounding::Directed;
        const double bound = est::composed(est::magnitudeStepBound(rounding), est::unitRoundoff(rounding), 0.5);
        kbr::magnitudeInterleaved_16s32f(src.data(), dst.data(), n);
        for (size_t i = 0; i < size_t(n); ++i) {
            const int16_t a = src[2 * i], b = src[2 * i + 1];
            ASSERT_TRUE(est::withinRelative(dst[i], std::sqrt(double(a) * a + double(b) * b), bound))
                << mode.name << " (" << a << ", " << b << ")";
            off.check(dst[i], refInterleaved16sToFloat(a, b),
                      [&](auto& m) { m << mode.name << " (" << a << ", " << b << ")"; });
        }
        EXPECT_EQ(bits(dst[5]), 0u);
    });
    EXPECT_TRUE(off.none());
}

TEST(MagnitudeMembers, DoubleAndInterleaved) {
    kbrtest::Rng rng(29);
    constexpr int n = 45;
    std::vector<double> da(n), db(n), dd(n);
    std::vector<float> fi(2 * n), fd(n + 1);
    std::vector<int16_t> si(2 * n), sd(n);
    std::vector<int32_t> ii(2 * n), id(n);
    for (int i = 0; i < n; ++i) {
        da[size_t(i)] = rng.uniformReal(-1e200, 1e200), db[size_t(i)] = rng.uniformReal(-1e3, 1e3);
        fi[size_t(2 * i)] = float(rng.uniformReal(-1e3, 1e3)), fi[size_t(2 * i + 1)] = float(rng.uniformReal(-1e3, 1e3));
        si[size_t(2 * i)] = int16_t(rng.next32()), si[size_t(2 * i + 1)] = int16_t(rng.next32());
        ii[size_t(2 * i)] = int32_t(rng.next32()), ii[size_t(2 * i + 1)] = int32_t(rng.next32());
    }
    si[0] = si[1] = -32768;
    si[2] = si[3] = 0;
    kbr::magnitudeKernel_64f(da.data(), db.data(), dd.data(), n);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(dd[size_t(i)], std::sqrt(da[size_t(i)] * da[size_t(i)] + db[size_t(i)] * db[size_t(i)]));

    for (int sf : {-14, -3, 0, 1, 9, 15}) {
        kbr::magnitudeInterleaved_16s_Sfs(si.data(), sd.data(), n, sf);
        for (int i = 0; i < n; ++i) EXPECT_EQ(sd[size_t(i)], refMagnitude16(si[size_t(2 * i)], si[size_t(2 * i + 1)], sf));
    }
    for (int sf : {-1023, -2, 0, 3, 1022}) {
        const uint32_t word = 0x1F80 | 0x6000 | 0x40;
        uint32_t after;
        {
            kbrtest::ScopedMxcsr scope(word);
            kbr::magnitudeInterleaved_32s_Sfs(ii.data(), id.data(), n, sf);
            after = _mm_getcsr();
        }
        EXPECT_EQ(after & ~0x3Fu, word);
        for (int i = 0; i < n; ++i) {
            const double a = ii[size_t(2 * i)], b = ii[size_t(2 * i + 1)];
            const double v = std::min(std::sqrt(a * a + b * b) * std::ldexp(1.0, -sf), 2147483647.0);
            const double r = std::floor(v), f = v - r;
            const double want = (f > 0.5 || (f == 0.5 && std::fmod(r, 2.0) != 0)) ? r + 1 : r;
            EXPECT_EQ(id[size_t(i)], int32_t(want)) << sf;
        }
    }
    // Interleaved floats: the same sums and refinement, and within each group
    // of eight (after the destination's lead-in) one sum at or below 2^-126
    // makes all eight exact.
    fi[2 * 20] = 0.0f, fi[2 * 20 + 1] = 1e-30f;
    for (int off = 0; off < 2; ++off) {
        float* dst = fd.data() + off;
        kbr::magnitudeInterleaved_32f(fi.data(), dst, n);
        const int lead = int(((16 - (reinterpret_cast<uintptr_t>(dst) & 15)) & 15) / 4);
        for (int i = 0; i < n; ++i) {
            const float a = fi[size_t(2 * i)], b = fi[size_t(2 * i + 1)];
            const int g = i < lead ? -1 : (i - lead) / 8;
            const bool inGroup = g >= 0 && lead + 8 * (g + 1) <= n;
            bool exact = false;
            if (inGroup)
                for (int k = lead + 8 * g; k < lead + 8 * (g + 1); ++k)
                    exact |= !(fi[size_t(2 * k)] * fi[size_t(2 * k)] + fi[size_t(2 * k + 1)] * fi[size_t(2 * k + 1)] >
                               std::numeric_limits<float>::min());
            const float want = exact ? std::sqrt(a * a + b * b) : magnitudeOf(a, b);
            EXPECT_EQ(bits(dst[i]), bits(want)) << i << " off " << off;
        }
    }
}

}  // namespace

namespace {

TEST(Magnitude, KernelsWithLengthZeroWriteNothing) {
    const float f[2] = {3, 4};
    const int16_t s[2] = {3, 4};
    float fd[2] = {9, 9};
    int16_t sd[2] = {9, 9};
    float r[2] = {9, 9};
    kbr::magnitudeKernel_32f(f, f, fd, 0);
    kbr::magnitudeKernel_16s_Sfs(s, s, sd, 0, 0);
    EXPECT_EQ(kbr::sqrtKernel_32f(f, r, 0), 0);
    EXPECT_EQ(fd[0], 9.0f);
    EXPECT_EQ(sd[0], 9);
    EXPECT_EQ(r[0], 9.0f);
}

}  // namespace
