// Region copy and fill against row-by-row references on padded, offset
// images with guard bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "image/copy.h"
#include "support/cache_double.h"
#include "support/image.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;
// Images are handled as bytes: a pixel of p bytes is p one-byte channels.
using Bytes = TestImage<uint8_t>;

using RegionCopy = StatusCode (*)(const void*, int32_t, void*, int32_t, ImageSize);
// Checks the region copy and fill kernels on images handled as bytes, against row-by-row
// references, and checks the guard bytes around each region. KBR_COPY_CASE wraps each typed copy
// into a CopyKernel with its pixel and element sizes and whether it keeps the fourth channel.
// kShapes supplies padded, contiguous and misaligned layouts, and makeImage scales their element
// counts to bytes. The tests compare with the reference, contiguous against padded destinations
// around 1 MiB, check the order of argument checks with nothing written, and cover unchecked and
// negative steps, fills, and when the 8-bit fill queries the cache size through the cache double.
struct CopyKernel {
    const char* name;
    int pixelBytes;
    int elementBytes;
    bool firstThree;  // channel 4 of the destination keeps its value
    RegionCopy run;
};

// Casts the void pointers to the kernel's element type; a lambda without captures converts to
// RegionCopy, and #fn gives the printed name.
#define KBR_COPY_CASE(fn, T, pixel, firstThree)                                                                 \
    CopyKernel {                                                                                                \
        #fn, pixel, int(sizeof(T)), firstThree, [](const void* s, int32_t ss, void* d, int32_t ds, ImageSize r) { \
            return kbr::fn(static_cast<const T*>(s), ss, static_cast<T*>(d), ds, r);                            \
        }                                                                                                       \
    }
// pixelBytes is channels x element size; for example, copy_32f_C3R has 3 x 4 = 12.
const CopyKernel kCopies[] = {
    KBR_COPY_CASE(copy_8u_C1R, uint8_t, 1, false),         KBR_COPY_CASE(copy_8u_C3R, uint8_t, 3, false),
    KBR_COPY_CASE(copy_8u_C4R, uint8_t, 4, false),         KBR_COPY_CASE(copy_16s_C1R, int16_t, 2, false),
    KBR_COPY_CASE(copy_16u_C1R, uint16_t, 2, false),       KBR_COPY_CASE(copy_16s_C3R, int16_t, 6, false),
    KBR_COPY_CASE(copy_16s_C4R, int16_t, 8, false),        KBR_COPY_CASE(copy_32f_C1R, float, 4, false),
    KBR_COPY_CASE(copy_32f_C3R, float, 12, false),         KBR_COPY_CASE(copy_32f_C4R, float, 16, false),
    KBR_COPY_CASE(copyFirst3_8u_C4R, uint8_t, 4, true),    KBR_COPY_CASE(copyFirst3_16s_C4R, int16_t, 8, true),
    KBR_COPY_CASE(copyFirst3_32f_C4R, float, 16, true),
};
#undef KBR_COPY_CASE

// One destination row after copying: every pixel byte from the source,
// except the fourth channel of the three-channel copies.
void referenceCopyRow(const CopyKernel& k, const uint8_t* src, uint8_t* dst, int width) {
    // Read only when firstThree is set: copyFirst3_16s_C4R has 8 / 4 = 2, so bytes 0..5 of each
    // pixel are copied and bytes 6..7 are kept.
    const int channelBytes = k.pixelBytes / 4;
    for (int x = 0; x < width; ++x)
        for (int b = 0; b < k.pixelBytes; ++b)
            if (!k.firstThree || b < 3 * channelBytes) dst[x * k.pixelBytes + b] = src[x * k.pixelBytes + b];
}

void referenceCopy(const CopyKernel& k, const Bytes& src, Bytes& dst) {
    // Width and height come from src; the destination must have the same shape.
    for (int y = 0; y < src.height(); ++y) referenceCopyRow(k, src.row(y), dst.row(y), src.width());
}

