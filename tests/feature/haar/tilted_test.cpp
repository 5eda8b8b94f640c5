// Tilted Haar features: the tilted Init and the tilting of a plain stage
// (corner layouts, validation, the record left alone on refusal, selection
// by caller position), and a tilted feature evaluated on a tilted integral
// image against the direct sum over its 45-degree rectangle.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "haar_reference.h"
#include "kbrcv.h"
#include "support/random.h"

namespace {

using haarref::Corner;
using haarref::Shape;

struct Block {
    std::vector<uint8_t> bytes;
    uint8_t* p;
    explicit Block(size_t size, int offset = 0) : bytes(size + 128, 0x3E), p(bytes.data() + offset) {}
    HaarClassifier* get() { return reinterpret_cast<HaarClassifier*>(p); }
};

int32_t field(const uint8_t* p, int64_t at) {
    int32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
}

// The corners of rectangle record j of a record with F features.
std::vector<Corner> cornersOf(const uint8_t* rec, int features, int j) {
    const uint8_t* r = rec + 64 + 32 * features + 36 * j;
    std::vector<Corner> c;
    for (int q = 0; q < 4; ++q) c.push_back({field(r, 8 * q), field(r, 8 * q + 4)});
    return c;
}

bool sameCorners(const std::vector<Corner>& a, const std::vector<Corner>& b) {
    for (size_t q = 0; q < 4; ++q)
        if (a[q].x != b[q].x || a[q].y != b[q].y) return false;
    return true;
}

struct Stage {
    std::vector<Rect> rects;
    std::vector<int> counts;
    std::vector<float> weights, thr, below, above;
};

Stage stageOf(const std::vector<std::vector<Rect>>& features) {
    Stage s;
    for (size_t k = 0; k < features.size(); ++k) {
        s.counts.push_back(int(features[k].size()));
        for (const Rect& r : features[k]) {
            s.rects.push_back(r);
            s.weights.push_back(float(s.rects.size()));
        }
        s.thr.push_back(float(k));
        s.below.push_back(-1);
        s.above.push_back(1);
    }
    return s;
}

StatusCode plainInit(Block& b, const Stage& s) {
    return kbriHaarClassifierInit_32f(b.get(), s.rects.data(), s.weights.data(), s.thr.data(), s.below.data(),
                                      s.above.data(), s.counts.data(), int(s.counts.size()));
}
StatusCode tiltedInit(Block& b, const Stage& s) {
    return kbriTiltedHaarClassifierInit_32f(b.get(), s.rects.data(), s.weights.data(), s.thr.data(), s.below.data(),
                                            s.above.data(), s.counts.data(), int(s.counts.size()));
}

const Rect kRects[] = {{0, 0, 1, 1}, {3, 2, 2, 4}, {4, 5, 3, 1}, {7, 1, 1, 8}, {2, 9, 5, 3}, {5, 5, 5, 5}};

TEST(HaarTilted, InitCornersAndRecord) {
    std::vector<std::vector<Rect>> features;
    for (const Rect& r : kRects) features.push_back({r});
    features.push_back({kRects[1], kRects[2]});
    const Stage s = stageOf(features);
    Block b(4096, 3);
    ASSERT_EQ(tiltedInit(b, s), StatusOk);
    const int F = int(features.size());
    EXPECT_EQ(field(b.p, 0), F);
    EXPECT_EQ(field(b.p, 4), int(s.rects.size()));
    EXPECT_EQ(field(b.p, 16), 1);
    EXPECT_EQ(field(b.p, 20), 0);
    EXPECT_EQ(field(b.p, 24), 0);
    for (int k = 0; k < F; ++k) {
        EXPECT_EQ(field(b.p + 64 + 32 * k, 0), s.counts[size_t(k)]);
        EXPECT_EQ(field(b.p + 64 + 32 * k, 28), k * 256 + 1);  // caller order
    }
    for (size_t j = 0; j < s.rects.size(); ++j)
        EXPECT_TRUE(sameCorners(cornersOf(b.p, F, int(j)), haarref::corners(Shape::TopLeft, s.rects[j]))) << j;
    // A square w = h: (x, y), (x + w, y + w), (x - w, y + w), (x, y + 2w).
    const std::vector<Corner> sq = cornersOf(b.p, F, 5);
    const int64_t expectSquare[4][2] = {{5, 15}, {0, 10}, {10, 10}, {5, 5}};
    for (int q = 0; q < 4; ++q) {
        EXPECT_EQ(sq[size_t(q)].x, expectSquare[q][0]);
        EXPECT_EQ(sq[size_t(q)].y, expectSquare[q][1]);
    }
    // The window reaches the rightmost and the lowest corner.
    ImageSize win{};
    ASSERT_EQ(kbriGetHaarClassifierSize_32f(b.get(), &win), StatusOk);
    EXPECT_EQ(win.width, 10);
    EXPECT_EQ(win.height, 17);  // {2, 9, 5, 3}: 9 + 5 + 3
}

TEST(HaarTilted, InitStatuses) {
    Block b(4096);
    Stage s = stageOf({{Rect{3, 0, 2, 4}}});
    ASSERT_EQ(tiltedInit(b, s), StatusOk);  // h = x + 1
    s = stageOf({{Rect{3, 0, 2, 5}}});
    EXPECT_EQ(tiltedInit(b, s), StatusBadArgument);  // h = x + 2
    for (const Rect bad : {Rect{-1, 0, 1, 1}, Rect{1, -1, 1, 1}, Rect{1, 1, 0, 1}, Rect{1, 1, 1, 0}}) {
        s = stageOf({{Rect{1, 1, 1, 1}, bad}});
        EXPECT_EQ(tiltedInit(b, s), StatusBadArgument);
    }
    s = stageOf({{Rect{1, 1, 1, 1}}, {}});
    std::vector<uint8_t> before(b.bytes);
    EXPECT_EQ(tiltedInit(b, s), StatusBadSize);  // a zero rectangle count
    EXPECT_EQ(b.bytes, before);
    EXPECT_EQ(kbriTiltedHaarClassifierInit_32f(b.get(), s.rects.data(), s.weights.data(), s.thr.data(),
                                               s.below.data(), s.above.data(), s.counts.data(), 0),
              StatusBadSize);
    s = stageOf({{Rect{1, 1, 1, 1}}});
    const int32_t wi[] = {1}, ti[] = {0}, bi[] = {0}, ai[] = {0};
    EXPECT_EQ(kbriTiltedHaarClassifierInit_32s(nullptr, s.rects.data(), wi, ti, bi, ai, s.counts.data(), 1),
              StatusNullPointer);
    EXPECT_EQ(kbriTiltedHaarClassifierInit_32s(b.get(), s.rects.data(), wi, ti, bi, nullptr, s.counts.data(), 1),
              StatusNullPointer);
    EXPECT_EQ(kbriTiltedHaarClassifierInit_32s(b.get(), s.rects.data(), wi, ti, bi, ai, nullptr, 1), StatusNullPointer);
    EXPECT_EQ(kbriTiltedHaarClassifierInit_32s(b.get(), s.rects.data(), wi, ti, bi, ai, s.counts.data(), 1), StatusOk);
    EXPECT_EQ(field(b.p + 64 + 32 * 0, 28), 1);
}

TEST(HaarTilted, TiltingPlainFeatures) {
    // Two-rectangle features only: the plain Init keeps the caller's order,
    // so tilting every feature about the top-left corner gives the tilted
    // Init's rectangle records.
    std::vector<std::vector<Rect>> two = {{kRects[1], kRects[2]}, {kRects[3], kRects[5]}, {kRects[0], kRects[4]}};
    const Stage s = stageOf(two);
    Block plain(4096, 1), tilted(4096, 1);
    ASSERT_EQ(plainInit(plain, s), StatusOk);
    ASSERT_EQ(tiltedInit(tilted, s), StatusOk);
    const std::vector<uint8_t> mask(3, 1);
    ASSERT_EQ(kbriTiltHaarFeatures_32f(mask.data(), 7, plain.get()), StatusOk);
    EXPECT_EQ(std::memcmp(plain.p + 64 + 3 * 32, tilted.p + 64 + 3 * 32, 6 * 36), 0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(field(plain.p + 64 + 32 * k, 28), 1);
    EXPECT_EQ(field(plain.p, 16) & 1, 1);
    // A second tilt is refused and changes nothing.
    const std::vector<uint8_t> before(plain.bytes);
    EXPECT_EQ(kbriTiltHaarFeatures_32f(mask.data(), 1, plain.get()), StatusBadArgument);
    EXPECT_EQ(plain.bytes, before);
    // So is tilting a record of the tilted Init.
    EXPECT_EQ(kbriTiltHaarFeatures_32s(mask.data(), 1, tilted.get()), StatusBadArgument);
    EXPECT_EQ(kbriTiltHaarFeatures_32s(nullptr, 1, tilted.get()), StatusNullPointer);
    EXPECT_EQ(kbriTiltHaarFeatures_32s(mask.data(), 1, nullptr), StatusNullPointer);
}

TEST(HaarTilted, SelectionByCallerPosition) {
    // Features of 3 and 2 rectangles: the plain Init stores the second one
    // first. Selecting caller position 0 tilts the three-rectangle feature.
    const Rect r3[] = {{4, 4, 1, 2}, {5, 6, 2, 1}, {6, 3, 1, 1}};
    const Stage s = stageOf({{r3[0], r3[1], r3[2]}, {kRects[1], kRects[2]}});
    Block b(4096, 2);
    ASSERT_EQ(plainInit(b, s), StatusOk);
    // An all-zero mask changes nothing; the record can be tilted later.
    const std::vector<uint8_t> before(b.bytes);
    const uint8_t none[2] = {0, 0};
    ASSERT_EQ(kbriTiltHaarFeatures_32f(none, 0, b.get()), StatusOk);
    EXPECT_EQ(b.bytes, before);
    const uint8_t first[2] = {1, 0};
    ASSERT_EQ(kbriTiltHaarFeatures_32f(first, 0, b.get()), StatusOk);
    EXPECT_EQ(field(b.p + 64, 28), 256);  // the two-rectangle feature, untouched
    EXPECT_EQ(field(b.p + 64 + 32, 28), 1);
    EXPECT_EQ(field(b.p + 64 + 32, 0), 3);
    for (int j = 0; j < 2; ++j)
        EXPECT_TRUE(sameCorners(cornersOf(b.p, 2, j), haarref::corners(Shape::Plain, s.rects[size_t(3 + j)])));
    for (int j = 0; j < 3; ++j)
        EXPECT_TRUE(sameCorners(cornersOf(b.p, 2, 2 + j), haarref::corners(Shape::BottomLeft, r3[j]))) << j;
    // The group counts stay as the plain Init set them.
    EXPECT_EQ(field(b.p, 20), 1);
    EXPECT_EQ(field(b.p, 24), 2);
}

TEST(HaarTilted, TiltsOutOfRangeAreRefused) {
    // About the top-left corner the left corner x - h must stay >= -1; about
    // the bottom-left corner the top corner y - w must stay >= 0 too.
    struct Case {
        Rect r;
        int flag;
        bool ok;
    };
    const Case cases[] = {
        {{0, 0, 2, 1}, 1, true},  {{0, 0, 2, 2}, 1, false}, {{3, 0, 1, 4}, 1, true},  {{3, 0, 1, 5}, 1, false},
        {{0, 2, 2, 1}, 0, true},  {{0, 1, 2, 1}, 0, false}, {{0, 2, 2, 2}, 0, false}, {{5, 5, 5, 6}, 0, true},
    };
    for (const Case& c : cases) {
        const Stage s = stageOf({{Rect{1, 1, 1, 1}, Rect{2, 2, 1, 1}}, {c.r, Rect{1, 1, 1, 1}}});
        Block b(4096, 5);
        ASSERT_EQ(plainInit(b, s), StatusOk);
        const std::vector<uint8_t> before(b.bytes);
        const uint8_t mask[2] = {1, 1};
        const StatusCode st = kbriTiltHaarFeatures_32f(mask, c.flag, b.get());
        if (c.ok) {
            EXPECT_EQ(st, StatusOk);
        } else {
            EXPECT_EQ(st, StatusBadArgument) << c.r.x << " " << c.r.y << " " << c.r.width << " " << c.r.height;
            EXPECT_EQ(b.bytes, before);
        }
    }
}

// The tilted integral image from its definition: entry (X, Y) sums the
// pixels (c, r) with c - r >= X - Y + 1 and c + r <= X + Y - 2.
std::vector<int32_t> tiltedIntegral(const std::vector<int32_t>& img, int w, int h, int tw, int th) {
    std::vector<int32_t> t(size_t(tw * th), 0);
    for (int Y = 0; Y < th; ++Y)
        for (int X = 0; X < tw; ++X) {
            int32_t sum = 0;
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < w; ++c)
                    if (c - r >= X - Y + 1 && c + r <= X + Y - 2) sum += img[size_t(r * w + c)];
            t[size_t(Y * tw + X)] = sum;
        }
    return t;
}

TEST(HaarTilted, MixedEvaluationEqualsRotatedSum) {
    kbrtest::Rng rng(71);
    const int w = 24, h = 24;
    std::vector<int32_t> img(size_t(w * h));
    for (auto& v : img) v = int32_t(rng.uniformInt(0, 9));
    const int tw = w + 2, th = h + 2;
    const std::vector<int32_t> tilted = tiltedIntegral(img, w, h, tw, th);
    const std::vector<int32_t> plain(size_t(tw * th), 0);
    struct Case {
        Rect r;
        int flag;  // 1 top-left, 0 bottom-left
        int px, py;
    };
    const Case cases[] = {{{3, 2, 2, 4}, 1, 2, 1}, {{5, 5, 5, 5}, 1, 1, 0}, {{2, 3, 3, 2}, 0, 4, 2},
                          {{6, 7, 4, 1}, 0, 3, 3}, {{0, 0, 3, 1}, 1, 0, 0}};
    for (const Case& c : cases) {
        // The rotated rectangle as pixels: with a = col - row and b = col +
        // row, a in [x - y - 2h + 1, x - y] and b in (x + y, x + y + 2w] about
        // the top-left corner; a in [x - y - h + 1, x - y + 2w - h] and
        // b in (x + y - h, x + y + h] about the bottom-left corner (x, y
        // relative to the pixel the stage is evaluated at).
        const int x = c.r.x + c.px, y = c.r.y + c.py, rw = c.r.width, rh = c.r.height;
        int32_t direct = 0, count = 0;
        for (int r = 0; r < h; ++r)
            for (int col = 0; col < w; ++col) {
                const int a = col - r, bb = col + r;
                const bool in = c.flag ? (a >= x - y - 2 * rh + 1 && a <= x - y && bb > x + y && bb <= x + y + 2 * rw)
                                       : (a >= x - y - rh + 1 && a <= x - y + 2 * rw - rh && bb > x + y - rh &&
                                          bb <= x + y + rh);
                if (in) direct += img[size_t(r * w + col)], ++count;
            }
        ASSERT_EQ(count, 2 * rw * rh);
        // One feature, weight 1, norm 1: the sum against thresholds direct
        // and direct + 1 gives the value otherwise, then the value below.
        for (int32_t t : {direct, direct + 1}) {
            const Rect rr = c.r;
            const int one = 1;
            const int32_t weight = 1, below = -1, above = 1;
            Block b(2048, 6);
            ASSERT_EQ(kbriHaarClassifierInit_32s(b.get(), &rr, &weight, &t, &below, &above, &one, 1), StatusOk);
            const uint8_t sel = 1;
            ASSERT_EQ(kbriTiltHaarFeatures_32s(&sel, c.flag, b.get()), StatusOk);
            // The ROI pixel (px, py): its window origin in both tables.
            const int32_t* tp = tilted.data() + c.py * tw + c.px;
            const int32_t* pp = plain.data() + c.py * tw + c.px;
            const int32_t norm = 1;
            uint8_t mask = 1;
            int positive = -1;
            ASSERT_EQ(kbriApplyMixedHaarClassifier_32s_C1RSfs(pp, 4 * tw, tp, 4 * tw, &norm, 4, &mask, 1,
                                                              ImageSize{1, 1}, &positive, 0, b.get(), 0),
                      StatusOk);
            EXPECT_EQ(positive, t == direct ? 1 : 0) << "rect " << c.r.x << "," << c.r.y << " flag " << c.flag;
        }
    }
}

}  // namespace
