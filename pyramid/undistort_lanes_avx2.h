// The AVX2 tier's eight-lane form of the lens-correction lanes
// (undistort_lanes.h). Included by the AVX2 unit of the family only.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <type_traits>

#include "core/element.h"
#include "core/inline.h"
#include "core/lanes256_avx2.h"
#include "pyramid/undistort_lanes.h"

namespace kbr::avx2 {

struct UndistortWide {
    using F = __m256;
    using I = __m256i;
    using Narrow = UndistortLanes4<Avx2Tier>;
    using One = UndistortOne<Avx2Tier>;
    static constexpr int kLanes = 8;
    static constexpr int kFull = 0xFF;

    KBR_LANE F add(F a, F b) { return _mm256_add_ps(a, b); }
    KBR_LANE F sub(F a, F b) { return _mm256_sub_ps(a, b); }
    KBR_LANE F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    KBR_LANE F set1(float v) { return _mm256_set1_ps(v); }
    // A four-lane value in both halves; two four-lane values side by side.
    KBR_LANE F widen(__m128 v) { return _mm256_set_m128(v, v); }
    KBR_LANE F join(__m128 lo, __m128 hi) { return _mm256_set_m128(hi, lo); }
    KBR_LANE I cvtt(F v) { return _mm256_cvttps_epi32(v); }
    KBR_LANE F cvt(I v) { return _mm256_cvtepi32_ps(v); }
    KBR_LANE void storeF(float* p, F v) { _mm256_storeu_ps(p, v); }
    KBR_LANE void storeI(int32_t* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    // Column tables: eight columns from a 16-byte boundary.
    KBR_LANE F loadTable(const float* p) { return _mm256_loadu_ps(p); }
    KBR_LANE void storeTable(float* p, F v) { _mm256_storeu_ps(p, v); }
    // The comparisons of the four-lane form (ordered, signalling).
    KBR_LANE int inside(F sx, F sy, F lastColumn, F lastRow) {
        const F zero = _mm256_setzero_ps();
        const F in = _mm256_and_ps(
            _mm256_and_ps(_mm256_cmp_ps(sx, zero, _CMP_GE_OS), _mm256_cmp_ps(sy, zero, _CMP_GE_OS)),
            _mm256_and_ps(_mm256_cmp_ps(sx, lastColumn, _CMP_LT_OS), _mm256_cmp_ps(sy, lastRow, _CMP_LT_OS)));
        return _mm256_movemask_ps(in);
    }

    template <class T>
    KBR_LANE F gather(const T* const* p, int64_t at) {
        static_assert(!std::is_same_v<T, float>);
        return _mm256_cvtepi32_ps(_mm256_setr_epi32(loadElement(p[0] + at), loadElement(p[1] + at),
                                                    loadElement(p[2] + at), loadElement(p[3] + at),
                                                    loadElement(p[4] + at), loadElement(p[5] + at),
                                                    loadElement(p[6] + at), loadElement(p[7] + at)));
    }

    // 8u: truncated, eight bytes in a row or N apart.
    template <int N, class T>
    KBR_LANE void store(T* d, F v) {
        static_assert(std::is_same_v<T, uint8_t>);
        const __m256i i = _mm256_cvttps_epi32(v);
        const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(i), _mm256_extracti128_si256(i, 1));
        const __m128i bytes = _mm_packus_epi16(words, words);
        if constexpr (N == 1) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d), bytes);
        } else {
            alignas(16) uint8_t out[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(out), bytes);
            for (int k = 0; k < 8; ++k) d[k * N] = out[k];
        }
    }
};

}  // namespace kbr::avx2
