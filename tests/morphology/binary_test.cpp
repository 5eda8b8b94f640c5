// Binary dilation and erosion, bordered and with 64-bit sizes: sizes and spec
// layout, results against the per-pixel definition bit for bit over sampled
// offsets, sizes, masks and border words, bits outside the ROI untouched, and
// the check orders.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bit_image.h"
#include "kbrcv.h"
#include "morph_reference.h"
#include "morphology/binary_kernels.h"
#include "support/random.h"
#include "support/simd_tier.h"

namespace {

using kbrtest::Rng;
using namespace morphtest;

// The widest ROI the exports with 64-bit sizes accept. WideStatusOrder expects one pixel more to
// be refused with StatusSizeTooLarge, while this width itself passes that check and fails only on
// the 2-byte step, with StatusBadStep.
constexpr int64_t kLim = INT32_MAX;

// ---------------------------------------------------------------------------
// Sizes and layout
// ---------------------------------------------------------------------------

TEST(BinaryMorphology, PinnedSizes) {
    // One pinned query: a ROI and mask size with the spec and buffer sizes the query must report.
    // A buffer of 0 means the buffer size is not compared.
    struct Case {
        ImageSize roi, mask;
        int spec, buffer;
    };
    // The spec size is 160 for every mask here except 15x15, which reports 384. The buffer size
    // grows with the ROI, for example 768 for 8x4 and 24112 for 1000x1000 with a 3x3 mask. The 5x5
    // ROI with a 4x2 mask checks only the spec size.
    const Case cases[] = {{{8, 4}, {3, 3}, 160, 768},         {{100, 50}, {3, 3}, 160, 2512},
                          {{100, 50}, {4, 4}, 160, 3344},     {{640, 480}, {5, 3}, 160, 15568},
                          {{10, 10}, {1, 1}, 160, 292},       {{1, 1}, {15, 15}, 384, 9010},
                          {{1000, 1000}, {3, 3}, 160, 24112}, {{5, 5}, {4, 2}, 160, 0}};
    for (const Case& c : cases) {
        // Both outputs start at -1, so a call that returns StatusOk without writing them fails the
        // comparisons.
        int spec = -1, buffer = -1;
        ASSERT_EQ(kbriMorphologyBorderGetSize_1u_C1R(c.roi, c.mask, &spec, &buffer), StatusOk);
        EXPECT_EQ(spec, c.spec);
        if (c.buffer) {
            EXPECT_EQ(buffer, c.buffer) << c.roi.width << "x" << c.roi.height;
        }
    }
    // Both outputs start at 77. The last line checks that none of the three refused calls wrote
    // the spec size.
    int s = 77, b = 77;
    // The width of 0 would be a size error, yet the null buffer pointer is reported. Null pointers
    // are therefore checked before sizes.
    EXPECT_EQ(kbriMorphologyBorderGetSize_1u_C1R({0, 5}, {3, 3}, &s, nullptr), StatusNullPointer);
    // A zero mask height is refused with StatusBadSize.
    EXPECT_EQ(kbriMorphologyBorderGetSize_1u_C1R({5, 5}, {3, 0}, &s, &b), StatusBadSize);
    // Q grows with the width times the square of the mask height.
    EXPECT_EQ(kbriMorphologyBorderGetSize_1u_C1R({1 << 20, 5}, {3, 64}, &s, &b), StatusSizeTooLarge);
    EXPECT_EQ(s, 77);
}

// Reads a T at byte offset off with memcpy, so the spec's fields can be read at any alignment
// without casting the bytes to a struct.
template <class T>
T field(const uint8_t* p, int off) {
    T v;
    std::memcpy(&v, p + off, sizeof v);
    return v;
}

// Pins the byte layout Init writes into the spec: three pointers at offsets 0, 8 and 16, int32
// fields from offset 24, and the mask copy after a 144-byte header.
TEST(BinaryMorphology, SpecLayout) {
    // Nonzero bytes other than 1 (128, 255, 7) are present so the memcmp below shows that the mask
    // is stored byte for byte as given, not normalised.
    const uint8_t mask[8] = {1, 0, 128, 255, 0, 7, 0, 1};
    // The block is the 160 bytes PinnedSizes reports for small masks. The guard check after Init
    // shows nothing was written outside it.
    GuardedBlock spec(160, 3);
    uint8_t scratch[1];
    ASSERT_EQ(kbriMorphologyBorderInit_1u_C1R({20, 3}, mask, {4, 2},
                                              reinterpret_cast<MorphologyBorderSpec*>(spec.data()), scratch),
              StatusOk);
    EXPECT_TRUE(spec.guardsIntact());
    const uint8_t* p = spec.data();
    // All three pointers point at the mask copy at p + 144 for this mask.
    EXPECT_EQ(field<const uint8_t*>(p, 0), p + 144);
    EXPECT_EQ(field<const uint8_t*>(p, 8), p + 144);
    EXPECT_EQ(field<const uint8_t*>(p, 16), p + 144);
    EXPECT_EQ(std::memcmp(p + 144, mask, 8), 0);
    // Mask width and height, 4 and 2.
    EXPECT_EQ(field<int32_t>(p, 24), 4);
    EXPECT_EQ(field<int32_t>(p, 28), 2);
    // The anchor follows (mw - 1) / 2 and (mh - 1) / 2, the same formula checkCase uses: (4 - 1) /
    // 2 = 1 and (2 - 1) / 2 = 0.
    EXPECT_EQ(field<int32_t>(p, 32), 1);  // anchor (1, 0)
    EXPECT_EQ(field<int32_t>(p, 36), 0);
    // The extents are the rest of the mask past the anchor: 4 - 1 - 1 = 2 to the right and 2 - 1 -
    // 0 = 1 below.
    EXPECT_EQ(field<int32_t>(p, 40), 2);  // extents
    EXPECT_EQ(field<int32_t>(p, 44), 1);
    // Band row bytes. A 20-pixel ROI plus 3 mask columns is 23 bits, which is 3 bytes, rounded up
    // to 32. The field at 52 is the mode, 0 for this mask.
    EXPECT_EQ(field<int32_t>(p, 48), 32);
    EXPECT_EQ(field<int32_t>(p, 52), 0);
    // A band row of 150 bits on a one-pixel ROI: 19 bytes, rounded to 32.
    std::vector<uint8_t> wide(150 * 3, 1);
    // A 144-byte header plus room for the 450 mask bytes (150 x 3), here 464.
    GuardedBlock spec2(144 + 464);
    ASSERT_EQ(kbriMorphologyBorderInit_1u_C1R({1, 1}, wide.data(), {150, 3},
                                              reinterpret_cast<MorphologyBorderSpec*>(spec2.data()), scratch),
              StatusOk);
    // 1 + 149 = 150 bits is 19 bytes, and the field still rounds it to 32.
    EXPECT_EQ(field<int32_t>(spec2.data(), 48), 32);
    // An all-zero mask: the empty mode, null cell pointers for the operations.
    const uint8_t zeros[6] = {};
    GuardedBlock spec3(160);
    ASSERT_EQ(kbriMorphologyBorderInit_1u_C1R({9, 9}, zeros, {3, 2},
                                              reinterpret_cast<MorphologyBorderSpec*>(spec3.data()), scratch),
              StatusOk);
    // An all-zero mask gives mode 3, a null pointer at offset 8 and no band row bytes.
    EXPECT_EQ(field<int32_t>(spec3.data(), 52), 3);
    EXPECT_EQ(field<const uint8_t*>(spec3.data(), 8), nullptr);
    EXPECT_EQ(field<int32_t>(spec3.data(), 48), 0);
    // A null spec is refused with StatusNullPointer, and a ROI of zero height with StatusBadSize.
    EXPECT_EQ(kbriMorphologyBorderInit_1u_C1R({9, 9}, zeros, {3, 2}, nullptr, scratch), StatusNullPointer);
    EXPECT_EQ(kbriMorphologyBorderInit_1u_C1R({9, 0}, zeros, {3, 2},
                                              reinterpret_cast<MorphologyBorderSpec*>(spec3.data()), scratch),
              StatusBadSize);
}

// ---------------------------------------------------------------------------
// Results against the definition
// ---------------------------------------------------------------------------

struct Case {
    // ROI size in pixels, then mask size.
    int w, h, mw, mh;
    std::vector<uint8_t> mask;
    // The border word passed to the operation. Its low nibble is the kind, bits 4-7 are the sides
    // read from memory, and bits 8-11 are the second group.
    int word;
    bool dilate;
    // Fixed-value byte. Any nonzero value stands for a set bit, as checkCase's reference shows.
    uint8_t value;
    // Bit offsets of the first ROI pixel in each row, 0 to 7.
    int srcOffset, dstOffset;
};

// Memory beyond the sides the word does not name holds the bit that would
// show if it were read.
void poison(BitImage& img, int margin, int word, int ax, int ay, int rx, int by, bool dilate) {
    // Every pixel in the margin ring outside the readable region is set to the given bit: set for
    // dilation, clear for erosion. If a kernel read such a pixel instead of building the border,
    // the result would differ from the reference.
    const int w = img.width(), h = img.height();
    // A low byte of exactly 0xF0 names all four sides as readable.
    const bool all = (word & 0xFF) == 0xF0;
    // Bit 0x40 opens ax columns on the left and bit 0x80 opens rx on the right. Bit 0x10 opens ay
    // rows above and bit 0x20 opens by below. Pixels inside these limits keep their random values.
    const int colLo = (all || (word & 0x40)) ? -ax : 0, colHi = w + ((all || (word & 0x80)) ? rx : 0);
    const int rowLo = (all || (word & 0x10)) ? -ay : 0, rowHi = h + ((all || (word & 0x20)) ? by : 0);
    for (int y = -margin; y < h + margin; ++y)
        for (int x = -margin; x < w + margin; ++x)
            if (y < rowLo || y >= rowHi || x < colLo || x >= colHi) img.set(x, y, dilate);
}

// Runs one case through the bordered export and the export with 64-bit
// sizes; both must give the definition's bits and touch no other bit.
void checkCase(const Case& c, Rng& rng) {
    // The anchor and the extents past it. For a 4x2 mask: ax = 1, rx = 2, ay = 0, by = 1.
    const int ax = (c.mw - 1) / 2, ay = (c.mh - 1) / 2, rx = c.mw - 1 - ax, by = c.mh - 1 - ay;
    // The margin reaches past the largest mask reach by one pixel, so poisoned memory covers every
    // pixel a wrong read could touch.
    const int margin = std::max(c.mw, c.mh) + 1;
    BitImage src(c.w, c.h, c.srcOffset, margin, rng);
    poison(src, margin, c.word, ax, ay, rx, by, c.dilate);
    // Reference, with BorderNeutral as FixedValue with the bit that never wins.
    int word = c.word & 0xFF;
    bool bit = c.value != 0;
    // Neutral is modelled as a fixed value that cannot change the result: clear for dilation,
    // where OR ignores 0, and set for erosion, where AND ignores 1.
    if ((word & 0xF) == BorderNeutral) {
        word = (word & 0xF0) | BorderFixedValue;
        bit = !c.dilate;
    }
    // One byte per ROI pixel, row-major, holding the reference result.
    std::vector<uint8_t> want(std::size_t(c.w) * c.h);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            want[std::size_t(y * c.w + x)] = referenceBit(src, c.mask, c.mw, c.mh, ax, ay, c.dilate, word, bit, x, y);
    // Checks first that no bit outside the destination ROI changed. It then compares pixels and
    // reports only the first mismatch with the full case, stopping there so a bad case gives one
    // failure.
    auto check = [&](BitImage& dst, const char* form) {
        EXPECT_TRUE(dst.onlyRoiChanged()) << form;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                if (dst.get(x, y) != bool(want[std::size_t(y * c.w + x)])) {
                    ADD_FAILURE() << form << " " << c.w << "x" << c.h << " mask " << c.mw << "x" << c.mh << " word 0x"
                                  << std::hex << c.word << std::dec << " offsets " << c.srcOffset << "," << c.dstOffset
                                  << (c.dilate ? " dilate" : " erode") << " at " << x << "," << y;
                    return;
                }
    };
    // Bordered: a spec built for a ROI as wide or wider, a buffer of the
    // size reported for the call's own ROI.
    {
        // The sizes are queried for the call's own ROI.
        int specSize = 0, bufferSize = 0;
        ASSERT_EQ(kbriMorphologyBorderGetSize_1u_C1R({c.w, c.h}, {c.mw, c.mh}, &specSize, &bufferSize), StatusOk);
        GuardedBlock spec(specSize), buffer(bufferSize, int(rng.uniformInt(0, 9)));
        // Init gets a ROI up to 40 pixels wider and one row tall, and uses the call's buffer as
        // scratch. The spec guard check below confirms that the wider init stayed inside a spec
        // sized for c.w.
        ASSERT_EQ(kbriMorphologyBorderInit_1u_C1R({c.w + int(rng.uniformInt(0, 40)), 1}, c.mask.data(), {c.mw, c.mh},
                                                  reinterpret_cast<MorphologyBorderSpec*>(spec.data()),
                                                  buffer.data()),
                  StatusOk);
        BitImage dst(c.w, c.h, c.dstOffset, 1, rng);
        // Dilation and erosion share one signature, so one call covers both.
        auto fn = c.dilate ? kbriDilateBorder_1u_C1R : kbriErodeBorder_1u_C1R;
        // The bordered form takes int steps and the value by byte. The same spec and buffer serve
        // the operation after Init.
        ASSERT_EQ(fn(src.row(0), int(src.step()), c.srcOffset, dst.row(0), int(dst.step()), c.dstOffset, {c.w, c.h},
                     c.word, c.value, reinterpret_cast<const MorphologyBorderSpec*>(spec.data()), buffer.data()),
                  StatusOk);
        check(dst, "bordered");
        // The operation must stay within the size reported for its own ROI, even though the spec
        // was built wider.
        EXPECT_TRUE(buffer.guardsIntact());
        EXPECT_TRUE(spec.guardsIntact());
    }
    // 64-bit sizes: a spec for a ROI as wide or wider, a buffer sized for it.
    {
        const int64_t initWidth = c.w + rng.uniformInt(0, 20);
        int64_t specSize = 0, bufferSize = 0;
        // Spec and buffer sizes come from the erosion queries, but the spec is filled by the
        // dilation Init and used for either operation. The spec is therefore shared between the
        // two.
        ASSERT_EQ(kbriErodeGetSpecSize_L({initWidth, c.h}, {c.mw, c.mh}, &specSize), StatusOk);
        ASSERT_EQ(kbriErodeGetBufferSize_L({initWidth, c.h}, {c.mw, c.mh}, PixelType1u, 1, &bufferSize), StatusOk);
        GuardedBlock spec(specSize), buffer(bufferSize, 5);
        ASSERT_EQ(kbriDilateInit_L({initWidth, c.h}, c.mask.data(), {c.mw, c.mh},
                                   reinterpret_cast<DilateErodeSpecL*>(spec.data())),
                  StatusOk);
        BitImage dst(c.w, c.h, c.dstOffset, 1, rng);
        auto fn = c.dilate ? kbriDilate_1u_C1R_L : kbriErode_1u_C1R_L;
        // The 64-bit form takes int64 steps and the fixed value through a pointer.
        ASSERT_EQ(fn(src.row(0), src.step(), c.srcOffset, dst.row(0), dst.step(), c.dstOffset, {c.w, c.h}, c.word,
                     &c.value, reinterpret_cast<const DilateErodeSpecL*>(spec.data()), buffer.data()),
                  StatusOk);
        check(dst, "64-bit");
        EXPECT_TRUE(buffer.guardsIntact());
    }
}

// Kind 0 gives all ones and kind 1 all zeros. Any other kind fills a cell with a random nonzero
// byte in two of three draws, so nonzero values beyond 1 must count as set.
std::vector<uint8_t> randomMask(int mw, int mh, int kind, Rng& rng) {
    std::vector<uint8_t> m(std::size_t(mw * mh));
    for (auto& v : m) {
        switch (kind) {
            case 0: v = 1; break;                                                            // ones
            case 1: v = 0; break;                                                            // all zero
            default: v = rng.uniformInt(0, 2) ? uint8_t(rng.uniformInt(1, 255)) : 0; break;  // random
        }
    }
    return m;
}

// Draws a border word accepted by both exports. Each of the first four cases has one chance in
// ten; the rest pick a kind with random side bits.
int randomBinaryWord(Rng& rng) {
    static const int kinds[] = {BorderRepeatEdge, BorderNeutral, BorderFixedValue};
    switch (rng.uniformInt(0, 9)) {
        // 0xF0 reads all sides from memory. 0xF1 is kind 1 with all sides, and 0x101 is kind 1
        // with bit 8 of the second group.
        case 0: return 0xF0;
        case 1: return 0xF1;
        case 2: return 0x101;
        // Like the default case, but with a nonzero second group in bits 8-11.
        case 3: return kinds[rng.uniformInt(0, 2)] | int(rng.uniformInt(0, 15)) << 4 | int(rng.uniformInt(1, 15)) << 8;
        default: return kinds[rng.uniformInt(0, 2)] | int(rng.uniformInt(0, 15)) << 4;
    }
}

TEST(BinaryMorphology, MatchesDefinitionOverSampledCases) {
    // A fixed seed, so any failing case repeats on the next run.
    Rng rng(0x31750000);
    for (int n = 0; n < 700; ++n) {
        Case c;
        c.w = int(rng.uniformInt(1, 70));
        c.h = int(rng.uniformInt(1, 9));
        // Masks smaller than the ROI, as tall, taller, wider, even, 1x1.
        switch (rng.uniformInt(0, 5)) {
            case 0: c.mw = int(rng.uniformInt(1, 5)); c.mh = int(rng.uniformInt(1, 4)); break;
            case 1: c.mw = int(rng.uniformInt(1, 4)); c.mh = c.h; break;
            case 2: c.mw = int(rng.uniformInt(1, 4)); c.mh = c.h + int(rng.uniformInt(1, 3)); break;
            case 3: c.mw = c.w + int(rng.uniformInt(1, 9)); c.mh = int(rng.uniformInt(1, 3)); break;
            case 4: c.mw = 2 * int(rng.uniformInt(1, 3)); c.mh = 2 * int(rng.uniformInt(1, 2)); break;
            default: c.mw = 1; c.mh = 1; break;
        }
        // An all-zero mask one time in ten; otherwise all ones or random with equal odds.
        const int maskKind = rng.uniformInt(0, 9) == 0 ? 1 : int(rng.uniformInt(0, 1)) * 2;
        c.mask = randomMask(c.mw, c.mh, maskKind, rng);
        c.word = randomBinaryWord(rng);
        c.dilate = rng.uniformInt(0, 1);
        // Values 2 and 255 check that any nonzero byte acts as a set bit.
        c.value = uint8_t(std::vector<int>{0, 1, 2, 255}[std::size_t(rng.uniformInt(0, 3))]);
        c.srcOffset = int(rng.uniformInt(0, 7));
        c.dstOffset = int(rng.uniformInt(0, 7));
        checkCase(c, rng);
        // Stops at the first failing case so one fault does not produce hundreds of reports.
        if (HasFailure()) return;
    }
}

// Covers all three kinds with every one of the 16 side subsets for both operations, then six large
// images.
TEST(BinaryMorphology, EverySideSubsetAndLargeImages) {
    Rng rng(77);
    for (int kind : {BorderRepeatEdge, BorderNeutral, BorderFixedValue})
        for (int sides = 0; sides < 16; ++sides)
            for (bool dilate : {true, false}) {
                // A 23x7 ROI with a random 3x3 mask and value 1.
                Case c{23, 7, 3, 3, randomMask(3, 3, 2, rng), kind | sides << 4, dilate, 1, int(rng.uniformInt(0, 7)),
                       int(rng.uniformInt(0, 7))};
                checkCase(c, rng);
            }
    // Odd i dilates with an all-ones 5x5 mask, and even i erodes with a random one, on ROIs of
    // 200-400 by 20-40.
    for (int i = 0; i < 6; ++i) {
        Case c{int(rng.uniformInt(200, 400)), int(rng.uniformInt(20, 40)), 5, 5, randomMask(5, 5, i % 2 ? 0 : 2, rng),
               randomBinaryWord(rng), bool(i % 2), 0, int(rng.uniformInt(0, 7)), int(rng.uniformInt(0, 7))};
        checkCase(c, rng);
    }
}

TEST(BinaryMorphology, PinnedCases) {
    Rng rng(5);
    // A 2x2 mask: output (x, y) combines x, x + 1 of rows y, y + 1.
    {
        // The source starts at bit 3 with a 4-pixel margin, so reads past the right and bottom
        // edges land in initialised memory.
        BitImage src(16, 6, 3, 4, rng), dst(16, 6, 0, 1, rng);
        std::vector<uint8_t> ones(4, 1);
        int specSize = 0, bufferSize = 0;
        ASSERT_EQ(kbriMorphologyBorderGetSize_1u_C1R({16, 6}, {2, 2}, &specSize, &bufferSize), StatusOk);
        GuardedBlock spec(specSize), buffer(bufferSize);
        ASSERT_EQ(kbriMorphologyBorderInit_1u_C1R({16, 6}, ones.data(), {2, 2},
                                                  reinterpret_cast<MorphologyBorderSpec*>(spec.data()), buffer.data()),
                  StatusOk);
        // Word 0xF0 reads every side from memory, so the expected value can use src.get(16, y) and
        // row 6 from the margin directly. The anchor of a 2x2 mask is (0, 0), so the window is x
        // .. x + 1 and y .. y + 1.
        ASSERT_EQ(kbriDilateBorder_1u_C1R(src.row(0), int(src.step()), 3, dst.row(0), int(dst.step()), 0, {16, 6},
                                          0xF0, 0, reinterpret_cast<const MorphologyBorderSpec*>(spec.data()),
                                          buffer.data()),
                  StatusOk);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 16; ++x)
                EXPECT_EQ(dst.get(x, y), src.get(x, y) || src.get(x + 1, y) || src.get(x, y + 1) ||
                                             src.get(x + 1, y + 1));
    }
    // A ROI one pixel wide at bit offset 7 touches one bit per row; steps of
    // two bytes for a 10-pixel ROI at offset 7 share bytes between rows.
    {
        // The destination holds 0xAA and the source 0x5A. Bits outside the ROI are compared with a
        // copy taken before the call.
        std::vector<uint8_t> bytes(64, 0xAA), before;
        std::vector<uint8_t> srcBytes(64, 0x5A);
        const std::vector<uint8_t> mask(9, 1);
        int specSize = 0, bufferSize = 0;
        ASSERT_EQ(kbriMorphologyBorderGetSize_1u_C1R({10, 4}, {3, 3}, &specSize, &bufferSize), StatusOk);
        GuardedBlock spec(specSize), buffer(bufferSize);
        ASSERT_EQ(kbriMorphologyBorderInit_1u_C1R({10, 4}, mask.data(), {3, 3},
                                                  reinterpret_cast<MorphologyBorderSpec*>(spec.data()), buffer.data()),
                  StatusOk);
        before = bytes;
        // Steps of 2 bytes give 16 bits per row. The 10 pixels at offset 7 end at bit 16, which is
        // the first bit of the next row's step, so the edge bytes are read-modify-written.
        ASSERT_EQ(kbriErodeBorder_1u_C1R(srcBytes.data(), 2, 7, bytes.data(), 2, 7, {10, 4}, BorderNeutral, 0,
                                         reinterpret_cast<const MorphologyBorderSpec*>(spec.data()), buffer.data()),
                  StatusOk);
        // Rows cover bits 7 .. 16 from bytes 0, 2, 4, 6: bits 7 + 16y + x, x < 10.
        for (int b = 0; b < 64 * 8; ++b) {
            // For example b = 30 gives rel = 23, which is row 1, pixel 7 and inside the ROI. b =
            // 33 gives rel = 26, which is pixel 10 and outside.
            const int rel = b - 7;
            const bool inRoi = rel >= 0 && rel < 4 * 16 && rel % 16 < 10;
            if (!inRoi) {
                EXPECT_EQ((bytes[b >> 3] >> (b & 7)) & 1, (before[b >> 3] >> (b & 7)) & 1) << b;
            }
        }
    }
    // The top-hat of one set pixel (through the definition): erosion of one
    // pixel with 3x3 ones and FixedValue 0 is empty.
    {
        // The source and its whole 2-pixel margin are cleared, leaving one set pixel at (4, 4).
        BitImage src(9, 9, 2, 2, rng), dst(9, 9, 5, 1, rng);
        for (int y = -2; y < 11; ++y)
            for (int x = -2; x < 11; ++x) src.set(x, y, false);
        src.set(4, 4, true);
        const std::vector<uint8_t> mask(9, 1);
        int specSize = 0, bufferSize = 0;
        ASSERT_EQ(kbriMorphologyBorderGetSize_1u_C1R({9, 9}, {3, 3}, &specSize, &bufferSize), StatusOk);
        GuardedBlock spec(specSize), buffer(bufferSize);
        ASSERT_EQ(kbriMorphologyBorderInit_1u_C1R({9, 9}, mask.data(), {3, 3},
                                                  reinterpret_cast<MorphologyBorderSpec*>(spec.data()), buffer.data()),
                  StatusOk);
        // Every 3x3 window, including the one centred on (4, 4), contains a clear pixel, so the
        // erosion is empty everywhere.
        ASSERT_EQ(kbriErodeBorder_1u_C1R(src.row(0), int(src.step()), 2, dst.row(0), int(dst.step()), 5, {9, 9}, 6, 0,
                                         reinterpret_cast<const MorphologyBorderSpec*>(spec.data()), buffer.data()),
                  StatusOk);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x) EXPECT_FALSE(dst.get(x, y));
    }
}

