// Status order of the row pipeline exports and their buffer sizes.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kbrcv.h"

namespace {

// One call of any of the ten forms over the same argument record.
struct Args {
    // Untyped fields that each form's lambda casts to its own source, row and kernel types, so one
    // record can drive all ten forms.
    const void* src;
    int step;
    void* const* rows;
    ImageSize roi;
    const void* kernel;
    int k, anchor, border;
    // Only the three-channel forms read this: true passes a null border value pointer. The
    // one-channel forms pass a value and ignore it.
    bool nullValue;
    int divisor;
    uint8_t* buffer;
};

struct Form {
    std::string name;
    int channels, elem;  // source element bytes
    // stepMultiple selects StatusMisalignedStep over the border error for a step one byte past the
    // row. positiveDivisor makes divisor -1 fail. hasDivisor enables the divisor checks, which the
    // 32f forms skip.
    bool stepMultiple, positiveDivisor, hasDivisor;
    bool divisorBeforeBorder;  // divisor 0 with a bad border reports the divisor
    std::function<StatusCode(const Args&)> call;
    std::function<StatusCode(ImageSize, int, int*)> size;
    // The expected buffer size is perTap * k + fixed for any roi; for example, 16s_C1 with k = 3
    // gives 48 * 3 + 112 = 256.
    int perTap, fixed;
};

// A zero-filled three-element border value of static storage, so the pointer handed to the call
// stays valid after value3 returns.
template <class T>
const T* value3() {
    static const T v[3] = {};
    return v;
}

// Builds a one-channel call; the border value is passed as V(0) by value, so nullValue has no
// effect here.
#define KBR_C1(NAME, S, D, K, V)                                                                               \
    [](const Args& a) {                                                                                        \
        return NAME(static_cast<const S*>(a.src), a.step, reinterpret_cast<D* const*>(a.rows), a.roi,           \
                    static_cast<const K*>(a.kernel), a.k, a.anchor, a.border, V(0), a.divisor, a.buffer);       \
    }
// Three-channel variant: passes a pointer to three zero values, or null when nullValue is set.
#define KBR_C3(NAME, S, D, K)                                                                                  \
    [](const Args& a) {                                                                                        \
        return NAME(static_cast<const S*>(a.src), a.step, reinterpret_cast<D* const*>(a.rows), a.roi,           \
                    static_cast<const K*>(a.kernel), a.k, a.anchor, a.border,                                   \
                    a.nullValue ? nullptr : value3<S>(), a.divisor, a.buffer);                                  \
    }

// Entry order is name, channels, elem, stepMultiple, positiveDivisor, hasDivisor,
// divisorBeforeBorder, call, size, perTap, fixed. The 32f lambdas are written out because those
// exports take no divisor, so a.divisor is never passed.
std::vector<Form> forms() {
    return {
        {"16s_C1", 1, 2, true, false, true, true,
         KBR_C1(kbriFilterRowBorderPipeline_16s_C1R, int16_t, int16_t, int16_t, int16_t),
         kbriFilterRowBorderPipelineGetBufferSize_16s_C1R, 48, 112},
        {"16s_C3", 3, 2, true, false, true, false,
         KBR_C3(kbriFilterRowBorderPipeline_16s_C3R, int16_t, int16_t, int16_t),
         kbriFilterRowBorderPipelineGetBufferSize_16s_C3R, 40, 96},
        {"16u_C1", 1, 2, true, true, true, true,
         KBR_C1(kbriFilterRowBorderPipeline_16u_C1R, uint16_t, uint16_t, uint16_t, uint16_t),
         kbriFilterRowBorderPipelineGetBufferSize_16u_C1R, 48, 80},
        {"16u_C3", 3, 2, true, true, true, true,
         KBR_C3(kbriFilterRowBorderPipeline_16u_C3R, uint16_t, uint16_t, uint16_t),
         kbriFilterRowBorderPipelineGetBufferSize_16u_C3R, 112, 80},
        {"32f_C1", 1, 4, true, false, false, false,
         [](const Args& a) {
             return kbriFilterRowBorderPipeline_32f_C1R(static_cast<const float*>(a.src), a.step,
                                                        reinterpret_cast<float* const*>(a.rows), a.roi,
                                                        static_cast<const float*>(a.kernel), a.k, a.anchor, a.border,
                                                        0.0f, a.buffer);
         },
         kbriFilterRowBorderPipelineGetBufferSize_32f_C1R, 128, 96},
        {"32f_C3", 3, 4, true, false, false, false,
         [](const Args& a) {
             return kbriFilterRowBorderPipeline_32f_C3R(static_cast<const float*>(a.src), a.step,
                                                        reinterpret_cast<float* const*>(a.rows), a.roi,
                                                        static_cast<const float*>(a.kernel), a.k, a.anchor, a.border,
                                                        a.nullValue ? nullptr : value3<float>(), a.buffer);
         },
         kbriFilterRowBorderPipelineGetBufferSize_32f_C3R, 192, 64},
        {"8u16s_C1", 1, 1, false, false, true, false,
         KBR_C1(kbriFilterRowBorderPipeline_8u16s_C1R, uint8_t, int16_t, int16_t, uint8_t),
         kbriFilterRowBorderPipelineGetBufferSize_8u16s_C1R, 36, 144},
        {"8u16s_C3", 3, 1, false, false, true, true,
         KBR_C3(kbriFilterRowBorderPipeline_8u16s_C3R, uint8_t, int16_t, int16_t),
         kbriFilterRowBorderPipelineGetBufferSize_8u16s_C3R, 60, 144},
        {"Low_16s_C1", 1, 2, true, false, true, true,
         KBR_C1(kbriFilterRowBorderPipeline_Low_16s_C1R, int16_t, int16_t, int16_t, int16_t),
         kbriFilterRowBorderPipelineGetBufferSize_Low_16s_C1R, 24, 96},
        {"Low_16s_C3", 3, 2, true, false, true, true,
         KBR_C3(kbriFilterRowBorderPipeline_Low_16s_C3R, int16_t, int16_t, int16_t),
         kbriFilterRowBorderPipelineGetBufferSize_Low_16s_C3R, 208, 96},
    };
}

// A valid call over a 5x3 region; tests break one argument at a time.
class RowStatus : public ::testing::Test {
protected:
    // Each source and destination row spans 64 bytes, which covers the widest row of 5 * 3 * 4 =
    // 60 bytes for 32f_C3. This is why valid() uses a step of 64.
    static constexpr int kW = 5, kH = 3;
    alignas(16) uint8_t src_[kH * 64] = {};
    alignas(16) uint8_t dst_[kH][64] = {};
    void* rows_[kH] = {dst_[0], dst_[1], dst_[2]};
    alignas(16) int16_t kernel16_[8] = {1, 2, 1, 0, 0, 0, 0, 0};
    alignas(16) float kernel32_[8] = {1, 2, 1, 0, 0, 0, 0, 0};
    // 2048 bytes is more than any form needs at k = 3; the largest is Low_16s_C3 at 208 * 3 + 96 =
    // 720.
    alignas(16) uint8_t buffer_[2048] = {};

