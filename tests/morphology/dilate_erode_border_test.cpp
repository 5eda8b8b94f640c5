// Bordered dilation and erosion: spec sizes and layout, and the sixteen
// exports against the plain reference over a table of ROI and mask shapes
// that reaches every path of the engine, with every kind of border word.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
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

// ---------------------------------------------------------------------------
// Sizes and spec layout
// ---------------------------------------------------------------------------

struct SizeCase {
    PixelTypeCode type;
    int channels;
    ImageSize roi, mask;
    // Expected sizes in bytes. A buffer of zero means that case checks only the spec size.
    int spec, buffer;
};

// Picks the GetSize export for a type and channel count. 16s and 16u always use the one-channel
// form. Any type other than 8u, 16s or 16u is sent to a 32f export. For 8u and 32f, any channel
// count other than 1 or 3 lands on the four-channel form.
StatusCode getSizeOf(PixelTypeCode type, int channels, ImageSize roi, ImageSize mask, int* s, int* b) {
    if (type == PixelType8u && channels == 1) return kbriMorphologyBorderGetSize_8u_C1R(roi, mask, s, b);
    if (type == PixelType8u && channels == 3) return kbriMorphologyBorderGetSize_8u_C3R(roi, mask, s, b);
    if (type == PixelType8u) return kbriMorphologyBorderGetSize_8u_C4R(roi, mask, s, b);
    if (type == PixelType16s) return kbriMorphologyBorderGetSize_16s_C1R(roi, mask, s, b);
    if (type == PixelType16u) return kbriMorphologyBorderGetSize_16u_C1R(roi, mask, s, b);
    if (channels == 1) return kbriMorphologyBorderGetSize_32f_C1R(roi, mask, s, b);
    if (channels == 3) return kbriMorphologyBorderGetSize_32f_C3R(roi, mask, s, b);
    return kbriMorphologyBorderGetSize_32f_C4R(roi, mask, s, b);
}

// Spec sizes depend on the mask, not the ROI: 193 for both 3x3 cases, 281 for 4x4, 145 for 1x1.
// The last spec size is written as 136, where the grid starts, plus 21 bytes for the 3x7 grid that
// a 2x6 mask pads to, plus a further term.
TEST(MorphologyBorderSize, PinnedSizes) {
    const SizeCase cases[] = {
        {PixelType8u, 1, {100, 50}, {3, 3}, 193, 816},
        {PixelType8u, 1, {100, 50}, {4, 4}, 281, 1392},
        {PixelType32f, 1, {640, 480}, {5, 3}, 223, 19424},
        {PixelType8u, 1, {10, 10}, {1, 1}, 145, 144},
        // Not monotonic: a 10x3 ROI needs the whole grown ROI (60 pixels)
        // for its strip area, a 10x4 ROI only a 36-pixel strip.
        {PixelType32f, 1, {10, 3}, {3, 3}, 193, 288 + 256 + 64},
        {PixelType32f, 1, {10, 4}, {3, 3}, 193, 288 + 160 + 64},
        // ring = align32(3·3·4) + 3·align32(7·3·4) + 64; the whole grown ROI, 9x4.
        {PixelType32f, 3, {7, 2}, {3, 3}, 193, 416 + 448 + 64},
        {PixelType16u, 1, {9, 9}, {2, 6}, 136 + 21 + 4 * 7 * 4, 0},
    };
    for (const SizeCase& c : cases) {
        // Starts both outputs at -1, so an export that leaves them unwritten fails the comparison.
        int spec = -1, buffer = -1;
        ASSERT_EQ(getSizeOf(c.type, c.channels, c.roi, c.mask, &spec, &buffer), StatusOk);
        EXPECT_EQ(spec, c.spec) << c.roi.width << "x" << c.roi.height;
        // Buffer sizes are only compared where the table pins one.
        if (c.buffer) {
            EXPECT_EQ(buffer, c.buffer) << c.roi.width << "x" << c.roi.height;
        }
    }
    // 432 + 320 + 64 = 816, the same buffer the first pinned case expects. So for that shape the
    // public size is exactly the engine's.
    EXPECT_EQ(kbr::morphRingSize_L({100, 50}, {3, 3}, PixelType8u, 1), 432);
    // The engine's size with the strip of 306 pixels.
    EXPECT_EQ(int64_t(kbr::engineBufferSize({100, 50}, {3, 3}, PixelType8u, 1)), 432 + 320 + 64);
}

