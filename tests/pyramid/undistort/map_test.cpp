// The camera undistortion map: the four kernels (tangential terms or not,
// buffer or not) against the reference of each order, bit for bit under
// each rounding mode, both store paths (rows aligned or not, maps below and
// above 2^17 pixels), the worked cases and the statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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
using undistortref::Camera;

// Both maps of one call against the reference; the rows start `offset`
// floats after a 64-byte boundary.
void check(const Camera& c, int w, int h, bool buffered, int xOffset, int yOffset, int& failures) {
    // The two maps get different arguments, so their row alignments vary independently within one
    // call.
    TestImage<float> xm(w, h, 1, 0, 4 * (w % 3) + 16, 4 * xOffset), ym(w, h, 1, 0, 16, 4 * yOffset);
    WorkBuffer buf(w, 5);
    // The same check covers the call both with a work buffer and with a null one.
    ASSERT_EQ(kbriCreateMapCameraUndistort_32f_C1R(xm.roi(), xm.stepInt(), ym.roi(), ym.stepInt(), {w, h}, c.fx, c.fy,
                                                   c.cx, c.cy, c.k1, c.k2, c.p1, c.p2, buffered ? buf.data() : nullptr),
              StatusOk);
    ASSERT_TRUE(xm.guardsIntact() && ym.guardsIntact() && buf.guardIntact());
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            float wx, wy;
            // The reference is evaluated at the integer pixel (j, i) given as floats.
            undistortref::mapPixel(c, float(j), float(i), wx, wy);
            const bool same = kbrtest::bitsOf(xm.at(j, i)) == kbrtest::bitsOf(wx) &&
                              kbrtest::bitsOf(ym.at(j, i)) == kbrtest::bitsOf(wy);
            // Every mismatch is counted, but only the first five are reported.
            if (!same && ++failures < 6)
                ADD_FAILURE() << w << "x" << h << (buffered ? " buffered" : "") << " at (" << j << ", " << i
                              << "): got " << xm.at(j, i) << ", " << ym.at(j, i) << " want " << wx << ", " << wy;
        }
}

Camera randomCamera(Rng& rng, int w, int h, bool tangential) {
    Camera c;
    // The focal length is 0.5 to 2 times the larger side, and fy lies within 0.8 to 1.25 of fx.
    c.fx = float(rng.uniformReal(0.5, 2.0) * std::max(w, h));
    c.fy = float(c.fx * rng.uniformReal(0.8, 1.25));
    // The centre can lie outside the image, from -w to 2w.
    c.cx = float(rng.uniformReal(-w, 2.0 * w));
    c.cy = float(rng.uniformReal(-h, 2.0 * h));
    c.k1 = float(rng.uniformReal(-0.5, 0.5));
    c.k2 = float(rng.uniformReal(-0.2, 0.2));
    c.p1 = tangential ? float(rng.uniformReal(-0.01, 0.01)) : 0.0f;
    // In about one draw in four, p2 stays 0 while p1 is set, so one tangential term alone is also
    // covered.
    c.p2 = tangential && rng.uniformInt(0, 3) ? float(rng.uniformReal(-0.01, 0.01)) : 0.0f;
    return c;
}

TEST(CameraUndistortMap, FourKernelsMatchReference) {
    Rng rng(1);
    int failures = 0;
    kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode&) {
        // This gives 5 * 13 * 2 * 2 = 260 calls under each rounding mode.
        for (int h = 1; h <= 5; ++h)
            for (int w = 1; w <= 13; ++w)
                for (const bool tangential : {false, true})
                    for (const bool buffered : {false, true})
                        check(randomCamera(rng, w, h, tangential), w, h, buffered, int(rng.uniformInt(0, 3)),
                              int(rng.uniformInt(0, 3)), failures);
    });
    EXPECT_EQ(failures, 0);
}

// From 2^17 pixels on, rows that both start aligned are streamed; values
// do not depend on the store.
TEST(CameraUndistortMap, LargeMapsEveryStorePath) {
    Rng rng(2);
    int failures = 0;
    // 512 x 256 is exactly 2^17 pixels, 515 x 255 = 131325 is above it, and 360 x 364 = 131040 is
    // below it.
    for (const ImageSize s : {ImageSize{512, 256}, ImageSize{515, 255}, ImageSize{360, 364}})
        for (const bool tangential : {false, true})
            for (const int offset : {0, 1})
                check(randomCamera(rng, s.width, s.height, tangential), s.width, s.height, offset == 1, 0, offset,
                      failures);
    EXPECT_EQ(failures, 0);
}