// Image shape plus padding and start alignment, all in elements.
struct Shape {
    int width, height;
    int srcPad, dstPad;        // 0: contiguous rows
    int srcAlign, dstAlign;    // in elements
};
// One pixel, odd widths, contiguous rows with and without shifted starts, and wide rows.
const Shape kShapes[] = {
    {1, 1, 16, 16, 0, 0}, {7, 5, 4, 12, 1, 3}, {33, 4, 0, 0, 0, 0}, {33, 4, 0, 0, 2, 5},
    {101, 3, 8, 40, 3, 1}, {64, 6, 0, 8, 0, 7},  {300, 2, 0, 0, 1, 1},
};

Bytes makeImage(const CopyKernel& k, int width, int height, int pad, int alignElements, Rng& rng) {
    // Padding and alignment are converted from elements to bytes here.
    Bytes img(width, height, k.pixelBytes, 0, pad * k.elementBytes, alignElements * k.elementBytes);
    img.fillRandom(rng);
    return img;
}

TEST(RegionCopy, MatchesPixelReferenceOnPaddedAndContiguousImages) {
    Rng rng(21);
    for (const CopyKernel& k : kCopies) {
        for (const Shape& s : kShapes) {
            const Bytes src = makeImage(k, s.width, s.height, s.srcPad, s.srcAlign, rng);
            Bytes got = makeImage(k, s.width, s.height, s.dstPad, s.dstAlign, rng);
            // want starts as got's random bytes, so the fourth channel that the firstThree kernels
            // keep is compared too.
            Bytes want = got;
            referenceCopy(k, src, want);
            ASSERT_EQ(k.run(src.roi(), src.stepInt(), got.roi(), got.stepInt(), {s.width, s.height}), StatusOk);
            EXPECT_TRUE(got.sameRoi(want)) << k.name << " " << s.width << "x" << s.height;
            EXPECT_TRUE(got.guardsIntact()) << k.name << " " << s.width << "x" << s.height;
        }
    }
}

// One run over a contiguous region, row by row otherwise: the same bytes,
// also above 1 MiB where the copies stream, and for an 8-bit row of 40000
// bytes, which the one-channel 8-bit copy always copies row by row.
TEST(RegionCopy, ContiguousRegionEqualsRowByRowCopy) {
    Rng rng(22);
    for (const CopyKernel& k : kCopies) {
        // 40000-byte rows over 3 rows, then 2048-byte rows over 512 rows, which is 1 MiB when
        // pixelBytes divides 2048; otherwise integer division gives less, such as 170 x 12 = 2040.
        for (auto [width, height] : {std::pair{40000 / k.pixelBytes, 3}, {512 * 4 / k.pixelBytes, 512}}) {
            for (int extra : {0, 1}) {  // exactly 1 MiB copies with ordinary stores; one row more streams
                const Bytes src = makeImage(k, width, height + extra, 0, 1, rng);
                Bytes contiguous = makeImage(k, width, height + extra, 0, 3, rng);
                // Same shape with 32 bytes of row padding; it starts from the contiguous image's
                // bytes so the kept fourth channel compares equal.
                Bytes padded(width, height + extra, k.pixelBytes, 0, 32, 0);
                for (int y = 0; y < contiguous.height(); ++y)
                    std::memcpy(padded.row(y), contiguous.row(y), std::size_t(padded.rowBytes()));
                const ImageSize roi{width, height + extra};
                ASSERT_EQ(k.run(src.roi(), src.stepInt(), contiguous.roi(), contiguous.stepInt(), roi), StatusOk);
                ASSERT_EQ(k.run(src.roi(), src.stepInt(), padded.roi(), padded.stepInt(), roi), StatusOk);
                EXPECT_TRUE(contiguous.sameRoi(padded)) << k.name << " " << width << "x" << roi.height;
                EXPECT_TRUE(contiguous.guardsIntact() && padded.guardsIntact()) << k.name;
                // Only full copies must reproduce the source; firstThree kernels keep channel 4 of
                // the destination.
                if (!k.firstThree) {
                    EXPECT_TRUE(contiguous.sameRoi(src)) << k.name;
                }
            }
        }
    }
}

