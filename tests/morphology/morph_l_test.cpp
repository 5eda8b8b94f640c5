// Opening, closing, top-hat, black-hat and gradient with 64-bit sizes: the
// spec and buffer sizes, the compositions against a reference with the
// enlarged path written out (the first step over the ROI grown on the
// first-group sides, reading the source; the second reading those values),
// the border words, the modes, even masks, and the statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bit_image.h"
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
using A8 = Api<uint8_t, 1>;
using A32f3 = Api<float, 3>;

// Widths above this are out of range for the _L entry points. Because kLim is int64_t, kLim + 1 is
// 2^31 and does not overflow.
constexpr int64_t kLim = INT32_MAX;
// The values are the op argument of Api::morphL and the index into opName and fns. The loops over
// 0..4 depend on this order, and the check "op < 2" below selects opening and closing.
enum Op { kOpen = 0, kClose = 1, kTophat = 2, kBlackhat = 3, kGradient = 4 };
// There is no bounds check, so callers must pass 0..4.
const char* opName(int op) {
    static const char* names[] = {"open", "close", "tophat", "blackhat", "gradient"};
    return names[op];
}

// ---------------------------------------------------------------------------
// Sizes
// ---------------------------------------------------------------------------

TEST(MorphSpecL, PinnedSizes) {
    int64_t b1 = 0, b2 = 0, b3 = 0, buffer = 0, spec = 0;
    // A ROI of 1000 gives less than 1002, but 1002 and 1004 give the same 24208, so widening the
    // ROI does not always change the erode buffer size.
    ASSERT_EQ(kbriErodeGetBufferSize_L({1000, 1000}, {3, 3}, PixelType8u, 1, &b1), StatusOk);
    ASSERT_EQ(kbriErodeGetBufferSize_L({1002, 1002}, {3, 3}, PixelType8u, 1, &b2), StatusOk);
    ASSERT_EQ(kbriErodeGetBufferSize_L({1004, 1004}, {3, 3}, PixelType8u, 1, &b3), StatusOk);
    EXPECT_EQ(b1, 24112);
    EXPECT_EQ(b2, 24208);
    EXPECT_EQ(b3, 24208);
    // Same ROI and mask as above, but for the composed operations, which need a separate query.
    ASSERT_EQ(kbriMorphGetBufferSize_L({1000, 1000}, {3, 3}, PixelType8u, 1, &buffer), StatusOk);
    EXPECT_EQ(buffer, 1076512);
    ASSERT_EQ(kbriMorphGetSpecSize_L({1000, 1000}, {3, 3}, PixelType8u, 1, &spec), StatusOk);
    EXPECT_EQ(spec, 48955);
    // The spec size does not depend on type and channels; the buffer does.
    int64_t spec2 = 0, buffer2 = 0;
    // A 32f four-channel query gets exactly the spec size of the 8u one-channel query.
    ASSERT_EQ(kbriMorphGetSpecSize_L({1000, 1000}, {3, 3}, PixelType32f, 4, &spec2), StatusOk);
    EXPECT_EQ(spec2, spec);
    // Single-channel 1u is given the same composition buffer as single-channel 8u.
    ASSERT_EQ(kbriMorphGetBufferSize_L({1000, 1000}, {3, 3}, PixelType1u, 1, &buffer2), StatusOk);
    EXPECT_EQ(buffer2, buffer);
}

