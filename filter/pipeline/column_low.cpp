// Low-precision column kernels: 16-bit lanes all the way, sums and products
// wrapping modulo 2^16, division as a multiplication by a 14-bit fixed-point
// reciprocal. Columns computed in vector blocks saturate the scaled value;
// the columns after the last block form the sum in 32 bits and keep the low
// 16 bits of the scaled value. The two agree while the sum fits 16 bits;
// beyond that the block split (which follows pointer alignment) shows in the
// results, and callers rely on that split as it is.
#include <cstdint>
#include <cstring>

#include "core/align.h"
#include "core/element.h"
#include "core/platform.h"
#include "core/simd_tier.h"
#include "core/store_mode.h"
#include "filter/pipeline/column_avx2.h"
#include "filter/pipeline/column_kernels.h"

namespace kbr {
namespace {

bool allAligned(const int16_t* const* rows, int count) {
    for (int j = 0; j < count; ++j)
        if (!isAligned16(rows[j])) return false;
    return true;
}

// Outputs of more than this many elements bypass the caches where the rows
// of a pass are aligned.
constexpr int64_t kStreamThreshold = 262144;

template <bool Aligned>
inline __m128i load(const int16_t* p) {
    if constexpr (Aligned) return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    else return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The 14-bit reciprocal: 16384 / divisor in single precision, truncated.
inline int32_t reciprocalQ14(int divisor) { return int32_t(16384.0f / float(divisor)); }

// Block arithmetic: floor(s * c / 2^14) of the wrapped sums, saturated.
inline __m128i scaleBlock(__m128i s, __m128i c) {
    const __m128i lo = _mm_mullo_epi16(s, c), hi = _mm_mulhi_epi16(s, c);
    return _mm_packs_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(lo, hi), 14),
                           _mm_srai_epi32(_mm_unpackhi_epi16(lo, hi), 14));
}

// Single-column arithmetic: the sum in 32 bits (wrapping), the low 16 bits
// of floor(sum * c / 2^14) without saturation.
inline int16_t singleColumn(const int16_t* const* rows, ptrdiff_t x, const int16_t* k, int n, int divisor,
                            int32_t c) {
    uint32_t s = 0;
    for (int j = 0; j < n; ++j) s += uint32_t(int32_t(loadElement(rows[j] + x)) * int32_t(k[j]));
    if (divisor == 1) return int16_t(uint16_t(s));
    return int16_t(uint16_t(uint32_t(int32_t(s * uint32_t(c)) >> 14)));
}

template <bool AlignedLoads>
inline __m128i blockSum(const int16_t* const* rows, ptrdiff_t x, const int16_t* k, int n) {
    __m128i acc = _mm_mullo_epi16(load<AlignedLoads>(rows[0] + x), _mm_set1_epi16(k[0]));
    for (int j = 1; j < n; ++j)
        acc = _mm_add_epi16(acc, _mm_mullo_epi16(load<AlignedLoads>(rows[j] + x), _mm_set1_epi16(k[j])));
    return acc;
}

// Blocks of eight columns from `x` up to `end`.
template <bool AlignedLoads>
void blocks(const int16_t* const* rows, int16_t* d, int x, int end, const int16_t* k, int n, int divisor,
            __m128i c, bool alignedStoreWhereAligned, StoreMode mode) {
    for (; x + 8 <= end; x += 8) {
        __m128i v = blockSum<AlignedLoads>(rows, x, k, n);
        if (divisor != 1) v = scaleBlock(v, c);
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

struct SymTaps {
    __m128i k0, k1, k2;
    int32_t s0, s1, s2;
    explicit SymTaps(const int16_t* k)
        : k0(_mm_set1_epi16(k[0])), k1(_mm_set1_epi16(k[1])), k2(_mm_set1_epi16(k[2])), s0(k[0]), s1(k[1]),
          s2(k[2]) {}
};

template <bool AlignedLoads>
inline __m128i sym16Block(const int16_t* const* r, ptrdiff_t x, const SymTaps& t) {
    const __m128i outer = _mm_add_epi16(load<AlignedLoads>(r[0] + x), load<AlignedLoads>(r[4] + x));
    const __m128i inner = _mm_add_epi16(load<AlignedLoads>(r[1] + x), load<AlignedLoads>(r[3] + x));
    const __m128i s = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(outer, t.k0), _mm_mullo_epi16(inner, t.k1)),
                                    _mm_mullo_epi16(load<AlignedLoads>(r[2] + x), t.k2));
    return _mm_srai_epi16(s, 4);
}

inline int16_t sym16Single(const int16_t* const* r, ptrdiff_t x, const SymTaps& t) {
    // Tap times a pair sum can reach 2^31: unsigned, wrapping arithmetic.
    auto at = [x, r](int j) { return int32_t(loadElement(r[j] + x)); };
    const uint32_t s = uint32_t(t.s0) * uint32_t(at(0) + at(4)) + uint32_t(t.s1) * uint32_t(at(1) + at(3)) +
                       uint32_t(t.s2) * uint32_t(at(2));
    return int16_t(int16_t(uint16_t(s)) >> 4);
}

inline void sym16SingleRow(const int16_t* const* r, int16_t* d, int from, int w, const SymTaps& t) {
    for (int x = from; x < w; ++x) storeElement(d + x, sym16Single(r, x, t));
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
    const SymTaps t(k);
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

// Loads and stores of the last w mod 8 columns touch only those columns.
inline __m128i loadPartial(const int16_t* p, int n) {
    alignas(16) int16_t tmp[8] = {};
    std::memcpy(tmp, p, size_t(n) * 2);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(tmp));
}

inline void storePartial(int16_t* p, __m128i v, int n) {
    alignas(16) int16_t tmp[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(tmp), v);
    std::memcpy(p, tmp, size_t(n) * 2);
}

// The buffered routines keep wrapped products and partial sums in six
// stripes so that each output row from the third on reads two new source
// rows and forms three products per pixel.
template <bool AlignedLoads>
void sym16Buffered(const int16_t* const* ppSrc, int16_t* pDst, int64_t dstGapBytes, int w, int h,
                   const int16_t* k, int16_t* stripes) {
    const SymTaps t(k);
    const ptrdiff_t P = (ptrdiff_t(w) + 7) & ~ptrdiff_t(7);
    int16_t* S[6];
    for (int i = 0; i < 6; ++i) S[i] = stripes + i * P;
    const ptrdiff_t rowAdvance = ptrdiff_t(w) * 2 + dstGapBytes;
    auto nextRow = [rowAdvance](int16_t* d) {
        return reinterpret_cast<int16_t*>(reinterpret_cast<uint8_t*>(d) + rowAdvance);
    };
    auto ld = [w](const int16_t* row, ptrdiff_t x) {
        return x + 8 <= w ? load<AlignedLoads>(row + x) : loadPartial(row + x, int(w - x));
    };
    auto st = [w](int16_t* d, ptrdiff_t x, __m128i v) {
        if (x + 8 <= w) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), v);
        else storePartial(d + x, v, int(w - x));
    };
    auto mul = [](__m128i a, __m128i b) { return _mm_mullo_epi16(a, b); };
    auto add = [](__m128i a, __m128i b) { return _mm_add_epi16(a, b); };
    auto put = [](int16_t* s, ptrdiff_t x, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(s + x), v); };
    auto get = [](const int16_t* s, ptrdiff_t x) { return _mm_load_si128(reinterpret_cast<const __m128i*>(s + x)); };

    // Output rows 0 and 1 directly, seeding the stripes.
    int16_t* d = pDst;
    for (int y = 0; y < 2 && y < h; ++y) {
        const int16_t* const* r = ppSrc + y;
        int16_t *sA = y == 0 ? S[0] : S[2], *sB = y == 0 ? S[1] : S[3], *sC = y == 0 ? S[4] : S[5];
        for (ptrdiff_t x = 0; x < w; x += 8) {
            const __m128i r0 = ld(r[0], x), r1 = ld(r[1], x), r2 = ld(r[2], x), r3 = ld(r[3], x), r4 = ld(r[4], x);
            const __m128i k0r4 = mul(r4, t.k0);
            const __m128i sum = add(add(add(add(mul(r0, t.k0), mul(r1, t.k1)), mul(r2, t.k2)), mul(r3, t.k1)), k0r4);
            st(d, x, _mm_srai_epi16(sum, 4));
            put(sA, x, mul(r2, t.k0));
            put(sB, x, add(mul(r3, t.k1), mul(r4, t.k2)));
            put(sC, x, k0r4);
        }
        d = nextRow(d);
    }
    for (int y = 2; y < h; ++y) {
        const int16_t* r3 = ppSrc[y + 3];
        const int16_t* r4 = ppSrc[y + 4];
        for (ptrdiff_t x = 0; x < w; x += 8) {
            const __m128i k1r3 = mul(ld(r3, x), t.k1);
            const __m128i v4 = ld(r4, x);
            const __m128i k0r4 = mul(v4, t.k0);
            st(d, x, _mm_srai_epi16(add(add(add(get(S[0], x), get(S[1], x)), k1r3), k0r4), 4));
            put(S[0], x, k0r4);
            put(S[1], x, add(k1r3, mul(v4, t.k2)));
        }
        int16_t* const old[6] = {S[0], S[1], S[2], S[3], S[4], S[5]};
        S[0] = old[2];
        S[1] = old[3];
        S[2] = old[4];
        S[3] = old[1];
        S[4] = old[5];
        S[5] = old[0];
        d = nextRow(d);
    }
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
    sym16Buffered<false>(ppSrc, pDst, dstGapBytes, width, height, pKernel, stripes);
}

void columnKernel5Sym16BufferedAligned_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int64_t dstGapBytes,
                                               int width, int height, const int16_t* pKernel, int16_t* stripes) {
    sym16Buffered<true>(ppSrc, pDst, dstGapBytes, width, height, pKernel, stripes);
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
