// Argument checks of the border copies, in their order: equal pointers go to
// the in-place form first, then null pointers, steps, sizes, and a null
// constant-value pointer last. Nothing is written on failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "image/border.h"

namespace {

// Runs each border-copying form through tables of argument cases and checks the returned status,
// and that a failing call leaves the whole destination buffer unchanged. Each case starts from one
// valid Args and changes a field or two through with(). runTable turns the case's flags into null,
// shared or real pointers into fresh buffers, then calls the form through a Call wrapper; the
// wrappers for the 32-bit forms narrow sizes and offsets to int32_t. kMax pushes the offset sums
// and row byte counts of the forms named long past int64_t.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Arguments of one call. The defaults are valid: a 4x3 source with a 1-row top and 2-pixel left
// frame fits the 8x6 destination, since 2 + 4 = 6 <= 8 and 1 + 3 = 4 <= 6. The flags choose which
// pointers runTable passes as null or makes equal.
struct Args {
    bool nullSrc = false, nullDst = false, samePointer = false, nullValue = false;
    int64_t srcStep = 16, dstStep = 32;
    ImageSizeL src{4, 3}, dst{8, 6};
    int64_t top = 1, left = 2;
};

struct Case {
    const char* name;
    Args args;
    StatusCode expect;
};

// Builds the default Args and applies one edit, so each case states only what differs from the
// valid setup.
Args with(std::function<void(Args&)> change) {
    Args a;
    change(a);
    return a;
}

// Checks every copying form shares, for the out-of-place frame copies.
std::vector<Case> copyCases() {
    // Cases that pair two faults fix the order: a null pointer wins over a bad step or size, and a
    // bad step wins over a bad size. A positive source step of 1, far below a row's bytes, still
    // passes.
    return {
        {"valid", Args{}, StatusOk},
        {"no right part, no bottom rows", with([](Args& a) {
             // Exact fit: 2 + 4 = 6 columns and 1 + 3 = 4 rows, so nothing is left for a right
             // part or bottom rows.
             a.dst = {6, 4};
         }),
         StatusOk},
        {"equal sizes, no frame", with([](Args& a) {
             // Same size with zero offsets, so there is no frame at all; this must still succeed.
             a.dst = a.src;
             a.top = a.left = 0;
         }),
         StatusOk},
        {"step smaller than the row", with([](Args& a) { a.srcStep = 1; }), StatusOk},
        {"null source", with([](Args& a) { a.nullSrc = true; }), StatusNullPointer},
        {"null destination", with([](Args& a) { a.nullDst = true; }), StatusNullPointer},
        {"null source before bad step", with([](Args& a) {
             a.nullSrc = true;
             // On its own this step would give StatusBadStep; the null source has to be reported
             // instead.
             a.srcStep = 0;
         }),
         StatusNullPointer},
        {"null destination before bad size", with([](Args& a) {
             a.nullDst = true;
             // A negative top alone would give StatusBadSize; the null destination comes first.
             a.top = -1;
         }),
         StatusNullPointer},
        {"source step 0", with([](Args& a) { a.srcStep = 0; }), StatusBadStep},
        {"destination step negative", with([](Args& a) { a.dstStep = -32; }), StatusBadStep},
        {"bad step before bad size", with([](Args& a) {
             a.dstStep = 0;
             // The zero width would give StatusBadSize, but the zero destination step is checked
             // first.
             a.src.width = 0;
         }),
         StatusBadStep},
        {"source width 0", with([](Args& a) { a.src.width = 0; }), StatusBadSize},
        {"source height negative", with([](Args& a) { a.src.height = -1; }), StatusBadSize},
        {"destination width 0", with([](Args& a) { a.dst.width = 0; }), StatusBadSize},
        {"destination height 0", with([](Args& a) { a.dst.height = 0; }), StatusBadSize},
        {"top negative", with([](Args& a) { a.top = -1; }), StatusBadSize},
        {"left negative", with([](Args& a) { a.left = -1; }), StatusBadSize},
        {"width one short", with([](Args& a) { a.dst.width = a.left + a.src.width - 1; }), StatusBadSize},
        {"height one short", with([](Args& a) { a.dst.height = a.top + a.src.height - 1; }), StatusBadSize},
    };
}

// Cases only the 64-bit forms can express: sums beyond 64 bits, and a
// destination row whose byte count overflows (pixels of 3 bytes or more).
std::vector<Case> longCases() {
    // left = kMax makes left + 4 overflow int64_t, and top = kMax - 1 makes top + 3 overflow.
    // dst.width = kMax / 2 keeps both sums in range, but a row of it takes at least 3 x kMax / 2
    // bytes. All three must give StatusBadSize rather than wrap to a small value.
    return {
        {"left + width beyond 64 bits", with([](Args& a) { a.left = kMax; }), StatusBadSize},
        {"top + height beyond 64 bits", with([](Args& a) { a.top = kMax - 1; }), StatusBadSize},
        {"row bytes beyond 64 bits", with([](Args& a) { a.dst.width = kMax / 2; }), StatusBadSize},
    };
}

// A call of one function with the case's arguments, on buffers that a
// failing call must leave untouched.
using Call = std::function<StatusCode(const Args&, const uint8_t* src, uint8_t* dst, const uint8_t* value)>;

void runTable(const char* function, const Call& call, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // Fresh buffers for each case: the source holds 7s, the destination 0xA5 and the constant
        // value 3s, so a stray write shows in the comparison below.
        std::vector<uint8_t> src(512, 7), dst(4096, 0xA5), value(64, 3);
        const std::vector<uint8_t> before = dst;
        const Args& a = c.args;
        // d starts 1024 bytes into the 4096-byte buffer, leaving room on both sides, and after a
        // failure the whole buffer is compared, not only the region.
        uint8_t* d = a.nullDst ? nullptr : dst.data() + 1024;
        // samePointer wins over nullSrc: the source is then d itself, so it is null too when
        // nullDst is set.
        const uint8_t* s = a.samePointer ? d : (a.nullSrc ? nullptr : src.data());
        const StatusCode st = call(a, s, d, a.nullValue ? nullptr : value.data());
        EXPECT_EQ(st, c.expect) << function << ": " << c.name;
        // Only failing calls are held to leaving the buffer as it was; a successful call may
        // write.
        if (st != StatusOk) {
            EXPECT_EQ(dst, before) << function << ": " << c.name << " wrote on failure";
        }
    }
}

