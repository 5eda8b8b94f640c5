// Ring-row builders against the bordered-row reference: every width up to
// 2k + 2, every row index from -r to h + r - 1, kinds 1, 3 and 6 with every
// combination of side flags, and 0xF0; reads only where the word allows.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "filter/gaussian/gaussian_kernels.h"
#include "ring_canvas.h"

namespace {

// Fixed border values, one per channel of the three-channel forms. Each fits every tested element
// type, so the conversion to T is exact.
template <class T>
std::vector<T> borderValues() {
    return {T(10), T(20), T(30)};
}

// Scratch and ring row with guard floats around both.
struct Work {
    // Every float starts as -7.0f. Any float outside the row's rowFloats and the scratch's
    // scratchFloats that no longer holds -7 shows a write out of range.
    std::vector<float> store;
    float* row;
    float* scratch;
    int64_t rowFloats, scratchFloats;
    Work(int64_t rowF, int64_t scratchF) : rowFloats(rowF), scratchFloats(scratchF) {
        store.assign(std::size_t(rowF + scratchF + 64 + 48), -7.0f);
        auto a = reinterpret_cast<std::uintptr_t>(store.data());
        // Skips to the first 64-byte boundary in store, then adds 16 guard floats. For example, an
        // address 8 past a boundary skips 56 bytes (14 floats), so row sits 30 floats in and is
        // still aligned.
        row = store.data() + ((64 - a % 64) % 64) / 4 + 16;
        // The row is rounded up to whole 64-byte blocks, then 16 more guard floats follow, so
        // scratch is aligned too. rowF 18 puts it 48 floats past row.
        scratch = row + ((rowF + 15) / 16) * 16 + 16;
    }
    // The gap after the row is checked from rowFloats rather than from the rounded end, so a write
    // into the rounding padding also fails the check.
    bool guardsIntact() const {
        for (const float* p = store.data(); p < row; ++p)
            if (*p != -7.0f) return false;
        for (const float* p = row + rowFloats; p < scratch; ++p)
            if (*p != -7.0f) return false;
        for (const float* p = scratch + scratchFloats; p < store.data() + store.size(); ++p)
            if (*p != -7.0f) return false;
        return true;
    }
};

// Builds 46 words. The first is 0xF0, whose four side flags make the kind irrelevant in the
// reference. The rest are kinds 1, 3 and 6, each with the other 15 flag sets.
std::vector<int> borderWords() {
    std::vector<int> words{0xF0};
    for (int kind : {1, 3, 6})
        for (int flags = 0; flags < 16; ++flags)
            if (flags != 15) words.push_back(kind | (flags << 4));
    return words;
}

// For each kernel size, width, height and word, builds every ring row from -r to h + r - 1,
// compares it bit for bit with the reference, then checks the guards. With wholeGrid false, only
// combinations whose draw is 0 run.
template <class T, int C>
void sweepRowAt(bool wholeGrid) {
    const std::vector<T> value = borderValues<T>();
    kbrtest::Rng pick(0xB1D + C + 16 * sizeof(T));
    for (int k : {3, 5, 7, 9}) {
        const int r = k / 2;
        const std::vector<float> taps = gref::gaussianTaps(k, 0.35f * k);
        for (int w = 1; w <= 2 * k + 2; ++w) {
            for (int h : {1, 2, 3, 7}) {
                for (int word : borderWords()) {
                    if (!wholeGrid && pick.uniformInt(0, 5) != 0) continue;
                    // Both canvases share geometry and word but differ in fill and in b's extra
                    // constructor argument. Both are compared with reference rows taken from a
                    // alone, so the output must not depend on what differs between them.
                    gref::Canvas<T> a(w, h, C, r + 3, word, r), b(w, h, C, r + 3, word, r, 2 * int(sizeof(T)));
                    a.fill(1000 + w, 17);
                    b.fill(1000 + w, 99);
                    const auto rows = gref::referenceRows<T>(a.image, word, value.data(), taps.data(), k);
                    const ImageSizeL roi{w, h};
                    // Scratch as the drivers give it: 3 (w + 2r) elements for
                    // narrow rows, 3 (k - 1 + r) otherwise, at most.
                    const int64_t scratchFloats = (int64_t(C) * (w + 2 * r) * int64_t(sizeof(T)) + 3) / 4;
                    for (int y = -r; y < h + r; ++y) {
                        for (auto* canvas : {&a, &b}) {
                            Work work(int64_t(w) * C, scratchFloats);
                            kbr::gaussianRingRowAt<T, C>(canvas->image.roi(), canvas->image.step(), y, work.row, &roi, word,
                                                         value.data(), taps.data(), k, work.scratch);
                            const std::vector<float>& want = rows[std::size_t(y + r)];
                            // Comparing bit patterns means only an identical result passes, down
                            // to the sign of zero.
                            for (int64_t e = 0; e < int64_t(w) * C; ++e)
                                ASSERT_EQ(std::bit_cast<uint32_t>(work.row[e]), std::bit_cast<uint32_t>(want[std::size_t(e)]))
                                    << "k " << k << " w " << w << " h " << h << " word " << std::hex << word << std::dec
                                    << " row " << y << " element " << e << (canvas == &b ? " (second fill)" : "");
                            ASSERT_TRUE(work.guardsIntact()) << "k " << k << " w " << w << " word " << std::hex << word;
                        }
                    }
                }
            }
        }
    }
}

TEST(GaussianRowBuilders, RowAt8uC3) { sweepRowAt<uint8_t, 3>(true); }
TEST(GaussianRowBuilders, RowAt16uC3) { sweepRowAt<uint16_t, 3>(false); }
TEST(GaussianRowBuilders, RowAt16sC3) { sweepRowAt<int16_t, 3>(false); }
TEST(GaussianRowBuilders, RowAt32fC3) { sweepRowAt<float, 3>(false); }
TEST(GaussianRowBuilders, RowAt8uC1) { sweepRowAt<uint8_t, 1>(true); }
TEST(GaussianRowBuilders, RowAt16uC1) { sweepRowAt<uint16_t, 1>(false); }
TEST(GaussianRowBuilders, RowAt16sC1) { sweepRowAt<int16_t, 1>(false); }
TEST(GaussianRowBuilders, RowAt32fC1) { sweepRowAt<float, 1>(false); }

// The border index rule's worked positions.
TEST(GaussianRowBuilders, BorderIndexPins) {
    // Width 2, reflect: positions -3 .. 4 read pixels 1 0 1 0 1 0 1 0.
    const int64_t want[] = {1, 0, 1, 0, 1, 0, 1, 0};
    // Without flags, reflection does not repeat the edge pixel: -1 reads 1 and 2 reads 0, a period
    // of 2n - 2 = 2.
    for (int64_t p = -3; p <= 4; ++p) {
        int64_t q = p;
        ASSERT_TRUE(kbr::gaussianBorderIndex(q, 2, BorderReflect, false, false));
        EXPECT_EQ(q, want[p + 3]) << p;
    }
    // Reflect with the top flag, height 3: row 5 resolves to the real row -1.
    int64_t y = 5;
    // With only the top flag, 5 reflects about the bottom edge to 2 * 3 - 2 - 5 = -1. That
    // position stays, because rows exist above the region.
    ASSERT_TRUE(kbr::gaussianBorderIndex(y, 3, BorderReflect, true, false));
    EXPECT_EQ(y, -1);
    // One row or pixel: every position is 0 without flags; with the other
    // side's flag a position mirrors to the real one beyond that side.
    for (int64_t p : {-3, -1, 1, 4}) {
        int64_t q = p;
        kbr::gaussianBorderIndex(q, 1, BorderReflect, false, false);
        EXPECT_EQ(q, 0);
        q = p;
        // The flag sits on the side opposite p, so the position mirrors through 0. For example, -3
        // with the bottom flag resolves to 3.
        kbr::gaussianBorderIndex(q, 1, BorderReflect, p > 0, p < 0);
        EXPECT_EQ(q, p < 0 ? -p : -p);
    }
    int64_t c = -1;
    // With a fixed value and only the bottom flag, -1 lies above the region where no real rows
    // exist, so false asks for the constant.
    EXPECT_FALSE(kbr::gaussianBorderIndex(c, 5, BorderFixedValue, false, true));
    c = -1;
    EXPECT_TRUE(kbr::gaussianBorderIndex(c, 5, BorderFixedValue, true, false));
    EXPECT_EQ(c, -1);
}

// Width 1, reflect, no flags: every ring value is the channel's value times
// the tap sum, in the formula's order.
TEST(GaussianRowBuilders, OnePixelRowsRepeatThePixel) {
    const std::vector<float> taps = gref::gaussianTaps(7, 2.0f);
    const uint16_t px[3] = {100, 2000, 65535};
    const ImageSizeL roi{1, 1};
    Work work(3, 64);
    // A step of 6 bytes is one three-channel 16-bit pixel. The value pointer is null since a
    // reflect word has no constant to read.
    kbr::gaussianRingRowAt<uint16_t, 3>(px, 6, 0, work.row, &roi, BorderReflect, nullptr, taps.data(), 7, work.scratch);
    for (int c = 0; c < 3; ++c) {
        // Every bordered position maps to pixel 0, so the reference is seven copies, read as one
        // channel centred at element 3.
        const uint16_t b[7] = {px[c], px[c], px[c], px[c], px[c], px[c], px[c]};
        EXPECT_EQ(work.row[c], gref::rowValue(b, 3, 1, 3, taps.data()));
    }
}

// The constant row repeats the three values, unfiltered; a real row's
// borders use the same triple.
TEST(GaussianRowBuilders, ConstantRows) {
    const std::vector<float> taps = gref::gaussianTaps(5, 1.0f);
    const int16_t value[3] = {10, 20, -1};
    const int16_t src[3 * 6] = {};
    const ImageSizeL roi{6, 1};
    Work work(18, 64);
    // Row -1 without flags lies outside the region, so the builder writes the value triple
    // unfiltered. A step of 36 bytes is six such pixels.
    kbr::gaussianRingRowAt<int16_t, 3>(src, 36, -1, work.row, &roi, BorderFixedValue, value, taps.data(), 5, work.scratch);
    for (int x = 0; x < 6; ++x)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(work.row[3 * x + c], float(value[c]));
    kbr::gaussianRingRowAt<int16_t, 3>(src, 36, 0, work.row, &roi, BorderFixedValue, value, taps.data(), 5, work.scratch);
    // Row 0 of an all-zero source with k 5: element 0 pairs the border value 10 with 0, outermost
    // pair first. Element 17, the last pixel's third channel, meets -1 on its right.
    EXPECT_EQ(work.row[0], (float(10 + 0) * taps[0] + float(10 + 0) * taps[1]) + 0.0f * taps[2]);
    EXPECT_EQ(work.row[17], (float(0 - 1) * taps[0] + float(0 - 1) * taps[1]) + 0.0f * taps[2]);
}

// The prime fills slots 0 .. k - 2 with rows -r .. r - 1 as the rule maps
// them; h 2, k 9, reflect alternates rows 0 and 1 from row 0 in slot 0.
template <class T, int C>
void checkPrime(int w, int h, int k, int word) {
    const int r = k / 2;
    const std::vector<T> value = borderValues<T>();
    const std::vector<float> taps = gref::gaussianTaps(k, 0.3f * k);
    gref::Canvas<T> a(w, h, C, r + 2, word, r);
    a.fill(5, 6);
    const auto rows = gref::referenceRows<T>(a.image, word, value.data(), taps.data(), k);
    // The slot pitch is the float row rounded up to 64 bytes: w 11 and C 3 give 132 bytes, so 192.
    const int64_t pitch = ((int64_t(w) * C * 4 + 63) / 64) * 64;
    std::vector<float> buffer(std::size_t((k + 2) * pitch / 4 + 3 * C * (w + k) + 16));
    auto addr = reinterpret_cast<std::uintptr_t>(buffer.data());
    float* base = buffer.data() + ((64 - addr % 64) % 64) / 4;
    const ImageSizeL roi{w, h};
    // Scratch starts at slot k, past the ring slots. Slot j must hold ring row j - r, which is
    // reference entry j.
    kbr::gaussianRingPrime<T, C>(a.image.roi(), a.image.step(), base, pitch, &roi, word, value.data(), taps.data(), k,
                                 base + k * pitch / 4);
    for (int j = 0; j < k - 1; ++j)
        for (int64_t e = 0; e < int64_t(w) * C; ++e)
            ASSERT_EQ(std::bit_cast<uint32_t>(base[j * pitch / 4 + e]), std::bit_cast<uint32_t>(rows[std::size_t(j)][std::size_t(e)]))
                << "w " << w << " h " << h << " k " << k << " word " << std::hex << word << std::dec << " slot " << j;
}

TEST(GaussianRowBuilders, Prime) {
    for (int word : borderWords())
        for (int k : {3, 5, 9})
            for (int h : {1, 2, 3, 8})
                for (int w : {1, 4, 11}) {
                    checkPrime<float, 3>(w, h, k, word);
                    checkPrime<int16_t, 1>(w, h, k, word);
                    checkPrime<uint8_t, 1>(w, h, k, word);
                }
}

// With two rows and k 9, rows -4 .. 3 mirror to 0, 1, 0, 1, and so on: -4 goes to 4, -2, 2, then
// 0. So even slots must equal slot 0 and odd slots slot 1.
TEST(GaussianRowBuilders, ShortReflectAlternates) {
    const int k = 9, w = 3;
    const std::vector<float> taps = gref::gaussianTaps(k, 2.0f);
    kbrtest::TestImage<float> img(w, 2, 3);
    kbrtest::Rng rng(3);
    img.fillRandom(rng);
    const int64_t pitch = 64;
    std::vector<float> buffer(std::size_t(16 * (k + 2) + 16 + 3 * (w + k)));
    auto addr = reinterpret_cast<std::uintptr_t>(buffer.data());
    float* base = buffer.data() + ((64 - addr % 64) % 64) / 4;
    const ImageSizeL roi{w, 2};
    kbr::gaussianRingPrime<float, 3>(img.roi(), img.step(), base, pitch, &roi, BorderReflect, nullptr, taps.data(), k,
                                     base + k * 16);
    for (int j = 0; j < k - 1; ++j) EXPECT_EQ(std::memcmp(base + j * 16, base + (j % 2) * 16, 36), 0) << j;
}

}  // namespace
