// Every masked norm kernel against the scalar reference of its order, bit
// for bit: widths 1 to 70 and 200 to 300, heights 1 to 3, each channel,
// empty, full, half and sparse masks, image and mask rows at every offset
// from a 16-byte boundary, padded steps; specials where they must not count.
// The float kernels also with selected NaN and infinities, and under every
// rounding mode.
#include <gtest/gtest.h>

#include "norm_cases.h"
#include "support/rounding.h"

namespace {

using namespace normtest;

template <class T>
void runGrid(const KernelCase<T>& k, uint64_t seed, bool selectedSpecials) {
    Rng rng(seed);
    for (int w : gridWidths()) {
        CaseShape s = randomShape<T>(rng, w, k.channels);
        s.selectedSpecials = selectedSpecials;
        const Case<T> c = makeCase<T>(rng, s);
        const Raw want = reference(c.view(k.family), k.kind);
        const Raw got = runKernel(k, c);
        ASSERT_EQ(got, want) << k.name << " w " << s.w << " h " << s.h << " ch " << s.ch << " mask " << int(s.mask)
                             << " offsets " << s.offsetA << "/" << s.offsetB << "/" << s.offsetM << " pads " << s.padA
                             << "/" << s.padB << "/" << s.padM;
        ASSERT_TRUE(c.a.guardsIntact() && c.b.guardsIntact() && c.m.guardsIntact()) << k.name;
    }
}

template <class T>
class KernelGrid : public ::testing::Test {};
using ElementTypes = ::testing::Types<uint8_t, uint16_t, float>;
TYPED_TEST_SUITE(KernelGrid, ElementTypes);

TYPED_TEST(KernelGrid, MatchesReference) {
    uint64_t seed = 1;
    for (const auto& k : kernelsOf<TypeParam>()) runGrid(k, seed++, false);
}

TEST(KernelGrid32f, SelectedNaNAndInfinities) {
    uint64_t seed = 100;
    for (const auto& k : kernels32f()) runGrid(k, seed++, true);
}

// Sums of floats round in the caller's mode: the same orders under each.
TEST(KernelGrid32f, EveryRoundingMode) {
    kbrtest::forEachRoundingMode([](const kbrtest::RoundingMode& mode) {
        SCOPED_TRACE(mode.name);
        uint64_t seed = 200;
        for (const auto& k : kernels32f())
            if (k.kind != Kind::Inf) runGrid(k, seed++, false);
        for (const auto& k : kernels16u())
            if (k.kind == Kind::L2) runGrid(k, seed++, false);
    });
}

// Every row starting on a 16-byte boundary (16-byte steps, aligned first
// rows) and none: the 16u sums of squares of one image fold their 16-pixel
// block differently in the two cases.
TEST(KernelGrid16u, AlignedRows) {
    Rng rng(300);
    const KernelCase<uint16_t>& k = kernels16u()[4];
    ASSERT_STREQ(k.name, "normKernel_L2_16u_C1MR");
    for (int w : {16, 17, 20, 23, 24, 31, 48, 49, 56, 60, 63, 80, 81, 95}) {
        for (bool aligned : {true, false}) {
            CaseShape s = randomShape<uint16_t>(rng, w, 1);
            s.h = 3;
            s.mask = MaskFill::Full;
            s.offsetA = aligned ? 0 : 2;
            s.offsetM = aligned ? 0 : int(rng.uniformInt(0, 1)) * 2 + 1;
            s.padA = (16 - 2 * w % 16) % 16;  // step a multiple of 16
            s.padM = (16 - w % 16) % 16;
            const Case<uint16_t> c = makeCase<uint16_t>(rng, s);
            ASSERT_EQ(runKernel(k, c), reference(c.view(Family::Norm), Kind::L2)) << w << " aligned " << aligned;
        }
    }
}

}  // namespace
