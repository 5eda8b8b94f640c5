#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <complex>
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

using kbrtest::ScopedMxcsr;
namespace est = kbrtest::estimate;

constexpr float kInf = std::numeric_limits<float>::infinity();
using kbrtest::bits;

// The block formula: one Newton step on the processor's estimate.
float estimateRoot(float x) { return est::rootStep(x, est::rsqrtEstimate(x)); }

bool needsExact(float x) {
    const float h = -0.5f * (x * est::rsqrtEstimate(x));
    return !(std::fabs(h) < kInf);
}

// What the kernel writes: exact roots in the lead-in (up to the destination's
// 16-byte boundary) and the tail, blocks of 16 by estimate unless one of them
// needs the exact root.
std::vector<float> reference(const float* src, int len, const float* dst) {
    std::vector<float> out(static_cast<size_t>(len));
    int lead = int(((16 - (reinterpret_cast<uintptr_t>(dst) & 15)) & 15) / 4);
    lead = std::min(lead, len);
    for (int i = 0; i < len; ++i) out[size_t(i)] = std::sqrt(src[i]);
    for (int b = lead; b + 16 <= len; b += 16) {
        bool special = false;
        for (int i = b; i < b + 16; ++i) special |= needsExact(src[i]);
        if (!special)
            for (int i = b; i < b + 16; ++i) out[size_t(i)] = estimateRoot(src[i]);
    }
    return out;
}

using kbrtest::sameBits;

TEST(Sqrt, SpecialValuesTable) {
    const float src[] = {4.0f, -1.0f, 0.0f, -0.0f, kInf, std::bit_cast<float>(0x7FC00000u)};
    float dst[6];
    EXPECT_EQ(kbr::sqrt_32f(src, dst, 6), StatusNegativeSqrtWarning);
    EXPECT_EQ(dst[0], 2.0f);
    EXPECT_EQ(bits(dst[1]), 0xFFC00000u);  // default NaN, sign set
    EXPECT_EQ(bits(dst[2]), 0u);
    EXPECT_EQ(bits(dst[3]), 0x80000000u);
    EXPECT_EQ(dst[4], kInf);
    EXPECT_EQ(bits(dst[5]), 0x7FC00000u);

    const float quiet[] = {-0.0f, std::bit_cast<float>(0x7F800001u), -0.0f, std::bit_cast<float>(0xFFC00000u)};
    EXPECT_EQ(kbr::sqrt_32f(quiet, dst, 4), StatusOk);
    EXPECT_EQ(bits(dst[1]), 0x7FC00001u);  // a signalling NaN comes back quiet
    const float minusInf = -kInf;
    EXPECT_EQ(kbr::sqrt_32f(&minusInf, dst, 1), StatusNegativeSqrtWarning);
    EXPECT_EQ(bits(dst[0]), 0xFFC00000u);
}

// An ordinary block is bit for bit the block formula on this processor's
// estimate, and within the formula's bound of the exact root for any
// estimate a processor may return. A zero in the block makes all 16 roots
// correctly rounded.
TEST(Sqrt, BlocksUseEstimateUnlessSpecial) {
    alignas(16) float src[16], dst[16];
    kbrtest::Rng rng(7);
    for (int round = 0; round < 2000; ++round) {
        for (float& v : src) v = float(rng.uniformReal(1e-30, 1e30)) * float(rng.uniformReal(0.0, 1.0));
        ASSERT_EQ(kbr::sqrt_32f(src, dst, 16), StatusOk);
        for (int i = 0; i < 16; ++i) {
            ASSERT_TRUE(sameBits(dst[i], estimateRoot(src[i])));
            ASSERT_TRUE(est::withinRelative(dst[i], std::sqrt(double(src[i])), est::rootStepBound())) << src[i];
        }
    }
    src[9] = 0.0f;
    ASSERT_EQ(kbr::sqrt_32f(src, dst, 16), StatusOk);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(sameBits(dst[i], std::sqrt(src[i])));
    // Below 16 elements every root is correctly rounded.
    for (int len = 1; len < 16; ++len) {
        ASSERT_EQ(kbr::sqrt_32f(src + 1, dst, len), StatusOk);
        for (int i = 0; i < len; ++i) EXPECT_TRUE(sameBits(dst[i], std::sqrt(src[1 + i])));
    }
}

