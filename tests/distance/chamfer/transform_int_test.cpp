// Chamfer distance transforms with 8-bit and 16-bit results against the
// reference of the family's tables: every width 1-40 and 63-70 with every
// height 1-12 (zero share and weights drawn per case), the in-place forms,
// the worked numbers, the statuses in their order, and reads that stay
// inside the rows (the padding poisoned under the sanitizer).
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "chamfer_cases.h"
#include "chamfer_reference.h"
#include "kbrcv.h"

namespace {

using namespace chamfertest;
using kbrtest::Rng;
using kbrtest::TestImage;

// Weight pair for the 3x3 exports; each entry is copied, in order, into the int32_t array {a, b}
// that the exports and the reference take.
struct Metrics3 {
    int32_t a, b;
};
// Weight triple for the 5x5 exports, passed as {a, b, c}; the fallback test also hands its first
// two members to the 3x3 exports as their own weights.
struct Metrics5 {
    int32_t a, b, c;
};

// Orthogonal-only, diagonal, the detour (a > b), equal, saturating and
// 32-bit-limit weights.
constexpr Metrics3 kMetrics3[] = {{1, 1},   {1, 2},     {3, 1},         {3, 4},       {2, 3},      {1, 3},
                                  {5, 5},   {255, 255}, {256, 300},     {254, 1},     {100, 150},  {2, 1},
                                  {30000, 42000}, {INT_MAX, INT_MAX}, {1, INT_MAX}, {INT_MAX, 1}};
// Regular, irregular (b1 <= a, c <= 2a, 2c <= 3 b1), falling back, and
// saturating weights.
constexpr Metrics5 kMetrics5[] = {{5, 7, 11},    {1, 1, 1},       {10, 14, 6},    {1, 1, 2},     {1, 2, 3},
                                  {3, 4, 5},     {2, 3, 4},       {10, 13, 21},   {100, 141, 221}, {200, 280, 450},
                                  {4, 3, 1},     {255, 255, 255}, {256, 300, 400}, {1, INT_MAX, 2}, {30000, 42000, 65000},
                                  {INT_MAX, INT_MAX, INT_MAX}, {7, 20, 15},  {3, 100, 7}};

// Compares every pixel of the reference grid, widened to int64_t, with the image, and stops at the
// first mismatch in row-major order. The guard check runs only once all pixels match, so a wrong
// value is reported ahead of a stray write.
template <class T>
::testing::AssertionResult sameAs(const TestImage<T>& im, const Grid<int64_t>& want) {
    // The loop bounds come from the reference grid, so the image is expected to have the same
    // width and height.
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x)
            if (int64_t(im.at(x, y)) != want.at(x, y))
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << "): " << int64_t(im.at(x, y)) << ", want " << want.at(x, y);
    if (!im.guardsIntact()) return ::testing::AssertionFailure() << "a byte outside the ROI was written";
    return ::testing::AssertionSuccess();
}

// The source's ROI in an image of its own, for the in-place forms.
TestImage<uint8_t> copyOf(const TestImage<uint8_t>& src, Rng& rng) {
    // Only the ROI is copied over, so everything around it stays as makeDestination left it, and
    // sameAs can check the guards after the in-place call has overwritten the ROI.
    TestImage<uint8_t> im = makeDestination<uint8_t>(src.width(), src.height(), rng);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) im.at(x, y) = src.at(x, y);
    return im;
}

