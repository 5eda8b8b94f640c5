// AVX2 twins of the single-precision column kernels (column_32f.cpp): the
// same vector and single columns with the same orders of operations, eight
// columns a step. Where the SSE3 kernel streams a row, so does the twin: a
// 256-bit non-temporal store needs 32-byte alignment, so a row that starts
// 16 bytes off takes its first four columns in one 128-bit store.
#include "core/ordered_float_avx2.h"
#include "filter/pipeline/column_common_avx2.h"

namespace kbr::avx2 {
namespace {

using namespace column;

constexpr int64_t kStreamThreshold = 131072;

enum class Store { Unaligned, Stream };

// Sums and products with their operands in the written order, as in the
// SSE3 kernels.
using inorder::add;
using inorder::mul;

// Loads and broadcasts of eight or four columns, chosen by the vector type.
template <class V>
inline V ld(const float* p) {
    if constexpr (sizeof(V) == 32) return _mm256_loadu_ps(p);
    else return _mm_loadu_ps(p);
}
template <class V>
inline V broadcast(float k) {
    if constexpr (sizeof(V) == 32) return _mm256_set1_ps(k);
    else return _mm_set1_ps(k);
}

inline void put(float* p, __m256 v, Store s) {
    if (s == Store::Stream) _mm256_stream_ps(p, v);
    else _mm256_storeu_ps(p, v);
}
inline void put(float* p, __m128 v, Store s) {
    if (s == Store::Stream) _mm_stream_ps(p, v);
    else _mm_storeu_ps(p, v);
}

inline float at(const float* row, int x) { return load(row + x); }

// The row loop of the 3- and 5-tap kernels (columnFixed of column_32f.cpp):
// blocks of four columns, grouped here by eight, then single columns. A row
// whose source and destination rows are all 16-byte aligned streams when
// the output is large; its blocks start on the destination's 32-byte
// boundary after at most one block of four.
template <int K, class Block, class Single>
StatusCode columnFixed(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size, Block block,
                       Single single) {
    const int w = size.width;
    const bool large = int64_t(w) * size.height >= kStreamThreshold;
    for (int y = 0; y < size.height; ++y) {
        const float* const* rows = ppSrc + y;
        float* d = pDst + std::ptrdiff_t(y) * dstStep;
        bool aligned = aligned16(d);
        for (int j = 0; j < K; ++j) aligned = aligned && aligned16(rows[j]);
        const Store s = aligned && large ? Store::Stream : Store::Unaligned;
        int x = 0;
        if (s == Store::Stream && !aligned32(d) && w >= 4) {
            put(d, block(__m128{}, rows, 0), s);
            x = 4;
        }
        for (; x + 8 <= w; x += 8) put(d + x, block(__m256{}, rows, x), s);
        if (x + 4 <= w) {
            put(d + x, block(__m128{}, rows, x), s);
            x += 4;
        }
        for (; x < w; ++x) store(d + x, single(rows, x));
    }
    _mm_sfence();  // on every call, as the SSE3 kernel fences
    return StatusOk;
}

// One block of 8G columns of the general kernel from column x: taps in
// ascending order from k0 * r0.
template <int G, int K, class V>
inline void columnBlockN(const float* const* rows, int x, float* d, const float* k, int n, Store s) {
    if constexpr (K != 0) n = K;
    constexpr int L = sizeof(V) / 4;
    V acc[G];
    const V k0 = broadcast<V>(k[0]);
    for (int g = 0; g < G; ++g) acc[g] = mul(ld<V>(rows[0] + x + L * g), k0);
    for (int j = 1; j < n; ++j) {
        const float* r = rows[j] + x;
        const V kj = broadcast<V>(k[j]);
        for (int g = 0; g < G; ++g) acc[g] = add(acc[g], mul(ld<V>(r + L * g), kj));
    }
    for (int g = 0; g < G; ++g) put(d + x + L * g, acc[g], s);
}

// The block columns [0, w & ~7) of one row: 32, then 8 columns a step, after
// one block of four where a streamed row starts 16 bytes off a 32-byte
// boundary (and then one more of four at the end).
template <int K>
void columnBlocksN(const float* const* rows, float* d, int w, const float* k, int n, Store s) {
    const int w8 = w & ~7;
    int x = 0;
    int end = w8;
    if (s == Store::Stream && !aligned32(d) && w8 > 0) {
        columnBlockN<1, K, __m128>(rows, 0, d, k, n, s);
        x = 4;
        end = w8 - 4;
    }
    for (; x + 32 <= end; x += 32) columnBlockN<4, K, __m256>(rows, x, d, k, n, s);
    for (; x < end; x += 8) columnBlockN<1, K, __m256>(rows, x, d, k, n, s);
    if (end != w8) columnBlockN<1, K, __m128>(rows, end, d, k, n, s);
}

}  // namespace

StatusCode columnKernel3_32f(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size,
                             const float* pKernel) {
    const float k0 = pKernel[0], k1 = pKernel[1], k2 = pKernel[2];
    if (k0 == k2) {
        return columnFixed<3>(
            ppSrc, pDst, dstStep, size,
            [=](auto v, const float* const* r, int x) {
                using V = decltype(v);
                return add(mul(ld<V>(r[1] + x), broadcast<V>(k1)),
                           mul(add(ld<V>(r[0] + x), ld<V>(r[2] + x)), broadcast<V>(k0)));
            },
            [=](const float* const* r, int x) {
                return add(mul(k1, at(r[1], x)), mul(k0, add(at(r[0], x), at(r[2], x))));
            });
    }
    return columnFixed<3>(
        ppSrc, pDst, dstStep, size,
        [=](auto v, const float* const* r, int x) {
            using V = decltype(v);
            return add(add(mul(ld<V>(r[0] + x), broadcast<V>(k0)), mul(ld<V>(r[1] + x), broadcast<V>(k1))),
                       mul(ld<V>(r[2] + x), broadcast<V>(k2)));
        },
        [=](const float* const* r, int x) {
            return add(add(mul(k0, at(r[0], x)), mul(k1, at(r[1], x))), mul(k2, at(r[2], x)));
        });
}

StatusCode columnKernel5_32f(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size,
                             const float* pKernel) {
    const float k0 = pKernel[0], k1 = pKernel[1], k2 = pKernel[2], k3 = pKernel[3], k4 = pKernel[4];
    if (k0 == k4 && k1 == k3) {
        return columnFixed<5>(
            ppSrc, pDst, dstStep, size,
            [=](auto v, const float* const* r, int x) {
                using V = decltype(v);
                const V outer = mul(add(ld<V>(r[0] + x), ld<V>(r[4] + x)), broadcast<V>(k0));
                const V inner = mul(add(ld<V>(r[1] + x), ld<V>(r[3] + x)), broadcast<V>(k1));
                return add(inner, add(mul(ld<V>(r[2] + x), broadcast<V>(k2)), outer));
            },
            [=](const float* const* r, int x) {
                return add(add(mul(k2, at(r[2], x)), mul(k1, add(at(r[1], x), at(r[3], x)))),
                           mul(k0, add(at(r[0], x), at(r[4], x))));
            });
    }
    return columnFixed<5>(
        ppSrc, pDst, dstStep, size,
        [=](auto v, const float* const* r, int x) {
            using V = decltype(v);
            const V p0 = mul(ld<V>(r[0] + x), broadcast<V>(k0)), p1 = mul(ld<V>(r[1] + x), broadcast<V>(k1));
            const V p2 = mul(ld<V>(r[2] + x), broadcast<V>(k2)), p3 = mul(ld<V>(r[3] + x), broadcast<V>(k3));
            const V p4 = mul(ld<V>(r[4] + x), broadcast<V>(k4));
            return add(add(p2, p3), add(p4, add(p0, p1)));
        },
        [=](const float* const* r, int x) {
            const float s01 = add(mul(k0, at(r[0], x)), mul(k1, at(r[1], x)));
            return add(add(add(s01, mul(k2, at(r[2], x))), mul(k3, at(r[3], x))), mul(k4, at(r[4], x)));
        });
}

StatusCode columnKernelN_32f(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size,
                             const float* pKernel, int kernelSize) {
    const int w = size.width, n = kernelSize, q = n / 8;
    const bool large = int64_t(w) * size.height >= kStreamThreshold;
    for (int y = 0; y < size.height; ++y) {
        const float* const* rows = ppSrc + y;
        float* d = pDst + std::ptrdiff_t(y) * dstStep;
        const Store s = aligned16(d) && large ? Store::Stream : Store::Unaligned;
        withTaps(n, [&](auto K) { columnBlocksN<decltype(K)::value>(rows, d, w, pKernel, n, s); });
        // Single columns: eight partial sums over whole groups of eight taps,
        // then the remaining taps from the last one down.
        for (int x = w & ~7; x < w; ++x) {
            float total = 0.0f;
            if (q >= 1) {
                float p[8] = {};
                for (int g = 0; g < q; ++g)
                    for (int m = 0; m < 8; ++m) p[m] = add(p[m], mul(pKernel[8 * g + m], at(rows[8 * g + m], x)));
                total = p[0];
                for (int m = 1; m < 8; ++m) total = add(total, p[m]);
            }
            for (int j = n - 1; j >= 8 * q; --j) total = add(total, mul(pKernel[j], at(rows[j], x)));
            store(d + x, total);
        }
    }
    _mm_sfence();
    return StatusOk;
}

}  // namespace kbr::avx2
