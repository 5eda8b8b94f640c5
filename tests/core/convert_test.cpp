/*
 * Checks the library's float-to-unsigned conversions against two scalar references, one working on
 * values and one on raw bit patterns, and checks the wider family of conversion kernels against
 * hand-computed cases. The exhaustive test gives out 65536-pattern chunks to up to four threads
 * through one shared atomic counter. Each thread keeps its own failure record, so only the counter
 * is shared. The other tests pin particular values and check NaNs, scale factors, status codes,
 * the caller's MXCSR and every alignment and tail length. They also compare each block result with
 * the same element converted alone.
 */
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/vector_math.h"
#include "support/random.h"
#include "support/rounding.h"

namespace {

using kbrtest::ScopedMxcsr;

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::bit_cast<float>(0x7FC00001u);
const float kBelowHalf = std::nextafter(0.5f, 0.0f);

// --- Scalar reference from the element rule --------------------------------

double roundEven(double v) {
    // Ties go to the even neighbour: 2.5 has floor 2 and fraction 0.5, and 2 is even, so the
    // result is 2. For 3.5 the floor 3 is odd, so the result is 4.
    const double f = std::floor(v), d = v - f;
    return (d > 0.5 || (d == 0.5 && std::fmod(f, 2.0) != 0.0)) ? f + 1.0 : f;
}

// The scale is 2^-sf rounded to float, so sf = 1 gives 0.5 and sf = -3 gives 8. Very large sf
// gives zero and very negative sf gives infinity, which the pinned scale-factor test below
// confirms.
float refScale(int sf) { return float(std::ldexp(1.0, -sf)); }

// float -> 0..maxValue under rule (0 truncate, 1 nearest even, other half up).
uint32_t refConvertU(float x, int rule, int sf, uint32_t maxValue) {
    if (std::isnan(x)) return 0;
    // The multiply is done in float, as the kernels do it. For example 3.3 with sf = -2 becomes
    // 13.2, and rule 1 then gives 13.
    const float v = sf == 0 ? x : x * refScale(sf);
    // A zero scale times infinity gives NaN. Negatives, including -0 and values that round up past
    // zero, all give 0, so truncation here never needs ceil.
    if (std::isnan(v) || std::signbit(v)) return 0;
    // Rule 2 rounds half up. Because v is never negative at this point, half up is the same as
    // half away from zero.
    const double r = rule == 0 ? std::floor(double(v)) : rule == 1 ? roundEven(v) : std::floor(double(v) + 0.5);
    // Results saturate: 255.5 under rule 1 rounds to 256, which is kept for 16u and clamped to 255
    // for 8u.
    return r > maxValue ? maxValue : uint32_t(r);
}

template <class Dst>
StatusCode convertEntry(const float* s, Dst* d, int32_t len, int32_t rule, int32_t sf) {
    // The destination width alone chooses the library entry point, so one test body can cover both
    // the 8u and the 16u conversions.
    if constexpr (sizeof(Dst) == 1) return kbr::convert_32f8u_Sfs(s, d, len, rule, sf);
    else return kbr::convert_32f16u_Sfs(s, d, len, rule, sf);
}

template <class Dst>
constexpr uint32_t kMax = sizeof(Dst) == 1 ? 255 : 65535;

// --- Exhaustive where results differ, sampled where they are constant -----

// The element rule on the bit pattern alone (integer arithmetic, cheap enough
// to run for every pattern): negatives and NaNs 0, +infinity the maximum.
uint32_t refConvertBits(uint32_t b, int rule, uint32_t maxValue) {
    // Any pattern with the sign bit set gives 0, including -0, negative infinity and negative
    // NaNs.
    if (b & 0x80000000u) return 0;
    // Of the patterns with the full exponent, only +infinity saturates; every positive NaN gives
    // 0.
    if (b >= 0x7F800000u) return b == 0x7F800000u ? maxValue : 0;
    const int e = int(b >> 23);
    if (e == 0) return 0;  // zero and subnormals are far below one half
    // The value is m * 2^(e - 150), with the implicit leading bit restored in m.
    const uint32_t m = (b & 0x7FFFFFu) | 0x800000u;
    // With e >= 150 the value is an integer of at least 2^23. Shifting by more than 16 would
    // already exceed 2^40, so that case saturates at once and the shift stays within 64 bits.
    if (e >= 150) return e - 150 > 16 ? maxValue : std::min<uint64_t>(uint64_t(m) << (e - 150), maxValue);
    const int shift = 150 - e;
    // With shift > 25 the value is below 0.25, so every rule gives 0. This also keeps 1u << shift
    // inside 32 bits.
    if (shift > 25) return 0;
    // q is the integer part, rem the dropped fraction bits, and half the bit that stands for 0.5.
    // For 2.5 (0x40200000): e = 128, shift = 22, q = 2, rem = half = 2^21. Rule 1 then gives 2,
    // because q is even, and rule 2 gives 3.
    const uint32_t q = m >> shift, rem = m & ((1u << shift) - 1), half = 1u << (shift - 1);
    uint32_t r = q;
    // Any rule other than 0 and 1 rounds half up, which matches refConvertU's treatment of rules
    // 5, 7 and -1.
    if (rule == 1) r += (rem > half || (rem == half && (q & 1))) ? 1 : 0;
    else if (rule != 0) r += rem >= half ? 1 : 0;
    return r > maxValue ? maxValue : r;
}

constexpr uint32_t kChunkBits = 16;
constexpr uint32_t kChunk = 1u << kChunkBits;

// The chunks of 2^16 consecutive bit patterns to check. Results vary from
// pattern to pattern only for positive values from below one half up to the
// top of the 16u range: every chunk from 0.25 to 2^17 is checked. Everywhere
// else (negatives, tiny and huge values, infinities, NaNs) the result is one
// constant per class: one chunk in `sampleStride` is checked, and every chunk
// that holds a class boundary.
std::vector<uint32_t> chunksToCheck(uint32_t bandStride, uint32_t sampleStride) {
    constexpr uint32_t kBandFirst = 0x3E800000u >> kChunkBits, kBandEnd = 0x48000000u >> kChunkBits;  // 0.25, 2^17
    // These patterns are zero, the smallest normal, the largest finite, +infinity, the top of the
    // NaNs, and their negative counterparts. The chunk holding each of them is always checked,
    // whatever the strides.
    const uint32_t boundaries[] = {0x00000000u, 0x00800000u, 0x7F7FFFFFu, 0x7F800000u, 0x7FFFFFFFu,
                                   0x80000000u, 0x80800000u, 0xFF800000u, 0xFFFFFFFFu};
    std::vector<uint32_t> chunks;
    // A chunk index c is the top 16 bits of a pattern, so the 65536 indices cover all 2^32 floats.
    for (uint32_t c = 0; c < (1u << (32 - kChunkBits)); ++c) {
        const bool inBand = c >= kBandFirst && c < kBandEnd;
        bool boundary = false;
        for (uint32_t b : boundaries) boundary |= (b >> kChunkBits) == c;
        if (boundary || (inBand ? c % bandStride == 0 : c % sampleStride == 0)) chunks.push_back(c << kChunkBits);
    }
    return chunks;
}

// Holds how many mismatches were seen, together with the first bad pattern, its rule and the
// destination width (8 or 16), so the report names one concrete input.
struct ExhaustiveFailure {
    uint64_t count = 0;
    uint32_t firstPattern = 0;
    int rule = 0, bits = 0;
};

// Each call to next++ hands a distinct chunk index to one thread. Threads take chunks until the
// list runs out, and no chunk is checked twice.
void checkChunks(const std::vector<uint32_t>& chunks, std::atomic<size_t>& next, ExhaustiveFailure& f) {
    // Threads start with the process's MXCSR; the kernels' results must not
    // depend on what an earlier test may have left there.
    kbrtest::ScopedMxcsr defaults(0x1F80);
    // These buffers are reused for every chunk. Each holds exactly kChunk entries, which matches
    // the length passed to the kernels.
    std::vector<uint32_t> bits(kChunk);  // the float patterns, read by the kernels as floats
    const float* src = reinterpret_cast<const float*>(bits.data());
    std::vector<uint8_t> d8(kChunk);
    std::vector<uint16_t> d16(kChunk);
    for (size_t n = next++; n < chunks.size(); n = next++) {
        const uint32_t base = chunks[n];
        for (uint32_t i = 0; i < kChunk; ++i) bits[i] = base + i;
        for (int rule : {0, 1, 2}) {
            kbr::convert_32f8u_Sfs(src, d8.data(), int32_t(kChunk), rule, 0);
            kbr::convert_32f16u_Sfs(src, d16.data(), int32_t(kChunk), rule, 0);
            for (uint32_t i = 0; i < kChunk; ++i) {
                const bool wrong8 = d8[i] != refConvertBits(base + i, rule, 255);
                const bool wrong16 = d16[i] != refConvertBits(base + i, rule, 65535);
                // The first mismatch records itself with the count set to 1. Later mismatches only
                // add to the count.
                if ((wrong8 || wrong16) && f.count++ == 0) f = {1, base + i, rule, wrong8 ? 8 : 16};
            }
        }
    }
}

TEST(ConvertExhaustive, EveryFloatTo8uAnd16uUnderEachRule) {
#if defined(__SANITIZE_ADDRESS__)
    // Band chunks are checked one in 13 and the rest one in 509. The boundary chunks are still
    // always included.
    const std::vector<uint32_t> chunks = chunksToCheck(13, 509);  // the instrumented build samples the band too
#else
    const std::vector<uint32_t> chunks = chunksToCheck(1, 61);
#endif
    // hardware_concurrency may report 0; the clamp turns that into one thread and never runs more
    // than four.
    const unsigned threadCount = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<ExhaustiveFailure> failures(threadCount);
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    // t is captured by value, so each thread writes only its own failures slot.
    for (unsigned t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] { checkChunks(chunks, next, failures[t]); });
    for (auto& th : threads) th.join();
    for (const ExhaustiveFailure& f : failures)
        EXPECT_EQ(f.count, 0u) << "first bad pattern 0x" << std::hex << f.firstPattern << std::dec << " rule " << f.rule
                               << " to " << f.bits << "u";
    // The bit-pattern reference agrees with the value reference.
    kbrtest::Rng rng(3);
    for (int i = 0; i < 100000; ++i) {
        // The random shift of 0 to 7 bits favours smaller patterns, so most inputs are positive
        // and fall in the band where the results vary.
        const uint32_t b = rng.next32() >> (rng.next32() & 7);
        for (int rule : {0, 1, 2})
            ASSERT_EQ(refConvertBits(b, rule, 65535), refConvertU(std::bit_cast<float>(b), rule, 0, 65535)) << b;
    }
}

