// Grey-scale (non-flat) dilation and erosion: the four processing exports
// against a brute-force fold with clamped coordinates, the worked cases, the
// 32f selection rule, the spec layout from any start address, and the check
// order of every function.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "kbrcv.h"
#include "support/image.h"
#include "support/plane.h"
#include "support/random.h"
#include "support/rounding.h"

namespace {

using kbrtest::Plane;
using kbrtest::Rng;
using kbrtest::TestImage;

// The mask value type of a pixel type.
template <class T>
using MaskOf = std::conditional_t<std::is_same_v<T, uint8_t>, int32_t, float>;

// ---------------------------------------------------------------------------
// Reference: every output pixel folds src(clamped) + mask over the cells in
// row-major order into the start value. 8u sums are exact (64-bit) and the
// extreme is clamped to 0..255; a 32f sum replaces the running value unless
// the running value is strictly greater (dilation) or smaller (erosion).
// ---------------------------------------------------------------------------
template <class T>
Plane<T> grayReference(const TestImage<T>& src, const std::vector<MaskOf<T>>& mask, int mw, int mh, int ax, int ay,
                       bool dilate) {
    // The reference reads only the ROI; out has the same width and height and one channel.
    const int w = src.width(), h = src.height();
    Plane<T> out(w, h, 1);
    // Out-of-range coordinates take the nearest edge, as with BorderRepeatEdge: clampTo(-2, 5) is
    // 0 and clampTo(6, 5) is 4.
    auto clampTo = [](int v, int n) { return v < 0 ? 0 : (v >= n ? n - 1 : v); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if constexpr (std::is_same_v<T, uint8_t>) {
                // Starting dilation at 0 and erosion at 255 gives the same result as clamping
                // afterwards, since the clamp would raise or lower any sum past those ends.
                int64_t acc = dilate ? 0 : 255;
                for (int r = 0; r < mh; ++r)
                    for (int c = 0; c < mw; ++c) {
                        // The 64-bit sum holds a pixel plus INT32_MAX or INT32_MIN without
                        // overflow, which Clamping8u depends on.
                        const int64_t s =
                            int64_t(src.at(clampTo(x + c - ax, w), clampTo(y + r - ay, h))) + mask[size_t(r) * mw + c];
                        acc = dilate ? (s > acc ? s : acc) : (s < acc ? s : acc);
                    }
                out.at(x, y) = uint8_t(acc < 0 ? 0 : (acc > 255 ? 255 : acc));
            } else {
                // volatile makes every sum and running value pass through a float object, so each
                // is rounded to float before it is compared.
                volatile float acc = dilate ? -FLT_MAX : FLT_MAX;
                for (int r = 0; r < mh; ++r)
                    for (int c = 0; c < mw; ++c) {
                        const volatile float s =
                            src.at(clampTo(x + c - ax, w), clampTo(y + r - ay, h)) + mask[size_t(r) * mw + c];
                        // Only a strictly better running value is kept, so equal sums and NaN sums
                        // (every comparison with NaN is false) replace it; a NaN running value is
                        // then replaced by the next sum.
                        const bool keep = dilate ? (acc > s) : (acc < s);
                        if (!keep) acc = s;
                    }
                out.at(x, y) = acc;
            }
        }
    return out;
}

// A spec block with a guard pattern around it, at a chosen offset from a
// 64-byte boundary.
struct SpecBlock {
    std::vector<uint8_t> storage;
    uint8_t* p = nullptr;
    int size = 0;
    SpecBlock(ImageSize roi, const void* mask, ImageSize maskSize, Point anchor, int offset = 0) {
        EXPECT_EQ(kbriMorphGrayGetSize_8u_C1R(roi, mask, maskSize, &size), StatusOk);
        // Every byte starts as the guard value 0x5A; after p the tail has 128 - alignment padding
        // - offset bytes, at least 50 for the offsets used here.
        storage.assign(size_t(size) + 192, 0x5A);
        const auto base = reinterpret_cast<std::uintptr_t>(storage.data());
        // The first term aligns up to the next 64-byte boundary past 64 leading guard bytes: if
        // base % 64 is 10, p is storage.data() + 64 + 54 + offset.
        p = storage.data() + 64 + (64 - base % 64) % 64 + offset;
        EXPECT_EQ(kbriMorphGrayInit_8u_C1R(spec(), roi, mask, maskSize, anchor), StatusOk);
    }
    MorphGraySpec* spec() { return reinterpret_cast<MorphGraySpec*>(p); }
    // Any byte outside [p, p + size) that no longer holds 0x5A means something wrote past the
    // spec.
    bool guardsIntact() const {
        for (size_t i = 0; i < storage.size(); ++i) {
            const uint8_t* q = storage.data() + i;
            if ((q < p || q >= p + size) && *q != 0x5A) return false;
        }
        return true;
    }
};

// The overloads pick the export by pixel type, so templates call run with T alone.
StatusCode run(bool dilate, const uint8_t* s, int ss, uint8_t* d, int ds, ImageSize roi, int border,
               const MorphGraySpec* spec) {
    return dilate ? kbriGrayDilateBorder_8u_C1R(s, ss, d, ds, roi, border, spec)
                  : kbriGrayErodeBorder_8u_C1R(s, ss, d, ds, roi, border, spec);
}
StatusCode run(bool dilate, const float* s, int ss, float* d, int ds, ImageSize roi, int border,
               const MorphGraySpec* spec) {
    return dilate ? kbriGrayDilateBorder_32f_C1R(s, ss, d, ds, roi, border, spec)
                  : kbriGrayErodeBorder_32f_C1R(s, ss, d, ds, roi, border, spec);
}

// Runs one operation on the ROI of src (its margin, which must not be read,
// holds other values) and returns the destination's ROI; the destination's
// guards must hold.
template <class T>
Plane<T> runGray(bool dilate, const TestImage<T>& src, const std::vector<MaskOf<T>>& mask, int mw, int mh, int ax,
                 int ay, int specOffset = 0, int dstPad = 16) {
    const ImageSize roi{src.width(), src.height()};
    SpecBlock block(roi, mask.data(), {mw, mh}, {ax, ay}, specOffset);
    TestImage<T> dst(src.width(), src.height(), 1, 0, dstPad, 3 * int(sizeof(T)));
    EXPECT_EQ(run(dilate, src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), roi, BorderRepeatEdge, block.spec()),
              StatusOk);
    EXPECT_TRUE(dst.guardsIntact());
    EXPECT_TRUE(block.guardsIntact());
    // Only the ROI is copied out, so comparisons ignore the destination's margins.
    Plane<T> out(src.width(), src.height(), 1);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) out.at(x, y) = dst.at(x, y);
    return out;
}

