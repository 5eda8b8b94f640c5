// The column kernels of the FilterGaussian ring path, written once for both
// instruction tiers: one template over the lane traits L (as in
// gaussian_row_engine.h), the output type and the radius (0 for the any-size
// members).
//
// Window rows W0 (top) .. W(k-1) are ring slots (centreSlot - r + j) mod k.
// For element x: acc = (W0 + W(k-1)) * t0, then acc = acc + (Wj + W(k-1-j)) * tj
// for j = 1 .. r - 1, then S = acc + Wr * tr, every operation rounded to single
// precision. 32f outputs store S; integer outputs build S in the scratch row
// behind the ring and convert it, rounding in the caller's current mode and
// saturating (the 16s 5-tap member keeps no sums). The any-size members
// accumulate over W0 in passes, leaving it holding the partial sums of the
// outer pairs: the driver rewrites that slot next.
//
// Beyond the row engine's operations, L supplies streamSweep (the passes
// that stream: exactly the elements the SSE3 split streams, fenced before it
// returns) and convertOne (one sum rounded and saturated); V supplies round,
// stream and storeConverted<D, G, Stream>.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/element.h"
#include "filter/gaussian/gaussian_pair_count.h"

namespace kbr::gauss {

[[gnu::always_inline]] inline float* slotRow(float* base, int64_t pitch, int slot) {
    return reinterpret_cast<float*>(reinterpret_cast<char*>(base) + pitch * slot);
}

// Slot of window row j, wrapped once into 0 .. k - 1.
[[gnu::always_inline]] inline int windowSlot(int centre, int r, int k, int j) {
    int s = centre - r + j;
    if (s < 0) s += k;
    if (s >= k) s -= k;
    return s;
}

// A pass works on blocks of kColumnGroups vectors (then single vectors, then
// single elements) and keeps a block's sums in registers over all pairs of
// the pass. The fixed-size members and any-size kernels up to 65 taps make
// one pass; longer kernels accumulate the first pairs over the window's top
// slot in passes of kColumnPassPairs, the last pass adding the rest and the
// centre.
constexpr int kColumnGroups = 4;
constexpr int kColumnPassPairs = 32;

// The pairs of one pass: rows up[i] and down[i] weighted by taps[j0 + i];
// Count of them when it is known at compile time, else j1 - j0.
template <class L, int N, int Count = 0>
struct PairRows {
    const float* up[N];
    const float* down[N];
    typename L::Tap tv[N];
    float ts[N];
    int count;

    PairRows(float* base, int64_t pitch, int centre, int r, int k, const float* taps, int j0, int j1)
        : count(Count > 0 ? Count : j1 - j0) {
        for (int i = 0; i < size(); ++i) {
            up[i] = slotRow(base, pitch, windowSlot(centre, r, k, j0 + i));
            down[i] = slotRow(base, pitch, windowSlot(centre, r, k, k - 1 - (j0 + i)));
            ts[i] = taps[j0 + i];
            tv[i] = L::set1(ts[i]);
        }
    }

    [[gnu::always_inline]] int size() const { return Count > 0 ? Count : count; }