// --- Pinned values -----------------------------------------------------------

struct Pinned {
    // One input with its rule and scale factor, and the expected result for each destination
    // width.
    float x;
    int rule;
    int sf;
    uint32_t to8u, to16u;
};

TEST(Convert, PinnedValues) {
    // Rules 7 and -1 show that any rule other than 0 or 1 rounds half up. With sf = 150 the scale
    // becomes 0, so even 3e38 gives 0. 8388609 (2^23 + 1) is exact in float and saturates both
    // widths.
    const Pinned cases[] = {
        {0.5f, 1, 0, 0, 0},          {1.5f, 1, 0, 2, 2},         {2.5f, 1, 0, 2, 2},
        {254.5f, 1, 0, 254, 254},    {255.5f, 1, 0, 255, 256},   {1e10f, 1, 0, 255, 65535},
        {-0.4f, 1, 0, 0, 0},         {-3.0f, 1, 0, 0, 0},        {65535.9f, 0, 0, 255, 65535},
        {65536.0f, 0, 0, 255, 65535}, {0.999f, 0, 0, 0, 0},      {0.5f, 2, 0, 1, 1},
        {2.5f, 2, 0, 3, 3},          {kBelowHalf, 2, 0, 0, 0},   {0.5f, 7, 0, 1, 1},
        {2.5f, -1, 0, 3, 3},         {kInf, 0, 0, 255, 65535},   {kInf, 1, 0, 255, 65535},
        {kInf, 2, 0, 255, 65535},    {-kInf, 0, 0, 0, 0},        {-kInf, 1, 0, 0, 0},
        {-kInf, 2, 0, 0, 0},         {-0.0f, 1, 0, 0, 0},        {5.0f, 1, 1, 2, 2},
        {7.0f, 1, 1, 4, 4},          {3.3f, 1, -2, 13, 13},      {3e38f, 1, 150, 0, 0},
        {1.0f, 0, 150, 0, 0},        {3e38f, 2, 150, 0, 0},      {8388609.0f, 2, 0, 255, 65535},
    };
    for (const Pinned& c : cases) {
        // Offsets 0 to 3 start the buffers at each float position within a 16-byte boundary.
        // Length 9 at offset 3 exactly fills the 12 elements.
        for (int offset = 0; offset < 4; ++offset) {
            alignas(16) float src[12];
            alignas(16) uint8_t d8[12];
            alignas(16) uint16_t d16[12];
            for (int len : {1, 9}) {  // alone and inside a full block
                for (int i = 0; i < len; ++i) src[offset + i] = c.x;
                ASSERT_EQ(kbr::convert_32f8u_Sfs(src + offset, d8 + offset, len, c.rule, c.sf), StatusOk);
                ASSERT_EQ(kbr::convert_32f16u_Sfs(src + offset, d16 + offset, len, c.rule, c.sf), StatusOk);
                for (int i = 0; i < len; ++i) {
                    EXPECT_EQ(d8[offset + i], c.to8u) << c.x << " rule " << c.rule << " sf " << c.sf;
                    EXPECT_EQ(d16[offset + i], c.to16u) << c.x << " rule " << c.rule << " sf " << c.sf;
                }
            }
        }
    }
}

