// AVX2 twins of the whole-image 32f one-channel row kernels: groups of
// eight outputs where the SSE3 kernels take four, the same sums per output.
// The first group of a row (its left neighbours come from the extended row)
// and a group of four left over go as 128-bit steps; the outputs after the
// groups go one at a time, as in the SSE3 kernels.
#include <immintrin.h>

#include <cstdint>

#include "filter/pipeline/row_avx2.h"
#include "core/ordered_float_avx2.h"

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

// Sums and products in the written order: NaN payloads as in the SSE3 tier.
using inorder::add;
using inorder::mul;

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
                o = add(add(mul(k[0], at(x - 1)), mul(k[1], at(x))), mul(k[2], at(x + 1)));
            } else if constexpr (Sym) {
                o = add(add(mul(k[0], add(at(x - 2), at(x + 2))), mul(k[2], at(x))),
                        mul(k[1], add(at(x - 1), at(x + 1))));
            } else {
                o = add(add(add(mul(k[0], at(x - 2)), mul(k[2], at(x))), mul(k[4], at(x + 2))),
                        add(mul(k[1], at(x - 1)), mul(k[3], at(x + 1))));
            }
            __builtin_memcpy(d + x, &o, sizeof o);
        }
        s = reinterpret_cast<const float*>(reinterpret_cast<const char*>(s + w) + srcGap);
    }
}

// The interior kernels' block structure (row_32f.cpp): with streaming
// requested, single outputs first move the destination to a 16-byte
// boundary (at most maxLead of them); the groups of four follow while at
// least eight outputs remain after the one written; the rest are single.
// Here the groups go eight at a time, a group of four where one is left or
// where non-temporal stores of eight need a 32-byte boundary.
template <class Single, class Group>
void interiorBlocks(float* pDst, int64_t n, int64_t cacheFits, int maxLead, Single&& single, Group&& group) {
    auto aligned = [&](int64_t i, uintptr_t bytes) {
        return (reinterpret_cast<uintptr_t>(pDst + i) & (bytes - 1)) == 0;
    };
    int64_t i = 0;
    bool stream = false;
    if (!cacheFits) {
        while (i < maxLead && !aligned(i, 16)) single(i++);
        stream = aligned(i, 16);
    }
    const int64_t end = n - 8 - i >= 0 ? i + 4 * ((n - 8 - i) / 4 + 1) : i + 4;
    auto step4 = [&](int64_t x) {
        const __m128 v = group(x, __m128{});
        if (stream) _mm_stream_ps(pDst + x, v);
        else _mm_storeu_ps(pDst + x, v);
    };
    if (stream && i < end && !aligned(i, 32)) {
        step4(i);
        i += 4;
    }
    for (; i + 8 <= end; i += 8) {
        const __m256 v = group(i, __m256{});
        if (stream) _mm256_stream_ps(pDst + i, v);
        else _mm256_storeu_ps(pDst + i, v);
    }
    if (i < end) step4(i);
    for (i = end; i < n; ++i) single(i);
}

template <class V>
inline V loadV(const float* p) {
    if constexpr (sizeof(V) == 32) return _mm256_loadu_ps(p);
    else return _mm_loadu_ps(p);
}
template <class V>
inline V splat(float v) {
    if constexpr (sizeof(V) == 32) return _mm256_set1_ps(v);
    else return _mm_set1_ps(v);
}

}  // namespace

void rowKernel3_32f_C1(const float* pSrc, float* pDst, int64_t n, const float* taps, int64_t cacheFits) {
    if (n <= 0) return;
    const float k0 = taps[0], k1 = taps[1], k2 = taps[2];
    auto single = [&](int64_t i) {
        const float* s = pSrc + i;
        const float o = add(add(mul(k0, loadOne(s)), mul(k1, loadOne(s + 1))), mul(k2, loadOne(s + 2)));
        __builtin_memcpy(pDst + i, &o, sizeof o);
    };
    if (n < 12) {
        for (int64_t i = 0; i < n; ++i) single(i);
        return;
    }
    interiorBlocks(pDst, n, cacheFits, 3, single, [&](int64_t i, auto v) {
        using V = decltype(v);
        const V a = loadV<V>(pSrc + i), b = loadV<V>(pSrc + i + 1), c = loadV<V>(pSrc + i + 2);
        return add(add(mul(splat<V>(k0), a), mul(splat<V>(k2), c)), mul(splat<V>(k1), b));
    });
}

void rowKernel5_32f_C1(const float* pSrc, float* pDst, int64_t n, const float* taps, int64_t cacheFits) {
    if (n <= 0) return;
    const float k0 = taps[0], k1 = taps[4], k2 = taps[8], k3 = taps[12], k4 = taps[16];
    auto single = [&](int64_t i) {
        const float* s = pSrc + i;
        auto at = [s](int j) { return loadOne(s + j); };
        const float o =
            add(add(mul(k2, at(2)), mul(k3, at(3))), add(add(mul(k0, at(0)), mul(k1, at(1))), mul(k4, at(4))));
        __builtin_memcpy(pDst + i, &o, sizeof o);
    };
    interiorBlocks(pDst, n, cacheFits, 5, single, [&](int64_t i, auto v) {
        using V = decltype(v);
        const float* s = pSrc + i;
        const V a = mul(splat<V>(k0), loadV<V>(s)), b = mul(splat<V>(k1), loadV<V>(s + 1));
        const V c = mul(splat<V>(k2), loadV<V>(s + 2)), d = mul(splat<V>(k3), loadV<V>(s + 3));
        const V e = mul(splat<V>(k4), loadV<V>(s + 4));
        return add(add(add(a, d), e), add(b, c));
    });
}

void rowKernel5Sym_32f_C1(const float* pSrc, float* pDst, int64_t n, const float* taps, int64_t cacheFits) {
    if (n <= 0) return;
    const float k2 = taps[8], k3 = taps[12], k4 = taps[16];
    auto single = [&](int64_t i) {
        const float* s = pSrc + i;
        auto at = [s](int j) { return loadOne(s + j); };
        const float o = add(add(mul(k4, add(at(0), at(4))), mul(k3, add(at(1), at(3)))), mul(k2, at(2)));
        __builtin_memcpy(pDst + i, &o, sizeof o);
    };
    interiorBlocks(pDst, n, cacheFits, 5, single, [&](int64_t i, auto v) {
        using V = decltype(v);
        const float* s = pSrc + i;
        const V ae = add(loadV<V>(s), loadV<V>(s + 4));
        const V bd = add(loadV<V>(s + 1), loadV<V>(s + 3));
        return add(add(mul(splat<V>(k4), ae), mul(splat<V>(k3), bd)), mul(splat<V>(k2), loadV<V>(s + 2)));
    });
}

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