// A spec built for width 1000 on a 10-pixel ROI with a buffer sized for 10
// pixels stays inside the buffer.
TEST(BinaryMorphology, WideSpecNarrowCallStaysInItsBuffer) {
    // The buffer comes from the 10-pixel query. The second query then overwrites specSize with the
    // 1000-pixel size and puts that query's buffer size into ignored.
    Rng rng(9);
    const std::vector<uint8_t> mask(9, 1);
    int specSize = 0, bufferSize = 0, ignored = 0;
    ASSERT_EQ(kbriMorphologyBorderGetSize_1u_C1R({10, 6}, {3, 3}, &specSize, &bufferSize), StatusOk);
    ASSERT_EQ(kbriMorphologyBorderGetSize_1u_C1R({1000, 6}, {3, 3}, &specSize, &ignored), StatusOk);
    GuardedBlock spec(specSize), buffer(bufferSize);
    // Init gets scratch of the size reported for width 1000, kept apart from the narrow buffer
    // used by the operation.
    std::vector<uint8_t> initScratch(static_cast<std::size_t>(ignored));
    ASSERT_EQ(kbriMorphologyBorderInit_1u_C1R({1000, 6}, mask.data(), {3, 3},
                                              reinterpret_cast<MorphologyBorderSpec*>(spec.data()), initScratch.data()),
              StatusOk);
    // Read-from-memory, fixed-value and mixed words, all with value 1.
    for (int word : {1, 6, 0xF0, 0x56}) {
        BitImage src(10, 6, 1, 2, rng), dst(10, 6, 6, 1, rng);
        ASSERT_EQ(kbriDilateBorder_1u_C1R(src.row(0), int(src.step()), 1, dst.row(0), int(dst.step()), 6, {10, 6}, word,
                                          1, reinterpret_cast<const MorphologyBorderSpec*>(spec.data()),
                                          buffer.data()),
                  StatusOk);
        // With a spec built for 1000 pixels, the operation must still keep within the buffer sized
        // for its own 10-pixel ROI.
        EXPECT_TRUE(buffer.guardsIntact()) << word;
        EXPECT_TRUE(dst.onlyRoiChanged());
    }
}

