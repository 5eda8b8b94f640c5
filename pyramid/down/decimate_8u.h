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
// The kernel is a template over the lane type L of a tier (lanes.h): every
// column is made by the same lane operations on either register width.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "core/inline.h"
#include "pyramid/down/driver.h"
#include "pyramid/down/integer_rows.h"
#include "pyramid/down/kernels.h"
#include "pyramid/down/lanes.h"

namespace kbr {

template <class L>
class Decimate5Kernel {
    using I = typename L::I;
    static constexpr int kRowShift = 8;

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
          highOnly_(call.shift >= 18) {}

    void row(const Src* x, Ring* ring, int, RowPhase) const {
        ring[0] = rowValue(x, 0);
        int64_t k = rowBlocks<L>(x, ring, 1);
        if constexpr (kHasNarrowForm<L>) k = rowBlocks<typename L::Narrow>(x, ring, k);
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
    // Two int16 values side by side in every 32-bit lane.
    KBR_LANE int32_t tapPair(int16_t low, int16_t high) {
        return int32_t(uint32_t(uint16_t(low)) | uint32_t(uint16_t(high)) << 16);
    }

    int64_t mirror(int64_t i) const { return i < 0 ? -i : (i >= width_ ? 2 * (width_ - 1) - i : i); }

    int16_t rowValue(const Src* x, int64_t k) const {
        const int64_t j = 2 * k;
        const auto at = [&](int64_t i) { return int32_t(x[mirror(i)]); };
        const int32_t s = c_ * at(j) + t1_ * (at(j - 1) + at(j + 1)) + t2_ * (at(j - 2) + at(j + 2));
        return clampTo<int16_t>(s >> kRowShift);
    }

    // Blocks of B = V::kBytes / 2 kept columns from k on; a block at k reads
    // x[2k - 2 .. 2k + 2B + 1]. The blocks run to the last start whose
    // bytes lie in the row, the last one overlapping the block before; a
    // row too short for one leaves k as it is. Returns the first column not
    // made. The tap vectors are made before the loop: the stores could
    // change the members as far as the compiler knows, so members read in
    // it would be read again at every block.
    template <class V>
    int64_t rowBlocks(const Src* x, Ring* ring, int64_t k) const {
        constexpr int64_t B = V::kBytes / 2;
        const int64_t width = width_;
        if (width < 2 * B + 4) return k;
        const int64_t lastStart = (width - 2 * B - 2) / 2;
        if (k > lastStart) return k;
        const RowTaps<V> taps{V::set1i32(tapPair(c_, t1_)), V::set1i32(tapPair(t2_, t1_)), V::set1i16(0x00FF)};
        for (; k <= lastStart; k += B) rowBlock<V>(x, ring, k, taps);
        if (k < lastStart + B) rowBlock<V>(x, ring, lastStart, taps);
        return lastStart + B;
    }

    template <class V>
    struct RowTaps {
        typename V::I centreAndT1, t2AndT1, lowBytes;
    };

    // The bytes widened to 16-bit lanes pair up as (x[j], x[j + 1]) in every
    // 32-bit lane, j = 2k .. 2k + 2B - 2: against (c, t1) they give the
    // centre and the right neighbour; the bytes two earlier, (x[j - 2],
    // x[j - 1]), plus those two later with the odd ones cleared, (x[j + 2],
    // 0), give the distance-2 pair and the left neighbour against (t2, t1).
    // Sums of two samples fit 16-bit lanes. The unpacks and the pack work
    // within each 128-bit half, so the columns come out in order.
    template <class V>
    KBR_LANE void rowBlock(const Src* x, Ring* ring, int64_t k, const RowTaps<V>& taps) {
        using VI = typename V::I;
        const VI zero = V::zeroI();
        const uint8_t* p = x + 2 * k;
        const VI middle = V::loadU(p), before = V::loadU(p - 2);
        const VI after = V::andSi(V::loadU(p + 2), taps.lowBytes);
        const auto half = [&](auto unpack) __attribute__((always_inline)) {
            const VI outer = V::add16(unpack(before, zero), unpack(after, zero));
            return V::template srai32<kRowShift>(
                V::add32(V::madd16(unpack(middle, zero), taps.centreAndT1), V::madd16(outer, taps.t2AndT1)));
        };
        const VI lo = half([](VI a, VI b) __attribute__((always_inline)) { return V::unpacklo8(a, b); });
        const VI hi = half([](VI a, VI b) __attribute__((always_inline)) { return V::unpackhi8(a, b); });
        V::storeU(ring + k, V::packs32(lo, hi));
    }

    // Body columns as int16 results (inside 0 .. 255 once packed to bytes),
    // a register of them at a time. Every addition of two columns' 16-bit
    // quantities is a 32-bit word addition of the column pair, so the even
    // column's carries enter the odd one. With a shift of 18 or more the
    // rounding term's low half is 0 and the low halves LO never reach the
    // result: it is the high halves' sum HI plus R / 2^16, shifted by shift -
    // 16, in each column's own 16 bits. Smaller shifts form D + R in 32 bits.
    template <bool HighOnly>
    void body(const Ring* const* rows, uint8_t* dst) const {
        int64_t k = bodyBlocks<L, HighOnly>(rows, dst, 0);
        if constexpr (kHasNarrowForm<L>) k = bodyBlocks<typename L::Narrow, HighOnly>(rows, dst, k);
        if (k < body_) {
            using V = typename L::Narrow;
            const typename V::I v = bodyBlock<V, HighOnly>(rows, k, columnTaps<V>());
            V::storeLow64(dst + k, V::packus16(v, v));
        }
    }

    // The taps, the rounding term and the shift in lanes, made once per
    // pass (see rowBlocks).
    template <class V>
    struct ColumnTaps {
        typename V::I c, t1, t2, round;
        __m128i count;
    };
    template <class V>
    ColumnTaps<V> columnTaps() const {
        const bool high = highOnly_;
        return {V::set1i16(c_), V::set1i16(t1_), V::set1i16(t2_),
                high ? V::set1i16(int16_t(uint16_t(uint64_t(round_) >> 16))) : V::set1i32(int32_t(round_)),
                _mm_cvtsi32_si128(high ? call_.shift - 16 : call_.shift)};
    }

    template <class V, bool HighOnly>
    int64_t bodyBlocks(const Ring* const* rows, uint8_t* dst, int64_t k) const {
        constexpr int64_t B = V::kBytes / 2;
        const ColumnTaps<V> taps = columnTaps<V>();
        const int64_t end = body_;
        for (; k + 2 * B <= end; k += 2 * B)
            V::storeU(dst + k, V::packus16Seq(bodyBlock<V, HighOnly>(rows, k, taps),
                                              bodyBlock<V, HighOnly>(rows, k + B, taps)));
        return k;
    }

    template <class V, bool HighOnly>
    KBR_LANE typename V::I bodyBlock(const Ring* const* rows, int64_t k, const ColumnTaps<V>& taps) {
        using VI = typename V::I;
        const VI f0 = V::loadU(rows[2] + k);
        const VI s1 = V::add32(V::loadU(rows[1] + k), V::loadU(rows[3] + k));
        const VI s2 = V::add32(V::loadU(rows[0] + k), V::loadU(rows[4] + k));
        const VI high =
            V::add32(V::add32(V::mulhiS16(f0, taps.c), V::mulhiS16(s1, taps.t1)), V::mulhiS16(s2, taps.t2));
        if constexpr (HighOnly) {
            return V::sra16(V::add16(high, taps.round), taps.count);
        } else {
            const VI low =
                V::add32(V::add32(V::mullo16(f0, taps.c), V::mullo16(s1, taps.t1)), V::mullo16(s2, taps.t2));
            const VI d0 = V::add32(V::unpacklo16(low, high), taps.round);
            const VI d1 = V::add32(V::unpackhi16(low, high), taps.round);
            return V::packs32(V::sra32(d0, taps.count), V::sra32(d1, taps.count));
        }
    }

    uint8_t tailValue(const Ring* const* rows, int64_t k) const {
        const auto at = [&](int i) { return int64_t(rows[i][k]); };
        const int64_t v = c_ * at(2) + t1_ * (at(1) + at(3)) + t2_ * (at(0) + at(4)) + round_;
        return clampTo<uint8_t>(v >> call_.shift);
    }

    PyramidDownCall<Src, Out> call_;
    int64_t width_, kept_, body_;
    int16_t c_, t1_, t2_;  // the centre tap and the taps at distances 1 and 2
    int64_t round_;
    bool highOnly_;
};

}  // namespace kbr
