// Haar classifier stages: the record (sizes, storage order, corners, window
// size), the six apply functions against the reference evaluator on random
// integral images and stages, the pinned edge cases and the status orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "haar_reference.h"
#include "kbrcv.h"
#include "support/random.h"

namespace {

using haarref::Feature;
using haarref::Shape;
using haarref::Table;
using kbrtest::Rng;

// ---------------------------------------------------------------------------
// Building records
// ---------------------------------------------------------------------------

// A record block at a chosen offset from a 64-byte boundary, with guard
// bytes behind the reported size.
struct Record {
    // Owns the bytes, all first set to 0xAB; p points into them at the chosen offset, and size is
    // the size the library reported.
    std::vector<uint8_t> storage;
    uint8_t* p = nullptr;
    int size = 0;
    HaarClassifier* get() { return reinterpret_cast<HaarClassifier*>(p); }
    // Every byte from p + size to the end must still be 0xAB, so any write past the reported size
    // shows.
    bool guardsIntact() const {
        for (size_t i = size_t(p - storage.data()) + size_t(size); i < storage.size(); ++i)
            if (storage[i] != 0xAB) return false;
        return true;
    }
};

// Flattens the features into the parallel arrays Init takes (rectangles and weights concatenated
// in caller order; one count, threshold, below and above per feature), sizes the record, places it
// offset bytes past a 64-byte boundary and initialises it as plain or tilted.
template <class W>
Record makeRecord(const std::vector<Feature<W>>& f, int offset, bool tilted = false) {
    std::vector<int> counts;
    std::vector<Rect> rects;
    std::vector<W> weights, thr, below, above;
    for (const auto& ft : f) {
        counts.push_back(int(ft.rects.size()));
        rects.insert(rects.end(), ft.rects.begin(), ft.rects.end());
        weights.insert(weights.end(), ft.weights.begin(), ft.weights.end());
        thr.push_back(ft.threshold);
        below.push_back(ft.below);
        above.push_back(ft.above);
    }
    Record r;
    EXPECT_EQ(kbriHaarClassifierGetSize(std::is_same_v<W, float> ? PixelType32f : PixelType32s, ImageSize{1, 1},
                                        counts.data(), int(counts.size()), &r.size),
              StatusOk);
    // Up to 63 bytes to reach the boundary plus an offset of up to 63 still leave at least two
    // guard bytes behind the record.
    r.storage.assign(size_t(r.size + 64 + 64), 0xAB);
    const auto a = reinterpret_cast<std::uintptr_t>(r.storage.data());
    // E.g. a start address with a % 64 = 40 moves 24 bytes to the boundary, then offset bytes
    // more.
    r.p = r.storage.data() + (64 - a % 64) % 64 + offset;
    StatusCode s;
    if constexpr (std::is_same_v<W, float>)
        s = tilted ? kbriTiltedHaarClassifierInit_32f(r.get(), rects.data(), weights.data(), thr.data(), below.data(),
                                                      above.data(), counts.data(), int(counts.size()))
                   : kbriHaarClassifierInit_32f(r.get(), rects.data(), weights.data(), thr.data(), below.data(),
                                                above.data(), counts.data(), int(counts.size()));
    else
        s = tilted ? kbriTiltedHaarClassifierInit_32s(r.get(), rects.data(), weights.data(), thr.data(), below.data(),
                                                      above.data(), counts.data(), int(counts.size()))
                   : kbriHaarClassifierInit_32s(r.get(), rects.data(), weights.data(), thr.data(), below.data(),
                                                above.data(), counts.data(), int(counts.size()));
    EXPECT_EQ(s, StatusOk);
    // Init must not write past the size GetSize reported.
    EXPECT_TRUE(r.guardsIntact());
    return r;
}

// Each feature gets 1 to 6 rectangles inside a maxCorner by maxCorner window: x and y run to
// maxCorner - 2 and width is at most maxCorner - x, so x + width never passes maxCorner; e.g.
// maxCorner 9 and x 7 allow width 1 or 2.
template <class W>
std::vector<Feature<W>> randomStage(Rng& rng, int features, int maxCorner) {
    std::vector<Feature<W>> f(static_cast<size_t>(features));
    for (auto& ft : f) {
        const int n = int(rng.uniformInt(1, 6));
        for (int j = 0; j < n; ++j) {
            Rect r;
            r.x = int(rng.uniformInt(0, maxCorner - 2));
            r.y = int(rng.uniformInt(0, maxCorner - 2));
            r.width = int(rng.uniformInt(1, maxCorner - r.x));
            r.height = int(rng.uniformInt(1, maxCorner - r.y));
            ft.rects.push_back(r);
            // Float weights are multiples of 0.25 from -10 to 10, exact in single precision, so
            // the reference and the library see the same values.
            if constexpr (std::is_same_v<W, float>) ft.weights.push_back(float(rng.uniformInt(-40, 40)) * 0.25f);
            else ft.weights.push_back(int32_t(rng.uniformInt(-300, 300)));
        }
        if constexpr (std::is_same_v<W, float>) {
            ft.threshold = float(rng.uniformReal(-2, 2));
            ft.below = float(rng.uniformInt(-8, 8)) * 0.5f;
            ft.above = float(rng.uniformInt(-8, 8)) * 0.5f;
        } else {
            ft.threshold = int32_t(rng.uniformInt(-200, 200));
            ft.below = int32_t(rng.uniformInt(-50, 50));
            ft.above = int32_t(rng.uniformInt(-50, 50));
        }
    }
    return f;
}

// An image of T with padded rows: the ROI plus the window on the right and
// below (and one more row and column for tilted reads).
template <class T>
struct Image {
    // Rows are step bytes apart, and 64 spare bytes follow the last row.
    std::vector<uint8_t> data;
    int64_t step = 0;
    T* origin = nullptr;
    Image(int w, int h, int pad, Rng& rng, T lo, T hi) {
        // The step is the row's bytes plus pad, e.g. 40 floats and pad 8 give 168.
        step = int64_t(w) * int64_t(sizeof(T)) + pad;
        data.assign(size_t(step * h + 64), 0);
        origin = reinterpret_cast<T*>(data.data());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                T v;
                // Float pixels are integers halved, so they and their corner combinations stay
                // exact.
                if constexpr (std::is_same_v<T, float>) v = float(rng.uniformInt(int64_t(lo), int64_t(hi))) * 0.5f;
                else v = T(rng.uniformInt(int64_t(lo), int64_t(hi)));
                std::memcpy(data.data() + y * step + x * int64_t(sizeof(T)), &v, sizeof v);
            }
    }
    Table<T> table() const { return {origin, step}; }
};

