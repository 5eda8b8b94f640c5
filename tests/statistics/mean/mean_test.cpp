// Means and deviations against the reference from their formulas, bit for
// bit: every export on odd widths, offsets and padded steps with empty,
// full and random masks; each 32f path forced by size and alignment; the
// worked numbers; the argument checks in each type's order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>

#include "kbrcv.h"
#include "support/bits.h"
#include "support/image.h"
#include "support/rounding.h"
#include "tests/statistics/mean/mean_exports.h"

namespace {

using namespace meantest;
using kbrtest::Rng;
using kbrtest::TestImage;

// Sentinel stored in each output before a call; a result still equal to it was never written,
// which is how the Mean-only exports are shown to leave the deviation alone and how failing calls
// are shown to write nothing.
constexpr double kUntouched = -12345.0;

// A case's description for failure messages.
template <class... A>
std::string describe(const char* format, A... args) {
    // Text longer than 95 characters is cut short by snprintf rather than overflowing; the case
    // labels built here are far shorter.
    char text[96];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// Empty leaves every mask byte 0; Full makes every byte 1 to 255; Random leaves about a third of
// the pixels unselected.
enum class MaskKind { Random, Empty, Full };

// A source image, a one-channel mask of the same size, and the zero-based channel of interest that
// the reference reads.
template <class T>
struct Case {
    TestImage<T> img;
    TestImage<uint8_t> mask;
    int c = 0;
    // Unmasked exports get a null mask pointer in the view, so the reference takes every pixel for
    // them while the same mask image stays available for the masked ones.
    View view(bool masked) const {
        return {img.roi(), img.stepInt(), masked ? mask.roi() : nullptr, mask.stepInt(), img.width(), img.height(),
                img.channels(), c};
    }
};

// The mask gets its own random padding of 0 to 9 bytes and a start offset of 0 to 15 bytes,
// independent of the image's padBytes and alignOffset; the channel of interest is drawn from 0 to
// channels - 1.
template <class T>
Case<T> makeCase(Rng& rng, int w, int h, int channels, MaskKind mk, int padBytes, int alignOffset, double lo,
                 double hi) {
    Case<T> k{TestImage<T>(w, h, channels, 0, padBytes, alignOffset),
              TestImage<uint8_t>(w, h, 1, 0, int(rng.uniformInt(0, 9)), int(rng.uniformInt(0, 15))),
              int(rng.uniformInt(0, channels - 1))};
    k.img.fillRandom(rng, lo, hi);
    k.mask.fill([&](int, int, int) {
        if (mk == MaskKind::Empty) return 0;
        if (mk == MaskKind::Full) return int(rng.uniformInt(1, 255));
        // uniformInt(0, 2) is 0 one time in three, leaving the byte 0; otherwise the byte is
        // non-zero, from 1 to 255.
        return rng.uniformInt(0, 2) == 0 ? 0 : int(rng.uniformInt(1, 255));
    });
    return k;
}

// The mask is passed whether or not the export takes one, and the channel goes out one-based as
// k.c + 1, the form the exports check (0 and 4 are rejected for three channels).
template <class T>
StatusCode callCase(const ExportCase<T>& e, const Case<T>& k, double* mean, double* dev) {
    return e.call(k.img.roi(), k.img.stepInt(), k.mask.roi(), k.mask.stepInt(), {k.img.width(), k.img.height()},
                  k.c + 1, mean, dev);
}

// Calls e on k and compares both results with the reference, bit for bit.
template <class T>
void expectReference(const ExportCase<T>& e, const Case<T>& k, const std::string& where) {
    // The reference is computed from the same view the export sees, with the mask dropped for
    // unmasked exports.
    const Result want = reference<T>(k.view(e.masked), e.op);
    double mean = kUntouched, dev = kUntouched;
    ASSERT_EQ(callCase(e, k, &mean, &dev), StatusOk) << e.name << where;
    // Comparing bit patterns demands the exact double, so -0 and +0 differ and a NaN can match a
    // NaN.
    EXPECT_EQ(kbrtest::bitsOf(mean), kbrtest::bitsOf(want.mean))
        << e.name << where << ": mean " << mean << " want " << want.mean;
    if (e.op == Op::MeanStdDev) {
        EXPECT_EQ(kbrtest::bitsOf(dev), kbrtest::bitsOf(want.dev))
            << e.name << where << ": deviation " << dev << " want " << want.dev;
    } else {
        // Mean-only exports must leave the second output exactly at the sentinel.
        EXPECT_EQ(dev, kUntouched) << e.name;
    }
    EXPECT_TRUE(k.img.guardsIntact());
}

template <class T>
class Exports : public ::testing::Test {};
using ElementTypes = ::testing::Types<uint8_t, uint16_t, float>;
TYPED_TEST_SUITE(Exports, ElementTypes);

// Widths 1 to 70, heights 1 to 5, each channel, masks empty, full and
// random, ROI offsets and padded steps.
TYPED_TEST(Exports, MatchTheReference) {
    using T = TypeParam;
    Rng rng(76);
    // 8u and 16u take their full range, 0 to 255 or 0 to 65535; floats take -1000 to 1000, so
    // negative values are covered only for 32f.
    const double hi = std::is_same_v<T, float> ? 1000.0 : double(std::numeric_limits<T>::max());
    const double lo = std::is_same_v<T, float> ? -1000.0 : 0.0;
    for (const ExportCase<T>& e : exportsOf<T>()) {
        for (int w = 1; w <= 70; ++w) {
            // Heights cycle through 1 to 5: w = 1 gives 3, w = 2 gives 5, w = 5 gives 1.
            const int h = 1 + (w * 7) % 5;
            // Multiples of 11 take the empty mask before multiples of 7 are tried, so each width
            // gets exactly one kind; the first multiple of both would be 77, beyond the loop.
            const MaskKind mk = w % 11 == 0 ? MaskKind::Empty : w % 7 == 0 ? MaskKind::Full : MaskKind::Random;
            // Padding and the ROI offset are whole elements, 0 to 20 and 0 to 3 of them, e.g. 0 to
            // 40 and 0 to 6 bytes for 16u.
            const int pad = int(rng.uniformInt(0, 20)) * int(sizeof(T));
            const int offset = int(rng.uniformInt(0, 3)) * int(sizeof(T));
            const Case<T> k = makeCase<T>(rng, w, h, e.channels, mk, pad, offset, lo, hi);
            expectReference(e, k, describe(" w %d h %d", w, h));
        }
    }
}

// Any non-zero mask byte selects; the results may lie at any byte.
TYPED_TEST(Exports, MaskBytesAndOutputAddresses) {
    using T = TypeParam;
    Rng rng(77);
    for (const ExportCase<T>& e : exportsOf<T>()) {
        // Only masked exports read the mask bytes.
        if (!e.masked) continue;
        Case<T> k = makeCase<T>(rng, 19, 3, e.channels, MaskKind::Random, 8, 0, 0, 200);
        double want = 0, wantDev = 0;
        // The result with the random mask's own bytes is the baseline that every rewritten mask
        // must reproduce.
        ASSERT_EQ(callCase(e, k, &want, &wantDev), StatusOk);
        for (uint8_t b : {1, 128, 255}) {
            // Each selected pixel's byte becomes b and each unselected one stays 0, so the
            // selection is unchanged and only the byte value differs.
            k.mask.fill([&, b](int x, int y, int) { return k.mask.at(x, y) ? b : 0; });
            double got = 0, gotDev = 0;
            ASSERT_EQ(callCase(e, k, &got, &gotDev), StatusOk);
            EXPECT_EQ(kbrtest::bitsOf(got), kbrtest::bitsOf(want)) << e.name << " byte " << int(b);
        }
        // Aligned to 8 so that bytes + at is off an 8-byte boundary by exactly at; the mean sits
        // at at and the deviation 16 bytes later, ending at most at 7 + 16 + 8 = 31, inside the 40
        // bytes.
        alignas(8) unsigned char bytes[40];
        for (int at = 1; at < 8; ++at) {
            // The 0x5A filler makes an unwritten or partly written output differ from the expected
            // bytes.
            std::memset(bytes, 0x5A, sizeof bytes);
            auto* m = reinterpret_cast<double*>(bytes + at);
            auto* d = reinterpret_cast<double*>(bytes + at + 16);
            ASSERT_EQ(callCase(e, k, m, d), StatusOk);
            // memcmp checks the written bytes where they lie, without reading through a misaligned
            // double.
            EXPECT_EQ(std::memcmp(bytes + at, &want, 8), 0) << e.name << " at " << at;
            if (e.op == Op::MeanStdDev) {
                EXPECT_EQ(std::memcmp(bytes + at + 16, &wantDev, 8), 0) << e.name;
            }
        }
    }
}

// Null outputs of Mean_StdDev: StatusOk and nothing written.
TYPED_TEST(Exports, NullOutputsAreSkipped) {
    using T = TypeParam;
    Rng rng(78);
    for (const ExportCase<T>& e : exportsOf<T>()) {
        // Only the MeanStdDev form takes a deviation output, and only it accepts a null mean;
        // ArgumentChecks shows the Mean form rejecting one.
        if (e.op != Op::MeanStdDev) continue;
        const Case<T> k = makeCase<T>(rng, 9, 2, e.channels, MaskKind::Random, 4, 0, 0, 100);
        const Result want = reference<T>(k.view(e.masked), e.op);
        double m = kUntouched, d = kUntouched;
        // With both outputs null the call must still return StatusOk.
        EXPECT_EQ(callCase(e, k, nullptr, nullptr), StatusOk) << e.name;
        EXPECT_EQ(callCase(e, k, &m, nullptr), StatusOk) << e.name;
        EXPECT_EQ(kbrtest::bitsOf(m), kbrtest::bitsOf(want.mean)) << e.name;
        EXPECT_EQ(callCase(e, k, nullptr, &d), StatusOk) << e.name;
        EXPECT_EQ(kbrtest::bitsOf(d), kbrtest::bitsOf(want.dev)) << e.name;
    }
}

// The worked numbers: {0, 2} gives 1 and 1; a constant image its value and
// exactly 0; an empty mask 0 and 0.
TYPED_TEST(Exports, WorkedNumbers) {
    using T = TypeParam;
    // Integer types test their largest value and floats use 1, so the constant case covers 7 and
    // the top value.
    const T top = std::is_same_v<T, float> ? T(1) : std::numeric_limits<T>::max();
    for (const ExportCase<T>& e : exportsOf<T>()) {
        Case<T> k{TestImage<T>(2, 1, e.channels), TestImage<uint8_t>(2, 1), 0};
        // Every channel of pixel x holds 2x, so each chosen channel sees {0, 2}: mean (0 + 2) / 2
        // = 1 and deviation sqrt(((0 - 1)^2 + (2 - 1)^2) / 2) = 1, dividing by n rather than n -
        // 1.
        k.img.fill([](int x, int, int) { return 2 * x; });
        k.mask.fill([](int, int, int) { return 1; });
        for (int c = 0; c < e.channels; ++c) {
            k.c = c;
            double m = kUntouched, d = kUntouched;
            ASSERT_EQ(callCase(e, k, &m, &d), StatusOk);
            EXPECT_EQ(m, 1.0) << e.name;
            if (e.op == Op::MeanStdDev) {
                EXPECT_EQ(d, 1.0) << e.name;
            }
        }
        // A constant v over the selected pixels must give v exactly and a deviation of +0 bit for
        // bit, with no rounding residue and no negative zero.
        for (T v : {T(7), top}) {
            // 37 x 5 with columns 0, 3, 6, ... unselected; the channel is 1 % channels, i.e. 0 for
            // one channel and the middle one for three.
            Case<T> flat{TestImage<T>(37, 5, e.channels), TestImage<uint8_t>(37, 5), 1 % e.channels};
            flat.img.fill([v](int, int, int) { return v; });
            flat.mask.fill([](int x, int, int) { return x % 3 != 0; });
            double m = kUntouched, d = kUntouched;
            ASSERT_EQ(callCase(e, flat, &m, &d), StatusOk);
            EXPECT_EQ(m, double(v)) << e.name;
            if (e.op == Op::MeanStdDev) {
                EXPECT_EQ(kbrtest::bitsOf(d), kbrtest::bitsOf(0.0)) << e.name << " " << d;
            }
        }
        if (e.masked) {
            // The mask is left as constructed, and the expected 0 and 0 with StatusOk treat it as
            // selecting nothing; the image holds 1 to 13, so any pixel taken in would show.
            Case<T> none{TestImage<T>(13, 2, e.channels), TestImage<uint8_t>(13, 2), 0};
            none.img.fill([](int x, int, int) { return x + 1; });
            double m = kUntouched, d = kUntouched;
            ASSERT_EQ(callCase(e, none, &m, &d), StatusOk);
            EXPECT_EQ(kbrtest::bitsOf(m), kbrtest::bitsOf(0.0)) << e.name;
            if (e.op == Op::MeanStdDev) {
                EXPECT_EQ(kbrtest::bitsOf(d), kbrtest::bitsOf(0.0)) << e.name;
            }
        }
    }
}

// Checks in order; the first failure is returned and nothing is written.
TYPED_TEST(Exports, ArgumentChecks) {
    using T = TypeParam;
    constexpr int es = int(sizeof(T));
    // The element size picks expected statuses: 8u accepts an odd step, and only 16u reports the
    // source step's multiple before a short mask step.
    const bool is8u = es == 1, is16u = es == 2;
    for (const ExportCase<T>& e : exportsOf<T>()) {
        TestImage<T> img(6, 2, e.channels, 0, 64);
        TestImage<uint8_t> mask(6, 2, 1, 0, 16);
        // The unpadded row in bytes, e.g. 6 x 3 x 2 = 36 for 16u with three channels; row - 1 is
        // one byte short and row + 1 one byte off a multiple of the element size.
        const int row = 6 * e.channels * es;
        struct Row {
            const char* what;
            bool nullSrc, nullMask, nullMean;
            int w, h, step, maskStep, coi;
            StatusCode want;
        };
        const StatusCode misaligned = is8u ? StatusOk : StatusMisalignedStep;
        // coiBad, 1, is what every one-channel export receives in every row; three-channel exports
        // receive each row's own coi.
        const int coiBad = e.channels == 3 ? 0 : 1;
        // The rows pin the order: a null source wins over a zero size, a zero size over coi 0, and
        // a short step over coi 4; a mask step of 5, below the width 6, fails masked exports
        // before coi 0, while unmasked ones ignore it and reach the coi check (three channels) or
        // succeed (one channel).
        std::vector<Row> rows = {
            {"null source", true, false, false, 0, 0, row, 6, 0, StatusNullPointer},
            {"size", false, false, false, 0, 2, row, 6, 0, StatusBadSize},
            {"height", false, false, false, 6, -1, row, 6, 0, StatusBadSize},
            {"short step", false, false, false, 6, 2, row - 1, 6, 4, StatusBadStep},
            {"odd step", false, false, false, 6, 2, row + 1, 6, 1, misaligned},
            {"coi after steps", false, false, false, 6, 2, row, 5, 0,
             e.masked ? StatusBadStep : e.channels == 3 ? StatusBadChannelOfInterest : StatusOk},
        };
        if (e.masked) {
            rows.push_back({"null mask", false, true, false, 6, 2, row, 6, 1, StatusNullPointer});
            // 16u tests the source step's multiple before the mask step, 32f
            // every size before the multiple.
            rows.push_back({"odd step, short mask step", false, false, false, 6, 2, row + 1, 5, 1,
                            is16u ? StatusMisalignedStep : StatusBadStep});
        }
        // Only the Mean form requires its output: a null mean with a zero size must give
        // StatusNullPointer, so that pointer is checked before the size.
        if (e.op == Op::Mean)
            rows.push_back({"null mean before the size", false, false, true, 0, 0, row, 6, 1, StatusNullPointer});
        if (e.channels == 3) {
            rows.push_back({"coi 0", false, false, false, 6, 2, row, 6, 0, StatusBadChannelOfInterest});
            rows.push_back({"coi 4", false, false, false, 6, 2, row, 6, 4, StatusBadChannelOfInterest});
        }
        for (const Row& r : rows) {
            double m = kUntouched, d = kUntouched;
            const int coi = e.channels == 3 ? r.coi : coiBad;
            const StatusCode s = e.call(r.nullSrc ? nullptr : img.roi(), r.step, r.nullMask ? nullptr : mask.roi(),
                                        r.maskStep, {r.w, r.h}, coi, r.nullMean ? nullptr : &m, &d);
            EXPECT_EQ(s, r.want) << e.name << ": " << r.what;
            // Only failures, the negative codes, must leave both outputs at the sentinel; rows
            // returning StatusOk may write.
            if (s < 0) {
                EXPECT_EQ(m, kUntouched) << e.name << ": " << r.what;
                EXPECT_EQ(d, kUntouched) << e.name << ": " << r.what;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// 16u: Q beyond 2^53
// ---------------------------------------------------------------------------

// 3200 x 3200 values near 0 and 65535: the centred squares' double total
// passes 2^53, where its order of rows decides the last bits.
TEST(Exact, Large16uImage) {
    Rng rng(79);
    // The 1 x 1 mask is never read, since the export called is unmasked.
    Case<uint16_t> k{TestImage<uint16_t>(3200, 3200, 1, 0, 6), TestImage<uint8_t>(1, 1), 0};
    // Values within 40 of either end put the mean near 32767.5 and each centred square near
    // 32767^2, about 1.07e9; over 3200 x 3200 = 10,240,000 pixels the total is about 1.1e16, past
    // 2^53 (about 9.0e15), where doubles are 2 apart and the summation order shows in the last
    // bits.
    k.img.fill([&](int, int, int) {
        const int v = int(rng.uniformInt(0, 40));
        return rng.uniformInt(0, 1) ? v : 65535 - v;
    });
    // The integer reference is the one compared here, bit for bit.
    const Result want = integerReference<uint16_t>(k.view(false));
    double m = 0, d = 0;
    ASSERT_EQ(kbriMean_StdDev_16u_C1R(k.img.roi(), k.img.stepInt(), {3200, 3200}, &m, &d), StatusOk);
    EXPECT_EQ(kbrtest::bitsOf(m), kbrtest::bitsOf(want.mean));
    EXPECT_EQ(kbrtest::bitsOf(d), kbrtest::bitsOf(want.dev));
}

// ---------------------------------------------------------------------------
// 32f paths
// ---------------------------------------------------------------------------

// Each path forced by the pixel count (around 5000 and 100000), the width
// (1 to 3), the image's offset (0, 4, 8, 12 bytes) and its step (a multiple
// of 16 or not), odd and even heights, each channel.
TEST(FloatPaths, EachPathMatchesItsOrder) {
    Rng rng(80);
    struct Shape {
        int w, h;
    };
    // Pixel counts straddle 5000 and 100000: 4999, 5000 (also 1000 x 5 and 40 x 125), 5001 (also
    // 1667 x 3), 4998 (1666 x 3), 99999, 100000, 99900 (333 x 300) and 100008 (9 x 11112); widths
    // 1, 2 and 3 come with heights 9, 7 and 2000.
    const std::vector<Shape> shapes = {{4999, 1}, {1000, 5},  {5001, 1}, {99999, 1}, {100000, 1}, {1, 9},
                                       {2, 7},    {3, 2000},  {41, 123}, {40, 125},  {333, 300},  {4, 1251},
                                       {17, 295}, {1667, 3}, {1666, 3},  {9, 11112}};
    std::set<Path> seen;
    for (const ExportCase<float>& e : exportsOf<float>()) {
        if (e.op != Op::MeanStdDev) continue;
        for (const Shape& s : shapes)
            for (int offset : {0, 4, 8, 12})
                for (int pad : {0, 4, 16}) {
                    // The largest case here is 100008 x 3 = 300024 elements, so with these shapes
                    // only the masked exports' offset 8 is skipped.
                    if (int64_t(s.w) * s.h * e.channels > 400000 || (e.masked && offset == 8)) continue;
                    // Values from 1 to 5 with a random mask.
                    Case<float> k = makeCase<float>(rng, s.w, s.h, e.channels, MaskKind::Random, pad, offset, 1, 5);
                    for (int c = 0; c < e.channels; ++c) {
                        k.c = c;
                        // Each channel's view is classified by pathOf before the call; the set
                        // gathers the distinct paths reached.
                        seen.insert(pathOf(k.view(e.masked)));
                        expectReference(e, k, describe(" %dx%d offset %d pad %d", s.w, s.h, offset, pad));
                    }
                }
    }
    // Across all shapes, offsets, paddings, channels and exports, exactly seven distinct paths
    // must have been reached.
    EXPECT_EQ(seen.size(), 7u);
}

// The masked mean's carries: rows of 8 x 300 pixels (carries inside a row)
// and many short rows.
TEST(FloatPaths, MaskedMeanCarries) {
    Rng rng(81);
    // Uses the first entry of the 32f export table.
    const ExportCase<float> e = exportsOf<float>()[0];
    // 2400 is 8 x 300 and 2403 three more; 5 x 1000 and 8 x 961 give many short rows.
    for (auto [w, h] : {std::pair{2400, 3}, std::pair{2403, 2}, std::pair{5, 1000}, std::pair{8, 961}}) {
        // Values from -10000 to 1e6, one channel, 4 bytes of padding and a 4-byte offset.
        const Case<float> k = makeCase<float>(rng, w, h, 1, MaskKind::Random, 4, 4, -1e4, 1e6);
        expectReference(e, k, describe(" %dx%d", w, h));
    }
}

// NaN and infinities in unselected pixels change nothing.
TEST(FloatPaths, UnselectedSpecialsChangeNothing) {
    Rng rng(82);
    for (const ExportCase<float>& e : exportsOf<float>()) {
        if (!e.masked) continue;
        Case<float> k = makeCase<float>(rng, 45, 4, e.channels, MaskKind::Random, 8, 4, -10, 10);
        double m0 = 0, d0 = 0;
        ASSERT_EQ(callCase(e, k, &m0, &d0), StatusOk);
        // NaN, +inf and -inf cycle by (x + y) % 3 over the unselected pixels, in the channel of
        // interest only.
        const float specials[] = {std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY};
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 45; ++x)
                if (k.mask.at(x, y) == 0) k.img.at(x, y, k.c) = specials[(x + y) % 3];
        double m1 = 0, d1 = 0;
        ASSERT_EQ(callCase(e, k, &m1, &d1), StatusOk);
        // Both results must keep their bits from the run before the specials were written.
        EXPECT_EQ(kbrtest::bitsOf(m0), kbrtest::bitsOf(m1)) << e.name;
        EXPECT_EQ(kbrtest::bitsOf(d0), kbrtest::bitsOf(d1)) << e.name;
    }
}

// A constant 1.0 takes the second pass (0.05 > 0) and gives 0; zeros take
// none; 1000 ± 0.001 takes it and gives the deviation of the differences.
TEST(FloatPaths, SecondPass) {
    for (const ExportCase<float>& e : exportsOf<float>()) {
        if (e.op != Op::MeanStdDev) continue;
        // 23 x 5 with every pixel selected; the channel is 2 % channels, i.e. 0 for one channel
        // and the last for three.
        Case<float> k{TestImage<float>(23, 5, e.channels), TestImage<uint8_t>(23, 5), 2 % e.channels};
        k.mask.fill([](int, int, int) { return 1; });
        k.img.fill([](int, int, int) { return 1.0f; });
        // secondPassRuns predicts the path from the view; the test pins that a constant 1.0 takes
        // the second pass and zeros do not.
        EXPECT_TRUE(secondPassRuns(k.view(e.masked)));
        double m = 0, d = 1;
        ASSERT_EQ(callCase(e, k, &m, &d), StatusOk);
        EXPECT_EQ(m, 1.0) << e.name;
        EXPECT_EQ(kbrtest::bitsOf(d), kbrtest::bitsOf(0.0)) << e.name;

        k.img.fill([](int, int, int) { return 0.0f; });
        EXPECT_FALSE(secondPassRuns(k.view(e.masked)));
        ASSERT_EQ(callCase(e, k, &m, &d), StatusOk);
        EXPECT_EQ(m, 0.0);
        EXPECT_EQ(d, 0.0);

        // A checkerboard of 1000.001f and 999.999f; expectReference checks the bits, then the
        // deviation is compared with 0.001.
        k.img.fill([](int x, int y, int) { return (x + y) % 2 ? 1000.001f : 999.999f; });
        EXPECT_TRUE(secondPassRuns(k.view(e.masked)));
        expectReference(e, k, " 1000 +- 0.001");
        ASSERT_EQ(callCase(e, k, &m, &d), StatusOk);
        EXPECT_NEAR(d, 0.001, 1e-4) << e.name;  // float differences of values 2^-14 apart
    }
}

// The three-channel masked mean adds the selected values to one double in
// raster order; under every rounding mode its bits are those of that sum,
// signed zeros included (downward, zeros of opposite signs add to -0).
TEST(FloatPaths, MaskedChannelMeanUnderEachRoundingMode) {
    // Signed zeros and values paired with their negatives, so partial sums return to zero.
    const float values[] = {-0.0f, 1.5f, -1.5f, -0.0f, 0.25f, -0.25f, 1e-3f, -1e-3f};
    TestImage<float> img(9, 3, 3, 0, 8);
    TestImage<uint8_t> mask(9, 3, 1, 0, 5);
    mask.fill([](int x, int y, int) { return (x * 7 + y * 3) % 5 != 0; });  // the first pixel unselected
    // Mixed values, then zeros of one sign only: the sum stays a zero whose
    // sign an added or skipped unselected pixel could change.
    for (int fill = 0; fill < 3; ++fill) {
        img.fill([&](int x, int y, int ch) {
            if (ch != 1) return 5.0f;
            // 1e30 in unselected pixels of channel 1 would swamp the sum if any were added, and
            // the other channels hold 5.0, so a read from the wrong channel also shows.
            if (mask.at(x, y) == 0) return 1e30f;
            return fill == 0 ? values[(x + 9 * y) % 8] : fill == 1 ? 0.0f : -0.0f;
        });
        kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode& mode) {
            // volatile keeps the sum and quotient computed at run time under the mode just set.
            // Starting from +0.0 matters: under downward rounding +0 + -0 gives -0, so fill 2
            // expects -0 there and +0 in the other modes.
            volatile double sum = 0.0;
            int64_t n = 0;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 9; ++x)
                    if (mask.at(x, y) != 0) sum = sum + double(img.at(x, y, 1)), ++n;
            const volatile double want = sum / double(n);
            double got = 7;
            // Channel of interest 2 is index 1, the channel filled above.
            ASSERT_EQ(kbriMean_32f_C3CMR(img.roi(), img.stepInt(), mask.roi(), mask.stepInt(), {9, 3}, 2, &got), StatusOk);
            EXPECT_EQ(kbrtest::bitsOf(got), kbrtest::bitsOf(double(want))) << mode.name << " fill " << fill;
        });
    }
}

}  // namespace
