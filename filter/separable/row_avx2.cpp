// The row passes' runs on eight lanes: the SSE3 runs' orders, the same split
// between the folded block orders (on the outputs the SSE3 blocks cover) and
// the orders as written (on the rest), the same products and finish; the
// exact integer runs with their 16-bit and 32-bit sums.
#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "filter/separable/separable_avx2.h"
#include "filter/separable/separable_lanes_avx2.h"

namespace kbr::avx2 {
namespace {

using sep::RowOrder;
using sep::RowPlan;

// The orders themselves are the SSE3 passes' templates (separable_orders.h),
// here over eight, four and one lane(s).

// N source elements in single precision (exact for 8- and 16-bit values).
template <class L, class T>
typename L::F loadFloats(const T* p) {
    if constexpr (std::is_same_v<T, float>) return L::load(p);
    else if constexpr (L::N == 1) return float(loadAt(p));
    else return L::fromInt(L::template ints<T>(p));
}

// The taps of one run: float taps as floats, int16 taps as themselves and
// as the 16-bit pair (tap, 0) of the exact vector products. Kernels longer
// than the table read the rest on the fly.
template <class Tap>
class RowTaps {
public:
    static constexpr int kLocal = 64;
    RowTaps(const Tap* taps, int k) : src_(taps) {
        const int n = k < kLocal ? k : kLocal;
        for (int j = 0; j < n; ++j) t_[j] = loadAt(taps + j);
    }
    Tap at(int j) const { return j < kLocal ? t_[j] : loadAt(src_ + j); }

