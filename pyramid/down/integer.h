// The integer pyramid-down kernels of 3 and 5 taps: one template over the
// sample type (16u, 8u), the channel count, the radius, the row shift and the
// buffer element (int32 for 16u, int16 for 8u). The row passes have
// headers of their own: the whole row's in integer_rows.h, the halving
// kernels' in integer_halving_rows.h. The pieces the any-size integer
// kernels share with them (the taps of the record, the row sums in vector
// blocks, the two rounding rules) stand apart.
//
// Arithmetic, fixed to the bit:
// - Row pass: f[e] = t0 * x[e] + sum over j of tj * (x[e - Cj] + x[e + Cj]),
//   neighbours mirrored per channel without repeating the edge pixel, exact
//   in 32 bits (modulo 2^32 beyond the tap bound, where results are open),
//   shifted right arithmetically by the row shift (16u 10, 8u 8).
// - Column pass: with Pj = R_{y-j} + R_{y+j} as int32, F = (f1 * P1 + ... +
//   fR * PR) + f0 * P0 in single precision, each product and sum rounded in
//   the caller's mode, no fused multiply-add.
// - Element e < 8 * floor(n / 8) of a row of n elements (the body): F *
//   2^-shift converted in the caller's MXCSR mode (never changed), limited to
//   the buffer's range. The last n mod 8 (the tail): floor((F + 2^(shift-1)) /
//   2^shift) on the exact F, limited likewise. The two differ where F lies
//   halfway: defined results that depend on the width.
// Vector blocks, scalar edges and tails give the same values, so a row may be
// split anywhere, and a block of either register width computes every
// element with the same operations: the passes are templates over the lane
// type L of a tier (lanes.h, lanes_avx2.h), and take its register width, its
// 128-bit form (L::Narrow) for what is left of a row, and single elements.
// Helpers that do not depend on L are always inlined, so no compiled copy is
// shared between the tiers.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <type_traits>

#include "core/element.h"
#include "core/inline.h"
#include "pyramid/down/driver.h"
#include "pyramid/down/integer_halving_rows.h"
#include "pyramid/down/integer_rows.h"
#include "pyramid/down/kernels.h"
#include "pyramid/down/lanes.h"