    // Kernel 1,2,1 with k = 3, anchor 1, BorderRepeatEdge and divisor 1; the float kernel is
    // chosen when elem is 4.
    Args valid(const Form& f) {
        return Args{src_, 64, rows_, {kW, kH}, f.elem == 4 ? static_cast<const void*>(kernel32_) : kernel16_,
                    3, 1, BorderRepeatEdge, false, 1, buffer_};
    }
    void expectUntouched() {
        for (auto& row : dst_)
            for (uint8_t b : row) ASSERT_EQ(b, 0);
    }
};

TEST_F(RowStatus, ValidCallSucceeds) {
    for (const Form& f : forms()) EXPECT_EQ(f.call(valid(f)), StatusOk) << f.name;
}

// Each step combines an earlier-checked fault with a later one, so the expected status pins down
// which check runs first.
TEST_F(RowStatus, CheckOrder) {
    for (const Form& f : forms()) {
        SCOPED_TRACE(f.name);
        Args a;
        // 1: null pointers come first, even with a bad size
        for (int which = 0; which < 4; ++which) {
            a = valid(f);
            // A zero roi is also invalid, so StatusNullPointer here shows the pointer checks
            // precede the size check.
            a.roi = {0, 0};
            if (which == 0) a.src = nullptr;
            if (which == 1) a.rows = nullptr;
            if (which == 2) a.kernel = nullptr;
            if (which == 3) a.buffer = nullptr;
            EXPECT_EQ(f.call(a), StatusNullPointer) << which;
        }
        // 2: sizes before the row pointers
        void* const nullRows[kH] = {nullptr, nullptr, nullptr};
        // Every roi has a zero or negative dimension while all rows are null, so StatusBadSize
        // must win over the row check.
        for (ImageSize roi : {ImageSize{0, 3}, ImageSize{5, 0}, ImageSize{-1, 3}, ImageSize{5, -2}}) {
            a = valid(f);
            a.roi = roi;
            a.rows = nullRows;
            EXPECT_EQ(f.call(a), StatusBadSize);
        }
        // 3: a null row before the kernel size and anchor are looked at
        void* const oneNull[kH] = {dst_[0], dst_[1], nullptr};
        a = valid(f);
        a.rows = oneNull;
        // k = 0 and then anchor 7 are each invalid, yet the null row must be reported first.
        a.k = 0;
        EXPECT_EQ(f.call(a), StatusNullPointer);
        a.k = 3;
        a.anchor = 7;
        EXPECT_EQ(f.call(a), StatusNullPointer);
        // 4: three channels need the value pointer under every kind
        a = valid(f);
        a.nullValue = true;
        a.k = 0;
        // With k = 0, the three-channel forms must report the missing value pointer before the
        // kernel size. The one-channel forms have no such pointer and report StatusBadSize.
        EXPECT_EQ(f.call(a), f.channels == 3 ? StatusNullPointer : StatusBadSize);
        // 5, 6: kernel size, anchor
        a = valid(f);
        // Both k = -1 and anchor 5 are bad; StatusBadSize shows the kernel size is checked before
        // the anchor.
        a.k = -1;
        a.anchor = 5;
        EXPECT_EQ(f.call(a), StatusBadSize);
        a.k = 3;
        // Anchor 3 with k = 3, and then anchor -1, fall outside the kernel. Step 1 is too small as
        // well, so the anchor is checked before the step.
        a.anchor = 3;
        a.step = 1;
        EXPECT_EQ(f.call(a), StatusBadAnchor);
        a.anchor = -1;
        EXPECT_EQ(f.call(a), StatusBadAnchor);
        // 7, 8: steps
        a = valid(f);
        // Bytes of one roi row; for example, 16u_C3 gives 5 * 3 * 2 = 30.
        const int rowBytes = kW * f.channels * f.elem;
        // The border 0x100 is invalid too, so a step one byte short must report StatusBadStep
        // before the border.
        a.step = rowBytes - 1;
        a.border = 0x100;
        EXPECT_EQ(f.call(a), StatusBadStep);
        a.step = -rowBytes;
        EXPECT_EQ(f.call(a), StatusBadStep);
        // rowBytes + 1 is not a multiple of elem for the 2- and 4-byte forms, which then report
        // StatusMisalignedStep. The 1-byte 8u16s forms accept that step and reach the bad border.
        a.step = rowBytes + 1;
        EXPECT_EQ(f.call(a), f.stepMultiple ? StatusMisalignedStep : StatusBadBorder);
        // Restoring the step and border gives StatusOk, so the earlier failures came from those
        // fields alone.
        a.step = rowBytes;
        a.border = BorderRepeatEdge;
        EXPECT_EQ(f.call(a), StatusOk);
        // 9, 10: divisor and border, in the form's order
        if (f.hasDivisor) {
            a = valid(f);
            a.divisor = 0;
            EXPECT_EQ(f.call(a), StatusBadArgument);
            // Border 2 is also among the words BorderWords rejects, so divisorBeforeBorder decides
            // which of the two errors is reported.
            a.border = 2;
            EXPECT_EQ(f.call(a), f.divisorBeforeBorder ? StatusBadArgument : StatusBadBorder);
            a = valid(f);
            a.divisor = -1;
            // Only the 16u forms set positiveDivisor; the other divisor forms accept -1.
            EXPECT_EQ(f.call(a), f.positiveDivisor ? StatusBadArgument : StatusOk);
        }
    }
}

TEST_F(RowStatus, BorderWords) {
    for (const Form& f : forms()) {
        // Per rowref::Border, the low nibble is the kind and 0x40 and 0x80 flag the left and right
        // sides; these words use kinds 0, 1, 3 and 6.
        for (int word : {0xF0, 0x41, 0xF6, 0x01, 0x03, 0x06, 0x83, 0xB6}) {
            Args a = valid(f);
            a.border = word;
            EXPECT_EQ(f.call(a), StatusOk) << f.name << " 0x" << std::hex << word;
        }
        // These words are rejected: kinds 2, 4 and 5 with or without flags, a bit above the low
        // byte, -1, plain 0, and 0x10.
        for (int word : {0x10, 2, 4, 5, 0x100, 0, 0x1F1, -1, 0xF4, 0x42}) {
            Args a = valid(f);
            a.border = word;
            EXPECT_EQ(f.call(a), StatusBadBorder) << f.name << " 0x" << std::hex << word;
        }
    }
}

TEST_F(RowStatus, FailedChecksWriteNothing) {
    for (const Form& f : forms()) {
        Args a = valid(f);
        // Border 4 fails only at the last check, after every other argument passed, and the
        // destination rows must still be all zero.
        a.border = 4;
        ASSERT_EQ(f.call(a), StatusBadBorder);
        expectUntouched();
    }
}

// The pinned 10x10 values match the table at k = 3: 48*3+112 = 256, 128*3+96 = 480 and 208*3+96 =
// 720. This shows the roi does not enter the size.
TEST(RowBufferSize, TableAndPinnedValues) {
    for (const Form& f : forms())
        for (int k : {1, 3, 5, 7, 31}) {
            int size = -1;
            ASSERT_EQ(f.size(ImageSize{7, 2}, k, &size), StatusOk);
            EXPECT_EQ(size, f.perTap * k + f.fixed) << f.name << " k=" << k;
        }
    int size = 0;
    kbriFilterRowBorderPipelineGetBufferSize_16s_C1R({10, 10}, 3, &size);
    EXPECT_EQ(size, 256);
    kbriFilterRowBorderPipelineGetBufferSize_32f_C1R({10, 10}, 3, &size);
    EXPECT_EQ(size, 480);
    kbriFilterRowBorderPipelineGetBufferSize_Low_16s_C3R({10, 10}, 3, &size);
    EXPECT_EQ(size, 720);
}

TEST(RowBufferSize, Statuses) {
    for (const Form& f : forms()) {
        SCOPED_TRACE(f.name);
        // A null output pointer is reported first, even with a zero roi and k = 0.
        EXPECT_EQ(f.size(ImageSize{0, 0}, 0, nullptr), StatusNullPointer);
        int size = 77;
        EXPECT_EQ(f.size(ImageSize{0, 5}, 3, &size), StatusBadSize);
        EXPECT_EQ(f.size(ImageSize{5, -1}, 3, &size), StatusBadSize);
        EXPECT_EQ(f.size(ImageSize{5, 5}, 0, &size), StatusBadSize);
        // Failed queries leave the output at its prior value of 77.
        EXPECT_EQ(size, 77);
        // A size beyond the int output is refused, nothing written.
        const int k = int((int64_t(INT_MAX) - f.fixed) / f.perTap) + 1;
        EXPECT_EQ(f.size(ImageSize{5, 5}, k, &size), StatusSizeTooLarge);
        EXPECT_EQ(size, 77);
        EXPECT_EQ(f.size(ImageSize{5, 5}, k - 1, &size), StatusOk);
        EXPECT_EQ(int64_t(size), int64_t(f.perTap) * (k - 1) + f.fixed);
    }
}

}  // namespace
