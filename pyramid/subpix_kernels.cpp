// Row kernels of the sub-pixel copies and of the windows with intersection.
//
// Every destination pixel is computed from its own 2x2 source block with the
// same operations in the vector blocks and in the single pixels after them,
// so a value never depends on its column. The paired kernels compute two
// destination rows per pass from three source rows, loading and converting
// the middle one once.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/element.h"
#include "core/memory.h"
#include "core/platform.h"
#include "core/rows.h"
#include "pyramid/subpix.h"

namespace kbr {
namespace {

// ---------------------------------------------------------------------------
// Float weights
// ---------------------------------------------------------------------------

template <class S>
inline __m128 load4(const S* p) {
    if constexpr (sizeof(S) == 4) {
        return _mm_loadu_ps(p);
    } else if constexpr (sizeof(S) == 2) {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, _mm_setzero_si128()));
    } else {
        const __m128i v = _mm_cvtsi32_si128(loadElement(reinterpret_cast<const int32_t*>(p)));
        const __m128i zero = _mm_setzero_si128();
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero));
    }
}

template <class S>
inline float load1(const S* p) {
    return float(loadElement(p));
}

// 16u results: limited to 0 ... 65535 (a NaN to 0), then converted in the
// caller's rounding mode, so that no value wraps.
inline __m128i limited16u(__m128 v) {
    return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(65535.0f)));
}
inline uint16_t limited16u(float v) {
    const __m128 lim = _mm_min_ss(_mm_max_ss(_mm_set_ss(v), _mm_setzero_ps()), _mm_set_ss(65535.0f));
    return uint16_t(_mm_cvtss_si32(lim));
}

// Four int32 in 0 ... 65535 (or any, keeping the low 16 bits) to uint16.
inline __m128i low16(__m128i v) { return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16); }

template <class D>
inline void store4(D* p, __m128 v) {
    if constexpr (sizeof(D) == 4) {
        _mm_storeu_ps(p, v);
    } else {
        const __m128i i = low16(limited16u(v));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(i, i));
    }
}

template <class D>
inline void store1(D* p, float v) {
    if constexpr (sizeof(D) == 4) storeElement(p, v);
    else storeElement(p, limited16u(v));
}

// The float pixel arithmetic: (s00 w00 + s01 w01) + (s10 w10 + s11 w11).
template <class S, class D>
struct FloatPixels {
    using Src = S;
    using Dst = D;
    static constexpr int64_t kBlock = 4;
    __m128 w00, w01, w10, w11;
    float f00, f01, f10, f11;

    explicit FloatPixels(const SubpixWeights32f& w)
        : w00(w.w00), w01(w.w01), w10(w.w10), w11(w.w11), f00(_mm_cvtss_f32(w.w00)), f01(_mm_cvtss_f32(w.w01)),
          f10(_mm_cvtss_f32(w.w10)), f11(_mm_cvtss_f32(w.w11)) {}

    __m128 mix(__m128 a0, __m128 a1, __m128 b0, __m128 b1) const {
        const __m128 upper = _mm_add_ps(_mm_mul_ps(a0, w00), _mm_mul_ps(a1, w01));
        const __m128 lower = _mm_add_ps(_mm_mul_ps(b0, w10), _mm_mul_ps(b1, w11));
        return _mm_add_ps(upper, lower);
    }
    float mix(float a0, float a1, float b0, float b1) const { return (a0 * f00 + a1 * f01) + (b0 * f10 + b1 * f11); }

    // Four pixels of one row.
    void block(const S* s0, const S* s1, D* d) const {
        store4(d, mix(load4(s0), load4(s0 + 1), load4(s1), load4(s1 + 1)));
    }
    // Four pixels of two rows: s1 is the lower row of the first and the upper
    // row of the second.
    void blockPair(const S* s0, const S* s1, const S* s2, D* d0, D* d1) const {
        const __m128 b0 = load4(s1), b1 = load4(s1 + 1);
        store4(d0, mix(load4(s0), load4(s0 + 1), b0, b1));
        store4(d1, mix(b0, b1, load4(s2), load4(s2 + 1)));
    }
    void pixel(const S* s0, const S* s1, D* d) const {
        store1(d, mix(load1(s0), load1(s0 + 1), load1(s1), load1(s1 + 1)));
    }
};

// The four elements after a's first: (a1, a2, a3, b0).
inline __m128 nextFour(__m128 a, __m128 b) {
    const __m128 m = _mm_move_ss(a, b);
    return _mm_shuffle_ps(m, m, _MM_SHUFFLE(0, 3, 2, 1));
}