// ---------------------------------------------------------------------------
// Record layout
// ---------------------------------------------------------------------------

int32_t field(const uint8_t* p, int64_t at) {
    // Reads through memcpy, because the records here sit at arbitrary offsets (5 in
    // StorageOrderAndCorners), leaving their fields at unaligned addresses.
    int32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
}

TEST(HaarRecord, Sizes) {
    const int counts[] = {2};
    int size = 0;
    EXPECT_EQ(kbriHaarClassifierGetSize(PixelType32s, ImageSize{5, 5}, counts, 1, &size), StatusOk);
    // One feature of two rectangles: 264 bytes for 32s and 676 for 32f, which is 44 + 2 × 60 + 512
    // by the formula below.
    EXPECT_EQ(size, 264);
    EXPECT_EQ(kbriHaarClassifierGetSize(PixelType32f, ImageSize{5, 5}, counts, 1, &size), StatusOk);
    EXPECT_EQ(size, 676);
    EXPECT_EQ(kbriHaarClassifierGetSize(PixelType8u, ImageSize{5, 5}, counts, 1, &size), StatusBadPixelType);
    const int zero[] = {2, 0};
    // 8u with a zero count reports BadSize, so the counts are checked before the pixel type.
    EXPECT_EQ(kbriHaarClassifierGetSize(PixelType8u, ImageSize{5, 5}, zero, 2, &size), StatusBadSize);
    EXPECT_EQ(kbriHaarClassifierGetSize(PixelType32f, ImageSize{0, 5}, counts, 1, &size), StatusBadSize);
    EXPECT_EQ(kbriHaarClassifierGetSize(PixelType32f, ImageSize{5, 5}, counts, 0, &size), StatusBadSize);
    EXPECT_EQ(kbriHaarClassifierGetSize(PixelType32f, ImageSize{5, 5}, nullptr, 1, &size), StatusNullPointer);
    EXPECT_EQ(kbriHaarClassifierGetSize(PixelType32f, ImageSize{5, 5}, counts, 1, nullptr), StatusNullPointer);
    // 44 F + 60 R + 512 above 2^31 - 1: refused, nothing written.
    const int big[] = {35791384, 1};
    size = -1;
    // Two features and 35791385 rectangles: 88 + 60 × 35791385 + 512 = 2147483700, above 2^31 - 1;
    // one rectangle fewer gives 2147483640, which fits.
    EXPECT_EQ(kbriHaarClassifierGetSize(PixelType32f, ImageSize{5, 5}, big, 2, &size), StatusSizeTooLarge);
    EXPECT_EQ(size, -1);
    const int fits[] = {35791383, 1};
    EXPECT_EQ(kbriHaarClassifierGetSize(PixelType32f, ImageSize{5, 5}, fits, 2, &size), StatusOk);
    EXPECT_EQ(size, 44 * 2 + 60 * 35791384 + 512);
}

TEST(HaarRecord, StorageOrderAndCorners) {
    // Features of 3, 2, 5 and 2 rectangles: stored second, fourth, first,
    // third; index words 256, 768, 0, 512.
    std::vector<Feature<float>> f(4);
    // Caller features 0 to 3 hold rectangles 0-2, 3-4, 5-9 and 10-11; rectangle i is {2 + i, 3, 4,
    // 5} with weight i, and feature k has threshold 10k, below 100 + k and above 200 + k.
    const int counts[] = {3, 2, 5, 2};
    int next = 0;
    for (int k = 0; k < 4; ++k) {
        for (int j = 0; j < counts[k]; ++j, ++next) {
            f[size_t(k)].rects.push_back(Rect{2 + next, 3, 4, 5});
            f[size_t(k)].weights.push_back(float(next));
        }
        f[size_t(k)].threshold = float(10 * k);
        f[size_t(k)].below = float(100 + k);
        f[size_t(k)].above = float(200 + k);
    }
    Record r = makeRecord(f, 5);
    const uint8_t* p = r.p;
    // Header word 0 holds the feature count, word 4 the rectangle count (3 + 2 + 5 + 2 = 12), and
    // the pointer at byte 8 must point 64 bytes past the record start.
    EXPECT_EQ(field(p, 0), 4);
    EXPECT_EQ(field(p, 4), 12);
    EXPECT_EQ(field(p, 16), 0);
    EXPECT_EQ(field(p, 20), 2);
    EXPECT_EQ(field(p, 24), 3);
    const uint8_t* features;
    std::memcpy(&features, p + 8, sizeof features);
    EXPECT_EQ(features, p + 64);
    // Per stored slot: the index word, the rectangle count, and the caller index of its first
    // rectangle, e.g. caller feature 3 starts at 3 + 2 + 5 = 10.
    const int expectIndex[] = {256, 768, 0, 512}, expectCount[] = {2, 2, 3, 5}, firstRect[] = {3, 10, 0, 5};
    // Rectangles follow the four 32-byte feature entries, 36 bytes each, eight corner ints and
    // then a float weight, in stored order.
    const uint8_t* rects = p + 64 + 4 * 32;
    int rectAt = 0;
    for (int s = 0; s < 4; ++s) {
        const uint8_t* fr = p + 64 + 32 * s;
        EXPECT_EQ(field(fr, 0), expectCount[s]);
        EXPECT_EQ(field(fr, 28), expectIndex[s]);
        const uint8_t* rp;
        std::memcpy(&rp, fr + 8, sizeof rp);
        EXPECT_EQ(rp, rects + 36 * rectAt);
        float t;
        std::memcpy(&t, fr + 16, 4);
        // The threshold at byte 16 is 10 × the caller index, recovered from the index word by
        // dividing by 256.
        EXPECT_EQ(t, float(10 * (expectIndex[s] / 256)));
        for (int j = 0; j < expectCount[s]; ++j, ++rectAt) {
            // Rectangle {2 + i, 3, 4, 5} of caller index i: corners
            // (6 + i, 8), (2 + i, 8), (6 + i, 3), (2 + i, 3), weight i.
            const int i = firstRect[s] + j;
            const uint8_t* rr = rects + 36 * rectAt;
            const int expect[8] = {6 + i, 8, 2 + i, 8, 6 + i, 3, 2 + i, 3};
            for (int q = 0; q < 8; ++q) EXPECT_EQ(field(rr, 4 * q), expect[q]) << "rect " << i;
            float wt;
            std::memcpy(&wt, rr + 32, 4);
            EXPECT_EQ(wt, float(i));
        }
    }
    const uint8_t* scratch;
    // The pointer at header byte 32 must be the first 64-byte boundary at or after the end of the
    // 12 rectangles.
    std::memcpy(&scratch, p + 32, sizeof scratch);
    const uint8_t* end = rects + 36 * 12;
    EXPECT_GE(scratch, end);
    EXPECT_LT(scratch, end + 64);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(scratch) % 64, 0u);
}

