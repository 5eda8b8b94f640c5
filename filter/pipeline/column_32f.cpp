// Column kernels of the single-precision pipeline, SSE3 lanes: the
// arithmetic of column_32f_engine.h over rows walked in blocks of four
// columns, loaded aligned where every row of the block allows.
#include <algorithm>
#include <cstdint>

#include "core/align.h"
#include "core/element.h"
#include "core/ordered_float.h"
#include "core/platform.h"
#include "core/simd_tier.h"
#include "core/store_mode.h"
#include "filter/pipeline/column_32f_engine.h"
#include "filter/pipeline/column_avx2.h"
#include "filter/pipeline/column_kernels.h"
#include "filter/pipeline/row.h"
#include "filter/pipeline/tap_count.h"

namespace kbr {
namespace {

// Four columns, loaded aligned or not; sums and products with their
// operands in the written order (NaN payloads), for vectors and scalars.
template <bool Aligned>
struct Lanes {
    using F = __m128;
    static constexpr int N = 4;
    [[gnu::always_inline]] static F load(const float* p) { return Aligned ? _mm_load_ps(p) : _mm_loadu_ps(p); }
    [[gnu::always_inline]] static F set1(float k) { return _mm_set1_ps(k); }
    [[gnu::always_inline]] static F tap(F broadcast) { return broadcast; }
    [[gnu::always_inline]] static F tap(float k) { return _mm_set1_ps(k); }
    [[gnu::always_inline]] static F add(F a, F b) { return inorder::add(a, b); }
    [[gnu::always_inline]] static F mul(F a, F b) { return inorder::mul(a, b); }
    [[gnu::always_inline]] static float add(float a, float b) { return inorder::add(a, b); }
    [[gnu::always_inline]] static float mul(float a, float b) { return inorder::mul(a, b); }
    [[gnu::always_inline]] static void put(float* p, F v, StoreMode mode) { storeVector(p, v, mode); }
};
using AlignedLanes = Lanes<true>;
using UnalignedLanes = Lanes<false>;
using Scalar = UnalignedLanes;

// Outputs of this many floats or more bypass the caches when their rows allow.
constexpr int64_t kStreamThreshold = 131072;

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
            for (; x + 4 <= w; x += 4) storeVector(d + x, block(AlignedLanes{}, rows, x), mode);
        } else {
            for (; x + 4 <= w; x += 4) storeVector(d + x, block(UnalignedLanes{}, rows, x), StoreMode::Unaligned);
        }
        for (; x < w; ++x) storeElement(d + x, single(rows, x));
    }
    return StatusOk;
}

// The blocks of eight columns, thirty-two at a time where the row has them
// (eight sums in flight, one broadcast tap for all); the order within a
// column is the same either way.
template <int K, class V>
void columnBlocksN(const float* const* rows, float* d, int w, const __m128* bk, int n, StoreMode mode) {
    const int w8 = w & ~7;
    int x = 0;
    for (; x + 32 <= w8; x += 32) column32f::columnBlockN<8, K, V>(rows, x, d, bk, n, mode);
    for (; x < w8; x += 8) column32f::columnBlockN<2, K, V>(rows, x, d, bk, n, mode);
}

}  // namespace

StatusCode columnKernel3_32f(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size,
                             const float* pKernel) {
    const column32f::Column3<Scalar> k{pKernel[0], pKernel[1], pKernel[2]};
    return column32f::withForms<Scalar>(
        k, [&](auto block, auto single) { return columnFixed<3>(ppSrc, pDst, dstStep, size, block, single); });
}

StatusCode columnKernel5_32f(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size,
                             const float* pKernel) {
    const column32f::Column5<Scalar> k{pKernel[0], pKernel[1], pKernel[2], pKernel[3], pKernel[4]};
    return column32f::withForms<Scalar>(
        k, [&](auto block, auto single) { return columnFixed<5>(ppSrc, pDst, dstStep, size, block, single); });
}

StatusCode columnKernelN_32f(const float* const* ppSrc, float* pDst, int dstStep, ImageSize size,
                             const float* pKernel, int kernelSize) {
    const int w = size.width, n = kernelSize;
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
                if (unalignedRows) columnBlocksN<K, UnalignedLanes>(rows, d, w, local, n, mode);
                else columnBlocksN<K, AlignedLanes>(rows, d, w, local, n, mode);
            });
        } else {
            for (int x = 0; x + 8 <= w; x += 8)
                column32f::columnBlockN<2, 0, UnalignedLanes>(rows, x, d, pKernel, n, mode);
        }
        for (int x = w & ~7; x < w; ++x) storeElement(d + x, column32f::singleN<Scalar>(rows, pKernel, n, x));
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
