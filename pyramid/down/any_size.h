// The integer pyramid-down kernels of any odd size (7 and up): one template
// over the sample type (16u, 8u), the channel count, the row shift and the
// buffer element, on the pieces of the 3- and 5-tap template (integer.h,
// integer_rows.h).
//
// Arithmetic, fixed to the bit:
// - An entering row first fills its window entry's two edge rows with its
//   mirrored ends, 3r pixels each: the left one pixels r .. 1, then 0 ..
//   2r - 1; the right one pixels w - 2r .. w - 1, then w - 2 .. w - 1 - r.
//   The r end pixels on each side are then filtered from the edge rows, the
//   middle from the row itself, so no element looks for a mirror.
// - Row pass: f[e] = t0 * x[e] + sum over j of tj * (x[e - Cj] + x[e + Cj]),
//   exact in 32 bits (modulo 2^32 beyond the tap bound, where results are
//   open), shifted right arithmetically by the row shift (16u 10, 8u 8).
// - Column pass, body (element e < 8 * floor(n / 8)): F = f0 * R0, then
//   F + fj * Pj for j = 1 .. r in that order (the centre first, unlike the
//   3- and 5-tap kernels), each product and sum rounded in single precision,
//   no fused multiply-add; F * 2^-shift limited to the buffer's range and
//   converted in the caller's MXCSR mode.
// - Column pass, tail (the last n mod 8 elements): the exact S = t0 * R0 +
//   sum of tj * Pj with the int16 taps, in 64 bits, then floor((S +
//   2^(shift-1)) / 2^shift) limited to the buffer's range. Beyond 2^24 the
//   body's F is rounded and the two rules may differ by one: defined.
// Nothing here is sized by the kernel: the taps are read from the record's
// tap vectors and the edge rows are the record's work rows, so any radius
// runs through the same loops. Like the 3- and 5-tap template, every class
// here is a template over the lane type L of a tier.
//
// Where the work goes: the row sums of 8-bit samples add each distance's
// two samples in 16-bit lanes and multiply-add two distances per 32-bit
// lane; the column pass makes eight registers of elements at a time, so
// each distance's two row pointers and its tap are read once per 32 (SSE3)
// or 64 (AVX2) elements, and per register it costs the pair sum, the
// conversion, the product and the sum that its arithmetic needs.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "core/element.h"
#include "pyramid/down/integer.h"

namespace kbr {

// ---------------------------------------------------------------------------
// Row pass
// ---------------------------------------------------------------------------

template <class L, class Sample, int C, int RowShift>
class AnySizeRowPass {
public:
    AnySizeRowPass(const PyramidDownKernelRecord& record, int width, int radius)
        : record_(record),
          blocks_(record, radius),
          r_(radius),
          width_(width),
          n_(int64_t(C) * width),
          reach_(int64_t(C) * radius) {}

    // Filters row x into `ring`, through the edge rows `left` and `right`.
    void operator()(const Sample* x, Sample* left, Sample* right, int32_t* ring) const {
        fillEdgeRows<C>(x, width_, r_, left, right);
        // Each span's centres have all their samples in the same array.
        const auto span = [&](const Sample* centre, int32_t* out, int64_t count) {
            rowSpan(blocks_, centre, out, count, [&](int64_t i) { return element(centre + i); });
        };
        span(left + reach_, ring, reach_);
        span(x + reach_, ring + reach_, n_ - 2 * reach_);
        span(right + reach_, ring + n_ - reach_, reach_);
    }

private:
    // One element; the sum wraps modulo 2^32 as the vector lanes do (summed
    // unsigned, so no radius can overflow it).
    int32_t element(const Sample* c) const {
        uint64_t s = uint64_t(int64_t(integerTap(record_, 0)) * loadElement(c));
        for (int j = 1; j <= r_; ++j)
            s += uint64_t(int64_t(integerTap(record_, j)) * (int64_t(loadElement(c - C * j)) + loadElement(c + C * j)));
        return int32_t(uint32_t(s)) >> RowShift;
    }

    const PyramidDownKernelRecord& record_;
    RowBlocks<L, Sample, C, 0, RowShift> blocks_;
    int r_;
    int64_t width_, n_, reach_;
};

// ---------------------------------------------------------------------------
// Column pass: the centre product, then the pairs from the nearest outward
// ---------------------------------------------------------------------------

template <class L, class Out>
class CentreFirstColumns {
    using S = Stored<Out>;
    using B = typename S::Buffer;

public:
    // n elements, the first `body` by the body rule (see PairsFirstColumns).
    CentreFirstColumns(const PyramidDownKernelRecord& record, int radius, int64_t n, int64_t body, int shift)
        : record_(record),
          r_(radius),
          n_(n),
          body_(body),
          shift_(shift),
          scale_(pow2Neg_32f(shift)) {}