template <class T>
bool sameBits(const Plane<T>& a, const Plane<T>& b) {
    // memcmp compares bit patterns, so NaN payloads and the sign of zero must match too, which ==
    // would not check.
    return a.data.size() == b.data.size() && std::memcmp(a.data.data(), b.data.data(), a.data.size() * sizeof(T)) == 0;
}

template <class T>
void fillSource(TestImage<T>& img, Rng& rng, int levels) {
    // The margin holds the extremes by turns, so a read of it shows in the
    // result of either operation.
    img.fill([&](int x, int y, int) -> T {
        const bool inside = x >= 0 && y >= 0 && x < img.width() && y < img.height();
        // high alternates like a checkerboard, so neighbouring margin pixels hold opposite
        // extremes.
        const bool high = ((x + y) & 1) != 0;
        if constexpr (std::is_same_v<T, uint8_t>) {
            if (!inside) return high ? 255 : 0;
            // With levels 5 the values are multiples of 63 (0, 63, 126, 189, 252); few levels make
            // equal sums common.
            return T(levels ? rng.uniformInt(0, levels - 1) * (255 / (levels - 1)) : rng.uniformInt(0, 255));
        } else {
            if (!inside) return high ? 1e30f : -1e30f;
            // Small integer sources give exact sums and many ties; without levels the values are
            // real numbers in -100..100.
            return levels ? float(rng.uniformInt(-levels, levels)) : float(rng.uniformReal(-100, 100));
        }
    });
}

