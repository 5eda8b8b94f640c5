// Radial undistortion, all six forms with and without a work buffer (the
// twelve kernels): regions 1 to 13 wide (and a few wide ones) by 1 to 5 high
// against the reference of each order of evaluation, bit for bit, with mild
// and strong distortion and centres off the image, destinations pre-filled;
// the caller's MXCSR word around every call; the worked cases; statuses.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kbrcv.h"
#include "support/bits.h"
#include "support/image.h"
#include "support/random.h"
#include "support/rounding.h"
#include "undistort_reference.h"
#include "work_buffer.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;
using undistorttest::WorkBuffer;
using undistortref::Order;

// The argument order is: source, its byte step, destination, its byte step, region, fx, fy, cx,
// cy, k1, k2, then the optional work buffer (null selects the kernels without a buffer).
template <class T>
using Radial = StatusCode (*)(const T*, int, T*, int, ImageSize, float, float, float, float, float, float, uint8_t*);

template <class T>
struct Form {
    const char* name;
    Radial<T> f;
    int channels;
};

const Form<uint8_t> k8u[] = {{"8u C1", kbriUndistortRadial_8u_C1R, 1}, {"8u C3", kbriUndistortRadial_8u_C3R, 3}};
const Form<uint16_t> k16u[] = {{"16u C1", kbriUndistortRadial_16u_C1R, 1}, {"16u C3", kbriUndistortRadial_16u_C3R, 3}};
const Form<float> k32f[] = {{"32f C1", kbriUndistortRadial_32f_C1R, 1}, {"32f C3", kbriUndistortRadial_32f_C3R, 3}};

// Only radial parameters; these functions take no tangential coefficients.
struct Camera {
    float fx, fy, cx, cy, k1, k2;
};

template <class T>
T randomSample(Rng& rng) {
    // Floats span ±500. Integer samples cover the type's full range, so results near the top of
    // the range are exercised too.
    if constexpr (std::is_same_v<T, float>) return float(rng.uniformReal(-500.0, 500.0));
    else return T(rng.uniformInt(0, std::numeric_limits<T>::max()));
}

// One call against the reference, both with and without a buffer; the
// caller's rounding mode is whatever the test set.
template <class T>
void check(const Form<T>& form, Rng& rng, int w, int h, const Camera& cam, int& failures) {
    const int n = form.channels;
    TestImage<T> src(w, h, n, 0, int(rng.uniformInt(0, 5) * sizeof(T)), int(rng.uniformInt(0, 3) * sizeof(T)));
    src.fill([&](int, int, int) { return randomSample<T>(rng); });
    // Prepared here, outside the reference's toward-zero mode, so the reciprocals round under
    // whatever mode the caller set.
    const undistortref::Radial prep = undistortref::prepare(cam.fx, cam.fy, cam.cx, cam.cy, cam.k1, cam.k2, w, h);
    for (const bool buffered : {false, true}) {
        TestImage<T> dst(w, h, n, 0, int(rng.uniformInt(0, 3) * sizeof(T) + 4), int(rng.uniformInt(0, 7) * sizeof(T)));
        // Prefilled with distinct values so that untouched pixels show. The reference writes only
        // pixels whose source position falls inside, so want starts as a copy of this content.
        dst.fill([&](int x, int y, int c) { return T(7 + x + 3 * y + c); });
        std::vector<T> want(std::size_t(w) * h * n);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < n; ++c) want[(std::size_t(y) * w + x) * n + c] = dst.at(x, y, c);
        // A guarded buffer sized for width w; the second argument is a random extra amount.
        WorkBuffer buf(w, int(rng.uniformInt(0, 40)));
        const uint32_t word = _mm_getcsr();
        ASSERT_EQ(form.f(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {w, h}, cam.fx, cam.fy, cam.cx, cam.cy,
                         cam.k1, cam.k2, buffered ? buf.data() : nullptr),
                  StatusOk);
        ASSERT_EQ(_mm_getcsr(), word) << "the caller's MXCSR word changed";
        ASSERT_TRUE(dst.guardsIntact() && buf.guardIntact()) << form.name << " " << w << "x" << h;
        // The path the call took decides the evaluation order: no buffer means Direct; with a
        // buffer, floats use Table32f and integers use TableInteger.
        const Order order = !buffered ? Order::Direct : std::is_same_v<T, float> ? Order::Table32f : Order::TableInteger;
        undistortref::undistort(prep, order, w, h, n, [&](int x, int y, int c) { return src.at(x, y, c); }, want);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < n; ++c) {
                    const T got = dst.at(x, y, c), ref = want[(std::size_t(y) * w + x) * n + c];
                    // Bits are compared rather than values, so -0 against 0 counts as a mismatch.
                    // Every mismatch is counted, but only the first five are reported.
                    if (kbrtest::bitsOf(got) != kbrtest::bitsOf(ref) && ++failures < 6)
                        ADD_FAILURE() << form.name << (buffered ? " buffered " : " ") << w << "x" << h << " k1 "
                                      << cam.k1 << " k2 " << cam.k2 << " at (" << x << ", " << y << ", " << c
                                      << "): got " << double(got) << ", want " << double(ref);
                }
    }
}