    void operator()(RingWindow<int32_t> window, Out* dst) const {
        const int32_t* centre = window[r_];
        int64_t e = blocks<L, 8>(window, dst, 0);
        e = blocks<L, 2>(window, dst, e);
        if constexpr (kHasNarrowForm<L>) e = blocks<typename L::Narrow, 2>(window, dst, e);
        // The body's last elements of a halving kernel, one at a time in the
        // same order.
        for (; e < body_; ++e) {
            float f = float(centre[e]) * floatTap(record_, 0);
            for (int j = 1; j <= r_; ++j) f = f + float(ringPair(window[r_ - j][e], window[r_ + j][e])) * floatTap(record_, j);
            storeElement(dst + e, S::pixel(BodyRule<B>::template convert1<typename L::One>(f * scale_)));
        }
        // The exact sum; 64 bits hold it for any radius a record can have,
        // and unsigned arithmetic keeps even the impossible ones defined.
        for (; e < n_; ++e) {
            uint64_t s = uint64_t(int64_t(integerTap(record_, 0)) * centre[e]);
            for (int j = 1; j <= r_; ++j)
                s += uint64_t(int64_t(integerTap(record_, j)) * ringPair(window[r_ - j][e], window[r_ + j][e]));
            storeElement(dst + e, S::pixel(roundHalfUp<B>(int64_t(s), shift_)));
        }
    }

private:
    // Blocks of Regs registers of V from element e on; returns where they
    // end. Each distance costs its two row pointers and its tap, then per
    // register the pair sum, its conversion, the product and the sum. Ring
    // rows are 16-byte aligned and e a multiple of 4, so the loads may be
    // aligned ones (memory operands on the SSE3 tier).
    template <class V, int Regs>
    int64_t blocks(RingWindow<int32_t> window, Out* dst, int64_t e) const {
        using F = typename V::F;
        constexpr int64_t kStep = int64_t(Regs) * V::N;
        if (e + kStep > body_) return e;
        // Locals, so the stores cannot make the compiler read them again.
        void* const* const rows = window.rows;
        const float* const taps = record_.floatTapVectors;
        const int r = r_;
        const F scale = V::set1(scale_);
        for (; e + kStep <= body_; e += kStep) {
            const int32_t* centre = static_cast<const int32_t*>(rows[r]) + e;
            F acc[Regs];
            const F t0 = V::loadGroup(taps);
            for (int i = 0; i < Regs; ++i) acc[i] = V::mulFree(V::cvt(V::loadA16(centre + i * V::N)), t0);
            for (int j = 1; j <= r; ++j) {
                const int32_t* above = static_cast<const int32_t*>(rows[r - j]) + e;
                const int32_t* below = static_cast<const int32_t*>(rows[r + j]) + e;
                const F t = V::loadGroup(taps + 4 * j);
                for (int i = 0; i < Regs; ++i) {
                    const auto pair = V::add32(V::loadA16(above + i * V::N), V::loadA16(below + i * V::N));
                    acc[i] = V::addFree(acc[i], V::mulFree(V::cvt(pair), t));
                }
            }
            for (int i = 0; i < Regs; i += 2)
                S::template store<V>(dst + e + i * V::N, V::mulFree(acc[i], scale), V::mulFree(acc[i + 1], scale));
        }
        return e;
    }

    const PyramidDownKernelRecord& record_;
    int r_;
    int64_t n_, body_;
    int shift_;
    float scale_;
};

// ---------------------------------------------------------------------------
// The kernel: the row driver's pass over the two
// ---------------------------------------------------------------------------

template <class L, class Sample, int C, int RowShift, class OutElement, bool Halves = false>
class AnySizeKernel {
public:
    using Src = Sample;
    using Out = OutElement;
    using Ring = int32_t;

    explicit AnySizeKernel(const PyramidDownCall<Src, Out>& call)
        : call_(call),
          rows_(*call.record, call.roi.width, call.kSize / 2),
          columns_(*call.record, call.kSize / 2, HalvingRows<C, Halves>::elements(call.roi.width),
                   bodyElements<C>(call.roi.width, Halves), call.shift) {}

    // The edge rows are those of the entry the row enters: their arrays
    // never rotate.
    void row(const Src* x, Ring* ring, int entry, RowPhase) const {
        const PyramidDownKernelRecord& slice = call_.slice();
        rows_(x, static_cast<Sample*>(slice.leftRows[entry]), static_cast<Sample*>(slice.rightRows[entry]), ring);
        HalvingRows<C, Halves>::keep(ring, call_.roi.width);
    }
    void column(RingWindow<Ring> window, int y) const {
        if (HalvingRows<C, Halves>::skips(y)) return;
        columns_(window, call_.bufferRow(HalvingRows<C, Halves>::outputRow(y)));
    }

private:
    PyramidDownCall<Src, Out> call_;
    AnySizeRowPass<L, Sample, C, RowShift> rows_;
    CentreFirstColumns<L, Out> columns_;
};

}  // namespace kbr