// All six exports on one source.
void checkAll(const TestImage<uint8_t>& src, Metrics3 m3, Metrics5 m5, Rng& rng) {
    // The ROI size passed to every export is the source's full width and height.
    const int w = src.width(), h = src.height();
    const ImageSize roi{w, h};
    // Snapshot of the source ROI that the reference transforms read; it is taken before any export
    // runs.
    const Grid<uint8_t> S = gridOf(src);
    // Every failure inside this call is labelled with the size and both weight sets, since the
    // callers draw them per case.
    SCOPED_TRACE(testing::Message() << w << "x" << h << " 3x3 (" << m3.a << ", " << m3.b << ") 5x5 (" << m5.a << ", "
                                    << m5.b << ", " << m5.c << ")");
    // The arrays in the layout the exports take: two weights for 3x3 and three for 5x5.
    const int32_t w3[2] = {m3.a, m3.b}, w5[3] = {m5.a, m5.b, m5.c};
    for (int side : {3, 5}) {
        // The last argument is the cap. 8-bit results saturate at 255 and 16-bit results at 65535,
        // so each width gets its own expected grid.
        const Grid<int64_t> want8 = side == 3 ? transform3x3Int(S, m3.a, m3.b, 255)
                                              : transform5x5Int(S, m5.a, m5.b, m5.c, 255);
        const Grid<int64_t> want16 = side == 3 ? transform3x3Int(S, m3.a, m3.b, 65535)
                                               : transform5x5Int(S, m5.a, m5.b, m5.c, 65535);
        const int32_t* metrics = side == 3 ? w3 : w5;
        // Fresh destinations and a fresh in-place copy for each side. Without them the 5x5
        // in-place call would start from the 3x3 output instead of the source.
        auto d8 = makeDestination<uint8_t>(w, h, rng);
        auto d16 = makeDestination<uint16_t>(w, h, rng);
        auto inPlace = copyOf(src, rng);
        if (side == 3) {
            // An ASSERT here only returns from checkAll, which is why both callers test HasFailure
            // after each case.
            ASSERT_EQ(kbriDistanceTransform_3x3_8u_C1R(src.roi(), src.stepInt(), d8.roi(), d8.stepInt(), roi, metrics),
                      StatusOk);
            ASSERT_EQ(kbriDistanceTransform_3x3_8u_C1IR(inPlace.roi(), inPlace.stepInt(), roi, metrics), StatusOk);
            ASSERT_EQ(kbriDistanceTransform_3x3_8u16u_C1R(src.roi(), src.stepInt(), d16.roi(), d16.stepInt(), roi,
                                                           metrics),
                      StatusOk);
        } else {
            ASSERT_EQ(kbriDistanceTransform_5x5_8u_C1R(src.roi(), src.stepInt(), d8.roi(), d8.stepInt(), roi, metrics),
                      StatusOk);
            ASSERT_EQ(kbriDistanceTransform_5x5_8u_C1IR(inPlace.roi(), inPlace.stepInt(), roi, metrics), StatusOk);
            ASSERT_EQ(kbriDistanceTransform_5x5_8u16u_C1R(src.roi(), src.stepInt(), d16.roi(), d16.stepInt(), roi,
                                                           metrics),
                      StatusOk);
        }
        // The in-place result must equal the out-of-place 8u result exactly, with the same guard
        // check.
        EXPECT_TRUE(sameAs(d8, want8)) << side << "x" << side << " 8u";
        EXPECT_TRUE(sameAs(inPlace, want8)) << side << "x" << side << " 8u in place";
        EXPECT_TRUE(sameAs(d16, want16)) << side << "x" << side << " 16u";
        // The source is read by two exports per side, and its guards must still hold afterwards.
        EXPECT_TRUE(src.guardsIntact());
    }
}

// 48 widths times 12 heights gives 576 cases.
TEST(ChamferInt, EverySizeAgainstReference) {
    // A fixed seed makes every drawn mask, zero share and weight set repeat from run to run.
    Rng rng(0x63686d31);
    std::vector<int> widths;
    for (int w = 1; w <= 40; ++w) widths.push_back(w);
    for (int w = 63; w <= 70; ++w) widths.push_back(w);
    // i counts cases across both loops. With 16 entries in kMetrics3, case 17 uses kMetrics3[1],
    // so every 3x3 weight set recurs at many sizes.
    int i = 0;
    for (int w : widths)
        for (int h = 1; h <= 12; ++h, ++i) {
            const Zeros z = kAllZeros[rng.uniformInt(0, 3)];
            const Metrics3 m3 = kMetrics3[i % std::size(kMetrics3)];
            // The 5x5 set is drawn at random from the 18 entries; the upper bound size - 1 shows
            // that uniformInt includes both ends.
            const Metrics5 m5 = kMetrics5[rng.uniformInt(0, std::size(kMetrics5) - 1)];
            const TestImage<uint8_t> src = makeSource(w, h, z, rng);
            checkAll(src, m3, m5, rng);
            // Stops at the first failing case, so one fault does not report hundreds of times and
            // no case runs after an ASSERT has left checkAll early.
            if (HasFailure()) return;
        }
}