// ---------------------------------------------------------------------------
// Statuses
// ---------------------------------------------------------------------------

TEST(BinaryMorphology, BorderedStatusOrder) {
    // 160 bytes is the spec size reported for a 3x3 mask. The 1024-byte buffer is large enough for
    // a 16x4 ROI.
    const std::vector<uint8_t> mask(9, 1);
    GuardedBlock spec(160), buffer(1024);
    auto* p = reinterpret_cast<MorphologyBorderSpec*>(spec.data());
    ASSERT_EQ(kbriMorphologyBorderInit_1u_C1R({16, 4}, mask.data(), {3, 3}, p, buffer.data()), StatusOk);
    // Rows of 2 bytes with memory around them for the words that read it.
    uint8_t srcBytes[128] = {}, dstBytes[128] = {};
    // The rows start 32 bytes into 128-byte arrays, so words that read above, below or beside the
    // ROI stay inside the arrays.
    uint8_t *src = srcBytes + 32, *dst = dstBytes + 32;
    for (auto fn : {kbriDilateBorder_1u_C1R, kbriErodeBorder_1u_C1R}) {
        auto run = [&](const uint8_t* s, int so, uint8_t* d, int doff, ImageSize roi, int step, int word,
                       uint8_t* b) { return fn(s, step, so, d, step, doff, roi, word, 0, p, b); };
        // A null destination with a bad source offset reports the null first, so null pointers are
        // checked before offsets.
        EXPECT_EQ(run(src, -1, nullptr, 0, {16, 4}, 2, 1, buffer.data()), StatusNullPointer);
        EXPECT_EQ(run(src, 0, dst, 0, {16, 4}, 2, 1, nullptr), StatusNullPointer);
        // Bit offsets must lie in 0..7: -1 and 8 are refused on either side.
        EXPECT_EQ(run(src, -1, dst, 0, {16, 4}, 2, 1, buffer.data()), StatusBadSize);
        EXPECT_EQ(run(src, 0, dst, -1, {16, 4}, 2, 1, buffer.data()), StatusBadSize);
        EXPECT_EQ(run(src, 8, dst, 0, {16, 4}, 2, 1, buffer.data()), StatusBadSize);
        EXPECT_EQ(run(src, 0, dst, 8, {16, 4}, 2, 1, buffer.data()), StatusBadSize);
        EXPECT_EQ(run(src, 0, dst, 0, {0, 4}, 2, 1, buffer.data()), StatusBadSize);
        // 17 pixels do not fit a 2-byte step.
        EXPECT_EQ(run(src, 0, dst, 0, {17, 4}, 2, 1, buffer.data()), StatusBadStep);
        EXPECT_EQ(run(src, 7, dst, 7, {16, 4}, 2, 1, buffer.data()), StatusOk);  // offsets do not enter the step test
        // Refused words include a zero word, negative and too-large values, a set second group
        // without a valid kind, and partial sides with kind 0 (0x30).
        for (int word : {3, 0x1F0, 0xF00, 0x1000, -1, 2, 4, 7, 0x30, 0})
            EXPECT_EQ(run(src, 0, dst, 0, {16, 4}, 2, word, buffer.data()), StatusBadBorder) << word;
        for (int word : {0xF0, 0xF1, 0x101, 0xF05, 0x16})
            EXPECT_EQ(run(src, 0, dst, 0, {16, 4}, 2, word, buffer.data()), StatusOk) << word;
        // An in-place call with a bad word reports the word, so the border check precedes the
        // in-place check.
        EXPECT_EQ(run(src, 0, src, 0, {16, 4}, 2, 3, buffer.data()), StatusBadBorder);
        EXPECT_EQ(run(src, 0, src, 0, {16, 4}, 2, 1, buffer.data()), StatusInPlaceNotSupported);
    }
}

