// Sobel and Scharr derivative filters with border, 32f and 8u to 16s: the
// kernel tables and the entry points against the reference formulas over
// the ROI extended by the border rule, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "derivative_support.h"
#include "deriv_reference.h"
#include "filter/derivative/deriv_kernels.h"
#include "filter/derivative/derivative.h"
#include "support/image.h"
#include "support/random.h"
#include "support/rounding.h"

namespace {

using dertest::Padded;
using dertest::bits;
using dertest::WorkBuffer;
using kbrtest::Rng;
using kbrtest::TestImage;

using Entry32f = StatusCode (*)(const float*, int32_t, float*, int32_t, ImageSize, int32_t, int32_t, float, uint8_t*);
using Entry8u = StatusCode (*)(const uint8_t*, int32_t, int16_t*, int32_t, ImageSize, int32_t, int32_t, int32_t,
                               uint8_t*);

// Pairs the 32f and 8u16s entry points of one operator with the kernel-table slot the reference
// formulas take. scharr marks operators that run only with the 3x3 mask.
struct EntryCase {
    const char* name;
    Entry32f f32;
    Entry8u f8;
    int slot;
    bool scharr;
};

// The order is fixed: RampAndStepValues picks entries by index (0 SobelX, 1 SobelY, 2 SobelXRev, 3
// ScharrX, 4 ScharrY).
const EntryCase kEntries[] = {
    {"SobelX", kbr::derivSobelXBorder_32f_C1R, kbr::derivSobelXBorder_8u16s_C1R, 0, false},
    {"SobelY", kbr::derivSobelYBorder_32f_C1R, kbr::derivSobelYBorder_8u16s_C1R, 1, false},
    {"SobelXRev", kbr::derivSobelXRevBorder_32f_C1R, kbr::derivSobelXRevBorder_8u16s_C1R, 10, false},
    {"ScharrX", kbr::derivScharrXBorder_32f_C1R, kbr::derivScharrXBorder_8u16s_C1R, 2, true},
    {"ScharrY", kbr::derivScharrYBorder_32f_C1R, kbr::derivScharrYBorder_8u16s_C1R, 3, true},
};

// Every entry and test takes its buffer size from the Sobel x size function, with the types chosen
// by is8u. On a failed query the failure is recorded and size is returned as it stands, 0 if the
// call left it untouched.
int bufferSize(ImageSize roi, int mask, bool is8u) {
    int size = 0;
    const StatusCode st = kbr::derivSobelXGetBufferSize(roi, mask, is8u ? PixelType8u : PixelType32f,
                                                        is8u ? PixelType16s : PixelType32f, 1, &size);
    EXPECT_EQ(st, StatusOk);
    return size;
}

// The text is cut at 95 characters by snprintf if the name and numbers run longer.
std::string describe(const char* name, ImageSize roi, int mask, int border) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %dx%d mask %d border 0x%X", name, roi.width, roi.height, mask, border);
    return text;
}

