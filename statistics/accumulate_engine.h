// The accumulation kernels, written once for both instruction tiers: the
// forms (source type, operation, mask, streaming factor), the per-pixel
// operations over any lane form, and the row loop over a family lane type W,
// the tier's widest form with the family's own operations (AccLanes128 below
// for the SSE3 tier, AccLanes256 in accumulate_avx2.cpp for the AVX2 tier).
//
// W supplies, beside the core vocabulary (core/lanes128.h):
// - kBlock: pixels of one block, four registers;
// - floats(p): W::N pixels of an 8u, 16u or 32f row as floats (exact);
//   floatsBlock(p, out): a block of them;
// - products(p, q), productsBlock(p, q, out): the 8u products p x q as
//   floats, formed as integers (exact);
// - zeroLanes(m): all ones in the lanes whose mask byte is zero, W::N pixels;
//   keep(zero, acc, r): acc in those lanes, r in the others, to the bit;
// - maskEq(m): the byte comparison of a block of mask bytes with zero, whose
//   movemask8 is kNoneSelected when no pixel of the block is selected and 0
//   when every one is; zeroLanesBlock(eq, out) spreads it to the four
//   registers of the block.
// W::Narrow is the 128-bit form of the same tier (W itself on SSE3), W::One
// the one-lane form. Everything here depends on W or is always inlined, so
// the SSE3 and AVX2 units never share a compiled function.
//
// Every pixel is independent and goes through the same operations in the
// same order on every form (block, single register, one lane), so neither
// the split of a row nor the tier changes a bit.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/inline.h"
#include "core/lanes128.h"
#include "statistics/accumulate_kernels.h"

namespace kbr::accum {

// ---------------------------------------------------------------------------
// The per-pixel operations over any lane form X: each a single-precision
// rounding per step in the order written, never fused. s1, s2 are the
// source values as floats, acc the running value. 8u squares and products
// are at most 65025, so the float product is the exact integer product;
// 16u ones are rounded once.
//
// Where both operands of a sum or product may be NaN the operation keeps the
// written order (X::add, X::mul), so the NaN that survives is the same on
// every path and tier. With integer sources one operand is never NaN there,
// so the compiler may order the operands freely (and fold a load into the
// instruction): the result is the same bits either way. Not in the masked
// forms, though: a compiler that sees the blend of acc and s + acc as a
// select may rewrite it as acc + (s or -0), which quiets a NaN and turns a
// +0 into -0 when rounding down in the pixels the mask leaves alone. The
// written-order operations are opaque to it.
// ---------------------------------------------------------------------------

template <bool Free, class X>
KBR_INLINE typename X::F sum(typename X::F a, typename X::F b) {
    if constexpr (Free) return X::addFree(a, b);
    else return X::add(a, b);
}
template <bool Free, class X>
KBR_INLINE typename X::F product(typename X::F a, typename X::F b) {
    if constexpr (Free) return X::mulFree(a, b);
    else return X::mul(a, b);
}

struct AddOp {
    static constexpr int sources = 1;
    template <bool Free, class X, class F>
    KBR_LANE F vec(F s1, F, F acc, F) {
        return sum<Free, X>(s1, acc);
    }
};
struct SquareOp {
    static constexpr int sources = 1;
    template <bool Free, class X, class F>
    KBR_LANE F vec(F s1, F, F acc, F) {
        return sum<Free, X>(product<Free, X>(s1, s1), acc);
    }
};
struct ProductOp {
    static constexpr int sources = 2;
    template <bool Free, class X, class F>
    KBR_LANE F vec(F s1, F s2, F acc, F) {
        return sum<Free, X>(product<Free, X>(s1, s2), acc);
    }
};
// acc + alpha (s - acc) as a difference, a product and a sum, not as
// acc (1 - alpha) + s alpha: the two differ in the last bits. The running
// value and alpha may both be NaN whatever the source: always in order.
struct WeightedOp {
    static constexpr int sources = 1;
    template <bool, class X, class F>
    KBR_LANE F vec(F s1, F, F acc, F alpha) {
        return X::add(X::mul(X::sub(s1, acc), alpha), acc);
    }
};

// Where the running value comes from: the accumulator itself (in place), or
// source 2 with the result in a separate destination (the running average
// of kbriAddWeighted_32f_C1R).
enum class Target { InPlace, Separate };

// One export. Index: its kernel in AccumulateKernelSet. StreamFactor: bytes
// a pixel counted against the largest cache to choose non-temporal stores
// (0: never streams).
template <int Index, class S, class Op, bool Masked, int64_t StreamFactor = 0, Target T = Target::InPlace>
struct AccumulateForm {
    using Src = S;
    using Operation = Op;
    static constexpr int index = Index;
    static constexpr bool masked = Masked;
    static constexpr int64_t streamFactor = StreamFactor;
    static constexpr bool separate = T == Target::Separate;
    static constexpr bool twoSources = Op::sources == 2 || separate;
    static constexpr bool floatSource = std::is_same_v<S, float>;
    // 16u steps must hold whole elements; 32f ones are tested beside the
    // accumulator's.
    static constexpr bool oddStepFails = std::is_same_v<S, uint16_t>;
};

using Add8u = AccumulateForm<0, uint8_t, AddOp, false>;
using Add8uM = AccumulateForm<1, uint8_t, AddOp, true>;
using Add16u = AccumulateForm<2, uint16_t, AddOp, false>;
using Add16uM = AccumulateForm<3, uint16_t, AddOp, true>;
using Add32fM = AccumulateForm<4, float, AddOp, true>;
using Square8u = AccumulateForm<5, uint8_t, SquareOp, false>;
using Square8uM = AccumulateForm<6, uint8_t, SquareOp, true>;
using Square16u = AccumulateForm<7, uint16_t, SquareOp, false>;
using Square16uM = AccumulateForm<8, uint16_t, SquareOp, true>;
using Square32f = AccumulateForm<9, float, SquareOp, false>;
using Square32fM = AccumulateForm<10, float, SquareOp, true, 12>;
using Product8u = AccumulateForm<11, uint8_t, ProductOp, false>;
using Product8uM = AccumulateForm<12, uint8_t, ProductOp, true, 7>;
using Product16u = AccumulateForm<13, uint16_t, ProductOp, false>;
using Product16uM = AccumulateForm<14, uint16_t, ProductOp, true, 9>;
using Product32f = AccumulateForm<15, float, ProductOp, false>;
using Product32fM = AccumulateForm<16, float, ProductOp, true, 13>;
using Weighted8u = AccumulateForm<17, uint8_t, WeightedOp, false>;
using Weighted8uM = AccumulateForm<18, uint8_t, WeightedOp, true, 5>;
using Weighted16u = AccumulateForm<19, uint16_t, WeightedOp, false>;
using Weighted16uM = AccumulateForm<20, uint16_t, WeightedOp, true, 7>;
using Weighted32f = AccumulateForm<21, float, WeightedOp, false>;
using Weighted32fM = AccumulateForm<22, float, WeightedOp, true, 9>;
using Weighted32fTo = AccumulateForm<23, float, WeightedOp, false, 0, Target::Separate>;

// ---------------------------------------------------------------------------
// The 128-bit family lanes of a tier: four pixels a register, sixteen a
// block. Unpacks with zero widen the narrow types (SSE3 has no zero-extending
// moves).
// ---------------------------------------------------------------------------

template <class Tier>
struct AccLanes128 : simd::Lanes128<Tier> {
    using B = simd::Lanes128<Tier>;
    using F = typename B::F;
    using I = typename B::I;
    using Narrow = AccLanes128;
    static constexpr int kBlock = 16;
    static constexpr int kNoneSelected = 0xFFFF;

