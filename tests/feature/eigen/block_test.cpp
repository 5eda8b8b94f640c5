// Work buffers of the eigenvalue measures and of line suppression at every
// offset from a 64-byte boundary: the minimal eigenvalue and the
// eigenvalues and eigenvectors (planes from the buffer's first 32-byte
// boundary, the derivative and box filters' work area behind them), with
// and without border, both source types; line suppression's strips and
// tiles. The same output bits and nothing written beyond the reported size.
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

// One call's shape: the derivative type, aperture and window, and a border word. A border of -1
// selects the forms without border.
struct Layout {
    int w, h, type, aperture, window, border;  // border -1: the forms without border
};

// Odd widths: the product kernels' groups of four or eight and their ends,
// planes padded to sixteen floats.
const Layout kLayouts[] = {
    {37, 11, EigenDerivativeSobel, 3, 3, -1},
    {21, 9, EigenDerivativeScharr, 3, 5, -1},
    {19, 7, EigenDerivativeMixed, 5, 3, BorderReflect | BorderReadTop},
    {13, 5, EigenDerivativeSobel, 5, 5, BorderFixedValue},
    {17, 6, EigenDerivativeScharr, 3, 3, BorderReadAll},
    {1, 3, EigenDerivativeSobel, 3, 3, BorderRepeatEdge},
};

// Dispatches to one of eight functions by source type, eigenvector output and border. Value 77
// reaches only the bordered forms.
template <class S>
StatusCode measure(bool vectors, const TestImage<S>& src, TestImage<float>& dst, const Layout& l, uint8_t* buffer) {
    const ImageSize roi{l.w, l.h};
    const S value = S(77);
    if constexpr (sizeof(S) == 1) {
        if (vectors)
            return l.border < 0 ? kbriEigenValsVecs_8u32f_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), roi,
                                                              l.type, l.aperture, l.window, buffer)
                                : kbriEigenValsVecsBorder_8u32f_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(),
                                                                    roi, l.type, l.aperture, l.window, l.border, value,
                                                                    buffer);
        return l.border < 0 ? kbriMinEigenVal_8u32f_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), roi, l.type,
                                                        l.aperture, l.window, buffer)
                            : kbriMinEigenValBorder_8u32f_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), roi,
                                                              l.type, l.aperture, l.window, l.border, value, buffer);
    } else {
        if (vectors)
            return l.border < 0 ? kbriEigenValsVecs_32f_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), roi,
                                                            l.type, l.aperture, l.window, buffer)
                                : kbriEigenValsVecsBorder_32f_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(),
                                                                  roi, l.type, l.aperture, l.window, l.border, value,
                                                                  buffer);
        return l.border < 0 ? kbriMinEigenVal_32f_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), roi, l.type,
                                                      l.aperture, l.window, buffer)
                            : kbriMinEigenValBorder_32f_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), roi,
                                                            l.type, l.aperture, l.window, l.border, value, buffer);
    }
}

template <class S>
void sweep(bool vectors, const Layout& l, Rng& rng) {
    constexpr bool is8u = sizeof(S) == 1;
    const std::string what = std::string(is8u ? "8u " : "32f ") + (vectors ? "vectors " : "minimum ") +
                             std::to_string(l.w) + "x" + std::to_string(l.h) + " type " + std::to_string(l.type);
    // Diagonal stripes: (5x + 9y) % 24 below 12 gives 30, otherwise 210, plus noise of up to 25.
    // For example, x = 1, y = 1 gives 14, which is 210. The 8u values stay within 5..235.
    TestImage<S> src(l.w, l.h, 1, 2, 4);
    src.fill([&](int x, int y, int) {
        const int v = (x * 5 + y * 9) % 24 < 12 ? 30 : 210;
        return S(v + int(rng.uniformInt(-25, 25)));
    });
    int size = 0;
    // The size query is chosen by source type and by whether eigenvectors are produced, then
    // called with the layout's aperture and window.
    const auto sizeQuery = is8u ? (vectors ? kbriEigenValsVecsGetBufferSize_8u32f_C1R : kbriMinEigenValGetBufferSize_8u32f_C1R)
                                : (vectors ? kbriEigenValsVecsGetBufferSize_32f_C1R : kbriMinEigenValGetBufferSize_32f_C1R);
    ASSERT_EQ(sizeQuery(ImageSize{l.w, l.h}, l.aperture, l.window, &size), StatusOk) << what;
    // The eigenvector forms write six floats per pixel, so the destination is 6w floats wide.
    const int outputs = vectors ? 6 : 1;
    // The lambda runs once per buffer offset. The destination bytes it returns must be the same at
    // every offset.
    kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
        CallerBlock buffer(size, offset);
        TestImage<float> dst(outputs * l.w, l.h, 1, 0, 8);
        // The destination is pre-filled with -7 so unwritten floats would differ between offsets
        // or from written ones.
        dst.fill([](int, int, int) { return -7.0f; });
        EXPECT_EQ(measure(vectors, src, dst, l, buffer.data()), StatusOk) << what;
        // The guards of both the destination and the buffer must be intact, so nothing is written
        // beyond the reported size.
        EXPECT_TRUE(dst.guardsIntact() && buffer.guardsIntact()) << what << " offset " << offset;
        return kbrtest::bytesOf(dst);
    });
}