// Compares one 32f entry call, out of place and in place, with the reference.
void check32f(const EntryCase& e, const TestImage<float>& src, int mask, int border, float value, int bufferOffset,
              int& failures) {
    const ImageSize roi{src.width(), src.height()};
    const bool five = mask == MaskCode5x5;
    // The padding width is the kernel radius: 2 for 5x5 and 1 for 3x3.
    const Padded<float> p = dertest::padded(src, border, value, five ? 2 : 1);
    // The reference calls s(y, x), while Padded::at takes (x, y), so the lambda swaps the two.
    auto s = [&](int64_t y, int64_t x) { return p.at(x, y); };
    TestImage<float> dst(roi.width, roi.height, 1, 0, 12, 4);
    // Pre-filled with -7, so a pixel the call never wrote shows as -7 in the failure message.
    dst.fill([](int, int, int) { return -7.0f; });
    WorkBuffer buf(bufferSize(roi, mask, false), bufferOffset);
    ASSERT_EQ(e.f32(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), roi, mask, border, value, buf.data()),
              StatusOk);
    // In place: a copy of the source (margin included) filtered onto itself.
    TestImage<float> same(src.width(), src.height(), 1, src.margin(), 4, 8);
    dertest::cloneInto(src, same);
    // A second buffer, so the in-place call does not start from the scratch contents the first
    // call left behind.
    WorkBuffer buf2(bufferSize(roi, mask, false), bufferOffset);
    ASSERT_EQ(e.f32(same.roi(), same.stepInt(), same.roi(), same.stepInt(), roi, mask, border, value, buf2.data()),
              StatusOk);
    // ASSERT here returns from check32f, so a broken guard stops this case before any value is
    // compared.
    ASSERT_TRUE(dst.guardsIntact() && same.guardsIntact() && buf.guardIntact() && buf2.guardIntact())
        << describe(e.name, roi, mask, border);
    for (int y = 0; y < roi.height; ++y)
        for (int x = 0; x < roi.width; ++x) {
            const float want = dertest::derivRef32f(e.slot, five, s, x, y);
            // Compared bit for bit, so a -0 against a +0, or any last-bit rounding difference,
            // counts as a mismatch.
            if (bits(dst.at(x, y)) != bits(want) || bits(same.at(x, y)) != bits(want)) {
                // failures is shared across all cases; only the first four are printed, and each
                // case returns at its first mismatch, so one case adds at most one failure.
                if (++failures < 5)
                    ADD_FAILURE() << describe(e.name, roi, mask, border) << " at (" << x << ", " << y << "): got "
                                  << dst.at(x, y) << " / in place " << same.at(x, y) << ", want " << want;
                return;
            }
        }
}

void check8u(const EntryCase& e, const TestImage<uint8_t>& src, int mask, int border, int value, int bufferOffset,
             int& failures) {
    const ImageSize roi{src.width(), src.height()};
    const bool five = mask == MaskCode5x5;
    // The border value pads the reference as uint8_t but reaches the entry as int.
    const Padded<uint8_t> p = dertest::padded(src, border, uint8_t(value), five ? 2 : 1);
    auto s = [&](int64_t y, int64_t x) { return int(p.at(x, y)); };
    TestImage<int16_t> dst(roi.width, roi.height, 1, 0, 6, 2);
    dst.fill([](int, int, int) { return int16_t(-7); });
    WorkBuffer buf(bufferSize(roi, mask, true), bufferOffset);
    ASSERT_EQ(e.f8(src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), roi, mask, border, value, buf.data()),
              StatusOk);
    ASSERT_TRUE(dst.guardsIntact() && buf.guardIntact()) << describe(e.name, roi, mask, border);
    for (int y = 0; y < roi.height; ++y)
        for (int x = 0; x < roi.width; ++x) {
            // Scharr entries take the 3x3 reference even when the mask says 5x5.
            const int want = dertest::derivRef8u(e.slot, five && !e.scharr, s, x, y);
            if (dst.at(x, y) != want) {
                if (++failures < 5)
                    ADD_FAILURE() << describe(e.name, roi, mask, border) << " at (" << x << ", " << y << "): got "
                                  << dst.at(x, y) << ", want " << want;
                return;
            }
        }
}

// Every ROI of 1 to 9 by 1 to 9 with every accepted border word and both
// masks; the source starts off alignment, the buffer is exactly as large as
// its size function says, on and off a 32-byte boundary, and the rounding
// mode changes from case to case.
TEST(DerivBorder, SmallRoisEveryBorderMatchesReference32f) {
    Rng rng(29);
    int failures = 0, caseIndex = 0;
    const auto words = dertest::acceptedBorderWords();
    for (int h = 1; h <= 9; ++h)
        for (int w = 1; w <= 9; ++w) {
            // The last argument cycles through 0, 4, 8 and 12 as w + h changes.
            TestImage<float> src(w, h, 1, 2, 8, 4 * ((w + h) % 4));
            src.fillRandom(rng, -100.0, 100.0);
            for (int border : words)
                for (const EntryCase& e : kEntries)
                    for (int mask : {MaskCode3x3, MaskCode5x5}) {
                        // Scharr with 5x5 is left out; its status is checked in StatusOrder.
                        if (e.scharr && mask == MaskCode5x5) continue;
                        const auto& mode = kbrtest::kRoundingModes[caseIndex % 4];
                        // 0x6000 covers the SSE rounding-control bits (13 and 14) of MXCSR: they
                        // are cleared and replaced by the case's mode, while the other bits are
                        // kept.
                        kbrtest::ScopedMxcsr scoped((_mm_getcsr() & ~0x6000u) | mode.field);
                        // Every third case puts the buffer at offset 0 and the rest at 7; each
                        // case draws a fresh border value.
                        check32f(e, src, mask, border, float(rng.uniformReal(-50, 50)), caseIndex % 3 == 0 ? 0 : 7,
                                 failures);
                        ++caseIndex;
                    }
        }
    EXPECT_EQ(failures, 0);
}