template <class T>
std::vector<MaskOf<T>> randomMask(Rng& rng, int n, bool extreme) {
    std::vector<MaskOf<T>> m(static_cast<size_t>(n));
    for (auto& v : m) {
        if constexpr (std::is_same_v<T, uint8_t>) {
            // With extreme set, about one cell in four takes an end value.
            if (extreme && rng.uniformInt(0, 3) == 0) {
                // The int32 extremes test the wide sum; -256..256 sit on and just past the clamp
                // bounds.
                const int32_t ends[] = {INT32_MIN, INT32_MAX, -256, 256, -255, 255, 0};
                v = ends[rng.uniformInt(0, 6)];
            } else {
                v = int32_t(rng.uniformInt(-300, 300));
            }
        } else {
            if (extreme && rng.uniformInt(0, 3) == 0) {
                // Infinities, FLT_MAX, both zeros and the subnormal 1e-40f test overflow, the
                // selection rule and subnormal sums.
                const float ends[] = {-INFINITY, INFINITY, FLT_MAX, -FLT_MAX, 0.0f, -0.0f, 1e-40f};
                v = ends[rng.uniformInt(0, 6)];
            } else {
                v = float(rng.uniformReal(-50, 50));
            }
        }
    }
    return m;
}

// ---------------------------------------------------------------------------
// Against the reference
// ---------------------------------------------------------------------------

template <class T>
void compareGrid(uint64_t seed) {
    Rng rng(seed);
    auto one = [&](int w, int h, int mw, int mh, int ax, int ay, bool extreme) {
        TestImage<T> src(w, h, 1, 2, int(rng.uniformInt(0, 3)) * int(sizeof(T)),
                         int(rng.uniformInt(0, 7)) * int(sizeof(T)));
        // Half the sources use 5 levels, so ties appear; the rest use the full range.
        fillSource(src, rng, rng.uniformInt(0, 1) ? 5 : 0);
        const auto mask = randomMask<T>(rng, mw * mh, extreme);
        for (bool dilate : {true, false}) {
            const Plane<T> ref = grayReference(src, mask, mw, mh, ax, ay, dilate);
            // Each call builds its spec at a random offset 0..15 from a 64-byte boundary.
            const Plane<T> got = runGray(dilate, src, mask, mw, mh, ax, ay, int(rng.uniformInt(0, 15)));
            ASSERT_TRUE(sameBits(ref, got)) << (dilate ? "dilate " : "erode ") << w << "x" << h << " mask " << mw << "x"
                                            << mh << " anchor " << ax << "," << ay;
        }
    };
    // Every mask size from 1x1 to 7x7 with every anchor, on a random size.
    for (int mh = 1; mh <= 7; ++mh)
        for (int mw = 1; mw <= 7; ++mw)
            for (int ay = 0; ay < mh; ++ay)
                for (int ax = 0; ax < mw; ++ax)
                    one(int(rng.uniformInt(1, 40)), int(rng.uniformInt(1, 9)), mw, mh, ax, ay, rng.uniformInt(0, 1));
    // Every width and height with a random mask.
    for (int w = 1; w <= 40; ++w)
        for (int h = 1; h <= 9; h += 4) {
            // Widths 1..40 with heights 1, 5 and 9, each with a random mask and anchor inside it.
            const int mw = int(rng.uniformInt(1, 7)), mh = int(rng.uniformInt(1, 7));
            one(w, h, mw, mh, int(rng.uniformInt(0, mw - 1)), int(rng.uniformInt(0, mh - 1)), true);
        }
    // Every height 1..9 with a fixed 3x5 mask anchored at its centre.
    for (int h = 1; h <= 9; ++h) one(int(rng.uniformInt(1, 40)), h, 3, 5, 1, 2, false);
    // Wide rows run the blocks of four vectors, with a tail.
    for (int w : {97, 131, 200}) one(w, 3, 5, 3, 2, 1, true);
    // Masks wider or higher than the image.
    one(3, 2, 9, 1, 4, 0, false);
    // An 8-high mask on a 2-high image: most of its rows read clamped rows.
    one(5, 2, 2, 8, 0, 7, true);
}

TEST(GrayMorph, MatchesReference8u) { compareGrid<uint8_t>(0x67726179u); }
TEST(GrayMorph, MatchesReference32f) { compareGrid<float>(0x67726180u); }

// Sources near ±1e-3 added to mask values up to ±50 give sums that round, so the rounding mode
// reaches the result; the reference runs under the same mode and must match bit for bit.
TEST(GrayMorph, Float32UnderEveryRoundingMode) {
    Rng rng(7);
    TestImage<float> src(37, 4, 1, 2);
    src.fill([&](int, int, int) { return float(rng.uniformReal(-1, 1)) * 1e-3f; });
    const auto mask = randomMask<float>(rng, 15, false);
    kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode& m) {
        for (bool dilate : {true, false})
            EXPECT_TRUE(sameBits(grayReference(src, mask, 5, 3, 2, 1, dilate), runGray(dilate, src, mask, 5, 3, 2, 1)))
                << m.name;
    });
}

