// The 54 masked norm exports: results formed from the reference's raw
// results (the conversion, the square root, the relative quotient and its
// zero-denominator cases), the channel of interest handed to the kernel,
// exchanged sources, and the argument checks in each family's order with
// nothing written on failure.
#include <gtest/gtest.h>

#include <climits>

#include "norm_cases.h"

namespace {

using namespace normtest;

constexpr double kUntouched = -12345.0;

template <class T>
class Exports : public ::testing::Test {};
using ElementTypes = ::testing::Types<uint8_t, uint16_t, float>;
TYPED_TEST_SUITE(Exports, ElementTypes);

template <class T>
StatusCode callOn(const ExportCase<T>& e, const Case<T>& c, int coi, double* out) {
    return e.call(c.a.roi(), c.a.stepInt(), c.b.roi(), c.b.stepInt(), c.m.roi(), c.m.stepInt(),
                  {c.shape.w, c.shape.h}, coi, out);
}

TYPED_TEST(Exports, ResultsFormedFromTheKernels) {
    using T = TypeParam;
    Rng rng(11);
    for (const ExportCase<T>& e : exportsOf<T>()) {
        for (int i = 0; i < 60; ++i) {
            const int w = i < 40 ? i + 1 : int(rng.uniformInt(41, 300));
            CaseShape s = randomShape<T>(rng, w, e.channels);
            s.selectedSpecials = i % 3 == 0;
            const Case<T> c = makeCase<T>(rng, s);
            const Formed want = formed(reference(c.view(e.family), e.kind), e.family, e.kind);
            double got = kUntouched;
            ASSERT_EQ(callOn(e, c, s.ch + 1, &got), want.status) << e.name << " w " << w;
            ASSERT_EQ(kbrtest::bitsOf(got), kbrtest::bitsOf(want.value))
                << e.name << " w " << w << ": " << got << " want " << want.value;
        }
    }
}

// |a - b| is the same both ways, also in single precision (rounding to
// nearest is symmetric).
TYPED_TEST(Exports, ExchangedSourcesGiveTheSameDifferenceNorm) {
    using T = TypeParam;
    Rng rng(12);
    for (const ExportCase<T>& e : exportsOf<T>()) {
        if (e.family != Family::Diff) continue;
        for (int w : {1, 5, 8, 31, 64, 203}) {
            const Case<T> c = makeCase<T>(rng, randomShape<T>(rng, w, e.channels));
            const ImageSize roi{c.shape.w, c.shape.h};
            double ab = 0, ba = 1;
            ASSERT_EQ(e.call(c.a.roi(), c.a.stepInt(), c.b.roi(), c.b.stepInt(), c.m.roi(), c.m.stepInt(), roi,
                             c.shape.ch + 1, &ab), StatusOk);
            ASSERT_EQ(e.call(c.b.roi(), c.b.stepInt(), c.a.roi(), c.a.stepInt(), c.m.roi(), c.m.stepInt(), roi,
                             c.shape.ch + 1, &ba), StatusOk);
            EXPECT_EQ(kbrtest::bitsOf(ab), kbrtest::bitsOf(ba)) << e.name << " w " << w;
        }
    }
}

// The result may lie at any byte.
TYPED_TEST(Exports, ResultAtAnyAddress) {
    using T = TypeParam;
    Rng rng(13);
    for (const ExportCase<T>& e : exportsOf<T>()) {
        const Case<T> c = makeCase<T>(rng, randomShape<T>(rng, 23, e.channels));
        double want = 0;
        const StatusCode s = callOn(e, c, c.shape.ch + 1, &want);
        alignas(8) unsigned char bytes[24];
        for (int at = 1; at < 8; ++at) {
            std::memset(bytes, 0x5A, sizeof bytes);
            ASSERT_EQ(callOn(e, c, c.shape.ch + 1, reinterpret_cast<double*>(bytes + at)), s) << e.name;
            EXPECT_EQ(std::memcmp(bytes + at, &want, 8), 0) << e.name << " at " << at;
            for (int i = 0; i < 24; ++i) ASSERT_TRUE((i >= at && i < at + 8) || bytes[i] == 0x5A) << e.name << " " << i;
        }
    }
}

// ---------------------------------------------------------------------------
// Argument checks
// ---------------------------------------------------------------------------

// A valid call of 5 x 3 pixels; each check below changes a few arguments.
template <class T>
struct Call {
    const ExportCase<T>& e;
    std::vector<T> a = std::vector<T>(64), b = std::vector<T>(64);
    std::vector<uint8_t> m = std::vector<uint8_t>(64, 1);
    const T* pa = a.data();
    const T* pb = b.data();
    const uint8_t* pm = m.data();
    int row = int(5 * e.channels * sizeof(T));
    int sa = row, sb = row, sm = 5;
    ImageSize roi{5, 3};
    int coi = 2;
    bool nullResult = false;