TEST(Convert, NanGivesZeroUnderEveryRule) {
    // These are a positive quiet NaN, a negative quiet NaN, a signalling NaN and the all-ones
    // pattern. Every fifth of the 37 elements gets one of them in turn, and the rest are 100,
    // which sf = -3 turns into 800 and the 8u form clamps to 255.
    const float nans[] = {kNaN, -kNaN, std::bit_cast<float>(0x7F800001u), std::bit_cast<float>(0xFFFFFFFFu)};
    for (int rule : {0, 1, 2, 5}) {
        for (int sf : {0, 3, -3}) {
            std::vector<float> src(37, 100.0f);
            for (size_t i = 0; i < src.size(); i += 5) src[i] = nans[(i / 5) % 4];
            std::vector<uint8_t> d8(src.size());
            std::vector<uint16_t> d16(src.size());
            convertEntry(src.data(), d8.data(), int32_t(src.size()), rule, sf);
            convertEntry(src.data(), d16.data(), int32_t(src.size()), rule, sf);
            for (size_t i = 0; i < src.size(); ++i) {
                EXPECT_EQ(d8[i], refConvertU(src[i], rule, sf, 255)) << i;
                EXPECT_EQ(d16[i], refConvertU(src[i], rule, sf, 65535)) << i;
            }
        }
    }
}

