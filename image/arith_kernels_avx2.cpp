// The 32f subtraction and one-channel clamp on 32-byte registers. Both are
// one operation per element (b - a, or a compare and a select of one of two
// operands), so any split of a row between registers and single elements
// gives the bits of the SSE3 kernels: the same instruction per element under
// the caller's MXCSR, NaN operands in the same order, the chosen operand's
// exact bits. Every access lies inside the row's n elements; the stores are
// ordinary ones, as in the SSE3 kernels.
//
// This unit may call no inline code of a shared header (it would be compiled
// for AVX2 under a name the SSE3 units share), so its few helpers are its own.
#include "image/arith_kernels_avx2.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace kbr::avx2 {
namespace {

inline float loadOne(const float* p) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void storeOne(float* p, float v) { std::memcpy(p, &v, sizeof v); }

inline bool floatAligned(const void* p) { return reinterpret_cast<uintptr_t>(p) % sizeof(float) == 0; }
inline bool aligned32(const void* p) { return reinterpret_cast<uintptr_t>(p) % 32 == 0; }

// Runs a row of n elements: element i by one(i), 8 elements from i by
// wide(i) (a __m256), 4 by narrow(i) (a __m128). A float-aligned destination
// is first brought to a 32-byte boundary one element at a time.
template <class One, class Wide, class Narrow>
inline void runRow(float* d, int64_t n, One one, Wide wide, Narrow narrow) {
    int64_t i = 0;
    if (floatAligned(d))
        for (; i < n && !aligned32(d + i); ++i) storeOne(d + i, one(i));
    for (; i + 16 <= n; i += 16) {
        _mm256_storeu_ps(d + i, wide(i));
        _mm256_storeu_ps(d + i + 8, wide(i + 8));
    }
    if (i + 8 <= n) {
        _mm256_storeu_ps(d + i, wide(i));
        i += 8;
    }
    if (i + 4 <= n) {
        _mm_storeu_ps(d + i, narrow(i));
        i += 4;
    }
    for (; i < n; ++i) storeOne(d + i, one(i));
}

// s < t ? s : t (kGreater) or s > t ? s : t, NaN and equal zeros giving t:
// a compare and a select, never minps/maxps (those flush a denormal operand
// under denormals-are-zero).
template <bool kGreater>
inline __m256 clamp(__m256 s, __m256 t) {
    return _mm256_blendv_ps(t, s, _mm256_cmp_ps(s, t, kGreater ? _CMP_LT_OS : _CMP_GT_OS));
}
template <bool kGreater>
inline __m128 clamp(__m128 s, __m128 t) {
    return _mm_blendv_ps(t, s, _mm_cmp_ps(s, t, kGreater ? _CMP_LT_OS : _CMP_GT_OS));
}

template <bool kGreater>
void clampRegion(const float* pSrc, int srcStep, float* pDst, int dstStep, int width, int height, float threshold) {
    const __m256 t8 = _mm256_set1_ps(threshold);
    const __m128 t4 = _mm_set1_ps(threshold);
    for (int64_t y = 0; y < height; ++y) {
        const float* s = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(pSrc) + y * srcStep);
        float* d = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(pDst) + y * dstStep);
        runRow(
            d, width, [&](int64_t i) { return _mm_cvtss_f32(clamp<kGreater>(_mm_set_ss(loadOne(s + i)), t4)); },
            [&](int64_t i) { return clamp<kGreater>(_mm256_loadu_ps(s + i), t8); },
            [&](int64_t i) { return clamp<kGreater>(_mm_loadu_ps(s + i), t4); });
    }
}

}  // namespace

void subRow_32f(const float* a, const float* b, float* d, int32_t n) {
    runRow(
        d, n, [&](int64_t i) { return loadOne(b + i) - loadOne(a + i); },
        [&](int64_t i) { return _mm256_sub_ps(_mm256_loadu_ps(b + i), _mm256_loadu_ps(a + i)); },
        [&](int64_t i) { return _mm_sub_ps(_mm_loadu_ps(b + i), _mm_loadu_ps(a + i)); });
}

void thresholdClampKernel_32f_C1R(const float* s, int ss, float* d, int ds, int w, int h, const float* t,
                                  ThresholdForm form) {
    if (form != ThresholdLess) clampRegion<true>(s, ss, d, ds, w, h, loadOne(t));
    else clampRegion<false>(s, ss, d, ds, w, h, loadOne(t));
}

}  // namespace kbr::avx2
