// Shifted sub-pixel copies, all six forms: the weights' worked numbers,
// every region of 1 to 40 by 1 to 9 pixels against the reference bit for bit
// (fractions 0, 0.5, just below 1, negative and huge offsets), 16u under each
// rounding mode, and the status table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kbrcv.h"
#include "pyramid/subpix.h"
#include "subpix_reference.h"
#include "support/bits.h"
#include "support/image.h"
#include "support/random.h"
#include "support/rounding.h"

namespace {

using kbrtest::Rng;
using kbrtest::TestImage;
using subpixref::Kind;
using subpixref::Source;

using subpixref::DstOf;
using subpixref::randomPixel;
using subpixref::SrcOf;

// The export of each form, with the scale factor (ignored but by 8u16u).
template <Kind K>
StatusCode copy(const SrcOf<K>* s, int ss, DstOf<K>* d, int ds, ImageSize roi, float dx, float dy, int sf) {
    // Only the branch matching K is instantiated, because `if constexpr` discards the others at
    // compile time, so a form never calls another form's export. The scale factor reaches only the
    // 8u16u call.
    if constexpr (K == Kind::U8) return kbriCopySubpix_8u_C1R(s, ss, d, ds, roi, dx, dy);
    else if constexpr (K == Kind::U8U16) return kbriCopySubpix_8u16u_C1R_Sfs(s, ss, d, ds, roi, dx, dy, sf);
    else if constexpr (K == Kind::U8F32) return kbriCopySubpix_8u32f_C1R(s, ss, d, ds, roi, dx, dy);
    else if constexpr (K == Kind::U16) return kbriCopySubpix_16u_C1R(s, ss, d, ds, roi, dx, dy);
    else if constexpr (K == Kind::U16F32) return kbriCopySubpix_16u32f_C1R(s, ss, d, ds, roi, dx, dy);
    else return kbriCopySubpix_32f_C1R(s, ss, d, ds, roi, dx, dy);
}

// One call against the reference: the region w x h of a source with a
// random step slack and lead, a destination with guards.
template <Kind K>
void checkCopy(Rng& rng, int w, int h, float dx, float dy, int sf, int& failures) {
    using S = SrcOf<K>;
    using D = DstOf<K>;
    // The bilinear neighbour of pixel (x, y) reads column x + 1, so each source row holds w + 1
    // pixels plus 0 to 5 pixels of slack. For example, w = 3 with 16u and a slack of 2 gives (3 +
    // 1 + 2) * 2 = 12 bytes.
    const int srcStep = int((w + 1 + rng.uniformInt(0, 5)) * sizeof(S));
    // There is one extra row for the y + 1 neighbour. A lead of 0 to 3 pixels comes before the
    // first pixel, and Source poisons that lead and the row gaps, so a read outside the pixels it
    // holds stops the test.
    Source<S> src(w + 1, h + 1, srcStep, int(rng.uniformInt(0, 3) * sizeof(S)));
    // Every pixel is set, including the extra column and row, because the reference reads all of
    // them.
    for (int y = 0; y <= h; ++y)
        for (int x = 0; x <= w; ++x) src.set(x, y, randomPixel<S>(rng));
    // The last argument rounds a random byte count from 0 to 15 down to whole destination
    // elements: 13 gives 13 / 4 * 4 = 12 for float and 13 / 2 * 2 = 12 for 16u.
    TestImage<D> dst(w, h, 1, 0, int(rng.uniformInt(0, 3) * sizeof(D) + 4), int(rng.uniformInt(0, 15) / sizeof(D) * sizeof(D)));
    // Any pixel the call leaves unwritten keeps 77, which would usually differ from the reference
    // value.
    dst.fill([](int, int, int) { return D(77); });
    const ImageSize roi{w, h};
    // ASSERT returns from checkCopy at once, so a failed call skips the pixel comparison.
    ASSERT_EQ(copy<K>(src.data(), src.step(), dst.roi(), dst.stepInt(), roi, dx, dy, sf), StatusOk);
    ASSERT_TRUE(dst.guardsIntact()) << w << "x" << h;
    // A shifted copy uses the same fraction for every pixel, so the reference weights are computed
    // once per call.
    const auto wts = subpixref::copyWeights<K>(dx, dy, sf);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const D want = subpixref::interior<K>(src.at(x, y), src.at(x + 1, y), src.at(x, y + 1), src.at(x + 1, y + 1), wts);
            // Comparing bit patterns keeps NaN and -0 distinct from other values. Every mismatch
            // is counted, but only the first five are reported.
            if (kbrtest::bitsOf(dst.at(x, y)) != kbrtest::bitsOf(want) && ++failures < 6)
                ADD_FAILURE() << "form " << int(K) << " " << w << "x" << h << " dx " << dx << " dy " << dy << " sf " << sf
                              << " at (" << x << ", " << y << "): got " << double(dst.at(x, y)) << ", want "
                              << double(want);
        }
}

