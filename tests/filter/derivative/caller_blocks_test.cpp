// The work buffers of the derivative filters with border, the gradient
// vectors and the bordered box filter, of exactly the reported size, at every
// offset from a 64-byte boundary (guarded, poisoned under AddressSanitizer):
// the same bytes as at offset 0. The detectors and corner measures hand
// these functions parts of their own callers' buffers, at any byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "filter/derivative/derivative.h"
#include "kbrcv.h"
#include "support/caller_block.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::CallerBlock;
using kbrtest::Rng;
using kbrtest::TestImage;

// One ROI size serves every sweep in this file, and each buffer size is queried for this size
// only, so changing it changes the exact byte count handed to every call.
constexpr int kW = 37, kH = 11;

// Pointer type matching the derivative entry points: source, source step, destination, destination
// step, ROI, mask, border word, border value, work buffer. The border value is float when the
// source element has 4 bytes and int32_t otherwise, so S = float gives float and S = uint8_t gives
// int32_t.
template <class S, class D>
using Deriv = StatusCode (*)(const S*, int32_t, D*, int32_t, ImageSize, int32_t, int32_t,
                             std::conditional_t<sizeof(S) == 4, float, int32_t>, uint8_t*);
using DerivSize = StatusCode (*)(ImageSize, int32_t, PixelTypeCode, PixelTypeCode, int32_t, int32_t*);

// Queries the work-buffer size once, then for each of three border words lets
// expectSameAtEveryBlockOffset call fn with a block of exactly that size at each offset, and
// returns the destination bytes that are compared with those at offset 0.
template <class S, class D>
void sweepDerivative(Deriv<S, D> fn, DerivSize sizeFn, int mask, const char* name) {
    SCOPED_TRACE(name);
    // The seed depends on mask and element size, so each mask and type pair gets its own
    // repeatable input; a mask code m with a float source seeds m + 4.
    Rng rng(uint64_t(mask) + sizeof(S));
    TestImage<S> src(kW, kH, 1, 2, 4, int(sizeof(S)));
    // A float source gets values in [-100, 100]; an 8u source uses fillRandom's default range.
    if constexpr (sizeof(S) == 4) src.fillRandom(rng, -100.0, 100.0);
    else src.fillRandom(rng);
    TestImage<D> dst(kW, kH, 1, 0, 3 * int(sizeof(D)), int(sizeof(D)));
    // These two codes must match the element types of fn: float gives 32f to 32f and uint8_t gives
    // 8u to 16s, the only pairs this template handles.
    const PixelTypeCode srcType = sizeof(S) == 4 ? PixelType32f : PixelType8u;
    const PixelTypeCode dstType = sizeof(S) == 4 ? PixelType32f : PixelType16s;
    int32_t size = -1;
    ASSERT_EQ(sizeFn(ImageSize{kW, kH}, mask, srcType, dstType, 1, &size), StatusOk);
    // The int casts let the plain enumerators share one initializer list with the combined
    // fixed-value word.
    for (int word : {int(BorderReflect), BorderFixedValue | BorderReadLeft, int(BorderReadAll)})
        kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
            CallerBlock buffer(size, offset);
            // Every offset starts from the same destination bytes, so the comparison sees only
            // what the call wrote; without the refill, a pixel the call skips would keep the
            // previous offset's result and hide the miss.
            for (int y = 0; y < kH; ++y) std::memset(dst.row(y), 0x3C, std::size_t(dst.rowBytes()));
            // The border value 5 reaches fn as float or int32_t through the conditional parameter
            // type.
            EXPECT_EQ(fn(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), ImageSize{kW, kH}, mask, word, 5,
                         buffer.data()),
                      StatusOk);
            EXPECT_TRUE(buffer.guardsIntact() && dst.guardsIntact()) << "word " << word << ", offset " << offset;
            return kbrtest::bytesOf(dst);
        });
}

// Sobel runs with both masks and both type pairs; Scharr runs with the 3x3 mask only, since its
// entry points reject the 5x5 code. The reversed Sobel has its own size function, while Scharr x
// and y share one.
TEST(DerivativeCallerBlocks, DerivativeBuffersAtEveryOffset) {
    for (int mask : {MaskCode3x3, MaskCode5x5}) {
        sweepDerivative<float, float>(kbr::derivSobelXBorder_32f_C1R, kbr::derivSobelXGetBufferSize, mask, "Sobel x 32f");
        sweepDerivative<float, float>(kbr::derivSobelYBorder_32f_C1R, kbr::derivSobelYGetBufferSize, mask, "Sobel y 32f");
        sweepDerivative<float, float>(kbr::derivSobelXRevBorder_32f_C1R, kbr::derivSobelXRevGetBufferSize, mask,
                                      "reversed Sobel x 32f");
        sweepDerivative<uint8_t, int16_t>(kbr::derivSobelXBorder_8u16s_C1R, kbr::derivSobelXGetBufferSize, mask,
                                          "Sobel x 8u16s");
        sweepDerivative<uint8_t, int16_t>(kbr::derivSobelYBorder_8u16s_C1R, kbr::derivSobelYGetBufferSize, mask,
                                          "Sobel y 8u16s");
        sweepDerivative<uint8_t, int16_t>(kbr::derivSobelXRevBorder_8u16s_C1R, kbr::derivSobelXRevGetBufferSize,
                                          mask, "reversed Sobel x 8u16s");
    }
    sweepDerivative<float, float>(kbr::derivScharrXBorder_32f_C1R, kbr::derivScharrGetBufferSize, MaskCode3x3,
                                  "Scharr x 32f");
    sweepDerivative<float, float>(kbr::derivScharrYBorder_32f_C1R, kbr::derivScharrGetBufferSize, MaskCode3x3,
                                  "Scharr y 32f");
    sweepDerivative<uint8_t, int16_t>(kbr::derivScharrXBorder_8u16s_C1R, kbr::derivScharrGetBufferSize, MaskCode3x3,
                                      "Scharr x 8u16s");
    sweepDerivative<uint8_t, int16_t>(kbr::derivScharrYBorder_8u16s_C1R, kbr::derivScharrGetBufferSize, MaskCode3x3,
                                      "Scharr y 8u16s");
}

