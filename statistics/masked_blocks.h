// What the masked statistics kernels (norms, means and deviations) share:
// the region of a call, the measure taken at a pixel (the image's value or
// its magnitude, the difference of two images, or both the difference and
// the second image's value), and the readers that give those values for
// groups of pixels, zero where the mask leaves a pixel out.
//
// Unselected pixels are cleared before any arithmetic touches them, so NaN,
// infinities and denormals there neither reach a result nor raise a flag.
// Floats and 16u values read for the float sums come as single-precision
// lanes in pixel order (lane k holds pixel k of a group of four), which the
// summation orders of the kernels rest on.
#pragma once

#include <emmintrin.h>
#include <pmmintrin.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/element.h"
#include "core/rows.h"

namespace kbr::maskk {

// What a kernel measures at a selected pixel with elements a (first image)
// and b (second image): |a|; |a - b|; |a - b| and |b|; a itself (floats keep
// their sign; for integers the same as Image).
enum class Measure { Image, Difference, Relative, Value };

// A few values or vectors. (A vector type as a template argument, as in
// std::array<__m128, N>, loses its attributes.)
template <class V, int N>
struct VecArray {
    V v[N];
    V& operator[](int i) { return v[i]; }
    const V& operator[](int i) const { return v[i]; }
};
template <int N>
struct Floats {
    __m128 v[N];
    __m128& operator[](int i) { return v[i]; }
    const __m128& operator[](int i) const { return v[i]; }
};
template <int N>
struct Ints {
    __m128i v[N];
    __m128i& operator[](int i) { return v[i]; }
    const __m128i& operator[](int i) const { return v[i]; }
};
template <int N>
struct Doubles {
    __m128d v[N];
    __m128d& operator[](int i) { return v[i]; }
    const __m128d& operator[](int i) const { return v[i]; }
};

// The measures that read the first image only.
template <Measure M>
inline constexpr bool kOneImage = M == Measure::Image || M == Measure::Value;

template <Measure M>
inline constexpr int kResults = M == Measure::Relative ? 2 : 1;

// The images, the mask and the size of one call. For the one-image measures
// the second image is the first (and is not read).
template <class T>
struct Region {
    const T* src1;
    int64_t step1;
    const T* src2;
    int64_t step2;
    const uint8_t* mask;
    int64_t maskStep;
    int64_t height;
    int64_t width;
};

template <class T>
inline Region<T> imageRegion(const T* src, int64_t step, const uint8_t* mask, int64_t maskStep, int64_t height,
                             int64_t width) {
    return {src, step, src, step, mask, maskStep, height, width};
}

template <class T>
inline Region<T> pairRegion(const T* src1, int64_t step1, const T* src2, int64_t step2, const uint8_t* mask,
                            int64_t maskStep, int64_t height, int64_t width) {
    return {src1, step1, src2, step2, mask, maskStep, height, width};
}

// The current rows of a region.
template <class T>
struct RowPointers {
    const T* a;
    const T* b;
    const uint8_t* m;
};

template <class T>
inline RowPointers<T> rowsAt(const Region<T>& r, int64_t y) {
    return {rowAt(r.src1, y, r.step1), rowAt(r.src2, y, r.step2), rowAt(r.mask, y, r.maskStep)};
}

// Runs body with the channel index 0, 1 or 2 as a compile-time constant
// (always 0 for one channel).
template <int C, class F>
inline void withChannel(int64_t c, F&& body) {
    if constexpr (C == 1) {
        body(std::integral_constant<int, 0>{});
    } else {
        if (c == 0) body(std::integral_constant<int, 0>{});
        else if (c == 1) body(std::integral_constant<int, 1>{});
        else body(std::integral_constant<int, 2>{});
    }
}

// ---------------------------------------------------------------------------
// Scalar values of one pixel.
// ---------------------------------------------------------------------------

inline float absBits(float v) { return std::bit_cast<float>(std::bit_cast<uint32_t>(v) & 0x7FFFFFFFu); }

// The measure of elements a and b: floats in single precision with the sign
// bit cleared, integers exactly.
template <Measure M, class T>
inline auto measureOf(T a, T b) {
    if constexpr (std::is_same_v<T, float>) {
        if constexpr (M == Measure::Value) return std::array<float, 1>{a};
        else if constexpr (M == Measure::Image) return std::array<float, 1>{absBits(a)};
        else if constexpr (M == Measure::Difference) return std::array<float, 1>{absBits(a - b)};
        else return std::array<float, 2>{absBits(a - b), absBits(b)};
    } else {
        const uint32_t d = a > b ? uint32_t(a - b) : uint32_t(b - a);
        if constexpr (kOneImage<M>) return std::array<uint32_t, 1>{a};
        else if constexpr (M == Measure::Difference) return std::array<uint32_t, 1>{d};
        else return std::array<uint32_t, 2>{d, b};
    }
}

// The measure of pixel x (element C * x + ch of each row), or nothing when
// its mask byte is 0.
template <Measure M, int C, class T>
inline bool pixelMeasure(const RowPointers<T>& p, int64_t x, int64_t ch, auto& values) {
    if (p.m[x] == 0) return false;
    const T a = loadElement(p.a + C * x + ch);
    const T b = kOneImage<M> ? a : loadElement(p.b + C * x + ch);
    values = measureOf<M>(a, b);
    return true;
}

// ---------------------------------------------------------------------------
// Vector building blocks
// ---------------------------------------------------------------------------

inline __m128i absDiffU8(__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }
inline __m128i absDiffU16(__m128i a, __m128i b) {
    return _mm_or_si128(_mm_subs_epu16(a, b), _mm_subs_epu16(b, a));
}

// The measure of integer lanes already cleared where unselected.
template <Measure M, class T>
inline Ints<kResults<M>> measureInt(__m128i a, __m128i b) {
    if constexpr (kOneImage<M>) {
        return {a};
    } else {
        const __m128i d = sizeof(T) == 1 ? absDiffU8(a, b) : absDiffU16(a, b);
        if constexpr (M == Measure::Difference) return {d};
        else return {d, b};
    }
}

inline __m128 absMask() { return _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)); }