TEST(MorphologyBorderSize, Statuses) {
    int s = 0, b = 0;
    // The ROI is also invalid here (zero width), yet the null pointer is reported, so null checks
    // run before size checks.
    EXPECT_EQ(kbriMorphologyBorderGetSize_8u_C1R({0, 5}, {3, 3}, nullptr, &b), StatusNullPointer);
    EXPECT_EQ(kbriMorphologyBorderGetSize_8u_C1R({0, 5}, {3, 3}, &s, nullptr), StatusNullPointer);
    // Every ROI, including a valid 5x5 and the zero-width and zero-height ones, gets BadSize with
    // a bad mask. Both outputs must keep their 77 sentinel.
    for (ImageSize roi : {ImageSize{0, 5}, ImageSize{5, 0}, ImageSize{5, 5}})
        for (ImageSize mask : {ImageSize{3, 0}, ImageSize{-1, 3}}) {
            s = b = 77;
            EXPECT_EQ(kbriMorphologyBorderGetSize_32f_C4R(roi, mask, &s, &b), StatusBadSize);
            EXPECT_EQ(s, 77);
            EXPECT_EQ(b, 77);
        }
    // Sizes beyond 2^31 - 1 are refused rather than wrapped.
    s = b = 77;
    // 2^28 pixels wide by 4 rows, 4 channels and 4-byte floats cannot fit in an int. The buffer
    // output stays untouched.
    EXPECT_EQ(kbriMorphologyBorderGetSize_32f_C4R({1 << 28, 4}, {3, 3}, &s, &b), StatusSizeTooLarge);
    EXPECT_EQ(b, 77);
    // A 65536-square mask has 2^32 cells, which is refused, while a 65536-square 8u ROI is
    // accepted. So the buffer cannot grow with the full ROI area.
    EXPECT_EQ(kbriMorphologyBorderGetSize_8u_C1R({10, 10}, {1 << 16, 1 << 16}, &s, &b), StatusSizeTooLarge);
    EXPECT_EQ(kbriMorphologyBorderGetSize_8u_C1R({1 << 16, 1 << 16}, {3, 3}, &s, &b), StatusOk);
}

// Mirrors the spec header: grid pointer at byte 0, width at 8, height at 12, anchors at 16 and 20,
// flags at 24.
struct SpecView {
    const uint8_t* grid;
    int32_t width, height, ax, ay;
    uint32_t flags;
};
// Reads each field with memcpy, so the raw byte block needs no particular alignment.
SpecView view(const uint8_t* spec) {
    SpecView v;
    std::memcpy(&v.grid, spec, 8);
    std::memcpy(&v.width, spec + 8, 4);
    std::memcpy(&v.height, spec + 12, 4);
    std::memcpy(&v.ax, spec + 16, 4);
    std::memcpy(&v.ay, spec + 20, 4);
    std::memcpy(&v.flags, spec + 24, 4);
    return v;
}

// A 2x2 mask grows to a 3x3 grid with anchor (1,1), and every nonzero cell becomes 255. padAfter 0
// puts the zero row and column at the top and left. padAfter 1 puts them at the bottom and right.
TEST(MorphologyBorderInit, EvenMaskPadding) {
    const uint8_t mask[4] = {1, 128, 255, 7};
    for (int padAfter : {0, 1}) {
        GuardedBlock spec(281, 5);
        kbr::morphologyBorderSpecInit(mask, {2, 2}, reinterpret_cast<MorphologyBorderSpec*>(spec.data()), padAfter);
        const SpecView v = view(spec.data());
        // The grid lives inside the spec block itself, right after the 136-byte header.
        EXPECT_EQ(v.grid, spec.data() + 136);
        EXPECT_EQ(v.width, 3);
        EXPECT_EQ(v.height, 3);
        EXPECT_EQ(v.ax, 1);
        EXPECT_EQ(v.ay, 1);
        EXPECT_EQ(v.flags, 0u);
        const uint8_t want0[9] = {0, 0, 0, 0, 255, 255, 0, 255, 255};
        const uint8_t want1[9] = {255, 255, 0, 255, 255, 0, 0, 0, 0};
        EXPECT_EQ(std::memcmp(v.grid, padAfter ? want1 : want0, 9), 0) << padAfter;
        EXPECT_TRUE(spec.guardsIntact());
    }
}

