// Pyramid level sizes and the pyramid descriptor: the worked numbers of the
// up and down rules, the level rule against a reference written from it for
// sizes up to 2^31 - 1 and rates over (1, 10], the descriptor laid out at any
// byte with guards behind it, and the check order of the four functions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

#include "kbrcv.h"
#include "layer_up_support.h"
#include "pyramid/pyramid.h"
#include "support/caller_block.h"
#include "support/random.h"
#include "support/rounding.h"

namespace {

// A quiet NaN rate that every rate check must reject; in the status tests it also rides along in
// calls that are expected to fail on an earlier check (null pointer or size) first.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
// The smallest float above 1, the lowest rate these tests pass as valid; at it each down step
// takes one pixel off.
const float kJustAboveOne = std::nextafter(1.0f, 2.0f);

// The up rule as written: single-precision products, truncated toward zero.
struct Range {
    // The source lengths an up step from a given length may produce; 64-bit so a bound past 2^31 -
    // 1 can still be held.
    int64_t lower, upper;
};
// The upper bound is trunc(n * rate), at least n + 1; for n > 1 the lower bound is trunc((n - 1) *
// rate) + 1, at least n + 1, and for n = 1 it is 1. Example: n = 5 at rate 2 gives [trunc(8) + 1,
// 10] = [9, 10]; n = 2 at 1.5 gives upper max(3, 3) = 3 and lower max(2, 3) = 3.
Range refUpRange(int64_t n, float rate) {
    // volatile makes the product be stored as a float, so the truncation sees the single-precision
    // product rather than a wider intermediate.
    const volatile float hi = float(n) * rate;
    // The cast truncates toward zero; the floor of n + 1 matters near rate 1, where for n = 1 the
    // product is just above 1 and truncates to 1, so the upper bound becomes 2.
    const int64_t upper = std::max<int64_t>(int64_t(hi), n + 1);
    if (n == 1) return {1, upper};
    const volatile float lo = float(n - 1) * rate;
    return {std::max<int64_t>(int64_t(lo) + 1, n + 1), upper};
}

// Returns only the lower bound of kbriGetPyramidUpROI; a non-Ok status fails the test instead of
// stopping it.
ImageSize upMin(ImageSize s, float rate) {
    ImageSize lo{}, hi{};
    EXPECT_EQ(kbriGetPyramidUpROI(s, &lo, &hi, rate), StatusOk);
    return lo;
}
// Returns only the upper bound, with the same status check as upMin.
ImageSize upMax(ImageSize s, float rate) {
    ImageSize lo{}, hi{};
    EXPECT_EQ(kbriGetPyramidUpROI(s, &lo, &hi, rate), StatusOk);
    return hi;
}
// The down size of an n x n region; both dimensions follow the same rule, so width and height must
// agree.
int32_t down(int32_t n, float rate) {
    ImageSize d{};
    EXPECT_EQ(kbriGetPyramidDownROI(ImageSize{n, n}, &d, rate), StatusOk);
    EXPECT_EQ(d.width, d.height);
    return d.width;
}

// ---------------------------------------------------------------------------
// Worked numbers
// ---------------------------------------------------------------------------

TEST(PyramidGeometry, UpRangesWorkedNumbers) {
    struct Case {
        float rate;
        int32_t n, lower, upper;
    };
    // Traced through refUpRange: n = 63 at rate 2 gives [trunc(124) + 1, 126] = [125, 126]; n = 10
    // at 1.5 gives [trunc(13.5) + 1, 15] = [14, 15]; n = 2 at 10 gives [11, 20].
    const Case cases[] = {{2.0f, 1, 1, 2},     {2.0f, 2, 3, 4},     {2.0f, 5, 9, 10}, {2.0f, 63, 125, 126},
                          {1.5f, 2, 3, 3},     {1.5f, 10, 14, 15},  {10.0f, 1, 1, 10}, {10.0f, 2, 11, 20}};
    for (const Case& c : cases) {
        // Width and height independently: the other dimension is 1.
        EXPECT_EQ(upMin(ImageSize{c.n, 1}, c.rate).width, c.lower) << c.n << " at " << c.rate;
        EXPECT_EQ(upMax(ImageSize{c.n, 1}, c.rate).width, c.upper) << c.n << " at " << c.rate;
        EXPECT_EQ(upMin(ImageSize{1, c.n}, c.rate).height, c.lower) << c.n << " at " << c.rate;
        EXPECT_EQ(upMax(ImageSize{1, c.n}, c.rate).height, c.upper) << c.n << " at " << c.rate;
    }
    // A 5 x 1 size at rate 2 gives an upper height of 2, the range of 1, not that of 5: each
    // dimension gets its own range.
    EXPECT_EQ(upMax(ImageSize{5, 1}, 2.0f).height, 2);
}

TEST(PyramidGeometry, DownSizesWorkedNumbers) {
    struct Case {
        float rate;
        std::vector<int32_t> from, to;
    };
    // At rate 2 the listed sizes are n / 2 rounded up (5 to 3, 125 to 63); at 1.5, 1000 goes to
    // 667 and at 10, 101 goes to 11.
    const Case cases[] = {{2.0f, {1, 2, 3, 5, 99, 100, 101, 125, 1000}, {1, 1, 2, 3, 50, 50, 51, 63, 500}},
                          {1.5f, {4, 10, 1000}, {3, 7, 667}},
                          {3.0f, {3, 4, 100}, {1, 2, 34}},
                          {10.0f, {10, 11, 101}, {1, 2, 11}}};
    for (const Case& c : cases)
        for (size_t i = 0; i < c.from.size(); ++i) EXPECT_EQ(down(c.from[i], c.rate), c.to[i]) << c.from[i];
    // Dimensions go their own ways; 2 becomes 1 at every rate.
    ImageSize d{};
    ASSERT_EQ(kbriGetPyramidDownROI(ImageSize{1000, 2}, &d, 2.0f), StatusOk);
    EXPECT_EQ(d.width, 500);
    EXPECT_EQ(d.height, 1);
    // 2 goes to 1 even at the smallest rate, where 2 / rate is just under 2.
    for (float rate : {kJustAboveOne, 1.5f, 2.0f, 7.3f, 10.0f}) EXPECT_EQ(down(2, rate), 1);
}

TEST(PyramidGeometry, StepCounts) {
    // The chain 1000, 500, 250, 125, 63, 32, 16, 8, 4, 2, 1 takes ten steps; for 640 x 480 the
    // wider dimension decides the count, the height reaching 1 sooner and staying there.
    EXPECT_EQ(kbr::pyramidDownStepCount(ImageSize{1000, 1000}, 2.0f), 10);
    EXPECT_EQ(kbr::pyramidDownStepCount(ImageSize{640, 480}, 2.0f), 10);
    EXPECT_EQ(kbr::pyramidDownStepCount(ImageSize{640, 480}, 1.5f), 16);
    EXPECT_EQ(kbr::pyramidDownStepCount(ImageSize{2, 1}, 2.0f), 1);
    // A 1 x 1 region needs no step; 2 x 1 needs one.
    EXPECT_EQ(kbr::pyramidDownStepCount(ImageSize{1, 1}, 2.0f), 0);
    // Just above rate 1 every step takes one pixel off.
    EXPECT_EQ(kbr::pyramidDownStepCount(ImageSize{300, 7}, kJustAboveOne), 299);
}

// ---------------------------------------------------------------------------
// The level rule against its reference
// ---------------------------------------------------------------------------

// For n up to 2^31 - 1 (dense near 2^24, where floats stop holding every
// integer, and near 2^31) and rates over (1, 10]: n lies in the up range of
// its down size, the neighbouring ranges tile around it, and the exported up
// range is the reference's.
TEST(PyramidGeometry, DownSizeLiesInItsTilingUpRange) {
    kbrtest::Rng rng(63);
    std::vector<float> rates = {kJustAboveOne, 1.5f, 2.0f, 3.0f, 10.0f, std::nextafter(10.0f, 0.0f)};
    // Adding 1e-6 keeps a random rate above 1 even when the draw is exactly 1.0.
    for (int i = 0; i < 60; ++i) rates.push_back(float(rng.uniformReal(1.0, 10.0)) + 1e-6f);
    std::vector<int64_t> lengths = {1, 2, 3, 4, 5, 7, 8, 9, 1000, INT32_MAX, INT32_MAX - 1};
    for (int i = 0; i < 40; ++i) {
        lengths.push_back(rng.uniformInt(1, INT32_MAX));
        lengths.push_back(rng.uniformInt((1 << 24) - 64, (1 << 24) + 64));
        lengths.push_back(rng.uniformInt(INT32_MAX - 4096, INT32_MAX));
        lengths.push_back(rng.uniformInt(1, 4096));
    }
    // Every check below runs under each rounding mode, because refUpRange's float products round
    // by the current mode.
    kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode& mode) {
        for (float rate : rates)
            for (int64_t n : lengths) {
                const int64_t d = kbr::pyramidDownLength(n, rate);
                ASSERT_GE(d, 1);
                ASSERT_LE(d, n);
                const Range at = refUpRange(d, rate);
                // The defining link between the rules: a length lies inside the up range of its
                // own down size.
                ASSERT_TRUE(at.lower <= n && n <= at.upper)
                    << n << " -> " << d << " at " << rate << " (" << mode.name << ")";
                // Neighbouring ranges tile with no gap or overlap, so each length belongs to
                // exactly one down size; d = 1 has no range below it.
                if (d > 1) {
                    ASSERT_EQ(refUpRange(d - 1, rate).upper + 1, at.lower);
                }
                ASSERT_EQ(at.upper + 1, refUpRange(d + 1, rate).lower);
                // The library's 64-bit range matches the reference even where the upper bound
                // passes 2^31 - 1.
                const kbr::PyramidUpRange lib = kbr::pyramidUpRange(d, rate);
                ASSERT_EQ(lib.lower, at.lower);
                ASSERT_EQ(lib.upper, at.upper);
                // The exported ROI call is compared only where the upper bound fits in int32,
                // since larger bounds return StatusSizeTooLarge (see the status tests).
                if (at.upper <= INT32_MAX) {
                    ImageSize lo{}, hi{};
                    ASSERT_EQ(kbriGetPyramidUpROI(ImageSize{int32_t(d), 1}, &lo, &hi, rate), StatusOk);
                    ASSERT_EQ(lo.width, at.lower);
                    ASSERT_EQ(hi.width, at.upper);
                }
            }
    });
}

