// Fast-marching distance maps against a reference that runs the two row
// passes and then full sweeps of all four directions over every pixel until
// nothing changes: the flagged sweeps must reach the same values bit for bit
// (a direction bit or row flag that fails to propagate shows as a
// difference). Random, disc and maze masks, both paths, padded steps and ROI
// offsets; the worked numbers, the buffer bounds and the statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "kbrcv.h"
#include "fast_marching_reference.h"
#include "masks.h"
#include "support/bits.h"
#include "support/caller_block.h"
#include "support/image.h"

namespace {

using distancetest::CanaryBuffer;
using kbrtest::bits;
using kbrtest::Rng;
using kbrtest::TestImage;

using fmmtest::kEdge;
using fmmtest::kFar;

// Reads the mask through its ROI pointer and byte step; the sweep count is not requested.
std::vector<float> reference(const TestImage<uint8_t>& src, float radius) {
    return fmmtest::reference(src.roi(), src.step(), src.width(), src.height(), radius);
}

// ---------------------------------------------------------------------------
// Running the export
// ---------------------------------------------------------------------------

int bufferSize(int w, int h) {
    // Starts at -1, so a failed query hands back a size that no test accepts.
    int size = -1;
    EXPECT_EQ(kbriFastMarchingGetBufferSize_8u32f_C1R({w, h}, &size), StatusOk);
    return size;
}

// The call's status, with the destination ROI flattened row-major.
struct Outcome {
    StatusCode status;
    std::vector<float> values;
};

// The destination has row padding dstPad and offset dstOffset, and the work buffer has exactly the
// queried size, placed at bufOffset. The defaults (12, 4, 7) already put the buffer off any
// alignment.
Outcome run(const TestImage<uint8_t>& src, float radius, int dstPad = 12, int dstOffset = 4, int bufOffset = 7) {
    const int w = src.width(), h = src.height();
    TestImage<float> dst(w, h, 1, 0, dstPad, dstOffset);
    CanaryBuffer buf(bufferSize(w, h), bufOffset);
    // values is filled below from the destination, whatever the status was.
    Outcome r{kbriFastMarching_8u32f_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {w, h}, radius, buf.data()),
          {}};
    // The destination's guards and the buffer's canaries are checked even when the call fails.
    EXPECT_TRUE(dst.guardsIntact());
    EXPECT_TRUE(buf.intact());
    // Read bytewise: the destination may lie at any byte address.
    for (int y = 0; y < h; ++y) {
        // Rows are appended one after another, so index y * w + x matches the reference's layout.
        const auto old = r.values.size();
        r.values.resize(old + std::size_t(w));
        std::memcpy(r.values.data() + old, dst.row(y), std::size_t(w) * sizeof(float));
    }
    return r;
}

::testing::AssertionResult sameBits(const std::vector<float>& got, const std::vector<float>& want, int w) {
    // Compares bit patterns, not values, so 0 against -0 or any differing NaN counts as a
    // mismatch; the index is reported as (i % w, i / w).
    for (std::size_t i = 0; i < want.size(); ++i)
        if (bits(got[i]) != bits(want[i]))
            return ::testing::AssertionFailure() << "pixel (" << i % w << ", " << i / w << "): " << got[i]
                                                 << ", want " << want[i];
    return ::testing::AssertionSuccess();
}

// A single-row source built from the listed mask, run with run's default padding and offsets.
void expectRow(std::initializer_list<uint8_t> mask, float radius, std::initializer_list<float> want) {
    TestImage<uint8_t> src(int(mask.size()), 1);
    int x = 0;
    for (uint8_t m : mask) src.at(x++, 0) = m;
    const Outcome r = run(src, radius);
    ASSERT_EQ(r.status, StatusOk);
    EXPECT_TRUE(sameBits(r.values, std::vector<float>(want), src.width())) << "radius " << radius;
}

// ---------------------------------------------------------------------------
// Results
// ---------------------------------------------------------------------------

