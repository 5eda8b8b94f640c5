// The fixed-kernel border filters with their work buffer, of exactly the
// reported size, at every offset from a 64-byte boundary (guarded, poisoned
// under AddressSanitizer): the same bytes as at offset 0. The buffer holds no
// address across calls; the driver lays it out afresh from its first byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kbrcv.h"
#include "support/caller_block.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::CallerBlock;
using kbrtest::Rng;
using kbrtest::TestImage;

// An odd width that reaches every vector body and its tail; taller than the
// ring of rows.
constexpr int kW = 37, kH = 23;

template <class S, class D>
using Filter = StatusCode(KBR_CALL*)(const S*, int, D*, int, ImageSize, MaskCode, BorderWord, S, uint8_t*);
using SizeFn = StatusCode(KBR_CALL*)(ImageSize, MaskCode, int*);

template <class S, class D>
void sweep(Filter<S, D> filter, SizeFn sizeFn, const char* name) {
    SCOPED_TRACE(name);
    Rng rng(uint64_t(sizeof(S) * 10 + sizeof(D)));
    TestImage<S> src(kW, kH, 1, 2, 4, 1 * int(sizeof(S)));
    if constexpr (sizeof(S) == 4) src.fillRandom(rng, -100.0, 100.0);
    else src.fillRandom(rng);
    TestImage<D> dst(kW, kH, 1, 0, 3 * int(sizeof(D)), 2 * int(sizeof(D)));
    struct Case {
        MaskCode mask;
        int word;
    };
    for (const Case c : {Case{MaskCode3x3, BorderReflect}, Case{MaskCode5x5, BorderFixedValue | BorderReadTop},
                         Case{MaskCode5x5, BorderRepeatEdge}, Case{MaskCode3x3, BorderReadAll}}) {
        int size = -1;
        ASSERT_EQ(sizeFn(ImageSize{kW, kH}, c.mask, &size), StatusOk);
        kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
            CallerBlock buffer(size, offset);
            for (int y = 0; y < kH; ++y) std::memset(dst.row(y), 0x3C, std::size_t(dst.rowBytes()));
            EXPECT_EQ(filter(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), ImageSize{kW, kH}, c.mask, c.word,
                             S(7), buffer.data()),
                      StatusOk);
            EXPECT_TRUE(buffer.guardsIntact() && dst.guardsIntact()) << "mask " << c.mask << ", offset " << offset;
            return kbrtest::bytesOf(dst);
        });
    }
}

TEST(FixedCallerBlocks, WorkBufferAtEveryOffset) {
    sweep<float, float>(kbriFilterLaplacianBorder_32f_C1R, kbriFilterLaplacianGetBufferSize_32f_C1R, "Laplacian 32f");
    sweep<float, float>(kbriFilterLowpassBorder_32f_C1R, kbriFilterLowpassGetBufferSize_32f_C1R, "Lowpass 32f");
    sweep<float, float>(kbriFilterSobelCrossBorder_32f_C1R, kbriFilterSobelCrossGetBufferSize_32f_C1R,
                        "SobelCross 32f");
    sweep<uint8_t, int16_t>(kbriFilterLaplacianBorder_8u16s_C1R, kbriFilterLaplacianGetBufferSize_8u16s_C1R,
                            "Laplacian 8u16s");
    sweep<uint8_t, uint8_t>(kbriFilterLowpassBorder_8u_C1R, kbriFilterLowpassGetBufferSize_8u_C1R, "Lowpass 8u");
    sweep<uint8_t, int16_t>(kbriFilterSobelCrossBorder_8u16s_C1R, kbriFilterSobelCrossGetBufferSize_8u16s_C1R,
                            "SobelCross 8u16s");
}

}  // namespace
