// Row kernels of the FilterGaussian ring path against the row formula, bit
// for bit: every table entry, ring rows at every offset, lengths 1 to 40 and
// long rows, sources holding exactly r pixels on each side.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "filter/gaussian/gaussian_kernels.h"
#include "ring_reference.h"
#include "support/random.h"

namespace {

using kbr::GaussianRowKernel;

template <class T>
T randomElement(kbrtest::Rng& rng) {
    if constexpr (std::is_same_v<T, float>) return float(rng.uniformReal(-70000.0, 70000.0));
    else return T(rng.uniformInt(std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

template <class T>
constexpr int typeIndex() {
    return std::is_same_v<T, uint8_t> ? 0 : std::is_same_v<T, uint16_t> ? 1 : std::is_same_v<T, int16_t> ? 2 : 3;
}

// Runs one kernel over a source of `pixels` pixels plus exactly r on each side
// into a ring row `offsetBytes` past a 64-byte boundary, with guard floats
// around it; compares with the formula.
template <class T>
void checkRow(GaussianRowKernel kernel, int C, int k, const std::vector<float>& taps, const std::vector<T>& src,
              int64_t pixels, int offsetBytes, const std::string& what) {
    const int r = k / 2;
    std::vector<uint8_t> store(static_cast<std::size_t>(pixels * C * 4 + 256));
    auto base = reinterpret_cast<std::uintptr_t>(store.data());
    uint8_t* at = store.data() + ((64 - base % 64) % 64) + 64 + offsetBytes;
    std::memset(store.data(), 0x5A, store.size());
    kernel(src.data() + int64_t(r) * C, reinterpret_cast<float*>(at), pixels, taps.data(), k);
    for (int64_t e = 0; e < pixels * C; ++e) {
        float got;
        std::memcpy(&got, at + 4 * e, 4);
        const float want = gref::rowValue(src.data(), e + int64_t(r) * C, C, r, taps.data());
        ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want))
            << what << " k " << k << " pixels " << pixels << " offset " << offsetBytes << " element " << e;
    }
    for (uint8_t* p = store.data(); p < at; ++p) ASSERT_EQ(*p, 0x5A) << what << " wrote before the row";
    for (uint8_t* p = at + 4 * pixels * C; p < store.data() + store.size(); ++p)
        ASSERT_EQ(*p, 0x5A) << what << " wrote after the row";
}

template <class T>
void sweepType() {
    kbrtest::Rng rng(0x524F5731 + typeIndex<T>());
    for (int C : {1, 3}) {
        for (int k : {3, 5, 7, 9, 11, 13, 15}) {
            const std::vector<float> taps = gref::gaussianTaps(k, 0.3f * k);
            std::vector<GaussianRowKernel> kernels{kbr::gaussianRowKernel(typeIndex<T>(), C, k)};
            // The any-size member at 3, 5 and 7 equals the fixed ones.
            if (k <= 7) kernels.push_back(kbr::gaussianKernels().rows[4 * (2 * typeIndex<T>() + (C == 3)) + 3]);
            for (std::size_t m = 0; m < kernels.size(); ++m) {
                std::string what = "C";
                what += std::to_string(C);
                if (m != 0) what += " any-size";
                for (int64_t pixels : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13, 16, 17, 19, 23, 29, 31, 33, 37, 40, 1000}) {
                    std::vector<T> src(static_cast<std::size_t>((pixels + 2 * (k / 2)) * C));
                    for (T& v : src) v = randomElement<T>(rng);
                    for (int offset : {0, 4, 8, 12, 2}) checkRow<T>(kernels[m], C, k, taps, src, pixels, offset, what);
                }
            }
        }
    }
}

TEST(GaussianRowKernels, MatchTheFormula8u) { sweepType<uint8_t>(); }
TEST(GaussianRowKernels, MatchTheFormula16u) { sweepType<uint16_t>(); }
TEST(GaussianRowKernels, MatchTheFormula16s) { sweepType<int16_t>(); }
TEST(GaussianRowKernels, MatchTheFormula32f) { sweepType<float>(); }

// Every tail and head of the block split (lengths 1 to 70 at every float
// offset), rows that 8u and 16u widen in more than one chunk, kernels long
// enough to take their pairs in more than one pass over the destination
// (beyond 65 taps), and kernels whose reach beside a chunk is too long to
// widen it first (8u and 16u then sum their pairs in integers), for every
// type and layout.
template <class T>
void sweepTails() {
    kbrtest::Rng rng(0x7A11 + typeIndex<T>());
    for (int C : {1, 3}) {
        for (int k : {3, 5, 7, 9, 13, 65, 67, 69, 131, 345, 1029}) {
            const std::vector<float> taps = gref::gaussianTaps(k, 0.3f * k);
            const GaussianRowKernel kernel = kbr::gaussianRowKernel(typeIndex<T>(), C, k);
            std::vector<int64_t> lengths;
            if (k > 131) {
                lengths = {1, 2, 3, 5, 16, 17, 33, 517};
            } else {
                for (int64_t n = 1; n <= (k > 13 ? 24 : 70); ++n) lengths.push_back(n);
                lengths.push_back(517);
                lengths.push_back(1100);
                if (k <= 9) lengths.push_back(2101);
            }
            for (int64_t pixels : lengths) {
                std::vector<T> src(static_cast<std::size_t>((pixels + 2 * (k / 2)) * C));
                for (T& v : src) v = randomElement<T>(rng);
                std::string what = "C";
                what += std::to_string(C);
                for (int offset : {0, 4, 8, 12, 1}) checkRow<T>(kernel, C, k, taps, src, pixels, offset, what);
            }
        }
    }
}

TEST(GaussianRowKernels, TailsAndLongKernels8u) { sweepTails<uint8_t>(); }
TEST(GaussianRowKernels, TailsAndLongKernels16u) { sweepTails<uint16_t>(); }
TEST(GaussianRowKernels, TailsAndLongKernels16s) { sweepTails<int16_t>(); }
TEST(GaussianRowKernels, TailsAndLongKernels32f) { sweepTails<float>(); }

TEST(GaussianRowKernels, NoWidthWritesNothing) {
    std::vector<uint16_t> src(64, 7);
    const std::vector<float> taps = gref::gaussianTaps(9, 2.0f);
    float dst[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int64_t w : {0, -1, -100}) {
        kbr::gaussianRowN_16u_C1(src.data() + 8, dst, w, taps.data(), 9);
        kbr::gaussianRow3_32f_C1(src.data() + 8, dst, w, taps.data(), 3);
        kbr::gaussianRow5_16s_C3(src.data() + 8, dst, w, taps.data(), 5);
    }
    for (int i = 0; i < 8; ++i) EXPECT_EQ(dst[i], float(i + 1));
}

// Pair sums are exact before any multiplication.
TEST(GaussianRowKernels, IntegerPairsAreExact) {
    const std::vector<float> taps = gref::gaussianTaps(9, 1.7f);
    {
        std::vector<uint16_t> src(40 + 8, 65535);
        std::vector<float> dst(40);
        kbr::gaussianRowN_16u_C1(src.data() + 4, dst.data(), 40, taps.data(), 9);
        float want = 131070.0f * taps[0];
        for (int j = 1; j < 4; ++j) want = want + 131070.0f * taps[std::size_t(j)];
        want = want + 65535.0f * taps[4];
        for (float v : dst) EXPECT_EQ(v, want);
    }
    {
        std::vector<int16_t> src(3 * (40 + 4));
        for (std::size_t i = 0; i < src.size(); ++i) src[i] = (i / 3) % 2 ? int16_t(32767) : int16_t(-32768);
        std::vector<float> dst(3 * 40);
        const std::vector<float> t5 = gref::gaussianTaps(5, 1.0f);
        kbr::gaussianRow5_16s_C3(src.data() + 6, dst.data(), 40, t5.data(), 5);
        for (int64_t e = 0; e < 120; ++e) EXPECT_EQ(dst[std::size_t(e)], gref::rowValue(src.data(), e + 6, 3, 2, t5.data()));
    }
    {
        // 255 + 255 = 510 in the 8u pairs; and 16777216 + 1 loses the 1 in 32f.
        std::vector<uint8_t> src(16 + 2, 255);
        std::vector<float> dst(16);
        const float t[2] = {0.25f, 0.5f};
        kbr::gaussianRow3_8u_C1(src.data() + 1, dst.data(), 16, t, 3);
        for (float v : dst) EXPECT_EQ(v, 510.0f * 0.25f + 255.0f * 0.5f);
        const float fs[3] = {16777216.0f, 0.0f, 1.0f};
        float out = 0;
        const float one[2] = {1.0f, 0.0f};
        kbr::gaussianRow3_32f_C1(fs + 1, &out, 1, one, 3);
        EXPECT_EQ(out, 16777216.0f);
    }
}

TEST(GaussianRowKernels, ThreeChannelsStayApart) {
    const std::vector<float> taps = gref::gaussianTaps(11, 2.0f);
    for (int k : {3, 5, 7, 11}) {
        std::vector<float> t = gref::gaussianTaps(k, 2.0f);
        std::vector<uint8_t> src(static_cast<std::size_t>(3 * (30 + k)));
        for (std::size_t i = 0; i < src.size(); ++i) src[i] = i % 3 == 1 ? 200 : 0;
        std::vector<float> dst(90);
        kbr::gaussianRowKernel(0, 3, k)(src.data() + 3 * (k / 2), dst.data(), 30, t.data(), k);
        for (int e = 0; e < 90; ++e) {
            if (e % 3 == 1) {
                EXPECT_GT(dst[std::size_t(e)], 0.0f) << k;
            } else {
                EXPECT_EQ(dst[std::size_t(e)], 0.0f) << k;
            }
        }
    }
}

}  // namespace
