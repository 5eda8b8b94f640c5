// 3x3 peak finder against a brute-force scan of each pixel's block or cross.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "kbrcv.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;

// Scans the pixels at least b from each edge, row by row, and keeps those whose magnitude exceeds
// the threshold and that no neighbour beats: for a positive value no neighbour may be greater, for
// zero or a negative one none may be smaller, so equal neighbours on a plateau all count. It stops
// once maxCount peaks are found.
template <class T>
std::vector<Point> bruteForce(const TestImage<T>& img, T threshold, int norm, int b, int maxCount) {
    std::vector<Point> peaks;
    for (int y = b; y < img.height() - b; ++y)
        for (int x = b; x < img.width() - b; ++x) {
            const T v = img.at(x, y);
            double mag;
            // INT32_MIN keeps its own negative value as magnitude, since its absolute value does
            // not fit int32, so it fails every threshold the tests use.
            if constexpr (std::is_same_v<T, float>) mag = std::fabs(v);
            else mag = v == std::numeric_limits<int32_t>::min() ? double(v) : std::fabs(double(v));
            // Written as !(a > b), so a NaN magnitude is rejected as well.
            if (!(mag > double(threshold))) continue;
            bool extreme = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    // NormL1 checks only the four-pixel cross; NormInf checks the full 3 by 3
                    // block.
                    if (norm == NormL1 && dx != 0 && dy != 0) continue;
                    const T n = img.at(x + dx, y + dy);
                    if (v > 0 ? n > v : n < v) extreme = false;
                }
            if (!extreme) continue;
            peaks.push_back({x, y});
            if (int(peaks.size()) == maxCount) return peaks;
        }
    return peaks;
}

// Hands the function a buffer one byte past its vector's start, off any natural alignment, and
// keeps one Point beyond maxCount filled with -7 to catch writes past the maximum count. Both
// types size the buffer with the 32f query.
template <class T>
StatusCode find(const TestImage<T>& img, T threshold, std::vector<Point>& peaks, int maxCount, int norm, int b,
                int* count) {
    int size = 0;
    EXPECT_EQ(kbriFindPeaks3x3GetBufferSize_32f_C1R(img.width(), &size), StatusOk);
    std::vector<uint8_t> buf(size_t(size) + 1);
    peaks.assign(size_t(maxCount) + 1, Point{-7, -7});
    StatusCode st;
    if constexpr (std::is_same_v<T, float>)
        st = kbriFindPeaks3x3_32f_C1R(img.roi(), img.stepInt(), {img.width(), img.height()}, threshold, peaks.data(),
                                      maxCount, count, norm, b, buf.data() + 1);
    else
        st = kbriFindPeaks3x3_32s_C1R(img.roi(), img.stepInt(), {img.width(), img.height()}, threshold, peaks.data(),
                                      maxCount, count, norm, b, buf.data() + 1);
    EXPECT_EQ(peaks[size_t(maxCount)].x, -7) << "wrote past the maximum count";
    return st;
}

// Random images with few levels, so that plateaus and equal neighbours are
// common; every norm, border width and a stop at the maximum count.
template <class T>
void randomAgainstBruteForce(uint64_t seed) {
    Rng rng(seed);
    for (int h : {3, 4, 9, 31})
        for (int w : {3, 5, 8, 33, 70})
            for (int norm : {NormInf, NormL1}) {
                TestImage<T> img(w, h, 1, 0, 4 * int(rng.uniformInt(0, 3)), 4);
                // Seven levels make plateaus and equal neighbours common.
                img.fill([&](int, int, int) { return T(rng.uniformInt(-3, 3)); });
                // b runs while 2 * b fits both sides, e.g. a 5 by 9 image tries b = 1 and 2.
                for (int b = 1; 2 * b <= std::min(w, h); ++b)
                    for (T threshold : {T(-1), T(0), T(1), T(2)})
                        for (int maxCount : {1, 3, 1000}) {
                            std::vector<Point> got;
                            int count = -1;
                            ASSERT_EQ(find(img, threshold, got, maxCount, norm, b, &count), StatusOk);
                            const auto want = bruteForce(img, threshold, norm, b, maxCount);
                            // Counts must match and the peaks must come in the same row-by-row
                            // order.
                            ASSERT_EQ(count, int(want.size())) << w << "x" << h << " b " << b;
                            for (int i = 0; i < count; ++i) {
                                ASSERT_EQ(got[i].x, want[i].x);
                                ASSERT_EQ(got[i].y, want[i].y);
                            }
                        }
            }
}

