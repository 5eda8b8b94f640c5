// Eigenvalues and eigenvectors: bit for bit against the composition of the
// library's derivative filters and box means with the per-pixel
// decomposition, over source types, derivative types, apertures, windows,
// border words and destination steps; the constant image; the statuses in
// their order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "feature/eigen/eigen_reference.h"
#include "feature/eigen/measure_harness.h"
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

// The destination: 6 floats per pixel with guard bytes behind every row.
struct Out {
    TestImage<float> image;
    Out(int w, int h, int pad) : image(6 * w, h, 1, 0, pad, 4) {}
    // Component k of pixel (x, y) sits at float column 6 x + k; pixel 2, component 3 is column 15.
    float at(int x, int y, int k) { return image.at(6 * x + k, y); }
};

// The eigenvalues and eigenvectors under the check of both measures.
struct EigenVecs {
    // The number of floats each pixel receives, matching Out's width of 6 w.
    static constexpr int kOutputs = 6;
    // Picks the buffer-size query by source type; aperture and window go through unchanged, so the
    // buffer fits exactly the case being run.
    static StatusCode size(bool is8u, ImageSize roi, int aperture, int window, int* size) {
        return (is8u ? kbriEigenValsVecsGetBufferSize_8u32f_C1R : kbriEigenValsVecsGetBufferSize_32f_C1R)(
            roi, aperture, window, size);
    }
    static StatusCode call(const TestImage<uint8_t>& src, float* d, int ds, const Case& k, uint8_t value,
                           uint8_t* buf) {
        const ImageSize roi{src.width(), src.height()};
        // A negative border selects the form without border words, and the fill value is then not
        // passed at all.
        if (k.border < 0)
            return kbriEigenValsVecs_8u32f_C1R(src.roi(), src.stepInt(), d, ds, roi, k.type, k.aperture, k.window, buf);
        return kbriEigenValsVecsBorder_8u32f_C1R(src.roi(), src.stepInt(), d, ds, roi, k.type, k.aperture, k.window,
                                                 k.border, value, buf);
    }
    static StatusCode call(const TestImage<float>& src, float* d, int ds, const Case& k, float value, uint8_t* buf) {
        const ImageSize roi{src.width(), src.height()};
        if (k.border < 0)
            return kbriEigenValsVecs_32f_C1R(src.roi(), src.stepInt(), d, ds, roi, k.type, k.aperture, k.window, buf);
        return kbriEigenValsVecsBorder_32f_C1R(src.roi(), src.stepInt(), d, ds, roi, k.type, k.aperture, k.window,
                                               k.border, value, buf);
    }
    // Takes the means as (a, b, c) but hands eigenSix (a, c, b), so b stays the cross term. Type 1
    // gets sign +1 and types 0 and 2 get -1, the same type that is only ever run with aperture 3.
    static void expect(float a, float b, float c, const Case& k, float* out) {
        const eigentest::SixValues e =
            eigentest::eigenSix(a, c, b, eigentest::eigenScale(k.type, k.aperture), k.type == 1 ? 1 : -1);
        for (int j = 0; j < 6; ++j) out[j] = e.v[j];
    }
};

// The callers stop the whole test as soon as this returns false.
template <class S>
bool check(const TestImage<S>& src, const Case& k, S value, int offset, int pad) {
    return eigentest::checkMeasure<EigenVecs>(src, k, value, offset, pad);
}

// The overload of EigenVecs::call is chosen by the source type S, so one template covers both
// sources.
template <class S>
StatusCode run(const TestImage<S>& src, Out& dst, const Case& k, S value, uint8_t* buf) {
    return EigenVecs::call(src, dst.image.roi(), dst.image.stepInt(), k, value, buf);
}

TEST(EigenValsVecs, AgainstComposition) {
    Rng rng(3701);
    // -1 selects the forms without border; the rest are border words passed as they stand.
    const int words[6] = {-1, 0x01, 0x03, 0x06, 0x13, 0xF0};
    int n = 0;
    for (int h = 1; h <= 20; ++h)
        for (int w = 1; w <= 20; w += 1 + (h % 2)) {
            Case k{};
            // The case cycles with n: n = 0 gives type 0, aperture 3, window 3, border -1; n = 3
            // gives aperture 5; n = 6 gives window 5; n = 12 gives border word 0x01. Type 1 is
            // forced to aperture 3, so n = 4 still uses 3 although (n / 3) % 2 is 1.
            k.type = n % 3;
            k.aperture = k.type == 1 ? 3 : 3 + 2 * ((n / 3) % 2);
            k.window = 3 + 2 * ((n / 6) % 2);
            k.border = words[(n / 12) % 6];
            ++n;
            TestImage<uint8_t> s8(w, h, 1, 2, int(rng.uniformInt(0, 7)));
            TestImage<float> s32(w, h, 1, 2, 4 * int(rng.uniformInt(0, 3)));
            // Smooth blocks with noise: every branch of the decomposition.
            const int block = int(rng.uniformInt(1, 4));
            // Here % binds before ^, so the block pattern is reduced to 0..255 first and the noise
            // of 0..3 flips only its low two bits. With block 2 at (0, 0): (37 + 91) % 256 = 128,
            // giving 128..131.
            s8.fill([&](int x, int y, int) { return ((x + 2) / block * 37 + (y + 2) / block * 91) % 256 ^ int(rng.uniformInt(0, 3)); });
            s32.fillRandom(rng, -50, 50);
            if (!check(s8, k, uint8_t(rng.uniformInt(0, 255)), int(rng.uniformInt(0, 63)), int(rng.uniformInt(0, 3)) * 4))
                return;
            if (!check(s32, k, float(rng.uniformReal(-50, 50)), 4 * int(rng.uniformInt(0, 15)), 4)) return;
        }
    // Larger fixed images, every valid type, aperture and window, each against all six border
    // words; type 1 with aperture 5 is skipped, as in the loop above.
    for (int type = 0; type < 3; ++type)
        for (int aperture : {3, 5})
            for (int window : {3, 5}) {
                if (type == 1 && aperture == 5) continue;
                TestImage<uint8_t> s8(123, 61, 1, 2, 1);
                TestImage<float> s32(77, 45, 1, 2);
                s8.fillRandom(rng, 0, 255);
                s32.fillRandom(rng, -50, 50);
                for (int border : words) {
                    if (!check(s8, Case{type, aperture, window, border}, uint8_t(11), 3, 0)) return;
                    if (!check(s32, Case{type, aperture, window, border}, -1.5f, 12, 8)) return;
                }
            }
}

