// The integer pyramid-down kernels of 3 and 5 taps: one template over the
// sample type (16u, 8u), the channel count, the radius, the row shift and the
// buffer element (int32 for 16u, int16 for 8u). The pieces the any-size
// integer kernels share with them (the taps of the record, the row sums in
// vector blocks, the two rounding rules) stand apart.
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

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/element.h"
#include "core/inline.h"
#include "pyramid/down/driver.h"
#include "pyramid/down/kernels.h"
#include "pyramid/down/lanes.h"

namespace kbr {

template <class L>
constexpr bool kHasNarrowForm = !std::is_same_v<typename L::Narrow, L>;

// ---------------------------------------------------------------------------
// 16-bit samples in signed 16-bit lanes
// ---------------------------------------------------------------------------

// A 16-bit sample does not fit a signed lane: the lane holds x - 32768 (the
// sign bit flipped), and 32768 times the sum of the taps is added back to
// every row sum once. The sum is the same modulo 2^32, so exact.
struct Samples16u {
    static constexpr uint32_t kBias = 32768;
    template <class V>
    KBR_LANE typename V::I load8(const uint16_t* p) {
        return V::xorSi(V::loadU(p), V::set1i16(int16_t(0x8000)));
    }
};

// ---------------------------------------------------------------------------
// Taps of the record
// ---------------------------------------------------------------------------

// Tap j (0 the centre) as the int16 of tapVectors and the float of
// floatTapVectors.
KBR_INLINE int16_t integerTap(const PyramidDownKernelRecord& record, int j) {
    return loadElement(static_cast<const int16_t*>(record.tapVectors) + 8 * j);
}
KBR_INLINE float floatTap(const PyramidDownKernelRecord& record, int j) {
    return loadElement(record.floatTapVectors + 4 * j);
}

// Group j as a whole: the eight int16 copies, or the four float copies, in
// every 128 bits of V.
template <class V>
KBR_INLINE typename V::I integerTapVector(const PyramidDownKernelRecord& record, int j) {
    return V::loadGroup(static_cast<const uint8_t*>(record.tapVectors) + 16 * j);
}
template <class V>
KBR_INLINE typename V::F floatTapVector(const PyramidDownKernelRecord& record, int j) {
    return V::loadGroup(record.floatTapVectors + 4 * j);
}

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
// Row sums in vector blocks
// ---------------------------------------------------------------------------

// The row sums of a block of consecutive elements whose samples up to r
// pixels away all lie in the same array, from the record's taps: exact
// modulo 2^32, shifted right arithmetically by RowShift. R > 0 fixes the
// radius at compile time, 0 takes it at run time. block<W> makes W elements;
// kWidth is the block of long spans, kNarrowWidth that of spans shorter than
// kWidth.
template <class L, class Sample, int C, int R, int RowShift>
class RowBlocks;

// 16-bit samples, one register of them a block (eight or sixteen), eight
// in short spans, in the signed lanes of Samples16u (the bias added back
// once): the centre beside a zero against (t0, t0), the two samples of each
// distance side by side against (tj, tj).
template <class L, int C, int R, int RowShift>
class RowBlocks<L, uint16_t, C, R, RowShift> {
public:
    static constexpr int kWidth = L::kBytes / 2, kNarrowWidth = 8;

    RowBlocks(const PyramidDownKernelRecord& record, int radius) : record_(record), r_(R > 0 ? R : radius) {
        uint32_t tapSum = uint32_t(int32_t(integerTap(record, 0)));
        for (int j = 1; j <= r_; ++j) tapSum += 2u * uint32_t(int32_t(integerTap(record, j)));
        bias_ = int32_t(Samples16u::kBias * tapSum);
    }

