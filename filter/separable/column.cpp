// Column passes of every destination type: one template, the terms tap_j x
// ring value summed in the ring's two runs, then the type's finish.
#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "core/platform.h"
#include "core/saturate.h"
#include "core/simd_tier.h"
#include "filter/pipeline/tap_count.h"
#include "filter/separable/separable_avx2.h"
#include "filter/separable/separable_kernels.h"
#include "filter/separable/separable_loads.h"
#include "filter/separable/separable_orders.h"

namespace kbr {
namespace {

using sep::L1;
using sep::L4;

template <int K>
using Rows = std::integral_constant<int, K>;

// a > b ? a : b and a < b ? a : b, the second operand on a NaN.
inline __m128 maxLanes(L4, __m128 a, __m128 b) { return _mm_max_ps(a, b); }
inline __m128 minLanes(L4, __m128 a, __m128 b) { return _mm_min_ps(a, b); }
inline float maxLanes(L1, float a, float b) { return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(a), _mm_set_ss(b))); }
inline float minLanes(L1, float a, float b) { return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(a), _mm_set_ss(b))); }

// The finish of an integer destination: v = s x inv (where the type has a
// divisor), raised to lo where below it (a NaN stays), then lowered to hi
// unless below it (a NaN becomes hi); truncated toward zero.
template <class Out>
struct Saturate {
    static constexpr float lo = std::is_signed_v<Out> ? -32768.0f : 0.0f;
    static constexpr float hi = sizeof(Out) == 1 ? 255.0f : std::is_signed_v<Out> ? 32767.0f : 65535.0f;
    template <class L>
    static typename L::F clamp(L l, typename L::F v) {
        // The vector stores of 8u and 16s pack with signed saturation, which
        // takes every value below lo to lo (after truncation; a value beyond
        // the int32 range, which truncates to 0x80000000, included); so only
        // the upper bound is applied (a NaN still becomes hi).
        if constexpr (L::N == 4 && !std::is_same_v<Out, uint16_t>) return minLanes(l, v, L::set1(hi));
        return minLanes(l, maxLanes(l, L::set1(lo), v), L::set1(hi));
    }
};

template <class Out>
inline void storeLanes(Out* p, __m128 v) {
    if constexpr (std::is_same_v<Out, float>) {
        _mm_storeu_ps(p, v);
    } else {
        __m128i i = _mm_cvttps_epi32(v);
        if constexpr (std::is_same_v<Out, uint16_t>) {
            // 0 .. 65535 through the signed pack: shift by 32768 and back.
            i = _mm_packs_epi32(_mm_sub_epi32(i, _mm_set1_epi32(32768)), i);
            i = _mm_xor_si128(i, _mm_set1_epi16(int16_t(0x8000)));
        } else {
            i = _mm_packs_epi32(i, i);
            if constexpr (sizeof(Out) == 1) i = _mm_packus_epi16(i, i);
        }
        if constexpr (sizeof(Out) == 1) {
            const int32_t four = _mm_cvtsi128_si32(i);
            std::memcpy(p, &four, 4);
        } else {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), i);
        }
    }
}

// Sixteen outputs from four vectors: the integer forms pack them together.
template <class Out>
inline void storeLanes16(Out* p, const __m128 v[4]) {
    if constexpr (std::is_same_v<Out, float>) {
        for (int i = 0; i < 4; ++i) _mm_storeu_ps(p + 4 * i, v[i]);
    } else {
        __m128i i[4];
        for (int k = 0; k < 4; ++k) {
            i[k] = _mm_cvttps_epi32(v[k]);
            if constexpr (std::is_same_v<Out, uint16_t>) i[k] = _mm_sub_epi32(i[k], _mm_set1_epi32(32768));
        }
        __m128i lo = _mm_packs_epi32(i[0], i[1]), hi = _mm_packs_epi32(i[2], i[3]);
        if constexpr (std::is_same_v<Out, uint16_t>) {
            lo = _mm_xor_si128(lo, _mm_set1_epi16(int16_t(0x8000)));
            hi = _mm_xor_si128(hi, _mm_set1_epi16(int16_t(0x8000)));
        }
        if constexpr (sizeof(Out) == 1) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(lo, hi));
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), lo);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8), hi);
        }
    }
}