    // The product of tap j with the element(s) at p, rounded once.
    template <class L, class T>
    typename L::F prod(const T* p, int j) const {
        if constexpr (std::is_same_v<Tap, float>) {
            return L::mul(L::set1(at(j)), loadFloats<L>(p));
        } else if constexpr (L::N == 1) {
            return float(int32_t(at(j)) * int32_t(loadAt(p)));
        } else {
            return L::fromInt(L::madd(L::template ints<T>(p), L::set1i(int32_t(at(j)) & 0xFFFF)));
        }
    }

private:
    const Tap* src_;
    Tap t_[kLocal];
};

// The orders a pass kind runs, as a mask of bits 1 << order: those have
// their loops over the common lengths compiled with the length a constant.
constexpr unsigned bit(RowOrder o) { return 1u << unsigned(o); }

template <bool FloatTaps, int CH, class T>
constexpr unsigned unrolledOrders() {
    constexpr unsigned plain = CH == 4 ? 0u : bit(RowOrder::Plain);
    if constexpr (FloatTaps) {
        if constexpr (CH == 1) return plain | bit(RowOrder::EightLanes) | bit(RowOrder::Ascending);
        else if constexpr (CH == 3 && std::is_same_v<T, float>) return plain | bit(RowOrder::EightDescend);
        else return plain | bit(RowOrder::Ascending);
    } else if constexpr (std::is_same_v<T, int16_t>) {
        // The 16s passes run their orders where the sums are not exact.
        if constexpr (CH == 1) return plain | bit(RowOrder::EightLanes) | bit(RowOrder::Ascending);
        else return plain | bit(RowOrder::FourLanes);
    } else {
        // The 8u fixed-length passes are always exact.
        return bit(RowOrder::EightLanes) | bit(RowOrder::Ascending);
    }
}

// The common odd lengths as constants (the loops over taps unroll) where
// the order is in the mask: 3 and 5 for the fixed passes' order, 7 to 15 for
// the others.
template <RowOrder O, unsigned Unrolled, class F>
void withTaps(int k, F&& f) {
    if constexpr ((Unrolled & bit(O)) == 0) {
        return f(k);
    } else if constexpr (O == RowOrder::Plain) {
        switch (k) {
            case 3: return f(std::integral_constant<int, 3>{});
            case 5: return f(std::integral_constant<int, 5>{});
            default: return f(k);
        }
    } else {
        return withLongOddLength(k, f);
    }
}

// The outputs of one run in the plan's order: where the SSE3 run takes its
// block order, the outputs its blocks cover (all but count mod its block
// width) in that order, then the rest in the order as written, eight, four,
// then one at a time. prod(L, p, j): the product of tap j with the
// element(s) at p; finish(L, s) the stored value of a sum.
template <int CH, unsigned Unrolled, class T, class Prod, class Finish>
void runInOrder(const T* base, float* out, int64_t count, const RowPlan& plan, int kw, bool fold, Prod&& prod,
                Finish&& finish) {
    sep::withOrder(plan.order, [&](auto order) {
        constexpr RowOrder kOrder = decltype(order)::value;
        withTaps<kOrder, Unrolled>(kw, [&](auto k) {
            const int q = plan.q;
            int64_t e = 0;
            if constexpr (kOrder != RowOrder::FourLanes) {
                constexpr bool lanes = kOrder == RowOrder::EightLanes;
                // The SSE3 blocks: two vectors of four for the eight-lane
                // order, four for the others.
                constexpr int kSseBlock = lanes ? 8 : 16;
                constexpr int G = lanes ? 2 : 4;
                if (sep::blockOrder(plan, kw, fold)) {
                    const int64_t end = count - count % kSseBlock;
                    auto blocks = [&](auto qc) {
                        e = sep::blockRun<V8, G, CH, kOrder>(base, out, e, end, qc, k, prod, finish);
                        e = sep::blockRun<V8, 1, CH, kOrder>(base, out, e, end, qc, k, prod, finish);
                    };
                    // The eight-lane split as a constant where it is 0.
                    if constexpr (!lanes) blocks(std::integral_constant<int, 0>{});
                    else if (q == 0) blocks(std::integral_constant<int, 0>{});
                    else blocks(q);
                }
            }
            auto rest = [&](auto l) {
                using L = decltype(l);
                for (; e + L::N <= count; e += L::N) {
                    const T* p = base + e;
                    const auto sum = sep::rowSum<L>(order, q, k, [&](int j) { return prod(l, p + j * CH, j); });
                    L::store(out + e, finish(l, sum));
                }
            };
            rest(V8{});
            rest(V4{});
            rest(V1{});
        });
    });
}

// ---------------------------------------------------------------------------
// Exact integer windows
// ---------------------------------------------------------------------------

// Sixteen 16-bit lanes of the sixteen elements at p (bytes zero-extended).
template <class T>
__m256i sixteen16(const T* p) {
    if constexpr (sizeof(T) == 1) return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    else return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Eight 16-bit lanes of the eight elements at p.
template <class T>
__m128i eight16(const T* p) {
    if constexpr (sizeof(T) == 1) return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    else return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}


// Every output is the exact window sum S converted once (in the caller's
// mode) and times inv, whichever integer path forms S; the paths read only
// the elements of their outputs' windows.
template <int CH, class T, class K>
void exactSums(const T* base, float* out, int64_t count, const RowTaps<int16_t>& taps, K kw, float inv) {
    const int n = int(kw);
    const __m256 inv8 = _mm256_set1_ps(inv);
    auto store8 = [&](float* o, __m256i s) { _mm256_storeu_ps(o, _mm256_mul_ps(_mm256_cvtepi32_ps(s), inv8)); };
    int64_t e = 0;
    if constexpr (sizeof(T) == 1) {
        // Sums of bytes times taps lie in [-255 N, 255 P]; where that range
        // holds at most 65536 integers they are formed modulo 2^16 in 16-bit
        // lanes from the bias that lifts the bottom to 0.
        constexpr int kNarrowTaps = 32;
        int32_t neg = 0, pos = 0;
        for (int j = 0; j < n && j < kNarrowTaps; ++j) {
            const int32_t t = taps.at(j);
            (t < 0 ? neg : pos) += t < 0 ? -t : t;
        }
        if (n <= kNarrowTaps && 255 * (neg + pos) <= 65535) {
            __m256i t16[kNarrowTaps];
            for (int j = 0; j < n; ++j) t16[j] = _mm256_set1_epi16(int16_t(taps.at(j)));
            const __m256i bias16 = _mm256_set1_epi16(int16_t(uint16_t(255 * neg)));
            const __m256i bias32 = _mm256_set1_epi32(255 * neg);
            auto widen = [&](float* o, __m256i v) {
                store8(o, _mm256_sub_epi32(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(v)), bias32));
                store8(o + 8, _mm256_sub_epi32(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(v, 1)), bias32));
            };
            for (; e + 32 <= count; e += 32) {
                const T* p = base + e;
                __m256i a = bias16, b = bias16;
#pragma GCC unroll 16
                for (int j = 0; j < n; ++j) {
                    a = _mm256_add_epi16(a, _mm256_mullo_epi16(sixteen16(p + j * CH), t16[j]));
                    b = _mm256_add_epi16(b, _mm256_mullo_epi16(sixteen16(p + 16 + j * CH), t16[j]));
                }
                widen(out + e, a);
                widen(out + e + 16, b);
            }
            for (; e + 16 <= count; e += 16) {
                const T* p = base + e;
                __m256i a = bias16;
#pragma GCC unroll 16
                for (int j = 0; j < n; ++j) a = _mm256_add_epi16(a, _mm256_mullo_epi16(sixteen16(p + j * CH), t16[j]));
                widen(out + e, a);
            }
        }
    }
    // Sixteen outputs: pixel pairs times tap pairs; the 128-bit lanes hold
    // outputs 0-3, 8-11 (lo) and 4-7, 12-15 (hi).
    for (; e + 16 <= count; e += 16) {
        const T* p = base + e;
        __m256i lo = _mm256_setzero_si256(), hi = _mm256_setzero_si256();
        int j = 0;
#pragma GCC unroll 8
        for (; j + 2 <= n; j += 2) {
            const __m256i x0 = sixteen16(p + j * CH), x1 = sixteen16(p + (j + 1) * CH);
            const __m256i t = _mm256_set1_epi32((int32_t(taps.at(j)) & 0xFFFF) | int32_t(uint32_t(int32_t(taps.at(j + 1))) << 16));
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(x0, x1), t));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(x0, x1), t));
        }
        if (j < n) {
            const __m256i x0 = sixteen16(p + j * CH), z = _mm256_setzero_si256();
            const __m256i t = _mm256_set1_epi32(int32_t(taps.at(j)) & 0xFFFF);
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(x0, z), t));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(x0, z), t));
        }
        store8(out + e, _mm256_permute2x128_si256(lo, hi, 0x20));
        store8(out + e + 8, _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    for (; e + 8 <= count; e += 8) {
        const T* p = base + e;
        __m256i s = _mm256_setzero_si256();
        for (int j = 0; j < n; j += 2) {
            const __m128i x0 = eight16(p + j * CH);
            const __m128i x1 = j + 1 < n ? eight16(p + (j + 1) * CH) : _mm_setzero_si128();
            const int32_t t1 = j + 1 < n ? int32_t(taps.at(j + 1)) : 0;
            const __m256i t = _mm256_set1_epi32((int32_t(taps.at(j)) & 0xFFFF) | int32_t(uint32_t(t1) << 16));
            const __m256i x = _mm256_set_m128i(_mm_unpackhi_epi16(x0, x1), _mm_unpacklo_epi16(x0, x1));
            s = _mm256_add_epi32(s, _mm256_madd_epi16(x, t));
        }
        store8(out + e, s);
    }
    for (; e < count; ++e) {
        const T* p = base + e;
        int32_t s = 0;
        for (int j = 0; j < n; ++j) s += int32_t(taps.at(j)) * int32_t(loadAt(p + j * CH));
        V1::store(out + e, float(s) * inv);
    }
}

}  // namespace

