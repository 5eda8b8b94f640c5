// The worked numbers of the accumulation family and its statuses in check
// order, each failure writing nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "accumulate_cases.h"
#include "kbrcv.h"

namespace {

using namespace acctest;

TEST(AccumulatePins, HundredAddsOfSaturated8u) {
    TestImage<uint8_t> src(9, 2);
    src.fill([](int, int, int) { return 255; });
    TestImage<float> sum(9, 2), squares(9, 2);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(kbriAdd_8u32f_C1IR(src.roi(), src.stepInt(), sum.roi(), sum.stepInt(), {9, 2}), StatusOk);
        ASSERT_EQ(kbriAddSquare_8u32f_C1IR(src.roi(), src.stepInt(), squares.roi(), squares.stepInt(), {9, 2}),
                  StatusOk);
    }
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 9; ++x) {
            EXPECT_EQ(sum.at(x, y), 25500.0f);
            EXPECT_EQ(squares.at(x, y), 6502500.0f);
        }
}

// Runs a one-source weighted export on a source of `s` and an accumulator
// of `acc` (7 x 2 pixels, every mask byte set) and returns the accumulator.
template <class S>
TestImage<float> weighted(const AccExport& e, S s, float acc, float alpha) {
    TestImage<S> src(7, 2);
    src.fill([&](int, int, int) { return s; });
    TestImage<uint8_t> mask(7, 2);
    mask.fill([](int, int, int) { return 1; });
    TestImage<float> a(7, 2);
    a.fill([&](int, int, int) { return acc; });
    EXPECT_EQ(e.call(src.roi(), src.stepInt(), nullptr, 0, mask.roi(), mask.stepInt(), a.roi(), a.stepInt(), {7, 2},
                     alpha),
              StatusOk);
    return a;
}

template <class S>
void weightedPins(const AccExport& e) {
    SCOPED_TRACE(e.name);
    const TestImage<float> keep = weighted<S>(e, S(200), 3.25f, 0.0f);
    const TestImage<float> copy = weighted<S>(e, S(200), 0.0f, 1.0f);
    for (int x = 0; x < 7; ++x) {
        EXPECT_EQ(keep.at(x, 1), 3.25f);
        EXPECT_EQ(copy.at(x, 1), 200.0f);
    }
}

TEST(AccumulatePins, WeightOfZeroKeepsAndWeightOfOneCopies) {
    for (const AccExport& e : accExports()) {
        if (e.kind != Kind::Weighted) continue;
        if (e.src == Src::U8) weightedPins<uint8_t>(e);
        else if (e.src == Src::U16) weightedPins<uint16_t>(e);
        else weightedPins<float>(e);
    }
}

TEST(AccumulatePins, RunningAverageToASeparateDestination) {
    const float s1[] = {10.0f}, s2[] = {2.0f};
    float d[] = {-1.0f};
    ASSERT_EQ(kbriAddWeighted_32f_C1R(s1, 4, s2, 4, d, 4, {1, 1}, 0.25f), StatusOk);
    EXPECT_EQ(d[0], 4.0f);
}

// Every export on one pixel with nothing selected, then with it selected.
TEST(AccumulatePins, OnePixelAndAnEmptyMask) {
    const float f1[] = {3.0f}, f2[] = {5.0f};
    const uint16_t w1[] = {3}, w2[] = {5};
    const uint8_t b1[] = {3}, b2[] = {5};
    for (const AccExport& e : accExports()) {
        SCOPED_TRACE(e.name);
        const void* s1 = e.src == Src::F32 ? static_cast<const void*>(f1) : e.src == Src::U16 ? static_cast<const void*>(w1) : b1;
        const void* s2 = e.src == Src::F32 ? static_cast<const void*>(f2) : e.src == Src::U16 ? static_cast<const void*>(w2) : b2;
        const uint8_t off[] = {0}, on[] = {9};
        float acc[] = {-0.0f};
        if (e.masked) {
            ASSERT_EQ(e.call(s1, 4, s2, 4, off, 1, acc, 4, {1, 1}, 0.5f), StatusOk);
            EXPECT_EQ(kbrtest::bits(acc[0]), 0x80000000u);  // -0 kept, not +0
        }
        acc[0] = 1.0f;
        ASSERT_EQ(e.call(s1, 4, s2, 4, on, 1, acc, 4, {1, 1}, 0.5f), StatusOk);
        const float want = e.kind == Kind::Add        ? 4.0f
                           : e.kind == Kind::Square   ? 10.0f
                           : e.kind == Kind::Product  ? 16.0f
                           : e.kind == Kind::Weighted ? 2.0f
                                                      : 4.0f;  // (3 - 5) / 2 + 5
        EXPECT_EQ(acc[0], want);
    }
}