// Flag 2 marks an odd mask whose cells are all nonzero, and flag 4 a mask that is all zeros. A 2x2
// mask of ones gets 0, because the padding adds zero cells. The spec block also serves as Init's
// scratch buffer here.
TEST(MorphologyBorderInit, FlagTable) {
    struct Case {
        int w, h;
        std::vector<uint8_t> mask;
        uint32_t flags;
    };
    const Case cases[] = {
        {1, 1, {9}, 2},
        {1, 1, {0}, 4},
        {3, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 4},
        {3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 2},
        {3, 3, {1, 1, 1, 1, 0, 1, 1, 1, 1}, 0},
        {2, 2, {1, 1, 1, 1}, 0},  // an even mask never is all ones
        {4, 1, {0, 0, 0, 0}, 4},
        {1, 3, {5, 6, 7}, 2},
    };
    for (const Case& c : cases) {
        GuardedBlock spec(512);
        ASSERT_EQ(kbriMorphologyBorderInit_32f_C3R({4, 4}, c.mask.data(), {c.w, c.h},
                                                   reinterpret_cast<MorphologyBorderSpec*>(spec.data()), spec.data()),
                  StatusOk);
        EXPECT_EQ(view(spec.data()).flags, c.flags) << c.w << "x" << c.h;
    }
}

