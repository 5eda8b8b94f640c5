// The column pass, written once for the SSE3 pass and its AVX2 twin: a
// template over a tier's lanes. One destination row of `width` values: tap j
// weights ring row (ringStart + j) mod kh; the terms tap x value are added in
// the ring's two runs, each through eight partial sums and a descending tail
// from 0, or one at a time where both runs are short enough for the zero
// starts to fold; int16 taps scale the sum by 1/divisor; integer
// destinations clamp and truncate.
//
// The tier Tr supplies, each compiled for its own instruction set:
//   Wide                      the widest lanes, whose registers the blocks hold
//   lanes(f)                  f(L{}) for each lane type, widest first, down to one
//   TapSlot, tapSlot(t)       a tap as the tier keeps it, and
//   tapLanes<L>(slot)         as lanes of L
//   kBlockVectors<Constant>   Wide registers a block (a multiple of four),
//                             by whether the height is a constant
//   storeFour<Out>(p, v)      four finished Wide registers
//   storeWide<Out>(p, v)      one, where Wide holds more than four lanes
//   fold()                    whether the zero starts fold (no flush-to-zero)
//   Narrow                    the tier's 128-bit core lanes (core/lanes128.h),
//                             whose stores take four lanes and one
// Lanes L supply N, F, zero, set1, add, mul, min, max and load.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "filter/pipeline/tap_count.h"
#include "filter/separable/separable_kernels.h"
#include "filter/separable/separable_orders.h"
#include "filter/separable/separable_tier.h"

namespace kbr::sep {

// The finish of a sum: times inv for int16 taps; an integer destination is
// raised to lo where below it (a NaN stays), then lowered to hi unless below
// it (a NaN becomes hi). The vector stores of 8u and 16s pack with signed
// saturation, which takes every value below lo to lo (after truncation; a
// value beyond the int32 range, which truncates to 0x80000000, included), so
// their registers take only the upper bound.
template <class Out, bool Scaled>
struct ColumnFinish {
    static constexpr float lo = std::is_signed_v<Out> ? -32768.0f : 0.0f;
    static constexpr float hi = sizeof(Out) == 1 ? 255.0f : std::is_signed_v<Out> ? 32767.0f : 65535.0f;
    float inv;
    template <class L>
    [[gnu::always_inline]] typename L::F operator()(L, typename L::F s) const {
        if constexpr (Scaled) s = L::mul(s, L::set1(inv));
        if constexpr (std::is_same_v<Out, float>) return s;
        else if constexpr (L::N > 1 && !std::is_same_v<Out, uint16_t>) return L::min(s, L::set1(hi));
        else return L::min(L::max(L::set1(lo), s), L::set1(hi));
    }
};

// One finished register of L (or one value) into the destination: floats
// as they are, integers truncated (16u through the signed pack, shifted by
// 32768 and back). Four lanes and one through the tier's core forms.
template <class Tr, class L, class Out>
[[gnu::always_inline]] inline void storeFinished(Out* p, typename L::F v) {
    using C = typename Tr::Narrow;
    if constexpr (L::N == 1) {
        using One = typename C::One;
        if constexpr (std::is_same_v<Out, float>) {
            One::storeU(p, v);
        } else {
            const Out o = Out(One::cvtt(v));
            std::memcpy(p, &o, sizeof o);
        }
    } else if constexpr (L::N == 4) {
        if constexpr (std::is_same_v<Out, float>) {
            C::storeU(p, v);
        } else {
            typename C::I i = C::cvtt(v);
            if constexpr (std::is_same_v<Out, uint16_t>) {
                i = C::packs32(C::sub32(i, C::set1i32(32768)), i);
                i = C::xorSi(i, C::set1i16(int16_t(0x8000)));
            } else {
                i = C::packs32(i, i);
                if constexpr (sizeof(Out) == 1) i = C::packus16(i, i);
            }
            if constexpr (sizeof(Out) == 1) C::storeLow32(p, i);
            else C::storeLow64(p, i);
        }
    } else {
        Tr::template storeWide<Out>(p, v);
    }
}

// The lines of a source row, fetched in step with a column pass: ahead(x)
// asks for the bytes that belong to the outputs before x (the values do not
// depend on it).
template <class Tr>
class ColumnPrefetcher {
public:
    ColumnPrefetcher(const SourcePrefetch* next, int64_t values) {
        if (next == nullptr) return;
        const std::uintptr_t row = reinterpret_cast<std::uintptr_t>(next->row);
        at_ = row & ~std::uintptr_t(63);
        row_ = row;
        end_ = row + std::uintptr_t(values * next->perValue);
        perValue_ = std::uintptr_t(next->perValue);
    }
    [[gnu::always_inline]] void ahead(int64_t x) {
        const std::uintptr_t at = row_ + std::uintptr_t(x) * perValue_, until = at < end_ ? at : end_;
        for (; at_ < until; at_ += 64) _mm_prefetch(reinterpret_cast<const char*>(at_), _MM_HINT_T0);
    }

private:
    std::uintptr_t at_ = 0, row_ = 0, end_ = 0, perValue_ = 0;
};

// The terms of one call in the order their sums take them: run 1 (ring rows
// ringStart .. k - 1 with taps 0 ..), then run 2 (ring rows 0 .. ringStart -
// 1, the remaining taps). The first kLocal are kept; taller kernels read
// the rest as they go.
template <class Tr, class Tap>
class ColumnTerms {
public:
    static constexpr int kLocal = 64;

