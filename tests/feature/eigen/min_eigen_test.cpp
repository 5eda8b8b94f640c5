// Minimal eigenvalue: bit for bit against the composition of the library's
// derivative filters and box means with the formula, over source types,
// derivative types, apertures, windows and border words; the constant
// image; Mixed equal to Sobel; statuses and the buffer size.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "feature/eigen/eigen_reference.h"
#include "feature/eigen/measure_harness.h"
#include "filter/derivative/derivative.h"
#include "support/caller_block.h"
#include "kbrcv.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using WorkBuffer = kbrtest::CallerBlock;
using eigentest::bits;
using eigentest::Case;
using kbrtest::Rng;
using kbrtest::TestImage;

// The minimal eigenvalue under the check of both measures.
struct MinEigen {
    // One float per pixel, so the harness allocates a destination w floats wide.
    static constexpr int kOutputs = 1;
    // Chooses the 8u or 32f size query; both take ROI, aperture and window in the same order.
    static StatusCode size(bool is8u, ImageSize roi, int aperture, int window, int* size) {
        return (is8u ? kbriMinEigenValGetBufferSize_8u32f_C1R : kbriMinEigenValGetBufferSize_32f_C1R)(roi, aperture,
                                                                                                 window, size);
    }
    static StatusCode call(const TestImage<uint8_t>& src, float* dst, int dstStep, const Case& k, uint8_t value,
                           uint8_t* buf) {
        const ImageSize roi{src.width(), src.height()};
        // A negative border in the Case selects the form without a border word or value; any other
        // word goes to the Border form with `value`.
        if (k.border < 0)
            return kbriMinEigenVal_8u32f_C1R(src.roi(), src.stepInt(), dst, dstStep, roi, k.type, k.aperture, k.window,
                                             buf);
        return kbriMinEigenValBorder_8u32f_C1R(src.roi(), src.stepInt(), dst, dstStep, roi, k.type, k.aperture,
                                               k.window, k.border, value, buf);
    }
    static StatusCode call(const TestImage<float>& src, float* dst, int dstStep, const Case& k, float value,
                           uint8_t* buf) {
        const ImageSize roi{src.width(), src.height()};
        if (k.border < 0)
            return kbriMinEigenVal_32f_C1R(src.roi(), src.stepInt(), dst, dstStep, roi, k.type, k.aperture, k.window,
                                           buf);
        return kbriMinEigenValBorder_32f_C1R(src.roi(), src.stepInt(), dst, dstStep, roi, k.type, k.aperture, k.window,
                                             k.border, value, buf);
    }
    // The mixed mean b is passed last, after a and c. The scale is the derivative scale for this
    // type and aperture, halved.
    static void expect(float a, float b, float c, const Case& k, float* out) {
        out[0] = eigentest::minEigen(a, c, b, eigentest::eigenScale(k.type, k.aperture) * 0.5f, 4.0f);
    }
};

// Passes pad 8 to the shared check; the destination's guard bytes are verified there.
template <class S>
bool check(const TestImage<S>& src, const Case& k, S value, int offset) {
    return eigentest::checkMeasure<MinEigen>(src, k, value, offset, 8);
}

// Calls the library without the harness comparison, for tests that compare two library outputs
// with each other.
template <class S>
StatusCode run(const TestImage<S>& src, TestImage<float>& dst, const Case& k, S value, uint8_t* buf) {
    return MinEigen::call(src, dst.roi(), dst.stepInt(), k, value, buf);
}

// Type 1 is given only aperture 3, which the status tests show is the only one it accepts.
// Aperture and window are each 3 or 5. Pick 48 selects the borderless form and 49 read-all; picks
// 0..47 choose the kind by pick / 16 with pick % 16 as side flags in bits 4-7. Example: pick 37
// gives BorderFixedValue | 0x50.
Case randomCase(Rng& rng) {
    Case k{};
    k.type = int(rng.uniformInt(0, 2));
    k.aperture = k.type == 1 ? 3 : int(rng.uniformInt(0, 1)) * 2 + 3;
    k.window = int(rng.uniformInt(0, 1)) * 2 + 3;
    const int pick = int(rng.uniformInt(0, 49));
    const int kinds[3] = {BorderRepeatEdge, BorderReflect, BorderFixedValue};
    k.border = pick == 48 ? -1 : pick == 49 ? BorderReadAll : kinds[pick / 16] | ((pick % 16) << 4);
    return k;
}