namespace kbr {

// ---------------------------------------------------------------------------
// The two rounding rules of the column pass
// ---------------------------------------------------------------------------

template <class Out>
struct BodyRule;

// kInRange: the scaled sums are known to lie below 2.5 * 2^29 in
// magnitude, which is so for 3 and 5 taps with a shift from 10 to 100 (the
// layer's 11 and 15 are): a ring value is an int32 shifted right by the row
// shift (below 2^23 in magnitude for 8u, 2^21 for 16u), a pair of them below
// 2^24, and the column sum's int16 taps weigh the centre once and two pairs,
// so |F| < 2.5 * 2^15 * 2^24. The conversion then never overflows, and the
// limits below that guard against it fall away.
KBR_INLINE bool scaledSumsInRange(int shift) { return shift >= 10 && shift <= 100; }

// int32 buffer: a scaled sum of 2^31 or more, which the conversion turns
// into INT_MIN, gives 2^31 - 1; below -2^31 the conversion's INT_MIN is the
// limit already.
template <>
struct BodyRule<int32_t> {
    template <class V, bool kInRange = false>
    KBR_LANE typename V::I convert(typename V::F v) {
        if constexpr (kInRange) return V::round(v);
        const typename V::F tooLarge = V::cmple(V::set1(2147483648.0f), v);
        return V::xorSi(V::round(v), V::castI(tooLarge));
    }
    // 2 * V::N elements from two registers of sums.
    template <class V, bool kInRange = false>
    KBR_LANE void store(int32_t* p, typename V::F lo, typename V::F hi) {
        V::storeU(p, convert<V, kInRange>(lo));
        V::storeU(p + V::N, convert<V, kInRange>(hi));
    }
    template <class One>
    KBR_LANE int32_t convert1(float v) {
        return int32_t(uint32_t(One::round(v)) ^ (v >= 2147483648.0f ? ~uint32_t(0) : 0u));
    }
};

// int16 buffer: the scaled sum limited to [-32768.0, 32767.0], then
// converted. The limits are integers, so converting first and saturating
// after gives the same: the lower limit is the pack's saturation (a sum
// below -2^31 converts to INT_MIN, which packs to -32768 as well), only the
// upper one needs the clamp (2^31 and above convert to INT_MIN); in range,
// the pack's saturation is both limits. The clamp is min(sum, 32767), which
// gives 32767 for a NaN sum.
template <>
struct BodyRule<int16_t> {
    template <class V, bool kInRange = false>
    KBR_LANE typename V::I convert(typename V::F v) {
        if constexpr (kInRange) return V::round(v);
        else return V::round(V::min(v, V::set1(32767.0f)));
    }
    template <class V, bool kInRange = false>
    KBR_LANE void store(int16_t* p, typename V::F lo, typename V::F hi) {
        V::storeU(p, V::packs32Seq(convert<V, kInRange>(lo), convert<V, kInRange>(hi)));
    }
    template <class One>
    KBR_LANE int16_t convert1(float v) {
        return clampTo<int16_t>(One::round(One::min(v, 32767.0f)));
    }
};

// The tail rule on an exact sum: floor((v + 2^(shift-1)) / 2^shift), limited
// to the buffer's range.
template <class Out>
KBR_INLINE Out roundHalfUp(int64_t v, int shift) {
    return clampTo<Out>((v + ((int64_t(1) << shift) >> 1)) >> shift);
}

// A whole float sum as its exact integer (the sums of the integer kernels
// are whole numbers far inside the int64 range).
KBR_INLINE int64_t wholeFloat(float f) { return _mm_cvttss_si64(_mm_set_ss(f)); }

// ---------------------------------------------------------------------------
// What the column pass stores
// ---------------------------------------------------------------------------

// Out is the element a column pass writes: the buffer element itself
// (int32 for 16u, int16 for 8u), or the destination pixel (uint16, uint8)
// that element converts to, for the halving kernels that write the layer's
// destination straight away. Buffer is the element the rules make; either
// way the rules make it first, so a pixel is the conversion of exactly the
// element the buffer would hold.
template <class Out>
struct Stored {
    using Buffer = Out;
    KBR_LANE Out pixel(Buffer v) { return v; }
    template <class V, bool kInRange = false>
    KBR_LANE void store(Out* p, typename V::F lo, typename V::F hi) {
        BodyRule<Out>::template store<V, kInRange>(p, lo, hi);
    }
};

template <>
struct Stored<uint16_t> {
    using Buffer = int32_t;
    KBR_LANE uint16_t pixel(Buffer v) { return downPixel<uint16_t>(v); }
    // The unsigned 16-bit limit through the signed pack: the shifted values
    // lie within +-2^28, so moving them down by 2^15 cannot wrap. The body
    // rule's limit at 2^31 is left out: a sum that large converts to
    // INT_MIN instead of INT_MAX, and both wrap to pixel 0. In range the
    // move down comes with the rounding term, (v + 4 - 2^18) >> 3 being
    // ((v + 4) >> 3) - 2^15 where nothing wraps.
    template <class V, bool kInRange = false>
    KBR_LANE void store(uint16_t* p, typename V::F lo, typename V::F hi) {
        using I = typename V::I;
        constexpr int32_t kRound = 1 << (kDownPixelShift - 1), kDown = 0x8000;
        const auto shifted = [](I v) __attribute__((always_inline)) {
            if constexpr (kInRange) {
                return V::template srai32<kDownPixelShift>(V::add32(v, V::set1i32(kRound - (kDown << kDownPixelShift))));
            } else {
                const I t = V::template srai32<kDownPixelShift>(V::add32(v, V::set1i32(kRound)));
                return V::sub32(t, V::set1i32(kDown));
            }
        };
        const I a = shifted(V::round(lo)), b = shifted(V::round(hi));
        V::storeU(p, V::xorSi(V::packs32Seq(a, b), V::set1i16(int16_t(0x8000))));
    }
};

template <>
struct Stored<uint8_t> {
    using Buffer = int16_t;
    KBR_LANE uint8_t pixel(Buffer v) { return downPixel<uint8_t>(v); }
    // The int16 elements plus 4 saturate only from 32764 on, where the
    // pixel is 255 either way.
    template <class V, bool kInRange = false>
    KBR_LANE void store(uint8_t* p, typename V::F lo, typename V::F hi) {
        const typename V::I v = V::packs32Seq(BodyRule<int16_t>::template convert<V, kInRange>(lo),
                                              BodyRule<int16_t>::template convert<V, kInRange>(hi));
        const typename V::I t = V::template srai16<kDownPixelShift>(V::adds16(v, V::set1i16(1 << (kDownPixelShift - 1))));
        V::storeHalf(p, V::packus16Seq(t, t));
    }
};

// ---------------------------------------------------------------------------
// Ring values in the column pass
// ---------------------------------------------------------------------------

// V::N ring values as floats, and V::N pair sums of two ring rows (int32,
// wrapping as the lanes do) as floats.
template <class V>
KBR_INLINE typename V::F ringLoad(const int32_t* p) {
    return V::cvt(V::loadU(p));
}
template <class V>
KBR_INLINE typename V::F ringPair(const int32_t* a, const int32_t* b) {
    return V::cvt(V::add32(V::loadU(a), V::loadU(b)));
}
// One pair sum, wrapping as the lanes do.
KBR_INLINE int32_t ringPair(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// ---------------------------------------------------------------------------
// Column pass, 3 and 5 taps: the pair products from the nearest outward,
// then the centre product
// ---------------------------------------------------------------------------

// The elements of a row of n that take the body rule: the first 8 *
// floor(n / 8) of the whole row; for a halving kernel, the kept ones among
// them.
template <int C>
KBR_INLINE int64_t bodyElements(int64_t width, bool halves) {
    const int64_t body = (int64_t(C) * width) & ~int64_t(7);
    return halves ? keptBelow<C>(width, body) : body;
}

// Makes n elements, the first `body` by the body rule (n & ~7 for a whole
// row; a halving kernel's kept elements end their body anywhere): blocks of
// two registers of L, then of its 128-bit form, then single elements. With
// R of 1 or 2 and the layer's shifts the scaled sums are in range
// (BodyRule).
template <class L, int R, class Out>
class PairsFirstColumns {
    static_assert(R == 1 || R == 2);

public:
    PairsFirstColumns(const PyramidDownKernelRecord& record, int64_t n, int64_t body, int shift)
        : n_(n), body_(body), shift_(shift), scale1_(pow2Neg_32f(shift)) {
        for (int j = 0; j <= R; ++j) taps_[j] = floatTap(record, j);
    }

    void operator()(RingWindow<int32_t> window, Out* dst) const {
        const int32_t* rows[2 * R + 1];
        for (int i = 0; i <= 2 * R; ++i) rows[i] = window[i];
        int64_t e = 0;
        const auto run = [&](auto inRange) __attribute__((always_inline)) {
            e = blocks<L, inRange.value>(rows, dst, e);
            if constexpr (kHasNarrowForm<L>) e = blocks<typename L::Narrow, inRange.value>(rows, dst, e);
        };
        if (scaledSumsInRange(shift_)) run(std::true_type());
        else run(std::false_type());
        using One = typename L::One;
        using S = Stored<Out>;
        using B = typename S::Buffer;
        for (; e < body_; ++e)
            storeElement(dst + e, S::pixel(BodyRule<B>::template convert1<One>(sum1(rows, e) * scale1_)));
        for (; e < n_; ++e) storeElement(dst + e, S::pixel(roundHalfUp<B>(wholeFloat(sum1(rows, e)), shift_)));
    }

private:
    // In range, the scale goes into the taps: every product and partial sum
    // is then 2^-shift times the one it stands for, exactly and rounded
    // alike in every mode (the products are whole numbers, so their scaled
    // values stay far above the subnormals), and F * 2^-shift comes out of
    // the sum itself.
    template <class V, bool kInRange>
    int64_t blocks(const int32_t* const* rows, Out* dst, int64_t e) const {
        using F = typename V::F;
        F taps[R + 1];
        for (int j = 0; j <= R; ++j) taps[j] = V::set1(kInRange ? taps_[j] * scale1_ : taps_[j]);
        const F scale = V::set1(scale1_);
        const auto sum = [&](int64_t at) __attribute__((always_inline)) {
            F f = V::mulFree(ringPair<V>(rows[R - 1] + at, rows[R + 1] + at), taps[1]);
            for (int j = 2; j <= R; ++j) f = V::addFree(f, V::mulFree(ringPair<V>(rows[R - j] + at, rows[R + j] + at), taps[j]));
            f = V::addFree(f, V::mulFree(ringLoad<V>(rows[R] + at), taps[0]));
            return kInRange ? f : V::mulFree(f, scale);
        };
        const int64_t count = (body_ - e) / (2 * V::N);
        for (const int64_t end = e + 2 * V::N * count; e != end; e += 2 * V::N)
            Stored<Out>::template store<V, kInRange>(dst + e, sum(e), sum(e + V::N));
        return e;
    }
    // The same sum for one element; the pair wraps as the vector lanes do.
    float sum1(const int32_t* const* rows, int64_t e) const {
        const auto pair = [&](int j) { return float(ringPair(rows[R - j][e], rows[R + j][e])); };
        float f = pair(1) * taps_[1];
        for (int j = 2; j <= R; ++j) f = f + pair(j) * taps_[j];
        return f + float(rows[R][e]) * taps_[0];
    }

    int64_t n_, body_;
    int shift_;
    float scale1_;
    float taps_[R + 1];
};

// ---------------------------------------------------------------------------
// The kernel: the row driver's pass over the two
// ---------------------------------------------------------------------------

// Halves: keep only the even rows and columns (see HalvingRows in driver.h).
template <class L, class Sample, int C, int R, int RowShift, class OutElement, bool Halves = false>
class IntegerKernel {
public:
    using Src = Sample;
    using Out = OutElement;
    using Ring = int32_t;

    explicit IntegerKernel(const PyramidDownCall<Src, Out>& call)
        : call_(call),
          rows_(*call.record, call.roi.width),
          columns_(*call.record, HalvingRows<C, Halves>::elements(call.roi.width),
                   bodyElements<C>(call.roi.width, Halves), call.shift) {}

    // The halving row pass leaves the kept pixels at the row's front itself.
    void row(const Src* x, Ring* ring, int, RowPhase) const { rows_(x, ring); }
    void column(RingWindow<Ring> window, int y) const {
        if (HalvingRows<C, Halves>::skips(y)) return;
        columns_(window, call_.bufferRow(HalvingRows<C, Halves>::outputRow(y)));
    }

private:
    PyramidDownCall<Src, Out> call_;
    std::conditional_t<Halves, HalvingRowPass<L, Sample, C, R, RowShift>, IntegerRowPass<L, Sample, C, R, RowShift>>
        rows_;
    PairsFirstColumns<L, R, Out> columns_;
};

}  // namespace kbr
