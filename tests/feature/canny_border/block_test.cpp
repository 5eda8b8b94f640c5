// The bordered Canny detector's work buffer at every offset from a 64-byte
// boundary: the pipelines (laid out from the block's first 32-byte
// boundary), the small heights (from the block's own start) and the
// bordered copy of small ROIs give the same edges and write nothing beyond
// the reported size.
#include <gtest/gtest.h>

#include <algorithm>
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
    int w, h, filter, mask, norm, border;
    const char* path;
};

const Layout kLayouts[] = {
    {37, 9, DerivativeFilterSobel, MaskCode3x3, GradientNormL1, BorderRepeatEdge, "3x3 pipeline"},
    {37, 9, DerivativeFilterSobel, MaskCode5x5, GradientNormL2, BorderFixedValue | BorderReadTop, "5x5 pipeline"},
    {29, 7, DerivativeFilterScharr, MaskCode3x3, GradientNormL2, BorderReadAll, "Scharr, read all round"},
    {21, 3, DerivativeFilterSobel, MaskCode3x3, GradientNormL1, BorderRepeatEdge, "three rows"},
    {19, 1, DerivativeFilterSobel, MaskCode5x5, GradientNormL2, BorderFixedValue | BorderReadLeft, "one row"},
    {2, 10, DerivativeFilterSobel, MaskCode3x3, GradientNormL1, BorderRepeatEdge, "bordered copy, pipeline"},
    {4, 2, DerivativeFilterScharr, MaskCode3x3, GradientNormL2, BorderFixedValue, "bordered copy, two rows"},
    {3, 6, DerivativeFilterSobel, MaskCode5x5, GradientNormL1, BorderRepeatEdge | BorderReadRight, "5x5 copy"},
};

TEST(CannyBorderBlocks, BuffersAtEveryOffset) {
    Rng rng(9700);
    for (const Layout& l : kLayouts) {
        // Two pixels of margin for the read flags; blocks of grey with noise.
        TestImage<uint8_t> src(l.w, l.h, 1, 2, 5);
        std::vector<int> level(64);
        for (int& v : level) v = int(rng.uniformInt(0, 255));
        src.fill([&](int x, int y, int) {
            return uint8_t(std::clamp(level[size_t(((x + 2) / 2 + 5 * ((y + 2) / 2)) % 64)] + int(rng.uniformInt(-9, 9)),
                                      0, 255));
        });
        int size = 0;
        ASSERT_EQ(kbriCannyBorderGetSize(ImageSize{l.w, l.h}, 0, l.mask, 0, &size), StatusOk);
        int edges = 0;
        kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
            CallerBlock buffer(size, offset);
            TestImage<uint8_t> dst(l.w, l.h, 1, 0, 3);
            dst.fill([](int, int, int) { return 0x77; });
            const StatusCode s = kbriCannyBorder_8u_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(),
                                                        ImageSize{l.w, l.h}, l.filter, l.mask, l.border, 90, 60.0f,
                                                        200.0f, l.norm, buffer.data());
            EXPECT_EQ(s, StatusOk) << l.path;
            EXPECT_TRUE(dst.guardsIntact() && buffer.guardsIntact()) << l.path << " offset " << offset;
            std::vector<uint8_t> out = kbrtest::bytesOf(dst);
            edges = 0;
            for (uint8_t b : out) edges += b == 255;
            return out;
        });
        EXPECT_GT(edges, 0) << l.path;
    }
}

}  // namespace