// A dimension of 1 stays 1; both dimensions of a size follow the
// one-dimensional rule, and the chain reaches 1x1 in the counted steps.
TEST(PyramidGeometry, SizesFollowTheOneDimensionalRule) {
    kbrtest::Rng rng(6301);
    for (int i = 0; i < 200; ++i) {
        const ImageSize s{int32_t(rng.uniformInt(1, 5000)), int32_t(rng.uniformInt(1, 5000))};
        const float rate = float(rng.uniformReal(1.05, 10.0));
        ImageSize d{};
        ASSERT_EQ(kbriGetPyramidDownROI(s, &d, rate), StatusOk);
        EXPECT_EQ(d.width, kbr::pyramidDownLength(s.width, rate));
        EXPECT_EQ(d.height, kbr::pyramidDownLength(s.height, rate));
        ImageSize one{};
        // A width of 1 stays 1 at any rate, whatever the height.
        ASSERT_EQ(kbriGetPyramidDownROI(ImageSize{1, s.height}, &one, rate), StatusOk);
        EXPECT_EQ(one.width, 1);
        int64_t steps = 0;
        // Steps until both dimensions reach 1; the stored count must equal this chain length.
        for (ImageSize at = s; at.width != 1 || at.height != 1; ++steps) at = kbr::pyramidDownSize(at, rate);
        EXPECT_EQ(kbr::pyramidDownStepCount(s, rate), steps);
    }
}