// The caller's word comes back: modes, masks, DAZ/FTZ and every sticky flag
// it had. The invalid flag that NaNs raise does not stay; inexact may.
TEST(Convert, CallerControlWordSurvives) {
    // The words cover the default; round toward zero; round down with DAZ; round up with FTZ, DAZ
    // and a set invalid flag; all six flags set; and round toward zero with DAZ and the underflow
    // flag set.
    const uint32_t words[] = {0x1F80, 0x1F80 | 0x6000, 0x1F80 | 0x2000 | 0x0040, 0x1F80 | 0x4000 | 0x8040 | 0x1,
                              0x1F80 | 0x3F, 0x1F80 | 0x6000 | 0x0040 | 0x10};
    const float src[] = {kNaN, 1e20f, -1e20f, 2.5f, 0.3f, 1e-40f, 7.0f, -kInf, kNaN};
    uint8_t d8[9];
    uint16_t d16[9];
    for (uint32_t word : words) {
        for (int rule : {0, 1, 2}) {
            for (int sf : {0, 2}) {
                for (int type = 0; type < 2; ++type) {
                    uint32_t after;
                    {
                        ScopedMxcsr scope(word);
                        if (type == 0) convertEntry(src, d8, 9, rule, sf);
                        else convertEntry(src, d16, 9, rule, sf);
                        after = _mm_getcsr();
                    }
                    // The mask 0x3E leaves out flag bits 1 to 5, so only those may change. The
                    // control bits, DAZ, FTZ and the invalid flag (bit 0) must come back exactly
                    // as the caller had them.
                    EXPECT_EQ(after & ~0x3Eu, word & ~0x3Eu) << std::hex << word << " rule " << rule;
                    // Every bit the caller had set must still be set, so sticky flags that were
                    // already raised are kept.
                    EXPECT_EQ(after & word, word) << std::hex << word << " rule " << rule;
                }
            }
        }
    }
}

TEST(Convert, ResultsIgnoreCallerRoundingModeForNearestRule) {
    // The inputs include ties (0.5, 1.5, 2.5, 254.5, 3.5, 7.5, 8.5) and near-ties (2.4, 2.6,
    // 100.49). Under any MXCSR rounding mode, a nearest-even or half-away result would differ on
    // at least one of them.
    const float src[] = {0.5f, 1.5f, 2.5f, 2.4f, 2.6f, 254.5f, 3.5f, 100.49f, 7.5f, 8.5f};
    kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode& m) {
        uint8_t d[10];
        kbr::convert_32f8u_Sfs(src, d, 10, RoundToNearestEven, 0);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(d[i], refConvertU(src[i], 1, 0, 255)) << m.name;
        kbr::convert_32f8u_Sfs(src, d, 10, RoundHalfAwayFromZero, 0);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(d[i], refConvertU(src[i], 2, 0, 255)) << m.name;
    });
}