// ---------------------------------------------------------------------------
// Worked cases
// ---------------------------------------------------------------------------

template <class T>
TestImage<T> imageOf(int w, int h, const std::vector<double>& v) {
    // v is read row-major, one value per pixel.
    TestImage<T> img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.at(x, y) = T(v[size_t(y) * w + x]);
    return img;
}

template <class T>
void pinnedCases() {
    using M = MaskOf<T>;
    // Row 0 is 3 9 1 4 7, row 1 is 2 2 8 0 5.
    const TestImage<T> src = imageOf<T>(5, 2, {3, 9, 1, 4, 7, 2, 2, 8, 0, 5});
    for (bool dilate : {true, false}) {
        // A 1x1 zero mask copies.
        const Plane<T> copy = runGray(dilate, src, std::vector<M>{M(0)}, 1, 1, 0, 0);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(copy.at(x, y), src.at(x, y));
    }
    // A 3x1 zero mask with anchor (1, 0): the extreme of each pixel and its two
    // neighbours, the edge pixels repeated.
    const Plane<T> mx = runGray(true, src, std::vector<M>(3, M(0)), 3, 1, 1, 0);
    const Plane<T> mn = runGray(false, src, std::vector<M>(3, M(0)), 3, 1, 1, 0);
    // At (0, 0) the window reads the clamped 3, then 3 and 9, so max 9 and min 3; at (4, 0) it
    // reads 4, 7 and the repeated 7.
    const double wantMax[] = {9, 9, 9, 7, 7, 2, 8, 8, 8, 5};
    const double wantMin[] = {3, 1, 1, 1, 4, 2, 2, 0, 0, 0};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(mx.at(i % 5, i / 5), T(wantMax[i])) << i;
        EXPECT_EQ(mn.at(i % 5, i / 5), T(wantMin[i])) << i;
    }
    // The mask is not reflected: a cell right of the anchor adds to the pixel
    // on the right.
    EXPECT_EQ(runGray(true, src, std::vector<M>{M(-100), M(0)}, 2, 1, 0, 0).at(0, 0), T(9));
    // Erosion adds the mask values too: 10 everywhere adds 10 to the window
    // minimum.
    const Plane<T> plus10 = runGray(false, src, std::vector<M>(9, M(10)), 3, 3, 1, 1);
    // Rows -1, 0, 1 and columns -1, 0, 1 clamp onto rows 0, 0, 1 and columns 0, 0, 1.
    EXPECT_EQ(plus10.at(0, 0), T(12));  // min(3, 9, 2, 2) + 10
    EXPECT_EQ(plus10.at(2, 1), T(10));  // the 0 below
}

TEST(GrayMorph, PinnedCases8u) { pinnedCases<uint8_t>(); }
TEST(GrayMorph, PinnedCases32f) { pinnedCases<float>(); }

TEST(GrayMorph, Clamping8u) {
    Rng rng(3);
    TestImage<uint8_t> src(21, 3);
    src.fillRandom(rng);
    auto all = [&](bool dilate, int32_t m, uint8_t want) {
        const Plane<uint8_t> out = runGray(dilate, src, std::vector<int32_t>(9, m), 3, 3, 1, 1);
        for (uint8_t v : out.data) ASSERT_EQ(v, want) << m;
    };
    // Every sum is at most 255 - 300, below 0, so every output is 0.
    all(true, -300, 0);
    // Every sum is at least 300, above 255, so every output is 255.
    all(false, 300, 255);
    // Sums of int32 extremes neither wrap nor reach past the clamp.
    all(true, INT32_MAX, 255);
    all(false, INT32_MAX, 255);
    all(true, INT32_MIN, 0);
    all(false, INT32_MIN, 0);
    // One extreme cell decides the whole window.
    std::vector<int32_t> one(9, -1000);
    one[4] = INT32_MAX;
    // The centre cell adds INT32_MAX to one pixel of each window, which beats every other sum and
    // clamps to 255.
    for (uint8_t v : runGray(true, src, one, 3, 3, 1, 1).data) ASSERT_EQ(v, 255);
}