TEST(DerivBorder, SmallRoisEveryBorderMatchesReference8u) {
    Rng rng(290);
    int failures = 0, caseIndex = 0;
    const auto words = dertest::acceptedBorderWords();
    for (int h = 1; h <= 9; ++h)
        for (int w = 1; w <= 9; ++w) {
            TestImage<uint8_t> src(w, h, 1, 2, 3, (w * 3 + h) % 16);
            src.fillRandom(rng);
            for (int border : words)
                for (const EntryCase& e : kEntries)
                    for (int mask : {MaskCode3x3, MaskCode5x5}) {
                        if (e.scharr && mask == MaskCode5x5) continue;
                        // caseIndex advances here, inside the offset choice; no rounding mode is
                        // set because the 8u path is integer.
                        check8u(e, src, mask, border, int(rng.uniformInt(0, 255)), caseIndex++ % 3 == 0 ? 0 : 5,
                                failures);
                    }
        }
    EXPECT_EQ(failures, 0);
}

// Long rows run the vector bodies of every kernel; odd widths their tails.
TEST(DerivBorder, LargeOddRoisMatchReference) {
    Rng rng(2929);
    int failures = 0;
    // 1031 columns run long vector bodies plus a tail, and 5 by 301 is tall and narrow.
    const ImageSize sizes[] = {{1031, 7}, {67, 45}, {5, 301}, {263, 6}};
    // The last word combines reflection with raw flag bits, of the kind StatusOrder accepts.
    const int words[] = {BorderRepeatEdge, BorderReflect | BorderReadLeft, BorderFixedValue | BorderReadBottom,
                         BorderReadAll, BorderReflect | 0x90};
    for (const ImageSize sz : sizes) {
        TestImage<float> f(sz.width, sz.height, 1, 2, 20, 8);
        f.fillRandom(rng, -1e3, 1e3);
        TestImage<uint8_t> b(sz.width, sz.height, 1, 2, 5, 3);
        b.fillRandom(rng);
        for (int border : words)
            for (const EntryCase& e : kEntries)
                for (int mask : {MaskCode3x3, MaskCode5x5}) {
                    if (e.scharr && mask == MaskCode5x5) continue;
                    // Fixed border values (3.25 and 200) and buffer offsets 3 and 1 hold for every
                    // case here.
                    check32f(e, f, mask, border, 3.25f, 3, failures);
                    check8u(e, b, mask, border, 200, 1, failures);
                }
    }
    EXPECT_EQ(failures, 0);
}