TEST(Sqrt, TailsAndBlocksAtEveryAlignment) {
    kbrtest::Rng rng(9);
    std::vector<float> pool(80);
    for (float& v : pool) v = float(rng.uniformReal(0.0, 1e6));
    pool[37] = -2.0f;  // one special block, the rest ordinary
    for (int so = 0; so < 4; ++so) {
        for (int dOff = 0; dOff < 4; ++dOff) {
            for (int len = 1; len <= 70; ++len) {
                alignas(16) float src[80], dst[80];
                std::memcpy(src + so, pool.data(), size_t(len) * 4);
                std::memset(dst, 0x5A, sizeof dst);
                const StatusCode st = kbr::sqrt_32f(src + so, dst + dOff, len);
                EXPECT_EQ(st, len > 37 ? StatusNegativeSqrtWarning : StatusOk);
                const std::vector<float> want = reference(src + so, len, dst + dOff);
                for (int i = 0; i < 80; ++i) {
                    if (i < dOff || i >= dOff + len) ASSERT_EQ(bits(dst[i]), 0x5A5A5A5Au);
                    else ASSERT_TRUE(sameBits(dst[i], want[size_t(i - dOff)])) << len << " " << i;
                }
                // In place gives the same.
                std::memcpy(dst + dOff, src + so, size_t(len) * 4);
                kbr::sqrt_32f_I(dst + dOff, len);
                for (int i = 0; i < len; ++i) ASSERT_TRUE(sameBits(dst[dOff + i], want[size_t(i)]));
            }
        }
    }
}

// All exceptions are masked for the call (an unmasked invalid would trap on
// a negative element), and the caller's word comes back without the invalid
// flag that negative elements raise.
TEST(Sqrt, ControlWordRestored) {
    std::vector<float> src(40, 2.0f);
    src[20] = -1.0f;
    std::vector<float> dst(40);
    for (uint32_t word : {0x1F80u, 0x1F80u & ~0x0280u, 0x1F80u | 0x8040u | 0x6000u, 0x1F80u | 0x12u}) {
        uint32_t after;
        {
            ScopedMxcsr scope(word);
            EXPECT_EQ(kbr::sqrt_32f(src.data(), dst.data(), 40), StatusNegativeSqrtWarning);
            after = _mm_getcsr();
        }
        EXPECT_EQ(after & ~0x3Au, word & ~0x3Au) << std::hex << word;
        EXPECT_EQ(after & word, word) << std::hex << word;
    }
}

TEST(Sqrt, StatusOrder) {
    float v[2] = {1, 4};
    EXPECT_EQ(kbr::sqrt_32f(nullptr, v, 0), StatusNullPointer);
    EXPECT_EQ(kbr::sqrt_32f(v, nullptr, -1), StatusNullPointer);
    EXPECT_EQ(kbr::sqrt_32f_I(nullptr, 0), StatusNullPointer);
    EXPECT_EQ(kbr::sqrt_32f(v, v, 0), StatusBadSize);
    EXPECT_EQ(kbr::sqrt_32f_I(v, -3), StatusBadSize);
    EXPECT_EQ(v[0], 1.0f);
}

// --- Further members ---------------------------------------------------------

// N(sqrt(x) 2^-sf), ties to even, limited to maxValue; exact by integer
// comparisons of (n + 1/2)^2 with x 4^-sf.
uint32_t refIntSqrt(uint64_t x, int sf, uint32_t maxValue) {
    if (x == 0) return 0;
    const long double y = std::sqrt((long double)x) * std::ldexp(1.0L, -sf);
    if (y > maxValue + 2.0L) return maxValue;
    int64_t n = std::max<int64_t>(0, int64_t(std::floor(y)) - 1);
    auto above = [&](int64_t p) {  // sign of x 4^-sf - (p/2)^2
        unsigned __int128 a = (unsigned __int128)x << 2, b = (unsigned __int128)(p * p);
        if (sf >= 0) b <<= 2 * sf;
        else a <<= -2 * sf;
        return a > b ? 1 : a < b ? -1 : 0;
    };
    while (above(2 * n + 1) > 0 || (above(2 * n + 1) == 0 && (n & 1))) ++n;
    return n > maxValue ? maxValue : uint32_t(n);
}