TEST(GrayMorph, FloatSelectionRule) {
    TestImage<float> src = imageOf<float>(1, 1, {5});
    // Every sum -inf (+inf): the start value stays.
    EXPECT_EQ(runGray(true, src, std::vector<float>(4, -INFINITY), 2, 2, 0, 0).at(0, 0), -3.4028235e38f);
    EXPECT_EQ(runGray(false, src, std::vector<float>(4, INFINITY), 2, 2, 0, 0).at(0, 0), 3.4028235e38f);
    // A NaN sum is taken, and a later number replaces it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (bool dilate : {true, false}) {
        // Both cells read the single pixel 5: NaN replaces the start, then 5 + 1 = 6 replaces NaN,
        // since no comparison with NaN is true.
        EXPECT_EQ(runGray(dilate, src, std::vector<float>{nan, 1.0f}, 2, 1, 0, 0).at(0, 0), 6.0f);
        // 6 is taken first; the later NaN sum then replaces it.
        EXPECT_TRUE(std::isnan(runGray(dilate, src, std::vector<float>{1.0f, nan}, 2, 1, 0, 0).at(0, 0)));
    }
    // Equal sums: the later sum replaces the running value, so of +0 and -0
    // the later one stays (-0 + 0 is +0, -0 + -0 is -0).
    TestImage<float> negZero = imageOf<float>(1, 1, {-0.0});
    // Sums are +0 then -0; +0 > -0 is false, so the later -0 replaces it.
    EXPECT_TRUE(std::signbit(runGray(true, negZero, std::vector<float>{0.0f, -0.0f}, 2, 1, 0, 0).at(0, 0)));
    EXPECT_FALSE(std::signbit(runGray(true, negZero, std::vector<float>{-0.0f, 0.0f}, 2, 1, 0, 0).at(0, 0)));
    // Erosion likewise: +0 < -0 is false, so -0 stays.
    EXPECT_TRUE(std::signbit(runGray(false, negZero, std::vector<float>{0.0f, -0.0f}, 2, 1, 0, 0).at(0, 0)));
    // Wide rows take the vector body: the same rule lane by lane.
    TestImage<float> wide(40, 1);
    wide.fill([](int x, int, int) { return float(x); });
    const Plane<float> nanFirst = runGray(true, wide, std::vector<float>{nan, nan, 0.0f}, 3, 1, 1, 0);
    const Plane<float> nanLast = runGray(true, wide, std::vector<float>{0.0f, 0.0f, nan}, 3, 1, 1, 0);
    for (int x = 0; x < 40; ++x) {
        // The cells read x-1, x and x+1; the last sum, src(x+1), replaces the two NaN sums, and at
        // x = 39 the clamp repeats 39.
        EXPECT_EQ(nanFirst.at(x, 0), float(x < 39 ? x + 1 : 39)) << x;
        // The last cell's NaN sum replaces whatever came before it, in every lane.
        EXPECT_TRUE(std::isnan(nanLast.at(x, 0))) << x;
    }
}

// Where a NaN source meets a NaN mask value, the sum keeps the source's
// payload, in the edge columns and the vector body alike.
TEST(GrayMorph, NanSumKeepsTheSourcePayload) {
    constexpr uint32_t kSourceNan = 0x7FC0A5A5u, kMaskNan = 0xFFC05A5Au;
    const std::vector<float> mask(3, std::bit_cast<float>(kMaskNan));
    // Widths 1 and 3 stay in the edge columns; 40 also reaches the vector body.
    for (int w : {1, 3, 40}) {
        TestImage<float> src(w, 2);
        src.fill([&](int, int, int) { return std::bit_cast<float>(kSourceNan); });
        for (bool dilate : {true, false}) {
            const Plane<float> got = runGray(dilate, src, mask, 3, 1, 1, 0);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(std::bit_cast<uint32_t>(got.at(x, y)), kSourceNan) << w << " " << x << "," << y;
        }
    }
}

TEST(GrayMorph, SmallerRoiThanTheSpecs) {
    Rng rng(11);
    TestImage<uint8_t> src(30, 6);
    src.fillRandom(rng);
    const std::vector<int32_t> mask = randomMask<uint8_t>(rng, 9, false);
    // The spec is built for 40x8 but used on 30x6; a smaller ROI is accepted, while a larger one
    // is refused (see processingChecks).
    SpecBlock block({40, 8}, mask.data(), {3, 3}, {1, 1});
    TestImage<uint8_t> dst(30, 6);
    ASSERT_EQ(kbriGrayDilateBorder_8u_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {30, 6}, BorderRepeatEdge,
                                          block.spec()),
              StatusOk);
    const Plane<uint8_t> ref = grayReference(src, mask, 3, 3, 1, 1, true);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(dst.at(x, y), ref.at(x, y));
}