TEST(HaarRecord, WindowSize) {
    std::vector<Feature<int32_t>> f(2);
    // The window is the largest x + width and y + height over all rectangles: x reaches 0 + 24 =
    // 24 and y reaches 12 + 12 = 24.
    f[0].rects = {Rect{0, 0, 24, 12}};
    f[0].weights = {1};
    f[1].rects = {Rect{4, 12, 16, 12}, Rect{1, 1, 2, 2}};
    f[1].weights = {1, -1};
    Record r = makeRecord(f, 3);
    ImageSize s{-1, -1};
    EXPECT_EQ(kbriGetHaarClassifierSize_32s(r.get(), &s), StatusOk);
    EXPECT_EQ(s.width, 24);
    EXPECT_EQ(s.height, 24);
    EXPECT_EQ(kbriGetHaarClassifierSize_32f(r.get(), &s), StatusOk);
    EXPECT_EQ(s.width, 24);
    EXPECT_EQ(kbriGetHaarClassifierSize_32f(nullptr, &s), StatusNullPointer);
    EXPECT_EQ(kbriGetHaarClassifierSize_32f(r.get(), nullptr), StatusNullPointer);
}

TEST(HaarRecord, InitStatuses) {
    std::vector<uint8_t> block(4096, 0x5C);
    HaarClassifier* rec = reinterpret_cast<HaarClassifier*>(block.data());
    // The second rectangle has width 0, which the later call refuses.
    const Rect rects[] = {{0, 0, 2, 2}, {1, 1, 0, 3}};
    const float wf[] = {1, 1}, tf[] = {0}, bf[] = {0}, af[] = {0};
    const int32_t wi[] = {1, 1}, ti[] = {0}, bi[] = {0}, ai[] = {0};
    const int two[] = {2}, zero[] = {0};
    EXPECT_EQ(kbriHaarClassifierInit_32f(nullptr, rects, wf, tf, bf, af, two, 1), StatusNullPointer);
    EXPECT_EQ(kbriHaarClassifierInit_32f(rec, nullptr, wf, tf, bf, af, two, 1), StatusNullPointer);
    EXPECT_EQ(kbriHaarClassifierInit_32f(rec, rects, nullptr, tf, bf, af, two, 1), StatusNullPointer);
    EXPECT_EQ(kbriHaarClassifierInit_32f(rec, rects, wf, nullptr, bf, af, two, 1), StatusNullPointer);
    EXPECT_EQ(kbriHaarClassifierInit_32f(rec, rects, wf, tf, nullptr, af, two, 1), StatusNullPointer);
    EXPECT_EQ(kbriHaarClassifierInit_32f(rec, rects, wf, tf, bf, nullptr, two, 1), StatusNullPointer);
    EXPECT_EQ(kbriHaarClassifierInit_32s(rec, rects, wi, ti, bi, ai, nullptr, 1), StatusNullPointer);
    EXPECT_EQ(kbriHaarClassifierInit_32s(rec, rects, wi, ti, bi, ai, two, 0), StatusBadSize);
    EXPECT_EQ(kbriHaarClassifierInit_32s(rec, rects, wi, ti, bi, ai, zero, 1), StatusBadSize);
    EXPECT_EQ(block, std::vector<uint8_t>(4096, 0x5C));  // nothing written before these checks
    // A rectangle of width 0: refused, the record partly written.
    EXPECT_EQ(kbriHaarClassifierInit_32s(rec, rects, wi, ti, bi, ai, two, 1), StatusBadArgument);
    // x = -1 puts a corner left of the window's origin.
    const Rect negative[] = {{0, 0, 2, 2}, {-1, 0, 1, 1}};
    EXPECT_EQ(kbriHaarClassifierInit_32f(rec, negative, wf, tf, bf, af, two, 1), StatusBadArgument);
    // Corners beyond int32 are refused too.
    const Rect far[] = {{0, 0, 2, 2}, {INT32_MAX - 1, 0, 2, 1}};
    // x + width = INT32_MAX - 1 + 2 passes the int32 range.
    EXPECT_EQ(kbriHaarClassifierInit_32f(rec, far, wf, tf, bf, af, two, 1), StatusBadArgument);
    const Rect edge[] = {{0, 0, 2, 2}, {INT32_MAX - 2, 0, 2, 1}};
    // INT32_MAX - 2 + 2 = INT32_MAX still fits.
    EXPECT_EQ(kbriHaarClassifierInit_32f(rec, edge, wf, tf, bf, af, two, 1), StatusOk);
}