TEST(BinaryMorphology, WideStatusOrder) {
    const std::vector<uint8_t> mask(9, 1);
    int64_t specSize = 0;
    ASSERT_EQ(kbriErodeGetSpecSize_L({16, 4}, {3, 3}, &specSize), StatusOk);
    GuardedBlock spec(specSize), buffer(4096);
    auto* p = reinterpret_cast<DilateErodeSpecL*>(spec.data());
    // The spec is built by the erosion Init and then used for both operations.
    ASSERT_EQ(kbriErodeInit_L({16, 4}, mask.data(), {3, 3}, p), StatusOk);
    uint8_t srcBytes[128] = {}, dstBytes[128] = {};
    uint8_t *src = srcBytes + 32, *dst = dstBytes + 32;
    const uint8_t one = 1;
    for (bool dilate : {true, false}) {
        auto fn = dilate ? kbriDilate_1u_C1R_L : kbriErode_1u_C1R_L;
        auto run = [&](const uint8_t* s, int so, uint8_t* d, int doff, ImageSizeL roi, int64_t step, int word,
                       const uint8_t* v, uint8_t* b) { return fn(s, step, so, d, step, doff, roi, word, v, p, b); };
        uint8_t* b = buffer.data();
        EXPECT_EQ(run(src, 0, dst, 0, {16, 4}, 2, 1, &one, nullptr), StatusNullPointer);
        // Again the null buffer wins over the bad source offset.
        EXPECT_EQ(run(src, -1, dst, 0, {16, 4}, 2, 1, &one, nullptr), StatusNullPointer);
        EXPECT_EQ(run(src, -1, dst, 0, {16, 4}, 2, 1, &one, b), StatusBadSize);
        EXPECT_EQ(run(src, 0, dst, 8, {16, 4}, 2, 1, &one, b), StatusBadSize);
        EXPECT_EQ(run(src, 0, dst, 0, {16, 0}, 2, 1, &one, b), StatusBadSize);
        // One pixel past INT32_MAX is refused as too large before the step is looked at.
        EXPECT_EQ(run(src, 0, dst, 0, {kLim + 1, 4}, 2, 1, &one, b), StatusSizeTooLarge);
        EXPECT_EQ(run(src, 0, dst, 0, {kLim, 4}, 2, 1, &one, b), StatusBadStep);
        // 7 + 9 = 16 bits, which fits a 2-byte step exactly.
        EXPECT_EQ(run(src, 0, dst, 0, {9, 4}, 2, 1, &one, b), StatusOk);  // 9 pixels in 2-byte steps, any offset
        EXPECT_EQ(run(src, 7, dst, 7, {9, 4}, 2, 1, &one, b), StatusOk);
        // Unlike the bordered export, which has no value pointer, this form accepts 0x1F1 while
        // still refusing 0x1F0.
        for (int word : {0x1000, -1, 3, 0xF00, 0x1F0, 0x30, 2})
            EXPECT_EQ(run(src, 0, dst, 0, {16, 4}, 2, word, &one, b), StatusBadBorder) << word;
        // None of these words needs the value pointer, so null is accepted for each.
        for (int word : {0x1F1, 0x105, 0xF0, 0x41})
            EXPECT_EQ(run(src, 0, dst, 0, {16, 4}, 2, word, nullptr, b), StatusOk) << word;
        // FixedValue with a null value: dilation tests in place first.
        EXPECT_EQ(run(src, 0, src, 0, {16, 4}, 2, 6, nullptr, b),
                  dilate ? StatusInPlaceNotSupported : StatusNullPointer);
        // Word 6 needs the value and is refused without it when source and destination are apart.
        EXPECT_EQ(run(src, 0, dst, 0, {16, 4}, 2, 6, nullptr, b), StatusNullPointer);
        EXPECT_EQ(run(src, 0, src, 0, {16, 4}, 2, 0xF0, nullptr, b), StatusInPlaceNotSupported);
        EXPECT_EQ(run(src, 0, src, 0, {16, 4}, 2, 5, nullptr, b), StatusInPlaceNotSupported);
        // A ROI wider than the spec's, refused last.
        EXPECT_EQ(run(src, 0, dst, 0, {17, 4}, 3, 1, nullptr, b), StatusBadSize);
    }
}

