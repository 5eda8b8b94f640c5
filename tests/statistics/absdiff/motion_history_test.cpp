// UpdateMotionHistory against a per-pixel reference, bit for bit, on every
// silhouette type, with special floats in the history and the silhouette;
// the worked numbers and the statuses in check order.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "absdiff_exports.h"
#include "kbrcv.h"
#include "support/bits.h"
#include "support/image.h"
#include "support/random.h"
#include "support/rounding.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;

constexpr float kNaN = std::bit_cast<float>(0x7FC00000u);
constexpr float kInf = std::numeric_limits<float>::infinity();

// The shared signature of the three exports: silhouette and step, history and step updated in
// place, ROI, timestamp, duration.
template <class S>
using Fn = StatusCode (*)(const S*, int, float*, int, ImageSize, float, float);

template <class S>
Fn<S> exportOf() {
    // The export is chosen at compile time from the silhouette element type.
    if constexpr (std::is_same_v<S, uint8_t>) return kbriUpdateMotionHistory_8u32f_C1IR;
    else if constexpr (std::is_same_v<S, uint16_t>) return kbriUpdateMotionHistory_16u32f_C1IR;
    else return kbriUpdateMotionHistory_32f_C1IR;
}

const float kHistorySpecials[] = {0.0f, -0.0f, kInf, -kInf, kNaN, std::bit_cast<float>(0xFFC12345u),
                                  std::bit_cast<float>(0x00000001u), 2.9f, 3.0f, 4.0f, 5.0f};
// The reference treats any silhouette value != 0 as set. So -0.0 counts as outside, and NaN, whose
// comparison with 0 is unequal, counts as inside.
const float kSilhouetteSpecials[] = {0.0f, -0.0f, kNaN, kInf, std::bit_cast<float>(0x00000001u), 1.0f};

template <class S>
S randomSilhouette(Rng& rng) {
    if constexpr (std::is_same_v<S, float>) {
        if (rng.next() % 2) return kSilhouetteSpecials[rng.next() % std::size(kSilhouetteSpecials)];
        return rng.next() % 2 ? 0.0f : float(rng.uniformReal(-5.0, 5.0));
    } else {
        // Half the integer pixels are 0; the rest are uniform over 1 to max.
        return rng.next() % 2 ? S(0) : S(rng.uniformInt(1, std::numeric_limits<S>::max()));
    }
}

template <class S>
void checkGrid(uint64_t seed) {
    Rng rng(seed);
    std::vector<int> widths;
    for (int w = 1; w <= 70; ++w) widths.push_back(w);
    widths.push_back(1920);
    const int elem = int(sizeof(S));
    for (int w : widths) {
        const int h = int(rng.uniformInt(1, 3));
        // The silhouette gets 0 to 7 elements of padding and a sub-16-byte phase. The history row
        // below uses 4-byte floats.
        TestImage<S> sil(w, h, 1, 0, elem * int(rng.uniformInt(0, 7)), elem * int(rng.uniformInt(0, 16 / elem - 1)));
        TestImage<float> mhi(w, h, 1, 0, 4 * int(rng.uniformInt(0, 4)), 4 * int(rng.uniformInt(0, 3)));
        sil.fill([&](int, int, int) { return randomSilhouette<S>(rng); });
        mhi.fill([&](int, int, int) {
            // Two history values in three are uniform in [0, 10); one in three is a special.
            return rng.next() % 3 ? float(rng.uniformReal(0.0, 10.0)) : kHistorySpecials[rng.next() % std::size(kHistorySpecials)];
        });
        const float timestamp = float(rng.uniformReal(2.0, 10.0));
        // One duration in eight is NaN. The threshold is then NaN, h < NaN is false, and every
        // history value outside the silhouette stays.
        const float duration = rng.next() % 8 == 0 ? kNaN : float(rng.uniformReal(0.0, 5.0));
        // The threshold is formed in single precision, the same way the export is expected to form
        // it.
        const float threshold = timestamp - duration;
        std::vector<float> want;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) want.push_back(difftest::motionReference(sil.at(x, y) != S(0), mhi.at(x, y), timestamp, threshold));
        ASSERT_EQ(exportOf<S>()(sil.roi(), sil.stepInt(), mhi.roi(), mhi.stepInt(), {w, h}, timestamp, duration),
                  StatusOk);
        for (int y = 0, i = 0; y < h; ++y)
            for (int x = 0; x < w; ++x, ++i)
                ASSERT_EQ(kbrtest::bits(mhi.at(x, y)), kbrtest::bits(want[i])) << "pixel " << x << ", " << y << " of width " << w;
        EXPECT_TRUE(mhi.guardsIntact() && sil.guardsIntact());
    }
}

TEST(MotionHistory, EverySilhouetteTypeMatchesTheReference) {
    checkGrid<uint8_t>(1);
    checkGrid<uint16_t>(2);
    checkGrid<float>(3);
}