// Mild and strong distortion (barrel and pincushion), centres in, at the
// edge of and off the image, unequal focal lengths.
Camera randomCamera(Rng& rng, int w, int h) {
    Camera c;
    // fx ranges from 0.3 to 2 times the longer side, and fy is within 0.8 to 1.25 of it, so focal
    // lengths are usually unequal.
    c.fx = float(rng.uniformReal(0.3, 2.0) * std::max(w, h));
    c.fy = float(c.fx * rng.uniformReal(0.8, 1.25));
    // About one draw in five puts the centre anywhere from -2w to 3w, often off the image.
    // Otherwise it lies within [0, w].
    c.cx = float(rng.uniformInt(0, 4) == 0 ? rng.uniformReal(-2.0 * w, 3.0 * w) : rng.uniformReal(0, w));
    c.cy = float(rng.uniformInt(0, 4) == 0 ? rng.uniformReal(-2.0 * h, 3.0 * h) : rng.uniformReal(0, h));
    // Half the cameras are mild and half strong. Each sign of k1 and k2 can come up, giving both
    // barrel and pincushion, and k2 spans half k1's range.
    const double strength = rng.uniformInt(0, 1) ? 0.05 : 0.6;
    c.k1 = float(rng.uniformReal(-strength, strength));
    c.k2 = float(rng.uniformReal(-strength, strength) * 0.5);
    return c;
}

// Per form: every size from 1x1 to 13x5 with three cameras each, 195 calls, then three wide
// regions. Widths 101 and 257 leave one pixel after a multiple of 4, which reaches the tail order
// the reference uses for the buffered three-channel 32f kernel.
template <class T, std::size_t K>
void everyRegion(const Form<T> (&forms)[K], uint64_t seed) {
    Rng rng(seed);
    int failures = 0;
    for (const Form<T>& form : forms) {
        for (int h = 1; h <= 5; ++h)
            for (int w = 1; w <= 13; ++w)
                for (int k = 0; k < 3; ++k) check(form, rng, w, h, randomCamera(rng, w, h), failures);
        for (const ImageSize s : {ImageSize{64, 3}, ImageSize{101, 7}, ImageSize{257, 4}})
            check(form, rng, s.width, s.height, randomCamera(rng, s.width, s.height), failures);
    }
    // Failures accumulate across both forms, so any mismatch anywhere fails the test once.
    EXPECT_EQ(failures, 0);
}

TEST(UndistortRadial, EveryRegionMatchesReference8u) { everyRegion(k8u, 1); }
TEST(UndistortRadial, EveryRegionMatchesReference16u) { everyRegion(k16u, 2); }
TEST(UndistortRadial, EveryRegionMatchesReference32f) { everyRegion(k32f, 3); }