TEST(MorphSpecL, Statuses) {
    int64_t s = 77;
    // Only statuses are checked here, never what lands in s. A null output pointer is reported
    // even for a valid ROI.
    EXPECT_EQ(kbriMorphGetSpecSize_L({10, 10}, {3, 3}, 1, 1, nullptr), StatusNullPointer);
    // Width over the limit with a zero height gives BadSize, so the zero side is reported before
    // the oversize.
    EXPECT_EQ(kbriMorphGetSpecSize_L({kLim + 1, 0}, {3, 3}, 1, 1, &s), StatusBadSize);
    // Oversize together with an unknown pixel type gives SizeTooLarge, so the size is checked
    // before the type.
    EXPECT_EQ(kbriMorphGetSpecSize_L({kLim + 1, 5}, {3, 3}, 99, 1, &s), StatusSizeTooLarge);
    EXPECT_EQ(kbriMorphGetSpecSize_L({5, 5}, {3, 3}, 99, 1, &s), StatusBadPixelType);
    EXPECT_EQ(kbriMorphGetSpecSize_L({5, 5}, {3, 3}, 13, 2, &s), StatusBadNumChannels);
    // The grown ROI beyond the limit; a 1x1 mask grows nothing.
    EXPECT_EQ(kbriMorphGetSpecSize_L({kLim, 5}, {3, 3}, 1, 1, &s), StatusSizeTooLarge);
    EXPECT_EQ(kbriMorphGetSpecSize_L({kLim, 5}, {1, 1}, 1, 1, &s), StatusOk);
    EXPECT_EQ(kbriMorphGetBufferSize_L({5, 5}, {3, 3}, 1, 1, nullptr), StatusNullPointer);
    EXPECT_EQ(kbriMorphGetBufferSize_L({5, 0}, {3, 3}, 1, 1, &s), StatusBadSize);
    // Unlike the spec query, the buffer query accepts a width of kLim with a 3x3 mask.
    EXPECT_EQ(kbriMorphGetBufferSize_L({kLim, 5}, {3, 3}, 1, 1, &s), StatusOk);  // grown sizes contribute 0
    const uint8_t mask[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    // The loop at the end expects every byte of this block to still read 0xC3, so none of the
    // refused Init calls below may write into the spec.
    GuardedBlock spec(2048);
    auto* p = reinterpret_cast<MorphSpecL*>(spec.data());
    EXPECT_EQ(kbriMorphInit_L({kLim + 1, 5}, nullptr, {3, 3}, 1, 1, p), StatusSizeTooLarge);  // before the pointers
    // The following calls each fail on one argument: null mask, zero mask height, pixel type 2,
    // zero channels, and a ROI that only the 3x3 growth pushes past the limit.
    EXPECT_EQ(kbriMorphInit_L({5, 5}, nullptr, {3, 3}, 1, 1, p), StatusNullPointer);
    EXPECT_EQ(kbriMorphInit_L({5, 5}, mask, {3, 0}, 1, 1, p), StatusBadSize);
    EXPECT_EQ(kbriMorphInit_L({5, 5}, mask, {3, 3}, 2, 1, p), StatusBadPixelType);
    EXPECT_EQ(kbriMorphInit_L({5, 5}, mask, {3, 3}, 1, 0, p), StatusBadNumChannels);
    EXPECT_EQ(kbriMorphInit_L({kLim, 5}, mask, {3, 3}, 1, 1, p), StatusSizeTooLarge);
    for (int i = 0; i < 2048; ++i) ASSERT_EQ(spec.data()[i], 0xC3);
    // SetMode checks the spec pointer before the mode value.
    EXPECT_EQ(kbriMorphSetMode_L(0, nullptr), StatusNullPointer);
}

// ---------------------------------------------------------------------------
// Reference
// ---------------------------------------------------------------------------

struct Parsed {
    // kind is the low four bits, first is the first-group sides (bits 4-7), and second is the
    // second-group sides (bits 8-11) that the first group does not already name. ok marks a word
    // the API should refuse.
    int kind, first, second;
    bool ok;
};
// Worked examples. 0x116 gives kind 6, first 0x10, second 0x100 & ~0x100 = 0. 0x316 gives second
// 0x200. 0x1F0 has kind 0 but exactly the four first-group sides and no second group left, so it
// is accepted as kind 5, the same as 0xF0.
Parsed parseRef(int word) {
    Parsed p{word & 0xF, word & 0xF0, 0, true};
    p.second = word & 0xF00 & ~(p.first << 4);
    // Casting to unsigned makes negative words fail too: -1 becomes 0xFFFFFFFF, which is above
    // 0xFFF.
    if (uint32_t(word) > 0xFFF) p.ok = false;
    // Kinds other than 1, 3, 5 and 6 are accepted only as the word with all four first-group sides
    // and nothing else. So 0x10, 0x30 and 0xF00 are marked not ok.
    if (p.kind != 1 && p.kind != 3 && p.kind != 5 && p.kind != 6) {
        if (p.second != 0 || p.first != 0xF0) p.ok = false;
        p.kind = 5;
    }
    return p;
}

// Builds the expected plane from referenceMorph. The first step uses the grid g from the mask. The
// second step uses r, the grid of the reflected mask, or g again when noReflect is set. The
// boolean passed to referenceMorph is true for dilation.
template <class T>
Plane<T> referenceL(int op, const SourceView<T>& src, const std::vector<uint8_t>& mask, int mw, int mh, int word,
                    const T* value, bool noReflect, bool keepNegative) {
    const int w = src.width, h = src.height, C = src.channels;
    const Parsed p = parseRef(word);
    const Grid g = oddGrid(mask, mw, mh, 0);
    const Grid r = noReflect ? g : oddGrid(reflected(mask), mw, mh, 1);
    Plane<T> out(w, h, C);
    // With raise set, top-hat and black-hat are expected to floor at 0. The KeepNegative test pins
    // this: 0 by default, -90 with MorphModeKeepNegative. The gradient always passes false.
    const bool raise = !keepNegative;
    // The gradient is the dilation by g minus the erosion by r, both directly over the ROI. It
    // uses only the low byte of the word, so it has no second group and no enlargement.
    if (op == kGradient) {
        const Plane<T> d = referenceMorph<T>(src, g, true, word & 0xFF, value);
        const Plane<T> e = referenceMorph<T>(src, r, false, word & 0xFF, value);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < C; ++c) out.at(x, y, c) = subtractRef(d.at(x, y, c), e.at(x, y, c), false);
        return out;
    }
    // Opening and top-hat erode first and then dilate; closing and black-hat do the reverse.
    const bool open = op == kOpen || op == kTophat;
    // The enlargement by the second step's reach on first-group sides.
    const int left = (p.first & 0x40) ? r.ax : 0, right = (p.first & 0x80) ? r.width - 1 - r.ax : 0;
    const int top = (p.first & 0x10) ? r.ay : 0, bottom = (p.first & 0x20) ? r.height - 1 - r.ay : 0;
    const int gw = w + left + right, gh = h + top + bottom;
    // Second-group sides are shifted down into the first-group bit positions and join the first
    // step's sides. For 0x316, first 0x10 | (0x200 >> 4) = 0x30.
    const int firstSides = (p.first | p.second >> 4) & 0xF0;
    // The first step runs over the grown gw x gh grid. The source view is shifted so that the grid
    // starts left columns and top rows before the ROI.
    const Plane<T> first = referenceMorph<T>(shiftedView(src, -left, -top, gw, gh), g, !open, p.kind | firstSides, value);
    // The second step reads the first step's values shifted back so that they align with the ROI,
    // and it only names the first-group sides.
    const Plane<T> second = referenceMorph<T>(shiftedView(sourceOf(first), left, top, w, h), r, open, p.kind | p.first, value);
    if (op == kOpen || op == kClose) return second;
    // Top-hat is source minus opening; black-hat is closing minus source.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < C; ++c)
                out.at(x, y, c) = op == kTophat ? subtractRef(src.at(x, y, c), second.at(x, y, c), raise)
                                                : subtractRef(second.at(x, y, c), src.at(x, y, c), raise);
    return out;
}

