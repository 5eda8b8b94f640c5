// The fused 8u pyramid-down kernel of 5 taps: smoothing with decimation by
// two, the usual step of an 8u grey pyramid. Only the even columns of a row
// are filtered, into int16 row values, and only the even rows are combined,
// straight into the destination.
//
// Arithmetic, fixed to the bit:
// - Row values: for kept column k, F[k] = (c * x[2k] + t1 * (x[2k - 1] +
//   x[2k + 1]) + t2 * (x[2k - 2] + x[2k + 2])) shifted right arithmetically
//   by 8, mirrored at both ends, exact in 32 bits, saturated to int16.
// - Body columns (k < B = 8 * floor(floor(w / 2) / 8)) run in 16-bit lanes,
//   and their results are defined by that arithmetic: two neighbouring
//   columns are added as one 32-bit word (the even column's carry enters
//   the odd one, the odd one's is lost), both for the pair sums and for the
//   low and high halves of the three products; the word D = HI * 2^16 + LO
//   plus R = 3 * 2^(shift - 2), modulo 2^32, is shifted right by `shift`
//   and limited to 0 .. 255.
// - Tail columns (k >= B): the exact sum plus R, shifted and limited alike.
// The two differ by the carries the body loses: mostly one unit less.
#include <emmintrin.h>

#include <cstdint>

#include "core/saturate.h"
#include "pyramid/down/driver.h"
#include "pyramid/down/integer.h"
#include "pyramid/down/kernels.h"

namespace kbr {
namespace {

constexpr int kRowShift = 8;

inline __m128i load16(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// Two int16 values side by side in every 32-bit lane.
inline __m128i tapPair(int16_t low, int16_t high) {
    return _mm_set1_epi32(int32_t(uint32_t(uint16_t(low)) | uint32_t(uint16_t(high)) << 16));
}

class Decimate5Kernel {
public:
    using Src = uint8_t;
    using Out = uint8_t;
    using Ring = int16_t;

    explicit Decimate5Kernel(const PyramidDownCall<Src, Out>& call)
        : call_(call),
          width_(call.roi.width),
          kept_((int64_t(call.roi.width) + 1) / 2),
          body_(int64_t(call.roi.width) / 2 / 8 * 8),
          c_(integerTap(*call.record, 0)),
          t1_(integerTap(*call.record, 1)),
          t2_(integerTap(*call.record, 2)),
          round_(int64_t(3) << (call.shift - 2)),
          centreAndT1_(tapPair(c_, t1_)),
          t2AndZero_(tapPair(t2_, 0)),
          roundVector_(_mm_set1_epi32(int32_t(round_))),
          shiftCount_(_mm_cvtsi32_si128(call.shift)) {}

    void row(const Src* x, Ring* ring, int, RowPhase) const {
        // A block of kept columns k .. k + 7 reads x[2k - 2 .. 2k + 17]: the
        // blocks run from k = 1 to the last start whose bytes lie in the row,
        // the last one overlapping the block before.
        ring[0] = rowValue(x, 0);
        const int64_t lastStart = (width_ - 18) / 2;
        int64_t k = 1;
        if (width_ >= 20) {
            for (; k <= lastStart; k += 8) rowBlock8(x, ring, k);
            if (k < lastStart + 8) rowBlock8(x, ring, lastStart);
            k = lastStart + 8;
        }
        for (; k < kept_; ++k) ring[k] = rowValue(x, k);
    }

    void column(RingWindow<Ring> window, int y) const {
        if (y % 2 != 0) return;
        const Ring* rows[5] = {window[0], window[1], window[2], window[3], window[4]};
        uint8_t* dst = call_.bufferRow(y / 2);
        int64_t k = 0;
        for (; k + 16 <= body_; k += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k),
                             _mm_packus_epi16(bodyBlock8(rows, k), bodyBlock8(rows, k + 8)));
        if (k < body_) {
            const __m128i v = bodyBlock8(rows, k);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + k), _mm_packus_epi16(v, v));
        }
        for (k = body_; k < kept_; ++k) dst[k] = tailValue(rows, k);
    }

private:
    int64_t mirror(int64_t i) const { return i < 0 ? -i : (i >= width_ ? 2 * (width_ - 1) - i : i); }

