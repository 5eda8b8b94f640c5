// The power-of-two scale: every entry 2^-n exactly, subnormal ones included,
// and the clamped ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "pyramid/down/kernels.h"
#include "support/bits.h"

namespace {

using kbrtest::bits;

// Worked values compared by bit pattern: n = 11 and 15 give 2^-11 and 2^-15, n = 0 gives 1, n =
// -127 gives 2^127, and n = 149 gives the smallest subnormal, 2^-149.
TEST(Pow2Neg, WorkedValues) {
    EXPECT_EQ(bits(kbr::pow2Neg_32f(11)), bits(1.0f / 2048.0f));
    EXPECT_EQ(bits(kbr::pow2Neg_32f(15)), bits(1.0f / 32768.0f));
    EXPECT_EQ(bits(kbr::pow2Neg_32f(0)), bits(1.0f));
    EXPECT_EQ(bits(kbr::pow2Neg_32f(-127)), bits(std::ldexp(1.0f, 127)));
    EXPECT_EQ(bits(kbr::pow2Neg_32f(149)), bits(std::numeric_limits<float>::denorm_min()));
    // Every n below -127, down to INT32_MIN, comes out as +infinity.
    for (int32_t n : {-128, -129, -1000, std::numeric_limits<int32_t>::min()})
        EXPECT_EQ(bits(kbr::pow2Neg_32f(n)), bits(std::numeric_limits<float>::infinity())) << n;
    // Every n above 149, up to INT32_MAX, comes out as +0.0 exactly.
    for (int32_t n : {150, 151, 1000, std::numeric_limits<int32_t>::max()})
        EXPECT_EQ(bits(kbr::pow2Neg_32f(n)), bits(0.0f)) << n;
}

TEST(Pow2Neg, EveryEntryIsTheExactPower) {
    // The float result is widened to double for the comparison, so equality with ldexp(1.0, -n)
    // means the exact power, subnormals from n = 127 to 149 included.
    for (int32_t n = -127; n <= 149; ++n) EXPECT_EQ(kbr::pow2Neg_32f(n), std::ldexp(1.0, -n)) << n;
}

}  // namespace
