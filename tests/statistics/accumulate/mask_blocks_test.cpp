// The masked forms leave a block of pixels without a selected one untouched
// and skip the blend in a block whose pixels are all selected. Masks made of
// runs of every length (all zero, all selected, mixed, one pixel in or out)
// put such blocks at every position and length against the kernels' blocks,
// with signed zeros, NaNs with payloads and the other special values in the
// accumulator under the unselected pixels, at accumulator rows on and off
// 32-byte boundaries, streaming and not, under every rounding mode. Each
// pixel is compared with the per-pixel reference: bit for bit, unselected
// pixels unchanged to the bit.
#include <gtest/gtest.h>

#include "accumulate_cases.h"
#include "support/rounding.h"

#include <cmath>

namespace {

using namespace acctest;

enum class Run { None, All, Mixed, OneIn, OneOut };

// A mask row of runs: each run a random length of 1 to 80 pixels and kind.
std::vector<uint8_t> maskRow(Rng& rng, int w) {
    std::vector<uint8_t> row;
    auto on = [&] { return uint8_t(rng.uniformInt(1, 255)); };
    while (int(row.size()) < w) {
        const int len = int(rng.uniformInt(1, 80));
        const Run kind = Run(rng.next() % 5);
        const int pick = int(rng.uniformInt(0, len - 1));
        for (int i = 0; i < len; ++i) {
            switch (kind) {
                case Run::None: row.push_back(0); break;
                case Run::All: row.push_back(on()); break;
                case Run::Mixed: row.push_back(rng.next() % 2 ? on() : 0); break;
                case Run::OneIn: row.push_back(i == pick ? on() : 0); break;
                case Run::OneOut: row.push_back(i == pick ? 0 : on()); break;
            }
        }
    }
    row.resize(std::size_t(w));
    return row;
}

// Half of the accumulator's values special: -0, +0, NaNs, infinities,
// denormals.
float accValue(Rng& rng) {
    if (rng.next() % 2) return kSpecials[rng.next() % std::size(kSpecials)];
    return float(rng.uniformReal(-1000.0, 1000.0));
}

template <class S>
void checkBlocks(const AccExport& e, Rng& rng, int w, int h, int accOffset, int accPad, Cache cache) {
    const int elem = int(sizeof(S));
    TestImage<S> s1(w, h, 1, 0, elem * int(rng.uniformInt(0, 3)), elem * int(rng.uniformInt(0, 16 / elem - 1)));
    TestImage<S> s2(w, h, 1, 0, elem * int(rng.uniformInt(0, 3)), elem * int(rng.uniformInt(0, 16 / elem - 1)));
    TestImage<uint8_t> m(w, h, 1, 0, int(rng.uniformInt(0, 5)), int(rng.uniformInt(0, 31)));
    TestImage<float> acc(w, h, 1, 0, accPad, accOffset);
    fillSource(s1, rng);
    fillSource(s2, rng);
    acc.fill([&](int, int, int) { return accValue(rng); });
    for (int y = 0; y < h; ++y) {
        const std::vector<uint8_t> row = maskRow(rng, w);
        for (int x = 0; x < w; ++x) m.at(x, y) = row[std::size_t(x)];
    }
    const float alpha = float(rng.uniformReal(0.0, 1.0));

    std::vector<float> want, before;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const S a = s1.at(x, y), b = e.twoSources() ? s2.at(x, y) : a;
            before.push_back(acc.at(x, y));
            want.push_back(m.at(x, y) != 0 ? reference(e.kind, a, b, acc.at(x, y), alpha) : acc.at(x, y));
        }

    applyCache(cache);
    const StatusCode st = e.call(s1.roi(), s1.stepInt(), s2.roi(), s2.stepInt(), m.roi(), m.stepInt(), acc.roi(),
                                 acc.stepInt(), ImageSize{w, h}, alpha);
    kbrtest::resetCacheDouble();
    ASSERT_EQ(st, StatusOk);
    std::size_t i = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, ++i) {
            const bool selected = m.at(x, y) != 0;
            const float got = acc.at(x, y);
            // Of two NaN operands, the one that survives follows the
            // instruction's operand order: there any NaN passes.
            const bool same = kbrtest::bits(got) == kbrtest::bits(want[i]) ||
                              (selected && std::isnan(got) && std::isnan(want[i]));
            ASSERT_TRUE(same) << std::hex << kbrtest::bits(got) << " for " << kbrtest::bits(want[i]) << " (was "
                              << kbrtest::bits(before[i]) << ")" << std::dec << " at (" << x << ", " << y
                              << "), mask " << int(m.at(x, y)) << ", width " << w;
        }
    EXPECT_TRUE(acc.guardsIntact() && s1.guardsIntact() && s2.guardsIntact() && m.guardsIntact());
}

void checkExport(const AccExport& e, Rng& rng, int w, int h, int accOffset, int accPad, Cache cache) {
    SCOPED_TRACE(e.name);
    switch (e.src) {
        case Src::U8: checkBlocks<uint8_t>(e, rng, w, h, accOffset, accPad, cache); break;
        case Src::U16: checkBlocks<uint16_t>(e, rng, w, h, accOffset, accPad, cache); break;
        case Src::F32: checkBlocks<float>(e, rng, w, h, accOffset, accPad, cache); break;
    }
}

TEST(AccumulateMaskBlocks, RunsOfEveryKindAtEveryPlace) {
    Rng rng(0xACCB);
    for (const AccExport& e : accExports()) {
        if (!e.masked) continue;
        // Accumulator rows on a 32-byte boundary, on 16 only, and off both;
        // the pad makes later rows alternate.
        for (int offset : {0, 16, 4})
            for (int pad : {0, 16})
                for (Cache cache : {Cache::Zero, Cache::Huge}) {
                    checkExport(e, rng, 1920, 2, offset, pad, cache);
                    checkExport(e, rng, int(rng.uniformInt(33, 200)), 3, offset, pad, cache);
                    if (::testing::Test::HasFatalFailure()) return;
                }
    }
}

TEST(AccumulateMaskBlocks, EveryRoundingMode) {
    Rng rng(0xACCC);
    kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode& mode) {
        SCOPED_TRACE(mode.name);
        for (const AccExport& e : accExports())
            if (e.masked) checkExport(e, rng, 300, 2, 16, 16, Cache::Zero);
    });
}

}  // namespace