// ---------------------------------------------------------------------------
// Apply against the reference
// ---------------------------------------------------------------------------

// Whether every corner of the stage lies right of and below the origin of
// the image it is read from (tilted corners: the tilted image, one column
// right and one row down).
template <class C>
bool cornersInside(const std::vector<Feature<C>>& f, bool mixed) {
    for (const auto& ft : f)
        for (const Rect& r : ft.rects)
            for (const haarref::Corner& c : haarref::corners(ft.shape, r)) {
                // Tilted corners in a mixed evaluation are read one column right and one row down,
                // so a corner at -1 still lands inside.
                const int64_t shift = mixed && ft.shape != Shape::Plain ? 1 : 0;
                if (c.x + shift < 0 || c.y + shift < 0) return false;
            }
    return true;
}

template <class I, class N, class C>
void checkApply(Rng& rng, int features, bool tilt, const std::string& what) {
    // The region is 1 to 23 by 1 to 9 pixels; rectangles stay inside a 9 by 9 window.
    const int w = int(rng.uniformInt(1, 23)), h = int(rng.uniformInt(1, 9)), win = 9;
    std::vector<Feature<C>> f = randomStage<C>(rng, features, win);
    if (tilt) {
        // Rectangles that may be tilted about either corner: x - h >= -1 and
        // y - w >= 0.
        for (auto& ft : f)
            for (auto& r : ft.rects) {
                // Capping height at x + 1, lifting y to at least 1 and capping width at y keep x -
                // h >= -1 and y - w >= 0; e.g. {0, 0, 3, 4} becomes {0, 1, 1, 1}.
                r.height = std::min(r.height, r.x + 1);
                r.y = std::max(r.y, 1);
                r.width = std::min(r.width, r.y);
            }
    }
    Record rec = makeRecord(f, int(rng.uniformInt(0, 63)));
    const std::vector<int> order = haarref::storageOrder(f);
    if (tilt) {
        // A random subset of features is tilted, about the top-left or the bottom-left corner by
        // flag; the reference features take the same shape, so both evaluate the same stage.
        std::vector<uint8_t> mask(f.size());
        for (size_t k = 0; k < f.size(); ++k) mask[k] = uint8_t(rng.uniformInt(0, 1));
        const int flag = int(rng.uniformInt(0, 1));
        StatusCode s = std::is_same_v<C, float> ? kbriTiltHaarFeatures_32f(mask.data(), flag, rec.get())
                                                : kbriTiltHaarFeatures_32s(mask.data(), flag, rec.get());
        ASSERT_EQ(s, StatusOk) << what;
        for (size_t k = 0; k < f.size(); ++k)
            if (mask[k]) f[k].shape = flag ? Shape::TopLeft : Shape::BottomLeft;
    }
    const int pad = 4 * int(rng.uniformInt(0, 3));
    // Both integral images extend 3 × win + 2 beyond the region to the right and below, giving
    // room for corner offsets plus the extra row and column of tilted reads.
    Image<I> plain(w + 3 * win + 2, h + 3 * win + 2, pad, rng, I(-1000), I(1000));
    // The tilted image gets a different row step (pad + 8), so using one step for the other image
    // changes the result.
    Image<I> tilted(w + 3 * win + 2, h + 3 * win + 2, pad + 8, rng, I(-1000), I(1000));
    // Norms from 1 to 6 (0.5 to 3 for float, since values are halved).
    Image<N> norm(w, h, 4 * int(rng.uniformInt(0, 2)), rng, N(1), N(6));
    // The mask step exceeds the width by 0 to 3 bytes; those extra bytes must stay as they were.
    const int maskStep = w + int(rng.uniformInt(0, 3));
    std::vector<uint8_t> maskImage(size_t(maskStep * h), 0);
    // A quarter of the mask bytes are 0 and the rest any of 1 to 255, so every nonzero byte must
    // select its pixel.
    for (auto& b : maskImage) b = uint8_t(rng.uniformInt(0, 3) == 0 ? 0 : rng.uniformInt(1, 255));
    // Unselected pixels have NaN norms (float): they must not matter.
    if constexpr (std::is_same_v<N, float>)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (maskImage[size_t(y * maskStep + x)] == 0) {
                    const float nan = std::numeric_limits<float>::quiet_NaN();
                    std::memcpy(norm.data.data() + y * norm.step + 4 * x, &nan, 4);
                }
    C stage;
    if constexpr (std::is_same_v<C, float>) stage = float(rng.uniformInt(-6, 6)) * 0.5f;
    else stage = int32_t(rng.uniformInt(-60, 60));
    // Float stages take no scale factor; integer stages take 0 to -3, so the reference doubles the
    // sum up to three times before comparing.
    const int sf = std::is_same_v<C, float> ? 0 : -int(rng.uniformInt(0, 3));

    for (int mixed = 0; mixed < 2; ++mixed) {
        // The reference works on a packed w-wide copy of the mask; evaluate clears the bytes of
        // rejected pixels and counts the kept ones.
        std::vector<uint8_t> expect(size_t(w * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) expect[size_t(y * w + x)] = maskImage[size_t(y * maskStep + x)];
        // Tilted corners can fall left of or above the origin only in the mixed pass, so inside is
        // worked out per pass.
        const bool inside = cornersInside(f, mixed != 0);
        const int expectCount = inside ? haarref::evaluate<I, N, C>(f, order, plain.table(), tilted.table(), mixed != 0,
                                                                    norm.table(), expect, w, h, stage, sf)
                                       : -1;
        // Each pass starts from the original mask.
        std::vector<uint8_t> m = maskImage;
        int count = -1;
        StatusCode s;
        const int srcStep = int(plain.step), tStep = int(tilted.step), nStep = int(norm.step);
        if constexpr (std::is_same_v<C, int32_t>) {
            s = mixed ? kbriApplyMixedHaarClassifier_32s_C1RSfs(plain.origin, srcStep, tilted.origin, tStep,
                                                                norm.origin, nStep, m.data(), maskStep, ImageSize{w, h},
                                                                &count, stage, rec.get(), sf)
                      : kbriApplyHaarClassifier_32s_C1RSfs(plain.origin, srcStep, norm.origin, nStep, m.data(),
                                                           maskStep, ImageSize{w, h}, &count, stage, rec.get(), sf);
        } else if constexpr (std::is_same_v<I, float>) {
            s = mixed ? kbriApplyMixedHaarClassifier_32f_C1R(plain.origin, srcStep, tilted.origin, tStep, norm.origin,
                                                             nStep, m.data(), maskStep, ImageSize{w, h}, &count, stage,
                                                             rec.get())
                      : kbriApplyHaarClassifier_32f_C1R(plain.origin, srcStep, norm.origin, nStep, m.data(), maskStep,
                                                        ImageSize{w, h}, &count, stage, rec.get());
        } else {
            s = mixed ? kbriApplyMixedHaarClassifier_32s32f_C1R(plain.origin, srcStep, tilted.origin, tStep,
                                                                norm.origin, nStep, m.data(), maskStep,
                                                                ImageSize{w, h}, &count, stage, rec.get())
                      : kbriApplyHaarClassifier_32s32f_C1R(plain.origin, srcStep, norm.origin, nStep, m.data(),
                                                           maskStep, ImageSize{w, h}, &count, stage, rec.get());
        }
        ASSERT_TRUE(rec.guardsIntact()) << what;
        if (!inside) {
            // A corner left of or above the image's origin: refused.
            ASSERT_EQ(s, StatusBadArgument) << what << " mixed " << mixed;
            // A refused call leaves count and mask as they were.
            ASSERT_EQ(count, -1);
            ASSERT_EQ(m, maskImage);
            continue;
        }
        ASSERT_EQ(s, StatusOk) << what;
        ASSERT_EQ(count, expectCount) << what << " mixed " << mixed;
        // Within the width each byte matches the reference; from the width to maskStep the bytes
        // are unchanged.
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(m[size_t(y * maskStep + x)], expect[size_t(y * w + x)]) << what << " mixed " << mixed;
            for (int x = w; x < maskStep; ++x) ASSERT_EQ(m[size_t(y * maskStep + x)], maskImage[size_t(y * maskStep + x)]);
        }
    }
}