// Float rows may start at any byte: a source and destination off a float
// boundary give the bits that aligned images give (the edge columns load and
// store elements through memcpy, so the sanitizer sees no misaligned access).
TEST(GrayMorph, FloatRowsAtAnyByte) {
    Rng rng(0x6f646421u);
    for (int w : {1, 3, 7, 21}) {
        constexpr int h = 4, mw = 3, mh = 2;
        TestImage<float> src(w, h, 1, 0, 8);
        fillSource(src, rng, 5);
        const std::vector<float> mask = randomMask<float>(rng, mw * mh, false);
        // The step is a multiple of 4, so the step check passes, while the rows start at byte 1 in
        // the source and byte 3 in the destination, off float alignment.
        const int step = w * 4 + 4;
        // Eight extra bytes leave room for the start offsets of 1 and 3.
        std::vector<uint8_t> s(static_cast<std::size_t>(step * h + 8));
        for (int y = 0; y < h; ++y) std::memcpy(s.data() + 1 + y * step, &src.at(0, y), std::size_t(w) * 4);
        SpecBlock block({w, h}, mask.data(), {mw, mh}, {1, 0});
        for (bool dilate : {true, false}) {
            // The expected result comes from the aligned images of runGray.
            const Plane<float> want = runGray(dilate, src, mask, mw, mh, 1, 0);
            std::vector<uint8_t> d(s.size(), 0);
            ASSERT_EQ(run(dilate, reinterpret_cast<const float*>(s.data() + 1), step,
                          reinterpret_cast<float*>(d.data() + 3), step, {w, h}, BorderRepeatEdge, block.spec()),
                      StatusOk);
            for (int y = 0; y < h; ++y)
                ASSERT_EQ(std::memcmp(d.data() + 3 + y * step, &want.at(0, y), std::size_t(w) * 4), 0) << w << " " << y;
        }
    }
}

// ---------------------------------------------------------------------------
// The spec
// ---------------------------------------------------------------------------

TEST(GrayMorphSpec, LayoutFromAnyAddress) {
    const std::vector<int32_t> mask = {1, -2, 3, 0x7FFFFFFF, -5, 6};
    for (int offset = 0; offset < 16; ++offset) {
        SpecBlock block({17, 9}, mask.data(), {3, 2}, {2, 1}, offset);
        // Six 4-byte values follow a 32-byte header.
        ASSERT_EQ(block.size, 6 * 4 + 32);
        const uint8_t* p = block.p;
        const uint8_t* values;
        // The header's first 8 bytes hold a pointer to the values; memcpy reads it because p may
        // be off an 8-byte boundary.
        std::memcpy(&values, p, 8);
        EXPECT_EQ(values, p + 32);
        int32_t fields[6];
        std::memcpy(fields, p + 8, sizeof fields);
        // The mask width and height, the anchor, then the ROI width and height given to init.
        const int32_t want[6] = {3, 2, 2, 1, 17, 9};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(fields[i], want[i]) << i;
        // The values are copied raw, 24 bytes for six int32s, including 0x7FFFFFFF.
        EXPECT_EQ(std::memcmp(p + 32, mask.data(), 24), 0);
        EXPECT_TRUE(block.guardsIntact());
    }
    // Float values are copied bit for bit.
    const float fm[] = {-0.0f, std::numeric_limits<float>::quiet_NaN(), 1e-40f};
    SpecBlock block({4, 4}, fm, {3, 1}, {0, 0}, 5);
    // NaN, -0 and the subnormal survive only as raw bytes; a float comparison would miss their
    // bits.
    EXPECT_EQ(std::memcmp(block.p + 32, fm, 12), 0);
}

TEST(GrayMorphSpec, SharedNamesAreOneFunction) {
    // Both names have one address, so one size and init routine serves both pixel types.
    EXPECT_EQ(reinterpret_cast<void*>(&kbriMorphGrayGetSize_8u_C1R),
              reinterpret_cast<void*>(&kbriMorphGrayGetSize_32f_C1R));
    EXPECT_EQ(reinterpret_cast<void*>(&kbriMorphGrayInit_8u_C1R), reinterpret_cast<void*>(&kbriMorphGrayInit_32f_C1R));
}