// Every slot of both kernel tables, on an image whose neighbours all exist,
// out of place and (32f) in place; widths 0 to 21 cover empty calls, tails
// and vector bodies.
TEST(DerivKernels, EverySlotMatchesReference) {
    Rng rng(102);
    // Slots 0 to 10 of both kernel tables, including slots that no entry in kEntries names.
    for (int slot = 0; slot < 11; ++slot)
        for (int mask : {MaskCode3x3, MaskCode5x5}) {
            // Only slots 0, 1 and 8 to 10 get the 5x5 reference; slots 2 to 7 are checked against
            // the 3x3 formula even under the 5x5 code.
            const bool five = mask == MaskCode5x5 && (slot <= 1 || slot >= 8);
            // Widths 0 to 9 one by one, then 13, 17 and 21.
            for (int w = 0; w <= 21; w += (w < 9 ? 1 : 4))
                for (int h : {0, 1, 2, 5}) {
                    // The image is at least 1x1 even for an empty ROI, so there is a pixel that
                    // must stay untouched.
                    const int iw = w > 0 ? w : 1, ih = h > 0 ? h : 1;
                    TestImage<float> src(iw, ih, 1, 2, 8, 4);
                    src.fillRandom(rng, -10.0, 10.0);
                    TestImage<float> dst(iw, ih, 1, 0, 8, 0), same(iw, ih, 1, 2, 8, 4);
                    dertest::cloneInto(src, same);
                    dst.fill([](int, int, int) { return 5.0f; });
                    std::vector<float> scratch(1024 + 64);
                    // Rounds the pointer up to the next 32-byte boundary; the 64 extra floats
                    // cover the at most 31 bytes skipped.
                    float* aligned = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(scratch.data()) + 31) & ~uintptr_t(31));
                    const ImageSize roi{w, h};
                    // Table kernels take no border word and no buffer size; the neighbours are the
                    // source's own pixels outside the ROI.
                    kbr::derivKernelTable_32f[slot](src.roi(), src.stepInt(), dst.roi(), dst.stepInt(), roi, mask,
                                                    aligned);
                    // The in-place call reuses the same scratch as the out-of-place one.
                    kbr::derivKernelTable_32f[slot](same.roi(), same.stepInt(), same.roi(), same.stepInt(), roi,
                                                    mask, aligned);
                    // Reads src directly, with no padding, in the reference's (y, x) order.
                    auto s = [&](int64_t y, int64_t x) { return src.at(int(x), int(y)); };
                    TestImage<uint8_t> b(iw, ih, 1, 2, 4, 1);
                    b.fillRandom(rng);
                    TestImage<int16_t> d8(iw, ih, 1, 0, 4, 0);
                    kbr::derivKernelTable_8u16s[slot](b.roi(), b.stepInt(), d8.roi(), d8.stepInt(), roi, mask);
                    auto p = [&](int64_t y, int64_t x) { return int(b.at(int(x), int(y))); };
                    ASSERT_TRUE(dst.guardsIntact() && same.guardsIntact() && d8.guardsIntact());
                    for (int y = 0; y < ih; ++y)
                        for (int x = 0; x < iw; ++x) {
                            // With an empty ROI the pre-filled 5.0 must survive; only dst is
                            // checked in that case.
                            if (w == 0 || h == 0) {
                                ASSERT_EQ(dst.at(x, y), 5.0f) << "slot " << slot << " wrote into an empty region";
                                continue;
                            }
                            const float want = dertest::derivRef32f(slot, five, s, x, y);
                            ASSERT_EQ(bits(dst.at(x, y)), bits(want))
                                << "slot " << slot << " mask " << mask << " " << w << "x" << h << " at " << x << "," << y;
                            ASSERT_EQ(bits(same.at(x, y)), bits(want)) << "in place, slot " << slot;
                            ASSERT_EQ(d8.at(x, y), dertest::derivRef8u(slot, five, p, x, y))
                                << "8u slot " << slot << " mask " << mask << " at " << x << "," << y;
                        }
                }
        }
}

// Slot 10 is slot 0 negated, a zero being +0 in both.
TEST(DerivKernels, ReversedSobelIsNegatedAndZeroIsPositive) {
    TestImage<float> src(12, 4, 1, 2);
    src.fill([](int x, int y, int) { return float((x * 7 + y * 3) % 5) * 0.5f; });
    for (int mask : {MaskCode3x3, MaskCode5x5}) {
        TestImage<float> a(12, 4), b(12, 4);
        // 256 floats aligned to 32 bytes serve as scratch for both mask codes.
        alignas(32) float scratch[4 * 64];
        kbr::derivKernelTable_32f[0](src.roi(), src.stepInt(), a.roi(), a.stepInt(), {12, 4}, mask, scratch);
        kbr::derivKernelTable_32f[10](src.roi(), src.stepInt(), b.roi(), b.stepInt(), {12, 4}, mask, scratch);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 12; ++x) {
                // A plain negation of +0 would give -0, so slot 10 must yield +0 wherever slot 0
                // yields zero.
                if (a.at(x, y) == 0.0f) {
                    EXPECT_EQ(bits(a.at(x, y)), 0u);
                    EXPECT_EQ(bits(b.at(x, y)), 0u);
                } else {
                    // A nonzero result must be the exact negation of slot 0, bit for bit.
                    EXPECT_EQ(bits(b.at(x, y)), bits(-a.at(x, y)));
                }
            }
    }
}