// Every weight set on wide images, where the row kernels work.
TEST(ChamferInt, EveryWeightOnWideImages) {
    // All 16 x 18 = 288 weight pairs, each on its own random size: width 16-90, height 4-9.
    Rng rng(0x63686d32);
    for (const Metrics3& m3 : kMetrics3)
        for (const Metrics5& m5 : kMetrics5) {
            const int w = int(rng.uniformInt(16, 90)), h = int(rng.uniformInt(4, 9));
            // A coin flip picks a sparse or a dense zero share for each pair.
            checkAll(makeSource(w, h, rng.uniformInt(0, 1) ? Zeros::Sparse : Zeros::Dense, rng), m3, m5, rng);
            if (HasFailure()) return;
        }
}

// ---------------------------------------------------------------------------
// Worked numbers
// ---------------------------------------------------------------------------

TestImage<uint8_t> sourceOf(int w, int h, std::initializer_list<std::pair<int, int>> zeros) {
    // Every pixel is set to 7, which is nonzero, so only the listed coordinates act as zeros.
    TestImage<uint8_t> im(w, h);
    im.fill([](int, int, int) { return uint8_t(7); });
    for (auto [x, y] : zeros) im.at(x, y) = 0;
    return im;
}

// Runs one out-of-place export on a fresh destination of the source's size and flattens its ROI
// row-major into int64_t. It uses EXPECT rather than ASSERT because it returns a value; a failed
// status still returns whatever the destination holds.
template <class T, class F>
std::vector<int64_t> run(F fn, const TestImage<uint8_t>& src, const int32_t* metrics) {
    TestImage<T> dst(src.width(), src.height());
    EXPECT_EQ(fn(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), ImageSize{src.width(), src.height()}, metrics),
              StatusOk);
    std::vector<int64_t> v;
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) v.push_back(dst.at(x, y));
    return v;
}

// a = 3, b = 1: the bottom-right pixel gets 2 through two diagonal steps
// (without the detour it would be 6).
TEST(ChamferInt, LastRowDetour) {
    // 3 x 2 image with its only zero at (0, 1). Expected rows: {3, 1, 4} and {0, 3, 2}. For
    // example, (1, 0) is one diagonal step b = 1 from the zero, and (2, 1) is 1 + 1 = 2 through
    // it.
    const auto src = sourceOf(3, 2, {{0, 1}});
    const int32_t m[2] = {3, 1};
    // Row 0 first, then row 1.
    const std::vector<int64_t> want = {3, 1, 4, 0, 3, 2};
    EXPECT_EQ(run<uint8_t>(kbriDistanceTransform_3x3_8u_C1R, src, m), want);
    EXPECT_EQ(run<uint16_t>(kbriDistanceTransform_3x3_8u16u_C1R, src, m), want);
}

// A single pixel has no neighbours. A zero stays 0, and a nonzero pixel has no zero to reach, so
// it takes the cap of its result width.
TEST(ChamferInt, OnePixelAndEmptyImages) {
    const int32_t m3[2] = {1, 1}, m5[3] = {1, 1, 1};
    for (uint8_t v : {uint8_t(0), uint8_t(9)}) {
        TestImage<uint8_t> src(1, 1);
        src.at(0, 0) = v;
        const int64_t cap8 = v == 0 ? 0 : 255, cap16 = v == 0 ? 0 : 65535;
        EXPECT_EQ(run<uint8_t>(kbriDistanceTransform_3x3_8u_C1R, src, m3)[0], cap8);
        EXPECT_EQ(run<uint8_t>(kbriDistanceTransform_5x5_8u_C1R, src, m5)[0], cap8);
        EXPECT_EQ(run<uint16_t>(kbriDistanceTransform_3x3_8u16u_C1R, src, m3)[0], cap16);
        EXPECT_EQ(run<uint16_t>(kbriDistanceTransform_5x5_8u16u_C1R, src, m5)[0], cap16);
    }
    // Images with no zero at all: every pixel must come out at the cap, both at width 5 and at
    // width 40.
    for (int w : {5, 40}) {
        const auto none = sourceOf(w, 7, {});
        for (int64_t v : run<uint16_t>(kbriDistanceTransform_5x5_8u16u_C1R, none, m5)) EXPECT_EQ(v, 65535);
        for (int64_t v : run<uint8_t>(kbriDistanceTransform_3x3_8u_C1R, none, m3)) EXPECT_EQ(v, 255);
    }
}