    template <int Width>
    [[gnu::always_inline]] void block(const uint16_t* c, int32_t* out) const {
        using V = std::conditional_t<Width == L::kBytes / 2, L, typename L::Narrow>;
        using I = typename V::I;
        const I zero = V::zeroI(), centre = Samples16u::load8<V>(c), t0 = integerTapVector<V>(record_, 0);
        const I bias = V::set1i32(bias_);
        I lo = V::add32(bias, V::madd16(V::unpacklo16(centre, zero), t0));
        I hi = V::add32(bias, V::madd16(V::unpackhi16(centre, zero), t0));
        for (int j = 1; j <= radius(); ++j) {
            const I a = Samples16u::load8<V>(c - C * j), b = Samples16u::load8<V>(c + C * j);
            const I t = integerTapVector<V>(record_, j);
            lo = V::add32(lo, V::madd16(V::unpacklo16(a, b), t));
            hi = V::add32(hi, V::madd16(V::unpackhi16(a, b), t));
        }
        V::storeHalves(out, V::template srai32<RowShift>(lo), V::template srai32<RowShift>(hi));
    }

private:
    int radius() const { return R > 0 ? R : r_; }

    const PyramidDownKernelRecord& record_;
    int r_;
    int32_t bias_;
};

// 8-bit samples, one register of bytes a block (sixteen or thirty-two),
// eight in short spans: the pair sum of a distance is at most 510 and fits
// a 16-bit lane, so the terms (centre, pair 1, pair 2, ...) go two to a
// 32-bit lane against (t0, t1), (t2, t3), ..., a last single pair against
// (tr, tr) beside a zero.
template <class L, int C, int R, int RowShift>
class RowBlocks<L, uint8_t, C, R, RowShift> {
public:
    static constexpr int kWidth = L::kBytes, kNarrowWidth = 8;

    RowBlocks(const PyramidDownKernelRecord& record, int radius)
        : taps_(static_cast<const uint8_t*>(record.tapVectors)), r_(R > 0 ? R : radius) {}

    template <int Width>
    [[gnu::always_inline]] void block(const uint8_t* c, int32_t* out) const {
        static_assert(Width == kWidth || Width == kNarrowWidth);
        using V = std::conditional_t<Width == kWidth, L, typename L::Narrow>;
        using I = typename V::I;
        constexpr bool kHalf = Width == 8;
        const I zero = V::zeroI();
        // The samples from p in 16-bit lanes, two registers (the lower one
        // alone in a half block).
        const auto widen = [&](const uint8_t* p, I& lo, I& hi) __attribute__((always_inline)) {
            if constexpr (kHalf) {
                lo = V::unpacklo8(V::loadLow64(p), zero);
                hi = zero;
            } else {
                V::widenBytes(p, lo, hi);
            }
        };
        const auto pair = [&](int j, I& lo, I& hi) __attribute__((always_inline)) {
            I aLo, aHi, bLo, bHi;
            widen(c - C * j, aLo, aHi);
            widen(c + C * j, bLo, bHi);
            lo = V::add16(aLo, bLo);
            hi = V::add16(aHi, bHi);
        };
        // Group j, and (tj, tj+1) in every 32-bit lane: the last copy of tj
        // and the first of tj+1, side by side in the record (every copy of a
        // group is the tap, as the whole groups of the other blocks take
        // it).
        const auto group = [&](int j) __attribute__((always_inline)) { return V::loadGroup(taps_ + 16 * j); };
        const auto tapPair = [&](int j) __attribute__((always_inline)) {
            return V::set1i32(loadElementAt<int32_t>(taps_, 16 * j + 14));
        };
        // The products of terms a and b against t, added to acc (or
        // starting it).
        I acc[4];
        const auto terms = [&](I aLo, I aHi, I bLo, I bHi, I t, bool first) __attribute__((always_inline)) {
            const I p[4] = {V::madd16(V::unpacklo16(aLo, bLo), t), V::madd16(V::unpackhi16(aLo, bLo), t),
                            V::madd16(V::unpacklo16(aHi, bHi), t), V::madd16(V::unpackhi16(aHi, bHi), t)};
            for (int i = 0; i < (kHalf ? 2 : 4); ++i) acc[i] = first ? p[i] : V::add32(acc[i], p[i]);
        };
        const int r = radius();
        I xLo, xHi, pLo, pHi, qLo, qHi;
        widen(c, xLo, xHi);
        pair(1, pLo, pHi);
        terms(xLo, xHi, pLo, pHi, tapPair(0), true);
        int j = 2;
        for (; j < r; j += 2) {
            pair(j, pLo, pHi);
            pair(j + 1, qLo, qHi);
            terms(pLo, pHi, qLo, qHi, tapPair(j), false);
        }
        if (j == r) {
            pair(j, pLo, pHi);
            terms(pLo, pHi, zero, zero, group(j), false);
        }
        for (int i = 0; i < (kHalf ? 2 : 4); ++i) acc[i] = V::template srai32<RowShift>(acc[i]);
        if constexpr (kHalf) V::storeHalves(out, acc[0], acc[1]);
        else V::storeWidened(out, acc[0], acc[1], acc[2], acc[3]);
    }

private:
    int radius() const { return R > 0 ? R : r_; }

