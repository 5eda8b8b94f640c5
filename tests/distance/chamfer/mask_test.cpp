// The chamfer metric masks: the weights by side and norm (float bit patterns
// and integers), the combined code, and the statuses in their order.
#include <gtest/gtest.h>

#include <cstdint>

#include "kbrcv.h"
#include "support/bits.h"

namespace {

using kbrtest::bits;

// Expected output for one side and norm. Float results are compared as exact bit patterns, and for
// side 3 the third entries are zero and unchecked.
struct MaskRow {
    int side;
    NormCode norm;
    uint32_t floatBits[3];
    int32_t integer[3];
};

constexpr MaskRow kRows[] = {
    {3, NormInf, {0x3F800000, 0x3F800000}, {1, 1}},
    {3, NormL1, {0x3F800000, 0x40000000}, {1, 2}},
    {3, NormL2, {0x3F747AE1, 0x3FAF4539}, {2, 3}},
    {5, NormInf, {0x3F800000, 0x3F800000, 0x40000000}, {1, 1, 2}},
    {5, NormL1, {0x3F800000, 0x40000000, 0x40400000}, {1, 2, 3}},
    {5, NormL2, {0x3F800000, 0x3FB33333, 0x400C9A02}, {5, 7, 11}},
};

// A 3x3 request leaves the third element as it was.
TEST(ChamferMask, WeightsBySideAndNorm) {
    // Each row goes through three entry points: float, integer, and the combined code 10 * side +
    // norm.
    for (const MaskRow& r : kRows) {
        SCOPED_TRACE(testing::Message() << "side " << r.side << " norm " << r.norm);
        // The -7 sentinels reveal any write past the two entries of a 3x3 mask.
        float f[3] = {-7.0f, -7.0f, -7.0f};
        int32_t i[3] = {-7, -7, -7};
        float byCode[3] = {-7.0f, -7.0f, -7.0f};
        ASSERT_EQ(kbriGetDistanceTransformMask_32f(r.side, r.norm, f), StatusOk);
        ASSERT_EQ(kbriGetDistanceTransformMask_32s(r.side, r.norm, i), StatusOk);
        ASSERT_EQ(kbriGetDistanceTransformMask(10 * r.side + r.norm, byCode), StatusOk);
        const int n = r.side == 3 ? 2 : 3;
        for (int k = 0; k < 3; ++k) {
            if (k < n) {
                EXPECT_EQ(bits(f[k]), r.floatBits[k]) << k;
                EXPECT_EQ(bits(byCode[k]), r.floatBits[k]) << k;
                EXPECT_EQ(i[k], r.integer[k]) << k;
            } else {
                EXPECT_EQ(f[k], -7.0f);
                EXPECT_EQ(byCode[k], -7.0f);
                EXPECT_EQ(i[k], -7);
            }
        }
    }
}

struct StatusCase {
    int side;
    int norm;
    bool nullPointer;
    StatusCode want;
};

// Null pointer, then side, then norm.
TEST(ChamferMask, StatusOrder) {
    // {4,0,true} and {3,3,true} show that a null pointer is reported before a bad side or norm;
    // {0,9,false} shows that a bad side is reported before a bad norm.
    constexpr StatusCase kCases[] = {
        {4, 0, true, StatusNullPointer}, {4, 0, false, StatusBadSize}, {3, 3, false, StatusBadArgument},
        {5, -1, false, StatusBadArgument}, {0, 9, false, StatusBadSize}, {3, 3, true, StatusNullPointer},
    };
    for (const StatusCase& c : kCases) {
        float f[3] = {9.0f, 9.0f, 9.0f};
        int32_t i[3] = {9, 9, 9};
        EXPECT_EQ(kbriGetDistanceTransformMask_32f(c.side, c.norm, c.nullPointer ? nullptr : f), c.want);
        EXPECT_EQ(kbriGetDistanceTransformMask_32s(c.side, c.norm, c.nullPointer ? nullptr : i), c.want);
        // The sentinels of 9 must survive every failing call.
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(f[k] == 9.0f && i[k] == 9) << "written on failure";
    }
}

// The code's norm (C remainder) first, then the pointer, then the side (C
// quotient).
TEST(ChamferMask, CombinedCode) {
    struct CodeCase {
        int code;
        bool nullPointer;
        StatusCode want;
    };
    // C division traced: 33 gives norm 3, rejected before the null check; 30 gives norm 0, so the
    // null pointer is reported; -31 gives remainder -1; -30 gives remainder 0 and quotient -3; 2
    // gives side 0; 59 gives norm 9, again before the null check.
    constexpr CodeCase kCases[] = {
        {33, true, StatusBadArgument}, {30, true, StatusNullPointer}, {40, false, StatusBadSize},
        {-31, false, StatusBadArgument}, {-30, false, StatusBadSize}, {52, false, StatusOk},
        {2, false, StatusBadSize}, {59, true, StatusBadArgument},
    };
    for (const CodeCase& c : kCases) {
        float f[3] = {9.0f, 9.0f, 9.0f};
        EXPECT_EQ(kbriGetDistanceTransformMask(c.code, c.nullPointer ? nullptr : f), c.want) << c.code;
        // On any failing code the float buffer must be left unwritten.
        if (c.want != StatusOk) {
            for (float v : f) EXPECT_EQ(v, 9.0f);
        }
    }
}

}  // namespace