// Every ROI from 1x1 to 20x20 runs once with an 8u source and once with a 32f source, each with
// its own random case.
TEST(MinEigenVal, AgainstComposition) {
    Rng rng(3611);
    for (int h = 1; h <= 20; ++h)
        for (int w = 1; w <= 20; ++w) {
            TestImage<uint8_t> s8(w, h, 1, 2, int(rng.uniformInt(0, 7)));
            TestImage<float> s32(w, h, 1, 2, 4 * int(rng.uniformInt(0, 3)));
            s8.fillRandom(rng, 0, 255);
            s32.fillRandom(rng, -50, 50);
            if (!check(s8, randomCase(rng), uint8_t(rng.uniformInt(0, 255)), int(rng.uniformInt(0, 31)))) return;
            // Float sources get buffer offsets that are multiples of 4 (0 to 28); 8u sources take
            // any offset from 0 to 31.
            if (!check(s32, randomCase(rng), float(rng.uniformReal(-50, 50)), 4 * int(rng.uniformInt(0, 7)))) return;
        }
    // Every derivative type, aperture and window on a larger ROI.
    for (int type = 0; type < 3; ++type)
        for (int aperture : {3, 5})
            for (int window : {3, 5}) {
                // Type 1 with aperture 5 is refused, so that combination is left out.
                if (type == 1 && aperture == 5) continue;
                TestImage<uint8_t> s8(131, 67, 1, 2, 3);
                TestImage<float> s32(97, 53, 1, 2);
                s8.fillRandom(rng, 0, 255);
                s32.fillRandom(rng, -50, 50);
                // Each shape runs with the borderless form and with three border words on both
                // source types.
                for (int border : {-1, 0x13, 0xF0, 0x06}) {
                    if (!check(s8, Case{type, aperture, window, border}, uint8_t(40), 0)) return;
                    if (!check(s32, Case{type, aperture, window, border}, 2.5f, 8)) return;
                }
            }
}

// A constant image has zero derivatives everywhere, so every mean is 0 and the minimal eigenvalue
// must be exactly 0.
TEST(MinEigenVal, ConstantImageAndMixed) {
    TestImage<uint8_t> flat(33, 21, 1, 0);
    flat.fill([](int, int, int) { return 123; });
    int size = 0;
    ASSERT_EQ(kbriMinEigenValGetBufferSize_8u32f_C1R(ImageSize{33, 21}, 5, 5, &size), StatusOk);
    WorkBuffer buf(size, 0);
    TestImage<float> dst(33, 21);
    ASSERT_EQ(kbriMinEigenVal_8u32f_C1R(flat.roi(), flat.stepInt(), dst.roi(), dst.stepInt(), ImageSize{33, 21}, 0, 5, 5,
                                        buf.data()),
              StatusOk);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 33; ++x) ASSERT_EQ(dst.at(x, y), 0.0f);

    Rng rng(3612);
    TestImage<float> src(45, 38, 1, 2);
    src.fillRandom(rng, -10, 10);
    // For both apertures, type 2 must give the same bytes as type 0. The same work buffer serves
    // both runs, one after the other.
    for (int aperture : {3, 5}) {
        ASSERT_EQ(kbriMinEigenValGetBufferSize_32f_C1R(ImageSize{45, 38}, aperture, 3, &size), StatusOk);
        WorkBuffer b(size, 4);
        TestImage<float> sobel(45, 38), mixed(45, 38);
        ASSERT_EQ(run(src, sobel, Case{0, aperture, 3, 0x41}, 1.0f, b.data()), StatusOk);
        ASSERT_EQ(run(src, mixed, Case{2, aperture, 3, 0x41}, 1.0f, b.data()), StatusOk);
        EXPECT_TRUE(sobel.sameRoi(mixed));
    }
}