// The preparation runs in the caller's mode, the kernel rounds toward zero:
// the result follows the reference under every mode, and the word the
// caller had (mode, DAZ, FTZ, flags set or clear) comes back whole, also
// from an error return.
TEST(UndistortRadial, CallersWordComesBackWhole) {
    Rng rng(4);
    int failures = 0;
    const uint32_t saved = _mm_getcsr();
    // Each extra value is combined with each rounding mode's field, so every call runs under a
    // different caller word.
    for (const uint32_t extra : {0u, 0x8040u, 0x003Fu, 0x807Fu}) {
        kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode& m) {
            const uint32_t word = (0x1F80u & ~0x6000u) | m.field | extra;
            kbrtest::ScopedMxcsr scope(word);
            // check itself asserts the word is unchanged across each call.
            check(k8u[1], rng, 9, 4, randomCamera(rng, 9, 4), failures);
            check(k32f[0], rng, 11, 3, randomCamera(rng, 11, 3), failures);
            check(k16u[0], rng, 6, 5, randomCamera(rng, 6, 5), failures);
            uint16_t pixel = 0;
            // Set again so the error call below starts from exactly this word.
            _mm_setcsr(word);
            // fx = -0.0 is rejected with a bad argument status. The word must survive the early
            // return as well.
            EXPECT_EQ(kbriUndistortRadial_16u_C1R(&pixel, 2, &pixel, 2, {1, 1}, -0.0f, 1, 0, 0, 0, 0, nullptr),
                      StatusBadArgument);
            EXPECT_EQ(_mm_getcsr(), word);
        });
    }
    EXPECT_EQ(_mm_getcsr(), saved);
    EXPECT_EQ(failures, 0);
}

TEST(UndistortRadial, FullScaleStaysFullScale) {
    Rng rng(5);
    for (const bool buffered : {false, true}) {
        TestImage<uint8_t> src(37, 23), dst(37, 23);
        // Every source sample is 255. A written pixel must come back exactly 255: the sum of the
        // toward-zero weights can fall just short of 255, and the + 0.5 before truncation brings
        // it back.
        src.fill([](int, int, int) { return uint8_t(255); });
        WorkBuffer buf(37, 3);
        ASSERT_EQ(kbriUndistortRadial_8u_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {37, 23}, 20, 22,
                                             18.3f, 11.7f, 0.4f, -0.2f, buffered ? buf.data() : nullptr),
                  StatusOk);
        int written = 0;
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x) {
                // 0 means the pixel was not written.
                EXPECT_TRUE(dst.at(x, y) == 255 || dst.at(x, y) == 0);
                written += dst.at(x, y) == 255;
            }
        // The pixel must be inside for at least one destination, so the test cannot pass by
        // writing nothing.
        EXPECT_GT(written, 0);
    }
}

// k1 = k2 = 0: a copy, but the last row and column keep their contents.
TEST(UndistortRadial, ZeroCoefficientsCopyAllButLastRowAndColumn) {
    Rng rng(6);
    for (const bool buffered : {false, true}) {
        TestImage<float> src(10, 6, 3), dst(10, 6, 3);
        src.fillRandom(rng, -10, 10);
        dst.fill([](int, int, int) { return 99.0f; });
        WorkBuffer buf(10, 0);
        // With k1 = k2 = 0, f is 0 and each position equals its own pixel. The fractions are 0, so
        // w00 = 1 and the float sum returns s00 exactly. The inside test is strict against w - 1
        // and h - 1, so column 9 and row 5 are skipped.
        ASSERT_EQ(kbriUndistortRadial_32f_C3R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {10, 6}, 5, 7, 4.5f,
                                              2.5f, 0, 0, buffered ? buf.data() : nullptr),
                  StatusOk);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10; ++x)
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(dst.at(x, y, c), x == 9 || y == 5 ? 99.0f : src.at(x, y, c)) << x << ", " << y;
    }
}

