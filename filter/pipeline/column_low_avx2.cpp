// AVX2 twins of the low-precision column kernels: the arithmetic of
// column_low_engine.h, sixteen columns a step. The block and single columns
// of every row are those of the SSE3 kernels (they differ in value once a
// sum leaves 16 bits), and so are the rows that take blocks at all; streamed
// rows start their 256-bit stores on a 32-byte boundary after at most one
// block of eight.
#include <immintrin.h>

#include <cstdint>

#include "core/inline.h"
#include "filter/pipeline/column_avx2.h"
#include "filter/pipeline/column_common_avx2.h"
#include "filter/pipeline/column_low_engine.h"
#include "filter/pipeline/lanes256_avx2.h"

namespace kbr::avx2 {
namespace {

using column::aligned32;
using columnlow::allAligned;
using columnlow::reciprocalQ14;
using columnlow::singleColumn;
using columnlow::sym16SingleRow;

// Same bound as the engine's kStreamThreshold, so the same outputs stream on both tiers.
constexpr int64_t kStreamThreshold = 262144;

// Empty tag that gives Lanes128 an instantiation of its own in this unit.
struct Tier {};

// Eight columns, VEX-encoded, taps from the sixteen-column vectors.
struct Lanes8 : pipeline::Lanes128<Tier> {
    using Narrow = Lanes8;
    static constexpr int C = 8;

    KBR_LANE I load(const int16_t* p) { return loadU(p); }
    // Stripes lie on 16-byte boundaries, so 128-bit stripe accesses can load and store aligned.
    KBR_LANE I getStripe(const int16_t* p) { return loadA(p); }
    KBR_LANE void putStripe(int16_t* p, I v) { storeA(p, v); }
    // The taps are broadcasts, so the low 128 bits hold the same value in every lane.
    KBR_LANE I tap(__m256i t) { return _mm256_castsi256_si128(t); }
    KBR_LANE void put(int16_t* p, I v, bool stream) {
        // A 128-bit streamed store needs p on a 16-byte boundary; blockRow only streams rows that
        // are aligned.
        if (stream) _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
        else _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    }
};

struct Lanes16 : Lanes256 {
    using Narrow = Lanes8;
    static constexpr int C = 16;

