// The fixed 3x3 and 5x5 high-pass, sharpening and Laplacian-type kernels
// without border handling, run as a caller would over an image (column sums,
// sliding updates, response rows) and compared with the neighbourhood sums
// of the image itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "filter/fixed/standalone_kernels.h"
#include "fixed_reference.h"
#include "support/random.h"

namespace {

using fixedref::GuardedRow;
using fixedref::sameBits;
using kbrtest::Rng;

// An image of `rows` rows of `elems` elements, rows `step` elements apart,
// allocated exactly (a read past the last row fails under ASan).
template <class T>
struct Image {
    // The row pitch `step` is three elements wider than a row. The vector holds (rows - 1) * step
    // + elems elements, so the last row has no trailing padding. For example, 4 rows of 10
    // elements give step 13 and 3 * 13 + 10 = 49 elements.
    int rows, elems, step;
    std::vector<T> px;
    // Every element, padding included, is filled at random. Float images get some exact zeros and
    // otherwise values within ±50. Integer images are biased toward the type's extremes so that
    // saturation and wraparound are exercised often.
    Image(int r, int e, Rng& rng) : rows(r), elems(e), step(e + 3), px(std::size_t((r - 1) * (e + 3) + e)) {
        for (T& v : px) {
            if constexpr (std::is_floating_point_v<T>) v = T(rng.uniformInt(0, 7) == 0 ? 0 : rng.uniformReal(-50, 50));
            else if (rng.uniformInt(0, 2) == 0) v = rng.uniformInt(0, 1) ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
            else v = T(rng.uniformInt(std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
        }
    }
    // The offset is computed in int64_t so that y * step cannot overflow int before the pointer is
    // formed.
    const T* row(int y) const { return px.data() + int64_t(y) * step; }
    T at(int y, int x) const { return row(y)[x]; }
};

// ---------------------------------------------------------------------------
// Column sums and the kernels over them.
// ---------------------------------------------------------------------------
enum class Op { HighPass3, Sharpen3, HighPass5 };

// One row kernel taken from the kernel list. `ch` is the number of interleaved channels. `first3`
// marks kernels that leave every fourth element unwritten. `row` takes the centre pixel of the
// first window, the column sums, the destination and the length in elements.
template <class T, class S>
struct SumMember {
    const char* name;
    Op op;
    int ch;
    bool first3;
    void (*row)(const T*, const S*, T*, int);
};

// Clamps an exact int64_t result into T's range. It is used only for the integer expectations.
template <class T>
T saturated(int64_t v) {
    return T(std::clamp<int64_t>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// Runs three consecutive output rows of one member. For each row it produces column sums, either
// fresh or by sliding from the previous row when `slide` is given. It checks those sums against a
// reference accumulated in S, then runs the row kernel and compares every element with the
// neighbourhood computed from the image.
template <class T, class S>
void runSumMember(const SumMember<T, S>& m, void (*columnSum)(const T*, S*, int, int),
                  std::type_identity_t<void (*)(const T*, S*, int, int)> slide, int pixels, Rng& rng) {
    SCOPED_TRACE(std::string(m.name) + " pixels " + std::to_string(pixels));
    const int K = m.op == Op::HighPass5 ? 5 : 3, a = K / 2, ch = m.ch;
    // `cols` adds the K - 1 extra pixels a window needs. For example, 4 pixels of 3 channels with
    // K = 5 give len 12 and cols 24.
    const int len = pixels * ch, cols = len + (K - 1) * ch;
    const int outRows = 3;
    // K + 2 rows give each output row y = a .. a + 2 its full K-row window.
    const Image<T> img(K + outRows - 1, cols, rng);
    // The sums row is rounded up to a multiple of eight elements with eight more after it. For
    // example, cols 24 gives 32.
    GuardedRow<S> sums{std::size_t((cols + 7) / 8 * 8 + 8)};
    // The reference is accumulated in S with the same casts, so any wraparound or float rounding
    // matches the kernel's.
    std::vector<S> ref{std::vector<S>(std::size_t(cols))};  // the reference's own column sums, in the same order
    for (int i = 0; i < outRows; ++i) {
        const int y = a + i;
        if (i == 0 || !slide) {
            // The stride is passed in bytes, not elements.
            columnSum(img.row(y - a), sums.data(), cols, img.step * int(sizeof(T)));
            for (int j = 0; j < cols; ++j) {
                S acc = S(img.at(y - a, j));
                for (int k = 1; k < K; ++k) acc = S(acc + S(img.at(y - a + k, j)));
                ref[std::size_t(j)] = acc;
            }
        } else {
            // The slide is handed the row that leaves the window. The reference subtracts that row
            // and adds row y + a, which lies K rows below it.
            slide(img.row(y - a - 1), sums.data(), cols, img.step * int(sizeof(T)));
            for (int j = 0; j < cols; ++j)
                ref[std::size_t(j)] = S((ref[std::size_t(j)] - S(img.at(y - a - 1, j))) + S(img.at(y + a, j)));
        }
        for (int j = 0; j < cols; ++j) {
            // Sums of three int16_t rows carry a bias of 3 * 32768 = 98304, so three rows of
            // -32768 give 0. Five-row sums carry no bias.
            const S want = std::is_same_v<T, int16_t> && K == 3 ? S(ref[std::size_t(j)] + 98304) : ref[std::size_t(j)];
            // sameBits compares bit patterns, so a float result must match in sign of zero and NaN
            // as well as value.
            ASSERT_TRUE(sameBits(sums[std::size_t(j)], want)) << "column sum " << j;
        }
        // An odd destination offset: any alignment is allowed.
        GuardedRow<T> dst{std::size_t(len + 1)};
        // A sentinel (NaN or 77) in every element reveals any element the kernel fails to write.
        for (int x = 0; x <= len; ++x) dst[std::size_t(x)] = std::is_floating_point_v<T> ? T(NAN) : T(77);
        // The destination starts one element into the buffer, and dst[0] is then checked to prove
        // nothing is written before the start.
        m.row(img.row(y) + a * ch, sums.data(), dst.data() + 1, len);
        ASSERT_TRUE(dst.guardsIntact());
        ASSERT_TRUE(sameBits(dst[0], std::is_floating_point_v<T> ? T(NAN) : T(77)));
        for (int x = 0; x < len; ++x) {
            const T got = dst[std::size_t(x + 1)];
            // For first3 kernels, element x % 4 == 3 must keep its sentinel.
            if (m.first3 && x % 4 == 3) {
                ASSERT_TRUE(sameBits(got, std::is_floating_point_v<T> ? T(NAN) : T(77))) << "x " << x;
                continue;
            }
            const T c = img.at(y, x + a * ch);
            if constexpr (std::is_floating_point_v<T>) {
                // The float reference adds the K column sums ch apart from left to right. Only
                // that addition order makes the bit-exact comparison hold.
                float s = ref[std::size_t(x)];
                for (int k = 1; k < K; ++k) s = s + ref[std::size_t(x + k * ch)];
                // The neighbourhood sum s includes the centre. So 9c - s is 8c minus the eight
                // neighbours, and the sharpening value is (16c - neighbours) / 8.
                const float want = m.op == Op::HighPass3   ? 9.0f * c - s
                                   : m.op == Op::HighPass5 ? 25.0f * c - s
                                                           : (17.0f * c - s) * 0.125f;
                ASSERT_TRUE(sameBits(got, want)) << "x " << x << ": " << got << " vs " << want;
            } else {
                // The integer reference ignores the column sums and recomputes the whole window in
                // int64_t, so a wrong bias or sum cannot hide here.
                int64_t s = 0;
                for (int dy = -a; dy <= a; ++dy)
                    for (int dx = -a; dx <= a; ++dx) s += img.at(y + dy, x + (a + dx) * ch);
                int64_t want = 0;
                if (m.op == Op::HighPass3) want = 9 * int64_t(c) - s;
                if (m.op == Op::HighPass5) want = 25 * int64_t(c) - s;
                // Under the default rounding mode, nearbyint sends ties to the even integer: 12 /
                // 8 = 1.5 gives 2 and 20 / 8 = 2.5 gives 2.
                if (m.op == Op::Sharpen3) want = int64_t(std::nearbyint(double(17 * int64_t(c) - s) / 8.0));
                ASSERT_EQ(got, saturated<T>(want)) << "x " << x;
            }
        }
    }
}

// Every member of the element and sum types, from the kernels' own list.
template <class T, class S>
std::vector<SumMember<T, S>> members(bool fiveRows) {
    // Each entry of KBR_SUM_ROW_KERNELS expands to one guarded push_back. It keeps only entries
    // whose element type is T and whose operation is 5x5 exactly when `fiveRows` is set.
    std::vector<SumMember<T, S>> out;
#define KBR_MEMBER(name, op, ch, first3, TT, SS)                                   \
    if constexpr (std::is_same_v<T, TT>)                                          \
        if ((Op::op == Op::HighPass5) == fiveRows) out.push_back({#name, Op::op, ch, first3, kbr::name});
    KBR_SUM_ROW_KERNELS(KBR_MEMBER)
#undef KBR_MEMBER
    return out;
}

// The pixel counts cluster around 4, 8 and 16, so lengths just below, at and above each group
// boundary are run.
const int kPixels[] = {1, 2, 3, 4, 5, 7, 8, 9, 10, 15, 16, 17, 18, 37};

TEST(StandaloneKernels, ColumnSumRowsMatchTheNeighbourhood) {
    Rng rng(5104);
    const std::size_t count = members<uint8_t, uint16_t>(false).size() + members<int16_t, int32_t>(false).size() +
                              members<float, float>(false).size() + members<uint8_t, uint16_t>(true).size() +
                              members<int16_t, int32_t>(true).size() + members<float, float>(true).size();
    // The six lists together must hold 36 members. A member dropped from or added to the kernel
    // list changes the count and fails here.
    ASSERT_EQ(count, 36u);
    for (int pixels : kPixels) {
        // The 3-row sums have no slide, so nullptr makes every output row take fresh sums.
        for (const auto& m : members<uint8_t, uint16_t>(false)) runSumMember(m, kbr::columnSum3_8u16u, nullptr, pixels, rng);
        for (const auto& m : members<int16_t, int32_t>(false)) runSumMember(m, kbr::columnSum3_16s32s, nullptr, pixels, rng);
        for (const auto& m : members<float, float>(false)) runSumMember(m, kbr::columnSum3_32f, nullptr, pixels, rng);
        for (const auto& m : members<uint8_t, uint16_t>(true))
            runSumMember(m, kbr::columnSum5_8u16u, kbr::columnSum5Slide_8u16u, pixels, rng);
        for (const auto& m : members<int16_t, int32_t>(true))
            runSumMember(m, kbr::columnSum5_16s32s, kbr::columnSum5Slide_16s32s, pixels, rng);
        for (const auto& m : members<float, float>(true))
            runSumMember(m, kbr::columnSum5_32f, kbr::columnSum5Slide_32f, pixels, rng);
        // A failed ASSERT only returns from the helper, so the loop checks for fatal failures and
        // stops here.
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(StandaloneKernels, ColumnSumPins) {
    // Sums of three 16s rows carry 3 x 32768.
    const int16_t zeros[3 * 4] = {}, lows[3 * 4] = {-32768, -32768, -32768, -32768, -32768, -32768,
                                                   -32768, -32768, -32768, -32768, -32768, -32768};
    GuardedRow<int32_t> s(8);
    // A stride of 8 bytes is four int16_t values, so the three rows sit back to back in the
    // 12-element array.
    kbr::columnSum3_16s32s(zeros, s.data(), 4, 8);
    EXPECT_EQ(s[0], 98304);
    kbr::columnSum3_16s32s(lows, s.data(), 4, 8);
    EXPECT_EQ(s[3], 0);
    // Five 16s rows carry none.
    const std::vector<int16_t> lows5(20, -32768);
    // Five rows of -32768 give -163840, which fits int32_t with no bias.
    kbr::columnSum5_16s32s(lows5.data(), s.data(), 4, 8);
    EXPECT_EQ(s[2], -5 * 32768);
    // The float sums fill their last group of four with +0.0, and no more.
    const std::vector<float> ones(3 * 5, 1.0f);
    GuardedRow<float> f(8);
    for (int i = 0; i < 8; ++i) f[std::size_t(i)] = -1.0f;
    // A stride of 20 bytes is five floats. A length of 5 reaches into the group at indices 4..7,
    // so 5..7 must become +0.0.
    kbr::columnSum3_32f(ones.data(), f.data(), 5, 20);
    EXPECT_EQ(f[4], 3.0f);
    for (int i = 5; i < 8; ++i) EXPECT_TRUE(sameBits(f[std::size_t(i)], 0.0f));
    for (int i = 0; i < 8; ++i) f[std::size_t(i)] = -1.0f;
    // A length of 4 ends exactly on a group boundary, so index 4 keeps its -1.
    kbr::columnSum3_32f(ones.data(), f.data(), 4, 20);
    EXPECT_EQ(f[4], -1.0f);
    EXPECT_TRUE(f.guardsIntact());
}

// Every length from 1 to 40: the sums of the first columns, nothing written
// past them (float sums: the rest of the last group of four is +0.0); a
// slide over small integers equals the fresh sums of the next window.
template <class T, class S>
void sumsOverLengths(void (*sum3)(const T*, S*, int, int), void (*sum5)(const T*, S*, int, int),
                     void (*slide)(const T*, S*, int, int), Rng& rng) {
    // Each length uses six rows of 41 elements. Rows 0..4 feed the sums and row 5 enters on the
    // slide.
    for (int len = 1; len <= 40; ++len) {
        SCOPED_TRACE("len " + std::to_string(len));
        std::vector<T> rows(std::size_t(6 * 41));
        // Values 0..9 keep every sum exact in all three sum types, so slid and fresh sums must
        // agree exactly, even in float.
        for (T& v : rows) v = T(rng.uniformInt(0, 9));
        for (int K : {3, 5}) {
            auto fn = K == 3 ? sum3 : sum5;
            if (fn == nullptr) continue;
            GuardedRow<S> sums{std::size_t(len + 8)};
            // The prefill of -1 (the maximum for uint16_t) marks elements the kernel must not
            // write.
            for (int j = 0; j < len + 8; ++j) sums[std::size_t(j)] = S(-1);
            fn(rows.data(), sums.data(), len, 41 * int(sizeof(T)));
            const int bias = std::is_same_v<T, int16_t> && K == 3 ? 98304 : 0;
            for (int j = 0; j < len; ++j) {
                int64_t want = bias;
                for (int k = 0; k < K; ++k) want += int64_t(rows[std::size_t(k * 41 + j)]);
                ASSERT_EQ(int64_t(sums[std::size_t(j)]), want) << "K " << K << " j " << j;
            }
            // Float sums zero-fill up to the next multiple of four and no further. For example,
            // len 5 gives zeroUpTo 8, so indices 5..7 are +0.0 and 8..12 keep -1. Integer sums
            // write nothing past len.
            const int zeroUpTo = std::is_floating_point_v<S> ? (len + 3) / 4 * 4 : len;
            for (int j = len; j < len + 8; ++j)
                ASSERT_TRUE(sameBits(sums[std::size_t(j)], j < zeroUpTo ? S(0) : S(-1))) << "K " << K << " j " << j;
            ASSERT_TRUE(sums.guardsIntact());
            if (K == 5) {
                // Sliding from row 0 moves the window to rows 1..5, which must equal a fresh 5-row
                // sum that starts at row 1.
                slide(rows.data(), sums.data(), len, 41 * int(sizeof(T)));
                GuardedRow<S> fresh{std::size_t(len + 8)};
                sum5(rows.data() + 41, fresh.data(), len, 41 * int(sizeof(T)));
                for (int j = 0; j < len; ++j) ASSERT_EQ(sums[std::size_t(j)], fresh[std::size_t(j)]) << "slid " << j;
            }
        }
    }
}

TEST(StandaloneKernels, ColumnSumsOverEveryLength) {
    Rng rng(5106);
    sumsOverLengths<uint8_t, uint16_t>(kbr::columnSum3_8u16u, kbr::columnSum5_8u16u, kbr::columnSum5Slide_8u16u, rng);
    sumsOverLengths<int16_t, int32_t>(kbr::columnSum3_16s32s, kbr::columnSum5_16s32s, kbr::columnSum5Slide_16s32s,
                                      rng);
    sumsOverLengths<float, float>(kbr::columnSum3_32f, kbr::columnSum5_32f, kbr::columnSum5Slide_32f, rng);
}

// One pixel of the given value on a zero background through a 3x3 or 5x5
// kernel: the output at each offset from it, on one channel.
template <class T, class S>
std::vector<T> lone(void (*columnSum)(const T*, S*, int, int), void (*row)(const T*, const S*, T*, int), int K,
                    T value) {
    // For example, K = 3 gives n = 5 outputs per axis, a = 1 and w = 7, with the pixel at (3, 3).
    const int n = 2 * K - 1, a = K / 2, w = n + 2 * a;  // outputs at offsets -(K-1) .. K-1
    std::vector<T> img(std::size_t(w * w), T(0));
    img[std::size_t((w / 2) * w + w / 2)] = value;
    std::vector<T> out(std::size_t(n * n));
    GuardedRow<S> sums{std::size_t(w + 16)};
    for (int y = 0; y < n; ++y) {
        // Sums from row y cover rows y .. y + K - 1. Their middle row is y + a, so the row kernel
        // is pointed at row y + a, column a.
        columnSum(img.data() + y * w, sums.data(), w, w * int(sizeof(T)));
        row(img.data() + (y + a) * w + a, sums.data(), out.data() + y * n, n);
    }
    return out;
}

TEST(StandaloneKernels, LonePixelPins) {
    // 3x3 (n = 5): the centre at index 12, a neighbour at 6.
    auto hp8 = lone<uint8_t, uint16_t>(kbr::columnSum3_8u16u, kbr::highpass3x3Row_8u_C1, 3, 255);
    // Index 12 is the centre of the 5 x 5 outputs. 9 * 255 - 255 = 2040 saturates to 255. At index
    // 6, a diagonal neighbour, 0 - 255 saturates to 0.
    EXPECT_EQ(hp8[12], 255);
    EXPECT_EQ(hp8[6], 0);
    auto hp32 = lone<float, float>(kbr::columnSum3_32f, kbr::highpass3x3Row_32f_C1, 3, 1.0f);
    EXPECT_EQ(hp32[12], 8.0f);
    EXPECT_EQ(hp32[6], -1.0f);
    auto sh32 = lone<float, float>(kbr::columnSum3_32f, kbr::sharpen3x3Row_32f_C1, 3, 1.0f);
    // The sharpening centre is (17 - 1) / 8 = 2. Index 7 is directly above it and gives (0 - 1) /
    // 8 = -0.125.
    EXPECT_EQ(sh32[12], 2.0f);
    EXPECT_EQ(sh32[7], -0.125f);
    // 5x5 (n = 9): the centre at 40, a neighbour two away at 20.
    auto hp5 = lone<uint8_t, uint16_t>(kbr::columnSum5_8u16u, kbr::highpass5x5Row_8u_C1, 5, 10);
    // 25 * 10 - 10 = 240. Index 20 is two rows and two columns away, still inside the window, and
    // 0 - 10 saturates to 0.
    EXPECT_EQ(hp5[40], 240);
    EXPECT_EQ(hp5[20], 0);
    // 25 * 11 - 11 = 264 saturates to 255.
    EXPECT_EQ((lone<uint8_t, uint16_t>(kbr::columnSum5_8u16u, kbr::highpass5x5Row_8u_C1, 5, 11)[40]), 255);
    auto hp16 = lone<int16_t, int32_t>(kbr::columnSum5_16s32s, kbr::highpass5x5Row_16s_C1, 5, 100);
    EXPECT_EQ(hp16[40], 2400);
    EXPECT_EQ(hp16[20], -100);
    // Index 0 is four rows and four columns away, outside every window that covers the pixel, so
    // the output is 0.
    EXPECT_EQ(hp16[0], 0);
    auto hp5f = lone<float, float>(kbr::columnSum5_32f, kbr::highpass5x5Row_32f_C1, 5, 1.0f);
    EXPECT_EQ(hp5f[40], 24.0f);
    EXPECT_EQ(hp5f[30], -1.0f);
}

// Sharpening ties go to the even quotient: w = 17 c - S with c the centre.
TEST(StandaloneKernels, SharpeningTies) {
    // A flat neighbourhood of v around a centre c: S = 8 v + c, w = 16 c - 8 v.
    // Take v = 0 and a centre row of single pixels: w = 16 c, so build w from
    // the sums directly instead: centre c = 1, sums chosen to give w.
    for (int w : {4, 12, 20, -4, -12}) {
        // With centre 1, the bias-free column sum S = 17 - w makes 17c - S exactly w. The outputs
        // are then 4 → 0, 12 → 2, 20 → 2, -4 → 0 and -12 → -2, ties going to even.
        const int16_t c = 1;
        // sums of the three columns: S = 17 - w, split as (S, 0, 0) plus the bias.
        const int32_t sums[8] = {17 - w + 98304, 98304, 98304, 0, 0, 0, 0, 0};
        int16_t out = 99;
        kbr::sharpen3x3Row_16s_C1(&c, sums, &out, 1);
        EXPECT_EQ(out, int16_t(std::nearbyint(w / 8.0))) << w;
        const uint8_t c8 = 1;
        // The 8u sums have no bias and cannot be negative. So w = 20 is skipped, and negative w
        // are expected to saturate to 0.
        const uint16_t sums8[16] = {uint16_t(std::max(0, 17 - w)), 0, 0};
        uint8_t out8 = 99;
        if (17 - w >= 0) {
            kbr::sharpen3x3Row_8u_C1(&c8, sums8, &out8, 1);
            EXPECT_EQ(out8, std::max(0, int(std::nearbyint(w / 8.0)))) << w;
        }
    }
}

// ---------------------------------------------------------------------------
// The 5x5 Laplacian-type kernel.
// ---------------------------------------------------------------------------
const int kLaplace[5][5] = {{-1, -3, -4, -3, -1},
                            {-3, 0, 6, 0, -3},
                            {-4, 6, 20, 6, -4},
                            {-3, 0, 6, 0, -3},
                            {-1, -3, -4, -3, -1}};

// The 5x5 kernel is split by rows. A row kernel writes three horizontal responses per row, with
// the outer, inner and centre weights of kLaplace. The five-row sum then combines outer(y - 2),
// inner(y - 1), centre(y), inner(y + 1) and outer(y + 2).
template <class T, class R, class D>
struct LaplaceMembers {
    void (*row[3])(const T*, R*, R*, R*, int);  // C1, C3, C4
    void (*sum)(const R*, const R*, const R*, const R*, const R*, D*, int);
    void (*sumFirst3)(const R*, const R*, const R*, const R*, const R*, D*, int);
};

template <class T, class R, class D>
void runLaplace(const LaplaceMembers<T, R, D>& m, int chIndex, bool first3, int pixels, Rng& rng) {
    const int ch = chIndex == 0 ? 1 : chIndex == 1 ? 3 : 4;
    SCOPED_TRACE("ch " + std::to_string(ch) + " first3 " + std::to_string(first3) + " pixels " + std::to_string(pixels));
    // A 5-pixel-wide window needs 4 extra pixels of ch elements each.
    const int len = pixels * ch, cols = len + 4 * ch;
    // Seven rows give output rows 2..4 full five-row windows.
    const Image<T> img(7, cols, rng);  // three destination rows
    std::vector<GuardedRow<R>> outer, inner, centre;
    for (int y = 0; y < 7; ++y) {
        outer.emplace_back(std::size_t((len + 15) / 16 * 16));
        inner.emplace_back(std::size_t((len + 15) / 16 * 16));
        centre.emplace_back(std::size_t((len + 15) / 16 * 16));
        // Each row kernel reads exactly len + 4 ch elements of its row.
        std::vector<T> exact(img.row(y), img.row(y) + cols);
        // Every row yields all three responses. Which one is used depends on the row's distance
        // from the output row.
        m.row[chIndex](exact.data(), outer.back().data(), inner.back().data(), centre.back().data(), len);
    }
    for (int y = 2; y < 5; ++y) {
        GuardedRow<D> dst{std::size_t(len)};
        for (int x = 0; x < len; ++x) dst[std::size_t(x)] = std::is_floating_point_v<D> ? D(NAN) : D(77);
        (first3 ? m.sumFirst3 : m.sum)(outer[std::size_t(y - 2)].data(), inner[std::size_t(y - 1)].data(),
                                        centre[std::size_t(y)].data(), inner[std::size_t(y + 1)].data(),
                                        outer[std::size_t(y + 2)].data(), dst.data(), len);
        ASSERT_TRUE(dst.guardsIntact());
        for (int x = 0; x < len; ++x) {
            if (first3 && x % 4 == 3) {
                ASSERT_TRUE(sameBits(dst[std::size_t(x)], std::is_floating_point_v<D> ? D(NAN) : D(77)));
                continue;
            }
            if constexpr (std::is_floating_point_v<D>) {
                // Responses in the documented order, then the five-row sum.
                auto resp = [&](int yy, int which) {
                    float p[5];
                    for (int j = 0; j < 5; ++j) p[j] = img.at(yy, x + j * ch);
                    // E is the two outer values of the five and N the two next to the centre,
                    // matching the symmetric rows of kLaplace.
                    const float E = p[0] + p[4], N = p[1] + p[3];
                    if (which == 0) return ((-E) - 3.0f * N) - 4.0f * p[2];
                    if (which == 1) return (-3.0f) * E + 6.0f * p[2];
                    return ((-4.0f) * E + 6.0f * N) + 20.0f * p[2];
                };
                // The five responses are added left to right in float, which is the order the
                // bit-exact comparison requires.
                const float want =
                    (((resp(y - 2, 0) + resp(y - 1, 1)) + resp(y, 2)) + resp(y + 1, 1)) + resp(y + 2, 0);
                ASSERT_TRUE(sameBits(dst[std::size_t(x)], want)) << "y " << y << " x " << x;
            } else {
                int64_t s = 0;
                for (int i = 0; i < 5; ++i)
                    for (int j = 0; j < 5; ++j) s += kLaplace[i][j] * int64_t(img.at(y - 2 + i, x + j * ch));
                // The integer output must equal the exact 2-D sum, saturated once to D.
                ASSERT_EQ(dst[std::size_t(x)], saturated<D>(s)) << "y " << y << " x " << x;
            }
        }
    }
}

const LaplaceMembers<uint8_t, int16_t, uint8_t> kLaplace8u = {
    {kbr::laplacian5x5Row_8u16s_C1, kbr::laplacian5x5Row_8u16s_C3, kbr::laplacian5x5Row_8u16s_C4},
    kbr::sumRows5_16s8u, kbr::sumRows5First3_16s8u_C4};
const LaplaceMembers<int16_t, int32_t, int16_t> kLaplace16s = {
    {kbr::laplacian5x5Row_16s32s_C1, kbr::laplacian5x5Row_16s32s_C3, kbr::laplacian5x5Row_16s32s_C4},
    kbr::sumRows5_32s16s, kbr::sumRows5First3_32s16s_C4};
const LaplaceMembers<float, float, float> kLaplace32f = {
    {kbr::laplacian5x5Row_32f_C1, kbr::laplacian5x5Row_32f_C3, kbr::laplacian5x5Row_32f_C4}, kbr::sumRows5_32f,
    kbr::sumRows5First3_32f_C4};

TEST(StandaloneKernels, Laplacian5x5MatchesTheKernel) {
    Rng rng(5105);
    for (int pixels : kPixels)
        for (int chIndex = 0; chIndex < 3; ++chIndex)
            for (bool first3 : {false, true}) {
                // first3 exists only for four-channel data, so it is run only with chIndex 2.
                if (first3 && chIndex != 2) continue;
                runLaplace(kLaplace8u, chIndex, first3, pixels, rng);
                runLaplace(kLaplace16s, chIndex, first3, pixels, rng);
                runLaplace(kLaplace32f, chIndex, first3, pixels, rng);
                if (::testing::Test::HasFatalFailure()) return;
            }
}

// A lone pixel: outputs at every offset of the 5x5 window around it.
template <class T, class R, class D>
std::vector<int> loneLaplace(const LaplaceMembers<T, R, D>& m, T value) {
    // There are nine outputs per axis with two pixels of margin on each side, so w = 13 and the
    // pixel at image (6, 6) maps to output (4, 4).
    const int n = 9, w = n + 4;
    std::vector<T> img(std::size_t(w * w), T(0));
    img[std::size_t((w / 2) * w + w / 2)] = value;
    std::vector<std::vector<R>> o(w, std::vector<R>(16)), i(w, std::vector<R>(16)), c(w, std::vector<R>(16));
    for (int y = 0; y < w; ++y) m.row[0](img.data() + y * w, o[y].data(), i[y].data(), c[y].data(), n);
    std::vector<int> out;
    for (int y = 2; y < w - 2; ++y) {
        std::vector<D> d(static_cast<std::size_t>(n));
        // Output row y - 2 combines the responses of image rows y - 2 .. y + 2.
        m.sum(o[y - 2].data(), i[y - 1].data(), c[y].data(), i[y + 1].data(), o[y + 2].data(), d.data(), n);
        for (D v : d) out.push_back(int(v));
    }
    return out;  // 9 x 9, the pixel at (4, 4)
}

TEST(StandaloneKernels, Laplacian5x5LonePixelPins) {
    const auto u = loneLaplace(kLaplace8u, uint8_t(10));
    // The centre weight is 20, so 20 * 10 = 200. Index 31 is directly above it with weight 6,
    // giving 60. Index 30 is the diagonal with weight 0.
    EXPECT_EQ(u[40], 200);
    EXPECT_EQ(u[31], 60);  // a direct neighbour
    EXPECT_EQ(u[30], 0);   // a diagonal one
    EXPECT_EQ(u[22], 0);   // two away: -40 saturates
    // 20 * 255 = 5100 saturates to 255.
    EXPECT_EQ(loneLaplace(kLaplace8u, uint8_t(255))[40], 255);
    const auto s = loneLaplace(kLaplace16s, int16_t(10));
    // int16_t keeps negatives: index 22 (two up) has weight -4, 21 (two up, one left) has -3, and
    // 20 (the corner) has -1.
    EXPECT_EQ(s[22], -40);
    EXPECT_EQ(s[21], -30);  // a knight's move
    EXPECT_EQ(s[20], -10);  // a corner of the window
    const auto f = loneLaplace(kLaplace32f, 1.0f);
    // With value 1, the float outputs equal the kLaplace weights at those offsets.
    const int want[] = {20, 6, 0, -4, -3, -1};
    const int at[] = {40, 31, 30, 22, 21, 20};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(f[std::size_t(at[k])], want[k]);
}

}  // namespace
