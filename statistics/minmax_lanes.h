// The 16-byte lanes of the minimum and maximum searches, per element type,
// and their ordered comparison; shared by the search primitives and the
// masked searches of the exports.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <limits>
#include <type_traits>

namespace kbr::mmx {

template <class T>
struct Lanes;

template <>
struct Lanes<uint8_t> {
    using V = __m128i;
    static constexpr int N = 16;
    static V load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    // Lanes of v where `flags` is all ones replaced by those of `fill`.
    static V blend(V flags, V fill, V v) { return _mm_or_si128(_mm_and_si128(flags, fill), _mm_andnot_si128(flags, v)); }
    static V less(V v, V acc) { return _mm_min_epu8(v, acc); }
    static V more(V v, V acc) { return _mm_max_epu8(v, acc); }
    static void spill(V v, uint8_t* out) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v); }
    template <bool Min>
    static uint8_t fold(V v) {
        auto op = [](V a, V b) { return Min ? _mm_min_epu8(a, b) : _mm_max_epu8(a, b); };
        v = op(v, _mm_srli_si128(v, 8));
        v = op(v, _mm_srli_si128(v, 4));
        v = op(v, _mm_srli_si128(v, 2));
        v = op(v, _mm_srli_si128(v, 1));
        return uint8_t(_mm_cvtsi128_si32(v));
    }
};

// Values with the top bit flipped, which the signed instructions order as
// unsigned values.
template <>
struct Lanes<uint16_t> {
    using V = __m128i;
    static constexpr int N = 8;
    static V flip(V v) { return _mm_xor_si128(v, _mm_set1_epi16(int16_t(0x8000))); }
    static V load(const uint16_t* p) { return flip(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
    static V blend(V flags, V fill, V v) { return _mm_or_si128(_mm_and_si128(flags, fill), _mm_andnot_si128(flags, v)); }
    static V less(V v, V acc) { return _mm_min_epi16(v, acc); }
    static V more(V v, V acc) { return _mm_max_epi16(v, acc); }
    static void spill(V v, uint16_t* out) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out), flip(v)); }
    template <bool Min>
    static uint16_t fold(V v) {
        auto op = [](V a, V b) { return Min ? _mm_min_epi16(a, b) : _mm_max_epi16(a, b); };
        v = op(v, _mm_srli_si128(v, 8));
        v = op(v, _mm_srli_si128(v, 4));
        v = op(v, _mm_srli_si128(v, 2));
        return uint16_t(_mm_cvtsi128_si32(flip(v)));
    }
};

template <>
struct Lanes<float> {
    using V = __m128;
    static constexpr int N = 4;
    static V load(const float* p) { return _mm_loadu_ps(p); }
    static V blend(__m128i flags, V fill, V v) {
        const V f = _mm_castsi128_ps(flags);
        return _mm_or_ps(_mm_and_ps(f, fill), _mm_andnot_ps(f, v));
    }
    static V less(V v, V acc) { return _mm_min_ps(v, acc); }
    static V more(V v, V acc) { return _mm_max_ps(v, acc); }
    static void spill(V v, float* out) { _mm_storeu_ps(out, v); }
    template <bool Min>
    static float fold(V v) {
        auto op = [](V a, V b) { return Min ? _mm_min_ps(a, b) : _mm_max_ps(a, b); };
        v = op(_mm_movehl_ps(v, v), v);
        v = op(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)), v);
        return _mm_cvtss_f32(v);
    }
};

// Whether candidate c replaces running value r: strictly smaller (larger),
// ordered, so that a NaN never replaces and is never replaced.
template <bool Min, class T>
inline bool improves(T c, T r) {
    return Min ? c < r : c > r;
}

template <class T>
constexpr T lowest() {
    return std::is_same_v<T, float> ? -std::numeric_limits<float>::infinity() : T(0);
}
template <class T>
constexpr T highest() {
    return std::is_same_v<T, float> ? std::numeric_limits<float>::infinity() : std::numeric_limits<T>::max();
}

}  // namespace kbr::mmx