// The measure of float lanes already cleared where unselected (0 - 0 may be
// -0, which the cleared sign makes +0).
template <Measure M>
inline Floats<kResults<M>> measureFloat(__m128 a, __m128 b) {
    const __m128 abs = absMask();
    if constexpr (M == Measure::Value) return {a};
    else if constexpr (M == Measure::Image) return {_mm_and_ps(a, abs)};
    else if constexpr (M == Measure::Difference) return {_mm_and_ps(_mm_sub_ps(a, b), abs)};
    else return {_mm_and_ps(_mm_sub_ps(a, b), abs), _mm_and_ps(b, abs)};
}

// Lane flags, all ones where the pixel's mask byte is 0: 8-bit, 16-bit and
// 32-bit lanes.
inline __m128i unselected16x8(const uint8_t* m) {
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m)), _mm_setzero_si128());
}
inline __m128i unselected8x16(const uint8_t* m) {
    const __m128i f = _mm_cmpeq_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m)), _mm_setzero_si128());
    return _mm_unpacklo_epi8(f, f);
}
inline __m128i unselected4x32(const uint8_t* m) {
    int32_t w;
    std::memcpy(&w, m, 4);
    __m128i f = _mm_cmpeq_epi8(_mm_cvtsi32_si128(w), _mm_setzero_si128());
    f = _mm_unpacklo_epi8(f, f);
    return _mm_unpacklo_epi16(f, f);
}

// Bit k set where mask byte k of the 16 (8) bytes is non-zero.
inline uint32_t selectedBits16(const uint8_t* m) { return uint32_t(_mm_movemask_epi8(unselected16x8(m))) ^ 0xFFFFu; }
inline uint32_t selectedBits8(const uint8_t* m) {
    const __m128i f = _mm_cmpeq_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m)), _mm_setzero_si128());
    return (uint32_t(_mm_movemask_epi8(f)) ^ 0xFFFFu) & 0xFFu;
}

// Channel Ch of four three-element pixels held in v0, v1, v2 (elements 0-3,
// 4-7, 8-11), in pixel order: elements Ch, 3 + Ch, 6 + Ch, 9 + Ch.
template <int Ch>
inline __m128 channelOf(__m128 v0, __m128 v1, __m128 v2) {
    if constexpr (Ch == 0) {
        const __m128 t = _mm_shuffle_ps(v1, v2, _MM_SHUFFLE(0, 1, 0, 2));  // 6 . 9 .
        return _mm_shuffle_ps(v0, t, _MM_SHUFFLE(2, 0, 3, 0));
    } else if constexpr (Ch == 1) {
        const __m128 t = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(0, 0, 1, 1));  // 1 . 4 .
        const __m128 u = _mm_shuffle_ps(v1, v2, _MM_SHUFFLE(2, 2, 3, 3));  // 7 . 10 .
        return _mm_shuffle_ps(t, u, _MM_SHUFFLE(2, 0, 2, 0));
    } else {
        const __m128 t = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(0, 1, 0, 2));  // 2 . 5 .
        return _mm_shuffle_ps(t, v2, _MM_SHUFFLE(3, 0, 2, 0));
    }
}
template <int Ch>
inline __m128i channelOf(__m128i v0, __m128i v1, __m128i v2) {
    return _mm_castps_si128(channelOf<Ch>(_mm_castsi128_ps(v0), _mm_castsi128_ps(v1), _mm_castsi128_ps(v2)));
}

