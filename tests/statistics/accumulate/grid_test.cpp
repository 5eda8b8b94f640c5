// Every accumulation export against the per-pixel reference, bit for bit:
// widths 1 to 70 and 1920, one to three rows, rows of the accumulator at
// every 4-byte phase of 16, padded steps with guards, empty, full and
// random masks, special values in the accumulator and in float sources, and
// the cache-size double at 0 (every form with a factor streams where its
// rows align), at the largest int32 and failing.
#include <gtest/gtest.h>

#include "accumulate_cases.h"
#include "support/rounding.h"

#include <cmath>

namespace {

using namespace acctest;

// Bit for bit, except that of two NaN operands the one whose payload
// survives follows the instruction's operand order, which the compiler may
// commute in the library and in this reference alike: there any NaN passes.
// Unselected pixels keep their bits exactly.
bool matches(float got, float want, bool selected) {
    return kbrtest::bits(got) == kbrtest::bits(want) || (selected && std::isnan(got) && std::isnan(want));
}

enum class MaskFill { Empty, Full, Random };

struct Shape {
    int w, h;
    MaskFill maskFill;
};

template <class S>
void checkCase(const AccExport& e, Rng& rng, const Shape& sh, Cache cache) {
    const int elem = int(sizeof(S));
    // Steps stay whole elements; the first rows start at any element phase.
    auto srcImage = [&] {
        return TestImage<S>(sh.w, sh.h, 1, 0, elem * int(rng.uniformInt(0, 7)),
                            elem * int(rng.uniformInt(0, 16 / elem - 1)));
    };
    TestImage<S> s1 = srcImage(), s2 = srcImage();
    TestImage<uint8_t> m(sh.w, sh.h, 1, 0, int(rng.uniformInt(0, 5)), int(rng.uniformInt(0, 15)));
    TestImage<float> acc(sh.w, sh.h, 1, 0, 4 * int(rng.uniformInt(0, 4)), 4 * int(rng.uniformInt(0, 3)));
    fillSource(s1, rng);
    fillSource(s2, rng);
    acc.fill([&](int, int, int) { return randomFloat(rng); });
    m.fill([&](int, int, int) {
        if (sh.maskFill == MaskFill::Empty) return 0;
        if (sh.maskFill == MaskFill::Full) return int(rng.uniformInt(1, 255));
        return rng.next() % 2 ? int(rng.uniformInt(1, 255)) : 0;
    });
    const float alpha = rng.next() % 4 == 0 ? randomFloat(rng) : float(rng.uniformReal(0.0, 1.0));

    // Copies of the ROIs (a TestImage copy shares its pixels).
    std::vector<float> want;
    std::vector<S> before;
    std::vector<bool> selection;
    for (int y = 0; y < sh.h; ++y)
        for (int x = 0; x < sh.w; ++x) {
            before.push_back(s1.at(x, y));
            before.push_back(s2.at(x, y));
            const S a = s1.at(x, y), b = e.twoSources() ? s2.at(x, y) : a;
            const float running = e.kind == Kind::WeightedTo ? float(s2.at(x, y)) : acc.at(x, y);
            const bool selected = !e.masked || m.at(x, y) != 0;
            selection.push_back(selected);
            want.push_back(selected ? reference(e.kind, a, b, running, alpha) : acc.at(x, y));
        }

    applyCache(cache);
    const StatusCode st = e.call(s1.roi(), s1.stepInt(), s2.roi(), s2.stepInt(), m.roi(), m.stepInt(), acc.roi(),
                                 acc.stepInt(), ImageSize{sh.w, sh.h}, alpha);
    kbrtest::resetCacheDouble();
    ASSERT_EQ(st, StatusOk);
    size_t i = 0;
    for (int y = 0; y < sh.h; ++y)
        for (int x = 0; x < sh.w; ++x, ++i) {
            ASSERT_TRUE(matches(acc.at(x, y), want[i], selection[i]))
                << std::hex << kbrtest::bits(acc.at(x, y)) << " for " << kbrtest::bits(want[i]) << std::dec
                << " at pixel (" << x << ", " << y << ") of " << sh.w << "x" << sh.h;
            ASSERT_TRUE(kbrtest::sameBits(s1.at(x, y), before[2 * i]) && kbrtest::sameBits(s2.at(x, y), before[2 * i + 1]));
        }
    EXPECT_TRUE(acc.guardsIntact() && s1.guardsIntact() && s2.guardsIntact() && m.guardsIntact());
}

void checkExport(const AccExport& e, Rng& rng, const Shape& sh, Cache cache) {
    SCOPED_TRACE(e.name);
    switch (e.src) {
        case Src::U8: checkCase<uint8_t>(e, rng, sh, cache); break;
        case Src::U16: checkCase<uint16_t>(e, rng, sh, cache); break;
        case Src::F32: checkCase<float>(e, rng, sh, cache); break;
    }
}

std::vector<int> widths() {
    std::vector<int> w;
    for (int i = 1; i <= 70; ++i) w.push_back(i);
    w.push_back(1920);
    return w;
}

TEST(Accumulate, EveryExportMatchesTheReferenceOnEveryStorePath) {
    Rng rng(0xACC0);
    for (const AccExport& e : accExports())
        for (int w : widths())
            for (Cache cache : kCaches) {
                const Shape sh{w, int(rng.uniformInt(1, 3)), MaskFill(rng.next() % 3)};
                checkExport(e, rng, sh, cache);
                if (::testing::Test::HasFatalFailure()) return;
            }
}

TEST(Accumulate, EveryHeightAndMaskFillOnEveryStorePath) {
    Rng rng(0xACC1);
    for (const AccExport& e : accExports())
        for (int h = 1; h <= 3; ++h)
            for (MaskFill f : {MaskFill::Empty, MaskFill::Full, MaskFill::Random})
                for (Cache cache : kCaches) {
                    checkExport(e, rng, Shape{int(rng.uniformInt(1, 40)), h, f}, cache);
                    if (::testing::Test::HasFatalFailure()) return;
                }
}

TEST(Accumulate, EveryRoundingMode) {
    Rng rng(0xACC2);
    kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode& mode) {
        SCOPED_TRACE(mode.name);
        for (const AccExport& e : accExports()) checkExport(e, rng, Shape{37, 2, MaskFill::Random}, Cache::Zero);
    });
}

}  // namespace