// ---------------------------------------------------------------------------
// Descriptor
// ---------------------------------------------------------------------------

struct Sizes {
    // -1 shows whether the size query wrote each field.
    int pyr = -1, buf = -1;
};
Sizes getSize(int level, ImageSize roi, float rate) {
    Sizes s;
    EXPECT_EQ(kbriPyramidGetSize(&s.pyr, &s.buf, level, roi, rate), StatusOk);
    return s;
}

TEST(PyramidDescriptorSize, WorkedNumbers) {
    const Sizes one = getSize(5, ImageSize{1, 1}, 2.0f);
    EXPECT_EQ(one.pyr, 152);
    EXPECT_EQ(one.buf, 8);
    const Sizes big = getSize(100, ImageSize{640, 480}, 1.5f);
    EXPECT_EQ(big.pyr, 52 * 16 + 152);
    // The work buffer is 8 bytes per pixel of the larger dimension, 8 x 640 whichever way round
    // the size is given.
    EXPECT_EQ(big.buf, 8 * 640);
    EXPECT_EQ(getSize(3, ImageSize{480, 640}, 1.5f).pyr, 52 * 3 + 152);
    EXPECT_EQ(getSize(3, ImageSize{480, 640}, 1.5f).buf, 8 * 640);
}

// Reads a T at any byte offset through memcpy, so fields of a block at an odd address can be read
// without a misaligned access.
template <class T>
T at(const void* base, std::ptrdiff_t offset) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(base) + offset, sizeof v);
    return v;
}

