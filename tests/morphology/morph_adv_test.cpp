// Opening, closing, top-hat, black-hat and gradient with a border word: the
// state, the compositions against the composed reference (the bordered
// reference of each step and the form's subtraction), the mode, the pinned
// cases and the check orders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bit_image.h"
#include "kbrcv.h"
#include "morph_api.h"
#include "morph_cases.h"
#include "morph_reference.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;
using namespace morphtest;

// Checks the bordered opening, closing, top-hat, black-hat and gradient of each pixel form against
// a reference built on planes, and checks their statuses. referenceComposition chains
// referenceMorph steps and subtracts, following the word rules the library applies to each step.
// AdvState gets a state and work buffer from advGetSize and builds the state with advInit; one
// state serves every op and word for its ROI and mask. The typed tests run over Forms8to32 through
// Api. The 1u tests use BitImage and a bitwise reference of their own. Op numbers match the order
// of the Api adv arrays.
enum Op { kOpen = 0, kClose = 1, kTophat = 2, kBlackhat = 3, kGradient = 4 };
// Indexes by Op without a range check, so op must be 0..4.
const char* opName(int op) {
    static const char* names[] = {"open", "close", "tophat", "blackhat", "gradient"};
    return names[op];
}

// The composition, step by step on planes.
template <class T>
Plane<T> referenceComposition(int op, const SourceView<T>& src, const std::vector<uint8_t>& mask, int mw, int mh,
                              int word, const T* value, bool noReflect, bool foldSecondGroupOnDilate) {
    const int w = src.width, h = src.height, C = src.channels;
    // g is the first step's grid. r, used by the second step, is the reflected mask, unless
    // noReflect keeps the mask as given; the mode test sets noReflect after MorphModeNoReflect.
    const Grid g = oddGrid(mask, mw, mh, 0);
    const Grid r = noReflect ? g : oddGrid(reflected(mask), mw, mh, 1);
    // One step of the composition. Only the word's low byte reaches referenceMorph. With fold set,
    // a dilation also moves the second group, bits 8-11, into bits 4-7; e.g. stepWord 0x316 gives
    // 0x16 | 0x30 = 0x36.
    auto stepRef = [&](const SourceView<T>& in, bool dilate, int stepWord, const Grid& grid) {
        int wd = stepWord & 0xFF;
        if (dilate && foldSecondGroupOnDilate) wd |= (stepWord >> 4) & 0xF0;
        return referenceMorph<T>(in, grid, dilate, wd, value);
    };
    const int kind = word & 0xF;
    // The second step takes only the kind, and any kind other than 1, 3, 5 or 6 becomes 5; e.g.
    // 0xF0 has kind 0 and gives 5, while 0x36 gives 6.
    const int word2 = (kind == 1 || kind == 3 || kind == 5 || kind == 6) ? kind : 5;
    Plane<T> out(w, h, C);
    // Fills out with subtractRef of a and b for each sample; the last argument tells subtractRef
    // whether T is floating point.
    auto combine = [&](auto a, auto b) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < C; ++c) out.at(x, y, c) = subtractRef(a(x, y, c), b(x, y, c), std::is_floating_point_v<T>);
    };
    // The accessor keeps a reference to the plane, so the plane must outlive the combine call that
    // reads it, as d, e and second do.
    auto planeAt = [](const Plane<T>& p) { return [&p](int x, int y, int c) { return p.at(x, y, c); }; };
    auto srcAt = [&](int x, int y, int c) { return src.at(x, y, c); };
    if (op == kGradient) {
        // The gradient is dilation minus erosion, both taken on the source with the full word and
        // the unreflected grid; it has no second step.
        const Plane<T> d = stepRef(src, true, word, g), e = stepRef(src, false, word, g);
        combine(planeAt(d), planeAt(e));
        return out;
    }
    // Opening and top-hat erode and then dilate; closing and black-hat dilate and then erode. The
    // second step reads the first step's plane through sourceOf.
    const bool open = op == kOpen || op == kTophat;
    const Plane<T> first = stepRef(src, !open, word, g);
    const Plane<T> second = stepRef(sourceOf(first), open, word2, r);
    if (op == kOpen || op == kClose) return second;
    // Top-hat is source minus opening; black-hat is closing minus source.
    if (op == kTophat) combine(srcAt, planeAt(second));
    else combine(planeAt(second), srcAt);
    return out;
}