constexpr float kRadii[] = {0.0f, 0.5f, 1.0f, 1.5f, 3.0f, 10.0f, 1000.0f};

// 260 masks of 1-40 by 1-40 pixels. The source gets random padding (1-21) and offset (0-15),
// matching the arguments run gives its destination.
TEST(FastMarching, MatchesFullSweepsOnRandomDiscAndMazeMasks) {
    Rng rng(0x464d3031);
    for (int i = 0; i < 260; ++i) {
        const int w = 1 + int(rng.uniformInt(0, 39)), h = 1 + int(rng.uniformInt(0, 39));
        TestImage<uint8_t> src(w, h, 1, 0, 1 + int(rng.uniformInt(0, 20)), int(rng.uniformInt(0, 15)));
        // Kinds cycle through random masks with a low and a high parameter (0-30, then 50-99),
        // discs without and with the flag, and mazes.
        const int kind = i % 5;
        if (kind == 0) distancetest::randomMask(src, rng, int(rng.uniformInt(0, 30)));
        else if (kind == 1) distancetest::randomMask(src, rng, int(rng.uniformInt(50, 99)));
        else if (kind == 2 || kind == 3) distancetest::discMask(src, rng, kind == 3);
        else distancetest::mazeMask(src, rng.uniformInt(0, 1) == 1);
        // Radius 0 selects the unbanded rules in the reference; every other radius takes the
        // banded path.
        for (float radius : kRadii) {
            // Destination padding and offset are multiples of 4 (0-20 and 0-12), and the buffer
            // offset is 0-31.
            const Outcome r = run(src, radius, 4 * int(rng.uniformInt(0, 5)), 4 * int(rng.uniformInt(0, 3)),
                              int(rng.uniformInt(0, 31)));
            ASSERT_EQ(r.status, StatusOk);
            // The first mismatch stops the test, with the size, case number and radius attached.
            ASSERT_TRUE(sameBits(r.values, reference(src, radius), w))
                << w << "x" << h << " case " << i << " radius " << radius;
        }
    }
}

// A destination at any byte address (as the chamfer transforms accept) gives
// the values of an aligned one, on both paths.
TEST(FastMarching, DestinationAtAnyByte) {
    // Offsets 1, 2, 3, 5 and 13 are not multiples of 4, so the float rows are unaligned. Each
    // result is compared against offset 0.
    Rng rng(0x464d3033);
    for (int offset : {1, 2, 3, 5, 13}) {
        TestImage<uint8_t> src(17 + offset, 11);
        distancetest::randomMask(src, rng, 15);
        for (float radius : {0.0f, 3.0f}) {
            const Outcome odd = run(src, radius, 4, offset);
            ASSERT_EQ(odd.status, StatusOk);
            EXPECT_TRUE(sameBits(odd.values, run(src, radius, 4, 0).values, src.width()))
                << "offset " << offset << " radius " << radius;
        }
    }
}

// With radius 10 on {255, 0, 0, 0, 0}: x=0 starts at kFar, so x=1 sees a positive neighbour and
// becomes kEdge. Then x=2..4 take u - 1, giving -1, -2, -3, and the backward pass lowers x=0 to
// clamp0(kEdge) + 1 = 1. negLimit is -(radius + 1e-5): with 1.5, -2 falls below it and becomes 0;
// with 0.5, -1 already does.
TEST(FastMarching, WorkedRows) {
    expectRow({0, 255, 255, 255, 255}, 0.0f, {0, 1, 2, 3, 4});
    expectRow({255, 255, 0, 255, 255}, 0.0f, {2, 1, 0, 1, 2});
    expectRow({255, 0, 0, 0, 0}, 10.0f, {1, kEdge, -1, -2, -3});
    expectRow({255, 0, 0, 0, 0}, 1.5f, {1, kEdge, -1, 0, 0});
    expectRow({255, 0, 0, 0, 0}, 0.5f, {1, kEdge, 0, 0, 0});
}