TEST(RegionCopy, NullPointerBeforeBadSizeAndNothingWritten) {
    Rng rng(23);
    for (const CopyKernel& k : kCopies) {
        const Bytes src = makeImage(k, 5, 3, 8, 0, rng);
        Bytes dst = makeImage(k, 5, 3, 8, 0, rng);
        const Bytes before = dst;
        const int ss = src.stepInt(), ds = dst.stepInt();
        // Pointers are checked first: a null pointer wins over a zero width or a height of -1.
        EXPECT_EQ(k.run(nullptr, ss, dst.roi(), ds, {0, 3}), StatusNullPointer) << k.name;
        EXPECT_EQ(k.run(src.roi(), ss, nullptr, ds, {5, -1}), StatusNullPointer) << k.name;
        EXPECT_EQ(k.run(src.roi(), ss, dst.roi(), ds, {0, 3}), StatusBadSize) << k.name;
        EXPECT_EQ(k.run(src.roi(), ss, dst.roi(), ds, {5, 0}), StatusBadSize) << k.name;
        EXPECT_EQ(k.run(src.roi(), ss, dst.roi(), ds, {-5, 3}), StatusBadSize) << k.name;
        EXPECT_TRUE(dst.sameRoi(before)) << k.name;
    }
}

// Steps are not checked: row i goes to the pointer plus i x step, whatever
// its sign, and copying an image onto itself changes nothing.
TEST(RegionCopy, NegativeZeroAndSelfSteps) {
    Rng rng(24);
    for (const CopyKernel& k : kCopies) {
        const Bytes src = makeImage(k, 9, 4, 8, 0, rng);
        const ImageSize roi{9, 4};

        Bytes flipped = makeImage(k, 9, 4, 8, 0, rng);
        const Bytes want = flipped;
        // Starting at row 3 with a negative step, source row y lands in row 3 - y.
        ASSERT_EQ(k.run(src.roi(), src.stepInt(), flipped.row(3), -flipped.stepInt(), roi), StatusOk);
        Bytes flippedRef = want;
        for (int y = 0; y < 4; ++y) referenceCopyRow(k, src.row(y), flippedRef.row(3 - y), 9);
        EXPECT_TRUE(flipped.sameRoi(flippedRef)) << k.name;

        Bytes oneRow = want;
        // A zero step puts every row on row 0, so src row 3 is left there, and rows 1 to 3 keep
        // their old bytes.
        ASSERT_EQ(k.run(src.roi(), src.stepInt(), oneRow.roi(), 0, roi), StatusOk);
        Bytes oneRowRef = want;
        for (int y = 0; y < 4; ++y) referenceCopyRow(k, src.row(y), oneRowRef.row(0), 9);
        EXPECT_TRUE(oneRow.sameRoi(oneRowRef)) << k.name;

        Bytes self = makeImage(k, 9, 4, 8, 0, rng);
        const Bytes before = self;
        // Source and destination share pointer and step, so each row is copied onto itself.
        ASSERT_EQ(k.run(self.roi(), self.stepInt(), self.roi(), self.stepInt(), roi), StatusOk);
        EXPECT_TRUE(self.sameRoi(before)) << k.name;
    }
}

// ---------------------------------------------------------------------------
// Fills
// ---------------------------------------------------------------------------

template <class T>
void expectRoiFilled(const TestImage<T>& img, T value, const char* what) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) ASSERT_EQ(img.at(x, y), value) << what << " at " << x << "," << y;
    EXPECT_TRUE(img.guardsIntact()) << what;
}