// One call of an export with every argument valid unless a test changes it:
// 6 x 2 pixels, steps one element longer than the row (so that dropping one
// byte misaligns them), the accumulator filled with a marker.
struct StatusCall {
    const AccExport& e;
    int w = 6;
    std::vector<uint8_t> s1 = std::vector<uint8_t>(256), s2 = std::vector<uint8_t>(256), m = std::vector<uint8_t>(256);
    std::vector<float> acc = std::vector<float>(64, 7.0f);
    const void* p1 = s1.data();
    const void* p2 = s2.data();
    const uint8_t* pm = m.data();
    float* pa = acc.data();
    int elem() const { return e.src == Src::U8 ? 1 : e.src == Src::U16 ? 2 : 4; }
    int step1 = (w + 1) * elem(), step2 = step1, maskStep = w + 1, accStep = 4 * (w + 1);
    ImageSize roi{w, 2};

    explicit StatusCall(const AccExport& ex) : e(ex) {}
    StatusCode run() {
        const StatusCode st = e.call(p1, step1, p2, step2, pm, maskStep, pa, accStep, roi, 0.5f);
        if (st != StatusOk) {
            for (float v : acc) EXPECT_EQ(v, 7.0f) << "a failing call wrote";
        }
        return st;
    }
};

TEST(AccumulateStatus, ChecksInOrder) {
    for (const AccExport& e : accExports()) {
        SCOPED_TRACE(e.name);
        const bool two = e.twoSources();
        auto check = [&](StatusCode want, auto&& change) {
            StatusCall c(e);
            change(c);
            EXPECT_EQ(c.run(), want);
        };
        check(StatusOk, [](StatusCall&) {});
        check(StatusNullPointer, [](StatusCall& c) { c.p1 = nullptr; });
        check(StatusNullPointer, [](StatusCall& c) { c.pa = nullptr; c.roi.width = 0; });
        if (two) check(StatusNullPointer, [](StatusCall& c) { c.p2 = nullptr; });
        if (e.masked) check(StatusNullPointer, [](StatusCall& c) { c.pm = nullptr; c.step1 = 0; });
        check(StatusBadSize, [](StatusCall& c) { c.roi.width = 0; c.step1 = 0; });
        check(StatusBadSize, [](StatusCall& c) { c.roi.height = -1; c.accStep = 0; });
        check(StatusBadStep, [&](StatusCall& c) { c.step1 = c.w * c.elem() - 1; c.accStep = 1; });
        if (two) check(StatusBadStep, [&](StatusCall& c) { c.step2 = c.w * c.elem() - 1; c.step1 += 1; });
        check(StatusBadStep, [](StatusCall& c) { c.accStep = 4 * c.w - 4; });
        check(StatusMisalignedStep, [](StatusCall& c) { c.accStep = 4 * c.w + 2; });
        if (e.masked) {
            check(StatusBadStep, [](StatusCall& c) { c.maskStep = c.w - 1; c.accStep = 3; });
            check(StatusOk, [](StatusCall& c) { c.maskStep = c.w; });
        }
        if (e.src == Src::U8) check(StatusOk, [](StatusCall& c) { c.step1 = c.w + 3; c.step2 = c.w + 5; });
        if (e.src == Src::U16) {
            // An odd 16u step fails before a short mask step and a short
            // accumulator step.
            check(StatusMisalignedStep, [](StatusCall& c) { c.step1 += 1; c.maskStep = 1; c.accStep = 1; });
            if (two) check(StatusMisalignedStep, [](StatusCall& c) { c.step2 += 1; c.accStep = 1; });
            check(StatusBadStep, [](StatusCall& c) { c.step1 = 2 * c.w - 1; });
        }
        if (e.src == Src::F32) {
            // A 32f step off the float grid is tested with the accumulator's.
            check(StatusBadStep, [](StatusCall& c) { c.step1 += 2; c.accStep = 4 * c.w - 4; });
            check(StatusMisalignedStep, [](StatusCall& c) { c.step1 += 2; });
            if (two) check(StatusMisalignedStep, [](StatusCall& c) { c.step2 += 1; });
            if (e.masked) check(StatusBadStep, [](StatusCall& c) { c.step1 += 2; c.maskStep = 0; });
        }
    }
}

}  // namespace

namespace {

// Only the seven forms with a streaming factor ask for the cache size, once
// a call, and only after their checks passed.
TEST(AccumulateStreaming, TheFormsWithAFactorAskForTheCacheSizeOnce) {
    for (const AccExport& e : accExports()) {
        SCOPED_TRACE(e.name);
        StatusCall ok(e), bad(e);
        bad.accStep = 0;
        kbrtest::resetCacheDouble();
        EXPECT_EQ(bad.run(), StatusBadStep);
        EXPECT_EQ(kbrtest::cacheQueryCount(), 0);
        EXPECT_EQ(ok.run(), StatusOk);
        EXPECT_EQ(kbrtest::cacheQueryCount(), e.streamFactor > 0 ? 1 : 0);
    }
}

}  // namespace
