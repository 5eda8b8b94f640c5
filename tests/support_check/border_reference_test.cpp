// The shared bordered-copy reference: pinned rows of the border rules, the
// options that select the families' variants, and agreement with the
// library's own edge builders and bordered copies (two independent
// implementations of the same rules).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "filter/pipeline/row.h"
#include "image/border.h"
#include "support/border_reference.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::AxisSource;
using kbrtest::BorderExtent;
using kbrtest::BorderOptions;
using kbrtest::borderAxis;
using kbrtest::borderedCopy;
using kbrtest::Rng;
using kbrtest::TestImage;

// No pinned row reaches a source index near 1000, so this number cannot be mistaken for a real
// index.
constexpr int kValue = 1000;  // marks "the border value" in the pinned rows

// The axis positions -left .. n + right - 1 as source indices, kValue for
// the border value.
std::vector<int> axisRow(int n, int left, int right, int word, const BorderOptions& options = {}) {
    std::vector<int> out;
    for (int i = -left; i < n + right; ++i) {
        // The low four bits of the word and the bits 0x40 and 0x80 are passed separately, as the
        // reference's kind and its two side flags.
        const AxisSource s = borderAxis(i, n, word & 0xF, word & 0x40, word & 0x80, options);
        // Every position must resolve to a source. A failure names the word and position but still
        // pushes an entry, so the row comparison below also reports it.
        EXPECT_NE(s.kind, AxisSource::Invalid) << "word " << word << " position " << i;
        // Indices below 0 or at n and above mean real pixels read from the margin; 461 shows a
        // flagged side giving -1 .. -6.
        out.push_back(s.kind == AxisSource::Value ? kValue : int(s.index));
    }
    return out;
}

using Row = std::vector<int>;
constexpr int V = kValue;

