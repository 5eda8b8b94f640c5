// The column passes on eight lanes: the SSE3 pass's orders (the sequential
// one where both runs are short, else the two runs of eight partial sums and
// a descending tail), its finish and its stores, with its four-lane and
// single-output steps for the last outputs of a row.
#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "filter/separable/separable_avx2.h"
#include "filter/separable/separable_lanes_avx2.h"

namespace kbr::avx2 {
namespace {

// The finish of the SSE3 pass: times inv for int16 taps; an integer
// destination is clamped (vectors whose pack saturates below take only the
// upper bound; a NaN becomes the upper bound either way).
template <class Out, bool Scaled>
struct Finish {
    static constexpr float lo = std::is_signed_v<Out> ? -32768.0f : 0.0f;
    static constexpr float hi = sizeof(Out) == 1 ? 255.0f : std::is_signed_v<Out> ? 32767.0f : 65535.0f;
    float inv;
    template <class L>
    typename L::F operator()(L, typename L::F s) const {
        if constexpr (Scaled) s = L::mul(s, L::set1(inv));
        if constexpr (std::is_same_v<Out, float>) return s;
        else if constexpr (L::N > 1 && !std::is_same_v<Out, uint16_t>) return L::min(s, L::set1(hi));
        else return L::min(L::max(L::set1(lo), s), L::set1(hi));
    }
};

// 16-bit results of eight finished lanes (truncated; 16u through the signed
// pack shifted by 32768).
template <class Out>
__m128i pack8(__m256 v) {
    __m256i i = _mm256_cvttps_epi32(v);
    if constexpr (std::is_same_v<Out, uint16_t>) i = _mm256_sub_epi32(i, _mm256_set1_epi32(32768));
    __m128i r = _mm_packs_epi32(_mm256_castsi256_si128(i), _mm256_extracti128_si256(i, 1));
    if constexpr (std::is_same_v<Out, uint16_t>) r = _mm_xor_si128(r, _mm_set1_epi16(int16_t(0x8000)));
    return r;
}

template <class Out>
void store8(Out* p, __m256 v) {
    if constexpr (std::is_same_v<Out, float>) {
        _mm256_storeu_ps(p, v);
    } else {
        const __m128i r = pack8<Out>(v);
        if constexpr (sizeof(Out) == 1) _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(r, r));
        else _mm_storeu_si128(reinterpret_cast<__m128i*>(p), r);
    }
}

// Thirty-two outputs from four registers: the integer forms pack them
// together and put the 128-bit lanes back in order.
template <class Out>
void store32(Out* p, const __m256 v[4]) {
    if constexpr (std::is_same_v<Out, float>) {
        for (int i = 0; i < 4; ++i) _mm256_storeu_ps(p + 8 * i, v[i]);
    } else {
        __m256i i[4];
        for (int k = 0; k < 4; ++k) {
            i[k] = _mm256_cvttps_epi32(v[k]);
            if constexpr (std::is_same_v<Out, uint16_t>) i[k] = _mm256_sub_epi32(i[k], _mm256_set1_epi32(32768));
        }
        // Per 128-bit lane: (a0..3 b0..3 | a4..7 b4..7).
        __m256i ab = _mm256_packs_epi32(i[0], i[1]), cd = _mm256_packs_epi32(i[2], i[3]);
        if constexpr (sizeof(Out) == 1) {
            const __m256i bytes = _mm256_packus_epi16(ab, cd);
            const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_permutevar8x32_epi32(bytes, order));
        } else {
            ab = _mm256_permute4x64_epi64(ab, 0xD8);
            cd = _mm256_permute4x64_epi64(cd, 0xD8);
            if constexpr (std::is_same_v<Out, uint16_t>) {
                ab = _mm256_xor_si256(ab, _mm256_set1_epi16(int16_t(0x8000)));
                cd = _mm256_xor_si256(cd, _mm256_set1_epi16(int16_t(0x8000)));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), ab);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 16), cd);
        }
    }
}