// Feature counts 1 to 40, on the float integral and on the int32 integral with float stages.
TEST(HaarApply, FloatStagesAgainstReference) {
    Rng rng(61);
    for (int features = 1; features <= 40; ++features) {
        checkApply<float, float, float>(rng, features, false, "32f F " + std::to_string(features));
        checkApply<int32_t, float, float>(rng, features, false, "32s32f F " + std::to_string(features));
    }
}

// Integer stages with scale factors 0 to -3.
TEST(HaarApply, ScaledStagesAgainstReference) {
    Rng rng(62);
    for (int features = 1; features <= 40; ++features)
        checkApply<int32_t, int32_t, int32_t>(rng, features, false, "32s F " + std::to_string(features));
}

TEST(HaarApply, TiltedFeaturesAgainstReference) {
    Rng rng(63);
    // Feature counts 1, 4, ..., 22 with random tilts, on all three forms.
    for (int features = 1; features <= 24; features += 3) {
        checkApply<float, float, float>(rng, features, true, "32f F " + std::to_string(features));
        checkApply<int32_t, float, float>(rng, features, true, "32s32f F " + std::to_string(features));
        checkApply<int32_t, int32_t, int32_t>(rng, features, true, "32s F " + std::to_string(features));
    }
}

// Many two- and three-rectangle features: the groups of four.
TEST(HaarApply, GroupsOfFour) {
    Rng rng(64);
    for (int trial = 0; trial < 12; ++trial) {
        std::vector<Feature<float>> f = randomStage<float>(rng, 30, 8);
        for (size_t k = 0; k < f.size(); ++k) {
            // k % 7 gives four two-rectangle, two three-rectangle and one four-rectangle feature
            // per seven, so 30 features split 18, 8 and 4; resize drops extra rectangles or
            // appends {1, 1, 2, 2} with weight -1.5.
            const size_t n = k % 7 < 4 ? 2 : k % 7 < 6 ? 3 : 4;
            f[k].rects.resize(n, Rect{1, 1, 2, 2});
            f[k].weights.resize(n, -1.5f);
            // Every third trial: sums equal to threshold x norm (all 0), which
            // take the second value.
            if (trial % 3 == 0) f[k].threshold = 0.0f, f[k].below = -1.0f, f[k].above = 1.0f;
        }
        Record rec = makeRecord(f, trial);
        const std::vector<int> order = haarref::storageOrder(f);
        const int w = 17, h = 3;
        Image<float> plain(w + 10, h + 10, 8, rng, -50.0f, 50.0f);
        // Zeroing the integral image makes every sum 0, equal to threshold × norm.
        if (trial % 3 == 0) std::fill(plain.data.begin(), plain.data.end(), 0);
        Image<float> norm(w, h, 0, rng, 1.0f, 3.0f);
        std::vector<uint8_t> mask(size_t(w * h), 1), expect = mask;
        // Stage threshold 0, every mask byte 1, and a mask step equal to the width.
        const int n = haarref::evaluate<float, float, float>(f, order, plain.table(), plain.table(), false,
                                                            norm.table(), expect, w, h, 0.0f, 0);
        int count = -1;
        ASSERT_EQ(kbriApplyHaarClassifier_32f_C1R(plain.origin, int(plain.step), norm.origin, int(norm.step),
                                                  mask.data(), w, ImageSize{w, h}, &count, 0.0f, rec.get()),
                  StatusOk);
        EXPECT_EQ(count, n);
        EXPECT_EQ(mask, expect);
    }
}

