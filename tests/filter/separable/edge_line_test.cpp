// The edge line that every row pass builds: which pixel or constant stands at
// each position, for every border word, read through a one-channel pass (the
// line is left in the scratch area) and through the four-channel builders.
// Pixels just past each flag's reach hold NaN, so a read beyond it shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "filter/separable/separable_kernels.h"

namespace {

constexpr int kMargin = 8;
constexpr float kConst = -7.0f;
constexpr int C = 1000;  // stands for the constant in the expectations

struct EdgeCase {
    int kw, w, word;
    std::vector<int> want;  // pixel index, or C for the constant
};

const std::vector<EdgeCase>& edgeCases() {
    static const std::vector<EdgeCase> cases = {
        {3, 5, 0x03, {1, 0, 1, 3, 4, 3}},
        {5, 5, 0x02, {3, 4, 0, 1, 2, 3, 1, 2, 3, 4, 0, 1}},
        {4, 3, 0x03, {1, 0, 1, 2, 1, 0}},
        {5, 1, 0x43, {-2, -1, 0, -1, -2}},
        {5, 1, 0x83, {2, 1, 0, 1, 2}},
        {5, 2, 0x43, {-2, -1, 0, 1, 0, -1}},
        {5, 2, 0x03, {0, 1, 0, 1, 0, 1}},
        {5, 2, 0x02, {0, 1, 0, 1, 0, 1}},
        {5, 1, 0x03, {0, 0, 0, 0, 0}},
        {5, 1, 0x02, {0, 0, 0, 0, 0}},
        {5, 1, 0x06, {C, C, 0, C, C}},
        {5, 3, 0xF0, {-2, -1, 0, 1, 2, 3, 4}},
        {5, 3, 0xF1, {-2, -1, 0, 1, 2, 3, 4}},
        {5, 3, 0xF3, {-2, -1, 0, 1, 2, 3, 4}},
        {5, 3, 0xF6, {-2, -1, 0, 1, 2, 3, 4}},
        {3, 3, 0x46, {-1, 0, 1, 1, 2, C}},
        {3, 3, 0x86, {C, 0, 1, 1, 2, 3}},
        {2, 3, 0x03, {0, 2, 1}},
        {3, 5, 0x103, {1, 0, 1, 3, 4, 3}},  // bits above the low byte change nothing
        {3, 5, 0x33, {1, 0, 1, 3, 4, 3}},   // nor the top and bottom flags
        {9, 3, 0x03, {0, 1, 2, 1, 0, 1, 2, 1, 0, 1, 2}},
        {7, 2, 0x43, {-3, -2, -1, 0, 1, 0, -1, -2}},
        {3, 6, 0x01, {0, 0, 1, 4, 5, 5}},
        // Mended: a one-pixel row mirrors within itself and the a readable
        // pixels left of it instead of reading one more.
        {4, 1, 0x43, {-1, 0, -1, 0}},
        {2, 1, 0x43, {0, 0}},
        {6, 1, 0x43, {-2, -1, 0, -1, -2, -1}},
    };
    return cases;
}

// s(i) = 100 + i inside the flags' reach, NaN beyond it.
std::vector<float> canvas(const EdgeCase& c, int ch) {
    const int a = (c.kw - 1) / 2, n = c.kw - 1 - a;
    const bool L = c.word & 0x40, R = c.word & 0x80;
    std::vector<float> s(std::size_t((c.w + 2 * kMargin) * ch));
    for (int i = -kMargin; i < c.w + kMargin; ++i) {
        const bool readable = (i >= 0 && i < c.w) || (L && i < 0 && i >= -a) || (R && i >= c.w && i < c.w + n);
        for (int k = 0; k < ch; ++k)
            s[std::size_t((i + kMargin) * ch + k)] = readable ? float(100 + i + 1000 * k) : NAN;
    }
    return s;
}

float expected(int idx, int k) { return idx == C ? kConst - float(k) : float(100 + idx + 1000 * k); }

TEST(SeparableEdgeLine, OneChannelPassLeavesTheEdgeLine) {
    for (const EdgeCase& c : edgeCases()) {
        std::vector<float> s = canvas(c, 1);
        std::vector<float> line(64, 12345.0f), ring(64);
        float* rows[1] = {ring.data()};
        const std::vector<float> taps(std::size_t(c.kw), 1.0f);
        const ImageSizeL size{c.w, 1};
        ASSERT_EQ(kbr::sepFilterRowN_32f_C1(s.data() + kMargin, 0, rows, &size, taps.data(), c.kw, c.word, kConst,
                                            line.data()),
                  StatusOk);
        for (std::size_t i = 0; i < c.want.size(); ++i)
            EXPECT_EQ(line[i], expected(c.want[i], 0)) << "kw " << c.kw << " w " << c.w << " word " << c.word << " at " << i;
        EXPECT_EQ(line[c.want.size()], 12345.0f);
        for (int x = 0; x < c.w; ++x) EXPECT_FALSE(std::isnan(ring[std::size_t(x)]));
    }
}

TEST(SeparableEdgeLine, FourChannelBuildersAlike) {
    for (const EdgeCase& c : edgeCases()) {
        if ((c.word & 0xF) == 2) continue;  // the four-channel passes never wrap
        std::vector<float> s = canvas(c, 4);
        std::vector<float> line(256, 12345.0f);
        const float value[4] = {kConst, kConst - 1, kConst - 2, kConst - 3};
        const int a = (c.kw - 1) / 2;
        const int64_t right = kbr::borderedRowEdgesN_32f_C4(s.data() + 4 * kMargin, line.data(), c.w, c.kw, a, c.word, value);
        EXPECT_EQ(right, c.w >= c.kw ? 4 * (a + c.kw - 1) : 4 * a);
        for (std::size_t i = 0; i < c.want.size(); ++i)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(line[4 * i + std::size_t(k)], expected(c.want[i], k)) << "kw " << c.kw << " w " << c.w << " at " << i;
        // The 16-bit and 8-bit builders move the same positions.
        std::vector<int16_t> s16(s.size()), line16(256, 0x5555);
        std::vector<uint8_t> s8(s.size()), line8(256, 0x55);
        for (std::size_t i = 0; i < s.size(); ++i) {
            s16[i] = std::isnan(s[i]) ? int16_t(-1) : int16_t(s[i]);
            s8[i] = std::isnan(s[i]) ? uint8_t(255) : uint8_t(int(s[i]) % 251);
        }
        const int16_t v16[4] = {-7, -8, -9, -10};
        const uint8_t v8[4] = {250, 249, 248, 247};
        kbr::borderedRowEdgesN_16s_C4(s16.data() + 4 * kMargin, line16.data(), c.w, c.kw, a, c.word, v16);
        kbr::borderedRowEdgesN_8u_C4(s8.data() + 4 * kMargin, line8.data(), c.w, c.kw, a, c.word, v8);
        for (std::size_t i = 0; i < c.want.size(); ++i)
            for (int k = 0; k < 4; ++k) {
                const float e = expected(c.want[i], k);
                EXPECT_EQ(line16[4 * i + std::size_t(k)], c.want[i] == C ? v16[k] : int16_t(e));
                EXPECT_EQ(line8[4 * i + std::size_t(k)], c.want[i] == C ? v8[k] : uint8_t(int(e) % 251));
            }
    }
}

TEST(SeparableEdgeLine, KernelWidthOneBuildsNothing) {
    const float s[3] = {1, 2, 3};
    float line[4] = {9, 9, 9, 9}, ring[3] = {};
    float* rows[1] = {ring};
    const float tap = 2.0f;
    const ImageSizeL size{3, 1};
    ASSERT_EQ(kbr::sepFilterRowN_32f_C1(s, 0, rows, &size, &tap, 1, 0x03, 0.0f, line), StatusOk);
    EXPECT_EQ(line[0], 9.0f);
    EXPECT_EQ(ring[2], 6.0f);
}

}  // namespace
