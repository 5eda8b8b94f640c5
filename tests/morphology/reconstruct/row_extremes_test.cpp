// Running extremes of a row: both kernels of every type against the window
// extreme for every window and anchor the block kernel takes, and the float
// operand orders at the row ends and in the interior.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "morphology/reconstruct/reconstruct.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;

template <class T>
using Kernel = void (*)(const T*, T*, int, int, int);

template <class T>
struct Kernels {
    Kernel<T> wide, blocks;
    bool max;
};

const Kernels<uint8_t> kMax8u{kbr::rowRunningMax_8u, kbr::rowRunningMaxShort_8u, true};
const Kernels<uint16_t> kMax16u{kbr::rowRunningMax_16u, kbr::rowRunningMaxShort_16u, true};
const Kernels<float> kMax32f{kbr::rowRunningMax_32f, kbr::rowRunningMaxShort_32f, true};
const Kernels<double> kMax64f{kbr::rowRunningMax_64f, kbr::rowRunningMaxShort_64f, true};
const Kernels<uint8_t> kMin8u{kbr::rowMin3_8u, kbr::rowMinWindow_8u, false};
const Kernels<uint16_t> kMin16u{kbr::rowMin3_16u, kbr::rowMinWindow_16u, false};
const Kernels<float> kMin32f{kbr::rowMin3_32f, kbr::rowMinWindow_32f, false};
const Kernels<double> kMin64f{kbr::rowMin3_64f, kbr::rowMinWindow_64f, false};

// The extreme of src over x - a .. x - a + w - 1, cut to the row.
template <class T>
std::vector<T> windowReference(const std::vector<T>& src, int w, int a, bool max) {
    const int n = int(src.size());
    std::vector<T> out(src.size());
    for (int x = 0; x < n; ++x) {
        bool any = false;
        T m{};
        for (int i = x - a; i < x - a + w; ++i) {
            if (i < 0 || i >= n) continue;
            if (!any || (max ? src[size_t(i)] > m : src[size_t(i)] < m)) m = src[size_t(i)];
            any = true;
        }
        out[size_t(x)] = m;
    }
    return out;
}

template <class T>
std::vector<T> randomRow(Rng& rng, int n) {
    std::vector<T> v(static_cast<size_t>(n));
    for (auto& e : v) {
        if constexpr (std::is_same_v<T, uint16_t>) {
            const uint16_t edges[] = {0, 0x7FFF, 0x8000, 0xFFFF};
            e = rng.uniformInt(0, 3) == 0 ? edges[rng.uniformInt(0, 3)] : uint16_t(rng.uniformInt(0, 65535));
        } else if constexpr (std::is_integral_v<T>) {
            e = T(rng.uniformInt(0, 255));
        } else {
            e = T(rng.uniformInt(-50, 50)) * T(0.5);
            if (e == 0) e = 0;  // no -0: the window extreme is then unique in bits
        }
    }
    return v;
}

// Runs a kernel on a row with guard elements after the destination.
template <class T>
std::vector<T> runKernel(Kernel<T> k, const std::vector<T>& src, int w, int a) {
    std::vector<T> dst(src.size() + 4, T(77));
    k(src.data(), dst.data(), int(src.size()), w, a);
    for (size_t i = src.size(); i < dst.size(); ++i) EXPECT_EQ(dst[i], T(77)) << "wrote past the row";
    dst.resize(src.size());
    return dst;
}

template <class T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