// ---------------------------------------------------------------------------
// Float values of groups of four pixels (32f and 16u images, one or three
// channels), one vector per result, lane k the measure of pixel k, +0 where
// unselected.
// ---------------------------------------------------------------------------

template <Measure M, class T, int C, int Ch>
struct FloatGroups {
    static constexpr int R = kResults<M>;
    using Quad = Floats<R>;

    RowPointers<T> p;

    Quad quad(int64_t x) const { return values(x, unselected4x32(p.m + x)); }

    // Pixels x to x + 3 and x + 4 to x + 7.
    VecArray<Quad, 2> oct(int64_t x) const {
        const __m128i f = unselected8x16(p.m + x);
        const __m128i lo = _mm_unpacklo_epi16(f, f), hi = _mm_unpackhi_epi16(f, f);
        if constexpr (std::is_same_v<T, uint16_t> && C == 1) {
            // One load of eight elements serves both groups.
            const __m128i z = _mm_setzero_si128();
            const auto d = measureInt<M, T>(load16(p.a + x), kOneImage<M> ? z : load16(p.b + x));
            VecArray<Quad, 2> q;
            for (int r = 0; r < R; ++r) {
                q[0][r] = toFloat(_mm_unpacklo_epi16(d[r], z), lo);
                q[1][r] = toFloat(_mm_unpackhi_epi16(d[r], z), hi);
            }
            return q;
        } else {
            return {values(x, lo), values(x + 4, hi)};
        }
    }

    bool single(int64_t x, std::array<float, R>& v) const {
        if constexpr (std::is_same_v<T, float>) {
            return pixelMeasure<M, C>(p, x, Ch, v);
        } else {
            std::array<uint32_t, R> u;
            if (!pixelMeasure<M, C>(p, x, Ch, u)) return false;
            for (int r = 0; r < R; ++r) v[r] = float(int32_t(u[r]));
            return true;
        }
    }

private:
    static __m128i load16(const uint16_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); }
    static __m128i load8(const uint16_t* q) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q)); }
    // 32-bit integer lanes to floats (exact below 2^24), cleared where unselected.
    static __m128 toFloat(__m128i v, __m128i unselected) {
        return _mm_andnot_ps(_mm_castsi128_ps(unselected), _mm_cvtepi32_ps(v));
    }

    Quad values(int64_t x, __m128i unselected) const {
        if constexpr (std::is_same_v<T, float>) {
            const __m128 keep = _mm_castsi128_ps(unselected);
            auto load = [&](const float* row) {
                if constexpr (C == 1) return _mm_loadu_ps(row + x);
                else return channelOf<Ch>(_mm_loadu_ps(row + 3 * x), _mm_loadu_ps(row + 3 * x + 4),
                                          _mm_loadu_ps(row + 3 * x + 8));
            };
            const __m128 a = _mm_andnot_ps(keep, load(p.a));
            const __m128 b = kOneImage<M> ? a : _mm_andnot_ps(keep, load(p.b));
            return measureFloat<M>(a, b);
        } else {
            const __m128i z = _mm_setzero_si128();
            Quad q;
            if constexpr (C == 1) {
                const auto d = measureInt<M, T>(load8(p.a + x), kOneImage<M> ? z : load8(p.b + x));
                for (int r = 0; r < R; ++r) q[r] = toFloat(_mm_unpacklo_epi16(d[r], z), unselected);
            } else {
                // Twelve elements: eight and four.
                const auto d0 = measureInt<M, T>(load16(p.a + 3 * x), kOneImage<M> ? z : load16(p.b + 3 * x));
                const auto d1 =
                    measureInt<M, T>(load8(p.a + 3 * x + 8), kOneImage<M> ? z : load8(p.b + 3 * x + 8));
                for (int r = 0; r < R; ++r)
                    q[r] = toFloat(channelOf<Ch>(_mm_unpacklo_epi16(d0[r], z), _mm_unpackhi_epi16(d0[r], z),
                                                 _mm_unpacklo_epi16(d1[r], z)),
                                   unselected);
            }
            return q;
        }
    }
};