template <class T, int C>
struct SpecL {
    // Placeholder blocks, replaced in the constructor once the sizes are known.
    GuardedBlock spec{1}, buffer{1};
    MorphSpecL* p = nullptr;
    SpecL(ImageSizeL roi, const std::vector<uint8_t>& mask, ImageSizeL maskSize) {
        int64_t s = 0, b = 0;
        EXPECT_EQ(kbriMorphGetSpecSize_L(roi, maskSize, Api<T, C>::type, C, &s), StatusOk);
        EXPECT_EQ(kbriMorphGetBufferSize_L(roi, maskSize, Api<T, C>::type, C, &b), StatusOk);
        // The placeholder block is replaced here, so p must be taken afterwards to point into the
        // final spec block.
        spec = GuardedBlock(s, 5);
        buffer = GuardedBlock(b, 3);
        p = reinterpret_cast<MorphSpecL*>(spec.data());
        // The Init result and the guard check are expectations, so a failure is reported while the
        // object is still built.
        EXPECT_EQ(kbriMorphInit_L(roi, mask.data(), maskSize, Api<T, C>::type, C, p), StatusOk);
        EXPECT_TRUE(spec.guardsIntact());
    }
};

// The words: kinds alone, first-group sides, second-group sides, both, and
// the four sides alone.
int randomWordL(Rng& rng) {
    // Only kinds 1, 3, 5 and 6 appear here. Case 3 can yield a kind alone or a side named in both
    // groups. Case 4 and the default give 0xF0 and 0x1F0, which parseRef treats alike.
    static const int kinds[] = {1, 3, 5, 6};
    const int kind = kinds[rng.uniformInt(0, 3)];
    switch (rng.uniformInt(0, 5)) {
        case 0: return kind;
        case 1: return kind | int(rng.uniformInt(1, 15)) << 4;
        case 2: return kind | int(rng.uniformInt(1, 15)) << 8;
        case 3: return kind | int(rng.uniformInt(0, 15)) << 4 | int(rng.uniformInt(0, 15)) << 8;
        case 4: return 0xF0;
        default: return 0x1F0;
    }
}

template <class F>
class MorphLTest : public ::testing::Test {};
// Every form in Forms8to32 provides Type and channels, which the tests below read.
TYPED_TEST_SUITE(MorphLTest, Forms8to32);

TYPED_TEST(MorphLTest, MatchesReferenceWithEnlargedPath) {
    using T = typename TypeParam::Type;
    constexpr int C = TypeParam::channels;
    using A = Api<T, C>;
    // The seed depends on channels and element size, so each form draws different data.
    Rng rng(0x4C4C + C + sizeof(T));
    struct Case {
        int w, h, mw, mh;
        Pattern pattern;
    };
    // The cases include even masks (4x2, 2x4) and a 1x1 mask, which grows nothing.
    const Case cases[] = {{13, 9, 3, 3, Pattern::Ones},  {17, 10, 3, 3, Pattern::Random}, {20, 6, 5, 3, Pattern::Cross},
                          {6, 5, 5, 5, Pattern::Random}, {9, 8, 1, 1, Pattern::Ones},     {11, 9, 3, 5, Pattern::Random},
                          {12, 8, 4, 2, Pattern::Random}, {10, 7, 2, 4, Pattern::Ones}};
    for (const Case& cs : cases) {
        // makeMask reads only mw, mh and pattern; w and h just fill the Shape.
        const std::vector<uint8_t> mask = makeMask({cs.w, cs.h, cs.mw, cs.mh, cs.pattern}, rng);
        // One spec serves every op and word of the case, so no call may change it.
        SpecL<T, C> sp({cs.w, cs.h}, mask, {cs.mw, cs.mh});
        for (int op = 0; op < 5; ++op)
            for (int k = 0; k < 4; ++k) {
                int word = randomWordL(rng);
                // The gradient only takes the low byte, so the second-group flags are dropped.
                if (op == kGradient) word &= 0xFF;
                // The margin must hold an enlargement plus the first step's own reach. Each is at
                // most max(mw, mh) - 1, so a 5x3 mask needs at most 8, and the margin is 11.
                const int reach = 2 * std::max(cs.mw, cs.mh);
                TestImage<T> src(cs.w, cs.h, C, reach + 1);
                src.fill([&](int, int, int) { return randomValue<T>(rng); });
                TestImage<T> dst(cs.w, cs.h, C, 0, 8);
                // Four entries cover any channel count of the forms.
                T value[4];
                for (T& v : value) v = randomValue<T>(rng);
                const StatusCode st = A::morphL(op, src.roi(), src.step(), dst.roi(), dst.step(), {cs.w, cs.h}, word,
                                                value, sp.p, sp.buffer.data());
                ASSERT_EQ(st, StatusOk) << opName(op) << " word " << std::hex << word;
                // No mode was set on sp, so the reference runs with reflection and with
                // differences floored at 0.
                const Plane<T> want = referenceL<T>(op, sourceOf(src), mask, cs.mw, cs.mh, word, value, false, false);
                std::string where;
                EXPECT_TRUE(sameAs(dst, want, &where)) << opName(op) << " " << cs.w << "x" << cs.h << " mask "
                                                      << cs.mw << "x" << cs.mh << " word 0x" << std::hex << word
                                                      << std::dec << " " << where;
                EXPECT_TRUE(dst.guardsIntact());
                EXPECT_TRUE(sp.buffer.guardsIntact());
            }
    }
}