// A state and a buffer for one ROI and mask.
template <class T, int C>
struct AdvState {
    using A = Api<T, C>;
    // Both blocks are placeholders until the constructor replaces them with blocks of the sizes
    // advGetSize reports.
    GuardedBlock state{1}, buffer{1};
    MorphAdvSpec* p = nullptr;
    AdvState(ImageSize roi, const std::vector<uint8_t>& mask, ImageSize maskSize) {
        int s = 0, b = 0;
        // The sizes come from the form's own advGetSize. Init then builds the state in the guarded
        // block, and the guard check catches any write by init past the reported state size.
        EXPECT_EQ(A::advGetSize(roi, maskSize, &s, &b), StatusOk);
        state = GuardedBlock(s, 3);
        buffer = GuardedBlock(b, 7);
        p = reinterpret_cast<MorphAdvSpec*>(state.data());
        EXPECT_EQ(A::advInit(roi, mask.data(), maskSize, p, buffer.data()), StatusOk);
        EXPECT_TRUE(state.guardsIntact());
    }
};

// Pins exact sizes for three forms, then the statuses for a null output pointer, a zero ROI
// height, a zero mask width and an oversized ROI.
TEST(MorphAdv, PinnedSizes) {
    int s = 0, b = 0;
    ASSERT_EQ(kbriMorphAdvGetSize_8u_C1R({100, 50}, {3, 3}, &s, &b), StatusOk);
    EXPECT_EQ(s, 459);
    EXPECT_EQ(b, 8288);
    ASSERT_EQ(kbriMorphAdvGetSize_1u_C1R({100, 50}, {3, 3}, &s, &b), StatusOk);
    EXPECT_EQ(s, 393);
    EXPECT_EQ(b, 11680);
    ASSERT_EQ(kbriMorphAdvGetSize_32f_C3R({10, 4}, {4, 2}, &s, &b), StatusOk);
    EXPECT_EQ(s, 15 + 2 * (136 + 15 + 4 * 3 * 6) + 64);
    EXPECT_EQ(kbriMorphAdvGetSize_16s_C1R({10, 4}, {4, 2}, nullptr, &b), StatusNullPointer);
    EXPECT_EQ(kbriMorphAdvGetSize_16s_C1R({10, 0}, {4, 2}, &s, &b), StatusBadSize);
    EXPECT_EQ(kbriMorphAdvGetSize_1u_C1R({10, 4}, {0, 2}, &s, &b), StatusBadSize);
    EXPECT_EQ(kbriMorphAdvGetSize_32f_C4R({1 << 24, 200}, {3, 3}, &s, &b), StatusSizeTooLarge);
}

// One ROI, mask size and pattern. The list includes even mask sides, a 1x1 mask and a 7x5 mask
// larger than its 5x4 ROI.
struct AdvCase {
    int w, h, mw, mh;
    Pattern pattern;
};
const AdvCase kAdvCases[] = {
    {13, 9, 3, 3, Pattern::Ones},   {13, 9, 3, 3, Pattern::Cross},  {17, 11, 3, 3, Pattern::Random},
    {40, 6, 4, 3, Pattern::Random}, {9, 7, 2, 2, Pattern::Ones},    {8, 5, 1, 3, Pattern::Random},
    {5, 4, 7, 5, Pattern::Random},  {21, 3, 5, 5, Pattern::Ones},   {11, 10, 1, 1, Pattern::Ones},
    {12, 12, 6, 4, Pattern::Dense},
};

template <class F>
class MorphAdvTest : public ::testing::Test {};
TYPED_TEST_SUITE(MorphAdvTest, Forms8to32);

