// The tracker block at any byte and moved: the block at every offset 0..63
// from a 64-byte boundary, with copies of the pyramid descriptors' records
// at the companion offset, gives the statuses, positions and errors of an
// aligned one, on levels differentiated whole and window by window; a block
// copied elsewhere (the original freed) is refused with StatusBadSpec and
// nothing is written.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "flow_support.h"
#include "kbrcv.h"
#include "support/caller_block.h"

namespace {

using flowtest::Form;
using flowtest::Pyramid;
using flowtest::texture;

constexpr ImageSize kSize{61, 47};
constexpr int kWin = 7;
constexpr int kMaxLev = 2;

// Points inside, near the edges and one whose window leaves the image.
const std::vector<PointF> kPoints = {{30.5f, 20.25f}, {9.75f, 35.5f}, {52.0f, 8.5f}, {3.25f, 3.75f}, {59.5f, 44.0f}};

struct Outcome {
    StatusCode status;
    std::vector<uint8_t> next, statuses, errors;
    bool guards;
    bool operator==(const Outcome&) const = default;
};

// The descriptor's record alone copied into a caller block: its arrays stay
// where the original's pointers lead.
kbrtest::CallerBlock recordCopy(const PyramidDescriptor* d, int offset) {
    kbrtest::CallerBlock b(int64_t(sizeof(PyramidDescriptor)), offset);
    std::memcpy(b.data(), d, sizeof(PyramidDescriptor));
    return b;
}

template <class T>
class FlowBlockTest : public ::testing::Test {};
using Types = ::testing::Types<uint8_t, uint16_t, float>;
TYPED_TEST_SUITE(FlowBlockTest, Types);

TYPED_TEST(FlowBlockTest, SameResultsAtEveryBlockOffset) {
    using T = TypeParam;
    const Pyramid<T> first(kSize, kMaxLev, texture);
    const Pyramid<T> second(kSize, kMaxLev, [](double x, double y) { return texture(x - 1.6, y + 0.7); });
    // The region of level 0: level 0 windowed, levels 1 and 2 whole.
    for (const ImageSize region : {kSize, ImageSize{kSize.width / 2, kSize.height / 2}}) {
        int size = 0;
        ASSERT_EQ(kbriOpticalFlowPyrLKGetSize(kWin, region, Form<T>::kType, 0, &size), StatusOk);
        const auto cycle = [&](int offset) {
            kbrtest::CallerBlock block(size, offset);
            OpticalFlowPyrLKState* state = nullptr;
            EXPECT_EQ(Form<T>::init(&state, region, kWin, 0, block.data()), StatusOk);
            kbrtest::CallerBlock a = recordCopy(first.get(), kbrtest::companionOffset(offset));
            kbrtest::CallerBlock b = recordCopy(second.get(), kbrtest::companionOffset(offset + 1));
            std::vector<PointF> next(kPoints);
            std::vector<int8_t> statuses(kPoints.size(), -1);
            std::vector<float> errors(kPoints.size(), -1.0f);
            Outcome o{};
            o.status = Form<T>::track(a.as<PyramidDescriptor>(), b.as<PyramidDescriptor>(), kPoints.data(),
                                      next.data(), statuses.data(), errors.data(), int(kPoints.size()), kWin, kMaxLev,
                                      20, 0.01f, state);
            o.next = kbrtest::bytesOf(next.data(), next.size());
            o.statuses = kbrtest::bytesOf(statuses.data(), statuses.size());
            o.errors = kbrtest::bytesOf(errors.data(), errors.size());
            o.guards = block.guardsIntact() && a.guardsIntact() && b.guardsIntact();
            return o;
        };
        const Outcome aligned = cycle(0);
        ASSERT_EQ(aligned.status, StatusOk);
        ASSERT_TRUE(aligned.guards);
        // The interior point is tracked.
        ASSERT_EQ(aligned.statuses[0], 0);
        kbrtest::expectSameAtEveryBlockOffset(cycle);
    }
}

TYPED_TEST(FlowBlockTest, MovedBlocksAreRefused) {
    using T = TypeParam;
    const Pyramid<T> first(kSize, kMaxLev, texture);
    const Pyramid<T> second(kSize, kMaxLev, texture);
    int size = 0;
    ASSERT_EQ(kbriOpticalFlowPyrLKGetSize(kWin, kSize, Form<T>::kType, 0, &size), StatusOk);
    for (int offset : {0, 9, 16, 45}) {
        kbrtest::CallerBlock block(size, offset);
        OpticalFlowPyrLKState* state = nullptr;
        ASSERT_EQ(Form<T>::init(&state, kSize, kWin, 0, block.data()), StatusOk);
        kbrtest::CallerBlock moved = kbrtest::moveBlock(block, (offset + 16) % 64);
        const std::vector<uint8_t> movedBytes = kbrtest::bytesOf(moved.data(), std::size_t(moved.size()));
        std::vector<PointF> next(kPoints);
        std::vector<int8_t> statuses(kPoints.size(), -1);
        std::vector<float> errors(kPoints.size(), -1.0f);
        EXPECT_EQ(Form<T>::track(first.get(), second.get(), kPoints.data(), next.data(), statuses.data(),
                                 errors.data(), int(kPoints.size()), kWin, kMaxLev, 20, 0.01f,
                                 moved.as<OpticalFlowPyrLKState>()),
                  StatusBadSpec)
            << offset;
        EXPECT_EQ(kbrtest::bytesOf(next.data(), next.size()), kbrtest::bytesOf(kPoints.data(), kPoints.size()));
        EXPECT_EQ(statuses, std::vector<int8_t>(kPoints.size(), -1));
        EXPECT_EQ(errors, std::vector<float>(kPoints.size(), -1.0f));
        EXPECT_EQ(kbrtest::bytesOf(moved.data(), std::size_t(moved.size())), movedBytes);
        EXPECT_TRUE(moved.guardsIntact());
    }
}

}  // namespace