// Casts each dimension to int32_t for the 32-bit forms; the values in copyCases all fit.
ImageSize narrow(ImageSizeL s) { return ImageSize{int32_t(s.width), int32_t(s.height)}; }

// The out-of-place functions of each kind, 32-bit and 64-bit, behind Call.
std::vector<std::pair<std::string, Call>> copyFunctions() {
    // The tests below select forms by whether the name contains "constant" or "long", so the names
    // are part of the test.
    std::vector<std::pair<std::string, Call>> f;
    // The 32-bit forms take steps, sizes and offsets as int32_t; the forms named long take the
    // Args values unchanged.
    f.emplace_back("constant 8u C3", [](const Args& a, const uint8_t* s, uint8_t* d, const uint8_t* v) {
        return kbr::copyWithConstFrame_8u_C3R(s, int32_t(a.srcStep), narrow(a.src), d, int32_t(a.dstStep),
                                              narrow(a.dst), int32_t(a.top), int32_t(a.left), v);
    });
    f.emplace_back("constant 32f C4 long", [](const Args& a, const uint8_t* s, uint8_t* d, const uint8_t* v) {
        return kbr::copyWithConstFrame_32f_C4R_L(reinterpret_cast<const float*>(s), a.srcStep, a.src,
                                                 reinterpret_cast<float*>(d), a.dstStep, a.dst, a.top, a.left,
                                                 reinterpret_cast<const float*>(v));
    });
    // Replicated and mirrored frames take no value, so these wrappers ignore the fourth argument.
    f.emplace_back("replicated 16s C3", [](const Args& a, const uint8_t* s, uint8_t* d, const uint8_t*) {
        return kbr::copyWithEdgeFrame_16s_C3R(reinterpret_cast<const int16_t*>(s), int32_t(a.srcStep), narrow(a.src),
                                              reinterpret_cast<int16_t*>(d), int32_t(a.dstStep), narrow(a.dst),
                                              int32_t(a.top), int32_t(a.left));
    });
    f.emplace_back("replicated 8u C3 long", [](const Args& a, const uint8_t* s, uint8_t* d, const uint8_t*) {
        return kbr::copyWithEdgeFrame_8u_C3R_L(s, a.srcStep, a.src, d, a.dstStep, a.dst, a.top, a.left);
    });
    f.emplace_back("mirrored 32f C1", [](const Args& a, const uint8_t* s, uint8_t* d, const uint8_t*) {
        return kbr::copyWithMirrorFrame_32f_C1R(s, int32_t(a.srcStep), narrow(a.src), d, int32_t(a.dstStep),
                                                narrow(a.dst), int32_t(a.top), int32_t(a.left));
    });
    f.emplace_back("mirrored 8u C4 long", [](const Args& a, const uint8_t* s, uint8_t* d, const uint8_t*) {
        return kbr::copyWithMirrorFrame_8u_C4R_L(s, a.srcStep, a.src, d, a.dstStep, a.dst, a.top, a.left);
    });
    return f;
}