// All four outputs of one call, each norm, both operators.
template <class S, class D, class Fn>
void sweepGradient(Fn fn, int mask, const char* name) {
    SCOPED_TRACE(name);
    // A different seed formula from the derivative sweep (mask × 3 + element size), so the
    // gradient input differs from the derivative input for the same mask.
    Rng rng(uint64_t(mask) * 3 + sizeof(S));
    TestImage<S> src(kW, kH, 1, 2, 4, int(sizeof(S)));
    if constexpr (sizeof(S) == 4) src.fillRandom(rng, -100.0, 100.0);
    else src.fillRandom(rng);
    // Four separate output images; the angle is always float, whatever D is.
    TestImage<D> dx(kW, kH, 1, 0, 4, 0), dy(kW, kH, 1, 0, 4, 2 * int(sizeof(D))), mag(kW, kH, 1, 0, 8, 3 * int(sizeof(D)));
    TestImage<float> angle(kW, kH, 1, 0, 4, 12);
    int32_t size = -1;
    // This size function takes only the source type, not the output types.
    ASSERT_EQ(kbr::gradientComponentsGetBufferSize(ImageSize{kW, kH}, mask, sizeof(S) == 4 ? PixelType32f : PixelType8u,
                                                   1, &size),
              StatusOk);
    // Two norms by two border words gives four configurations per mask, each swept over every
    // offset.
    for (int norm : {GradientNormL1, GradientNormL2})
        for (int word : {int(BorderRepeatEdge), BorderFixedValue | BorderReadBottom})
            kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
                CallerBlock buffer(size, offset);
                EXPECT_EQ(fn(src.roi(), src.stepInt(), dx.roi(), dx.stepInt(), dy.roi(), dy.stepInt(), mag.roi(),
                             mag.stepInt(), angle.roi(), angle.stepInt(), ImageSize{kW, kH}, mask, norm, word, S(9),
                             buffer.data()),
                          StatusOk);
                EXPECT_TRUE(buffer.guardsIntact() && dx.guardsIntact() && dy.guardsIntact() && mag.guardsIntact() &&
                            angle.guardsIntact())
                    << "norm " << norm << ", word " << word << ", offset " << offset;
                // dx, dy, magnitude and angle are joined in that order, so one comparison covers
                // all four outputs, and a difference in any of them fails that offset.
                std::vector<uint8_t> out = kbrtest::bytesOf(dx);
                for (const auto& b : {kbrtest::bytesOf(dy), kbrtest::bytesOf(mag), kbrtest::bytesOf(angle)})
                    out.insert(out.end(), b.begin(), b.end());
                return out;
            });
}

TEST(DerivativeCallerBlocks, GradientBuffersAtEveryOffset) {
    for (int mask : {MaskCode3x3, MaskCode5x5}) {
        sweepGradient<uint8_t, int16_t>(kbr::gradientComponentsSobel_8u16s_C1R, mask, "Sobel 8u16s");
        sweepGradient<float, float>(kbr::gradientComponentsSobel_32f_C1R, mask, "Sobel 32f");
    }
    sweepGradient<uint8_t, int16_t>(kbr::gradientComponentsScharr_8u16s_C1R, MaskCode3x3, "Scharr 8u16s");
    sweepGradient<float, float>(kbr::gradientComponentsScharr_32f_C1R, MaskCode3x3, "Scharr 32f");
}

// Square, non-square (5x4) and one-row (7x1) box masks, each under three border words.
TEST(DerivativeCallerBlocks, BoxFilterBufferAtEveryOffset) {
    Rng rng(61);
    TestImage<float> src(kW, kH, 1, 3, 4, 4);
    src.fillRandom(rng, -100.0, 100.0);
    TestImage<float> dst(kW, kH, 1, 0, 8, 8);
    // Unlike the derivative entries, the box filter takes its border value by pointer.
    const float value = 2.5f;
    for (const ImageSize mask : {ImageSize{3, 3}, ImageSize{5, 4}, ImageSize{7, 1}})
        for (int word : {int(BorderReflect), int(BorderFixedValue), int(BorderReadAll)}) {
            int32_t size = -1;
            // Queried again for each border word, because the border word is not an argument of
            // the size function.
            ASSERT_EQ(kbr::meanFilterBorderGetBufferSize(ImageSize{kW, kH}, mask, PixelType32f, 1, &size), StatusOk);
            kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
                CallerBlock buffer(size, offset);
                for (int y = 0; y < kH; ++y) std::memset(dst.row(y), 0x3C, std::size_t(dst.rowBytes()));
                EXPECT_EQ(kbr::meanFilterBorder_32f_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(),
                                                        ImageSize{kW, kH}, mask, word, &value, buffer.data()),
                          StatusOk);
                EXPECT_TRUE(buffer.guardsIntact() && dst.guardsIntact())
                    << mask.width << "x" << mask.height << ", word " << word << ", offset " << offset;
                return kbrtest::bytesOf(dst);
            });
        }
}

}  // namespace
