// Low-precision column pipeline: wrapping 16-bit sums, a Q14 reciprocal,
// saturated block columns and wrapped single columns, and the symmetric
// divisor-16 kernels, against a reference that reproduces the block split.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "filter/pipeline/column_rows.h"
#include "kbrcv.h"
#include "support/image.h"
#include "support/random.h"

namespace {

using kbrtest::isAligned16;
using kbrtest::Rng;
using kbrtest::SourceRows;
using kbrtest::TestImage;

// Keeps the low 16 bits and reads them as signed, so 80000 becomes 14464 and 32768 becomes -32768.
int16_t wrap16(uint32_t v) { return int16_t(uint16_t(v)); }

// Predicts one output element. The products are summed modulo 2^32, and then one of three forms
// gives the result: the symmetric divisor-16 form, divisor 1, or the Q14 reciprocal with block or
// single-column rounding.
int16_t reference(const int16_t* const* r, int x, bool block, const std::vector<int16_t>& k, int divisor,
                  bool sym16) {
    uint32_t s = 0;
    // Each product is formed in int32 and added as uint32, so overflow wraps rather than being
    // undefined.
    for (std::size_t j = 0; j < k.size(); ++j) s += uint32_t(int32_t(r[j][x]) * k[j]);
    // Only the wrapped 16-bit sum is shifted right by 4. Taps 1,4,6,4,1 on 2048 sum to 32768,
    // which wraps to -32768 and gives -2048.
    if (sym16) return int16_t(wrap16(s) >> 4);
    if (divisor == 1) return wrap16(s);
    // The reciprocal truncates toward zero: divisor 4 gives 4096 and divisor -1 gives -16384.
    const int32_t c = int32_t(16384.0f / float(divisor));
    if (block) {
        // Block columns wrap the sum to 16 bits before scaling and saturate after it. A sum of
        // 80000 with divisor 4 becomes 14464 x 4096 >> 14 = 3616.
        const int32_t v = (int32_t(wrap16(s)) * c) >> 14;
        return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    }
    // Single columns scale the full 32-bit sum, letting the product wrap, and wrap only the
    // shifted result. With divisor 4, 80000 x 4096 >> 14 = 20000. With divisor -1 and sum -32768,
    // the result 32768 wraps to -32768 instead of saturating.
    return wrap16(uint32_t(int32_t(s * uint32_t(c)) >> 14));
}

// Holds the stored and predicted elements row by row, plus a failure string that stays empty on
// success.
struct Outcome {
    std::vector<int16_t> got, want;
    std::string failure;
};

// The allocation is the reported size plus bufferOffset, and the export gets a pointer
// bufferOffset bytes in. It therefore sees a buffer of exactly the reported length starting at a
// shifted address.
Outcome run(SourceRows<int16_t>& rows, const std::vector<int16_t>& k, int divisor, int width, int height,
        int dstOffset = 0, int padBytes = 16, int bufferOffset = 0) {
    const int n = int(k.size());
    TestImage<int16_t> dst(width, height, 1, 0, padBytes, dstOffset);
    int size = 0;
    EXPECT_EQ(kbriFilterColumnPipelineGetBufferSize_Low_16s_C1R({width, height}, n, &size), StatusOk);
    std::vector<uint8_t> buffer(std::size_t(size + bufferOffset));
    Outcome out;
    const StatusCode st = kbriFilterColumnPipeline_Low_16s_C1R(rows.pointers(), dst.roi(), dst.stepInt(),
                                                               {width, height}, k.data(), n, divisor,
                                                               buffer.data() + bufferOffset);
    if (st != StatusOk) out.failure = "status " + std::to_string(st);
    // A guard failure replaces a bad-status message, so only the last problem found is reported.
    if (!dst.guardsIntact()) out.failure = "wrote outside the rows";
    // Mirrors the selection of the dedicated symmetric kernels. With fewer than three rows the
    // general 5-tap path runs instead, with its block and single-column split.
    const bool sym16 = n == 5 && k[0] == k[4] && k[1] == k[3] && divisor == 16 && height >= 3;
    for (int y = 0; y < height; ++y) {
        const int16_t* const* r = rows.pointers() + y;
        // For 3- and 5-tap kernels, the block width depends on whether the destination row and all
        // n source rows feeding this output row are 16-byte aligned.
        bool aligned = isAligned16(dst.row(y));
        for (int j = 0; j < n; ++j) aligned = aligned && isAligned16(r[j]);
        // Other lengths always use blocks of 16 columns. Kernels of 3 and 5 taps use 16 when
        // aligned and 8 otherwise, so width 15 gives 0 block columns when aligned and 8 when
        // misaligned.
        const int blockEnd = n != 3 && n != 5 ? width & ~15 : aligned ? width & ~15 : width & ~7;
        for (int x = 0; x < width; ++x) {
            out.got.push_back(dst.at(x, y));
            out.want.push_back(reference(r, x, x < blockEnd, k, divisor, sym16));
        }
    }
    return out;
}

TEST(ColumnPipelineLow16s, MatchesReference) {
    Rng rng(41);
    const int generalLengths[] = {1, 2, 4, 6, 7, 8, 9, 16};
    const int divisors[] = {1, 2, 3, 4, 7, 16, 16, -1, -3, 20000};
    int i = 0;
    for (const int width : kbrtest::sweepWidths()) {
        for (const int n : {3, 5, generalLengths[i % 8]}) {
            const int height = 1 + i % 9;
            const bool full = i % 3 == 0;
            std::vector<int16_t> k;
            for (int j = 0; j < n; ++j) k.push_back(int16_t(full ? rng.uniformInt(-32768, 32767) : rng.uniformInt(-9, 9)));
            int divisor = divisors[rng.uniformInt(0, 9)];
            if (n == 5 && i % 2 == 0) {  // the symmetric divisor-16 kernels, each selection
                k[4] = k[0];
                k[3] = k[1];
                divisor = 16;
            }
            SourceRows<int16_t> rows(height + n - 1, width, kbrtest::sweepRowOffsets(i, 2));
            if (full) rows.fillRandomInt(rng, -32768, 32767);
            else rows.fillRandomInt(rng, -3000, 3000);
            const int rowBytes = width * 2;
            // Half the cases pad each row so the step is a multiple of 16 bytes plus 16. The rest
            // add 2 to 14 bytes, so later destination rows drift off alignment.
            const int pad = i % 4 < 2 ? (16 - rowBytes % 16) % 16 + 16 : 2 * (1 + i % 7);
            // Case 3 of every 8 moves the destination 6 bytes in, and the work buffer start walks
            // through offsets 0 to 31.
            const Outcome r = run(rows, k, divisor, width, height, i % 8 == 3 ? 2 * (i % 8) : 0, pad, i % 32);
            ASSERT_EQ(r.failure, "");
            ASSERT_EQ(r.got, r.want) << "w " << width << " h " << height << " n " << n << " divisor " << divisor;
            ++i;
        }
    }
}

TEST(ColumnPipelineLow16s, LargeOutputsStreamWithTheSameValues) {
    // 1024 x 257 elements is above the streaming threshold.
    Rng rng(2);
    // Lengths 3, 5 and 4, symmetric and not, all with divisor 16. The 1,4,6,4,1 kernel over 257
    // rows takes the symmetric path.
    const std::vector<std::vector<int16_t>> kernels{{1, 2, 1}, {1, 4, 6, 4, 1}, {1, -2, 3, 5, 1}, {1, 2, 3, 4}};
    for (const auto& k : kernels)
        for (const std::vector<int>& offsets : {std::vector<int>{0}, std::vector<int>{0, 2}}) {
            SourceRows<int16_t> rows(257 + int(k.size()) - 1, 1024, offsets);
            rows.fillRandomInt(rng, -4000, 4000);
            // Zero padding with width 1024 gives a 2048-byte step, so every destination row keeps
            // the first row's alignment.
            const Outcome r = run(rows, k, 16, 1024, 257, 0, 0);
            ASSERT_EQ(r.failure, "");
            EXPECT_EQ(r.got, r.want) << k.size();
        }
}

// Fills every source row with one value, checks the whole output against the reference, and
// returns the stored elements so callers can pin exact values.
std::vector<int16_t> flat(const std::vector<int16_t>& k, int divisor, int16_t value, int width, int height,
                          std::vector<int> offsets = {0}, int padBytes = 16) {
    SourceRows<int16_t> rows(height + int(k.size()) - 1, width, offsets);
    rows.fill([&](int, int) { return value; });
    const Outcome r = run(rows, k, divisor, width, height, 0, padBytes);
    EXPECT_EQ(r.failure, "");
    EXPECT_EQ(r.got, r.want);
    return r.got;
}

// Width 9 with misaligned rows under a 3-tap kernel: columns 0 to 7 form one block of 8, and
// column 8 is a single column.
std::vector<int16_t> blockThenSingle(int16_t block, int16_t single) {
    std::vector<int16_t> v(9, block);
    v[8] = single;
    return v;
}

TEST(ColumnPipelineLow16s, PinnedValues) {
    const std::vector<int> misaligned{2};
    // 3 x 5461 = 16383: one short of 1 after the shift.
    EXPECT_EQ(flat({1, 1, 1}, 3, 1, 9, 2), std::vector<int16_t>(18, 0));
    // |divisor| above 16384 makes the reciprocal 0.
    EXPECT_EQ(flat({1, 1, 1}, 20000, 9000, 9, 1, misaligned), std::vector<int16_t>(9, 0));
    // Divisor -1 and S = -32768: blocks saturate, single columns wrap.
    EXPECT_EQ(flat({1, 0, 0}, -1, -32768, 9, 1, misaligned), blockThenSingle(32767, -32768));
    // Divisor 1 stores the wrapped sum.
    EXPECT_EQ(flat({1, 1, 1}, 1, 20000, 9, 1, misaligned), std::vector<int16_t>(9, -5536));
    // 80000 wraps before the division in blocks only.
    EXPECT_EQ(flat({1, 2, 1}, 4, 20000, 9, 1, misaligned), blockThenSingle(3616, 20000));
    // Width 15: aligned rows have no block (blocks of 16), a misaligned one
    // gives a block of 8.
    std::vector<int16_t> eight(15, 20000);
    std::fill(eight.begin(), eight.begin() + 8, 3616);
    EXPECT_EQ(flat({1, 2, 1}, 4, 20000, 15, 1), std::vector<int16_t>(15, 20000));
    EXPECT_EQ(flat({1, 2, 1}, 4, 20000, 15, 1, {0, 0, 2}), eight);
}

TEST(ColumnPipelineLow16s, SymmetricDivisor16Kernels) {
    const std::vector<int16_t> k{1, 4, 6, 4, 1};
    // The sum 32768 wraps to -32768 in every kernel and every column: direct
    // kernels (aligned step), buffered ones (step not a multiple of 16 bytes),
    // with aligned and misaligned rows.
    for (const int width : {13, 16, 21})
        for (const int height : {3, 4, 5})
            for (const int pad : {0, 6})
                for (const std::vector<int>& offsets : {std::vector<int>{0}, std::vector<int>{0, 0, 2}}) {
                    // Pad 0 makes each step a multiple of 16 bytes, while pad 6 leaves it off that
                    // multiple.
                    const int alignPad = pad == 0 ? (16 - (width * 2) % 16) % 16 : pad;
                    EXPECT_EQ(flat(k, 16, 2048, width, height, offsets, alignPad),
                              std::vector<int16_t>(std::size_t(width * height), -2048))
                        << width << " " << height << " " << pad;
                }
    // Height 2 goes to the general 5-tap kernel: blocks -2048, single columns 2048.
    EXPECT_EQ(flat(k, 16, 2048, 9, 2, {2}), (std::vector<int16_t>{-2048, -2048, -2048, -2048, -2048, -2048, -2048,
                                                                   -2048, 2048, -2048, -2048, -2048, -2048, -2048,
                                                                   -2048, -2048, -2048, 2048}));
}

}  // namespace