    const uint8_t* taps_;
    int r_;
};

// out[0 .. count - 1] from the elements at `centre`, whose samples all lie
// in the same array: blocks, the last one overlapping the block before (both
// store the same values), or scalar(i) one by one in spans shorter than a
// narrow block.
template <class Blocks, class Sample, class Scalar>
KBR_INLINE void rowSpan(const Blocks& blocks, const Sample* centre, int32_t* out, int64_t count, const Scalar& scalar) {
    const auto run = [&](auto width) __attribute__((always_inline)) {
        constexpr int W = decltype(width)::value;
        int64_t e = 0;
        for (; e + W <= count; e += W) blocks.template block<W>(centre + e, out + e);
        if (e < count) blocks.template block<W>(centre + count - W, out + count - W);
    };
    if (count >= Blocks::kWidth) run(std::integral_constant<int, Blocks::kWidth>());
    else if (count >= Blocks::kNarrowWidth) run(std::integral_constant<int, Blocks::kNarrowWidth>());
    else
        for (int64_t e = 0; e < count; ++e) out[e] = scalar(e);
}

// ---------------------------------------------------------------------------
// Row pass, 3 and 5 taps
// ---------------------------------------------------------------------------

template <class L, class Sample, int C, int R, int RowShift>
class IntegerRowPass {
public:
    IntegerRowPass(const PyramidDownKernelRecord& record, int width)
        : blocks_(record, R), width_(width), n_(int64_t(C) * width) {
        for (int j = 0; j <= R; ++j) taps_[j] = integerTap(record, j);
    }

    void operator()(const Sample* x, int32_t* ring) const {
        // Elements [edge, middleEnd) have all their neighbours inside the row.
        const int64_t edge = int64_t(C) * R, middleEnd = n_ - edge;
        for (int64_t e = 0; e < edge; ++e) ring[e] = element(x, e);
        rowSpan(blocks_, x + edge, ring + edge, middleEnd - edge, [&](int64_t i) { return element(x, edge + i); });
        for (int64_t e = middleEnd; e < n_; ++e) ring[e] = element(x, e);
    }

