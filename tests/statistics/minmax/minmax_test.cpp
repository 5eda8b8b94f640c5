// Minimum and maximum with positions against a first-occurrence reference:
// the twelve exports and the thirty search drivers on few distinct values
// (ties everywhere), widths 1 to 70, any row offset, heights 1 to 5, masks;
// every null/non-null output combination; maxWithIndex_32f's two scans; the
// worked cases; the argument checks in order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "kbrcv.h"
#include "statistics/max_with_index.h"
#include "statistics/minmax_search.h"
#include "support/bits.h"
#include "support/image.h"
#include "tests/statistics/minmax/minmax_exports.h"

namespace {

using namespace minmaxtest;
using kbrtest::Rng;
using kbrtest::TestImage;

// Sentinels left in outputs that must not be written: a null output's slot, or every slot after a
// failed check.
constexpr float kUntouchedValue = -777.0f;
constexpr Point kUntouchedPoint{-9, -9};

template <class... A>
std::string describe(const char* format, A... args) {
    // Text beyond 95 characters is cut short by snprintf.
    char text[96];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// Positions are compared field by field.
bool samePoint(Point a, Point b) { return a.x == b.x && a.y == b.y; }

// Few distinct values, the type's bounds among them now and then.
template <class T>
T tieValue(Rng& rng, int spread) {
    // Integers: r = 0 gives 0, r = 1 the type's maximum, otherwise 100 + r; floats: -3.5, 250.25,
    // otherwise r / 2. Spread 2 therefore yields only three values, e.g. 0, 255 and 102 for 8u, so
    // ties are everywhere.
    const int64_t r = rng.uniformInt(0, spread);
    if constexpr (std::is_same_v<T, float>) {
        return r == 0 ? -3.5f : r == 1 ? 250.25f : float(r) * 0.5f;
    } else {
        if (r == 0) return T(0);
        if (r == 1) return std::numeric_limits<T>::max();
        return T(100 + r);
    }
}

// Image, mask and zero-based channel; the view hands the mask only to masked exports and otherwise
// leaves it null, meaning every pixel.
template <class T>
struct Case {
    TestImage<T> img;
    TestImage<uint8_t> mask;
    int c = 0;
    View view(bool masked) const {
        return {img.roi(), img.stepInt(), masked ? mask.roi() : nullptr, mask.stepInt(), img.width(), img.height(),
                img.channels(), c};
    }
};

template <class T>
Case<T> makeCase(Rng& rng, int w, int h, int channels, int offset, int spread, int maskKind) {
    // Offsets in whole elements: the test reads and writes its pixels in place.
    const int elementOffset = offset - offset % int(sizeof(T));
    // The offset is rounded down to whole elements, e.g. 7 becomes 6 for 16u and 4 for 32f;
    // padding is 0 to 5 elements, and the mask gets its own 0 to 7 bytes of padding and a 0 to 15
    // byte offset.
    Case<T> k{TestImage<T>(w, h, channels, 0, int(rng.uniformInt(0, 5)) * int(sizeof(T)), elementOffset),
              TestImage<uint8_t>(w, h, 1, 0, int(rng.uniformInt(0, 7)), int(rng.uniformInt(0, 15))),
              int(rng.uniformInt(0, channels - 1))};
    k.img.fill([&](int, int, int) { return tieValue<T>(rng, spread); });
    // maskKind 0 selects nothing, 1 selects every pixel with bytes 1 to 255, and any other value
    // selects about one pixel in four.
    k.mask.fill([&](int, int, int) {
        if (maskKind == 0) return 0;
        if (maskKind == 1) return int(rng.uniformInt(1, 255));
        return rng.uniformInt(0, 3) == 0 ? int(rng.uniformInt(1, 255)) : 0;
    });
    return k;
}

// Every field starts at its sentinel, so a fresh Got shows which outputs a call wrote.
struct Got {
    float minVal = kUntouchedValue, maxVal = kUntouchedValue;
    Point minAt = kUntouchedPoint, maxAt = kUntouchedPoint;
};

// Bits of nulls replace outputs with null: 1 the minimum, 2 the maximum, 4 the minimum's position,
// 8 the maximum's; 15 passes none. The channel goes out one-based as k.c + 1.
template <class T>
StatusCode callCase(const ExportCase<T>& e, const Case<T>& k, Got& g, int nulls = 0) {
    return e.call(k.img.roi(), k.img.stepInt(), k.mask.roi(), k.mask.stepInt(), {k.img.width(), k.img.height()},
                  k.c + 1, nulls & 1 ? nullptr : &g.minVal, nulls & 2 ? nullptr : &g.maxVal,
                  nulls & 4 ? nullptr : &g.minAt, nulls & 8 ? nullptr : &g.maxAt);
}

template <class T>
void expectExtremes(const Got& g, const Extremes<T>& want, int nulls, const std::string& where) {
    // Positions are compared as text so that a failure prints both coordinates.
    auto text = [](Point p) { return describe("(%d, %d)", p.x, p.y); };
    // A nulled output must keep its sentinel; a given one must equal the reference, which for an
    // empty selection is 0 at (0, 0).
    EXPECT_EQ(g.minVal, nulls & 1 ? kUntouchedValue : float(want.min)) << where;
    EXPECT_EQ(g.maxVal, nulls & 2 ? kUntouchedValue : float(want.max)) << where;
    EXPECT_EQ(text(g.minAt), text(nulls & 4 ? kUntouchedPoint : want.minAt)) << where << " minimum";
    EXPECT_EQ(text(g.maxAt), text(nulls & 8 ? kUntouchedPoint : want.maxAt)) << where << " maximum";
}

template <class T>
class MinMax : public ::testing::Test {};
using ElementTypes = ::testing::Types<uint8_t, uint16_t, float>;
TYPED_TEST_SUITE(MinMax, ElementTypes);

// Widths 1 to 70 (the 16u element-wise limits 11 and 15 among them), row
// offsets 0 to 15 bytes, heights 1 to 5, few distinct values, masks full,
// sparse and empty; every output given, and every combination of nulls.
TYPED_TEST(MinMax, ExportsMatchTheReference) {
    using T = TypeParam;
    Rng rng(78);
    for (const ExportCase<T>& e : exportsOf<T>()) {
        for (int w = 1; w <= 70; ++w) {
            // Heights 1 to 5: w = 1 gives 4, w = 2 gives 2, w = 5 gives 1.
            const int h = 1 + (w * 3) % 5;
            // Multiples of 13 (13, 26, 39, 52, 65) take the empty mask, then multiples of 3 the
            // full one, and the rest the sparse one.
            const int maskKind = w % 13 == 0 ? 0 : w % 3 == 0 ? 1 : 2;
            // The byte offset w % 16 runs from 0 to 15 before rounding to whole elements; every
            // fourth width uses spread 2 (three values), the others spread 6.
            const Case<T> k = makeCase<T>(rng, w, h, e.channels, w % 16, int(w % 4 == 0 ? 2 : 6), maskKind);
            const Extremes<T> want = naive<T>(k.view(e.masked));
            // Each width runs once with all outputs and once with one random null combination.
            const int nulls = int(rng.uniformInt(0, 15));
            for (int n : {0, nulls}) {
                Got g;
                const StatusCode s = callCase(e, k, g, n);
                // Masked forms warn when nothing is selected or when no output is given at all;
                // unmasked forms return StatusOk in both situations.
                const bool warn = e.masked && (!want.any || n == 15);
                ASSERT_EQ(s, warn ? StatusEmptyMaskWarning : StatusOk) << e.name << " w " << w;
                // With every output null there is nothing to compare.
                if (e.masked && n == 15) continue;
                expectExtremes(g, want, n, describe("%s w %d h %d nulls %d", e.name, w, h, n));
            }
            EXPECT_TRUE(k.img.guardsIntact());
        }
    }
}

// All sixteen null/non-null combinations: what is written and the status.
// Each given output is written (a position given without its value is
// served too); a masked form with no output warns and writes nothing.
TYPED_TEST(MinMax, EveryOutputCombination) {
    using T = TypeParam;
    Rng rng(79);
    for (const ExportCase<T>& e : exportsOf<T>()) {
        // 29 x 4 with a sparse mask, spread 5, and a 3-byte offset that becomes 2 for 16u and 0
        // for 32f.
        const Case<T> k = makeCase<T>(rng, 29, 4, e.channels, 3, 5, 2);
        const Extremes<T> want = naive<T>(k.view(e.masked));
        // The sparse mask must select something, so any warning below comes only from nulls == 15.
        ASSERT_TRUE(want.any);
        for (int nulls = 0; nulls < 16; ++nulls) {
            Got g;
            const StatusCode s = callCase(e, k, g, nulls);
            // Even with pixels selected, a masked call given no outputs warns.
            EXPECT_EQ(s, e.masked && nulls == 15 ? StatusEmptyMaskWarning : StatusOk) << e.name << " " << nulls;
            expectExtremes(g, want, nulls, describe("%s nulls %d", e.name, nulls));
        }
    }
}

// ---------------------------------------------------------------------------
// The drivers
// ---------------------------------------------------------------------------

template <class T, int C>
struct DriverSet {
    // C picks the drivers; each call writes C values, one per channel, and the index forms write C
    // column and row pairs.
    StatusCode (*min)(const T*, int, ImageSize, T*);
    StatusCode (*max)(const T*, int, ImageSize, T*);
    StatusCode (*minMax)(const T*, int, ImageSize, T*, T*);
    StatusCode (*minIndex)(const T*, int, ImageSize, T*, int*, int*);
    StatusCode (*maxIndex)(const T*, int, ImageSize, T*, int*, int*);
};

template <class T, int C>
DriverSet<T, C> driversOf() {
    using namespace kbr;
    // Element type and C choose among six driver families; a type that is neither 8u nor 16u is
    // taken as 32f.
    if constexpr (std::is_same_v<T, uint8_t> && C == 1)
        return {findMin_8u_C1R, findMax_8u_C1R, findMinMax_8u_C1R, findMinIndex_8u_C1R, findMaxIndex_8u_C1R};
    else if constexpr (std::is_same_v<T, uint8_t>)
        return {findMin_8u_C3R, findMax_8u_C3R, findMinMax_8u_C3R, findMinIndex_8u_C3R, findMaxIndex_8u_C3R};
    else if constexpr (std::is_same_v<T, uint16_t> && C == 1)
        return {findMin_16u_C1R, findMax_16u_C1R, findMinMax_16u_C1R, findMinIndex_16u_C1R, findMaxIndex_16u_C1R};
    else if constexpr (std::is_same_v<T, uint16_t>)
        return {findMin_16u_C3R, findMax_16u_C3R, findMinMax_16u_C3R, findMinIndex_16u_C3R, findMaxIndex_16u_C3R};
    else if constexpr (C == 1)
        return {findMin_32f_C1R, findMax_32f_C1R, findMinMax_32f_C1R, findMinIndex_32f_C1R, findMaxIndex_32f_C1R};
    else
        return {findMin_32f_C3R, findMax_32f_C3R, findMinMax_32f_C3R, findMinIndex_32f_C3R, findMaxIndex_32f_C3R};
}

template <class T, int C>
void checkDrivers(Rng& rng) {
    const DriverSet<T, C> d = driversOf<T, C>();
    for (int w = 1; w <= 70; ++w)
        for (int h : {1, 2, 5}) {
            // The drivers take no mask and the reference views below are unmasked, so the mask
            // kind plays no part; every fifth width uses spread 2.
            Case<T> k = makeCase<T>(rng, w, h, C, int(rng.uniformInt(0, 15)), w % 5 == 0 ? 2 : 7, 1);
            const ImageSize roi{w, h};
            // Separate arrays per driver, so one driver's result cannot pass for another's.
            T mn[C], mx[C], mn2[C], mx2[C], vi[C], va[C];
            int xi[C], yi[C], xa[C], ya[C];
            // All five drivers read the same image before any channel is checked.
            ASSERT_EQ(d.min(k.img.roi(), k.img.stepInt(), roi, mn), StatusOk);
            ASSERT_EQ(d.max(k.img.roi(), k.img.stepInt(), roi, mx), StatusOk);
            ASSERT_EQ(d.minMax(k.img.roi(), k.img.stepInt(), roi, mn2, mx2), StatusOk);
            ASSERT_EQ(d.minIndex(k.img.roi(), k.img.stepInt(), roi, vi, xi, yi), StatusOk);
            ASSERT_EQ(d.maxIndex(k.img.roi(), k.img.stepInt(), roi, va, xa, ya), StatusOk);
            for (int c = 0; c < C; ++c) {
                k.c = c;
                // The reference for channel c comes from the unmasked view with k.c set to c.
                const Extremes<T> want = naive<T>(k.view(false));
                const std::string where = describe("C%d channel %d w %d h %d", C, c, w, h);
                EXPECT_EQ(mn[c], want.min) << where;
                EXPECT_EQ(mx[c], want.max) << where;
                EXPECT_EQ(mn2[c], want.min) << where;
                EXPECT_EQ(mx2[c], want.max) << where;
                EXPECT_EQ(vi[c], want.min) << where;
                EXPECT_EQ(va[c], want.max) << where;
                EXPECT_TRUE(samePoint({xi[c], yi[c]}, want.minAt)) << where << " min at " << xi[c] << "," << yi[c];
                EXPECT_TRUE(samePoint({xa[c], ya[c]}, want.maxAt)) << where << " max at " << xa[c] << "," << ya[c];
            }
        }
    // Null results, then the size.
    T v[C];
    int x[C], y[C];
    TestImage<T> one(1, 1, C);
    EXPECT_EQ(d.min(nullptr, 4, {1, 1}, v), StatusNullPointer);
    // A null maximum or a null row output fails the whole call, unlike the exports, which skip
    // null outputs.
    EXPECT_EQ(d.minMax(one.roi(), 4, {1, 1}, v, nullptr), StatusNullPointer);
    EXPECT_EQ(d.maxIndex(one.roi(), 4, {1, 1}, v, x, nullptr), StatusNullPointer);
    EXPECT_EQ(d.minIndex(one.roi(), 4, {0, 1}, v, x, y), StatusBadSize);
    EXPECT_EQ(d.max(one.roi(), 4, {1, 0}, v), StatusBadSize);
}

TYPED_TEST(MinMax, DriversMatchTheReference) {
    Rng rng(80);
    checkDrivers<TypeParam, 1>(rng);
    checkDrivers<TypeParam, 3>(rng);
}

// Long rows: the value kernels' 32-byte steps and tails, the 8u early stops
// at 0 and 255, maxWithIndex_32f's blocks in the 32f maximum's rows.
TYPED_TEST(MinMax, LongRows) {
    using T = TypeParam;
    Rng rng(81);
    for (const ExportCase<T>& e : exportsOf<T>())
        for (int w : {257, 2100, 4500}) {
            const Case<T> k = makeCase<T>(rng, w, 3, e.channels, int(rng.uniformInt(0, 15)), 40, 2);
            const Extremes<T> want = naive<T>(k.view(e.masked));
            // No combination here nulls every output, and the sparse mask over at least 771 pixels
            // is expected to select some, so every call must return StatusOk.
            for (int nulls : {0, 1, 2, 3, 5, 10}) {
                Got g;
                ASSERT_EQ(callCase(e, k, g, nulls), StatusOk) << e.name;
                expectExtremes(g, want, nulls, describe("%s w %d nulls %d", e.name, w, nulls));
            }
        }
}

// ---------------------------------------------------------------------------
// Worked cases
// ---------------------------------------------------------------------------

TYPED_TEST(MinMax, WorkedCases) {
    using T = TypeParam;
    for (const ExportCase<T>& e : exportsOf<T>()) {
        // 1 x 1.
        Case<T> one{TestImage<T>(1, 1, e.channels), TestImage<uint8_t>(1, 1), e.channels - 1};
        one.img.fill([](int, int, int c) { return 7 + c; });
        one.mask.fill([](int, int, int) { return 9; });
        Got g;
        ASSERT_EQ(callCase(e, one, g), StatusOk) << e.name;
        EXPECT_EQ(g.minVal, float(7 + one.c));
        EXPECT_EQ(g.maxVal, float(7 + one.c));
        EXPECT_TRUE(samePoint(g.minAt, {0, 0}) && samePoint(g.maxAt, {0, 0})) << e.name;

        // A constant image: (0, 0) for both.
        Case<T> flat{TestImage<T>(21, 4, e.channels), TestImage<uint8_t>(21, 4), 1 % e.channels};
        // 42 everywhere, so ties cover the whole image and both extremes must report the first
        // pixel.
        flat.img.fill([](int, int, int) { return 42; });
        flat.mask.fill([](int, int, int) { return 1; });
        g = Got{};
        ASSERT_EQ(callCase(e, flat, g), StatusOk) << e.name;
        EXPECT_EQ(g.minVal, 42.0f);
        EXPECT_TRUE(samePoint(g.minAt, {0, 0}) && samePoint(g.maxAt, {0, 0})) << e.name;

        // Ties: (5, 2) before (1, 3); the three channels independent.
        Case<T> ties{TestImage<T>(9, 5, e.channels), TestImage<uint8_t>(9, 5), 0};
        // The maximum 200 - c sits at (5, 2) and (1, 3), the minimum 1 + c at (4, 1) and (0, 4);
        // raster order makes the row 2 and row 1 positions win, and each channel's values differ,
        // so channels cannot be confused.
        ties.img.fill([](int x, int y, int c) {
            if ((x == 5 && y == 2) || (x == 1 && y == 3)) return 200 - c;
            if ((x == 4 && y == 1) || (x == 0 && y == 4)) return 1 + c;
            return 50;
        });
        ties.mask.fill([](int, int, int) { return 1; });
        for (int c = 0; c < e.channels; ++c) {
            ties.c = c;
            g = Got{};
            ASSERT_EQ(callCase(e, ties, g), StatusOk) << e.name;
            EXPECT_EQ(g.maxVal, float(200 - c));
            EXPECT_EQ(g.minVal, float(1 + c));
            EXPECT_TRUE(samePoint(g.maxAt, {5, 2})) << e.name << " " << g.maxAt.x << "," << g.maxAt.y;
            EXPECT_TRUE(samePoint(g.minAt, {4, 1})) << e.name << " " << g.minAt.x << "," << g.minAt.y;
        }

        // An empty mask: zeros and the warning; one selected pixel: its
        // value and position for both.
        if (e.masked) {
            // The mask is left as constructed and the warning is expected, so it is treated as
            // selecting nothing; values and positions must come back as 0 at (0, 0).
            Case<T> k{TestImage<T>(17, 3, e.channels), TestImage<uint8_t>(17, 3), 0};
            k.img.fill([](int x, int y, int) { return 3 + x + y; });
            g = Got{};
            EXPECT_EQ(callCase(e, k, g), StatusEmptyMaskWarning) << e.name;
            EXPECT_EQ(g.minVal, 0.0f);
            EXPECT_EQ(g.maxVal, 0.0f);
            EXPECT_TRUE(samePoint(g.minAt, {0, 0}) && samePoint(g.maxAt, {0, 0})) << e.name;
            // Selecting only (11, 2) gives 3 + 11 + 2 = 16 as both extremes, at that position.
            k.mask.at(11, 2) = 1;
            g = Got{};
            EXPECT_EQ(callCase(e, k, g), StatusOk) << e.name;
            EXPECT_EQ(g.minVal, 16.0f);
            EXPECT_EQ(g.maxVal, 16.0f);
            EXPECT_TRUE(samePoint(g.minAt, {11, 2}) && samePoint(g.maxAt, {11, 2})) << e.name;
        }
    }
}

// 8u: a 0 in row 0 is the minimum at its first column; 16u: 65535 exact.
TEST(MinMaxPins, IntegerBounds) {
    TestImage<uint8_t> a(40, 30);
    // Zeros at (17, 0), (30, 0) and (2, 20), 9 elsewhere; the first in raster order is (17, 0).
    a.fill([](int x, int y, int) { return (y == 0 && (x == 17 || x == 30)) || (y == 20 && x == 2) ? 0 : 9; });
    float mn = -1, mx = -1;
    Point pm{}, px{};
    ASSERT_EQ(kbriMinMaxIndx_8u_C1R(a.roi(), a.stepInt(), {40, 30}, &mn, &mx, &pm, &px), StatusOk);
    EXPECT_EQ(mn, 0.0f);
    EXPECT_TRUE(samePoint(pm, {17, 0}));
    // The same position when only the minimum and its position are asked for.
    ASSERT_EQ(kbriMinMaxIndx_8u_C1R(a.roi(), a.stepInt(), {40, 30}, &mn, nullptr, &pm, nullptr), StatusOk);
    EXPECT_TRUE(samePoint(pm, {17, 0}));

    TestImage<uint16_t> b(13, 4, 3);
    // 65535 only at (12, 3) in channel 1 and 65534 everywhere else; coi 2 selects that channel,
    // and both values convert exactly to float, so the maximum must be 65535 at (12, 3).
    b.fill([](int x, int y, int c) { return x == 12 && y == 3 && c == 1 ? 65535 : 65534; });
    ASSERT_EQ(kbriMinMaxIndx_16u_C3CR(b.roi(), b.stepInt(), {13, 4}, 2, &mn, &mx, &pm, &px), StatusOk);
    EXPECT_EQ(mx, 65535.0f);
    EXPECT_TRUE(samePoint(px, {12, 3}));
}

// -0.0 and +0.0 as the minimum: the first zero of either sign.
TEST(MinMaxPins, SignedZeros) {
    for (bool negativeFirst : {false, true}) {
        TestImage<float> a(37, 2);
        a.fill([&](int x, int y, int) {
            // Row 1 holds zeros at columns 5 and 9, their signs swapped on the second pass; every
            // other pixel is 4.
            if (y == 1 && x == 5) return negativeFirst ? -0.0f : 0.0f;
            if (y == 1 && x == 9) return negativeFirst ? 0.0f : -0.0f;
            return 4.0f;
        });
        float mn = 1, mx = 1;
        Point pm{}, px{};
        ASSERT_EQ(kbriMinMaxIndx_32f_C1R(a.roi(), a.stepInt(), {37, 2}, &mn, &mx, &pm, &px), StatusOk);
        // == treats -0 and +0 as equal, so only the position decides, and it must be (5, 1)
        // whichever sign comes first.
        EXPECT_EQ(mn, 0.0f);
        EXPECT_TRUE(samePoint(pm, {5, 1}));
        ASSERT_EQ(kbriMinMaxIndx_32f_C1R(a.roi(), a.stepInt(), {37, 2}, &mn, nullptr, &pm, nullptr), StatusOk);
        EXPECT_TRUE(samePoint(pm, {5, 1}));
    }
}

// Images of NaN only: C1R reports +inf and -inf at (0, 0), C3CR the largest
// finite float and its negative at (0, 0); a NaN pixel never wins.
TEST(MinMaxPins, NaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TestImage<float> a(11, 3, 3);
    a.fill([&](int, int, int) { return nan; });
    float mn = 1, mx = 1;
    Point pm{5, 5}, px{5, 5};
    // The 11 x 3 three-channel image is read here as 33 one-channel floats per row.
    ASSERT_EQ(kbriMinMaxIndx_32f_C1R(a.roi(), a.stepInt(), {33, 3}, &mn, &mx, &pm, &px), StatusOk);
    EXPECT_EQ(mn, INFINITY);
    EXPECT_EQ(mx, -INFINITY);
    EXPECT_TRUE(samePoint(pm, {0, 0}) && samePoint(px, {0, 0}));
    // coi 2 reads channel 1.
    ASSERT_EQ(kbriMinMaxIndx_32f_C3CR(a.roi(), a.stepInt(), {11, 3}, 2, &mn, &mx, &pm, &px), StatusOk);
    EXPECT_EQ(mn, std::numeric_limits<float>::max());
    EXPECT_EQ(mx, -std::numeric_limits<float>::max());
    EXPECT_TRUE(samePoint(pm, {0, 0}) && samePoint(px, {0, 0}));

    // Two finite values in channel 1; the NaNs around them must lose, giving -3 at (2, 1) and 3 at
    // (7, 2).
    a.at(7, 2, 1) = 3.0f;
    a.at(2, 1, 1) = -3.0f;
    // Combinations 2 and 1 drop the maximum value and then the minimum value; the positions must
    // not depend on which values are asked for.
    for (int nulls : {0, 2, 1}) {
        ASSERT_EQ(kbriMinMaxIndx_32f_C3CR(a.roi(), a.stepInt(), {11, 3}, 2, nulls & 1 ? nullptr : &mn,
                                          nulls & 2 ? nullptr : &mx, &pm, &px), StatusOk);
        EXPECT_TRUE(samePoint(pm, {2, 1})) << nulls;
        EXPECT_TRUE(samePoint(px, {7, 2})) << nulls;
    }
    EXPECT_EQ(mn, -3.0f);
    EXPECT_EQ(mx, 3.0f);
}

// ---------------------------------------------------------------------------
// maxWithIndex_32f
// ---------------------------------------------------------------------------

int firstMaxIndex(const std::vector<float>& v, int from, int n) {
    // Strict > keeps the earliest index of the maximum: {3, 5, 5} gives 1, and n = 1 gives 0
    // without comparing.
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (v[std::size_t(from + i)] > v[std::size_t(from + best)]) best = i;
    return best;
}

// Lengths about the switch at 34, offsets from a 16-byte boundary, maxima
// early, late, repeated; and long vectors across 2048-element blocks.
TEST(MaxWithIndex, FirstIndexOfTheMaximum) {
    Rng rng(82);
    // Static and 16-byte aligned, so data + offset starts 0, 4, 8 or 12 bytes past a boundary;
    // 12000 floats cover the longest case, 9000 + 3.
    alignas(16) static float data[12000];
    for (int len : {1, 2, 7, 8, 9, 15, 16, 17, 32, 33, 34, 35, 40, 63, 64, 100, 2047, 2048, 2049, 2060, 4100, 9000})
        for (int offset : {0, 1, 2, 3}) {
            for (int trial = 0; trial < 6; ++trial) {
                std::vector<float> v(std::size_t(len + offset));
                // Trials 0 to 2 draw from 0 to 5, so the maximum repeats often; trials 3 and 4
                // draw from 0 to 1000.
                for (float& f : v) f = float(rng.uniformInt(0, trial < 3 ? 5 : 1000));
                // Trial 5 puts a unique 2000 at the last element, as late as a maximum can be.
                if (trial == 5) v[std::size_t(offset + len - 1)] = 2000.0f;
                std::copy(v.begin(), v.end(), data);
                float m = 0;
                int i = -1;
                ASSERT_EQ(kbr::maxWithIndex_32f(data + offset, len, &m, &i), StatusOk);
                const int want = firstMaxIndex(v, offset, len);
                EXPECT_EQ(i, want) << "length " << len << " offset " << offset << " trial " << trial;
                // The value must be the one at the expected index.
                EXPECT_EQ(m, v[std::size_t(offset + want)]);
            }
        }
    // A later block whose maximum equals the running one keeps the index.
    std::fill(data, data + 6000, 1.0f);
    data[100] = 7.0f;
    data[2100] = 7.0f;
    data[4500] = 7.0f;
    float m = 0;
    int i = -1;
    ASSERT_EQ(kbr::maxWithIndex_32f(data, 6000, &m, &i), StatusOk);
    EXPECT_EQ(i, 100);
    // Misaligned by a byte: scanned singly.
    alignas(16) static unsigned char bytes[4 * 100 + 1];
    std::vector<float> v(100);
    for (float& f : v) f = float(rng.uniformInt(0, 9));
    // memcpy places the values without a typed write.
    std::memcpy(bytes + 1, v.data(), 400);
    ASSERT_EQ(kbr::maxWithIndex_32f(reinterpret_cast<const float*>(bytes + 1), 100, &m, &i), StatusOk);
    EXPECT_EQ(i, firstMaxIndex(v, 0, 100));
    // Checks; no index asked: the maximum alone.
    EXPECT_EQ(kbr::maxWithIndex_32f(nullptr, 4, &m, &i), StatusNullPointer);
    EXPECT_EQ(kbr::maxWithIndex_32f(data, 4, nullptr, &i), StatusNullPointer);
    EXPECT_EQ(kbr::maxWithIndex_32f(data, 0, &m, &i), StatusBadSize);
    // i is preset to -5 and the index output is null, asking for the maximum alone: 7, from the
    // blocks above.
    i = -5;
    ASSERT_EQ(kbr::maxWithIndex_32f(data, 6000, &m, nullptr), StatusOk);
    EXPECT_EQ(m, 7.0f);
}

// The finders: a value not in the row gives column 0.
TEST(FindValueInRow, AbsentValueGivesColumnZero) {
    const uint8_t a[5] = {1, 2, 3, 4, 5};
    const float f[6] = {1, 2, 3, 4, 5, 6};
    int x = -1;
    // 9 is not among 1 to 5, so x becomes 0, the same as a match in the first column.
    kbr::findValueInRow_8u_C1(a, 5, 9, &x);
    EXPECT_EQ(x, 0);
    // 4 is at index 3.
    kbr::findValueInRow_8u_C1(a, 5, 4, &x);
    EXPECT_EQ(x, 3);
    // From f + 1 each pixel is three floats; 5.0 is f[4], the first value of the second pixel, so
    // the column is 1.
    kbr::findValueInRow_32f_C3(f + 1, 2, 5.0f, &x);
    EXPECT_EQ(x, 1);
    // NaN equals nothing, so the search ends as for an absent value, at column 0.
    kbr::findValueInRow_32f_C1(f, 6, std::numeric_limits<float>::quiet_NaN(), &x);
    EXPECT_EQ(x, 0);
}

// ---------------------------------------------------------------------------
// Argument checks
// ---------------------------------------------------------------------------

TYPED_TEST(MinMax, ArgumentChecks) {
    using T = TypeParam;
    constexpr int es = int(sizeof(T));
    for (const ExportCase<T>& e : exportsOf<T>()) {
        TestImage<T> img(5, 2, e.channels, 0, 64);
        TestImage<uint8_t> mask(5, 2, 1, 0, 16);
        mask.fill([](int, int, int) { return 1; });
        // The unpadded row in bytes, e.g. 5 x 3 x 4 = 60 for 32f with three channels.
        const int row = 5 * e.channels * es;
        struct Row {
            const char* what;
            bool nullSrc, nullMask;
            int w, h, step, maskStep, coi;
            StatusCode want;
        };
        // One-channel forms ignore the channel argument and get 0; three-channel forms get the
        // valid 2 except in the rows that test coi.
        const int okCoi = e.channels == 3 ? 2 : 0;
        // The order pinned: a null source before a zero width, and a short step before coi 0; a
        // step of exactly one unpadded row suffices, and an odd step passes only for 8u.
        std::vector<Row> rows = {
            {"null source", true, false, 0, 0, row, 5, okCoi, StatusNullPointer},
            {"width", false, false, 0, 2, row, 5, okCoi, StatusBadSize},
            {"height", false, false, 5, 0, row, 5, okCoi, StatusBadSize},
            {"short step, bad coi", false, false, 5, 2, row - 1, 5, 0, StatusBadStep},
            {"step of a row passes", false, false, 5, 2, row, 5, okCoi, StatusOk},
            {"odd step", false, false, 5, 2, row + 1, 5, okCoi, es == 1 ? StatusOk : StatusMisalignedStep},
        };
        if (e.masked) {
            rows.push_back({"null mask", false, true, 5, 2, row, 5, okCoi, StatusNullPointer});
            // A mask step of 4, below the width 5, must fail before the source step's odd multiple
            // counts, for every element type.
            rows.push_back({"short mask step before the multiple", false, false, 5, 2, row + 1, 4, okCoi,
                            StatusBadStep});
        }
        if (e.channels == 3) {
            rows.push_back({"coi 0", false, false, 5, 2, row, 5, 0, StatusBadChannelOfInterest});
            rows.push_back({"coi 4", false, false, 5, 2, row, 5, 4, StatusBadChannelOfInterest});
        }
        for (const Row& r : rows) {
            Got g;
            const StatusCode s = e.call(r.nullSrc ? nullptr : img.roi(), r.step, r.nullMask ? nullptr : mask.roi(),
                                        r.maskStep, {r.w, r.h}, r.coi, &g.minVal, &g.maxVal, &g.minAt, &g.maxAt);
            EXPECT_EQ(s, r.want) << e.name << ": " << r.what;
            // On a failure every output must keep its sentinel: nulls 15 expects all four
            // untouched.
            if (s < 0) expectExtremes(g, Extremes<T>{}, 15, describe("%s: %s", e.name, r.what));
        }
    }
}

}  // namespace