// The orthogonal neighbours are 1. The diagonal gets U(1, 1) = (2 + sqrt(2)) / 2 = 1.7071068,
// compared bit for bit.
TEST(FastMarching, TwoByTwoDiagonal) {
    TestImage<uint8_t> src(2, 2);
    src.fill([](int x, int y, int) { return x == 0 && y == 0 ? 0 : 255; });
    const Outcome r = run(src, 0.0f);
    ASSERT_EQ(r.status, StatusOk);
    EXPECT_EQ(r.values[1], 1.0f);
    EXPECT_EQ(r.values[2], 1.0f);
    EXPECT_EQ(bits(r.values[3]), bits(1.7071068f));
}

// Without a zero, (0, 0) keeps kFar and each step adds 1: kFar + 1 = 1000000. The banded rules
// give the same result here, since nonzero pixels use clamp0(u) + 1.
TEST(FastMarching, NoZeroPixelGrowsFromTheStartValue) {
    TestImage<uint8_t> src(5, 4);
    src.fill([](int, int, int) { return 9; });
    for (float radius : {0.0f, 2.0f}) {
        const Outcome r = run(src, radius);
        ASSERT_EQ(r.status, StatusOk);
        EXPECT_EQ(r.values[0], kFar);
        EXPECT_EQ(r.values[1], kFar + 1.0f);
        EXPECT_TRUE(sameBits(r.values, reference(src, radius), 5));
    }
}

// One row: only the row passes run, so every result is theirs.
TEST(FastMarching, HeightOneRunsTheRowPassesOnly) {
    // Plain radius: distances to the nearest zero along the row. Band 5: zeros beside a nonzero
    // become kEdge, and x=3 and x=4 are -1. The forward pass gives x=4 the value -2, and the
    // backward pass raises it to kEdge - 1 = -1.
    TestImage<uint8_t> src(9, 1);
    const uint8_t m[9] = {7, 7, 0, 0, 0, 0, 7, 0, 7};
    for (int x = 0; x < 9; ++x) src.at(x, 0) = m[x];
    const Outcome plain = run(src, 0.0f);
    EXPECT_TRUE(sameBits(plain.values, {2, 1, 0, 0, 0, 0, 1, 0, 1}, 9));
    const Outcome band = run(src, 5.0f);
    EXPECT_TRUE(sameBits(band.values, {2, 1, kEdge, -1, -1, kEdge, 1, kEdge, 1}, 9));
}

// With an infinite radius negLimit is -inf, so no negative value inside the zero region is reset
// to 0.
TEST(FastMarching, InfiniteRadiusBandsTheWholeZeroRegion) {
    Rng rng(17);
    TestImage<uint8_t> src(23, 19);
    distancetest::discMask(src, rng, true);
    const float inf = std::numeric_limits<float>::infinity();
    const Outcome r = run(src, inf);
    ASSERT_EQ(r.status, StatusOk);
    EXPECT_TRUE(sameBits(r.values, reference(src, inf), 23));
}

// ---------------------------------------------------------------------------
// Buffer
// ---------------------------------------------------------------------------

TEST(FastMarchingBuffer, Sizes) {
    // The width is rounded up to a multiple of 32. For 1 x 1: (1 + 34) * (32 + 5) + 40 = 1335;
    // width 33 counts as 64, and 1920 is kept as it is.
    EXPECT_EQ(bufferSize(1, 1), 1335);
    EXPECT_EQ(bufferSize(33, 2), (2 + 34) * (64 + 5) + 40);
    EXPECT_EQ(bufferSize(1920, 1080), (1080 + 34) * (1920 + 5) + 40);
    int size = -1;
    // A refused size leaves *size untouched.
    EXPECT_EQ(kbriFastMarchingGetBufferSize_8u32f_C1R({65536, 32768}, &size), StatusSizeTooLarge);
    EXPECT_EQ(size, -1);
    // The largest accepted height for width 32 and the first refused one.
    const int64_t limit = (int64_t(INT32_MAX) - 40) / 37 - 34;
    EXPECT_EQ(kbriFastMarchingGetBufferSize_8u32f_C1R({32, int(limit)}, &size), StatusOk);
    EXPECT_EQ(size, (limit + 34) * 37 + 40);
    EXPECT_EQ(kbriFastMarchingGetBufferSize_8u32f_C1R({32, int(limit + 1)}, &size), StatusSizeTooLarge);
}