TEST(MorphologyBorderInit, Statuses) {
    GuardedBlock spec(512);
    auto* s = reinterpret_cast<MorphologyBorderSpec*>(spec.data());
    const uint8_t mask[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    uint8_t buf[4];
    // The ROI is invalid too, and the null mask still wins, so pointer checks precede size checks
    // in Init as well.
    EXPECT_EQ(kbriMorphologyBorderInit_8u_C1R({0, 4}, nullptr, {3, 3}, s, buf), StatusNullPointer);
    EXPECT_EQ(kbriMorphologyBorderInit_8u_C1R({4, 4}, mask, {3, 3}, nullptr, buf), StatusNullPointer);
    EXPECT_EQ(kbriMorphologyBorderInit_8u_C1R({4, 4}, mask, {3, 3}, s, nullptr), StatusNullPointer);
    EXPECT_EQ(kbriMorphologyBorderInit_8u_C1R({4, 0}, mask, {3, 3}, s, buf), StatusBadSize);
    EXPECT_EQ(kbriMorphologyBorderInit_8u_C1R({4, 4}, mask, {0, 3}, s, buf), StatusBadSize);
    // Nothing written on failure.
    for (int i = 0; i < 512; ++i) ASSERT_EQ(spec.data()[i], 0xC3);
    // The eight Init names are one function.
    EXPECT_EQ(reinterpret_cast<void*>(&kbriMorphologyBorderInit_8u_C1R),
              reinterpret_cast<void*>(&kbriMorphologyBorderInit_32f_C4R));
}

// ---------------------------------------------------------------------------
// Exports against the reference
// ---------------------------------------------------------------------------

template <class F>
class DilateErodeBorderTest : public ::testing::Test {};
// Instantiates the suite once per type and channel form listed in Forms8to32.
TYPED_TEST_SUITE(DilateErodeBorderTest, Forms8to32);

TYPED_TEST(DilateErodeBorderTest, MatchesReferenceOverShapesAndWords) {
    using T = typename TypeParam::Type;
    constexpr int C = TypeParam::channels;
    using A = Api<T, C>;
    // The seed mixes in the channel count and element size, so each form draws its own images,
    // masks and words.
    Rng rng(0x4d6f7270 + C * 31 + sizeof(T));
    int caseIndex = 0;
    for (const Shape& shape : kShapes) {
        const std::vector<uint8_t> mask = makeMask(shape, rng);
        // The reference works on the padded odd grid, whose anchors ax and ay also size the source
        // margins below.
        const Grid grid = oddGrid(mask, shape.mw, shape.mh);
        int specSize = 0, bufferSize = 0;
        ASSERT_EQ(A::getSize({shape.w, shape.h}, {shape.mw, shape.mh}, &specSize, &bufferSize), StatusOk);
        // The spec is exactly as large as getSize reports. The guard check after Init shows Init
        // stays inside it, even with only a one-byte scratch.
        GuardedBlock spec(specSize, 1 + caseIndex % 7);
        uint8_t scratch[1];
        auto* pSpec = reinterpret_cast<MorphologyBorderSpec*>(spec.data());
        ASSERT_EQ(A::init({shape.w, shape.h}, mask.data(), {shape.mw, shape.mh}, pSpec, scratch), StatusOk);
        ASSERT_TRUE(spec.guardsIntact());
        // Every side subset for every kind on some shapes, a sample on the others.
        std::vector<int> words;
        // Every fifth shape, starting with the third, runs all 64 combinations of the four kinds
        // 1, 3, 5 and 6 with the sixteen side subsets in bits 4-7. For example, kind 3 with sides
        // 0b0101 gives 0x53. It also runs 0xF0, the only kind-0 word accepted.
        if (caseIndex % 5 == 2) {
            for (int kind : {1, 3, 5, 6})
                for (int sides = 0; sides < 16; ++sides) words.push_back(kind | sides << 4);
            words.push_back(0xF0);
        } else {
            // Other shapes draw six random words, keeping the run short over the whole shape
            // table.
            for (int i = 0; i < 6; ++i) words.push_back(randomWord(rng));
        }
        for (int word : words)
            for (bool dilate : {true, false}) {
                // Shifts the image start by zero to three elements, so rows begin at varied byte
                // offsets.
                const int offset = int(sizeof(T)) * int(rng.uniformInt(0, 3));
                // A margin of the larger anchor plus two leaves room for every read the window can
                // make past the ROI.
                TestImage<T> src(shape.w, shape.h, C, std::max(grid.ax, grid.ay) + 2, 16 + offset, offset);
                src.fill([&](int, int, int) { return randomValue<T>(rng); });
                poisonUnnamedMargins(src, word & 0xF0, grid.ax, grid.ay, dilate);
                TestImage<T> dst(shape.w, shape.h, C, 0, 8 + offset, offset);
                T value[4];
                for (T& v : value) v = randomValue<T>(rng);
                // A fresh buffer per call, so nothing carries over from an earlier run. Its guards
                // prove the export stays within bufferSize.
                GuardedBlock buffer(bufferSize, int(rng.uniformInt(0, 31)));
                const StatusCode st = A::border(dilate, src.roi(), src.stepInt(), dst.roi(), dst.stepInt(),
                                                {shape.w, shape.h}, word, value, pSpec, buffer.data());
                ASSERT_EQ(st, StatusOk) << "word " << word;
                // The reference sees the source with its margins, so words that read real memory
                // beyond the ROI are compared too.
                const Plane<T> want = referenceMorph<T>(sourceOf(src), grid, dilate, word, value);
                std::string where;
                EXPECT_TRUE(sameAs(dst, want, &where))
                    << "shape " << shape.w << "x" << shape.h << " mask " << shape.mw << "x" << shape.mh << " word 0x"
                    << std::hex << word << std::dec << (dilate ? " dilate " : " erode ") << where;
                EXPECT_TRUE(dst.guardsIntact());
                EXPECT_TRUE(buffer.guardsIntact());
            }
        ++caseIndex;
    }
}

// Pins the order of checks: null pointers first, then the border value for multi-channel forms,
// then sizes, steps, step alignment, the border word and finally in-place use.
TYPED_TEST(DilateErodeBorderTest, StatusOrder) {
    using T = typename TypeParam::Type;
    constexpr int C = TypeParam::channels;
    using A = Api<T, C>;
    const uint8_t mask[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    int specSize = 0, bufferSize = 0;
    ASSERT_EQ(A::getSize({8, 8}, {3, 3}, &specSize, &bufferSize), StatusOk);
    GuardedBlock spec(specSize), buffer(bufferSize);
    auto* pSpec = reinterpret_cast<MorphologyBorderSpec*>(spec.data());
    ASSERT_EQ(A::init({8, 8}, mask, {3, 3}, pSpec, buffer.data()), StatusOk);
    TestImage<T> src(8, 8, C, 2), dst(8, 8, C);
    const T value[4] = {};
    const int step = src.stepInt(), dstep = dst.stepInt();
    const int e = int(sizeof(T));
    auto run = [&](const T* s, T* d, ImageSize roi, int word, const T* v, const MorphologyBorderSpec* sp,
                   uint8_t* b, int ss, int ds) { return A::border(true, s, ss, d, ds, roi, word, v, sp, b); };
    EXPECT_EQ(run(nullptr, dst.roi(), {8, 8}, 1, value, pSpec, buffer.data(), step, dstep), StatusNullPointer);
    EXPECT_EQ(run(src.roi(), nullptr, {8, 8}, 1, value, pSpec, buffer.data(), step, dstep), StatusNullPointer);
    EXPECT_EQ(run(src.roi(), dst.roi(), {8, 8}, 1, value, nullptr, buffer.data(), step, dstep), StatusNullPointer);
    EXPECT_EQ(run(src.roi(), dst.roi(), {8, 8}, 1, value, pSpec, nullptr, step, dstep), StatusNullPointer);
    if (C > 1) {
        // The raw word's kind decides, before the size and the border checks.
        EXPECT_EQ(run(src.roi(), dst.roi(), {0, 8}, 6, nullptr, pSpec, buffer.data(), step, dstep), StatusNullPointer);
        // 0x1006 is not a valid word (see 0x1000 below), yet its low nibble 6 still demands the
        // value. The kind is read from the raw word before the word is validated.
        EXPECT_EQ(run(src.roi(), dst.roi(), {8, 8}, 0x1006, nullptr, pSpec, buffer.data(), step, dstep),
                  StatusNullPointer);
        // Kind 5 needs no border value, so a null array passes.
        EXPECT_EQ(run(src.roi(), dst.roi(), {8, 8}, 5, nullptr, pSpec, buffer.data(), step, dstep), StatusOk);
    }
    EXPECT_EQ(run(src.roi(), dst.roi(), {0, 8}, 1, value, pSpec, buffer.data(), step, dstep), StatusBadSize);
    EXPECT_EQ(run(src.roi(), dst.roi(), {8, -1}, 1, value, pSpec, buffer.data(), step, dstep), StatusBadSize);
    // One byte short of a row of 8 pixels, C channels and e bytes each.
    EXPECT_EQ(run(src.roi(), dst.roi(), {8, 8}, 1, value, pSpec, buffer.data(), 8 * C * e - 1, dstep), StatusBadStep);
    EXPECT_EQ(run(src.roi(), dst.roi(), {8, 8}, 1, value, pSpec, buffer.data(), step, 8 * C * e - 1), StatusBadStep);
    if (e > 1) {
        // An odd step for wider elements gives MisalignedStep even with word 77, so alignment is
        // checked before the border word.
        EXPECT_EQ(run(src.roi(), dst.roi(), {8, 8}, 77, value, pSpec, buffer.data(), step + 1, dstep),
                  StatusMisalignedStep);
        EXPECT_EQ(run(src.roi(), dst.roi(), {8, 8}, 77, value, pSpec, buffer.data(), step, dstep + 1),
                  StatusMisalignedStep);
    }
    // Refused words include kinds 0, 2, 4 and 7 alone, kind 0 with only some sides (0x30), and
    // kind 0 with bit 8 (0x1F0). Any bit from 12 up is refused, as is the whole of -1.
    for (int word : {0x1F0, 0xF00, -1, 0x1000, 2, 4, 0x12, 0x7, 0x30, 0xF2, 0})
        EXPECT_EQ(run(src.roi(), dst.roi(), {8, 8}, word, value, pSpec, buffer.data(), step, dstep), StatusBadBorder)
            << word;
    // Accepted words: 0xF0, and valid kinds with any of bits 4-11 set, e.g. 0x101 and 0xFF5.
    for (int word : {0xF0, 0xF1, 0x101, 0xFF5, 0x3})
        EXPECT_EQ(run(src.roi(), dst.roi(), {8, 8}, word, value, pSpec, buffer.data(), step, dstep), StatusOk) << word;
    // In place is refused by every form, after the border check.
    EXPECT_EQ(run(src.roi(), src.roi(), {8, 8}, 2, value, pSpec, buffer.data(), step, step), StatusBadBorder);
    EXPECT_EQ(A::border(false, src.roi(), step, src.roi(), step, {8, 8}, 1, value, pSpec, buffer.data()),
              StatusInPlaceNotSupported);
    EXPECT_EQ(run(src.roi(), src.roi(), {8, 8}, 0xF0, value, pSpec, buffer.data(), step, step),
              StatusInPlaceNotSupported);
    // The refused in-place calls left the source's guards unharmed.
    EXPECT_TRUE(src.guardsIntact());
}

// 0xF1 reads memory like 0xF0; bits 8-11 are side flags for the 8u one-channel
// dilation only.
TEST(DilateErodeBorder, SecondGroupAndReadAllWords) {
    // Each pair below runs two words and expects identical ROIs. 9 is the scalar border value for
    // the one-channel 8u forms.
    Rng rng(91);
    const uint8_t mask[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    int specSize = 0, bufferSize = 0;
    ASSERT_EQ(kbriMorphologyBorderGetSize_8u_C1R({12, 9}, {3, 3}, &specSize, &bufferSize), StatusOk);
    GuardedBlock spec(specSize), buffer(bufferSize);
    auto* pSpec = reinterpret_cast<MorphologyBorderSpec*>(spec.data());
    ASSERT_EQ(kbriMorphologyBorderInit_8u_C1R({12, 9}, mask, {3, 3}, pSpec, buffer.data()), StatusOk);
    TestImage<uint8_t> src(12, 9, 1, 2);
    src.fillRandom(rng);
    TestImage<uint8_t> a(12, 9), b(12, 9);
    auto dilate = [&](int word, TestImage<uint8_t>& d) {
        return kbriDilateBorder_8u_C1R(src.roi(), src.stepInt(), d.roi(), d.stepInt(), {12, 9}, word, 9, pSpec,
                                       buffer.data());
    };
    auto erode = [&](int word, TestImage<uint8_t>& d) {
        return kbriErodeBorder_8u_C1R(src.roi(), src.stepInt(), d.roi(), d.stepInt(), {12, 9}, word, 9, pSpec,
                                      buffer.data());
    };
    ASSERT_EQ(dilate(0xF0, a), StatusOk);
    ASSERT_EQ(dilate(0xF1, b), StatusOk);
    // 0xF0 and 0xF1 give the same output, since 0xF1 reads the margins just like 0xF0.
    EXPECT_TRUE(a.sameRoi(b));
    // Kind 6 with side bit 4 matches kind 6 with bit 8, so bit 8 names the same side as bit 4.
    ASSERT_EQ(dilate(0x16, a), StatusOk);
    ASSERT_EQ(dilate(0x106, b), StatusOk);
    EXPECT_TRUE(a.sameRoi(b));
    // Bits 9 and 11 match bits 5 and 7 in the same way.
    ASSERT_EQ(dilate(0xA06, a), StatusOk);
    ASSERT_EQ(dilate(0xA6, b), StatusOk);
    EXPECT_TRUE(a.sameRoi(b));
    // Erosion ignores bits 8-11: 0xF06 gives plain kind 6.
    ASSERT_EQ(erode(0x6, a), StatusOk);
    ASSERT_EQ(erode(0xF06, b), StatusOk);
    EXPECT_TRUE(a.sameRoi(b));
}

// ---------------------------------------------------------------------------
// Pinned results
// ---------------------------------------------------------------------------

template <class T, int C>
struct Prepared {
    int specSize = 0, bufferSize = 0;
    GuardedBlock spec{1}, buffer{1};
    MorphologyBorderSpec* pSpec = nullptr;
    // Sizes, allocates and inits a spec and buffer of exactly the reported sizes, with the buffer
    // doubling as Init's scratch.
    Prepared(ImageSize roi, const std::vector<uint8_t>& mask, ImageSize maskSize) {
        using A = Api<T, C>;
        EXPECT_EQ(A::getSize(roi, maskSize, &specSize, &bufferSize), StatusOk);
        spec = GuardedBlock(specSize);
        buffer = GuardedBlock(bufferSize);
        pSpec = reinterpret_cast<MorphologyBorderSpec*>(spec.data());
        EXPECT_EQ(A::init(roi, mask.data(), maskSize, pSpec, buffer.data()), StatusOk);
    }
};

TEST(DilateErodeBorder, PinnedCornerOfRepeatEdge) {
    Rng rng(5);
    TestImage<uint8_t> src(9, 8), dst(9, 8);
    src.fillRandom(rng);
    // A 5x5 mask of ones anchors at (2,2). At (0,0) the window spans -2..2 on each axis.
    Prepared<uint8_t, 1> r({9, 8}, std::vector<uint8_t>(25, 1), {5, 5});
    ASSERT_EQ(kbriDilateBorder_8u_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {9, 8}, BorderRepeatEdge, 0,
                                      r.pSpec, r.buffer.data()),
              StatusOk);
    // With the edge repeated, the clamped columns and rows only repeat pixels 0..2, so the maximum
    // is over the 3x3 top-left box.
    uint8_t want = 0;
    for (int y = 0; y <= 2; ++y)
        for (int x = 0; x <= 2; ++x) want = std::max(want, src.at(x, y));
    EXPECT_EQ(dst.at(0, 0), want);
}

TEST(DilateErodeBorder, PinnedThreeChannelsApart) {
    TestImage<uint8_t> src(2, 1, 3), dst(2, 1, 3);
    const uint8_t px[6] = {200, 10, 0, 0, 50, 7};
    for (int i = 0; i < 6; ++i) src.at(i / 3, 0, i % 3) = px[i];
    // A 1x3 mask over a two-pixel row covers both pixels at either x. Each channel takes its own
    // maximum: max(200,0)=200, max(10,50)=50, max(0,7)=7.
    Prepared<uint8_t, 3> r({2, 1}, std::vector<uint8_t>(3, 1), {3, 1});
    ASSERT_EQ(kbriDilateBorder_8u_C3R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {2, 1}, BorderRepeatEdge,
                                      nullptr, r.pSpec, r.buffer.data()),
              StatusOk);
    for (int x = 0; x < 2; ++x) {
        EXPECT_EQ(dst.at(x, 0, 0), 200);
        EXPECT_EQ(dst.at(x, 0, 1), 50);
        EXPECT_EQ(dst.at(x, 0, 2), 7);
    }
}

TEST(DilateErodeBorder, PinnedEvenMaskLooksRightAndDown) {
    Rng rng(6);
    TestImage<float> src(11, 7, 1, 1), dst(11, 7);
    src.fillRandom(rng);
    Prepared<float, 1> r({11, 7}, std::vector<uint8_t>(4, 1), {2, 2});
    // 0xF0 reads the source margin directly, so the last column uses column 11 and the last row
    // uses row 7 from the one-pixel margin.
    ASSERT_EQ(kbriDilateBorder_32f_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {11, 7}, 0xF0, 0.f,
                                       r.pSpec, r.buffer.data()),
              StatusOk);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 11; ++x) {
            // The padded grid puts its ones at offsets 0 and +1 from the anchor, so each output is
            // the maximum of its own pixel and those to its right and below.
            const float want = std::max(std::max(src.at(x, y), src.at(x + 1, y)),
                                        std::max(src.at(x, y + 1), src.at(x + 1, y + 1)));
            EXPECT_EQ(dst.at(x, y), want) << x << "," << y;
        }
}

