// How far a result that rests on the processor's reciprocal or
// reciprocal-square-root estimate may lie from the exact value.
//
// rcpss/rcpps and rsqrtss/rsqrtps may return any value within a relative
// 1.5 x 2^-12 of the true one, and processors of different vendors and
// generations (and emulators) return different ones. A test of such a result
// therefore either computes its expectation bit for bit through the same
// formula on this processor's own estimate (support/estimates.h), or compares
// it with the exact value within the bound of its formula here: never within
// a figure that one processor happens to reach.
//
// Each bound is the largest relative error its formula can reach. The formula
// is written out step by step as the library computes it, with the
// estimate's relative error e and every rounded step's relative error d_i as
// free variables; the bound is the largest |result / exact - 1| over
// |e| <= 1.5 x 2^-12 and |d_i| <= the unit roundoff. Every result lies within
// it, whatever the estimate; multiplications by powers of two are exact and
// carry no d_i. The steps' errors are independent here, which no real
// evaluation quite reaches, so the bound is sound rather than tight; the
// support checks measure how close simulated estimates come to it.
//
// The bounds hold for normal results; withinRelative() takes what a
// subnormal one loses besides.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/estimates.h"

namespace kbrtest::estimate {

// The largest relative error of the processor's estimates.
inline constexpr double kEstimateError = 1.5 / 4096.0;

// The unit roundoff of single precision: half a unit in the last place when
// rounding to nearest, a whole one under the directed modes.
enum class Rounding { Nearest, Directed };
constexpr double unitRoundoff(Rounding r) { return r == Rounding::Nearest ? 0x1p-24 : 0x1p-23; }

// --- On the reciprocal-square-root estimate r of x -------------------------

// rootStep: the float square root's blocks, a = x r, (a r - 3) (-0.5 a)
// against sqrt(x). The true distance and the colour gradient's L2 form take
// their roots from it.
double rootStepBound(Rounding rounding = Rounding::Nearest);

// magnitudeStep: the float magnitude, t = s r, u = r t, v = (3 - u) c, t v
// against 2 c sqrt(s) (c a power of two). The L2 gradient forms take their
// magnitudes from it.
double magnitudeStepBound(Rounding rounding = Rounding::Nearest);

// reciprocalRootStep: r (1.5 - ((0.5 x) r) r) against 1 / sqrt(x); the
// complex and double square roots start from it.
double reciprocalRootStepBound(Rounding rounding = Rounding::Nearest);

// thresholdFactor: the complex threshold's factor y = (r (L / 2)) (3 -
// (m r) r). The bound is that of a component z rescaled by it, z y against
// z L / sqrt(m).
double thresholdRescaleBound(Rounding rounding = Rounding::Nearest);

// --- On the reciprocal estimate r of t -------------------------------------

// reciprocalStep: (r + r) - (t r) r against 1 / t.
double reciprocalStepBound(Rounding rounding = Rounding::Nearest);

// A value g times the refined reciprocal of t, g ((r + r) - (t r) r),
// against g / t: the Gaussian taps of kernels of 8 taps and more (g_i / S)
// and the background model's normalised weights (w_k / total).
double quotientByReciprocalStepBound(Rounding rounding = Rounding::Nearest);

// atanRatio: the arc tangent variants' rho = r (2 - d r), n rho against
// n / d.
double atanRatioBound(Rounding rounding = Rounding::Nearest);

// --- Composing bounds ------------------------------------------------------

// The bound of a step that computes y = x^p within a relative `bound` from
// an input x that carries a relative error of at most `inputError`: the
// largest deviation of (1 +- inputError)^p (1 +- bound) from 1. One more
// rounded operation on a value within e is composed(unitRoundoff, e).
inline double composed(double bound, double inputError, double p = 1) {
    double worst = 0;
    for (const double i : {-inputError, inputError})
        for (const double b : {-bound, bound}) worst = std::max(worst, std::fabs(std::pow(1 + i, p) * (1 + b) - 1));
    return worst;
}

// --- Checks ----------------------------------------------------------------

// |got - exact| <= bound |exact| + absolute, reporting both values and the
// relative distance when it fails. `absolute` covers results that a rounding
// puts on the subnormal grid, where it costs up to kSubnormalRounding each.
inline constexpr double kSubnormalRounding = 0x1p-150;
inline ::testing::AssertionResult withinRelative(double got, double exact, double bound, double absolute = 0) {
    if (std::fabs(got - exact) <= bound * std::fabs(exact) + absolute) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << " is " << std::fabs(got - exact) / std::fabs(exact)
                                         << " relative from " << exact << ", beyond the formula's bound " << bound;
}

}  // namespace kbrtest::estimate