    KBR_LANE F floats(const uint8_t* p) {
        const I z = B::zeroI();
        return B::cvt(B::unpacklo16(B::unpacklo8(B::loadLow32(p), z), z));
    }
    KBR_LANE F floats(const uint16_t* p) { return B::cvt(B::unpacklo16(B::loadLow64(p), B::zeroI())); }
    KBR_LANE F floats(const float* p) { return B::loadU(p); }

    KBR_LANE void floatsBlock(const uint8_t* p, F out[4]) {
        const I z = B::zeroI(), v = B::loadU(static_cast<const void*>(p));
        const I lo = B::unpacklo8(v, z), hi = B::unpackhi8(v, z);
        out[0] = B::cvt(B::unpacklo16(lo, z));
        out[1] = B::cvt(B::unpackhi16(lo, z));
        out[2] = B::cvt(B::unpacklo16(hi, z));
        out[3] = B::cvt(B::unpackhi16(hi, z));
    }
    KBR_LANE void floatsBlock(const uint16_t* p, F out[4]) {
        const I z = B::zeroI();
        for (int i = 0; i < 2; ++i) {
            const I v = B::loadU(static_cast<const void*>(p + 8 * i));
            out[2 * i] = B::cvt(B::unpacklo16(v, z));
            out[2 * i + 1] = B::cvt(B::unpackhi16(v, z));
        }
    }
    KBR_LANE void floatsBlock(const float* p, F out[4]) {
        for (int i = 0; i < 4; ++i) out[i] = B::loadU(p + 4 * i);
    }

