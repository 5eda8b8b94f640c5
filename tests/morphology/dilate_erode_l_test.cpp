// Dilation and erosion with 64-bit sizes: the spec's sizes and layout, the
// sixteen exports against their bordered twins, the effective border word
// and the check table.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "kbrcv.h"
#include "morph_api.h"
#include "morph_cases.h"
#include "morph_reference.h"
#include "morphology/morph_spec.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;
using namespace morphtest;

// The largest side and step the size checks accept; kLim + 1 is the first value past the limit and
// is formed in 64 bits, so it does not overflow.
constexpr int64_t kLim = INT32_MAX;

// ---------------------------------------------------------------------------
// Sizes and layout
// ---------------------------------------------------------------------------

TEST(DilateErodeSpecL, PinnedSizes) {
    // One expected result: spec and buffer sizes for a ROI, a mask and a pixel type, asked for
    // with one channel.
    struct Case {
        ImageSizeL roi, mask;
        PixelTypeCode type;
        int64_t spec, buffer;
    };
    // Each spec is a 16-byte header plus the mask part plus the binary work. For example 100x50
    // with 3x3 gives 16 + 217 + 2512 = 2745, and 640x480 with 5x3 gives 16 + 247 + 15568 = 15831.
    const Case cases[] = {
        {{1000, 1000}, {3, 3}, PixelType8u, 217 + 24112 + 16, 24112},
        {{100, 50}, {3, 3}, PixelType8u, 2745, 2512},
        {{100, 50}, {4, 4}, PixelType8u, 3665, 3344},
        {{640, 480}, {5, 3}, PixelType32f, 15831, 19424},
    };
    // Erode and dilate share one spec and buffer layout, so both size queries must agree exactly.
    for (const Case& c : cases) {
        // Starting at -1 makes an output that was never written fail the comparison.
        int64_t spec = -1, buffer = -1, spec2 = -1, buffer2 = -1;
        ASSERT_EQ(kbriErodeGetSpecSize_L(c.roi, c.mask, &spec), StatusOk);
        ASSERT_EQ(kbriDilateGetSpecSize_L(c.roi, c.mask, &spec2), StatusOk);
        ASSERT_EQ(kbriErodeGetBufferSize_L(c.roi, c.mask, c.type, 1, &buffer), StatusOk);
        ASSERT_EQ(kbriDilateGetBufferSize_L(c.roi, c.mask, c.type, 1, &buffer2), StatusOk);
        EXPECT_EQ(spec, c.spec);
        EXPECT_EQ(spec2, c.spec);
        EXPECT_EQ(buffer, c.buffer);
        EXPECT_EQ(buffer2, c.buffer);
    }
    // The parts: 1000x1000, 3x3, 8u: stripArea 3006, engine 6192, binary 24112.
    EXPECT_EQ(int64_t(kbr::engineBufferSize({1000, 1000}, {3, 3}, PixelType8u, 1)), 6192);
    // For 1000x1000 the binary work (24112) exceeds the engine buffer (6192), and the pinned
    // buffer equals 24112. The same holds for 100x50, where 2512 exceeds 816.
    EXPECT_EQ(int64_t(kbr::binaryWorkSize(1000, 3, 3)), 24112);
    EXPECT_EQ(int64_t(kbr::maskPartSize(3, 3)), 217);
    EXPECT_EQ(int64_t(kbr::engineBufferSize({100, 50}, {3, 3}, PixelType8u, 1)), 816);
    EXPECT_EQ(int64_t(kbr::binaryWorkSize(100, 3, 3)), 2512);
    EXPECT_EQ(int64_t(kbr::maskPartSize(4, 4)), 305);
    EXPECT_EQ(int64_t(kbr::maskPartSize(5, 3)), 247);
    EXPECT_EQ(int64_t(kbr::binaryWorkSize(640, 5, 3)), 15568);
    // The spec does not depend on type or channels; the buffer does.
    int64_t a = 0, b = 0;
    // The same geometry with 32f in four channels needs a larger buffer than 16s in three.
    ASSERT_EQ(kbriErodeGetBufferSize_L({640, 480}, {5, 3}, PixelType32f, 4, &a), StatusOk);
    ASSERT_EQ(kbriErodeGetBufferSize_L({640, 480}, {5, 3}, PixelType16s, 3, &b), StatusOk);
    EXPECT_GT(a, b);
    ASSERT_EQ(kbriErodeGetBufferSize_L({640, 480}, {5, 3}, PixelType1u, 3, &b), StatusOk);  // 1u with 3 passes
}