TEST(PyramidDescriptorInit, LayoutAtEveryByteOffset) {
    struct Case {
        ImageSize roi;
        float rate;
        int level;
    };
    const Case cases[] = {{{1000, 1000}, 2.0f, 100}, {{640, 480}, 1.5f, 4},  {{640, 480}, 1.5f, 16},
                          {{1, 1}, 2.0f, 1},         {{2, 1}, 10.0f, 7},     {{37, 700}, 3.3f, 2},
                          {{5, 3}, kJustAboveOne, 1}};
    for (const Case& c : cases)
        for (int offset = 0; offset < 8; ++offset) {
            const Sizes s = getSize(c.level, c.roi, c.rate);
            // The block moves through offsets 0 .. 7 and the buffer through 7 .. 0; the 0x77 fill
            // marks bytes Init must leave alone.
            uptest::Block block(s.pyr, offset), buffer(s.buf, 7 - offset);
            std::memset(block.p, 0x77, size_t(s.pyr));
            PyramidDescriptor* pyr = nullptr;
            ASSERT_EQ(kbriPyramidInit(&pyr, c.level, c.roi, c.rate, block.p, buffer.p), StatusOk);
            ASSERT_EQ(reinterpret_cast<uint8_t*>(pyr), block.p);
            EXPECT_TRUE(block.guardsIntact());
            EXPECT_TRUE(buffer.guardsIntact());

            // The whole chain lands in the work buffer, whatever the level.
            const int64_t steps = kbr::pyramidDownStepCount(c.roi, c.rate);
            ImageSize want = c.roi;
            // Entry i of the buffer is the size after i down steps, starting from the region
            // itself.
            for (int64_t i = 0; i <= steps; ++i) {
                const ImageSize got = at<ImageSize>(buffer.p, i * 8);
                EXPECT_EQ(got.width, want.width);
                EXPECT_EQ(got.height, want.height);
                want = kbr::pyramidDownSize(want, c.rate);
            }

            const PyramidDescriptor d = at<PyramidDescriptor>(block.p, 0);
            // The levels stop at the step count: 1000 x 1000 at level 100 has lastLevel 10, 640 x
            // 480 at rate 1.5 and level 4 has 4.
            const int32_t last = int32_t(std::min<int64_t>(c.level, steps));
            EXPECT_EQ(d.lastLevel, last);
            EXPECT_EQ(d.layerState, nullptr);
            // The arrays from the first 8-byte boundary after the record, in
            // the order sizes, images, scales, steps.
            const auto first = reinterpret_cast<std::uintptr_t>(block.p) + sizeof(PyramidDescriptor);
            const auto sizes = reinterpret_cast<uint8_t*>((first + 7) & ~std::uintptr_t(7));
            // Each of the first three arrays reserves last + 2 entries of 8 bytes; the steps
            // array's last + 1 four-byte entries must still end inside the size the query
            // reported.
            const size_t room = 8 * (size_t(last) + 2);
            EXPECT_EQ(reinterpret_cast<uint8_t*>(d.levelSizes), sizes);
            EXPECT_EQ(reinterpret_cast<uint8_t*>(d.levelImages), sizes + room);
            EXPECT_EQ(reinterpret_cast<uint8_t*>(d.levelScales), sizes + 2 * room);
            EXPECT_EQ(reinterpret_cast<uint8_t*>(d.levelSteps), sizes + 3 * room);
            EXPECT_LE(sizes + 3 * room + 4 * (size_t(last) + 1), block.p + s.pyr);

            // Level i's scale is (1 / rate)^i built by repeated double multiplication, and it is
            // compared exactly, so the descriptor must hold the same product sequence.
            const double q = 1.0 / double(c.rate);
            double scale = 1.0;
            for (int32_t i = 0; i <= last; ++i) {
                const ImageSize chain = at<ImageSize>(buffer.p, int64_t(i) * 8);
                EXPECT_EQ(d.levelSizes[i].width, chain.width);
                EXPECT_EQ(d.levelSizes[i].height, chain.height);
                EXPECT_EQ(d.levelImages[i], nullptr);
                EXPECT_EQ(d.levelScales[i], scale) << i;
                EXPECT_EQ(d.levelSteps[i], 0);
                scale *= q;
            }
            // Entry L + 1 of the first three arrays is left as it was.
            for (int b = 0; b < 8; ++b) {
                EXPECT_EQ(sizes[8 * (last + 1) + b], 0x77);
                EXPECT_EQ(sizes[room + 8 * (last + 1) + b], 0x77);
                EXPECT_EQ(sizes[2 * room + 8 * (last + 1) + b], 0x77);
            }
        }
}