TEST(FindPeaks, RandomImagesAgainstBruteForce32f) { randomAgainstBruteForce<float>(106); }
TEST(FindPeaks, RandomImagesAgainstBruteForce32s) { randomAgainstBruteForce<int32_t>(1060); }

TEST(FindPeaks, PinnedCases) {
    TestImage<float> flat(6, 5);
    flat.fill([](int, int, int) { return 2.0f; });
    std::vector<Point> p;
    int count = 0;
    // A constant image above the threshold: every pixel of the range, row by
    // row, up to the maximum count.
    ASSERT_EQ(find(flat, 1.0f, p, 5, NormInf, 1, &count), StatusOk);
    // With b = 1 each row of the range holds x = 1 to 4, so the fifth peak is the first of row 2.
    ASSERT_EQ(count, 5);
    EXPECT_EQ(p[4].x, 1);
    EXPECT_EQ(p[4].y, 2);
    // Border width = width / 2 passes with an empty range; one more fails.
    ASSERT_EQ(find(flat, 1.0f, p, 5, NormInf, 3, &count), StatusBadSize);
    // On the 6 by 5 image b = 3 needs 6 rows; this 6 by 8 image takes b = 3 with an empty range
    // but refuses b = 4.
    TestImage<float> wide(6, 8);
    ASSERT_EQ(find(wide, 1.0f, p, 5, NormInf, 3, &count), StatusOk);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(find(wide, 1.0f, p, 5, NormInf, 4, &count), StatusBadSize);
    // A negative spike is reported, the zeros around it are not; with a
    // negative threshold the zeros that are their neighbourhood's minimum are.
    TestImage<float> spike(5, 5);
    spike.fill([](int x, int y, int) { return x == 2 && y == 2 ? -5.0f : 0.0f; });
    // Threshold 1: the zeros' magnitude 0 is not above it, the spike's 5 is.
    ASSERT_EQ(find(spike, 1.0f, p, 10, NormInf, 1, &count), StatusOk);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(p[0].x, 2);
    // Threshold -1 admits the zeros; by bruteForce's rule a zero stays only if no cross neighbour
    // is smaller, so under NormL1 the four range corners, diagonal to the spike, pass and the four
    // pixels beside it do not; with the spike that makes 5.
    ASSERT_EQ(find(spike, -1.0f, p, 10, NormL1, 1, &count), StatusOk);
    EXPECT_EQ(count, 5);  // (2, 1), (1, 2), the spike, (3, 2), (2, 3)
    // NormL1 ignores diagonal neighbours.
    TestImage<int32_t> diag(5, 5);
    diag.fill([](int x, int y, int) { return (x == 2 && y == 2) ? 5 : (x == 3 && y == 3) ? 9 : 0; });
    // With b = 2 only (2, 2) is in range: under NormL1 its cross is all zeros, so 5 is a peak;
    // under NormInf the diagonal 9 beats it.
    ASSERT_EQ(find<int32_t>(diag, 1, p, 10, NormL1, 2, &count), StatusOk);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(find<int32_t>(diag, 1, p, 10, NormInf, 2, &count), StatusOk);
    EXPECT_EQ(count, 0);
    // -2^31 keeps a negative magnitude and is never reported.
    TestImage<int32_t> low(3, 3);
    low.fill([](int x, int y, int) { return x == 1 && y == 1 ? std::numeric_limits<int32_t>::min() : 0; });
    // Only (1, 1) is in range with b = 1, and its magnitude stays -2^31, below -5.
    ASSERT_EQ(find<int32_t>(low, -5, p, 10, NormInf, 1, &count), StatusOk);
    EXPECT_EQ(count, 0);
}

