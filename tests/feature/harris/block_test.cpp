// The Harris response's work buffer at every offset from a 64-byte boundary
// (each block lays out its planes from the buffer's first 64-byte boundary
// and hands the rest to the gradient, copy and box filters): border strips,
// interior tiles and single-row copies, both source types, the same
// response bits and nothing written beyond the reported size. (Line
// suppression, on the same cut and buffer size: tests/feature/eigen.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kbrcv.h"
#include "support/caller_block.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::CallerBlock;
using kbrtest::Rng;
using kbrtest::TestImage;

struct Layout {
    int w, h, filter, mask, c, border;
    const char* path;
};

const Layout kLayouts[] = {
    {37, 23, DerivativeFilterSobel, MaskCode3x3, 3, BorderRepeatEdge, "strips and tiles"},
    {29, 19, DerivativeFilterSobel, MaskCode5x5, 4, BorderReflect | BorderReadLeft, "5x5, even window"},
    {31, 17, DerivativeFilterScharr, MaskCode3x3, 5, BorderReadAll, "tiles only"},
    {23, 13, DerivativeFilterCentralDiff, MaskCode3x3, 1, BorderFixedValue, "central difference, no window"},
    {19, 1, DerivativeFilterCentralDiff, MaskCode3x3, 3, BorderRepeatEdge, "one row, copied"},
    {1, 9, DerivativeFilterSobel, MaskCode3x3, 2, BorderFixedValue | BorderReadBottom, "one column"},
};

template <class S>
void sweep(const Layout& l, Rng& rng) {
    constexpr bool is8u = sizeof(S) == 1;
    const std::string what = std::string(is8u ? "8u " : "32f ") + l.path;
    TestImage<S> src(l.w, l.h, 1, 3, 4);
    src.fill([&](int x, int y, int) {
        const int v = (x * 7 + y * 13) % 40 < 20 ? 40 : 200;
        return S(v + int(rng.uniformInt(-15, 15)));
    });
    int size = 0;
    ASSERT_EQ(kbriHarrisCornerGetBufferSize(ImageSize{l.w, l.h}, l.mask, l.c, is8u ? PixelType8u : PixelType32f, 1,
                                            &size),
              StatusOk)
        << what;
    kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
        CallerBlock buffer(size, offset);
        TestImage<float> dst(l.w, l.h, 1, 0, 8);
        dst.fill([](int, int, int) { return -7.0f; });
        StatusCode s;
        if constexpr (is8u)
            s = kbriHarrisCorner_8u32f_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), ImageSize{l.w, l.h},
                                           l.filter, l.mask, l.c, 0.04f, 0.001f, l.border, 90, buffer.data());
        else
            s = kbriHarrisCorner_32f_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), ImageSize{l.w, l.h},
                                         l.filter, l.mask, l.c, 0.04f, 0.001f, l.border, 90.0f, buffer.data());
        EXPECT_EQ(s, StatusOk) << what;
        EXPECT_TRUE(dst.guardsIntact() && buffer.guardsIntact()) << what << " offset " << offset;
        return kbrtest::bytesOf(dst);
    });
}

TEST(HarrisBlocks, BuffersAtEveryOffset) {
    Rng rng(9800);
    for (const Layout& l : kLayouts) {
        sweep<uint8_t>(l, rng);
        sweep<float>(l, rng);
    }
}

}  // namespace
