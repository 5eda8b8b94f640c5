// The worked numbers of the masked norms: saturated and extreme values, the
// single-precision squares of 16u values, the five-pixel orders of the float
// sums, where a NaN survives a maximum, the 8u row sums beyond 32 bits, the
// kernels that add to their slot, and the relative norm's zero-denominator
// results.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kbrcv.h"
#include "norm_cases.h"
#include "support/rounding.h"

namespace {

using namespace normtest;

constexpr float kNaN = std::bit_cast<float>(0x7FC00000u);
constexpr uint64_t kZeroOverZero = 0xFFF8000000000000ull;

template <class T>
const KernelCase<T>& kernel(const std::string& name) {
    for (const KernelCase<T>& k : kernelsOf<T>())
        if (name == k.name) return k;
    ADD_FAILURE() << "no kernel " << name;
    return kernelsOf<T>().front();
}
template <class T>
const ExportCase<T>& exported(const std::string& name) {
    static const std::vector<ExportCase<T>> all = exportsOf<T>();
    for (const ExportCase<T>& e : all)
        if (name == e.name) return e;
    ADD_FAILURE() << "no export " << name;
    return all.front();
}

// Zero images of w x h pixels of `channels`, every pixel selected.
template <class T>
Case<T> flat(int w, int h, int channels, int ch = 0) {
    CaseShape s;
    s.w = w, s.h = h, s.channels = channels, s.ch = ch, s.padA = s.padB = 4 * int(sizeof(T)), s.padM = 3;
    Case<T> c{s, TestImage<T>(w, h, channels, 0, s.padA), TestImage<T>(w, h, channels, 0, s.padB),
              TestImage<uint8_t>(w, h, 1, 0, s.padM)};
    c.m.fill([](int, int, int) { return 1; });
    return c;
}

// Sets channel ch of every pixel of img to v.
template <class T>
void setAll(TestImage<T>& img, int ch, T v) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.at(x, y, ch) = v;
}

template <class T>
Raw run(const std::string& name, const Case<T>& c) {
    return runKernel(kernel<T>(name), c);
}
// The export on images a and b (by default the case's) and the case's mask.
template <class T>
double call(const std::string& name, const Case<T>& c, StatusCode* status = nullptr, const TestImage<T>* a = nullptr,
            const TestImage<T>* b = nullptr) {
    if (a == nullptr) a = &c.a;
    if (b == nullptr) b = &c.b;
    double out = -1;
    const StatusCode s = exported<T>(name).call(a->roi(), a->stepInt(), b->roi(), b->stepInt(), c.m.roi(),
                                                c.m.stepInt(), {c.shape.w, c.shape.h}, c.shape.ch + 1, &out);
    if (status) *status = s;
    else EXPECT_EQ(s, StatusOk) << name;
    return out;
}

const char* const kLayouts[] = {"C1MR", "C3CMR"};

// ---------------------------------------------------------------------------
// One image
// ---------------------------------------------------------------------------

TEST(NormPins, Saturated8u) {
    for (int layout = 0; layout < 2; ++layout) {
        Case<uint8_t> c = flat<uint8_t>(37, 3, layout ? 3 : 1, layout ? 2 : 0);
        setAll<uint8_t>(c.a, c.shape.ch, 255);
        c.m.at(5, 1) = 0;  // 110 pixels selected
        const std::string l = kLayouts[layout];
        EXPECT_EQ(run("normKernel_L1_8u_" + l, c).value(0), 255.0 * 110);
        EXPECT_EQ(run("normKernel_L2_8u_" + l, c).bits[0], uint64_t(65025) * 110);
        EXPECT_EQ(run("normKernel_Inf_8u_" + l, c).bits[0], 255u);
        EXPECT_EQ(call("kbriNorm_L1_8u_" + l, c), 28050.0);
        EXPECT_EQ(call("kbriNorm_L2_8u_" + l, c), std::sqrt(65025.0 * 110));
    }
}