TEST(MotionHistory, EveryRoundingMode) {
    // The grid's reference threshold is computed inside each mode, so it follows that mode's
    // rounding of timestamp - duration.
    kbrtest::forEachRoundingMode([](const kbrtest::RoundingMode& m) {
        SCOPED_TRACE(m.name);
        checkGrid<float>(4);
    });
}

// The threshold value itself in the pixels the four-pixel body leaves to the
// scalar rest: every pixel of widths 1 to 3, the last one of width 5, the
// last three of width 7. The threshold is formed in single precision and
// rounds there (1000.3 - 0.1 loses the duration's low bits), so one formed
// more widely misses it; beside it lie its neighbours just below (cleared)
// and just above (kept). Row 0 has no silhouette, row 1 a silhouette over the body
// only, row 2 the threshold in every pixel.
template <class S>
void checkThresholdInTail() {
    const float timestamp = 1000.3f, duration = 0.1f;
    const float threshold = timestamp - duration;
    // The test is only meaningful if the float threshold differs from the wider difference;
    // otherwise a wider computation would pass too.
    ASSERT_NE(double(threshold), double(timestamp) - double(duration));
    const float below = std::nextafter(threshold, -kInf), above = std::nextafter(threshold, kInf);
    const float tailValues[] = {threshold, below, above};  // from the last pixel leftwards
    for (int w : {1, 2, 3, 5, 7}) {
        SCOPED_TRACE(::testing::Message() << "width " << w << ", silhouette of " << sizeof(S) << " bytes");
        constexpr int h = 3;
        // body is the part handled four pixels at a time. Width 7 has body 4 and tail 3, width 5
        // has 4 and 1, and widths 1 to 3 have no body.
        const int body = w / 4 * 4;
        TestImage<S> sil(w, h, 1, 0, 3 * int(sizeof(S)));
        TestImage<float> mhi(w, h, 1, 0, 8, 4);
        // Only row 1 has a silhouette, and only over the body, so every tail pixel takes the
        // threshold rule.
        sil.fill([&](int x, int y, int) { return y == 1 && x < body ? S(1) : S(0); });
        mhi.fill([&](int x, int y, int) {
            if (y == 2) return threshold;
            // The body alternates just-below (cleared) and just-above (kept) values.
            if (x < body) return x % 2 ? below : above;
            // Counting from the right, the offset is 0 for the threshold, 1 for below, 2 for
            // above. For width 7, x = 4, 5, 6 hold above, below, threshold.
            return tailValues[(w - 1 - x) % 3];
        });
        std::vector<float> want;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                want.push_back(difftest::motionReference(sil.at(x, y) != S(0), mhi.at(x, y), timestamp, threshold));
        ASSERT_EQ(exportOf<S>()(sil.roi(), sil.stepInt(), mhi.roi(), mhi.stepInt(), {w, h}, timestamp, duration),
                  StatusOk);
        for (int y = 0, i = 0; y < h; ++y)
            for (int x = 0; x < w; ++x, ++i)
                EXPECT_EQ(kbrtest::bits(mhi.at(x, y)), kbrtest::bits(want[i])) << "pixel " << x << ", " << y;
        // The last pixel of each row is outside the silhouette and holds exactly the threshold,
        // which is not below it, so it must stay bit for bit.
        for (int y = 0; y < h; ++y) EXPECT_EQ(kbrtest::bits(mhi.at(w - 1, y)), kbrtest::bits(threshold)) << y;
        EXPECT_TRUE(mhi.guardsIntact() && sil.guardsIntact());
    }
}

TEST(MotionHistory, ThresholdValueInTheScalarRest) {
    checkThresholdInTail<uint8_t>();
    checkThresholdInTail<uint16_t>();
    checkThresholdInTail<float>();
}

TEST(MotionHistory, WorkedNumbers) {
    // Timestamp 5, duration 2: threshold 3.
    const uint8_t sil[] = {1, 0, 0, 0, 0, 0};
    float mhi[] = {1.0f, 2.9f, 3.0f, 4.0f, 0.0f, kNaN};
    ASSERT_EQ(kbriUpdateMotionHistory_8u32f_C1IR(sil, 6, mhi, 24, {6, 1}, 5.0f, 2.0f), StatusOk);
    // Pixel 0 is in the silhouette, so it takes 5. 2.9 < 3 is cleared, 3.0 and 4.0 stay, 0.0 stays
    // 0, and NaN < 3 is false, so NaN is kept.
    EXPECT_EQ(mhi[0], 5.0f);
    EXPECT_EQ(mhi[1], 0.0f);
    EXPECT_EQ(mhi[2], 3.0f);
    EXPECT_EQ(mhi[3], 4.0f);
    EXPECT_EQ(mhi[4], 0.0f);
    EXPECT_TRUE(std::isnan(mhi[5]));

    // Duration 0: everything below the timestamp outside the silhouette.
    const float fsil[] = {0.0f, -0.0f, kNaN, 0.0f};
    float h2[] = {4.99f, 5.0f, 1.0f, 6.0f};
    ASSERT_EQ(kbriUpdateMotionHistory_32f_C1IR(fsil, 16, h2, 16, {4, 1}, 5.0f, 0.0f), StatusOk);
    // The threshold is 5: 4.99 is cleared, while 5.0 and 6.0 are not below it. The -0.0 silhouette
    // pixel counts as unset.
    EXPECT_EQ(h2[0], 0.0f);
    EXPECT_EQ(h2[1], 5.0f);
    EXPECT_EQ(h2[2], 5.0f);  // a NaN silhouette pixel is set
    EXPECT_EQ(h2[3], 6.0f);

    // A NaN duration changes nothing outside the silhouette.
    const uint16_t wsil[] = {0, 0, 7};
    float h3[] = {-100.0f, 0.5f, 1.0f};
    ASSERT_EQ(kbriUpdateMotionHistory_16u32f_C1IR(wsil, 6, h3, 12, {3, 1}, 5.0f, kNaN), StatusOk);
    // With a NaN threshold, even -100 is not below it, so it stays.
    EXPECT_EQ(h3[0], -100.0f);
    EXPECT_EQ(h3[1], 0.5f);
    EXPECT_EQ(h3[2], 5.0f);
}