TEST(SqrtMembers, IntegerRootsAreExact) {
    std::vector<int16_t> s16(65536), d16(65536);
    std::vector<uint16_t> u16(65536), du16(65536);
    for (int i = 0; i < 65536; ++i) s16[size_t(i)] = int16_t(i - 32768), u16[size_t(i)] = uint16_t(i);
    for (int sf : {-40, -16, -15, -9, -8, -4, -3, -1, 0, 1, 2, 5, 8, 9, 12, 40}) {
        EXPECT_EQ(kbr::sqrtKernel_16s_Sfs(s16.data(), d16.data(), 65536, sf), 1);
        kbr::sqrtKernel_16u_Sfs(u16.data(), du16.data(), 65536, sf);
        for (int i = 0; i < 65536; ++i) {
            const int x = i - 32768;
            ASSERT_EQ(d16[size_t(i)], int16_t(refIntSqrt(x < 0 ? 0 : uint64_t(x), sf, 32767))) << x << " sf " << sf;
            ASSERT_EQ(du16[size_t(i)], refIntSqrt(uint64_t(i), sf, 65535)) << i << " sf " << sf;
        }
    }
    EXPECT_EQ(kbr::sqrtKernel_16s_Sfs(s16.data() + 32768, d16.data(), 100, 0), 0);
    kbrtest::Rng rng(4);
    std::vector<int32_t> s32(4000);
    for (auto& v : s32) v = int32_t(rng.next32());
    s32[0] = INT32_MAX, s32[1] = 0, s32[2] = 1073741824;
    for (int sf : {-20, -2, 0, 1, 3, 16}) {
        EXPECT_EQ(kbr::sqrtKernel_32s16s_Sfs(s32.data(), d16.data(), 4000, sf), 1);
        for (size_t i = 0; i < s32.size(); ++i)
            ASSERT_EQ(d16[i], int16_t(refIntSqrt(s32[i] < 0 ? 0 : uint64_t(s32[i]), sf, 32767))) << s32[i];
    }
}

// Within one unit in the last place of the correctly rounded root, for any
// estimate: the float step leaves a relative error of at most rho, the
// double step about 1.5 rho^2 and the last step, on the root itself, the
// square of that, far below 2^-53; what remains is the last step's own
// rounding.
TEST(SqrtMembers, DoubleRoots) {
    const double rho = est::reciprocalRootStepBound(), afterDoubleStep = 1.5 * rho * rho + 0x1p-50;
    ASSERT_LT(1.5 * afterDoubleStep * afterDoubleStep, 0x1p-70);
    kbrtest::Rng rng(8);
    std::vector<double> src(203), dst(203);
    for (double& v : src) v = std::ldexp(rng.uniformReal(0.5, 1.0), int(rng.uniformInt(-1000, 1000)));
    src[100] = 0.0;  // its group of four is done exactly
    src[150] = -4.0;
    src[160] = std::numeric_limits<double>::infinity();
    for (int off = 0; off < 2; ++off) {
        EXPECT_EQ(kbr::sqrtKernel_64f(src.data(), dst.data() + off, 200), 1);
        for (int i = 0; i < 200; ++i) {
            const double want = std::sqrt(src[size_t(i)]);
            const double got = dst[size_t(i + off)];
            if (std::isnan(want) || std::isinf(want)) {
                ASSERT_TRUE(std::isnan(want) ? std::isnan(got) : got == want);
            } else {
                ASSERT_LE(std::fabs(got - want), std::fabs(std::nextafter(want, 1e300) - want)) << i;
            }
        }
    }
}

template <class T>
std::complex<long double> principalRoot(T re, T im) {
    return std::sqrt(std::complex<long double>((long double)re, (long double)im));
}

// The complex float root of one pair as the kernel takes it, with a = re / 2
// and b = im / 2: correctly rounded steps m = sqrt(a a + b b), t = sqrt(m +
// |a|), u = |b| / t; or by the estimate, s = a a + b b, m = s rho(s), w = m +
// |a|, t = w rho(w), u = |b| rho(w), where rho(x) is the refined reciprocal
// root on this processor's estimate of x. The pair (t, u) goes out as (t, u)
// when re is not negative and as (u, t) when it is, the second with im's sign.
std::array<float, 2> refComplexRoot(float re, float im, bool byEstimate) {
    const float a = re * 0.5f, b = im * 0.5f;
    float t, u;
    if (byEstimate) {
        auto rho = [](float x) { return est::reciprocalRootStep(x, est::rsqrtEstimate(x)); };
        const float s = a * a + b * b;
        const float w = s * rho(s) + std::fabs(a);
        const float rw = rho(w);
        t = w * rw;
        u = std::fabs(b) * rw;
    } else {
        t = std::sqrt(std::sqrt(a * a + b * b) + std::fabs(a));
        u = std::fabs(b) / (t == 0.0f ? 0.5f : t);
    }
    const bool reNegative = re < 0.0f;
    return {reNegative ? u : t, std::copysign(reNegative ? t : u, im)};
}

