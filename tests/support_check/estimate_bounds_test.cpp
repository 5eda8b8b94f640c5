// The estimate formulas' bounds against the formulas themselves, run in
// single precision on simulated estimates: the two extremes of the allowed
// range and values spread between them, around inputs across many binades.
// No result may leave its bound, and some must come near it, so a bound
// neither lets a wrong formula through nor is wider than its arithmetic.
// Nothing here asks the processor for an estimate: the figures are the same
// on every machine.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/estimate_bounds.h"
#include "support/random.h"

namespace {

namespace est = kbrtest::estimate;
using Real = long double;

// Estimates of the exact value v that a processor may return: the floats
// nearest to v (1 + s E) for s from -1 to 1, moved inside the range where
// rounding took them out.
std::vector<float> allowedEstimates(Real v) {
    constexpr int kSpread = 24;
    const Real lo = v * (1 - Real(est::kEstimateError)), hi = v * (1 + Real(est::kEstimateError));
    std::vector<float> out;
    for (int k = 0; k <= kSpread; ++k) {
        float r = float(v * (1 + Real(est::kEstimateError) * (Real(2 * k) / kSpread - 1)));
        if (Real(r) < lo) r = std::nextafter(r, INFINITY);
        if (Real(r) > hi) r = std::nextafter(r, 0.0f);
        out.push_back(r);
    }
    return out;
}

// Runs `got(x, r)` over the allowed estimates r of `estimateOf(x)` for random
// inputs and returns the largest |got / exact - 1|, failing where it passes
// the bound.
template <class Input, class Estimated, class Formula, class Exact>
double largestSeen(double bound, Input input, Estimated estimateOf, Formula got, Exact exact) {
    kbrtest::Rng rng(0x45535442);
    double worst = 0;
    for (int i = 0; i < 1500; ++i) {
        const auto x = input(rng);
        const Real want = exact(x);
        for (const float r : allowedEstimates(estimateOf(x))) {
            const double error = double(std::fabs(Real(got(x, r)) / want - 1));
            EXPECT_LE(error, bound) << "input " << i << ", estimate " << r;
            worst = std::max(worst, error);
        }
    }
    return worst;
}

// What the bounds come to, in units of 2^-24: one Newton step leaves about
// 1.5 E^2 = 3.4 of them for a root and E^2 = 2.25 for a reciprocal, and each
// rounded step adds up to one or a half.
TEST(EstimateBounds, Figures) {
    const double u = est::unitRoundoff(est::Rounding::Nearest);
    EXPECT_NEAR(est::rootStepBound() / u, 6.375, 0.01);
    EXPECT_NEAR(est::magnitudeStepBound() / u, 6.375, 0.01);
    EXPECT_NEAR(est::reciprocalRootStepBound() / u, 6.377, 0.01);
    EXPECT_NEAR(est::thresholdRescaleBound() / u, 8.377, 0.01);
    EXPECT_NEAR(est::reciprocalStepBound() / u, 5.25, 0.01);
    EXPECT_NEAR(est::quotientByReciprocalStepBound() / u, 6.25, 0.01);
    EXPECT_NEAR(est::atanRatioBound() / u, 6.25, 0.01);
    // The directed modes double each step's error, not the estimate's.
    EXPECT_NEAR(est::rootStepBound(est::Rounding::Directed) / u, 9.375, 0.01);
}

// Each formula stays within its bound for every simulated estimate, and
// comes within 60 % of it: the bound assumes every step rounds the worst
// way at once, which real operands come close to but never quite reach.
TEST(EstimateBounds, FormulasStayWithinAndComeNear) {
    const auto any = [](kbrtest::Rng& rng) { return randomPositive(rng, -60, 60); };
    const auto rsqrtOf = [](float x) { return 1 / std::sqrt(Real(x)); };
    const auto rcpOf = [](float x) { return 1 / Real(x); };
    const auto root = [](float x) { return std::sqrt(Real(x)); };
    struct Row {
        const char* name;
        double bound, seen;
    };
    std::vector<Row> rows;
    auto check = [&](const char* name, double bound, double seen) {
        rows.push_back({name, bound, seen});
        EXPECT_GE(seen, 0.6 * bound) << name;
    };

    check("root step", est::rootStepBound(),
          largestSeen(est::rootStepBound(), any, rsqrtOf, est::rootStep, root));
    check("magnitude step", est::magnitudeStepBound(),
          largestSeen(est::magnitudeStepBound(), any, rsqrtOf,
                      [](float s, float r) { return est::magnitudeStep(s, r); }, root));
    // c = 8: the scaled form of the 16-bit magnitudes, 16 sqrt(s).
    check("scaled magnitude step", est::magnitudeStepBound(),
          largestSeen(est::magnitudeStepBound(), any, rsqrtOf,
                      [](float s, float r) { return est::magnitudeStep(s, r, 8.0f) / 16.0f; }, root));
    check("reciprocal root step", est::reciprocalRootStepBound(),
          largestSeen(est::reciprocalRootStepBound(), any, rsqrtOf, est::reciprocalRootStep, rsqrtOf));
    check("reciprocal step", est::reciprocalStepBound(),
          largestSeen(est::reciprocalStepBound(), any, rcpOf, est::reciprocalStep, rcpOf));

    // Inputs of more than one value, a the one estimated: the squared
    // modulus m, the level L and the component z; the divisor t and the
    // value g; the ratio's d and n.
    struct Inputs {
        float a, b, c;
    };
    const auto triple = [](kbrtest::Rng& rng) {
        return Inputs{randomPositive(rng, -30, 30), randomPositive(rng, -30, 30), randomPositive(rng, -30, 30)};
    };
    check("threshold rescale", est::thresholdRescaleBound(),
          largestSeen(
              est::thresholdRescaleBound(), triple, [&](Inputs p) { return rsqrtOf(p.a); },
              [](Inputs p, float r) { return p.c * est::thresholdFactor(p.a, r, p.b); },
              [](Inputs p) { return Real(p.c) * Real(p.b) / std::sqrt(Real(p.a)); }));
    check("quotient by reciprocal step", est::quotientByReciprocalStepBound(),
          largestSeen(
              est::quotientByReciprocalStepBound(), triple, [&](Inputs p) { return rcpOf(p.a); },
              [](Inputs p, float r) { return p.b * est::reciprocalStep(p.a, r); },
              [](Inputs p) { return Real(p.b) / Real(p.a); }));
    check("atan ratio", est::atanRatioBound(),
          largestSeen(
              est::atanRatioBound(), triple, [&](Inputs p) { return rcpOf(p.a); },
              [](Inputs p, float r) { return est::atanRatio(p.b, p.a, r); },
              [](Inputs p) { return Real(p.b) / Real(p.a); }));

    for (const Row& row : rows)
        std::printf("%-28s bound %.3f, seen %.3f (units of 2^-24)\n", row.name, row.bound * 0x1p24, row.seen * 0x1p24);
}

}  // namespace