    explicit Call(const ExportCase<T>& x) : e(x) {}
    // The status; the result must be untouched on failure.
    StatusCode run() const {
        double out = kUntouched;
        const StatusCode s = e.call(pa, sa, pb, sb, pm, sm, roi, coi, nullResult ? nullptr : &out);
        if (s < 0) {
            EXPECT_EQ(out, kUntouched) << e.name;
        }
        return s;
    }
};

TYPED_TEST(Exports, CheckOrder) {
    using T = TypeParam;
    constexpr bool wide = sizeof(T) > 1;
    for (const ExportCase<T>& e : exportsOf<T>()) {
        SCOPED_TRACE(e.name);
        const bool pair = e.family != Family::Norm, c3 = e.channels == 3;
        const StatusCode ok = e.family == Family::Rel ? StatusZeroDenominatorWarning : StatusOk;  // zero images
        EXPECT_EQ(Call<T>(e).run(), ok);

        // Null pointers come first, whatever else is wrong.
        for (int which = 0; which < 4; ++which) {
            Call<T> c(e);
            c.roi = {0, -1};
            c.sa = c.sb = c.sm = -1;
            c.coi = 0;
            if (which == 0) c.pa = nullptr;
            if (which == 1) c.pb = nullptr;
            if (which == 2) c.pm = nullptr;
            if (which == 3) c.nullResult = true;
            EXPECT_EQ(c.run(), which == 1 && !pair ? StatusBadSize : StatusNullPointer) << which;
        }
        // Width, then height, before the steps.
        for (ImageSize roi : {ImageSize{0, 3}, ImageSize{-1, 3}, ImageSize{5, 0}, ImageSize{5, INT_MIN}}) {
            Call<T> c(e);
            c.roi = roi;
            c.sa = c.sb = c.sm = 1;
            c.coi = 4;
            EXPECT_EQ(c.run(), StatusBadSize);
        }
        // A step equal to the row passes, a byte less fails; zero and
        // negative steps fail.
        for (int delta : {-1, -int(sizeof(T))}) {
            Call<T> c(e);
            c.sa = c.row + delta;
            EXPECT_EQ(c.run(), StatusBadStep);
            Call<T> d(e);
            d.sb = d.row + delta;
            EXPECT_EQ(d.run(), pair ? StatusBadStep : ok);
        }
        for (int step : {0, -1, INT_MIN}) {
            Call<T> c(e);
            c.sa = step;
            EXPECT_EQ(c.run(), StatusBadStep) << step;
        }
        {
            Call<T> c(e);
            c.sm = 4;
            EXPECT_EQ(c.run(), StatusBadStep);
            c.sm = 5;
            EXPECT_EQ(c.run(), ok);
        }
        // An odd image step of at least the row with a short mask step: Norm
        // tests the multiple before the mask step, NormDiff and NormRel all
        // step sizes first. 8u steps may be odd.
        {
            Call<T> c(e);
            c.sa = c.row + 1;
            c.sm = 4;
            EXPECT_EQ(c.run(), wide && !pair ? StatusMisalignedStep : StatusBadStep);
            c.sm = 5;
            EXPECT_EQ(c.run(), wide ? StatusMisalignedStep : ok);
        }
        if (pair) {
            Call<T> c(e);
            c.sb = c.row + 1;
            EXPECT_EQ(c.run(), wide ? StatusMisalignedStep : ok);
        }
        // The channel of interest last, for the C3 forms only.
        for (int coi : {0, 4, -1, 1 << 30}) {
            Call<T> c(e);
            c.coi = coi;
            EXPECT_EQ(c.run(), c3 ? StatusBadChannelOfInterest : ok) << coi;
            c.sa = c.row - 1;
            EXPECT_EQ(c.run(), StatusBadStep) << coi;
            c.sa = c.row;
            c.pm = nullptr;
            EXPECT_EQ(c.run(), StatusNullPointer) << coi;
        }
        for (int coi : {1, 3}) {
            Call<T> c(e);
            c.coi = coi;
            EXPECT_EQ(c.run(), ok) << coi;
        }
    }
}

// Row sizes in 64 bits: a width whose row size exceeds an int is a step no
// int reaches, not a wrapped small size.
TYPED_TEST(Exports, RowSizeBeyondAnInt) {
    using T = TypeParam;
    for (const ExportCase<T>& e : exportsOf<T>()) {
        Call<T> c(e);
        c.roi = {1 << 30, 1};
        c.sa = c.sb = INT_MAX;
        c.sm = INT_MAX;
        if (sizeof(T) == 1 && e.channels == 1) continue;  // a row of 2^30 bytes does fit
        EXPECT_EQ(c.run(), StatusBadStep) << e.name;
    }
}

}  // namespace
