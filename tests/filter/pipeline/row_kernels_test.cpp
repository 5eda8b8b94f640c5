// Vector kernels called directly: the whole-image 32f kernels of every
// border slot (also those no export reaches), the interior kernels' lane
// split, and the clamping/unclamped 16s variants.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "filter/pipeline/row_kernels.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;

// Reference for sample i of row s under border slot `slot`. Inside the row it returns the sample
// itself. Outside it returns the fixed value v (slot 0), the edge pixel (slot 1), the row wrapped
// around (slot 2), the row mirrored about its edge pixel (slot 3), or the row mirrored with the
// edge pixel repeated (any other slot). Worked, w = 5, i = -1: slots 2, 3 and 4 give s[4], s[1]
// and s[0]. It only covers reaches shorter than the row.
float extended(const std::vector<float>& s, int slot, int64_t i, float v) {
    const int64_t w = int64_t(s.size());
    if (i >= 0 && i < w) return s[size_t(i)];
    const bool left = i < 0;
    switch (slot) {
        case 0: return v;
        case 1: return left ? s[0] : s[size_t(w - 1)];
        case 2: return left ? s[size_t(w + i)] : s[size_t(i - w)];
        case 3: return left ? s[size_t(-i)] : s[size_t(2 * w - 2 - i)];
        default: return left ? s[size_t(-i - 1)] : s[size_t(2 * w - 1 - i)];
    }
}

TEST(RowKernels32f, WholeImageEverySlot) {
    Rng rng(3);
    for (int K : {3, 5})
        for (bool sym : {false, true}) {
            // Symmetric taps are only tested with five taps.
            if (K == 3 && sym) continue;
            for (int slot = 0; slot < 5; ++slot)
                for (int w : {11, 17, 18, 19, 20, 33}) {
                    const int h = 2;
                    // Each source row holds w samples and three spare floats; the 12-byte gap
                    // passed below skips the spare floats.
                    std::vector<float> src(size_t(w + 3) * h);
                    for (auto& v : src) v = float(rng.uniformReal(-10, 10));
                    // The five-tap tables take each tap repeated across four lanes; the three-tap
                    // table takes the plain taps.
                    alignas(16) float block[20];
                    float k[5];
                    for (int j = 0; j < K; ++j) k[j] = float(rng.uniformReal(-1, 1));
                    if (sym) {
                        k[4] = k[0];
                        k[3] = k[1];
                    }
                    for (int j = 0; j < 5; ++j)
                        for (int l = 0; l < 4; ++l) block[4 * j + l] = k[j];
                    std::vector<float> out(size_t(w) * h + 8);
                    // The destination rows start 1 and w + 4 floats in, so unused floats lie
                    // before, between and after them.
                    float* rows[2] = {out.data() + 1, out.data() + w + 4};
                    const float value = 7.5f;
                    const auto* table = K == 3 ? kbr::rowImage3Table_32f_C1
                                               : sym ? kbr::rowImage5SymTable_32f_C1 : kbr::rowImage5Table_32f_C1;
                    // The count is the width minus the reach on one side: w - 1 for three taps, w
                    // - 2 for five.
                    table[slot](src.data(), rows, K == 3 ? w - 1 : w - 2, h, 3 * 4, &value, K == 3 ? k : block, 1);
                    // With a reach of one, slot 4 gives the same samples as slot 1: index -1
                    // mirrors to s[0] and index w to s[w - 1]. The reference therefore uses the
                    // repeat-edge rule.
                    const int effective = K == 3 && slot == 4 ? 1 : slot;
                    for (int y = 0; y < h; ++y) {
                        const std::vector<float> s(src.begin() + int64_t(y) * (w + 3), src.begin() + int64_t(y) * (w + 3) + w);
                        for (int x = 0; x < w; ++x) {
                            auto b = [&](int j) { return extended(s, effective, x - K / 2 + j, value); };
                            float v;
                            // Each reference groups the products the way the kernel does, so the
                            // float results can be compared bit for bit.
                            if (K == 3) v = (k[0] * b(0) + k[1] * b(1)) + k[2] * b(2);
                            else if (sym) v = (k[0] * (b(0) + b(4)) + k[2] * b(2)) + k[1] * (b(1) + b(3));
                            else v = ((k[0] * b(0) + k[2] * b(2)) + k[4] * b(4)) + (k[1] * b(1) + k[3] * b(3));
                            ASSERT_EQ(rows[y][x], v) << "K=" << K << " sym=" << sym << " slot=" << slot << " w=" << w
                                                     << " x=" << x;
                        }
                    }
                }
        }
}

