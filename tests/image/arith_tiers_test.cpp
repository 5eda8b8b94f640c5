// The SSE3 and AVX2 tiers of the 32f subtraction and the 32f one-channel
// clamp give the same bytes: rows of widths 1-80 and 1920, sources and
// destination at every byte offset 0-31 (also off the float grid), in place
// and apart, under every rounding mode and with denormals-are-zero and
// flush-to-zero. Floats come from a palette of signed zeros, NaNs of both
// kinds, infinities, denormals and ties, mixed with any bit pattern.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "image/arith.h"
#include "image/arith_kernels.h"
#include "support/random.h"
#include "support/rounding.h"
#include "support/simd_tier.h"

namespace {

using kbrtest::Rng;

#define KBR_REQUIRE_AVX2() \
    if (!kbrtest::avx2Available()) GTEST_SKIP() << "no AVX2 on this processor: only the SSE3 tier exists"

// The default word under each rounding mode, then denormals-are-zero with flush-to-zero.
constexpr uint32_t kMxcsrWords[] = {0x1F80u, 0x3F80u, 0x5F80u, 0x7F80u, 0x1F80u | 0x0040u | 0x8000u};

float sample(Rng& rng) {
    static const uint32_t kPalette[] = {0x00000000u, 0x80000000u, 0x7FC00000u, 0xFFC00001u, 0x7FA00000u,
                                        0x7F800000u, 0xFF800000u, 0x00000001u, 0x807FFFFFu, 0x00800000u,
                                        0x3F800000u, 0xBF800000u, 0x7F7FFFFFu, 0x33800000u};
    if (rng.uniformInt(0, 1)) return rng.anyFloat();
    float f;
    std::memcpy(&f, &kPalette[rng.uniformInt(0, int64_t(std::size(kPalette)) - 1)], 4);
    return f;
}

// A block of `bytes` bytes: random floats from byte `offset` on, at any byte.
std::vector<uint8_t> floatBytes(int64_t bytes, int64_t offset, Rng& rng) {
    std::vector<uint8_t> v(std::size_t(bytes), 0x5A);
    for (int64_t at = offset; at + 4 <= bytes; at += 4) {
        const float f = sample(rng);
        std::memcpy(v.data() + at, &f, 4);
    }
    return v;
}

template <class T>
T* at(std::vector<uint8_t>& v, int64_t offset) {
    return reinterpret_cast<T*>(v.data() + offset);
}

// Runs call(tier outputs) once per tier on copies of the same bytes and
// compares the bytes, guards included.
template <class Call>
void compareTiers(const std::vector<uint8_t>& start, uint32_t mxcsr, Call call, const char* what, int64_t width,
                  int64_t offset) {
    std::vector<uint8_t> out[2] = {start, start};
    int tier = 0;
    kbrtest::forEachSimdTier([&](kbr::SimdTier) {
        kbrtest::ScopedMxcsr mode(mxcsr);
        call(out[tier]);
        ++tier;
    });
    ASSERT_EQ(tier, 2);
    ASSERT_TRUE(out[0] == out[1]) << what << " width " << width << " offset " << offset << " mxcsr " << std::hex
                                  << mxcsr;
}

int64_t widthOf(int64_t i) { return i == 81 ? 1920 : i; }

// The subtraction row kernel, and the one-, three- and four-channel regions
// in place over either source and apart; two rows at padded steps.
TEST(ArithTiers, Subtraction32f) {
    KBR_REQUIRE_AVX2();
    Rng rng(7101);
    using Region = StatusCode (*)(const float*, int32_t, const float*, int32_t, float*, int32_t, ImageSize);
    const Region regions[] = {kbr::sub_32f_C1R, kbr::sub_32f_C3R, kbr::sub_32f_C4R};
    const int channels[] = {1, 3, 4};
    for (int64_t i = 1; i <= 81; ++i)
        for (int64_t off = 0; off < 32; ++off) {
            const int64_t w = widthOf(i), rows = 2, form = (i + off) % 3, C = channels[form];
            const int64_t step = (w * C + int64_t(rng.uniformInt(0, 3))) * 4;
            const int64_t offA = off, offB = (off * 7 + 3) % 32, offD = (off * 13 + 11) % 32;
            const int64_t block = 32 + step * rows + 32;
            // One buffer: a at 0, b at one block, d at two blocks.
            const std::vector<uint8_t> start = floatBytes(3 * block, 0, rng);
            const uint32_t mxcsr = kMxcsrWords[(i + off) % std::size(kMxcsrWords)];
            compareTiers(
                start, mxcsr,
                [&](std::vector<uint8_t>& v) {
                    kbr::subRow_32f(at<float>(v, offA), at<float>(v, block + offB), at<float>(v, 2 * block + offD),
                                    int32_t(w));
                },
                "row kernel", w, off);
            const int64_t place = off % 3;  // apart, over the subtrahend, over the minuend
            compareTiers(
                start, mxcsr,
                [&](std::vector<uint8_t>& v) {
                    const float* a = at<float>(v, offA);
                    const float* b = at<float>(v, block + offB);
                    float* d = place == 0 ? at<float>(v, 2 * block + offD) : const_cast<float*>(place == 1 ? a : b);
                    const ImageSize roi{int32_t(w), int32_t(rows)};
                    ASSERT_EQ(regions[form](a, int32_t(step), b, int32_t(step), d, int32_t(step), roi), StatusOk);
                },
                "region", w, off);
        }
}

// The clamp kernel in both forms, thresholds from the palette, in place and
// apart.
TEST(ArithTiers, Clamp32f) {
    KBR_REQUIRE_AVX2();
    Rng rng(7102);
    for (int64_t i = 1; i <= 81; ++i)
        for (int64_t off = 0; off < 32; ++off)
            for (const kbr::ThresholdForm form : {kbr::ThresholdLess, kbr::ThresholdGreater}) {
                const int64_t w = widthOf(i), rows = 3;
                const int64_t step = (w + int64_t(rng.uniformInt(0, 3))) * 4;
                const int64_t offS = off, offD = (off * 11 + 5) % 32;
                const int64_t block = 32 + step * rows + 32;
                const std::vector<uint8_t> start = floatBytes(2 * block, 0, rng);
                const float t = rng.uniformInt(0, 3) ? sample(rng) : 0.0f;
                const bool inPlace = off % 2 == 1;
                compareTiers(
                    start, kMxcsrWords[(i + off + form) % std::size(kMxcsrWords)],
                    [&](std::vector<uint8_t>& v) {
                        float* d = inPlace ? at<float>(v, offS) : at<float>(v, block + offD);
                        kbr::thresholdClampKernel_32f_C1R(at<float>(v, offS), int(step), d, int(step), int(w),
                                                          int(rows), &t, form);
                    },
                    form == kbr::ThresholdLess ? "clamp less" : "clamp greater", w, off);
            }
}

// The compositions' raising pass: differences below zero, NaN and -0 become
// +0 on both tiers, and the rest keep their bits.
TEST(ArithTiers, RaisingBelowZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float in[12] = {-1.0f, -0.0f, 0.0f, nan, -nan, 1.0f, -1e-45f, 1e-45f, -INFINITY, INFINITY, 2.5f, -3.0f};
    const uint32_t expected[12] = {0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x3F800000u,
                                   0x00000000u, 0x00000001u, 0x00000000u, 0x7F800000u, 0x40200000u, 0x00000000u};
    kbrtest::forEachSimdTier([&](kbr::SimdTier tier) {
        float out[12];
        ASSERT_EQ(kbr::thresholdBelow_32f_C1R(in, int32_t(sizeof in), out, int32_t(sizeof out), {12, 1}, 0.0f),
                  StatusOk);
        for (int k = 0; k < 12; ++k) {
            uint32_t bits;
            std::memcpy(&bits, &out[k], 4);
            EXPECT_EQ(bits, expected[k]) << kbrtest::simdTierName(tier) << " element " << k;
        }
    });
}

}  // namespace