// What the kernel writes: correctly rounded roots for the first pair when the
// destination is off its 16-byte boundary and for the last fewer than eight;
// groups of eight in between by the estimate, unless a sum a a + b b in the
// group is zero, subnormal, infinite or NaN.
std::vector<float> refComplexRoots(const float* src, int len, const float* dst) {
    std::vector<float> out(2 * size_t(len));
    auto put = [&](int k, bool byEstimate) {
        const auto r = refComplexRoot(src[2 * k], src[2 * k + 1], byEstimate);
        out[2 * size_t(k)] = r[0], out[2 * size_t(k) + 1] = r[1];
    };
    int i = 0;
    if (reinterpret_cast<uintptr_t>(dst) % 16 != 0 && len > 0) put(i++, false);
    for (; len - i >= 8; i += 8) {
        bool special = false;
        for (int k = i; k < i + 8; ++k) {
            const float a = src[2 * k] * 0.5f, b = src[2 * k + 1] * 0.5f, s = a * a + b * b;
            special |= !(s >= std::numeric_limits<float>::min() && s < kInf);
        }
        for (int k = i; k < i + 8; ++k) put(k, !special);
    }
    for (; i < len; ++i) put(i, false);
    return out;
}

// Float: bit for bit the kernel's steps on this processor's estimate, under
// every rounding mode and on both sides of the destination's boundary; and,
// whatever the estimate, within what the steps allow of the principal root.
TEST(SqrtMembers, ComplexFloatRoots) {
    kbrtest::Rng rng(12);
    constexpr int n = 2001;
    std::vector<float> src(2 * n), dst(2 * n + 1);
    std::vector<double> srcD(2 * n), dstD(2 * n);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = float(rng.uniformReal(-100.0, 100.0) * (i % 3 ? 1.0 : std::ldexp(1.0, int(rng.uniformInt(-40, 40)))));
    // Pairs whose sums are zero, subnormal, infinite or NaN take their group
    // of eight to the correctly rounded form, whose steps may underflow and
    // overflow; the others lie within the estimate's range, at its ends too.
    const int extreme[] = {40, 60, 80};
    const float pinned[][2] = {{0.0f, 0.0f}, {-9.0f, -0.0f}, {1e-20f, 1e-20f}, {4e19f, 0.0f},
                               {std::numeric_limits<float>::quiet_NaN(), 1.0f}, {-3e19f, 2e19f}, {1e-18f, -1e-18f}};
    const int at[] = {10, 15, 40, 60, 80, 100, 120};
    for (int j = 0; j < 7; ++j) src[2 * size_t(at[j])] = pinned[j][0], src[2 * size_t(at[j]) + 1] = pinned[j][1];
    for (size_t i = 0; i < src.size(); ++i) srcD[i] = src[i];

    // s = a^2 + b^2 (two roundings on top of the squares'), m = s rho(s)
    // with rho the refined reciprocal root, w = m + |a| (no worse than m, one
    // more rounding); the parts w rho(w) and |b| rho(w), each with one more
    // rounding, go as sqrt(w) and 1 / sqrt(w).
    auto complexBound = [](est::Rounding rounding) {
        const double u = est::unitRoundoff(rounding), rho = est::reciprocalRootStepBound(rounding);
        const double s = est::composed(u, u), step = est::composed(u, rho);
        const double w = est::composed(u, est::composed(step, s, 0.5));
        return std::max(est::composed(step, w, 0.5), est::composed(step, w, -0.5));
    };
    kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode& mode) {
        const double bound = complexBound(mode.field == 0 ? est::Rounding::Nearest : est::Rounding::Directed);
        for (int off : {0, 1}) {
            float* out = dst.data() + off;
            kbr::sqrtKernel_32fc(src.data(), out, n);
            const std::vector<float> want = refComplexRoots(src.data(), n, out);
            kbrtest::BitMismatches steps;
            for (int k = 0; k < n; ++k) {
                const float re = src[2 * size_t(k)], im = src[2 * size_t(k) + 1];
                for (int c = 0; c < 2; ++c)
                    steps.check(out[2 * k + c], want[2 * size_t(k) + c],
                                [&](auto& m) { m << "(" << re << ", " << im << ")"; });
                if (std::find(std::begin(extreme), std::end(extreme), k) != std::end(extreme)) continue;
                const auto root = principalRoot(re, im);
                ASSERT_TRUE(est::withinRelative(out[2 * k], double(root.real()), bound)) << mode.name << " " << k;
                ASSERT_TRUE(est::withinRelative(out[2 * k + 1], double(root.imag()), bound)) << mode.name << " " << k;
            }
            EXPECT_TRUE(steps.none()) << mode.name << ", destination offset " << off;
            EXPECT_EQ(out[20], 0.0f);
            EXPECT_EQ(out[21], 0.0f);
            EXPECT_EQ(out[30], 0.0f);
            EXPECT_EQ(out[31], -3.0f);  // the sign of the imaginary part, -0 included
        }
    });

    // Double: correctly rounded steps.
    kbr::sqrtKernel_64fc(srcD.data(), dstD.data(), n);
    for (int k = 0; k < n; ++k) {
        if (std::find(std::begin(extreme), std::end(extreme), k) != std::end(extreme)) continue;
        const auto want = principalRoot(srcD[2 * size_t(k)], srcD[2 * size_t(k) + 1]);
        const double scale = std::abs(want) + 1e-30;
        EXPECT_NEAR(dstD[2 * size_t(k)], double(want.real()), 1e-15 * scale) << k;
        EXPECT_NEAR(dstD[2 * size_t(k) + 1], double(want.imag()), 1e-15 * scale) << k;
    }
}