    // fold: runs of eight to fifteen terms may be added one at a time.
    ColumnTerms(float* const* ring, const Tap* taps, int k, int ringStart, bool fold)
        : ring_(ring), tapSrc_(taps), k_(k), start_(ringStart), first_(k - ringStart) {
        const int n = k < kLocal ? k : kLocal;
        for (int j = 0; j < n; ++j) {
            rows_[j] = row(j);
            taps_[j] = Tr::tapSlot(tapAt(j));
        }
        const int limit = fold ? 16 : 8;
        sequential_ = k <= kLocal && first_ < limit && k - first_ < limit;
        if (!sequential_) return;
        // A run below eight terms adds them from its top down; a run of one
        // group of eight adds the group's terms (its partial sums, each from
        // 0 but the first) in turn, then the rest from its top.
        int i = 0;
        auto run = [&](int from, int len) {
            const int e = len & ~7;
            for (int u = 0; u < len; ++u, ++i) {
                const int t = from + (u < e ? u : len - 1 - (u - e));
                seqRows_[i] = rows_[t];
                seqTaps_[i] = taps_[t];
            }
        };
        run(0, first_);
        run(first_, k - first_);
    }

    // Every term is added one at a time, in the order of seqRows_.
    bool sequential() const { return sequential_; }

    // The sum of the terms of output(s) x in the two runs' order. Local: the
    // kernel is no taller than kLocal.
    template <class L, bool Local>
    [[gnu::always_inline]] typename L::F sum(int64_t x) const {
        auto run = [&](typename L::F s, int from, int len) {
            return sumEightPartialsDescending<L>(s, len, [&](int t) { return term<L, Local>(from + t, x); });
        };
        return run(run(L::zero(), 0, first_), first_, k_ - first_);
    }

    // G neighbouring registers of L (or one value) of the sequential order,
    // each term's row and tap read once for all of them. K is the kernel
    // height (a constant unrolls the terms). Bare: the first term stands
    // alone instead of 0 + term, which differs only in the sign of a zero
    // sum (where the terms fold).
    template <class L, int G, bool Bare, class K>
    [[gnu::always_inline]] void sequentialSums(K k, int64_t x, typename L::F* out) const {
        for (int g = 0; g < G; ++g) {
            const typename L::F t = seqTerm<L>(0, x + L::N * g);
            out[g] = Bare ? t : L::add(L::zero(), t);
        }
        if constexpr (std::is_same_v<K, int>) {
            for (int i = 1; i < k; ++i)
                for (int g = 0; g < G; ++g) out[g] = L::add(out[g], seqTerm<L>(i, x + L::N * g));
        } else {
#pragma GCC unroll 16
            for (int i = 1; i < K::value; ++i)
                for (int g = 0; g < G; ++g) out[g] = L::add(out[g], seqTerm<L>(i, x + L::N * g));
        }
    }

private:
    const float* row(int j) const { return ring_[start_ + j < k_ ? start_ + j : start_ + j - k_]; }
    float tapAt(int j) const {
        Tap t;
        std::memcpy(&t, tapSrc_ + j, sizeof t);
        return float(t);
    }

    template <class L, bool Local>
    [[gnu::always_inline]] typename L::F term(int j, int64_t x) const {
        if (Local || j < kLocal) return L::mul(Tr::template tapLanes<L>(taps_[j]), L::load(rows_[j] + x));
        return L::mul(L::set1(tapAt(j)), L::load(row(j) + x));
    }
    template <class L>
    [[gnu::always_inline]] typename L::F seqTerm(int i, int64_t x) const {
        return L::mul(Tr::template tapLanes<L>(seqTaps_[i]), L::load(seqRows_[i] + x));
    }