// Float rows: each block's right neighbours come from its own load and the
// next block's, which the loop carries on, instead of a load split across
// two blocks. The last blocks, whose next block is not readable, load them.
template <class D>
int64_t carriedBlocks(const FloatPixels<float, D>& px, const float* s0, const float* s1, D* d, int64_t n) {
    int64_t x = 0;
    if (n < 7) return 0;
    __m128 a = _mm_loadu_ps(s0), c = _mm_loadu_ps(s1);
    for (; x + 7 <= n; x += 4) {
        const __m128 b = _mm_loadu_ps(s0 + x + 4), e = _mm_loadu_ps(s1 + x + 4);
        store4(d + x, px.mix(a, nextFour(a, b), c, nextFour(c, e)));
        a = b, c = e;
    }
    return x;
}

// ---------------------------------------------------------------------------
// Q14 weights: the products of interleaved pixel pairs with (w00, w01) and
// (w10, w11), plus R, shifted right arithmetically by a count that may be 32
// or more (then the sign fills the result).
// ---------------------------------------------------------------------------

template <class D>
struct Q14Pixels {
    using Src = uint8_t;
    using Dst = D;
    static constexpr int64_t kBlock = 8;
    __m128i upper, lower, rounding, count;
    int32_t w00, w01, w10, w11;
    uint32_t r;
    uint64_t shift;

    // upper and lower: the records' first two fields; rounding: R four
    // times; shift: the count in the low 64 bits.
    Q14Pixels(const int16_t* pUpper, const int16_t* pLower, const int32_t* pRounding, const int32_t* pShift)
        : upper(_mm_load_si128(reinterpret_cast<const __m128i*>(pUpper))),
          lower(_mm_load_si128(reinterpret_cast<const __m128i*>(pLower))),
          rounding(_mm_load_si128(reinterpret_cast<const __m128i*>(pRounding))),
          count(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pShift))),
          w00(pUpper[0]), w01(pUpper[1]), w10(pLower[0]), w11(pLower[1]), r(uint32_t(pRounding[0])),
          shift(uint64_t(uint32_t(pShift[0])) | (uint64_t(uint32_t(pShift[1])) << 32)) {}

    // The sums of eight pixels: pairs (s[x], s[x + 1]) of both rows.
    void sums(const uint8_t* s0, const uint8_t* s1, __m128i& lo, __m128i& hi) const {
        const __m128i zero = _mm_setzero_si128();
        const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s0)),
                                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s0 + 1)));
        const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s1)),
                                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s1 + 1)));
        lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(a, zero), upper),
                           _mm_madd_epi16(_mm_unpacklo_epi8(b, zero), lower));
        hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi8(a, zero), upper),
                           _mm_madd_epi16(_mm_unpackhi_epi8(b, zero), lower));
        lo = _mm_sra_epi32(_mm_add_epi32(lo, rounding), count);
        hi = _mm_sra_epi32(_mm_add_epi32(hi, rounding), count);
    }
    // Eight pixels of one row. 8u: the values lie in 0 ... 255 already, so
    // the saturating packs keep them.
    void block(const uint8_t* s0, const uint8_t* s1, D* d) const {
        __m128i lo, hi;
        sums(s0, s1, lo, hi);
        if constexpr (sizeof(D) == 1) {
            const __m128i words = _mm_packs_epi32(lo, hi);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(words, words));
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packs_epi32(low16(lo), low16(hi)));
        }
    }
    void pixel(const uint8_t* s0, const uint8_t* s1, D* d) const {
        const uint32_t sum = uint32_t(s0[0]) * uint32_t(w00) + uint32_t(s0[1]) * uint32_t(w01) +
                             uint32_t(s1[0]) * uint32_t(w10) + uint32_t(s1[1]) * uint32_t(w11) + r;
        storeElement(d, D(subpixShift(sum, shift)));
    }
    // One-dimensional interpolation with the pair (b, a) (the edge fills).
    D line(uint32_t s0, uint32_t s1, uint32_t b, uint32_t a) const { return D(subpixShift(s0 * b + s1 * a + r, shift)); }
};