// 65535^2 = 4294836225 rounds to 4294836224 in single precision; sums of a
// few such squares are exact.
TEST(NormPins, Squares16uInSinglePrecision) {
    for (int layout = 0; layout < 2; ++layout) {
        const std::string l = kLayouts[layout];
        for (int w : {1, 64}) {
            Case<uint16_t> c = flat<uint16_t>(w, 3, layout ? 3 : 1, layout);
            setAll<uint16_t>(c.a, c.shape.ch, 65535);
            EXPECT_EQ(run("normKernel_L2_16u_" + l, c).value(0), 4294836224.0 * 3 * w) << l;
            EXPECT_EQ(run("normKernel_L1_16u_" + l, c).value(0), 65535.0 * 3 * w) << l;
            EXPECT_EQ(run("normKernel_Inf_16u_" + l, c).bits[0], 65535u) << l;
        }
    }
}

// +0 in every rounding mode (an unsigned 64-bit conversion may give -0 for
// 0 when rounding down).
TEST(NormPins, EmptyMaskGivesZero) {
    auto check = [](auto tag) {
        using T = decltype(tag);
        Rng rng(5);
        for (const ExportCase<T>& e : exportsOf<T>()) {
            if (e.family == Family::Rel) continue;
            CaseShape s = randomShape<T>(rng, 45, e.channels);
            s.mask = MaskFill::Empty;
            StatusCode st;
            const double v = call(e.name, makeCase<T>(rng, s), &st);
            EXPECT_EQ(st, StatusOk) << e.name;
            EXPECT_EQ(kbrtest::bitsOf(v), 0u) << e.name;
        }
    };
    kbrtest::forEachRoundingMode([&](const kbrtest::RoundingMode& mode) {
        SCOPED_TRACE(mode.name);
        check(uint8_t{});
        check(uint16_t{});
        check(float{});
    });
}

// NaN and infinities where the mask is 0 or in other channels: the result
// of the image with those values zeroed.
TEST(NormPins, UnselectedSpecialsChangeNothing) {
    Rng rng(6);
    for (const ExportCase<float>& e : exportsOf<float>()) {
        CaseShape s = randomShape<float>(rng, 61, e.channels);
        s.mask = MaskFill::Half;
        Case<float> c = makeCase<float>(rng, s);
        StatusCode s1, s2;
        const double dirty = call(e.name, c, &s1);
        for (TestImage<float>* img : {&c.a, &c.b})
            img->fill([&](int x, int y, int ch) {
                return ch == s.ch && c.m.at(x, y) != 0 ? img->at(x, y, ch) : 0.0f;
            });
        const double clean = call(e.name, c, &s2);
        EXPECT_EQ(s1, s2) << e.name;
        EXPECT_EQ(kbrtest::bitsOf(dirty), kbrtest::bitsOf(clean)) << e.name;
    }
}

TEST(NormPins, SelectedNaNMakesSumsNaN) {
    for (const KernelCase<float>& k : kernels32f()) {
        if (k.kind == Kind::Inf) continue;
        for (int w : {3, 9, 40}) {
            Case<float> c = flat<float>(w, 2, k.channels, k.channels == 3 ? 1 : 0);
            setAll(c.a, c.shape.ch, 1.5f);
            setAll(c.b, c.shape.ch, 0.5f);
            (k.family == Family::Rel ? c.b : c.a).at(w / 2, 1, c.shape.ch) = kNaN;
            const Raw r = runKernel(k, c);
            for (int i = 0; i < r.count; ++i) EXPECT_TRUE(std::isnan(r.value(i))) << k.name << " w " << w;
        }
    }
}