// The descriptor's block at every offset 0..63 (the work buffer at its
// companion offset) holds the same levels; the record's fields are its only
// bytes before the arrays, so the 4 bytes between its last field and the
// 48-byte C record's end keep what the caller had there.
TEST(PyramidDescriptorInit, SameLevelsAtEveryBlockOffset) {
    const ImageSize roi{37, 700};
    const float rate = 1.5f;
    const int level = 9;
    const Sizes s = getSize(level, roi, rate);
    struct Levels {
        int32_t last;
        std::vector<int32_t> sizes, steps;
        std::vector<double> scales;
        std::vector<const void*> images;
        std::vector<uint8_t> tail;
        bool guards;
        bool operator==(const Levels&) const = default;
    };
    kbrtest::expectSameAtEveryBlockOffset([&](int offset) {
        kbrtest::CallerBlock block(s.pyr, offset, 0x77), buffer(s.buf, kbrtest::companionOffset(offset));
        PyramidDescriptor* pyr = nullptr;
        Levels r{};
        EXPECT_EQ(kbriPyramidInit(&pyr, level, roi, rate, block.data(), buffer.data()), StatusOk);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(pyr), block.data());
        const PyramidDescriptor d = at<PyramidDescriptor>(block.data(), 0);
        r.last = d.lastLevel;
        for (int32_t i = 0; i <= d.lastLevel; ++i) {
            r.sizes.push_back(d.levelSizes[i].width);
            r.sizes.push_back(d.levelSizes[i].height);
            r.steps.push_back(d.levelSteps[i]);
            r.scales.push_back(d.levelScales[i]);
            r.images.push_back(d.levelImages[i]);
        }
        // The bytes from 4 past lastLevel to the end of the C record, kept to show they hold the
        // caller's fill.
        r.tail.assign(block.data() + offsetof(PyramidDescriptor, lastLevel) + 4, block.data() + sizeof(PyramidDescriptor));
        r.guards = block.guardsIntact() && buffer.guardsIntact();
        return r;
    });
    kbrtest::CallerBlock block(s.pyr, 0, 0x77), buffer(s.buf, 0);
    PyramidDescriptor* pyr = nullptr;
    ASSERT_EQ(kbriPyramidInit(&pyr, level, roi, rate, block.data(), buffer.data()), StatusOk);
    // At offset 0 each of those tail bytes must still hold the 0x77 fill.
    for (std::size_t b = offsetof(PyramidDescriptor, lastLevel) + 4; b < sizeof(PyramidDescriptor); ++b)
        EXPECT_EQ(block.data()[b], 0x77) << b;
}

TEST(PyramidDescriptorInit, OneByOneRegion) {
    // 152 and 8 bytes are exactly the query's sizes for a 1 x 1 region; odd offsets 3 and 5 also
    // test unaligned placement.
    uptest::Block block(152, 3), buffer(8, 5);
    PyramidDescriptor* pyr = nullptr;
    ASSERT_EQ(kbriPyramidInit(&pyr, 9, ImageSize{1, 1}, 10.0f, block.p, buffer.p), StatusOk);
    const PyramidDescriptor d = at<PyramidDescriptor>(block.p, 0);
    // A 1 x 1 region has no down step, so level 9 is capped to 0.
    EXPECT_EQ(d.lastLevel, 0);
    EXPECT_EQ(d.levelSizes[0].width, 1);
    EXPECT_EQ(d.levelSizes[0].height, 1);
    EXPECT_EQ(d.levelScales[0], 1.0);
    EXPECT_TRUE(block.guardsIntact());
    EXPECT_TRUE(buffer.guardsIntact());
}