// lastColumn or lastRow is 0 here, and no position can be both ≥ 0 and < 0, so nothing is written,
// with or without a buffer.
TEST(UndistortRadial, OnePixelWideOrHighWritesNothing) {
    for (const ImageSize s : {ImageSize{1, 7}, ImageSize{7, 1}, ImageSize{1, 1}}) {
        TestImage<uint16_t> src(s.width, s.height), dst(s.width, s.height);
        dst.fill([](int, int, int) { return uint16_t(1234); });
        WorkBuffer buf(s.width, 0);
        for (uint8_t* b : {static_cast<uint8_t*>(nullptr), buf.data()}) {
            ASSERT_EQ(kbriUndistortRadial_16u_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), s, 1, 1, 0, 0,
                                                  0, 0, b),
                      StatusOk);
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x) EXPECT_EQ(dst.at(x, y), 1234);
        }
    }
}

// A NaN focal length is accepted and writes nothing; infinite coefficients
// give positions outside.
TEST(UndistortRadial, NanAndInfiniteParametersWriteNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // A NaN fx, or an infinite k1 or k2, makes the positions infinite or NaN. The inside test is
    // written as a negation, so a NaN fails it too.
    for (const Camera c : {Camera{nan, 5, 3, 3, 0.1f, 0}, Camera{5, 5, 3, 3, inf, 0}, Camera{5, 5, 3, 3, 0, -inf}}) {
        TestImage<uint8_t> src(8, 8, 3), dst(8, 8, 3);
        dst.fill([](int, int, int) { return uint8_t(42); });
        WorkBuffer buf(8, 1);
        for (uint8_t* b : {static_cast<uint8_t*>(nullptr), buf.data()}) {
            ASSERT_EQ(kbriUndistortRadial_8u_C3R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {8, 8}, c.fx,
                                                 c.fy, c.cx, c.cy, c.k1, c.k2, b),
                      StatusOk);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(dst.at(x, y, ch), 42) << x << ", " << y;
        }
    }
}

TEST(UndistortRadial, GetSize) {
    int size = -1;
    for (int w = 1; w <= 4; ++w) {
        // The result does not depend on height. Widths 1 to 4 all give 128, and width 5 gives 224.
        ASSERT_EQ(kbriUndistortGetSize({w, 1}, &size), StatusOk);
        EXPECT_EQ(size, 128);
    }
    ASSERT_EQ(kbriUndistortGetSize({5, 9}, &size), StatusOk);
    EXPECT_EQ(size, 224);
    // The expected sizes fit 24 bytes per column, with the width rounded up to a multiple of 4,
    // plus 32: 24·89478480 + 32 = 2147483552, the largest that fits an int.
    ASSERT_EQ(kbriUndistortGetSize({89478480, 1}, &size), StatusOk);
    EXPECT_EQ(size, 2147483552);
    size = -1;
    // Width 89478481 rounds up to 89478484, and 24·89478484 + 32 = 2147483648 overflows an int. On
    // this error the output stays -1.
    EXPECT_EQ(kbriUndistortGetSize({89478481, 1}, &size), StatusSizeTooLarge);
    EXPECT_EQ(kbriUndistortGetSize({std::numeric_limits<int>::max(), 1}, &size), StatusSizeTooLarge);
    EXPECT_EQ(size, -1);
    // A null output is reported before the zero width.
    EXPECT_EQ(kbriUndistortGetSize({0, 1}, nullptr), StatusNullPointer);
    EXPECT_EQ(kbriUndistortGetSize({0, 1}, &size), StatusBadSize);
    EXPECT_EQ(kbriUndistortGetSize({1, -1}, &size), StatusBadSize);
}

// ---------------------------------------------------------------------------
// Statuses, in check order; nothing written on an error.
// ---------------------------------------------------------------------------