TYPED_TEST(MorphLTest, WordsModesAndLimits) {
    using T = typename TypeParam::Type;
    constexpr int C = TypeParam::channels;
    using A = Api<T, C>;
    Rng rng(73);
    // The mask is asymmetric so that reflecting it changes the erosion, which the gradient check
    // below relies on.
    const std::vector<uint8_t> mask = {1, 1, 0, 0, 1, 0, 1, 0, 0};  // asymmetric
    SpecL<T, C> sp({14, 9}, mask, {3, 3});
    TestImage<T> src(14, 9, C, 5);
    src.fill([&](int, int, int) { return randomValue<T>(rng); });
    const T value[4] = {T(3), T(4), T(5), T(6)};
    auto run = [&](int op, int word, TestImage<T>& d) {
        return A::morphL(op, src.roi(), src.step(), d.roi(), d.step(), {14, 9}, word, value, sp.p, sp.buffer.data());
    };
    // Word equivalences.
    const std::pair<int, int> same[] = {{0x116, 0x16}, {0x1F0, 0xF0}, {0x1F5, 0xF5}, {0x3F3, 0xF3}};
    for (auto [a, b] : same)
        for (int op : {kOpen, kClose}) {
            TestImage<T> da(14, 9, C), db(14, 9, C);
            ASSERT_EQ(run(op, a, da), StatusOk);
            ASSERT_EQ(run(op, b, db), StatusOk);
            EXPECT_TRUE(da.sameRoi(db)) << std::hex << a;
        }
    for (int op = 0; op < 5; ++op) {
        TestImage<T> d(14, 9, C);
        // These are the words parseRef marks not ok: a kind outside 1, 3, 5 and 6 without exactly
        // the four first-group sides, bits above 0xFFF, or a negative word.
        for (int word : {0xF00, 0x10, 0x1000, 0x30, -1, 2})
            EXPECT_EQ(run(op, word, d), StatusBadBorder) << opName(op) << " " << word;
    }
    // Modes.
    for (int mode : {2, 3, 6, -1}) EXPECT_EQ(kbriMorphSetMode_L(mode, sp.p), StatusUnsupportedMode);
    TestImage<T> g0(14, 9, C), g1(14, 9, C), b0(14, 9, C), b1(14, 9, C);
    // These results are taken in the default mode, for comparison after the mode change.
    ASSERT_EQ(run(kGradient, 1, g0), StatusOk);
    ASSERT_EQ(run(kBlackhat, 6, b0), StatusOk);
    ASSERT_EQ(kbriMorphSetMode_L(MorphModeNoReflect | MorphModeKeepNegative, sp.p), StatusOk);
    ASSERT_EQ(run(kGradient, 1, g1), StatusOk);
    ASSERT_EQ(run(kBlackhat, 6, b1), StatusOk);
    EXPECT_FALSE(g0.sameRoi(g1));  // the gradient erodes with the second-step spec
    // With both flags set, the gradient and black-hat match a reference that uses g in both steps
    // and keeps negatives.
    const Plane<T> wantG = referenceL<T>(kGradient, sourceOf(src), mask, 3, 3, 1, value, true, true);
    EXPECT_TRUE(sameAs(g1, wantG));
    const Plane<T> wantB = referenceL<T>(kBlackhat, sourceOf(src), mask, 3, 3, 6, value, true, true);
    EXPECT_TRUE(sameAs(b1, wantB));
    // Restores the Init mode so that the limit checks below run in the default state.
    ASSERT_EQ(kbriMorphSetMode_L(MorphModeDefault, sp.p), StatusOk);
    // A ROI side of 2^31 - 1: after the border check in opening and closing,
    // first in the others. No pixel is read.
    TestImage<T> d(14, 9, C);
    // This step is wide enough for a ROI of kLim pixels at 16 bytes each (float, four channels),
    // and as int64 it cannot overflow.
    const int64_t bigStep = 16 * (kLim + 1);
    for (int op = 0; op < 5; ++op) {
        const StatusCode bad = A::morphL(op, src.roi(), bigStep, d.roi(), bigStep, {kLim, 9}, 2, value, sp.p,
                                         sp.buffer.data());
        EXPECT_EQ(bad, op < 2 ? StatusBadBorder : StatusSizeTooLarge) << opName(op);
        // With the valid word 1, every op reports the oversize.
        EXPECT_EQ(A::morphL(op, src.roi(), bigStep, d.roi(), bigStep, {kLim, 9}, 1, value, sp.p, sp.buffer.data()),
                  StatusSizeTooLarge)
            << opName(op);
    }
    // The differences refuse a source equal to the destination.
    for (int op = 2; op < 5; ++op)
        EXPECT_EQ(A::morphL(op, src.roi(), src.step(), src.roi(), src.step(), {14, 9}, 1, value, sp.p,
                            sp.buffer.data()),
                  StatusInPlaceNotSupported);
}