// ---------------------------------------------------------------------------
// Pinned values.
// ---------------------------------------------------------------------------

TEST(DerivBorder, RampAndStepValues) {
    const ImageSize roi{12, 8};
    TestImage<float> ramp(12, 8);
    // A horizontal ramp f(x) = x has only an x gradient, so the y operators give 0.
    ramp.fill([](int x, int, int) { return float(x); });
    TestImage<uint8_t> ramp8(12, 8);
    ramp8.fill([](int x, int, int) { return x; });
    struct Pin {
        int entry, mask;
        float interior;
    };
    // entry indexes kEntries; mask is the raw code. For the 3x3 Sobel x, the rows weigh 1, 2, 1
    // (sum 4) and the column difference on the ramp is 2, so |8|, signed -8 here and +8 reversed.
    // For 5x5 the smoothing sum is 16 and the derivative taps give 8, so 128. For Scharr, 16 × 2 =
    // 32.
    const Pin pins[] = {{0, 33, -8}, {0, 55, -128}, {2, 33, 8}, {2, 55, 128}, {3, 33, 32}, {1, 33, 0}, {4, 33, 0}};
    for (const Pin& pin : pins) {
        const EntryCase& e = kEntries[pin.entry];
        TestImage<float> out(12, 8);
        TestImage<int16_t> out8(12, 8);
        // One buffer serves both the 32f and the 8u call, sized by the 32f query for code 55.
        WorkBuffer buf(bufferSize(roi, 55, false), 0);
        ASSERT_EQ(e.f32(ramp.roi(), ramp.stepInt(), out.roi(), out.stepInt(), roi, pin.mask, BorderRepeatEdge, 0,
                        buf.data()),
                  StatusOk);
        ASSERT_EQ(e.f8(ramp8.roi(), ramp8.stepInt(), out8.roi(), out8.stepInt(), roi, pin.mask, BorderRepeatEdge, 0,
                       buf.data()),
                  StatusOk);
        EXPECT_EQ(out.at(5, 4), pin.interior) << e.name << " mask " << pin.mask;
        // The 8u ramp holds the same values 0 to 11, so the int16 result must equal the same float
        // pin.
        EXPECT_EQ(out8.at(5, 4), pin.interior) << e.name << " mask " << pin.mask;
    }
    // Column 0 of the 3x3 Sobel x-derivative: -4 with repeated edges, 0 with
    // reflection.
    for (auto [border, want] : {std::pair{BorderRepeatEdge, -4.0f}, std::pair{BorderReflect, 0.0f}}) {
        TestImage<float> out(12, 8);
        WorkBuffer buf(bufferSize(roi, 33, false), 0);
        kbr::derivSobelXBorder_32f_C1R(ramp.roi(), ramp.stepInt(), out.roi(), out.stepInt(), roi, 33, border, 0,
                                       buf.data());
        EXPECT_EQ(out.at(0, 3), want) << "border " << border;
    }
    // A 0|255 step: the extremes are stored exactly.
    TestImage<uint8_t> step(12, 8);
    step.fill([](int x, int, int) { return x < 6 ? 0 : 255; });
    TestImage<int16_t> o(12, 8);
    WorkBuffer buf(bufferSize(roi, 55, true), 0);
    kbr::derivSobelXBorder_8u16s_C1R(step.roi(), step.stepInt(), o.roi(), o.stepInt(), roi, 33, BorderReflect, 0,
                                     buf.data());
    // At x = 5 the neighbours are 0 and 255, so 4 × 255 = 1020, with Sobel x's negative sign.
    EXPECT_EQ(o.at(5, 3), -1020);
    kbr::derivSobelXBorder_8u16s_C1R(step.roi(), step.stepInt(), o.roi(), o.stepInt(), roi, 55, BorderReflect, 0,
                                     buf.data());
    // At both x = 5 and x = 6 the five taps see 765 (255 × 2 + 255), times 16 gives 12240, so the
    // smaller of the two is -12240.
    EXPECT_EQ(std::min(o.at(5, 3), o.at(6, 3)), -12240);
    kbr::derivScharrXBorder_8u16s_C1R(step.roi(), step.stepInt(), o.roi(), o.stepInt(), roi, 33, BorderReflect, 0,
                                      buf.data());
    // Scharr x at x = 6: the neighbours are 0 and 255, times the smoothing sum 16, gives 4080 with
    // a positive sign.
    EXPECT_EQ(o.at(6, 3), 4080);
}

