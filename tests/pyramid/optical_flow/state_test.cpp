// The tracker block: its size against the pinned numbers, the record Init
// writes, the work-area layout inside blocks of exactly the reported size,
// and the statuses of the size query, the Inits and the tracker.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <limits>
#include <type_traits>
#include <vector>

#include "filter/derivative/derivative.h"
#include "flow_support.h"
#include "kbrcv.h"
#include "support/bits.h"

namespace {

using flowtest::Block;
using flowtest::Form;
using kbr::OpticalFlowStateRecord;

// The three pixel types the tracker accepts. The 8u form works in 16s for its derivatives, while
// 16u and 32f both work in 32f, as the Scharr calls below show.
constexpr PixelTypeCode kTypes[] = {PixelType8u, PixelType16u, PixelType32f};

// Pins each reported size to a written-out sum, so any change in the layout or in the Scharr
// buffer sizes shows up here.
TEST(OpticalFlowBlock, PinnedSizes) {
    struct Case {
        int win;
        ImageSize roi;
        int sizes[3];
    };
    // Window 1 over 1x1: Scharr buffers of 64 (8u16s) and 288 (32f) bytes for 6x6.
    const Case cases[] = {{1, {1, 1}, {1042, 2476, 2332}},
                          {5, {64, 48}, {40 * 64 + 4 * 69 * 53 + 2 * 256 + 130, 48 * 64 + 12 * 69 * 53 + 4 * 2464 + 124,
                                         48 * 64 + 8 * 69 * 53 + 4 * 2464 + 124}}};
    for (const Case& c : cases)
        for (int t = 0; t < 3; ++t) {
            int size = -1;
            ASSERT_EQ(kbriOpticalFlowPyrLKGetSize(c.win, c.roi, kTypes[t], 0, &size), StatusOk);
            EXPECT_EQ(size, c.sizes[t]) << "window " << c.win << " type " << kTypes[t];
            int hinted = -1;
            // A hint of -12345 must give the same size as a hint of 0, so the hint never enters
            // the size.
            ASSERT_EQ(kbriOpticalFlowPyrLKGetSize(c.win, c.roi, kTypes[t], -12345, &hinted), StatusOk);
            EXPECT_EQ(hinted, size);
        }
    // The two Scharr buffer sizes for a 69x53 area used inside the window-5 sums above; if these
    // move, the pinned sums must move with them.
    int b8 = 0, b32 = 0;
    ASSERT_EQ(kbr::derivScharrGetBufferSize(ImageSize{69, 53}, MaskCode3x3, PixelType8u, PixelType16s, 1, &b8), StatusOk);
    ASSERT_EQ(kbr::derivScharrGetBufferSize(ImageSize{69, 53}, MaskCode3x3, PixelType32f, PixelType32f, 1, &b32),
              StatusOk);
    EXPECT_EQ(b8, 256);
    EXPECT_EQ(b32, 2464);
}

TEST(OpticalFlowBlock, SizeStatuses) {
    struct Case {
        int win;
        ImageSize roi;
        PixelTypeCode type;
        bool null;
        StatusCode want;
    };
    // Some rows carry two faults at once to show which check comes first. Window and region sizes
    // come before the type: type 7 with a null pointer still gives StatusBadSize. The type comes
    // before the pointer. The overflow check comes last: 20000x20000 is too large for 16u but fits
    // for 8u.
    const Case cases[] = {
        {0, {4, 4}, PixelType8u, false, StatusBadSize},
        {-3, {0, 4}, 7, true, StatusBadSize},
        {3, {4, 0}, 7, true, StatusBadSize},
        {3, {0, 4}, PixelType8u, false, StatusBadSize},
        {3, {4, 4}, PixelType16s, false, StatusBadPixelType},
        {3, {4, 4}, PixelType16s, true, StatusBadPixelType},  // the pointer comes last
        {3, {4, 4}, PixelType64f, false, StatusBadPixelType},
        {3, {4, 4}, PixelType32f, true, StatusNullPointer},
        {3, {20000, 20000}, PixelType16u, false, StatusSizeTooLarge},
        {3, {2147483647, 1}, PixelType8u, false, StatusSizeTooLarge},
        {2000000000, {1, 1}, PixelType8u, false, StatusSizeTooLarge},
        {3, {20000, 20000}, PixelType8u, false, StatusOk},
    };
    for (const Case& c : cases) {
        int size = -7;
        EXPECT_EQ(kbriOpticalFlowPyrLKGetSize(c.win, c.roi, c.type, 0, c.null ? nullptr : &size), c.want)
            << c.win << " " << c.roi.width << "x" << c.roi.height << " type " << c.type;
        // On any failing status the output must stay at its -7 sentinel, so a failed query never
        // writes.
        if (c.want != StatusOk) {
            EXPECT_EQ(size, -7);
        }
    }
}

template <class T>
void checkInit() {
    // Room for the largest offset plus a 4096-byte block; the 16-byte alignment makes offsets 1, 7
    // and 13 truly misaligned blocks.
    alignas(16) uint8_t block[4096 + 64];
    for (const int offset : {0, 1, 7, 13}) {
        uint8_t* b = block + offset;
        std::memset(block, 0xEE, sizeof block);
        OpticalFlowPyrLKState* state = nullptr;
        ASSERT_EQ(Form<T>::init(&state, ImageSize{9, 5}, 3, -77, b), StatusOk);
        // The state handle is the block's own address, not a rounded-up one, even when the block
        // is misaligned.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(state), b);
        OpticalFlowStateRecord r;
        // Copied out with memcpy because the record may sit at an odd address.
        std::memcpy(&r, b, sizeof r);
        EXPECT_EQ(r.roiSize.width, 9);
        EXPECT_EQ(r.roiSize.height, 5);
        EXPECT_EQ(r.workSetCount, 1);
        EXPECT_EQ(r.pixelType, Form<T>::kType);
        EXPECT_EQ(r.hint, -77);
        EXPECT_EQ(r.windowSize, 3);
        const auto end = reinterpret_cast<std::uintptr_t>(b + sizeof r);
        // The work area starts at the first 16-byte boundary at or after the record's end. For
        // example, a record ending at an address that is 1 more than a multiple of 16 gets a work
        // area 15 bytes later.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(r.workArea), (end + 15) & ~std::uintptr_t(15));
        EXPECT_EQ(block[offset + sizeof r], 0xEE);  // Init writes the record only
    }
    // Statuses in check order; nothing written on failure.
    OpticalFlowPyrLKState* state = nullptr;
    uint8_t one[64];
    // Window 0 fails as a size even with valid pointers.
    EXPECT_EQ(Form<T>::init(&state, ImageSize{4, 4}, 0, 0, one), StatusBadSize);
    // Zero region sides fail as sizes even when both pointers are null, so sizes are checked
    // before pointers.
    EXPECT_EQ(Form<T>::init(nullptr, ImageSize{4, 0}, 3, 0, nullptr), StatusBadSize);
    EXPECT_EQ(Form<T>::init(nullptr, ImageSize{0, 4}, 3, 0, nullptr), StatusBadSize);
    EXPECT_EQ(Form<T>::init(nullptr, ImageSize{4, 4}, 3, 0, one), StatusNullPointer);
    EXPECT_EQ(Form<T>::init(&state, ImageSize{4, 4}, 3, 0, nullptr), StatusNullPointer);
    EXPECT_EQ(Form<T>::init(&state, ImageSize{30000, 30000}, 3, 0, one), StatusSizeTooLarge);
    EXPECT_EQ(state, nullptr);
}

TEST(OpticalFlowBlock, Init) {
    checkInit<uint8_t>();
    checkInit<uint16_t>();
    checkInit<float>();
}

// Every layout a tracker call may choose lies inside a block of exactly the
// reported size: windows 1 to 31, regions from 1x1 up, whole-level areas for
// the largest level smaller than the region (and none).
TEST(OpticalFlowBlock, LayoutFitsTheReportedSize) {
    const ImageSize regions[] = {{1, 1}, {2, 2}, {3, 3}, {2, 7}, {5, 4}, {17, 3}, {64, 48}, {1, 300}, {641, 479}};
    for (const PixelTypeCode type : kTypes) {
        // Required alignment of the window buffers: 2 bytes for the 16s working type of 8u, 4 for
        // the 32f working type of the other two.
        const int64_t e = type == PixelType8u ? 2 : 4;
        for (int win = 1; win <= 31; ++win)
            for (const ImageSize roi : regions) {
                int size = 0;
                ASSERT_EQ(kbriOpticalFlowPyrLKGetSize(win, roi, type, 0, &size), StatusOk);
                std::vector<uint8_t> storage(std::size_t(size) + 16);
                for (const int offset : {0, 1, 2, 9, 15}) {
                    uint8_t* block = storage.data() + offset;
                    OpticalFlowPyrLKState* state = nullptr;
                    const StatusCode s = type == PixelType8u    ? kbriOpticalFlowPyrLKInit_8u_C1R(&state, roi, win, 0, block)
                                         : type == PixelType16u ? kbriOpticalFlowPyrLKInit_16u_C1R(&state, roi, win, 0, block)
                                                                : kbriOpticalFlowPyrLKInit_32f_C1R(&state, roi, win, 0, block);
                    ASSERT_EQ(s, StatusOk);
                    OpticalFlowStateRecord r;
                    std::memcpy(&r, block, sizeof r);
                    // {0, 0} stands for the call with no whole-level area. The second room, one
                    // smaller on each side, is the largest level smaller than the region, and it
                    // only exists when both sides exceed 1.
                    std::vector<ImageSize> rooms = {{0, 0}};
                    if (roi.width > 1 && roi.height > 1) rooms.push_back({roi.width - 1, roi.height - 1});
                    for (const ImageSize room : rooms) {
                        // Stays 0 when there is no whole-level area, since then no Scharr buffer
                        // is laid out.
                        int32_t scharr = 0;
                        if (room.width > 0) {
                            ASSERT_EQ(kbr::derivScharrGetBufferSize(room, MaskCode3x3, type == PixelType8u ? PixelType8u : PixelType32f,
                                                                    type == PixelType8u ? PixelType16s : PixelType32f, 1, &scharr),
                                      StatusOk);
                        }
                        // The layout is rebuilt from the work-area pointer that Init stored, so it
                        // is measured against the block as Init placed it.
                        const kbr::OpticalFlowWork w = kbr::layoutOpticalFlowWork(r.workArea, win, type, room, scharr);
                        EXPECT_LE(w.end, block + size) << "type " << type << " window " << win << " region " << roi.width
                                                       << "x" << roi.height << " room " << room.width;
                        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(w.prevWindow) % e, 0u);
                        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(w.scratchDiff) % 4, 0u);
                        if (room.width > 0) {
                            // One row of the whole-level derivatives is the room width plus 5
                            // elements of the working type. For example, a 63-wide room gives (63
                            // + 5) * 2 = 136 bytes for 8u.
                            EXPECT_EQ(w.levelStep, (room.width + 5) * (type == PixelType8u ? 2 : 4));
                            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(w.levelDx) % e, 0u);
                        }
                    }
                }
            }
    }
}