// Irregular (10, 14, 6): b1 = 14, b2 = 12, a1 = 10, d2 = 12, e = 16. The
// diagonal out of the corner costs b1.
TEST(ChamferInt, IrregularCornerDiagonal) {
    // Indices are y * 6 + x. The first six values are row 0, seen from the single zero at the
    // corner.
    const int32_t m[3] = {10, 14, 6};
    const auto six = run<uint8_t>(kbriDistanceTransform_5x5_8u_C1R, sourceOf(6, 6, {{0, 0}}), m);
    EXPECT_EQ(std::vector<int64_t>(six.begin(), six.begin() + 6), (std::vector<int64_t>{0, 10, 12, 18, 12, 18}));
    // (1, 1) is 14, the diagonal weight; (2, 1) and (1, 2) are 6, a single knight step of weight c
    // = 6.
    EXPECT_EQ(six[6 + 1], 14);
    EXPECT_EQ(six[6 + 2], 6);
    EXPECT_EQ(six[12 + 1], 6);
    // On 4x4 the strip covers every row and its relaxation lowers (1, 1).
    const auto four = run<uint16_t>(kbriDistanceTransform_5x5_8u16u_C1R, sourceOf(4, 4, {{0, 0}}), m);
    // four[5] is (1, 1) on the 4 x 4 image, which reads 12 here where the 6 x 6 image gives 14.
    EXPECT_EQ(four[4 + 1], 12);
    // The bottom corners: the strip's diagonal into the corner costs b1 too.
    EXPECT_EQ(run<uint8_t>(kbriDistanceTransform_5x5_8u_C1R, sourceOf(6, 6, {{0, 5}}), m)[4 * 6 + 1], 14);
    // Index 4 * 6 + 4 is (4, 4), the diagonal neighbour of the zero at (5, 5), taken on the 16-bit
    // path.
    EXPECT_EQ(run<uint16_t>(kbriDistanceTransform_5x5_8u16u_C1R, sourceOf(6, 6, {{5, 5}}), m)[4 * 6 + 4], 14);
}

// Knight weights at least a + b1 fall back to the 3x3 transform with the
// caller's a and b.
TEST(ChamferInt, FallbackToThreeByThree) {
    // A fixed seed for a sparse 23 x 9 source that all three weight sets share.
    Rng rng(77);
    const auto src = makeSource(23, 9, Zeros::Sparse, rng);
    // The whole 5x5 result must equal the 3x3 result computed with the first two weights only, for
    // both result widths.
    for (const Metrics5 m5 : {Metrics5{1, 1, 2}, Metrics5{1, 2, 3}, Metrics5{2, 9, 6}}) {
        const int32_t w5[3] = {m5.a, m5.b, m5.c}, w3[2] = {m5.a, m5.b};
        EXPECT_EQ(run<uint8_t>(kbriDistanceTransform_5x5_8u_C1R, src, w5),
                  run<uint8_t>(kbriDistanceTransform_3x3_8u_C1R, src, w3));
        EXPECT_EQ(run<uint16_t>(kbriDistanceTransform_5x5_8u16u_C1R, src, w5),
                  run<uint16_t>(kbriDistanceTransform_3x3_8u16u_C1R, src, w3));
    }
}

// The 16-bit cap: sums above 65535 count as 65535 (the 5x5 weights are
// regular on this one-row image).
TEST(ChamferInt, SixteenBitCap) {
    // One row with its only zero at x = 0; the other pixels are 1.
    TestImage<uint8_t> src(5, 1);
    src.fill([](int x, int, int) { return uint8_t(x == 0 ? 0 : 1); });
    const int32_t m3[2] = {30000, 42000}, m5[3] = {30000, 42000, 65000};
    // Orthogonal steps of 30000 give 0, 30000 and 60000, then 90000 and 120000, which both exceed
    // 65535 and are stored as 65535.
    const std::vector<int64_t> want = {0, 30000, 60000, 65535, 65535};
    EXPECT_EQ(run<uint16_t>(kbriDistanceTransform_3x3_8u16u_C1R, src, m3), want);
    EXPECT_EQ(run<uint16_t>(kbriDistanceTransform_5x5_8u16u_C1R, src, m5), want);
}

// ---------------------------------------------------------------------------
// Statuses
// ---------------------------------------------------------------------------