template <class Out>
inline void storeLanes(Out* p, float v) {
    if constexpr (std::is_same_v<Out, float>) storeElement(p, v);
    else storeElement(p, Out(truncToInt(v)));
}

// The column taps of one call in the order their terms are added, each
// with its ring row: run 1 (ring rows ringStart .. K - 1, taps 0 ..), then
// run 2 (ring rows 0 .. ringStart - 1, the remaining taps), each run in
// ascending ring row. Kernels taller than kMax walk the ring directly.
template <class Tap>
class ColumnTerms {
public:
    static constexpr int kMax = 64;

    // fold: runs of eight to fifteen terms may be added one at a time
    // (zeroStartsFold).
    ColumnTerms(float* const* ring, const Tap* taps, int k, int ringStart, bool fold) : k_(k), first_(k - ringStart) {
        // The engine passes 0 <= ringStart < k.
        if (ringStart < 0 || ringStart >= k || k > kMax) __builtin_unreachable();
        // Tap j's position in the run order is j itself.
        for (int j = 0; j < k; ++j) {
            rows_[j] = ring[ringStart + j < k ? ringStart + j : ringStart + j - k];
            taps_[j] = _mm_set1_ps(float(loadElement(taps + j)));
        }
        const int limit = fold ? 16 : 8;
        sequential_ = first_ < limit && k - first_ < limit;
        // A run below eight terms adds them from its top down; a run of one
        // group of eight adds the group's partial sums (the group's terms,
        // each from 0 but the first) in turn, then the rest from its top.
        if (!sequential_) return;
        int i = 0;
        auto run = [&](int from, int n) {
            const int e = n & ~7;
            for (int u = 0; u < n; ++u, ++i) {
                const int t = from + (u < e ? u : n - 1 - (u - e));
                seqRows_[i] = rows_[t];
                seqTaps_[i] = taps_[t];
            }
        };
        run(0, first_);
        run(first_, k - first_);
    }
    // Every term is added one at a time, in the order of seqRows_.
    bool sequential() const { return sequential_; }

    template <class L>
    typename L::F term(int t, int64_t x) const {
        if constexpr (L::N == 1) return inorder::mul(_mm_cvtss_f32(taps_[t]), loadElement(rows_[t] + x));
        else return inorder::mul(taps_[t], _mm_loadu_ps(rows_[t] + x));
    }

    // The sum of the terms of output(s) x in the passes' order.
    template <class L>
    typename L::F sum(int64_t x) const {
        auto run = [&](typename L::F s, int from, int n) {
            return sep::sumEightPartialsDescending<L>(s, n, [&](int t) { return term<L>(from + t, x); });
        };
        return run(run(L::zero(), 0, first_), first_, k_ - first_);
    }

    // G neighbouring vectors (L4) or one value (L1) of the sequential order:
    // each term's row and tap are read once for all of them. K is the kernel
    // height (a constant for the 3- and 5-row passes, so the terms unroll).
    // Bare: the first term stands alone instead of 0 + term, which differs
    // only in the sign of a zero sum (where the terms fold).
    template <class L, int G, bool Bare, class K>
    void sequentialSums(K k, int64_t x, typename L::F* out) const {
        for (int g = 0; g < G; ++g) {
            const typename L::F t = seqTerm<L>(0, x + 4 * g);
            out[g] = Bare ? t : L::add(L::zero(), t);
        }
        if constexpr (std::is_same_v<K, int>) {
            for (int i = 1; i < k; ++i)
                for (int g = 0; g < G; ++g) out[g] = L::add(out[g], seqTerm<L>(i, x + 4 * g));
        } else {
            // A constant height: the terms unroll, each row pointer and tap
            // at a fixed place.
#pragma GCC unroll 16
            for (int i = 1; i < K::value; ++i)
                for (int g = 0; g < G; ++g) out[g] = L::add(out[g], seqTerm<L>(i, x + 4 * g));
        }
    }

private:

