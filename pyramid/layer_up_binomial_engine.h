// The binomial doubling's two passes (1 4 6 4 1 at rate 2, one channel;
// layer_up_binomial.cpp), written over a tier's lane type L: the horizontal
// pass of one extended source row and the vertical pass of three filtered
// rows into an even and an odd destination row, 8u in 16-bit words and 32f
// in a fixed order of operations.
#pragma once

#include <cstdint>

#include "core/element.h"
#include "core/inline.h"
#include "pyramid/layer_up_common_engine.h"

namespace kbr::upgeneral {

// h[2i] = x[i-1] + 6 x[i] + x[i+1], h[2i+1] = 4 (x[i] + x[i+1]) over the
// extended row xe (xe[i] = x[i-1]), in 16-bit words.
template <class L>
KBR_INLINE int64_t binomialRowBlocks8u(const uint8_t* xe, int64_t w, int16_t* h, int64_t i) {
    using I = typename L::I;
    constexpr int64_t W = 2 * L::N;
    for (; i + W <= w; i += W) {
        const I a = L::wordsOfBytes(xe + i), b = L::wordsOfBytes(xe + i + 1), c = L::wordsOfBytes(xe + i + 2);
        const I even = L::add16(L::add16(a, c), L::add16(L::template slli16<2>(b), L::template slli16<1>(b)));
        const I odd = L::template slli16<2>(L::add16(b, c));
        I v[2];
        L::pairs16(even, odd, v);
        L::storeU(h + 2 * i, v[0]);
        L::storeU(h + 2 * i + W, v[1]);
    }
    return i;
}

// out = (a + 6 b + c + 32) >> 6 and (4 (b + c) + 32) >> 6: at most 64 * 255
// + 32, so 16-bit words hold every sum; no odd row past the destination's
// last (odd null).
template <class L>
KBR_INLINE int64_t binomialColumnBlocks8u(const int16_t* a, const int16_t* b, const int16_t* c, uint8_t* even,
                                          uint8_t* odd, int64_t n, int64_t j) {
    using I = typename L::I;
    constexpr int64_t W = 2 * L::N;
    const I round = L::set1i16(32);
    auto sums = [&](int64_t at, I& e, I& o) __attribute__((always_inline)) {
        const I va = L::loadU(a + at), vb = L::loadU(b + at), vc = L::loadU(c + at);
        const I six = L::add16(L::template slli16<2>(vb), L::template slli16<1>(vb));
        e = L::template srli16<6>(L::add16(L::add16(va, vc), L::add16(six, round)));
        o = L::template srli16<6>(L::add16(L::template slli16<2>(L::add16(vb, vc)), round));
    };
    for (; j + 2 * W <= n; j += 2 * W) {
        I e0, o0, e1, o1;
        sums(j, e0, o0);
        sums(j + W, e1, o1);
        L::storeU8(even + j, e0, e1);
        if (odd != nullptr) L::storeU8(odd + j, o0, o1);
    }
    for (; j + W <= n; j += W) {
        I e0, o0;
        sums(j, e0, o0);
        L::storeU8Half(even + j, e0);
        if (odd != nullptr) L::storeU8Half(odd + j, o0);
    }
    return j;
}

// h[2i] = (6 x[i] + x[i-1]) + x[i+1], h[2i+1] = (x[i] + x[i+1]) 4.
template <class L>
KBR_INLINE int64_t binomialRowBlocks32f(const float* xe, int64_t w, float* h, int64_t i) {
    using F = typename L::F;
    constexpr int64_t N = L::N;
    const F six = L::set1(6.0f), four = L::set1(4.0f);
    for (; i + N <= w; i += N) {
        const F a = L::loadU(xe + i), b = L::loadU(xe + i + 1), c = L::loadU(xe + i + 2);
        F v[2];
        L::pairs(L::add(L::add(L::mul(six, b), a), c), L::mul(L::add(b, c), four), v);
        L::storeU(h + 2 * i, v[0]);
        L::storeU(h + 2 * i + N, v[1]);
    }
    return i;
}

constexpr float kEvenScale32f = 0.015625f;
constexpr float kOddScale32f = 0.0625f;

// out = ((6 b + a) + c) / 64 and (b + c) / 16.
template <class L>
KBR_INLINE int64_t binomialColumnBlocks32f(const float* a, const float* b, const float* c, float* even, float* odd,
                                           int64_t n, int64_t j) {
    using F = typename L::F;
    constexpr int64_t N = L::N;
    const F six = L::set1(6.0f), se = L::set1(kEvenScale32f), so = L::set1(kOddScale32f);
    for (; j + N <= n; j += N) {
        const F va = L::loadU(a + j), vb = L::loadU(b + j), vc = L::loadU(c + j);
        L::storeU(even + j, L::mul(L::add(L::add(L::mul(six, vb), va), vc), se));
        if (odd != nullptr) L::storeU(odd + j, L::mul(L::add(vb, vc), so));
    }
    return j;
}

// Each kernel on the tier's widest registers, its 16-byte ones, then single
// values.
template <class L>
struct BinomialTier {
    using One = typename L::One;

    static void row8u(const uint8_t* xe, int64_t w, int16_t* h) {
        int64_t i = binomialRowBlocks8u<L>(xe, w, h, 0);
        if constexpr (kWider<L>) i = binomialRowBlocks8u<typename L::Narrow>(xe, w, h, i);
        for (; i < w; ++i) {
            h[2 * i] = int16_t(xe[i] + 6 * xe[i + 1] + xe[i + 2]);
            h[2 * i + 1] = int16_t(4 * (xe[i + 1] + xe[i + 2]));
        }
    }
    static void columns8u(const int16_t* a, const int16_t* b, const int16_t* c, uint8_t* even, uint8_t* odd,
                          int64_t n) {
        int64_t j = binomialColumnBlocks8u<L>(a, b, c, even, odd, n, 0);
        if constexpr (kWider<L>) j = binomialColumnBlocks8u<typename L::Narrow>(a, b, c, even, odd, n, j);
        for (; j < n; ++j) {
            even[j] = uint8_t((a[j] + 6 * b[j] + c[j] + 32) >> 6);
            if (odd != nullptr) odd[j] = uint8_t((4 * (b[j] + c[j]) + 32) >> 6);
        }
    }
    static void row32f(const float* xe, int64_t w, float* h) {
        int64_t i = binomialRowBlocks32f<L>(xe, w, h, 0);
        if constexpr (kWider<L>) i = binomialRowBlocks32f<typename L::Narrow>(xe, w, h, i);
        for (; i < w; ++i) {
            const float a = loadElement(xe + i), b = loadElement(xe + i + 1), c = loadElement(xe + i + 2);
            storeElement(h + 2 * i, One::add(One::add(One::mul(6.0f, b), a), c));
            storeElement(h + 2 * i + 1, One::mul(One::add(b, c), 4.0f));
        }
    }
    static void columns32f(const float* a, const float* b, const float* c, float* even, float* odd, int64_t n) {
        int64_t j = binomialColumnBlocks32f<L>(a, b, c, even, odd, n, 0);
        if constexpr (kWider<L>) j = binomialColumnBlocks32f<typename L::Narrow>(a, b, c, even, odd, n, j);
        for (; j < n; ++j) {
            const float va = loadElement(a + j), vb = loadElement(b + j), vc = loadElement(c + j);
            storeElement(even + j, One::mul(One::add(One::add(One::mul(6.0f, vb), va), vc), kEvenScale32f));
            if (odd != nullptr) storeElement(odd + j, One::mul(One::add(vb, vc), kOddScale32f));
        }
    }
};

}  // namespace kbr::upgeneral
