/*
 * Checks kbr::rowPointersUnaligned, which the tests expect to return 1 when any of the first count
 * pointers is off a 16-byte boundary and 0 otherwise. Null entries count as aligned, and a zero or
 * negative count returns 0 even for a null array.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "filter/pipeline/row.h"

namespace {

const void* addr(uintptr_t v) { return reinterpret_cast<const void*>(v); }

TEST(RowPointersUnaligned, EmptyOrNegativeCountReadsNothing) {
    EXPECT_EQ(kbr::rowPointersUnaligned(nullptr, 0), 0);
    EXPECT_EQ(kbr::rowPointersUnaligned(nullptr, -3), 0);
}

TEST(RowPointersUnaligned, AlignedAndNullEntries) {
    const void* rows[4] = {addr(0x1000), nullptr, addr(0x2030), addr(0x40)};
    EXPECT_EQ(kbr::rowPointersUnaligned(rows, 4), 0);
}

TEST(RowPointersUnaligned, AnyMisalignedEntryWithinCount) {
    for (int pos = 0; pos < 5; ++pos) {
        const void* rows[5] = {addr(0x100), addr(0x200), addr(0x300), addr(0x400), addr(0x500)};
        // 0x608 leaves 8 in the low four bits, so it fails at every position; a count of pos stops
        // just before it and must return 0.
        rows[pos] = addr(0x608);
        EXPECT_EQ(kbr::rowPointersUnaligned(rows, 5), 1) << pos;
        EXPECT_EQ(kbr::rowPointersUnaligned(rows, pos), 0) << pos;  // entries past count ignored
    }
}

}  // namespace

namespace {

TEST(RowPointersUnaligned, TypedRowArrays) {
    alignas(16) float rowsData[8];
    float* rows[2] = {rowsData, rowsData + 4};
    EXPECT_EQ(kbr::rowPointersUnaligned(rows, 2), 0);
    rows[1] = rowsData + 1;
    EXPECT_EQ(kbr::rowPointersUnaligned(rows, 2), 1);
}

}  // namespace
