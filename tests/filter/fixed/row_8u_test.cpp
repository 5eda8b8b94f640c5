// 8-bit row kinds: exact 16-bit window sums of the row extended by the edge
// rules, on every width, border word and row start.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "filter/fixed/fixed_kernels.h"
#include "fixed_reference.h"
#include "support/random.h"

namespace {

using fixedref::align8;
using fixedref::GuardedRow;
using fixedref::kValue;
using kbrtest::Rng;

struct Kind {
    const char* name;
    kbr::FixedRowKernel_8u16s fn;
    std::vector<int> taps;  // plane A for kind 6
    bool planes;
};

const Kind kKinds[] = {
    {"Deriv3", kbr::fixedRowDeriv3_8u16s_C1R, {1, 0, -1}, false},
    {"Deriv5", kbr::fixedRowDeriv5_8u16s_C1R, {1, 2, 0, -2, -1}, false},
    {"SecondDeriv5", kbr::fixedRowSecondDeriv5_8u16s_C1R, {1, 0, -2, 0, 1}, false},
    {"Binomial5", kbr::fixedRowBinomial5_8u16s_C1R, {1, 4, 6, 4, 1}, false},
    {"Box3", kbr::fixedRowBox3_8u16s_C1R, {1, 1, 1}, false},
    {"Box5", kbr::fixedRowBox5_8u16s_C1R, {1, 1, 1, 1, 1}, false},
    {"LaplacePlanes", kbr::fixedRowLaplacePlanes_8u16s_C1R, {1, 0, 1}, true},
};

// Calls one kind on `rows` rows of `width` pixels starting `offset` bytes past
// a 16-byte boundary, rows `step` bytes apart; the pixels that flagged sides
// may read exist, nothing more after the last row.
void check(const Kind& k, int width, int rows, int word, int offset, int value, Rng& rng) {
    SCOPED_TRACE(std::string(k.name) + " width " + std::to_string(width) + " word " + std::to_string(word) +
                 " offset " + std::to_string(offset));
    const int P = int(k.taps.size()) / 2;
    const int lead = (word & 0x40) ? P : 0, trail = (word & 0x80) ? P : 0;
    const int step = width + 2 * P + 5;
    const int pad = lead + ((offset - lead) % 16 + 16) % 16;  // the first pixel at offset mod 16
    const fixedref::AlignedBytes storage(std::size_t(pad + int64_t(rows - 1) * step + width + trail));
    for (std::size_t i = 0; i < storage.size; ++i) storage.p[i] = uint8_t(rng.next32());
    const uint8_t* first = storage.p + pad;
    const int64_t rowLen = k.planes ? align8(width) + width : width;
    std::vector<GuardedRow<int16_t>> dst;
    std::vector<int16_t*> ptrs;
    for (int r = 0; r < rows; ++r) dst.emplace_back(std::size_t(rowLen));
    for (auto& d : dst) {
        for (int64_t i = 0; i < rowLen; ++i) d[std::size_t(i)] = -12345;
        ptrs.push_back(d.data());
    }
    std::vector<uint8_t> scratch(std::size_t(3 * (2 * P)));  // 3 (k - 1) bytes, exactly
    k.fn(first, ptrs.data(), scratch.data(), step, P, {width, rows}, word, value);
    for (int r = 0; r < rows; ++r) {
        const uint8_t* s = first + int64_t(r) * step;
        auto pixel = [&](int64_t i) {
            const int64_t idx = fixedref::narrowIndex(width, P, word, i);
            return idx == kValue ? (value & 0xFF) : int(s[idx]);
        };
        for (int x = 0; x < width; ++x) {
            int want = 0;
            for (int j = 0; j < 2 * P + 1; ++j) want += k.taps[std::size_t(j)] * pixel(x - P + j);
            ASSERT_EQ(dst[r][std::size_t(x)], want) << "row " << r << " x " << x;
            if (k.planes) {
                ASSERT_EQ(dst[r][std::size_t(align8(width) + x)], 8 * pixel(x)) << "plane B x " << x;
            }
        }
        for (int64_t i = width; i < (k.planes ? align8(width) : width); ++i)
            ASSERT_EQ(dst[r][std::size_t(i)], -12345) << "between the planes";
        ASSERT_TRUE(dst[r].guardsIntact());
    }
}

TEST(FixedRow8u, EveryKindWidthOffsetAndBorderIsTheExactSum) {
    Rng rng(2801);
    std::vector<int> widths;
    for (int w = 1; w <= 40; ++w) widths.push_back(w);
    widths.insert(widths.end(), {57, 100, 333});
    std::vector<int> words;
    for (int kind : {1, 2, 3, 6})
        for (int flags : {0x00, 0x40, 0x80, 0xC0, 0x30}) words.push_back(kind | flags);
    words.push_back(BorderReadAll);
    for (const Kind& k : kKinds)
        for (int width : widths)
            for (int offset : {0, 1, 4, 8, 13})
                for (int word : words) {
                    check(k, width, 3, word, offset, int(rng.uniformInt(0, 255)) | 0x300, rng);
                    if (::testing::Test::HasFatalFailure()) return;
                }
}

std::vector<int16_t> runRow(const Kind& k, std::vector<uint8_t> row, int word, int value, int lead = 0,
                            int16_t fill = 0) {
    const int width = int(row.size()) - 2 * lead;
    const int64_t len = k.planes ? align8(width) + width : width;
    GuardedRow<int16_t> d{std::size_t(len)};
    for (int64_t i = 0; i < len; ++i) d[std::size_t(i)] = fill;
    int16_t* p = d.data();
    std::vector<uint8_t> scratch(64);
    k.fn(row.data() + lead, &p, scratch.data(), int(row.size()), int(k.taps.size()) / 2, {width, 1}, word, value);
    EXPECT_TRUE(d.guardsIntact());
    return std::vector<int16_t>(d.data(), d.data() + len);
}

TEST(FixedRow8u, Pins) {
    EXPECT_EQ(runRow(kKinds[5], {10, 100}, BorderReflect, 0), (std::vector<int16_t>{230, 320}));
    EXPECT_EQ(runRow(kKinds[1], {0, 0, 255, 255, 255, 255}, BorderRepeatEdge, 0),
              (std::vector<int16_t>{-255, -765, -765, -255, 0, 0}));
    EXPECT_EQ(runRow(kKinds[6], {7, 20, 30}, BorderFixedValue, 9, 0, 77),
              (std::vector<int16_t>{29, 37, 29, 77, 77, 77, 77, 77, 56, 160, 240}));
    // One pixel: reflect acts as repeat; the fixed value stays.
    EXPECT_EQ(runRow(kKinds[0], {90}, BorderReflect, 5)[0], 0);
    EXPECT_EQ(runRow(kKinds[4], {90}, BorderReflect, 5)[0], 270);
    EXPECT_EQ(runRow(kKinds[4], {90}, BorderFixedValue, 5)[0], 100);
    EXPECT_EQ(runRow(kKinds[0], {90}, BorderFixedValue, 5)[0], 0);
    // One pixel with only the left side read: the right border mirrors it.
    EXPECT_EQ(runRow(kKinds[0], {40, 90, 1}, BorderReflect | BorderReadLeft, 5, 1)[0], 0);
    EXPECT_EQ(runRow(kKinds[4], {40, 90, 1}, BorderReflect | BorderReadLeft, 5, 1)[0], 170);
    EXPECT_EQ(runRow(kKinds[4], {1, 90, 40}, BorderReflect | BorderReadRight, 5, 1)[0], 170);
    // A row of 255s under the binomial: 4080 with every border that repeats it.
    const std::vector<uint8_t> full(37, 255);
    for (int word : {BorderRepeatEdge, BorderReflect, BorderFixedValue})
        for (int16_t v : runRow(kKinds[3], full, word, 255)) EXPECT_EQ(v, 4080) << word;
}

// Around the width where the vector interior starts, with the first output
// anywhere relative to a 16-byte boundary.
TEST(FixedRow8u, WidthsAroundTheVectorInteriorMatchTheFormula) {
    Rng rng(2802);
    for (int kind : {0, 4})
        for (int width : {15, 16, 17, 18, 23, 24, 25, 26, 33, 34})
            for (int offset = 0; offset < 16; ++offset) {
                check(kKinds[kind], width, 2, BorderReflect, offset, 0, rng);
                if (::testing::Test::HasFatalFailure()) return;
            }
}

}  // namespace