// m(a, b) = a > b ? a : b keeps a NaN only as the last value of its lane
// that survives the final combination.
TEST(NormPins, NaNInAMaximum) {
    struct Pin {
        const char* kernel;
        int channels, width, at;  // pixels hold 1, 2, ..., pixel `at` NaN
        float want;
    };
    const Pin pins[] = {
        // One channel, width 4: lanes k; the final m(m(A1, A3), m(A0, A2))
        // keeps a NaN of lane 2 only.
        {"normKernel_Inf_32f_C1MR", 1, 4, 0, 4}, {"normKernel_Inf_32f_C1MR", 1, 4, 1, 4},
        {"normKernel_Inf_32f_C1MR", 1, 4, 2, kNaN}, {"normKernel_Inf_32f_C1MR", 1, 4, 3, 3},
        // Width 8: pixel 6 is in B[2], which joins A last; pixel 2 gives way to it.
        {"normKernel_Inf_32f_C1MR", 1, 8, 6, kNaN}, {"normKernel_Inf_32f_C1MR", 1, 8, 2, 8},
        // Three channels: sequential final, a NaN of lane 3 survives (pixel 7
        // of a block of 8); pixel 3 gives way to pixel 7. A row of single
        // pixels feeds lane 0 only, whose NaN gives way to M1 = +0.
        {"normKernel_Inf_32f_C3CMR", 3, 8, 7, kNaN}, {"normKernel_Inf_32f_C3CMR", 3, 8, 3, 8},
        {"normKernel_Inf_32f_C3CMR", 3, 5, 4, 0}, {"normKernel_Inf_32f_C3CMR", 3, 5, 2, 5},
        {"normDiffKernel_Inf_32f_C1MR", 1, 4, 2, kNaN}, {"normDiffKernel_Inf_32f_C1MR", 1, 4, 3, 3},
        {"normDiffKernel_Inf_32f_C3CMR", 3, 8, 7, kNaN}, {"normDiffKernel_Inf_32f_C3CMR", 3, 5, 4, 0},
        {"normRelKernel_Inf_32f_C1MR", 1, 4, 2, kNaN}, {"normRelKernel_Inf_32f_C3CMR", 3, 8, 7, kNaN},
    };
    for (const Pin& p : pins) {
        Case<float> c = flat<float>(p.width, 1, p.channels, p.channels == 3 ? 2 : 0);
        for (int x = 0; x < p.width; ++x) c.a.at(x, 0, c.shape.ch) = float(x + 1);
        c.a.at(p.at, 0, c.shape.ch) = kNaN;
        EXPECT_EQ(run(p.kernel, c).bits[0], kbrtest::bits(p.want))
            << p.kernel << " width " << p.width << " NaN at " << p.at;
    }
}

TEST(NormPins, NegativeFloatsByMagnitude) {
    Rng rng(8);
    for (const ExportCase<float>& e : exportsOf<float>()) {
        if (e.family != Family::Norm) continue;
        CaseShape s = randomShape<float>(rng, 77, e.channels);
        Case<float> c = makeCase<float>(rng, s);
        c.a.fill([&](int x, int y, int ch) { return std::fabs(c.a.at(x, y, ch)); });
        const double positive = call(e.name, c);
        c.a.fill([&](int x, int y, int ch) { return (x + y) % 2 ? -c.a.at(x, y, ch) : c.a.at(x, y, ch); });
        EXPECT_EQ(call(e.name, c), positive) << e.name;
    }
}

// Row sums of 8u L1 are 64-bit: a row of 8,421,505 values of 255 sums to
// 2,147,483,775, beyond 2^31 - 1; 8,421,504 of them to 2,147,483,520.
TEST(NormPins, L1RowsOf8uBeyond32Bits) {
    for (int w : {8421504, 8421505}) {
        Case<uint8_t> c = flat<uint8_t>(w, 1, 1);
        setAll<uint8_t>(c.b, 0, 255);
        const double want = 255.0 * w;
        double slot = 0.0;
        kbr::normKernel_L1_8u_C1MR(c.b.roi(), c.m.roi(), &slot, c.b.step(), c.m.step(), 1, w);
        EXPECT_EQ(slot, want);
        EXPECT_EQ(run("normDiffKernel_L1_8u_C1MR", c).value(0), want);
        const Raw rel = run("normRelKernel_L1_8u_C1MR", c);
        EXPECT_EQ(rel.value(0), want);
        EXPECT_EQ(rel.value(1), want);
    }
}

// ---------------------------------------------------------------------------
// Difference
// ---------------------------------------------------------------------------