TEST(GrayMorphSpec, SizeAndInitChecks) {
    const int32_t mask[4] = {};
    int size = -1;
    EXPECT_EQ(kbriMorphGrayGetSize_32f_C1R({4, 4}, nullptr, {2, 2}, &size), StatusNullPointer);
    EXPECT_EQ(kbriMorphGrayGetSize_32f_C1R({4, 4}, mask, {2, 2}, nullptr), StatusNullPointer);
    // Both the ROI and the mask are bad here, yet StatusNullPointer comes back, so null pointers
    // are checked before sizes.
    EXPECT_EQ(kbriMorphGrayGetSize_32f_C1R({0, -1}, nullptr, {2, 2}, &size), StatusNullPointer);
    for (ImageSize roi : {ImageSize{0, 4}, ImageSize{4, 0}})
        EXPECT_EQ(kbriMorphGrayGetSize_8u_C1R(roi, mask, {2, 2}, &size), StatusBadSize);
    for (ImageSize m : {ImageSize{0, 2}, ImageSize{2, -1}})
        EXPECT_EQ(kbriMorphGrayGetSize_8u_C1R({4, 4}, mask, m, &size), StatusBadSize);
    // No failed call wrote to size.
    EXPECT_EQ(size, -1);
    EXPECT_EQ(kbriMorphGrayGetSize_8u_C1R({4, 4}, mask, {2, 2}, &size), StatusOk);
    // A 2x2 mask takes 4 * 4 bytes of values plus the 32-byte header.
    EXPECT_EQ(size, 48);
    // The largest spec whose size fits an int, and the next mask row too many.
    EXPECT_EQ(kbriMorphGrayGetSize_8u_C1R({4, 4}, mask, {1, (INT_MAX - 32) / 4}, &size), StatusOk);
    // For this mask height, rows * 4 + 32 still fits an int.
    EXPECT_EQ(size, (INT_MAX - 32) / 4 * 4 + 32);
    size = -1;
    // Here 2 * rows * 4 + 32 passes INT_MAX by at least 8, so the size is refused.
    EXPECT_EQ(kbriMorphGrayGetSize_8u_C1R({4, 4}, mask, {2, (INT_MAX - 32) / 8 + 1}, &size), StatusSizeTooLarge);
    // 65536 * 65536 cells overflow even as a plain int product; this is refused too.
    EXPECT_EQ(kbriMorphGrayGetSize_8u_C1R({4, 4}, mask, {65536, 65536}, &size), StatusSizeTooLarge);
    EXPECT_EQ(size, -1);

    uint8_t spec[64 + 16];
    // 80 bytes of guard value; no failing init below may change any of them.
    std::memset(spec, 0x5A, sizeof spec);
    auto* s = reinterpret_cast<MorphGraySpec*>(spec);
    EXPECT_EQ(kbriMorphGrayInit_8u_C1R(s, {4, 4}, nullptr, {2, 2}, {0, 0}), StatusNullPointer);
    EXPECT_EQ(kbriMorphGrayInit_8u_C1R(nullptr, {4, 4}, mask, {2, 2}, {0, 0}), StatusNullPointer);
    // The anchor (5, 5) is also out of range, but StatusBadSize comes back, so sizes are checked
    // before the anchor.
    EXPECT_EQ(kbriMorphGrayInit_8u_C1R(s, {4, 0}, mask, {2, 2}, {5, 5}), StatusBadSize);
    EXPECT_EQ(kbriMorphGrayInit_8u_C1R(s, {4, 4}, mask, {0, 2}, {0, 0}), StatusBadSize);
    // Each anchor is one step outside 0..1 in x or y for a 2x2 mask.
    for (Point a : {Point{2, 0}, Point{0, -1}, Point{-1, 0}, Point{0, 2}})
        EXPECT_EQ(kbriMorphGrayInit_32f_C1R(s, {4, 4}, mask, {2, 2}, a), StatusBadAnchor);
    for (uint8_t b : spec) EXPECT_EQ(b, 0x5A);
}