// A 16s and a 32f black-hat where the closing lies below the source: 0
// after Init, negative with MorphModeKeepNegative; the gradient keeps its
// negatives in both modes.
TEST(MorphL, KeepNegative) {
    // Only the top-left cell of the mask is set, and the source is a flat 100.
    const std::vector<uint8_t> mask = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    SpecL<int16_t, 1> s16({6, 5}, mask, {3, 3});
    TestImage<int16_t> src(6, 5), dst(6, 5);
    src.fill([](int, int, int) { return int16_t(100); });
    const int16_t ten = 10;
    ASSERT_EQ(kbriMorphBlackhat_16s_C1R_L(src.roi(), src.step(), dst.roi(), dst.step(), {6, 5}, 6, &ten, s16.p,
                                          s16.buffer.data()),
              StatusOk);
    // By default the black-hat difference is floored at 0.
    EXPECT_EQ(dst.at(2, 4), 0);
    ASSERT_EQ(kbriMorphSetMode_L(MorphModeKeepNegative, s16.p), StatusOk);
    ASSERT_EQ(kbriMorphBlackhat_16s_C1R_L(src.roi(), src.step(), dst.roi(), dst.step(), {6, 5}, 6, &ten, s16.p,
                                          s16.buffer.data()),
              StatusOk);
    // -90 = closing - 100, so the closing at (2,4) is 10, the fixed value passed in, and the
    // difference is kept negative.
    EXPECT_EQ(dst.at(2, 4), -90);
    // The same check for 32f.
    SpecL<float, 1> s32({6, 5}, mask, {3, 3});
    TestImage<float> fs(6, 5), fd(6, 5);
    fs.fill([](int, int, int) { return 100.f; });
    const float tenf = 10.f;
    ASSERT_EQ(kbriMorphBlackhat_32f_C1R_L(fs.roi(), fs.step(), fd.roi(), fd.step(), {6, 5}, 6, &tenf, s32.p,
                                          s32.buffer.data()),
              StatusOk);
    EXPECT_EQ(fd.at(2, 4), 0.f);
    ASSERT_EQ(kbriMorphSetMode_L(MorphModeKeepNegative, s32.p), StatusOk);
    ASSERT_EQ(kbriMorphBlackhat_32f_C1R_L(fs.roi(), fs.step(), fd.roi(), fd.step(), {6, 5}, 6, &tenf, s32.p,
                                          s32.buffer.data()),
              StatusOk);
    EXPECT_EQ(fd.at(2, 4), -90.f);
}

// The closing with 0x16 reads the two rows above the ROI (its first step
// runs one row higher); 0x106 enlarges nothing but its first step reads the
// row above.
TEST(MorphL, FirstStepReadsTheNamedRows) {
    Rng rng(2);
    const std::vector<uint8_t> ones(9, 1);
    SpecL<uint8_t, 1> sp({10, 6}, ones, {3, 3});
    // 0x16 names top in the first group, so the ROI grows one row up and the first step reaches
    // one row further: 2 rows in total. 0x106 names top only in the second group, so there is no
    // enlargement, and only the first step's reach of 1 row applies.
    for (int word : {0x16, 0x106}) {
        const int reach = word == 0x16 ? 2 : 1;
        // A margin of 4 gives room for the rows written at -reach - 1.
        TestImage<uint8_t> src(10, 6, 1, 4), a(10, 6), b(10, 6);
        src.fillRandom(rng);
        const uint8_t value = 7;
        ASSERT_EQ(kbriMorphClose_8u_C1R_L(src.roi(), src.step(), a.roi(), a.step(), {10, 6}, word, &value, sp.p,
                                          sp.buffer.data()),
                  StatusOk);
        // Rows beyond the reach changed: same result. Within it: it shows.
        for (int x = -4; x < 14; ++x) src.at(x, -reach - 1) = 255;
        ASSERT_EQ(kbriMorphClose_8u_C1R_L(src.roi(), src.step(), b.roi(), b.step(), {10, 6}, word, &value, sp.p,
                                          sp.buffer.data()),
                  StatusOk);
        EXPECT_TRUE(a.sameRoi(b)) << word;
        // This row lies within the reach, so the result must change.
        for (int x = 0; x < 10; ++x) src.at(x, -reach) = 255;
        ASSERT_EQ(kbriMorphClose_8u_C1R_L(src.roi(), src.step(), b.roi(), b.step(), {10, 6}, word, &value, sp.p,
                                          sp.buffer.data()),
                  StatusOk);
        EXPECT_FALSE(a.sameRoi(b)) << word;
    }
}