    template <class L>
    typename L::F seqTerm(int i, int64_t x) const {
        if constexpr (L::N == 1) return inorder::mul(_mm_cvtss_f32(seqTaps_[i]), loadElement(seqRows_[i] + x));
        else return inorder::mul(seqTaps_[i], _mm_loadu_ps(seqRows_[i] + x));
    }

    int k_, first_;
    bool sequential_;
    const float* rows_[kMax];
    __m128 taps_[kMax];
    // The sequential order's terms as they are added.
    const float* seqRows_[kMax];
    __m128 seqTaps_[kMax];
};

// The lines of a source row, fetched in step with a column pass: ahead(x)
// asks for the bytes that belong to the outputs before x.
class Prefetcher {
public:
    Prefetcher(const SourcePrefetch* next, int64_t values) {
        if (next == nullptr) return;
        const std::uintptr_t row = reinterpret_cast<std::uintptr_t>(next->row);
        at_ = row & ~std::uintptr_t(63);
        row_ = row;
        end_ = row + std::uintptr_t(values * next->perValue);
        perValue_ = std::uintptr_t(next->perValue);
    }
    void ahead(int64_t x) {
        const std::uintptr_t until = std::min(end_, row_ + std::uintptr_t(x) * perValue_);
        for (; at_ < until; at_ += 64) prefetchT0(reinterpret_cast<const void*>(at_));
    }

private:
    std::uintptr_t at_ = 0, row_ = 0, end_ = 0, perValue_ = 0;
};

// One destination row. Int16 taps multiply the sum by 1/divisor before the
// finish; integer destinations clamp and truncate.
template <class Out, class Tap, class K>
StatusCode columnPass(float* const* ppRing, Out* pDst, const ImageSizeL* size, const Tap* pTaps, K kh,
                      int divisor, int ringStart, const SourcePrefetch* next) {
    const int64_t n = size->width;
    if (n <= 0) return StatusOk;
    Prefetcher fetch(next, n);
    constexpr bool scaled = std::is_same_v<Tap, int16_t>;
    const float inv = scaled ? 1.0f / float(divisor) : 1.0f;
    // inv by value: the stores into the destination cannot be taken to
    // change it.
    auto finish = [inv](auto l, auto s) {
        using L = decltype(l);
        if constexpr (scaled) s = L::mul(s, L::set1(inv));
        if constexpr (!std::is_same_v<Out, float>) s = Saturate<Out>::clamp(l, s);
        return s;
    };
    int64_t x = 0;
    if (kh > ColumnTerms<Tap>::kMax) {
        const sep::TapTable<Tap, float> taps(pTaps, kh);
        auto value = [&](auto l, int64_t at) {
            using L = decltype(l);
            return finish(l, sep::columnSum<L>(ppRing, at, kh, ringStart,
                                               [&](auto tl, int j) { return taps.template get<decltype(tl)>(j); }));
        };
        for (; x + 4 <= n; x += 4) fetch.ahead(x + 4), storeLanes(pDst + x, value(L4{}, x));
        for (; x < n; ++x) storeLanes(pDst + x, value(L1{}, x));
        fetch.ahead(n);
        return StatusOk;
    }
    const bool fold = sep::zeroStartsFold();
    const ColumnTerms<Tap> terms(ppRing, pTaps, kh, ringStart, fold);
    if (!terms.sequential()) {
        for (; x + 4 <= n; x += 4) fetch.ahead(x + 4), storeLanes(pDst + x, finish(L4{}, terms.template sum<L4>(x)));
        for (; x < n; ++x) storeLanes(pDst + x, finish(L1{}, terms.template sum<L1>(x)));
        fetch.ahead(n);
        return StatusOk;
    }
    // The position and the fetch as values of the loop's own frame, so that
    // the stores into the destination cannot be taken to change them.
    auto rows = [&, n, pDst, fetch](auto bare, auto k) mutable {
        constexpr bool kBare = decltype(bare)::value;
        // A constant height takes 32 outputs a block: eight sums in
        // registers, each term's row and tap read once for all of them.
        constexpr int kBlocks = std::is_same_v<decltype(k), int> ? 1 : 2;
        int64_t x = 0;
        for (; x + 16 * kBlocks <= n; x += 16 * kBlocks) {
            fetch.ahead(x + 16 * kBlocks);
            __m128 v[4 * kBlocks];
            terms.template sequentialSums<L4, 4 * kBlocks, kBare>(k, x, v);
            for (int i = 0; i < 4 * kBlocks; ++i) v[i] = finish(L4{}, v[i]);
            for (int b = 0; b < kBlocks; ++b) storeLanes16(pDst + x + 16 * b, v + 4 * b);
        }
        for (; x + 4 <= n; x += 4) {
            __m128 v;
            terms.template sequentialSums<L4, 1, kBare>(k, x, &v);
            storeLanes(pDst + x, finish(L4{}, v));
        }
        for (; x < n; ++x) {
            float v;
            terms.template sequentialSums<L1, 1, kBare>(k, x, &v);
            storeLanes(pDst + x, finish(L1{}, v));
        }
        fetch.ahead(n);
    };
    auto heights = [&](auto bare) {
        if constexpr (std::is_same_v<K, int>) {
            withTapCount(kh, [&](auto k) {
                if constexpr (k() == 0) rows(bare, kh);
                else rows(bare, k);
            });
        } else {
            rows(bare, kh);
        }
    };
    // An integer destination cannot tell a zero's sign: its sums start with
    // their first term where the terms fold.
    if (!std::is_same_v<Out, float> && fold) heights(std::true_type{});
    else heights(std::false_type{});
    return StatusOk;
}

}  // namespace