TEST(MinEigenVal, Statuses) {
    TestImage<float> src(8, 8), dst(8, 8);
    TestImage<uint8_t> s8(8, 8, 1, 0, 1);
    uint8_t buf[4096] = {};
    const ImageSize roi{8, 8};
    // Border form for 32f with value 0 and the 4096-byte buffer; only the tested arguments vary.
    auto f = [&](const float* s, int ss, float* d, int ds, ImageSize r, int type, int ap, int win, int border) {
        return kbriMinEigenValBorder_32f_C1R(s, ss, d, ds, r, type, ap, win, border, 0.0f, buf);
    };
    const int ss = src.stepInt(), ds = dst.stepInt();
    // A null work buffer is refused even with every other argument valid.
    EXPECT_EQ(kbriMinEigenValBorder_32f_C1R(src.roi(), ss, dst.roi(), ds, roi, 0, 3, 3, 1, 0.0f, nullptr),
              StatusNullPointer);
    // A null source is reported before the zero size, the bad type, aperture and window, and the
    // negative border.
    EXPECT_EQ(f(nullptr, ss, dst.roi(), ds, ImageSize{0, 0}, 9, 9, 9, -1), StatusNullPointer);
    EXPECT_EQ(f(src.roi(), ss, dst.roi(), ds, ImageSize{8, 0}, 9, 9, 9, -1), StatusBadSize);
    // 8 floats make a 32-byte row. Step 31 is shorter than that and gives StatusBadStep; step 34
    // is long enough but not a multiple of 4 and gives StatusMisalignedStep. The same holds for
    // the destination step.
    EXPECT_EQ(f(src.roi(), 31, dst.roi(), ds, roi, 9, 9, 9, -1), StatusBadStep);
    EXPECT_EQ(f(src.roi(), ss, dst.roi(), 31, roi, 9, 9, 9, -1), StatusBadStep);
    EXPECT_EQ(f(src.roi(), 34, dst.roi(), ds, roi, 9, 9, 9, -1), StatusMisalignedStep);
    EXPECT_EQ(f(src.roi(), ss, dst.roi(), 34, roi, 9, 9, 9, -1), StatusMisalignedStep);
    // Type 3 is a bad argument, and it is reported before aperture 4 and window 4.
    EXPECT_EQ(f(src.roi(), ss, dst.roi(), ds, roi, 3, 3, 3, 1), StatusBadArgument);
    EXPECT_EQ(f(src.roi(), ss, dst.roi(), ds, roi, 3, 4, 4, -1), StatusBadArgument);
    // Type 1 with aperture 5, aperture 4 and window 4 each give StatusBadSize.
    EXPECT_EQ(f(src.roi(), ss, dst.roi(), ds, roi, 1, 5, 3, 1), StatusBadSize);
    EXPECT_EQ(f(src.roi(), ss, dst.roi(), ds, roi, 0, 4, 3, 1), StatusBadSize);
    EXPECT_EQ(f(src.roi(), ss, dst.roi(), ds, roi, 0, 3, 4, -1), StatusBadSize);
    for (int word : {0x1000, 0x02, 0x04, 0x12, -1})
        EXPECT_EQ(f(src.roi(), ss, dst.roi(), ds, roi, 0, 3, 3, word), StatusBadBorder) << word;
    // Kind 5 and 0x106 pass the first test; the derivative filters refuse them.
    int size = 0;
    ASSERT_EQ(kbriMinEigenValGetBufferSize_32f_C1R(roi, 3, 3, &size), StatusOk);
    std::vector<uint8_t> work(static_cast<size_t>(size));
    // These words get through the measure's own border check and are refused by the derivative
    // filters. The destination stays 3.0, so nothing is written before that refusal.
    for (int word : {0x05, 0x106, 0x1F1, 0xF2}) {
        dst.fill([](int, int, int) { return 3.0f; });
        EXPECT_EQ(kbriMinEigenValBorder_32f_C1R(src.roi(), ss, dst.roi(), ds, roi, 0, 3, 3, word, 0.0f, work.data()),
                  StatusBadBorder)
            << word;
        EXPECT_EQ(dst.at(0, 0), 3.0f);
    }
    // A source step of exactly the row passes; the 8u form takes odd steps.
    EXPECT_EQ(kbriMinEigenVal_32f_C1R(src.roi(), 32, dst.roi(), 32, roi, 0, 3, 3, work.data()), StatusOk);
    ASSERT_EQ(kbriMinEigenValGetBufferSize_8u32f_C1R(roi, 3, 3, &size), StatusOk);
    std::vector<uint8_t> work8(static_cast<size_t>(size));
    // For 8u the source step only has to reach the 8-byte row: 9 passes and 7 does not. The float
    // destination still needs a multiple of 4.
    EXPECT_EQ(kbriMinEigenVal_8u32f_C1R(s8.roi(), 9, dst.roi(), ds, roi, 0, 3, 3, work8.data()), StatusOk);
    EXPECT_EQ(kbriMinEigenVal_8u32f_C1R(s8.roi(), 7, dst.roi(), ds, roi, 0, 3, 3, work8.data()), StatusBadStep);
    EXPECT_EQ(kbriMinEigenVal_8u32f_C1R(s8.roi(), 9, dst.roi(), 34, roi, 0, 3, 3, work8.data()), StatusMisalignedStep);
}