TEST(NormDiffPins, ExtremeValues) {
    for (int layout = 0; layout < 2; ++layout) {
        const std::string l = kLayouts[layout];
        Case<uint16_t> c = flat<uint16_t>(1, 1, layout ? 3 : 1, layout ? 1 : 0);
        c.b.at(0, 0, c.shape.ch) = 65535;
        EXPECT_EQ(run("normDiffKernel_Inf_16u_" + l, c).bits[0], 65535u);
        EXPECT_EQ(run("normDiffKernel_L1_16u_" + l, c).value(0), 65535.0);
        EXPECT_EQ(run("normDiffKernel_L2_16u_" + l, c).value(0), 4294836224.0);  // not 4294836225
        EXPECT_EQ(call("kbriNormDiff_L2_16u_" + l, c), std::sqrt(4294836224.0));
        for (auto [d, sq] : {std::pair{4096, 16777216.0}, std::pair{4097, 16785408.0}}) {
            c.a.at(0, 0, c.shape.ch) = uint16_t(1000 + d);
            c.b.at(0, 0, c.shape.ch) = 1000;
            EXPECT_EQ(run("normDiffKernel_L2_16u_" + l, c).value(0), sq) << d;
        }
        Case<uint8_t> e = flat<uint8_t>(1, 1, layout ? 3 : 1, layout ? 2 : 0);
        e.b.at(0, 0, e.shape.ch) = 255;
        EXPECT_EQ(run("normDiffKernel_Inf_8u_" + l, e).bits[0], 255u);
        EXPECT_EQ(run("normDiffKernel_L1_8u_" + l, e).value(0), 255.0);
        EXPECT_EQ(run("normDiffKernel_L2_8u_" + l, e).bits[0], 65025u);
    }
}

// One selected pixel with a NaN difference: M0 = NaN is replaced in the
// final combination (by M2 or M1, both +0).
TEST(NormDiffPins, LoneNaNDifferenceGivesZero) {
    for (const char* name : {"normDiffKernel_Inf_32f_C1MR", "normDiffKernel_Inf_32f_C3CMR"}) {
        const bool c3 = std::string(name).ends_with("C3CMR");
        Case<float> c = flat<float>(1, 1, c3 ? 3 : 1);
        c.a.at(0, 0, 0) = kNaN;
        EXPECT_EQ(run(name, c).bits[0], 0u) << name;
    }
}

// The lane orders of five selected float terms t0..t4 (one row): with t0 = 1
// and e = 2^-24 elsewhere, each order rounds differently.
TEST(FloatSumPins, FivePixels) {
    const float e = 0x1p-24f;
    const float t[5] = {1.0f, e, e, e, e};
    const float c1 = float(double((t[0] + t[4]) + t[2]) + double(t[1] + t[3]));  // 1 + 2^-23
    const float c3Lane1 = float(double(t[0] + t[2]) + double((t[1] + t[4]) + t[3]));  // 1 + 2^-22 (a tie, to even)
    const float seq = (((t[0] + t[1]) + t[2]) + t[3]) + t[4];  // 1
    ASSERT_EQ(c1, 1.0f + 0x1p-23f);
    ASSERT_EQ(c3Lane1, 1.0f + 0x1p-22f);
    ASSERT_EQ(seq, 1.0f);
    struct Pin {
        const char* kernel;
        int channels, ch;
        float want;
    };
    const Pin pins[] = {
        {"normKernel_L1_32f_C1MR", 1, 0, c1},        {"normKernel_L2_32f_C1MR", 1, 0, c1},
        {"normKernel_L1_32f_C3CMR", 3, 1, seq},      {"normKernel_L2_32f_C3CMR", 3, 0, seq},
        {"normDiffKernel_L1_32f_C1MR", 1, 0, c1},    {"normDiffKernel_L2_32f_C1MR", 1, 0, c1},
        {"normDiffKernel_L1_32f_C3CMR", 3, 1, c3Lane1}, {"normDiffKernel_L2_32f_C3CMR", 3, 1, seq},
        {"normRelKernel_L1_32f_C1MR", 1, 0, c1},     {"normRelKernel_L2_32f_C1MR", 1, 0, c1},
        {"normRelKernel_L1_32f_C3CMR", 3, 1, seq},   {"normRelKernel_L2_32f_C3CMR", 3, 2, seq},
    };
    for (const Pin& p : pins) {
        const bool l2 = std::string(p.kernel).find("_L2_") != std::string::npos;
        Case<float> c = flat<float>(5, 1, p.channels, p.ch);
        // Differences whose terms are t: the values for L1, their square roots for L2.
        for (int x = 0; x < 5; ++x) {
            c.a.at(x, 0, p.ch) = l2 ? std::sqrt(t[x]) : t[x];
            c.b.at(x, 0, p.ch) = 0.0f;
        }
        EXPECT_EQ(run(p.kernel, c).value(0), double(p.want)) << p.kernel;
        // The other channels may be anything.
        for (int x = 0; x < 5; ++x)
            for (int ch = 0; ch < p.channels; ++ch)
                if (ch != p.ch) c.a.at(x, 0, ch) = kNaN, c.b.at(x, 0, ch) = -kNaN;
        EXPECT_EQ(run(p.kernel, c).value(0), double(p.want)) << p.kernel;
    }
}

