// The pixel helpers of the flood fills: a block test answers, pixel by
// pixel, what the single test answers (on values that sit on the bounds,
// both zeros and NaNs), and a run writer writes exactly its run, every
// length from one pixel to past the vector kernels' threshold, the fill
// value's bits kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "segmentation/flood_pixels.h"
#include "support/random.h"
#include "support/rounding.h"

namespace {

using kbrtest::Rng;
namespace flood = kbr::flood;

// Values near the bounds the tests use (lo = v[1], hi = v[3]), the type's
// ends, and for floats both zeros, a denormal and NaNs.
template <class T>
std::vector<T> valuesOf() {
    if constexpr (std::is_same_v<T, uint8_t>) return {0, 69, 70, 71, 200, 201, 255, 128, 127};
    else if constexpr (std::is_same_v<T, uint16_t>) return {0, 999, 1000, 1001, 0x8000, 0x8001, 65535, 0x7FFF};
    else if constexpr (std::is_same_v<T, int32_t>) return {0, -6, -5, -4, 1 << 30, INT32_MIN, INT32_MAX, -1};
    else {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return {-0.0f, -2.25f, 0.0f, 1.5f, 1.5000001f, nan, -nan, 1e-40f, -1e30f};
    }
}

template <class T>
T pick(Rng& rng, const std::vector<T>& vs) {
    return vs[std::size_t(rng.uniformInt(0, int64_t(vs.size()) - 1))];
}

// Many random blocks, each pixel's three channels drawn from few values so
// that partial matches (two channels of three) are common.
template <class T, int C>
void blockMatchesSingle() {
    SCOPED_TRACE(testing::Message() << sizeof(T) << "-byte " << (std::is_floating_point_v<T> ? "float" : "int")
                                    << " C" << C);
    constexpr int lanes = flood::kLanes<T>;
    const std::vector<T> vs = valuesOf<T>();
    Rng rng(0x5eed0000u + sizeof(T) * 7 + C);
    for (int trial = 0; trial < 400; ++trial) {
        T ref[C], lo[C], hi[C];
        for (int c = 0; c < C; ++c) {
            ref[c] = pick(rng, vs);
            // Mostly ordered bounds; now and then a NaN or crossed pair.
            lo[c] = trial % 5 ? vs[1] : pick(rng, vs);
            hi[c] = trial % 5 ? vs[3] : pick(rng, vs);
        }
        T block[C * lanes];
        for (int i = 0; i < C * lanes; ++i)
            block[i] = rng.uniformInt(0, 2) == 0 ? ref[i % C] : (rng.uniformInt(0, 1) ? pick(rng, vs) : lo[i % C]);

        const flood::EqualTo<T, C> equal(ref);
        const uint32_t eq = equal.block(block);
        for (int j = 0; j < lanes; ++j)
            ASSERT_EQ(bool(eq >> j & 1), equal(block + j * C)) << "equal, trial " << trial << " pixel " << j;
        ASSERT_EQ(eq >> lanes, 0u);

        if constexpr (!std::is_same_v<T, int32_t>) {
            const flood::WithinBounds<T, C> within(lo, hi);
            const uint32_t in = within.block(block);
            for (int j = 0; j < lanes; ++j)
                ASSERT_EQ(bool(in >> j & 1), within(block + j * C)) << "within, trial " << trial << " pixel " << j;
            ASSERT_EQ(in >> lanes, 0u);
        }
    }
}

TEST(FloodPixels, BlockTestsMatchSingleTests) {
    blockMatchesSingle<uint8_t, 1>();
    blockMatchesSingle<uint8_t, 3>();
    blockMatchesSingle<uint16_t, 1>();
    blockMatchesSingle<uint16_t, 3>();
    blockMatchesSingle<int32_t, 1>();
    blockMatchesSingle<int32_t, 3>();
    blockMatchesSingle<float, 1>();
    blockMatchesSingle<float, 3>();
}

// Runs of every length at a few offsets in a row of guard values: the run
// holds the fill value bit for bit, nothing before or after it changes.
template <class T, int C>
void runsWrittenExactly(const T (&fill)[C], const T guard) {
    SCOPED_TRACE(testing::Message() << sizeof(T) << "-byte C" << C);
    constexpr int kLongest = 300, kPad = 20;
    const flood::RunWriter<T, C> write(fill);
    std::vector<T> row(std::size_t(kLongest + 2 * kPad) * C);
    for (int n = 1; n <= kLongest; n = n < 80 ? n + 1 : n + 37)
        for (int at = kPad - 3; at <= kPad; ++at) {
            std::fill(row.begin(), row.end(), guard);
            write(row.data() + std::size_t(at) * C, n);
            for (int i = 0; i < kLongest + 2 * kPad; ++i)
                for (int c = 0; c < C; ++c) {
                    const T want = i >= at && i < at + n ? fill[c] : guard;
                    const T got = row[std::size_t(i) * C + c];
                    ASSERT_EQ(std::memcmp(&got, &want, sizeof(T)), 0)
                        << "run of " << n << " at " << at << ", pixel " << i << " channel " << c;
                }
        }
}

TEST(FloodPixels, RunsWrittenExactly) {
    runsWrittenExactly<uint8_t, 1>({0xA5}, 0x11);
    runsWrittenExactly<uint8_t, 3>({1, 2, 3}, 0xEE);
    runsWrittenExactly<uint16_t, 1>({0xBEEF}, 0x1111);
    runsWrittenExactly<uint16_t, 3>({0x0102, 0x0304, 0x0506}, 0xEEEE);
    runsWrittenExactly<int32_t, 1>({-123456789}, 0x11111111);
    // A denormal and a NaN with a payload keep their bits, under
    // denormals-are-zero too.
    kbrtest::ScopedMxcsr daz(_mm_getcsr() | 0x0040);
    const float nan = std::bit_cast<float>(0x7FC12345u);
    runsWrittenExactly<float, 1>({1e-40f}, 3.0f);
    runsWrittenExactly<float, 3>({-0.0f, nan, 1e-40f}, 3.0f);
}

}  // namespace