TEST(DilateErodeBorder, NeutralBorderNeverWins) {
    TestImage<float> src(4, 3), dst(4, 3);
    // x+y is far below one float step at 1e30, so every pixel rounds to -1e30f. Any border value
    // above that, such as the 0 passed here, would show at the corner.
    src.fill([](int x, int y, int) { return -1e30f - float(x + y); });
    Prepared<float, 1> r({4, 3}, std::vector<uint8_t>(9, 1), {3, 3});
    ASSERT_EQ(kbriDilateBorder_32f_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {4, 3}, BorderNeutral, 0.f,
                                       r.pSpec, r.buffer.data()),
              StatusOk);
    EXPECT_EQ(dst.at(0, 0), src.at(1, 1));
    // A window of minus infinity: the full-mask passes keep it, the masked
    // loop starts from the most negative finite float and keeps that.
    TestImage<float> inf(4, 3, 1, 1);
    inf.fill([](int, int, int) { return -INFINITY; });
    ASSERT_EQ(kbriDilateBorder_32f_C1R(inf.roi(), inf.stepInt(), dst.roi(), dst.stepInt(), {4, 3}, 0xF0, 0.f,
                                       r.pSpec, r.buffer.data()),
              StatusOk);
    EXPECT_EQ(dst.at(2, 1), -INFINITY);
    // The all-ones 3x3 mask above is the case FlagTable marks with flag 2. The cross has zero
    // cells, so it takes the masked loop.
    Prepared<float, 1> cross({4, 3}, {0, 1, 0, 1, 1, 1, 0, 1, 0}, {3, 3});
    ASSERT_EQ(kbriDilateBorder_32f_C1R(inf.roi(), inf.stepInt(), dst.roi(), dst.stepInt(), {4, 3}, 0xF0, 0.f,
                                       cross.pSpec, cross.buffer.data()),
              StatusOk);
    EXPECT_EQ(dst.at(2, 1), -FLT_MAX);
}