// n pixels of one row: source rows s0 (upper) and s1 (lower), n + 1 columns
// readable in each. A block reads up to one element beyond its last pixel.
template <class Px>
void row(const Px& px, const typename Px::Src* s0, const typename Px::Src* s1, typename Px::Dst* d, int64_t n) {
    constexpr int64_t b = Px::kBlock;
    int64_t x = 0;
    if constexpr (std::is_same_v<typename Px::Src, float>) x = carriedBlocks(px, s0, s1, d, n);
    for (; x + 2 * b <= n; x += 2 * b) {
        px.block(s0 + x, s1 + x, d + x);
        px.block(s0 + x + b, s1 + x + b, d + x + b);
    }
    for (; x + b <= n; x += b) px.block(s0 + x, s1 + x, d + x);
    for (; x < n; ++x) px.pixel(s0 + x, s1 + x, d + x);
}

template <class Px>
void rowPair(const Px& px, const typename Px::Src* s0, const typename Px::Src* s1, const typename Px::Src* s2,
             typename Px::Dst* d0, typename Px::Dst* d1, int64_t n) {
    constexpr int64_t b = Px::kBlock;
    int64_t x = 0;
    for (; x + b <= n; x += b) px.blockPair(s0 + x, s1 + x, s2 + x, d0 + x, d1 + x);
    for (; x < n; ++x) {
        px.pixel(s0 + x, s1 + x, d0 + x);
        px.pixel(s1 + x, s2 + x, d1 + x);
    }
}

// Whole regions: `rows` rows of n pixels, one or two rows per pass.
template <class Px>
void singleRows(const Px& px, const typename Px::Src* s, typename Px::Dst* d, int64_t rows, int64_t n,
                int64_t srcStep, int64_t dstStep) {
    for (int64_t y = 0; y < rows; ++y, s = rowAt(s, 1, srcStep), d = rowAt(d, 1, dstStep))
        row(px, s, rowAt(s, 1, srcStep), d, n);
}

template <class Px>
void pairedRows(const Px& px, const typename Px::Src* s, typename Px::Dst* d, int64_t rows, int64_t n,
                int64_t srcStep, int64_t dstStep) {
    int64_t y = 0;
    for (; y + 2 <= rows; y += 2, s = rowAt(s, 2, srcStep), d = rowAt(d, 2, dstStep))
        rowPair(px, s, rowAt(s, 1, srcStep), rowAt(s, 2, srcStep), d, rowAt(d, 1, dstStep), n);
    if (y < rows) row(px, s, rowAt(s, 1, srcStep), d, n);
}

// ---------------------------------------------------------------------------
// Windows with intersection: each row of the band is the interior run of the
// copy kernels between two runs of one vertically interpolated value.
// ---------------------------------------------------------------------------

template <class T>
void fillRun(T* d, int64_t n, T value) {
    if (n <= 0) return;
    if constexpr (sizeof(T) == 1) setElements8(&value, d, n);
    else if constexpr (sizeof(T) == 2) setElements16(&value, d, n);
    else setElements32(&value, d, n);
}

// The vertical interpolation V of the edge fills, at column i of rows s0
// and s1.
template <class S, class D>
struct FloatVertical {
    float oneMinusFy, fy;
    D operator()(const S* s0, const S* s1, int64_t i) const {
        const float v = load1(s0 + i) * oneMinusFy + load1(s1 + i) * fy;
        if constexpr (sizeof(D) == 4) return v;
        else return limited16u(v);
    }
};

template <class D>
struct Q14Vertical {
    const Q14Pixels<D>* px;
    uint32_t by, ay;
    D operator()(const uint8_t* s0, const uint8_t* s1, int64_t i) const { return px->line(s0[i], s1[i], by, ay); }
};

struct Band {
    int64_t rows, width, minX, count;  // count: the interior pixels, maxX - minX + 1
};

template <class Px, class Vertical>
void intersectRow(const Px& px, const Vertical& vertical, const typename Px::Src* s0, const typename Px::Src* s1,
                  typename Px::Dst* d, const Band& band) {
    fillRun(d, band.minX, vertical(s0, s1, 0));
    row(px, s0, s1, d + band.minX, band.count);
    const int64_t right = band.minX + band.count;
    fillRun(d + right, band.width - right, vertical(s0, s1, band.count));
}

template <class Px, class Vertical>
void intersectRows(const Px& px, const Vertical& vertical, const typename Px::Src* s, typename Px::Dst* d,
                   const Band& band, int64_t srcStep, int64_t dstStep) {
    for (int64_t l = 0; l < band.rows; ++l, s = rowAt(s, 1, srcStep), d = rowAt(d, 1, dstStep))
        intersectRow(px, vertical, s, rowAt(s, 1, srcStep), d, band);
}

