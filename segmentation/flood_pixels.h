// Pixel access of the flood fills: the tests a pixel passes to join a region
// (equal to the seed, within fixed bounds), one pixel at a time and, for
// one-channel images, a vector of pixels at a time as a bit mask; and the writing of
// a run of the fill value.
//
// A vector of pixels gives the same answers as single tests: the vector
// compares are the scalar compares lane by lane (the float ones honour the
// caller's MXCSR the same way), and the caller uses them only on pixels
// that lie inside the ROI row.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include <emmintrin.h>

#include "core/element.h"
#include "core/memory.h"

namespace kbr::flood {

// ---------------------------------------------------------------------------
// Sixteen lane masks into sixteen bits, bit j for pixel j
// ---------------------------------------------------------------------------

inline uint32_t maskOf16(__m128i m8) { return uint32_t(_mm_movemask_epi8(m8)); }
inline uint32_t maskOf16(__m128i m16a, __m128i m16b) { return maskOf16(_mm_packs_epi16(m16a, m16b)); }
inline uint32_t maskOf16(__m128i a, __m128i b, __m128i c, __m128i d) {
    return maskOf16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
}

inline __m128i load16(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline __m128 load4f(const float* p) { return _mm_loadu_ps(p); }

// The pixels of one-channel type T that one vector holds, and their lane
// masks (all-ones where true) as bits, bit j for pixel j.
template <class T>
constexpr int kLanes = int(16 / sizeof(T));

template <class T>
inline uint32_t laneBits(__m128i m) {
    if constexpr (sizeof(T) == 1) return uint32_t(_mm_movemask_epi8(m));
    else if constexpr (sizeof(T) == 2) return uint32_t(_mm_movemask_epi8(_mm_packs_epi16(m, _mm_setzero_si128())));
    else return uint32_t(_mm_movemask_ps(_mm_castsi128_ps(m)));
}

// ---------------------------------------------------------------------------
// Equal to the seed value in every channel (floats by IEEE comparison)
// ---------------------------------------------------------------------------

template <class T, int C>
struct EqualTo {
    T value[C];

    bool operator()(const T* p) const {
        for (int c = 0; c < C; ++c)
            if (!(loadElement(p + c) == value[c])) return false;
        return true;
    }

    // The kLanes<T> pixels from p.
    uint32_t block(const T* p) const
        requires(C == 1)
    {
        const __m128i v = load16(p);
        if constexpr (std::is_same_v<T, uint8_t>) return laneBits<T>(_mm_cmpeq_epi8(v, _mm_set1_epi8(char(value[0]))));
        else if constexpr (std::is_same_v<T, uint16_t>)
            return laneBits<T>(_mm_cmpeq_epi16(v, _mm_set1_epi16(short(value[0]))));
        else if constexpr (std::is_same_v<T, int32_t>) return laneBits<T>(_mm_cmpeq_epi32(v, _mm_set1_epi32(value[0])));
        else return laneBits<T>(_mm_castps_si128(_mm_cmpeq_ps(_mm_castsi128_ps(v), _mm_set1_ps(value[0]))));
    }
};

// ---------------------------------------------------------------------------
// Within lo..hi, both included, in every channel (a NaN bound or pixel fails)
// ---------------------------------------------------------------------------

template <class T, int C>
struct WithinBounds {
    T lo[C], hi[C];

    bool operator()(const T* p) const {
        for (int c = 0; c < C; ++c) {
            const T v = loadElement(p + c);
            if (!(lo[c] <= v && v <= hi[c])) return false;
        }
        return true;
    }

    uint32_t block(const T* p) const
        requires(C == 1 && !std::is_same_v<T, int32_t>)
    {
        const __m128i v = load16(p);
        // Unsigned: v passes where lo - v and v - hi both saturate to 0.
        if constexpr (std::is_same_v<T, uint8_t>) {
            const __m128i out = _mm_or_si128(_mm_subs_epu8(_mm_set1_epi8(char(lo[0])), v),
                                             _mm_subs_epu8(v, _mm_set1_epi8(char(hi[0]))));
            return laneBits<T>(_mm_cmpeq_epi8(out, _mm_setzero_si128()));
        } else if constexpr (std::is_same_v<T, uint16_t>) {
            const __m128i out = _mm_or_si128(_mm_subs_epu16(_mm_set1_epi16(short(lo[0])), v),
                                             _mm_subs_epu16(v, _mm_set1_epi16(short(hi[0]))));
            return laneBits<T>(_mm_cmpeq_epi16(out, _mm_setzero_si128()));
        } else {
            const __m128 f = _mm_castsi128_ps(v);
            return laneBits<T>(
                _mm_castps_si128(_mm_and_ps(_mm_cmple_ps(_mm_set1_ps(lo[0]), f), _mm_cmple_ps(f, _mm_set1_ps(hi[0])))));
        }
    }
};

// ---------------------------------------------------------------------------
// Writing a run
// ---------------------------------------------------------------------------

// Sixteen bytes of a one-channel value repeated.
template <class T>
inline __m128i repeated16(T v) {
    if constexpr (sizeof(T) == 1) return _mm_set1_epi8(char(v));
    else if constexpr (sizeof(T) == 2) return _mm_set1_epi16(short(v));
    else if constexpr (std::is_floating_point_v<T>) return _mm_castps_si128(_mm_set1_ps(v));
    else return _mm_set1_epi32(v);
}

// n >= 1 pixels from p receive the C channels of `value`. One-channel runs
// are stored in pieces of 16, 8, 4 or 2 bytes of the value repeated, the
// last piece ending at the run's end (over bytes already written), so a run
// costs no loop of its length; long ones go through the vector set kernels.
// Three-channel pixels are stored one element at a time.
template <class T, int C>
inline void writeRun(T* p, int64_t n, const T* value) {
    if constexpr (C == 1) {
        constexpr int64_t kLongRun = 256;
        const int64_t bytes = n * int64_t(sizeof(T));
        auto* d = reinterpret_cast<uint8_t*>(p);
        if (bytes >= kLongRun) {
            if constexpr (sizeof(T) == 1) setElements8(value, p, n);
            else if constexpr (sizeof(T) == 2) setElements16(value, p, n);
            else setElements32(value, p, n);
        } else if (bytes >= 16) {
            const __m128i v = repeated16(value[0]);
            for (int64_t i = 0; i + 16 < bytes; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), v);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + bytes - 16), v);
        } else {
            const __m128i v = repeated16(value[0]);
            auto both = [&](auto piece) {
                piece = decltype(piece)(_mm_cvtsi128_si64(v));
                std::memcpy(d, &piece, sizeof piece);
                std::memcpy(d + bytes - int64_t(sizeof piece), &piece, sizeof piece);
            };
            if (bytes >= 8) both(uint64_t());
            else if (bytes >= 4) both(uint32_t());
            else if (bytes >= 2) both(uint16_t());
            else *d = uint8_t(_mm_cvtsi128_si32(v));
        }
    } else {
        for (int64_t i = 0; i < n; ++i)
            for (int c = 0; c < C; ++c) storeElement(p + i * C + c, value[c]);
    }
}

}  // namespace kbr::flood
