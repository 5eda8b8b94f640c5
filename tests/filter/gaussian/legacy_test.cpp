// The legacy cores of the 32-bit-size Gaussian API: the legacy spec and
// bordered-filter buffer sizes, and the legacy spec builder (header and full
// kernel), against the formulas and worked numbers of their definitions.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "filter/gaussian/gaussian.h"
#include "spec_reference.h"
#include "support/estimate_bounds.h"

namespace {

using namespace gaussref;
namespace est = kbrtest::estimate;

// The four pixel types the size and spec sweeps cover; PixelType64f is left out, and StatusOrder
// expects StatusBadPixelType for it.
constexpr int kTypes[] = {PixelType8u, PixelType16u, PixelType16s, PixelType32f};

// ---------------------------------------------------------------------------
// Sizes
// ---------------------------------------------------------------------------

// The pipelines' work-area sizes by type and channels, as documented for
// their exported size queries.
int64_t rowStageBytes(int type, int ch, int64_t k) {
    // Work-area bytes of the row stage, linear in the kernel size with constants per type and
    // channel count; for example, 8u with one channel and k 3 gives 36 * 3 + 144 = 252.
    switch (type) {
        case PixelType8u: return ch == 1 ? 36 * k + 144 : 60 * k + 144;
        case PixelType16s: return ch == 1 ? 48 * k + 112 : 40 * k + 96;
        case PixelType16u: return ch == 1 ? 48 * k + 80 : 112 * k + 80;
        default: return ch == 1 ? 128 * k + 96 : 192 * k + 64;
    }
}

// 16u and 32f take a flat 32 bytes. The other types round the width up to groups of four pixels at
// 48 bytes per group for one channel or 144 for three, plus 64; width 10 gives (10 + 3) / 4 = 3
// groups, so 3 * 48 + 64 = 208.
int64_t columnStageBytes(int type, int ch, int64_t w) {
    if (type == PixelType16u || type == PixelType32f) return 32;
    return (w + 3) / 4 * (ch == 1 ? 48 : 144) + 64;
}

// L is one bordered row of (w + k) * ch elements rounded up to a multiple of 8. Example: 8u C1,
// 10x100, k 3 gives m 3, r 1, L 16 and tail 96 + 252 + 32 + 208 + 32 = 620. The total is 2 * 6 *
// 16 + 4 * 1 * 16 + 620 + 8 * 103 + 32 = 1732, the first pin.
int64_t expectedBuffer(int type, int ch, int64_t w, int64_t h, int64_t k) {
    const int64_t m = std::min(h, k), r = k >> 1, L = ((w + k) * ch + 7) & ~int64_t(7);
    const int64_t tail = 96 + rowStageBytes(type, ch, k) + 32 + columnStageBytes(type, ch, w) + 32;
    // 32f stores 4-byte elements and a k-row second area, and its last term uses m + k. The
    // integer types use 2-byte rows, an r-row area and a term that grows with the full height h.
    if (type == PixelType32f) return 4 * (m + k) * L + 4 * k * L + tail + 8 * (m + k) + 32;
    return 2 * (m + k) * L + 4 * r * L + tail + 8 * (h + k) + 32;
}

// k is rounded up to a multiple of four taps, at 4 bytes each for 32f plus 32, or 2 bytes plus 36
// otherwise. For example, k 3 gives 4 taps, so 44 for 8u and 48 for 32f; k 9 gives 12 taps, so 60.
int64_t expectedSpec(int type, int64_t k) {
    const int64_t l = (k + 3) & ~int64_t(3);
    return type == PixelType32f ? 4 * l + 32 : 2 * l + 36;
}

// One pinned size case: its arguments, then the expected buffer and spec bytes.
struct SizePin {
    int type, ch, w, h, k;
    int64_t buffer, spec;
};

// Most pins are literal numbers, so they also check expectedBuffer and expectedSpec themselves;
// the 16u row takes its buffer from the formula.
TEST(GaussianLegacySize, WorkedNumbers) {
    const SizePin pins[] = {
        {PixelType8u, 1, 10, 100, 3, 1732, 44},
        {PixelType8u, 3, 10, 100, 3, 2476, 44},
        {PixelType16s, 1, 5, 2, 5, 1112, 52},
        {PixelType16u, 3, 10, 100, 9, expectedBuffer(PixelType16u, 3, 10, 100, 9), 60},
        {PixelType32f, 1, 10, 100, 3, 1328, 48},
        // Beyond 32 bits, reported exactly.
        {PixelType8u, 3, 1000000, 2000, 1001, 18066144500ll, expectedSpec(PixelType8u, 1001)},
    };
    for (const SizePin& p : pins) {
        // The -1 presets make an output that the call never wrote fail the comparison.
        int64_t spec = -1, buffer = -1;
        ASSERT_EQ(kbr::gaussianLegacyGetSize(ImageSize{p.w, p.h}, p.k, p.type, p.ch, &spec, &buffer), StatusOk);
        EXPECT_EQ(buffer, p.buffer) << p.type << " C" << p.ch << " " << p.w << "x" << p.h << " k " << p.k;
        EXPECT_EQ(spec, p.spec) << p.type << " k " << p.k;
    }
}

// Heights straddle k, where min(h, k) changes. Widths cover each residue near the multiple-of-four
// grouping of the column stage and the multiple-of-8 rounding of L.
TEST(GaussianLegacySize, SweepAgainstFormula) {
    for (int type : kTypes)
        for (int ch : {1, 3})
            for (int k : {3, 5, 7, 9, 11, 31})
                for (int h : {1, 2, k - 1, k, k + 1, 3 * k + 1, 1000})
                    for (int w : {1, 2, 3, 4, 5, 17, 1920}) {
                        int64_t spec = -1, buffer = -1;
                        ASSERT_EQ(kbr::gaussianLegacyGetSize(ImageSize{w, h}, k, type, ch, &spec, &buffer),
                                  StatusOk);
                        ASSERT_EQ(buffer, expectedBuffer(type, ch, w, h, k))
                            << type << " C" << ch << " " << w << "x" << h << " k " << k;
                        ASSERT_EQ(spec, expectedSpec(type, k));
                    }
}

// k INT32_MAX is odd and accepted. Only the buffer saturates; the spec size still fits 64 bits and
// follows the formula.
TEST(GaussianLegacySize, LargestArgumentsDoNotWrap) {
    // The largest 32-bit arguments give sizes that no 64-bit integer holds:
    // reported as the largest one rather than wrapped.
    int64_t spec = -1, buffer = -1;
    ASSERT_EQ(kbr::gaussianLegacyGetSize(ImageSize{INT32_MAX, INT32_MAX}, INT32_MAX, PixelType32f, 3, &spec,
                                         &buffer),
              StatusOk);
    EXPECT_EQ(buffer, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(spec, expectedSpec(PixelType32f, INT32_MAX));
}

// Each case is valid up to the check it names and usually wrong after it. Together they give the
// order: null pointers, then a zero or negative width or height, then the kernel size, then the
// type, then the channel count.
TEST(GaussianLegacySize, StatusOrder) {
    struct Case {
        ImageSize roi;
        int k, type, ch;
        bool nullSpec, nullBuffer;
        StatusCode expected;
    };
    // k 1 with a bad type and channel count yields StatusBadArgument, so k 1 is rejected and the
    // kernel check comes before the type. A zero width yields StatusBadSize even with k 1, so size
    // is checked first.
    const Case cases[] = {
        {{0, 10}, 3, PixelType8u, 1, true, false, StatusNullPointer},  // null before a zero width
        {{10, 10}, 3, PixelType8u, 1, false, true, StatusNullPointer},
        {{0, 10}, 1, 11, 4, false, false, StatusBadSize},
        {{10, 0}, 1, 11, 4, false, false, StatusBadSize},
        {{-1, 10}, 3, PixelType8u, 1, false, false, StatusBadSize},
        {{10, 10}, 1, 11, 4, false, false, StatusBadArgument},
        {{10, 10}, 2, PixelType8u, 1, false, false, StatusBadArgument},
        {{10, 10}, 4, PixelType8u, 1, false, false, StatusBadArgument},
        {{10, 10}, -2, PixelType8u, 1, false, false, StatusBadArgument},
        {{10, 10}, -3, PixelType8u, 1, false, false, StatusBadArgument},
        {{10, 10}, INT32_MIN + 1, PixelType8u, 1, false, false, StatusBadArgument},
        {{10, 10}, 3, 11, 4, false, false, StatusBadPixelType},
        {{10, 10}, 3, PixelType64f, 1, false, false, StatusBadPixelType},
        {{10, 10}, 3, PixelType8u, 4, false, false, StatusBadNumChannels},
        {{10, 10}, 3, PixelType8u, 0, false, false, StatusBadNumChannels},
    };
    for (const Case& c : cases) {
        // The sentinels 77 and 88 check that a rejected call writes neither output.
        int64_t spec = 77, buffer = 88;
        EXPECT_EQ(kbr::gaussianLegacyGetSize(c.roi, c.k, c.type, c.ch, c.nullSpec ? nullptr : &spec,
                                             c.nullBuffer ? nullptr : &buffer),
                  c.expected)
            << c.roi.width << "x" << c.roi.height << " k " << c.k << " type " << c.type << " ch " << c.ch;
        EXPECT_EQ(spec, 77);
        EXPECT_EQ(buffer, 88);
    }
}

// ---------------------------------------------------------------------------
// Spec builder
// ---------------------------------------------------------------------------

// A spec block at a chosen offset from a 64-byte boundary, with a pattern
// around it, and a scratch buffer.
struct SpecBlock {
    // Holds the spec block with 0x5A slack around it, so any write outside the block shows.
    std::vector<uint8_t> storage;
    // Zeroed scratch of 4k + 16 bytes: room for k floats after up to 15 bytes of alignment.
    std::vector<uint8_t> buffer;
    uint8_t* spec;

    // spec lands 64 bytes plus the distance to the next 64-byte boundary into storage, plus
    // offset. offset is therefore its exact misalignment from 64 bytes, with slack on both sides.
    SpecBlock(int k, int type, int offset) {
        const int64_t size = expectedSpec(type, k);
        storage.assign(size_t(size + 256), 0x5A);
        const auto base = reinterpret_cast<std::uintptr_t>(storage.data());
        spec = storage.data() + 64 + (64 - base % 64) % 64 + offset;
        buffer.assign(size_t(4 * k + 16), 0);
    }
    // Forwards to gaussianLegacySpecInit, defaulting to one channel and an 8x8 ROI.
    StatusCode init(int k, float sigma, int word, int type, int ch = 1, ImageSize roi = {8, 8}) {
        return kbr::gaussianLegacySpecInit(roi, k, sigma, word, type, ch, spec, buffer.data());
    }
    // The taps begin at the first 16-byte boundary at least 20 bytes past the spec start, which
    // TapsAtFirst16ByteBoundaryFromAnyOffset pins.
    const uint8_t* taps() const { return spec + offsetToBoundary(spec, 20, 16); }
    // Reads each 16-bit tap with memcpy, so spec alignment does not matter. 16u taps read as
    // unsigned so that 32768 survives; the other types read as signed.
    std::vector<int32_t> intTaps(int k, int type) const {
        std::vector<int32_t> t(k);
        for (int j = 0; j < k; ++j) {
            int16_t v;
            std::memcpy(&v, taps() + 2 * j, 2);
            t[j] = type == PixelType16u ? int32_t(uint16_t(v)) : int32_t(v);
        }
        return t;
    }
    std::vector<float> floatTaps(int k) const {
        std::vector<float> t(k);
        std::memcpy(t.data(), taps(), 4 * size_t(k));
        return t;
    }
};

// The integer taps have 12 fraction bits for 8u and 15 for the 16-bit types. Example: for k 3,
// sigma 1, the weights {e^-0.5, 1, e^-0.5} sum to about 2.2131. That gives taps 0.27407 and
// 0.45186, so 0.27407 * 4096 = 1122.6 rounds to 1123 and 0.45186 * 4096 = 1850.8 to 1851.
TEST(GaussianLegacySpec, WorkedTaps) {
    struct Pin {
        int k;
        float sigma;
        int type;
        std::vector<int32_t> taps;
    };
    // Each tap is rounded on its own, so the k 3 taps sum to 4097 and 32769, one over the unit.
    const Pin pins[] = {
        {3, 1.0f, PixelType8u, {1123, 1851, 1123}},
        {3, 1.0f, PixelType16s, {8981, 14807, 8981}},
        {3, 1.0f, PixelType16u, {8981, 14807, 8981}},
        {5, 1.0f, PixelType8u, {223, 1000, 1649, 1000, 223}},
        // The centre rounds to 2^15: kept in 16u, limited to 32767 in 16s.
        {3, 0.2f, PixelType16s, {0, 32767, 0}},
        {3, 0.2f, PixelType16u, {0, 32768, 0}},
        {3, 0.1f, PixelType8u, {0, 4096, 0}},
    };
    for (const Pin& p : pins) {
        SpecBlock b(p.k, p.type, 0);
        ASSERT_EQ(b.init(p.k, p.sigma, BorderReflect, p.type), StatusOk);
        EXPECT_EQ(b.intTaps(p.k, p.type), p.taps) << "k " << p.k << " sigma " << p.sigma << " type " << p.type;
    }
}

// A sigma so small that 2 sigma^2 underflows to 0 still gives a kernel: the
// centre alone (its weight is 1 for every sigma, not 0 / 0).
TEST(GaussianLegacySpec, SigmaThatUnderflowsKeepsTheCentre) {
    // Includes the smallest subnormal float, whose square underflows to 0.
    for (float sigma : {1e-30f, std::numeric_limits<float>::denorm_min(), 1e-20f})
        for (int k : {3, 5}) {
            for (int type : {PixelType8u, PixelType16u, PixelType16s}) {
                SpecBlock b(k, type, 1);
                ASSERT_EQ(b.init(k, sigma, BorderReflect, type), StatusOk);
                std::vector<int32_t> expected(size_t(k), 0);
                // The lone centre is one unit in the type's fixed point, capped at 32767 for 16s.
                expected[size_t(k / 2)] = type == PixelType16s ? 32767 : 1 << shiftOf(type);
                EXPECT_EQ(b.intTaps(k, type), expected) << "type " << type << " k " << k << " sigma " << sigma;
            }
            // The float kernel of an underflowing sigma is 1 at the centre and 0 elsewhere.
            SpecBlock b(k, PixelType32f, 1);
            ASSERT_EQ(b.init(k, sigma, BorderReflect, PixelType32f), StatusOk);
            std::vector<float> expected(size_t(k), 0.0f);
            expected[size_t(k / 2)] = 1.0f;
            EXPECT_EQ(b.floatTaps(k), expected) << "k " << k << " sigma " << sigma;
        }
}

// At offset 5 the spec sits off every word boundary. The header keeps k, the constant 20, the
// type, the border word with its flags and the type's shift.
TEST(GaussianLegacySpec, Header) {
    for (int type : kTypes) {
        SpecBlock b(3, type, 5);
        ASSERT_EQ(b.init(3, 1.0f, BorderReflect | BorderReadTop, type), StatusOk);
        EXPECT_EQ(field(b.spec, 0), 3);
        EXPECT_EQ(field(b.spec, 4), 20);
        EXPECT_EQ(field(b.spec, 8), type);
        EXPECT_EQ(field(b.spec, 12), BorderReflect | BorderReadTop);
        EXPECT_EQ(field(b.spec, 16), shiftOf(type));
    }
}

// Every 16-bit tap against the rounding rule, over kernel sizes and sigmas.
TEST(GaussianLegacySpec, IntegerTapsMatchRoundingRule) {
    // Sigmas near 0.2 drive the centre tap toward 2^15, where 16s needs the 32767 cap applied
    // below.
    for (int type : {PixelType8u, PixelType16u, PixelType16s})
        for (int k : {3, 5, 7, 9, 11, 15, 21, 33})
            for (float sigma : {0.05f, 0.2f, 0.206f, 0.3f, 0.7f, 1.0f, 1.5f, 2.3f, 5.0f, 40.0f}) {
                SpecBlock b(k, type, 3);
                ASSERT_EQ(b.init(k, sigma, BorderRepeatEdge, type), StatusOk);
                std::vector<int32_t> expected = legacyIntTaps(k, sigma, type);
                if (type == PixelType16s)
                    for (int32_t& t : expected) t = std::min(t, 32767);
                EXPECT_EQ(b.intTaps(k, type), expected) << type << " k " << k << " sigma " << sigma;
            }
}

TEST(GaussianLegacySpec, FloatTaps) {
    for (int k : {3, 5, 7, 9, 11, 13, 15, 31})
        for (float sigma : {0.3f, 1.0f, 2.5f}) {
            SpecBlock b(k, PixelType32f, 7);
            ASSERT_EQ(b.init(k, sigma, BorderFixedValue, PixelType32f), StatusOk);
            const std::vector<float> g = fullWeights(k, sigma), t = b.floatTaps(k);
            // S is the weights summed in index order, the same divisor the spec builder's
            // quotients use.
            const float S = sumInOrder(g);
            // Kernels of 8 taps or more scale whole groups of four by the
            // refined reciprocal estimate; the rest are exact quotients.
            // Bit for bit on this processor's estimate, and within the
            // quotient's bound of g / S on any processor's (the far taps of
            // long kernels are subnormal: their last product rounds on that
            // grid).
            const int grouped = k >= 8 ? k / 4 * 4 : 0;
            // R is the reciprocal estimate of S after one refinement step. With k 11, for example,
            // grouped is 8, so taps 0 to 7 are g * R and taps 8 to 10 are g / S. With k 7 every
            // tap is a quotient.
            const float R = est::reciprocalStep(S, est::rcpEstimate(S));
            for (int j = 0; j < k; ++j) {
                const float expected = j < grouped ? g[j] * R : g[j] / S;
                EXPECT_EQ(t[j], expected) << "k " << k << " tap " << j;
                EXPECT_TRUE(est::withinRelative(t[j], double(g[j]) / double(S), est::quotientByReciprocalStepBound(),
                                                est::kSubnormalRounding))
                    << "k " << k << " tap " << j;
            }
        }
    // k 3, sigma 1: the quotients of the worked example.
    SpecBlock b(3, PixelType32f, 0);
    ASSERT_EQ(b.init(3, 1.0f, BorderReflect, PixelType32f), StatusOk);
    const std::vector<float> t = b.floatTaps(3);
    // The worked numbers, printed to eight digits: within the last one.
    EXPECT_NEAR(t[0], 0.27406862f, 2e-8f);
    // This is the centre 1 / S of the worked example, about 1 / 2.2131.
    EXPECT_NEAR(t[1], 0.45186275f, 2e-8f);
    // The side taps share a weight and a divisor, so they must be equal bit for bit.
    EXPECT_EQ(t[2], t[0]);
}

// For an integer type, the builder writes the unnormalised float weights into the scratch buffer
// at its first 16-byte boundary. Each buffer offset from 0 to 15 is tried, and every byte outside
// those k floats must keep its 0xEE fill.
TEST(GaussianLegacySpec, WeightsGoToTheBufferScratch) {
    const int k = 7;
    std::vector<uint8_t> buffer(4 * k + 16 + 64, 0xEE);
    for (int offset = 0; offset < 16; ++offset) {
        std::fill(buffer.begin(), buffer.end(), 0xEE);
        SpecBlock b(k, PixelType16s, 0);
        uint8_t* pb = buffer.data() + offset;
        ASSERT_EQ(kbr::gaussianLegacySpecInit(ImageSize{4, 4}, k, 1.5f, BorderRepeatEdge, PixelType16s, 1, b.spec,
                                              pb),
                  StatusOk);
        // The boundary is found relative to pb, so the scratch window moves with each offset.
        const std::ptrdiff_t at = offsetToBoundary(pb, 0, 16);
        const std::vector<float> g = fullWeights(k, 1.5f);
        EXPECT_EQ(std::memcmp(pb + at, g.data(), 4 * k), 0);
        for (std::ptrdiff_t i = 0; i < std::ptrdiff_t(buffer.size()); ++i) {
            const bool scratch = i >= offset + at && i < offset + at + 4 * k;
            if (!scratch) {
                ASSERT_EQ(buffer[size_t(i)], 0xEE) << i;
            }
        }
    }
}

// For each type and every misalignment from 0 to 15, the taps start on a 16-byte boundary in [20,
// 36) and end within the spec size.
TEST(GaussianLegacySpec, TapsAtFirst16ByteBoundaryFromAnyOffset) {
    for (int type : kTypes)
        for (int offset = 0; offset < 16; ++offset) {
            const int k = 5;
            SpecBlock b(k, type, offset);
            const std::vector<uint8_t> before = b.storage;
            ASSERT_EQ(b.init(k, 1.0f, BorderReflect, type), StatusOk);
            const std::ptrdiff_t tapAt = offsetToBoundary(b.spec, 20, 16);
            const std::ptrdiff_t tapBytes = std::ptrdiff_t(k) * (type == PixelType32f ? 4 : 2);
            EXPECT_EQ((reinterpret_cast<std::uintptr_t>(b.spec) + tapAt) % 16, 0u);
            EXPECT_GE(tapAt, 20);
            EXPECT_LT(tapAt, 36);
            EXPECT_LE(tapAt + tapBytes, expectedSpec(type, k));
            // Only the header and the taps change.
            const std::ptrdiff_t at = b.spec - b.storage.data();
            for (std::ptrdiff_t i = 0; i < std::ptrdiff_t(b.storage.size()); ++i) {
                const std::ptrdiff_t rel = i - at;
                // The written bytes are the 20 header bytes and the taps alone; the padding
                // between them and everything after the taps must keep its earlier contents.
                const bool written = (rel >= 0 && rel < 20) || (rel >= tapAt && rel < tapAt + tapBytes);
                if (!written) {
                    ASSERT_EQ(b.storage[size_t(i)], before[size_t(i)]) << "type " << type << " at " << rel;
                }
            }
            // k 5 is under 8 taps, so its 32f centre tap is the exact quotient g / S.
            if (type == PixelType32f) {
                const std::vector<float> g = fullWeights(k, 1.0f);
                EXPECT_EQ(b.floatTaps(k)[2], g[2] / sumInOrder(g));
            } else {
                EXPECT_EQ(b.intTaps(k, type), legacyIntTaps(k, 1.0f, type));
            }
        }
}

// The checks run in this order: nulls, then either ROI side zero, then the kernel size, then type,
// then channels, then sigma, then the border word. The early cases make every later argument
// invalid too, so a wrong order would report another status.
TEST(GaussianLegacySpec, StatusOrderWritesNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        ImageSize roi;
        int k;
        float sigma;
        int word, type, ch;
        bool nullSpec, nullBuffer;
        StatusCode expected;
    };
    // Sigma must be positive: 0, -1, NaN and -0.0 are rejected. Sigma 0 with word 0x100 gives
    // StatusBadArgument, so sigma is checked before the word. Three channels pass the channel
    // check here.
    const Case cases[] = {
        {{0, 0}, 1, nan, 0x100, 11, 4, true, false, StatusNullPointer},
        {{0, 0}, 1, nan, 0x100, 11, 4, false, true, StatusNullPointer},
        {{8, 0}, 1, nan, 0x100, 11, 4, false, false, StatusBadSize},
        {{0, 8}, 1, nan, 0x100, 11, 4, false, false, StatusBadSize},
        {{8, 8}, 1, nan, 0x100, 11, 4, false, false, StatusBadArgument},
        {{8, 8}, 2, 1.0f, BorderReflect, PixelType8u, 1, false, false, StatusBadArgument},
        {{8, 8}, 4, 1.0f, BorderReflect, PixelType8u, 1, false, false, StatusBadArgument},
        {{8, 8}, -2, 1.0f, BorderReflect, PixelType8u, 1, false, false, StatusBadArgument},
        {{8, 8}, -3, 1.0f, BorderReflect, PixelType8u, 1, false, false, StatusBadArgument},
        {{8, 8}, 3, 0.0f, 0x100, 11, 4, false, false, StatusBadPixelType},
        {{8, 8}, 3, 0.0f, 0x100, PixelType8u, 4, false, false, StatusBadNumChannels},
        {{8, 8}, 3, 0.0f, 0x100, PixelType8u, 3, false, false, StatusBadArgument},
        {{8, 8}, 3, -1.0f, 0x100, PixelType8u, 3, false, false, StatusBadArgument},
        {{8, 8}, 3, nan, 0x100, PixelType8u, 3, false, false, StatusBadArgument},
        {{8, 8}, 3, -0.0f, BorderReflect, PixelType8u, 3, false, false, StatusBadArgument},
        {{8, 8}, 3, 1.0f, 0xF2, PixelType8u, 1, false, false, StatusBadBorder},
        {{8, 8}, 3, 1.0f, 0x100, PixelType8u, 1, false, false, StatusBadBorder},
        {{8, 8}, 3, 1.0f, 0x103, PixelType8u, 1, false, false, StatusBadBorder},
        {{8, 8}, 3, 1.0f, -1, PixelType8u, 1, false, false, StatusBadBorder},
        {{8, 8}, 3, 1.0f, 0x02, PixelType8u, 1, false, false, StatusBadBorder},
        {{8, 8}, 3, 1.0f, 0x04, PixelType8u, 1, false, false, StatusBadBorder},
        {{8, 8}, 3, 1.0f, 0x05, PixelType8u, 1, false, false, StatusBadBorder},
        {{8, 8}, 3, 1.0f, 0x00, PixelType8u, 1, false, false, StatusBadBorder},
        {{8, 8}, 3, 1.0f, 0x70, PixelType8u, 1, false, false, StatusBadBorder},
    };
    for (const Case& c : cases) {
        // A 7-tap 32f block is used for every case. Both its storage and its scratch are
        // snapshotted, and neither may change when a call is rejected.
        SpecBlock b(7, PixelType32f, 1);
        const std::vector<uint8_t> spec = b.storage, buffer = b.buffer;
        EXPECT_EQ(kbr::gaussianLegacySpecInit(c.roi, c.k, c.sigma, c.word, c.type, c.ch,
                                              c.nullSpec ? nullptr : b.spec,
                                              c.nullBuffer ? nullptr : b.buffer.data()),
                  c.expected)
            << "k " << c.k << " sigma " << c.sigma << " word " << c.word << " type " << c.type;
        EXPECT_EQ(b.storage, spec);
        EXPECT_EQ(b.buffer, buffer);
    }
    // The accepted words: exactly 0xF0, or kinds 1, 3 and 6 with any flags.
    for (int word : {0xF0, 0xF1, 0x01, 0x03, 0x06, 0x13, 0x26, 0xC1, 0xF3, 0xF6}) {
        // Every accepted word, flags included, is stored unchanged in header field 12.
        SpecBlock b(3, PixelType8u, 0);
        EXPECT_EQ(b.init(3, 1.0f, word, PixelType8u), StatusOk) << word;
        EXPECT_EQ(field(b.spec, 12), word);
    }
}

}  // namespace
