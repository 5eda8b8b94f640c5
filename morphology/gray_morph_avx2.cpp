// Grey-scale dilation and erosion rows (8u) on 32-byte registers. Each
// output is computed on its own, from the same clamped sums (saturating add
// and subtract) folded in the same row-major cell order as the SSE3 rows, so
// the way a row is split into registers does not show in the result. The
// vector part covers the outputs whose cells all lie inside the row, as in
// the SSE3 rows; the edge columns clamp each coordinate.
//
// The 32f rows have no twin: a sum of two NaNs takes the payload of the
// operand the compiler happens to put first, and the SSE3 rows' register
// blocks do not all put the same one first, so no wider loop could promise
// their bits.
#include "morphology/gray_morph_avx2.h"

#include <immintrin.h>

#include <cstring>

namespace kbr::avx2 {
namespace {

struct Sums8u {
    using T = uint8_t;
    using Value = int32_t;
    static constexpr int kLanes = 32;
    struct Cell {
        __m256i add, sub;
    };
    static Cell cell(int32_t m) {
        const int64_t up = m < 0 ? 0 : (m > 255 ? 255 : m);
        const int64_t down = m >= 0 ? 0 : (-int64_t(m) > 255 ? 255 : -int64_t(m));
        return {_mm256_set1_epi8(char(up)), _mm256_set1_epi8(char(down))};
    }
    static __m256i sum(__m256i s, const Cell& c) { return _mm256_subs_epu8(_mm256_adds_epu8(s, c.add), c.sub); }
    static __m128i sum(__m128i s, const Cell& c) {
        return _mm_subs_epu8(_mm_adds_epu8(s, _mm256_castsi256_si128(c.add)), _mm256_castsi256_si128(c.sub));
    }
    static uint8_t sum(uint8_t s, int32_t m) {
        const int64_t v = int64_t(s) + m;
        return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
    static __m256i load256(const T* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static __m128i load128(const T* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(T* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static void store(T* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static __m256i set256(T v) { return _mm256_set1_epi8(char(v)); }
    static __m128i set128(T v) { return _mm_set1_epi8(char(v)); }
};

template <bool IsMax>
struct Fold8u {
    static __m256i vec(__m256i a, __m256i b) { return IsMax ? _mm256_max_epu8(a, b) : _mm256_min_epu8(a, b); }
    static __m128i vec(__m128i a, __m128i b) { return IsMax ? _mm_max_epu8(a, b) : _mm_min_epu8(a, b); }
    static uint8_t one(uint8_t a, uint8_t b) { return IsMax ? (a > b ? a : b) : (a < b ? a : b); }
};

template <class S>
typename S::Value valueAt(const GrayRowsCall& c, int64_t cell) {
    typename S::Value v;
    std::memcpy(&v, c.values + 4 * cell, sizeof v);
    return v;
}

template <class S>
const typename S::T* sourceRow(const GrayRowsCall& c, int y, int r) {
    int ys = y + r - c.anchorY;
    ys = ys < 0 ? 0 : (ys >= c.height ? c.height - 1 : ys);
    return reinterpret_cast<const typename S::T*>(c.src + ys * c.srcStep);
}

template <class S, class Fold>
typename S::T grayPixel(const GrayRowsCall& c, typename S::T start, int x, int y) {
    using T = typename S::T;
    T acc = start;
    int64_t cell = 0;
    for (int r = 0; r < c.maskH; ++r) {
        const T* s = sourceRow<S>(c, y, r);
        for (int k = 0; k < c.maskW; ++k, ++cell) {
            int xs = x + k - c.anchorX;
            xs = xs < 0 ? 0 : (xs >= c.width ? c.width - 1 : xs);
            T v;
            std::memcpy(&v, s + xs, sizeof v);
            acc = Fold::one(acc, S::sum(v, valueAt<S>(c, cell)));
        }
    }
    return acc;
}

// Blocks registers of outputs from x0 on (Wide: 32 bytes each, else 16).
template <int Blocks, bool Wide, class S, class Fold>
void grayVectors(const GrayRowsCall& c, typename S::T start, int x0, int y, typename S::T* d) {
    constexpr int L = Wide ? S::kLanes : S::kLanes / 2;
    auto load = [](const typename S::T* p) {
        if constexpr (Wide) return S::load256(p);
        else return S::load128(p);
    };
    using V = decltype(load(nullptr));
    V acc[Blocks];
    for (int b = 0; b < Blocks; ++b) {
        if constexpr (Wide) acc[b] = S::set256(start);
        else acc[b] = S::set128(start);
    }
    int64_t cell = 0;
    for (int r = 0; r < c.maskH; ++r) {
        const typename S::T* s = sourceRow<S>(c, y, r) + (x0 - c.anchorX);
        for (int k = 0; k < c.maskW; ++k, ++cell) {
            const typename S::Cell m = S::cell(valueAt<S>(c, cell));
            for (int b = 0; b < Blocks; ++b) acc[b] = Fold::vec(acc[b], S::sum(load(s + k + b * L), m));
        }
    }
    for (int b = 0; b < Blocks; ++b) S::store(d + x0 + b * L, acc[b]);
}

template <class S, class Fold>
void grayRows(const GrayRowsCall& c, typename S::T start) {
    constexpr int L = S::kLanes, H = S::kLanes / 2;
    const int w = c.width;
    const int inner = c.anchorX < w ? c.anchorX : w;
    const int64_t reachRight = int64_t(c.maskW) - 1 - c.anchorX;
    const int innerEnd = int64_t(w) - reachRight > inner ? int(w - reachRight) : inner;
    for (int y = 0; y < c.height; ++y) {
        auto* d = reinterpret_cast<typename S::T*>(c.dst + y * c.dstStep);
        for (int x = 0; x < inner; ++x) {
            const typename S::T v = grayPixel<S, Fold>(c, start, x, y);
            std::memcpy(d + x, &v, sizeof v);
        }
        int x = inner;
        for (; x + 4 * L <= innerEnd; x += 4 * L) grayVectors<4, true, S, Fold>(c, start, x, y, d);
        for (; x + L <= innerEnd; x += L) grayVectors<1, true, S, Fold>(c, start, x, y, d);
        if (x < innerEnd) {
            // The last register ends at innerEnd and recomputes a few outputs
            // already written, with the same values.
            if (innerEnd - inner >= L) {
                grayVectors<1, true, S, Fold>(c, start, innerEnd - L, y, d);
            } else {
                for (; x + H <= innerEnd; x += H) grayVectors<1, false, S, Fold>(c, start, x, y, d);
                if (x < innerEnd && innerEnd - inner >= H) grayVectors<1, false, S, Fold>(c, start, innerEnd - H, y, d);
                else
                    for (; x < innerEnd; ++x) {
                        const typename S::T v = grayPixel<S, Fold>(c, start, x, y);
                        std::memcpy(d + x, &v, sizeof v);
                    }
            }
        }
        for (x = innerEnd; x < w; ++x) {
            const typename S::T v = grayPixel<S, Fold>(c, start, x, y);
            std::memcpy(d + x, &v, sizeof v);
        }
    }
}

}  // namespace

void grayDilateRows_8u(const GrayRowsCall& c) { grayRows<Sums8u, Fold8u<true>>(c, 0); }
void grayErodeRows_8u(const GrayRowsCall& c) { grayRows<Sums8u, Fold8u<false>>(c, 255); }

}  // namespace kbr::avx2
