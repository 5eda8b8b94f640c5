// AVX2 twins of the low-precision column kernels (column_low.cpp): 16-bit
// lanes, wrapping sums and products, sixteen columns a step. The block and
// single columns of every row are those of the SSE3 kernels (they differ in
// value once a sum leaves 16 bits), and so are the rows that take blocks at
// all; streamed rows start their 256-bit stores on a 32-byte boundary after
// at most one block of eight.
#include "filter/pipeline/column_common_avx2.h"

namespace kbr::avx2 {
namespace {

using namespace column;

constexpr int64_t kStreamThreshold = 262144;

bool allAligned(const int16_t* const* rows, int count) {
    for (int j = 0; j < count; ++j)
        if (!aligned16(rows[j])) return false;
    return true;
}

inline int32_t reciprocalQ14(int divisor) { return int32_t(16384.0f / float(divisor)); }

inline __m256i ld(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline __m128i ld8(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline void put(int16_t* p, __m256i v, bool stream) {
    if (stream) _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v);
    else _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
inline void put(int16_t* p, __m128i v, bool stream) {
    if (stream) _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
    else _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// floor(s * c / 2^14) of the wrapped sums, saturated; the per-lane unpacks
// and pack keep the column order.
inline __m256i scaleBlock(__m256i s, __m256i c) {
    const __m256i lo = _mm256_mullo_epi16(s, c), hi = _mm256_mulhi_epi16(s, c);
    return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_unpacklo_epi16(lo, hi), 14),
                              _mm256_srai_epi32(_mm256_unpackhi_epi16(lo, hi), 14));
}
inline __m128i scaleBlock(__m128i s, __m128i c) {
    const __m128i lo = _mm_mullo_epi16(s, c), hi = _mm_mulhi_epi16(s, c);
    return _mm_packs_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(lo, hi), 14),
                           _mm_srai_epi32(_mm_unpackhi_epi16(lo, hi), 14));
}

inline int16_t singleColumn(const int16_t* const* rows, std::ptrdiff_t x, const int16_t* k, int n, int divisor,
                            int32_t c) {
    uint32_t s = 0;
    for (int j = 0; j < n; ++j) s += uint32_t(int32_t(load(rows[j] + x)) * int32_t(k[j]));
    if (divisor == 1) return int16_t(uint16_t(s));
    return int16_t(uint16_t(uint32_t(int32_t(s * uint32_t(c)) >> 14)));
}

// Sixteen or eight block columns from x: the wrapped sum in tap order, then
// the scaling.
inline __m256i block16(const int16_t* const* rows, std::ptrdiff_t x, const int16_t* k, int n, int divisor,
                       __m256i c) {
    __m256i acc = _mm256_mullo_epi16(ld(rows[0] + x), _mm256_set1_epi16(k[0]));
    for (int j = 1; j < n; ++j)
        acc = _mm256_add_epi16(acc, _mm256_mullo_epi16(ld(rows[j] + x), _mm256_set1_epi16(k[j])));
    return divisor != 1 ? scaleBlock(acc, c) : acc;
}
inline __m128i block8(const int16_t* const* rows, std::ptrdiff_t x, const int16_t* k, int n, int divisor,
                      __m256i c) {
    __m128i acc = _mm_mullo_epi16(ld8(rows[0] + x), _mm_set1_epi16(k[0]));
    for (int j = 1; j < n; ++j) acc = _mm_add_epi16(acc, _mm_mullo_epi16(ld8(rows[j] + x), _mm_set1_epi16(k[j])));
    return divisor != 1 ? scaleBlock(acc, _mm256_castsi256_si128(c)) : acc;
}

// Block columns [0, end) of one row (end a multiple of 8). A streamed row is
// 16-byte aligned; one block of eight moves it to a 32-byte boundary.
template <class Block16, class Block8>
inline void blockRow(int16_t* d, int end, bool stream, Block16 b16, Block8 b8) {
    int x = 0;
    if (stream && !aligned32(d) && end >= 8) {
        put(d, b8(0), true);
        x = 8;
    }
    for (; x + 16 <= end; x += 16) put(d + x, b16(x), stream);
    if (x < end) put(d + x, b8(x), stream);
}

template <int K>
void lowFixed(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, ImageSize size, const int16_t* k,
              int divisor) {
    const int w = size.width;
    const int32_t c = reciprocalQ14(divisor);
    const __m256i vc = _mm256_set1_epi16(int16_t(c));
    const bool large = int64_t(w) * size.height > kStreamThreshold;
    for (int y = 0; y < size.height; ++y) {
        const int16_t* const* rows = ppSrc + y;
        int16_t* d = pDst + std::ptrdiff_t(y) * dstStep;
        const bool aligned = allAligned(rows, K) && aligned16(d);
        const int end = aligned ? w & ~15 : w & ~7;
        blockRow(
            d, end, aligned && large, [&](int x) { return block16(rows, x, k, K, divisor, vc); },
            [&](int x) { return block8(rows, x, k, K, divisor, vc); });
        for (int x = end; x < w; ++x) store(d + x, singleColumn(rows, x, k, K, divisor, c));
    }
    _mm_sfence();  // on every call, as the SSE3 kernels fence
}

// ---------------------------------------------------------------------------
// Symmetric 5-tap kernels with divisor 16.
// ---------------------------------------------------------------------------

struct SymTaps {
    __m256i k0, k1, k2;
    int32_t s0, s1, s2;
    explicit SymTaps(const int16_t* k)
        : k0(_mm256_set1_epi16(k[0])), k1(_mm256_set1_epi16(k[1])), k2(_mm256_set1_epi16(k[2])), s0(k[0]), s1(k[1]),
          s2(k[2]) {}
};

inline __m256i sym16Block16(const int16_t* const* r, std::ptrdiff_t x, const SymTaps& t) {
    const __m256i outer = _mm256_add_epi16(ld(r[0] + x), ld(r[4] + x));
    const __m256i inner = _mm256_add_epi16(ld(r[1] + x), ld(r[3] + x));
    const __m256i pairs = _mm256_add_epi16(_mm256_mullo_epi16(outer, t.k0), _mm256_mullo_epi16(inner, t.k1));
    const __m256i s = _mm256_add_epi16(pairs, _mm256_mullo_epi16(ld(r[2] + x), t.k2));
    return _mm256_srai_epi16(s, 4);
}

inline __m128i sym16Block8(const int16_t* const* r, std::ptrdiff_t x, const SymTaps& t) {
    const __m128i k0 = _mm256_castsi256_si128(t.k0), k1 = _mm256_castsi256_si128(t.k1),
                  k2 = _mm256_castsi256_si128(t.k2);
    const __m128i outer = _mm_add_epi16(ld8(r[0] + x), ld8(r[4] + x));
    const __m128i inner = _mm_add_epi16(ld8(r[1] + x), ld8(r[3] + x));
    const __m128i s = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(outer, k0), _mm_mullo_epi16(inner, k1)),
                                    _mm_mullo_epi16(ld8(r[2] + x), k2));
    return _mm_srai_epi16(s, 4);
}