TEST(BorderStatus, CopyingFormsCheckInOrder) {
    for (const auto& [name, call] : copyFunctions()) {
        runTable(name.c_str(), call, copyCases());
        // The 32-bit wrappers would cut the kMax values to int32_t, so only forms named long get
        // the 64-bit cases.
        if (name.find("long") != std::string::npos) runTable(name.c_str(), call, longCases());
    }
}

// A null constant value is reported only once pointers, step and sizes pass: a width of 5 < 2 + 4
// gives StatusBadSize, a zero source step gives StatusBadStep, and a null source still gives
// StatusNullPointer. It is reported even when equal sizes leave no frame to fill.
TEST(BorderStatus, NullConstantValueIsReportedLast) {
    const std::vector<Case> cases = {
        {"null value, valid", with([](Args& a) { a.nullValue = true; }), StatusNullPointer},
        {"null value with equal sizes", with([](Args& a) {
             a.nullValue = true;
             a.dst = a.src;
             a.top = a.left = 0;
         }),
         StatusNullPointer},
        {"null value with a bad size", with([](Args& a) {
             a.nullValue = true;
             a.dst.width = 5;
         }),
         StatusBadSize},
        {"null value with a bad step", with([](Args& a) {
             a.nullValue = true;
             a.srcStep = 0;
         }),
         StatusBadStep},
        {"null value with a null source", with([](Args& a) {
             a.nullValue = true;
             a.nullSrc = true;
         }),
         StatusNullPointer},
    };
    for (const auto& [name, call] : copyFunctions())
        if (name.find("constant") != std::string::npos) runTable(name.c_str(), call, cases);
}

// With the source equal to the destination, the replicated and mirrored forms ignore the source
// step (0 and -5 pass) but still check the shared pointer, the destination step and the sizes. The
// constant forms are left out.
TEST(BorderStatus, EqualPointersGoToTheInPlaceFormFirst) {
    const std::vector<Case> cases = {
        {"equal, source step ignored", with([](Args& a) {
             a.samePointer = true;
             a.srcStep = 0;
         }),
         StatusOk},
        {"equal, negative source step", with([](Args& a) {
             a.samePointer = true;
             a.srcStep = -5;
         }),
         StatusOk},
        {"both null", with([](Args& a) {
             a.samePointer = true;
             a.nullDst = true;
             a.srcStep = 0;
         }),
         StatusNullPointer},
        {"equal, bad destination step", with([](Args& a) {
             a.samePointer = true;
             a.dstStep = 0;
         }),
         StatusBadStep},
        {"equal, bad size", with([](Args& a) {
             a.samePointer = true;
             a.left = -1;
         }),
         StatusBadSize},
    };
    for (const auto& [name, call] : copyFunctions())
        if (name.find("constant") == std::string::npos) runTable(name.c_str(), call, cases);
}

