// Subtraction of two images, dst = src2 - src1, with a scale factor for the
// integer types and plain single precision for 32f.
#include "core/rows.h"
#include "core/saturate.h"
#include "image/arith_kernels.h"
#include "image/copy.h"

namespace kbr {

using namespace arith_detail;

namespace {

// The exact difference of an unsigned pair, negatives already at 0: a
// negative difference of 8u or 16u ends at 0 for every scale factor.
inline int32_t positiveDiff(int32_t a, int32_t b) { return b > a ? b - a : 0; }

// ------------------------------------------------------------------ 8u ----

// Scale factors 1..8 in 16-bit lanes: the difference is at most 255, so the
// rounding terms never leave 16 bits and the result never saturates.
inline __m128i roundShiftRight8u(__m128i d, __m128i count, __m128i bias) {
    // Zero high bytes widen each uint8 difference to a uint16 lane, where the rounding terms are
    // added without carrying into the next lane.
    const __m128i zero = _mm_setzero_si128();
    auto half = [&](__m128i w) {
        // odd is the lowest bit of the truncated quotient, and adding it to the bias rounds exact
        // halves to the even result. With sf = 1 (bias 0), 3 gives (3 + 0 + 1) >> 1 = 2 and 5
        // gives (5 + 0 + 0) >> 1 = 2, so 1.5 and 2.5 both become 2.
        const __m128i odd = _mm_and_si128(_mm_srl_epi16(w, count), _mm_set1_epi16(1));
        return _mm_srl_epi16(_mm_add_epi16(_mm_add_epi16(w, bias), odd), count);
    };
    // The low and high eight bytes are rounded separately and packed back. packus never clips
    // here: the largest lane, 255 with sf = 1, gives (255 + 1) >> 1 = 128.
    return _mm_packus_epi16(half(_mm_unpacklo_epi8(d, zero)), half(_mm_unpackhi_epi8(d, zero)));
}

// Runs one row through runRow with a scalar form and a vector form of the same result: the
// difference b - a clamped at 0, then scaled by one or by vec. kMinVector and kVecsPerBlock go to
// runRow unchanged.
template <int kMinVector, int kVecsPerBlock, class One, class Vec>
inline void subRow8u(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t n, One one, Vec vec) {
    // positiveDiff and _mm_subs_epu8(b, a) both give max(b - a, 0), so the two forms agree element
    // by element whenever one and vec agree.
    runRow<uint8_t, kMinVector, kVecsPerBlock>(
        d, n, [&](int64_t i) { return uint8_t(one(positiveDiff(loadElement(a + i), loadElement(b + i)))); },
        [&](int64_t i) { return vec(_mm_subs_epu8(loadu(b + i), loadu(a + i))); });
}

// Requires sf >= 1, because the bias shifts by sf - 1. The shown callers pass 1..8, since sf = 0
// has its own kernel and sf >= 9 zero-fills.
inline void subRowRight8u(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t n, int32_t sf) {
    // _mm_srl_epi16 reads its count from the low 64 bits of a vector, so sf is moved there once
    // per row.
    const __m128i count = _mm_cvtsi32_si128(sf);
    // bias = 2^(sf-1) - 1 is one below half the divisor, and the odd bit decides ties. With sf =
    // 2, 6 (1.5) gives (6 + 1 + 1) >> 2 = 2 and 10 (2.5) gives (10 + 1 + 0) >> 2 = 2.
    const __m128i bias = _mm_set1_epi16(int16_t((1 << (sf - 1)) - 1));
    subRow8u<31, 1>(
        a, b, d, n, [&](int32_t v) { return roundShiftRight(v, sf); },
        [&](__m128i v) { return roundShiftRight8u(v, count, bias); });
}

// ----------------------------------------------------------------- 16s ----

// The 32-bit differences b - a of eight int16 pairs in one multiply-add of
// interleaved (a, b) against (-1, +1).
struct Diff16s {
    // lo holds the int32 differences of elements 0..3, and hi holds those of elements 4..7.
    __m128i lo, hi;
};
inline Diff16s diff16s(const int16_t* a, const int16_t* b) {
    // Each 32-bit lane of signs is the int16 pair (-1, +1), low half first. With (a, b)
    // interleaved, madd gives -a + b in 32 bits without wrapping: a = -32768 and b = 32767 give
    // 65535.
    const __m128i va = loadu(a), vb = loadu(b), signs = _mm_set1_epi32(0x0001FFFF);
    return {_mm_madd_epi16(_mm_unpacklo_epi16(va, vb), signs), _mm_madd_epi16(_mm_unpackhi_epi16(va, vb), signs)};
}

// Requires sf >= 1 for the bias. The rounded difference can still leave the int16 range (65535 / 2
// at sf = 1), so both forms saturate.
inline void subRowRight16s(const int16_t* a, const int16_t* b, int16_t* d, int32_t n, int32_t sf) {
    const __m128i count = _mm_cvtsi32_si128(sf), bias = _mm_set1_epi32((1 << (sf - 1)) - 1);
    runRow<int16_t, 15, 1>(
        d, n,
        [&](int64_t i) {
            // The difference is formed in int32 before rounding, so extremes such as 32767 -
            // (-32768) do not wrap.
            return saturate<int16_t>(roundShiftRight(int32_t(loadElement(b + i)) - loadElement(a + i), sf));
        },
        [&](int64_t i) {
            const Diff16s v = diff16s(a + i, b + i);
            // _mm_packs_epi32 saturates to int16, matching saturate<int16_t> in the scalar form.
            return _mm_packs_epi32(roundShiftRight32(v.lo, count, bias), roundShiftRight32(v.hi, count, bias));
        });
}

// 32767 where b > a, -32768 where b < a, 0 where equal.
inline __m128i sign16s(__m128i va, __m128i vb) {
    // cmpgt yields all-ones where it holds. The two masks never overlap, so OR merges them and
    // equal lanes stay 0.
    return _mm_or_si128(_mm_and_si128(_mm_cmpgt_epi16(vb, va), _mm_set1_epi16(0x7FFF)),
                        _mm_and_si128(_mm_cmpgt_epi16(va, vb), _mm_set1_epi16(-0x8000)));
}

// ----------------------------------------------------------------- 16u ----

// Packs non-negative 32-bit lanes to uint16 with unsigned saturation; SSE2
// has only the signed pack, so the lanes are biased by -32768 around it.
inline __m128i packUnsigned32(__m128i lo, __m128i hi) {
    // Lanes 0..65535 become -32768..32767, which the signed pack keeps exactly, while larger lanes
    // saturate to 32767. XOR with 0x8000 removes the bias. For example, 0 becomes 0x8000 and then
    // 0, and 70000 becomes 37232, saturates to 0x7FFF and ends at 0xFFFF = 65535.
    const __m128i bias32 = _mm_set1_epi32(32768), bias16 = _mm_set1_epi16(-0x8000);
    return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(lo, bias32), _mm_sub_epi32(hi, bias32)), bias16);
}

