#include "support/estimate_bounds.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kbrtest::estimate {
namespace {

// Extended precision: the errors traced are some 2^-24 of the result, far
// above the 2^-64 this arithmetic loses itself.
using Real = long double;

// The largest |f(q, d) - 1| for a formula f written with q = 1 + e, the
// estimate relative to the true reciprocal (root), and d_i = 1 + the i-th
// step's rounding error, its exact result scaled to 1. Every formula is a
// product of a few such factors, so it moves monotonically with each d_i
// over their tiny range and is largest at a corner; in q its deviation is
// largest at an end of the range (one Newton step turns e into about -1.5 e^2
// of a root, -e^2 of a reciprocal), which the grid holds.
template <int N, class F>
double largestError(Rounding rounding, F f) {
    constexpr int kSteps = 256;
    const Real unit = unitRoundoff(rounding);
    Real worst = 0;
    for (int k = 0; k <= kSteps; ++k) {
        const Real q = 1 + Real(kEstimateError) * (Real(2 * k) / kSteps - 1);
        for (unsigned corner = 0; corner < (1u << N); ++corner) {
            std::array<Real, N> d;
            for (int i = 0; i < N; ++i) d[size_t(i)] = 1 + ((corner >> i) & 1 ? unit : -unit);
            worst = std::max(worst, std::fabs(f(q, d) - 1));
        }
    }
    return double(worst);
}

// The bound under the given rounding, worked out once per process.
template <int N, class F>
double bound(Rounding rounding, F f) {
    static const double bounds[2] = {largestError<N>(Rounding::Nearest, f), largestError<N>(Rounding::Directed, f)};
    return bounds[rounding == Rounding::Nearest ? 0 : 1];
}

using D3 = std::array<Real, 3>;
using D4 = std::array<Real, 4>;
using D6 = std::array<Real, 6>;

}  // namespace

double rootStepBound(Rounding rounding) {
    // x = 1: a = x r, w = a r - 3, result w (-0.5 a).
    return bound<4>(rounding, [](Real q, const D4& d) {
        const Real a = q * d[0];
        const Real w = (a * q * d[1] - 3) * d[2];
        return w * (-0.5L * a) * d[3];
    });
}

double magnitudeStepBound(Rounding rounding) {
    // s = 1, c = 0.5: t = s r, u = r t, v = (3 - u) c, result t v.
    return bound<4>(rounding, [](Real q, const D4& d) {
        const Real t = q * d[0];
        const Real u = q * t * d[1];
        const Real v = (3 - u) * d[2] * 0.5L;
        return t * v * d[3];
    });
}

double reciprocalRootStepBound(Rounding rounding) {
    // x = 1: h = ((0.5 x) r) r, result r (1.5 - h).
    return bound<4>(rounding, [](Real q, const D4& d) {
        const Real h = 0.5L * q * d[0] * q * d[1];
        return q * ((1.5L - h) * d[2]) * d[3];
    });
}

double thresholdRescaleBound(Rounding rounding) {
    // m = 1, L = 1, z = 1: y = (r (L / 2)) (3 - (m r) r), result z y.
    return bound<6>(rounding, [](Real q, const D6& d) {
        const Real half = q * 0.5L * d[0];
        const Real w = (3 - q * d[1] * q * d[2]) * d[3];
        return half * w * d[4] * d[5];
    });
}

double reciprocalStepBound(Rounding rounding) {
    // t = 1: (r + r) - (t r) r.
    return bound<3>(rounding, [](Real q, const D3& d) { return (2 * q - q * d[0] * q * d[1]) * d[2]; });
}

double quotientByReciprocalStepBound(Rounding rounding) {
    // t = 1, g = 1: g ((r + r) - (t r) r).
    return bound<4>(rounding, [](Real q, const D4& d) { return (2 * q - q * d[0] * q * d[1]) * d[2] * d[3]; });
}

double atanRatioBound(Rounding rounding) {
    // d = 1, n = 1: rho = r (2 - d r), result n rho.
    return bound<4>(rounding, [](Real q, const D4& d) { return q * ((2 - q * d[0]) * d[1]) * d[2] * d[3]; });
}

}  // namespace kbrtest::estimate
