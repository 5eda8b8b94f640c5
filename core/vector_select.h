// Compare-and-blend selection for the minimum, maximum and threshold kernels.
//
// The packed minimum and maximum instructions return a denormal operand as
// zero when the caller runs with denormals-are-zero, so the value they give
// need not be any of the inputs (and a search for its bit pattern then fails).
// Selecting with the comparison mask instead keeps the chosen operand's exact
// bits; the comparison itself still follows the caller's MXCSR, and an
// ordered comparison with a NaN is false, so the second operand is taken.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include <emmintrin.h>
#include <pmmintrin.h>
#include <xmmintrin.h>

#include "core/platform.h"

namespace kbr::simd {

// mask ? a : b, lane by lane.
inline __m128 blend(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
inline __m128d blend(__m128d mask, __m128d a, __m128d b) {
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}
inline __m128i blend(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// a > b ? a : b and a < b ? a : b with the bits of the operand chosen.
inline __m128 pickGreater(__m128 a, __m128 b) { return blend(_mm_cmpgt_ps(a, b), a, b); }
inline __m128 pickLess(__m128 a, __m128 b) { return blend(_mm_cmplt_ps(a, b), a, b); }
inline __m128d pickGreater(__m128d a, __m128d b) { return blend(_mm_cmpgt_pd(a, b), a, b); }
inline __m128d pickLess(__m128d a, __m128d b) { return blend(_mm_cmplt_pd(a, b), a, b); }

// Scalar forms: the comparison and blend in the low lane. Written in plain
// C++, a > b ? a : b on floats may be compiled to maxss/minss (GCC does
// so at -O1), which flushes a denormal operand under denormals-are-zero; the
// intrinsics keep the result one of the operands at every optimisation level.
inline float pickGreater(float a, float b) { return _mm_cvtss_f32(pickGreater(_mm_set_ss(a), _mm_set_ss(b))); }
inline float pickLess(float a, float b) { return _mm_cvtss_f32(pickLess(_mm_set_ss(a), _mm_set_ss(b))); }
inline double pickGreater(double a, double b) { return _mm_cvtsd_f64(pickGreater(_mm_set_sd(a), _mm_set_sd(b))); }
inline double pickLess(double a, double b) { return _mm_cvtsd_f64(pickLess(_mm_set_sd(a), _mm_set_sd(b))); }
// Integer forms, so that code generic over the element type can use one name.
template <class T>
    requires std::is_integral_v<T>
inline T pickGreater(T a, T b) {
    return a > b ? a : b;
}
template <class T>
    requires std::is_integral_v<T>
inline T pickLess(T a, T b) {
    return a < b ? a : b;
}

// The packed maximum and minimum instructions compute exactly a > b ? a : b
// and a < b ? a : b (the second operand on NaN and on equal zeros) as long
// as denormals are not read as zero; they are cheaper than the blend.
struct MaxInstr {
    static __m128 vec(__m128 a, __m128 b) { return _mm_max_ps(a, b); }
    static __m128d vec(__m128d a, __m128d b) { return _mm_max_pd(a, b); }
    static float one(float a, float b) { return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(a), _mm_set_ss(b))); }
    static double one(double a, double b) { return _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(a), _mm_set_sd(b))); }
};
struct MinInstr {
    static __m128 vec(__m128 a, __m128 b) { return _mm_min_ps(a, b); }
    static __m128d vec(__m128d a, __m128d b) { return _mm_min_pd(a, b); }
    static float one(float a, float b) { return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(a), _mm_set_ss(b))); }
    static double one(double a, double b) { return _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(a), _mm_set_sd(b))); }
};
struct PickGreaterOp {
    template <class V>
    static V vec(V a, V b) { return pickGreater(a, b); }
    template <class V>
    static V one(V a, V b) { return pickGreater(a, b); }
};
struct PickLessOp {
    template <class V>
    static V vec(V a, V b) { return pickLess(a, b); }
    template <class V>
    static V one(V a, V b) { return pickLess(a, b); }
};

// Runs f with the cheapest operation that selects the greater (less) operand
// bit for bit under the caller's MXCSR.
template <class F>
decltype(auto) withGreater(F&& f) {
    if (getMxcsr() & kMxcsrDenormalsAreZero) return f(PickGreaterOp{});
    return f(MaxInstr{});
}
template <class F>
decltype(auto) withLess(F&& f) {
    if (getMxcsr() & kMxcsrDenormalsAreZero) return f(PickLessOp{});
    return f(MinInstr{});
}

// cond ? a : b on bit patterns, for rules whose condition is not a plain
// comparison of the two operands.
template <class T>
inline T pick(bool cond, T a, T b) {
    if constexpr (sizeof(T) == 4 || sizeof(T) == 8) {
        using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
        const U m = U(0) - U(cond);
        return std::bit_cast<T>(U((std::bit_cast<U>(a) & m) | (std::bit_cast<U>(b) & ~m)));
    } else {
        return cond ? a : b;
    }
}

// The 16-byte register type of an element type, with its loads and stores.
template <class T>
struct Reg;

template <>
struct Reg<float> {
    using V = __m128;
    static V loadu(const float* p) { return _mm_loadu_ps(p); }
    static V load(const float* p) { return _mm_load_ps(p); }
    static void store(float* p, V v) { _mm_store_ps(p, v); }
    static void storeu(float* p, V v) { _mm_storeu_ps(p, v); }
    static V set1(float v) { return _mm_set1_ps(v); }
};

template <>
struct Reg<double> {
    using V = __m128d;
    static V loadu(const double* p) { return _mm_loadu_pd(p); }
    static V load(const double* p) { return _mm_load_pd(p); }
    static void store(double* p, V v) { _mm_store_pd(p, v); }
    static void storeu(double* p, V v) { _mm_storeu_pd(p, v); }
    static V set1(double v) { return _mm_set1_pd(v); }
};

template <class T>
struct RegInt {
    using V = __m128i;
    static V loadu(const T* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static V load(const T* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(T* p, V v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
    static void storeu(T* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
};

template <>
struct Reg<uint8_t> : RegInt<uint8_t> {};
template <>
struct Reg<uint16_t> : RegInt<uint16_t> {};
template <>
struct Reg<int16_t> : RegInt<int16_t> {};
template <>
struct Reg<int32_t> : RegInt<int32_t> {};

}  // namespace kbr::simd