// Float equality is |v - extreme| at most 2^-126: a pixel 2^-126 below its
// neighbourhood's maximum (above its minimum) still counts as the extreme,
// 2^-125 away it does not; in the four-pixel groups (x = 1) and the single
// columns after them (x = 5) alike.
TEST(FindPeaks, FloatExtremaEqualWithinTheSmallestNormal) {
    // v = 2^-125. Above x = 1 and 5 sits v + 2^-126, within the tolerance; above x = 3 sits v +
    // 2^-125, which beats it. The zeros at x = 2 and 4 have magnitude 0, not above threshold 0, so
    // exactly two peaks remain.
    const float v = 0x1p-125f;
    for (float sign : {1.0f, -1.0f})
        for (int norm : {NormInf, NormL1}) {
            TestImage<float> img(7, 3);
            img.fill([&](int x, int y, int) {
                if (y == 1 && (x == 1 || x == 3 || x == 5)) return sign * v;
                if (y == 0 && (x == 1 || x == 5)) return sign * 0x1.8p-125f;  // v + 2^-126
                if (y == 0 && x == 3) return sign * 0x1p-124f;                 // v + 2^-125
                return 0.0f;
            });
            std::vector<Point> p;
            int count = 0;
            ASSERT_EQ(find(img, 0.0f, p, 10, norm, 1, &count), StatusOk);
            ASSERT_EQ(count, 2) << "sign " << sign << " norm " << norm;
            EXPECT_EQ(p[0].x, 1);
            EXPECT_EQ(p[1].x, 5);
            EXPECT_EQ(p[0].y, 1);
            EXPECT_EQ(p[1].y, 1);
        }
}

// Both samples fit (width rounded up to a multiple of four) × 32 + 32: width 1 gives 160, width 10
// gives 416.
TEST(FindPeaks, BufferSizeAndStatusOrder) {
    int size = 0;
    EXPECT_EQ(kbriFindPeaks3x3GetBufferSize_32s_C1R(1, &size), StatusOk);
    EXPECT_EQ(size, 4 * 32 + 32);
    EXPECT_EQ(kbriFindPeaks3x3GetBufferSize_32f_C1R(10, &size), StatusOk);
    EXPECT_EQ(size, 12 * 32 + 32);
    // -1 shows that refused queries leave the size unwritten.
    size = -1;
    // A null output is reported before the zero width.
    EXPECT_EQ(kbriFindPeaks3x3GetBufferSize_32f_C1R(0, nullptr), StatusNullPointer);
    EXPECT_EQ(kbriFindPeaks3x3GetBufferSize_32f_C1R(0, &size), StatusBadSize);
    EXPECT_EQ(kbriFindPeaks3x3GetBufferSize_32f_C1R(INT32_MAX - 3, &size), StatusSizeTooLarge);
    EXPECT_EQ(size, -1);
    float img[64] = {};
    Point pk[4];
    int count = -3;
    uint8_t buf[512];
    const ImageSize roi{8, 8};
    auto f = [&](const float* s, int step, ImageSize z, Point* p, int mx, int* c, int norm, int b, uint8_t* bb) {
        return kbriFindPeaks3x3_32f_C1R(s, step, z, 0.0f, p, mx, c, norm, b, bb);
    };
    // Nulls come first; the later calls pass the invalid norm 7 yet get size and step statuses, so
    // the norm is checked last.
    EXPECT_EQ(f(nullptr, 32, roi, pk, 4, &count, 0, 1, buf), StatusNullPointer);
    EXPECT_EQ(f(img, 32, roi, nullptr, 4, &count, 0, 1, buf), StatusNullPointer);
    EXPECT_EQ(f(img, 32, roi, pk, 4, nullptr, 0, 1, buf), StatusNullPointer);
    EXPECT_EQ(f(img, 32, roi, pk, 4, &count, 0, 1, nullptr), StatusNullPointer);
    EXPECT_EQ(f(img, 0, {8, 0}, pk, 4, &count, 7, 1, buf), StatusBadSize);
    EXPECT_EQ(f(img, 0, roi, pk, 0, &count, 7, 1, buf), StatusBadSize);
    EXPECT_EQ(f(img, 0, roi, pk, 4, &count, 7, 0, buf), StatusBadSize);
    // b = 3 needs 6 rows, but the region has 4.
    EXPECT_EQ(f(img, 0, {8, 4}, pk, 4, &count, 7, 3, buf), StatusBadSize);
    // Step 28 is below 8 floats (32 bytes); the next step, 34, is long enough but not a multiple
    // of 4.
    EXPECT_EQ(f(img, 28, roi, pk, 4, &count, 7, 1, buf), StatusBadStep);
    EXPECT_EQ(f(img, 4 * 8 + 2, roi, pk, 4, &count, 7, 1, buf), StatusMisalignedStep);
    EXPECT_EQ(f(img, 32, roi, pk, 4, &count, 2, 1, buf), StatusBadArgument);
    // No refused call touched the count.
    EXPECT_EQ(count, -3);
    // An all-zero image at threshold 0 gives no peaks, since magnitude 0 is not above 0.
    EXPECT_EQ(f(img, 32, roi, pk, 4, &count, 1, 1, buf), StatusOk);
    EXPECT_EQ(count, 0);
}

}  // namespace
