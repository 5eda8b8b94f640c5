// The work buffer at any byte: both reconstructions of every pixel type and
// both neighbourhoods give, with the buffer at each offset 0 to 63 from a
// 64-byte boundary, the bytes they give at offset 0 (which are the
// definition's), and write nothing beyond the buffer. The buffer holds
// nothing between calls: moved elsewhere after a call (the original freed),
// it serves the next call alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kbrcv.h"
#include "recon_reference.h"
#include "support/caller_block.h"

namespace {

using kbrtest::CallerBlock;
using recontest::Grid;

// Rows of odd width that reach the vector bodies of every type and their
// tails; small values so that the passes propagate far.
constexpr int kW = 37, kH = 9;

template <class T>
Grid<T> randomGrid(kbrtest::Rng& rng) {
    Grid<T> g(kW, kH);
    for (auto& v : g.v) v = T(rng.uniformInt(0, 9));
    return g;
}

template <class T>
void sweep(uint64_t seed) {
    kbrtest::Rng rng(seed);
    const Grid<T> mask = randomGrid<T>(rng), marker = randomGrid<T>(rng);
    const int step = kW * int(sizeof(T));
    int size = 0;
    ASSERT_EQ(kbriMorphReconstructGetBufferSize({kW, kH}, recontest::pixelTypeOf<T>(), 1, &size), StatusOk);
    kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
        SCOPED_TRACE("buffer offset " + std::to_string(offset));
        std::vector<Grid<T>> out;
        CallerBlock buffer(size, offset);
        for (bool dilate : {true, false})
            for (NormCode norm : {NormL1, NormInf}) {
                Grid<T> result = marker;
                EXPECT_EQ(recontest::reconstruct(dilate, mask.v.data(), step, result.v.data(), step, {kW, kH},
                                                 buffer.data(), norm),
                          StatusOk);
                EXPECT_TRUE(buffer.guardsIntact());
                if (offset == 0) {
                    EXPECT_TRUE(result == recontest::oracle(mask, marker, norm == NormInf, dilate));
                }
                out.push_back(result);
                buffer = kbrtest::moveBlock(buffer, kbrtest::companionOffset(offset + int(out.size())));
            }
        return out;
    });
}

TEST(ReconstructBlockOffsets, EveryTypeAtEveryOffset) {
    sweep<uint8_t>(1);
    sweep<uint16_t>(2);
    sweep<float>(3);
    sweep<double>(4);
}

}  // namespace