TEST(DilateErodeBorder, IntegerExtremesOfTheStartValue) {
    TestImage<int16_t> s16(5, 5, 1, 2), d16(5, 5);
    s16.fill([](int, int, int) { return int16_t(-32768); });
    // A checkerboard mask forces the masked loop for 16s dilation. A result of -32768 everywhere
    // shows the loop's start value is the type's minimum, not something above it.
    Prepared<int16_t, 1> r16({5, 5}, {1, 0, 1, 0, 1, 0, 1, 0, 1}, {3, 3});
    ASSERT_EQ(kbriDilateBorder_16s_C1R(s16.roi(), s16.stepInt(), d16.roi(), d16.stepInt(), {5, 5}, 0xF0, 0, r16.pSpec,
                                       r16.buffer.data()),
              StatusOk);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(d16.at(x, y), -32768);
    TestImage<uint16_t> su(5, 5, 1, 2), du(5, 5);
    su.fill([](int, int, int) { return uint16_t(65535); });
    // Likewise for 16u erosion: 65535 survives, so the start value is the type's maximum.
    Prepared<uint16_t, 1> ru({5, 5}, {1, 0, 1, 0, 1, 0, 1, 0, 1}, {3, 3});
    ASSERT_EQ(kbriErodeBorder_16u_C1R(su.roi(), su.stepInt(), du.roi(), du.stepInt(), {5, 5}, 0xF0, 0, ru.pSpec,
                                      ru.buffer.data()),
              StatusOk);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(du.at(x, y), 65535);
}

}  // namespace