// The table holds fraction 0, 0.5, and 1 - 2^-24 (the largest float below 1), plus negative and
// tiny offsets. It also holds 3e9, -3e9 and infinity, whose magnitude of at least 2^31 makes the
// reference fraction 0.
const float kOffsets[] = {0.0f, 0.5f, 1.0f - 0x1p-24f, 0.25f, 3.75f, -0.25f, -7.5f, -1e-9f, 1e-7f,
                          123.0625f, 3e9f, -3e9f, std::numeric_limits<float>::infinity()};

template <Kind K>
void everyRegion(uint64_t seed) {
    // A fixed seed per form makes a failing region reproducible.
    Rng rng(seed);
    int failures = 0;
    for (int h = 1; h <= 9; ++h)
        for (int w = 1; w <= 40; ++w)
            for (int k = 0; k < 3; ++k) {
                const float dx = kOffsets[rng.uniformInt(0, std::size(kOffsets) - 1)];
                // The first of the three draws takes a random real dy, and the other two take
                // table entries, so table values are also paired with each other.
                const float dy = k == 0 ? float(rng.uniformReal(-20, 20)) : kOffsets[rng.uniformInt(0, std::size(kOffsets) - 1)];
                // Only 8u16u gets a scale factor, drawn from -8 to 17. The other forms ignore it.
                const int sf = K == Kind::U8U16 ? int(rng.uniformInt(-8, 17)) : 0;
                checkCopy<K>(rng, w, h, dx, dy, sf, failures);
            }
    // The failures are counted over 9 * 40 * 3 = 1080 calls.
    EXPECT_EQ(failures, 0);
}

// Each form has its own seed, so the six sweeps draw different offsets.
TEST(CopySubpix, EveryRegionMatchesReference8u) { everyRegion<Kind::U8>(1); }
TEST(CopySubpix, EveryRegionMatchesReference8u16u) { everyRegion<Kind::U8U16>(2); }
TEST(CopySubpix, EveryRegionMatchesReference8u32f) { everyRegion<Kind::U8F32>(3); }
TEST(CopySubpix, EveryRegionMatchesReference16u) { everyRegion<Kind::U16>(4); }
TEST(CopySubpix, EveryRegionMatchesReference16u32f) { everyRegion<Kind::U16F32>(5); }
TEST(CopySubpix, EveryRegionMatchesReference32f) { everyRegion<Kind::F32>(6); }

// 16u rounds in the caller's mode; under round-up a full-scale sum must not
// wrap to 0.
TEST(CopySubpix, SixteenBitUnderEachRoundingMode) {
    Rng rng(7);
    int failures = 0;
    // One generator is shared across modes, so each rounding mode sees different regions and
    // offsets.
    kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode&) {
        for (int i = 0; i < 40; ++i)
            checkCopy<Kind::U16>(rng, int(rng.uniformInt(1, 21)), int(rng.uniformInt(1, 5)),
                                 float(rng.uniformReal(-3, 3)), float(rng.uniformReal(-3, 3)), 0, failures);
        // A 10 x 3 source with a 20-byte step has no slack, and every pixel is 65535.
        Source<uint16_t> full(10, 3, 20);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 10; ++x) full.set(x, y, 65535);
        // The output is 9 x 2 with an 18-byte step, which is exactly 9 pixels per row. The initial
        // value is 1.
        std::vector<uint16_t> out(9 * 2, 1);
        // The weights sum to full scale, so the exact result is 65535. Rounding up must not carry
        // past 65535.
        ASSERT_EQ(kbriCopySubpix_16u_C1R(full.data(), full.step(), out.data(), 18, {9, 2}, 0.3f, 0.7f), StatusOk);
        // 65534 where the mode rounds down; never a wrapped value.
        for (uint16_t v : out) EXPECT_GE(v, 65534);
    });
    // The reference comparisons above count into failures under every mode.
    EXPECT_EQ(failures, 0);
}