// Every length 1..70 at every source and destination offset equals the
// element-alone result and the reference.
TEST(Convert, TailsEqualBlocksAtEveryAlignment) {
    kbrtest::Rng rng(11);
    std::vector<float> pool(80);
    for (float& v : pool) v = float(rng.uniformReal(-20.0, 300.0));
    // The NaN must give 0 and 70000 must saturate both widths, wherever each falls within a block
    // or a tail.
    pool[3] = kNaN;
    pool[40] = 70000.0f;
    for (int rule : {0, 1, 2}) {
        for (int sf : {0, -1}) {
            for (int so = 0; so < 4; ++so) {
                for (int dOff = 0; dOff < 8; ++dOff) {
                    for (int len = 1; len <= 70; ++len) {
                        alignas(16) float src[80];
                        alignas(16) uint8_t d8[96];
                        alignas(16) uint16_t d16[96];
                        std::memcpy(src + so, pool.data(), size_t(len) * 4);
                        // The 0xEE guard fill catches any write before dOff or at or past dOff +
                        // len.
                        std::memset(d8, 0xEE, sizeof d8);
                        std::memset(d16, 0xEE, sizeof d16);
                        ASSERT_EQ(convertEntry(src + so, d8 + dOff, len, rule, sf), StatusOk);
                        ASSERT_EQ(convertEntry(src + so, d16 + dOff, len, rule, sf), StatusOk);
                        for (int i = 0; i < 96; ++i) {
                            const bool inside = i >= dOff && i < dOff + len;
                            if (!inside) {
                                ASSERT_EQ(d8[i], 0xEE);
                                ASSERT_EQ(d16[i], 0xEEEE);
                                continue;
                            }
                            uint8_t one8;
                            uint16_t one16;
                            // Converting the same source element alone gives the expected value
                            // for its lane, whichever path the block took.
                            convertEntry(&pool[i - dOff], &one8, 1, rule, sf);
                            convertEntry(&pool[i - dOff], &one16, 1, rule, sf);
                            ASSERT_EQ(d8[i], one8);
                            ASSERT_EQ(d16[i], one16);
                            ASSERT_EQ(d8[i], refConvertU(pool[i - dOff], rule, sf, 255));
                            ASSERT_EQ(d16[i], refConvertU(pool[i - dOff], rule, sf, 65535));
                        }
                    }
                }
            }
        }
    }
}

TEST(Convert, ScaleFactorsAcrossTheRange) {
    kbrtest::Rng rng(5);
    std::vector<float> src(53);
    // About half the values are multiplied by 1e-30, so large negative scale factors bring tiny
    // inputs into the integer range.
    for (float& v : src) v = float(rng.uniformReal(0.0, 1e6)) * (rng.next() & 1 ? 1.0f : 1e-30f);
    std::vector<uint8_t> d8(src.size());
    std::vector<uint16_t> d16(src.size());
    // The list includes 149 and 150, where the scale is the smallest subnormal or zero; 1000,
    // where it is zero; and -127, where it is 2^127 and most products overflow to infinity.
    for (int sf : {-100, -20, -5, 1, 7, 17, 40, 126, 127, 149, 150, 1000, -127}) {
        for (int rule : {0, 1, 2}) {
            convertEntry(src.data(), d8.data(), 53, rule, sf);
            convertEntry(src.data(), d16.data(), 53, rule, sf);
            for (size_t i = 0; i < src.size(); ++i) {
                ASSERT_EQ(d8[i], refConvertU(src[i], rule, sf, 255)) << sf << " " << src[i];
                ASSERT_EQ(d16[i], refConvertU(src[i], rule, sf, 65535)) << sf << " " << src[i];
            }
        }
    }
}

TEST(Convert, StatusOrder) {
    float src[2] = {1, 2};
    uint8_t d8[2] = {7, 7};
    uint16_t d16[2] = {7, 7};
    // A null pointer is reported even when the length is also bad, so pointers are checked first.
    EXPECT_EQ(kbr::convert_32f8u_Sfs(nullptr, d8, 0, 1, 0), StatusNullPointer);
    EXPECT_EQ(kbr::convert_32f8u_Sfs(src, nullptr, -1, 1, 0), StatusNullPointer);
    EXPECT_EQ(kbr::convert_32f16u_Sfs(nullptr, d16, 0, 1, 0), StatusNullPointer);
    EXPECT_EQ(kbr::convert_32f16u_Sfs(src, nullptr, 2, 1, 0), StatusNullPointer);
    // With valid pointers, a length of 0 or below gives StatusBadSize, even alongside a rule and
    // scale of 99. In every failing call the destinations stay untouched.
    EXPECT_EQ(kbr::convert_32f8u_Sfs(src, d8, 0, 1, 0), StatusBadSize);
    EXPECT_EQ(kbr::convert_32f16u_Sfs(src, d16, -5, 99, 99), StatusBadSize);
    EXPECT_EQ(d8[0], 7);
    EXPECT_EQ(d16[0], 7);
}