TEST(SqrtMembers, ComplexIntegerRoots) {
    kbrtest::Rng rng(13);
    std::vector<int16_t> src(2 * 500), dst(2 * 500), dst2(2 * 500);
    for (auto& v : src) v = int16_t(rng.next32());
    src[0] = 0, src[1] = 0, src[2] = -32768, src[3] = -32768, src[4] = -7, src[5] = 0;
    for (int sf : {-3, 0, 2}) {
        kbr::sqrtKernel_16sc_Sfs(src.data(), dst.data(), 500, sf);
        kbr::sqrtKernelDivide_16sc_Sfs(src.data(), dst2.data(), 500, sf);
        for (int k = 0; k < 500; ++k) {
            const auto r = principalRoot(src[size_t(2 * k)], src[size_t(2 * k + 1)]) * std::ldexp(1.0L, -sf);
            for (int c = 0; c < 2; ++c) {
                const long double v = c == 0 ? r.real() : r.imag();
                const long double clamped = std::min(32767.0L, std::max(-32768.0L, v));
                const long double nearest = std::nearbyint(clamped);
                // Near a half the two forms may round apart.
                const long double slack = std::fabs(std::fabs(clamped - std::trunc(clamped)) - 0.5L) < 1e-9L ? 1 : 0;
                EXPECT_LE(std::fabs(dst[size_t(2 * k + c)] - nearest), slack) << k << " sf " << sf;
                EXPECT_LE(std::fabs(dst2[size_t(2 * k + c)] - nearest), slack) << k << " sf " << sf;
            }
        }
    }
    // The integer form: M = round(|z|), halves of M +- re + 1 under the root.
    kbr::sqrtKernel_16sc(src.data(), dst.data(), 500);
    for (int k = 0; k < 500; ++k) {
        const int64_t re = src[size_t(2 * k)], im = src[size_t(2 * k + 1)];
        const int64_t m = std::llround(std::sqrt(double(std::min<int64_t>(re * re + im * im, INT32_MAX))));
        const int64_t r = std::llround(std::sqrt(double((m + re + 1) >> 1)));
        int64_t i = std::llround(std::sqrt(double((m - re + 1) >> 1)));
        if (im < 0) i = -i;
        EXPECT_EQ(dst[size_t(2 * k)], std::min<int64_t>(r, 32767)) << k;
        EXPECT_EQ(dst[size_t(2 * k + 1)], std::max<int64_t>(-32768, std::min<int64_t>(i, 32767))) << k;
    }
}

TEST(SqrtMembers, TableLookup) {
    uint8_t table[256], src[300], dst[300];
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(255 - i);
    for (int i = 0; i < 300; ++i) src[i] = uint8_t(i * 7);
    kbr::tableLookup_8u(src, dst, 300, table);
    for (int i = 0; i < 300; ++i) EXPECT_EQ(dst[i], 255 - src[i]);
}

}  // namespace