    // One element, its neighbours mirrored. The sum wraps modulo 2^32 as
    // the vector lanes do.
    int32_t element(const Sample* x, int64_t e) const {
        const int64_t pixel = e / C, channel = e - pixel * C, last = width_ - 1;
        int64_t s = int64_t(taps_[0]) * loadElement(x + e);
        for (int j = 1; j <= R; ++j) {
            const int64_t left = pixel >= j ? pixel - j : j - pixel;
            const int64_t right = pixel + j <= last ? pixel + j : 2 * last - (pixel + j);
            s += int64_t(taps_[j]) * (int64_t(loadElement(x + left * C + channel)) + loadElement(x + right * C + channel));
        }
        return int32_t(uint32_t(uint64_t(s))) >> RowShift;
    }

private:
    RowBlocks<L, Sample, C, R, RowShift> blocks_;
    int64_t width_, n_;
    int16_t taps_[R + 1];
};

// The row pass of the halving kernels, 3 and 5 taps: only the kept pixels
// (0, 2, 4, ...), each at the row's front. The row sums are exact modulo
// 2^32, so summing them in another grouping than IntegerRowPass gives the
// same bits. Samples go into signed 16-bit lanes (16u biased as in
// RowBlocks), blocks of L's width, then of its 128-bit form; kept pixels
// whose window leaves the row, or whose block would read past it, take
// IntegerRowPass's scalar element.
template <class L, class Sample, int C, int R, int RowShift>
class HalvingRowPass {
public:
    HalvingRowPass(const PyramidDownKernelRecord& record, int width)
        : whole_(record, width), record_(record), width_(width), kept_(keptPixels(width)) {
        uint32_t tapSum = uint32_t(int32_t(integerTap(record, 0)));
        for (int j = 1; j <= R; ++j) tapSum += 2u * uint32_t(int32_t(integerTap(record, j)));
        bias_ = std::is_same_v<Sample, uint16_t> ? int32_t(Samples16u::kBias * tapSum) : 0;
        // The taps of samples at offsets o and o + 1 from a kept pixel, o =
        // -R, -R + 2, ..., R (an offset beyond R weighs 0).
        const auto tap = [&](int o) { return o < -R || o > R ? int16_t(0) : integerTap(record, o < 0 ? -o : o); };
        for (int i = 0; i <= R; ++i) {
            const int o = 2 * i - R;
            pairTaps_[i] = int32_t(uint32_t(uint16_t(tap(o))) | uint32_t(uint16_t(tap(o + 1))) << 16);
        }
    }