TEST(Convert, ScaleFactorToFloat) {
    EXPECT_EQ(kbr::scaleFactorToFloat(1), 0.5f);
    EXPECT_EQ(kbr::scaleFactorToFloat(-3), 8.0f);
    EXPECT_EQ(kbr::scaleFactorToFloat(126), 0x1p-126f);
    EXPECT_EQ(kbr::scaleFactorToFloat(149), 0x1p-149f);
    // 2^-150 lies exactly halfway between 0 and 2^-149, and it comes out as 0.
    EXPECT_EQ(kbr::scaleFactorToFloat(150), 0.0f);
    EXPECT_EQ(kbr::scaleFactorToFloat(-127), 0x1p127f);
    // 2^128 is beyond the float range, so the result is infinity.
    EXPECT_EQ(kbr::scaleFactorToFloat(-128), kInf);
}

// --- Further members -----------------------------------------------------------

template <class Dst>
Dst refSigned(double v, int mode /*0 trunc, 1 nearest even, 2 half away*/) {
    if (std::isnan(v)) return 0;
    // Mode 2 adds ±0.5 and truncates. This is done in long double so that, where that type is
    // wider than double, the addition does not round before the truncation.
    const double r = mode == 0 ? std::trunc(v) : mode == 1 ? roundEven(v) : double(std::trunc((long double)v + std::copysign(0.5L, (long double)v)));
    // Out-of-range values and infinities saturate to the destination's limits, so 2^31 gives
    // INT32_MAX.
    constexpr double lo = std::numeric_limits<Dst>::min(), hi = std::numeric_limits<Dst>::max();
    return Dst(r < lo ? lo : r > hi ? hi : r);
}

template <class Dst, class Src, class Kernel, class HalfKernel>
void checkSignedMember(Kernel kernel, HalfKernel halfKernel, bool halfNeedsTowardZero) {
    kbrtest::Rng rng(21);
    std::vector<Src> src(61);
    for (auto& v : src) v = Src(rng.uniformReal(-3e9, 3e9) * (rng.next() & 1 ? 1.0 : 1e-7));
    src[0] = std::numeric_limits<Src>::quiet_NaN();
    src[1] = std::numeric_limits<Src>::infinity();
    src[2] = -std::numeric_limits<Src>::infinity();
    // These are the ties ±2.5, the values ±2^31 (one just outside int32 and one exactly INT32_MIN)
    // and -0.
    src[3] = Src(2.5), src[4] = Src(-2.5), src[5] = Src(0x1p31), src[6] = Src(-0x1p31), src[7] = Src(-0.0);
    std::vector<Dst> dst(src.size());
    for (int sf : {0, 1, -2}) {
        const double s = std::ldexp(1.0, -sf);
        // The reference scales in the source precision, with the scale first rounded to float. sf
        // = 0 skips the multiply, so -0 and NaN reach refSigned unchanged.
        auto scaled = [&](Src x) { return sf == 0 ? double(x) : double(Src(x * Src(float(s)))); };
        for (int rule : {0, 1}) {
            // For rules 0 and 1 the kernel may leave only the inexact flag (0x20) behind in MXCSR.
            const uint32_t before = _mm_getcsr();
            kernel(src.data(), dst.data(), int32_t(src.size()), rule, sf);
            EXPECT_EQ(_mm_getcsr() & ~0x20u, before & ~0x20u);
            for (size_t i = 0; i < src.size(); ++i) EXPECT_EQ(dst[i], refSigned<Dst>(scaled(src[i]), rule)) << i;
        }
        {
            // 0x7F80 is the default masks with round toward zero. The half-away kernels that are
            // passed true run under it, and the 32f-to-32s one runs under the default word.
            ScopedMxcsr scope(halfNeedsTowardZero ? 0x7F80 : 0x1F80);
            halfKernel(src.data(), dst.data(), int32_t(src.size()), sf);
        }
        for (size_t i = 0; i < src.size(); ++i) EXPECT_EQ(dst[i], refSigned<Dst>(scaled(src[i]), 2)) << i;
    }
}

TEST(ConvertMembers, FloatToSignedIntegers) {
    // The last argument chooses whether the half-away kernel is called with round toward zero set.
    // It is false only for the 32f-to-32s kernel.
    checkSignedMember<int8_t, float>(kbr::convertKernel_32f8s_Sfs, kbr::convertHalfAwayKernel_32f8s_Sfs, true);
    checkSignedMember<int16_t, float>(kbr::convertKernel_32f16s_Sfs, kbr::convertHalfAwayKernel_32f16s_Sfs, true);
    checkSignedMember<int32_t, float>(kbr::convertKernel_32f32s_Sfs, kbr::convertHalfAwayKernel_32f32s_Sfs, false);
    checkSignedMember<int32_t, double>(kbr::convertKernel_64f32s_Sfs, kbr::convertHalfAwayKernel_64f32s_Sfs, true);
}