inline int16_t sym16Single(const int16_t* const* r, std::ptrdiff_t x, const SymTaps& t) {
    auto at = [x, r](int j) { return int32_t(load(r[j] + x)); };
    const uint32_t s = uint32_t(t.s0) * uint32_t(at(0) + at(4)) + uint32_t(t.s1) * uint32_t(at(1) + at(3)) +
                       uint32_t(t.s2) * uint32_t(at(2));
    return int16_t(int16_t(uint16_t(s)) >> 4);
}

inline void sym16SingleRow(const int16_t* const* r, int16_t* d, int from, int w, const SymTaps& t) {
    for (int x = from; x < w; ++x) store(d + x, sym16Single(r, x, t));
}

// The blocks of one output row of the direct kernels, then its singles.
inline void sym16Row(const int16_t* const* r, int16_t* d, int w, const SymTaps& t, bool stream) {
    const int end = w & ~7;
    blockRow(
        d, end, stream, [&](int x) { return sym16Block16(r, x, t); }, [&](int x) { return sym16Block8(r, x, t); });
    sym16SingleRow(r, d, end, w, t);
}

// The direct kernels (see column_low.cpp): the same pairs of rows, and the
// same alignment retest for the rows after them.
void sym16Direct(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, int w, int h, const int16_t* k,
                 bool pairs, int pairLimit, bool stream) {
    const SymTaps t(k);
    int y = 0;
    if (pairs) {
        for (; y <= h - pairLimit; y += 2) {
            int16_t* d0 = pDst + std::ptrdiff_t(y) * dstStep;
            sym16Row(ppSrc + y, d0, w, t, stream);
            sym16Row(ppSrc + y + 1, d0 + dstStep, w, t, stream);
        }
    }
    for (; y < h; ++y) {
        const int16_t* const* r = ppSrc + y;
        int16_t* d = pDst + std::ptrdiff_t(y) * dstStep;
        if (allAligned(r, 5) && aligned16(d)) sym16Row(r, d, w, t, stream);
        else sym16SingleRow(r, d, 0, w, t);
    }
    if (stream) _mm_sfence();
}

