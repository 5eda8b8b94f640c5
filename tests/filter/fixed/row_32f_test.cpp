// Float row kinds: bit for bit against rows extended by the border rule of
// their path and evaluated in that path's order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "filter/fixed/fixed_kernels.h"
#include "fixed_reference.h"
#include "support/random.h"

namespace {

using fixedref::GuardedRow;
using fixedref::kValue;
using fixedref::sameBits;
using kbrtest::Rng;

// b is the window of one output, b[0] the leftmost pixel.
using Formula = float (*)(const float* b);

struct Kind {
    const char* name;
    kbr::FixedRowKernel_32f fn;
    int P;
    int wideAbove;
    Formula narrow, wide;          // plane A for kind 6
    Formula narrowB, wideB;        // plane B for kind 6, else null
    bool zeroLastOnWideReflect;
};

const Kind kKinds[] = {
    {"Deriv3", kbr::fixedRowDeriv3_32f_C1R, 1, 20, [](const float* b) { return b[0] - b[2]; },
     [](const float* b) { return b[0] - b[2]; }, nullptr, nullptr, true},
    {"Deriv5", kbr::fixedRowDeriv5_32f_C1R, 2, 10, [](const float* b) { return (b[0] - b[4]) + 2.0f * (b[1] - b[3]); },
     [](const float* b) { return (b[0] - b[4]) + 2.0f * (b[1] - b[3]); }, nullptr, nullptr, false},
    {"SecondDeriv5", kbr::fixedRowSecondDeriv5_32f_C1R, 2, 10, [](const float* b) { return (b[0] - 2.0f * b[2]) + b[4]; },
     [](const float* b) { return (b[0] + b[4]) - 2.0f * b[2]; }, nullptr, nullptr, false},
    {"Binomial5", kbr::fixedRowBinomial5_32f_C1R, 2, 10,
     [](const float* b) { return ((4.0f * (b[1] + b[3]) + b[0]) + 6.0f * b[2]) + b[4]; },
     [](const float* b) { return ((b[0] + b[4]) + 6.0f * b[2]) + 4.0f * (b[1] + b[3]); }, nullptr, nullptr, false},
    {"Box3", kbr::fixedRowBox3_32f_C1R, 1, 10, [](const float* b) { return (b[0] + b[1]) + b[2]; },
     [](const float* b) { return (b[0] + b[2]) + b[1]; }, nullptr, nullptr, false},
    {"Box5", kbr::fixedRowBox5_32f_C1R, 2, 10, [](const float* b) { return (((b[0] + b[1]) + b[2]) + b[3]) + b[4]; },
     [](const float* b) { return ((b[0] + b[4]) + b[2]) + (b[1] + b[3]); }, nullptr, nullptr, false},
    {"LaplacePlanes", kbr::fixedRowLaplacePlanes_32f_C1R, 1, 10, [](const float* b) { return b[0] + b[2]; },
     [](const float* b) { return b[0] + b[2]; }, [](const float* b) { return 8.0f * b[1]; },
     [](const float* b) { return 8.0f * b[1]; }, false},
};

int64_t align4(int64_t n) { return (n + 3) & ~int64_t(3); }

// Source rows with the pixels that flagged sides may read, and nothing more
// after the last row (reads past it fail under AddressSanitizer).
struct SourceRows {
    std::vector<float> storage;
    float* first = nullptr;
    int step = 0;  // elements