// The 8u L1 kernels of one image (one channel), of a difference and of the
// relative pair (one channel) add their region's sum to their slots.
TEST(NormDiffPins, L1KernelsAddToTheirSlot) {
    for (int layout = 0; layout < 2; ++layout) {
        Case<uint8_t> c = flat<uint8_t>(4, 1, layout ? 3 : 1, layout ? 1 : 0);
        for (int x = 0; x < 4; ++x) c.a.at(x, 0, c.shape.ch) = uint8_t(x + 1);  // sum 10
        double slot[2] = {5.0, 5.0};
        const Args<uint8_t> a = c.args();
        if (layout == 0) {
            kbr::normDiffKernel_L1_8u_C1MR(a.a, a.b, a.m, slot, a.sa, a.sb, a.sm, a.h, a.w);
            EXPECT_EQ(slot[0], 15.0);
            slot[0] = 5.0;
            kbr::normKernel_L1_8u_C1MR(a.a, a.m, slot, a.sa, a.sm, a.h, a.w);
            EXPECT_EQ(slot[0], 15.0);
            slot[0] = 5.0;
            kbr::normRelKernel_L1_8u_C1MR(a.a, a.b, a.m, slot, slot + 1, a.sa, a.sb, a.sm, a.h, a.w);
            EXPECT_EQ(slot[0], 15.0);
            EXPECT_EQ(slot[1], 5.0);  // the second image is zero
        } else {
            kbr::normDiffKernel_L1_8u_C3CMR(a.a, a.b, a.m, slot, a.sa, a.sb, a.sm, a.h, a.w, a.c);
            EXPECT_EQ(slot[0], 15.0);
            // The other three-channel kernels store their sums.
            kbr::normKernel_L1_8u_C3CMR(a.a, a.m, slot, a.sa, a.sm, a.h, a.w, a.c);
            EXPECT_EQ(slot[0], 10.0);
        }
    }
}

// ---------------------------------------------------------------------------
// Relative
// ---------------------------------------------------------------------------

TEST(NormRelPins, OnePixel) {
    for (int layout = 0; layout < 2; ++layout) {
        const std::string l = kLayouts[layout];
        Case<uint8_t> c = flat<uint8_t>(1, 1, layout ? 3 : 1, layout ? 2 : 0);
        c.a.at(0, 0, c.shape.ch) = 10;
        c.b.at(0, 0, c.shape.ch) = 4;
        const Raw inf = run("normRelKernel_Inf_8u_" + l, c), l1 = run("normRelKernel_L1_8u_" + l, c),
                  l2 = run("normRelKernel_L2_8u_" + l, c);
        EXPECT_EQ(inf.bits[0], 6u);
        EXPECT_EQ(inf.bits[1], 4u);
        EXPECT_EQ(l1.value(0), 6.0);
        EXPECT_EQ(l1.value(1), 4.0);
        EXPECT_EQ(l2.bits[0], 36u);
        EXPECT_EQ(l2.bits[1], 16u);
        EXPECT_EQ(call("kbriNormRel_L2_8u_" + l, c), std::sqrt(36.0 / 16.0));
        EXPECT_EQ(call("kbriNormRel_L1_8u_" + l, c), 1.5);

        Case<uint16_t> d = flat<uint16_t>(1, 1, layout ? 3 : 1, layout ? 2 : 0);
        d.a.at(0, 0, d.shape.ch) = 65535;
        const Raw sq = run("normRelKernel_L2_16u_" + l, d);
        EXPECT_EQ(sq.value(0), 4294836224.0);
        EXPECT_EQ(sq.value(1), 0.0);
        EXPECT_EQ(run("normRelKernel_Inf_16u_" + l, d).bits[0], 65535u);

        // Width 1, height 1: the two terms of the pixel in every kernel.
        Case<float> f = flat<float>(1, 1, layout ? 3 : 1, layout ? 1 : 0);
        f.a.at(0, 0, f.shape.ch) = -2.5f;
        f.b.at(0, 0, f.shape.ch) = 0.75f;
        EXPECT_EQ(run("normRelKernel_Inf_32f_" + l, f).value(0), 3.25);
        EXPECT_EQ(run("normRelKernel_Inf_32f_" + l, f).value(1), 0.75);
        EXPECT_EQ(run("normRelKernel_L1_32f_" + l, f).value(0), 3.25);
        EXPECT_EQ(run("normRelKernel_L2_32f_" + l, f).value(0), double(3.25f * 3.25f));
        EXPECT_EQ(run("normRelKernel_L2_32f_" + l, f).value(1), double(0.75f * 0.75f));
    }
}

