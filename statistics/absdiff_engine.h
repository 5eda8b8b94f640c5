// The absolute-difference kernels, written once for both instruction tiers:
// the row loop over a lane type W, the tier's widest form (simd::Sse3Lanes
// on the SSE3 tier, avx2::Lanes256 on the AVX2 tier), with W::Narrow its
// 128-bit form. Everything here depends on W or is always inlined, so the
// SSE3 and AVX2 units never share a compiled function.
//
// Each output depends only on the inputs at its own place and is formed by
// the same operations on every register width and on single elements, so a
// destination equal to a source works, and neither the split of a row nor
// the tier changes a bit.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/inline.h"
#include "statistics/absdiff_kernels.h"

namespace kbr::absdiff {

constexpr uint32_t kFloatMagnitudeBits = 0x7FFFFFFFu;

// |a - b| on one register of the form X. The integer forms add the two
// saturating differences (one of them is 0, so an OR is the sum), exact;
// the float form clears the sign bit of the rounded difference (NaN keeps
// its payload, -0 becomes +0).
template <class T, class X>
struct Diff {
    KBR_LANE auto load(const T* p) {
        if constexpr (std::is_same_v<T, float>) return X::loadU(p);
        else return X::loadU(static_cast<const void*>(p));
    }
    KBR_LANE auto splat(T c) {
        if constexpr (std::is_same_v<T, float>) return X::set1(c);
        else if constexpr (sizeof(T) == 1) return X::set1i8(int8_t(c));
        else return X::set1i16(int16_t(c));
    }
    template <class V>
    KBR_LANE V vec(V a, V b) {
        if constexpr (std::is_same_v<T, float>)
            return X::andF(X::sub(a, b), X::castF(X::set1i32(int32_t(kFloatMagnitudeBits))));
        else if constexpr (sizeof(T) == 1) return X::orSi(X::subsU8(a, b), X::subsU8(b, a));
        else return X::orSi(X::subsU16(a, b), X::subsU16(b, a));
    }
    template <class V>
    KBR_LANE void put(T* p, V v, bool stream) {
        if (stream) X::stream(p, v);
        else X::storeU(p, v);
    }
};

template <class T>
KBR_INLINE T diffOne(T a, T b) {
    if constexpr (std::is_same_v<T, float>) {
        const float d = a - b;
        uint32_t u;
        std::memcpy(&u, &d, sizeof u);
        u &= kFloatMagnitudeBits;
        float r;
        std::memcpy(&r, &u, sizeof r);
        return r;
    } else {
        return T(a > b ? a - b : b - a);
    }
}

template <class T>
KBR_INLINE T elementAt(const T* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// One row of count elements: four registers of W at a time, then one,
// a 128-bit register, then single elements. Stream: non-temporal stores (the
// row starts on a 16-byte boundary; a wider register's boundary is reached
// with one 128-bit register first).
template <class W, class T, bool Two, bool Stream>
KBR_INLINE void absDiffRow(const T* a, const T* b, T* d, int64_t count, T c) {
    using Nw = typename W::Narrow;
    using Dw = Diff<T, W>;
    using Dn = Diff<T, Nw>;
    constexpr int64_t L = W::kBytes / int64_t(sizeof(T));
    constexpr int64_t Ln = Nw::kBytes / int64_t(sizeof(T));
    int64_t x = 0;
    auto narrow = [&](int64_t at) __attribute__((always_inline)) {
        const auto r = Dn::vec(Dn::load(a + at), Two ? Dn::load(b + at) : Dn::splat(c));
        Dn::put(d + at, r, Stream);
    };
    if constexpr (Stream && L > Ln) {
        if (!W::aligned(d) && count >= Ln) {
            narrow(0);
            x = Ln;
        }
    }
    const auto vc = Dw::splat(c);
    auto block = [&](int64_t at) __attribute__((always_inline)) {
        return Dw::vec(Dw::load(a + at), Two ? Dw::load(b + at) : vc);
    };
    // Four registers a step: the
    // loop's own instructions spread over more elements.
    constexpr int64_t kRegs = 4;
    for (; x + kRegs * L <= count; x += kRegs * L) {
        decltype(block(x)) r[kRegs];
        for (int64_t k = 0; k < kRegs; ++k) r[k] = block(x + k * L);
        for (int64_t k = 0; k < kRegs; ++k) Dw::put(d + x + k * L, r[k], Stream);
    }
    for (; x + L <= count; x += L) Dw::put(d + x, block(x), Stream);
    if constexpr (L > Ln) {
        if (x + Ln <= count) {
            narrow(x);
            x += Ln;
        }
    }
    for (; x < count; ++x) {
        const T r = diffOne<T>(elementAt(a + x), Two ? elementAt(b + x) : c);
        std::memcpy(d + x, &r, sizeof r);
    }
}

// The kernel of one element type on one tier. nonTemporal: the caller chose
// streaming and every image and step lies on a 16-byte boundary; the kernel
// fences when it streamed.
template <class W, class T, bool Two>
void absDiffKernel(const void* pA, int64_t stepA, const void* pB, int64_t stepB, void* pD, int64_t stepD,
                   int64_t count, int64_t height, const void* constant, bool nonTemporal) {
    T c;
    std::memcpy(&c, constant, sizeof c);
    auto row = [](auto* base, int64_t y, int64_t step) __attribute__((always_inline)) {
        using P = std::remove_pointer_t<decltype(base)>;
        using Byte = std::conditional_t<std::is_const_v<P>, const char, char>;
        return reinterpret_cast<std::conditional_t<std::is_const_v<P>, const T*, T*>>(
            reinterpret_cast<Byte*>(base) + y * step);
    };
    for (int64_t y = 0; y < height; ++y) {
        const T* a = row(pA, y, stepA);
        const T* b = Two ? row(pB, y, stepB) : nullptr;
        T* d = row(pD, y, stepD);
        if (nonTemporal) absDiffRow<W, T, Two, true>(a, b, d, count, c);
        else absDiffRow<W, T, Two, false>(a, b, d, count, c);
    }
    if (nonTemporal) W::sfence();
}

// One tier's kernel set.
template <class W>
struct AbsDiffTier {
    static constexpr AbsDiffKernelSet kSet = {
        {absDiffKernel<W, uint8_t, false>, absDiffKernel<W, uint8_t, true>},
        {absDiffKernel<W, uint16_t, false>, absDiffKernel<W, uint16_t, true>},
        {absDiffKernel<W, float, false>, absDiffKernel<W, float, true>},
    };
};

}  // namespace kbr::absdiff