TYPED_TEST(MorphAdvTest, MatchesComposedReference) {
    using T = typename TypeParam::Type;
    constexpr int C = TypeParam::channels;
    using A = Api<T, C>;
    // The seed differs by channel count and sample size, so the forms see different images.
    Rng rng(0xADu + C * 3 + sizeof(T));
    for (const AdvCase& ac : kAdvCases) {
        const Shape shape{ac.w, ac.h, ac.mw, ac.mh, ac.pattern};
        const std::vector<uint8_t> mask = makeMask(shape, rng);
        AdvState<T, C> st({ac.w, ac.h}, mask, {ac.mw, ac.mh});
        // Each op gets three words: 0xF0, a random word, and a random word that, for every op but
        // the gradient, also carries a nonzero second group in bits 8-11.
        for (int op = 0; op < 5; ++op)
            for (int k = 0; k < 3; ++k) {
                int word = k == 0 ? 0xF0 : randomWord(rng);
                if (op == kGradient && (word & 0xF) == BorderNeutral) word ^= 0x3;  // Neutral -> FixedValue
                // The first step gets the word as it is, second group included
                // (only the 8u one-channel dilation reads it).
                if (k == 2 && op != kGradient && word != 0xF0) word |= int(rng.uniformInt(1, 15)) << 8;
                const int reach = std::max(ac.mw, ac.mh);
                TestImage<T> src(ac.w, ac.h, C, reach + 1);
                src.fill([&](int, int, int) { return randomValue<T>(rng); });
                TestImage<T> dst(ac.w, ac.h, C, 0, 12);
                // One border value per channel, up to four; one-channel forms get value[0] through
                // valueArg.
                T value[4];
                for (T& v : value) v = randomValue<T>(rng);
                const StatusCode status = A::adv(op, src.roi(), src.stepInt(), dst.roi(), dst.stepInt(),
                                                 {ac.w, ac.h}, word, value, st.p, st.buffer.data());
                ASSERT_EQ(status, StatusOk) << opName(op) << " word " << word;
                // Only the 8u one-channel reference folds the second group into its dilation,
                // matching the note above the word.
                const Plane<T> want = referenceComposition<T>(op, sourceOf(src), mask, ac.mw, ac.mh, word, value,
                                                              false, sizeof(T) == 1 && C == 1);
                std::string where;
                EXPECT_TRUE(sameAs(dst, want, &where))
                    << opName(op) << " " << ac.w << "x" << ac.h << " mask " << ac.mw << "x" << ac.mh << " word 0x"
                    << std::hex << word << std::dec << " " << where;
                // Guards on dst and on the work buffer must survive every op, which catches writes
                // past the ROI or past the buffer size.
                EXPECT_TRUE(dst.guardsIntact());
                EXPECT_TRUE(st.buffer.guardsIntact());
            }
    }
}

// A 1x1 mask, set or clear, makes opening and closing copy the source and makes every difference
// zero for each word tried. The in-place rules follow.
TYPED_TEST(MorphAdvTest, OneByOneMaskAndInPlace) {
    using T = typename TypeParam::Type;
    constexpr int C = TypeParam::channels;
    using A = Api<T, C>;
    Rng rng(17);
    for (uint8_t byte : {0, 1}) {
        AdvState<T, C> st({9, 6}, {byte}, {1, 1});
        for (int word : {1, 3, 6, 0xF0, 0x36}) {
            TestImage<T> src(9, 6, C, 1), dst(9, 6, C);
            src.fill([&](int, int, int) { return randomValue<T>(rng); });
            const T value[4] = {};
            for (int op = 0; op < 5; ++op) {
                ASSERT_EQ(A::adv(op, src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {9, 6}, word, value, st.p,
                                 st.buffer.data()),
                          StatusOk);
                for (int y = 0; y < 6; ++y)
                    for (int x = 0; x < 9; ++x)
                        for (int c = 0; c < C; ++c)
                            EXPECT_EQ(dst.at(x, y, c), op < 2 ? src.at(x, y, c) : T(0)) << opName(op);
            }
        }
    }
    // Opening and closing may write over their source.
    const std::vector<uint8_t> mask = {1, 1, 0, 1, 1, 1, 0, 1, 0};
    AdvState<T, C> st({15, 8}, mask, {3, 3});
    for (int op : {kOpen, kClose}) {
        TestImage<T> src(15, 8, C, 1), out(15, 8, C);
        src.fill([&](int, int, int) { return randomValue<T>(rng); });
        const T value[4] = {};
        ASSERT_EQ(A::adv(op, src.roi(), src.stepInt(), out.roi(), out.stepInt(), {15, 8}, 1, value, st.p,
                         st.buffer.data()),
                  StatusOk);
        // The in-place run overwrites src, so it must equal out, which was computed first from the
        // same source.
        ASSERT_EQ(A::adv(op, src.roi(), src.stepInt(), src.roi(), src.stepInt(), {15, 8}, 1, value, st.p,
                         st.buffer.data()),
                  StatusOk);
        EXPECT_TRUE(src.sameRoi(out)) << opName(op);
        // The differences refuse it, after their other checks.
        EXPECT_EQ(A::adv(op + 2, src.roi(), src.stepInt(), src.roi(), src.stepInt(), {15, 8}, 1, value, st.p,
                         st.buffer.data()),
                  StatusInPlaceNotSupported);
        // With word 2 the same in-place call reports BadBorder instead, so the border check runs
        // before the in-place check. op + 2 maps opening to top-hat and closing to black-hat.
        EXPECT_EQ(A::adv(op + 2, src.roi(), src.stepInt(), src.roi(), src.stepInt(), {15, 8}, 2, value, st.p,
                         st.buffer.data()),
                  StatusBadBorder);
    }
    TestImage<T> img(15, 8, C);
    const T value[4] = {};
    // The gradient also refuses to run in place.
    EXPECT_EQ(A::adv(kGradient, img.roi(), img.stepInt(), img.roi(), img.stepInt(), {15, 8}, 1, value, st.p,
                     st.buffer.data()),
              StatusInPlaceNotSupported);
}