// ---------------------------------------------------------------------------
// Statuses
// ---------------------------------------------------------------------------

TEST(PyramidGeometryStatus, UpAndDownRoi) {
    ImageSize a{-1, -1}, b{-1, -1};
    const ImageSize ok{4, 4};
    EXPECT_EQ(kbriGetPyramidUpROI(ok, nullptr, &b, 2.0f), StatusNullPointer);
    EXPECT_EQ(kbriGetPyramidUpROI(ok, &a, nullptr, 2.0f), StatusNullPointer);
    // A null output wins over both a bad size and a bad rate: pointers are checked first.
    EXPECT_EQ(kbriGetPyramidUpROI(ImageSize{0, 4}, nullptr, &b, 0.0f), StatusNullPointer);
    // A bad size wins over a bad rate.
    EXPECT_EQ(kbriGetPyramidUpROI(ImageSize{0, 4}, &a, &b, 0.0f), StatusBadSize);
    EXPECT_EQ(kbriGetPyramidUpROI(ImageSize{4, -3}, &a, &b, 0.0f), StatusBadSize);
    // Rates of 1 or less, above 10, NaN and infinity are all rejected.
    for (float rate : {1.0f, 0.5f, -2.0f, 10.01f, kNan, std::numeric_limits<float>::infinity()})
        EXPECT_EQ(kbriGetPyramidUpROI(ok, &a, &b, rate), StatusBadArgument) << rate;
    // A bound above 2^31 - 1 cannot be written.
    EXPECT_EQ(kbriGetPyramidUpROI(ImageSize{4, INT32_MAX}, &a, &b, 2.0f), StatusSizeTooLarge);
    // 2^30 at rate 2 gives an upper bound of 2^31, one past INT32_MAX.
    EXPECT_EQ(kbriGetPyramidUpROI(ImageSize{1 << 30, 4}, &a, &b, 2.0f), StatusSizeTooLarge);
    // Failed calls leave both outputs as they were.
    EXPECT_EQ(a.width, -1);
    EXPECT_EQ(b.width, -1);
    // 2^30 - 64 is a float: its product is 2^31 - 128. Its lower bound comes
    // from the same float (2^30 - 65 rounds to it), so this range is empty.
    EXPECT_EQ(kbriGetPyramidUpROI(ImageSize{(1 << 30) - 64, 4}, &a, &b, 2.0f), StatusOk);
    // The lower bound comes out one above the upper bound, and the call still reports StatusOk.
    EXPECT_EQ(b.width, INT32_MAX - 127);
    EXPECT_EQ(a.width, INT32_MAX - 126);
    EXPECT_EQ(kbriGetPyramidUpROI(ok, &a, &b, 10.0f), StatusOk);

    ImageSize d{-1, -1};
    EXPECT_EQ(kbriGetPyramidDownROI(ok, nullptr, 2.0f), StatusNullPointer);
    // Size is checked before the rate here as well.
    EXPECT_EQ(kbriGetPyramidDownROI(ImageSize{4, 0}, &d, kNan), StatusBadSize);
    EXPECT_EQ(kbriGetPyramidDownROI(ImageSize{-4, 4}, &d, kNan), StatusBadSize);
    // 10.5 is rejected while 10.0 below is accepted, so 10 is the inclusive top of the rate range.
    for (float rate : {1.0f, 10.5f, kNan}) EXPECT_EQ(kbriGetPyramidDownROI(ok, &d, rate), StatusBadArgument);
    EXPECT_EQ(d.width, -1);
    // The largest size at the smallest rate still succeeds, giving the one-pixel-per-step length.
    EXPECT_EQ(kbriGetPyramidDownROI(ImageSize{INT32_MAX, INT32_MAX}, &d, kJustAboveOne), StatusOk);
    EXPECT_EQ(d.width, kbr::pyramidDownLength(INT32_MAX, kJustAboveOne));
    EXPECT_EQ(kbriGetPyramidDownROI(ok, &d, 10.0f), StatusOk);
}

