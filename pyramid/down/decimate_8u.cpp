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
// The two differ by the carries the body loses: mostly one unit less. The
// layer's shift is 18; any of 2 .. 31 gives these results.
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
          highOnly_(call.shift >= 18),
          centreAndT1_(tapPair(c_, t1_)),
          t2AndT1_(tapPair(t2_, t1_)),
          cVector_(_mm_set1_epi16(c_)),
          t1Vector_(_mm_set1_epi16(t1_)),
          t2Vector_(_mm_set1_epi16(t2_)),
          roundVector_(_mm_set1_epi32(int32_t(round_))),
          roundHigh_(_mm_set1_epi16(int16_t(uint16_t(uint64_t(round_) >> 16)))),
          shiftCount_(_mm_cvtsi32_si128(call.shift)),
          highShift_(_mm_cvtsi32_si128(call.shift - 16)) {}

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
        if (highOnly_) body<true>(rows, dst);
        else body<false>(rows, dst);
        for (int64_t k = body_; k < kept_; ++k) dst[k] = tailValue(rows, k);
    }

private:
    int64_t mirror(int64_t i) const { return i < 0 ? -i : (i >= width_ ? 2 * (width_ - 1) - i : i); }

    int16_t rowValue(const Src* x, int64_t k) const {
        const int64_t j = 2 * k;
        const auto at = [&](int64_t i) { return int32_t(x[mirror(i)]); };
        const int32_t s = c_ * at(j) + t1_ * (at(j - 1) + at(j + 1)) + t2_ * (at(j - 2) + at(j + 2));
        return saturate<int16_t>(s >> kRowShift);
    }

    // The bytes widened to 16-bit lanes pair up as (x[j], x[j + 1]) in every
    // 32-bit lane, j = 2k .. 2k + 14: against (c, t1) they give the centre and
    // the right neighbour; the bytes two earlier, (x[j - 2], x[j - 1]), plus
    // those two later with the odd ones cleared, (x[j + 2], 0), give the
    // distance-2 pair and the left neighbour against (t2, t1). Sums of two
    // samples fit 16-bit lanes.
    void rowBlock8(const Src* x, Ring* ring, int64_t k) const {
        const __m128i zero = _mm_setzero_si128();
        const uint8_t* p = x + 2 * k;
        const __m128i middle = load16(p), before = load16(p - 2);
        const __m128i after = _mm_and_si128(load16(p + 2), _mm_set1_epi16(0x00FF));
        const auto half = [&](auto unpack) {
            const __m128i outer = _mm_add_epi16(unpack(before, zero), unpack(after, zero));
            return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(unpack(middle, zero), centreAndT1_),
                                                _mm_madd_epi16(outer, t2AndT1_)),
                                  kRowShift);
        };
        const __m128i lo = half([](__m128i a, __m128i b) { return _mm_unpacklo_epi8(a, b); });
        const __m128i hi = half([](__m128i a, __m128i b) { return _mm_unpackhi_epi8(a, b); });
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ring + k), _mm_packs_epi32(lo, hi));
    }

    // Eight body columns as int16 results (inside 0 .. 255 once packed to
    // bytes). Every addition of two columns' 16-bit quantities is a 32-bit
    // word addition of the column pair, so the even column's carries enter
    // the odd one. With a shift of 18 or more the rounding term's low half is
    // 0 and the low halves LO never reach the result: it is the high halves'
    // sum HI plus R / 2^16, shifted by shift - 16, in each column's own 16
    // bits. Smaller shifts form D + R in 32 bits.
    template <bool HighOnly>
    void body(const Ring* const* rows, uint8_t* dst) const {
        int64_t k = 0;
        for (; k + 16 <= body_; k += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k),
                             _mm_packus_epi16(bodyBlock8<HighOnly>(rows, k), bodyBlock8<HighOnly>(rows, k + 8)));
        if (k < body_) {
            const __m128i v = bodyBlock8<HighOnly>(rows, k);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + k), _mm_packus_epi16(v, v));
        }
    }

    template <bool HighOnly>
    __m128i bodyBlock8(const Ring* const* rows, int64_t k) const {
        const __m128i f0 = load16(rows[2] + k);
        const __m128i s1 = _mm_add_epi32(load16(rows[1] + k), load16(rows[3] + k));
        const __m128i s2 = _mm_add_epi32(load16(rows[0] + k), load16(rows[4] + k));
        const __m128i high = _mm_add_epi32(_mm_add_epi32(_mm_mulhi_epi16(f0, cVector_), _mm_mulhi_epi16(s1, t1Vector_)),
                                           _mm_mulhi_epi16(s2, t2Vector_));
        if constexpr (HighOnly) {
            return _mm_sra_epi16(_mm_add_epi16(high, roundHigh_), highShift_);
        } else {
            const __m128i low = _mm_add_epi32(
                _mm_add_epi32(_mm_mullo_epi16(f0, cVector_), _mm_mullo_epi16(s1, t1Vector_)), _mm_mullo_epi16(s2, t2Vector_));
            const __m128i d0 = _mm_add_epi32(_mm_unpacklo_epi16(low, high), roundVector_);
            const __m128i d1 = _mm_add_epi32(_mm_unpackhi_epi16(low, high), roundVector_);
            return _mm_packs_epi32(_mm_sra_epi32(d0, shiftCount_), _mm_sra_epi32(d1, shiftCount_));
        }
    }

    uint8_t tailValue(const Ring* const* rows, int64_t k) const {
        const auto at = [&](int i) { return int64_t(rows[i][k]); };
        const int64_t v = c_ * at(2) + t1_ * (at(1) + at(3)) + t2_ * (at(0) + at(4)) + round_;
        return saturate<uint8_t>(v >> call_.shift);
    }

    PyramidDownCall<Src, Out> call_;
    int64_t width_, kept_, body_;
    int16_t c_, t1_, t2_;  // the centre tap and the taps at distances 1 and 2
    int64_t round_;
    bool highOnly_;
    __m128i centreAndT1_, t2AndT1_, cVector_, t1Vector_, t2Vector_, roundVector_, roundHigh_, shiftCount_, highShift_;
};

}  // namespace

KBR_PYRAMID_DOWN_KERNEL(pyrDownFilter5Decimate2_8u_C1, Decimate5Kernel)

}  // namespace kbr