TEST(DerivBorder, BufferSizes) {
    int size = -1;
    EXPECT_EQ(kbr::derivSobelXGetBufferSize({10, 10}, 33, PixelType32f, PixelType32f, 1, &size), StatusOk);
    // The sizes are pinned exactly; even a 1x1 ROI gets a non-zero Scharr size.
    EXPECT_EQ(size, 480);
    EXPECT_EQ(kbr::derivSobelYGetBufferSize({10, 10}, 33, PixelType8u, PixelType16s, 1, &size), StatusOk);
    EXPECT_EQ(size, 96);
    EXPECT_EQ(kbr::derivSobelXRevGetBufferSize({10, 10}, 55, PixelType8u, PixelType16s, 1, &size), StatusOk);
    EXPECT_EQ(size, 160);
    EXPECT_EQ(kbr::derivScharrGetBufferSize({1, 1}, 33, PixelType32f, PixelType32f, 1, &size), StatusOk);
    EXPECT_EQ(size, 192);
    // (16s, 16s) has a size, except for the y-derivative.
    EXPECT_EQ(kbr::derivSobelXGetBufferSize({10, 10}, 33, PixelType16s, PixelType16s, 1, &size), StatusOk);
    EXPECT_EQ(size, 96 + 128 + 96 + 32);  // A(72) + 2 A(40) + A(80) + 32
    // Reset so that the final check shows a refused query leaves size as it was.
    size = -1;
    EXPECT_EQ(kbr::derivSobelYGetBufferSize({10, 10}, 33, PixelType16s, PixelType16s, 1, &size), StatusBadPixelType);
    // A null output with a bad mask still reports the mask, so the mask is checked before the
    // output pointer.
    EXPECT_EQ(kbr::derivScharrGetBufferSize({10, 10}, 55, PixelType32f, PixelType32f, 1, nullptr), StatusBadMaskCode);
    EXPECT_EQ(kbr::derivSobelXGetBufferSize({10, 10}, 33, PixelType32f, PixelType32f, 1, nullptr), StatusNullPointer);
    EXPECT_EQ(kbr::derivSobelXGetBufferSize({0, 10}, 33, PixelType32f, PixelType32f, 1, &size), StatusBadSize);
    EXPECT_EQ(kbr::derivSobelXGetBufferSize({10, 10}, 44, PixelType32f, PixelType32f, 1, &size), StatusBadMaskCode);
    EXPECT_EQ(kbr::derivSobelXGetBufferSize({10, 10}, 33, PixelType8u, PixelType32f, 1, &size), StatusBadPixelType);
    EXPECT_EQ(kbr::derivSobelXGetBufferSize({10, 10}, 33, PixelType32f, PixelType32f, 3, &size),
              StatusUnsupportedChannels);
    // Sizes beyond 31 bits are refused, not wrapped.
    EXPECT_EQ(kbr::derivSobelXGetBufferSize({1 << 28, 4}, 55, PixelType32f, PixelType32f, 1, &size),
              StatusSizeTooLarge);
    EXPECT_EQ(size, -1);
}

