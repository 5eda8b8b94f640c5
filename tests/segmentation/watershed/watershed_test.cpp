// The exported 8-bit watersheds and their buffer sizes: sizes, the checks in
// their order (nothing written on an error), the mode and boundary bits, the
// buffer at any address, and the two label widths agreeing.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kbrcv.h"
#include "watershed_reference.h"
#include "watershed_run.h"

namespace {

using namespace wstest;

template <class Label>
class Watershed : public ::testing::Test {};
TYPED_TEST_SUITE(Watershed, LabelTypes);

TYPED_TEST(Watershed, BufferSizes) {
    using Label = TypeParam;
    struct Row {
        ImageSize roi;
        StatusCode status;
        int size;
    };
    const int big16 = 16 * 64 * 64 + 66 * 66 * int(sizeof(Label)) + 48;
    const std::vector<Row> rows = {
        {{10, 4}, StatusOk, 902},
        {{1, 1}, StatusOk, 323},
        {{64, 64}, StatusOk, big16},
        // The largest one-column ROI whose size fits an int, and the next.
        {{1, 11126857}, StatusOk, 193 * 11126857 + 130},
        {{1, 11126858}, StatusSizeTooLarge, -1},
        {{20000, 20000}, StatusSizeTooLarge, -1},
        {{INT_MAX, INT_MAX}, StatusSizeTooLarge, -1},
        {{0, 4}, StatusBadSize, -1},
        {{4, 0}, StatusBadSize, -1},
        {{-3, 4}, StatusBadSize, -1},
    };
    for (const Row& r : rows) {
        int size = -1;
        EXPECT_EQ(querySize<Label>(r.roi, &size), r.status) << r.roi.width << "x" << r.roi.height;
        EXPECT_EQ(size, r.size) << r.roi.width << "x" << r.roi.height;
    }
    EXPECT_EQ(querySize<Label>({0, 0}, nullptr), StatusNullPointer);
}

// Each row changes one argument of a valid call (a 6 x 3 ROI, priority flood
// under NormInf) or several, to show which check comes first.
TYPED_TEST(Watershed, ChecksInOrderAndNothingWrittenOnError) {
    using Label = TypeParam;
    constexpr int lb = int(sizeof(Label));
    const int w = 6, h = 3;
    struct Row {
        const char* what;
        bool nullSrc = false, nullMarker = false, nullBuffer = false;
        ImageSize roi{w, h};
        int srcStep = w, markerStep = w * lb;
        int norm = NormInf, flags = SegmentPriorityFlood;
        StatusCode status;
    };
    std::vector<Row> rows = {
        {.what = "valid", .status = StatusOk},
        {.what = "null source, zero width", .nullSrc = true, .roi = {0, h}, .status = StatusNullPointer},
        {.what = "null markers", .nullMarker = true, .status = StatusNullPointer},
        {.what = "null buffer, bad step", .nullBuffer = true, .srcStep = -1, .status = StatusNullPointer},
        {.what = "zero width", .roi = {0, h}, .status = StatusBadSize},
        {.what = "negative height", .roi = {w, -1}, .srcStep = -5, .status = StatusBadSize},
        {.what = "source step width - 1", .srcStep = w - 1, .status = StatusBadStep},
        {.what = "source step -1", .srcStep = -1, .status = StatusBadStep},
        {.what = "marker step one label short", .markerStep = (w - 1) * lb, .status = StatusBadStep},
        {.what = "marker step negative", .markerStep = -w * lb, .status = StatusBadStep},
        {.what = "0x03 with L2", .norm = NormL2, .flags = 0x03, .status = StatusBadArgument},
        {.what = "0x03 with eikonal", .norm = NormEikonal, .flags = 0x03, .status = StatusBadArgument},
        {.what = "0x03 with L1", .norm = NormL1, .flags = 0x03, .status = StatusOk},
        {.what = "boundary bits alone 0x40", .flags = 0x40, .status = StatusBadArgument},
        {.what = "boundary bits alone 0x80", .flags = 0x80, .status = StatusBadArgument},
        {.what = "boundary bits alone 0xC0", .flags = 0xC0, .status = StatusBadArgument},
        {.what = "no bits", .flags = 0, .status = StatusBadArgument},
        {.what = "priority norm 4", .norm = 4, .status = StatusBadArgument},
        {.what = "priority norm -1", .norm = -1, .status = StatusBadArgument},
        {.what = "distance norm 4", .norm = 4, .flags = 0x02, .status = StatusBadArgument},
        {.what = "distance norm -1", .norm = -1, .flags = 0x02, .status = StatusBadArgument},
        {.what = "distance eikonal", .norm = NormEikonal, .flags = 0x02, .status = StatusOk},
        {.what = "all ones", .norm = NormL1, .flags = -1, .status = StatusOk},
        {.what = "too large", .roi = {20000, 20000}, .srcStep = 20000, .markerStep = 20000 * lb, .status = StatusSizeTooLarge},
        {.what = "too large, no mode", .roi = {20000, 20000}, .srcStep = 20000, .markerStep = 20000 * lb, .flags = 0x40,
         .status = StatusBadArgument},
    };
    if (lb == 2) {
        rows.push_back({.what = "marker step 2w + 1", .markerStep = 2 * w + 1, .status = StatusMisalignedStep});
        rows.push_back({.what = "marker step 2w - 2", .markerStep = 2 * w - 2, .status = StatusBadStep});
        rows.push_back({.what = "marker step 2w - 1", .markerStep = 2 * w - 1, .status = StatusBadStep});
    } else {
        rows.push_back({.what = "marker step = width", .markerStep = w, .status = StatusOk});
    }
    const SmallCase c = makeCase(w, h, {0, 3, 9}, {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0});
    for (const Row& r : rows) {
        CaseImages<Label> im(c, 0, 0);  // steps of exactly the row, so the rows fit any step tried
        const std::vector<int> before = im.labels();
        int size = 0;
        ASSERT_EQ(querySize<Label>({w, h}, &size), StatusOk);
        WorkBuffer buf(size, 0, 0x5D);
        const StatusCode s = callWatershed<Label>(r.nullSrc ? nullptr : im.src.roi(), r.srcStep,
                                                  r.nullMarker ? nullptr : im.marker.roi(), r.markerStep, r.roi,
                                                  r.norm, r.flags, r.nullBuffer ? nullptr : buf.data());
        EXPECT_EQ(s, r.status) << r.what;
        if (s != StatusOk) {
            EXPECT_EQ(im.labels(), before) << r.what;
            const std::vector<uint8_t> untouched(size_t(size), 0x5D);
            EXPECT_EQ(std::memcmp(buf.data(), untouched.data(), size_t(size)), 0) << r.what;
        }
    }
}

// Unrelated bits are ignored, the priority bit decides, 0x40 wins over 0x80.
TYPED_TEST(Watershed, ModeAndBoundaryBits) {
    using Label = TypeParam;
    kbrtest::Rng rng(203);
    for (int i = 0; i < 200; ++i) {
        const SmallCase c = wsref::randomCase(rng, 12, 12, {0, 1, 5}, 120, 3, 0, kB<Label>);
        for (int norm : {NormInf, NormL1, NormL2, NormEikonal}) {
            const Outcome plain = runWatershed<Label>(c, norm, 0x02);
            EXPECT_EQ(runWatershed<Label>(c, norm, 0x102).labels, plain.labels);
            EXPECT_EQ(runWatershed<Label>(c, norm, 0x06).labels, plain.labels);
            EXPECT_EQ(runWatershed<Label>(c, norm, 0xC2).labels, runWatershed<Label>(c, norm, 0x42).labels);
        }
        for (int norm : {NormInf, NormL1}) {
            EXPECT_EQ(runWatershed<Label>(c, norm, -1).labels, runWatershed<Label>(c, norm, 0xC1).labels);
            EXPECT_EQ(runWatershed<Label>(c, norm, 0x03).labels, runWatershed<Label>(c, norm, 0x01).labels);
            std::vector<int> want = c.labels;
            wsref::priorityFlood(c.src, want, c.w, c.h, norm, 0x80, kB<Label>);
            EXPECT_EQ(runWatershed<Label>(c, norm, 0x81).labels, want);
        }
    }
}

// The work buffer at every offset from a 64-byte boundary, holding another
// byte at each: the same labels in both modes, every norm and boundary rule,
// and the same flood keys in the distance mode. The priority flood's node
// pool starts at the buffer's first byte and its framed map right behind it,
// at any address (16-bit labels at odd ones too: a fuzz finding, the map is
// read as bytes); the distance flood's arrays start at the first 32-byte
// boundary. 37 columns: two vectors of 8-bit labels and a tail in the
// priority flood's seeding, past the distance flood's rows of 32.
TYPED_TEST(Watershed, SameResultsAtEveryBufferOffset) {
    using Label = TypeParam;
    kbrtest::Rng rng(31);
    SmallCase c{37, 9, {}, {}};
    static const uint8_t kLevels[] = {0, 2, 4, 200};
    for (int i = 0; i < c.w * c.h; ++i) {
        c.src.push_back(kLevels[rng.uniformInt(0, 3)]);
        const int64_t r = rng.uniformInt(0, 99);
        c.labels.push_back(r < 4 ? int(rng.uniformInt(1, 3)) : r < 5 ? kB<Label> : 0);
    }
    static const int kModes[][2] = {{NormL1, 0x01},  {NormInf, 0x01}, {NormL1, 0x41},       {NormInf, 0x81},
                                    {NormInf, 0x02}, {NormL1, 0x42},  {NormL2, 0x82},       {NormEikonal, 0x02},
                                    {NormL2, 0x02},  {NormL1, 0x02},  {NormEikonal, 0xC2}};
    kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
        std::vector<std::vector<int>> out;
        for (const auto& m : kModes) {
            const Outcome o = runWatershed<Label>(c, m[0], m[1], offset, uint8_t(offset * 73 + 1));
            out.push_back({o.status});
            out.push_back(o.labels);
            out.emplace_back(o.keys.begin(), o.keys.end());
        }
        return out;
    });
}