    // 8u products as 16-bit integer products (255 x 255 fits in 16 bits),
    // widened and converted: the exact value the float product gives.
    KBR_LANE F products(const uint8_t* p, const uint8_t* q) {
        const I z = B::zeroI();
        const I m = B::mullo16(B::unpacklo8(B::loadLow32(p), z), B::unpacklo8(B::loadLow32(q), z));
        return B::cvt(B::unpacklo16(m, z));
    }
    KBR_LANE void productsBlock(const uint8_t* p, const uint8_t* q, F out[4]) {
        const I z = B::zeroI(), v = B::loadU(static_cast<const void*>(p)), w = B::loadU(static_cast<const void*>(q));
        const I lo = B::mullo16(B::unpacklo8(v, z), B::unpacklo8(w, z));
        const I hi = B::mullo16(B::unpackhi8(v, z), B::unpackhi8(w, z));
        out[0] = B::cvt(B::unpacklo16(lo, z));
        out[1] = B::cvt(B::unpackhi16(lo, z));
        out[2] = B::cvt(B::unpacklo16(hi, z));
        out[3] = B::cvt(B::unpackhi16(hi, z));
    }

    // acc where zero is set, r elsewhere, to the bit: acc ^ ((r ^ acc) &
    // ~zero), three instructions and no register copy in the two-operand
    // encoding.
    KBR_LANE F keep(F zero, F acc, F r) { return B::xorF(acc, B::andNotF(B::xorF(r, acc), zero)); }

