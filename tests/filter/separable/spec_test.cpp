// Spec and work-buffer sizes, the two Init functions and the spec's layout.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "kbrcv.h"
#include "support/bits.h"

namespace {

// The spec sizes are pinned exactly, and the 32-bit and _L forms must report the same value for
// the same kernel, type and channel count.
TEST(SeparableSpec, PinnedSizes) {
    int size = 0;
    EXPECT_EQ(kbriFilterSeparableGetSpecSize_L({3, 5}, PixelType16s, 3, &size), StatusOk);
    EXPECT_EQ(size, 223);
    EXPECT_EQ(kbriFilterSeparableGetSpecSize({3, 5}, PixelType16s, 3, &size), StatusOk);
    EXPECT_EQ(size, 223);
    EXPECT_EQ(kbriFilterSeparableGetSpecSize_L({3, 3}, PixelType32f, 1, &size), StatusOk);
    EXPECT_EQ(size, 175);
    // Every source type and ROI height gives the same buffer size for a 100-pixel-wide ROI and a
    // 3x5 kernel, so neither enters the buffer size here.
    for (int srcType : {PixelType8u, PixelType16u, PixelType16s, PixelType32f})
        for (int h : {1, 7, 1000}) {
            int64_t big = 0;
            EXPECT_EQ(kbriFilterSeparableGetBufferSize_L({100, h}, {3, 5}, srcType, PixelType16s, 1, &big), StatusOk);
            EXPECT_EQ(big, 2168);
            size = 0;
            EXPECT_EQ(kbriFilterSeparableGetBufferSize({100, h}, {3, 5}, srcType, PixelType16s, 1, &size), StatusOk);
            EXPECT_EQ(size, 2168);
        }
}

// A 1x1 kernel is the smallest accepted size, and every size query and Init must take it. The one
// 256-byte block serves as the spec for all four Inits in turn.
TEST(SeparableSpec, OneByOneKernelAcceptedEverywhere) {
    int size = 0;
    int64_t big = 0;
    EXPECT_EQ(kbriFilterSeparableGetSpecSize({1, 1}, PixelType16s, 1, &size), StatusOk);
    EXPECT_EQ(kbriFilterSeparableGetSpecSize_L({1, 1}, PixelType32f, 4, &size), StatusOk);
    EXPECT_EQ(kbriFilterSeparableGetBufferSize({1, 1}, {1, 1}, PixelType8u, PixelType16s, 1, &size), StatusOk);
    EXPECT_EQ(kbriFilterSeparableGetBufferSize_L({1, 1}, {1, 1}, PixelType32f, PixelType32f, 3, &big), StatusOk);
    std::vector<uint8_t> block(256);
    const int16_t t16 = 7;
    const float t32 = 0.5f;
    auto* spec = reinterpret_cast<SeparableFilterSpec*>(block.data());
    EXPECT_EQ(kbriFilterSeparableInit_16s(&t16, &t16, {1, 1}, 1, 0, PixelType8u, 1, spec), StatusOk);
    EXPECT_EQ(kbriFilterSeparableInit_16s_L(&t16, &t16, {1, 1}, 1, 0, PixelType16s, 3, spec), StatusOk);
    EXPECT_EQ(kbriFilterSeparableInit_32f(&t32, &t32, {1, 1}, PixelType16u, 4, spec), StatusOk);
    EXPECT_EQ(kbriFilterSeparableInit_32f_L(&t32, &t32, {1, 1}, PixelType32f, 1, spec), StatusOk);
}

// One table of failures over the eight functions, each in its check order;
// after each failure the output, or every byte of a valid spec, is unchanged.
struct Failure {
    // Labels the failure in the test output.
    std::string name;
    // The status this call must return, the first check it fails in the function's own check
    // order.
    StatusCode want;
    // Receives the valid spec block. Size queries write their result into the block's first bytes,
    // so an unchanged block also shows that no size was written.
    std::function<StatusCode(void* out)> call;  // out: int, int64_t or a spec block
};

// The tap arrays are static, so the lambdas can refer to them after the vector is returned without
// capturing them.
std::vector<Failure> failures() {
    static const int16_t r16[5] = {1, 2, 3, 4, 5};
    static const float r32[5] = {1, 2, 3, 4, 5};
    auto sp = [](void* o) { return static_cast<SeparableFilterSpec*>(o); };
    auto i32 = [](void* o) { return static_cast<int*>(o); };
    auto i64 = [](void* o) { return static_cast<int64_t*>(o); };
    // Several entries fail more than one check at once. The expected status shows which check each
    // function runs first.
    return {
        {"spec size channels 2", StatusBadNumChannels,
         [=](void* o) { return kbriFilterSeparableGetSpecSize({3, 3}, PixelType16s, 2, i32(o)); }},
        {"spec size _L channels 2", StatusBadNumChannels,
         [=](void* o) { return kbriFilterSeparableGetSpecSize_L({3, 3}, PixelType16s, 2, i32(o)); }},
        {"buffer size channels 2", StatusBadNumChannels,
         [=](void* o) { return kbriFilterSeparableGetBufferSize({9, 9}, {3, 3}, PixelType8u, PixelType16s, 2, i32(o)); }},
        {"buffer size _L channels 2", StatusBadNumChannels,
         [=](void* o) { return kbriFilterSeparableGetBufferSize_L({9, 9}, {3, 3}, PixelType8u, PixelType16s, 2, i64(o)); }},
        {"Init_16s channels 2", StatusBadNumChannels,
         [=](void* o) { return kbriFilterSeparableInit_16s(r16, r16, {3, 3}, 1, 0, PixelType8u, 2, sp(o)); }},
        {"Init_16s_L channels 2", StatusBadNumChannels,
         [=](void* o) { return kbriFilterSeparableInit_16s_L(r16, r16, {3, 3}, 1, 0, PixelType8u, 2, sp(o)); }},
        {"Init_32f channels 2", StatusBadNumChannels,
         [=](void* o) { return kbriFilterSeparableInit_32f(r32, r32, {3, 3}, PixelType32f, 2, sp(o)); }},
        {"Init_32f_L channels 2", StatusBadNumChannels,
         [=](void* o) { return kbriFilterSeparableInit_32f_L(r32, r32, {3, 3}, PixelType32f, 2, sp(o)); }},
        // A null output with a zero kernel width: the 32-bit forms test the
        // pointer first, the _L forms the sizes.
        {"spec size null, kw 0", StatusNullPointer,
         [=](void*) { return kbriFilterSeparableGetSpecSize({0, 3}, PixelType16s, 1, nullptr); }},
        {"spec size _L null, kw 0", StatusBadSize,
         [=](void*) { return kbriFilterSeparableGetSpecSize_L({0, 3}, PixelType16s, 1, nullptr); }},
        {"buffer size null, kw 0", StatusNullPointer,
         [=](void*) { return kbriFilterSeparableGetBufferSize({9, 9}, {0, 3}, PixelType8u, PixelType16s, 1, nullptr); }},
        {"buffer size _L null, kw 0", StatusBadSize,
         [=](void*) { return kbriFilterSeparableGetBufferSize_L({9, 9}, {0, 3}, PixelType8u, PixelType16s, 1, nullptr); }},
        {"buffer size _L roi height 0", StatusBadSize,
         [=](void* o) { return kbriFilterSeparableGetBufferSize_L({9, 0}, {3, 3}, PixelType8u, PixelType16s, 1, i64(o)); }},
        {"spec size kernel type 8u", StatusBadPixelType,
         [=](void* o) { return kbriFilterSeparableGetSpecSize({3, 3}, PixelType8u, 1, i32(o)); }},
        {"buffer size source 64f", StatusBadPixelType,
         [=](void* o) { return kbriFilterSeparableGetBufferSize({9, 9}, {3, 3}, PixelType64f, PixelType16s, 1, i32(o)); }},
        {"buffer size kernel 16u", StatusBadPixelType,
         [=](void* o) { return kbriFilterSeparableGetBufferSize_L({9, 9}, {3, 3}, PixelType8u, PixelType16u, 2, i64(o)); }},
        {"Init_16s source 16u", StatusBadPixelType,
         [=](void* o) { return kbriFilterSeparableInit_16s(r16, r16, {3, 3}, 1, 0, PixelType16u, 1, sp(o)); }},
        {"Init_32f source 8u", StatusBadPixelType,
         [=](void* o) { return kbriFilterSeparableInit_32f(r32, r32, {3, 3}, PixelType8u, 1, sp(o)); }},
        {"Init_32f_L source 16s", StatusBadPixelType,
         [=](void* o) { return kbriFilterSeparableInit_32f_L(r32, r32, {3, 3}, PixelType16s, 1, sp(o)); }},
        // The divisor is tested last.
        {"Init_16s channels 2, divisor 0", StatusBadNumChannels,
         [=](void* o) { return kbriFilterSeparableInit_16s(r16, r16, {3, 3}, 0, 0, PixelType16s, 2, sp(o)); }},
        {"Init_16s divisor 0", StatusZeroDivisor,
         [=](void* o) { return kbriFilterSeparableInit_16s(r16, r16, {3, 3}, 0, 0, PixelType16s, 1, sp(o)); }},
        {"Init_16s_L divisor 0", StatusZeroDivisor,
         [=](void* o) { return kbriFilterSeparableInit_16s_L(r16, r16, {3, 3}, 0, 0, PixelType8u, 4, sp(o)); }},
        {"Init_16s null row", StatusNullPointer,
         [=](void* o) { return kbriFilterSeparableInit_16s(nullptr, r16, {0, 3}, 0, 0, 0, 2, sp(o)); }},
        {"Init_16s null column", StatusNullPointer,
         [=](void* o) { return kbriFilterSeparableInit_16s(r16, nullptr, {0, 3}, 0, 0, 0, 2, sp(o)); }},
        {"Init_32f null spec", StatusNullPointer,
         [=](void*) { return kbriFilterSeparableInit_32f(r32, r32, {0, 3}, 0, 2, nullptr); }},
        {"Init_32f kh 0", StatusBadSize,
         [=](void* o) { return kbriFilterSeparableInit_32f(r32, r32, {3, 0}, 0, 2, sp(o)); }},
    };
}

// Init with a valid 16s spec, 3x5 kernel, divisor 16 and fifth argument 9. This fills the block
// that each failing call must leave byte for byte as it was.
TEST(SeparableSpec, ChecksInOrderAndNothingWrittenOnFailure) {
    // A valid spec in the block: every byte must survive a failed Init.
    std::vector<uint8_t> block(256, 0x77);
    const int16_t row[3] = {1, 2, 1}, col[5] = {1, 4, 6, 4, 1};
    ASSERT_EQ(kbriFilterSeparableInit_16s(row, col, {3, 5}, 16, 9, PixelType8u, 1,
                                          reinterpret_cast<SeparableFilterSpec*>(block.data())),
              StatusOk);
    for (const Failure& f : failures()) {
        // Each failure gets a fresh copy, so bytes written by one call cannot hide or cause a
        // difference in the next.
        std::vector<uint8_t> copy = block;
        EXPECT_EQ(f.call(copy.data()), f.want) << f.name;
        EXPECT_EQ(copy, block) << f.name;
    }
}

// Taps from the first 16-byte boundary at or after byte 64, contiguous and
// bit-identical; the pointers of the Init's kind point at them, the other
// kind's are null; the scalar fields as the record says; bytes the Init does
// not write stay as they were.
using kbrtest::field;

// Init is checked at each of 16 consecutive start offsets, which cover every address residue
// modulo 16. This shows the tap copy always lands on a 16-byte boundary, whatever the spec's
// alignment.
TEST(SeparableSpec, LayoutAtEveryOffset) {
    for (int offset = 0; offset < 16; ++offset) {
        // The extra 16 bytes leave 256 bytes after the spec at the largest offset. The 0xEE fill
        // marks every byte that Init does not write.
        std::vector<uint8_t> block(256 + 16, 0xEE);
        uint8_t* s = block.data() + offset;
        auto* spec = reinterpret_cast<SeparableFilterSpec*>(s);
        // The tap offset t is 64 plus the distance from s + 64 up to the next multiple of 16. For
        // example, if (s + 64) % 16 is 5, then (16 - 5) % 16 gives 11 and t is 75. If it is 0, t
        // is 64.
        const int t = 64 + int((16 - (reinterpret_cast<std::uintptr_t>(s) + 64) % 16) % 16);
        {
            // The taps include both 16-bit extremes. The divisor -9 and the value 1234 must be
            // stored as given.
            const int16_t row[3] = {-32768, 7, 32767}, col[5] = {1, -2, 3, -4, 5};
            ASSERT_EQ(kbriFilterSeparableInit_16s_L(row, col, {3, 5}, -9, 1234, PixelType16s, 3, spec), StatusOk);
            EXPECT_EQ(std::memcmp(s + t, row, 6), 0);
            EXPECT_EQ(std::memcmp(s + t + 6, col, 10), 0);
            EXPECT_EQ(field<int32_t>(s, 0), 0);
            EXPECT_EQ(field<int32_t>(s, 4), 3);
            EXPECT_EQ(field<int32_t>(s, 8), 5);
            EXPECT_EQ(field<int32_t>(s, 12), -9);
            EXPECT_EQ(field<int32_t>(s, 16), 1234);
            // After the 16s Init, the pointers at 24 and 40 address the row and column taps, and
            // the float pointers at 32 and 48 are null.
            EXPECT_EQ(field<const void*>(s, 24), s + t);
            EXPECT_EQ(field<const void*>(s, 32), nullptr);
            EXPECT_EQ(field<const void*>(s, 40), s + t + 6);
            EXPECT_EQ(field<const void*>(s, 48), nullptr);
            EXPECT_EQ(field<int32_t>(s, 56), 3);
            EXPECT_EQ(field<int32_t>(s, 60), t);
            // Bytes 20 to 23 lie between the last int32 field and the first pointer, and Init
            // leaves them as filled.
            for (int i : {20, 21, 22, 23}) EXPECT_EQ(s[i], 0xEE) << "byte " << i;
            // The gap between byte 64 and the aligned taps must stay untouched too.
            for (int i = 64; i < t; ++i) EXPECT_EQ(s[i], 0xEE) << "byte " << i;
            // The first byte past the 6 + 10 tap bytes is not written.
            EXPECT_EQ(s[t + 16], 0xEE);
        }
        {
            // This is a NaN with its own payload. The row and column contents are compared with
            // memcmp, because == would fail on any NaN and would not tell -0.0 from 0.0.
            const uint32_t nanBits = 0x7FA12345u;
            float nan, negZero = -0.0f;
            std::memcpy(&nan, &nanBits, 4);
            // The column also holds the denormal -1e-40f. It must be copied bit for bit, with no
            // flushing.
            const float row[3] = {nan, negZero, 1.5f}, col[5] = {0.25f, -1e-40f, 3, nan, negZero};
            // This Init reuses the same block, so every field it sets must overwrite what the 16s
            // Init left there.
            ASSERT_EQ(kbriFilterSeparableInit_32f(row, col, {3, 5}, PixelType16u, 4, spec), StatusOk);
            EXPECT_EQ(std::memcmp(s + t, row, 12), 0);
            EXPECT_EQ(std::memcmp(s + t + 12, col, 20), 0);
            EXPECT_EQ(field<int32_t>(s, 0), 1);
            // The float Init stores 1 at offset 12 and 0 at offset 16, with no divisor argument of
            // its own.
            EXPECT_EQ(field<int32_t>(s, 12), 1);
            EXPECT_EQ(field<int32_t>(s, 16), 0);
            EXPECT_EQ(field<const void*>(s, 24), nullptr);
            // The float Init points only the pointers at 32 and 48 at the taps, and it nulls the
            // integer pointers the previous Init had set.
            EXPECT_EQ(field<const void*>(s, 32), s + t);
            EXPECT_EQ(field<const void*>(s, 40), nullptr);
            EXPECT_EQ(field<const void*>(s, 48), s + t + 12);
            EXPECT_EQ(field<int32_t>(s, 56), 4);
            // The row and column take 12 + 20 bytes, and the byte after them is untouched.
            EXPECT_EQ(s[t + 32], 0xEE);
        }
        // No Init writes in front of the spec.
        for (int i = 0; i < offset; ++i) EXPECT_EQ(block[std::size_t(i)], 0xEE);
    }
}

// Each refusal must leave the output as it was, which the sentinel 12345 checks.
TEST(SeparableSpec, SizesBeyondTheirOutputAreRefused) {
    // This is a 2^27 by 2^27 kernel.
    const ImageSize huge{1 << 27, 1 << 27};
    int size = 12345;
    EXPECT_EQ(kbriFilterSeparableGetSpecSize(huge, PixelType32f, 4, &size), StatusSizeTooLarge);
    EXPECT_EQ(kbriFilterSeparableGetSpecSize_L(huge, PixelType32f, 4, &size), StatusSizeTooLarge);
    EXPECT_EQ(size, 12345);
    // A 2^30-wide 32f row needs a buffer beyond int, so only the 32-bit form refuses it.
    EXPECT_EQ(kbriFilterSeparableGetBufferSize({1 << 30, 1}, {3, 3}, PixelType32f, PixelType32f, 1, &size),
              StatusSizeTooLarge);
    EXPECT_EQ(size, 12345);
    int64_t big = 0;
    EXPECT_EQ(kbriFilterSeparableGetBufferSize_L({1 << 30, 1}, {3, 3}, PixelType32f, PixelType32f, 1, &big), StatusOk);
    // Here 2^30 + 2 = 1073741826. Times 3 this is 3221225478, plus 12 is 3221225490, times 4 is
    // 12884901960, and adding 24 and 64 gives 12884902048, beyond INT_MAX but within int64.
    EXPECT_EQ(big, 64 + 8 * 3 + 4 * (4 * 3 + 3 * ((int64_t(1) << 30) + 2)));
    // Even 8u data with a 1x1 kernel at this width is too large for the int form.
    EXPECT_EQ(kbriFilterSeparableGetBufferSize({1 << 30, 1}, {1, 1}, PixelType8u, PixelType16s, 1, &size),
              StatusSizeTooLarge);
    // A true size beyond int64.
    big = 7;
    // Width INT64_MAX makes the needed size larger than int64 can hold, so the _L form refuses too
    // and must keep the 7.
    EXPECT_EQ(kbriFilterSeparableGetBufferSize_L({INT64_MAX, 1}, {3, 3}, PixelType8u, PixelType16s, 4, &big),
              StatusSizeTooLarge);
    EXPECT_EQ(big, 7);
}

}  // namespace