// ---------------------------------------------------------------------------
// Pinned edge cases
// ---------------------------------------------------------------------------

// One feature of one rectangle {0, 0, 1, 1} with weight 1 over an
// "integral image" whose element (1, 1) is v and the rest 0: the feature
// sum is v.
struct OnePixel {
    // 4 by 4 elements with 16-byte rows; index 5 is (1, 1), and the rectangle's corners (1, 1),
    // (0, 1), (1, 0), (0, 0) add up to that element alone.
    std::vector<float> plainF = std::vector<float>(16, 0.0f);
    std::vector<int32_t> plainI = std::vector<int32_t>(16, 0);
    explicit OnePixel(int32_t v) {
        plainF[5] = float(v);
        plainI[5] = v;
    }
};

TEST(HaarApply, TiesAndThresholds) {
    // Sum 6, norm 2, threshold 3: equal, so the second value.
    Feature<float> ff{{Rect{0, 0, 1, 1}}, {1.0f}, 3.0f, -1.0f, 1.0f};
    // The reference picks below only when threshold × norm is strictly greater than the sum, so a
    // tie yields above.
    Record rf = makeRecord(std::vector<Feature<float>>{ff}, 0);
    OnePixel px(6);
    const float normF[1] = {2.0f};
    uint8_t mask = 1;
    int count = -1;
    // Total 1 against a stage threshold of 1: kept.
    ASSERT_EQ(kbriApplyHaarClassifier_32f_C1R(px.plainF.data(), 16, normF, 4, &mask, 1, ImageSize{1, 1}, &count, 1.0f,
                                              rf.get()),
              StatusOk);
    EXPECT_EQ(mask, 1);
    EXPECT_EQ(count, 1);
    // A stage threshold above the total rejects.
    ASSERT_EQ(kbriApplyHaarClassifier_32f_C1R(px.plainF.data(), 16, normF, 4, &mask, 1, ImageSize{1, 1}, &count,
                                              1.0001f, rf.get()),
              StatusOk);
    EXPECT_EQ(mask, 0);
    EXPECT_EQ(count, 0);

    // Sfs: scale factor -3 compares 8 s with norm x threshold.
    Feature<int32_t> fi{{Rect{0, 0, 1, 1}}, {1}, 12, -5, 5};
    // Threshold 12 and norm 2 put the bar at 24; below, -5, then fails stage threshold 0, and
    // above, 5, passes it.
    Record ri = makeRecord(std::vector<Feature<int32_t>>{fi}, 0);
    const int32_t normI[1] = {2};
    auto runSfs = [&](int32_t v, int sf) {
        OnePixel p(v);
        uint8_t m = 1;
        int c = -1;
        EXPECT_EQ(kbriApplyHaarClassifier_32s_C1RSfs(p.plainI.data(), 16, normI, 4, &m, 1, ImageSize{1, 1}, &c, 0,
                                                     ri.get(), sf),
                  StatusOk);
        return m;  // kept (value 5) or rejected (value -5)
    };
    EXPECT_EQ(runSfs(3, -3), 1);  // 24 = 24: not below
    EXPECT_EQ(runSfs(2, -3), 0);  // 16 < 24
    EXPECT_EQ(runSfs(-1, -64), 0);  // saturated to INT64_MIN: below
    EXPECT_EQ(runSfs(1, -64), 1);   // saturated to INT64_MAX: not below
    // Past 64 doublings the reference keeps doubling up to its own bound and still saturates, so
    // -70 and INT32_MIN both keep the pixel.
    EXPECT_EQ(runSfs(1, -70), 1);
    EXPECT_EQ(runSfs(1, INT32_MIN), 1);
    EXPECT_EQ(runSfs(0, -70), 0);   // 0 stays 0 < 24
    EXPECT_EQ(runSfs(1, -62), 1);   // 2^62 fits
    uint8_t m = 1;
    OnePixel p(3);
    // A positive scale factor is refused.
    EXPECT_EQ(kbriApplyHaarClassifier_32s_C1RSfs(p.plainI.data(), 16, normI, 4, &m, 1, ImageSize{1, 1}, &count, 0,
                                                 ri.get(), 1),
              StatusBadArgument);
}

// Every mask byte is 0, so no pixel needs a feature sum or a norm.
TEST(HaarApply, ZeroMaskReadsNoNorm) {
    Feature<float> ff{{Rect{0, 0, 1, 1}}, {1.0f}, 3.0f, -1.0f, 1.0f};
    Record rf = makeRecord(std::vector<Feature<float>>{ff}, 0);
    OnePixel px(6);
    std::vector<float> oneNorm(1);
    std::vector<uint8_t> mask(8 * 3, 0);
    int count = -1;
    // The norm pointer lies just past its block: any read is out of bounds.
    std::vector<float> integral(64 * 64, 0.0f);
    // The integral image is large enough for the region; only the norm pointer lies past its
    // block.
    ASSERT_EQ(kbriApplyHaarClassifier_32f_C1R(integral.data(), 64 * 4, oneNorm.data() + 1, 32, mask.data(), 8,
                                              ImageSize{8, 3}, &count, 0.0f, rf.get()),
              StatusOk);
    // No pixel is selected, so the count is 0.
    EXPECT_EQ(count, 0);
}