    KBR_LANE I load(const int16_t* p) { return loadU(p); }
    // Stripe starts are multiples of 8 elements (16 bytes) from a 32-byte base, so a 256-bit
    // access may be off a 32-byte boundary and must go unaligned.
    KBR_LANE I getStripe(const int16_t* p) { return loadU(p); }
    KBR_LANE void putStripe(int16_t* p, I v) { storeU(p, v); }
    KBR_LANE I tap(I t) { return t; }
    KBR_LANE void put(int16_t* p, I v, bool stream) {
        // A 256-bit streamed store needs p on a 32-byte boundary; blockRow's leading block of
        // eight provides it.
        if (stream) _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v);
        else _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }
};


inline __m256i block16(const int16_t* const* rows, std::ptrdiff_t x, const int16_t* k, int n, int divisor,
                       __m256i c) {
    return columnlow::block<Lanes16>(rows, x, k, n, divisor, c);
}
inline __m128i block8(const int16_t* const* rows, std::ptrdiff_t x, const int16_t* k, int n, int divisor,
                      __m256i c) {
    // The 8-column block takes the low half of the 256-bit reciprocal broadcast.
    return columnlow::block<Lanes8>(rows, x, k, n, divisor, Lanes8::tap(c));
}

inline void put(int16_t* p, __m256i v, bool stream) { Lanes16::put(p, v, stream); }
inline void put(int16_t* p, __m128i v, bool stream) { Lanes8::put(p, v, stream); }

// Block columns [0, end) of one row (end a multiple of 8). A streamed row is
// 16-byte aligned; one block of eight moves it to a 32-byte boundary.
template <class Block16, class Block8>
inline void blockRow(int16_t* d, int end, bool stream, Block16 b16, Block8 b8) {
    int x = 0;
    // For example, d at 16 mod 32 with end 40: eight at 0, sixteen at 8 and at 24, then x = 40 and
    // nothing is left.
    if (stream && !aligned32(d) && end >= 8) {
        put(d, b8(0), true);
        x = 8;
    }
    for (; x + 16 <= end; x += 16) put(d + x, b16(x), stream);
    // Because end is a multiple of 8, at most one block of eight remains here.
    if (x < end) put(d + x, b8(x), stream);
}

template <int K>
void lowFixed(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size, const int16_t* k,
              int divisor) {
    const int w = size.width;
    // 16384 / divisor truncated; for example, divisor 9 gives 1820.
    const int32_t c = reciprocalQ14(divisor);
    const __m256i vc = _mm256_set1_epi16(int16_t(c));
    const bool large = int64_t(w) * size.height > kStreamThreshold;
    for (int y = 0; y < size.height; ++y) {
        const int16_t* const* rows = ppSrc + y;
        int16_t* d = pDst + std::ptrdiff_t(y) * dstStep;
        // Alignment is retested on every row, as the SSE3 kernel does, because it decides the
        // block width and so which columns saturate.
        const bool aligned = allAligned(rows, K) && pipeline::at16(d);
        // For example, w = 45 gives end 32 for an aligned row and 40 for any other row; columns 32
        // to 39 are then single or block columns depending on alignment.
        const int end = aligned ? w & ~15 : w & ~7;
        blockRow(
            d, end, aligned && large, [&](int x) { return block16(rows, x, k, K, divisor, vc); },
            [&](int x) { return block8(rows, x, k, K, divisor, vc); });
        for (int x = end; x < w; ++x) storeElement(d + x, singleColumn(rows, x, k, K, divisor, c));
    }
    // Orders any streamed stores before later accesses.
    _mm_sfence();  // on every call, as the SSE3 kernels fence
}

// ---------------------------------------------------------------------------
// Symmetric 5-tap kernels with divisor 16.
// ---------------------------------------------------------------------------

using SymTaps = columnlow::SymTaps<Lanes16>;

// The blocks of one output row of the direct kernels, then its singles.
inline void sym16Row(const int16_t* const* r, int16_t* d, int w, const SymTaps& t, bool stream) {
    const int end = w & ~7;
    blockRow(
        d, end, stream, [&](int x) { return columnlow::sym16Block<Lanes16>(r, x, t); },
        [&](int x) { return columnlow::sym16Block<Lanes8>(r, x, t); });
    // Columns from end to w, at most seven, computed singly.
    sym16SingleRow(r, d, end, w, t);
}

// The direct kernels (see column_low.cpp): the same pairs of rows, and the
// same alignment retest for the rows after them.
void sym16Direct(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, int w, int h, const int16_t* k,
                 bool pairs, int pairLimit, bool stream) {
    const SymTaps t = columnlow::symTaps<Lanes16>(k);
    int y = 0;
    if (pairs) {
        // pairLimit bounds where a pair may start; for example, h = 6 with limit 2 pairs rows 0, 2
        // and 4, while limit 3 pairs rows 0 and 2 and leaves rows 4 and 5 to the loop below.
        for (; y <= h - pairLimit; y += 2) {
            int16_t* d0 = pDst + std::ptrdiff_t(y) * dstStep;
            sym16Row(ppSrc + y, d0, w, t, stream);
            sym16Row(ppSrc + y + 1, d0 + dstStep, w, t, stream);
        }
    }
    for (; y < h; ++y) {
        const int16_t* const* r = ppSrc + y;
        int16_t* d = pDst + std::ptrdiff_t(y) * dstStep;
        // A row whose five source rows or destination row is off a 16-byte boundary is computed
        // entirely in single columns.
        if (allAligned(r, 5) && pipeline::at16(d)) sym16Row(r, d, w, t, stream);
        else sym16SingleRow(r, d, 0, w, t);
    }
    // Only the streaming forms fence.
    if (stream) _mm_sfence();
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
    // The general kernel blocks up to a multiple of 16 columns regardless of alignment, never
    // streams, and does not fence.
    const int w = size.width;
    const int32_t c = reciprocalQ14(divisor);
    const __m256i vc = _mm256_set1_epi16(int16_t(c));
    const int end = w & ~15;
    for (int y = 0; y < size.height; ++y) {
        const int16_t* const* rows = ppSrc + y;
        int16_t* d = pDst + std::ptrdiff_t(y) * dstStep;
        for (int x = 0; x < end; x += 16) put(d + x, block16(rows, x, pKernel, kernelSize, divisor, vc), false);
        for (int x = end; x < w; ++x) storeElement(d + x, singleColumn(rows, x, pKernel, kernelSize, divisor, c));
    }
}

void columnKernel5Sym16AlignedStream_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, int width,
                                             int height, const int16_t* pKernel) {
    // No pairs: every row takes the per-row alignment retest, and the stores stream.
    sym16Direct(ppSrc, pDst, dstStep, width, height, pKernel, false, 0, true);
}

void columnKernel5Sym16Aligned_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, int width,
                                       int height, const int16_t* pKernel) {
    // Pairs may start up to h - 2, with cached stores.
    sym16Direct(ppSrc, pDst, dstStep, width, height, pKernel, true, 2, false);
}

void columnKernel5Sym16Stream_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, int width,
                                      int height, const int16_t* pKernel) {
    // Pairs may start up to h - 3, with streamed stores.
    sym16Direct(ppSrc, pDst, dstStep, width, height, pKernel, true, 3, true);
}

void columnKernel5Sym16_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, int width, int height,
                                const int16_t* pKernel) {
    sym16Direct(ppSrc, pDst, dstStep, width, height, pKernel, true, 3, false);
}

void columnKernel5Sym16Buffered_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int64_t dstGapBytes,
                                        int width, int height, const int16_t* pKernel, int16_t* stripes) {
    // Both buffered entries run the same walk; Lanes16 loads and stripe accesses are unaligned in
    // either case.
    columnlow::sym16Buffered<Lanes16>(ppSrc, pDst, dstGapBytes, width, height, pKernel, stripes);
}

void columnKernel5Sym16BufferedAligned_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int64_t dstGapBytes,
                                               int width, int height, const int16_t* pKernel, int16_t* stripes) {
    columnlow::sym16Buffered<Lanes16>(ppSrc, pDst, dstGapBytes, width, height, pKernel, stripes);
}

}  // namespace kbr::avx2