// Each call breaks one or more rules, and the expected status shows which check runs first, for
// every op and form.
TYPED_TEST(MorphAdvTest, StatusOrder) {
    using T = typename TypeParam::Type;
    constexpr int C = TypeParam::channels;
    using A = Api<T, C>;
    AdvState<T, C> st({8, 8}, std::vector<uint8_t>(9, 1), {3, 3});
    TestImage<T> src(8, 8, C, 1), dst(8, 8, C);
    const T value[4] = {};
    const int ss = src.stepInt(), ds = dst.stepInt(), e = int(sizeof(T));
    uint8_t* b = st.buffer.data();
    for (int op = 0; op < 5; ++op) {
        auto run = [&](const T* s, int sStep, T* d, int dStep, ImageSize roi, int word, const T* v,
                       const MorphAdvSpec* p, uint8_t* buf) { return A::adv(op, s, sStep, d, dStep, roi, word, v, p, buf); };
        // A null source, a null state and a null buffer each give NullPointer while every other
        // argument is valid.
        EXPECT_EQ(run(nullptr, ss, dst.roi(), ds, {8, 8}, 1, value, st.p, b), StatusNullPointer);
        EXPECT_EQ(run(src.roi(), ss, dst.roi(), ds, {8, 8}, 1, value, nullptr, b), StatusNullPointer);
        EXPECT_EQ(run(src.roi(), ss, dst.roi(), ds, {8, 8}, 1, value, st.p, nullptr), StatusNullPointer);
        if (C > 1) {
            // With more than one channel, a null value array is reported ahead of the zero width,
            // so the pointer checks run before the size check.
            EXPECT_EQ(run(src.roi(), ss, dst.roi(), ds, {0, 8}, 6, nullptr, st.p, b), StatusNullPointer);
        }
        EXPECT_EQ(run(src.roi(), ss, dst.roi(), ds, {0, 8}, 1, value, st.p, b), StatusBadSize);
        // The gradient compares the steps with one channel's worth.
        const int shortStep = (op == kGradient ? 8 * e : 8 * C * e) - e;
        EXPECT_EQ(run(src.roi(), shortStep, dst.roi(), ds, {8, 8}, 77, value, st.p, b), StatusBadStep);
        if (e > 1) {
            // One byte added to the step misaligns it for 16-bit and 32-bit samples.
            EXPECT_EQ(run(src.roi(), ss + 1, dst.roi(), ds, {8, 8}, 77, value, st.p, b), StatusMisalignedStep);
        }
        if (op == kGradient) {
            // The gradient refuses each listed word, among them kind 5 alone, kind 5 with bits 4-7
            // set, bit 8 set, kind 2 and a negative word.
            for (int word : {5, 0x100, 0x10, 0xF5, 2, -1})
                EXPECT_EQ(run(src.roi(), ss, dst.roi(), ds, {8, 8}, word, value, st.p, b), StatusBadBorder) << word;
            if (C > 1) {
                // A step short for all channels: the dilation step refuses it.
                EXPECT_EQ(run(src.roi(), 8 * e * C - e, dst.roi(), ds, {8, 8}, 1, value, st.p, b), StatusBadStep);
            }
        } else {
            // 0x10 and 0x30 are refused, although 0xF0, which has the same kind 0, passes in
            // MatchesComposedReference; 0x1000 sets a bit above the second group.
            for (int word : {0x10, 0x30, 0x1000, -1, 2, 4, 0})
                EXPECT_EQ(run(src.roi(), ss, dst.roi(), ds, {8, 8}, word, value, st.p, b), StatusBadBorder) << word;
            // Bits 4-7 all set pass the composition; the first step refuses 0xF2
            // before anything is written.
            TestImage<T> untouched(8, 8, C);
            untouched.fill([](int, int, int) { return T(7); });
            EXPECT_EQ(run(src.roi(), ss, untouched.roi(), untouched.stepInt(), {8, 8}, 0xF2, value, st.p, b),
                      StatusBadBorder);
            // Column 3 still holding 7 shows nothing was written before the refusal.
            for (int y = 0; y < 8; ++y) EXPECT_EQ(untouched.at(3, y), T(7));
            // Kind 5 alone is accepted by every op except the gradient.
            EXPECT_EQ(run(src.roi(), ss, dst.roi(), ds, {8, 8}, 5, value, st.p, b), StatusOk);
        }
    }
    EXPECT_TRUE(src.guardsIntact());
}

