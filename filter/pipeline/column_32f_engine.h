// The single-precision column kernels' arithmetic, written once for both
// instruction tiers (column_32f.cpp, column_32f_avx2.cpp): unscaled taps, no
// rounding to integers, every product and sum rounded on its own. The order
// of the additions differs between the vector blocks and the single columns
// of a row; callers see that in the last bit, so the orders below are fixed.
// Each tier walks a row its own way (which blocks load aligned, which store
// streams); these are the values it stores.
//
// V, a lane type of one tier, supplies (static, always inlined): F, N,
// load(p), set1(k), add and mul with their operands in the written order,
// tap(t) (a tap as F from the tier's tap table entry t) and put(p, v, mode).
// L, the tier, supplies the scalar add and mul in the written order.
// Everything here depends on V or L, or is always inlined, so each tier's
// code stays under its own names.
#pragma once

#include <cstring>

namespace kbr::column32f {

// Sample x of a row in the single columns: rows and destinations may start
// at any byte, not only at multiples of 4.
[[gnu::always_inline]] inline float at(const float* row, int x) {
    float v;
    std::memcpy(&v, row + x, sizeof v);
    return v;
}

// The 3-tap kernel: symmetric k1*r1 + k0*(r0 + r2), else
// (k0*r0 + k1*r1) + k2*r2, for blocks and single columns alike.
template <class L>
struct Column3 {
    float k0, k1, k2;
    bool sym() const { return k0 == k2; }

    template <class V>
    [[gnu::always_inline]] typename V::F symBlock(const float* const* r, int x) const {
        return V::add(V::mul(V::load(r[1] + x), V::set1(k1)),
                      V::mul(V::add(V::load(r[0] + x), V::load(r[2] + x)), V::set1(k0)));
    }
    [[gnu::always_inline]] float symSingle(const float* const* r, int x) const {
        return L::add(L::mul(k1, at(r[1], x)), L::mul(k0, L::add(at(r[0], x), at(r[2], x))));
    }
    template <class V>
    [[gnu::always_inline]] typename V::F block(const float* const* r, int x) const {
        return V::add(V::add(V::mul(V::load(r[0] + x), V::set1(k0)), V::mul(V::load(r[1] + x), V::set1(k1))),
                      V::mul(V::load(r[2] + x), V::set1(k2)));
    }
    [[gnu::always_inline]] float single(const float* const* r, int x) const {
        return L::add(L::add(L::mul(k0, at(r[0], x)), L::mul(k1, at(r[1], x))), L::mul(k2, at(r[2], x)));
    }
};

// The 5-tap kernel: symmetric (k0 = k4, k1 = k3) blocks
// k1*(r1 + r3) + (k2*r2 + k0*(r0 + r4)), single columns
// (k2*r2 + k1*(r1 + r3)) + k0*(r0 + r4); general blocks
// (p2 + p3) + (p4 + (p0 + p1)), single columns p0 + p1 + p2 + p3 + p4 from
// the left.
template <class L>
struct Column5 {
    float k0, k1, k2, k3, k4;
    bool sym() const { return k0 == k4 && k1 == k3; }

    template <class V>
    [[gnu::always_inline]] typename V::F symBlock(const float* const* r, int x) const {
        const auto outer = V::mul(V::add(V::load(r[0] + x), V::load(r[4] + x)), V::set1(k0));
        const auto inner = V::mul(V::add(V::load(r[1] + x), V::load(r[3] + x)), V::set1(k1));
        return V::add(inner, V::add(V::mul(V::load(r[2] + x), V::set1(k2)), outer));
    }
    [[gnu::always_inline]] float symSingle(const float* const* r, int x) const {
        return L::add(L::add(L::mul(k2, at(r[2], x)), L::mul(k1, L::add(at(r[1], x), at(r[3], x)))),
                      L::mul(k0, L::add(at(r[0], x), at(r[4], x))));
    }
    template <class V>
    [[gnu::always_inline]] typename V::F block(const float* const* r, int x) const {
        const auto p0 = V::mul(V::load(r[0] + x), V::set1(k0)), p1 = V::mul(V::load(r[1] + x), V::set1(k1));
        const auto p2 = V::mul(V::load(r[2] + x), V::set1(k2)), p3 = V::mul(V::load(r[3] + x), V::set1(k3));
        const auto p4 = V::mul(V::load(r[4] + x), V::set1(k4));
        return V::add(V::add(p2, p3), V::add(p4, V::add(p0, p1)));
    }
    [[gnu::always_inline]] float single(const float* const* r, int x) const {
        const float s01 = L::add(L::mul(k0, at(r[0], x)), L::mul(k1, at(r[1], x)));
        return L::add(L::add(L::add(s01, L::mul(k2, at(r[2], x))), L::mul(k3, at(r[3], x))),
                      L::mul(k4, at(r[4], x)));
    }
};

// Calls the tier's row walk with the block and single-column forms of one
// kernel, the symmetric ones where its taps allow.
template <class L, class Kernel, class Walk>
[[gnu::always_inline]] inline auto withForms(const Kernel& k, Walk walk) {
    if (k.sym()) {
        return walk([=](auto lanes, const float* const* r, int x) { return k.template symBlock<decltype(lanes)>(r, x); },
                    [=](const float* const* r, int x) { return k.symSingle(r, x); });
    }
    return walk([=](auto lanes, const float* const* r, int x) { return k.template block<decltype(lanes)>(r, x); },
                [=](const float* const* r, int x) { return k.single(r, x); });
}

// One block of G vectors of the general kernel from column x: taps in
// ascending order from k0 * r0.
template <int G, int K, class V, class Tap, class Mode>
[[gnu::always_inline]] inline void columnBlockN(const float* const* rows, int x, float* d, const Tap* taps, int n,
                                                Mode mode) {
    if constexpr (K != 0) n = K;  // a fixed length unrolls the tap loop
    typename V::F acc[G];
    const auto t0 = V::tap(taps[0]);
    for (int g = 0; g < G; ++g) acc[g] = V::mul(V::load(rows[0] + x + V::N * g), t0);
    for (int j = 1; j < n; ++j) {
        const float* r = rows[j] + x;
        const auto tj = V::tap(taps[j]);
        for (int g = 0; g < G; ++g) acc[g] = V::add(acc[g], V::mul(V::load(r + V::N * g), tj));
    }
    for (int g = 0; g < G; ++g) V::put(d + x + V::N * g, acc[g], mode);
}

// A single column of the general kernel: eight partial sums over whole
// groups of eight taps, then the remaining taps from the last one down.
template <class L>
[[gnu::always_inline]] inline float singleN(const float* const* rows, const float* k, int n, int x) {
    const int q = n / 8;
    float total = 0.0f;
    if (q >= 1) {
        float s[8] = {};
        for (int c = 0; c < q; ++c)
            for (int m = 0; m < 8; ++m) s[m] = L::add(s[m], L::mul(k[8 * c + m], at(rows[8 * c + m], x)));
        total = s[0];
        for (int m = 1; m < 8; ++m) total = L::add(total, s[m]);
    }
    for (int j = n - 1; j >= 8 * q; --j) total = L::add(total, L::mul(k[j], at(rows[j], x)));
    return total;
}

}  // namespace kbr::column32f