inline __m128i loadPartial(const int16_t* p, int n) {
    alignas(16) int16_t tmp[8] = {};
    std::memcpy(tmp, p, std::size_t(n) * 2);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(tmp));
}

inline void storePartial(int16_t* p, __m128i v, int n) {
    alignas(16) int16_t tmp[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(tmp), v);
    std::memcpy(p, tmp, std::size_t(n) * 2);
}

// The buffered kernels (see column_low.cpp): the same six stripes of wrapped
// products and partial sums, sixteen columns a step and the last (at most
// fifteen) columns in the SSE3 kernel's steps of eight.
template <int Bytes>
struct Lanes;
template <>
struct Lanes<32> {
    static __m256i mul(__m256i a, __m256i b) { return _mm256_mullo_epi16(a, b); }
    static __m256i add(__m256i a, __m256i b) { return _mm256_add_epi16(a, b); }
    static __m256i shift(__m256i a) { return _mm256_srai_epi16(a, 4); }
    static __m256i tap(__m256i k) { return k; }
    static __m256i get(const int16_t* s) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)); }
    static void put(int16_t* s, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(s), v); }
};
template <>
struct Lanes<16> {
    static __m128i mul(__m128i a, __m128i b) { return _mm_mullo_epi16(a, b); }
    static __m128i add(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
    static __m128i shift(__m128i a) { return _mm_srai_epi16(a, 4); }
    static __m128i tap(__m256i k) { return _mm256_castsi256_si128(k); }
    static __m128i get(const int16_t* s) { return _mm_load_si128(reinterpret_cast<const __m128i*>(s)); }
    static void put(int16_t* s, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(s), v); }
};