TEST(BorderReference, RowsOfTheEdgeBuilderRules) {
    // w = 10, k = 3, a = 1: one pixel each side.
    EXPECT_EQ(axisRow(10, 1, 1, BorderRepeatEdge), (Row{0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9}));
    // Reflect mirrors about the edge pixel without repeating it: position -1 reads 1, position 10
    // reads 8.
    EXPECT_EQ(axisRow(10, 1, 1, BorderReflect), (Row{1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 8}));
    EXPECT_EQ(axisRow(10, 1, 1, BorderWrapAround), (Row{9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));
    EXPECT_EQ(axisRow(10, 1, 1, BorderFixedValue), (Row{V, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, V}));
    // ReflectEdge repeats the edge pixel: -1 reads 0 and -2 reads 1, and 11 reads 8 on the right.
    EXPECT_EQ(axisRow(10, 2, 2, BorderReflectEdge), (Row{1, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 8}));
    // Periodic reflection and wrap on rows narrower than the border.
    EXPECT_EQ(axisRow(3, 6, 0, BorderReflect), (Row{2, 1, 0, 1, 2, 1, 0, 1, 2}));
    // The mirror keeps bouncing between the ends: positions 4 .. 9 of a four-pixel row read 2, 1,
    // 0, 1, 2, 3.
    EXPECT_EQ(axisRow(4, 0, 6, BorderReflect), (Row{0, 1, 2, 3, 2, 1, 0, 1, 2, 3}));
    // Wrap takes the position modulo n: -3 reads 1 and 6 reads 2.
    EXPECT_EQ(axisRow(4, 3, 3, BorderWrapAround), (Row{1, 2, 3, 0, 1, 2, 3, 0, 1, 2}));
    EXPECT_EQ(axisRow(2, 2, 2, BorderReflect), (Row{0, 1, 0, 1, 0, 1}));
    // With the edge repeated, a two-pixel row has period 4: 1, 1, 0, 0.
    EXPECT_EQ(axisRow(2, 3, 3, BorderReflectEdge), (Row{1, 1, 0, 0, 1, 1, 0, 0}));
    // A one-pixel row repeats its pixel for every kind but the constant.
    for (const int word : {0, int(BorderRepeatEdge), int(BorderWrapAround), int(BorderReflect), int(BorderReflectEdge), 7})
        EXPECT_EQ(axisRow(1, 3, 3, word), (Row{0, 0, 0, 0, 0, 0, 0})) << word;
    // The constant still fills both sides of a one-pixel row.
    EXPECT_EQ(axisRow(1, 2, 1, BorderFixedValue), (Row{V, V, 0, V}));
    // Reflection into the real pixels of a flagged side.
    EXPECT_EQ(axisRow(1, 0, 6, BorderReflect | BorderReadLeft), (Row{0, -1, -2, -3, -4, -5, -6}));
    // The unflagged left side mirrors into the real pixels beyond the flagged right edge, so
    // position -k reads index k.
    EXPECT_EQ(axisRow(1, 6, 0, BorderReflect | BorderReadRight), (Row{6, 5, 4, 3, 2, 1, 0}));
    // Both sides read the same real left pixels: the flagged left directly, the unflagged right by
    // mirroring, so position 2 reads -2.
    EXPECT_EQ(axisRow(1, 2, 2, BorderReflect | BorderReadLeft), (Row{-2, -1, 0, -1, -2}));
    EXPECT_EQ(axisRow(1, 2, 2, BorderReflect | BorderReadRight), (Row{2, 1, 0, 1, 2}));
    // The right side mirrors back across the row into the real left pixels, giving 0, then -1.
    EXPECT_EQ(axisRow(2, 2, 2, BorderReflect | BorderReadLeft), (Row{-2, -1, 0, 1, 0, -1}));
    // One flag with a constant; every side from memory.
    EXPECT_EQ(axisRow(10, 1, 1, BorderFixedValue | BorderReadRight), (Row{V, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Only the unflagged right side takes the value; the flagged left side reads real pixel -1.
    EXPECT_EQ(axisRow(10, 1, 1, BorderFixedValue | BorderReadLeft), (Row{-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, V}));
    EXPECT_EQ(axisRow(2, 1, 1, BorderReadAll), (Row{-1, 0, 1, 2}));
}

TEST(BorderReference, OptionsSelectTheFamiliesVariants) {
    BorderOptions periodic;
    periodic.reflect = BorderOptions::Reflect::Periodic;
    // The mirrored copies: left = 7 on a three-pixel row reads 1, 2, 1, 0, 1, 2, 1.
    EXPECT_EQ(axisRow(3, 7, 0, BorderReflect, periodic), (Row{1, 2, 1, 0, 1, 2, 1, 0, 1, 2}));
    // On two pixels the periodic mirror alternates 1, 0 on both sides.
    EXPECT_EQ(axisRow(2, 3, 3, BorderReflect, periodic), (Row{1, 0, 1, 0, 1, 0, 1, 0}));
    // A flag on the other side: the periodic variant mirrors on, the other
    // reads the real pixels there.
    EXPECT_EQ(axisRow(2, 0, 2, BorderReflect | BorderReadLeft, periodic), (Row{0, 1, 0, 1}));
    // Without the periodic option, the unflagged right side mirrors into the real left pixels 0
    // and -1.
    EXPECT_EQ(axisRow(2, 0, 2, BorderReflect | BorderReadLeft), (Row{0, 1, 0, -1}));
    EXPECT_EQ(axisRow(1, 0, 2, BorderReflect | BorderReadLeft, periodic), (Row{0, 0, 0}));

    BorderOptions wrapAll;
    wrapAll.wrapHonoursFlags = false;
    // With the default options, the flagged left side reads real pixels -2 and -1 while the right
    // side still wraps.
    EXPECT_EQ(axisRow(4, 2, 2, BorderWrapAround | BorderReadLeft), (Row{-2, -1, 0, 1, 2, 3, 0, 1}));
    // With the flags ignored, both sides wrap even though every side is flagged.
    EXPECT_EQ(axisRow(4, 2, 2, BorderWrapAround | BorderReadAll, wrapAll), (Row{2, 3, 0, 1, 2, 3, 0, 1}));

    // Reads of a flagged side limited to the extent (the edge builders'
    // promised reach): a mirror beyond it mirrors on.
    BorderOptions reach;
    reach.flaggedReadsWithinExtent = true;
    // An eight-pixel margin gives real pixels on the left to read.
    TestImage<int16_t> one(1, 1, 1, 8);
    // Each value is 50 + x, so a read of position -k shows up as 50 - k.
    one.fill([](int x, int, int) { return 50 + x; });
    // The right mirror would reach into the left side, but the left extent is 0, so it keeps
    // mirroring on the single pixel and every position reads 50.
    const auto narrow = borderedCopy<int16_t>(kbrtest::viewOf(one), BorderReflect | BorderReadLeft, nullptr,
                                              BorderExtent{0, 0, 6, 0}, reach);
    for (int x = 0; x < 7; ++x) EXPECT_EQ(narrow.at(x, 0), 50) << x;
    const auto unlimited = borderedCopy<int16_t>(kbrtest::viewOf(one), BorderReflect | BorderReadLeft, nullptr,
                                                 BorderExtent{0, 0, 6, 0});
    // Without the reach limit, the mirror reads real pixels to the left: position x reads 50 - x.
    for (int x = 0; x < 7; ++x) EXPECT_EQ(unlimited.at(x, 0), 50 - x) << x;
    TestImage<int16_t> two(2, 1, 1, 8);
    two.fill([](int x, int, int) { return 50 + x; });
    const auto twoWide = borderedCopy<int16_t>(kbrtest::viewOf(two), BorderReflect | BorderReadLeft, nullptr,
                                               BorderExtent{1, 0, 5, 0}, reach);
    // Position -1 is real (49). Past the right edge the mirror stays within the one real pixel in
    // reach, so positions 2 .. 6 read 50, 49, 50, 49, 50.
    const int16_t twoRow[] = {49, 50, 51, 50, 49, 50, 49, 50};  // the edge builders' pinned row
    for (int x = -1; x < 7; ++x) EXPECT_EQ(twoWide.at(x, 0), twoRow[x + 1]) << x;

    BorderOptions ownRule;
    ownRule.singlePixelRepeats = false;
    // With this option off, a one-pixel row under kind 0 no longer resolves position -1.
    EXPECT_EQ(borderAxis(-1, 1, 0, false, false, ownRule).kind, AxisSource::Invalid);
    // Reflect on one pixel still reads index 0 everywhere.
    EXPECT_EQ(axisRow(1, 2, 2, BorderReflect, ownRule), (Row{0, 0, 0, 0, 0}));
}

TEST(BorderReference, TwoDimensionsTakeEachCoordinateOnItsOwnAxis) {
    TestImage<int16_t> img(4, 3, 1, 2);
    // 100 * y + x encodes each pixel's coordinates in its value.
    img.fill([](int x, int y, int) { return 100 * y + x; });
    const auto src = kbrtest::viewOf(img);
    const BorderExtent e{2, 2, 2, 2};
    const auto reflect = borderedCopy<int16_t>(src, BorderReflect, nullptr, e);
    EXPECT_EQ(reflect.at(-1, -1), img.at(1, 1));
    EXPECT_EQ(reflect.at(5, 4), img.at(1, 0));  // 2(w - 1) - 5 = 1, 2(h - 1) - 4 = 0
    const auto repeatTop = borderedCopy<int16_t>(src, BorderRepeatEdge | BorderReadTop, nullptr, e);
    // The top is flagged, so row -1 is real, while the unflagged left side still repeats column 0.
    EXPECT_EQ(repeatTop.at(-1, -1), img.at(0, -1));
    // The unflagged bottom repeats row 2 and the left repeats column 0.
    EXPECT_EQ(repeatTop.at(-2, 4), img.at(0, 2));
    const int16_t v = -7;
    const auto fixedTop = borderedCopy<int16_t>(src, BorderFixedValue | BorderReadTop, &v, e);
    EXPECT_EQ(fixedTop.at(-1, -1), v);  // one unflagged side is enough for the value
    // Above the image the flagged top reads real pixels wherever the column lies inside the image.
    EXPECT_EQ(fixedTop.at(1, -2), img.at(1, -2));
    EXPECT_EQ(fixedTop.at(1, 3), v);
    // An extent of 2 fits inside the margin of 2, so every framed position is a real pixel.
    const auto all = borderedCopy<int16_t>(src, BorderReadAll, nullptr, e);
    EXPECT_EQ(all.at(-2, -2), img.at(-2, -2));
    EXPECT_EQ(all.at(5, 4), img.at(5, 4));
    // Nothing built where the word builds nothing; nothing read beyond the margin.
    EXPECT_THROW(borderedCopy<int16_t>(src, BorderReadLeft, nullptr, e), std::invalid_argument);
    // An extent of 3 on the left passes the two-pixel margin.
    EXPECT_THROW(borderedCopy<int16_t>(src, BorderReadAll, nullptr, BorderExtent{3, 0, 0, 0}), std::out_of_range);
    // A constant border needs a value, and none is given.
    EXPECT_THROW(borderedCopy<int16_t>(src, BorderFixedValue, nullptr, e), std::invalid_argument);
}

// The bordered row B(-a) .. B(w + k - 2 - a) as an edge builder leaves it:
// split (w >= k) or joined (w < k) segments.
template <class T>
std::vector<T> builderRow(const std::vector<T>& seg, int offset, int w, int k, int a, int ch) {
    // a positions lie before the row and k - 1 - a after it; for k = 3 and a = 1 that is one on
    // each side.
    const int left = a, right = k - 1 - a;
    std::vector<T> row(std::size_t(w + k - 1) * ch);
    // A row narrower than the kernel is held whole, starting at the segment's beginning.
    if (w < k) {
        EXPECT_EQ(offset, left * ch);
        return std::vector<T>(seg.begin(), seg.begin() + std::ptrdiff_t(row.size()));
    }
    // The left segment covers positions -left .. k - 2, which is left + k - 1 pixels, so the right
    // segment starts at that offset. For k = 3 and a = 1 it starts at 3 * ch.
    EXPECT_EQ(offset, (left + k - 1) * ch);
    // Left segment: positions -left .. k - 2; right: w - k + 1 .. w + right - 1.
    for (int i = -left; i <= k - 2; ++i)
        for (int c = 0; c < ch; ++c) row[std::size_t(i + left) * ch + c] = seg[std::size_t(i + left) * ch + c];
    // The right segment holds positions w - k + 1 .. w + right - 1 in order from the offset.
    for (int i = w - k + 1; i < w + right; ++i)
        for (int c = 0; c < ch; ++c)
            row[std::size_t(i + left) * ch + c] = seg[std::size_t(offset + (i - (w - k + 1)) * ch + c)];
    // Interior positions of the split form stay zero; heldByBuilder keeps them out of the
    // comparison.
    return row;
}

// Positions the builder does not hold in the split form (the interior) are
// not compared.
bool heldByBuilder(int i, int w, int k) { return w < k || i <= k - 2 || i >= w - k + 1; }

template <class T, int Ch, class Build>
void compareWithBuilders(Build build, bool wrapHonoursFlags) {
    // A fixed seed makes every failing case reproducible.
    Rng rng(0x626f72646572);
    // The 0x100 case carries a bit above the low byte. The reference gets word & 0xFF, so the
    // builder must give the result of the word without that bit.
    const int words[] = {BorderRepeatEdge, BorderReflect, BorderFixedValue, BorderWrapAround, BorderReadAll,
                         BorderReadAll | BorderReflectEdge, 0x100 | BorderReflect};
    const int flagSets[] = {0, BorderReadLeft, BorderReadRight, BorderReadLeft | BorderReadRight, BorderReadTop};
    BorderOptions options;
    // The one-channel 16s builder honours the side flags on wrap, while the three-channel 32f
    // builder does not.
    options.wrapHonoursFlags = wrapHonoursFlags;
    // The builders read flagged sides only within their kernel's reach, so the reference is held
    // to the same extent.
    options.flaggedReadsWithinExtent = true;
    for (int w = 1; w <= 12; ++w)
        for (int k = 1; k <= 9; ++k)
            for (int a = 0; a < k; ++a)
                for (const int base : words)
                    for (const int flags : flagSets) {
                        // A base with all of the 0xF0 bits set is used as it stands; every other
                        // base is combined with each flag set in turn.
                        const int word = (base & 0xF0) == 0xF0 ? base : base | flags;
                        // A margin of k + 2 leaves real pixels beyond the reach for flagged sides
                        // to read.
                        TestImage<T> img(w, 1, Ch, k + 2);
                        img.fillRandom(rng);
                        // There is one value per channel; the one-channel builder uses only v[0].
                        const T values[3] = {T(rng.next32()), T(rng.next32()), T(rng.next32())};
                        // The split form needs at most 3k - 3 positions and the joined form fewer
                        // than 2k - 1, so 3k per channel plus slack is always enough.
                        std::vector<T> seg(std::size_t(3 * k) * Ch + 16);
                        const int offset = build(img.roi(), seg.data(), w, k, a, word, values);
                        const std::vector<T> got = builderRow(seg, offset, w, k, a, Ch);
                        const auto want = borderedCopy<T>(kbrtest::viewOf(img), word & 0xFF, values,
                                                          BorderExtent{a, 0, k - 1 - a, 0}, options);
                        for (int i = -a; i < w + k - 1 - a; ++i) {
                            if (!heldByBuilder(i, w, k)) continue;
                            for (int c = 0; c < Ch; ++c)
                                ASSERT_EQ(got[std::size_t(i + a) * Ch + c], want.at(i, 0, c))
                                    << "w " << w << " k " << k << " a " << a << " word 0x" << std::hex << word
                                    << std::dec << " position " << i << " channel " << c;
                        }
                    }
}

TEST(BorderReference, AgreesWithTheOneChannelEdgeBuilders) {
    compareWithBuilders<int16_t, 1>(
        [](const int16_t* s, int16_t* seg, int w, int k, int a, int word, const int16_t* v) {
            return kbr::borderedRowEdgesN_16s_C1(s, seg, w, k, a, word, v[0]);
        },
        true);
}

TEST(BorderReference, AgreesWithTheThreeChannelEdgeBuilders) {
    compareWithBuilders<float, 3>(
        [](const float* s, float* seg, int w, int k, int a, int word, const float* v) {
            return kbr::borderedRowEdgesN_32f_C3(s, seg, w, k, a, word, v);
        },
        false);
}

// The library's bordered copies: constant, replicated and (periodically)
// mirrored frames, also frames wider than the image.
TEST(BorderReference, AgreesWithTheBorderedCopies) {
    Rng rng(0x636f7079);
    BorderOptions periodic;
    periodic.reflect = BorderOptions::Reflect::Periodic;
    // Widths down to 1 and frames up to 9 pixels wide test frames wider than the image.
    for (const int w : {1, 2, 3, 7})
        for (const int h : {1, 2, 5})
            for (const BorderExtent e : {BorderExtent{1, 2, 0, 1}, BorderExtent{3, 1, 4, 2}, BorderExtent{9, 6, 8, 7}}) {
                TestImage<uint8_t> img(w, h);
                img.fillRandom(rng);
                const ImageSize srcSize{w, h}, dstSize{e.left + w + e.right, e.top + h + e.bottom};
                const uint8_t value = uint8_t(rng.next32());
                // Each copy fills a fresh destination of the framed size. Every destination pixel
                // is compared with the reference, shifted by the frame's left and top widths.
                auto run = [&](int word, const BorderOptions& options, auto&& copy) {
                    TestImage<uint8_t> dst(dstSize.width, dstSize.height);
                    ASSERT_EQ(copy(dst), StatusOk);
                    const auto want = borderedCopy<uint8_t>(kbrtest::viewOf(img), word, &value, e, options);
                    for (int y = -e.top; y < h + e.bottom; ++y)
                        for (int x = -e.left; x < w + e.right; ++x)
                            ASSERT_EQ(dst.at(x + e.left, y + e.top), want.at(x, y))
                                << "word " << word << " w " << w << " h " << h << " at (" << x << ", " << y << ")";
                };
                run(BorderFixedValue, {}, [&](TestImage<uint8_t>& d) {
                    return kbr::copyWithConstFrame_8u_C1R(img.roi(), img.stepInt(), srcSize, d.roi(), d.stepInt(),
                                                          dstSize, e.top, e.left, value);
                });
                run(BorderRepeatEdge, {}, [&](TestImage<uint8_t>& d) {
                    return kbr::copyWithEdgeFrame_8u_C1R(img.roi(), img.stepInt(), srcSize, d.roi(), d.stepInt(),
                                                         dstSize, e.top, e.left);
                });
                // The library's mirrored frame is compared with the periodic reflection variant.
                run(BorderReflect, periodic, [&](TestImage<uint8_t>& d) {
                    return kbr::copyWithMirrorFrame_8u_C1R(img.roi(), img.stepInt(), srcSize, d.roi(), d.stepInt(),
                                                           dstSize, e.top, e.left);
                });
            }
}

}  // namespace
