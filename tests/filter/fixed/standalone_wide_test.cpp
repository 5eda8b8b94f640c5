// The wide-row kernels that stand in no table: every 8-bit set and border
// rule, the four float sets, and the scaled symmetric 16-bit kernel, against
// rows extended by the kernel's rule.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "filter/fixed/fixed_kernels.h"
#include "filter/fixed/row_sets.h"
#include "filter/fixed/standalone_kernels.h"
#include "fixed_reference.h"
#include "support/random.h"
#include "support/rounding.h"

namespace {

using namespace kbr::fixedrow;
using fixedref::align8;
using fixedref::GuardedRow;
using fixedref::kValue;
using fixedref::sameBits;
using kbrtest::Rng;

// Taps of each set, leftmost first (plane A of the Laplacian set).
struct Taps {
    // Holds 2P+1 taps for a kernel of radius P, so the tests take P as size / 2: three taps give P
    // = 1, five give P = 2.
    std::vector<int> t;
};
// The set names handed to the entry macros below must match these objects, since each entry binds
// its taps by that name.
const Taps LaplacePlanes{{1, 0, 1}}, Box3{{1, 1, 1}}, Symmetric3{{3, 10, 3}}, Deriv3{{1, 0, -1}}, Smooth3{{1, 2, 1}},
    SecondDeriv3{{1, -2, 1}}, SecondDeriv5{{1, 0, -2, 0, 1}}, Deriv5{{1, 2, 0, -2, -1}}, Box5{{1, 1, 1, 1, 1}},
    Binomial5{{1, 4, 6, 4, 1}};

// Each entry sets just one of fn and planes; slot picks the border rule that wideIndex applies on
// both sides.
struct Wide8u {
    const char* name;
    kbr::WideRowKernel8u fn;
    kbr::WideRowPlanesKernel8u planes;
    const Taps& taps;
    int slot;
};

// Each expansion of the set list becomes one table row; plain kernels fill fn, plane kernels fill
// planes, and #name keeps the kernel's name for traces.
#define KBR_ENTRY(name, set, slot) {#name, kbr::name, nullptr, set, slot},
#define KBR_ENTRY_PLANES(name, set, slot) {#name, nullptr, kbr::name, set, slot},
const Wide8u kWide8u[] = {KBR_WIDE_ROW_8U_SETS(KBR_ENTRY, KBR_ENTRY_PLANES)};
#undef KBR_ENTRY
#undef KBR_ENTRY_PLANES

TEST(WideRow8u, EveryKernelIsTheExactSumOfItsExtendedRow) {
    // The set list must expand to 44 kernels; a change in its length fails here before any kernel
    // runs.
    ASSERT_EQ(std::size(kWide8u), 44u);
    Rng rng(5101);
    for (const Wide8u& k : kWide8u) {
        const int P = int(k.taps.t.size()) / 2;
        // The widths sit around 16 and 17, shifted up by one for five taps, plus 37 for a longer
        // interior.
        const std::vector<int> widths =
            P == 1 ? std::vector<int>{9, 10, 15, 16, 17, 37} : std::vector<int>{10, 11, 16, 17, 18, 37};
        for (int width : widths)
            for (int value : {0, 255, 0x1C7}) {
                SCOPED_TRACE(std::string(k.name) + " width " + std::to_string(width) + " value " + std::to_string(value));
                // Rows lie 7 bytes apart, and storage ends right after the last row's last pixel.
                const int rows = 3, step = width + 7;
                const fixedref::AlignedBytes src(std::size_t((rows - 1) * step + width));
                for (std::size_t i = 0; i < src.size; ++i)
                    src.p[i] = rng.uniformInt(0, 2) == 0 ? uint8_t(255 * rng.uniformInt(0, 1)) : uint8_t(rng.next32());
                // Plane A starts at element 0 and plane B at align8(width); the elements between
                // them must stay 999.
                const int64_t len = k.planes ? align8(width) + width : width;
                std::vector<GuardedRow<int16_t>> dst;
                std::vector<int16_t*> ptrs;
                for (int r = 0; r < rows; ++r) dst.emplace_back(std::size_t(len));
                for (auto& d : dst) {
                    for (int64_t i = 0; i < len; ++i) d[std::size_t(i)] = 999;
                    ptrs.push_back(d.data());
                }
                // Kernels take width - P, the gap between rows in bytes and, for planes, the byte
                // offset of plane B (align8(width) int16 elements, two bytes each).
                const int rc = k.planes ? k.planes(src.p, ptrs.data(), width - P, rows, step - width, align8(width) * 2, value)
                                        : k.fn(src.p, ptrs.data(), width - P, rows, step - width, value);
                EXPECT_EQ(rc, 0);
                for (int r = 0; r < rows; ++r) {
                    const uint8_t* s = src.p + r * step;
                    auto pixel = [&](int64_t i) {
                        // Word 0 has no read flags, so both sides follow the slot's rule and
                        // nothing outside the row is read.
                        const int64_t idx = fixedref::wideIndex(width, k.slot, 0, i);
                        return idx == kValue ? (value & 0xFF) : int(s[idx]);
                    };
                    for (int x = 0; x < width; ++x) {
                        int want = 0;
                        for (int j = 0; j <= 2 * P; ++j) want += k.taps.t[std::size_t(j)] * pixel(x - P + j);
                        ASSERT_EQ(dst[r][std::size_t(x)], want) << "row " << r << " x " << x;
                        if (k.planes) {
                            // Plane B holds eight times the centre pixel, with no neighbours.
                            ASSERT_EQ(dst[r][std::size_t(align8(width) + x)], 8 * pixel(x));
                        }
                    }
                    for (int64_t i = width; i < (k.planes ? align8(width) : width); ++i)
                        ASSERT_EQ(dst[r][std::size_t(i)], 999);
                    ASSERT_TRUE(dst[r].guardsIntact());
                }
            }
    }
}

TEST(WideRow8u, Pins) {
    std::vector<uint8_t> row = {5, 40, 7, 90, 3, 200, 11, 60, 1, 250, 33};
    const int w = int(row.size());
    GuardedRow<int16_t> d{std::size_t(w)};
    int16_t* p = d.data();
    // Reflect makes both ends zero: at x = 0 the window is s1, s0, s1, and s1 - s1 = 0; the right
    // end likewise.
    kbr::wideRowDeriv3Reflect_8u16s(row.data(), &p, w - 1, 1, 0, 0);
    EXPECT_EQ(d[0], 0);
    EXPECT_EQ(d[std::size_t(w - 1)], 0);
    kbr::wideRowSecondDeriv5Wrap_8u16s(row.data(), &p, w - 2, 1, 0, 0);
    // Wrap-around reads the row's own other end: with w = 11, s[-2] is row[9] and s[-1] is
    // row[10].
    EXPECT_EQ(d[0], row[9] - 2 * row[0] + row[2]);   // s[-2] = s[w-2]
    EXPECT_EQ(d[1], row[10] - 2 * row[1] + row[3]);  // s[-1] = s[w-1]
    EXPECT_EQ(d[std::size_t(w - 2)], row[7] - 2 * row[9] + row[0]);
    EXPECT_EQ(d[std::size_t(w - 1)], row[8] - 2 * row[10] + row[1]);
    // The ends of the output ranges without wrap-around.
    const std::vector<uint8_t> full(16, 255);
    // A flat row of 255s gives 16 * 255 = 4080 under the binomial, whose taps add to 16.
    kbr::wideRowBinomial5Repeat_8u16s(full.data(), &p, 14, 1, 0, 0);
    EXPECT_EQ(d[7], 4080);
    // The constant border is 255 too, so the left output is (3 + 10 + 3) * 255 = 4080.
    kbr::wideRowSymmetric3Const_8u16s(full.data(), &p, 15, 1, 0, 255);
    EXPECT_EQ(d[0], 4080);
    std::vector<uint8_t> edge(16, 0), alternate(16);
    for (int i = 0; i < 8; ++i) edge[std::size_t(i)] = 255;
    for (int i = 0; i < 16; ++i) alternate[std::size_t(i)] = i % 2 ? 255 : 0;
    // The step from 255 to 0 between x = 7 and 8: at x = 7 the sum is 255 + 2 * 255 - 0 - 0 = 765,
    // and x = 8 gives the same.
    kbr::wideRowDeriv5Repeat_8u16s(edge.data(), &p, 14, 1, 0, 0);
    EXPECT_EQ(d[7], 765);
    EXPECT_EQ(d[8], 765);
    // Odd pixels are 255: at x = 5 the sum is 0 - 510 + 0 = -510, at x = 6 it is 255 - 0 + 255 =
    // 510.
    kbr::wideRowSecondDeriv3Repeat_8u16s(alternate.data(), &p, 15, 1, 0, 0);
    EXPECT_EQ(d[5], -510);
    EXPECT_EQ(d[6], 510);
}

// ---------------------------------------------------------------------------
// The four float sets outside the tables.
// ---------------------------------------------------------------------------
struct Wide32f {
    const char* name;
    kbr::WideRowKernel fn;
    // Reference formula over a three-pixel window, b[0] leftmost.
    float (*f)(const float* b);
    int slot;
};
// Its sign is opposite to the table Deriv3, right minus left.
float negDeriv3(const float* b) { return b[2] - b[0]; }
float symmetric3(const float* b) { return 3.0f * (b[0] + b[2]) + 10.0f * b[1]; }
float smooth3(const float* b) { return (b[0] + b[2]) + 2.0f * b[1]; }
float secondDeriv3(const float* b) { return (b[0] + b[2]) - 2.0f * b[1]; }
// Named pointers so that set##F in the entry macro resolves: set NegDeriv3 becomes NegDeriv3F.
float (*const NegDeriv3F)(const float*) = negDeriv3;
float (*const Symmetric3F)(const float*) = symmetric3;
float (*const Smooth3F)(const float*) = smooth3;
float (*const SecondDeriv3F)(const float*) = secondDeriv3;

#define KBR_ENTRY(name, set, slot) {#name, kbr::name, set##F, slot},
const Wide32f kWide32f[] = {KBR_WIDE_ROW_32F_EXTRA(KBR_ENTRY)};
#undef KBR_ENTRY

TEST(WideRow32fExtra, EveryKernelMatchesItsExtendedRow) {
    Rng rng(5102);
    for (const Wide32f& k : kWide32f)
        for (int width : {9, 10, 15, 16, 17, 37})
            for (int word : {0x00, 0x40, 0x80, 0xC0}) {
                SCOPED_TRACE(std::string(k.name) + " width " + std::to_string(width) + " word " + std::to_string(word));
                // One spare float before the first row and after the last lets the 0x40 and 0x80
                // flags read one pixel past either side.
                const int rows = 2, step = width + 3;
                std::vector<float> storage(std::size_t(1 + (rows - 1) * step + width + 1));
                for (float& v : storage) v = float(rng.uniformReal(-100, 100));
                const float* src = storage.data() + 1;
                std::vector<GuardedRow<float>> dst;
                dst.emplace_back(std::size_t(width));
                dst.emplace_back(std::size_t(width));
                float* ptrs[2] = {dst[0].data(), dst[1].data()};
                const float value = 2.5f;
                // Here the gap between rows is in bytes (four per float), the value is passed by
                // pointer and the border word comes last.
                k.fn(src, ptrs, width - 1, rows, (step - width) * 4, &value, word);
                for (int r = 0; r < rows; ++r) {
                    const float* s = src + r * step;
                    for (int x = 0; x < width; ++x) {
                        float b[3];
                        for (int j = 0; j < 3; ++j) {
                            const int64_t idx = fixedref::wideIndex(width, k.slot, word, x - 1 + j);
                            b[j] = idx == kValue ? value : s[idx];
                        }
                        float want = k.f(b);
                        // For this kernel the reference expects an exact zero at the last output
                        // under reflect when the right side is not read from memory.
                        if (k.f == negDeriv3 && k.slot == SlotReflect && !(word & 0x80) && x == width - 1) want = 0.0f;
                        ASSERT_TRUE(sameBits(dst[r][std::size_t(x)], want)) << "row " << r << " x " << x;
                    }
                    ASSERT_TRUE(dst[r].guardsIntact());
                }
            }
}

// ---------------------------------------------------------------------------
// The scaled symmetric five-tap 16-bit kernel.
// ---------------------------------------------------------------------------
kbr::SymmetricTaps5 taps5(int k0, int k1, int k2) {
    // The five taps come first in order, then eight copies each of k0, k1 and k2 at elements 8, 16
    // and 24.
    kbr::SymmetricTaps5 t{};
    const int k[5] = {k0, k1, k2, k1, k0};
    for (int i = 0; i < 5; ++i) t.v[i] = int16_t(k[i]);
    for (int i = 0; i < 8; ++i) {
        t.v[8 + i] = int16_t(k0);
        t.v[16 + i] = int16_t(k1);
        t.v[24 + i] = int16_t(k2);
    }
    return t;
}

TEST(WideRowScaled16s, ExactSumScaledRoundedAndSaturated) {
    Rng rng(5103);
    struct Case {
        int k0, k1, k2;
        double scale;
    };
    // Small taps, a scale with ties, and sums far outside 16 bits.
    const Case cases[] = {{1, 4, 6, 1.0 / 16}, {-1, 3, 7, 0.5}, {300, 1000, 2000, 1.0}, {-5, 9, 100, 0.013}};
    for (const Case& c : cases)
        for (int width : {10, 11, 16, 17, 18, 37}) {
            const int rows = 3, step = width + 5;
            std::vector<int16_t> src(std::size_t((rows - 1) * step + width));
            // Large taps get small pixels and small taps get full-range ones, so both kinds of
            // case stay inside int64.
            for (int16_t& v : src) v = int16_t(c.k0 < 100 ? rng.uniformInt(-32768, 32767) : rng.uniformInt(-300, 300));
            std::vector<GuardedRow<int16_t>> dst;
            std::vector<int16_t*> ptrs;
            for (int r = 0; r < rows; ++r) dst.emplace_back(std::size_t(width));
            // One unaligned destination row: ordinary stores there.
            std::vector<int16_t> unaligned(std::size_t(width + 1));
            // Row 1 goes to a buffer offset by one element and so is checked only for values, not
            // guards.
            for (int r = 0; r < rows; ++r) ptrs.push_back(r == 1 ? unaligned.data() + 1 : dst[std::size_t(r)].data());
            const kbr::SymmetricTaps5 t = taps5(c.k0, c.k1, c.k2);
            ASSERT_EQ(kbr::wideRowSymmetric5ScaledRepeat_16s(src.data(), ptrs.data(), width - 2, rows,
                                                             (step - width) * 2, &t, c.scale),
                      0);
            for (int r = 0; r < rows; ++r) {
                const int16_t* s = src.data() + r * step;
                // Clamping the index repeats the edge pixels, as the kernel's Repeat rule does.
                auto px = [&](int i) { return int64_t(s[std::clamp(i, 0, width - 1)]); };
                for (int x = 0; x < width; ++x) {
                    const int64_t sum = c.k0 * (px(x - 2) + px(x + 2)) + c.k1 * (px(x - 1) + px(x + 1)) + c.k2 * px(x);
                    // nearbyint follows the current rounding mode, which is round to nearest even
                    // here, and the clamp saturates to int16.
                    const double want = std::clamp(std::nearbyint(double(sum) * c.scale), -32768.0, 32767.0);
                    ASSERT_EQ(ptrs[std::size_t(r)][x], int(want)) << "width " << width << " row " << r << " x " << x;
                }
                ASSERT_TRUE(dst[std::size_t(r)].guardsIntact());
            }
        }
}

TEST(WideRowScaled16s, CurrentRoundingModeAndNullRows) {
    std::vector<int16_t> src(12, 3);
    src[5] = 4;
    GuardedRow<int16_t> a(12), b(12);
    int16_t* ptrs[3] = {a.data(), nullptr, b.data()};
    for (int i = 0; i < 12; ++i) b[std::size_t(i)] = -1;
    const kbr::SymmetricTaps5 t = taps5(0, 0, 1);
    {
        // Setting MXCSR's rounding field (0x6000) to 0x2000 selects round down until the scope
        // ends.
        kbrtest::ScopedMxcsr down((_mm_getcsr() & ~0x6000u) | 0x2000u);
        // The null second row makes this call return 1, and the third row is never written.
        EXPECT_EQ(kbr::wideRowSymmetric5ScaledRepeat_16s(src.data(), ptrs, 10, 3, 0, &t, 0.5), 1);
    }
    EXPECT_EQ(a[0], 1);  // 1.5 rounded down
    EXPECT_EQ(a[5], 2);
    EXPECT_EQ(b[0], -1);  // rows after the null one stay as they were
    EXPECT_EQ(kbr::wideRowSymmetric5ScaledRepeat_16s(src.data(), ptrs, 10, 1, 0, &t, 0.5), 0);
    // Back in the default mode, 3 * 0.5 = 1.5 rounds to the even 2.
    EXPECT_EQ(a[0], 2);  // 1.5 to even
}

}  // namespace