// Same scheme as subRow8u on uint16: positiveDiff and _mm_subs_epu16(b, a) both give max(b - a,
// 0). The scalar result passes through saturate<uint16_t>, because one may return more than 65535
// (the left-shift form returns int64).
template <int kMinVector, int kVecsPerBlock, class One, class Vec>
inline void subRow16u(const uint16_t* a, const uint16_t* b, uint16_t* d, int32_t n, One one, Vec vec) {
    runRow<uint16_t, kMinVector, kVecsPerBlock>(
        d, n, [&](int64_t i) { return saturate<uint16_t>(one(positiveDiff(loadElement(a + i), loadElement(b + i)))); },
        [&](int64_t i) { return vec(_mm_subs_epu16(loadu(b + i), loadu(a + i))); });
}

// Scale factors 1..16 and -15..-1 in 32-bit lanes.
template <class Lanes32>
inline __m128i widen16u(__m128i d, Lanes32 f) {
    // Zero-extends the low and high four uint16 lanes to int32, applies f to each half, and packs
    // back with unsigned saturation.
    const __m128i zero = _mm_setzero_si128();
    return packUnsigned32(f(_mm_unpacklo_epi16(d, zero)), f(_mm_unpackhi_epi16(d, zero)));
}

}  // namespace

// ------------------------------------------------------------- kernels ----

void subRow_8u(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t n) {
    // For sf = 0 the clamped saturating difference is already the result, so both scaling steps
    // are identity.
    subRow8u<47, 2>(
        a, b, d, n, [](int32_t v) { return v; }, [](__m128i v) { return v; });
}