TEST(MorphAdv, PinnedCases) {
    Rng rng(31);
    // A 3x3 mask of only its top-left cell: the closing is the source but in
    // the last row and column.
    {
        const std::vector<uint8_t> mask = {1, 0, 0, 0, 0, 0, 0, 0, 0};
        AdvState<uint8_t, 1> st({12, 9}, mask, {3, 3});
        TestImage<uint8_t> src(12, 9, 1, 2), dst(12, 9);
        src.fillRandom(rng);
        // Word 6 with value 0. Only rows 0-7 and columns 0-10 are checked, because the last row
        // and column take their results from the border.
        ASSERT_EQ(kbriMorphCloseBorder_8u_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {12, 9}, 6, 0, st.p,
                                              st.buffer.data()),
                  StatusOk);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 11; ++x) EXPECT_EQ(dst.at(x, y), src.at(x, y)) << x << "," << y;
    }
    // 2x2 ones: away from the edges the closing is at least the source and
    // the opening at most.
    {
        AdvState<uint8_t, 1> st({16, 10}, {1, 1, 1, 1}, {2, 2});
        TestImage<uint8_t> src(16, 10, 1, 1), open(16, 10), close(16, 10);
        src.fillRandom(rng);
        ASSERT_EQ(kbriMorphOpenBorder_8u_C1R(src.roi(), src.stepInt(), open.roi(), open.stepInt(), {16, 10}, 1, 0, st.p,
                                             st.buffer.data()),
                  StatusOk);
        ASSERT_EQ(kbriMorphCloseBorder_8u_C1R(src.roi(), src.stepInt(), close.roi(), close.stepInt(), {16, 10}, 1, 0,
                                              st.p, st.buffer.data()),
                  StatusOk);
        // The loops skip the outer ring, where the border can push the result either way.
        for (int y = 1; y < 9; ++y)
            for (int x = 1; x < 15; ++x) {
                EXPECT_GE(close.at(x, y), src.at(x, y));
                EXPECT_LE(open.at(x, y), src.at(x, y));
            }
    }
    // Where the closing lies below the source the black-hat is 0 for 8u and
    // 32f, negative for 16s. A mask without its anchor and a low constant
    // border make the closing drop in the last row.
    {
        const std::vector<uint8_t> mask = {1, 0, 0, 0, 0, 0, 0, 0, 0};
        AdvState<int16_t, 1> s16({6, 5}, mask, {3, 3});
        TestImage<int16_t> src(6, 5), dst(6, 5);
        src.fill([](int, int, int) { return int16_t(100); });
        ASSERT_EQ(kbriMorphBlackhatBorder_16s_C1R(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), {6, 5}, 6, 10,
                                                  s16.p, s16.buffer.data()),
                  StatusOk);
        // The closing brings the border value 10 into the last row, so 16s reports 10 - 100 = -90
        // at (2, 4).
        EXPECT_EQ(dst.at(2, 4), 10 - 100);
        AdvState<float, 1> s32({6, 5}, mask, {3, 3});
        TestImage<float> fs(6, 5), fd(6, 5);
        fs.fill([](int, int, int) { return 100.f; });
        ASSERT_EQ(kbriMorphBlackhatBorder_32f_C1R(fs.roi(), fs.stepInt(), fd.roi(), fd.stepInt(), {6, 5}, 6, 10.f,
                                                  s32.p, s32.buffer.data()),
                  StatusOk);
        // 32f gives 0 at the same place, as 8u does below, although floats can hold negatives.
        EXPECT_EQ(fd.at(2, 4), 0.f);
        AdvState<uint8_t, 1> s8({6, 5}, mask, {3, 3});
        TestImage<uint8_t> bs(6, 5), bd(6, 5);
        bs.fill([](int, int, int) { return uint8_t(100); });
        ASSERT_EQ(kbriMorphBlackhatBorder_8u_C1R(bs.roi(), bs.stepInt(), bd.roi(), bd.stepInt(), {6, 5}, 6, 10, s8.p,
                                                 s8.buffer.data()),
                  StatusOk);
        EXPECT_EQ(bd.at(2, 4), 0);
    }
}