// Squares of the lanes, in single precision.
template <int R>
inline Floats<R> squares(Floats<R> q) {
    for (int r = 0; r < R; ++r) q[r] = _mm_mul_ps(q[r], q[r]);
    return q;
}

// Lanes 2 and 3 moved to 0 and 1.
inline __m128 highHalf(__m128 v) { return _mm_movehl_ps(v, v); }
// (v0 + v2, v1 + v3) in single precision, widened to doubles.
inline __m128d foldToDouble(__m128 v) { return _mm_cvtps_pd(_mm_add_ps(v, highHalf(v))); }

// ---------------------------------------------------------------------------
// Channel patterns. A three-channel block spans three vectors; vector v holds
// elements of the pixels from kFirstPixel[v] on, and pattern [c][v][bits] has
// all ones at the elements of channel c of those pixels whose bit (bit k for
// pixel kFirstPixel[v] + k) is set.
// ---------------------------------------------------------------------------

struct alignas(16) Lanes16 {
    uint8_t b[16];
};

template <int ElementBytes>
struct ChannelPatterns {
    static constexpr int kPerVector = 16 / ElementBytes;
    static constexpr int kBits = ElementBytes == 1 ? 6 : 4;  // pixels a vector touches
    static constexpr int kFirstPixel[3] = {0, kPerVector / 3, 2 * kPerVector / 3};
    using Table = std::array<std::array<std::array<Lanes16, 1 << kBits>, 3>, 3>;

    static constexpr Table make() {
        Table t{};
        for (int c = 0; c < 3; ++c)
            for (int v = 0; v < 3; ++v)
                for (int bits = 0; bits < (1 << kBits); ++bits)
                    for (int j = 0; j < kPerVector; ++j) {
                        const int e = kPerVector * v + j, pixel = e / 3;
                        if (e % 3 == c && ((bits >> (pixel - kFirstPixel[v])) & 1) != 0)
                            for (int k = 0; k < ElementBytes; ++k) t[c][v][bits].b[j * ElementBytes + k] = 0xFF;
                    }
        return t;
    }
    static constexpr Table kTable = make();

    // The pattern of vector v for the block whose selected pixels are `bits`.
    static __m128i of(int64_t c, int v, uint32_t bits) {
        const uint32_t i = (bits >> kFirstPixel[v]) & ((1u << kBits) - 1);
        return _mm_load_si128(reinterpret_cast<const __m128i*>(kTable[std::size_t(c)][std::size_t(v)][i].b));
    }
};

// ---------------------------------------------------------------------------
// Blocks: the measure of the selected pixels of a block as integer lanes,
// zero elsewhere; C vectors per result.
// ---------------------------------------------------------------------------

template <Measure M, class T, int C>
struct IntBlocks {
    static constexpr int R = kResults<M>;
    static constexpr int kPixels = sizeof(T) == 1 ? 16 : 8;
    using Block = VecArray<Ints<C>, R>;

    RowPointers<T> p;
    int64_t channel;

    static __m128i load(const T* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); }

    Block block(int64_t x) const {
        Block out;
        if constexpr (C == 1) {
            const __m128i unselected = sizeof(T) == 1 ? unselected16x8(p.m + x) : unselected8x16(p.m + x);
            const __m128i a = _mm_andnot_si128(unselected, load(p.a + x));
            const __m128i b = kOneImage<M> ? a : _mm_andnot_si128(unselected, load(p.b + x));
            const auto d = measureInt<M, T>(a, b);
            for (int r = 0; r < R; ++r) out[r][0] = d[r];
        } else {
            const uint32_t bits = sizeof(T) == 1 ? selectedBits16(p.m + x) : selectedBits8(p.m + x);
            for (int v = 0; v < 3; ++v) {
                const __m128i keep = ChannelPatterns<sizeof(T)>::of(channel, v, bits);
                const int64_t at = 3 * x + v * (16 / int64_t(sizeof(T)));
                const __m128i a = _mm_and_si128(keep, load(p.a + at));
                const __m128i b = kOneImage<M> ? a : _mm_and_si128(keep, load(p.b + at));
                const auto d = measureInt<M, T>(a, b);
                for (int r = 0; r < R; ++r) out[r][v] = d[r];
            }
        }
        return out;
    }
};

}  // namespace kbr::maskk
