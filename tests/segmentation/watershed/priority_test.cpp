// The priority flood engine (8-bit and 16-bit labels) against its plain
// reference, and its worked floods.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "segmentation/watershed.h"
#include "watershed_reference.h"
#include "watershed_run.h"

namespace {

using namespace wstest;

// Picks the 8-bit-label or 16-bit-label entry point at compile time from Label, so every typed
// test below runs the same body for both label types.
template <class Label>
StatusCode engine(const uint8_t* pSrc, int srcStep, Label* pMarker, int markerStep, ImageSize roi, int norm,
                  int flags, uint8_t* pBuffer) {
    if constexpr (std::is_same_v<Label, uint8_t>)
        return kbr::priorityFlood_8u_C1IR(pSrc, srcStep, pMarker, markerStep, roi, norm, flags, pBuffer);
    else return kbr::priorityFlood_8u16u_C1IR(pSrc, srcStep, pMarker, markerStep, roi, norm, flags, pBuffer);
}

// The engine on a case, with a buffer of exactly the node pool and the
// framed map behind `offset` bytes, and a canary after it.
template <class Label>
std::vector<int> flood(const SmallCase& c, int norm, int flags, int offset = 0) {
    CaseImages<Label> im(c);
    // Sixteen bytes of node pool per pixel plus the label map framed by one pixel on each side.
    // For a 12 x 12 case with 16-bit labels that is 16 * 144 + 14 * 14 * 2 = 2696 bytes, so a
    // write just past that size lands on the canary.
    const int64_t bytes = 16 * int64_t(c.w) * c.h + int64_t(c.w + 2) * (c.h + 2) * int64_t(sizeof(Label));
    // As the comment above says, the pool and map start `offset` bytes into the buffer; the random
    // test varies it from 0 to 4.
    WorkBuffer buf(bytes, offset);
    EXPECT_EQ(engine<Label>(im.src.roi(), im.src.stepInt(), im.marker.roi(), im.marker.stepInt(), {c.w, c.h}, norm,
                            flags, buf.data()),
              StatusOk);
    // The guards around the marker image and the canary after the buffer catch writes outside the
    // region and past the stated buffer size.
    EXPECT_TRUE(im.marker.guardsIntact());
    EXPECT_TRUE(buf.canaryIntact());
    return im.labels();
}

// The reference rewrites a copy of the case's labels, so the same case can also be run through the
// engine.
template <class Label>
std::vector<int> reference(const SmallCase& c, int norm, int flags) {
    std::vector<int> labels = c.labels;
    wsref::priorityFlood(c.src, labels, c.w, c.h, norm, flags, kB<Label>);
    return labels;
}

template <class Label>
class PriorityFlood : public ::testing::Test {};
TYPED_TEST_SUITE(PriorityFlood, LabelTypes);

TYPED_TEST(PriorityFlood, MatchesTheReferenceOnRandomSmallImages) {
    using Label = TypeParam;
    // The seed depends on the label size, so the two instantiations draw different cases.
    kbrtest::Rng rng(70 + sizeof(Label));
    const std::vector<std::vector<int>> levelSets = {{0}, {0, 1, 2}, {3, 3, 9, 200}, {0, 128, 255}};
    for (int i = 0; i < 1500; ++i) {
        const auto& levels = levelSets[size_t(i) % levelSets.size()];
        // Every third case also places B markers, at 40 per mille. The reference never floods
        // them, since it fills only label-0 pixels.
        const SmallCase c = wsref::randomCase(rng, 12, 12, levels, int(rng.uniformInt(10, 300)),
                                              int(rng.uniformInt(1, 4)), i % 3 == 0 ? 40 : 0, kB<Label>);
        const int norm = i % 2 == 0 ? NormL1 : NormInf;
        // The reference reads only bits 0xC0 to pick the boundary rule. 0x1C1 carries other bits
        // too, and the engine must still agree with a reference that ignores them.
        static const int kFlags[] = {0, 0x40, 0x80, 0xC0, 0x1C1};
        // Indexing by i / 2 pairs each flag value with both norms, which alternate on i.
        const int flags = kFlags[size_t(i / 2) % 5];
        // i % 5 moves the work area by 0 to 4 bytes, so the engine also sees unaligned buffers.
        ASSERT_EQ(flood<Label>(c, norm, flags, i % 5), reference<Label>(c, norm, flags))
            << describe(c) << " norm " << norm << " flags " << flags;
    }
}

// Markers, expected result, the source (flat 7 unless given) and norms.
struct Pin {
    int w, h;
    std::vector<int> markers;
    int flags;
    std::vector<int> expected;  // B written as -1
    std::vector<uint8_t> src = {7};
    // Each pin runs under both norms unless it names one.
    std::vector<int> norms = {NormL1, NormInf};
};

TYPED_TEST(PriorityFlood, WorkedFloods) {
    using Label = TypeParam;
    constexpr int B = -1;
    // The first pin traced through the reference: the sources are 0, 5, 1. Seed 1 is at level 0
    // and is popped first, so the middle pixel joins label 1 and is queued at level 5, before seed
    // 2's level-1 list is ever reached.
    const std::vector<Pin> pins = {
        {3, 1, {1, 0, 2}, 0, {1, 1, 2}, {0, 5, 1}},
        {3, 1, {1, 0, 2}, 0x40, {1, B, 2}, {0, 5, 1}},
        {3, 1, {1, 0, 2}, 0x80, {1, B, 2}, {0, 5, 1}},
        {5, 1, {1, 0, 0, 0, 2}, 0, {1, 1, 1, 2, 2}},
        {5, 1, {1, 0, 0, 0, 2}, 0x40, {1, 1, B, 2, 2}},
        {4, 1, {1, 0, 0, 2}, 0x80, {1, 1, B, 2}},
        {2, 1, {1, 2}, 0x40, {B, 2}},
        {3, 1, {1, B, 0}, 0, {1, B, B}},
        {3, 1, {1, B, 0}, 0x40, {1, B, B}},
        {3, 1, {1, B, 0}, 0x80, {1, B, B}},
        {3, 1, {1, B, 0}, 0xC0, {1, B, B}},
        {4, 1, {1, B, 0, 2}, 0, {1, B, B, 2}},
        {4, 1, {1, B, 0, 2}, 0x40, {1, B, 2, 2}},
        {1, 1, {0}, 0x40, {0}},
        {1, 1, {5}, 0xC0, {5}},
        {1, 1, {B}, 0, {B}},
        // A diagonal neighbour is labelled after the pixel's own neighbours.
        {2, 3, {0, 0, 0, 0, 0, 2}, 0x40, {2, 2, 2, 2, 2, 2}, {7}, {NormInf}},
        // Diagonal reach under the four-neighbour rule: the reaching pixel
        // does not count.
        {2, 2, {0, 1, 1, 2}, 0x40, {B, B, B, 2}, {0, 1, 1, 0}, {NormInf}},
    };
    for (const Pin& p : pins)
        for (int norm : p.norms) {
            // Maps -1 to the label type's B, which differs between the two instantiations.
            auto fromPin = [](std::vector<int> v) {
                for (int& x : v) x = x == -1 ? kB<Label> : x;
                return v;
            };
            const SmallCase c = makeCase(p.w, p.h, p.src, fromPin(p.markers));
            EXPECT_EQ(flood<Label>(c, norm, p.flags), fromPin(p.expected))
                << describe(c) << " norm " << norm << " flags " << p.flags;
        }
}

// With a single label, no pixel can see two different real labels, so no boundary rule produces B,
// and the connected grid lets the flood reach every pixel.
TYPED_TEST(PriorityFlood, OneLabelWithoutBoundaryFloodsEverything) {
    using Label = TypeParam;
    kbrtest::Rng rng(7);
    for (int i = 0; i < 200; ++i) {
        SmallCase c = wsref::randomCase(rng, 12, 12, {0, 40, 41, 255}, 100, 1, 0, kB<Label>);
        // Forces at least one seed; with none, every label would stay 0.
        c.labels[size_t(rng.uniformInt(0, int64_t(c.labels.size()) - 1))] = 1;
        for (int norm : {NormL1, NormInf})
            for (int flags : {0, 0x40, 0x80, 0xC0})
                ASSERT_EQ(flood<Label>(c, norm, flags), std::vector<int>(c.labels.size(), 1)) << describe(c);
    }
}

// Markers of 0 only come back all 0: no seed touches anything.
TYPED_TEST(PriorityFlood, NoSeedLeavesZeros) {
    using Label = TypeParam;
    // Without a labelled pixel nothing enters any level list, so the flood loop ends at once,
    // whatever the source.
    const SmallCase c = makeCase(9, 4, {0, 1, 2, 3}, std::vector<int>(36, 0));
    for (int flags : {0, 0x40})
        EXPECT_EQ(flood<Label>(c, NormInf, flags), std::vector<int>(36, 0));
}

}  // namespace