void sym16Buffered(const int16_t* const* ppSrc, int16_t* pDst, int64_t dstGapBytes, int w, int h, const int16_t* k,
                   int16_t* stripes) {
    const SymTaps t(k);
    const std::ptrdiff_t P = (std::ptrdiff_t(w) + 7) & ~std::ptrdiff_t(7);
    int16_t* S[6];
    for (int i = 0; i < 6; ++i) S[i] = stripes + i * P;
    const std::ptrdiff_t rowAdvance = std::ptrdiff_t(w) * 2 + dstGapBytes;
    auto nextRow = [rowAdvance](int16_t* d) {
        return reinterpret_cast<int16_t*>(reinterpret_cast<uint8_t*>(d) + rowAdvance);
    };
    // Loads and stores of 16 columns, or of 8 with the last w mod 8 columns
    // touched alone.
    auto ldv = [w](auto v, const int16_t* row, std::ptrdiff_t x) {
        if constexpr (sizeof(v) == 32) return ld(row + x);
        else return x + 8 <= w ? ld8(row + x) : loadPartial(row + x, int(w - x));
    };
    auto stv = [w](int16_t* d, std::ptrdiff_t x, auto v) {
        if constexpr (sizeof(v) == 32) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), v);
        else if (x + 8 <= w) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), v);
        else storePartial(d + x, v, int(w - x));
    };
    // Every column range of a row: sixteen at a time, then eight.
    auto columns = [w](auto step) {
        std::ptrdiff_t x = 0;
        for (; x + 16 <= w; x += 16) step(__m256i{}, x);
        for (; x < w; x += 8) step(__m128i{}, x);
    };

    int16_t* d = pDst;
    for (int y = 0; y < 2 && y < h; ++y) {
        const int16_t* const* r = ppSrc + y;
        int16_t *sA = y == 0 ? S[0] : S[2], *sB = y == 0 ? S[1] : S[3], *sC = y == 0 ? S[4] : S[5];
        columns([&](auto v, std::ptrdiff_t x) {
            using L = Lanes<sizeof(v)>;
            const auto k0 = L::tap(t.k0), k1 = L::tap(t.k1), k2 = L::tap(t.k2);
            const auto r0 = ldv(v, r[0], x), r1 = ldv(v, r[1], x), r2 = ldv(v, r[2], x), r3 = ldv(v, r[3], x),
                       r4 = ldv(v, r[4], x);
            const auto k0r4 = L::mul(r4, k0);
            const auto sum =
                L::add(L::add(L::add(L::add(L::mul(r0, k0), L::mul(r1, k1)), L::mul(r2, k2)), L::mul(r3, k1)), k0r4);
            stv(d, x, L::shift(sum));
            L::put(sA + x, L::mul(r2, k0));
            L::put(sB + x, L::add(L::mul(r3, k1), L::mul(r4, k2)));
            L::put(sC + x, k0r4);
        });
        d = nextRow(d);
    }
    for (int y = 2; y < h; ++y) {
        const int16_t* r3 = ppSrc[y + 3];
        const int16_t* r4 = ppSrc[y + 4];
        columns([&](auto v, std::ptrdiff_t x) {
            using L = Lanes<sizeof(v)>;
            const auto k0 = L::tap(t.k0), k1 = L::tap(t.k1), k2 = L::tap(t.k2);
            const auto k1r3 = L::mul(ldv(v, r3, x), k1);
            const auto v4 = ldv(v, r4, x);
            const auto k0r4 = L::mul(v4, k0);
            stv(d, x, L::shift(L::add(L::add(L::add(L::get(S[0] + x), L::get(S[1] + x)), k1r3), k0r4)));
            L::put(S[0] + x, k0r4);
            L::put(S[1] + x, L::add(k1r3, L::mul(v4, k2)));
        });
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
    const __m256i vc = _mm256_set1_epi16(int16_t(c));
    const int end = w & ~15;
    for (int y = 0; y < size.height; ++y) {
        const int16_t* const* rows = ppSrc + y;
        int16_t* d = pDst + std::ptrdiff_t(y) * dstStep;
        for (int x = 0; x < end; x += 16) put(d + x, block16(rows, x, pKernel, kernelSize, divisor, vc), false);
        for (int x = end; x < w; ++x) store(d + x, singleColumn(rows, x, pKernel, kernelSize, divisor, c));
    }
}

void columnKernel5Sym16AlignedStream_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, int width,
                                             int height, const int16_t* pKernel) {
    sym16Direct(ppSrc, pDst, dstStep, width, height, pKernel, false, 0, true);
}

void columnKernel5Sym16Aligned_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, int width,
                                       int height, const int16_t* pKernel) {
    sym16Direct(ppSrc, pDst, dstStep, width, height, pKernel, true, 2, false);
}

void columnKernel5Sym16Stream_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, int width,
                                      int height, const int16_t* pKernel) {
    sym16Direct(ppSrc, pDst, dstStep, width, height, pKernel, true, 3, true);
}

void columnKernel5Sym16_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int dstStep, int width, int height,
                                const int16_t* pKernel) {
    sym16Direct(ppSrc, pDst, dstStep, width, height, pKernel, true, 3, false);
}

void columnKernel5Sym16Buffered_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int64_t dstGapBytes,
                                        int width, int height, const int16_t* pKernel, int16_t* stripes) {
    sym16Buffered(ppSrc, pDst, dstGapBytes, width, height, pKernel, stripes);
}

void columnKernel5Sym16BufferedAligned_Low_16s(const int16_t* const* ppSrc, int16_t* pDst, int64_t dstGapBytes,
                                               int width, int height, const int16_t* pKernel, int16_t* stripes) {
    sym16Buffered(ppSrc, pDst, dstGapBytes, width, height, pKernel, stripes);
}

}  // namespace kbr::avx2
