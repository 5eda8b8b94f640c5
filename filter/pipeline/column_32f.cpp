// Column kernels of the single-precision pipeline: unscaled taps, no
// rounding to integers, every product and sum rounded on its own. The order
// of the additions differs between the vector blocks and the single columns
// of a row; callers see that in the last bit, so the orders below are fixed.
#include <algorithm>
#include <cstdint>

#include "core/align.h"
#include "core/element.h"
#include "core/ordered_float.h"
#include "core/platform.h"
#include "core/simd_tier.h"
#include "core/store_mode.h"
#include "filter/pipeline/column_avx2.h"
#include "filter/pipeline/column_kernels.h"
#include "filter/pipeline/row.h"
#include "filter/pipeline/tap_count.h"

namespace kbr {
namespace {

struct AlignedLoad {
    static __m128 load(const float* p) { return _mm_load_ps(p); }
};
struct UnalignedLoad {
    static __m128 load(const float* p) { return _mm_loadu_ps(p); }
};

// Outputs of this many floats or more bypass the caches when their rows allow.
constexpr int64_t kStreamThreshold = 131072;

// Sums and products with their operands in the written order (NaN payloads).
using inorder::add;
using inorder::mul;
inline __m128 mul(__m128 a, float k) { return mul(a, _mm_set1_ps(k)); }

// Sample x of a row in the scalar columns: rows and destinations may start at
// any byte, not only at multiples of 4.
inline float at(const float* row, int x) { return loadElement(row + x); }

// Shared row loop of the 3- and 5-tap kernels: blocks of four columns whose
// loads and stores follow the alignment of the row's K source rows and its
// destination row, then single columns.
template <int K, class Block, class Single>
StatusCode columnFixed(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size, Block block,
                       Single single) {
    const int w = size.width;
    const bool large = int64_t(w) * size.height >= kStreamThreshold;
    // Fenced on every call, streamed or not: the caller may hand the rows to
    // another thread right after the call.
    const StreamFence fence(true);
    for (int y = 0; y < size.height; ++y) {
        const float* const* rows = ppSrc + y;
        float* d = pDst + ptrdiff_t(y) * dstStep;
        bool aligned = isAligned16(d);
        for (int j = 0; j < K; ++j) aligned = aligned && isAligned16(rows[j]);
        int x = 0;
        if (aligned) {
            const StoreMode mode = large ? StoreMode::Stream : StoreMode::Aligned;
            for (; x + 4 <= w; x += 4) storeVector(d + x, block(AlignedLoad{}, rows, x), mode);
        } else {
            for (; x + 4 <= w; x += 4) storeVector(d + x, block(UnalignedLoad{}, rows, x), StoreMode::Unaligned);
        }
        for (; x < w; ++x) storeElement(d + x, single(rows, x));
    }
    return StatusOk;
}

// One block of 4G columns of the general kernel from column x on: taps in
// ascending order from k0*r0; bk holds each tap broadcast.
template <int G, int K, class Load>
inline void columnBlockN(const float* const* rows, int x, float* d, const __m128* bk, int n, StoreMode mode) {
    if constexpr (K != 0) n = K;  // a fixed length unrolls the tap loop
    __m128 acc[G];
    for (int g = 0; g < G; ++g) acc[g] = mul(Load::load(rows[0] + x + 4 * g), bk[0]);
    for (int j = 1; j < n; ++j) {
        const float* r = rows[j] + x;
        for (int g = 0; g < G; ++g) acc[g] = add(acc[g], mul(Load::load(r + 4 * g), bk[j]));
    }
    for (int g = 0; g < G; ++g) storeVector(d + x + 4 * g, acc[g], mode);
}

// The blocks of eight columns, thirty-two at a time where the row has them
// (eight sums in flight, one broadcast tap for all); the order within a
// column is the same either way.
template <int K, class Load>
void columnBlocksN(const float* const* rows, float* d, int w, const __m128* bk, int n, StoreMode mode) {
    const int w8 = w & ~7;
    int x = 0;
    for (; x + 32 <= w8; x += 32) columnBlockN<8, K, Load>(rows, x, d, bk, n, mode);
    for (; x < w8; x += 8) columnBlockN<2, K, Load>(rows, x, d, bk, n, mode);
}

}  // namespace

StatusCode columnKernel3_32f(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size,
                             const float* pKernel) {
    const float k0 = pKernel[0], k1 = pKernel[1], k2 = pKernel[2];
    // Blocks and single columns share the order of each form.
    if (k0 == k2) {
        return columnFixed<3>(
            ppSrc, pDst, dstStep, size,
            [=](auto L, const float* const* r, int x) {
                return add(mul(L.load(r[1] + x), k1), mul(add(L.load(r[0] + x), L.load(r[2] + x)), k0));
            },
            [=](const float* const* r, int x) {
                return add(mul(k1, at(r[1], x)), mul(k0, add(at(r[0], x), at(r[2], x))));
            });
    }
    return columnFixed<3>(
        ppSrc, pDst, dstStep, size,
        [=](auto L, const float* const* r, int x) {
            return add(add(mul(L.load(r[0] + x), k0), mul(L.load(r[1] + x), k1)), mul(L.load(r[2] + x), k2));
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
            [=](auto L, const float* const* r, int x) {
                const __m128 outer = mul(add(L.load(r[0] + x), L.load(r[4] + x)), k0);
                const __m128 inner = mul(add(L.load(r[1] + x), L.load(r[3] + x)), k1);
                return add(inner, add(mul(L.load(r[2] + x), k2), outer));
            },
            [=](const float* const* r, int x) {
                return add(add(mul(k2, at(r[2], x)), mul(k1, add(at(r[1], x), at(r[3], x)))),
                           mul(k0, add(at(r[0], x), at(r[4], x))));
            });
    }
    return columnFixed<5>(
        ppSrc, pDst, dstStep, size,
        [=](auto L, const float* const* r, int x) {
            const __m128 p0 = mul(L.load(r[0] + x), k0), p1 = mul(L.load(r[1] + x), k1);
            const __m128 p2 = mul(L.load(r[2] + x), k2), p3 = mul(L.load(r[3] + x), k3);
            const __m128 p4 = mul(L.load(r[4] + x), k4);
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
    // One test for the whole call decides between aligned and unaligned loads.
    const bool unalignedRows =
        rowPointersUnaligned(reinterpret_cast<const void* const*>(ppSrc), size.height + n - 1) != 0;
    const bool large = int64_t(w) * size.height >= kStreamThreshold;
    const StreamFence fence(true);  // on every call, as in columnFixed
    // Taps broadcast once per call, on the stack for the common lengths.
    constexpr int kLocalTaps = 64;
    __m128 local[kLocalTaps];
    for (int j = 0; j < std::min(n, kLocalTaps); ++j) local[j] = _mm_set1_ps(pKernel[j]);
    for (int y = 0; y < size.height; ++y) {
        const float* const* rows = ppSrc + y;
        float* d = pDst + ptrdiff_t(y) * dstStep;
        const StoreMode mode = !isAligned16(d) ? StoreMode::Unaligned : large ? StoreMode::Stream : StoreMode::Aligned;
        if (n <= kLocalTaps) {
            withTapCount(n, [&](auto K) {
                if (unalignedRows) columnBlocksN<K, UnalignedLoad>(rows, d, w, local, n, mode);
                else columnBlocksN<K, AlignedLoad>(rows, d, w, local, n, mode);
            });
        } else {
            for (int x = 0; x + 8 <= w; x += 8) {
                __m128 acc[2];
                for (int g = 0; g < 2; ++g) acc[g] = mul(_mm_loadu_ps(rows[0] + x + 4 * g), pKernel[0]);
                for (int j = 1; j < n; ++j)
                    for (int g = 0; g < 2; ++g)
                        acc[g] = add(acc[g], mul(_mm_loadu_ps(rows[j] + x + 4 * g), pKernel[j]));
                for (int g = 0; g < 2; ++g) storeVector(d + x + 4 * g, acc[g], mode);
            }
        }
        // Single columns: eight partial sums over whole groups of eight taps,
        // then the remaining taps from the last one down.
        for (int x = w & ~7; x < w; ++x) {
            float total = 0.0f;
            if (q >= 1) {
                float s[8] = {};
                for (int c = 0; c < q; ++c)
                    for (int m = 0; m < 8; ++m) s[m] = add(s[m], mul(pKernel[8 * c + m], at(rows[8 * c + m], x)));
                total = s[0];
                for (int m = 1; m < 8; ++m) total = add(total, s[m]);
            }
            for (int j = n - 1; j >= 8 * q; --j) total = add(total, mul(pKernel[j], at(rows[j], x)));
            storeElement(d + x, total);
        }
    }
    return StatusOk;
}

StatusCode columnPipeline3_32f(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size,
                               const float* pKernel) {
    return (useAvx2() ? avx2::columnKernel3_32f : columnKernel3_32f)(ppSrc, pDst, dstStep, size, pKernel);
}

StatusCode columnPipeline5_32f(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size,
                               const float* pKernel) {
    return (useAvx2() ? avx2::columnKernel5_32f : columnKernel5_32f)(ppSrc, pDst, dstStep, size, pKernel);
}

StatusCode columnPipelineN_32f(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size,
                               const float* pKernel, int kernelSize) {
    return (useAvx2() ? avx2::columnKernelN_32f : columnKernelN_32f)(ppSrc, pDst, dstStep, size, pKernel,
                                                                      kernelSize);
}

}  // namespace kbr