    float* const* ring_;
    const Tap* tapSrc_;
    int k_, start_, first_;
    bool sequential_;
    const float* rows_[kLocal];
    typename Tr::TapSlot taps_[kLocal];
    // The sequential order's terms as they are added.
    const float* seqRows_[kLocal];
    typename Tr::TapSlot seqTaps_[kLocal];
};

// f(k) with the common odd heights 3 to 15 as constants.
template <class F>
[[gnu::always_inline]] inline void withOddHeight(int k, F&& f) {
    switch (k) {
        case 3: return f(std::integral_constant<int, 3>{});
        case 5: return f(std::integral_constant<int, 5>{});
        default:
            return withTapCount(k, [&](auto kc) {
                if constexpr (kc() == 0) f(k);
                else f(kc);
            });
    }
}

// One destination row of n values (kh a constant or an int).
template <class Tr, class Out, class Tap, class K>
inline void columnRow(float* const* ppRing, Out* pDst, int64_t n, const Tap* pTaps, K kh, int divisor,
                      int ringStart, const SourcePrefetch* next) {
    if (n <= 0) return;
    // The engine passes 0 <= ringStart < kh.
    if (ringStart < 0 || ringStart >= int(kh)) __builtin_unreachable();
    ColumnPrefetcher<Tr> fetch(next, n);
    constexpr bool scaled = std::is_same_v<Tap, int16_t>;
    // inv by value: the stores into the destination cannot be taken to
    // change it.
    const ColumnFinish<Out, scaled> finish{scaled ? 1.0f / float(divisor) : 1.0f};
    const bool fold = Tr::fold();
    const ColumnTerms<Tr, Tap> terms(ppRing, pTaps, int(kh), ringStart, fold);
    if (!terms.sequential()) {
        auto all = [&](auto local) {
            int64_t x = 0;
            Tr::lanes([&](auto l) {
                using L = decltype(l);
                for (; x + L::N <= n; x += L::N) {
                    if constexpr (L::N > 1) fetch.ahead(x + L::N);
                    storeFinished<Tr, L>(pDst + x, finish(l, terms.template sum<L, decltype(local)::value>(x)));
                }
            });
        };
        if (int(kh) <= ColumnTerms<Tr, Tap>::kLocal) all(std::true_type{});
        else all(std::false_type{});
        fetch.ahead(n);
        return;
    }
    // The position and the fetch as values of the loop's own frame, so that
    // the stores into the destination cannot be taken to change them.
    auto rows = [&, n, pDst, fetch](auto bare, auto k) mutable {
        constexpr bool kBare = decltype(bare)::value;
        using W = typename Tr::Wide;
        constexpr int G = Tr::template kBlockVectors<!std::is_same_v<decltype(k), int>>;
        constexpr int64_t kBlock = int64_t(G) * W::N;
        int64_t x = 0;
        for (; x + kBlock <= n; x += kBlock) {
            fetch.ahead(x + kBlock);
            typename W::F v[G];
            terms.template sequentialSums<W, G, kBare>(k, x, v);
            for (int i = 0; i < G; ++i) v[i] = finish(W{}, v[i]);
            for (int b = 0; b < G / 4; ++b) Tr::template storeFour<Out>(pDst + x + 4 * W::N * b, v + 4 * b);
        }
        Tr::lanes([&](auto l) {
            using L = decltype(l);
            for (; x + L::N <= n; x += L::N) {
                typename L::F v;
                terms.template sequentialSums<L, 1, kBare>(k, x, &v);
                storeFinished<Tr, L>(pDst + x, finish(l, v));
            }
        });
        fetch.ahead(n);
    };
    auto heights = [&](auto bare) {
        if constexpr (std::is_same_v<K, int>) withOddHeight(kh, [&](auto k) { rows(bare, k); });
        else rows(bare, kh);
    };
    // An integer destination cannot tell a zero's sign: its sums start with
    // their first term where the terms fold.
    if (!std::is_same_v<Out, float> && fold) heights(std::true_type{});
    else heights(std::false_type{});
}

// The column pass of one destination as a kernel of the tier's set: K the
// height as a constant type, or int for any.
template <class Tr, class Out, class Tap, class K>
void columnPass(float* const* ppRing, Out* pDst, int64_t width, const Tap* pTaps, int kh, int divisor,
                int ringStart, const SourcePrefetch* next) {
    if constexpr (std::is_same_v<K, int>) columnRow<Tr>(ppRing, pDst, width, pTaps, kh, divisor, ringStart, next);
    else columnRow<Tr>(ppRing, pDst, width, pTaps, K{}, divisor, ringStart, next);
}

// A tier's column kernels of one destination; TrFor<Out> is the tier's
// column lanes for it.
template <template <class> class TrFor, class Out, class Tap>
constexpr SepColumnKernels<Out, Tap> columnKernels() {
    using Tr = TrFor<Out>;
    return {columnPass<Tr, Out, Tap, std::integral_constant<int, 3>>,
            columnPass<Tr, Out, Tap, std::integral_constant<int, 5>>, columnPass<Tr, Out, Tap, int>};
}

}  // namespace kbr::sep