    void operator()(const Sample* x, int32_t* ring) const {
        // Kept pixels from `first` on have their whole window in the row.
        constexpr int64_t first = (R + 1) / 2;
        int64_t j = 0;
        for (; j < first && j < kept_; ++j) scalar(x, ring, j);
        j = blocks<L>(x, ring, j);
        if constexpr (kHasNarrowForm<L>) j = blocks<typename L::Narrow>(x, ring, j);
        for (; j < kept_; ++j) scalar(x, ring, j);
    }

private:
    // Blocks of kept pixels from j on, while their samples lie in the row;
    // returns the first pixel not made.
    template <class V>
    int64_t blocks(const Sample* x, int32_t* ring, int64_t j) const {
        using I = typename V::I;
        const I bias = V::set1i32(bias_);
        if constexpr (C == 1) {
            // A register of samples from 2j + o pairs the samples at o and o
            // + 1 from each of its kept pixels in a 32-bit lane: R + 1 of
            // them against the pair taps give the whole sum. 16-bit samples
            // make a pixel per 32-bit lane, bytes widen into two registers.
            constexpr int64_t B = std::is_same_v<Sample, uint16_t> ? V::N : V::kBytes / 2;
            I taps[R + 1];
            for (int i = 0; i <= R; ++i) taps[i] = V::set1i32(pairTaps_[i]);
            // Blocks while 2j + R + 2B <= width.
            const int64_t room = width_ - R - 2 * B;
            if (room < 2 * j) return j;
            const int64_t count = (room / 2 - j) / B + 1;
            int32_t* out = ring + j;
            const Sample* c = x + 2 * j;
            if constexpr (std::is_same_v<Sample, uint16_t>) {
                const auto block = [&](int64_t b) __attribute__((always_inline)) {
                    const uint16_t* at = c + 2 * B * b;
                    I acc = V::add32(V::madd16(Samples16u::load8<V>(at - R), taps[0]), bias);
                    for (int i = 1; i <= R; ++i) acc = V::add32(acc, V::madd16(Samples16u::load8<V>(at + 2 * i - R), taps[i]));
                    V::storeU(out + B * b, V::template srai32<RowShift>(acc));
                };
                // Two blocks a step: the loop's own instructions count
                // against three loads, flips and multiply-adds a block.
                for (const Sample* stop = c + 4 * B * (count / 2); c != stop; c += 4 * B, out += 2 * B) {
                    block(0);
                    block(1);
                }
                if (count % 2 != 0) block(0);
                return j + B * count;
            }
            for (const Sample* stop = c + 2 * B * count; c != stop; c += 2 * B, out += B) {
                const I zero = V::zeroI();
                I lo = zero, hi = zero;
                for (int i = 0; i <= R; ++i) {
                    const I v = V::loadU(c + 2 * i - R);
                    lo = V::add32(lo, V::madd16(V::unpacklo8(v, zero), taps[i]));
                    hi = V::add32(hi, V::madd16(V::unpackhi8(v, zero), taps[i]));
                }
                V::storeHalves(out, V::template srai32<RowShift>(lo), V::template srai32<RowShift>(hi));
            }
            j += B * count;
        } else if constexpr (V::kBytes == 16) {
            j = keptPixelsC3<V>(x, ring, j);
        } else {
            // Each kept pixel with the sample after it (a lane whose result
            // the next store overwrites), in four 32-bit lanes: two kept
            // pixels in each 128 bits.
            constexpr int64_t B = V::kBytes / 8;
            const I zero = V::zeroI();
            // The block's samples run from pixel 2j - R to kRead elements
            // past pixel 2j + R.
            for (; 2 * C * j + C * R + kRead<V> <= C * width_; j += B) {
                const Sample* c = x + 2 * j * C;
                const I centre = pixels<V>(c), t0 = integerTapVector<V>(record_, 0);
                I lo = V::add32(bias, V::madd16(V::unpacklo16(centre, zero), t0));
                I hi = V::add32(bias, V::madd16(V::unpackhi16(centre, zero), t0));
                for (int d = 1; d <= R; ++d) {
                    const I a = pixels<V>(c - C * d), b = pixels<V>(c + C * d), t = integerTapVector<V>(record_, d);
                    lo = V::add32(lo, V::madd16(V::unpacklo16(a, b), t));
                    hi = V::add32(hi, V::madd16(V::unpackhi16(a, b), t));
                }
                V::storeKeptPixels(ring + j * C, V::template srai32<RowShift>(lo), V::template srai32<RowShift>(hi));
            }
        }
        return j;
    }

