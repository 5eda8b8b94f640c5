// The thirty filters against the 2-D reference (virtual rows, bordered
// positions, the passes' orders at the spec's tap address), bit for bit, on
// a sampled grid of sizes, kernels, border words, offsets and both forms.
#include <gtest/gtest.h>

#include <vector>

#include "sep_harness.h"
#include "support/rounding.h"

namespace {

using septest::FilterCase;
using septest::Type;

constexpr int kKernels[] = {1, 2, 3, 4, 5, 8, 11};

// Every accepted word: kinds 1, 3 and 6 with each set of side flags, and
// BorderReadAll alone.
std::vector<int> acceptedWords() {
    std::vector<int> w{0xF0};
    for (int kind : {1, 3, 6})
        for (int flags = 0; flags < 16; ++flags) w.push_back(kind | (flags << 4));
    return w;
}

// Cases sampled with a fixed seed: every value of every dimension occurs,
// the combinations are random.
std::vector<FilterCase> sampledCases(int ch, uint64_t seed, int count, bool intTaps) {
    kbrtest::Rng rng(seed);
    const std::vector<int> words = acceptedWords();
    std::vector<FilterCase> cases;
    for (int i = 0; i < count; ++i) {
        FilterCase c;
        c.ch = ch;
        c.W = 1 + int(i % 20);
        c.H = 1 + int(rng.uniformInt(0, 11));
        c.kw = kKernels[i % 7];
        c.kh = kKernels[(i / 7 + i) % 7];
        c.word = words[std::size_t(i) % words.size()];
        c.divisor = intTaps ? int(rng.uniformInt(1, 9)) * (rng.uniformInt(0, 3) == 0 ? -1 : 1) : 1;
        c.specOffset = int(rng.uniformInt(0, 15));
        c.bufOffset = int(rng.uniformInt(0, 15));
        c.dstOffset = int(rng.uniformInt(0, 3)) * 2;
        c.bigTaps = rng.uniformInt(0, 2) == 0;
        c.use32 = (i & 1) != 0;
        c.seed = rng.next();
        cases.push_back(c);
    }
    // Wider rows, so that the vector bodies of every run do work.
    for (int kw : {3, 5, 9, 11, 20})
        for (int kh : {3, 5, 9})
            for (int word : {0x03, 0x01, 0x06, 0xF0, 0x43}) {
                FilterCase c;
                c.ch = ch;
                c.W = 37 + int(rng.uniformInt(0, 30));
                c.H = 6 + int(rng.uniformInt(0, 6));
                c.kw = kw;
                c.kh = kh;
                c.word = word;
                c.divisor = intTaps ? int(rng.uniformInt(1, 300)) : 1;
                c.specOffset = int(rng.uniformInt(0, 15));
                c.bufOffset = int(rng.uniformInt(0, 15));
                c.bigTaps = rng.uniformInt(0, 1) == 0;
                c.seed = rng.next();
                cases.push_back(c);
            }
    return cases;
}

template <Type t, int CH>
void runSampled(uint64_t seed, int count) {
    for (const FilterCase& c : sampledCases(CH, seed, count, septest::intTapsOf(t))) {
        const std::string err = septest::runFilterCase<t, CH>(c);
        ASSERT_EQ(err, "") << c.str();
    }
}

TEST(SeparableFilter, FloatTaps16uMatchReference) {
    runSampled<Type::T16u, 1>(11, 343);
    runSampled<Type::T16u, 3>(12, 200);
    runSampled<Type::T16u, 4>(13, 200);
}

TEST(SeparableFilter, FloatTaps32fMatchReference) {
    runSampled<Type::T32f, 1>(21, 343);
    runSampled<Type::T32f, 3>(22, 200);
    runSampled<Type::T32f, 4>(23, 200);
}

TEST(SeparableFilter, IntTaps16sMatchReference) {
    runSampled<Type::T16s, 1>(31, 343);
    runSampled<Type::T16s, 3>(32, 200);
    runSampled<Type::T16s, 4>(33, 200);
}

TEST(SeparableFilter, IntTaps8u16sMatchReference) {
    runSampled<Type::T8u16s, 1>(41, 343);
    runSampled<Type::T8u16s, 3>(42, 200);
    runSampled<Type::T8u16s, 4>(43, 200);
}

TEST(SeparableFilter, IntTaps8uMatchReference) {
    runSampled<Type::T8u, 1>(51, 343);
    runSampled<Type::T8u, 3>(52, 200);
    runSampled<Type::T8u, 4>(53, 200);
}

}  // namespace

namespace {

// Every rounding mode: the passes round in the caller's mode, and their
// shortcuts (exact integer sums) must give the ordered sums' bits there too.
template <Type t, int CH>
void runUnderEachMode(uint64_t seed) {
    kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode& m) {
        for (const FilterCase& c : sampledCases(CH, seed, 60, septest::intTapsOf(t))) {
            const std::string err = septest::runFilterCase<t, CH>(c);
            ASSERT_EQ(err, "") << m.name << ": " << c.str();
        }
    });
}

TEST(SeparableFilter, EveryRoundingMode) {
    runUnderEachMode<Type::T8u, 1>(61);
    runUnderEachMode<Type::T8u, 3>(62);
    runUnderEachMode<Type::T16s, 1>(63);
    runUnderEachMode<Type::T8u16s, 4>(64);
    runUnderEachMode<Type::T32f, 1>(65);
    runUnderEachMode<Type::T16u, 3>(66);
}

}  // namespace