    KBR_LANE F zeroLanes(const uint8_t* m) {
        const I eq = B::cmpeq8(B::loadLow32(m), B::zeroI());
        const I words = B::unpacklo8(eq, eq);
        return B::castF(B::unpacklo16(words, words));
    }
    KBR_LANE I maskEq(const uint8_t* m) { return B::cmpeq8(B::loadU(static_cast<const void*>(m)), B::zeroI()); }
    KBR_LANE void zeroLanesBlock(I eq, F out[4]) {
        const I lo = B::unpacklo8(eq, eq), hi = B::unpackhi8(eq, eq);
        out[0] = B::castF(B::unpacklo16(lo, lo));
        out[1] = B::castF(B::unpackhi16(lo, lo));
        out[2] = B::castF(B::unpacklo16(hi, hi));
        out[3] = B::castF(B::unpackhi16(hi, hi));
    }
};

// ---------------------------------------------------------------------------
// The row loop
// ---------------------------------------------------------------------------

template <class T>
KBR_INLINE T* rowOf(T* base, int64_t y, int64_t step) {
    using Byte = std::conditional_t<std::is_const_v<T>, const char, char>;
    return reinterpret_cast<T*>(reinterpret_cast<Byte*>(base) + y * step);
}

template <class T>
KBR_INLINE T elementAt(const T* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The fence that ends a call's non-temporal stores, on every return path.
template <class W>
struct Fence {
    bool on;
    KBR_INLINE ~Fence() {
        if (on) W::sfence();
    }
};

// One row: one pass of the operation over every pixel. in is where the
// running value is read (out itself in place). Stream: the row's stores are
// non-temporal (out starts on a 16-byte boundary, and the 32f sources too).
template <class W, class Form, bool Stream>
KBR_INLINE void accumulateRow(const typename Form::Src* s1, const typename Form::Src* s2, const uint8_t* m,
                              float* out, const float* in, int64_t width, float alpha) {
    using Op = typename Form::Operation;
    using Nw = typename W::Narrow;
    using One = typename W::One;
    constexpr bool kFree = !Form::floatSource && !Form::masked;
    constexpr bool kTwo = Form::twoSources;
    // 8u squares and products as integers; s2 is s1 for the square.
    constexpr bool kIntProduct =
        std::is_same_v<typename Form::Src, uint8_t> && (std::is_same_v<Op, SquareOp> || std::is_same_v<Op, ProductOp>);

    auto put = [](auto lanes, float* p, auto v) __attribute__((always_inline)) {
        using X = decltype(lanes);
        if constexpr (Stream) X::stream(p, v);
        else X::storeU(p, v);
    };
    // One register of the form X at pixel x, blended where the mask is zero.
    auto step = [&](auto lanes, int64_t x) __attribute__((always_inline)) {
        using X = decltype(lanes);
        const auto acc = X::loadU(in + x);
        typename X::F r;
        if constexpr (kIntProduct) {
            r = sum<kFree, X>(X::products(s1 + x, s2 + x), acc);
        } else {
            const auto a = X::floats(s1 + x);
            r = Op::template vec<kFree, X>(a, kTwo ? X::floats(s2 + x) : a, acc, X::set1(alpha));
        }
        // A blend, not an added zero: unselected pixels keep their bits.
        if constexpr (Form::masked) r = X::keep(X::zeroLanes(m + x), acc, r);
        put(lanes, out + x, r);
    };

    int64_t x = 0;
    // Non-temporal stores of a register wider than 16 bytes need its own
    // boundary: one 128-bit register first where the row starts between.
    if constexpr (Stream && W::kBytes > 16) {
        if (!W::aligned(out) && width >= Nw::N) {
            step(Nw{}, 0);
            x = Nw::N;
        }
    }
    const auto va = W::set1(alpha);
    // One block: its inputs first (one wide load of each narrow source),
    // then register by register the accumulator value, the result, the
    // blend where Blend says so, and the store.
    auto block = [&](int64_t at, auto blend, const typename W::F* zero) __attribute__((always_inline)) {
        typename W::F a[4], b[4];
        if constexpr (kIntProduct) {
            W::productsBlock(s1 + at, s2 + at, a);
        } else {
            W::floatsBlock(s1 + at, a);
            if constexpr (kTwo) W::floatsBlock(s2 + at, b);
        }
        for (int j = 0; j < 4; ++j) {
            const auto acc = W::loadU(in + at + W::N * j);
            typename W::F r;
            if constexpr (kIntProduct) r = sum<kFree, W>(a[j], acc);
            else r = Op::template vec<kFree, W>(a[j], kTwo ? b[j] : a[j], acc, va);
            if constexpr (decltype(blend)::value) r = W::keep(zero[j], acc, r);
            put(W{}, out + at + W::N * j, r);
        }
    };
    for (; x + W::kBlock <= width; x += W::kBlock) {
        if constexpr (Form::masked) {
            const auto eq = W::maskEq(m + x);
            const int bits = W::movemask8(eq);
            // No pixel selected: the block keeps every bit; every pixel
            // selected: the plain block, no blend.
            if (bits == W::kNoneSelected) continue;
            if (bits == 0) {
                block(x, std::false_type{}, nullptr);
            } else {
                typename W::F zero[4];
                W::zeroLanesBlock(eq, zero);
                block(x, std::true_type{}, zero);
            }
        } else {
            block(x, std::false_type{}, nullptr);
        }
    }
    for (; x + W::N <= width; x += W::N) step(W{}, x);
    if constexpr (W::N > Nw::N) {
        for (; x + Nw::N <= width; x += Nw::N) step(Nw{}, x);
    }
    for (; x < width; ++x) {
        if (Form::masked && m[x] == 0) continue;
        const float a = float(elementAt(s1 + x)), b = float(elementAt(s2 + x)), acc = elementAt(in + x);
        const float r = Op::template vec<kFree, One>(a, b, acc, alpha);
        std::memcpy(out + x, &r, sizeof r);
    }
}

// The kernel of one form on one tier: rows top to bottom; a row streams when
// the call streams and its start (and each 32f source row's) is on a 16-byte
// boundary.
template <class W, class Form>
void accumulateKernel(const void* pSrc1, int64_t step1, const void* pSrc2, int64_t step2, const uint8_t* pMask,
                      int64_t maskStep, float* pAcc, int64_t accStep, int64_t width, int64_t height, float alpha,
                      bool stream) {
    using S = typename Form::Src;
    const Fence<W> fence{stream};
    const S* src1 = static_cast<const S*>(pSrc1);
    const S* src2 = static_cast<const S*>(Form::twoSources ? pSrc2 : pSrc1);
    const int64_t st2 = Form::twoSources ? step2 : step1;
    auto at16 = [](const void* p) __attribute__((always_inline)) {
        return (reinterpret_cast<std::uintptr_t>(p) & 15) == 0;
    };
    for (int64_t y = 0; y < height; ++y) {
        const S* s1 = rowOf(src1, y, step1);
        const S* s2 = rowOf(src2, y, st2);
        const uint8_t* m = Form::masked ? rowOf(pMask, y, maskStep) : nullptr;
        float* out = rowOf(pAcc, y, accStep);
        const float* in = Form::separate ? reinterpret_cast<const float*>(s2) : out;
        bool streamRow = stream && at16(out);
        if constexpr (Form::floatSource) streamRow = streamRow && at16(s1) && at16(s2);
        if (streamRow) accumulateRow<W, Form, true>(s1, s2, m, out, in, width, alpha);
        else accumulateRow<W, Form, false>(s1, s2, m, out, in, width, alpha);
    }
}

// One tier's kernel set, in the order of the forms' indices.
template <class W>
struct AccumulateTier {
    template <class... Forms>
    static constexpr AccumulateKernelSet set() {
        AccumulateKernelSet s{};
        ((s.form[Forms::index] = accumulateKernel<W, Forms>), ...);
        return s;
    }
    static constexpr AccumulateKernelSet kSet =
        set<Add8u, Add8uM, Add16u, Add16uM, Add32fM, Square8u, Square8uM, Square16u, Square16uM, Square32f,
            Square32fM, Product8u, Product8uM, Product16u, Product16uM, Product32f, Product32fM, Weighted8u,
            Weighted8uM, Weighted16u, Weighted16uM, Weighted32f, Weighted32fM, Weighted32fTo>();
};

}  // namespace kbr::accum