TYPED_TEST(Watershed, NoSeedGivesZeros) {
    using Label = TypeParam;
    const SmallCase c = makeCase(13, 5, {0, 7, 255}, std::vector<int>(65, 0));
    for (int flags : {0x01, 0x41, 0x81, 0x02, 0x42, 0x82})
        EXPECT_EQ(runWatershed<Label>(c, NormL1, flags).labels, std::vector<int>(65, 0)) << flags;
}

// With labels below 255 the two label widths agree (B read as B) wherever
// their floods are the same: the priority mode, and the eight-neighbour
// families of the distance mode.
TEST(Watershed, LabelWidthsAgree) {
    kbrtest::Rng rng(71);
    auto as16 = [](std::vector<int> v) {
        for (int& x : v) x = x == 255 ? 65535 : x;
        return v;
    };
    for (int i = 0; i < 600; ++i) {
        const SmallCase c = wsref::randomCase(rng, 12, 12, {0, 3, 4, 90}, 150, 254, 0, 255);
        static const int kModes[][2] = {{NormInf, 0x01}, {NormL1, 0x41}, {NormInf, 0x81}, {NormL1, 0xC1},
                                        {NormInf, 0x02}, {NormL2, 0x42}, {NormInf, 0x82}, {NormL2, 0xC2}};
        const auto& m = kModes[size_t(i) % 8];
        EXPECT_EQ(as16(runWatershed<uint8_t>(c, m[0], m[1]).labels), runWatershed<uint16_t>(c, m[0], m[1]).labels)
            << describe(c) << " norm " << m[0] << " flags " << m[1];
    }
}

}  // namespace
