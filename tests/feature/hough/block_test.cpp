// Hough work buffers and the probabilistic spec in caller blocks: every
// transform gives the same lines with its blocks at every offset from a
// 64-byte boundary; the probabilistic spec's bytes do not depend on its
// address, and a copy elsewhere (the original freed) gives the same
// segments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "hough_reference.h"
#include "kbrcv.h"
#include "support/caller_block.h"
#include "support/random.h"

namespace {

using houghref::Image;
using kbrtest::CallerBlock;
using kbrtest::Rng;

// Lines through a 37 x 21 image (odd widths: the row scan's sixteen-pixel
// steps and its tail) and some noise.
Image sceneOf(Rng& rng, int w, int h) {
    // The image starts all zero and every marked pixel gets 1 + (x * y) % 200, which lies in
    // 1..200. No line pixel is ever zero, so each one counts as an edge, since the reference skips
    // only zero pixels.
    Image img{w, h, std::vector<uint8_t>(size_t(w * h), 0)};
    for (int k = 0; k < 4; ++k) {
        const double t = rng.uniformReal(0, 3.14159), c = std::cos(t), s = std::sin(t);
        // The distance is drawn from 0 to (w + h) / 2, which is 29 for 37 x 21. A line at angle t
        // then marks every pixel whose distance from x cos t + y sin t = rho is under half a
        // pixel.
        const double rho = rng.uniformReal(0, double(w + h) / 2);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (std::fabs(x * c + y * s - rho) < 0.5) img.px[size_t(y * w + x)] = uint8_t(1 + (x * y) % 200);
    }
    // The 25 noise pixels use value 9 at random indices. Indices may repeat or land on line
    // pixels, so the noise count is at most 25.
    for (int k = 0; k < 25; ++k) img.px[size_t(rng.uniformInt(0, w * h - 1))] = 9;
    return img;
}

// Lines holds everything one standard or region call leaves behind, so that results from different
// block offsets can be compared with ==.
struct Lines {
    StatusCode status = StatusOk;
    int count = -1;
    std::vector<uint8_t> bytes;  // the whole list, also beyond count
    // The region bounds as the region call left them, which can differ from what was passed in.
    // They stay zero on the standard path.
    PolarLine region[2] = {};
    bool operator==(const Lines& o) const {
        return status == o.status && count == o.count && bytes == o.bytes &&
               std::memcmp(region, o.region, sizeof region) == 0;
    }
};

// The same image, steps and list sizes run at every offset. Only the work buffer's placement
// changes between runs.
TEST(HoughBlocks, StandardBuffersAtEveryOffset) {
    Rng rng(9300);
    const int w = 37, h = 21;
    const Image img = sceneOf(rng, w, h);
    const ImageSize roi{w, h};
    // Three distance/angle step pairs, each with a short list of 3 and a roomy one of 40.
    for (const PolarLine d : {PolarLine{1.0f, 0.0174533f}, PolarLine{0.7f, 0.05f}, PolarLine{3.0f, 0.3f}})
        for (const int maxLines : {3, 40}) {
            int size = 0;
            // The size is taken once per step and list length and serves both paths. The region
            // call uses the same size function, which takes no bounds.
            ASSERT_EQ(kbriHoughLineGetSize_8u_C1R(roi, d, maxLines, &size), StatusOk);
            for (const bool region : {false, true}) {
                int lines = 0;
                // The lambda runs once per offset that the helper picks. Each returned Lines must
                // compare equal to the others through operator==.
                kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
                    CallerBlock buffer(size, offset);
                    Lines r;
                    // Slots are prefilled with -9, so bytes past the reported count are fixed. A
                    // stray write beyond count would show up in the compared bytes.
                    std::vector<PolarLine> list(size_t(maxLines), PolarLine{-9.0f, -9.0f});
                    if (region) {
                        // The bounds lie outside the legal angle range (-1 below 0), so the call
                        // clamps them. Because r.region itself is passed, the clamped values land
                        // in the compared result.
                        r.region[0] = PolarLine{-5.0f, -1.0f};
                        r.region[1] = PolarLine{30.0f, 2.5f};
                        // Threshold 4 on both paths.
                        r.status = kbriHoughLine_Region_8u32f_C1R(img.px.data(), w, roi, list.data(), r.region,
                                                                  maxLines, &r.count, d, 4, buffer.data());
                    } else {
                        r.status = kbriHoughLine_8u32f_C1R(img.px.data(), w, roi, d, 4, list.data(), maxLines,
                                                           &r.count, buffer.data());
                    }
                    // Every maxLines slot is copied, not just the first count.
                    r.bytes = kbrtest::bytesOf(list.data(), list.size());
                    // Any run's count will do here, because all runs must agree.
                    lines = r.count;
                    // Guards around the block show whether the call wrote outside the size it was
                    // given.
                    EXPECT_TRUE(buffer.guardsIntact()) << "offset " << offset;
                    return r;
                });
                // An empty result would match at every offset trivially, so at least one line must
                // be found.
                EXPECT_GT(lines, 0) << "rho " << d.rho << " region " << region;
            }
        }
}

