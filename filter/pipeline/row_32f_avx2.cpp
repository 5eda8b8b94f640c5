// AVX2 twins of the whole-image 32f one-channel row kernels: groups of
// eight outputs where the SSE3 kernels take four, the same sums per output.
// The first group of a row (its left neighbours come from the extended row)
// and a group of four left over go as 128-bit steps; the outputs after the
// groups go one at a time, as in the SSE3 kernels.
#include <immintrin.h>

#include <cstdint>

#include "filter/pipeline/row_avx2.h"

namespace kbr::avx2 {
namespace {

enum Slot { SlotFixed = 0, SlotRepeat = 1, SlotWrap = 2, SlotReflect = 3, SlotReflectEdge = 4 };

inline float loadOne(const float* p) {
    float v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

// Pixel i of a source row extended past its ends by the slot's rule.
template <int S>
inline float extended(const float* s, int64_t w, int64_t i, float v) {
    if (i >= 0 && i < w) return loadOne(s + i);
    const bool left = i < 0;
    switch (S) {
        case SlotFixed: return v;
        case SlotRepeat: return loadOne(s + (left ? 0 : w - 1));
        case SlotWrap: return loadOne(s + (left ? w + i : i - w));
        case SlotReflect: return loadOne(s + (left ? -i : 2 * w - 2 - i));
        default: return loadOne(s + (left ? -i - 1 : 2 * w - 1 - i));
    }
}

inline __m256 add(__m256 a, __m256 b) { return _mm256_add_ps(a, b); }
inline __m128 add(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
inline __m256 mul(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }
inline __m128 mul(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }

// One group from its window vectors, in the SSE3 kernels' order.
template <int K, bool Sym, class V>
inline V group(const V* t, const V* win) {
    if constexpr (K == 3) {
        return add(add(mul(t[0], win[0]), mul(t[1], win[1])), mul(t[2], win[2]));
    } else if constexpr (Sym) {
        return add(add(mul(t[0], add(win[0], win[4])), mul(t[2], win[2])), mul(t[1], add(win[1], win[3])));
    } else {
        return add(add(add(mul(t[0], win[0]), mul(t[2], win[2])), mul(t[4], win[4])),
                   add(mul(t[1], win[1]), mul(t[3], win[3])));
    }
}

enum class Store { Unaligned, Aligned, Stream };

template <int K, int S, bool Sym>
void rowImage(const float* pSrc, float* const* ppDst, int64_t n, int64_t height, int64_t srcGap,
              const float* pBorderValue, const float* taps, int64_t cacheFits) {
    const int64_t w = n + (K - 1) / 2;
    const int stride = K == 3 ? 1 : 4;
    float k[K];
    for (int j = 0; j < K; ++j) k[j] = taps[j * stride];
    __m128 t4[K];
    __m256 t8[K];
    for (int j = 0; j < K; ++j) {
        t4[j] = _mm_set1_ps(k[j]);
        t8[j] = _mm256_set1_ps(k[j]);
    }
    const int64_t groups = n & ~int64_t(3);
    const float* s = pSrc;
    for (int64_t r = 0; r < height; ++r) {
        float* d = ppDst[r];
        const float v = S == SlotFixed ? *pBorderValue : 0.0f;
        auto at = [&](int64_t i) { return extended<S>(s, w, i, v); };
        Store mode = Store::Unaligned;
        if ((reinterpret_cast<uintptr_t>(s) & 15) == 0 && (reinterpret_cast<uintptr_t>(d) & 15) == 0)
            mode = cacheFits ? Store::Aligned : Store::Stream;
        auto step4 = [&](int64_t x) {
            __m128 win[K];
            for (int j = 0; j < K; ++j) {
                const int64_t p = x - K / 2 + j;
                win[j] = p >= 0 ? _mm_loadu_ps(s + p) : _mm_setr_ps(at(p), at(p + 1), at(p + 2), at(p + 3));
            }
            const __m128 o = group<K, Sym>(t4, win);
            if (mode == Store::Stream) _mm_stream_ps(d + x, o);
            else _mm_storeu_ps(d + x, o);
        };
        int64_t x = 0;
        if (groups > 0) {
            step4(0);  // the left neighbours of the first group lie beyond the row
            x = 4;
        }
        // Non-temporal stores of eight need a 32-byte boundary.
        if (mode == Store::Stream && x < groups && (reinterpret_cast<uintptr_t>(d + x) & 31) != 0) {
            step4(x);
            x += 4;
        }
        for (; x + 8 <= groups; x += 8) {
            __m256 win[K];
            for (int j = 0; j < K; ++j) win[j] = _mm256_loadu_ps(s + x - K / 2 + j);
            const __m256 o = group<K, Sym>(t8, win);
            if (mode == Store::Stream) _mm256_stream_ps(d + x, o);
            else _mm256_storeu_ps(d + x, o);
        }
        if (x < groups) step4(x);
        for (x = groups; x < w; ++x) {
            float o;
            if constexpr (K == 3) {
                o = (k[0] * at(x - 1) + k[1] * at(x)) + k[2] * at(x + 1);
            } else if constexpr (Sym) {
                o = (k[0] * (at(x - 2) + at(x + 2)) + k[2] * at(x)) + k[1] * (at(x - 1) + at(x + 1));
            } else {
                o = ((k[0] * at(x - 2) + k[2] * at(x)) + k[4] * at(x + 2)) + (k[1] * at(x - 1) + k[3] * at(x + 1));
            }
            __builtin_memcpy(d + x, &o, sizeof o);
        }
        s = reinterpret_cast<const float*>(reinterpret_cast<const char*>(s + w) + srcGap);
    }
}

}  // namespace

// The same slots as the SSE3 tables.
const RowImageKernel_32f rowImage3Table_32f_C1[5] = {
    rowImage<3, SlotFixed, false>, rowImage<3, SlotRepeat, false>, rowImage<3, SlotWrap, false>,
    rowImage<3, SlotReflect, false>, rowImage<3, SlotRepeat, false>};
const RowImageKernel_32f rowImage5Table_32f_C1[5] = {
    rowImage<5, SlotFixed, false>, rowImage<5, SlotRepeat, false>, rowImage<5, SlotWrap, false>,
    rowImage<5, SlotReflect, false>, rowImage<5, SlotReflectEdge, false>};
const RowImageKernel_32f rowImage5SymTable_32f_C1[5] = {
    rowImage<5, SlotFixed, true>, rowImage<5, SlotRepeat, true>, rowImage<5, SlotWrap, true>,
    rowImage<5, SlotReflect, true>, rowImage<5, SlotReflectEdge, true>};

}  // namespace kbr::avx2
