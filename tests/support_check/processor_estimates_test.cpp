// The estimates of the processor the tests run on, as support/estimates.h
// reads them for the bit-for-bit expectations of the library's
// estimate-based results. Those expectations show a one-rounding fault only
// if the estimate they start from is one a processor may return, and the
// formulas through it stay within the bounds of support/estimate_bounds.h
// that the other checks use. Both are checked here on this processor (and,
// in the emulated stage of the test command, on the emulated one, whose
// estimates are exact reciprocals).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "support/estimate_bounds.h"
#include "support/random.h"

namespace {

namespace est = kbrtest::estimate;
using Real = long double;

float fromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Significands across [1, 4): the estimates are looked up from the leading
// bits of the significand (and, for the root, the exponent's parity), so
// two binades hold every case the tables have. Every fifth one keeps the
// emulated run short and still visits every table entry many times.
TEST(ProcessorEstimates, EveryEstimateIsWithinTheDocumentedError) {
    double worstRcp = 0, worstRsqrt = 0;
    for (uint32_t bits = 0x3F800000u; bits < 0x40800000u; bits += 5) {
        const float x = fromBits(bits);
        worstRcp = std::max(worstRcp, double(std::fabs(Real(est::rcpEstimate(x)) * x - 1)));
        worstRsqrt = std::max(worstRsqrt, double(std::fabs(Real(est::rsqrtEstimate(x)) * std::sqrt(Real(x)) - 1)));
    }
    EXPECT_LE(worstRcp, est::kEstimateError);
    EXPECT_LE(worstRsqrt, est::kEstimateError);
    std::printf("largest relative error: reciprocal %.3g, reciprocal square root %.3g (documented %.3g)\n",
                worstRcp, worstRsqrt, est::kEstimateError);
}

// Each formula on this processor's estimate, against the exact value, over
// inputs across many binades: within its bound.
TEST(ProcessorEstimates, EachFormulaStaysWithinItsBound) {
    kbrtest::Rng rng(0x50524553);
    for (int i = 0; i < 20000; ++i) {
        const float x = kbrtest::randomPositive(rng, -60, 60), y = kbrtest::randomPositive(rng, -30, 30),
                    z = kbrtest::randomPositive(rng, -30, 30);
        SCOPED_TRACE(::testing::Message() << "x " << x << ", y " << y << ", z " << z);
        const float rx = est::rsqrtEstimate(x), qx = est::rcpEstimate(x);
        const Real root = std::sqrt(Real(x));
        EXPECT_TRUE(est::withinRelative(est::rootStep(x, rx), double(root), est::rootStepBound()));
        EXPECT_TRUE(est::withinRelative(est::magnitudeStep(x, rx), double(root), est::magnitudeStepBound()));
        EXPECT_TRUE(
            est::withinRelative(est::reciprocalRootStep(x, rx), double(1 / root), est::reciprocalRootStepBound()));
        EXPECT_TRUE(est::withinRelative(est::reciprocalStep(x, qx), double(1 / Real(x)), est::reciprocalStepBound()));
        // Of three inputs, the squared modulus, the divisor or the ratio's
        // denominator is the one estimated.
        const float ry = est::rsqrtEstimate(y), qy = est::rcpEstimate(y);
        EXPECT_TRUE(est::withinRelative(z * est::thresholdFactor(y, ry, x), double(Real(z) * x / std::sqrt(Real(y))),
                                        est::thresholdRescaleBound()));
        EXPECT_TRUE(est::withinRelative(z * est::reciprocalStep(y, qy), double(Real(z) / y),
                                        est::quotientByReciprocalStepBound()));
        EXPECT_TRUE(est::withinRelative(est::atanRatio(z, y, qy), double(Real(z) / y), est::atanRatioBound()));
    }
}

}  // namespace