// Segments is the probabilistic counterpart of Lines. It carries no region bounds.
struct Segments {
    StatusCode status = StatusOk;
    int count = -1;
    std::vector<uint8_t> bytes;
    bool operator==(const Segments& o) const { return status == o.status && count == o.count && bytes == o.bytes; }
};

// Runs with threshold 3, lineLength 2 and lineGap 1. The list holds two points per segment, and
// the spec comes in as raw bytes so that a moved copy can be used.
Segments probLines(const Image& img, const uint8_t* spec, CallerBlock& buffer, int maxLines) {
    Segments r;
    std::vector<Point> list(size_t(2 * maxLines), Point{-9, -9});
    r.status = kbriHoughProbLine_8u32f_C1R(img.px.data(), img.w, ImageSize{img.w, img.h}, 3, 2, 1, list.data(),
                                           maxLines, &r.count, buffer.data(),
                                           reinterpret_cast<const HoughProbLineSpec*>(spec));
    r.bytes = kbrtest::bytesOf(list.data(), list.size());
    return r;
}

// The three step pairs shared by both probabilistic tests.
const PolarLine kProbSteps[] = {{1.0f, 0.0174533f}, {0.7f, 0.013f}, {2.0f, 0.2f}};

// The spec and the buffer at every offset: the same spec bytes and the
// same segments.
TEST(HoughBlocks, ProbabilisticBlocksAtEveryOffset) {
    Rng rng(9400);
    const Image img = sceneOf(rng, 37, 21);
    const ImageSize roi{img.w, img.h};
    for (const PolarLine& d : kProbSteps) {
        int specSize = 0, bufSize = 0;
        // The probabilistic transform needs two blocks: the spec and a work buffer.
        ASSERT_EQ(kbriHoughProbLineGetSize_8u_C1R(roi, d, &specSize, &bufSize), StatusOk);
        int segments = 0;
        kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
            // The buffer's offset is derived from the spec's by companionOffset, so both
            // placements change together.
            CallerBlock spec(specSize, offset), buffer(bufSize, kbrtest::companionOffset(offset));
            // A fresh spec is built at each offset, so its bytes can be compared across addresses.
            EXPECT_EQ(kbriHoughProbLineInit_8u32f_C1R(roi, d, 5, spec.as<HoughProbLineSpec>()), StatusOk);
            const Segments r = probLines(img, spec.data(), buffer, 20);
            segments = r.count;
            EXPECT_TRUE(spec.guardsIntact() && buffer.guardsIntact()) << "offset " << offset;
            // Returning the spec bytes along with the segments makes equality require both an
            // address-free spec and the same output.
            return std::make_pair(std::vector<uint8_t>(spec.data(), spec.data() + spec.size()), r);
        });
        // Guards against a vacuous match with no segments.
        EXPECT_GT(segments, 0) << "rho " << d.rho;
    }
}

// The spec holds steps and a table only: a copy anywhere, its original
// freed, gives the original's segments.
TEST(HoughBlocks, MovedProbabilisticSpecServes) {
    Rng rng(9500);
    // Each pair is {offset of the original, offset of the copy}, including a move to the same
    // offset.
    const int moves[][2] = {{0, 13}, {7, 7}, {5, 0}, {63, 2}};
    for (const PolarLine& d : kProbSteps)
        for (const auto& m : moves) {
            const std::string what = "rho " + std::to_string(d.rho) + " from offset " + std::to_string(m[0]) +
                                     " to " + std::to_string(m[1]);
            // The image is rebuilt per case from the advancing generator, so each case sees a
            // different scene.
            const Image img = sceneOf(rng, 29, 17);
            const ImageSize roi{img.w, img.h};
            int specSize = 0, bufSize = 0;
            ASSERT_EQ(kbriHoughProbLineGetSize_8u_C1R(roi, d, &specSize, &bufSize), StatusOk);
            // The buffer stays at offset 21 for both runs, so only the spec's location changes.
            CallerBlock spec(specSize, m[0]), buffer(bufSize, 21);
            ASSERT_EQ(kbriHoughProbLineInit_8u32f_C1R(roi, d, 5, spec.as<HoughProbLineSpec>()), StatusOk);
            // The reference result comes from the spec at its original place.
            const Segments built = probLines(img, spec.data(), buffer, 20);
            // From here on, only moved is read and spec is never touched again.
            CallerBlock moved = kbrtest::moveBlock(spec, m[1]);
            // This snapshot is taken before the transform runs, so the byte check below shows the
            // transform leaves the spec unchanged.
            const std::vector<uint8_t> bytes(moved.data(), moved.data() + moved.size());
            // The buffer still holds the first run's data. Matching output therefore also shows
            // that leftover buffer contents do not change the segments.
            EXPECT_TRUE(probLines(img, moved.data(), buffer, 20) == built) << what;
            EXPECT_EQ(std::vector<uint8_t>(moved.data(), moved.data() + moved.size()), bytes) << what;
            EXPECT_TRUE(moved.guardsIntact() && buffer.guardsIntact()) << what;
        }
}

}  // namespace