TEST(NormRelPins, ZeroDenominators) {
    auto check = [](auto tag) {
        using T = decltype(tag);
        for (const ExportCase<T>& e : exportsOf<T>()) {
            if (e.family != Family::Rel) continue;
            SCOPED_TRACE(e.name);
            Case<T> c = flat<T>(19, 2, e.channels, e.channels == 3 ? 1 : 0);
            StatusCode s;
            // Both norms 0 (zero images): the NaN.
            EXPECT_EQ(kbrtest::bitsOf(call(e.name, c, &s)), kZeroOverZero);
            EXPECT_EQ(s, StatusZeroDenominatorWarning);
            // An image against itself whose norm is 0: the NaN.
            EXPECT_EQ(kbrtest::bitsOf(call(e.name, c, &s, &c.a, &c.a)), kZeroOverZero);
            EXPECT_EQ(s, StatusZeroDenominatorWarning);
            // An empty mask: the NaN, whatever the images hold.
            setAll<T>(c.a, c.shape.ch, T(7));
            setAll<T>(c.b, c.shape.ch, T(3));
            c.m.fill([](int, int, int) { return 0; });
            EXPECT_EQ(kbrtest::bitsOf(call(e.name, c, &s)), kZeroOverZero);
            EXPECT_EQ(s, StatusZeroDenominatorWarning);
            c.m.fill([](int, int, int) { return 1; });
            // An image against itself: 0.
            EXPECT_EQ(kbrtest::bitsOf(call(e.name, c, &s, &c.a, &c.a)), 0u);
            EXPECT_EQ(s, StatusOk);
            // A zero second image and a non-zero difference: +inf.
            setAll<T>(c.b, c.shape.ch, T(0));
            EXPECT_EQ(call(e.name, c, &s), std::numeric_limits<double>::infinity());
            EXPECT_EQ(s, StatusZeroDenominatorWarning);
        }
    };
    check(uint8_t{});
    check(uint16_t{});
    check(float{});
}

// A NaN second norm divides (NaN, StatusOk); a NaN difference norm over a
// zero second norm is -inf with the warning.
TEST(NormRelPins, NaNNorms) {
    for (const char* name : {"kbriNormRel_L1_32f_C1MR", "kbriNormRel_L2_32f_C1MR", "kbriNormRel_L1_32f_C3CMR",
                             "kbriNormRel_L2_32f_C3CMR"}) {
        const bool c3 = std::string(name).ends_with("C3CMR");
        Case<float> c = flat<float>(6, 2, c3 ? 3 : 1, c3 ? 2 : 0);
        setAll(c.a, c.shape.ch, 2.0f);
        setAll(c.b, c.shape.ch, 1.0f);
        c.b.at(3, 1, c.shape.ch) = kNaN;
        StatusCode s;
        EXPECT_TRUE(std::isnan(call(name, c, &s))) << name;
        EXPECT_EQ(s, StatusOk) << name;
        setAll(c.b, c.shape.ch, 0.0f);
        c.a.at(3, 1, c.shape.ch) = kNaN;
        EXPECT_EQ(call(name, c, &s), -std::numeric_limits<double>::infinity()) << name;
        EXPECT_EQ(s, StatusZeroDenominatorWarning) << name;
    }
}

}  // namespace