// dstStep and pScratch are not used: a call writes one row, from registers.
#define KBR_SEP_COLUMN_INT(name, Out, K)                                                                   \
    StatusCode name(float* const* ppRing, Out* pDst, int64_t, const ImageSizeL* size, const int16_t* pTaps,   \
                    int divisor, int ringStart, void*, const SourcePrefetch* next) {                       \
        if (useAvx2()) {                                                                                   \
            avx2::sepColumnPass(ppRing, pDst, size->width, pTaps, int(K), divisor, ringStart, next);           \
            return StatusOk;                                                                               \
        }                                                                                                  \
        return columnPass(ppRing, pDst, size, pTaps, K, divisor, ringStart, next);                         \
    }
#define KBR_SEP_COLUMN_FLOAT(name, Out, K)                                                                 \
    StatusCode name(float* const* ppRing, Out* pDst, int64_t, const ImageSizeL* size, const float* pTaps,   \
                    int ringStart, void*, const SourcePrefetch* next) {                                    \
        if (useAvx2()) {                                                                                   \
            avx2::sepColumnPass(ppRing, pDst, size->width, pTaps, int(K), 1, ringStart, next);                     \
            return StatusOk;                                                                               \
        }                                                                                                  \
        return columnPass(ppRing, pDst, size, pTaps, K, 1, ringStart, next);                               \
    }

KBR_SEP_COLUMN_INT(sepFilterColumn3_16s, int16_t, Rows<3>{})
KBR_SEP_COLUMN_INT(sepFilterColumn5_16s, int16_t, Rows<5>{})
KBR_SEP_COLUMN_INT(sepFilterColumnN_16s, int16_t, int(size->height))
KBR_SEP_COLUMN_INT(sepFilterColumn3_8u, uint8_t, Rows<3>{})
KBR_SEP_COLUMN_INT(sepFilterColumn5_8u, uint8_t, Rows<5>{})
KBR_SEP_COLUMN_INT(sepFilterColumnN_8u, uint8_t, int(size->height))
KBR_SEP_COLUMN_FLOAT(sepFilterColumn3_16u, uint16_t, Rows<3>{})
KBR_SEP_COLUMN_FLOAT(sepFilterColumn5_16u, uint16_t, Rows<5>{})
KBR_SEP_COLUMN_FLOAT(sepFilterColumnN_16u, uint16_t, int(size->height))
KBR_SEP_COLUMN_FLOAT(sepFilterColumn3_32f, float, Rows<3>{})
KBR_SEP_COLUMN_FLOAT(sepFilterColumn5_32f, float, Rows<5>{})
KBR_SEP_COLUMN_FLOAT(sepFilterColumnN_32f, float, int(size->height))

#undef KBR_SEP_COLUMN_INT
#undef KBR_SEP_COLUMN_FLOAT

}  // namespace kbr