// An even mask: the results of the bordered state for words without side
// flags; nothing read behind the caller's mask array, nothing written
// behind the reported sizes.
TEST(MorphL, EvenMaskMatchesTheBorderedState) {
    Rng rng(4);
    const std::vector<uint8_t> maskBytes = {1, 0, 1, 1, 1, 0, 0, 1};  // 4 x 2
    // The mask is copied into a guarded block so that its guards are checked after Init.
    GuardedBlock mask(8, 1);
    std::memcpy(mask.data(), maskBytes.data(), 8);
    int64_t specSize = 0, bufferSize = 0;
    ASSERT_EQ(kbriMorphGetSpecSize_L({16, 9}, {4, 2}, PixelType8u, 1, &specSize), StatusOk);
    ASSERT_EQ(kbriMorphGetBufferSize_L({16, 9}, {4, 2}, PixelType8u, 1, &bufferSize), StatusOk);
    GuardedBlock spec(specSize), buffer(bufferSize);
    auto* p = reinterpret_cast<MorphSpecL*>(spec.data());
    ASSERT_EQ(kbriMorphInit_L({16, 9}, mask.data(), {4, 2}, PixelType8u, 1, p), StatusOk);
    EXPECT_TRUE(spec.guardsIntact());
    EXPECT_TRUE(mask.guardsIntact());
    int stateSize = 0, advBuffer = 0;
    // The Adv routines take int sizes and steps, unlike the _L ones.
    ASSERT_EQ(kbriMorphAdvGetSize_8u_C1R({16, 9}, {4, 2}, &stateSize, &advBuffer), StatusOk);
    GuardedBlock state(stateSize), adv(advBuffer);
    ASSERT_EQ(kbriMorphAdvInit_8u_C1R({16, 9}, maskBytes.data(), {4, 2}, reinterpret_cast<MorphAdvSpec*>(state.data()),
                                      adv.data()),
              StatusOk);
    // Ops 0..3 only, with words that name no sides.
    for (int op = 0; op < 4; ++op)
        for (int word : {1, 3, 5, 6}) {
            TestImage<uint8_t> src(16, 9, 1, 4), a(16, 9), b(16, 9);
            src.fillRandom(rng);
            const uint8_t value = 9;
            ASSERT_EQ(A8::morphL(op, src.roi(), src.step(), a.roi(), a.step(), {16, 9}, word, &value, p,
                                              buffer.data()),
                      StatusOk);
            // stepInt gives the same steps as int for the Adv call.
            ASSERT_EQ(A8::adv(op, src.roi(), src.stepInt(), b.roi(), b.stepInt(), {16, 9}, word, &value,
                                           reinterpret_cast<const MorphAdvSpec*>(state.data()), adv.data()),
                      StatusOk);
            EXPECT_TRUE(a.sameRoi(b)) << opName(op) << " " << word;
            EXPECT_TRUE(buffer.guardsIntact());
        }
    // The enlarged path stays inside the reported buffer.
    TestImage<uint8_t> src(16, 9, 1, 4), d(16, 9);
    src.fillRandom(rng);
    const uint8_t value = 9;
    // Words that name sides (all four, kind 6 with all four, and second-group ones) take the
    // enlarged path. Only the status and the buffer guards are checked.
    for (int word : {0xF0, 0xF6, 0x5A1, 0xC03})
        for (int op = 0; op < 4; ++op)
            ASSERT_EQ(A8::morphL(op, src.roi(), src.step(), d.roi(), d.step(), {16, 9}, word, &value, p,
                                              buffer.data()),
                      StatusOk);
    EXPECT_TRUE(buffer.guardsIntact());
}

TEST(MorphL, OneByOneMaskGivesZeroDifferences) {
    Rng rng(6);
    // With a 1x1 mask, opening, closing, dilation and erosion return the source, so every
    // difference is 0 whatever the word or value.
    SpecL<float, 3> sp({7, 5}, {1}, {1, 1});
    TestImage<float> src(7, 5, 3, 1), d(7, 5, 3);
    src.fillRandom(rng);
    for (int op : {kTophat, kBlackhat, kGradient})
        for (int word : {1, 0xF0, 0x36}) {
            const float value[3] = {1.f, 2.f, 3.f};
            ASSERT_EQ(A32f3::morphL(op, src.roi(), src.step(), d.roi(), d.step(), {7, 5}, word, value, sp.p,
                                            sp.buffer.data()),
                      StatusOk);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 7; ++x)
                    for (int c = 0; c < 3; ++c) EXPECT_EQ(d.at(x, y, c), 0.f);
        }
}

// ---------------------------------------------------------------------------
// 1u
// ---------------------------------------------------------------------------