// In the reference, each weight is (product + 16384) >> 14. At (0.25, 0.75), ax = 4096 and ay =
// 12288, which gives 3073, 1025, 9217 and 3073, summing to 16388. The excess of 4 comes off the
// largest weight, w10, leaving 9213.
TEST(CopySubpix, Q14WeightsWorkedNumbers) {
    struct Case {
        float fx, fy;
        int w00, w01, w10, w11;
    };
    // At (0, 0) the weights are 16385, 1, 1 and 1, and w00 loses the excess. At (0.5, 0.5) all
    // four weights are 4097, and the tie goes to w00, the first in the order w00, w10, w01, w11.
    const Case cases[] = {{0.0f, 0.0f, 16381, 1, 1, 1},
                          {0.5f, 0.5f, 4093, 4097, 4097, 4097},
                          {0.25f, 0.75f, 3073, 1025, 9213, 3073}};
    for (const Case& c : cases) {
        const kbr::SubpixQ14 q = kbr::subpixQ14Weights(kbr::subpixQ14(c.fx), kbr::subpixQ14(c.fy));
        EXPECT_EQ(q.w00, c.w00);
        EXPECT_EQ(q.w01, c.w01);
        EXPECT_EQ(q.w10, c.w10);
        EXPECT_EQ(q.w11, c.w11);
        // After the excess is removed, the weights always sum to exactly 1 in Q14.
        EXPECT_EQ(q.w00 + q.w01 + q.w10 + q.w11, 16384);
    }
    // Fractions of the copies: integer parts dropped, negative ones counted
    // upward.
    EXPECT_EQ(kbr::subpixFraction(3.25f), 0.25f);
    // Here trunc gives -0 and the fraction is -0.25, so it becomes 1 + (-0.25) = 0.75.
    EXPECT_EQ(kbr::subpixFraction(-0.25f), 0.75f);
    // The Q14 path computes (1 + d) - t = 0.75 - (-0) = 0.75.
    EXPECT_EQ(kbr::subpixFractionQ14(-0.25f), 0.75f);
    // A magnitude of 2^31 or more gives fraction 0 instead of going through trunc.
    EXPECT_EQ(kbr::subpixFraction(3e9f), 0.0f);
    // -infinity also passes the magnitude test, so the fraction is 0 rather than NaN.
    EXPECT_EQ(kbr::subpixFraction(-std::numeric_limits<float>::infinity()), 0.0f);
}

// The excess correction over every Q14 fraction of x against a sample of y
// (ties between the largest weights included).
TEST(CopySubpix, Q14WeightsMatchReference) {
    int failures = 0;
    // ay steps by 1 below 64 and above 16320, and by 61 in between. This covers both ends densely,
    // while ax covers every value from 0 to 16384.
    for (int ay = 0; ay <= 16384; ay += ay < 64 || ay > 16320 ? 1 : 61)
        for (int ax = 0; ax <= 16384; ++ax) {
            // 16384 still fits in uint16_t, so ax = 1.0 is passed unchanged.
            const kbr::SubpixQ14 q = kbr::subpixQ14Weights(uint16_t(ax), uint16_t(ay));
            const subpixref::Q14Weights r = subpixref::q14Weights(ax, ay);
            if ((q.w00 != r.w00 || q.w01 != r.w01 || q.w10 != r.w10 || q.w11 != r.w11) && ++failures < 5)
                ADD_FAILURE() << ax << ", " << ay;
        }
    EXPECT_EQ(failures, 0);
}

