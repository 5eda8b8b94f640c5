// The column kinds of the fixed-kernel filters, float and 16-bit alike: their
// formulas, the lane types and the row loop. A column kind (Col) supplies:
//   Ring, Dst                element types of the window rows and the output
//   K                        window rows per output row
//   kPlaneB                  window row 1 is read at plane B (the Laplacian)
//   kStreams                 whether it may use non-temporal stores
//   kAlwaysFences            whether it fences when it did not stream
//   kBlock                   outputs per vector block (one register)
//   vec(window, x, d)        the register of outputs x .. x + kBlock - 1
//   one(window, x, d)        output x alone, with the same bits
//   store(p, v, mode)        a register's store of the mode
//   sfence()                 the fence after non-temporal stores
// where d is the output row (read by the kinds that add to it).
#pragma once

#include <emmintrin.h>

#include <bit>
#include <cstdint>

#include "core/element.h"
#include "core/inline.h"
#include "core/lanes128.h"
#include "core/store_mode.h"
#include "filter/fixed/fixed_kernels.h"
#include "filter/fixed/row_sets.h"

namespace kbr::fixedcol {

// The K rows of one output row's window, plane B already chosen for the
// Laplacian's centre row; a local copy, so the pointers stay in registers
// while the destination is written.
template <class Ring, int K, bool PlaneB>
struct Window {
    const Ring* r[K];
    [[gnu::always_inline]] Window(const Ring* const* rows, int64_t planeB) {
        for (int j = 0; j < K; ++j) r[j] = rows[j] + (PlaneB && j == 1 ? planeB : 0);
    }
};

template <class Col>
using WindowOf = Window<typename Col::Ring, Col::K, Col::kPlaneB>;

// A window row's register of floats at a 16-byte boundary, not yet loaded:
// a sum that takes it as its second operand reads it as the instruction's
// memory operand (the written-order add takes registers only otherwise);
// anywhere else it is the loaded register.
template <class L>
struct RingTap {
    const float* p;
    [[gnu::always_inline]] operator typename L::F() const { return L::loadA16(p); }
};

// The float lanes' arithmetic with ring taps among the operands.
template <class L>
struct TapArith : fixedrow::FloatArith<L> {
    using F = typename L::F;
    using T = RingTap<L>;
    using fixedrow::FloatArith<L>::add;
    KBR_LANE F add(F a, T b) { return L::addA16(a, b.p); }
    KBR_LANE F add(T a, F b) { return L::add(F(a), b); }
    KBR_LANE F add(T a, T b) { return L::addA16(F(a), b.p); }
};

// Ring rows of floats on the tier's widest lane form L (L::N outputs per
// register), the same type out. Ring rows start on 16-byte boundaries.
template <class L>
struct FloatColumns {
    using Ring = float;
    using V = typename L::F;
    using Arith = TapArith<L>;
    using Tap = RingTap<L>;
    KBR_LANE Tap tap(const float* p) { return Tap{p}; }
    using OneArith = fixedrow::FloatArith<typename L::One>;
    static constexpr int64_t kBlock = L::N;
    KBR_LANE V load(const float* p) { return L::loadA16(p); }
    KBR_LANE V loadu(const float* p) { return L::loadU(p); }
    KBR_LANE V zero() { return L::zeroF(); }
    KBR_LANE float narrow(float v) { return v; }
    // p is on a 16-byte boundary unless the mode is Unaligned; a register
    // wider than that streams in 16-byte halves where p is off its own
    // boundary.
    KBR_LANE void store(float* p, V v, StoreMode mode) {
        if (mode == StoreMode::Stream) {
            if constexpr (L::kBytes > 16) {
                if (!L::aligned(p)) {
                    L::Narrow::stream(p, L::lo(v));
                    L::Narrow::stream(p + 4, L::hi(v));
                    return;
                }
            }
            L::stream(p, v);
        } else if (mode == StoreMode::Aligned) {
            L::storeA16(p, v);
        } else {
            L::storeU(p, v);
        }
    }
    KBR_LANE void sfence() { L::sfence(); }
    // Column kinds 2 to 6 fence on every call, 0 and 1 only after streaming.
    static constexpr bool streams(int) { return true; }
    static constexpr bool alwaysFences(int kind) { return kind >= 2; }
};

// Ring rows of 16-bit sums, eight outputs per register. A single column
// computes in int and keeps the low 16 bits, as the wrapping lanes do.
struct Int16Lanes {
    using Ring = int16_t;
    using V = __m128i;
    using Arith = fixedrow::Int16Arith;
    using Tap = V;
    KBR_LANE V tap(const int16_t* p) { return load(p); }
    using OneArith = fixedrow::IntArith;
    static constexpr int64_t kBlock = 8;
    KBR_LANE V load(const int16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
    KBR_LANE V loadu(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    KBR_LANE V zero() { return _mm_setzero_si128(); }
    KBR_LANE int16_t narrow(int v) { return int16_t(uint16_t(unsigned(v))); }
    template <class T>
    KBR_LANE void store(T* p, V v, StoreMode mode) {
        storeVector(p, v, mode);
    }
    KBR_LANE void sfence() { _mm_sfence(); }
    // The kind that adds to the destination reads it, so it never streams;
    // the others fence only after streaming.
    static constexpr bool streams(int kind) { return kind != 4; }
    static constexpr bool alwaysFences(int) { return false; }
};

// The column kinds, each one formula for every arithmetic type A of its
// lanes (row_sets.h); integer sums are exact in any order, float ones are
// added as written, each sum's operands in the order that fixes which NaN a
// NaN pair gives.
struct FormulaBase {
    static constexpr bool kPlaneB = false;
    static constexpr bool kAddsToDestination = false;
};
// R2 - R0
struct Deriv3 : FormulaBase {
    static constexpr int kKind = 0, K = 3;
    template <class A, class T = typename A::V, class V = typename A::V>
    KBR_LANE V out(const T* R, V) { return A::sub(R[2], R[0]); }
};
// 2 (R3 - R1) + (R4 - R0)
struct Deriv5 : FormulaBase {
    static constexpr int kKind = 1, K = 5;
    template <class A, class T = typename A::V, class V = typename A::V>
    KBR_LANE V out(const T* R, V) {
        return A::add(fixedrow::twice<A>(A::sub(R[3], R[1])), A::sub(R[4], R[0]));
    }
};
// (R0 + R4) - 2 R2
struct SecondDeriv5 : FormulaBase {
    static constexpr int kKind = 2, K = 5;
    template <class A, class T = typename A::V, class V = typename A::V>
    KBR_LANE V out(const T* R, V) { return A::sub(A::add(R[0], R[4]), fixedrow::twice<A>(R[2])); }
};
// 2 (A of R0 + A of R2) - B of R1
struct Laplace3 : FormulaBase {
    static constexpr int kKind = 3, K = 3;
    static constexpr bool kPlaneB = true;
    template <class A, class T = typename A::V, class V = typename A::V>
    KBR_LANE V out(const T* R, V) { return A::sub(fixedrow::twice<A>(A::add(R[0], R[2])), R[1]); }
};
// ((4 (R1 + R3) + 6 R2) + (R0 + R4)) + destination: the operands of each
// sum in the order that fixes which NaN a NaN pair gives.
struct AddBinomial5 : FormulaBase {
    static constexpr int kKind = 4, K = 5;
    static constexpr bool kAddsToDestination = true;
    template <class A, class T = typename A::V, class V = typename A::V>
    KBR_LANE V out(const T* R, V D) {
        const V inner = A::add(A::template times<4>(A::add(R[1], R[3])), A::template times<6>(R[2]));
        return A::add(A::add(inner, A::add(R[0], R[4])), D);
    }
};

// The float means, kinds 5 and 6 (the 8-bit table has its own): the window
// sum times the float nearest 1/9 or 1/25 (a constant, so the product's
// operand order is free).
inline constexpr float kC9 = std::bit_cast<float>(kC9Bits);
inline constexpr float kC25 = std::bit_cast<float>(kC25Bits);
// ((R0 + R1) + R2) x c9
struct Mean3 : FormulaBase {
    static constexpr int kKind = 5, K = 3;
    template <class A, class T = typename A::V, class V = typename A::V>
    KBR_LANE V out(const T* R, V) { return A::mulFree(A::add(A::add(R[0], R[1]), R[2]), A::set1(kC9)); }
};
// (R0 + ((R3 + R4) + (R1 + R2))) x c25: the grouping of a pair of output
// rows that share their inner four rows, kept for every pixel (the operand
// order fixes which NaN a NaN pair gives).
struct Mean5 : FormulaBase {
    static constexpr int kKind = 6, K = 5;
    template <class A, class T = typename A::V, class V = typename A::V>
    KBR_LANE V out(const T* R, V) {
        return A::mulFree(A::add(R[0], A::add(A::add(R[3], R[4]), A::add(R[1], R[2]))), A::set1(kC25));
    }
};

// A column kind whose output has the ring rows' type: Formula gives K, the
// flags and out(R, D), R[j] the window row j at the column (the centre row's
// plane B for the Laplacian), D the destination's value where it adds to it.
template <class Formula, class Lanes>
struct Column : Formula {
    using Ring = typename Lanes::Ring;
    using Dst = Ring;
    using V = typename Lanes::V;
    static constexpr int64_t kBlock = Lanes::kBlock;
    static constexpr bool kStreams = Lanes::streams(Formula::kKind);
    static constexpr bool kAlwaysFences = Lanes::alwaysFences(Formula::kKind);
    using W = Window<Ring, Formula::K, Formula::kPlaneB>;
    KBR_LANE V vec(const W& w, int64_t x, const Dst* d) {
        using Tap = typename Lanes::Tap;
        Tap R[Formula::K];
        for (int j = 0; j < Formula::K; ++j) R[j] = Lanes::tap(w.r[j] + x);
        return Formula::template out<typename Lanes::Arith, Tap>(
            R, Formula::kAddsToDestination ? Lanes::loadu(d + x) : Lanes::zero());
    }
    KBR_LANE Dst one(const W& w, int64_t x, const Dst* d) {
        using One = typename Lanes::OneArith;
        using Acc = typename One::V;
        Acc R[Formula::K];
        for (int j = 0; j < Formula::K; ++j) R[j] = w.r[j][x];
        return Lanes::narrow(
            Formula::template out<One>(R, Formula::kAddsToDestination ? Acc(loadElement(d + x)) : Acc(0)));
    }
    KBR_LANE void store(Dst* p, V v, StoreMode mode) { Lanes::store(p, v, mode); }
    KBR_LANE void sfence() { Lanes::sfence(); }
};

// Rows of one call, in vertical strips of 512 bytes of each ring row: the
// ring rows of a strip stay in the first-level cache while every output row
// of the call is made from them. Calls of more rows than the driver's 16
// (whose rows would not stay there anyway) go row by row. Vector blocks read
// the 16-byte aligned ring rows; a destination row on a 16-byte boundary is
// stored aligned, or streamed when asked; any other with unaligned stores.
// The columns after the last whole block go one at a time. The fence comes
// last, on the one way out.
template <class Col>
void columnRows(const typename Col::Ring* const* ppRows, typename Col::Dst* pDst, int64_t dstStep, int64_t width,
                int64_t rows, bool stream, int64_t planeB) {
    using Dst = typename Col::Dst;
    constexpr int64_t B = Col::kBlock;
    constexpr int64_t kStripBlocks = 512 / int64_t(sizeof(typename Col::Ring)) / B;
    constexpr int64_t kStrip = kStripBlocks > 1 ? kStripBlocks * B : B;
    stream = stream && Col::kStreams;
    const int64_t vectorEnd = width / B * B;
    const int64_t strip = rows <= 16 ? kStrip : vectorEnd > 1 ? vectorEnd : 1;
    for (int64_t x0 = 0; x0 < vectorEnd; x0 += strip) {
        const int64_t x1 = x0 + strip < vectorEnd ? x0 + strip : vectorEnd;
        for (int64_t y = 0; y < rows; ++y) {
            const WindowOf<Col> w(ppRows + y, planeB);
            Dst* d = pDst + y * dstStep;
            const StoreMode mode =
                !simd::at16(d) ? StoreMode::Unaligned : stream ? StoreMode::Stream : StoreMode::Aligned;
            for (int64_t x = x0; x < x1; x += B) Col::store(d + x, Col::vec(w, x, d), mode);
        }
    }
    if (vectorEnd != width) {
        for (int64_t y = 0; y < rows; ++y) {
            const WindowOf<Col> w(ppRows + y, planeB);
            Dst* d = pDst + y * dstStep;
            for (int64_t x = vectorEnd; x < width; ++x) storeElement(d + x, Col::one(w, x, d));
        }
    }
    if (stream || Col::kAlwaysFences) Col::sfence();
}

}  // namespace kbr::fixedcol
