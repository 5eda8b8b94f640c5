// The up-sampling layer's state: block sizes, the stored taps of integer and
// float kernels, where the state's parts land from any start address, and
// the check order of the size queries and Inits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "kbrcv.h"
#include "layer_up_reference.h"
#include "layer_up_support.h"
#include "pyramid/layer_up.h"

namespace {

using namespace uptest;

// Passed as the rate where a size error is expected, so those checks show that the size is tested
// before the rate.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// The size formula, term by term in 64 bits.
int64_t formulaSize(int64_t w, int64_t h, int64_t k, int type, int64_t c) {
    // a is the region bordered by k - 1 and m is its longer side. Worked for 8u C1 at 1 x 1 with k
    // = 3: a = 9 and m = 1, so e = 142 + 4 * 15 = 202 and the size is 404 + 2 * 9 + 32 = 454. 16u
    // C3 gives 2 * 322 + 27 + 32 = 703.
    const int64_t a = (w + k - 1) * (h + k - 1), m = std::max(w, h);
    if (type == PixelType32f) return 2 * (136 + 4 * k + 4 * c * (a + k + m - 1)) + 4 * c * a + 32;
    const int64_t e = 136 + 2 * k + 4 * c * (a + 2 * (m + k) - 2);
    // The per-pixel term takes 2 bytes a channel for 8u and 1 for 16u, which is why 16u needs less
    // at 547.
    return 2 * e + (type == PixelType8u ? 2 : 1) * c * a + 32;
}

TEST(PyramidLayerUpSize, WorkedNumbersAndFormula) {
    int size = 0;
    ASSERT_EQ(kbriPyramidLayerUpGetSize_8u_C1R(ImageSize{1, 1}, 2.0f, 3, &size), StatusOk);
    EXPECT_EQ(size, 454);
    ASSERT_EQ(kbriPyramidLayerUpGetSize_16u_C3R(ImageSize{1, 1}, 2.0f, 3, &size), StatusOk);
    EXPECT_EQ(size, 703);
    // The shapes include thin, tall and HD regions so every form is checked against the formula
    // across shapes and kernel sizes.
    const ImageSize rois[] = {{1, 1}, {7, 3}, {3, 7}, {640, 480}, {1920, 1080}, {1, 5000}};
    for (const ImageSize roi : rois)
        for (int k : {3, 5, 9, 31})
            forEachForm([&](const auto& f) {
                int s = 0;
                ASSERT_EQ(f.getSize(roi, 1.5f, k, &s), StatusOk);
                EXPECT_EQ(s, formulaSize(roi.width, roi.height, k, f.pixelType, f.channels)) << f.name;
            });
    // 16u needs less than 8u for the same arguments.
    int s8 = 0, s16 = 0;
    kbriPyramidLayerUpGetSize_8u_C1R(ImageSize{40, 30}, 3.0f, 7, &s8);
    kbriPyramidLayerUpGetSize_16u_C1R(ImageSize{40, 30}, 3.0f, 7, &s16);
    EXPECT_LT(s16, s8);
}

// ---------------------------------------------------------------------------
// Stored taps
// ---------------------------------------------------------------------------

struct IntPin {
    std::vector<int16_t> kernel;
    std::vector<int16_t> taps;
    // The record's flag for the exact 1 4 6 4 1 kernel; only the first pin sets it.
    uint8_t binomial;
    StatusCode status;
};

TEST(PyramidLayerUpTaps, IntegerWorkedNumbers) {
    // Worked: {1, 1, 1} has s4 = 12, so trunc(4 / 6 * 8192 + 0.5) >> 1 = 2730. {1, 2, 3, 5, 7} is
    // stored from {1, 2, 3} with sum 9, giving 910. {-1, 4, -1} has a centre of 32768 >> 1 =
    // 16384.
    const IntPin pins[] = {
        {{1, 4, 6, 4, 1}, {512, 2048, 3072, 2048, 512}, 1, StatusOk},
        {{2, 8, 12, 8, 2}, {512, 2048, 3072, 2048, 512}, 0, StatusOk},
        {{1, 2, 1}, {2048, 4096, 2048}, 0, StatusOk},
        {{1, 1, 1}, {2730, 2730, 2730}, 0, StatusOk},
        {{1, 2, 4, 2, 1}, {819, 1638, 3277, 1638, 819}, 0, StatusOk},
        {{1, 2, 3, 5, 7}, {910, 1820, 2730, 1820, 910}, 0, StatusAsymmetricKernelWarning},
        // A zero sum keeps the caller's taps.
        {{-1, 2, -1}, {-1, 2, -1}, 0, StatusOk},
        // A centre of twice the sum: 32 bits keep its sign.
        {{-1, 4, -1}, {-4096, 16384, -4096}, 0, StatusOk},
        // Only the left half and the centre are stored.
        {{1, 4, 6, 9, 9}, {512, 2048, 3072, 2048, 512}, 0, StatusAsymmetricKernelWarning},
    };
    // Offsets 0 and 5 show an unaligned block stores the same taps, and the 8u C1 and 16u C3 forms
    // store the same integers.
    for (const IntPin& p : pins)
        for (int offset : {0, 5}) {
            State s(k8uC1, ImageSize{9, 9}, 2.0f, p.kernel, offset);
            EXPECT_EQ(s.initStatus, p.status);
            EXPECT_EQ(s.taps<int16_t>(), p.taps);
            EXPECT_EQ(recordOf(s.block.p).binomialKernel, p.binomial);
            State s16(k16uC3, ImageSize{9, 9}, 2.0f, p.kernel, offset);
            EXPECT_EQ(s16.taps<int16_t>(), p.taps);
            EXPECT_EQ(recordOf(s16.block.p).binomialKernel, p.binomial);
        }
}

TEST(PyramidLayerUpTaps, IntegerTapsMatchTheReference) {
    kbrtest::Rng rng(6605);
    for (int i = 0; i < 400; ++i) {
        const int k = 3 + 2 * int(rng.uniformInt(0, 6));
        std::vector<int16_t> kernel(static_cast<size_t>(k));
        // Every third kernel draws taps up to 30000, so some quotients leave the int16 range and
        // Init must refuse them with StatusBadArgument. Even iterations mirror the kernel, so both
        // warning outcomes are reached.
        const int64_t span = i % 3 == 0 ? 30000 : 40;
        for (auto& t : kernel) t = int16_t(rng.uniformInt(-span / 4, span));
        if (i % 2 == 0)
            for (int j = 0; j < k / 2; ++j) kernel[size_t(k - 1 - j)] = kernel[size_t(j)];
        const upref::IntTaps want = upref::storedIntTaps(kernel);
        bool fits = true;
        for (int32_t v : want.taps) fits &= v >= INT16_MIN && v <= INT16_MAX;
        State s(k16uC1, ImageSize{4, 4}, 3.0f, kernel, i % 8);
        if (!fits) {
            EXPECT_EQ(s.initStatus, StatusBadArgument);
            continue;
        }
        EXPECT_EQ(s.initStatus, want.asymmetric ? StatusAsymmetricKernelWarning : StatusOk);
        const std::vector<int16_t> got = s.taps<int16_t>();
        for (int j = 0; j < k; ++j) ASSERT_EQ(got[size_t(j)], want.taps[size_t(j)]) << i << " tap " << j;
    }
}

TEST(PyramidLayerUpTaps, FloatWorkedNumbersAndReference) {
    const std::vector<float> binomial = {0.0625f, 0.25f, 0.375f, 0.25f, 0.0625f};
    // Both kernels normalise to the same float taps, while the float forms leave the binomial flag
    // clear.
    for (const std::vector<float>& kernel : {std::vector<float>{1, 4, 6, 4, 1}, std::vector<float>{2, 8, 12, 8, 2}}) {
        State s(k32fC1, ImageSize{8, 8}, 2.0f, kernel, 3);
        EXPECT_EQ(s.initStatus, StatusOk);
        EXPECT_EQ(s.taps<float>(), binomial);
        EXPECT_EQ(recordOf(s.block.p).binomialKernel, 0);
    }
    // The symmetry test tolerates 2^-126.
    State near(k32fC3, ImageSize{8, 8}, 2.0f, std::vector<float>{1.0f, 2.0f, 1.0f + 0x1p-127f}, 1);
    EXPECT_EQ(near.initStatus, StatusOk);
    State off(k32fC3, ImageSize{8, 8}, 2.0f, std::vector<float>{1.0f, 2.0f, 1.0f + 0x1p-23f}, 1);
    EXPECT_EQ(off.initStatus, StatusAsymmetricKernelWarning);
    State zero(k32fC1, ImageSize{8, 8}, 2.0f, std::vector<float>{-1.0f, 2.0f, -1.0f});
    EXPECT_EQ(zero.taps<float>(), (std::vector<float>{-1.0f, 2.0f, -1.0f}));

    kbrtest::Rng rng(6606);
    // Odd kernel sizes 3 to 15 with mixed signs; the taps must match the reference bit for bit.
    for (int i = 0; i < 300; ++i) {
        const int k = 3 + 2 * int(rng.uniformInt(0, 6));
        std::vector<float> kernel(static_cast<size_t>(k));
        for (auto& t : kernel) t = float(rng.uniformReal(-0.5, 3.0));
        State s(k32fC1, ImageSize{4, 4}, 1.7f, kernel, i % 8);
        const upref::FloatTaps want = upref::storedFloatTaps(kernel);
        EXPECT_EQ(s.initStatus, want.asymmetric ? StatusAsymmetricKernelWarning : StatusOk);
        const std::vector<float> got = s.taps<float>();
        for (int j = 0; j < k; ++j) ASSERT_TRUE(sameBits(got[size_t(j)], want.taps[size_t(j)])) << i << " " << j;
    }
}

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------

TEST(PyramidLayerUpState, LayoutInExactBlocksAtEveryOffset) {
    // Every form, kernel size and start offset: the state sits at the block's first byte; the taps
    // sit 32-aligned within 32 bytes after the fields; the work area is 32-aligned within 32 bytes
    // after the last tap; the guards stay intact.
    forEachForm([&](const auto& f) {
        using Tap = typename std::decay_t<decltype(f)>::Tap;
        for (int k : {3, 5, 11})
            for (int offset = 0; offset < 32; offset += 3) {
                const ImageSize roi{13, 6};
                const std::vector<Tap> kernel(size_t(k), Tap(1));
                State s(f, roi, 2.5f, kernel, offset);
                ASSERT_EQ(s.initStatus, StatusOk);
                EXPECT_EQ(reinterpret_cast<uint8_t*>(s.state), s.block.p);
                EXPECT_TRUE(s.block.guardsIntact());
                const kbr::LayerUpStateRecord r = recordOf(s.block.p);
                const auto at = reinterpret_cast<std::uintptr_t>(s.block.p);
                const auto taps = reinterpret_cast<std::uintptr_t>(r.kernel);
                const auto work = reinterpret_cast<std::uintptr_t>(r.workArea);
                EXPECT_EQ(taps % 32, 0u);
                EXPECT_GE(taps, at + kbr::kLayerUpFieldsEnd);
                EXPECT_LT(taps, at + kbr::kLayerUpFieldsEnd + 32);
                EXPECT_EQ(work % 32, 0u);
                EXPECT_GE(work, taps + k * sizeof(Tap));
                EXPECT_LT(work, taps + k * sizeof(Tap) + 32);
                EXPECT_EQ(r.kernelSize, k);
                EXPECT_EQ(r.pixelType, f.pixelType);
                EXPECT_EQ(r.roiWidth, 13);
                EXPECT_EQ(r.roiHeight, 6);
                EXPECT_EQ(r.mode, 2);
                EXPECT_EQ(r.rate, 2.5f);
                EXPECT_EQ(r.channels, f.channels);
            }
    });
}

// ---------------------------------------------------------------------------
// Statuses
// ---------------------------------------------------------------------------

TEST(PyramidLayerUpStateStatus, SizeQueries) {
    // The expected check order is the region first (even with a NaN rate and a null output), then
    // the rate, then the kernel size, then the output pointer, then the overflow. A rate of 1.0 is
    // refused while 10.0 is accepted, and kernel sizes 1 and 4 are refused while 3 is accepted.
    forEachForm([&](const auto& f) {
        int s = -1;
        const ImageSize ok{8, 8};
        EXPECT_EQ(f.getSize(ImageSize{8, 0}, kNan, 2, nullptr), StatusBadSize);
        EXPECT_EQ(f.getSize(ImageSize{-1, 8}, kNan, 2, nullptr), StatusBadSize);
        for (float rate : {1.0f, 0.0f, 10.001f, kNan})
            EXPECT_EQ(f.getSize(ok, rate, 2, nullptr), StatusBadArgument) << rate;
        EXPECT_EQ(f.getSize(ok, 2.0f, 1, nullptr), StatusBadArgument);
        EXPECT_EQ(f.getSize(ok, 2.0f, 4, nullptr), StatusBadArgument);
        EXPECT_EQ(f.getSize(ok, 2.0f, 3, nullptr), StatusNullPointer);
        // Beyond 2^31 - 1, also where the region's product alone would wrap.
        EXPECT_EQ(f.getSize(ImageSize{30000, 30000}, 2.0f, 3, &s), StatusSizeTooLarge);
        EXPECT_EQ(f.getSize(ImageSize{INT32_MAX, INT32_MAX}, 2.0f, INT32_MAX, &s), StatusSizeTooLarge);
        // A refused query leaves the output as it was.
        EXPECT_EQ(s, -1);
        EXPECT_EQ(f.getSize(ok, 10.0f, 3, &s), StatusOk);
    });
}

TEST(PyramidLayerUpStateStatus, Inits) {
    forEachForm([&](const auto& f) {
        using Tap = typename std::decay_t<decltype(f)>::Tap;
        const std::vector<Tap> kernel = {Tap(1), Tap(2), Tap(1)};
        std::vector<uint8_t> block(4096, 0x3C);
        PyramidLayerUpState* st = nullptr;
        const ImageSize ok{8, 8};
        const Tap* k = kernel.data();
        uint8_t* b = block.data();
        // The expected Init order is size, rate, kernel size, the three pointers, then the mode
        // argument (1 refused, 2 accepted), then the overflow.
        EXPECT_EQ(f.init(nullptr, ImageSize{0, 8}, kNan, nullptr, 2, 7, nullptr), StatusBadSize);
        EXPECT_EQ(f.init(nullptr, ImageSize{8, -8}, kNan, nullptr, 2, 7, nullptr), StatusBadSize);
        EXPECT_EQ(f.init(nullptr, ok, 1.0f, nullptr, 2, 7, nullptr), StatusBadArgument);
        EXPECT_EQ(f.init(nullptr, ok, kNan, nullptr, 2, 7, nullptr), StatusBadArgument);
        EXPECT_EQ(f.init(nullptr, ok, 2.0f, nullptr, 2, 7, nullptr), StatusBadArgument);
        EXPECT_EQ(f.init(nullptr, ok, 2.0f, nullptr, 3, 7, nullptr), StatusNullPointer);
        EXPECT_EQ(f.init(&st, ok, 2.0f, nullptr, 3, 7, b), StatusNullPointer);
        EXPECT_EQ(f.init(&st, ok, 2.0f, k, 3, 7, nullptr), StatusNullPointer);
        EXPECT_EQ(f.init(&st, ok, 2.0f, k, 3, 1, b), StatusBadArgument);
        EXPECT_EQ(f.init(&st, ImageSize{30000, 30000}, 2.0f, k, 3, 2, b), StatusSizeTooLarge);
        if constexpr (std::is_same_v<Tap, int16_t>) {
            // s4 = 20 - 16 = 4, so the centre becomes 81920 >> 1 = 40960, beyond int16, and Init
            // refuses the kernel.
            const std::vector<int16_t> sharp = {-2, 5, -2};
            EXPECT_EQ(f.init(&st, ok, 2.0f, sharp.data(), 3, 2, b), StatusBadArgument);
        }
        // No refused call may publish a state or write a byte of the block.
        EXPECT_EQ(st, nullptr);
        for (uint8_t v : block) ASSERT_EQ(v, 0x3C);
        EXPECT_EQ(f.init(&st, ok, 10.0f, k, 3, 2, b), StatusOk);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(st), b);
    });
}

}  // namespace
