// The work buffer of both reconstructions: its size query, the layout carved
// from any start address, what a call writes into it, and the scheduler that
// both run.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "kbrcv.h"
#include "morphology/reconstruct/reconstruct.h"
#include "morphology/reconstruct/reconstruct_engine.h"
#include "recon_reference.h"

namespace {

using recontest::Grid;
using recontest::WorkBuffer;

TEST(ReconstructBufferSize, Sizes) {
    int size = -1;
    const int want[][2] = {{PixelType8u, 166}, {PixelType16u, 332}, {PixelType32f, 181}, {PixelType64f, 201}};
    for (const auto& t : want) {
        ASSERT_EQ(kbriMorphReconstructGetBufferSize({1, 1}, t[0], 1, &size), StatusOk);
        EXPECT_EQ(size, t[1]) << t[0];
    }
    EXPECT_EQ(kbriMorphReconstructGetBufferSize({10, 5}, PixelType8u, 1, &size), StatusOk);
    EXPECT_EQ(size, 206);
    EXPECT_EQ(kbriMorphReconstructGetBufferSize({3, 2}, PixelType64f, 1, &size), StatusOk);
    EXPECT_EQ(size, 266);
    EXPECT_EQ(kbriMorphReconstructGetBufferSize({100, 7}, PixelType16u, 1, &size), StatusOk);
    EXPECT_EQ(size, 8 * 100 + 2 * 7 + 322);
}

TEST(ReconstructBufferSize, CheckOrder) {
    int size = -1;
    EXPECT_EQ(kbriMorphReconstructGetBufferSize({0, 0}, PixelType16s, 3, nullptr), StatusNullPointer);
    EXPECT_EQ(kbriMorphReconstructGetBufferSize({0, 1}, PixelType8u, 1, &size), StatusBadSize);
    EXPECT_EQ(kbriMorphReconstructGetBufferSize({1, -1}, PixelType8u, 1, &size), StatusBadSize);
    for (int type : {int(PixelType16s), int(PixelType32s), int(PixelType1u), 2, -1})
        EXPECT_EQ(kbriMorphReconstructGetBufferSize({4, 4}, type, 1, &size), StatusBadPixelType) << type;
    EXPECT_EQ(kbriMorphReconstructGetBufferSize({4, 4}, PixelType16s, 3, &size), StatusBadPixelType);
    for (int channels : {0, 3, -1})
        EXPECT_EQ(kbriMorphReconstructGetBufferSize({4, 4}, PixelType32f, channels, &size), StatusUnsupportedChannels);
    EXPECT_EQ(size, -1);
}

// Sizes beyond an int are refused, not wrapped; the largest that fits passes.
TEST(ReconstructBufferSize, TooLarge) {
    int size = -1;
    EXPECT_EQ(kbriMorphReconstructGetBufferSize({INT_MAX, 1}, PixelType8u, 1, &size), StatusSizeTooLarge);
    EXPECT_EQ(kbriMorphReconstructGetBufferSize({1, INT_MAX}, PixelType8u, 1, &size), StatusSizeTooLarge);
    EXPECT_EQ(kbriMorphReconstructGetBufferSize({67108864, 1}, PixelType64f, 1, &size), StatusSizeTooLarge);
    EXPECT_EQ(size, -1);
    const int w = (INT_MAX - 1 - 161) / 4;
    EXPECT_EQ(kbriMorphReconstructGetBufferSize({w, 1}, PixelType8u, 1, &size), StatusOk);
    EXPECT_EQ(int64_t(size), 4 * int64_t(w) + 162);
    EXPECT_EQ(kbriMorphReconstructGetBufferSize({w + 1, 1}, PixelType8u, 1, &size), StatusSizeTooLarge);
}

TEST(ReconstructLayout, CarvedFromAnyAddress) {
    alignas(32) uint8_t block[512];
    // 8u, 10 x 5, one byte past a 32-byte boundary.
    kbr::ReconstructionWorkBuffer b = kbr::carveReconstructionBuffer(block + 1, 10);
    uint8_t* p = block + 1;
    EXPECT_EQ(b.rowArea0 - p, 31);
    EXPECT_EQ(b.rowArea1 - p, 63);
    EXPECT_EQ(b.rowArea2 - p, 95);
    EXPECT_EQ(b.rowArea3 - p, 127);
    EXPECT_EQ(b.rowFlags - p, 160);  // byte 159 belongs to no row; flags 160 .. 164 of 206
    // 64f, 3 x 2, aligned.
    b = kbr::carveReconstructionBuffer(block, 24);
    EXPECT_EQ(b.rowArea0 - block, 0);
    EXPECT_EQ(b.rowArea1 - block, 32);
    EXPECT_EQ(b.rowArea2 - block, 64);
    EXPECT_EQ(b.rowArea3 - block, 96);
    EXPECT_EQ(b.rowFlags - block, 129);
    // Rows of a whole number of 32-byte blocks lie back to back.
    b = kbr::carveReconstructionBuffer(block + 5, 64);
    EXPECT_EQ(b.rowArea0 - block, 32);
    EXPECT_EQ(b.rowArea3 - block, 32 + 3 * 64);
    EXPECT_EQ(b.rowFlags - block, 32 + 4 * 64 + 1);
}

// A call writes only inside the layout (rows, flags) of a buffer of exactly
// the reported size at any address; with NormL1 only the first row area.
template <class T>
void writesInsideLayout(bool dilate) {
    const int w = 10, h = 5;
    kbrtest::Rng rng(5);
    for (int offset = 0; offset < 32; ++offset)
        for (NormCode norm : {NormL1, NormInf}) {
            Grid<T> mask(w, h), marker(w, h);
            for (auto& v : mask.v) v = T(rng.uniformInt(0, 9));
            for (auto& v : marker.v) v = T(rng.uniformInt(0, 9));
            WorkBuffer buf({w, h}, recontest::pixelTypeOf<T>(), offset);
            const int step = w * int(sizeof(T));
            ASSERT_EQ(recontest::reconstruct(dilate, mask.v.data(), step, marker.v.data(), step, {w, h}, buf.p, norm),
                      StatusOk);
            ASSERT_TRUE(buf.guardsIntact());
            const kbr::ReconstructionWorkBuffer b = kbr::carveReconstructionBuffer(buf.p, int64_t(w) * sizeof(T));
            auto inside = [&](const uint8_t* q) {
                auto in = [q](const uint8_t* start, int64_t n) { return q >= start && q < start + n; };
                const int64_t row = int64_t(w) * sizeof(T);
                if (in(b.rowArea0, row) || in(b.rowFlags, h)) return true;
                return norm == NormInf && (in(b.rowArea1, row) || in(b.rowArea2, row) || in(b.rowArea3, row));
            };
            for (const uint8_t* q = buf.p; q < buf.p + buf.size; ++q) {
                if (inside(q)) continue;
                ASSERT_EQ(*q, WorkBuffer::kFill) << "byte " << (q - buf.p) << " offset " << offset;
            }
        }
}

TEST(ReconstructLayout, WritesOnlyInsideTheLayout) {
    writesInsideLayout<uint8_t>(true);
    writesInsideLayout<double>(true);
    writesInsideLayout<uint16_t>(false);
    writesInsideLayout<float>(false);
}

// ---------------------------------------------------------------------------
// The scheduler on stub passes
// ---------------------------------------------------------------------------

struct Script {
    std::vector<int> forward, backward;  // counts the stubs return, in turn
    std::vector<int> forwardModes, backwardModes;
    void run() {
        size_t f = 0, b = 0;
        kbr::schedulePropagation(
            [&](int mode) {
                forwardModes.push_back(mode);
                return forward.at(f++);
            },
            [&](int mode) {
                backwardModes.push_back(mode);
                return backward.at(b++);
            });
    }
};

TEST(ReconstructScheduler, LowersTheModeAndStops) {
    // 10/9 keeps the mode, 10/10 lowers it, 3/3 again, then 5/0 stops.
    Script s{{10, 10, 3, 5}, {9, 10, 3, 0}, {}, {}};
    s.run();
    EXPECT_EQ(s.forwardModes, (std::vector<int>{2, 2, 0, -2}));
    EXPECT_EQ(s.backwardModes, (std::vector<int>{2, 2, 0, -2}));
    // A first forward count of 0 stops before any backward pass.
    Script first{{0}, {}, {}, {}};
    first.run();
    EXPECT_EQ(first.forwardModes, (std::vector<int>{2}));
    EXPECT_TRUE(first.backwardModes.empty());
    // A later forward 0 stops too; 20/18 keeps, 20/19 lowers; a backward count
    // of 0 never lowers.
    Script later{{20, 20, 7, 0}, {18, 19, 7}, {}, {}};
    later.run();
    EXPECT_EQ(later.forwardModes, (std::vector<int>{2, 2, 0, -2}));
    Script zero{{1}, {0}, {}, {}};
    zero.run();
    EXPECT_EQ(zero.backwardModes, (std::vector<int>{2}));
}

}  // namespace