// The word 0x1F1 acts as 0xF1 and 0x105 as 5, bits 8-11 having no effect.
TEST(BinaryMorphology, SecondGroupHasNoEffect) {
    Rng rng(3);
    // Mask zeros make the window shape asymmetric, so a wrongly built border shows up in the
    // result.
    const std::vector<uint8_t> mask = {1, 0, 1, 1, 1, 0};
    int64_t specSize = 0, bufferSize = 0;
    ASSERT_EQ(kbriErodeGetSpecSize_L({30, 7}, {3, 2}, &specSize), StatusOk);
    ASSERT_EQ(kbriErodeGetBufferSize_L({30, 7}, {3, 2}, PixelType1u, 1, &bufferSize), StatusOk);
    GuardedBlock spec(specSize), buffer(bufferSize);
    auto* p = reinterpret_cast<DilateErodeSpecL*>(spec.data());
    // The dilation Init spec is used here for erosion.
    ASSERT_EQ(kbriDilateInit_L({30, 7}, mask.data(), {3, 2}, p), StatusOk);
    BitImage src(30, 7, 3, 3, rng), a(30, 7, 0, 1, rng), b(30, 7, 0, 1, rng);
    const uint8_t zero = 0;
    // Each pair differs only in bits 8-11, for a read-all word, a fixed-value word and a mixed
    // word.
    for (auto pair : {std::pair<int, int>{0x1F1, 0xF1}, {0x105, 5}, {0xF16, 0x16}}) {
        // Value 0 is passed in both calls, so only the word differs between a and b.
        ASSERT_EQ(kbriErode_1u_C1R_L(src.row(0), src.step(), 3, a.row(0), a.step(), 0, {30, 7}, pair.first, &zero,
                                     p, buffer.data()),
                  StatusOk);
        ASSERT_EQ(kbriErode_1u_C1R_L(src.row(0), src.step(), 3, b.row(0), b.step(), 0, {30, 7}, pair.second, &zero,
                                     p, buffer.data()),
                  StatusOk);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 30; ++x) ASSERT_EQ(a.get(x, y), b.get(x, y)) << std::hex << pair.first;
    }
}