TEST(HaarApply, StatusOrder) {
    Feature<float> ff{{Rect{0, 0, 1, 1}}, {1.0f}, 3.0f, -1.0f, 1.0f};
    Record rf = makeRecord(std::vector<Feature<float>>{ff}, 0);
    std::vector<float> img(64, 0.0f), norm(64, 1.0f);
    std::vector<int32_t> imgI(64, 0), normI(64, 1);
    std::vector<uint8_t> mask(64, 1);
    int count = -1;
    // A 4 by 2 region: rows of 4 elements need steps of at least 16 bytes and a mask step of at
    // least 4.
    const ImageSize roi{4, 2};
    auto a = [&](const float* s, int ss, const float* n, int ns, uint8_t* m, int ms, ImageSize r, int* c,
                 HaarClassifier* st) { return kbriApplyHaarClassifier_32f_C1R(s, ss, n, ns, m, ms, r, c, 0.0f, st); };
    EXPECT_EQ(a(nullptr, 16, norm.data(), 16, mask.data(), 4, roi, &count, rf.get()), StatusNullPointer);
    EXPECT_EQ(a(img.data(), 16, nullptr, 16, mask.data(), 4, roi, &count, rf.get()), StatusNullPointer);
    EXPECT_EQ(a(img.data(), 16, norm.data(), 16, nullptr, 4, roi, &count, rf.get()), StatusNullPointer);
    EXPECT_EQ(a(img.data(), 16, norm.data(), 16, mask.data(), 4, roi, nullptr, rf.get()), StatusNullPointer);
    EXPECT_EQ(a(img.data(), 16, norm.data(), 16, mask.data(), 4, roi, &count, nullptr), StatusNullPointer);
    // A zero width reports BadSize although steps 1 and mask step 0 are also too short, so sizes
    // come before steps.
    EXPECT_EQ(a(img.data(), 1, norm.data(), 1, mask.data(), 0, ImageSize{0, 2}, &count, rf.get()), StatusBadSize);
    EXPECT_EQ(a(img.data(), 12, norm.data(), 16, mask.data(), 4, roi, &count, rf.get()), StatusBadStep);
    EXPECT_EQ(a(img.data(), 16, norm.data(), 12, mask.data(), 4, roi, &count, rf.get()), StatusBadStep);
    // Steps of 18 are long enough but misaligned, and mask step 3 is short: BadStep wins, so every
    // step length is checked before alignment.
    EXPECT_EQ(a(img.data(), 18, norm.data(), 18, mask.data(), 3, roi, &count, rf.get()), StatusBadStep);
    // An 18-byte step is not a multiple of 4 bytes.
    EXPECT_EQ(a(img.data(), 18, norm.data(), 16, mask.data(), 4, roi, &count, rf.get()), StatusMisalignedStep);
    EXPECT_EQ(a(img.data(), 16, norm.data(), 18, mask.data(), 4, roi, &count, rf.get()), StatusMisalignedStep);
    EXPECT_EQ(mask, std::vector<uint8_t>(64, 1));
    EXPECT_EQ(count, -1);
    // A mask step equal to the width and an odd one are accepted.
    EXPECT_EQ(a(img.data(), 16, norm.data(), 16, mask.data(), 4, roi, &count, rf.get()), StatusOk);
    EXPECT_EQ(a(img.data(), 16, norm.data(), 16, mask.data(), 5, roi, &count, rf.get()), StatusOk);
    // The Mixed forms: the tilted image and its step come in the same tests.
    EXPECT_EQ(kbriApplyMixedHaarClassifier_32s32f_C1R(imgI.data(), 16, nullptr, 16, norm.data(), 16, mask.data(), 4,
                                                      roi, &count, 0.0f, rf.get()),
              StatusNullPointer);
    // A 12-byte tilted step is too short for 4 elements.
    EXPECT_EQ(kbriApplyMixedHaarClassifier_32s32f_C1R(imgI.data(), 16, imgI.data(), 12, norm.data(), 16, mask.data(), 4,
                                                      roi, &count, 0.0f, rf.get()),
              StatusBadStep);
    // Tilted step 20 passes; the norm's 18 is misaligned.
    EXPECT_EQ(kbriApplyMixedHaarClassifier_32f_C1R(img.data(), 16, img.data(), 20, norm.data(), 18, mask.data(), 4,
                                                   roi, &count, 0.0f, rf.get()),
              StatusMisalignedStep);
    // Sfs: the scale factor after the steps; the scratch address last.
    EXPECT_EQ(kbriApplyMixedHaarClassifier_32s_C1RSfs(imgI.data(), 16, imgI.data(), 18, normI.data(), 16, mask.data(),
                                                      4, roi, &count, 0, rf.get(), 1),
              StatusMisalignedStep);
    // Before this, a misaligned tilted step 18 was reported ahead of the positive scale factor;
    // with every step valid, scale factor 1 gives BadArgument.
    EXPECT_EQ(kbriApplyMixedHaarClassifier_32s_C1RSfs(imgI.data(), 16, imgI.data(), 16, normI.data(), 16, mask.data(),
                                                      4, roi, &count, 0, rf.get(), 1),
              StatusBadArgument);
    // The record's scratch address cleared in place.
    std::memset(rf.p + 32, 0, 8);
    // Header byte 32 holds the scratch pointer (see StorageOrderAndCorners); zeroing it leaves the
    // rest of the record intact.
    HaarClassifier* nsRec = rf.get();
    // Scale factor 1 still reports BadArgument first; with 0 the null scratch pointer is reported.
    EXPECT_EQ(kbriApplyHaarClassifier_32s_C1RSfs(imgI.data(), 16, normI.data(), 16, mask.data(), 4, roi, &count, 0,
                                                 nsRec, 1),
              StatusBadArgument);
    EXPECT_EQ(kbriApplyHaarClassifier_32s_C1RSfs(imgI.data(), 16, normI.data(), 16, mask.data(), 4, roi, &count, 0,
                                                 nsRec, 0),
              StatusNullPointer);
    // The Mixed forms do not look at the scratch address.
    EXPECT_EQ(kbriApplyMixedHaarClassifier_32f_C1R(img.data(), 16, img.data(), 16, norm.data(), 16, mask.data(), 4,
                                                   roi, &count, 0.0f, nsRec),
              StatusOk);
}