TEST(FastMarchingBuffer, ExactSizeAtAnyOffsetIsWrittenOnlyInside) {
    Rng rng(5);
    // Each of 32 buffer offsets with a random size up to 71 x 7, both paths, and a buffer of
    // exactly the queried size.
    for (int offset = 0; offset < 32; ++offset) {
        const int w = 1 + int(rng.uniformInt(0, 70)), h = 1 + int(rng.uniformInt(0, 6));
        TestImage<uint8_t> src(w, h);
        distancetest::randomMask(src, rng, 10);
        TestImage<float> dst(w, h);
        CanaryBuffer buf(bufferSize(w, h), offset);
        for (float radius : {0.0f, 4.0f}) {
            ASSERT_EQ(kbriFastMarching_8u32f_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {w, h}, radius,
                                                 buf.data()),
                      StatusOk);
            EXPECT_TRUE(buf.intact()) << "offset " << offset << " " << w << "x" << h;
        }
    }
}

// The work buffer at every offset 0..63 from a 64-byte boundary (the flags
// start at its first 32-byte boundary): the same values on both paths, on
// an odd width whose flag rows are padded.
TEST(FastMarchingBuffer, SameResultsAtEveryBlockOffset) {
    Rng rng(0x464d3034);
    TestImage<uint8_t> src(37, 11, 1, 0, 3);
    distancetest::discMask(src, rng, false);
    for (float radius : {0.0f, 3.0f}) {
        SCOPED_TRACE(testing::Message() << "radius " << radius);
        TestImage<float> dst(37, 11, 1, 0, 4);
        const int size = bufferSize(37, 11);
        kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
            kbrtest::CallerBlock buf(size, offset, uint8_t(offset * 41));
            EXPECT_EQ(kbriFastMarching_8u32f_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {37, 11}, radius,
                                                 buf.data()),
                      StatusOk);
            EXPECT_TRUE(buf.guardsIntact() && dst.guardsIntact()) << "offset " << offset;
            return kbrtest::bytesOf(dst);
        });
        // dst holds the output of the last offset's run, which is also compared against the
        // reference.
        std::vector<float> got(37 * 11);
        for (int y = 0; y < 11; ++y) std::memcpy(&got[std::size_t(y) * 37], dst.row(y), 37 * sizeof(float));
        EXPECT_TRUE(sameBits(got, reference(src, radius), 37));
    }
}

// The buffer is scratch, rebuilt by every call and holding no address: one
// moved after a call (copied elsewhere, the original freed) serves the next
// call alike.
TEST(FastMarchingBuffer, MovedBufferServesAlike) {
    Rng rng(0x464d3035);
    TestImage<uint8_t> src(29, 9);
    distancetest::randomMask(src, rng, 12);
    TestImage<float> first(29, 9), second(29, 9);
    kbrtest::CallerBlock buf(bufferSize(29, 9), 11);
    for (float radius : {0.0f, 2.0f}) {
        ASSERT_EQ(kbriFastMarching_8u32f_C1R(src.roi(), src.stepInt(), first.roi(), first.stepInt(), {29, 9}, radius,
                                             buf.data()),
                  StatusOk);
        // Relocates the block 23 bytes further along modulo 64, so the second call sees another
        // address and alignment.
        buf = kbrtest::moveBlock(buf, (buf.offset() + 23) % 64);
        ASSERT_EQ(kbriFastMarching_8u32f_C1R(src.roi(), src.stepInt(), second.roi(), second.stepInt(), {29, 9},
                                             radius, buf.data()),
                  StatusOk);
        // The output from the moved block must match the first call byte for byte.
        EXPECT_EQ(kbrtest::bytesOf(second), kbrtest::bytesOf(first)) << "radius " << radius;
        EXPECT_TRUE(buf.guardsIntact());
    }
}