template <class T>
void statusTable(Radial<T> f, int n) {
    constexpr int e = sizeof(T);
    std::vector<uint8_t> srcMem(1024, 1), dstMem(1024, 0x3C);
    const T* s = reinterpret_cast<const T*>(srcMem.data());
    T* d = reinterpret_cast<T*>(dstMem.data());
    // The smallest valid step in bytes for a region 5 pixels wide.
    const int row = 5 * n * e;
    struct Case {
        const T* s;
        T* d;
        int ss, ds;
        ImageSize roi;
        float fx, fy;
        StatusCode want;
    };
    // In check order: null source before size, size before step, step before the focal lengths.
    // Zero or negative zero for fx or fy is a bad argument; a focal length of 3 passes.
    std::vector<Case> cases = {
        {nullptr, d, row, row, {0, 0}, 0, 0, StatusNullPointer},
        {s, nullptr, row, row, {5, 4}, 1, 1, StatusNullPointer},
        {s, d, row, row, {0, 4}, 1, 1, StatusBadSize},
        {s, d, row, row, {5, -4}, 1, 1, StatusBadSize},
        {s, d, row - 1, 1, {5, 4}, 0, 1, StatusBadStep},
        {s, d, row, row - 1, {5, 4}, 0, 1, StatusBadStep},
        {s, d, row, row, {5, 4}, 0.0f, 1, StatusBadArgument},
        {s, d, row, row, {5, 4}, -0.0f, 1, StatusBadArgument},
        {s, d, row, row, {5, 4}, 1, -0.0f, StatusBadArgument},
        {s, d, row, row, {5, 4}, 3, 3, StatusOk},
    };
    // An odd step after both minima passed: misaligned for 16u and 32f.
    cases.push_back({s, d, row + 1, row, {5, 4}, 0, 1, e > 1 ? StatusMisalignedStep : StatusBadArgument});
    // For 8u an odd step is valid, so fx = 0 is reached and reported as a bad argument.
    cases.push_back({s, d, row, row + 1, {5, 4}, 0, 1, e > 1 ? StatusMisalignedStep : StatusBadArgument});
    for (const Case& c : cases) {
        // The destination is the whole 1024-byte block, refilled before each case; on any error
        // every byte must still be 0x3C.
        std::fill(dstMem.begin(), dstMem.end(), uint8_t(0x3C));
        EXPECT_EQ(f(c.s, c.ss, c.d, c.ds, c.roi, c.fx, c.fy, 2, 2, 0.1f, 0.1f, nullptr), c.want) << e << " " << n;
        if (c.want != StatusOk) {
            EXPECT_EQ(std::count(dstMem.begin(), dstMem.end(), uint8_t(0x3C)), 1024);
        }
    }
}

TEST(UndistortRadial, StatusTable) {
    for (const auto& f : k8u) statusTable(f.f, f.channels);
    for (const auto& f : k16u) statusTable(f.f, f.channels);
    for (const auto& f : k32f) statusTable(f.f, f.channels);
    // Wide regions with a negative step fail at once, before any buffer is
    // touched (fuzz finding: the call was fine, the fuzzer's buffer huge).
    uint8_t wide = 0;
    // The source step -(3 << 26) is rejected as a bad step even though the one-byte buffers could
    // never hold this region.
    EXPECT_EQ(kbriUndistortRadial_8u_C3R(&wide, -(3 << 26), &wide, 3 << 26, {1 << 26, 7}, 6.5f, 6.5f, 6.3e19f, 0, 0, 0,
                                         nullptr),
              StatusBadStep);
    // A buffer for a width whose size does not fit an int: refused.
    uint8_t pixel = 0, buffer[64];
    // The step is large enough, but at width 89478484 the buffer size 24·89478484 + 32 no longer
    // fits an int, the same limit as in GetSize.
    EXPECT_EQ(kbriUndistortRadial_8u_C1R(&pixel, 89478484, &pixel, 89478484, {89478484, 1}, 1, 1, 0, 0, 0, 0, buffer),
              StatusSizeTooLarge);
}

}  // namespace