// The band builders with several source rows, rows above and below and
// both side parts: band row r, bit k is the bordered source pixel
// (k - leftBits, r - topRows) of the band's source rows, each side read from
// memory where the word names it (FromMemory form) and built by the kind
// elsewhere.
TEST(BinaryMorphology, BandBuildersFollowTheBorderedSource) {
    Rng rng(19);
    for (int n = 0; n < 300; ++n) {
        // Random source size, border rows above and below, side bits left and right, and the bit
        // offset.
        const int w = int(rng.uniformInt(1, 80)), rows = int(rng.uniformInt(1, 5));
        const int top = int(rng.uniformInt(0, 3)), below = int(rng.uniformInt(0, 3));
        const int leftBits = int(rng.uniformInt(0, 12)), rightBits = int(rng.uniformInt(0, 12));
        const bool fromMemory = rng.uniformInt(0, 1);
        const int kind = rng.uniformInt(0, 1) ? BorderRepeatEdge : BorderFixedValue;
        // Side bits are drawn only for the FromMemory form. The built form gets the kind alone.
        const int sides = fromMemory ? int(rng.uniformInt(0, 15)) << 4 : 0;
        // In one FromMemory case in eight the word is 0xF0, which reads every side and has nothing
        // to build.
        const int word = rng.uniformInt(0, 7) == 0 && fromMemory ? 0xF0 : kind | sides;
        const uint8_t value = uint8_t(rng.uniformInt(0, 2));
        const int offset = int(rng.uniformInt(0, 7));
        // A 16-pixel margin covers up to 12 side bits and 3 border rows, so every read from memory
        // finds initialised pixels.
        BitImage src(w, rows, offset, 16, rng);
        const int64_t bandWidth = leftBits + w + rightBits, bandRows = top + rows + below;
        // The step has at least the bytes the band width needs, plus 0 to 3 spare bytes.
        const int64_t bandStep = (bandWidth + 7) / 8 + int64_t(rng.uniformInt(0, 3));
        GuardedBlock band(bandStep * bandRows + 16);
        const ImageSizeL srcSize{w, rows}, bandSize{bandWidth, bandRows};
        auto build = fromMemory ? kbr::buildBorderedBandFromMemory_1u : kbr::buildBorderedBand_1u;
        // Sizes are passed by pointer. top and leftBits place the source in the band; below and
        // rightBits follow from bandSize.
        ASSERT_EQ(build(src.row(0), src.step(), offset, &srcSize, band.data(), bandStep, &bandSize, word, value, top,
                        leftBits),
                  StatusOk);
        EXPECT_TRUE(band.guardsIntact());
        for (int64_t r = 0; r < bandRows; ++r)
            for (int64_t k = 0; k < bandWidth; ++k) {
                const uint8_t* row = band.data() + r * bandStep;
                // Bits are read least significant first within each byte.
                const bool got = (row[k >> 3] >> (k & 7)) & 1;
                ASSERT_EQ(got, borderedBit(src, word, value != 0, int(k - leftBits), int(r - top)))
                    << (fromMemory ? "from memory " : "built ") << w << "x" << rows << " top " << top << " below "
                    << below << " left " << leftBits << " right " << rightBits << " word 0x" << std::hex << word
                    << std::dec << " at row " << r << " bit " << k;
            }
    }
    // A side to build with a kind that cannot build it; nothing to build with
    // BorderReadAll.
    BitImage src(9, 2, 0, 8, rng);
    GuardedBlock band(64);
    const ImageSizeL srcSize{9, 2}, bandSize{11, 4};
    // BorderReflect cannot build the sides this band needs.
    EXPECT_EQ(kbr::buildBorderedBand_1u(src.row(0), src.step(), 0, &srcSize, band.data(), 4, &bandSize, BorderReflect,
                                        0, 1, 1),
              StatusBadBorder);
    // 0x73 leaves the right side (0x80) and left side (0x40) to build, with low nibble 3 as the
    // kind, which is refused.
    EXPECT_EQ(kbr::buildBorderedBandFromMemory_1u(src.row(0), src.step(), 0, &srcSize, band.data(), 4, &bandSize,
                                                  0x73, 0, 1, 1),
              StatusBadBorder);
    // 0xF0 reads all sides from memory, so no kind is needed.
    EXPECT_EQ(kbr::buildBorderedBandFromMemory_1u(src.row(0), src.step(), 0, &srcSize, band.data(), 4, &bandSize,
                                                  0xF0, 0, 1, 1),
              StatusOk);
}

