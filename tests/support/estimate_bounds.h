// How far a result that rests on the processor's reciprocal or
// reciprocal-square-root estimate may lie from the exact value.
//
// rcpss/rcpps and rsqrtss/rsqrtps may return any value within a relative
// 1.5 x 2^-12 of the true one, and processors of different vendors and
// generations (and emulators) return different ones. A test of such a result
// therefore either computes its expectation bit for bit through the same
// formula on this processor's own estimate, or compares it with the exact
// value within the bound of its formula here: never within a figure that one
// processor happens to reach.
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
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>

namespace kbrtest::estimate {

// The largest relative error of the processor's estimates.
inline constexpr double kEstimateError = 1.5 / 4096.0;

// The unit roundoff of single precision: half a unit in the last place when
// rounding to nearest, a whole one under the directed modes.
enum class Rounding { Nearest, Directed };
constexpr double unitRoundoff(Rounding r) { return r == Rounding::Nearest ? 0x1p-24 : 0x1p-23; }

// This processor's estimates.
inline float rsqrtEstimate(float x) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x))); }
inline float rcpEstimate(float x) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x))); }

// Each formula in single precision on a given estimate r, in the library's
// order of operations (a test passes this processor's estimate for its
// bit-exact expectation), and the bound of its relative error.

// --- On the reciprocal-square-root estimate r of x -------------------------

// The float square root's blocks: a = x r, result (a r - 3) (-0.5 a),
// approximating sqrt(x). The true distance and the colour gradient's L2
// form take their roots from it.
inline float rootStep(float x, float r) {
    const float a = x * r;
    return (a * r - 3.0f) * (-0.5f * a);
}
double rootStepBound(Rounding rounding = Rounding::Nearest);

// The float magnitude: t = s r, u = r t, v = (3 - u) c, result t v with c a
// power of two, approximating 2 c sqrt(s) (c = 0.5: the root of s). The L2
// gradient forms take their magnitudes from it.
inline float magnitudeStep(float s, float r, float c = 0.5f) {
    const float t = s * r;
    const float u = r * t;
    const float v = (3.0f - u) * c;
    return t * v;
}
double magnitudeStepBound(Rounding rounding = Rounding::Nearest);

// The refined reciprocal square root r (1.5 - ((0.5 x) r) r), approximating
// 1 / sqrt(x); the complex and double square roots start from it.
inline float reciprocalRootStep(float x, float r) { return r * (1.5f - 0.5f * x * r * r); }
double reciprocalRootStepBound(Rounding rounding = Rounding::Nearest);

// The complex threshold's factor y = (r (L / 2)) (3 - (m r) r),
// approximating L / sqrt(m). Its bound is that of a component z rescaled by
// it, z y against z L / sqrt(m).
inline float thresholdFactor(float m, float r, float level) {
    return (r * (level * 0.5f)) * (3.0f - (m * r) * r);
}
double thresholdRescaleBound(Rounding rounding = Rounding::Nearest);

// --- On the reciprocal estimate r of t -------------------------------------

// The refined reciprocal (r + r) - (t r) r, approximating 1 / t.
inline float reciprocalStep(float t, float r) { return (r + r) - (t * r) * r; }
double reciprocalStepBound(Rounding rounding = Rounding::Nearest);

// A value g times that refined reciprocal, g ((r + r) - (t r) r),
// approximating g / t: the Gaussian taps of kernels of 8 taps and more
// (g_i / S) and the background model's normalised weights (w_k / total).
double quotientByReciprocalStepBound(Rounding rounding = Rounding::Nearest);

// The arc tangent variants' ratio: rho = r (2 - d r), result n rho,
// approximating n / d.
inline float atanRatio(float n, float d, float r) { return n * (r * (2.0f - d * r)); }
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