template <class Out>
void store4(Out* p, __m128 v) {
    if constexpr (std::is_same_v<Out, float>) {
        _mm_storeu_ps(p, v);
    } else {
        __m128i i = _mm_cvttps_epi32(v);
        if constexpr (std::is_same_v<Out, uint16_t>) {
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

template <class Out>
void store1(Out* p, float v) {
    if constexpr (std::is_same_v<Out, float>) {
        std::memcpy(p, &v, sizeof v);
    } else {
        const Out o = Out(_mm_cvttss_si32(_mm_set_ss(v)));
        std::memcpy(p, &o, sizeof o);
    }
}

// The lines of the engine's next source row, fetched in step with the
// outputs (as the SSE3 pass does; the values do not depend on it).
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
        const std::uintptr_t at = row_ + std::uintptr_t(x) * perValue_, until = at < end_ ? at : end_;
        for (; at_ < until; at_ += 64) _mm_prefetch(reinterpret_cast<const char*>(at_), _MM_HINT_T0);
    }

private:
    std::uintptr_t at_ = 0, row_ = 0, end_ = 0, perValue_ = 0;
};

// The terms of one call in the order the SSE3 pass adds them: run 1 (ring
// rows ringStart .. k - 1 with taps 0 ..), then run 2 (ring rows 0 ..
// ringStart - 1, the remaining taps). Each term is tap x value.
template <class Tap>
class Terms {
public:
    static constexpr int kLocal = 64;

    Terms(float* const* ring, const Tap* taps, int k, int ringStart)
        : ring_(ring), tapSrc_(taps), k_(k), start_(ringStart), first_(k - ringStart) {
        const int n = k < kLocal ? k : kLocal;
        for (int j = 0; j < n; ++j) {
            rows_[j] = row(j);
            taps_[j] = float(loadAt(taps + j));
        }
    }
    int k() const { return k_; }
    int first() const { return first_; }

    // Term j (tap j with its ring row) at x.
    template <class L>
    typename L::F term(int j, int64_t x) const {
        const float t = j < kLocal ? taps_[j] : float(loadAt(tapSrc_ + j));
        const float* r = j < kLocal ? rows_[j] : row(j);
        return L::mul(L::set1(t), L::load(r + x));
    }

    // The sum of output(s) x: two runs, each through eight partial sums
    // from Q0 = s over its groups of eight, then its rest highest first.
    template <class L>
    typename L::F sum(int64_t x) const {
        auto run = [&](typename L::F s, int from, int n) {
            const int e = n & ~7;
            if (e > 0) {
                typename L::F q[8] = {s, L::zero(), L::zero(), L::zero(), L::zero(), L::zero(), L::zero(), L::zero()};
                for (int g = 0; g < e; g += 8)
                    for (int l = 0; l < 8; ++l) q[l] = L::add(q[l], term<L>(from + g + l, x));
                s = q[0];
                for (int l = 1; l < 8; ++l) s = L::add(s, q[l]);
            }
            for (int t = n - 1; t >= e; --t) s = L::add(s, term<L>(from + t, x));
            return s;
        };
        return run(run(L::zero(), 0, first_), first_, k_ - first_);
    }

    const float* rowOf(int j) const { return rows_[j]; }
    float tapOf(int j) const { return taps_[j]; }

private:
    const float* row(int j) const { return ring_[start_ + j < k_ ? start_ + j : start_ + j - k_]; }

    float* const* ring_;
    const Tap* tapSrc_;
    int k_, start_, first_;
    const float* rows_[kLocal];
    float taps_[kLocal];
};

// The sequential order (both runs shorter than the fold limit): a run below
// eight terms from its top down; a run of one group of eight, its first
// eight terms, then its rest from its top. Every term is added in turn.
template <class Tap>
class Sequence {
public:
    explicit Sequence(const Terms<Tap>& terms) {
        int i = 0;
        auto run = [&](int from, int n) {
            const int e = n & ~7;
            for (int u = 0; u < n; ++u, ++i) {
                const int t = from + (u < e ? u : n - 1 - (u - e));
                rows_[i] = terms.rowOf(t);
                taps_[i] = terms.tapOf(t);
            }
        };
        run(0, terms.first());
        run(terms.first(), terms.k() - terms.first());
    }

    template <class L>
    typename L::F term(int i, int64_t x) const {
        return L::mul(L::set1(taps_[i]), L::load(rows_[i] + x));
    }

    // G neighbouring registers of L at x, x + N, ...: the first term bare or
    // as 0 + term, then the others in turn. K is the height.
    template <class L, int G, bool Bare, class K>
    void sums(K k, int64_t x, typename L::F* out) const {
        for (int g = 0; g < G; ++g) {
            const typename L::F t = term<L>(0, x + L::N * g);
            out[g] = Bare ? t : L::add(L::zero(), t);
        }
        if constexpr (std::is_same_v<K, int>) {
            for (int i = 1; i < k; ++i)
                for (int g = 0; g < G; ++g) out[g] = L::add(out[g], term<L>(i, x + L::N * g));
        } else {
#pragma GCC unroll 16
            for (int i = 1; i < K::value; ++i)
                for (int g = 0; g < G; ++g) out[g] = L::add(out[g], term<L>(i, x + L::N * g));
        }
    }

private:
    const float* rows_[Terms<Tap>::kLocal];
    float taps_[Terms<Tap>::kLocal];
};


}  // namespace