// copyBits_1u keeps every bit outside the run, for all offset pairs.
TEST(BinaryMorphology, CopyBitsKeepsOtherBits) {
    Rng rng(11);
    for (int n = 0; n < 400; ++n) {
        std::vector<uint8_t> src(40), dst(40);
        for (auto& v : src) v = uint8_t(rng.next32());
        for (auto& v : dst) v = uint8_t(rng.next32());
        const std::vector<uint8_t> before = dst;
        // Offsets so - 20 and dof - 20 range over -20..20 bits around pointers 80 bits into each
        // vector, so the run can start before the pointer. The widest reach is 80 + 20 + 200 = 300
        // bits, inside the 320 available.
        const int64_t so = rng.uniformInt(0, 40), dof = rng.uniformInt(0, 40), count = rng.uniformInt(0, 200);
        kbr::copyBits_1u(src.data() + 10, so - 20, dst.data() + 10, dof - 20, count);
        for (int64_t b = 0; b < 320; ++b) {
            // The destination bit's position in the run. For dof = 5, bit b = 70 gives rel = 70 -
            // 80 + 15 = 5.
            const int64_t rel = b - 80 - (dof - 20);
            const bool bit = (dst[std::size_t(b >> 3)] >> (b & 7)) & 1;
            if (rel >= 0 && rel < count) {
                // The same run position in the source, counted from bit 80 of the vector.
                const int64_t sb = 80 + so - 20 + rel;
                ASSERT_EQ(bit, bool((src[std::size_t(sb >> 3)] >> (sb & 7)) & 1)) << n;
            } else {
                ASSERT_EQ(bit, bool((before[std::size_t(b >> 3)] >> (b & 7)) & 1)) << n;
            }
        }
    }
}

