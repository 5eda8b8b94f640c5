// The arithmetic of the lens-correction kernels on the lanes of a tier: one
// formula, written once over these, gives the vector groups (four lanes, or
// eight on the AVX2 tier, undistort_lanes_avx2.h) and the single pixels of a
// row tail the same operations in the same order. Every form takes 128-bit
// broadcast values (widen) and names its siblings: Narrow the four-lane
// form, One the one on lane 0. The forms are templates over the tier's tag,
// so the two tiers never share a compiled function.
#pragma once

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstdint>
#include <type_traits>

#include "core/element.h"
#include "core/inline.h"
#include "core/lanes128.h"

namespace kbr {

template <class Tier>
struct UndistortOne;

template <class Tier>
struct UndistortLanes4 {
    using F = __m128;
    using I = __m128i;
    using Narrow = UndistortLanes4;
    using One = UndistortOne<Tier>;
    static constexpr int kLanes = 4;
    static constexpr int kFull = 0xF;

    KBR_LANE F add(F a, F b) { return _mm_add_ps(a, b); }
    KBR_LANE F sub(F a, F b) { return _mm_sub_ps(a, b); }
    KBR_LANE F mul(F a, F b) { return _mm_mul_ps(a, b); }
    KBR_LANE F set1(float v) { return _mm_set1_ps(v); }
    KBR_LANE F widen(__m128 v) { return v; }
    KBR_LANE I cvtt(F v) { return _mm_cvttps_epi32(v); }
    KBR_LANE F cvt(I v) { return _mm_cvtepi32_ps(v); }
    KBR_LANE void storeF(float* p, F v) { _mm_storeu_ps(p, v); }
    KBR_LANE void storeI(int32_t* p, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    // Column tables: four columns at a 16-byte boundary.
    KBR_LANE F loadTable(const float* p) { return _mm_load_ps(p); }
    KBR_LANE void storeTable(float* p, F v) { _mm_store_ps(p, v); }
    // Lanes whose position is inside: 0 <= sx < lastColumn, 0 <= sy <
    // lastRow (ordered comparisons: a NaN is outside).
    KBR_LANE int inside(F sx, F sy, F lastColumn, F lastRow) {
        const __m128 zero = _mm_setzero_ps();
        const __m128 in = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(sx, zero), _mm_cmpge_ps(sy, zero)),
                                     _mm_and_ps(_mm_cmplt_ps(sx, lastColumn), _mm_cmplt_ps(sy, lastRow)));
        return _mm_movemask_ps(in);
    }

    // The samples at offset `at` from the lanes' pixel pointers, as floats
    // (the integers converted exactly).
    template <class T>
    KBR_LANE F gather(const T* const* p, int64_t at) {
        if constexpr (std::is_same_v<T, float>)
            return _mm_setr_ps(loadElement(p[0] + at), loadElement(p[1] + at), loadElement(p[2] + at),
                               loadElement(p[3] + at));
        else
            return _mm_cvtepi32_ps(_mm_setr_epi32(loadElement(p[0] + at), loadElement(p[1] + at),
                                                  loadElement(p[2] + at), loadElement(p[3] + at)));
    }

    // The lanes' values of one channel, pixels N elements apart from d on;
    // integers truncated (the values lie in the element's range).
    template <int N, class T>
    KBR_LANE void store(T* d, F v) {
        if constexpr (std::is_same_v<T, float>) {
            if constexpr (N == 1) {
                _mm_storeu_ps(d, v);
            } else {
                alignas(16) float out[4];
                _mm_store_ps(out, v);
                for (int k = 0; k < 4; ++k) storeElement(d + k * N, out[k]);
            }
        } else {
            const __m128i i = _mm_cvttps_epi32(v);
            if constexpr (N == 1 && sizeof(T) == 1) {
                const __m128i words = _mm_packs_epi32(i, i);
                storeElement(reinterpret_cast<int32_t*>(d), _mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
            } else if constexpr (N == 1) {
                const __m128i low = _mm_srai_epi32(_mm_slli_epi32(i, 16), 16);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packs_epi32(low, low));
            } else {
                alignas(16) int32_t out[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(out), i);
                for (int k = 0; k < 4; ++k) storeElement(d + k * N, T(out[k]));
            }
        }
    }
};