// These forms take one pointer and one step, plus both sizes and the offsets; the source pointer
// and source step of Args are unused.
TEST(BorderStatus, InPlaceFormsCheckInOrder) {
    // The in-place forms: pointer, step (the destination's), sizes.
    const std::vector<Case> cases = {
        {"valid", Args{}, StatusOk},
        {"null", with([](Args& a) {
             a.nullDst = true;
             a.dstStep = 0;
         }),
         StatusNullPointer},
        {"step 0", with([](Args& a) {
             a.dstStep = 0;
             a.top = -1;
         }),
         StatusBadStep},
        {"top negative", with([](Args& a) { a.top = -1; }), StatusBadSize},
        {"width one short", with([](Args& a) { a.dst.width = a.left + a.src.width - 1; }), StatusBadSize},
        {"source height 0", with([](Args& a) { a.src.height = 0; }), StatusBadSize},
    };
    const std::vector<std::pair<std::string, Call>> functions = {
        {"replicated 8u C4 in place",
         [](const Args& a, const uint8_t*, uint8_t* d, const uint8_t*) {
             // Only d is passed; the Call's source and value arguments are ignored.
             return kbr::copyWithEdgeFrame_8u_C4IR(d, int32_t(a.dstStep), narrow(a.src), narrow(a.dst), int32_t(a.top),
                                                   int32_t(a.left));
         }},
        {"replicated 32f C3 in place long",
         [](const Args& a, const uint8_t*, uint8_t* d, const uint8_t*) {
             return kbr::copyWithEdgeFrame_32f_C3IR_L(reinterpret_cast<float*>(d), a.dstStep, a.src, a.dst, a.top,
                                                      a.left);
         }},
        {"mirrored 16s C1 in place",
         [](const Args& a, const uint8_t*, uint8_t* d, const uint8_t*) {
             return kbr::copyWithMirrorFrame_16s_C1IR(d, int32_t(a.dstStep), narrow(a.src), narrow(a.dst),
                                                      int32_t(a.top), int32_t(a.left));
         }},
        {"mirrored 8u C3 in place long",
         [](const Args& a, const uint8_t*, uint8_t* d, const uint8_t*) {
             return kbr::copyWithMirrorFrame_8u_C3IR_L(d, a.dstStep, a.src, a.dst, a.top, a.left);
         }},
    };
    for (const auto& [name, call] : functions) runTable(name.c_str(), call, cases);
}

// copy_8u_C1R_L takes source, source step, destination, destination step and a width x height
// size.
TEST(BorderStatus, ByteRowCopy) {
    uint8_t src[64], dst[64];
    for (int i = 0; i < 64; ++i) src[i] = uint8_t(i);
    std::memset(dst, 0, sizeof dst);
    EXPECT_EQ(kbr::copy_8u_C1R_L(nullptr, 8, dst, 8, {4, 2}), StatusNullPointer);
    // A null destination is reported even with a zero width, so pointers are checked before the
    // size.
    EXPECT_EQ(kbr::copy_8u_C1R_L(src, 8, nullptr, 8, {0, 2}), StatusNullPointer);
    EXPECT_EQ(kbr::copy_8u_C1R_L(src, 8, dst, 8, {0, 2}), StatusBadSize);
    EXPECT_EQ(kbr::copy_8u_C1R_L(src, 8, dst, 8, {4, -1}), StatusBadSize);
    // None of the failing calls above wrote a byte.
    for (uint8_t b : dst) ASSERT_EQ(b, 0);

    // Steps are used as given: a zero destination step leaves the last row.
    ASSERT_EQ(kbr::copy_8u_C1R_L(src, 8, dst, 0, {5, 3}), StatusOk);
    // Source rows at offsets 0, 8 and 16 all land on dst[0..4]; the last one leaves 16..20 there,
    // and dst[5] keeps its 0.
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 6), (std::vector<uint8_t>{16, 17, 18, 19, 20, 0}));
    // A negative source step walks upwards.
    ASSERT_EQ(kbr::copy_8u_C1R_L(src + 40, -20, dst + 10, 10, {3, 3}), StatusOk);
    // From src + 40 with step -20, rows start at src[40], src[20] and src[0] and land at dst[10],
    // dst[20] and dst[30], giving 40 41 42, 20 21 22 and 0 1 2 with zeros between.
    EXPECT_EQ(std::vector<uint8_t>(dst + 10, dst + 33),
              (std::vector<uint8_t>{40, 41, 42, 0, 0, 0, 0, 0, 0, 0, 20, 21, 22, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}));
}

}  // namespace