// ---------------------------------------------------------------------------
// Statuses
// ---------------------------------------------------------------------------

TEST(FastMarchingStatus, BufferSizeQuery) {
    // A null size pointer is reported before the size is checked, even for {0, -1}.
    int size = -1;
    EXPECT_EQ(kbriFastMarchingGetBufferSize_8u32f_C1R({1, 1}, nullptr), StatusNullPointer);
    EXPECT_EQ(kbriFastMarchingGetBufferSize_8u32f_C1R({0, -1}, nullptr), StatusNullPointer);
    EXPECT_EQ(kbriFastMarchingGetBufferSize_8u32f_C1R({0, -1}, &size), StatusBadSize);
    EXPECT_EQ(kbriFastMarchingGetBufferSize_8u32f_C1R({4, 0}, &size), StatusBadSize);
    // Neither refused query wrote to size.
    EXPECT_EQ(size, -1);
}

// The cases fix the order of checks: nulls, then size, then steps (too short before misaligned),
// then the radius (-1 and NaN), and last the buffer size. Every earlier case carries a bad radius
// or a zero size to show that its check comes first.
TEST(FastMarchingStatus, CheckOrderAndNothingWritten) {
    const int w = 6, h = 3;
    TestImage<uint8_t> src(w, h);
    Rng rng(3);
    distancetest::randomMask(src, rng, 20);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        bool nullSrc, nullDst, nullBuf;
        ImageSize roi;
        int srcStep, dstStep;
        float radius;
        StatusCode want;
    };
    // ds is a valid destination step, padded 8 bytes beyond the 4 * w row.
    const int ss = src.stepInt(), ds = 4 * w + 8;
    const Case cases[] = {
        {"null source", true, false, false, {0, 0}, 0, 0, -1.0f, StatusNullPointer},
        {"null destination", false, true, false, {w, h}, ss, ds, 0.0f, StatusNullPointer},
        {"null buffer", false, false, true, {w, h}, ss, ds, 0.0f, StatusNullPointer},
        {"width", false, false, false, {0, -1}, 0, 0, -1.0f, StatusBadSize},
        {"height", false, false, false, {w, 0}, 0, 0, -1.0f, StatusBadSize},
        {"source step", false, false, false, {w, h}, w - 1, 2, -1.0f, StatusBadStep},
        {"destination step", false, false, false, {w, h}, ss, 4 * w - 4, -1.0f, StatusBadStep},
        {"misaligned step", false, false, false, {w, h}, ss, 4 * w + 2, -1.0f, StatusMisalignedStep},
        {"negative radius", false, false, false, {w, h}, ss, ds, -1.0f, StatusBadArgument},
        {"NaN radius", false, false, false, {w, h}, ss, ds, nan, StatusBadArgument},
        {"buffer too large", false, false, false, {65536, 32768}, 65536, 4 * 65536, 1.0f, StatusSizeTooLarge},
    };
    for (const Case& c : cases) {
        // Each case gets a canary-filled destination and a fresh canary buffer; a failing call
        // must change neither.
        std::vector<uint8_t> dst(std::size_t(ds) * h, distancetest::kCanary);
        CanaryBuffer buf(bufferSize(w, h), 3);
        const StatusCode s = kbriFastMarching_8u32f_C1R(c.nullSrc ? nullptr : src.roi(), c.srcStep,
                                                        c.nullDst ? nullptr : reinterpret_cast<float*>(dst.data()),
                                                        c.dstStep, c.roi, c.radius, c.nullBuf ? nullptr : buf.data());
        EXPECT_EQ(s, c.want) << c.name;
        EXPECT_TRUE(buf.untouched()) << c.name;
        for (uint8_t b : dst) ASSERT_EQ(b, distancetest::kCanary) << c.name;
    }
}

}  // namespace