TEST(MorphL1u, MatchesReferenceWithEnlargedPath) {
    Rng rng(0x1B);
    // Indexed by Op.
    static const decltype(&kbriMorphOpen_1u_C1R_L) fns[] = {kbriMorphOpen_1u_C1R_L, kbriMorphClose_1u_C1R_L,
                                                             kbriMorphTophat_1u_C1R_L, kbriMorphBlackhat_1u_C1R_L,
                                                             kbriMorphGradient_1u_C1R_L};
    for (int n = 0; n < 150; ++n) {
        // Random sizes: widths up to 40 bits, so rows straddle bytes, and masks up to 5x4,
        // including even ones.
        const int w = int(rng.uniformInt(1, 40)), h = int(rng.uniformInt(1, 8));
        const int mw = int(rng.uniformInt(1, 5)), mh = int(rng.uniformInt(1, 4));
        std::vector<uint8_t> mask(std::size_t(mw * mh));
        // Unlike makeMask, the mask may be all zeros here.
        for (auto& m : mask) m = rng.uniformInt(0, 2) ? 1 : 0;
        const int op = int(rng.uniformInt(0, 4));
        // Only kinds 1, 5 and 6 are drawn for 1u.
        static const int kinds[] = {1, 5, 6};
        int word = kinds[rng.uniformInt(0, 2)] | int(rng.uniformInt(0, 15)) << 4 | int(rng.uniformInt(0, 15)) << 8;
        if (rng.uniformInt(0, 5) == 0) word = 0xF0;
        if (op == kGradient) word &= 0xFF;
        // 5 ^ 3 = 6, so the gradient never runs with kind 5.
        if (op == kGradient && (word & 0xF) == 5) word ^= 3;
        // Binary images, so the value is 0 or 1.
        const uint8_t value = uint8_t(rng.uniformInt(0, 1));
        // Bit offsets of the first pixel within its byte, 0..7.
        const int so = int(rng.uniformInt(0, 7)), dof = int(rng.uniformInt(0, 7));
        const int margin = 2 * std::max(mw, mh) + 2;
        // One byte per pixel in the step test of the opening and closing.
        BitImage src(w, h, so, margin, rng, w), dst(w, h, dof, 1, rng, w);
        int64_t specSize = 0, bufferSize = 0;
        ASSERT_EQ(kbriMorphGetSpecSize_L({w, h}, {mw, mh}, PixelType1u, 1, &specSize), StatusOk);
        ASSERT_EQ(kbriMorphGetBufferSize_L({w, h}, {mw, mh}, PixelType1u, 1, &bufferSize), StatusOk);
        GuardedBlock spec(specSize), buffer(bufferSize);
        auto* p = reinterpret_cast<MorphSpecL*>(spec.data());
        ASSERT_EQ(kbriMorphInit_L({w, h}, mask.data(), {mw, mh}, PixelType1u, 1, p), StatusOk);
        // Each call passes a row pointer, a byte step and a bit offset for both images.
        ASSERT_EQ(fns[op](src.row(0), src.step(), so, dst.row(0), dst.step(), dof, {w, h}, word, &value, p,
                          buffer.data()),
                  StatusOk)
            << opName(op) << " word " << std::hex << word;
        // Bits outside the ROI in dst must be unchanged.
        EXPECT_TRUE(dst.onlyRoiChanged());
        EXPECT_TRUE(buffer.guardsIntact());
        // Reference, with the enlarged first step.
        const Parsed pr = parseRef(word);
        // For mw = 4, ax is 1 and the reflected reach rx is 2.
        const int ax = (mw - 1) / 2, ay = (mh - 1) / 2;
        const std::vector<uint8_t> rmask = reflected(mask);
        const BitSource s = [&](int x, int y) { return src.get(x, y); };
        std::vector<uint8_t> want(std::size_t(w) * h);
        if (op == kGradient) {
            const auto d = binaryStep(s, w, h, mask, mw, mh, ax, ay, true, word, value);
            const auto e = binaryStep(s, w, h, rmask, mw, mh, mw - 1 - ax, mh - 1 - ay, false, word, value);
            // Binary differences are and-not: the dilation set minus the erosion set.
            for (std::size_t i = 0; i < want.size(); ++i) want[i] = d[i] && !e[i];
        } else {
            const bool open = op == kOpen || op == kTophat;
            const int rx = mw - 1 - ax, ry = mh - 1 - ay;  // reach of the reflected mask's anchor
            // Left growth uses the reflected reach and right growth uses ax. With mw = 4 and a
            // first group of 0xC0, the grid widens by 2 on the left and 1 on the right.
            const int left = (pr.first & 0x40) ? rx : 0, right = (pr.first & 0x80) ? ax : 0;
            const int top = (pr.first & 0x10) ? ry : 0, bottom = (pr.first & 0x20) ? ay : 0;
            const int gw = w + left + right, gh = h + top + bottom;
            const BitSource shifted = [&](int x, int y) { return src.get(x - left, y - top); };
            const auto first = binaryStep(shifted, gw, gh, mask, mw, mh, ax, ay, !open,
                                          pr.kind | pr.first | (pr.second >> 4), value);
            // Maps ROI coordinates into the grown grid: (x, y) reads index (y + top) * gw + x +
            // left.
            const BitSource t = [&](int x, int y) { return bool(first[std::size_t((y + top) * gw + x + left)]); };
            const auto second =
                binaryStep(t, w, h, rmask, mw, mh, mw - 1 - ax, mh - 1 - ay, open, pr.kind | pr.first, value);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const std::size_t i = std::size_t(y * w + x);
                    want[i] = op == kOpen || op == kClose ? second[i]
                              : op == kTophat             ? (src.get(x, y) && !second[i])
                                                          : (second[i] && !src.get(x, y));
                }
        }
        // Every pixel is compared, and the first mismatch stops the test with its position.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(dst.get(x, y), bool(want[std::size_t(y * w + x)]))
                    << opName(op) << " " << w << "x" << h << " mask " << mw << "x" << mh << " word 0x" << std::hex
                    << word << std::dec << " at " << x << "," << y;
    }
}