void subRowHalve_8u(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t n) { subRowRight8u(a, b, d, n, 1); }

void subRowShiftRight_8u(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t n, int32_t scaleFactor) {
    subRowRight8u(a, b, d, n, scaleFactor);
}

// shift is 1..7, coming from sf = -7..-1. Widened lanes reach at most 255 << 7 = 32640, below
// 32768, so packus, which reads them as signed, clips every value above 255 to 255 just as the
// scalar form does.
void subRowShiftLeft_8u(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t n, int32_t shift) {
    const __m128i count = _mm_cvtsi32_si128(shift), zero = _mm_setzero_si128();
    subRow8u<47, 2>(
        a, b, d, n, [&](int32_t v) { return v << shift > 255 ? 255 : v << shift; },
        [&](__m128i v) {
            return _mm_packus_epi16(_mm_sll_epi16(_mm_unpacklo_epi8(v, zero), count),
                                    _mm_sll_epi16(_mm_unpackhi_epi8(v, zero), count));
        });
}

// Used for sf <= -8, where any positive difference times 2^8 or more passes 255 (1 << 8 = 256).
// The result is therefore 255 where b > a and 0 elsewhere. The vector form inverts the
// equal-to-zero mask of the clamped difference.
void subRowSignSaturate_8u(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t n) {
    subRow8u<47, 2>(
        a, b, d, n, [](int32_t v) { return v > 0 ? 255 : 0; },
        [](__m128i v) { return _mm_xor_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()), _mm_set1_epi8(-1)); });
}

// _mm_subs_epi16 saturates as saturate<int16_t> does on the int32 difference. For example, b =
// 32767 and a = -1 give 32768, which is stored as 32767.
void subRow_16s(const int16_t* a, const int16_t* b, int16_t* d, int32_t n) {
    runRow<int16_t, 23, 2>(
        d, n, [&](int64_t i) { return saturate<int16_t>(int32_t(loadElement(b + i)) - loadElement(a + i)); },
        [&](int64_t i) { return _mm_subs_epi16(loadu(b + i), loadu(a + i)); });
}

void subRowHalve_16s(const int16_t* a, const int16_t* b, int16_t* d, int32_t n) { subRowRight16s(a, b, d, n, 1); }

void subRowShiftRight_16s(const int16_t* a, const int16_t* b, int16_t* d, int32_t n, int32_t scaleFactor) {
    subRowRight16s(a, b, d, n, scaleFactor);
}

void subRowShiftLeft_16s(const int16_t* a, const int16_t* b, int16_t* d, int32_t n, int32_t shift) {
    // shift is 1..15 here, coming from sf = -15..-1.
    const __m128i count = _mm_cvtsi32_si128(shift);
    // |b - a| <= 65535 and shift <= 15: the shifted difference fits 32 bits.
    runRow<int16_t, 23, 2>(
        d, n,
        [&](int64_t i) {
            return saturate<int16_t>((int64_t(loadElement(b + i)) - loadElement(a + i)) * (int64_t(1) << shift));
        },
        [&](int64_t i) {
            const Diff16s v = diff16s(a + i, b + i);
            // The signed pack saturates the shifted 32-bit differences to int16, as the scalar
            // form does with its 64-bit product.
            return _mm_packs_epi32(_mm_sll_epi32(v.lo, count), _mm_sll_epi32(v.hi, count));
        });
}

// Used for sf <= -16, where any nonzero difference scaled by 2^16 or more leaves int16. Only the
// sign of b - a survives: 32767, -32768 or 0.
void subRowSignSaturate_16s(const int16_t* a, const int16_t* b, int16_t* d, int32_t n) {
    runRow<int16_t, 23, 2>(
        d, n,
        [&](int64_t i) {
            const int16_t x = loadElement(b + i), y = loadElement(a + i);
            return int16_t(x > y ? 32767 : (x < y ? -32768 : 0));
        },
        [&](int64_t i) { return sign16s(loadu(a + i), loadu(b + i)); });
}

