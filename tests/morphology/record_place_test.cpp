// Specs and states point into themselves: each serves only at the address
// where its Init built it. Every export that reads one is handed, in place
// of a built block, the same bytes moved elsewhere (the original freed, so
// that AddressSanitizer stops a call that still follows an address into it),
// copied elsewhere with the original still in place, and a block no Init has
// seen; a spec of the other layout (binary for the 8u to 32f forms, or the
// reverse) too. Each is refused with StatusBadSpec before anything is
// written: the destination and the block keep their bytes, the guards
// around the block are intact. The block as built serves.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "kbrcv.h"
#include "morph_api.h"
#include "support/caller_block.h"

namespace {

using kbrtest::CallerBlock;
using morphtest::Api;
using morphtest::Form;

// The ROI is 12 wide and 7 high; row steps in Images follow from it, so a 32f C3 row is 12 * 3 * 4
// = 144 bytes.
constexpr int kW = 12, kH = 7;
// The same ROI in the int and the 64-bit size types, so specs from either family describe the same
// image.
const ImageSize kRoi{kW, kH};
const ImageSizeL kRoiL{kW, kH};
// The mask is 3 by 2, and kCells gives its six cells row by row (3 * 2 = 6), four of them set.
const ImageSize kMask{3, 2};
const ImageSizeL kMaskL{3, 2};
const uint8_t kCells[6] = {1, 0, 1, 1, 1, 0};
// The offset of a misplaced block: none of its addresses can match.
constexpr int kElsewhere = 13;

// The three ways a block is handed over wrong; expectServesOnlyInPlace runs each in turn.
enum class Misplaced { Moved, Copied, Unbuilt };
// Labels the failure messages; any value other than Moved or Copied prints as never built.
const char* nameOf(Misplaced m) {
    return m == Misplaced::Moved ? "moved" : m == Misplaced::Copied ? "copied" : "never built";
}

// A block Init built, handed over as a caller might misplace it.
CallerBlock misplace(CallerBlock& built, Misplaced how) {
    // Moved and Copied start from the block Init built; the default case ignores it and makes a
    // fresh block of the same size at kElsewhere.
    switch (how) {
        case Misplaced::Moved: return kbrtest::moveBlock(built, kElsewhere);
        case Misplaced::Copied: return built.copyTo(kElsewhere);
        default: return CallerBlock(built.size(), kElsewhere, 0);
    }
}

// A call on a block: its status, and whether it left its destination alone.
struct Outcome {
    // What the call returned, checked against StatusBadSpec for misplaced blocks and StatusOk for
    // the built one.
    StatusCode status;
    // Filled by the call itself, from Images::untouched, or fixed to true where there is no
    // destination image.
    bool untouched;
};
using Build = std::function<CallerBlock(int offset)>;
using Call = std::function<Outcome(uint8_t* block)>;

// Every misplaced form of what build() makes is refused by call with
// StatusBadSpec, writing nothing; the block built in place serves.
void expectServesOnlyInPlace(const Build& build, const Call& call, const std::string& what) {
    // Each case builds its own block at offset 0, so no case sees what an earlier one did.
    for (Misplaced how : {Misplaced::Moved, Misplaced::Copied, Misplaced::Unbuilt}) {
        CallerBlock built = build(0);
        CallerBlock misplaced = misplace(built, how);
        // A snapshot of the misplaced bytes, so the check after the call shows the refusal wrote
        // nothing into the block.
        const std::vector<uint8_t> before(misplaced.data(), misplaced.data() + misplaced.size());
        const Outcome o = call(misplaced.data());
        EXPECT_EQ(o.status, StatusBadSpec) << what << ", " << nameOf(how);
        EXPECT_TRUE(o.untouched) << what << ", " << nameOf(how);
        EXPECT_TRUE(std::memcmp(before.data(), misplaced.data(), before.size()) == 0) << what << ", " << nameOf(how);
        EXPECT_TRUE(misplaced.guardsIntact()) << what << ", " << nameOf(how);
    }
    // Built at offset 5, not the 0 used for the misplaced cases, so success does not rest on one
    // placement.
    CallerBlock built = build(5);
    // Only the status is checked here; the result image is not compared with any expected output.
    EXPECT_EQ(call(built.data()).status, StatusOk) << what;
    EXPECT_TRUE(built.guardsIntact()) << what;
}

// A block of the other layout is refused the same way.
void expectOtherLayoutRefused(const Build& other, const Call& call, const std::string& what) {
    // Built at offset 3 and left where Init put it, so the layout alone can cause the refusal.
    CallerBlock block = other(3);
    const Outcome o = call(block.data());
    EXPECT_EQ(o.status, StatusBadSpec) << what << ", other layout";
    EXPECT_TRUE(o.untouched) << what << ", other layout";
}

// Source and destination of one call on a kW x kH ROI of C channels; the
// destination starts as a pattern that a refused call leaves.
template <class T, int C = 1>
struct Images {
    // The row step in bytes, not elements: kW * C * sizeof(T).
    static constexpr int kStep = kW * C * int(sizeof(T));
    // Source pixels are all 7 and destination pixels all 90; untouched() fails as soon as any
    // destination element differs from 90.
    std::vector<T> src = std::vector<T>(std::size_t(kW * kH * C), T(7));
    std::vector<T> dst = std::vector<T>(std::size_t(kW * kH * C), T(90));
    // Four border values, enough for the widest form of four channels.
    T values[4] = {T(1), T(2), T(3), T(4)};
    bool untouched() const {
        for (T v : dst)
            if (v != T(90)) return false;
        return true;
    }
};

// Calls f once for each of the eight forms, with an empty Form tag so a generic lambda can take
// the element type and channel count from it.
template <class F>
void forEachForm(F&& f) {
    f(Form<uint8_t, 1>{});
    f(Form<uint8_t, 3>{});
    f(Form<uint8_t, 4>{});
    f(Form<int16_t, 1>{});
    f(Form<uint16_t, 1>{});
    f(Form<float, 1>{});
    f(Form<float, 3>{});
    f(Form<float, 4>{});
}

// For Form<float, 3> and "dilation" this gives "dilation 32f C3"; any type other than 8u, 16s or
// 16u is named 32f.
template <class Fm>
std::string formName(const char* what) {
    using T = typename Fm::Type;
    const char* type = std::is_same_v<T, uint8_t> ? "8u" : std::is_same_v<T, int16_t> ? "16s"
                                                        : std::is_same_v<T, uint16_t> ? "16u" : "32f";
    return std::string(what) + " " + type + " C" + std::to_string(Fm::channels);
}

// Indexed by op 0 to 4; the 1u function arrays in the composition tests list their operations in
// this same order.
constexpr const char* kOps[] = {"open", "close", "top-hat", "black-hat", "gradient"};

// ---------------------------------------------------------------------------
// Builders
// ---------------------------------------------------------------------------

CallerBlock borderSpec(int offset) {
    // The sizes come from the query, and the scratch block is used only during Init.
    int specSize = 0, bufferSize = 0;
    EXPECT_EQ(kbriMorphologyBorderGetSize_8u_C1R(kRoi, kMask, &specSize, &bufferSize), StatusOk);
    CallerBlock spec(specSize, offset), scratch(bufferSize, 0);
    // Init builds the spec inside the caller's block at the offset given, the place it must later
    // be found at.
    EXPECT_EQ(kbriMorphologyBorderInit_32f_C3R(kRoi, kCells, kMask, spec.as<MorphologyBorderSpec>(), scratch.data()),
              StatusOk);
    return spec;
}

// The binary layout: the other layout for every non-binary form, and the serving spec for the 1u
// calls.
CallerBlock binaryBorderSpec(int offset) {
    int specSize = 0, bufferSize = 0;
    EXPECT_EQ(kbriMorphologyBorderGetSize_1u_C1R(kRoi, kMask, &specSize, &bufferSize), StatusOk);
    CallerBlock spec(specSize, offset), scratch(bufferSize, 0);
    EXPECT_EQ(kbriMorphologyBorderInit_1u_C1R(kRoi, kCells, kMask, spec.as<MorphologyBorderSpec>(), scratch.data()),
              StatusOk);
    return spec;
}

// Built through the dilation Init, yet it serves both the dilation and the erosion calls below.
CallerBlock specL(int offset) {
    int64_t specSize = 0;
    EXPECT_EQ(kbriErodeGetSpecSize_L(kRoiL, kMaskL, &specSize), StatusOk);
    CallerBlock spec(specSize, offset);
    EXPECT_EQ(kbriDilateInit_L(kRoiL, kCells, kMaskL, spec.as<DilateErodeSpecL>()), StatusOk);
    return spec;
}

// The mode moves the second step's pointer between the two specs: either
// place is the state's own.
CallerBlock advState(int offset, bool binary, int mode) {
    // Each ternary picks between two functions of one signature, so binary decides which pair of
    // queries and Inits the state comes from.
    int stateSize = 0, bufferSize = 0;
    EXPECT_EQ((binary ? kbriMorphAdvGetSize_1u_C1R : kbriMorphAdvGetSize_32f_C4R)(kRoi, kMask, &stateSize, &bufferSize),
              StatusOk);
    CallerBlock state(stateSize, offset), scratch(bufferSize, 0);
    EXPECT_EQ((binary ? kbriMorphAdvInit_1u_C1R : kbriMorphAdvInit_16s_C1R)(kRoi, kCells, kMask,
                                                                             state.as<MorphAdvSpec>(), scratch.data()),
              StatusOk);
    // The mode is set on the block at its built place, before any misplacing, so copies and moves
    // carry that mode's pointer arrangement.
    EXPECT_EQ(kbriMorphSetMode(mode, state.as<MorphAdvSpec>()), StatusOk);
    return state;
}

// As with advState, the mode is applied only after Init has built the spec in place.
CallerBlock morphSpecL(int offset, int mode) {
    int64_t specSize = 0;
    EXPECT_EQ(kbriMorphGetSpecSize_L(kRoiL, kMaskL, PixelType8u, 1, &specSize), StatusOk);
    CallerBlock spec(specSize, offset);
    EXPECT_EQ(kbriMorphInit_L(kRoiL, kCells, kMaskL, PixelType16u, 3, spec.as<MorphSpecL>()), StatusOk);
    EXPECT_EQ(kbriMorphSetMode_L(mode, spec.as<MorphSpecL>()), StatusOk);
    return spec;
}

// Six structuring values, one per cell of the 3 by 2 mask.
CallerBlock graySpec(int offset) {
    const int32_t values[6] = {1, -2, 3, 0, 5, -6};
    int specSize = 0;
    EXPECT_EQ(kbriMorphGrayGetSize_8u_C1R(kRoi, values, kMask, &specSize), StatusOk);
    CallerBlock spec(specSize, offset);
    EXPECT_EQ(kbriMorphGrayInit_32f_C1R(spec.as<MorphGraySpec>(), kRoi, values, kMask, {1, 0}), StatusOk);
    return spec;
}

// ---------------------------------------------------------------------------
// Bordered dilation and erosion
// ---------------------------------------------------------------------------

TEST(RecordPlace, BorderedSpec) {
    // For each form, one buffer from that form's size query serves every call, refused or not.
    forEachForm([](auto form) {
        using Fm = decltype(form);
        using T = typename Fm::Type;
        constexpr int C = Fm::channels;
        using A = Api<T, C>;
        int specSize = 0, bufferSize = 0;
        ASSERT_EQ(A::getSize(kRoi, kMask, &specSize, &bufferSize), StatusOk);
        // Its guards are checked after every dilation and erosion call of the form has run.
        CallerBlock buffer(bufferSize, 7);
        for (bool dilate : {true, false}) {
            // A fresh Images on each call, so untouched reflects only this call's writes.
            const Call call = [&](uint8_t* block) {
                Images<T, C> im;
                const StatusCode st = A::border(dilate, im.src.data(), im.kStep, im.dst.data(), im.kStep, kRoi,
                                                BorderRepeatEdge, im.values,
                                                reinterpret_cast<const MorphologyBorderSpec*>(block), buffer.data());
                return Outcome{st, im.untouched()};
            };
            const std::string what = formName<Fm>(dilate ? "dilation" : "erosion");
            expectServesOnlyInPlace(borderSpec, call, what);
            // The binary spec, kept in place, must be refused by the non-binary calls.
            expectOtherLayoutRefused(binaryBorderSpec, call, what);
        }
        EXPECT_TRUE(buffer.guardsIntact());
    });
}

// The roles of the two builders are swapped here: the binary spec serves and the bordered spec is
// the other layout.
TEST(RecordPlace, BinaryBorderedSpec) {
    int specSize = 0, bufferSize = 0;
    ASSERT_EQ(kbriMorphologyBorderGetSize_1u_C1R(kRoi, kMask, &specSize, &bufferSize), StatusOk);
    CallerBlock buffer(bufferSize, 9);
    for (bool dilate : {true, false}) {
        const Call call = [&](uint8_t* block) {
            Images<uint8_t> im;
            // Both names have one function type, so the ternary yields a single pointer that the
            // call below uses.
            const auto fn = dilate ? kbriDilateBorder_1u_C1R : kbriErodeBorder_1u_C1R;
            const StatusCode st = fn(im.src.data(), kW, 3, im.dst.data(), kW, 5, kRoi, BorderRepeatEdge, 0,
                                     reinterpret_cast<const MorphologyBorderSpec*>(block), buffer.data());
            return Outcome{st, im.untouched()};
        };
        const std::string what = dilate ? "1u dilation" : "1u erosion";
        expectServesOnlyInPlace(binaryBorderSpec, call, what);
        expectOtherLayoutRefused(borderSpec, call, what);
    }
}

// ---------------------------------------------------------------------------
// Dilation and erosion with 64-bit sizes
// ---------------------------------------------------------------------------

TEST(RecordPlace, SpecWithWideSizes) {
    // Only specL builds this kind of spec, so no other-layout check is made here.
    forEachForm([](auto form) {
        using Fm = decltype(form);
        using T = typename Fm::Type;
        constexpr int C = Fm::channels;
        using A = Api<T, C>;
        int64_t bufferSize = 0;
        // The dilation query sizes the buffer for erosion as well.
        ASSERT_EQ(kbriDilateGetBufferSize_L(kRoiL, kMaskL, A::type, C, &bufferSize), StatusOk);
        CallerBlock buffer(bufferSize, 11);
        for (bool dilate : {true, false}) {
            const Call call = [&](uint8_t* block) {
                Images<T, C> im;
                const StatusCode st = A::wide(dilate, im.src.data(), im.kStep, im.dst.data(), im.kStep, kRoiL,
                                              BorderFixedValue, im.values,
                                              reinterpret_cast<const DilateErodeSpecL*>(block), buffer.data());
                return Outcome{st, im.untouched()};
            };
            expectServesOnlyInPlace(specL, call, formName<Fm>(dilate ? "wide dilation" : "wide erosion"));
        }
    });
    // The 1u calls of the 64-bit family, after the eight forms, using the same specL builder.
    int64_t bufferSize = 0;
    ASSERT_EQ(kbriDilateGetBufferSize_L(kRoiL, kMaskL, PixelType1u, 1, &bufferSize), StatusOk);
    CallerBlock buffer(bufferSize, 1);
    for (bool dilate : {true, false}) {
        const Call call = [&](uint8_t* block) {
            Images<uint8_t> im;
            const auto fn = dilate ? kbriDilate_1u_C1R_L : kbriErode_1u_C1R_L;
            // These calls pass nullptr where the other forms pass im.values.
            const StatusCode st = fn(im.src.data(), kW, 0, im.dst.data(), kW, 0, kRoiL, BorderRepeatEdge, nullptr,
                                     reinterpret_cast<const DilateErodeSpecL*>(block), buffer.data());
            return Outcome{st, im.untouched()};
        };
        expectServesOnlyInPlace(specL, call, dilate ? "wide 1u dilation" : "wide 1u erosion");
    }
}

// ---------------------------------------------------------------------------
// Compositions
// ---------------------------------------------------------------------------

TEST(RecordPlace, BorderedCompositionState) {
    // Each mode moves the state's internal pointers, so every check below is made once per
    // arrangement.
    for (int mode : {MorphModeDefault, MorphModeNoReflect}) {
        // Both builders take mode by value, so each block they make is built and then set to the
        // mode of this pass.
        const Build state = [mode](int offset) { return advState(offset, false, mode); };
        const Build binaryState = [mode](int offset) { return advState(offset, true, mode); };
        forEachForm([&](auto form) {
            using Fm = decltype(form);
            using T = typename Fm::Type;
            constexpr int C = Fm::channels;
            using A = Api<T, C>;
            int stateSize = 0, bufferSize = 0;
            ASSERT_EQ(A::advGetSize(kRoi, kMask, &stateSize, &bufferSize), StatusOk);
            CallerBlock buffer(bufferSize, 21);
            // op selects both the operation passed to A::adv and its kOps label.
            for (int op = 0; op < 5; ++op) {
                const Call call = [&](uint8_t* block) {
                    Images<T, C> im;
                    const StatusCode st = A::adv(op, im.src.data(), im.kStep, im.dst.data(), im.kStep, kRoi,
                                                 BorderReflect, im.values, reinterpret_cast<const MorphAdvSpec*>(block),
                                                 buffer.data());
                    return Outcome{st, im.untouched()};
                };
                const std::string what = formName<Fm>(kOps[op]) + " mode " + std::to_string(mode);
                expectServesOnlyInPlace(state, call, what);
                expectOtherLayoutRefused(binaryState, call, what);
            }
        });
        int stateSize = 0, bufferSize = 0;
        ASSERT_EQ(kbriMorphAdvGetSize_1u_C1R(kRoi, kMask, &stateSize, &bufferSize), StatusOk);
        CallerBlock buffer(bufferSize, 2);
        using Fn1u = StatusCode (*)(const uint8_t*, int, int, uint8_t*, int, int, ImageSize, BorderWord, uint8_t,
                                    const MorphAdvSpec*, uint8_t*);
        // Ordered as kOps, so ops[op] and kOps[op] name the same operation.
        const Fn1u ops[] = {kbriMorphOpenBorder_1u_C1R, kbriMorphCloseBorder_1u_C1R, kbriMorphTophatBorder_1u_C1R,
                            kbriMorphBlackhatBorder_1u_C1R, kbriMorphGradientBorder_1u_C1R};
        for (int op = 0; op < 5; ++op) {
            const Call call = [&](uint8_t* block) {
                Images<uint8_t> im;
                const StatusCode st = ops[op](im.src.data(), kW, 1, im.dst.data(), kW, 6, kRoi, BorderFixedValue, 1,
                                              reinterpret_cast<const MorphAdvSpec*>(block), buffer.data());
                return Outcome{st, im.untouched()};
            };
            const std::string what = std::string("1u ") + kOps[op] + " mode " + std::to_string(mode);
            expectServesOnlyInPlace(binaryState, call, what);
            expectOtherLayoutRefused(state, call, what);
        }
        // The mode setting copies the state's pointers: it refuses a state
        // that is not where Init built it, and leaves it as it was.
        for (const Build& b : {state, binaryState}) {
            // No destination image exists here, so untouched is fixed to true; the byte snapshot
            // still checks that a refused state kept its contents.
            const Call setMode = [](uint8_t* block) {
                return Outcome{kbriMorphSetMode(MorphModeNoReflect | MorphModeKeepNegative,
                                                reinterpret_cast<MorphAdvSpec*>(block)),
                               true};
            };
            // Here the in-place state must accept the new mode and return StatusOk.
            expectServesOnlyInPlace(b, setMode, "kbriMorphSetMode mode " + std::to_string(mode));
        }
    }
}

// One spec builder serves every form and the 1u calls, so no other-layout check is made.
TEST(RecordPlace, CompositionSpecWithWideSizes) {
    for (int mode : {MorphModeDefault, MorphModeNoReflect}) {
        const Build spec = [mode](int offset) { return morphSpecL(offset, mode); };
        forEachForm([&](auto form) {
            using Fm = decltype(form);
            using T = typename Fm::Type;
            constexpr int C = Fm::channels;
            using A = Api<T, C>;
            int64_t bufferSize = 0;
            // The buffer size follows each form's type and channel count, while the spec is the
            // same for all of them.
            ASSERT_EQ(kbriMorphGetBufferSize_L(kRoiL, kMaskL, A::type, C, &bufferSize), StatusOk);
            CallerBlock buffer(bufferSize, 33);
            for (int op = 0; op < 5; ++op) {
                // The side flags take the opening and closing down their
                // enlarged path; the source has no memory beyond the ROI
                // there, so they run without them.
                const Call call = [&](uint8_t* block) {
                    Images<T, C> im;
                    const StatusCode st = A::morphL(op, im.src.data(), im.kStep, im.dst.data(), im.kStep, kRoiL,
                                                    BorderRepeatEdge, im.values,
                                                    reinterpret_cast<const MorphSpecL*>(block), buffer.data());
                    return Outcome{st, im.untouched()};
                };
                expectServesOnlyInPlace(spec, call, formName<Fm>(kOps[op]) + " wide, mode " + std::to_string(mode));
            }
        });
        int64_t bufferSize = 0;
        ASSERT_EQ(kbriMorphGetBufferSize_L(kRoiL, kMaskL, PixelType1u, 1, &bufferSize), StatusOk);
        CallerBlock buffer(bufferSize, 4);
        using Fn1u = StatusCode (*)(const uint8_t*, int64_t, int, uint8_t*, int64_t, int, ImageSizeL, BorderWord,
                                    const uint8_t*, const MorphSpecL*, uint8_t*);
        // Ordered as kOps, so each label names its function.
        const Fn1u ops[] = {kbriMorphOpen_1u_C1R_L, kbriMorphClose_1u_C1R_L, kbriMorphTophat_1u_C1R_L,
                            kbriMorphBlackhat_1u_C1R_L, kbriMorphGradient_1u_C1R_L};
        for (int op = 0; op < 5; ++op) {
            const Call call = [&](uint8_t* block) {
                Images<uint8_t> im;
                const StatusCode st = ops[op](im.src.data(), kW, 2, im.dst.data(), kW, 7, kRoiL, BorderRepeatEdge,
                                              nullptr, reinterpret_cast<const MorphSpecL*>(block), buffer.data());
                return Outcome{st, im.untouched()};
            };
            expectServesOnlyInPlace(spec, call, std::string("1u ") + kOps[op] + " wide, mode " + std::to_string(mode));
        }
        // Fixed to true like the adv state's mode call; the spec's bytes are compared by
        // expectServesOnlyInPlace.
        const Call setMode = [](uint8_t* block) {
            return Outcome{kbriMorphSetMode_L(MorphModeKeepNegative, reinterpret_cast<MorphSpecL*>(block)), true};
        };
        expectServesOnlyInPlace(spec, setMode, "kbriMorphSetMode_L mode " + std::to_string(mode));
    }
}

// ---------------------------------------------------------------------------
// Grey-scale morphology
// ---------------------------------------------------------------------------

TEST(RecordPlace, GrayScaleSpec) {
    // One grey spec builder serves both the 8u and the 32f calls, for dilation and for erosion.
    for (bool dilate : {true, false}) {
        const Call call8u = [dilate](uint8_t* block) {
            Images<uint8_t> im;
            const auto fn = dilate ? kbriGrayDilateBorder_8u_C1R : kbriGrayErodeBorder_8u_C1R;
            const StatusCode st = fn(im.src.data(), im.kStep, im.dst.data(), im.kStep, kRoi, BorderRepeatEdge,
                                     reinterpret_cast<const MorphGraySpec*>(block));
            return Outcome{st, im.untouched()};
        };
        const Call call32f = [dilate](uint8_t* block) {
            Images<float> im;
            const auto fn = dilate ? kbriGrayDilateBorder_32f_C1R : kbriGrayErodeBorder_32f_C1R;
            const StatusCode st = fn(im.src.data(), im.kStep, im.dst.data(), im.kStep, kRoi, BorderRepeatEdge,
                                     reinterpret_cast<const MorphGraySpec*>(block));
            return Outcome{st, im.untouched()};
        };
        // The 8u and 32f calls use separate Images types, so each checks its own destination
        // pattern.
        expectServesOnlyInPlace(graySpec, call8u, dilate ? "grey 8u dilation" : "grey 8u erosion");
        expectServesOnlyInPlace(graySpec, call32f, dilate ? "grey 32f dilation" : "grey 32f erosion");
    }
    // A spec away from its place is refused before its ROI is compared: a ROI
    // larger than the one recorded gives StatusBadSpec, not StatusBadSize.
    CallerBlock built = graySpec(0);
    CallerBlock moved = kbrtest::moveBlock(built, kElsewhere);
    // Source and destination are sized for a 24 by 7 image, so the enlarged ROI in the call stays
    // inside their memory; the 8u step is 24 bytes.
    std::vector<uint8_t> src(std::size_t(2 * kW * kH)), dst(src.size(), 90);
    EXPECT_EQ(kbriGrayDilateBorder_8u_C1R(src.data(), 2 * kW, dst.data(), 2 * kW, {2 * kW, kH}, BorderRepeatEdge,
                                          moved.as<MorphGraySpec>()),
              StatusBadSpec);
}

}  // namespace
