// The caller-block helper: blocks sit where they say, guards see a write on
// either side, a moved block carries the bytes and frees the original, and
// the offset sweep notices an address-dependent result.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <cstdint>

#include "support/caller_block.h"

namespace {

using kbrtest::CallerBlock;

TEST(CallerBlock, OffsetsAndGuards) {
    for (int offset : {0, 1, 17, 63}) {
        CallerBlock b(10, offset, 0x3C);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.data()) % 64, std::uintptr_t(offset));
        for (int i = 0; i < 10; ++i) EXPECT_EQ(b.data()[i], 0x3C);
        EXPECT_TRUE(b.guardsIntact());
    }
    // Writes just outside the body, with the poison lifted as a stray write
    // in an unsanitized build would find it.
    for (int side : {-1, 10}) {
        CallerBlock b(10, 5);
        KBR_TEST_UNPOISON(b.data() + side, 1);
        b.data()[side] = 0;
        EXPECT_FALSE(b.guardsIntact());
    }
}

TEST(CallerBlock, MoveCopiesAndFrees) {
    CallerBlock built(6, 3);
    for (int i = 0; i < 6; ++i) built.data()[i] = uint8_t(i * 11);
    const CallerBlock moved = kbrtest::moveBlock(built, 40);
    EXPECT_EQ(built.data(), nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(moved.data()) % 64, 40u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(moved.data()[i], i * 11);
}

TEST(CallerBlock, SweepNamesAnAddressDependentResult) {
    EXPECT_NONFATAL_FAILURE(kbrtest::expectSameAtEveryBlockOffset([](int offset) {
                                const CallerBlock b(4, offset);
                                return reinterpret_cast<std::uintptr_t>(b.data()) % 64 == 16;
                            }),
                            "block offset 16");
    kbrtest::expectSameAtEveryBlockOffset([](int offset) { return CallerBlock(4, offset).size(); });
}

}  // namespace