// Dispatches on sf: 0 is plain subtraction, 1..16 a rounded right shift, -15..-1 a left shift, and
// below -15 sign saturation. Both shown callers zero-fill for sf >= 17 before reaching here.
void subRowSfs_16u(const uint16_t* a, const uint16_t* b, uint16_t* d, int32_t n, int32_t sf) {
    if (sf == 0) {
        subRow16u<23, 2>(
            a, b, d, n, [](int32_t v) { return v; }, [](__m128i v) { return v; });
    } else if (sf >= 1) {
        // 65535 >> 1 rounds to 32768: the biased pack keeps it.
        const __m128i count = _mm_cvtsi32_si128(sf), bias = _mm_set1_epi32((1 << (sf - 1)) - 1);
        subRow16u<15, 1>(
            a, b, d, n, [&](int32_t v) { return roundShiftRight(v, sf); },
            [&](__m128i v) { return widen16u(v, [&](__m128i w) { return roundShiftRight32(w, count, bias); }); });
    } else if (sf >= -15) {
        // The left shift runs in 32-bit lanes, where 65535 << 15 = 2147450880 still fits.
        // packUnsigned32 clips anything above 65535, while the scalar form shifts in 64 bits.
        const int shift = -sf;
        const __m128i count = _mm_cvtsi32_si128(shift);
        subRow16u<15, 1>(
            a, b, d, n, [&](int32_t v) { return int64_t(v) << shift; },
            [&](__m128i v) { return widen16u(v, [&](__m128i w) { return _mm_sll_epi32(w, count); }); });
    } else {
        // 1 << 16 already exceeds 65535, so a positive difference becomes 65535 and everything
        // else 0.
        subRow16u<23, 2>(
            a, b, d, n, [](int32_t v) { return v > 0 ? 65535 : 0; },
            [](__m128i v) { return _mm_xor_si128(_mm_cmpeq_epi16(v, _mm_setzero_si128()), _mm_set1_epi8(-1)); });
    }
}

// Delegates to the subRow32f entry of arithKernels(), with no scale factor.
void subRow_32f(const float* a, const float* b, float* d, int32_t n) { arithKernels().subRow32f(a, b, d, n); }

// ------------------------------------------------------ region functions ----

namespace {

// Checks, then runs row(i, src1Row, src2Row, dstRow, n) for every row; rows
// are never joined. The element count per row is formed in 64 bits and a row
// too long for the 32-bit kernels is refused rather than cut short.
template <class T, class Row>
StatusCode subRegion(const T* pSrc1, int32_t src1Step, const T* pSrc2, int32_t src2Step, T* pDst, int32_t dstStep,
                     int64_t elementsPerRow, int32_t height, Row&& row) {
    if (!pSrc1 || !pSrc2 || !pDst) return StatusNullPointer;
    // For example, a four-channel 32f row of 600,000,000 pixels is 2,400,000,000 elements, which
    // exceeds INT32_MAX and gets StatusBadSize.
    if (elementsPerRow <= 0 || height <= 0 || elementsPerRow > INT32_MAX) return StatusBadSize;
    for (int64_t i = 0; i < height; ++i)
        row(rowAt(pSrc1, i, src1Step), rowAt(pSrc2, i, src2Step), rowAt(pDst, i, dstStep), int32_t(elementsPerRow));
    return StatusOk;
}

// The zero-fill class: checked like every other class, then filled without
// reading the sources.
template <class T, class Fill>
StatusCode subZero(const T* pSrc1, const T* pSrc2, T* pDst, ImageSize roi, Fill&& fill) {
    // Null pointers are reported before sizes, in the same order as subRegion. Steps are not
    // checked, and fill's own status is returned.
    if (!pSrc1 || !pSrc2 || !pDst) return StatusNullPointer;
    if (roi.width <= 0 || roi.height <= 0) return StatusBadSize;
    return fill();
}

template <class T>
StatusCode sub16(const T* a, int32_t aStep, const T* b, int32_t bStep, T* d, int32_t dStep, ImageSize roi, int32_t sf) {
    // |b - a| <= 65535, and 65535 / 2^17 is just under one half, so every result rounds to 0. At
    // sf = 16, 65535 / 65536 still rounds to 1. Zero has the same bits in uint16 and int16, so one
    // int16 fill serves both types.
    if (sf >= 17)
        return subZero(a, b, d, roi, [&] { return set_16s_C1R(0, reinterpret_cast<int16_t*>(d), dStep, roi); });
    // run binds every region argument except the row kernel and hands them to subRegion.
    auto run = [&](auto kernel) { return subRegion(a, aStep, b, bStep, d, dStep, roi.width, roi.height, kernel); };
    // 16u performs its whole sf dispatch inside subRowSfs_16u. 16s picks its kernel here over the
    // same ranges: 0, 1, 2..16, -15..-1 and below -15.
    if constexpr (std::is_same_v<T, uint16_t>) {
        return run([sf](const T* x, const T* y, T* z, int32_t n) { subRowSfs_16u(x, y, z, n, sf); });
    } else {
        if (sf == 0) return run(subRow_16s);
        if (sf == 1) return run(subRowHalve_16s);
        if (sf >= 2)
            return run([sf](const T* x, const T* y, T* z, int32_t n) { subRowShiftRight_16s(x, y, z, n, sf); });
        if (sf >= -15)
            return run([sf](const T* x, const T* y, T* z, int32_t n) { subRowShiftLeft_16s(x, y, z, n, -sf); });
        return run(subRowSignSaturate_16s);
    }
}

template <int kChannels>
StatusCode sub32f(const float* a, int32_t aStep, const float* b, int32_t bStep, float* d, int32_t dStep,
                  ImageSize roi) {
    // The multi-channel forms refuse a bad width before looking at pointers.
    if (kChannels > 1 && roi.width <= 0) return StatusBadSize;
    return subRegion(a, aStep, b, bStep, d, dStep, int64_t(roi.width) * kChannels, roi.height, subRow_32f);
}

}  // namespace