TEST(RegionFill, EveryLayoutGetsTheValue) {
    Rng rng(25);
    for (const Shape& s : kShapes) {
        // For the 8-bit image, padding and alignment in bytes equal the element counts.
        TestImage<uint8_t> b(s.width, s.height, 1, 0, s.dstPad, s.dstAlign);
        b.fillRandom(rng);
        ASSERT_EQ(kbr::set_8u_C1R(0x5C, b.roi(), b.stepInt(), {s.width, s.height}), StatusOk);
        expectRoiFilled<uint8_t>(b, 0x5C, "set_8u_C1R");

        // Doubled so the 16-bit image gets the same element counts as the 8-bit one.
        TestImage<int16_t> w(s.width, s.height, 1, 0, 2 * s.dstPad, 2 * s.dstAlign);
        w.fillRandom(rng);
        ASSERT_EQ(kbr::set_16s_C1R(-12345, w.roi(), w.stepInt(), {s.width, s.height}), StatusOk);
        expectRoiFilled<int16_t>(w, -12345, "set_16s_C1R");
    }
}

TEST(RegionFill, NullPointerBeforeBadSize) {
    TestImage<uint8_t> b(4, 4);
    TestImage<int16_t> w(4, 4);
    // A null pointer is reported even with a bad size.
    EXPECT_EQ(kbr::set_8u_C1R(1, nullptr, 4, {0, 4}), StatusNullPointer);
    EXPECT_EQ(kbr::set_16s_C1R(1, nullptr, 8, {4, -4}), StatusNullPointer);
    for (ImageSize bad : {ImageSize{0, 4}, ImageSize{4, 0}, ImageSize{-1, -1}}) {
        EXPECT_EQ(kbr::set_8u_C1R(1, b.roi(), b.stepInt(), bad), StatusBadSize);
        EXPECT_EQ(kbr::set_16s_C1R(1, w.roi(), w.stepInt(), bad), StatusBadSize);
    }
    // The images start at 0, so these checks show that no failing call wrote.
    expectRoiFilled<uint8_t>(b, 0, "set_8u_C1R");
    expectRoiFilled<int16_t>(w, 0, "set_16s_C1R");
}

// The 8-bit fill asks for the cache size only above 512 KiB and streams at
// or above it; the 16-bit fill never asks. The bytes are the same either way.
TEST(RegionFill, CacheSizeDecidesStoresNotBytes) {
    struct Case {
        int width, height;
        int queries;
    };
    // 1024 x 512 = 524288 bytes is exactly 512 KiB and makes no query; 1025 x 512 = 524800 makes
    // one.
    for (const Case c : {Case{1024, 512, 0}, Case{1025, 512, 1}}) {
        for (int pad : {0, 16}) {
            // Cache sizes below the region, equal to it (stores stream at or above), one byte
            // above it (ordinary stores), far above it, and -1 for a failing query.
            for (int32_t cache : {4096, 1025 * 512, 1025 * 512 + 1, 64 << 20, -1}) {
                kbrtest::resetCacheDouble();
                // A negative entry makes the query fail instead of returning a size.
                if (cache < 0) kbrtest::setCacheQueryFails();
                else kbrtest::setCacheSize(cache);
                TestImage<uint8_t> b(c.width, c.height, 1, 0, pad, 5);
                ASSERT_EQ(kbr::set_8u_C1R(0xE7, b.roi(), b.stepInt(), {c.width, c.height}), StatusOk);
                EXPECT_EQ(kbrtest::cacheQueryCount(), c.queries) << c.width << "x" << c.height;
                expectRoiFilled<uint8_t>(b, 0xE7, "set_8u_C1R");

                TestImage<int16_t> w(c.width, c.height, 1, 0, pad, 6);
                ASSERT_EQ(kbr::set_16s_C1R(0x7E7, w.roi(), w.stepInt(), {c.width, c.height}), StatusOk);
                // The count set by the 8-bit fill must not grow.
                EXPECT_EQ(kbrtest::cacheQueryCount(), c.queries) << "set_16s_C1R asked";
                expectRoiFilled<int16_t>(w, 0x7E7, "set_16s_C1R");
            }
        }
    }
    // Clears the set size or failure so later tests start from the default state.
    kbrtest::resetCacheDouble();
}

}  // namespace