TEST(MorphAdv, ModeSwitchesTheSecondStep) {
    Rng rng(41);
    const std::vector<uint8_t> mask = {1, 1, 0, 0, 1, 0, 1, 0, 0};  // asymmetric
    AdvState<uint8_t, 1> st({20, 12}, mask, {3, 3});
    TestImage<uint8_t> src(20, 12, 1, 2);
    src.fillRandom(rng);
    auto run = [&](int op, TestImage<uint8_t>& d) {
        // A null value is read as 0 by valueArg for this one-channel form.
        return Api<uint8_t, 1>::adv(op, src.roi(), src.stepInt(), d.roi(), d.stepInt(), {20, 12}, 1, nullptr, st.p,
                                    st.buffer.data());
    };
    TestImage<uint8_t> before[5], after[5];
    for (int op = 0; op < 5; ++op) {
        before[op] = TestImage<uint8_t>(20, 12);
        after[op] = TestImage<uint8_t>(20, 12);
        ASSERT_EQ(run(op, before[op]), StatusOk);
    }
    // A copy of the whole state after the default-mode runs, used to show that refused and
    // restored mode calls leave every byte as it was.
    const std::vector<uint8_t> fresh(st.state.data(), st.state.data() + st.state.size());
    for (int mode : {2, 3, 6, -1, 8}) {
        EXPECT_EQ(kbriMorphSetMode(mode, st.p), StatusUnsupportedMode) << mode;
        EXPECT_EQ(std::memcmp(fresh.data(), st.state.data(), fresh.size()), 0);
    }
    EXPECT_EQ(kbriMorphSetMode(1, nullptr), StatusNullPointer);
    ASSERT_EQ(kbriMorphSetMode(MorphModeNoReflect, st.p), StatusOk);
    for (int op = 0; op < 5; ++op) ASSERT_EQ(run(op, after[op]), StatusOk);
    // With an asymmetric mask the unreflected second step changes opening and closing. The
    // gradient has no second step and stays the same.
    EXPECT_FALSE(before[kOpen].sameRoi(after[kOpen]));
    EXPECT_FALSE(before[kClose].sameRoi(after[kClose]));
    EXPECT_TRUE(before[kGradient].sameRoi(after[kGradient]));
    // The reference with the mask as given in the second step.
    const Plane<uint8_t> want = referenceComposition<uint8_t>(kOpen, sourceOf(src), mask, 3, 3, 1, nullptr, true, true);
    EXPECT_TRUE(sameAs(after[kOpen], want));
    ASSERT_EQ(kbriMorphSetMode(5, st.p), StatusOk);
    int32_t flag = 0;
    // After mode 5, the int32 at byte 40 of the state holds 1.
    std::memcpy(&flag, st.state.data() + 40, 4);
    EXPECT_EQ(flag, 1);
    ASSERT_EQ(kbriMorphSetMode(MorphModeDefault, st.p), StatusOk);
    // The default mode returns the state to the exact bytes it had after init.
    EXPECT_EQ(std::memcmp(fresh.data(), st.state.data(), fresh.size()), 0);
}

// ---------------------------------------------------------------------------
// 1u
// ---------------------------------------------------------------------------