    int16_t rowValue(const Src* x, int64_t k) const {
        const int64_t j = 2 * k;
        const auto at = [&](int64_t i) { return int32_t(x[mirror(i)]); };
        const int32_t s = c_ * at(j) + t1_ * (at(j - 1) + at(j + 1)) + t2_ * (at(j - 2) + at(j + 2));
        return saturate<int16_t>(s >> kRowShift);
    }

    // Even bytes of a load in 16-bit lanes give the centres and the distance-2
    // samples, odd bytes the distance-1 samples; the pairs fit 16-bit lanes.
    void rowBlock8(const Src* x, Ring* ring, int64_t k) const {
        const __m128i evenMask = _mm_set1_epi16(0x00FF), zero = _mm_setzero_si128();
        const uint8_t* p = x + 2 * k;
        const __m128i before = load16(p - 2), middle = load16(p), after = load16(p + 2);
        const __m128i centre = _mm_and_si128(middle, evenMask);
        const __m128i pair1 = _mm_add_epi16(_mm_srli_epi16(before, 8), _mm_srli_epi16(middle, 8));
        const __m128i pair2 = _mm_add_epi16(_mm_and_si128(before, evenMask), _mm_and_si128(after, evenMask));
        const __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(centre, pair1), centreAndT1_),
                                         _mm_madd_epi16(_mm_unpacklo_epi16(pair2, zero), t2AndZero_));
        const __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(centre, pair1), centreAndT1_),
                                         _mm_madd_epi16(_mm_unpackhi_epi16(pair2, zero), t2AndZero_));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ring + k),
                         _mm_packs_epi32(_mm_srai_epi32(lo, kRowShift), _mm_srai_epi32(hi, kRowShift)));
    }

    // Eight body columns as int16 results (already inside 0 .. 255 once
    // packed to bytes): every addition of two 16-bit column values is a
    // 32-bit word addition of the column pair.
    __m128i bodyBlock8(const Ring* const* rows, int64_t k) const {
        const __m128i f0 = load16(rows[2] + k);
        const __m128i s1 = _mm_add_epi32(load16(rows[1] + k), load16(rows[3] + k));
        const __m128i s2 = _mm_add_epi32(load16(rows[0] + k), load16(rows[4] + k));
        const __m128i c = _mm_set1_epi16(c_), t1 = _mm_set1_epi16(t1_), t2 = _mm_set1_epi16(t2_);
        const __m128i low = _mm_add_epi32(_mm_add_epi32(_mm_mullo_epi16(f0, c), _mm_mullo_epi16(s1, t1)),
                                          _mm_mullo_epi16(s2, t2));
        const __m128i high = _mm_add_epi32(_mm_add_epi32(_mm_mulhi_epi16(f0, c), _mm_mulhi_epi16(s1, t1)),
                                           _mm_mulhi_epi16(s2, t2));
        const __m128i d0 = _mm_add_epi32(_mm_unpacklo_epi16(low, high), roundVector_);
        const __m128i d1 = _mm_add_epi32(_mm_unpackhi_epi16(low, high), roundVector_);
        return _mm_packs_epi32(_mm_sra_epi32(d0, shiftCount_), _mm_sra_epi32(d1, shiftCount_));
    }

    uint8_t tailValue(const Ring* const* rows, int64_t k) const {
        const auto at = [&](int i) { return int64_t(rows[i][k]); };
        const int64_t v = c_ * at(2) + t1_ * (at(1) + at(3)) + t2_ * (at(0) + at(4)) + round_;
        return saturate<uint8_t>(v >> call_.shift);
    }

    PyramidDownCall<Src, Out> call_;
    int64_t width_, kept_, body_;
    int16_t c_, t1_, t2_;
    int64_t round_;
    __m128i centreAndT1_, t2AndZero_, roundVector_, shiftCount_;
};

}  // namespace

KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter5Decimate2_8u_C1, Decimate5Kernel)

}  // namespace kbr
