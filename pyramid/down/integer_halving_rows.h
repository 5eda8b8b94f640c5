// The row pass of the integer pyramid-down halving kernels of 3 and 5 taps
// (integer.h's IntegerKernel with Halves), built on the pieces of the
// whole-row pass (integer_rows.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "pyramid/down/driver.h"
#include "pyramid/down/integer_rows.h"
#include "pyramid/down/record.h"

namespace kbr {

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

}  // namespace kbr