// Each size and init export gives its statuses in a fixed order. No failing call writes its
// output.
TEST(DilateErodeSpecL, SizeStatuses) {
    // A sentinel that every failing call below must leave untouched.
    int64_t s = 77;
    // A null output is reported even when the ROI is zero, so the pointer check comes before any
    // size check.
    EXPECT_EQ(kbriErodeGetSpecSize_L({0, 0}, {3, 3}, nullptr), StatusNullPointer);
    // The limit before positivity in the size functions.
    EXPECT_EQ(kbriErodeGetSpecSize_L({kLim + 1, 0}, {3, 3}, &s), StatusSizeTooLarge);
    // The over-limit height wins over the zero mask width.
    EXPECT_EQ(kbriErodeGetSpecSize_L({5, kLim + 1}, {0, 3}, &s), StatusSizeTooLarge);
    EXPECT_EQ(kbriErodeGetSpecSize_L({5, 5}, {kLim + 1, 3}, &s), StatusSizeTooLarge);
    EXPECT_EQ(kbriErodeGetSpecSize_L({0, 5}, {3, 3}, &s), StatusBadSize);
    EXPECT_EQ(kbriErodeGetSpecSize_L({5, 5}, {3, -3}, &s), StatusBadSize);
    // None of the failing calls above wrote s.
    EXPECT_EQ(s, 77);
    // A side of exactly kLim is accepted.
    EXPECT_EQ(kbriErodeGetSpecSize_L({kLim, 1}, {3, 3}, &s), StatusOk);
    // A mask of 2^31 - 1 by 2^31 - 1 passes the limit; its size does not fit 64 bits.
    EXPECT_EQ(kbriErodeGetSpecSize_L({5, 5}, {kLim, kLim}, &s), StatusSizeTooLarge);
    EXPECT_EQ(kbriDilateGetBufferSize_L({5, 5}, {3, 3}, PixelType8u, 1, nullptr), StatusNullPointer);
    // Type 99 and 9 channels are not reported, so the size checks run before the type and channel
    // checks.
    EXPECT_EQ(kbriDilateGetBufferSize_L({kLim + 1, 5}, {3, 3}, 99, 9, &s), StatusSizeTooLarge);
    EXPECT_EQ(kbriDilateGetBufferSize_L({5, 5}, {3, 0}, 99, 9, &s), StatusBadSize);
    // Each of these type codes is refused, -1 included.
    for (int type : {2, 3, 6, 11, 19, -1})
        EXPECT_EQ(kbriDilateGetBufferSize_L({5, 5}, {3, 3}, type, 1, &s), StatusBadPixelType) << type;
    // Only some channel counts are accepted: 0, 2, 5 and -1 are refused.
    for (int ch : {0, 2, 5, -1})
        EXPECT_EQ(kbriDilateGetBufferSize_L({5, 5}, {3, 3}, PixelType8u, ch, &s), StatusBadNumChannels) << ch;
    uint8_t mask[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    // The block starts filled with 0xC3. The final loop proves that no failing Init wrote a byte
    // into it.
    GuardedBlock spec(4096);
    auto* p = reinterpret_cast<DilateErodeSpecL*>(spec.data());
    EXPECT_EQ(kbriErodeInit_L({5, 5}, nullptr, {3, 3}, p), StatusNullPointer);
    EXPECT_EQ(kbriErodeInit_L({5, 5}, mask, {3, 3}, nullptr), StatusNullPointer);
    // Init tests positivity before the limit.
    EXPECT_EQ(kbriErodeInit_L({kLim + 1, 0}, mask, {3, 3}, p), StatusBadSize);
    // Unlike the size functions, a zero height is not hit here, so the over-limit width gives
    // SizeTooLarge.
    EXPECT_EQ(kbriErodeInit_L({kLim + 1, 5}, mask, {3, 3}, p), StatusSizeTooLarge);
    EXPECT_EQ(kbriDilateInit_L({5, 5}, mask, {3, kLim + 1}, p), StatusSizeTooLarge);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(spec.data()[i], 0xC3);
}

// The mask part as read back through the spec's first pointer: grid pointer at offset 0, width at
// 8, height at 16, anchors at 24 and 28, flags at 32.
struct MaskPart {
    const uint8_t* grid;
    int64_t width, height;
    int32_t ax, ay;
    uint32_t flags;
};
// The binary part as read back through the spec's second pointer: three pointers, then the sizes
// at 24 and 32, four int32 fields at 40 to 52, bandStep at 56 and mode at 64.
struct BinaryPart {
    const uint8_t *cells, *erode, *dilate;
    int64_t width, height;
    int32_t ax, ay, right, bottom;
    int64_t bandStep;
    int32_t mode;
};
// memcpy reads a field at any byte offset without alignment or aliasing trouble.
template <class T>
T at(const uint8_t* p, int off) {
    T v;
    std::memcpy(&v, p + off, sizeof v);
    return v;
}
// The spec's bytes 0..7 hold the address of the mask part.
MaskPart maskPartOf(const uint8_t* spec) {
    const uint8_t* m = at<const uint8_t*>(spec, 0);
    return {at<const uint8_t*>(m, 0), at<int64_t>(m, 8),   at<int64_t>(m, 16),
            at<int32_t>(m, 24),       at<int32_t>(m, 28), at<uint32_t>(m, 32)};
}
// The spec's bytes 8..15 hold the address of the binary part.
BinaryPart binaryPartOf(const uint8_t* spec) {
    const uint8_t* b = at<const uint8_t*>(spec, 8);
    return {at<const uint8_t*>(b, 0), at<const uint8_t*>(b, 8), at<const uint8_t*>(b, 16), at<int64_t>(b, 24),
            at<int64_t>(b, 32),       at<int32_t>(b, 40),       at<int32_t>(b, 44),       at<int32_t>(b, 48),
            at<int32_t>(b, 52),       at<int64_t>(b, 56),       at<int32_t>(b, 64)};
}

TEST(DilateErodeSpecL, LayoutOfAnEvenMask) {
    // Every byte is nonzero, so every cell counts as set whatever its value.
    const uint8_t mask[8] = {1, 2, 3, 4, 5, 6, 7, 8};  // 4 wide, 2 high, all set
    int64_t size = 0;
    // The size comes from the erode query and the spec is built by the dilate Init, which works
    // because both share a layout.
    ASSERT_EQ(kbriErodeGetSpecSize_L({20, 10}, {4, 2}, &size), StatusOk);
    GuardedBlock spec(size, 5);
    ASSERT_EQ(kbriDilateInit_L({20, 10}, mask, {4, 2}, reinterpret_cast<DilateErodeSpecL*>(spec.data())), StatusOk);
    EXPECT_TRUE(spec.guardsIntact());
    const MaskPart m = maskPartOf(spec.data());
    // The mask part starts right after the 16-byte header.
    EXPECT_EQ(at<const uint8_t*>(spec.data(), 0), spec.data() + 16);
    // The grid lies 160 bytes into the mask part.
    EXPECT_EQ(m.grid, spec.data() + 16 + 160);
    // The 4x2 mask is grown to the odd 5x3 grid, with its anchor at the centre (2, 1).
    EXPECT_EQ(m.width, 5);
    EXPECT_EQ(m.height, 3);
    EXPECT_EQ(m.ax, 2);
    EXPECT_EQ(m.ay, 1);
    EXPECT_EQ(m.flags, 0u);  // never all ones with an even side
    // Rows of five: a zero top row, then two rows each with a zero first column followed by the
    // four given cells as 255. The given mask therefore sits in the lower right of the grid.
    const uint8_t want[15] = {0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 255, 255, 255, 255};
    EXPECT_EQ(std::memcmp(m.grid, want, 15), 0);
    const BinaryPart b = binaryPartOf(spec.data());
    EXPECT_EQ(at<const uint8_t*>(spec.data(), 8), spec.data() + 16 + kbr::maskPartSize(4, 2));
    // The binary part keeps the mask as given, 4x2, with anchor ((4-1)/2, (2-1)/2) = (1, 0). Right
    // is then 4 - 1 - 1 = 2 and bottom is 2 - 1 - 0 = 1.
    EXPECT_EQ(b.width, 4);
    EXPECT_EQ(b.height, 2);
    EXPECT_EQ(b.ax, 1);
    EXPECT_EQ(b.ay, 0);
    EXPECT_EQ(b.right, 2);
    EXPECT_EQ(b.bottom, 1);
    EXPECT_EQ(b.mode, 0);
    // In mode 0 the erode and dilate pointers both alias the copied cells.
    EXPECT_EQ(b.cells, b.erode);
    EXPECT_EQ(b.cells, b.dilate);
    EXPECT_EQ(std::memcmp(b.cells, mask, 8), 0);  // the bytes as given
    EXPECT_EQ(b.bandStep, 32);                     // max(20, 3) rounded to 16
}

// A fresh spec for each ROI and mask pair shows how bandStep follows the sizes. A mask with no set
// cell gets its own mode.
TEST(DilateErodeSpecL, BandStepAndEmptyMask) {
    std::vector<uint8_t> ones(150 * 3, 1);
    // Sizes, inits and guard-checks a spec, then returns its binary part.
    auto bandStep = [&](ImageSizeL roi, ImageSizeL mask, const uint8_t* m) {
        int64_t size = 0;
        EXPECT_EQ(kbriErodeGetSpecSize_L(roi, mask, &size), StatusOk);
        GuardedBlock spec(size);
        EXPECT_EQ(kbriErodeInit_L(roi, m, mask, reinterpret_cast<DilateErodeSpecL*>(spec.data())), StatusOk);
        EXPECT_TRUE(spec.guardsIntact());
        return binaryPartOf(spec.data());
    };
    // 100 rounded up to a multiple of 16 gives 112.
    EXPECT_EQ(bandStep({100, 50}, {3, 3}, ones.data()).bandStep, 112);
    // A one-pixel ROI with a 150-wide mask pinned at 32.
    EXPECT_EQ(bandStep({1, 1}, {150, 3}, ones.data()).bandStep, 32);
    // A 3x3 mask with no set cell.
    const std::vector<uint8_t> zeros(9, 0);
    int64_t size = 0;
    ASSERT_EQ(kbriErodeGetSpecSize_L({10, 10}, {3, 3}, &size), StatusOk);
    GuardedBlock spec(size);
    ASSERT_EQ(kbriErodeInit_L({10, 10}, zeros.data(), {3, 3}, reinterpret_cast<DilateErodeSpecL*>(spec.data())),
              StatusOk);
    // The empty mask sets mask flags 4. The binary part switches to mode 3 with null erode and
    // dilate pointers, a zero anchor and a zero bandStep, while the cells still hold the zero
    // bytes.
    EXPECT_EQ(maskPartOf(spec.data()).flags, 4u);
    const BinaryPart b = binaryPartOf(spec.data());
    EXPECT_EQ(b.mode, 3);
    EXPECT_EQ(b.erode, nullptr);
    EXPECT_EQ(b.dilate, nullptr);
    EXPECT_EQ(b.ax, 0);
    EXPECT_EQ(b.bandStep, 0);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(b.cells[i], 0);
}

// ---------------------------------------------------------------------------
// The exports against their bordered twins
// ---------------------------------------------------------------------------

template <class F>
class DilateErodeLTest : public ::testing::Test {};
// Each form supplies the element Type and a channel count, so every test below runs once per form.
TYPED_TEST_SUITE(DilateErodeLTest, Forms8to32);

// Runs the bordered twin with `twinWord` and the 64-bit form with `word` on
// the same data; both must write the same bytes.
template <class T, int C>
struct Twins {
    using A = Api<T, C>;
    int w, h;
    std::vector<uint8_t> mask;
    ImageSize maskSize;
    // One-byte blocks that the constructor replaces with properly sized ones.
    GuardedBlock borderSpec{1}, specL{1};
    int borderBuffer = 0;
    int64_t bufferL = 0;

    Twins(int w_, int h_, const std::vector<uint8_t>& m, ImageSize ms) : w(w_), h(h_), mask(m), maskSize(ms) {
        int specSize = 0;
        // The bordered twin reports its spec size and its work buffer size together.
        EXPECT_EQ(A::getSize({w, h}, maskSize, &specSize, &borderBuffer), StatusOk);
        borderSpec = GuardedBlock(specSize);
        uint8_t scratch[1];
        EXPECT_EQ(A::init({w, h}, mask.data(), maskSize,
                          reinterpret_cast<MorphologyBorderSpec*>(borderSpec.data()), scratch),
                  StatusOk);
        int64_t sizeL = 0;
        // The 64-bit spec is sized from the erode query and serves both operations.
        EXPECT_EQ(kbriErodeGetSpecSize_L({w, h}, {maskSize.width, maskSize.height}, &sizeL), StatusOk);
        EXPECT_EQ(kbriErodeGetBufferSize_L({w, h}, {maskSize.width, maskSize.height}, A::type, C, &bufferL),
                  StatusOk);
        specL = GuardedBlock(sizeL, 6);
        EXPECT_EQ(kbriErodeInit_L({w, h}, mask.data(), {maskSize.width, maskSize.height},
                                  reinterpret_cast<DilateErodeSpecL*>(specL.data())),
                  StatusOk);
    }

    // True when both wrote the same ROI and kept their guards.
    bool same(bool dilate, const TestImage<T>& src, int word, int twinWord, const T* value) {
        TestImage<T> a(w, h, C, 0, 12), b(w, h, C, 0, 20, int(sizeof(T)));
        // Each form gets a guarded buffer of exactly the size it asked for, so an overrun shows in
        // the guard check.
        GuardedBlock bufA(borderBuffer, 1), bufB(bufferL, 2);
        // The twin takes int steps and the 64-bit form takes int64 steps over the same source.
        EXPECT_EQ(A::border(dilate, src.roi(), src.stepInt(), a.roi(), a.stepInt(), {w, h}, twinWord, value,
                            reinterpret_cast<const MorphologyBorderSpec*>(borderSpec.data()), bufA.data()),
                  StatusOk);
        EXPECT_EQ(A::wide(dilate, src.roi(), src.step(), b.roi(), b.step(), {w, h}, word, value,
                          reinterpret_cast<const DilateErodeSpecL*>(specL.data()), bufB.data()),
                  StatusOk);
        // The ROIs must match byte for byte, and no guard around the images or the buffers may be
        // touched.
        return a.sameRoi(b) && a.guardsIntact() && b.guardsIntact() && bufA.guardsIntact() && bufB.guardsIntact();
    }
};

TYPED_TEST(DilateErodeLTest, EqualsBorderedTwinOverShapes) {
    using T = typename TypeParam::Type;
    constexpr int C = TypeParam::channels;
    // The seed depends on channels and element size, so each form sees different data.
    Rng rng(0x4c5f + C * 7 + sizeof(T));
    for (const Shape& shape : kShapes) {
        Twins<T, C> twins(shape.w, shape.h, makeMask(shape, rng), {shape.mw, shape.mh});
        // The odd grid yields the anchors that size the source margin and the margin marking.
        const Grid grid = oddGrid(twins.mask, shape.mw, shape.mh);
        for (int k = 0; k < 4; ++k) {
            const int word = randomWord(rng);
            const bool dilate = rng.uniformInt(0, 1);
            // A margin one larger than the larger anchor.
            TestImage<T> src(shape.w, shape.h, C, std::max(grid.ax, grid.ay) + 1);
            src.fill([&](int, int, int) { return randomValue<T>(rng); });
            // The margins are marked by the word's 0xF0 bits, the anchors and the operation before
            // both forms run.
            poisonUnnamedMargins(src, word & 0xF0, grid.ax, grid.ay, dilate);
            T value[4];
            for (T& v : value) v = randomValue<T>(rng);
            // The 8u one-channel dilation twin folds nothing for a first-group word.
            EXPECT_TRUE(twins.same(dilate, src, word, word, value))
                << shape.w << "x" << shape.h << " mask " << shape.mw << "x" << shape.mh << " word 0x" << std::hex
                << word;
        }
    }
}

// A word whose bits 8..11 are set behaves like its twin (word & 0xFF) | ((word >> 4) & 0xF0), and
// bits above 0xFFF are dropped. For example 0x416 gives 0x16 | 0x40 = 0x56, and 0xF0013 gives
// 0x13.
TYPED_TEST(DilateErodeLTest, SecondGroupSidesActAsTheFirst) {
    using T = typename TypeParam::Type;
    constexpr int C = TypeParam::channels;
    Rng rng(12);
    std::vector<uint8_t> mask(9, 1);
    // Clearing the middle-left cell makes the 3x3 mask not full.
    mask[3] = 0;
    Twins<T, C> twins(14, 9, mask, {3, 3});
    struct Pair {
        int word, twin;
    };
    const Pair pairs[] = {{0x301, 0x31}, {0xF00, 0xF0}, {0x1F0, 0xF0}, {0xC06, 0xC6}, {0x1031, 0x31},
                          {0xF0013, 0x13}, {0x416, 0x56}, {0x8000A05, 0xA5}, {0x3FF5, 0xF5}};
    for (const Pair& p : pairs)
        for (bool dilate : {true, false}) {
            // A margin of 2 covers the anchor of 1 on each side of a 3x3 mask.
            TestImage<T> src(14, 9, C, 2);
            src.fill([&](int, int, int) { return randomValue<T>(rng); });
            // The margins follow the twin word, which names the same sides as the wide word.
            poisonUnnamedMargins(src, p.twin & 0xF0, 1, 1, dilate);
            T value[4];
            for (T& v : value) v = randomValue<T>(rng);
            EXPECT_TRUE(twins.same(dilate, src, p.word, p.twin, value)) << std::hex << p.word;
        }
}

// Each status case is built so that it fails on exactly one check. Where two inputs are bad, the
// status shows which check runs first.
TYPED_TEST(DilateErodeLTest, StatusOrder) {
    using T = typename TypeParam::Type;
    constexpr int C = TypeParam::channels;
    using A = Api<T, C>;
    Twins<T, C> twins(8, 8, std::vector<uint8_t>(9, 1), {3, 3});
    const auto* spec = reinterpret_cast<const DilateErodeSpecL*>(twins.specL.data());
    GuardedBlock buffer(twins.bufferL);
    TestImage<T> src(8, 8, C, 1), dst(8, 8, C);
    const T v[4] = {};
    // row is the byte length of one ROI row, so row - 1 is one byte short of the smallest valid
    // step.
    const int64_t e = sizeof(T), row = 8 * C * e, ss = src.step(), ds = dst.step();
    for (bool dilate : {true, false}) {
        // Forwards to the 64-bit form of the current operation, so each call differs from the next
        // only in the argument under test.
        auto run = [&](const T* s, int64_t sStep, T* d, int64_t dStep, ImageSizeL roi, int word, const T* value,
                       const DilateErodeSpecL* p, uint8_t* b) { return A::wide(dilate, s, sStep, d, dStep, roi, word, value, p, b); };
        uint8_t* b = buffer.data();
        // Source, destination, spec and buffer each give NullPointer when null.
        EXPECT_EQ(run(nullptr, ss, dst.roi(), ds, {8, 8}, 1, v, spec, b), StatusNullPointer);
        EXPECT_EQ(run(src.roi(), ss, nullptr, ds, {8, 8}, 1, v, spec, b), StatusNullPointer);
        EXPECT_EQ(run(src.roi(), ss, dst.roi(), ds, {8, 8}, 1, v, nullptr, b), StatusNullPointer);
        EXPECT_EQ(run(src.roi(), ss, dst.roi(), ds, {8, 8}, 1, v, spec, nullptr), StatusNullPointer);
        // FixedValue with a null value and a width of 0: early for C3 and C4.
        EXPECT_EQ(run(src.roi(), ss, dst.roi(), ds, {0, 8}, 6, nullptr, spec, b),
                  C > 1 ? StatusNullPointer : StatusBadSize);
        EXPECT_EQ(run(src.roi(), ss, dst.roi(), ds, {8, 0}, 1, v, spec, b), StatusBadSize);
        EXPECT_EQ(run(src.roi(), ss, dst.roi(), ds, {kLim + 1, 8}, 1, v, spec, b), StatusSizeTooLarge);
        // Word 77 is never reported, so the size check precedes the border check.
        EXPECT_EQ(run(src.roi(), ss, dst.roi(), ds, {8, kLim + 1}, 77, v, spec, b), StatusSizeTooLarge);
        // A source step below one row, and a negative destination step, both fail before the
        // invalid word is noticed.
        EXPECT_EQ(run(src.roi(), row - 1, dst.roi(), ds, {8, 8}, 77, v, spec, b), StatusBadStep);
        EXPECT_EQ(run(src.roi(), ss, dst.roi(), -ds, {8, 8}, 77, v, spec, b), StatusBadStep);
        if (e > 1) {
            // A step that is not a multiple of the element size is refused for types wider than a
            // byte.
            EXPECT_EQ(run(src.roi(), ss + 1, dst.roi(), ds, {8, 8}, 77, v, spec, b), StatusMisalignedStep);
        }
        // Each of these words is refused outright, zero included.
        for (int word : {0x30, 2, 4, 0x7, 0x12, 0xF02, 0x100, 0})
            EXPECT_EQ(run(src.roi(), ss, dst.roi(), ds, {8, 8}, word, v, spec, b), StatusBadBorder) << word;
        // In place: refused by every form, after the border check.
        EXPECT_EQ(run(src.roi(), ss, src.roi(), ss, {8, 8}, 2, v, spec, b), StatusBadBorder);
        // With a valid word, sharing source and destination is refused.
        EXPECT_EQ(run(src.roi(), ss, src.roi(), ss, {8, 8}, 0xF0, v, spec, b), StatusInPlaceNotSupported);
        // One-channel forms test a null FixedValue pointer last.
        EXPECT_EQ(run(src.roi(), ss, dst.roi(), ds, {8, 8}, 6, nullptr, spec, b), StatusNullPointer);
        // Word 0x106, whose second-group bits are set, still needs the FixedValue pointer.
        EXPECT_EQ(run(src.roi(), ss, dst.roi(), ds, {8, 8}, 0x106, nullptr, spec, b), StatusNullPointer);
        // Words 5 and 0xF0 need no FixedValue, so a null pointer passes.
        EXPECT_EQ(run(src.roi(), ss, dst.roi(), ds, {8, 8}, 5, nullptr, spec, b), StatusOk);
        EXPECT_EQ(run(src.roi(), ss, dst.roi(), ds, {8, 8}, 0xF0, nullptr, spec, b), StatusOk);
    }
    // No failing call wrote outside the source image or the buffer.
    EXPECT_TRUE(src.guardsIntact());
    EXPECT_TRUE(buffer.guardsIntact());
}

// Check 8 of the table: a side of exactly 2^31 - 1, then steps of 2^31 - 1 or
// more, with the status of each export. No pixel is read: the checks come
// before any access.
TEST(DilateErodeL, LimitStatusesPerExport) {
    // One-byte spec and buffer suffice because every row's checks fail before either is used.
    uint8_t spec[1], buf[1];
    const auto* s = reinterpret_cast<const DilateErodeSpecL*>(spec);
    uint8_t a8[16];
    int16_t a16[8];
    uint16_t au[8];
    float af[8];
    const int64_t big = 16 * (kLim + 1);  // a step that passes the row check of every form
    // The expected statuses of one export for a side of kLim and for a step of kLim + 1.
    struct Row {
        const char* name;
        StatusCode sizeStatus, stepStatus;
        std::function<StatusCode(int64_t, int64_t)> call;
    };
// Each export reads from PTR and writes to PTR + 1 with the same step, height 4 and word 1. The
// array doubles as the FixedValue.
#define KBR_ROW(NAME, PTR, SZ, ST) \
    {#NAME, SZ, ST, [&](int64_t w, int64_t step) { return NAME(PTR, step, PTR + 1, step, {w, 4}, 1, PTR, s, buf); }}
    // The first four erode rows and the last four dilate rows give SizeTooLarge for both cases.
    // The remaining eight rows give BadSize and BadStep.
    const Row rows[] = {
        KBR_ROW(kbriDilate_8u_C1R_L, a8, StatusBadSize, StatusBadStep),
        KBR_ROW(kbriDilate_8u_C3R_L, a8, StatusSizeTooLarge, StatusSizeTooLarge),
        KBR_ROW(kbriDilate_8u_C4R_L, a8, StatusSizeTooLarge, StatusSizeTooLarge),
        KBR_ROW(kbriDilate_16s_C1R_L, a16, StatusBadSize, StatusBadStep),
        KBR_ROW(kbriDilate_16u_C1R_L, au, StatusBadSize, StatusBadStep),
        KBR_ROW(kbriDilate_32f_C1R_L, af, StatusBadSize, StatusBadStep),
        KBR_ROW(kbriDilate_32f_C3R_L, af, StatusSizeTooLarge, StatusSizeTooLarge),
        KBR_ROW(kbriDilate_32f_C4R_L, af, StatusSizeTooLarge, StatusSizeTooLarge),
        KBR_ROW(kbriErode_8u_C1R_L, a8, StatusBadSize, StatusBadStep),
        KBR_ROW(kbriErode_8u_C3R_L, a8, StatusBadSize, StatusBadStep),
        KBR_ROW(kbriErode_8u_C4R_L, a8, StatusSizeTooLarge, StatusSizeTooLarge),
        KBR_ROW(kbriErode_16s_C1R_L, a16, StatusSizeTooLarge, StatusSizeTooLarge),
        KBR_ROW(kbriErode_16u_C1R_L, au, StatusSizeTooLarge, StatusSizeTooLarge),
        KBR_ROW(kbriErode_32f_C1R_L, af, StatusSizeTooLarge, StatusSizeTooLarge),
        KBR_ROW(kbriErode_32f_C3R_L, af, StatusSizeTooLarge, StatusSizeTooLarge),
        KBR_ROW(kbriErode_32f_C4R_L, af, StatusSizeTooLarge, StatusSizeTooLarge),
    };
#undef KBR_ROW
    for (const Row& r : rows) {
        EXPECT_EQ(r.call(kLim, big), r.sizeStatus) << r.name;
        EXPECT_EQ(r.call(8, kLim + 1), r.stepStatus) << r.name;
        // A side past the limit is SizeTooLarge in every export.
        EXPECT_EQ(r.call(kLim + 1, big), StatusSizeTooLarge) << r.name;
    }
    // The step limit is 2^31 - 1 itself.
    EXPECT_EQ(rows[0].call(8, kLim), StatusBadStep);
    EXPECT_EQ(rows[1].call(8, kLim), StatusSizeTooLarge);
}

// The engine refuses a grid of 2^31 - 1 cells in a direction before it
// reads anything (only a spec not made by Init can hold one).
TEST(DilateErodeL, EngineRefusesAHugeGrid) {
    int64_t size = 0;
    ASSERT_EQ(kbriErodeGetSpecSize_L({8, 8}, {3, 3}, &size), StatusOk);
    GuardedBlock spec(size);
    const std::vector<uint8_t> mask(9, 1);
    ASSERT_EQ(kbriErodeInit_L({8, 8}, mask.data(), {3, 3}, reinterpret_cast<DilateErodeSpecL*>(spec.data())),
              StatusOk);
    // The spec's first eight bytes are read as the mask part's address.
    uint8_t* maskPart;
    std::memcpy(&maskPart, spec.data(), 8);
    const int64_t huge = kLim;
    // The grid width at offset 8 of the mask part is overwritten with kLim, a value Init would not
    // produce for an 8x8 ROI.
    std::memcpy(maskPart + 8, &huge, 8);
    TestImage<uint8_t> src(8, 8), dst(8, 8);
    std::vector<uint8_t> buffer(4096);
    // The call must return SizeTooLarge from the corrupted grid width rather than touch the images
    // or the buffer.
    EXPECT_EQ(kbriDilate_8u_C1R_L(src.roi(), src.step(), dst.roi(), dst.step(), {8, 8}, 1, nullptr,
                                  reinterpret_cast<const DilateErodeSpecL*>(spec.data()), buffer.data()),
              StatusSizeTooLarge);
}

}  // namespace