TEST(RowKernels32f, ThreeTapLaneSplit) {
    // n = 12 with ordinary stores: outputs 0..7 are lanes, 8..11 singles.
    std::vector<float> s(14);
    Rng rng(4);
    for (auto& v : s) v = float(rng.uniformReal(-3, 3));
    const float t[3] = {0.3f, -1.7f, 0.9f};
    std::vector<float> d(12);
    // Fourteen samples feed the 12 outputs of three taps.
    kbr::rowKernel3_32f_C1(s.data(), d.data(), 12, t, 1);
    for (int i = 0; i < 12; ++i) {
        // Lane outputs add the two outer products first; single outputs add from left to right.
        const float lane = (t[0] * s[i] + t[2] * s[i + 2]) + t[1] * s[i + 1];
        const float single = (t[0] * s[i] + t[1] * s[i + 1]) + t[2] * s[i + 2];
        EXPECT_EQ(d[i], i < 8 ? lane : single) << i;
    }
    // A count of zero must leave the destination untouched.
    std::vector<float> none(4, -1.0f);
    kbr::rowKernel3_32f_C1(s.data(), none.data(), 0, t, 1);
    EXPECT_EQ(none, std::vector<float>(4, -1.0f));
}

TEST(RowKernels16s, UnclampedVariantsMatchClampedOnes) {
    Rng rng(8);
    // The 60 samples cover the 54 that five taps read at the largest count of 50.
    std::vector<int16_t> s(60);
    for (auto& v : s) v = int16_t(rng.uniformInt(-32768, 32767));
    // Five taps, each repeated across four lanes.
    alignas(16) float t[20];
    for (int trial = 0; trial < 20; ++trial) {
        const float taps[5] = {float(rng.uniformReal(-0.4, 0.4)), float(rng.uniformReal(-0.4, 0.4)),
                               float(rng.uniformReal(-0.4, 0.4)), float(rng.uniformReal(-0.4, 0.4)),
                               float(rng.uniformReal(-0.4, 0.4))};
        for (int j = 0; j < 5; ++j)
            for (int l = 0; l < 4; ++l) t[4 * j + l] = taps[j];
        for (int64_t n : {int64_t(1), int64_t(7), int64_t(8), int64_t(13), int64_t(50)}) {
            std::vector<int16_t> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
            kbr::rowKernel3_16s_C1(s.data(), a.data(), t, n);
            kbr::rowKernel3NoClamp_16s_C1(s.data(), b.data(), t, n);
            EXPECT_EQ(a, b);
            kbr::rowKernel5_16s_C1(s.data(), a.data(), t, n);
            kbr::rowKernel5NoClamp_16s_C1(s.data(), b.data(), t, n);
            EXPECT_EQ(a, b);
        }
    }
}

TEST(RowKernels16s, TiesToEvenAndSaturation) {
    // Only the first tap is nonzero (2.5 in four lanes), so each output is 2.5 times its sample:
    // 2.5 rounds to the even 2, and -2.5 rounds to -2.
    alignas(16) float t[12] = {2.5f, 2.5f, 2.5f, 2.5f, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<int16_t> ones(12, 1), minus(12, -1);
    std::vector<int16_t> d(10);
    kbr::rowKernel3_16s_C1(ones.data(), d.data(), t, 10);
    EXPECT_EQ(d, std::vector<int16_t>(10, 2));
    kbr::rowKernel3_16s_C1(minus.data(), d.data(), t, 10);
    EXPECT_EQ(d, std::vector<int16_t>(10, -2));
    // Every nonzero lane becomes 3.5, which rounds to the even 4.
    for (float& v : t) v = v == 0 ? 0 : 3.5f;
    kbr::rowKernel3_16s_C1(ones.data(), d.data(), t, 10);
    EXPECT_EQ(d, std::vector<int16_t>(10, 4));
    alignas(16) float big[12];
    // Three taps of 32767 over extreme samples overflow int16 by far, so the results must saturate
    // to 32767 and -32768.
    for (float& v : big) v = 32767.0f;
    const std::vector<int16_t> hi(12, 32767), lo(12, -32768);
    kbr::rowKernel3_16s_C1(hi.data(), d.data(), big, 10);
    EXPECT_EQ(d, std::vector<int16_t>(10, 32767));
    kbr::rowKernel3_16s_C1(lo.data(), d.data(), big, 10);
    EXPECT_EQ(d, std::vector<int16_t>(10, -32768));
}

}  // namespace