// A constant source has zero derivatives, so every product and mean is zero and the decomposition
// must write six zeros for each derivative type.
TEST(EigenValsVecs, ConstantImage) {
    for (int type = 0; type < 3; ++type) {
        TestImage<float> flat(21, 13, 1, 0);
        flat.fill([](int, int, int) { return 42.0f; });
        int size = 0;
        ASSERT_EQ(kbriEigenValsVecsGetBufferSize_32f_C1R(ImageSize{21, 13}, 3, 5, &size), StatusOk);
        WorkBuffer buf(size, 0);
        Out dst(21, 13, 0);
        ASSERT_EQ(run(flat, dst, Case{type, 3, 5, -1}, 0.0f, buf.data()), StatusOk);
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 21; ++x)
                for (int j = 0; j < 6; ++j) ASSERT_EQ(dst.at(x, y, j), 0.0f);
    }
}

TEST(EigenValsVecs, Statuses) {
    TestImage<float> src(8, 8);
    TestImage<uint8_t> s8(8, 8, 1, 0, 1);
    Out dst(8, 8, 0);
    uint8_t buf[64] = {};
    const ImageSize roi{8, 8};
    const int ss = src.stepInt(), ds = dst.image.stepInt();
    float* d = dst.image.roi();
    // Fixes the source, ROI and fill value 0, so each call varies only the step, the case, the
    // border word and the buffer.
    auto f = [&](int dstep, int type, int ap, int win, int border, uint8_t* b) {
        return kbriEigenValsVecsBorder_32f_C1R(src.roi(), ss, d, dstep, roi, type, ap, win, border, 0.0f, b);
    };
    // Everything else is invalid too, so the pointer check must come first.
    EXPECT_EQ(kbriEigenValsVecsBorder_32f_C1R(nullptr, ss, d, ds, ImageSize{0, 0}, 9, 9, 9, -1, 0.0f, buf),
              StatusNullPointer);
    // A zero width with a valid pointer yields BadSize before the step or any argument is looked
    // at.
    EXPECT_EQ(kbriEigenValsVecsBorder_32f_C1R(src.roi(), ss, d, ds, ImageSize{0, 8}, 9, 9, 9, -1, 0.0f, buf),
              StatusBadSize);
    // 8 pixels of 6 floats need 192 bytes; 188 is too short.
    EXPECT_EQ(f(24 * 8 - 4, 9, 9, 9, -1, buf), StatusBadStep);
    // 194 is long enough but not a multiple of 4.
    EXPECT_EQ(f(24 * 8 + 2, 9, 9, 9, -1, buf), StatusMisalignedStep);
    // Type 3 and aperture 4 are refused as BadArgument even though window 9 is also invalid, so
    // arguments are tested before the window.
    EXPECT_EQ(f(ds, 3, 4, 9, -1, buf), StatusBadArgument);
    // Type 1 with aperture 5 is refused as a size, not as an argument.
    EXPECT_EQ(f(ds, 1, 5, 3, 1, buf), StatusBadSize);
    // An even window gives BadSize.
    EXPECT_EQ(f(ds, 0, 3, 4, 1, buf), StatusBadSize);
    // These words fail the first test, which answers before the 64-byte buffer is ever used.
    for (int word : {0x1000, 0x102, 0x12})
        EXPECT_EQ(f(ds, 0, 3, 3, word, buf), StatusBadBorder) << word;
    // Words the first test lets through and the derivative filters refuse:
    // the destination stays untouched.
    int size = 0;
    ASSERT_EQ(kbriEigenValsVecsGetBufferSize_32f_C1R(roi, 3, 3, &size), StatusOk);
    std::vector<uint8_t> work(static_cast<size_t>(size));
    dst.image.fill([](int, int, int) { return 5.0f; });
    // The destination is preset to 5 so any write before the refusal would show.
    for (int word : {0x05, 0x106, 0xFFF}) {
        EXPECT_EQ(f(ds, 0, 3, 3, word, work.data()), StatusBadBorder) << word;
        EXPECT_EQ(dst.at(0, 0, 0), 5.0f);
    }
    // A destination step of 24 w is enough; the 8u forms take odd source steps.
    EXPECT_EQ(f(24 * 8, 0, 3, 3, 1, work.data()), StatusOk);
    ASSERT_EQ(kbriEigenValsVecsGetBufferSize_8u32f_C1R(roi, 3, 3, &size), StatusOk);
    std::vector<uint8_t> work8(static_cast<size_t>(size));
    // An 8u source step of 9 covers width 8 and is accepted; 7 is shorter than one row.
    EXPECT_EQ(kbriEigenValsVecs_8u32f_C1R(s8.roi(), 9, d, ds, roi, 0, 3, 3, work8.data()), StatusOk);
    EXPECT_EQ(kbriEigenValsVecs_8u32f_C1R(s8.roi(), 7, d, ds, roi, 0, 3, 3, work8.data()), StatusBadStep);
}

}  // namespace
