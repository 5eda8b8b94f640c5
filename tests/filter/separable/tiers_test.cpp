// The AVX2 tier against the SSE3 tier, byte for byte: every filter form on
// random images (signed zeros, denormals, infinities and NaN among the
// floats), widths 1 to 80 and 1920, source and destination at every byte
// offset 0 to 31, every accepted border word, the kernel lengths of every
// path (the fixed 3 and 5, the unrolled odd ones, groups of eight and their
// tails, columns past the sequential limit and past 64 rows), small and
// large taps (exact integer sums and the ordered ones), the taps at every
// address modulo 16, and each MXCSR rounding mode with and without
// flush-to-zero and denormals-are-zero.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "kbrcv.h"
#include "sep_harness.h"
#include "support/bits.h"
#include "support/rounding.h"
#include "support/simd_tier.h"

namespace {

using septest::Type;

constexpr int kRowLengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 23, 33, 70};
constexpr int kColumnLengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 13, 15, 16, 17, 23, 31, 70};
constexpr uint32_t kMxcsrWords[] = {0x1F80, 0x3F80, 0x5F80, 0x7F80,   // the four rounding modes
                                    0x9F80, 0xBF80, 0x1FC0, 0x3FC0};  // FTZ, DAZ, to nearest and down

std::vector<int> acceptedWords() {
    std::vector<int> w{0xF0};
    for (int kind : {1, 3, 6})
        for (int flags = 0; flags < 16; ++flags) w.push_back(kind | (flags << 4));
    return w;
}

struct TierCase {
    int W = 1, H = 1, kw = 3, kh = 3, word = 1, divisor = 1;
    int specOffset = 0, srcOffset = 0, dstOffset = 0;
    bool bigTaps = false, specials = false;
    bool nans = false;  // most floats NaNs of random payloads
    uint32_t mxcsr = 0x1F80;
    uint64_t seed = 1;
};

::testing::Message describe(const TierCase& c) {
    ::testing::Message m;
    m << "W " << c.W << " H " << c.H << " kw " << c.kw << " kh " << c.kh << " word 0x" << std::hex << c.word
      << " mxcsr 0x" << c.mxcsr << std::dec << " div " << c.divisor << " spec+" << c.specOffset << " src+"
      << c.srcOffset << " dst+" << c.dstOffset << (c.bigTaps ? " big taps" : "") << (c.specials ? " specials" : "")
      << (c.nans ? " NaNs" : "");
    return m;
}