// Lane 0 alone, in a 128-bit register.
template <class Tier>
struct UndistortOne {
    using F = __m128;
    using I = __m128i;
    using One = UndistortOne;
    static constexpr int kLanes = 1;
    static constexpr int kFull = 0x1;

    KBR_LANE F add(F a, F b) { return _mm_add_ss(a, b); }
    KBR_LANE F sub(F a, F b) { return _mm_sub_ss(a, b); }
    KBR_LANE F mul(F a, F b) { return _mm_mul_ss(a, b); }
    KBR_LANE F set1(float v) { return _mm_set1_ps(v); }
    KBR_LANE F widen(__m128 v) { return v; }
    KBR_LANE I cvtt(F v) { return _mm_cvttps_epi32(v); }
    KBR_LANE F cvt(I v) { return _mm_cvtepi32_ps(v); }
    KBR_LANE void storeF(float* p, F v) { _mm_storeu_ps(p, v); }
    KBR_LANE void storeI(int32_t* p, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    KBR_LANE F loadTable(const float* p) { return _mm_load_ss(p); }
    KBR_LANE void storeTable(float* p, F v) { _mm_store_ss(p, v); }
    KBR_LANE int inside(F sx, F sy, F lastColumn, F lastRow) {
        return UndistortLanes4<Tier>::inside(sx, sy, lastColumn, lastRow) & kFull;
    }
};

// The SSE3 tier's forms.
using Packed = UndistortLanes4<simd::Sse3Tier>;
using Single = UndistortOne<simd::Sse3Tier>;

KBR_INLINE __m128 broadcast(__m128 v) { return _mm_shuffle_ps(v, v, 0); }

// The column counters: four lanes 0, 1, 2, 3 growing by 4, then one lane
// growing by 1.
KBR_INLINE __m128 firstColumns() { return _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f); }

// Three column tables of W4 floats each (W4: the width rounded up to a
// multiple of 4) from a 32-byte aligned work buffer, written and read a
// group of columns or one column at a time.
struct ColumnTables {
    float* at[3];
};

KBR_INLINE ColumnTables columnTables(uint8_t* pBuffer, int64_t width) {
    float* base = reinterpret_cast<float*>(pBuffer);
    const int64_t w4 = (width + 3) / 4 * 4;
    return ColumnTables{{base, base + w4, base + 2 * w4}};
}

template <class Op>
KBR_INLINE void storeColumns(const ColumnTables& c, int64_t j, const typename Op::F v[3]) {
    for (int k = 0; k < 3; ++k) Op::storeTable(c.at[k] + j, v[k]);
}

template <class Op>
KBR_INLINE void loadColumns(const ColumnTables& c, int64_t j, typename Op::F v[3]) {
    for (int k = 0; k < 3; ++k) v[k] = Op::loadTable(c.at[k] + j);
}

// Runs column(op, j, x) over a row of `width` columns: groups of W's lanes,
// then of four, then one. The column counter x is that of four lanes growing
// by 4 whatever the group: a group of eight takes two of its steps, so every
// column's x is the same float on every tier (the sums are exact below
// 2^24, and take the same roundings above).
template <class W = Packed, class Column>
KBR_INLINE void eachColumn(int64_t width, Column&& column) {
    using N4 = typename W::Narrow;
    using One = typename W::One;
    const __m128 four = _mm_set1_ps(4.0f), one = _mm_set1_ps(1.0f);
    __m128 x = firstColumns();
    int64_t j = 0;
    if constexpr (W::kLanes == 8) {
        for (; j + 8 <= width; j += 8) {
            const __m128 next = N4::add(x, four);
            column(W{}, j, W::join(x, next));
            x = N4::add(next, four);
        }
    }
    for (; j + 4 <= width; j += 4, x = N4::add(x, four)) column(N4{}, j, x);
    for (; j < width; ++j, x = One::add(x, one)) column(One{}, j, x);
}

}  // namespace kbr