TEST(ConvertMembers, IntegersToFloats) {
    const int8_t s8[] = {-128, -1, 0, 127};
    const uint8_t u8[] = {0, 1, 255, 128};
    const int16_t s16[] = {-32768, -7, 0, 32767};
    const uint16_t u16[] = {0, 9, 65535, 40000};
    const int32_t s32[] = {INT32_MIN, -1, 16777217, INT32_MAX};
    float f[4];
    double d[4];
    kbr::convertKernel_8s32f(s8, f, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f[i], float(s8[i]));
    kbr::convertKernel_8u32f(u8, f, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f[i], float(u8[i]));
    kbr::convertKernel_16s32f(s16, f, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f[i], float(s16[i]));
    kbr::convertKernel_16u32f(u16, f, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f[i], float(u16[i]));
    // Every int32 fits exactly in a double, so this widening needs no rounding mode.
    kbr::convertKernel_32s64f(s32, d, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d[i], double(s32[i]));
    {
        ScopedMxcsr up(0x1F80 | 0x4000);  // the current mode rounds 16777217 up
        kbr::convertKernel_32s32f(s32, f, 4);
    }
    // 16777217 is 2^24 + 1, which float cannot hold. Under round up it becomes 16777218, which
    // shows the kernel uses the caller's current mode. -2^31 is exact.
    EXPECT_EQ(f[2], 16777218.0f);
    EXPECT_EQ(f[0], -0x1p31f);
}

double halfValue(uint16_t h) {
    // e is the 5-bit exponent and m the 10-bit fraction. 0x3C00 decodes as 1024 * 2^-10 = 1,
    // 0x4100 as 1280 * 2^-9 = 2.5, and subnormals as m * 2^-24.
    const int e = (h >> 10) & 31, m = h & 1023;
    const double v = e == 0 ? std::ldexp(m, -24) : e == 31 ? (m ? NAN : INFINITY) : std::ldexp(1024 + m, e - 25);
    return (h & 0x8000) ? -v : v;
}

TEST(ConvertMembers, HalfPrecision) {
    // Every half widens exactly and narrows back to itself; NaNs become the
    // all-ones payload.
    for (uint32_t h = 0; h < 65536; ++h) {
        float f;
        // On little-endian x86 this pointer reads the low 16 bits of h, which are the pattern h
        // itself.
        kbr::convertKernel_16f32f(reinterpret_cast<const uint16_t*>(&h), &f, 1);
        const double v = halfValue(uint16_t(h));
        if (std::isnan(v)) {
            ASSERT_TRUE(std::isnan(f));
        } else {
            ASSERT_EQ(double(f), v) << h;
            ASSERT_EQ(std::signbit(f), (h & 0x8000) != 0);
        }
        for (int rule : {0, 1}) {
            uint16_t back;
            kbr::convertKernel_32f16f(&f, &back, 1, rule);
            ASSERT_EQ(back, std::isnan(v) ? uint16_t(0x7FFF | (h & 0x8000)) : uint16_t(h)) << h;
        }
        // Halfway to the next half up (positive finite only).
        if (h < 0x7BFF) {
            // Two neighbouring halves have 11 significant bits, so their midpoint needs 12 and is
            // exact in float. For 0x3C01 (odd) the midpoint rounds to 0x3C01 under truncation and
            // to 0x3C02 under nearest-even.
            const float mid = float((halfValue(uint16_t(h)) + halfValue(uint16_t(h + 1))) / 2);
            uint16_t t, n;
            kbr::convertKernel_32f16f(&mid, &t, 1, 0);
            kbr::convertKernel_32f16f(&mid, &n, 1, 1);
            ASSERT_EQ(t, h);
            ASSERT_EQ(n, (h & 1) ? h + 1 : h) << h;
        }
    }
    // 65520 lies halfway between the largest half, 65504 (odd fraction 0x3FF), and 65536.
    // Truncation keeps 0x7BFF, while nearest-even overflows to infinity. 1e-10 is below half of
    // 2^-24, so it gives 0.
    const float big[] = {65520.0f, 1e10f, -1e10f, kInf, 1e-10f};
    uint16_t t[5], n[5];
    kbr::convertKernel_32f16f(big, t, 5, 0);
    kbr::convertKernel_32f16f(big, n, 5, 1);
    EXPECT_EQ(t[0], 0x7BFF);
    EXPECT_EQ(n[0], 0x7C00);
    EXPECT_EQ(t[1], 0x7BFF);
    EXPECT_EQ(n[1], 0x7C00);
    EXPECT_EQ(t[2], 0xFBFF);
    EXPECT_EQ(n[2], 0xFC00);
    EXPECT_EQ(t[3], 0x7C00);
    EXPECT_EQ(n[3], 0x7C00);
    EXPECT_EQ(t[4], 0);
    EXPECT_EQ(n[4], 0);

    // 16s to 16f: every value, against rounding to the half grid.
    for (int32_t x = -32768; x <= 32767; ++x) {
        const int16_t s = int16_t(x);
        const double a = std::fabs(double(x));
        // A half has 11 significant bits, so integers below 2048 are exact. Above that the step
        // doubles for each power of two: for 2051 the step is 2, truncation gives 2050 and
        // nearest-even gives 2052.
        const double spacing = a < 2048 ? 1.0 : std::ldexp(1.0, int(std::floor(std::log2(a))) - 10);
        for (int rule : {0, 1}) {
            uint16_t h;
            kbr::convertKernel_16s16f(&s, &h, 1, rule);
            const double q = a / spacing;
            // Rounding is done on the magnitude and the sign put back, so rule 0 rounds toward
            // zero for negative inputs too.
            const double expect = std::copysign((rule == 0 ? std::floor(q) : roundEven(q)) * spacing, double(x));
            ASSERT_EQ(halfValue(h), expect) << x << " rule " << rule;
        }
    }
}