    SourceRows(int width, int rows, int P, int word, int offsetFloats, Rng& rng, bool integers) {
        const int lead = (word & 0x40) ? P : 0, trail = (word & 0x80) ? P : 0;
        step = width + 3 + P;
        const int pad = lead + ((offsetFloats - lead) % 4 + 4) % 4;  // first pixel at offset mod 16 bytes
        storage.resize(std::size_t(pad + int64_t(rows - 1) * step + width + trail));
        for (float& v : storage) v = integers ? float(rng.uniformInt(-50, 50)) : float(rng.uniformReal(-100, 100));
        first = storage.data() + pad;
    }
    const float* row(int r) const { return first + int64_t(r) * step; }
};

// Runs one kernel call over `rows` rows and compares every output of both
// planes; the elements between the planes and the guards stay untouched.
void checkCall(const Kind& k, int width, int rows, int word, int offsetFloats, float value, Rng& rng) {
    SCOPED_TRACE(std::string(k.name) + " width " + std::to_string(width) + " word " + std::to_string(word) +
                 " offset " + std::to_string(offsetFloats));
    const SourceRows src(width, rows, k.P, word, offsetFloats, rng, false);
    const bool planes = k.narrowB != nullptr;
    const int64_t rowLen = planes ? 2 * align4(width) : width;
    std::vector<GuardedRow<float>> dst;
    std::vector<float*> ptrs;
    for (int r = 0; r < rows; ++r) dst.emplace_back(std::size_t(rowLen));
    for (auto& d : dst) {
        for (int64_t i = 0; i < rowLen; ++i) d[std::size_t(i)] = -7.5f;
        ptrs.push_back(d.data());
    }
    const int K = 2 * k.P + 1;
    std::vector<uint8_t> scratch(std::size_t(15 + 12 * (K - 1)));
    k.fn(src.first, ptrs.data(), scratch.data(), src.step, k.P, {width, rows}, word, value);

    const bool wide = width > k.wideAbove;
    const int kind = word & 0xF;
    const int slot = kind >= 1 && kind <= 4 ? kind : 0;
    for (int r = 0; r < rows; ++r) {
        const float* s = src.row(r);
        auto pixel = [&](int64_t i) {
            const int64_t idx =
                wide ? fixedref::wideIndex(width, slot, word, i) : fixedref::narrowIndex(width, k.P, word, i);
            return idx == kValue ? value : s[idx];
        };
        for (int x = 0; x < width; ++x) {
            float b[5];
            for (int j = 0; j < K; ++j) b[j] = pixel(x - k.P + j);
            float want = wide ? k.wide(b) : k.narrow(b);
            if (wide && k.zeroLastOnWideReflect && slot == 3 && !(word & 0x80) && x == width - 1) want = 0.0f;
            ASSERT_TRUE(sameBits(dst[r][x], want)) << "row " << r << " x " << x << ": " << dst[r][x] << " vs " << want;
            if (planes) {
                const float wantB = wide ? k.wideB(b) : k.narrowB(b);
                ASSERT_TRUE(sameBits(dst[r][std::size_t(align4(width) + x)], wantB)) << "plane B row " << r << " x " << x;
            }
        }
        if (planes) {
            for (int64_t i = width; i < align4(width); ++i) ASSERT_EQ(dst[r][std::size_t(i)], -7.5f) << "between planes";
        }
        for (int64_t i = (planes ? align4(width) : 0) + width; i < rowLen; ++i)
            ASSERT_EQ(dst[r][std::size_t(i)], -7.5f) << "past the row";
        ASSERT_TRUE(dst[r].guardsIntact());
    }
}

std::vector<int> widths() {
    std::vector<int> w;
    for (int i = 1; i <= 30; ++i) w.push_back(i);
    w.push_back(100);
    return w;
}

// Border words: every kind the path serves with no flag, each side flag and
// both (top and bottom flags do not matter to rows), and BorderReadAll.
std::vector<int> words(bool wide) {
    std::vector<int> out;
    const std::vector<int> kinds = wide ? std::vector<int>{1, 2, 3, 4, 6} : std::vector<int>{1, 2, 3, 6};
    for (int kind : kinds)
        for (int flags : {0x00, 0x40, 0x80, 0xC0}) out.push_back(kind | flags);
    out.push_back(0x33);
    out.push_back(BorderReadAll);
    if (wide) out.insert(out.end(), {0x40, 0x80});  // kind 0 with one side flag: the value on the other
    return out;
}

TEST(FixedRow32f, EveryKindWidthOffsetAndBorderMatchesItsPath) {
    Rng rng(2601);
    for (const Kind& k : kKinds)
        for (int width : widths())
            for (int offset = 0; offset < 4; ++offset)
                for (int word : words(width > k.wideAbove)) {
                    checkCall(k, width, 3, word, offset, float(rng.uniformReal(-50, 50)), rng);
                    if (::testing::Test::HasFatalFailure()) return;
                }
}

// The threshold widths: on small integers both paths are exact, so the
// widths on either side of the switch give the plain correlation.
TEST(FixedRow32f, BothPathsExactOnIntegersAroundTheSwitch) {
    Rng rng(2602);
    const int taps[6][5] = {{1, 0, -1}, {1, 2, 0, -2, -1}, {1, 0, -2, 0, 1}, {1, 4, 6, 4, 1}, {1, 1, 1}, {1, 1, 1, 1, 1}};
    for (int kind = 0; kind < 6; ++kind) {
        const Kind& k = kKinds[kind];
        for (int width : {k.wideAbove, k.wideAbove + 1})
            for (int word : {BorderRepeatEdge, BorderReflect}) {
                const SourceRows src(width, 2, k.P, word, 0, rng, true);
                std::vector<GuardedRow<float>> dst;
                dst.emplace_back(std::size_t(width));
                dst.emplace_back(std::size_t(width));
                float* ptrs[2] = {dst[0].data(), dst[1].data()};
                std::vector<uint8_t> scratch(64);
                k.fn(src.first, ptrs, scratch.data(), src.step, k.P, {width, 2}, word, 0.0f);
                for (int r = 0; r < 2; ++r)
                    for (int x = 0; x < width; ++x) {
                        double want = 0;
                        for (int j = 0; j < 2 * k.P + 1; ++j) {
                            int i = x - k.P + j;
                            if (i < 0) i = word == BorderRepeatEdge ? 0 : -i;
                            if (i >= width) i = word == BorderRepeatEdge ? width - 1 : 2 * (width - 1) - i;
                            want += taps[kind][j] * double(src.row(r)[i]);
                        }
                        ASSERT_EQ(dst[r][std::size_t(x)], float(want)) << k.name << " width " << width << " x " << x;
                    }
            }
    }
}

// Calls one kernel on one row and returns its outputs (plane A).
std::vector<float> runRow(const Kind& k, std::vector<float> row, int word, float value, int lead = 0) {
    const int width = int(row.size()) - 2 * lead;
    GuardedRow<float> d(std::size_t(k.narrowB ? 2 * align4(width) : width));
    float* p = d.data();
    std::vector<uint8_t> scratch(64);
    k.fn(row.data() + lead, &p, scratch.data(), width + 2 * lead, k.P, {width, 1}, word, value);
    return std::vector<float>(d.data(), d.data() + width);
}

TEST(FixedRow32f, OnePixelRowRepeatsItsPixelUnlessFixedValue) {
    for (const Kind& k : kKinds)
        for (int word : {BorderRepeatEdge, BorderReflect, BorderWrapAround}) {
            const auto out = runRow(k, {5.0f}, word, 100.0f);
            float b[5] = {5, 5, 5, 5, 5};
            EXPECT_EQ(out[0], k.narrow(b)) << k.name << " word " << word;
        }
    EXPECT_EQ(runRow(kKinds[0], {5.0f}, BorderReflect, 0.0f)[0], 0.0f);
    EXPECT_EQ(runRow(kKinds[4], {5.0f}, BorderFixedValue, 2.0f)[0], 9.0f);  // 2 + 5 + 2
    EXPECT_EQ(runRow(kKinds[0], {5.0f}, BorderFixedValue, 2.0f)[0], 0.0f);
}

TEST(FixedRow32f, TwoPixelsFiveTapsReflectAlternate) {
    // s0 s1 | s0 s1 | s0 s1: the box of 10 and 100 gives 230 and 320.
    const auto out = runRow(kKinds[5], {10.0f, 100.0f}, BorderReflect, 0.0f);
    EXPECT_EQ(out, (std::vector<float>{230.0f, 320.0f}));
    // The same through one flagged side: the right mirror reaches the pixels
    // read before the row (-1, -2 are 7, 3): s[2] = s[0], s[3] = s[-1].
    const auto flagged = runRow(kKinds[5], {3.0f, 7.0f, 10.0f, 100.0f, 0.0f, 0.0f}, BorderReflect | BorderReadLeft, 0.0f, 2);
    EXPECT_EQ(flagged, (std::vector<float>{3 + 7 + 10 + 100 + 10, 7 + 10 + 100 + 10 + 7.0f}));
}

TEST(FixedRow32f, FixedValuePins) {
    const auto box = runRow(kKinds[4], {4.0f, 20.0f, 300.0f}, BorderFixedValue, 0.5f);
    EXPECT_EQ(box[0], 24.5f);  // v + s0 + s1
    const auto planes = runRow(kKinds[6], {4.0f, 20.0f, 300.0f}, BorderFixedValue, 0.5f);
    EXPECT_EQ(planes[0], 20.5f);  // A[0] = v + s1
    // Wide rows too.
    std::vector<float> row(40, 1.0f);
    row[0] = 4.0f;
    EXPECT_EQ(runRow(kKinds[4], row, BorderFixedValue, 0.5f)[0], 5.5f);
    EXPECT_EQ(runRow(kKinds[6], row, BorderFixedValue, 0.5f)[0], 1.5f);
}

TEST(FixedRow32f, WideDerivReflectEndsInZeroEvenAfterInfinity) {
    std::vector<float> row(30, 1.0f);
    row[28] = std::numeric_limits<float>::infinity();
    const auto out = runRow(kKinds[0], row, BorderReflect, 0.0f);
    EXPECT_TRUE(sameBits(out[29], 0.0f));
    EXPECT_EQ(out[27], -std::numeric_limits<float>::infinity());  // 1 - inf: only the last output is special
    // The narrow path subtracts: inf - inf is NaN there.
    std::vector<float> narrowRow(20, 1.0f);
    narrowRow[18] = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(std::isnan(runRow(kKinds[0], narrowRow, BorderReflect, 0.0f)[19]));
    // With the right side read from memory the last output is a difference.
    std::vector<float> read(32, 1.0f);
    read[31] = 3.0f;
    EXPECT_EQ(runRow(kKinds[0], read, BorderReflect | BorderReadRight, 0.0f, 1)[29], -2.0f);
}

}  // namespace