template <class Px, class Vertical>
void intersectRowPairs(const Px& px, const Vertical& vertical, const typename Px::Src* s, typename Px::Dst* d,
                       const Band& band, int64_t srcStep, int64_t dstStep) {
    int64_t l = 0;
    for (; l + 2 <= band.rows; l += 2, s = rowAt(s, 2, srcStep), d = rowAt(d, 2, dstStep)) {
        const typename Px::Src *s1 = rowAt(s, 1, srcStep), *s2 = rowAt(s, 2, srcStep);
        typename Px::Dst* d1 = rowAt(d, 1, dstStep);
        const int64_t right = band.minX + band.count;
        fillRun(d, band.minX, vertical(s, s1, 0));
        fillRun(d1, band.minX, vertical(s1, s2, 0));
        rowPair(px, s, s1, s2, d + band.minX, d1 + band.minX, band.count);
        fillRun(d + right, band.width - right, vertical(s, s1, band.count));
        fillRun(d1 + right, band.width - right, vertical(s1, s2, band.count));
    }
    if (l < band.rows) intersectRow(px, vertical, s, rowAt(s, 1, srcStep), d, band);
}

// A window's source rows lie far apart, and the rows of a small window are
// each a line or two: asking for all of them first lets their misses
// overlap instead of coming one row at a time.
template <class S>
void prefetchRows(const S* s, int64_t rows, int64_t count, int64_t srcStep) {
    for (int64_t r = 0; r <= rows; ++r, s = rowAt(s, 1, srcStep)) {
        prefetchT0(s);
        prefetchT0(s + count);
    }
}

template <class S, class D>
void floatIntersect(const S* pSrc, D* pDst, const SubpixIntersectWeights32f* w, int64_t rows, int64_t width,
                    int64_t srcStep, int64_t dstStep, int64_t minX, int64_t maxX, bool paired) {
    const FloatPixels<S, D> px(w->bilinear);
    const FloatVertical<S, D> vertical{w->oneMinusFy, w->fy};
    const Band band{rows, width, minX, maxX - minX + 1};
    prefetchRows(pSrc, rows, band.count, srcStep);
    if (paired) intersectRowPairs(px, vertical, pSrc, pDst, band, srcStep, dstStep);
    else intersectRows(px, vertical, pSrc, pDst, band, srcStep, dstStep);
}

template <class D, class Record>
void q14Intersect(const uint8_t* pSrc, D* pDst, const Record* w, const int32_t* pRounding, const int32_t* pShift,
                  int64_t rows, int64_t width, int64_t srcStep, int64_t dstStep, int64_t minX, int64_t maxX) {
    const Q14Pixels<D> px(w->upper, w->lower, pRounding, pShift);
    const Q14Vertical<D> vertical{&px, uint32_t(uint16_t(w->by)), uint32_t(uint16_t(w->ay))};
    const Band band{rows, width, minX, maxX - minX + 1};
    prefetchRows(pSrc, rows, band.count, srcStep);
    intersectRows(px, vertical, pSrc, pDst, band, srcStep, dstStep);
}

// The fixed rounding term and shift of the 8u form.
alignas(16) constexpr int32_t kHalf[4] = {8192, 8192, 8192, 8192};
alignas(16) constexpr int32_t kShift14[4] = {14, 0, 0, 0};

}  // namespace

// ---------------------------------------------------------------------------
// Shifted copies
// ---------------------------------------------------------------------------

void copySubpixKernel_32f_C1R(const float* pSrc, float* pDst, const SubpixWeights32f* pWeights, int64_t,
                              int64_t dstGap, int64_t height, int64_t width, int64_t srcStep) {
    singleRows(FloatPixels<float, float>(*pWeights), pSrc, pDst, height, width, srcStep, dstGap + 4 * width);
}

void copySubpixKernel_16u32f_C1R(const uint16_t* pSrc, float* pDst, const SubpixWeights32f* pWeights, int64_t,
                                 int64_t, int64_t height, int64_t width, int64_t srcStep, int64_t dstStep) {
    pairedRows(FloatPixels<uint16_t, float>(*pWeights), pSrc, pDst, height, width, srcStep, dstStep);
}

void copySubpixKernel_8u32f_C1R(const uint8_t* pSrc, float* pDst, const SubpixWeights32f* pWeights, int64_t,
                                int64_t, int64_t height, int64_t width, int64_t srcStep, int64_t dstStep) {
    pairedRows(FloatPixels<uint8_t, float>(*pWeights), pSrc, pDst, height, width, srcStep, dstStep);
}