    // Three channels on 128 bits, kept pixel j (elements 6j .. 6j + 2) in
    // four 32-bit lanes with the element after it, stored 3 apart, so that
    // the next store rewrites the fourth (or it falls in the ring row's room
    // behind the kept elements). Its neighbours at distance 1 are the odd
    // pixels beside it, at distance 2 the kept pixels beside it: each group
    // of four samples, even(i) from element 6i and odd(i) from 6i + 3, is
    // loaded once and serves the kept pixels around it. 8u sums its pairs in
    // 16-bit lanes and takes (odd pair, centre) against (t1, t0) and (even
    // pair, 0) against (t2, 0); 16u takes (centre, 0), (odd, odd) and
    // (even, even) against t0, t1 and t2. Pixel j reads the groups of
    // elements 6j - 6 .. 6j + 9 (also for R 1, which does not use the outer
    // two); returns the first pixel not made.
    template <class V>
    int64_t keptPixelsC3(const Sample* x, int32_t* ring, int64_t j) const {
        static_assert(C == 3 && (R == 1 || R == 2));
        using I = typename V::I;
        constexpr bool k8u = std::is_same_v<Sample, uint8_t>;
        const int64_t reach = int64_t(C) * width_ - 10;  // 6j may go up to it
        const int64_t end = reach < 0 ? j : std::min(kept_, reach / 6 + 1);
        if (j >= end) return j;
        const I zero = V::zeroI(), flip = V::set1i16(int16_t(0x8000)), bias = V::set1i32(bias_);
        const I t0 = integerTapVector<V>(record_, 0), t1 = integerTapVector<V>(record_, 1);
        const I t2 = R == 2 ? integerTapVector<V>(record_, R) : zero;
        const I oddCentre = V::unpacklo16(t1, t0), evenZero = V::unpacklo16(t2, zero);
        const auto four = [&](const Sample* p) __attribute__((always_inline)) {
            if constexpr (k8u) return V::unpacklo8(V::loadLow32(p), zero);
            else return V::xorSi(V::loadLow64(p), flip);
        };
        // Pixel 2j at p, its three results at out, from the even groups
        // at p - 6, p, p + 6 (the outer two for R 2 only) and the odd ones
        // at p - 3 and p + 3.
        const auto pixel = [&](int32_t* out, I evenLeft, I centre, I evenRight, I oddLeft, I oddRight)
            __attribute__((always_inline)) {
            I acc;
            if constexpr (k8u) {
                acc = V::madd16(V::unpacklo16(V::add16(oddLeft, oddRight), centre), oddCentre);
                if constexpr (R == 2)
                    acc = V::add32(acc, V::madd16(V::unpacklo16(V::add16(evenLeft, evenRight), zero), evenZero));
            } else {
                acc = V::add32(bias, V::madd16(V::unpacklo16(centre, zero), t0));
                acc = V::add32(acc, V::madd16(V::unpacklo16(oddLeft, oddRight), t1));
                if constexpr (R == 2) acc = V::add32(acc, V::madd16(V::unpacklo16(evenLeft, evenRight), t2));
            }
            V::storeU(out, V::template srai32<RowShift>(acc));
        };
        // Three pixels a step: the groups they share pass on in registers,
        // which after three pixels hold the groups of the same places again.
        const Sample* p = x + 6 * j;
        int32_t* out = ring + 3 * j;
        I evenLeft = four(p - 6), centre = four(p), oddLeft = four(p - 3);
        const auto step = [&](int64_t i) __attribute__((always_inline)) {
            const I evenRight = four(p + 6 * i + 6), oddRight = four(p + 6 * i + 3);
            pixel(out + 3 * i, evenLeft, centre, evenRight, oddLeft, oddRight);
            evenLeft = centre;
            centre = evenRight;
            oddLeft = oddRight;
        };
        const int64_t steps = (end - j) / 3;
        for (const Sample* stop = p + 18 * steps; p != stop; p += 18, out += 9) {
            step(0);
            step(1);
            step(2);
        }
        for (j += 3 * steps; j < end; ++j, p += 6, out += 3) step(0);
        return j;
    }

    void scalar(const Sample* x, int32_t* ring, int64_t j) const {
        for (int c = 0; c < C; ++c) ring[j * C + c] = whole_.element(x, 2 * j * C + c);
    }
    // On the wide form (three channels): four samples from p, p + 2C, p +
    // 4C and p + 6C in 16-bit lanes, each 128 bits holding two of them (16u
    // biased into signed lanes, bytes through the form's own gather).
    // kRead: the samples read from p.
    template <class V>
    static constexpr int64_t kRead = std::is_same_v<Sample, uint8_t> ? 28 : 6 * C + 4;
    template <class V>
    static typename V::I pixels(const Sample* p) {
        static_assert(V::kBytes > 16, "128-bit blocks of three channels take keptPixelsC3");
        if constexpr (std::is_same_v<Sample, uint8_t>) {
            return V::keptPixelBytes(p);
        } else {
            using N = typename V::Narrow;
            const auto two = [](const uint16_t* q) __attribute__((always_inline)) {
                const typename N::I v = N::unpacklo64(N::loadLow64(q), N::loadLow64(q + 2 * C));
                return N::xorSi(v, N::set1i16(int16_t(0x8000)));
            };
            return V::join(two(p), two(p + 4 * C));
        }
    }

    IntegerRowPass<L, Sample, C, R, RowShift> whole_;
    const PyramidDownKernelRecord& record_;
    int64_t width_, kept_;
    int32_t bias_;
    int32_t pairTaps_[R + 1];
};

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