// Covers six layouts, each for the minimum and eigenvector outputs with 8u and 32f sources: 24
// sweeps.
TEST(EigenBlocks, BuffersAtEveryOffset) {
    Rng rng(9900);
    for (const Layout& l : kLayouts)
        for (bool vectors : {false, true}) {
            sweep<uint8_t>(vectors, l, rng);
            sweep<float>(vectors, l, rng);
        }
}

// One line suppression call's shape. path is only a label for failure messages.
struct SuppressionLayout {
    int w, h, filter, mask, n, border;
    const char* path;
};

const SuppressionLayout kSuppression[] = {
    {37, 23, DerivativeFilterSobel, MaskCode3x3, 3, BorderRepeatEdge, "strips and tiles"},
    {29, 19, DerivativeFilterSobel, MaskCode5x5, 4, BorderFixedValue | BorderReadLeft, "5x5, even window"},
    {31, 17, DerivativeFilterScharr, MaskCode3x3, 5, BorderReadAll, "tiles only"},
    {23, 13, DerivativeFilterCentralDiff, MaskCode3x3, 1, BorderFixedValue, "central difference, no window"},
    {19, 1, DerivativeFilterCentralDiff, MaskCode3x3, 3, BorderRepeatEdge, "one row"},
    {1, 9, DerivativeFilterSobel, MaskCode3x3, 2, BorderFixedValue | BorderReadBottom, "one column"},
};

TEST(LineSuppressionBlocks, BuffersAtEveryOffset) {
    Rng rng(9901);
    for (const SuppressionLayout& l : kSuppression) {
        // The source has a three-pixel margin, presumably so the border words that read outside
        // the ROI find data.
        TestImage<uint8_t> src(l.w, l.h, 1, 3, 4), feature(l.w, l.h, 1, 0, 2);
        src.fill([&](int x, int y, int) {
            const int v = (x * 3 + y * 11) % 30 < 15 ? 30 : 220;
            return uint8_t(v + int(rng.uniformInt(-20, 20)));
        });
        // Feature values are drawn from 1..255, so none is zero.
        feature.fill([&](int, int, int) { return uint8_t(rng.uniformInt(1, 255)); });
        int size = 0;
        // The size is queried for the layout's mask and window n, for one 8u channel.
        ASSERT_EQ(kbriLineSuppressionGetBufferSize(ImageSize{l.w, l.h}, l.mask, l.n, PixelType8u, 1, &size), StatusOk);
        kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
            CallerBlock buffer(size, offset);
            TestImage<uint8_t> dst(l.w, l.h, 1, 0, 3);
            // The destination is pre-filled with 0x77, so unwritten bytes show up in the
            // comparison across offsets.
            dst.fill([](int, int, int) { return 0x77; });
            const StatusCode s = kbriLineSuppression_8u_C1R(src.roi(), src.stepInt(), feature.roi(), feature.stepInt(),
                                                            dst.roi(), dst.stepInt(), ImageSize{l.w, l.h}, l.filter,
                                                            l.mask, l.n, 2.0f, l.border, 90, buffer.data());
            // The path label names which layout failed.
            EXPECT_EQ(s, StatusOk) << l.path;
            EXPECT_TRUE(dst.guardsIntact() && buffer.guardsIntact()) << l.path << " offset " << offset;
            return kbrtest::bytesOf(dst);
        });
    }
}

}  // namespace