TEST(ChamferInt, StatusOrder) {
    // All four out-of-place exports share these 6 x 4 images.
    TestImage<uint8_t> src(6, 4), d8(6, 4);
    TestImage<uint16_t> d16(6, 4);
    const int32_t good[3] = {1, 1, 1};
    // Each row sets which pointers are null, the ROI, the three steps and the weights, and the
    // status expected from the 8u and the 16u exports.
    struct Case {
        const char* what;
        bool nullSrc, nullDst, nullMetrics;
        ImageSize roi;
        int srcStep, dst8Step, dst16Step;
        int32_t a, b, c;
        StatusCode want8, want16;
    };
    const int s = src.stepInt(), s8 = d8.stepInt(), s16 = d16.stepInt();
    // The rows fix the order of checks. Null pointers come before the size, since "null weights"
    // also has width 0 and zero steps. Size comes before steps. Steps come before weights: step 5
    // is below width 6 even with zero weights. An odd step of 13 passes the 8u exports but is
    // misaligned for 16u, and with a = 0 the 16u exports still report misalignment. Steps of
    // exactly 6, 6 and 12 bytes are accepted.
    const Case kCases[] = {
        {"null source", true, false, false, {6, 4}, s, s8, s16, 1, 1, 1, StatusNullPointer, StatusNullPointer},
        {"null destination", false, true, false, {6, 4}, s, s8, s16, 1, 1, 1, StatusNullPointer, StatusNullPointer},
        {"null weights", false, false, true, {0, 4}, 0, 0, 0, 1, 1, 1, StatusNullPointer, StatusNullPointer},
        {"width 0", false, false, false, {0, 4}, s, s8, s16, 1, 1, 1, StatusBadSize, StatusBadSize},
        {"height -1", false, false, false, {6, -1}, 0, 0, 0, 0, 0, 0, StatusBadSize, StatusBadSize},
        {"source step before weights", false, false, false, {6, 4}, 5, s8, s16, 0, 0, 0, StatusBadStep,
         StatusBadStep},
        {"destination step", false, false, false, {6, 4}, s, 5, 11, 1, 1, 1, StatusBadStep, StatusBadStep},
        {"odd 16-bit step", false, false, false, {6, 4}, s, s8, 13, 1, 1, 1, StatusOk, StatusMisalignedStep},
        {"odd step before weights", false, false, false, {6, 4}, s, s8, 13, 0, 1, 1, StatusBadDistanceMetric,
         StatusMisalignedStep},
        {"exact steps", false, false, false, {6, 4}, 6, 6, 12, 1, 1, 1, StatusOk, StatusOk},
        {"a 0", false, false, false, {6, 4}, s, s8, s16, 0, 1, 1, StatusBadDistanceMetric, StatusBadDistanceMetric},
        {"b negative", false, false, false, {6, 4}, s, s8, s16, 1, -3, 1, StatusBadDistanceMetric,
         StatusBadDistanceMetric},
    };
    // All four exports run on every case, sharing the same weight array.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const int32_t m[3] = {c.a, c.b, c.c};
        const int32_t* pm = c.nullMetrics ? nullptr : m;
        const uint8_t* ps = c.nullSrc ? nullptr : src.roi();
        uint8_t* p8 = c.nullDst ? nullptr : d8.roi();
        uint16_t* p16 = c.nullDst ? nullptr : d16.roi();
        // The refill is needed because an earlier case that succeeded wrote real distances, which
        // the written-on-failure check below would misread.
        d8.fill([](int, int, int) { return uint8_t(77); });
        d16.fill([](int, int, int) { return uint16_t(77); });
        EXPECT_EQ(kbriDistanceTransform_3x3_8u_C1R(ps, c.srcStep, p8, c.dst8Step, c.roi, pm), c.want8);
        EXPECT_EQ(kbriDistanceTransform_5x5_8u_C1R(ps, c.srcStep, p8, c.dst8Step, c.roi, pm), c.want8);
        EXPECT_EQ(kbriDistanceTransform_3x3_8u16u_C1R(ps, c.srcStep, p16, c.dst16Step, c.roi, pm), c.want16);
        EXPECT_EQ(kbriDistanceTransform_5x5_8u16u_C1R(ps, c.srcStep, p16, c.dst16Step, c.roi, pm), c.want16);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                // The unwritten check is skipped when the expected status is StatusOk.
                EXPECT_TRUE(c.want8 == StatusOk || d8.at(x, y) == 77) << "written on failure";
                EXPECT_TRUE(c.want16 == StatusOk || d16.at(x, y) == 77) << "written on failure";
            }
    }
    // The knight weight is tested after a and b, before any fallback.
    const int32_t noKnight[3] = {1, 1, 0}, badB[3] = {1, 0, 5};
    EXPECT_EQ(kbriDistanceTransform_5x5_8u_C1R(src.roi(), s, d8.roi(), s8, {6, 4}, noKnight), StatusBadDistanceMetric);
    EXPECT_EQ(kbriDistanceTransform_5x5_8u16u_C1R(src.roi(), s, d16.roi(), s16, {6, 4}, badB),
              StatusBadDistanceMetric);
    // The in-place forms check the null pointer and the step as well; 5 is below the 6-byte row.
    EXPECT_EQ(kbriDistanceTransform_3x3_8u_C1IR(nullptr, s, {6, 4}, good), StatusNullPointer);
    EXPECT_EQ(kbriDistanceTransform_5x5_8u_C1IR(src.roi(), 5, {6, 4}, good), StatusBadStep);
}

