// Low-precision column kernels, SSE3 lanes: the arithmetic of
// column_low_engine.h (which says why block and single columns may differ)
// in blocks of eight columns, loaded aligned where every row allows.
#include <emmintrin.h>

#include <cstdint>

#include "core/align.h"
#include "core/element.h"
#include "core/platform.h"
#include "core/simd_tier.h"
#include "core/store_mode.h"
#include "filter/pipeline/column_avx2.h"
#include "filter/pipeline/column_kernels.h"
#include "filter/pipeline/column_low_engine.h"

namespace kbr {
namespace {

using columnlow::allAligned;
using columnlow::reciprocalQ14;
using columnlow::singleColumn;
using columnlow::sym16SingleRow;

struct Sse3Tier {};

// Eight columns, loaded aligned or not.
template <bool Aligned>
struct Lanes : pipeline::Lanes128<Sse3Tier> {
    using Narrow = Lanes;
    static constexpr int C = 8;
    [[gnu::always_inline]] static I load(const int16_t* p) { return Aligned ? loadA(p) : loadU(p); }
    [[gnu::always_inline]] static I getStripe(const int16_t* p) { return loadA(p); }
    [[gnu::always_inline]] static void putStripe(int16_t* p, I v) { storeA(p, v); }
    [[gnu::always_inline]] static I tap(I t) { return t; }
};

// Outputs of more than this many elements bypass the caches where the rows
// of a pass are aligned.
constexpr int64_t kStreamThreshold = 262144;

// Blocks of eight columns from `x` up to `end`.
template <bool AlignedLoads>
void blocks(const int16_t* const* rows, int16_t* d, int x, int end, const int16_t* k, int n, int divisor,
            __m128i c, bool alignedStoreWhereAligned, StoreMode mode) {
    for (; x + 8 <= end; x += 8) {
        const __m128i v = columnlow::block<Lanes<AlignedLoads>>(rows, x, k, n, divisor, c);
        const StoreMode m =
            alignedStoreWhereAligned ? (isAligned16(d + x) ? StoreMode::Aligned : StoreMode::Unaligned) : mode;
        storeVector(d + x, v, m);
    }
}

// The 3- and 5-tap kernels: blocks of 16 with aligned loads when the row's
// source rows and destination row are all aligned, else blocks of 8.
template <int K>
void lowFixed(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size, const int16_t* k,
              int divisor) {
    const int w = size.width;
    const int32_t c = reciprocalQ14(divisor);
    const __m128i vc = _mm_set1_epi16(int16_t(c));
    const bool large = int64_t(w) * size.height > kStreamThreshold;
    const StreamFence fence(true);  // on every call, streamed or not
    for (int y = 0; y < size.height; ++y) {
        const int16_t* const* rows = ppSrc + y;
        int16_t* d = pDst + ptrdiff_t(y) * dstStep;
        int end;
        if (allAligned(rows, K) && isAligned16(d)) {
            end = w & ~15;
            blocks<true>(rows, d, 0, end, k, K, divisor, vc, false, large ? StoreMode::Stream : StoreMode::Aligned);
        } else {
            end = w & ~7;
            blocks<false>(rows, d, 0, end, k, K, divisor, vc, false, StoreMode::Unaligned);
        }
        for (int x = end; x < w; ++x) storeElement(d + x, singleColumn(rows, x, k, K, divisor, c));
    }
}

// ---------------------------------------------------------------------------
// Symmetric 5-tap kernels with divisor 16: wrap16(k0(r0+r4) + k1(r1+r3) +
// k2 r2) >> 4 in every column, by whichever kernel.
// ---------------------------------------------------------------------------

using SymTaps = columnlow::SymTaps<Lanes<false>>;

template <bool AlignedLoads>
inline __m128i sym16Block(const int16_t* const* r, ptrdiff_t x, const SymTaps& t) {
    return columnlow::sym16Block<Lanes<AlignedLoads>>(r, x, t);
}

// One output row with the alignment retest: blocks only when the row's five
// source rows and its destination row are all aligned.
inline void sym16RetestedRow(const int16_t* const* r, int16_t* d, int w, const SymTaps& t, StoreMode mode) {
    int x = 0;
    if (allAligned(r, 5) && isAligned16(d))
        for (; x + 8 <= w; x += 8) storeVector(d + x, sym16Block<true>(r, x, t), mode);
    sym16SingleRow(r, d, x, w, t);
}

// The direct kernels: destination rows all aligned. Pairs of rows share the
// loads of their four common source rows; `pairLimit` is how close to the
// last row a pair may start (h - pairLimit).
template <bool AlignedLoads>
void sym16Direct(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, int w, int h, const int16_t* k,
                 bool pairs, int pairLimit, StoreMode mode) {
    const SymTaps t = columnlow::symTaps<Lanes<false>>(k);
    const StreamFence fence(mode == StoreMode::Stream);
    int y = 0;
    if (pairs) {
        for (; y <= h - pairLimit; y += 2) {
            const int16_t* const* r = ppSrc + y;
            int16_t* d0 = pDst + ptrdiff_t(y) * dstStep;
            int16_t* d1 = d0 + dstStep;
            int x = 0;
            for (; x + 8 <= w; x += 8) {
                storeVector(d0 + x, sym16Block<AlignedLoads>(r, x, t), mode);
                storeVector(d1 + x, sym16Block<AlignedLoads>(r + 1, x, t), mode);
            }
            sym16SingleRow(r, d0, x, w, t);
            sym16SingleRow(r + 1, d1, x, w, t);
        }
    }
    for (; y < h; ++y) sym16RetestedRow(ppSrc + y, pDst + ptrdiff_t(y) * dstStep, w, t, mode);
}

// The kernel of the process's instruction tier.
template <class Kernel>
Kernel* tierKernel(Kernel* sse3, Kernel* avx2) {
    return useAvx2() ? avx2 : sse3;
}

}  // namespace

void columnKernel3_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                           const int16_t* pKernel, int divisor) {
    lowFixed<3>(ppSrc, pDst, dstStep, size, pKernel, divisor);
}