TEST(MorphL1u, Statuses) {
    Rng rng(12);
    const std::vector<uint8_t> ones(9, 1);
    int64_t specSize = 0, bufferSize = 0;
    ASSERT_EQ(kbriMorphGetSpecSize_L({64, 4}, {3, 3}, PixelType1u, 1, &specSize), StatusOk);
    ASSERT_EQ(kbriMorphGetBufferSize_L({64, 4}, {3, 3}, PixelType1u, 1, &bufferSize), StatusOk);
    GuardedBlock spec(specSize), buffer(bufferSize);
    auto* p = reinterpret_cast<MorphSpecL*>(spec.data());
    ASSERT_EQ(kbriMorphInit_L({64, 4}, ones.data(), {3, 3}, PixelType1u, 1, p), StatusOk);
    std::vector<uint8_t> src(512), dst(512);
    const uint8_t v = 1;
    // Opening and closing want a byte per pixel in their steps.
    EXPECT_EQ(kbriMorphOpen_1u_C1R_L(src.data(), 8, 0, dst.data(), 8, 0, {64, 4}, 1, &v, p, buffer.data()),
              StatusBadStep);
    EXPECT_EQ(kbriMorphOpen_1u_C1R_L(src.data(), 64, 0, dst.data(), 64, 0, {64, 4}, 1, &v, p, buffer.data()),
              StatusOk);
    EXPECT_EQ(kbriMorphGradient_1u_C1R_L(src.data(), 8, 0, dst.data(), 8, 0, {64, 4}, 1, &v, p, buffer.data()),
              StatusOk);
    // The first step refuses a negative bit offset.
    EXPECT_EQ(kbriMorphClose_1u_C1R_L(src.data(), 64, -1, dst.data(), 64, 0, {64, 4}, 1, &v, p, buffer.data()),
              StatusBadSize);
    // So it does on the enlarged path, where the first step's source offset
    // moves by the enlargement (nothing enlarged on the left with these words).
    static const decltype(&kbriMorphOpen_1u_C1R_L) openClose[] = {kbriMorphOpen_1u_C1R_L, kbriMorphClose_1u_C1R_L,
                                                                   kbriMorphTophat_1u_C1R_L,
                                                                   kbriMorphBlackhat_1u_C1R_L};
    // The source sits 384 bytes (6 rows of 64) into this array, so any read above the ROI stays
    // inside it.
    std::vector<uint8_t> around(1024);
    for (auto fn : openClose)
        for (int word : {0x16, 0x21, 0x106, 0xF0})
            for (int bit : {-1, -9, 8}) {
                // After each refused call, all 512 bytes must still hold 0x5A, meaning nothing was
                // written.
                std::fill(dst.begin(), dst.end(), uint8_t(0x5A));
                EXPECT_EQ(
                    fn(around.data() + 384, 64, bit, dst.data() + 256, 64, 0, {64, 4}, word, &v, p, buffer.data()),
                    StatusBadSize)
                    << std::hex << word << std::dec << " offset " << bit;
                EXPECT_EQ(std::count(dst.begin(), dst.end(), uint8_t(0x5A)), 512);
            }
    // With a valid width, the bad offset is reported even though the value is null.
    EXPECT_EQ(kbriMorphGradient_1u_C1R_L(src.data(), 8, -1, dst.data(), 8, 0, {64, 4}, 6, nullptr, p, buffer.data()),
              StatusBadSize);
    // With a zero width and word 6, the null value is reported instead of the size.
    EXPECT_EQ(kbriMorphGradient_1u_C1R_L(src.data(), 8, 0, dst.data(), 8, 0, {0, 4}, 6, nullptr, p, buffer.data()),
              StatusNullPointer);
    // Kind 3 is refused for 1u, which matches the kinds drawn above.
    EXPECT_EQ(kbriMorphGradient_1u_C1R_L(src.data(), 8, 0, dst.data(), 8, 0, {64, 4}, 3, &v, p, buffer.data()),
              StatusBadBorder);
    EXPECT_EQ(kbriMorphGradient_1u_C1R_L(src.data(), 8, 0, dst.data(), 8, 0, {kLim, 4}, 3, &v, p, buffer.data()),
              StatusSizeTooLarge);
    // The top-hat refuses an in-place call, while the opening below accepts it.
    EXPECT_EQ(kbriMorphTophat_1u_C1R_L(src.data(), 64, 0, src.data(), 64, 0, {64, 4}, 1, &v, p, buffer.data()),
              StatusInPlaceNotSupported);
    EXPECT_EQ(kbriMorphOpen_1u_C1R_L(src.data(), 64, 0, src.data(), 64, 0, {64, 4}, 1, &v, p, buffer.data()), StatusOk);
    EXPECT_TRUE(buffer.guardsIntact());
}

}  // namespace
