// The grey-scale spec at any byte: built and used at each offset 0 to 63
// from a 64-byte boundary, it gives the bytes it gives at offset 0 and
// writes nothing beyond its block. Rows of odd width reach the vector
// bodies and the clamped edge columns.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "kbrcv.h"
#include "support/caller_block.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::CallerBlock;
using kbrtest::TestImage;

struct MaskCase {
    int mw, mh;
    Point anchor;
};
// Each anchor sits at a different corner or edge of its mask (centre of 3x3, top-right of 5x2,
// bottom of 1x4), so the clamped edge columns and rows are read from both sides.
const MaskCase kMasks[] = {{3, 3, {1, 1}}, {5, 2, {4, 0}}, {1, 4, {0, 3}}};
// The odd width 37 leaves a tail after the vector body, so both tail and clamped edge columns are
// written.
constexpr int kW = 37, kH = 9;

// Dilation and erosion share this signature, so one pointer type serves both.
template <class T>
using Dilate = StatusCode (*)(const T*, int, T*, int, ImageSize, BorderWord, const MorphGraySpec*);

template <class T, class M>
void sweep(Dilate<T> dilate, Dilate<T> erode, uint64_t seed) {
    kbrtest::Rng rng(seed);
    TestImage<T> src(kW, kH);
    if constexpr (std::is_floating_point_v<T>) src.fillRandom(rng, -100.0, 100.0);
    else src.fillRandom(rng);
    std::vector<std::vector<M>> values;
    for (const MaskCase& m : kMasks) {
        // One mask value per cell, mw * mh of them, drawn once so every offset sees the same
        // masks.
        values.emplace_back(std::size_t(m.mw * m.mh));
        for (M& v : values.back()) v = M(rng.uniformInt(-40, 40));
    }
    // The returned bytes are what is compared between offsets, so each output of each mask and
    // both operations is appended to them.
    kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
        SCOPED_TRACE("block offset " + std::to_string(offset));
        std::vector<uint8_t> out;
        for (std::size_t i = 0; i < std::size(kMasks); ++i) {
            const MaskCase& m = kMasks[i];
            int size = 0;
            // The 32f size query serves 8u too: GrayMorphSpec.SharedNamesAreOneFunction shows both
            // names are one function.
            EXPECT_EQ(kbriMorphGrayGetSize_32f_C1R({kW, kH}, values[i].data(), {m.mw, m.mh}, &size), StatusOk);
            // The spec's bytes start offset bytes past a 64-byte boundary; guardsIntact later
            // checks the bytes around them.
            CallerBlock spec(size, offset);
            // The init export is picked by pixel type, so 8u masks are read as int32 and 32f masks
            // as float.
            const auto init = std::is_floating_point_v<T> ? kbriMorphGrayInit_32f_C1R : kbriMorphGrayInit_8u_C1R;
            EXPECT_EQ(init(spec.as<MorphGraySpec>(), {kW, kH}, values[i].data(), {m.mw, m.mh}, m.anchor), StatusOk);
            for (auto fn : {dilate, erode}) {
                TestImage<T> dst(kW, kH);
                EXPECT_EQ(fn(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {kW, kH}, BorderRepeatEdge,
                             spec.as<MorphGraySpec>()),
                          StatusOk);
                // A write outside the destination ROI would show here even when the ROI bytes
                // match.
                EXPECT_TRUE(dst.guardsIntact());
                const auto bytes = kbrtest::bytesOf(dst);
                out.insert(out.end(), bytes.begin(), bytes.end());
            }
            // Neither init nor the two processing calls may write past the spec's size.
            EXPECT_TRUE(spec.guardsIntact());
        }
        return out;
    });
}

TEST(GrayBlockOffsets, SpecAtEveryOffset) {
    sweep<uint8_t, int32_t>(kbriGrayDilateBorder_8u_C1R, kbriGrayErodeBorder_8u_C1R, 7);
    sweep<float, float>(kbriGrayDilateBorder_32f_C1R, kbriGrayErodeBorder_32f_C1R, 8);
}

}  // namespace