template <int CH, class T>
void sepFloatTapRun(const T* base, float* out, int64_t count, const float* pTaps, int kw, RowPlan plan, bool fold) {
    const RowTaps<float> taps(pTaps, kw);
    auto prod = [&taps](auto l, const T* p, int j) { return taps.template prod<decltype(l)>(p, j); };
    auto none = [](auto, auto s) { return s; };
    runInOrder<CH, unrolledOrders<true, CH, T>()>(base, out, count, plan, kw, fold, prod, none);
}

template <int CH, class T>
void sepIntTapRun(const T* base, float* out, int64_t count, const int16_t* pTaps, int kw, float inv, RowPlan plan,
                  bool fold) {
    const RowTaps<int16_t> taps(pTaps, kw);
    auto prod = [&taps](auto l, const T* p, int j) { return taps.template prod<decltype(l)>(p, j); };
    auto scale = [inv](auto l, auto s) {
        using L = decltype(l);
        return L::mul(s, L::set1(inv));
    };
    runInOrder<CH, unrolledOrders<false, CH, T>()>(base, out, count, plan, kw, fold, prod, scale);
}

template <int CH, class T>
void sepExactRun(const T* base, float* out, int64_t count, const int16_t* pTaps, int kw, float inv) {
    const RowTaps<int16_t> taps(pTaps, kw);
    withOddLength(kw, [&](auto k) { exactSums<CH>(base, out, count, taps, k, inv); });
}

#define KBR_SEP_AVX2_FLOAT_RUN(CH, T)                                                                      \
    template void sepFloatTapRun<CH, T>(const T*, float*, int64_t, const float*, int, RowPlan, bool);
#define KBR_SEP_AVX2_INT_RUNS(CH, T)                                                                       \
    template void sepIntTapRun<CH, T>(const T*, float*, int64_t, const int16_t*, int, float, RowPlan, bool); \
    template void sepExactRun<CH, T>(const T*, float*, int64_t, const int16_t*, int, float);
KBR_SEP_AVX2_FLOAT_RUN(1, uint16_t)
KBR_SEP_AVX2_FLOAT_RUN(3, uint16_t)
KBR_SEP_AVX2_FLOAT_RUN(4, uint16_t)
KBR_SEP_AVX2_FLOAT_RUN(1, float)
KBR_SEP_AVX2_FLOAT_RUN(3, float)
KBR_SEP_AVX2_FLOAT_RUN(4, float)
KBR_SEP_AVX2_INT_RUNS(1, int16_t)
KBR_SEP_AVX2_INT_RUNS(3, int16_t)
KBR_SEP_AVX2_INT_RUNS(4, int16_t)
KBR_SEP_AVX2_INT_RUNS(1, uint8_t)
KBR_SEP_AVX2_INT_RUNS(3, uint8_t)
KBR_SEP_AVX2_INT_RUNS(4, uint8_t)
#undef KBR_SEP_AVX2_FLOAT_RUN
#undef KBR_SEP_AVX2_INT_RUNS

}  // namespace kbr::avx2