TEST(ConvertMembers, HalfToSigned16) {
    struct Case {
        uint16_t h;
        int rule, sf;
        int16_t expect;
    } cases[] = {
        {0x7E00, 1, 0, 0},      {0x7C00, 1, 0, 32767}, {0xFC00, 0, 0, -32768}, {0x3E00, 0, 0, 1},  // 1.5
        {0x3E00, 1, 0, 2},      {0x4100, 1, 0, 2},     {0x4100, 0, -1, 5},     {0x7BFF, 1, 0, 32767},
        {0xFBFF, 1, 0, -32768}, {0x7BFF, 1, 1, 32752}, {0x7BFF, 1, 17, 0},     {0x0001, 1, -30, 64},
        {0x0000, 1, -20, 0},    {0x3C00, 1, 16, 0},    {0x3C00, 1, -14, 16384},
    };
    // These cases cover NaN to 0 and the infinities to the int16 limits. 1.5 gives 1 truncated and
    // 2 to even; 2.5 with sf = -1 gives 5. 65504 with sf = 1 gives 32752, and with sf = 17 it
    // falls just under 0.5 and gives 0. The smallest subnormal 2^-24 with sf = -30 gives 64.
    for (const Case& c : cases) {
        int16_t d;
        kbr::convertKernel_16f16s_Sfs(&c.h, &d, 1, c.rule, c.sf);
        EXPECT_EQ(d, c.expect) << std::hex << c.h << std::dec << " sf " << c.sf;
    }
}

TEST(ConvertMembers, Int64ToInt32ShiftRounding) {
    struct Case {
        int64_t x;
        int sf;
        int32_t expect;
    } cases[] = {
        {5, 1, 3},           {-5, 1, -3},  {4, 1, 2},           {-7, 2, -2},          {7, 2, 2},
        {INT64_MAX, 1, INT32_MAX},         {INT64_MIN, 1, INT32_MIN},                 {INT64_MAX, 32, INT32_MAX},
        {int64_t(1) << 40, 9, INT32_MAX}, {-(int64_t(1) << 40), 9, INT32_MIN},
        {(int64_t(3) << 31), 32, 2},       {-(int64_t(3) << 31), 32, -2},
    };
    // Ties round away from zero: 5 >> 1 gives 3, -5 gives -3, and 3 * 2^31 shifted by 32 is 1.5,
    // which gives 2. Results saturate, so 2^40 >> 9 = 2^31 becomes INT32_MAX, while -2^31 fits
    // exactly.
    for (const Case& c : cases) {
        int32_t d;
        kbr::convertKernel_64s32s_Sfs(&c.x, &d, 1, c.sf);
        EXPECT_EQ(d, c.expect) << c.x << " sf " << c.sf;
    }
}

}  // namespace

namespace {

// Length 0 reaches the kernels only through other kernels' loops; they must
// then touch nothing.
TEST(Convert, KernelsWithLengthZeroWriteNothing) {
    const float src[4] = {1, 2, 3, 4};
    uint8_t d8[4] = {9, 9, 9, 9};
    uint16_t d16[4] = {9, 9, 9, 9};
    // These kernels take no status return. Each one is given a nonzero rule or scale in some call,
    // so a zero length must stop them before any of those values is used.
    kbr::convertKernel_32f8u_Sfs(src, d8, 0, 1, 0);
    kbr::convertHalfAwayKernel_32f8u_Sfs(src, d8, 0, 0);
    kbr::convertKernel_32f16u_Sfs(src, d16, 0, 0, 3);
    kbr::convertHalfAwayKernel_32f16u_Sfs(src, d16, 0, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d8[i], 9);
        EXPECT_EQ(d16[i], 9);
    }
}

}  // namespace
