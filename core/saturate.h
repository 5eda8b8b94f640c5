// Narrowing to an integer range: saturation of wide integers, and the clamp
// and conversions of single floats.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kbr {

// v clamped to the range of T.
template <class T>
inline T saturate(int64_t v) {
    constexpr int64_t lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
    return T(v < lo ? lo : (v > hi ? hi : v));
}

// v raised to lo first, then lowered to hi; a NaN passes through.
inline float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// Truncation and current-mode rounding of a float already clamped to the
// destination range.
inline int32_t truncToInt(float v) { return _mm_cvttss_si32(_mm_set_ss(v)); }
inline int32_t roundToInt(float v) { return _mm_cvtss_si32(_mm_set_ss(v)); }

}  // namespace kbr
