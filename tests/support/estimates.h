// The processor's reciprocal and reciprocal-square-root estimates, and the
// formulas through which the library refines them, each in single precision
// on a given estimate r in the library's order of operations (and the whole
// rule of a result that several tests expect, on this processor's estimate).
// A test that expects a result bit for bit passes this processor's estimate;
// the bounds of estimate_bounds.h (one per formula, of the same name) say how
// far the result may lie from the exact value for any estimate a processor
// may return. No test framework here: the fuzz targets' references use it
// too.
#pragma once

#include <cmath>
#include <limits>

#include <xmmintrin.h>

namespace kbrtest::estimate {

// This processor's estimates.
inline float rsqrtEstimate(float x) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x))); }
inline float rcpEstimate(float x) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x))); }

// --- On the reciprocal-square-root estimate r of x -------------------------

// The float square root's blocks: a = x r, result (a r - 3) (-0.5 a),
// approximating sqrt(x).
inline float rootStep(float x, float r) {
    const float a = x * r;
    return (a * r - 3.0f) * (-0.5f * a);
}

// The float magnitude: t = s r, u = r t, v = (3 - u) c, result t v with c a
// power of two, approximating 2 c sqrt(s).
inline float magnitudeStep(float s, float r, float c = 0.5f) {
    const float t = s * r;
    const float u = r * t;
    const float v = (3.0f - u) * c;
    return t * v;
}

// The float magnitude of (a, b), whole: the sum a a + b b in single
// precision, then magnitudeStep on this processor's estimate of it; a sum
// that is zero, subnormal, infinite or NaN takes the correctly rounded root
// instead, as the estimate is of no use there. The L2 gradient forms take
// their magnitudes from it.
inline float magnitudeOf(float a, float b) {
    const float s = a * a + b * b;
    if (!(s >= std::numeric_limits<float>::min() && s < std::numeric_limits<float>::infinity())) return std::sqrt(s);
    return magnitudeStep(s, rsqrtEstimate(s));
}

// The refined reciprocal square root r (1.5 - ((0.5 x) r) r), approximating
// 1 / sqrt(x).
inline float reciprocalRootStep(float x, float r) { return r * (1.5f - 0.5f * x * r * r); }

// The complex threshold's factor y = (r (L / 2)) (3 - (m r) r),
// approximating L / sqrt(m).
inline float thresholdFactor(float m, float r, float level) {
    return (r * (level * 0.5f)) * (3.0f - (m * r) * r);
}

// --- On the reciprocal estimate r of t -------------------------------------

// The refined reciprocal (r + r) - (t r) r, approximating 1 / t.
inline float reciprocalStep(float t, float r) { return (r + r) - (t * r) * r; }

// The arc tangent variants' ratio: rho = r (2 - d r), result n rho,
// approximating n / d.
inline float atanRatio(float n, float d, float r) { return n * (r * (2.0f - d * r)); }

}  // namespace kbrtest::estimate