TEST(PyramidGeometryStatus, GetSizeChecksTheLevelBeforeTheRate) {
    int p = -1, b = -1;
    const ImageSize ok{8, 8};
    // Null outputs are reported even with an empty size and a NaN rate.
    EXPECT_EQ(kbriPyramidGetSize(nullptr, &b, 0, ImageSize{0, 0}, kNan), StatusNullPointer);
    EXPECT_EQ(kbriPyramidGetSize(&p, nullptr, 0, ImageSize{0, 0}, kNan), StatusNullPointer);
    EXPECT_EQ(kbriPyramidGetSize(&p, &b, 0, ImageSize{8, 0}, kNan), StatusBadSize);
    EXPECT_EQ(kbriPyramidGetSize(&p, &b, 0, ImageSize{0, 8}, kNan), StatusBadSize);
    // Level 0 is rejected even with a valid rate.
    EXPECT_EQ(kbriPyramidGetSize(&p, &b, 0, ok, 2.0f), StatusBadArgument);
    EXPECT_EQ(kbriPyramidGetSize(&p, &b, -3, ok, kNan), StatusBadArgument);
    EXPECT_EQ(kbriPyramidGetSize(&p, &b, 1, ok, 1.0f), StatusBadArgument);
    EXPECT_EQ(kbriPyramidGetSize(&p, &b, 1, ok, kNan), StatusBadArgument);
    // 8 max(width, height) above 2^31 - 1.
    EXPECT_EQ(kbriPyramidGetSize(&p, &b, 1, ImageSize{1, 1 << 28}, 2.0f), StatusSizeTooLarge);
    // The failed call wrote neither size.
    EXPECT_EQ(p, -1);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(kbriPyramidGetSize(&p, &b, 1, ImageSize{1, (1 << 28) - 1}, 2.0f), StatusOk);
    EXPECT_EQ(b, 8 * ((1 << 28) - 1));
    EXPECT_EQ(kbriPyramidGetSize(&p, &b, 1, ok, 10.0f), StatusOk);
}

TEST(PyramidGeometryStatus, InitChecksTheRateBeforeTheLevel) {
    uint8_t block[512], buffer[512];
    std::memset(block, 0x11, sizeof block);
    PyramidDescriptor* pyr = nullptr;
    const ImageSize ok{8, 8};
    // Null pointers come first, ahead of the empty size and NaN rate.
    EXPECT_EQ(kbriPyramidInit(nullptr, 0, ImageSize{0, 0}, kNan, nullptr, nullptr), StatusNullPointer);
    EXPECT_EQ(kbriPyramidInit(&pyr, 0, ImageSize{0, 0}, kNan, nullptr, buffer), StatusNullPointer);
    EXPECT_EQ(kbriPyramidInit(&pyr, 0, ImageSize{0, 0}, kNan, block, nullptr), StatusNullPointer);
    EXPECT_EQ(kbriPyramidInit(&pyr, 0, ImageSize{8, -1}, kNan, block, buffer), StatusBadSize);
    EXPECT_EQ(kbriPyramidInit(&pyr, 0, ImageSize{0, 8}, kNan, block, buffer), StatusBadSize);
    EXPECT_EQ(kbriPyramidInit(&pyr, 0, ok, 1.0f, block, buffer), StatusBadArgument);
    EXPECT_EQ(kbriPyramidInit(&pyr, 2, ok, kNan, block, buffer), StatusBadArgument);
    EXPECT_EQ(kbriPyramidInit(&pyr, 0, ok, 2.0f, block, buffer), StatusBadArgument);
    // Where the size query cannot report the sizes.
    EXPECT_EQ(kbriPyramidInit(&pyr, 1, ImageSize{1 << 28, 1}, 2.0f, block, buffer), StatusSizeTooLarge);
    // On failure the descriptor pointer stays null and the block keeps its 0x11 fill.
    EXPECT_EQ(pyr, nullptr);
    for (uint8_t v : block) ASSERT_EQ(v, 0x11);
    // One step takes 8 x 8 at rate 10 to 1 x 1, so level 1 is kept as lastLevel 1; the 512-byte
    // arrays are used as the block and buffer.
    EXPECT_EQ(kbriPyramidInit(&pyr, 1, ok, 10.0f, block, buffer), StatusOk);
    EXPECT_EQ(pyr->lastLevel, 1);
}

}  // namespace