template <class T>
void compareKernels(const Kernels<T>& k, uint64_t seed) {
    Rng rng(seed);
    // The three-wide kernel: every anchor, every length to 300.
    for (int a = 0; a < 3; ++a)
        for (int n = 1; n <= 300; ++n) {
            const auto src = randomRow<T>(rng, n);
            ASSERT_TRUE(sameBits(runKernel(k.wide, src, 3, a), windowReference(src, 3, a, k.max))) << n << " a" << a;
        }
    // The block kernel: windows 2 to 130, on lengths around the window's
    // multiples; every anchor up to window 20, beyond it both ends, the middle,
    // the anchors around 63 (where the wide windows widen leftwards) and a few
    // at random.
    for (int w = 2; w <= 130; ++w) {
        std::vector<int> anchors;
        for (int a = 0; a < w; ++a)
            if (w <= 20 || a <= 1 || a >= w - 2 || a == w / 2 || (a >= 61 && a <= 64) || rng.uniformInt(0, w) < 3)
                anchors.push_back(a);
        for (int a : anchors) {
            const int lengths[] = {int(rng.uniformInt(1, 3)), int(rng.uniformInt(1, w + 2)),
                                   int(rng.uniformInt(w, 3 * w + 3)), int(rng.uniformInt(1, 300))};
            for (int n : lengths) {
                const auto src = randomRow<T>(rng, n);
                ASSERT_TRUE(sameBits(runKernel(k.blocks, src, w, a), windowReference(src, w, a, k.max)))
                    << "w" << w << " a" << a << " n" << n;
            }
        }
    }
}

TEST(RowRunningMax, Window8u) { compareKernels(kMax8u, 1); }
TEST(RowRunningMin, Window8u) { compareKernels(kMin8u, 11); }
TEST(RowRunningMax, Window16u) { compareKernels(kMax16u, 2); }
TEST(RowRunningMin, Window16u) { compareKernels(kMin16u, 12); }
TEST(RowRunningMax, Window32f) { compareKernels(kMax32f, 3); }
TEST(RowRunningMin, Window32f) { compareKernels(kMin32f, 13); }
TEST(RowRunningMax, Window64f) { compareKernels(kMax64f, 4); }
TEST(RowRunningMin, Window64f) { compareKernels(kMin64f, 14); }

// Values of 0x8000 and above rank above 0x7FFF in both kernels.
TEST(RowRunningMax, Pins16uUnsignedOrder) {
    const std::vector<uint16_t> src = {0, 0x7FFF, 0x8000, 0xFFFF, 0x7FFF};
    const std::vector<uint16_t> want = {0x7FFF, 0x8000, 0xFFFF, 0xFFFF, 0xFFFF};
    EXPECT_EQ(runKernel<uint16_t>(kbr::rowRunningMax_16u, src, 3, 1), want);
    const std::vector<uint16_t> three(src.begin(), src.begin() + 3);
    EXPECT_EQ(runKernel<uint16_t>(kbr::rowRunningMaxShort_16u, three, 3, 1),
              (std::vector<uint16_t>{0x7FFF, 0x8000, 0x8000}));
}

TEST(RowRunningMin, Pins16uUnsignedOrder) {
    const std::vector<uint16_t> src = {0xFFFF, 0x8000, 0x7FFF, 0, 0x8000};
    EXPECT_EQ(runKernel<uint16_t>(kbr::rowMin3_16u, src, 3, 1), (std::vector<uint16_t>{0x8000, 0x7FFF, 0, 0, 0}));
    const std::vector<uint16_t> three(src.begin(), src.begin() + 3);
    EXPECT_EQ(runKernel<uint16_t>(kbr::rowMinWindow_16u, three, 3, 1), (std::vector<uint16_t>{0x8000, 0x7FFF, 0x7FFF}));
}

// The float operand orders, each a row of the table: kernel, source, result
// (NaN written as NAN; -0.0 and +0.0 told apart by their bits).
template <class T>
void expectRows(Kernel<T> k, std::vector<T> src, std::vector<T> want, const char* what) {
    const std::vector<T> got = runKernel(k, src, 3, 1);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        if (std::isnan(want[i])) EXPECT_TRUE(std::isnan(got[i])) << what << " at " << i;
        else
            EXPECT_TRUE(got[i] == want[i] && std::signbit(got[i]) == std::signbit(want[i]))
                << what << " at " << i << ": " << got[i];
    }
}

