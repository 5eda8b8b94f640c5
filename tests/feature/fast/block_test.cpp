// FAST specs and work buffers in caller blocks: the size queries, Init, the
// detector and the listing give the same bytes with the spec at every
// offset from a 64-byte boundary and the buffer at another; a spec copied
// to another block (the original freed) serves with the same results, since
// it holds no address its functions follow and is found through its first
// byte wherever it lies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kbrcv.h"
#include "support/caller_block.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::CallerBlock;
using kbrtest::Rng;
using kbrtest::TestImage;

struct Layout {
    int radius, n, bins, flags;
    float threshold;
};

// One flag set per path: corner map only, scores, suppression (the only
// user of the work buffer), orientation; small and large circles.
const Layout kLayouts[] = {
    {3, 9, 8, FastNCornerMap, 12.0f},
    {1, 5, 8, FastNCornerMap | FastNScore, 9.5f},
    {2, 7, 8, FastNCornerMap | FastNScore | FastNSuppression, 10.0f},
    {5, 15, 12, FastNCornerMap | FastNOrientation | FastNScore | FastNSuppression, 8.0f},
    {9, 27, 64, FastNCornerMap | FastNOrientation, 11.0f},
};

// 45 x 27 pixels: rows of the detector reach its sixteen- and thirty-two-
// pixel bodies and their tails. Noise with blocks of other grey.
TestImage<uint8_t> sceneOf(Rng& rng) {
    TestImage<uint8_t> img(45, 27, 1, 0, 5);
    std::vector<int> level(64);
    for (int& v : level) v = int(rng.uniformInt(0, 255));
    img.fill([&](int x, int y, int) {
        const int base = level[size_t((x / 3 + 5 * (y / 4)) % 64)];
        return std::clamp(base + int(rng.uniformInt(-6, 6)), 0, 255);
    });
    return img;
}

struct Outcome {
    StatusCode detector = StatusOk, listing = StatusOk;
    int count = -1, listed = -1;
    std::vector<uint8_t> corner, score, list;
    bool operator==(const Outcome& o) const {
        return detector == o.detector && listing == o.listing && count == o.count && listed == o.listed &&
               corner == o.corner && score == o.score && list == o.list;
    }
};

// The detector over a region clipped on the left and at the bottom, then
// the listing of its corner map, with the spec at `spec` and a buffer of
// the reported size at `buffer`.
Outcome detect(const TestImage<uint8_t>& img, const uint8_t* spec, CallerBlock& buffer) {
    const Point offset{-3, 4};
    const ImageSize roi{40, 30};
    const int w = 37, h = 23;  // clipped
    Outcome r;
    TestImage<uint8_t> corner(w, h, 1, 0, 3), score(w, h, 1, 0, 6);
    corner.fill([](int, int, int) { return 0xEE; });
    score.fill([](int, int, int) { return 0xDD; });
    r.detector = kbriFastN_8u_C1R(img.roi(), img.stepInt(), corner.roi(), corner.stepInt(), score.roi(),
                                  score.stepInt(), &r.count, offset, roi, spec, buffer.data());
    EXPECT_TRUE(corner.guardsIntact() && score.guardsIntact());
    r.corner = kbrtest::bytesOf(corner);
    r.score = kbrtest::bytesOf(score);
    std::vector<FastNCorner> list(64);
    r.listing = kbriFastN2DToVec_8u(corner.roi(), corner.stepInt(), score.roi(), score.stepInt(), list.data(),
                                    ImageSize{w, h}, int(list.size()), &r.listed, spec);
    r.list = kbrtest::bytesOf(list.data(), list.size());
    return r;
}

int specSize(const Layout& l, const TestImage<uint8_t>& img) {
    int size = 0;
    EXPECT_EQ(kbriFastNGetSize(ImageSize{img.width(), img.height()}, l.radius, l.n, l.bins, l.flags, PixelType8u, 1,
                               &size),
              StatusOk);
    return size;
}

StatusCode initSpec(const Layout& l, const TestImage<uint8_t>& img, CallerBlock& block) {
    return kbriFastNInit(ImageSize{img.width(), img.height()}, l.radius, l.n, l.bins, l.flags, l.threshold,
                         PixelType8u, 1, block.data());
}

int bufferSize(const uint8_t* spec) {
    int size = 0;
    EXPECT_EQ(kbriFastNGetBufferSize(spec, ImageSize{40, 30}, &size), StatusOk);
    return size;
}

TEST(FastBlocks, SameAtEveryOffset) {
    Rng rng(9100);
    for (const Layout& l : kLayouts) {
        const TestImage<uint8_t> img = sceneOf(rng);
        int corners = 0;
        kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
            CallerBlock spec(specSize(l, img), offset);
            EXPECT_EQ(initSpec(l, img, spec), StatusOk);
            // The spec starts at the first 8-byte boundary after the block's
            // first byte, which holds the distance.
            const int d = spec.data()[0];
            EXPECT_EQ(d, 8 - offset % 8) << "offset " << offset;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(spec.data() + d) % 8, 0u);
            CallerBlock buffer(bufferSize(spec.data()), kbrtest::companionOffset(offset));
            const Outcome r = detect(img, spec.data(), buffer);
            EXPECT_EQ(r.detector, StatusRoiClippedWarning);
            EXPECT_EQ(r.listing, StatusOk);
            corners = r.count;
            EXPECT_TRUE(spec.guardsIntact() && buffer.guardsIntact()) << "offset " << offset;
            return r;
        });
        EXPECT_GT(corners, 3) << "radius " << l.radius;
    }
}

// The spec's bytes from its first byte on do not depend on where it lies
// (the circle table's address it holds is the library's, never followed):
// a copy anywhere, its original freed, gives the original's results.
TEST(FastBlocks, MovedSpecServes) {
    Rng rng(9200);
    const int moves[][2] = {{3, 12}, {0, 7}, {5, 5}, {7, 0}, {1, 62}, {8, 9}};
    for (const Layout& l : kLayouts)
        for (const auto& m : moves) {
            const std::string what = "radius " + std::to_string(l.radius) + " from offset " + std::to_string(m[0]) +
                                     " to " + std::to_string(m[1]);
            const TestImage<uint8_t> img = sceneOf(rng);
            CallerBlock spec(specSize(l, img), m[0]);
            ASSERT_EQ(initSpec(l, img, spec), StatusOk);
            CallerBlock buffer(bufferSize(spec.data()), 11);
            const Outcome built = detect(img, spec.data(), buffer);
            CallerBlock moved = kbrtest::moveBlock(spec, m[1]);
            const std::vector<uint8_t> bytes(moved.data(), moved.data() + moved.size());
            EXPECT_EQ(bufferSize(moved.data()), buffer.intSize()) << what;
            EXPECT_TRUE(detect(img, moved.data(), buffer) == built) << what;
            // Only read.
            EXPECT_EQ(std::vector<uint8_t>(moved.data(), moved.data() + moved.size()), bytes) << what;
            EXPECT_TRUE(moved.guardsIntact() && buffer.guardsIntact()) << what;
        }
}

}  // namespace