// ---------------------------------------------------------------------------
// Reads stay inside the rows
// ---------------------------------------------------------------------------

// Widths around the kernels' group sizes, among them those where width - 1
// is a multiple of 8 (the diagonal forward kernel would read past the row
// above there); the padding behind every row is poisoned, also in place.
TEST(ChamferInt, ReadsStayInsideRows) {
    // A fixed seed for sparse random sources.
    Rng rng(0x70616420);
    // 17, 25, 33, 41, 49 and 65 have width - 1 = 16, 24, 32, 40, 48 and 64, the multiples of 8
    // named above.
    const int widths[] = {16, 17, 18, 19, 20, 25, 30, 31, 32, 33, 41, 49, 64, 65, 66};
    const Metrics3 m3s[] = {{1, 1}, {2, 3}, {3, 1}, {1, 2}};
    const Metrics5 m5s[] = {{5, 7, 11}, {1, 1, 1}, {3, 4, 5}};
    for (int w : widths)
        for (int h : {4, 7}) {
            // Source, destination and in-place image all use granuleLayout, which is what
            // PoisonedPadding poisons behind each row.
            TestImage<uint8_t> src(granuleLayout<uint8_t>(w, h));
            src.fill([&](int, int, int) { return sourceByte(rng, Zeros::Sparse); });
            // The reference input is taken before any call, because the in-place image is refilled
            // from it.
            const Grid<uint8_t> S = gridOf(src);
            TestImage<uint8_t> dst(granuleLayout<uint8_t>(w, h)), in(granuleLayout<uint8_t>(w, h));
            for (const Metrics3& m : m3s) {
                const int32_t k[2] = {m.a, m.b};
                // The in-place image is reset to the source before each weight set, since the
                // previous in-place call overwrote it.
                copyInto(in, S);
                {
                    // The poisoning lasts only for the two calls. The block ends before the
                    // reference and the comparisons run.
                    PoisonedPadding<uint8_t> p1(src), p2(dst), p3(in);
                    ASSERT_EQ(kbriDistanceTransform_3x3_8u_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(),
                                                               {w, h}, k),
                              StatusOk);
                    ASSERT_EQ(kbriDistanceTransform_3x3_8u_C1IR(in.roi(), in.stepInt(), {w, h}, k), StatusOk);
                }
                // Expected values with the 8-bit cap, shared by the out-of-place and the in-place
                // result.
                const Grid<int64_t> want = transform3x3Int(S, m.a, m.b, 255);
                EXPECT_TRUE(sameAs(dst, want)) << w << " (" << m.a << ", " << m.b << ")";
                EXPECT_TRUE(sameAs(in, want)) << w << " in place";
            }
            // Same procedure for the 5x5 exports with three weights.
            for (const Metrics5& m : m5s) {
                const int32_t k[3] = {m.a, m.b, m.c};
                copyInto(in, S);
                {
                    PoisonedPadding<uint8_t> p1(src), p2(dst), p3(in);
                    ASSERT_EQ(kbriDistanceTransform_5x5_8u_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(),
                                                               {w, h}, k),
                              StatusOk);
                    ASSERT_EQ(kbriDistanceTransform_5x5_8u_C1IR(in.roi(), in.stepInt(), {w, h}, k), StatusOk);
                }
                const Grid<int64_t> want = transform5x5Int(S, m.a, m.b, m.c, 255);
                EXPECT_TRUE(sameAs(dst, want)) << w;
                EXPECT_TRUE(sameAs(in, want)) << w << " in place";
            }
        }
}

}  // namespace
