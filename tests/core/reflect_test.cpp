// The reflected border's index rule against a walk along the mirrored line:
// from sample 0, one step at a time, turning at each end sample (which is
// passed once, not repeated).
#include <gtest/gtest.h>

#include <cstdint>

#include "core/reflect.h"

namespace {

// Walks from 0 one step per unit of |i| in the direction of i's sign, turning before a step would
// leave 0..n-1; for i = 6 and n = 5 it reaches 4 after four steps, then turns and ends at 2.
int64_t walk(int64_t i, int64_t n) {
    // With one sample every step would turn and still leave the range, so the result is fixed at
    // 0.
    if (n == 1) return 0;
    int64_t at = 0, dir = i < 0 ? -1 : 1;
    for (int64_t k = 0; k < (i < 0 ? -i : i); ++k) {
        if (at + dir < 0 || at + dir > n - 1) dir = -dir;
        at += dir;
    }
    return at;
}

static_assert(kbr::reflectIndex(-1, 5) == 1 && kbr::reflectIndex(-2, 5) == 2);
static_assert(kbr::reflectIndex(5, 5) == 3 && kbr::reflectIndex(6, 5) == 2);
static_assert(kbr::reflectIndex(8, 5) == 0 && kbr::reflectIndex(9, 5) == 1);
static_assert(kbr::reflectIndex(-3, 2) == 1 && kbr::reflectIndex(7, 1) == 0);

TEST(ReflectIndex, MatchesTheWalkNearAndFarOutside) {
    for (int64_t n = 1; n <= 24; ++n)
        for (int64_t i = -200; i <= 200; ++i) ASSERT_EQ(kbr::reflectIndex(i, n), walk(i, n)) << i << " of " << n;
}

TEST(ReflectIndex, InsideIsIdentity) {
    for (int64_t n = 1; n <= 64; ++n)
        for (int64_t i = 0; i < n; ++i) ASSERT_EQ(kbr::reflectIndex(i, n), i);
}

TEST(ReflectIndex, PeriodicAtLargeIndices) {
    const int64_t far = int64_t(1) << 40;
    for (int64_t n : {2, 3, 7, 1000, 65537}) {
        // The reflection repeats every 2(n - 1) indices, so a shift by a multiple of that period
        // leaves the result unchanged; for n = 5 the period is 8, as 8 -> 0 above shows.
        const int64_t period = 2 * (n - 1);
        for (int64_t i = -50; i <= 50; ++i) {
            const int64_t shift = far / period * period;
            EXPECT_EQ(kbr::reflectIndex(i + shift, n), kbr::reflectIndex(i, n));
            EXPECT_EQ(kbr::reflectIndex(i - shift, n), kbr::reflectIndex(i, n));
        }
    }
    // With one sample even the extreme indices must give 0.
    EXPECT_EQ(kbr::reflectIndex(INT64_MIN, 1), 0);
    EXPECT_EQ(kbr::reflectIndex(INT64_MAX, 1), 0);
}

}  // namespace