void columnKernel5_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                           const int16_t* pKernel, int divisor) {
    lowFixed<5>(ppSrc, pDst, dstStep, size, pKernel, divisor);
}

void columnKernelN_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                           const int16_t* pKernel, int kernelSize, int divisor) {
    const int w = size.width;
    const int32_t c = reciprocalQ14(divisor);
    const __m128i vc = _mm_set1_epi16(int16_t(c));
    const int end = w & ~15;
    for (int y = 0; y < size.height; ++y) {
        const int16_t* const* rows = ppSrc + y;
        int16_t* d = pDst + ptrdiff_t(y) * dstStep;
        blocks<false>(rows, d, 0, end, pKernel, kernelSize, divisor, vc, true, StoreMode::Unaligned);
        for (int x = end; x < w; ++x) storeElement(d + x, singleColumn(rows, x, pKernel, kernelSize, divisor, c));
    }
}

void columnKernel5Sym16AlignedStream_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, int width,
                                             int height, const int16_t* pKernel) {
    sym16Direct<true>(ppSrc, pDst, dstStep, width, height, pKernel, false, 0, StoreMode::Stream);
}

void columnKernel5Sym16Aligned_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, int width,
                                       int height, const int16_t* pKernel) {
    sym16Direct<true>(ppSrc, pDst, dstStep, width, height, pKernel, true, 2, StoreMode::Aligned);
}

void columnKernel5Sym16Stream_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, int width,
                                      int height, const int16_t* pKernel) {
    sym16Direct<false>(ppSrc, pDst, dstStep, width, height, pKernel, true, 3, StoreMode::Stream);
}

void columnKernel5Sym16_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, int width, int height,
                                const int16_t* pKernel) {
    sym16Direct<false>(ppSrc, pDst, dstStep, width, height, pKernel, true, 3, StoreMode::Aligned);
}

void columnKernel5Sym16Buffered_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int64_t dstGapBytes,
                                        int width, int height, const int16_t* pKernel, int16_t* stripes) {
    columnlow::sym16Buffered<Lanes<false>>(ppSrc, pDst, dstGapBytes, width, height, pKernel, stripes);
}

void columnKernel5Sym16BufferedAligned_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int64_t dstGapBytes,
                                               int width, int height, const int16_t* pKernel, int16_t* stripes) {
    columnlow::sym16Buffered<Lanes<true>>(ppSrc, pDst, dstGapBytes, width, height, pKernel, stripes);
}

StatusCode columnPipeline3_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                                   const int16_t* pKernel, int divisor) {
    tierKernel(columnKernel3_Low_16s, avx2::columnKernel3_Low_16s)(ppSrc, pDst, dstStep, size, pKernel, divisor);
    return StatusOk;
}

StatusCode columnPipeline5_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                                   const int16_t* pKernel, int divisor, uint8_t* pBuffer) {
    int16_t* stripes = alignUp<int16_t>(pBuffer, 0, 32);
    const int w = size.width, h = size.height;
    const bool rowsAligned = allAligned(ppSrc, h + 4);
    const int16_t* k = pKernel;
    if (k[0] == k[4] && k[1] == k[3] && divisor == 16 && h >= 3) {
        if (isAligned16(pDst) && dstStep % 8 == 0) {
            const bool large = int64_t(w) * h > kStreamThreshold;
            const auto direct =
                rowsAligned
                    ? (large ? tierKernel(columnKernel5Sym16AlignedStream_Low_16s,
                                          avx2::columnKernel5Sym16AlignedStream_Low_16s)
                             : tierKernel(columnKernel5Sym16Aligned_Low_16s, avx2::columnKernel5Sym16Aligned_Low_16s))
                    : (large ? tierKernel(columnKernel5Sym16Stream_Low_16s, avx2::columnKernel5Sym16Stream_Low_16s)
                             : tierKernel(columnKernel5Sym16_Low_16s, avx2::columnKernel5Sym16_Low_16s));
            direct(ppSrc, pDst, dstStep, w, h, k);
        } else {
            const int64_t gap = (int64_t(dstStep) - w) * 2;
            const auto buffered =
                rowsAligned ? tierKernel(columnKernel5Sym16BufferedAligned_Low_16s,
                                         avx2::columnKernel5Sym16BufferedAligned_Low_16s)
                            : tierKernel(columnKernel5Sym16Buffered_Low_16s, avx2::columnKernel5Sym16Buffered_Low_16s);
            buffered(ppSrc, pDst, gap, w, h, k, stripes);
        }
        return StatusOk;
    }
    tierKernel(columnKernel5_Low_16s, avx2::columnKernel5_Low_16s)(ppSrc, pDst, dstStep, size, pKernel, divisor);
    return StatusOk;
}

StatusCode columnPipelineN_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size,
                                   const int16_t* pKernel, int kernelSize, int divisor) {
    tierKernel(columnKernelN_Low_16s, avx2::columnKernelN_Low_16s)(ppSrc, pDst, dstStep, size, pKernel, kernelSize,
                                                                   divisor);
    return StatusOk;
}

}  // namespace kbr