TEST(RowRunningMax, FloatOperandOrders) {
    const float nf = NAN;
    const double nd = NAN;
    // 32f scans keep the later operand on NaN, 64f the earlier one.
    expectRows<double>(kbr::rowRunningMax_64f, {nd, 1, 2, 3}, {nd, nd, 3, 3}, "64f NaN first");
    expectRows<float>(kbr::rowRunningMax_32f, {nf, 1, 2, 3}, {1, 2, 3, 3}, "32f NaN first");
    expectRows<float>(kbr::rowRunningMaxShort_32f, {5, nf, 1}, {nf, 1, nf}, "32f short 5 NaN 1");
    expectRows<double>(kbr::rowRunningMaxShort_64f, {5, nd, 1}, {5, 5, 1}, "64f short 5 NaN 1");
    // The interior's shared middle value.
    expectRows<float>(kbr::rowRunningMax_32f, {1, 2, nf, 4, 5}, {2, nf, 4, 5, 5}, "32f interior");
    expectRows<double>(kbr::rowRunningMax_64f, {1, 2, nd, 4, 5}, {2, 2, 2, 5, 5}, "64f interior");
    // Zeros of both signs: 32f keeps the later, 64f the earlier.
    expectRows<float>(kbr::rowRunningMaxShort_32f, {-0.0f, 0.0f}, {0.0f, 0.0f}, "32f -0 +0");
    expectRows<double>(kbr::rowRunningMaxShort_64f, {-0.0, 0.0}, {-0.0, -0.0}, "64f -0 +0");
    expectRows<float>(kbr::rowRunningMax_32f, {-0.0f, 0.0f, -1, -1}, {0.0f, 0.0f, 0.0f, -1}, "32f wide -0 +0");
    expectRows<double>(kbr::rowRunningMax_64f, {-0.0, 0.0, -1, -1}, {-0.0, -0.0, 0.0, -1}, "64f wide -0 +0");
}

// The running minima at the row ends: 32f takes the running value as the
// first operand, 64f the new element, so they part on NaN and on zeros of
// both signs, in both kernels.
TEST(RowRunningMin, FloatRowEnds) {
    const float nf = NAN;
    const double nd = NAN;
    for (int n : {4, 5}) {
        auto f = [n](std::vector<float> v) { return std::vector<float>(v.begin(), v.begin() + n); };
        auto d = [n](std::vector<double> v) { return std::vector<double>(v.begin(), v.begin() + n); };
        expectRows<float>(kbr::rowMin3_32f, f({-0.0f, 0.0f, 1, 1, 1}), f({0.0f, 0.0f, 0.0f, 1, 1}), "32f -0 +0");
        expectRows<double>(kbr::rowMin3_64f, d({-0.0, 0.0, 1, 1, 1}), d({-0.0, -0.0, 0.0, 1, 1}), "64f -0 +0");
        expectRows<float>(kbr::rowMin3_32f, f({nf, 1, 2, 3, 4}), f({1, 1, 1, 2, 3}), "32f NaN first");
        expectRows<double>(kbr::rowMin3_64f, d({nd, 1, 2, 3, 4}), d({nd, nd, 1, 2, 3}), "64f NaN first");
    }
    expectRows<float>(kbr::rowMin3_32f, {4, 3, 2, nf}, {3, 2, 2, 2}, "32f NaN last");
    expectRows<double>(kbr::rowMin3_64f, {4, 3, 2, nd}, {3, 2, nd, nd}, "64f NaN last");
    expectRows<float>(kbr::rowMinWindow_32f, {-0.0f, 0.0f}, {0.0f, 0.0f}, "32f window -0 +0");
    expectRows<double>(kbr::rowMinWindow_64f, {-0.0, 0.0}, {-0.0, -0.0}, "64f window -0 +0");
    expectRows<float>(kbr::rowMinWindow_32f, {nf, 1, 2}, {1, 1, 1}, "32f window NaN first");
    expectRows<double>(kbr::rowMinWindow_64f, {nd, 1, 2}, {nd, nd, 1}, "64f window NaN first");
    expectRows<float>(kbr::rowMinWindow_32f, {2, 1, nf}, {1, nf, 1}, "32f window NaN last");
    expectRows<double>(kbr::rowMinWindow_64f, {2, 1, nd}, {1, 1, nd}, "64f window NaN last");
}

}  // namespace
