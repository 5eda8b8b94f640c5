// Multiplication of an image by a constant: plain single precision for 32f,
// and for 16s the exact product scaled by 2^-scaleFactor, rounded to nearest
// with ties to even and saturated.
#include "core/align.h"
#include "core/rows.h"
#include "core/saturate.h"
#include "core/vector.h"
#include "image/arith_kernels.h"
#include "image/copy.h"

namespace kbr {

using namespace arith_detail;

namespace {

// The exact 32-bit products of eight int16 elements with the constant.
struct Products {
    __m128i lo, hi;
};
inline Products products(const int16_t* s, __m128i value) {
    const __m128i v = loadu(s);
    const __m128i low = _mm_mullo_epi16(v, value), high = _mm_mulhi_epi16(v, value);
    return {_mm_unpacklo_epi16(low, high), _mm_unpackhi_epi16(low, high)};
}

// Long rows run the vector body after aligning the destination. Shorter rows
// of at least one vector take single vectors when source and destination do
// not overlap; an in-place short row stays scalar, since a vector there would
// read elements the head has already rewritten.
template <int kMinVector, int kVecsPerBlock, class One, class Vec>
inline void mulRow(const int16_t* s, int16_t* d, int32_t n, One&& one, Vec&& vec) {
    auto single = [&](int64_t i) { return one(int32_t(loadElement(s + i))); };
    const bool apart = !runsOverlap(s, d, std::size_t(n) * sizeof(int16_t));
    if (n >= kMinVector)
        runRow<int16_t, kMinVector, kVecsPerBlock>(d, n, single, vec);
    else if (n >= 8 && apart)
        runRow<int16_t, 8, 1>(d, n, single, vec);
    else
        for (int32_t i = 0; i < n; ++i) storeElement(d + i, int16_t(single(i)));
}

}  // namespace

void mulByConstRow_16s(const int16_t* s, int32_t value, int16_t* d, int32_t n) {
    const __m128i v = _mm_set1_epi16(int16_t(value));
    mulRow<23, 2>(
        s, d, n, [&](int32_t x) { return saturate<int16_t>(x * value); },
        [&](int64_t i) {
            const Products p = products(s + i, v);
            return _mm_packs_epi32(p.lo, p.hi);
        });
}

void mulByConstRowShiftRight_16s(const int16_t* s, int32_t value, int16_t* d, int32_t n, int32_t sf) {
    const __m128i v = _mm_set1_epi16(int16_t(value));
    const __m128i count = _mm_cvtsi32_si128(sf), bias = _mm_set1_epi32((1 << (sf - 1)) - 1);
    mulRow<15, 1>(
        s, d, n, [&](int32_t x) { return saturate<int16_t>(roundShiftRight(x * value, sf)); },
        [&](int64_t i) {
            const Products p = products(s + i, v);
            return _mm_packs_epi32(roundShiftRight32(p.lo, count, bias), roundShiftRight32(p.hi, count, bias));
        });
}

void mulByConstRowHalve_16s(const int16_t* s, int32_t value, int16_t* d, int32_t n) {
    mulByConstRowShiftRight_16s(s, value, d, n, 1);
}

void mulByConstRowShiftLeft_16s(const int16_t* s, int32_t value, int16_t* d, int32_t n, int32_t shift) {
    // The product saturated to 16 bits first keeps the shift inside 32 bits
    // and saturates the same way.
    const __m128i v = _mm_set1_epi16(int16_t(value)), count = _mm_cvtsi32_si128(shift);
    mulRow<23, 2>(
        s, d, n, [&](int32_t x) { return saturate<int16_t>(int32_t(saturate<int16_t>(x * value)) * (1 << shift)); },
        [&](int64_t i) {
            const Products p = products(s + i, v);
            const __m128i p16 = _mm_packs_epi32(p.lo, p.hi);
            const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(p16, p16), 16);
            const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(p16, p16), 16);
            return _mm_packs_epi32(_mm_sll_epi32(lo, count), _mm_sll_epi32(hi, count));
        });
}

void mulByConstRowSignSaturate_16s(const int16_t* s, int32_t value, int16_t* d, int32_t n) {
    // Only the sign of the product matters: no multiplication.
    const __m128i v = _mm_set1_epi16(int16_t(value)), maxv = _mm_set1_epi16(0x7FFF);
    mulRow<23, 2>(
        s, d, n, [&](int32_t x) { return int16_t(x == 0 ? 0 : ((x < 0) != (int16_t(value) < 0) ? -32768 : 32767)); },
        [&](int64_t i) {
            const __m128i x = loadu(s + i);
            const __m128i differ = _mm_srai_epi16(_mm_xor_si128(x, v), 15);
            return _mm_andnot_si128(_mm_cmpeq_epi16(x, _mm_setzero_si128()), _mm_xor_si128(maxv, differ));
        });
}

namespace {

template <class T, class Row>
void mulRows(const T* pSrc, int32_t srcStep, T* pDst, int32_t dstStep, ImageSize roi, Row&& row) {
    for (int64_t i = 0; i < roi.height; ++i) row(rowAt(pSrc, i, srcStep), rowAt(pDst, i, dstStep), roi.width);
}

}  // namespace

StatusCode mulByConst_32f_C1R(const float* pSrc, int32_t srcStep, float value, float* pDst, int32_t dstStep,
                              ImageSize roi) {
    if (const StatusCode st = checkRegion(pSrc, pDst, roi); st != StatusOk) return st;
    mulRows(pSrc, srcStep, pDst, dstStep, roi,
            [value](const float* s, float* d, int32_t n) { mulByConst_32f(s, value, d, n); });
    return StatusOk;
}

StatusCode mulByConst_16s_C1RSfs(const int16_t* pSrc, int32_t srcStep, int16_t value, int16_t* pDst, int32_t dstStep,
                                 ImageSize roi, int32_t sf) {
    if (const StatusCode st = checkRegion(pSrc, pDst, roi); st != StatusOk) return st;
    // Every scaled product is 0 for a zero constant or from scale factor 31.
    if (value == 0 || sf >= 31) return set_16s_C1R(0, pDst, dstStep, roi);
    if (sf == 0 && value == 1) return copy_16s_C1R(pSrc, srcStep, pDst, dstStep, roi);
    auto run = [&](auto kernel) {
        mulRows(pSrc, srcStep, pDst, dstStep, roi, kernel);
        return StatusOk;
    };
    using T = int16_t;
    if (sf == 0) return run([value](const T* s, T* d, int32_t n) { mulByConstRow_16s(s, value, d, n); });
    if (sf == 1) return run([value](const T* s, T* d, int32_t n) { mulByConstRowHalve_16s(s, value, d, n); });
    if (sf >= 2)
        return run([value, sf](const T* s, T* d, int32_t n) { mulByConstRowShiftRight_16s(s, value, d, n, sf); });
    if (sf >= -14)
        return run([value, sf](const T* s, T* d, int32_t n) { mulByConstRowShiftLeft_16s(s, value, d, n, -sf); });
    return run([value](const T* s, T* d, int32_t n) { mulByConstRowSignSaturate_16s(s, value, d, n); });
}

}  // namespace kbr