TEST(DerivBorder, StatusOrder) {
    TestImage<float> f(4, 4, 1, 2);
    TestImage<uint8_t> b(4, 4, 1, 2);
    TestImage<int16_t> d16(4, 4);
    std::vector<uint8_t> buf(4096);
    const ImageSize roi{4, 4};
    for (const EntryCase& e : kEntries) {
        auto r32 = [&](const float* s, int ss, float* d, int ds, ImageSize z, int m, int border, uint8_t* bb) {
            return e.f32(s, ss, d, ds, z, m, border, 0, bb);
        };
        auto r8 = [&](const uint8_t* s, int ss, int16_t* d, int ds, ImageSize z, int m, int border, uint8_t* bb) {
            return e.f8(s, ss, d, ds, z, m, border, 0, bb);
        };
        const int fs = f.stepInt(), bs = b.stepInt(), ds = d16.stepInt();
        // Everything else is invalid too, yet a null source wins, so null pointers are checked
        // first.
        EXPECT_EQ(r32(nullptr, fs, f.roi(), fs, {0, 0}, 0, -1, buf.data()), StatusNullPointer) << e.name;
        EXPECT_EQ(r32(f.roi(), fs, f.roi(), fs, roi, 33, 1, nullptr), StatusNullPointer);
        // A zero height is reported before the mask 0 and border -1 that the call also passes.
        EXPECT_EQ(r32(f.roi(), fs, f.roi(), fs, {4, 0}, 0, -1, buf.data()), StatusBadSize);
        // A step of 2 more bytes is not a multiple of the 4-byte float, and the destination's step
        // is checked as well.
        EXPECT_EQ(r32(f.roi(), fs + 2, f.roi(), fs, roi, 0, -1, buf.data()), StatusMisalignedStep);
        EXPECT_EQ(r32(f.roi(), fs, f.roi(), fs + 1, roi, 0, -1, buf.data()), StatusMisalignedStep);
        // Mask 0 is reported before the invalid border -1.
        EXPECT_EQ(r32(f.roi(), fs, f.roi(), fs, roi, 0, -1, buf.data()), StatusBadMaskCode);
        // Border word 1 is accepted, so with 5x5 only the Scharr entries fail, and only on the
        // mask.
        EXPECT_EQ(r32(f.roi(), fs, f.roi(), fs, roi, 55, 1, buf.data()), e.scharr ? StatusBadMaskCode : StatusOk);
        // The 8u source step is not tested; an odd destination step is.
        EXPECT_EQ(r8(b.roi(), bs + 1, d16.roi(), ds, roi, 33, 1, buf.data()), StatusOk);
        EXPECT_EQ(r8(b.roi(), bs, d16.roi(), ds + 1, roi, 0, -1, buf.data()), StatusMisalignedStep);
        EXPECT_EQ(r8(b.roi(), bs, d16.roi(), ds, roi, 0, -1, buf.data()), StatusBadMaskCode);
        // Steps are not compared with the row length.
        EXPECT_EQ(r32(f.roi(), 4, f.roi(), fs, {4, 1}, 33, BorderRepeatEdge, buf.data()), StatusOk);
        // Each of these words is refused by both entry types, while the valid 3x3 code shows the
        // border alone causes it.
        for (int border : {0x10, 0x30, 0x72, 0x100, -1, 0, 2, 4, 5, 0x7F}) {
            EXPECT_EQ(r32(f.roi(), fs, f.roi(), fs, roi, 33, border, buf.data()), StatusBadBorder) << border;
            EXPECT_EQ(r8(b.roi(), bs, d16.roi(), ds, roi, 33, border, buf.data()), StatusBadBorder) << border;
        }
        // These words are accepted by both entry types.
        for (int border : {0x71, 0xF6, 0xF0, 0xF1, 0xF3}) {
            EXPECT_EQ(r32(f.roi(), fs, f.roi(), fs, roi, 33, border, buf.data()), StatusOk) << border;
            EXPECT_EQ(r8(b.roi(), bs, d16.roi(), ds, roi, 33, border, buf.data()), StatusOk) << border;
        }
    }
}

}  // namespace