// align16(w) h 20 (8u: 16) plus the largest work area of the filters plus
// 224, under both names of each type.
TEST(MinEigenVal, BufferSize) {
    // Expected size: align16(w) * h * (16 for 8u, 20 for 32f) + the largest filter work area +
    // 224. Example: w = 17, h = 7, 32f gives 32 * 7 * 20 = 4480 plus the largest area plus 224.
    for (int w : {1, 15, 16, 17, 300})
        for (int h : {1, 7, 90})
            for (int aperture : {3, 5})
                for (int window : {3, 5})
                    for (bool is8u : {false, true}) {
                        const ImageSize roi{w, h};
                        // The derivative queries are made for 8u to 16s or 32f to 32f, matching
                        // the source type.
                        const PixelTypeCode from = is8u ? PixelType8u : PixelType32f, to = is8u ? PixelType16s : PixelType32f;
                        int s[5];
                        // Mask codes are aperture * 11 (33 or 55); Scharr is asked only for 33,
                        // and the lowpass for window * 11.
                        ASSERT_EQ(kbr::derivSobelXGetBufferSize(roi, aperture * 11, from, to, 1, &s[0]), StatusOk);
                        ASSERT_EQ(kbr::derivSobelYGetBufferSize(roi, aperture * 11, from, to, 1, &s[1]), StatusOk);
                        ASSERT_EQ(kbr::derivSobelXRevGetBufferSize(roi, aperture * 11, from, to, 1, &s[2]), StatusOk);
                        ASSERT_EQ(kbr::derivScharrGetBufferSize(roi, 33, from, to, 1, &s[3]), StatusOk);
                        ASSERT_EQ(kbriFilterLowpassGetBufferSize_32f_C1R(roi, window * 11, &s[4]), StatusOk);
                        const int largest = *std::max_element(s, s + 5);
                        const int expect = ((w + 15) & ~15) * h * (is8u ? 16 : 20) + largest + 224;
                        int a = 0, b = 0;
                        ASSERT_EQ((is8u ? kbriMinEigenValGetBufferSize_8u32f_C1R : kbriMinEigenValGetBufferSize_32f_C1R)(
                                      roi, aperture, window, &a),
                                  StatusOk);
                        ASSERT_EQ((is8u ? kbriEigenValsVecsGetBufferSize_8u32f_C1R
                                        : kbriEigenValsVecsGetBufferSize_32f_C1R)(roi, aperture, window, &b),
                                  StatusOk);
                        EXPECT_EQ(a, expect);
                        // EigenValsVecs must report the same size as MinEigenVal for every shape.
                        EXPECT_EQ(b, expect);
                    }
    // size starts at -1 so the last check can show that a failing query leaves it unwritten.
    int size = -1;
    // The null output pointer is reported before the zero size and the bad aperture and window.
    EXPECT_EQ(kbriMinEigenValGetBufferSize_32f_C1R(ImageSize{0, 0}, 4, 4, nullptr), StatusNullPointer);
    EXPECT_EQ(kbriMinEigenValGetBufferSize_32f_C1R(ImageSize{0, 5}, 3, 3, &size), StatusBadSize);
    EXPECT_EQ(kbriMinEigenValGetBufferSize_32f_C1R(ImageSize{5, 5}, 4, 3, &size), StatusBadSize);
    EXPECT_EQ(kbriMinEigenValGetBufferSize_32f_C1R(ImageSize{5, 5}, 3, 7, &size), StatusBadSize);
    // 20000 x 20000 exceeds what the size can hold; size must still be -1 afterwards.
    EXPECT_EQ(kbriMinEigenValGetBufferSize_32f_C1R(ImageSize{20000, 20000}, 3, 3, &size), StatusSizeTooLarge);
    EXPECT_EQ(size, -1);
}

}  // namespace