// Integral, tilted and norm images may start at any byte: every form gives
// the mask and count it gives on the same images at 4-byte boundaries.
template <class I, class N, class C>
void checkAnyByte(Rng& rng, bool mixed) {
    // One random record of 9 untilted features inside a 6 by 6 window, shared by every byte
    // offset.
    const int w = 13, h = 5;
    std::vector<Feature<C>> f = randomStage<C>(rng, 9, 6);
    Record rec = makeRecord(f, 0);
    Image<I> plain(w + 8, h + 8, 4, rng, I(-100), I(100)), tilted(w + 8, h + 8, 8, rng, I(-100), I(100));
    Image<N> norm(w, h, 0, rng, N(1), N(4));
    // A copy of an image's bytes starting `offset` bytes past its own start.
    auto shiftedCopy = [](const std::vector<uint8_t>& bytes, int offset) {
        // 8 spare bytes hold a shift of up to 3.
        std::vector<uint8_t> v(bytes.size() + 8, 0);
        std::memcpy(v.data() + offset, bytes.data(), bytes.size());
        return v;
    };
    auto apply = [&](const uint8_t* p, const uint8_t* t, const uint8_t* n, std::vector<uint8_t>& mask, int* count) {
        // Stage threshold 1 for every form, and scale factor -1 for the integer stage.
        const C stage = C(1);
        const int ps = int(plain.step), ts = int(tilted.step), ns = int(norm.step);
        const ImageSize roi{w, h};
        const auto* pi = reinterpret_cast<const I*>(p);
        const auto* ti = reinterpret_cast<const I*>(t);
        const auto* ni = reinterpret_cast<const N*>(n);
        if constexpr (std::is_same_v<C, int32_t>)
            return mixed ? kbriApplyMixedHaarClassifier_32s_C1RSfs(pi, ps, ti, ts, ni, ns, mask.data(), w, roi, count,
                                                                   stage, rec.get(), -1)
                         : kbriApplyHaarClassifier_32s_C1RSfs(pi, ps, ni, ns, mask.data(), w, roi, count, stage,
                                                              rec.get(), -1);
        else if constexpr (std::is_same_v<I, float>)
            return mixed ? kbriApplyMixedHaarClassifier_32f_C1R(pi, ps, ti, ts, ni, ns, mask.data(), w, roi, count,
                                                                stage, rec.get())
                         : kbriApplyHaarClassifier_32f_C1R(pi, ps, ni, ns, mask.data(), w, roi, count, stage,
                                                           rec.get());
        else
            return mixed ? kbriApplyMixedHaarClassifier_32s32f_C1R(pi, ps, ti, ts, ni, ns, mask.data(), w, roi, count,
                                                                   stage, rec.get())
                         : kbriApplyHaarClassifier_32s32f_C1R(pi, ps, ni, ns, mask.data(), w, roi, count, stage,
                                                              rec.get());
    };
    // The random mask is copied to mask first; apply then turns expect into the result on the
    // unshifted images.
    std::vector<uint8_t> expect(size_t(w * h));
    for (auto& b : expect) b = uint8_t(rng.uniformInt(0, 1));
    std::vector<uint8_t> mask = expect;
    int expectCount = -1;
    ASSERT_EQ(apply(plain.data.data(), tilted.data.data(), norm.data.data(), expect, &expectCount), StatusOk);
    for (int offset = 1; offset < 4; ++offset) {
        // The tilted copy shifts by 4 - offset, so it sits at a different byte from the plain and
        // norm copies, e.g. offset 1 puts them at 1, 3 and 1.
        const std::vector<uint8_t> p = shiftedCopy(plain.data, offset), t = shiftedCopy(tilted.data, 4 - offset),
                                   n = shiftedCopy(norm.data, offset);
        std::vector<uint8_t> m = mask;
        int count = -1;
        ASSERT_EQ(apply(p.data() + offset, t.data() + 4 - offset, n.data() + offset, m, &count), StatusOk);
        EXPECT_EQ(count, expectCount) << "offset " << offset << " mixed " << mixed;
        EXPECT_EQ(m, expect) << "offset " << offset << " mixed " << mixed;
    }
}

TEST(HaarApply, ImagesAtAnyByte) {
    Rng rng(66);
    for (bool mixed : {false, true}) {
        checkAnyByte<float, float, float>(rng, mixed);
        checkAnyByte<int32_t, float, float>(rng, mixed);
        checkAnyByte<int32_t, int32_t, int32_t>(rng, mixed);
    }
}

// A Mixed form on a plain record equals the plain form. (A record copied
// elsewhere is refused: record_block_test.cpp.)
TEST(HaarApply, MixedOnPlainRecord) {
    Rng rng(65);
    // 17 features in a 7 by 7 window, none tilted.
    std::vector<Feature<int32_t>> f = randomStage<int32_t>(rng, 17, 7);
    Record r = makeRecord(f, 9);
    Image<int32_t> plain(30, 20, 4, rng, -500, 500);
    Image<int32_t> norm(12, 9, 0, rng, 1, 4);
    std::vector<uint8_t> m1(12 * 9, 1), m2 = m1;
    // Different starting counts, so matching results show that both were written.
    int c1 = -1, c2 = -2;
    ASSERT_EQ(kbriApplyHaarClassifier_32s_C1RSfs(plain.origin, int(plain.step), norm.origin, int(norm.step), m1.data(),
                                                 12, ImageSize{12, 9}, &c1, 3, r.get(), -1),
              StatusOk);
    // The plain image also serves as the tilted one; with no tilted features the reference's mixed
    // evaluation equals the plain one, so masks and counts must match.
    ASSERT_EQ(kbriApplyMixedHaarClassifier_32s_C1RSfs(plain.origin, int(plain.step), plain.origin, int(plain.step),
                                                      norm.origin, int(norm.step), m2.data(), 12, ImageSize{12, 9}, &c2,
                                                      3, r.get(), -1),
              StatusOk);
    EXPECT_EQ(c1, c2);
    EXPECT_EQ(m1, m2);
}

}  // namespace