void copySubpixKernel_16u_C1R(const uint16_t* pSrc, uint16_t* pDst, const SubpixWeights32f* pWeights, int64_t,
                              int64_t, int64_t height, int64_t width, int64_t srcStep, int64_t dstStep) {
    pairedRows(FloatPixels<uint16_t, uint16_t>(*pWeights), pSrc, pDst, height, width, srcStep, dstStep);
}

void copySubpixKernel_8u_C1R(const uint8_t* pSrc, uint8_t* pDst, const SubpixWeightsQ14* pWeights, int64_t,
                             int64_t dstGap, int64_t height, int64_t width, int64_t srcStep) {
    const Q14Pixels<uint8_t> px(pWeights->upper, pWeights->lower, pWeights->half, kShift14);
    singleRows(px, pSrc, pDst, height, width, srcStep, dstGap + width);
}

void copySubpixKernel_8u16u_C1R_Sfs(const uint8_t* pSrc, uint16_t* pDst, const SubpixWeightsQ14Sfs* pWeights,
                                    int64_t, int64_t dstGap, int64_t height, int64_t width, int64_t srcStep) {
    const Q14Pixels<uint16_t> px(pWeights->upper, pWeights->lower, pWeights->rounding, pWeights->shift);
    singleRows(px, pSrc, pDst, height, width, srcStep, dstGap + 2 * width);
}

// ---------------------------------------------------------------------------
// Windows with intersection
// ---------------------------------------------------------------------------

void copySubpixIntersectKernel_32f_C1R(const float* pSrc, float* pDst, const SubpixIntersectWeights32f* pWeights,
                                       int64_t, int64_t dstGap, int64_t rows, int64_t dstWidth, int64_t srcStep,
                                       int64_t minX, int64_t maxX) {
    floatIntersect(pSrc, pDst, pWeights, rows, dstWidth, srcStep, dstGap + 4 * dstWidth, minX, maxX, false);
}

void copySubpixIntersectKernel_16u32f_C1R(const uint16_t* pSrc, float* pDst,
                                          const SubpixIntersectWeights32f* pWeights, int64_t, int64_t, int64_t rows,
                                          int64_t dstWidth, int64_t srcStep, int64_t dstStep, int64_t minX,
                                          int64_t maxX) {
    floatIntersect(pSrc, pDst, pWeights, rows, dstWidth, srcStep, dstStep, minX, maxX, true);
}

void copySubpixIntersectKernel_8u32f_C1R(const uint8_t* pSrc, float* pDst, const SubpixIntersectWeights32f* pWeights,
                                         int64_t, int64_t, int64_t rows, int64_t dstWidth, int64_t srcStep,
                                         int64_t dstStep, int64_t minX, int64_t maxX) {
    floatIntersect(pSrc, pDst, pWeights, rows, dstWidth, srcStep, dstStep, minX, maxX, true);
}

void copySubpixIntersectKernel_16u_C1R(const uint16_t* pSrc, uint16_t* pDst,
                                       const SubpixIntersectWeights32f* pWeights, int64_t, int64_t, int64_t rows,
                                       int64_t dstWidth, int64_t srcStep, int64_t dstStep, int64_t minX,
                                       int64_t maxX) {
    floatIntersect(pSrc, pDst, pWeights, rows, dstWidth, srcStep, dstStep, minX, maxX, true);
}

void copySubpixIntersectKernel_8u_C1R(const uint8_t* pSrc, uint8_t* pDst, const SubpixIntersectWeightsQ14* pWeights,
                                      int64_t, int64_t dstGap, int64_t rows, int64_t dstWidth, int64_t srcStep,
                                      int64_t minX, int64_t maxX) {
    q14Intersect(pSrc, pDst, pWeights, pWeights->half, kShift14, rows, dstWidth, srcStep, dstGap + dstWidth, minX,
                 maxX);
}

void copySubpixIntersectKernel_8u16u_C1R_Sfs(const uint8_t* pSrc, uint16_t* pDst,
                                             const SubpixIntersectWeightsQ14Sfs* pWeights, int64_t, int64_t dstGap,
                                             int64_t rows, int64_t dstWidth, int64_t srcStep, int64_t minX,
                                             int64_t maxX) {
    q14Intersect(pSrc, pDst, pWeights, pWeights->rounding, pWeights->shift, rows, dstWidth, srcStep,
                 dstGap + 2 * dstWidth, minX, maxX);
}

}  // namespace kbr