TEST(MorphAdv1u, MatchesComposedDefinition) {
    // Runs 120 random cases against a bitwise reference. Masks reach 5x4 and are sometimes all
    // zero. Words have kind 1, 5 or 6 with random bits 4-7, or are 0xF0. Bit offsets of source and
    // destination range over 0-7.
    Rng rng(0x1A);
    for (int n = 0; n < 120; ++n) {
        const int w = int(rng.uniformInt(1, 40)), h = int(rng.uniformInt(1, 8));
        const int mw = int(rng.uniformInt(1, 5)), mh = int(rng.uniformInt(1, 4));
        std::vector<uint8_t> mask(std::size_t(mw * mh));
        for (auto& m : mask) m = rng.uniformInt(0, 2) ? 1 : 0;
        if (rng.uniformInt(0, 7) == 0) std::fill(mask.begin(), mask.end(), 0);
        const int op = int(rng.uniformInt(0, 4));
        static const int kinds[] = {1, 5, 6};
        int word = rng.uniformInt(0, 5) == 0 ? 0xF0 : kinds[rng.uniformInt(0, 2)] | int(rng.uniformInt(0, 15)) << 4;
        // Flipping the two low bits turns kind 5 into 6 for the gradient, which refuses 5.
        if (op == kGradient && (word & 0xF) == 5) word ^= 3;
        const uint8_t value = uint8_t(rng.uniformInt(0, 2));
        const int so = int(rng.uniformInt(0, 7)), dof = int(rng.uniformInt(0, 7));
        const int margin = std::max(mw, mh) + 1;
        BitImage src(w, h, so, margin, rng), dst(w, h, dof, 1, rng);
        int stateSize = 0, bufferSize = 0;
        ASSERT_EQ(kbriMorphAdvGetSize_1u_C1R({w, h}, {mw, mh}, &stateSize, &bufferSize), StatusOk);
        GuardedBlock state(stateSize), buffer(bufferSize, 1);
        auto* p = reinterpret_cast<MorphAdvSpec*>(state.data());
        ASSERT_EQ(kbriMorphAdvInit_1u_C1R({w, h}, mask.data(), {mw, mh}, p, buffer.data()), StatusOk);
        static const decltype(&kbriMorphOpenBorder_1u_C1R) fns[] = {
            kbriMorphOpenBorder_1u_C1R, kbriMorphCloseBorder_1u_C1R, kbriMorphTophatBorder_1u_C1R,
            kbriMorphBlackhatBorder_1u_C1R, kbriMorphGradientBorder_1u_C1R};
        ASSERT_EQ(fns[op](src.row(0), int(src.step()), so, dst.row(0), int(dst.step()), dof, {w, h}, word, value, p,
                          buffer.data()),
                  StatusOk);
        // Only ROI bits of the destination may change.
        EXPECT_TRUE(dst.onlyRoiChanged());
        EXPECT_TRUE(buffer.guardsIntact());
        // Reference.
        const int ax = (mw - 1) / 2, ay = (mh - 1) / 2;
        const std::vector<uint8_t> rmask = reflected(mask);
        const BitSource s = [&](int x, int y) { return src.get(x, y); };
        const int kind = word & 0xF;
        // As in referenceComposition, except that only kinds 1, 5 and 6 carry over; the 1u closing
        // refuses word 3 in PinnedAndStatuses.
        const int word2 = (kind == 1 || kind == 5 || kind == 6) ? kind : 5;
        std::vector<uint8_t> want(std::size_t(w) * h);
        if (op == kGradient) {
            const auto d = binaryStep(s, w, h, mask, mw, mh, ax, ay, true, word, value);
            const auto e = binaryStep(s, w, h, mask, mw, mh, ax, ay, false, word, value);
            // The binary gradient is set where the dilation is set and the erosion is not.
            for (std::size_t i = 0; i < want.size(); ++i) want[i] = d[i] && !e[i];
        } else {
            const bool open = op == kOpen || op == kTophat;
            const auto first = binaryStep(s, w, h, mask, mw, mh, ax, ay, !open, word, value);
            const BitSource t = [&](int x, int y) { return bool(first[std::size_t(y * w + x)]); };
            // The second step uses the reflected mask with the reflected anchor, e.g. mw = 4 and
            // ax = 1 give 2.
            const auto second = binaryStep(t, w, h, rmask, mw, mh, mw - 1 - ax, mh - 1 - ay, open, word2, value);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const std::size_t i = std::size_t(y * w + x);
                    // Top-hat keeps the source bits the opening clears; black-hat keeps the bits
                    // the closing sets where the source is clear.
                    want[i] = op == kOpen || op == kClose ? second[i]
                              : op == kTophat             ? (src.get(x, y) && !second[i])
                                                          : (second[i] && !src.get(x, y));
                }
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(dst.get(x, y), bool(want[std::size_t(y * w + x)]))
                    << opName(op) << " " << w << "x" << h << " mask " << mw << "x" << mh << " word " << word << " at "
                    << x << "," << y;
    }
}