TEST(MotionHistoryStatus, ChecksInOrder) {
    std::vector<uint8_t> sil(256);
    std::vector<float> mhi(64, 9.0f);
    auto u8 = [&](int ss, int ms, ImageSize r, float dur) {
        return kbriUpdateMotionHistory_8u32f_C1IR(sil.data(), ss, mhi.data(), ms, r, 5.0f, dur);
    };
    auto u16 = [&](int ss, int ms, ImageSize r, float dur) {
        return kbriUpdateMotionHistory_16u32f_C1IR(reinterpret_cast<const uint16_t*>(sil.data()), ss, mhi.data(), ms, r,
                                                    5.0f, dur);
    };
    auto f32 = [&](int ss, int ms, ImageSize r, float dur) {
        return kbriUpdateMotionHistory_32f_C1IR(reinterpret_cast<const float*>(sil.data()), ss, mhi.data(), ms, r,
                                                 5.0f, dur);
    };
    // A null pointer with width 0 and duration -1 still reports StatusNullPointer. Nulls come
    // first, and duration is checked only after size and steps, as the rows below show.
    EXPECT_EQ(kbriUpdateMotionHistory_8u32f_C1IR(nullptr, 8, mhi.data(), 32, {0, 1}, 5.0f, -1.0f), StatusNullPointer);
    EXPECT_EQ(kbriUpdateMotionHistory_32f_C1IR(reinterpret_cast<const float*>(sil.data()), 8, nullptr, 32, {0, 1}, 5.0f,
                                                -1.0f),
              StatusNullPointer);
    EXPECT_EQ(u8(8, 32, {0, 1}, -1.0f), StatusBadSize);
    EXPECT_EQ(u16(8, 32, {4, 0}, -1.0f), StatusBadSize);
    // A silhouette step of 7 is short for width 8, which is reported before the history step of 33
    // being misaligned.
    EXPECT_EQ(u8(7, 33, {8, 1}, -1.0f), StatusBadStep);     // before the misaligned history step
    EXPECT_EQ(u8(8, 31, {8, 1}, -1.0f), StatusBadStep);
    // The 8u step of 11 passes; 34 is not a multiple of 4.
    EXPECT_EQ(u8(11, 34, {8, 1}, -1.0f), StatusMisalignedStep);  // any 8u step of at least the width passes
    EXPECT_EQ(u8(11, 36, {8, 1}, 2.0f), StatusOk);
    // 9 is odd for u16, and 7 is below the 8 bytes width 4 needs.
    EXPECT_EQ(u16(9, 32, {4, 1}, -1.0f), StatusMisalignedStep);
    EXPECT_EQ(u16(7, 32, {4, 1}, -1.0f), StatusBadStep);
    // 18 bytes is not a multiple of 4 for float.
    EXPECT_EQ(f32(18, 32, {4, 1}, -1.0f), StatusMisalignedStep);
    EXPECT_EQ(f32(18, 12, {4, 1}, -1.0f), StatusBadStep);  // a short history step before a misaligned one
    std::fill(mhi.begin(), mhi.end(), 1.0f);
    std::fill(sil.begin(), sil.end(), 1);
    // Every silhouette byte is 1, so every pixel is nonzero. A duration of -1 is rejected as out
    // of range.
    EXPECT_EQ(f32(16, 16, {4, 2}, -1.0f), StatusOutOfRange);
    // -0.0 is not negative, so the call succeeds and the set silhouette writes the timestamp 5.
    EXPECT_EQ(u16(8, 16, {4, 2}, -0.0f), StatusOk);
    EXPECT_EQ(mhi[0], 5.0f);
    std::fill(mhi.begin(), mhi.end(), 1.0f);
    EXPECT_EQ(u8(8, 16, {4, 2}, -1.0f), StatusOutOfRange);
    // The rejected call must leave all of the history at 1.0.
    for (float v : mhi) EXPECT_EQ(v, 1.0f) << "a failing call wrote";
}

}  // namespace
