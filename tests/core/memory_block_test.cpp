// Row block copy, pattern fills and three-of-four-channel copiers against
// plain byte loops, at every alignment, with and without streaming.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory.h"
#include "memory_support.h"

namespace {

using kbrtest::GuardedBytes;
using kbrtest::Rng;

// Every source and destination offset from 0 to 15 and every count from 0 to 200, each with the
// stream flag off and on.
TEST(BlockCopy, EveryLengthAndAlignmentPairBothStorePaths) {
    Rng rng(11);
    for (int srcOff = 0; srcOff < 16; ++srcOff) {
        GuardedBytes src(400, srcOff);
        src.fillRandom(rng);
        for (int dstOff = 0; dstOff < 16; ++dstOff) {
            GuardedBytes before(400, dstOff);
            before.fillRandom(rng);
            for (int n = 0; n <= 200; ++n) {
                // The expected image is built once per count and shared by both store paths, so
                // both paths must give the same bytes.
                GuardedBytes want = before;
                std::memcpy(want.data(), src.data(), std::size_t(n));
                for (int32_t stream : {0, 1}) {
                    GuardedBytes got = before;
                    kbr::copyBlock(src.data(), got.data(), uint64_t(n), stream);
                    ASSERT_TRUE(got == want) << "src " << srcOff << " dst " << dstOff << " n " << n << " stream "
                                             << stream;
                }
            }
        }
    }
}

TEST(BlockCopy, LongRunsAndSelfCopy) {
    Rng rng(12);
    const std::size_t n = 5000;
    // 16-byte, 8-byte and unaligned sources after the destination is aligned.
    for (auto [srcOff, dstOff] : {std::pair{0, 0}, {8, 0}, {3, 0}, {9, 1}, {5, 13}}) {
        GuardedBytes src(n, srcOff);
        src.fillRandom(rng);
        for (int32_t stream : {0, 1}) {
            GuardedBytes got(n, dstOff), want(n, dstOff);
            std::memcpy(want.data(), src.data(), n);
            kbr::copyBlock(src.data(), got.data(), n, stream);
            EXPECT_TRUE(got == want) << srcOff << " " << dstOff << " " << stream;
        }
    }
    GuardedBytes image(n, 7);
    image.fillRandom(rng);
    const GuardedBytes before = image;
    // A copy with the source equal to the destination must leave the data as it was.
    kbr::copyBlock(image.data(), image.data(), n, 0);
    EXPECT_TRUE(image == before);
    kbr::copyBlock(nullptr, image.data(), 0, 1);  // a count of 0 reads nothing
    EXPECT_TRUE(image == before);
}

// ---------------------------------------------------------------------------
// Fills
// ---------------------------------------------------------------------------

struct FillKernel {
    // Size of one element in bytes; the fill writes whole elements only.
    int elementBytes;
    // Size of the repeating block, 16 or 48 bytes; 48 is a multiple of 3, 6 and 12 as well as of
    // 16, so it holds whole elements.
    int blockBytes;
    void (*fill)(const void*, void*, uint64_t, int32_t);
};
const FillKernel kFills[] = {
    {1, 16, kbr::fillUniform16},  {2, 16, kbr::fillPattern16},     {3, 48, kbr::fillPattern48x3},
    {4, 16, kbr::fillPattern16x4}, {6, 48, kbr::fillPattern48x6},    {8, 16, kbr::fillPattern16x8},
    {12, 48, kbr::fillPattern48x12}, {16, 16, kbr::fillPattern16x16},
};

// The block as a caller lays it out: the element repeated over the block,
// twice in a row for the pattern fills, in an allocation of exactly that
// size so that the sanitizer catches any read past it.
std::vector<uint8_t> makeBlock(const FillKernel& k, const uint8_t* elem) {
    // The 1-byte fill takes a single 16-byte block, and the others take two blocks, for example 96
    // bytes or 32 copies for a 3-byte element.
    const int bytes = k.elementBytes == 1 ? 16 : 2 * k.blockBytes;
    std::vector<uint8_t> block(static_cast<std::size_t>(bytes));
    for (int i = 0; i < bytes; ++i) block[std::size_t(i)] = elem[i % k.elementBytes];
    return block;
}

TEST(PatternFill, EveryElementSizeLengthAndAlignmentBothStorePaths) {
    Rng rng(13);
    for (const FillKernel& k : kFills) {
        uint8_t elem[16];
        for (uint8_t& b : elem) b = uint8_t(rng.next32());
        // The 1-byte fill repeats one byte, so all of elem is set to it to match the expected loop
        // and the block.
        if (k.elementBytes == 1) std::memset(elem, elem[0], sizeof elem);
        const std::vector<uint8_t> block = makeBlock(k, elem);
        for (int off = 0; off < 16; ++off) {
            // Counts go up in whole elements, from 0 up to at most 300 bytes, for example 0, 12,
            // ..., 300 for 12-byte elements.
            for (int n = 0; n <= 300; n += k.elementBytes) {
                GuardedBytes before(300, off);
                before.fillRandom(rng);
                GuardedBytes want = before;
                for (int j = 0; j < n; ++j) want.data()[j] = elem[j % k.elementBytes];
                for (int32_t stream : {0, 1}) {
                    GuardedBytes got = before;
                    k.fill(block.data(), got.data(), uint64_t(n), stream);
                    ASSERT_TRUE(got == want)
                        << "element " << k.elementBytes << " offset " << off << " n " << n << " stream " << stream;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Three of four channels
// ---------------------------------------------------------------------------

template <class T>
void checkFirst3(void (*copier)(const T*, T*, uint64_t), int dstOffsetStep) {
    Rng rng(14);
    // Source offsets go up by the element size so the source stays element-aligned, and the
    // destination's step is chosen by the caller.
    for (int srcOff = 0; srcOff < 16; srcOff += int(sizeof(T))) {
        for (int dstOff = 0; dstOff < 16; dstOff += dstOffsetStep) {
            for (int pixels = 1; pixels <= 40; ++pixels) {
                const std::size_t bytes = std::size_t(pixels) * 4 * sizeof(T);
                GuardedBytes src(bytes, srcOff), got(bytes, dstOff);
                src.fillRandom(rng);
                got.fillRandom(rng);
                GuardedBytes want = got;
                for (int p = 0; p < pixels; ++p)  // channels 1 to 3; channel 4 keeps its value
                    std::memcpy(want.data() + p * 4 * sizeof(T), src.data() + p * 4 * sizeof(T), 3 * sizeof(T));
                // The count passed is the number of elements, four per pixel, not the number of
                // pixels.
                copier(reinterpret_cast<const T*>(src.data()), reinterpret_cast<T*>(got.data()), 4 * uint64_t(pixels));
                ASSERT_TRUE(got == want) << "src " << srcOff << " dst " << dstOff << " pixels " << pixels;
            }
        }
    }
}

// The 8-bit copier is tested at every destination byte offset.
TEST(FirstThreeChannels, EightBitEveryAlignment) { checkFirst3<uint8_t>(kbr::copyFirst3Row_8u_C4, 1); }
// The 16-bit copier is tested only at even destination offsets, so each element stays two-byte
// aligned.
TEST(FirstThreeChannels, SixteenBitEveryElementAlignment) { checkFirst3<uint16_t>(kbr::copyFirst3Row_16u_C4, 2); }

}  // namespace