// copyBits_1u on both tiers, every source and destination bit offset 0-7 and
// every length 1-300, against a bit-by-bit copy: the source is exactly the
// bytes holding its pixels (a read past them is an out-of-bounds read under
// the sanitizers), the destination has guard bytes, and every bit outside the
// run keeps its value.
TEST(BinaryMorphology, CopyBitsEveryOffsetAndLength) {
    Rng rng(12);
    for (int64_t count = 1; count <= 300; ++count)
        for (int so = 0; so < 8; ++so)
            for (int dof = 0; dof < 8; ++dof) {
                // The source is exactly the bytes its bits occupy. For so = 7 and count = 2 that
                // is 9 bits, so 2 bytes.
                std::vector<uint8_t> src(std::size_t((so + count + 7) >> 3));
                for (auto& v : src) v = uint8_t(rng.next32());
                // The destination starts 8 bytes into the vector, with 8 guard bytes before it and
                // at least 8 after.
                std::vector<uint8_t> start(std::size_t(((dof + count + 7) >> 3) + 16));
                for (auto& v : start) v = uint8_t(rng.next32());
                std::vector<uint8_t> expected = start;
                for (int64_t i = 0; i < count; ++i) {
                    // db adds 64 bits for the 8 guard bytes before the destination pointer.
                    const int64_t sb = so + i, db = 64 + dof + i;
                    const uint8_t m = uint8_t(1u << (db & 7));
                    uint8_t& e = expected[std::size_t(db >> 3)];
                    e = uint8_t((src[std::size_t(sb >> 3)] >> (sb & 7)) & 1 ? (e | m) : (e & ~m));
                }
                // Each tier copies from a fresh start, so one tier's result cannot hide another's.
                kbrtest::forEachSimdTier([&](kbr::SimdTier tier) {
                    std::vector<uint8_t> dst = start;
                    kbr::copyBits_1u(src.data(), so, dst.data() + 8, dof, count);
                    ASSERT_EQ(dst, expected) << kbrtest::simdTierName(tier) << " count " << count << " offsets "
                                             << so << "/" << dof;
                });
            }
}

// andNotBits_1u the same way: every destination bit offset and length, the
// source offsets spread over 0-7, apart and in place over either source at
// the same offset.
TEST(BinaryMorphology, AndNotBitsEveryOffsetAndLength) {
    Rng rng(13);
    auto bitOf = [](const std::vector<uint8_t>& v, int64_t b) { return (v[std::size_t(b >> 3)] >> (b & 7)) & 1; };
    for (int64_t count = 1; count <= 300; ++count)
        for (int ao = 0; ao < 8; ++ao)
            for (int dof = 0; dof < 8; ++dof) {
                // bo spreads the second source over 0..7. For ao = 2 and count = 5, bo = (6 + 5) %
                // 8 = 3. place picks apart (0), over a (1) or over b (2).
                const int bo = int((ao * 3 + count) % 8), place = int((count + dof) % 3);  // apart, over a, over b
                // In place, the destination offset equals that source's offset, so the result
                // exactly overlays the source bits it reads.
                const int dBit = place == 1 ? ao : (place == 2 ? bo : dof);
                std::vector<uint8_t> a(std::size_t((ao + count + 7) >> 3)), b(std::size_t((bo + count + 7) >> 3));
                for (auto& v : a) v = uint8_t(rng.next32());
                for (auto& v : b) v = uint8_t(rng.next32());
                // The separate destination is used only when apart, and is sized and guarded like
                // the copy test's.
                std::vector<uint8_t> start(std::size_t(((dBit + count + 7) >> 3) + 16));
                for (auto& v : start) v = uint8_t(rng.next32());
                // The expected bytes start from whichever buffer the call writes, so bits outside
                // the run must keep that buffer's values.
                std::vector<uint8_t> expected = place == 0 ? start : (place == 1 ? a : b);
                for (int64_t i = 0; i < count; ++i) {
                    // Apart, the run starts past 8 guard bytes. In place, it starts within the
                    // source's own bytes.
                    const int64_t db = (place == 0 ? 64 : 0) + dBit + i;
                    const uint8_t m = uint8_t(1u << (db & 7));
                    uint8_t& e = expected[std::size_t(db >> 3)];
                    e = uint8_t(bitOf(a, ao + i) && !bitOf(b, bo + i) ? (e | m) : (e & ~m));
                }
                kbrtest::forEachSimdTier([&](kbr::SimdTier tier) {
                    // Fresh copies of a and b for each tier, because in-place runs overwrite a
                    // source.
                    std::vector<uint8_t> dst = start, ca = a, cb = b;
                    uint8_t* d = place == 0 ? dst.data() + 8 : (place == 1 ? ca.data() : cb.data());
                    kbr::andNotBits_1u(ca.data(), ao, cb.data(), bo, d, dBit, count);
                    ASSERT_EQ(place == 0 ? dst : (place == 1 ? ca : cb), expected)
                        << kbrtest::simdTierName(tier) << " count " << count << " offsets " << ao << "/" << bo << "/"
                        << dBit << " place " << place;
                });
            }
}

}  // namespace
