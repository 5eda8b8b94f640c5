// The whole-row pass of the integer pyramid-down kernels of 3 and 5 taps
// (integer.h), and the pieces of it that the halving row pass
// (integer_halving_rows.h) and the any-size kernels (any_size.h) share: the
// record's taps, 16-bit samples in signed lanes and the row sums in vector
// blocks. The row sum is integer.h's: exact modulo 2^32, shifted right
// arithmetically by the row shift, the same in vector blocks of either
// width as in single elements.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/element.h"
#include "core/inline.h"
#include "pyramid/down/record.h"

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

}  // namespace kbr