// A random 8u source and its copy through each export.
struct Copies {
    // The source is 13 x 6 with a 16-byte step, enough for a 12 x 5 copy plus its neighbour column
    // and row.
    Source<uint8_t> src{13, 6, 16};
    Copies() {
        // With the fixed seed, every Copies holds the same pixels.
        Rng rng(11);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 13; ++x) src.set(x, y, uint8_t(rng.uniformInt(0, 255)));
    }
    std::vector<uint8_t> copy8u(float dx, float dy) {
        std::vector<uint8_t> out(12 * 5);
        // EXPECT is used instead of ASSERT because gtest's ASSERT cannot be used in a function
        // that returns a value.
        EXPECT_EQ(kbriCopySubpix_8u_C1R(src.data(), 16, out.data(), 12, {12, 5}, dx, dy), StatusOk);
        return out;
    }
};

TEST(CopySubpix, ZeroOffsetReproducesEightBitSource) {
    Copies c;
    const std::vector<uint8_t> out = c.copy8u(0.0f, 0.0f);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 12; ++x) EXPECT_EQ(out[y * 12 + x], c.src.at(x, y));
    // Only the fraction counts.
    EXPECT_EQ(c.copy8u(3.25f, 0.5f), c.copy8u(0.25f, 0.5f));
    // Offset -0.25 has fraction 0.75 and offset -2.5 has fraction 0.5, so this must match the
    // positive-fraction copy.
    EXPECT_EQ(c.copy8u(-0.25f, -2.5f), c.copy8u(0.75f, 0.5f));
}

// The 32f form raises both fractions to at least 1e-6, so a zero offset still mixes in the right
// and lower neighbours. The 16u form has no lower bound.
TEST(CopySubpix, ZeroOffsetFloatMixesInTheLowerBound) {
    Source<float> src(3, 3, 12);
    Source<uint16_t> src16(3, 3, 6);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) src.set(x, y, float(1 + x + 10 * y)), src16.set(x, y, uint16_t(1000 * (1 + x + 3 * y)));
    float out[4];
    ASSERT_EQ(kbriCopySubpix_32f_C1R(src.data(), 12, out, 8, {2, 2}, 0.0f, 0.0f), StatusOk);
    const float g = 1.0f - 1e-6f;
    // The grouping follows the reference bilinear form, so the result is reproduced bit for bit.
    const float want = (1.0f * (g * g) + 2.0f * (1e-6f * g)) + (11.0f * (g * 1e-6f) + 12.0f * (1e-6f * 1e-6f));
    EXPECT_EQ(out[0], want);
    EXPECT_NE(out[0], 1.0f);
    uint16_t out16[4];
    ASSERT_EQ(kbriCopySubpix_16u_C1R(src16.data(), 6, out16, 4, {2, 2}, 0.0f, 0.0f), StatusOk);
    EXPECT_EQ(out16[0], 1000);
    // With a 4-byte step, out16[3] is pixel (1, 1).
    EXPECT_EQ(out16[3], 5000);
}

// For sf = -7, R = 1 << 6 = 64 and the shift is 7. So 255 * 16384 + 64, shifted right by 7, gives
// 32640.
TEST(CopySubpix, ScaleFactorMinusSevenOnFullScale) {
    Source<uint8_t> src(6, 3, 6);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) src.set(x, y, 255);
    uint16_t out[10];
    ASSERT_EQ(kbriCopySubpix_8u16u_C1R_Sfs(src.data(), 6, out, 10, {5, 2}, 0.37f, 0.81f, -7), StatusOk);
    for (uint16_t v : out) EXPECT_EQ(v, 32640);
    // Scale factor 0 gives the 8u copy.
    Copies c;
    std::vector<uint16_t> wide(12 * 5);
    // sf = 0 gives R = 8192 and shift 14, which are the numbers of the 8u form, so the values must
    // agree with the 8u copy.
    ASSERT_EQ(kbriCopySubpix_8u16u_C1R_Sfs(c.src.data(), 16, wide.data(), 24, {12, 5}, 0.3f, 0.6f, 0), StatusOk);
    const std::vector<uint8_t> narrow = c.copy8u(0.3f, 0.6f);
    for (std::size_t i = 0; i < narrow.size(); ++i) EXPECT_EQ(wide[i], narrow[i]);
}