template <class T>
void processingChecks() {
    constexpr bool k32f = std::is_same_v<T, float>;
    constexpr int e = int(sizeof(T));
    const MaskOf<T> mask[9] = {};
    SpecBlock block({8, 5}, mask, {3, 3}, {1, 1});
    const MorphGraySpec* spec = block.spec();
    // The destination starts at 7 everywhere, so a write by any failing call shows later.
    std::vector<T> src(8 * 5 + 8), dst(8 * 5 + 8, T(7));
    const int step = 8 * e;
    for (bool dilate : {true, false}) {
        auto call = [&](const T* s, int ss, T* d, int ds, ImageSize roi, int border, const MorphGraySpec* sp) {
            return run(dilate, s, ss, d, ds, roi, border, sp);
        };
        EXPECT_EQ(call(nullptr, step, dst.data(), step, {8, 5}, 1, spec), StatusNullPointer);
        EXPECT_EQ(call(src.data(), step, nullptr, step, {8, 5}, 1, spec), StatusNullPointer);
        EXPECT_EQ(call(src.data(), step, dst.data(), step, {8, 5}, 1, nullptr), StatusNullPointer);
        // A zero ROI and zero steps still give StatusNullPointer: the null source is reported
        // first.
        EXPECT_EQ(call(nullptr, 0, dst.data(), 0, {0, 0}, 3, spec), StatusNullPointer);
        // A zero width gives StatusBadSize before the zero steps are checked.
        EXPECT_EQ(call(src.data(), 0, dst.data(), 0, {0, 5}, 3, spec), StatusBadSize);
        EXPECT_EQ(call(src.data(), step, dst.data(), step, {8, -1}, 3, spec), StatusBadSize);
        // A source step one element shorter than a row of 8.
        EXPECT_EQ(call(src.data(), step - e, dst.data(), step, {8, 5}, 3, spec), StatusBadStep);
        EXPECT_EQ(call(src.data(), step, dst.data(), -step, {8, 5}, 3, spec), StatusBadStep);
        if (k32f) {
            // For 32f a step that is not a multiple of 4 bytes gets its own status, unlike the odd
            // 8u steps accepted below.
            EXPECT_EQ(call(src.data(), step + 2, dst.data(), step, {8, 5}, 3, spec), StatusMisalignedStep);
            EXPECT_EQ(call(src.data(), step, dst.data(), step + 1, {8, 5}, 3, spec), StatusMisalignedStep);
        }
        // Each listed border value is refused; border 1, used by the accepted calls here, passes.
        for (int border : {0x11, 3, 0, 2, 5, 6, 0x101, 0xF1})
            EXPECT_EQ(call(src.data(), step, dst.data(), step, {8, 5}, border, spec), StatusBadArgument) << border;
        // Steps are wide enough for 9 columns, but the ROI is wider than the spec's 8x5, so it is
        // refused.
        EXPECT_EQ(call(src.data(), step + e, dst.data(), step + e, {9, 5}, 1, spec), StatusBadSize);
        EXPECT_EQ(call(src.data(), step + e, dst.data(), step + e, {8, 6}, 1, spec), StatusBadSize);
        // Source and destination at one address are refused, not processed in place.
        EXPECT_EQ(call(src.data(), step, src.data(), step, {8, 5}, 1, spec), StatusInPlaceNotSupported);
        // None of the refused calls wrote to the destination.
        for (T v : dst) EXPECT_EQ(v, T(7));
        EXPECT_EQ(call(src.data(), step, dst.data(), step, {7, 4}, 1, spec), StatusOk);
        // The accepted call wrote pixels, so the destination is reset before the next operation's
        // checks.
        std::fill(dst.begin(), dst.end(), T(7));
    }
    // 8u steps may be odd.
    if (!k32f) {
        // Steps 9 and 11 are at least the row width 8, and 3 rows fit in the 48-element buffers.
        EXPECT_EQ(run(true, src.data(), 9, dst.data(), 11, {8, 3}, 1, spec), StatusOk);
    }
}

TEST(GrayMorphChecks, Order8u) { processingChecks<uint8_t>(); }
TEST(GrayMorphChecks, Order32f) { processingChecks<float>(); }

TEST(GrayMorphChecks, MovedSpecIsRefused) {
    const int32_t mask[9] = {};
    SpecBlock block({8, 5}, mask, {3, 3}, {1, 1});
    // The copy's stored pointer still names the original block's values, not copy + 32; the export
    // refuses such a spec with StatusBadSpec.
    std::vector<uint8_t> copy(block.p, block.p + block.size);
    std::vector<uint8_t> src(40), dst(40);
    EXPECT_EQ(kbriGrayDilateBorder_8u_C1R(src.data(), 8, dst.data(), 8, {8, 5}, 1,
                                          reinterpret_cast<const MorphGraySpec*>(copy.data())),
              StatusBadSpec);
}

}  // namespace