template <class Out, class Tap>
void sepColumnPass(float* const* ppRing, Out* pDst, int64_t width, const Tap* pTaps, int kh, int divisor,
                   int ringStart, const SourcePrefetch* next) {
    const int64_t n = width;
    if (n <= 0) return;
    Prefetcher fetch(next, n);
    constexpr bool scaled = std::is_same_v<Tap, int16_t>;
    const Finish<Out, scaled> finish{scaled ? 1.0f / float(divisor) : 1.0f};
    // The engine passes 0 <= ringStart < kh.
    if (ringStart < 0 || ringStart >= kh) __builtin_unreachable();
    const Terms<Tap> terms(ppRing, pTaps, kh, ringStart);
    // Runs of eight to fifteen terms add one at a time where zero starts
    // fold (no flush-to-zero).
    const bool fold = (_mm_getcsr() & 0x8000u) == 0;
    const int limit = fold ? 16 : 8;
    const bool sequential = kh <= Terms<Tap>::kLocal && terms.first() < limit && kh - terms.first() < limit;
    int64_t x = 0;
    if (!sequential) {
        for (; x + 8 <= n; x += 8) {
            fetch.ahead(x + 8);
            store8(pDst + x, finish(V8{}, terms.template sum<V8>(x)));
        }
        for (; x + 4 <= n; x += 4) fetch.ahead(x + 4), store4(pDst + x, finish(V4{}, terms.template sum<V4>(x)));
        for (; x < n; ++x) store1(pDst + x, finish(V1{}, terms.template sum<V1>(x)));
        fetch.ahead(n);
        return;
    }
    const Sequence<Tap> seq(terms);
    auto rows = [&, n, pDst, fetch](auto bare, auto k) mutable {
        constexpr bool kBare = decltype(bare)::value;
        int64_t x = 0;
        for (; x + 32 <= n; x += 32) {
            fetch.ahead(x + 32);
            __m256 v[4];
            seq.template sums<V8, 4, kBare>(k, x, v);
            for (int i = 0; i < 4; ++i) v[i] = finish(V8{}, v[i]);
            store32(pDst + x, v);
        }
        for (; x + 8 <= n; x += 8) {
            __m256 v;
            seq.template sums<V8, 1, kBare>(k, x, &v);
            store8(pDst + x, finish(V8{}, v));
        }
        for (; x + 4 <= n; x += 4) {
            __m128 v;
            seq.template sums<V4, 1, kBare>(k, x, &v);
            store4(pDst + x, finish(V4{}, v));
        }
        for (; x < n; ++x) {
            float v;
            seq.template sums<V1, 1, kBare>(k, x, &v);
            store1(pDst + x, finish(V1{}, v));
        }
        fetch.ahead(n);
    };
    auto heights = [&](auto bare) { withOddLength(kh, [&](auto k) { rows(bare, k); }); };
    // An integer destination cannot tell a zero's sign: its sums start with
    // their first term where the terms fold.
    if (!std::is_same_v<Out, float> && fold) heights(std::true_type{});
    else heights(std::false_type{});
}

template void sepColumnPass<int16_t, int16_t>(float* const*, int16_t*, int64_t, const int16_t*, int, int, int,
                                                    const SourcePrefetch*);
template void sepColumnPass<uint8_t, int16_t>(float* const*, uint8_t*, int64_t, const int16_t*, int, int, int,
                                                    const SourcePrefetch*);
template void sepColumnPass<uint16_t, float>(float* const*, uint16_t*, int64_t, const float*, int, int, int,
                                             const SourcePrefetch*);
template void sepColumnPass<float, float>(float* const*, float*, int64_t, const float*, int, int, int,
                                          const SourcePrefetch*);

}  // namespace kbr::avx2