TEST(MorphAdv1u, PinnedAndStatuses) {
    Rng rng(8);
    // The top-hat of one set pixel with 3x3 ones and FixedValue 0 is that pixel.
    {
        const std::vector<uint8_t> ones(9, 1);
        int s = 0, b = 0;
        ASSERT_EQ(kbriMorphAdvGetSize_1u_C1R({11, 7}, {3, 3}, &s, &b), StatusOk);
        GuardedBlock state(s), buffer(b);
        auto* p = reinterpret_cast<MorphAdvSpec*>(state.data());
        ASSERT_EQ(kbriMorphAdvInit_1u_C1R({11, 7}, ones.data(), {3, 3}, p, buffer.data()), StatusOk);
        BitImage src(11, 7, 3, 2, rng), dst(11, 7, 6, 1, rng);
        for (int y = -2; y < 9; ++y)
            for (int x = -2; x < 13; ++x) src.set(x, y, false);
        src.set(5, 3, true);
        // With FixedValue 0 and a clear surround, the opening erases the lone pixel, so source
        // minus opening leaves exactly that pixel.
        ASSERT_EQ(kbriMorphTophatBorder_1u_C1R(src.row(0), int(src.step()), 3, dst.row(0), int(dst.step()), 6, {11, 7},
                                               BorderFixedValue, 0, p, buffer.data()),
                  StatusOk);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 11; ++x) EXPECT_EQ(dst.get(x, y), x == 5 && y == 3);
        // Statuses: closing tests the offsets after the steps, opening with the ROI.
        EXPECT_EQ(kbriMorphCloseBorder_1u_C1R(src.row(0), 1, -1, dst.row(0), 2, 0, {11, 7}, 1, 0, p, buffer.data()),
                  StatusBadStep);
        EXPECT_EQ(kbriMorphOpenBorder_1u_C1R(src.row(0), 1, -1, dst.row(0), 2, 0, {11, 7}, 1, 0, p, buffer.data()),
                  StatusBadSize);
        // Offset 8 is refused as well, so bit offsets must lie in 0..7.
        EXPECT_EQ(kbriMorphOpenBorder_1u_C1R(src.row(0), 2, 8, dst.row(0), 2, 0, {11, 7}, 1, 0, p, buffer.data()),
                  StatusBadSize);
        EXPECT_EQ(kbriMorphOpenBorder_1u_C1R(nullptr, 2, 0, dst.row(0), 2, 0, {11, 7}, 1, 0, p, buffer.data()),
                  StatusNullPointer);
        for (int word : {3, 0x10, 0x1000, 0x33})
            EXPECT_EQ(kbriMorphCloseBorder_1u_C1R(src.row(0), 2, 0, dst.row(0), 2, 0, {11, 7}, word, 0, p,
                                                  buffer.data()),
                      StatusBadBorder)
                << word;
        for (int word : {5, 3, 0x100})
            EXPECT_EQ(kbriMorphGradientBorder_1u_C1R(src.row(0), 2, 0, dst.row(0), 2, 0, {11, 7}, word, 0, p,
                                                     buffer.data()),
                      StatusBadBorder)
                << word;
        // The gradient refuses to run in place, while the closing accepts the same aliasing.
        EXPECT_EQ(kbriMorphGradientBorder_1u_C1R(src.row(0), 2, 0, src.row(0), 2, 0, {11, 7}, 1, 0, p, buffer.data()),
                  StatusInPlaceNotSupported);
        EXPECT_EQ(kbriMorphCloseBorder_1u_C1R(src.row(0), 2, 0, src.row(0), 2, 0, {11, 7}, 1, 0, p, buffer.data()),
                  StatusOk);
        // A ROI wider than any buffer could hold: the temporary image's step
        // no longer fits an int, and the first step refuses it before
        // anything is read or written.
        EXPECT_EQ(kbriMorphOpenBorder_1u_C1R(src.row(0), 1 << 28, 0, dst.row(0), 1 << 28, 0, {INT32_MAX, 1}, 1, 0, p,
                                             buffer.data()),
                  StatusBadStep);
    }
    // A state built for width 1000 called on 100 pixels with a buffer sized
    // for 100: the steps and the temporary image stay inside it.
    {
        // Init gets a buffer sized for width 1000, while each call gets a fresh guarded buffer
        // sized for width 100.
        const std::vector<uint8_t> mask = {1, 1, 0, 1, 1, 1};
        int s = 0, b = 0, bigBuffer = 0;
        ASSERT_EQ(kbriMorphAdvGetSize_1u_C1R({1000, 6}, {3, 2}, &s, &bigBuffer), StatusOk);
        ASSERT_EQ(kbriMorphAdvGetSize_1u_C1R({100, 6}, {3, 2}, &s, &b), StatusOk);
        GuardedBlock state(s);
        std::vector<uint8_t> initBuffer(static_cast<std::size_t>(bigBuffer));
        auto* p = reinterpret_cast<MorphAdvSpec*>(state.data());
        ASSERT_EQ(kbriMorphAdvInit_1u_C1R({1000, 6}, mask.data(), {3, 2}, p, initBuffer.data()), StatusOk);
        static const decltype(&kbriMorphOpenBorder_1u_C1R) fns[] = {
            kbriMorphOpenBorder_1u_C1R, kbriMorphCloseBorder_1u_C1R, kbriMorphTophatBorder_1u_C1R,
            kbriMorphBlackhatBorder_1u_C1R, kbriMorphGradientBorder_1u_C1R};
        for (auto fn : fns) {
            GuardedBlock buffer(b);
            BitImage src(100, 6, 2, 2, rng), dst(100, 6, 5, 1, rng);
            ASSERT_EQ(fn(src.row(0), int(src.step()), 2, dst.row(0), int(dst.step()), 5, {100, 6}, 1, 0, p,
                         buffer.data()),
                      StatusOk);
            EXPECT_TRUE(buffer.guardsIntact());
            EXPECT_TRUE(dst.onlyRoiChanged());
        }
    }
}

}  // namespace