TEST(CameraUndistortMap, WorkedCases) {
    const int w = 7, h = 3;
    std::vector<float> xm(w * h), ym(w * h), xb(w * h), yb(w * h);
    WorkBuffer buf(w, 0);
    // Zero coefficients: xMap = j, yMap = i exactly.
    for (uint8_t* b : {static_cast<uint8_t*>(nullptr), buf.data()}) {
        // A step of 4 * w bytes packs exactly w floats per row.
        ASSERT_EQ(kbriCreateMapCameraUndistort_32f_C1R(xm.data(), 4 * w, ym.data(), 4 * w, {w, h}, 3.7f, 4.1f, 2.2f,
                                                       1.3f, 0, 0, 0, 0, b),
                  StatusOk);
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j) EXPECT_TRUE(xm[i * w + j] == float(j) && ym[i * w + j] == float(i));
    }
    // Buffered maps equal unbuffered ones.
    for (const float p2 : {0.0f, 0.003f}) {
        // (p2 != 0) makes p1 0.01 only when p2 is set, so the first pass has no tangential terms
        // and the second has both.
        ASSERT_EQ(kbriCreateMapCameraUndistort_32f_C1R(xm.data(), 4 * w, ym.data(), 4 * w, {w, h}, 5, 6, 3, 1, 0.2f,
                                                       -0.1f, 0.01f * (p2 != 0), p2, nullptr),
                  StatusOk);
        ASSERT_EQ(kbriCreateMapCameraUndistort_32f_C1R(xb.data(), 4 * w, yb.data(), 4 * w, {w, h}, 5, 6, 3, 1, 0.2f,
                                                       -0.1f, 0.01f * (p2 != 0), p2, buf.data()),
                  StatusOk);
        // memcmp compares the bytes, so the two paths must match bit for bit, including the sign
        // of zero.
        EXPECT_EQ(std::memcmp(xm.data(), xb.data(), xm.size() * 4), 0);
        EXPECT_EQ(std::memcmp(ym.data(), yb.data(), ym.size() * 4), 0);
    }
    // p2 = NaN: the tangential kernels run and the maps are NaN.
    ASSERT_EQ(kbriCreateMapCameraUndistort_32f_C1R(xm.data(), 4 * w, ym.data(), 4 * w, {w, h}, 5, 6, 3, 1, 0.2f, -0.1f,
                                                   0, std::numeric_limits<float>::quiet_NaN(), nullptr),
              StatusOk);
    // NaN propagates to every element of both maps.
    for (int k = 0; k < w * h; ++k) EXPECT_TRUE(std::isnan(xm[k]) && std::isnan(ym[k]));
    // A NaN focal length is accepted.
    EXPECT_EQ(kbriCreateMapCameraUndistort_32f_C1R(xm.data(), 4 * w, ym.data(), 4 * w, {w, h},
                                                   std::numeric_limits<float>::quiet_NaN(), 6, 3, 1, 0, 0, 0, 0, nullptr),
              StatusOk);
}

TEST(CameraUndistortMap, StatusTable) {
    // Both maps start at 5.0, so any write made on an error is visible.
    std::vector<float> xm(64, 5.0f), ym(64, 5.0f);
    const int w = 4;
    struct Case {
        float *x, *y;
        int xs, ys;
        ImageSize roi;
        float fx, fy;
        StatusCode want;
    };
    // The first case has a zero size and a null x map, which shows the null check comes first. The
    // step cases carry fx = 0, which shows steps are checked before the focal lengths.
    const Case cases[] = {
        {nullptr, ym.data(), 16, 16, {0, 0}, 0, 0, StatusNullPointer},
        {xm.data(), nullptr, 16, 16, {w, 2}, 1, 1, StatusNullPointer},
        {xm.data(), ym.data(), 16, 16, {0, 2}, 1, 1, StatusBadSize},
        {xm.data(), ym.data(), 16, 16, {w, 0}, 1, 1, StatusBadSize},
        {xm.data(), ym.data(), 4 * w - 4, 18, {w, 2}, 0, 1, StatusBadStep},
        {xm.data(), ym.data(), 16, 4 * w - 1, {w, 2}, 0, 1, StatusBadStep},
        {xm.data(), ym.data(), 4 * w + 2, 16, {w, 2}, 0, 1, StatusMisalignedStep},
        {xm.data(), ym.data(), 16, 4 * w + 2, {w, 2}, 0, 1, StatusMisalignedStep},
        {xm.data(), ym.data(), 16, 16, {w, 2}, -0.0f, 1, StatusBadArgument},
        {xm.data(), ym.data(), 16, 16, {w, 2}, 1, 0.0f, StatusBadArgument},
        {xm.data(), ym.data(), 16, 16, {w, 2}, 1, 1, StatusOk},
        // Fuzz finding (the fuzzer's buffer, not the call): a wide map with a
        // negative step.
        {xm.data(), ym.data(), -(4 << 25) - 44, 16, {1 << 25, 47}, 1, 1, StatusBadStep},
    };
    // Both maps are refilled so each case starts from the same values.
    for (const Case& c : cases) {
        std::fill(xm.begin(), xm.end(), 5.0f);
        std::fill(ym.begin(), ym.end(), 5.0f);
        // The centre, distortion terms and buffer are zero or null, so only the listed arguments
        // decide the status.
        EXPECT_EQ(kbriCreateMapCameraUndistort_32f_C1R(c.x, c.xs, c.y, c.ys, c.roi, c.fx, c.fy, 0, 0, 0, 0, 0, 0, nullptr),
                  c.want);
        if (c.want != StatusOk) {
            // A total of 128 counts all 64 + 64 floats unchanged.
            EXPECT_EQ(std::count(xm.begin(), xm.end(), 5.0f) + std::count(ym.begin(), ym.end(), 5.0f), 128);
        }
    }
}

}  // namespace