// A NaN of any sign and payload, quiet or signalling.
float randomNaN(kbrtest::Rng& rng) {
    const uint32_t bits = 0x7F800000u | uint32_t(rng.uniformInt(1, 0x7FFFFF)) | (rng.next32() & 0x80000000u);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Floats whose sums tell orders apart: signed zeros, denormals, values that
// cancel, infinities, and NaNs of every kind (where two meet, the tiers must
// keep the same one).
float specialFloat(kbrtest::Rng& rng) {
    constexpr float kValues[] = {0.0f, -0.0f, 1.0f, -1.0f, 3.0f, -3.0f, 1e-40f, -1e-40f, 1e30f, -1e30f,
                                 std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(), 0.1f};
    const std::size_t i = std::size_t(rng.uniformInt(0, std::size(kValues)));
    if (i < std::size(kValues)) return kValues[i];
    // A NaN of any sign and payload, quiet or signalling.
    return randomNaN(rng);
}

template <class T>
T pixel(kbrtest::Rng& rng, bool specials, bool nans = false) {
    if constexpr (std::is_same_v<T, float>) {
        if (nans && rng.uniformInt(0, 3) != 0) return randomNaN(rng);
        if (specials && rng.uniformInt(0, 2) == 0) return specialFloat(rng);
        return float(rng.uniformReal(-100.0, 100.0));
    } else {
        return T(rng.uniformInt(std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    }
}

// Runs one case on both tiers; the destinations (guards included) must agree.
template <Type t, int CH>
void compareTiers(const TierCase& c) {
    using F = septest::Filter<t>;
    using Src = typename F::Src;
    using Dst = typename F::Dst;
    using Tap = typename F::Tap;
    kbrtest::Rng rng(c.seed);
    std::vector<Tap> row(std::size_t(c.kw)), col(std::size_t(c.kh));
    auto tap = [&](bool special) {
        if constexpr (std::is_same_v<Tap, float>) {
            if (c.nans && rng.uniformInt(0, 1) == 0) return randomNaN(rng);
            if (special && rng.uniformInt(0, 3) == 0) return specialFloat(rng);
        }
        return septest::randomTap<Tap>(rng, c.bigTaps);
    };
    for (auto& v : row) v = tap(c.specials);
    for (auto& v : col) v = tap(false);
    septest::SpecBlock spec = septest::makeSpec(t, row, col, c.divisor, CH, c.specOffset);
    const int64_t M = std::max(c.kw, c.kh) + 2;
    septest::Canvas<Src> src(c.W, c.H, CH, M, int(sizeof(Src)) * int(rng.uniformInt(0, 5)), c.srcOffset);
    for (int64_t y = -M; y < c.H + M; ++y)
        for (int64_t x = -M; x < c.W + M; ++x)
            for (int ch = 0; ch < CH; ++ch) src.set(x, y, ch, pixel<Src>(rng, c.specials, c.nans));
    std::vector<Src> value(CH);
    for (auto& v : value) v = pixel<Src>(rng, c.specials, c.nans);
    int64_t bufSize = 0;
    ASSERT_EQ(kbriFilterSeparableGetBufferSize_L(ImageSizeL{c.W, c.H}, ImageSize{c.kw, c.kh}, septest::srcTypeOf(t),
                                                 septest::intTapsOf(t) ? PixelType16s : PixelType32f, CH, &bufSize),
              StatusOk);
    auto run = [&](kbr::SimdTier tier) {
        kbrtest::SimdTierScope scope(tier);
        std::vector<uint8_t> buffer(std::size_t(bufSize + 16), 0xC3);
        kbrtest::TestImage<Dst> dst(c.W, c.H, CH, 0, int(sizeof(Dst)) * 3, c.dstOffset);
        auto val = [&] {
            if constexpr (CH == 1) return value[0];
            else return static_cast<const Src*>(value.data());
        };
        StatusCode s;
        {
            kbrtest::ScopedMxcsr mode(c.mxcsr);
            s = septest::Api<t, CH>::callL(src.roi(), src.step, dst.roi(), dst.step(), ImageSizeL{c.W, c.H}, c.word,
                                           val(), spec.spec(), buffer.data() + 16);
        }
        EXPECT_EQ(s, StatusOk) << describe(c);
        EXPECT_TRUE(dst.guardsIntact()) << describe(c);
        std::vector<uint8_t> bytes;
        for (int y = 0; y < c.H; ++y) {
            const auto* r = reinterpret_cast<const uint8_t*>(dst.row(y));
            bytes.insert(bytes.end(), r, r + dst.rowBytes());
        }
        return bytes;
    };
    const std::vector<uint8_t> sse3 = run(kbr::SimdTier::Sse3), avx2 = run(kbr::SimdTier::Avx2);
    ASSERT_EQ(sse3.size(), avx2.size());
    for (std::size_t i = 0; i < sse3.size(); ++i)
        if (sse3[i] != avx2[i]) {
            const std::size_t e = i / sizeof(Dst), rowValues = std::size_t(c.W) * CH;
            Dst a, b;
            std::memcpy(&a, sse3.data() + e * sizeof(Dst), sizeof a);
            std::memcpy(&b, avx2.data() + e * sizeof(Dst), sizeof b);
            FAIL() << describe(c) << ": first difference at value " << e % rowValues << " of row " << e / rowValues
                   << ": SSE3 " << kbrtest::bitsOf(a) << ", AVX2 " << kbrtest::bitsOf(b);
        }
}

// Sampled with a fixed seed: each width 1 to 80 twice and 1920 six times;
// offsets, words and MXCSR words cycle, kernel lengths and taps are random.
template <Type t, int CH>
void sampled(uint64_t seed) {
    if (!kbrtest::avx2Available()) GTEST_SKIP() << "no AVX2 on this processor: nothing to compare";
    kbrtest::Rng rng(seed);
    const std::vector<int> words = acceptedWords();
    const bool intTaps = septest::intTapsOf(t);
    std::vector<int> widths;
    for (int w = 1; w <= 80; ++w) widths.insert(widths.end(), {w, w});
    widths.insert(widths.end(), 6, 1920);
    int i = 0;
    for (int w : widths) {
        TierCase c;
        c.W = w;
        c.H = w > 80 ? 2 + int(rng.uniformInt(0, 2)) : 1 + int(rng.uniformInt(0, 19));
        c.kw = kRowLengths[rng.uniformInt(0, std::size(kRowLengths) - 1)];
        c.kh = kColumnLengths[rng.uniformInt(0, std::size(kColumnLengths) - 1)];
        c.word = words[std::size_t(i) % words.size()];
        c.mxcsr = kMxcsrWords[std::size_t(i) % std::size(kMxcsrWords)];
        c.divisor = intTaps ? int(rng.uniformInt(1, 300)) * (rng.uniformInt(0, 3) == 0 ? -1 : 1) : 1;
        c.specOffset = int(rng.uniformInt(0, 15));
        c.srcOffset = i % 32;
        c.dstOffset = (i * 7) % 32;
        c.bigTaps = rng.uniformInt(0, 2) == 0;
        c.specials = rng.uniformInt(0, 1) == 0;
        c.seed = rng.next();
        compareTiers<t, CH>(c);
        if (::testing::Test::HasFatalFailure()) return;
        ++i;
    }
}

TEST(SeparableTiers, Float16u) {
    sampled<Type::T16u, 1>(1);
    sampled<Type::T16u, 3>(2);
    sampled<Type::T16u, 4>(3);
}

TEST(SeparableTiers, Float32f) {
    sampled<Type::T32f, 1>(4);
    sampled<Type::T32f, 3>(5);
    sampled<Type::T32f, 4>(6);
}

TEST(SeparableTiers, Int16s) {
    sampled<Type::T16s, 1>(7);
    sampled<Type::T16s, 3>(8);
    sampled<Type::T16s, 4>(9);
}

TEST(SeparableTiers, Int8u16s) {
    sampled<Type::T8u16s, 1>(10);
    sampled<Type::T8u16s, 3>(11);
    sampled<Type::T8u16s, 4>(12);
}

TEST(SeparableTiers, Int8u) {
    sampled<Type::T8u, 1>(13);
    sampled<Type::T8u, 3>(14);
    sampled<Type::T8u, 4>(15);
}

// Full-width rows of the common lengths, small taps (8u sums in 16-bit lanes
// for the short kernels, exact 32-bit sums beyond), every MXCSR word.
template <Type t, int CH>
void commonLengths() {
    for (int k : {3, 5, 7, 9, 15})
        for (uint32_t mxcsr : kMxcsrWords) {
            TierCase c;
            c.W = 1920;
            c.H = 3;
            c.kw = c.kh = k;
            c.word = BorderReflect;
            c.mxcsr = mxcsr;
            c.seed = uint64_t(k) * 131 + mxcsr;
            compareTiers<t, CH>(c);
            if (::testing::Test::HasFatalFailure()) return;
        }
}

TEST(SeparableTiers, WideRowsOfEveryLength) {
    if (!kbrtest::avx2Available()) GTEST_SKIP() << "no AVX2 on this processor: nothing to compare";
    commonLengths<Type::T8u, 1>();
    commonLengths<Type::T8u, 3>();
    commonLengths<Type::T8u16s, 1>();
    commonLengths<Type::T16s, 1>();
    commonLengths<Type::T16u, 1>();
    commonLengths<Type::T32f, 1>();
    commonLengths<Type::T32f, 3>();
}

// Where NaNs of different payloads meet in a sum or a product, both tiers
// keep the same one: most pixels and float taps are NaNs, of every kernel
// length class, row and column.
template <Type t, int CH>
void nanPayloads(uint64_t seed) {
    kbrtest::Rng rng(seed);
    int i = 0;
    for (int w : {1, 3, 7, 8, 15, 17, 33, 80, 1920})
        for (int k : {1, 3, 5, 7, 8, 9, 16, 17, 70}) {
            TierCase c;
            c.W = w;
            c.H = w > 80 ? 2 : 5;
            c.kw = k;
            c.kh = kColumnLengths[std::size_t(i) % std::size(kColumnLengths)];
            c.word = i % 2 == 0 ? BorderReflect : BorderFixedValue;
            c.mxcsr = kMxcsrWords[std::size_t(i) % std::size(kMxcsrWords)];
            c.specOffset = i % 16;
            c.srcOffset = (i * 5) % 32;
            c.dstOffset = (i * 3) % 32;
            c.nans = true;
            c.seed = rng.next();
            compareTiers<t, CH>(c);
            if (::testing::Test::HasFatalFailure()) return;
            ++i;
        }
}

TEST(SeparableTiers, NaNPayloadsMeet) {
    if (!kbrtest::avx2Available()) GTEST_SKIP() << "no AVX2 on this processor: nothing to compare";
    nanPayloads<Type::T32f, 1>(21);
    nanPayloads<Type::T32f, 3>(22);
    nanPayloads<Type::T32f, 4>(23);
    nanPayloads<Type::T16u, 1>(24);
    nanPayloads<Type::T16u, 3>(25);
}

}  // namespace