StatusCode sub_8u_C1RSfs(const uint8_t* a, int32_t aStep, const uint8_t* b, int32_t bStep, uint8_t* d, int32_t dStep,
                         ImageSize roi, int32_t sf) {
    // 255 / 2^9 is under one half, so every result rounds to 0 for sf >= 9. At sf = 8, 255 / 256
    // still rounds to 1.
    if (sf >= 9) return subZero(a, b, d, roi, [&] { return set_8u_C1R(0, d, dStep, roi); });
    auto run = [&](auto kernel) { return subRegion(a, aStep, b, bStep, d, dStep, roi.width, roi.height, kernel); };
    using T = uint8_t;
    // The remaining ranges are 0 plain, 1 halve, 2..8 rounded right shift, -7..-1 left shift by
    // -sf, and -8 and below sign saturation.
    if (sf == 0) return run(subRow_8u);
    if (sf == 1) return run(subRowHalve_8u);
    if (sf >= 2) return run([sf](const T* x, const T* y, T* z, int32_t n) { subRowShiftRight_8u(x, y, z, n, sf); });
    if (sf >= -7) return run([sf](const T* x, const T* y, T* z, int32_t n) { subRowShiftLeft_8u(x, y, z, n, -sf); });
    return run(subRowSignSaturate_8u);
}

// The int16_t element type selects the 16s dispatch inside sub16.
StatusCode sub_16s_C1RSfs(const int16_t* a, int32_t aStep, const int16_t* b, int32_t bStep, int16_t* d, int32_t dStep,
                          ImageSize roi, int32_t sf) {
    return sub16(a, aStep, b, bStep, d, dStep, roi, sf);
}

StatusCode sub_16u_C1RSfs(const uint16_t* a, int32_t aStep, const uint16_t* b, int32_t bStep, uint16_t* d,
                          int32_t dStep, ImageSize roi, int32_t sf) {
    // The uint16_t element type selects the subRowSfs_16u branch of sub16.
    return sub16(a, aStep, b, bStep, d, dStep, roi, sf);
}

StatusCode sub_32f_C1R(const float* a, int32_t aStep, const float* b, int32_t bStep, float* d, int32_t dStep,
                       ImageSize roi) {
    return sub32f<1>(a, aStep, b, bStep, d, dStep, roi);
}

StatusCode sub_32f_C3R(const float* a, int32_t aStep, const float* b, int32_t bStep, float* d, int32_t dStep,
                       ImageSize roi) {
    // Three floats per pixel, so a row is 3 * width elements, checked against INT32_MAX by
    // subRegion.
    return sub32f<3>(a, aStep, b, bStep, d, dStep, roi);
}

StatusCode sub_32f_C4R(const float* a, int32_t aStep, const float* b, int32_t bStep, float* d, int32_t dStep,
                       ImageSize roi) {
    return sub32f<4>(a, aStep, b, bStep, d, dStep, roi);
}

}  // namespace kbr
