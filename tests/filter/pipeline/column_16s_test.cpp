// Column pipelines over 16s rows with 8s, 8u and 16s results, against a
// scalar reference that reproduces which columns are vector-block columns
// (rounded) and which are the per-pixel rest (truncated) for every kernel
// length, row and pointer alignment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <xmmintrin.h>

#include "filter/pipeline/column_rows.h"
#include "kbrcv.h"
#include "support/image.h"
#include "support/random.h"
#include "support/rounding.h"

namespace {

using kbrtest::isAligned16;
using kbrtest::Rng;
using kbrtest::SourceRows;
using kbrtest::TestImage;

template <class D>
struct Limits;
template <>
struct Limits<int8_t> {
    static constexpr float lo = -128, hi = 127;
};
template <>
struct Limits<uint8_t> {
    static constexpr float lo = 0, hi = 255;
};
template <>
struct Limits<int16_t> {
    static constexpr float lo = -32768, hi = 32767;
};

int32_t roundCurrentMode(float v) { return _mm_cvtss_si32(_mm_set_ss(v)); }

// A block value: clamped to the int16 range, rounded in the current mode,
// saturated to the destination.
template <class D>
D blockValue(float sum) {
    sum = std::min(std::max(sum, -32768.0f), 32767.0f);
    const int32_t v = roundCurrentMode(sum);
    return D(std::min<int32_t>(std::max<int32_t>(v, int32_t(Limits<D>::lo)), int32_t(Limits<D>::hi)));
}

// A rest value: the sum of integer products times 1/divisor, clamped, truncated.
template <class D>
D restValue(float t) {
    t = std::max(t, Limits<D>::lo);
    t = std::min(t, Limits<D>::hi);
    return D(int32_t(t));
}

float restProduct(int16_t x, int16_t k) { return float(int32_t(x) * int32_t(k)); }

// The whole reference: dst rows are given as pointers so that the
// alignment-dependent split of the 16s 5-tap form can be reproduced.
template <class D>
void reference(const int16_t* const* src, std::vector<D*> dst, int W, int h, const std::vector<int16_t>& k,
               int divisor) {
    const int n = int(k.size());
    const float r = 1.0f / float(divisor);
    std::vector<float> c(k.size());
    for (std::size_t j = 0; j < k.size(); ++j) c[j] = float(k[j]) * r;
    for (int y = 0; y < h; ++y) {
        const int16_t* const* s = src + y;
        auto P = [&](int j, int x) { return float(s[j][x]) * c[std::size_t(j)]; };
        auto p = [&](int j, int x) { return restProduct(s[j][x], k[std::size_t(j)]); };
        int blockEnd;
        if (n == 3) {
            blockEnd = y == 0 ? (W & ~3) : (W & ~7);
        } else if (n == 5) {
            bool aligned = true;
            for (int j = 0; j < 5; ++j) aligned = aligned && isAligned16(s[j]);
            if (sizeof(D) == 2) aligned = aligned && isAligned16(dst[std::size_t(y)]);
            blockEnd = aligned ? (W & ~7) : (W & ~3);
        } else {
            blockEnd = W & ~15;
        }
        for (int x = 0; x < W; ++x) {
            D out;
            if (x < blockEnd) {
                float sum;
                if (n == 3 && y > 0 && k[0] == k[2])
                    sum = P(1, x) + float(int32_t(s[0][x]) + s[2][x]) * c[0];
                else if (n == 3)
                    sum = (P(0, x) + P(1, x)) + P(2, x);
                else if (n == 5)
                    sum = (P(2, x) + P(3, x)) + (P(4, x) + (P(0, x) + P(1, x)));
                else {
                    sum = P(0, x);
                    for (int j = 1; j < n; ++j) sum += P(j, x);
                }
                out = blockValue<D>(sum);
            } else {
                float T;
                if (n == 3) {
                    T = (p(0, x) + p(1, x)) + p(2, x);
                } else if (n == 5) {
                    T = (((p(0, x) + p(1, x)) + p(2, x)) + p(3, x)) + p(4, x);
                } else {
                    const int q = n / 8;
                    T = 0.0f;
                    if (q >= 1) {
                        float part[8] = {};
                        for (int g = 0; g < q; ++g)
                            for (int m = 0; m < 8; ++m) part[m] += p(8 * g + m, x);
                        T = part[0];
                        for (int m = 1; m < 8; ++m) T += part[m];
                    }
                    for (int j = n - 1; j >= 8 * q; --j) T += p(j, x);
                }
                out = restValue<D>(T * r);
            }
            dst[std::size_t(y)][x] = out;
        }
    }
}

template <class D>
using ColumnFn = StatusCode (*)(const int16_t* const*, D*, int, ImageSize, const int16_t*, int, int, uint8_t*);

template <class D>
struct Form {
    ColumnFn<D> run;
    StatusCode (*bufferSize)(ImageSize, int, int*);
};

template <class D>
Form<D> form();
template <>
Form<int8_t> form() {
    return {kbriFilterColumnPipeline_16s8s_C1R, kbriFilterColumnPipelineGetBufferSize_16s8s_C1R};
}
template <>
Form<uint8_t> form() {
    return {kbriFilterColumnPipeline_16s8u_C1R, kbriFilterColumnPipelineGetBufferSize_16s8u_C1R};
}
template <>
Form<int16_t> form() {
    return {kbriFilterColumnPipeline_16s_C1R, kbriFilterColumnPipelineGetBufferSize_16s_C1R};
}

// A work buffer of exactly the reported size, starting `offset` bytes into
// its allocation so that the kernels' own alignment is exercised.
struct WorkBuffer {
    std::vector<uint8_t> bytes;
    uint8_t* data;
    WorkBuffer(int size, int offset) : bytes(std::size_t(size + offset)), data(bytes.data() + offset) {}
};

struct Case {
    int width, height;
    std::vector<int16_t> taps;
    int divisor;
    std::vector<int> rowOffsets;
    int dstOffset, padBytes, bufferOffset;
};

// Runs one case through the export and the reference; returns a failure text
// or the empty string.
template <class D>
std::string runCase(const Case& c, SourceRows<int16_t>& rows) {
    const int n = int(c.taps.size());
    TestImage<D> got(c.width, c.height, 1, 0, c.padBytes, c.dstOffset);
    TestImage<D> want(c.width, c.height, 1, 0, c.padBytes, c.dstOffset);
    int size = 0;
    EXPECT_EQ(form<D>().bufferSize({c.width, c.height}, n, &size), StatusOk);
    WorkBuffer buffer(size, c.bufferOffset);
    const StatusCode st = form<D>().run(rows.pointers(), got.roi(), got.stepInt(), {c.width, c.height},
                                        c.taps.data(), n, c.divisor, buffer.data);
    if (st != StatusOk) return "status " + std::to_string(st);
    std::vector<D*> wantRows;
    for (int y = 0; y < c.height; ++y) wantRows.push_back(want.row(y));
    reference<D>(rows.pointers(), wantRows, c.width, c.height, c.taps, c.divisor);
    if (!got.guardsIntact()) return "wrote outside the destination rows";
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (got.at(x, y) != want.at(x, y))
                return "x " + std::to_string(x) + " y " + std::to_string(y) + ": got " +
                       std::to_string(int(got.at(x, y))) + " want " + std::to_string(int(want.at(x, y)));
    return {};
}

template <class D>
void sweep(uint64_t seed) {
    Rng rng(seed);
    const int generalLengths[] = {1, 2, 4, 6, 7, 8, 9, 16};
    const int divisors[] = {1, 2, 3, 7, 12, 16, -5, 41, 100, 1000};
    int i = 0;
    for (const int width : kbrtest::sweepWidths()) {
        for (const int n : {3, 5, generalLengths[i % 8]}) {
            Case c;
            c.width = width;
            c.height = 1 + i % 9;
            c.divisor = divisors[rng.uniformInt(0, 9)];
            // Mostly moderate data, where body and rest differ by rounding;
            // every fourth case full-range data that saturates.
            const bool full = i % 4 == 3;
            for (int j = 0; j < n; ++j) c.taps.push_back(int16_t(full ? rng.uniformInt(-32768, 32767) : rng.uniformInt(-60, 60)));
            if (i % 7 == 0 && n >= 3) c.taps[std::size_t(n - 1)] = c.taps[0];  // symmetric 3-tap form
            c.rowOffsets = kbrtest::sweepRowOffsets(i, 2);
            c.dstOffset = (i * int(sizeof(D)) * 5) % 16;
            // Steps that keep every destination row aligned, and steps that do not.
            const int rowBytes = width * int(sizeof(D));
            c.padBytes = i % 2 == 0 ? (16 - rowBytes % 16) % 16 + 16 : int(sizeof(D)) * (1 + i % 5);
            c.bufferOffset = i % 16;
            SourceRows<int16_t> rows(c.height + n - 1, width, c.rowOffsets);
            if (full) rows.fillRandomInt(rng, -32768, 32767);
            else rows.fillRandomInt(rng, -2000, 2000);
            const std::string failure = runCase<D>(c, rows);
            ASSERT_TRUE(failure.empty()) << "w " << width << " h " << c.height << " n " << n << " divisor "
                                         << c.divisor << " case " << i << ": " << failure;
            ++i;
        }
    }
}

// The 5-tap and general bodies convert each source row once per strip of
// 128 columns into a ring of float rows (kernels up to 32 taps; longer ones
// convert in every block): widths around one, two and three strips, heights
// beyond the ring, the lengths with unrolled tap loops and both sides of the
// ring's limit, aligned and misaligned rows (the 5-tap body width follows
// their alignment), taps small enough to skip the clamp and full-range ones.
template <class D>
void strips(uint64_t seed) {
    Rng rng(seed);
    const int divisors[] = {1, 3, 16, -7, 1000};
    int i = 0;
    for (const int n : {5, 7, 9, 11, 13, 15, 17, 31, 32, 33, 40})
        for (const int width : {120, 128, 131, 256, 263, 389, 400}) {
            Case c;
            c.width = width + (n == 5 ? i % 8 : 0);
            c.height = 1 + (i * 7) % 40;
            c.divisor = divisors[i % 5];
            const bool full = i % 3 == 2;
            for (int j = 0; j < n; ++j)
                c.taps.push_back(int16_t(full ? rng.uniformInt(-32768, 32767) : rng.uniformInt(-60, 60)));
            c.rowOffsets = kbrtest::sweepRowOffsets(i, 2);
            c.dstOffset = (i * int(sizeof(D)) * 3) % 16;
            const int rowBytes = c.width * int(sizeof(D));
            c.padBytes = i % 2 == 0 ? (16 - rowBytes % 16) % 16 + 16 : int(sizeof(D)) * (1 + i % 5);
            c.bufferOffset = i % 16;
            SourceRows<int16_t> rows(c.height + n - 1, c.width, c.rowOffsets);
            if (full) rows.fillRandomInt(rng, -32768, 32767);
            else rows.fillRandomInt(rng, -2000, 2000);
            const std::string failure = runCase<D>(c, rows);
            ASSERT_TRUE(failure.empty()) << "w " << c.width << " h " << c.height << " n " << n << " divisor "
                                         << c.divisor << " case " << i << ": " << failure;
            ++i;
        }
}

TEST(ColumnPipeline16s, StripsTo8s) { strips<int8_t>(41); }
TEST(ColumnPipeline16s, StripsTo8u) { strips<uint8_t>(42); }
TEST(ColumnPipeline16s, StripsTo16s) { strips<int16_t>(43); }

TEST(ColumnPipeline16s, MatchesReferenceTo8s) { sweep<int8_t>(11); }
TEST(ColumnPipeline16s, MatchesReferenceTo8u) { sweep<uint8_t>(12); }
TEST(ColumnPipeline16s, MatchesReferenceTo16s) { sweep<int16_t>(13); }

// Every single-precision step follows the caller's rounding mode; the rest
// columns truncate in every mode.
TEST(ColumnPipeline16s, FollowsTheCurrentRoundingMode) {
    kbrtest::forEachRoundingMode([](const kbrtest::RoundingMode& mode) {
        Rng rng(99);
        for (const int n : {3, 5, 9}) {
            for (const int width : {13, 37, 64}) {
                Case c{width, 4, {}, 7, {0}, 0, 16, 3};
                for (int j = 0; j < n; ++j) c.taps.push_back(int16_t(rng.uniformInt(-40, 40)));
                SourceRows<int16_t> rows(c.height + n - 1, width, c.rowOffsets);
                rows.fillRandomInt(rng, -3000, 3000);
                EXPECT_EQ(runCase<int16_t>(c, rows), "") << mode.name << " n " << n << " w " << width;
                EXPECT_EQ(runCase<uint8_t>(c, rows), "") << mode.name << " n " << n << " w " << width;
            }
        }
    });
}

// Runs the 16s form on rows whose every element in row j is values[j].
template <class D>
std::vector<D> runFlat(const std::vector<int16_t>& taps, int divisor, const std::vector<int16_t>& values,
                       int width, int height, std::vector<int> rowOffsets = {0}, int dstOffset = 0) {
    SourceRows<int16_t> rows(int(values.size()), width, rowOffsets);
    rows.fill([&](int j, int) { return values[std::size_t(j)]; });
    TestImage<D> dst(width, height, 1, 0, 16, dstOffset);
    WorkBuffer buffer(1024, 0);
    EXPECT_EQ(form<D>().run(rows.pointers(), dst.roi(), dst.stepInt(), {width, height}, taps.data(),
                            int(taps.size()), divisor, buffer.data),
              StatusOk);
    std::vector<D> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out.push_back(dst.at(x, y));
    return out;
}

TEST(ColumnPipeline16s, FirstRowRoundsLaterNarrowRowsTruncate) {
    // 1.5 rounds to the even 2 in the four-wide blocks of output row 0 and
    // truncates to 1 in output row 1, where a width below 8 has no block.
    const std::vector<uint8_t> out = runFlat<uint8_t>({1, 0, 0}, 2, {3, 3, 3, 3}, 4, 2);
    EXPECT_EQ(out, (std::vector<uint8_t>{2, 2, 2, 2, 1, 1, 1, 1}));
    // Widths below 4 truncate everywhere.
    EXPECT_EQ(runFlat<uint8_t>({1, 0, 0}, 2, {3, 3, 3}, 3, 1), (std::vector<uint8_t>{1, 1, 1}));
}

TEST(ColumnPipeline16s, SymmetricThreeTapFormIsNotUsedForTheFirstRow) {
    // Row 0 takes the general form (sum 20.50390625); later rows add the
    // outer rows first and meet the exact tie 20.5.
    const std::vector<int16_t> taps{616, -125, 616};
    EXPECT_EQ(runFlat<int16_t>(taps, 12, {-731, 890, 912}, 8, 1), std::vector<int16_t>(8, 21));
    EXPECT_EQ(runFlat<uint8_t>(taps, 12, {-731, 890, 912}, 8, 1), std::vector<uint8_t>(8, 21));
    const std::vector<int16_t> two = runFlat<int16_t>(taps, 12, {0, -731, 890, 912}, 8, 2);
    EXPECT_EQ(std::vector<int16_t>(two.begin() + 8, two.end()), std::vector<int16_t>(8, 20));
}

TEST(ColumnPipeline16s, TiesGoToEvenInBlocksAndTruncateInTheRest) {
    // Width 9 in one row: columns 0-7 are block columns, column 8 is rest.
    struct Tie {
        int16_t value;
        int16_t block, rest;
    };
    for (const Tie t : {Tie{5, 2, 2}, Tie{7, 4, 3}, Tie{-3, -2, -1}}) {
        const std::vector<int16_t> out = runFlat<int16_t>({1, 0, 0}, 2, {t.value, 0, 0}, 9, 1);
        EXPECT_EQ(out[0], t.block) << t.value;
        EXPECT_EQ(out[8], t.rest) << t.value;
    }
    const std::vector<uint8_t> neg = runFlat<uint8_t>({-7, 0, 0}, 10, {1, 0, 0}, 9, 1);
    EXPECT_EQ(neg[0], 0);
    EXPECT_EQ(neg[8], 0);
}

TEST(ColumnPipeline16s, HugeSumsSaturateInsteadOfWrapping) {
    for (const int width : {3, 8, 13}) {
        const std::vector<int16_t> up{30000, 30000, 30000}, down{-30000, -30000, -30000};
        const std::vector<int16_t> v{32767, 32767, 32767, 32767};
        EXPECT_EQ(runFlat<int16_t>(up, 1, v, width, 2), std::vector<int16_t>(2 * width, 32767));
        EXPECT_EQ(runFlat<uint8_t>(up, 1, v, width, 2), std::vector<uint8_t>(2 * width, 255));
        EXPECT_EQ(runFlat<int16_t>(down, 1, v, width, 2), std::vector<int16_t>(2 * width, -32768));
        EXPECT_EQ(runFlat<uint8_t>(down, 1, v, width, 2), std::vector<uint8_t>(2 * width, 0));
        EXPECT_EQ(runFlat<int8_t>(down, 1, v, width, 2), std::vector<int8_t>(2 * width, -128));
    }
}

TEST(ColumnPipeline16s, FiveTapBlockWidthFollowsAlignment) {
    // Cancelling products: the block order keeps 128, the rest order 104.
    const std::vector<int16_t> taps{32767, 1, -32767, 1, 0}, values{32767, 40, 32767, 40, 0};
    std::vector<int16_t> aligned = runFlat<int16_t>(taps, 1, values, 12, 1);
    std::vector<int16_t> expect(12, 128);
    std::fill(expect.begin() + 8, expect.end(), 104);
    EXPECT_EQ(aligned, expect);
    // One misaligned source row, or a misaligned destination: all 12 are block columns.
    EXPECT_EQ(runFlat<int16_t>(taps, 1, values, 12, 1, {0, 0, 2, 0, 0}), std::vector<int16_t>(12, 128));
    EXPECT_EQ(runFlat<int16_t>(taps, 1, values, 12, 1, {0}, 2), std::vector<int16_t>(12, 128));
}

TEST(ColumnPipeline16s, GeneralLengthSumsInAscendingOrderInBlocks) {
    const std::vector<int16_t> out4 = runFlat<int16_t>({32767, -32767, 1, 1}, 1, {32767, 32767, 40, 40}, 20, 1);
    EXPECT_EQ(out4[0], 80);
    EXPECT_EQ(out4[15], 80);
    EXPECT_EQ(out4[16], 64);
    EXPECT_EQ(runFlat<uint8_t>({32767, -32767, 1, 1}, 1, {32767, 32767, 40, 40}, 20, 1)[19], 64);

    std::vector<int16_t> taps16(16, 0), values16(16, 0);
    taps16[0] = 32767;
    taps16[1] = taps16[2] = 1;
    taps16[8] = -32767;
    values16[0] = values16[8] = 32767;
    values16[1] = values16[2] = 40;
    const std::vector<int16_t> out16 = runFlat<int16_t>(taps16, 1, values16, 17, 1);
    EXPECT_EQ(out16[0], 128);
    EXPECT_EQ(out16[16], 80);
}

}  // namespace