// ---------------------------------------------------------------------------
// Tracker statuses
// ---------------------------------------------------------------------------

template <class T>
class TrackerStatus : public ::testing::Test {};
using Types = ::testing::Types<uint8_t, uint16_t, float>;
TYPED_TEST_SUITE(TrackerStatus, Types);

TYPED_TEST(TrackerStatus, ChecksInOrder) {
    using T = TypeParam;
    // Each pyramid has levels 0 to 2, so maxLev 2 is the largest valid value and 3 fails.
    constexpr ImageSize kSize{40, 30};
    auto value = [](double x, double y) { return 100.0 + x + 2.0 * y; };
    // The pyramid named small is one row shorter at level 0; pairing it with a gives the
    // mismatched-size case.
    flowtest::Pyramid<T> a(kSize, 2, value), b(kSize, 2, value), small(ImageSize{40, 29}, 2, value);
    // The block is built for window 7; win 9 in the cases below is therefore rejected as a size.
    Block<T> block(7, kSize);
    std::vector<PointF> prev{{10.0f, 10.0f}, {20.0f, 15.0f}}, next = prev;
    // Sentinels 55 and 5.5: any write to status or error shows up after a failing call.
    std::vector<int8_t> status(2, 55);
    std::vector<float> error(2, 5.5f);

    // An argument set, changed by each case.
    struct Args {
        const PyramidDescriptor* a;
        const PyramidDescriptor* b;
        const PointF* prev;
        PointF* next;
        int8_t* status;
        float* error;
        int n, win, maxLev, maxIter;
        float thr;
        OpticalFlowPyrLKState* state;
    };
    const Args good{a.get(), b.get(), prev.data(), next.data(), status.data(), error.data(), 2, 7, 2, 10, 0.01f,
                    block.state()};
    auto run = [&](const Args& x) {
        return Form<T>::track(x.a, x.b, x.prev, x.next, x.status, x.error, x.n, x.win, x.maxLev, x.maxIter, x.thr,
                              x.state);
    };
    // Copies the good argument set and applies one change, so each case differs from the good call
    // in the fields it names.
    auto with = [&](auto change) {
        Args x = good;
        change(x);
        return x;
    };
    // Descriptors altered one field at a time (copies, so the originals stay).
    PyramidDescriptor nullImage = *b.get(), nullSizes = *a.get(), shortStep = *b.get(), oddStep = *a.get();
    // Copies the three level pointers of b and clears level 2.
    std::vector<void*> images(b.get()->levelImages, b.get()->levelImages + 3);
    images[2] = nullptr;
    nullImage.levelImages = images.data();
    nullSizes.levelSizes = nullptr;
    std::vector<int32_t> steps(b.get()->levelSteps, b.get()->levelSteps + 3);
    // Level 1 gets a step one byte short of 20 elements, which the tracker reports as
    // StatusBadStep.
    steps[1] = int32_t(20 * sizeof(T) - 1);
    shortStep.levelSteps = steps.data();
    std::vector<int32_t> odd(a.get()->levelSteps, a.get()->levelSteps + 3);
    odd[2] += 1;
    oddStep.levelSteps = odd.data();
    // A block of another type, and a moved one: StatusBadSpec.
    Block<std::conditional_t<std::is_same_v<T, float>, uint8_t, float>> other(7, kSize);
    std::vector<uint8_t> moved(std::size_t(block.size()) + 16);
    // A byte copy of the block 5 bytes into another buffer. Its record still holds the work-area
    // pointer of the original block, and the tracker answers StatusBadSpec.
    std::memcpy(moved.data() + 5, block.data(), std::size_t(block.size()));

    struct Case {
        Args args;
        StatusCode want;
    };
    const Case cases[] = {
        {with([](Args& x) { x.a = nullptr, x.n = 0; }), StatusNullPointer},
        {with([](Args& x) { x.b = nullptr; }), StatusNullPointer},
        {with([](Args& x) { x.state = nullptr; }), StatusNullPointer},
        {with([](Args& x) { x.prev = nullptr; }), StatusNullPointer},
        {with([](Args& x) { x.next = nullptr; }), StatusNullPointer},
        {with([](Args& x) { x.status = nullptr; }), StatusNullPointer},
        {with([](Args& x) { x.error = nullptr, x.maxLev = -1; }), StatusNullPointer},
        {with([](Args& x) { x.n = 0, x.maxLev = -1; }), StatusBadSize},
        {with([](Args& x) { x.win = 0; }), StatusBadSize},
        {with([](Args& x) { x.win = 9, x.maxIter = 0; }), StatusBadSize},
        {with([](Args& x) { x.maxLev = -1; }), StatusBadArgument},
        {with([](Args& x) { x.maxIter = 0; }), StatusBadArgument},
        {with([](Args& x) { x.thr = -0.5f; }), StatusBadArgument},
        {with([](Args& x) { x.maxLev = 127; }), StatusBadArgument},
        {with([](Args& x) { x.maxLev = 3; }), StatusBadArgument},
        {with([&](Args& x) { x.b = &nullImage; }), StatusNullPointer},
        {with([&](Args& x) { x.a = &nullSizes; }), StatusNullPointer},
        {with([&](Args& x) { x.b = small.get(); }), StatusBadSize},
        {with([&](Args& x) { x.b = &shortStep; }), StatusBadStep},
        {with([&](Args& x) { x.b = small.get(), x.a = &oddStep; }), StatusBadSize},
        {with([&](Args& x) { x.state = other.state(); }), StatusBadSpec},
        {with([&](Args& x) { x.state = reinterpret_cast<OpticalFlowPyrLKState*>(moved.data() + 5); }), StatusBadSpec},
        {with([](Args& x) { x.thr = std::numeric_limits<float>::quiet_NaN(); }), StatusOk},
        {good, StatusOk},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The sentinels are restored before each case, so an earlier successful call cannot hide a
        // write.
        std::fill(status.begin(), status.end(), int8_t(55));
        std::fill(error.begin(), error.end(), 5.5f);
        next = prev;
        EXPECT_EQ(run(cases[i].args), cases[i].want) << "case " << i;
        if (cases[i].want != StatusOk) {
            EXPECT_EQ(status[0], 55) << "case " << i;
            EXPECT_EQ(error[1], 5.5f) << "case " << i;
        } else {
            // On success a status lies between 0 and maxLev + 1, which is 3 here.
            EXPECT_LE(status[0], 3);
        }
    }
    // A misaligned step of a 16u or 32f level.
    if constexpr (sizeof(T) > 1) EXPECT_EQ(run(with([&](Args& x) { x.a = &oddStep; })), StatusMisalignedStep);
    else EXPECT_EQ(run(with([&](Args& x) { x.a = &oddStep; })), StatusOk);
    // The guard bytes around the block are unchanged after all calls, including the failing ones.
    EXPECT_TRUE(block.guardsIntact());
}

}  // namespace