    // The pass's sums of G vectors from element x: P(j0) * t(j0) when the
    // pass is the first, else the partial sums in `top`, plus each further
    // pair in order.
    template <class V, int G>
    [[gnu::always_inline]] void block(int64_t x, bool first, const float* top, typename V::F* acc) const {
        int i = 0;
        if (first) {
            for (int g = 0; g < G; ++g)
                acc[g] = V::mulFree(V::add(V::loadU(up[0] + x + V::N * g), V::loadU(down[0] + x + V::N * g)), V::tap(tv[0]));
            i = 1;
        } else {
            for (int g = 0; g < G; ++g) acc[g] = V::loadU(top + x + V::N * g);
        }
        for (; i < size(); ++i)
            for (int g = 0; g < G; ++g) {
                const typename V::F pair = V::add(V::loadU(up[i] + x + V::N * g), V::loadU(down[i] + x + V::N * g));
                acc[g] = V::add(acc[g], V::mulFree(pair, V::tap(tv[i])));
            }
    }
    [[gnu::always_inline]] float one(int64_t x, bool first, const float* top) const {
        int i = 0;
        float acc;
        if (first) {
            acc = L::One::add(loadElement(up[0] + x), loadElement(down[0] + x)) * ts[0];
            i = 1;
        } else {
            acc = loadElement(top + x);
        }
        for (; i < size(); ++i)
            acc = L::One::add(acc, L::One::add(loadElement(up[i] + x), loadElement(down[i] + x)) * ts[i]);
        return acc;
    }
};

// The kernel of a member: AnySize for the any-size members (partial sums
// in the top slot), N the number of pairs when it is known at compile time
// (the fixed-size members, and the any-size ones at kernel size 2N + 1), 0
// when it is not.
template <class L, class D, bool AnySize, int N>
void columnPasses(float* ringBase, int64_t pitch, int centre, void* dstv, int64_t count, const float* taps,
                  int kernelSize, int streaming) {
    constexpr int kMax = N > 0 ? N : kColumnPassPairs;
    const int k = N > 0 ? 2 * N + 1 : kernelSize, r = k >> 1;
    D* dst = static_cast<D*>(dstv);
    float* scratch = slotRow(ringBase, pitch, k);
    // The any-size members keep the partial sums of the pairs in the top
    // slot; the fixed-size ones leave the ring as it is.
    float* top = AnySize ? slotRow(ringBase, pitch, windowSlot(centre, r, k, 0)) : nullptr;
    const float* mid = slotRow(ringBase, pitch, centre);
    const float tc = taps[r];
    const typename L::Tap tcv = L::set1(tc);

    int j0 = 0;
    for (; N == 0 && r - j0 > kMax; j0 += kMax) {
        const PairRows<L, kMax> pairs(ringBase, pitch, centre, r, k, taps, j0, j0 + kMax);
        const bool first = j0 == 0;
        L::template sweep<kColumnGroups>(
            top, sizeof(float), count,
            [&]<class V, int G>(int64_t x) {
                typename V::F acc[G];
                pairs.template block<V, G>(x, first, top, acc);
                for (int g = 0; g < G; ++g) V::storeU(top + x + V::N * g, acc[g]);
            },
            [&](int64_t x) { storeElement(top + x, pairs.one(x, first, top)); });
    }

    // The last pass: the remaining pairs, then S = acc + Wr * tr.
    const PairRows<L, kMax, N> pairs(ringBase, pitch, centre, r, k, taps, j0, r);
    const bool first = j0 == 0;
    auto sums = [&]<class V, int G>(int64_t x, typename V::F* s) {
        pairs.template block<V, G>(x, first, top, s);
        for (int g = 0; g < G; ++g) {
            if constexpr (AnySize) V::storeU(top + x + V::N * g, s[g]);
            s[g] = V::add(s[g], V::mulFree(V::loadU(mid + x + V::N * g), V::tap(tcv)));
        }
    };
    auto sum = [&](int64_t x) {
        const float acc = pairs.one(x, first, top);
        if constexpr (AnySize) storeElement(top + x, acc);
        return L::One::add(acc, loadElement(mid + x) * tc);
    };

    if constexpr (std::is_same_v<D, float>) {
        // Straight into the destination; streamed in aligned groups of four.
        auto put = [&]<bool Stream>() {
            return [&]<class V, int G>(int64_t x) {
                typename V::F s[G];
                sums.template operator()<V, G>(x, s);
                for (int g = 0; g < G; ++g) {
                    if constexpr (Stream) V::stream(dst + x + V::N * g, s[g]);
                    else V::storeAt(dst + x + V::N * g, s[g]);
                }
            };
        };
        auto one = [&](int64_t x) { storeElement(dst + x, sum(x)); };
        if (streaming != 0)
            L::template streamSweep<kColumnGroups, 1>(dst, sizeof(float), count, put.template operator()<true>(), one);
        else
            L::template sweep<kColumnGroups>(dst, sizeof(float), count, put.template operator()<false>(), one);
    } else {
        // Integer outputs: each sum converted into the destination as it is
        // made, and kept in the scratch row (on which the blocks align) by
        // all members but the 16s 5-tap one, which aligns on the centre row.
        // The 16s members with sums stream in a pass of their own over the
        // scratch row, whose blocks align on the destination; the others
        // store ordinarily whatever streaming says.
        constexpr bool keepSums = !(std::is_same_v<D, int16_t> && !AnySize && N == 2);
        constexpr bool mayStream = std::is_same_v<D, int16_t> && keepSums;
        if constexpr (mayStream) {
            if (streaming != 0) {
                L::template sweep<kColumnGroups>(
                    scratch, sizeof(float), count,
                    [&]<class V, int G>(int64_t x) {
                        typename V::F s[G];
                        sums.template operator()<V, G>(x, s);
                        for (int g = 0; g < G; ++g) V::storeAt(scratch + x + V::N * g, s[g]);
                    },
                    [&](int64_t x) { storeElement(scratch + x, sum(x)); });
                // Eight elements (two vectors of four) the smallest streamed step.
                L::template streamSweep<1, 2>(
                    dst, sizeof(D), count,
                    [&]<class V, int G>(int64_t x) {
                        typename V::I v[G];
                        for (int g = 0; g < G; ++g) v[g] = V::round(V::loadU(scratch + x + V::N * g));
                        V::template storeConverted<D, G, true>(dst + x, v);
                    },
                    [&](int64_t x) { storeElement(dst + x, L::template convertOne<D>(loadElement(scratch + x))); });
                return;
            }
        }
        const void* aligner = keepSums ? static_cast<const void*>(scratch) : static_cast<const void*>(mid);
        L::template sweep<kColumnGroups>(
            aligner, sizeof(float), count,
            [&]<class V, int G>(int64_t x) {
                typename V::F s[G];
                typename V::I v[G];
                sums.template operator()<V, G>(x, s);
                for (int g = 0; g < G; ++g) {
                    if constexpr (keepSums) V::storeAt(scratch + x + V::N * g, s[g]);
                    v[g] = V::round(s[g]);
                }
                V::template storeConverted<D, G, false>(dst + x, v);
            },
            [&](int64_t x) {
                const float v = sum(x);
                if constexpr (keepSums) storeElement(scratch + x, v);
                storeElement(dst + x, L::template convertOne<D>(v));
            });
    }
}

// Every member: the fixed-size ones with R = r, the any-size ones with R = 0.
template <class L, class D, int R>
void columnKernel(float* ringBase, int64_t pitch, int centre, void* dstv, int64_t count, const float* taps,
                  int kernelSize, int streaming) {
    if (count <= 0) return;
    if constexpr (R > 0) {
        columnPasses<L, D, false, R>(ringBase, pitch, centre, dstv, count, taps, kernelSize, streaming);
    } else {
        const bool compiled = withPairCount<4, kCompiledPairs>(kernelSize >> 1, [&]<int P>() {
            columnPasses<L, D, true, P>(ringBase, pitch, centre, dstv, count, taps, kernelSize, streaming);
        });
        if (!compiled) columnPasses<L, D, true, 0>(ringBase, pitch, centre, dstv, count, taps, kernelSize, streaming);
    }
}

}  // namespace kbr::gauss