// Scale factors outside -13 ... 17: the rounding term and the shift wrap the
// same way in the vector blocks and the single pixels after them.
TEST(CopySubpix, ScaleFactorsOutsideTheRangeAgreeAcrossBlocks) {
    Rng rng(12);
    int failures = 0;
    // For example, sf = -40 gives R = 1 << ((-27) & 31) = 32 and a shift count of at least 32. In
    // the reference, that count yields 0 or -1 by the sign of the sum.
    for (int sf : {-40, -31, -20, -14, 18, 19, 31, 32, 50, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()})
        for (int w : {1, 7, 8, 9, 17, 23}) checkCopy<Kind::U8U16>(rng, w, 3, 0.4f, 0.3f, sf, failures);
    EXPECT_EQ(failures, 0);
}

// ---------------------------------------------------------------------------
// Statuses, in check order
// ---------------------------------------------------------------------------

template <Kind K>
void statusTable() {
    using S = SrcOf<K>;
    using D = DstOf<K>;
    constexpr int es = sizeof(S), ed = sizeof(D);
    // The destination bytes start at 0x3C, so any write made on an error shows up.
    std::vector<uint8_t> srcMem(4096, 0), dstMem(4096, 0x3C);
    const S* s = reinterpret_cast<const S*>(srcMem.data());
    D* d = reinterpret_cast<D*>(dstMem.data());
    const ImageSize roi{7, 3};
    struct Case {
        const S* s;
        D* d;
        int ss, ds;
        ImageSize roi;
        StatusCode want;
    };
    // The first case is both null and bad in size, which shows the null check comes before the
    // size check.
    std::vector<Case> cases = {
        {nullptr, d, 8 * es, 8 * ed, {-1, -1}, StatusNullPointer},
        {s, nullptr, 8 * es, 8 * ed, roi, StatusNullPointer},
        {s, d, 8 * es, 8 * ed, {7, 0}, StatusBadSize},
        {s, d, 8 * es, 8 * ed, {0, 3}, StatusBadSize},
        {s, d, 7 * es - 1, 1, {7, 3}, StatusBadStep},
        {s, d, 7 * es, 7 * ed - 1, roi, StatusBadStep},
        {s, d, 7 * es, 7 * ed, roi, StatusOk},
    };
    // A step one byte past a whole row is misaligned only for elements wider than a byte. For an
    // 8u source it is a valid step.
    if (es > 1) cases.push_back({s, d, 7 * es + 1, 7 * ed, roi, StatusMisalignedStep});
    else cases.push_back({s, d, 7 * es + 1, 7 * ed, roi, StatusOk});
    if (ed > 1) cases.push_back({s, d, 8 * es, 7 * ed + 1, roi, StatusMisalignedStep});
    for (const Case& c : cases) {
        std::fill(dstMem.begin(), dstMem.end(), uint8_t(0x3C));
        EXPECT_EQ(copy<K>(c.s, c.ss, c.d, c.ds, c.roi, 0.5f, 0.5f, 0), c.want) << "form " << int(K);
        if (c.want != StatusOk) {
            // All 4096 bytes still equal 0x3C only if nothing was written.
            EXPECT_EQ(std::count(dstMem.begin(), dstMem.end(), uint8_t(0x3C)), 4096) << "written on an error";
        }
    }
}

TEST(CopySubpix, StatusTable) {
    statusTable<Kind::U8>();
    statusTable<Kind::U8U16>();
    statusTable<Kind::U8F32>();
    statusTable<Kind::U16>();
    statusTable<Kind::U16F32>();
    statusTable<Kind::F32>();
}

}  // namespace
